#pragma once

#include <QString>

#include "platform/Errors.h"

// Upload of result files to a race site's FTP server.
class EFtpError : public EInOutError {
 public:
  using EInOutError::EInOutError;
};

struct FtpSettings {
  QString host;
  int port = 21;
  QString user, password, remoteDir;
  bool passive = true;
  int timeoutSeconds = 60;  // the whole transfer; a stalled server must not hold the caller for ever
};

// Stores localFile as remoteName in remoteDir ("" = the login folder, "/x" = from the root).
// Raises EFtpError with a readable message (the server's refusal, the host, the file) on failure.
void FtpUpload(const FtpSettings& settings, const QString& localFile, const QString& remoteName);

// The ftp:// address FtpUpload uses, path parts percent-encoded. Raises EFtpError on a host,
// folder or name that cannot be sent (spaces in the host, line breaks, "/" in the name ...).
QString FtpUploadUrl(const FtpSettings& settings, const QString& remoteName);
