#include "platform/Curl.h"

#include <mutex>

#include "platform/Errors.h"

namespace curlsupport {

Easy NewEasy() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Easy easy(curl_easy_init());
  if (!easy) throw EInOutError(QStringLiteral("Cannot start a network transfer."));
  return easy;
}

QString ErrorText(CURLcode code, const char* errorBuffer) {
  if (errorBuffer && errorBuffer[0]) return QString::fromUtf8(errorBuffer).trimmed();
  return QString::fromUtf8(curl_easy_strerror(code));
}

}  // namespace curlsupport
