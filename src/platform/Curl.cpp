/*
 * Loads libcurl at run time, looks up its entry points and hands them out as one table. Library
 * reaches that table through Once, which keeps the result of a single Load: either the filled
 * table or the reason it failed. NewEasy, and ErrorText when the error buffer is empty, go through
 * Library, so the first need triggers the load.
 */
#include "platform/Curl.h"

#include <dlfcn.h>

#include <type_traits>

#include "platform/Errors.h"

namespace curlsupport {

namespace {

struct Loaded {
  Api api;
  QString problem;  // why the library could not be had, empty when it was
};

Loaded Load() {
  Loaded loaded;
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    loaded.problem = QStringLiteral("Cannot load libcurl: ") + QString::fromLocal8Bit(dlerror());
    return loaded;
  }
  Api& api = loaded.api;
  const auto find = [library](auto& entry, const char* name) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(library, name));
    return entry != nullptr;
  };
  // Checked before the first call into the library, so Library never hands out a table with a null
  // entry.
  if (!find(api.globalInit, "curl_global_init") || !find(api.easyInit, "curl_easy_init") ||
      !find(api.easyCleanup, "curl_easy_cleanup") || !find(api.easySetopt, "curl_easy_setopt") ||
      !find(api.easyPerform, "curl_easy_perform") || !find(api.easyGetinfo, "curl_easy_getinfo") ||
      !find(api.easyStrerror, "curl_easy_strerror")) {
    loaded.problem = QStringLiteral("Cannot use libcurl: an entry point is missing.");
    return loaded;
  }
  api.globalInit(CURL_GLOBAL_DEFAULT);
  return loaded;
}

const Loaded& Once() {
  // A failed load is kept too: later calls raise the same error without trying again. The language
  // runs this initialiser once even when threads race, so the global set-up runs once as well.
  static const Loaded loaded = Load();
  return loaded;
}

}  // namespace

const Api& Library() {
  const Loaded& loaded = Once();
  if (!loaded.problem.isEmpty()) throw EInOutError(loaded.problem);
  return loaded.api;
}

Easy NewEasy() {
  Easy easy(Library().easyInit());
  if (!easy) throw EInOutError(QStringLiteral("Cannot start a network transfer."));
  return easy;
}

QString ErrorText(CURLcode code, const char* errorBuffer) {
  if (errorBuffer && errorBuffer[0]) return QString::fromUtf8(errorBuffer).trimmed();
  return QString::fromUtf8(Library().easyStrerror(code));
}

}  // namespace curlsupport
