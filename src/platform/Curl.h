#pragma once

#include <curl/curl.h>

#include <QString>
#include <memory>

// The libcurl the FTP and HTTP layers share: loaded at their first transfer, not at the program's
// start (it brings some thirty libraries of its own), global set-up once, an easy handle that is
// always cleaned up, and the error buffer read as text.
namespace curlsupport {

// libcurl's entry points, found at the first call; EInOutError when the library cannot be loaded.
struct Api {
  CURLcode (*globalInit)(long flags) = nullptr;
  CURL* (*easyInit)() = nullptr;
  void (*easyCleanup)(CURL* handle) = nullptr;
  CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...) = nullptr;
  CURLcode (*easyPerform)(CURL* handle) = nullptr;
  CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
  const char* (*easyStrerror)(CURLcode code) = nullptr;
};
const Api& Library();

struct EasyCleanup {
  void operator()(CURL* c) const { Library().easyCleanup(c); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

// A fresh easy handle (library loaded and initialised once); raises EInOutError when none can be made.
Easy NewEasy();

template <typename T>
CURLcode SetOpt(CURL* c, CURLoption option, T value) {
  return Library().easySetopt(c, option, value);
}
inline CURLcode Perform(CURL* c) { return Library().easyPerform(c); }
template <typename T>
CURLcode GetInfo(CURL* c, CURLINFO info, T* value) {
  return Library().easyGetinfo(c, info, value);
}

// Text of a failed transfer: the error buffer when filled, else libcurl's text for the code.
QString ErrorText(CURLcode code, const char* errorBuffer);

}  // namespace curlsupport
