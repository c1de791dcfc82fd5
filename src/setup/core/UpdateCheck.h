#pragma once

// The self-updater's decisions without a window: version comparison, the server's addresses, the
// update information, the download's signature check and the installation steps. The updater
// window (TPranelUpdater) binds them to its buttons and memo.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

// True when update is a higher version than current: each cut at "." into four whole numbers
// (missing fields count 0), compared field by field. A field that is not a number answers false.
bool NeedUpdate(const QString& current, const QString& update);

// The update information file's address: server + "/updates/" + the program's name without its
// extension + "32.txt".
QString UpdateCheckUrl(const QString& server, const QString& programName);
// The registration request (check URL's folder + "Register/?machine=...&user=...&version=...") and
// the check request (check URL + "?machine=...") with every value percent-encoded.
QString UpdateRegisterUrl(const QString& checkUrl, const QString& machine, const QString& user, const QString& version);
QString UpdateQueryUrl(const QString& checkUrl, const QString& machine, const QString& user, const QString& version);
// The last path segment of a URL (the download's file name).
QString UrlFileName(const QString& url);

// [Updater] of the update information file.
struct UpdateInfo {
  QString Version = QStringLiteral("N/A");  // "N/A" when absent
  QDate Date;                               // "mm/dd/yyyy"
  bool DateValid = false;
  QString Url;
  QString Sha256;     // hex digest of the download
  QString Signature;  // base64 signature of the download (SHA-256)
  bool HasVersion() const { return Version != QLatin1String("N/A"); }
};
// Reads the answer file the check request wrote.
UpdateInfo ReadUpdateInfo(const QString& file);

// The release key's public half, PEM; updates must be signed with its private half.
QByteArray BuiltInUpdateKey();

// Why a download is refused, or empty when its SHA-256 equals sha256Hex and signatureBase64 is a
// valid SHA-256 signature of its bytes by publicKeyPem.
QString VerifyUpdateFile(const QString& file, const QString& sha256Hex, const QString& signatureBase64,
                         const QByteArray& publicKeyPem);

// One installation of a verified download over the running program. Every memo line goes to Memo;
// messages (boxes) to Message; the restart to Start (program, arguments, folder) -> started.
struct UpdateInstaller {
  QString ProgramFile;     // the running program, absolute
  QString DownloadFolder;  // where the download lies, with or without a final "/"
  QString FileName;        // the download's name (a program file or a ".zip" holding one)
  QString CurrentVersion;
  std::function<void(const QString&)> Memo;
  std::function<void(const QString&)> Message;
  std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)> Start;
  // Whether the program's folder may be written (a package install may not); the file system's
  // answer unless set.
  std::function<bool(const QString& folder)> FolderWritable;

  enum class Result { Restarted, Installed, Refused, Failed };
  // withRestart: the button's click (the restart follows); false only installs.
  Result Install(bool withRestart);
  // The backup name: the program path + "_V" + version.
  QString BackupFile() const;
};
