#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "platform/Errors.h"

// Downloads over HTTP and HTTPS (entry lists, updates).
class EHttpError : public EInOutError {
 public:
  EHttpError(const QString& message, int status) : EInOutError(message), status_(status) {}
  // The HTTP status of a refused request, 0 when none came (no connection, cancelled, too large).
  int Status() const { return status_; }

 private:
  int status_;
};

// Called as bytes arrive: received so far and the total (-1 while unknown). Returning false
// cancels the download.
using HttpProgress = std::function<bool(qint64 received, qint64 total)>;

struct HttpDownloadOptions {
  int connectTimeoutSeconds = 15;
  int timeoutSeconds = 600;
  qint64 maxBytes = qint64(2) * 1024 * 1024 * 1024;  // a download past this is refused
  // Certificates (PEM) an https server must chain to, in place of the system's; empty = the
  // system's. The server's name is checked either way.
  QByteArray trustedCertificatesPem;
};

// Fetches url into destFile (a temporary renamed when whole, so a failed download leaves any old
// file as it was). Redirects are followed within http/https. Raises EHttpError with the status
// on a refusal ("HTTP 404 Not Found ..."), and on a cancel, a timeout or a broken connection.
void HttpDownload(const QString& url, const QString& destFile, const HttpProgress& progress = {},
                  const HttpDownloadOptions& options = {});
