#pragma once

// Files exchanged with servers outside the track: log, entry-list and support-package uploads over
// FTP, entry lists fetched over HTTPS, and the settings package. Window-free: questions and messages
// go through ShellUi, progress lines through Announce, so tests script every answer.
//
// Every server is a program setting ([FileExchange] of the settings file), empty until the station
// is set up: nothing is sent to, or fetched from, a server the program chose.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Ftp.h"
#include "shell/ShellUi.h"

class IniFile;

struct ExchangeEndpoints {
  // Upload Logfile when the FTP settings file lacks them.
  QString UploadHost, UploadUser, UploadPassword, UploadFolder;
  int UploadPort = 21;
  // Package and Send (the FTP settings file is not read for it).
  QString SupportHost, SupportUser, SupportPassword, SupportFolder;
  int SupportPort = 21;
  QString SupportMail;
  // Get Entry List: "https://host[:port]".
  QString EntryListServer;
  // The series' timing website named in the CSV importer's help.
  QString TimingWebsite;
};
ExchangeEndpoints ReadExchangeEndpoints(const IniFile& ini);

// SessionEnd is the close of a session's upload (its own texts); it reads the settings as EntryList.
enum class UploadVariant { SessionEnd, UploadLogfile, EntryList, Package };

// The variant's FTP settings: the [FTP] keys of the settings file (null: none was found) over the
// variant's defaults from the endpoints.
FtpSettings ReadFtpSettings(const IniFile* file, UploadVariant variant, const ExchangeEndpoints& endpoints);
// The remote folder and the file name with one "/" between them.
QString RemoteFilePath(const QString& folder, const QString& fileName);

// The FTP client: one connection check, then one put per file.
class FtpTransport {
 public:
  virtual ~FtpTransport() = default;
  // Raises EFtpError when the server cannot be reached.
  virtual void Connect(const FtpSettings& settings) = 0;
  // Stores localFile as remoteName in settings.remoteDir; raises EFtpError on a failure.
  virtual void Put(const FtpSettings& settings, const QString& localFile, const QString& remoteName) = 0;
  virtual void Quit() {}
};
// The platform's FTP upload, after a check that the server greets.
class CurlFtpTransport : public FtpTransport {
 public:
  // The whole connect and greeting, however slowly the server sends.
  int ConnectTimeoutMs = 15000;
  void Connect(const FtpSettings& settings) override;
  void Put(const FtpSettings& settings, const QString& localFile, const QString& remoteName) override;
};

struct UploadReport {
  bool Connected = false;
  int Sent = 0;
  int Failed = 0;
};
// Uploads the files in turn, each put tried twice, one announcement per file in the variant's words.
// An empty host sends nothing and announces each file as not sent.
UploadReport UploadFiles(UploadVariant variant, const FtpSettings& settings, const QStringList& files,
                         FtpTransport& transport, const std::function<void(const QString&)>& announce,
                         const QDateTime& now);

// "<folder><installation>_yyyy-mm-dd_hhnnss_<program>_debugfiles.zip".
QString PackageArchiveName(const QString& folder, const QString& installation, const QDateTime& now,
                           const QString& programFile);
// The logs the answer to the many-logs question keeps: Ok the last 7 days, Ignore the last day, All
// every one, anything else none.
struct DatedFile {
  QString path;
  QDateTime date;
};
QStringList ChooseLogs(const std::vector<DatedFile>& logs, ShellAnswer answer, const QDateTime& now);

// An ini file's text with the value of every key whose name holds "password" emptied: the support
// package leaves the station, its accounts stay.
QByteArray RedactPasswords(const QByteArray& iniText);

// The five kinds of file a settings package holds.
QStringList SettingsPackageMasks();
// Whether an entry of a settings package may be imported: a file at the archive's top level whose
// name matches one of the masks.
bool IsSettingsPackageEntry(const QString& entryName);

// A download's local name: the URL's last part decoded, made safe for a file name; empty when it
// names no file.
QString DownloadFileName(const QString& url);

class FileExchange {
 public:
  explicit FileExchange(ShellUi& ui);
  ~FileExchange();

  ShellUi& Ui() { return ui_; }
  std::function<void(const QString&)> Announce;
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
  ExchangeEndpoints Endpoints;
  // Where downloads land (ends with "/"); the user's Downloads folder by default.
  QString DownloadsFolder;
  // Certificates (PEM) the entry-list server must chain to in place of the system's (tests).
  QByteArray TrustedCertificatesPem;
  // Names the station in support packages; the machine's name by default.
  QString InstallationName;
  // The program file (its name ends the support package's name).
  QString ProgramFile;
  // Extra diagnostic logs for the support package (the decoder error logs, the debug log).
  std::function<QStringList()> DiagnosticLogs;
  void SetTransport(FtpTransport* transport) { transport_ = transport; }

  // Upload Logfile: the log zipped beside itself, then uploaded.
  void UploadLogfile(const QString& rawLogFile);
  // Save Entry List: with a sender asks for the file; without one writes "EntryList.txt" in the data
  // folder and uploads when an FTP settings file exists.
  void SaveEntryList(bool withSender);
  void PackageAndSendFiles();
  // The URL's file into the downloads folder; the local path, empty when nothing came.
  QString DownloadFile(const QString& url);
  // Fetches the entry lists into the data folder; the caller loads them into the cars.
  void GetEntryList();
  void ExportSettings();
  // True when files were imported (the caller reloads the settings and the template).
  bool ImportSettings();
  // The FTP settings file, empty when there is none.
  static QString FtpSettingsFile();

 private:
  void Say(const QString& line) const;
  UploadReport Upload(UploadVariant variant, const QStringList& files);
  QString ChooseSettingsPackage(FileChoice::Mode mode, const QString& title);

  ShellUi& ui_;
  std::unique_ptr<FtpTransport> ownTransport_;
  FtpTransport* transport_;
};
