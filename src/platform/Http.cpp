/*
 * Fetches an http or https address into a file through libcurl. HttpDownload checks the address,
 * opens a QSaveFile and hands libcurl two callbacks that share one Transfer: WriteToFile stores
 * the bytes and OnProgress reports them and may cancel. The callbacks can only tell libcurl to
 * stop, so they leave the reason in the flags of Transfer, which HttpDownload reads once Perform
 * returns. The destination is replaced in the last step, after each check has passed.
 */
#include "platform/Http.h"

#include <QSaveFile>
#include <QUrl>

#include "platform/Curl.h"
#include "platform/Files.h"

namespace {

// Lives on the stack of HttpDownload for one transfer; out and progress are borrowed, not owned.
struct Transfer {
  QSaveFile* out;
  const HttpProgress* progress;
  qint64 maxBytes;
  qint64 received = 0;
  bool tooLarge = false;
  bool writeFailed = false;
  bool cancelled = false;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const qint64 n = qint64(size * count);
  // Checked before writing, so a block that would pass the limit is dropped whole: with a limit of
  // 100 and 90 received, a block of 16 stops the download. This also covers servers that announce
  // no length.
  if (t->received + n > t->maxBytes) {
    t->tooLarge = true;
    // A count smaller than the block makes libcurl end the transfer with a write error.
    return 0;
  }
  if (t->out->write(data, n) != n) {
    t->writeFailed = true;
    return 0;
  }
  t->received += n;
  return size_t(n);
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (!*t->progress) return 0;
  // libcurl gives a total of 0 while the length is unknown, which the callback sees as -1.
  if (!(*t->progress)(qint64(now), total > 0 ? qint64(total) : -1)) {
    t->cancelled = true;
    return 1;
  }
  return 0;
}

}  // namespace

void HttpDownload(const QString& url, const QString& destFile, const HttpProgress& progress,
                  const HttpDownloadOptions& options) {
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || parsed.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    throw EHttpError(QStringLiteral("\"%1\" is not an http or https address.").arg(url), 0);

  QSaveFile out(destFile);
  if (!out.open(QIODevice::WriteOnly))
    throw EHttpError(QStringLiteral("Cannot create file \"%1\". %2").arg(destFile, out.errorString()), 0);

  curlsupport::Easy easy = curlsupport::NewEasy();
  CURL* c = easy.get();
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Transfer transfer{&out, &progress, options.maxBytes};
  const QByteArray urlBytes = parsed.toEncoded();
  curlsupport::SetOpt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curlsupport::SetOpt(c, CURLOPT_URL, urlBytes.constData());
  curlsupport::SetOpt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curlsupport::SetOpt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curlsupport::SetOpt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curlsupport::SetOpt(c, CURLOPT_MAXREDIRS, 5L);
  curlsupport::SetOpt(c, CURLOPT_WRITEFUNCTION, &WriteToFile);
  curlsupport::SetOpt(c, CURLOPT_WRITEDATA, &transfer);
  // libcurl calls the progress function only when this option is off.
  curlsupport::SetOpt(c, CURLOPT_NOPROGRESS, 0L);
  curlsupport::SetOpt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curlsupport::SetOpt(c, CURLOPT_XFERINFODATA, &transfer);
  curlsupport::SetOpt(c, CURLOPT_NOSIGNAL, 1L);
  curlsupport::SetOpt(c, CURLOPT_CONNECTTIMEOUT, long(options.connectTimeoutSeconds));
  curlsupport::SetOpt(c, CURLOPT_TIMEOUT, long(options.timeoutSeconds));
  curlsupport::SetOpt(c, CURLOPT_USERAGENT, "Teskaro");
  if (options.maxBytes > 0) curlsupport::SetOpt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBytes));
  // CURL_BLOB_NOCOPY makes libcurl read the certificates in place, so options must stay unchanged
  // until the transfer ends.
  curl_blob trusted{const_cast<char*>(options.trustedCertificatesPem.constData()),
                    size_t(options.trustedCertificatesPem.size()), CURL_BLOB_NOCOPY};
  if (!options.trustedCertificatesPem.isEmpty()) curlsupport::SetOpt(c, CURLOPT_CAINFO_BLOB, &trusted);

  const CURLcode code = curlsupport::Perform(c);
  long status = 0;
  curlsupport::GetInfo(c, CURLINFO_RESPONSE_CODE, &status);
  // The flags come before the curl code, because a cancel or a refused block would otherwise show
  // up as a general libcurl error.
  if (transfer.cancelled) throw EHttpError(QStringLiteral("Download of %1 cancelled.").arg(url), 0);
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    throw EHttpError(
        QStringLiteral("Download of %1 is larger than %2 bytes and was stopped.").arg(url).arg(options.maxBytes), 0);
  if (transfer.writeFailed)
    throw EHttpError(QStringLiteral("Cannot write file \"%1\". %2").arg(destFile, out.errorString()), 0);
  if (code != CURLE_OK)
    throw EHttpError(QStringLiteral("Download of %1 failed: %2").arg(url, curlsupport::ErrorText(code, errorBuffer)),
                     int(status));
  // libcurl reports success for a 404 too; its error page sits in the temporary file and is
  // discarded, not committed.
  if (status >= 400 || status == 0)
    throw EHttpError(QStringLiteral("Download of %1 failed: HTTP %2").arg(url).arg(status), int(status));
  if (!CommitSaveFile(out))
    throw EHttpError(QStringLiteral("Cannot write file \"%1\". %2").arg(destFile, out.errorString()), 0);
}
