#include "platform/Ftp.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "platform/Curl.h"

namespace {

// FTP sends each command as one line of text, so a line break inside a folder, name, user or
// password would end the command early.
bool HasControlChars(const QString& text) {
  for (QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  return false;
}

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* user) {
  auto* file = static_cast<QFile*>(user);
  const qint64 got = file->read(buffer, qint64(size * count));
  // QFile::read gives -1 on an error, which as a size_t would be a huge count, so the abort code
  // ends the transfer instead. 0 is the normal end of the file.
  return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

}  // namespace

QString FtpUploadUrl(const FtpSettings& s, const QString& remoteName) {
  const QString host = s.host.trimmed();
  if (host.isEmpty()) throw EFtpError(QStringLiteral("No FTP host is set."));
  // Inside the address these characters would end the host part early or give it another meaning.
  for (QChar c : host)
    if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('@') || c == QLatin1Char('?') ||
        c == QLatin1Char('#') || c.unicode() < 0x20)
      throw EFtpError(QStringLiteral("\"%1\" is not an FTP host name.").arg(s.host));
  if (s.port <= 0 || s.port > 65535) throw EFtpError(QStringLiteral("%1 is not an FTP port.").arg(s.port));
  if (remoteName.isEmpty() || remoteName.contains(QLatin1Char('/')) || remoteName.contains(QLatin1Char('\\')) ||
      remoteName == QLatin1String(".") || remoteName == QLatin1String("..") || HasControlChars(remoteName))
    throw EFtpError(QStringLiteral("\"%1\" is not a remote file name.").arg(remoteName));
  if (HasControlChars(s.remoteDir) || HasControlChars(s.user) || HasControlChars(s.password))
    throw EFtpError(QStringLiteral("The FTP folder, user or password holds a line break or control character."));

  // An IPv6 literal needs brackets in the address.
  const QString hostPart = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))
                               ? QLatin1Char('[') + host + QLatin1Char(']')
                               : host;
  QString url = QStringLiteral("ftp://") + hostPart + QLatin1Char(':') + QString::number(s.port) + QLatin1Char('/');
  QString dir = s.remoteDir.trimmed();
  dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // "%2F" first makes the client change to the root before the folder parts.
  if (dir.startsWith(QLatin1Char('/'))) url += QStringLiteral("%2F");
  // Each part is encoded on its own so the slashes between them stay separators, and empty parts
  // are dropped: "/results//day 1" gives "%2Fresults/day%201/".
  for (const QString& part : dir.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    url += QString::fromLatin1(QUrl::toPercentEncoding(part)) + QLatin1Char('/');
  url += QString::fromLatin1(QUrl::toPercentEncoding(remoteName));
  return url;
}

void FtpUpload(const FtpSettings& s, const QString& localFile, const QString& remoteName) {
  const QString url = FtpUploadUrl(s, remoteName);
  QFile file(localFile);
  if (!file.open(QIODevice::ReadOnly))
    throw EFtpError(QStringLiteral("Cannot open \"%1\" for upload. %2").arg(localFile, file.errorString()));

  curlsupport::Easy easy = curlsupport::NewEasy();
  CURL* c = easy.get();
  char errorBuffer[CURL_ERROR_SIZE] = {};
  const QByteArray urlBytes = url.toUtf8();
  const QByteArray user = s.user.isEmpty() ? QByteArrayLiteral("anonymous") : s.user.toUtf8();
  const QByteArray password = s.password.toUtf8();
  curlsupport::SetOpt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curlsupport::SetOpt(c, CURLOPT_URL, urlBytes.constData());
  curlsupport::SetOpt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curlsupport::SetOpt(c, CURLOPT_USERNAME, user.constData());
  curlsupport::SetOpt(c, CURLOPT_PASSWORD, password.constData());
  curlsupport::SetOpt(c, CURLOPT_UPLOAD, 1L);
  curlsupport::SetOpt(c, CURLOPT_READFUNCTION, &ReadFromFile);
  curlsupport::SetOpt(c, CURLOPT_READDATA, &file);
  curlsupport::SetOpt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
  curlsupport::SetOpt(c, CURLOPT_NOSIGNAL, 1L);
  curlsupport::SetOpt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  // libcurl takes 0 as no limit at all, so zero and negative settings become 60 seconds.
  curlsupport::SetOpt(c, CURLOPT_TIMEOUT, long(s.timeoutSeconds > 0 ? s.timeoutSeconds : 60));
  curlsupport::SetOpt(c, CURLOPT_FTP_RESPONSE_TIMEOUT, 30L);
  // Old race-site servers speak PASV only; skipping EPSV saves a refused command on each upload.
  curlsupport::SetOpt(c, CURLOPT_FTP_USE_EPSV, 0L);
  // Active mode: the server connects back to this machine, and "-" lets libcurl pick the local
  // address to announce.
  if (!s.passive) curlsupport::SetOpt(c, CURLOPT_FTPPORT, "-");

  const CURLcode code = curlsupport::Perform(c);
  if (code == CURLE_OK) return;
  long response = 0;
  // Stays 0 when the server never replied; the message then leaves the reply code out.
  curlsupport::GetInfo(c, CURLINFO_RESPONSE_CODE, &response);
  QString message = QStringLiteral("Upload of \"%1\" to %2 failed: %3")
                        .arg(QFileInfo(localFile).fileName(), s.host, curlsupport::ErrorText(code, errorBuffer));
  if (response > 0) message += QStringLiteral(" (server reply %1)").arg(response);
  throw EFtpError(message);
}
