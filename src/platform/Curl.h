#pragma once

#include <curl/curl.h>

#include <QString>
#include <memory>

// The libcurl handle the FTP and HTTP layers share: global set-up once, an easy handle that is
// always cleaned up, and the error buffer read as text.
namespace curlsupport {

struct EasyCleanup {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

// A fresh easy handle (global initialisation done once); raises EInOutError when none can be made.
Easy NewEasy();

// Text of a failed transfer: the error buffer when filled, else libcurl's text for the code.
QString ErrorText(CURLcode code, const char* errorBuffer);

}  // namespace curlsupport
