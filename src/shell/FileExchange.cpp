/*
 * Carries files between the station and the outside: raw logs, entry lists and a support package
 * go out by FTP, entry lists come in over HTTPS, and the settings travel as a zip file. The free
 * functions hold the rules for server settings, file names, log selection and password removal;
 * the FileExchange methods gather the files, ask the user and apply those rules. Uploads pass
 * through Upload, which picks the server for the variant, and then UploadFiles, which connects,
 * sends and counts. Names taken from a URL or an archive are checked before they become a path on
 * disk. Zip, FTP and HTTP failures arrive as exceptions, which are caught here and turned into
 * messages or results.
 */
#include "shell/FileExchange.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include "model/DebugLog.h"
#include "model/ModelSettings.h"
#include "platform/Http.h"
#include "platform/IniFile.h"
#include "platform/Zip.h"
#include "shell/EntryListWriter.h"
#include "feeds/SessionEvents.h"
#include "utils/ProgramLocation.h"
#include "utils/SystemInfo.h"
#include "utils/TextRoutines.h"
#include "utils/Url.h"

namespace {

const QString kSection = QStringLiteral("FileExchange");
const QString kZipFilter = QStringLiteral("Zip Files|*.zip|All Files|*.*");
// A settings file past this size is no settings file.
constexpr qint64 kMaxSettingsEntryBytes = qint64(64) * 1024 * 1024;

QString Text(const std::exception& error) { return QString::fromUtf8(error.what()); }

// The data folder's files of the settings package's kinds, in mask order; with subfolders (the
// support package) their names relative to the folder.
std::vector<std::pair<QString, QString>> DataFiles(const QString& folder, const QStringList& masks, bool subfolders) {
  std::vector<std::pair<QString, QString>> out;
  const QDir dir(folder);
  for (const QString& mask : masks) {
    QDirIterator it(folder, {mask}, QDir::Files,
                    subfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    QStringList found;
    while (it.hasNext()) found << it.next();
    // QDirIterator promises no order, so each mask's files are sorted by path. With the masks
    // *.ini and *.tee, a folder holding b.ini, c.tee and a.ini gives a.ini, b.ini, c.tee.
    found.sort();
    for (const QString& file : found) out.emplace_back(dir.relativeFilePath(file), file);
  }
  return out;
}

}  // namespace

// Values are trimmed except the two passwords, where a leading or trailing space may belong to the
// secret. A port that is not set becomes 21, the standard FTP control port.
ExchangeEndpoints ReadExchangeEndpoints(const IniFile& ini) {
  ExchangeEndpoints e;
  const auto read = [&ini](const char* key) { return ini.ReadString(kSection, QString::fromLatin1(key)).trimmed(); };
  e.UploadHost = read("UploadHost");
  e.UploadUser = read("UploadUser");
  e.UploadPassword = ini.ReadString(kSection, QStringLiteral("UploadPassword"));
  e.UploadFolder = read("UploadFolder");
  e.UploadPort = ini.ReadInteger(kSection, QStringLiteral("UploadPort"), 21);
  e.SupportHost = read("SupportHost");
  e.SupportUser = read("SupportUser");
  e.SupportPassword = ini.ReadString(kSection, QStringLiteral("SupportPassword"));
  e.SupportFolder = read("SupportFolder");
  e.SupportPort = ini.ReadInteger(kSection, QStringLiteral("SupportPort"), 21);
  e.SupportMail = read("SupportMail");
  e.EntryListServer = read("EntryListServer");
  e.TimingWebsite = read("TimingWebsite");
  return e;
}

// Works in two layers: the variant's endpoint fills the settings, then the station's FTP section
// replaces them key by key, each endpoint value serving as the default. A file that holds only
// Port=2121 thus keeps the endpoint's host and changes its port. EntryList has no endpoint here,
// so its server can only come from the file.
FtpSettings ReadFtpSettings(const IniFile* file, UploadVariant variant, const ExchangeEndpoints& endpoints) {
  FtpSettings s;
  s.passive = true;
  if (variant == UploadVariant::UploadLogfile) {
    s.host = endpoints.UploadHost;
    s.user = endpoints.UploadUser;
    s.password = endpoints.UploadPassword;
    s.remoteDir = endpoints.UploadFolder;
    s.port = endpoints.UploadPort;
  } else if (variant == UploadVariant::Package) {
    s.host = endpoints.SupportHost;
    s.user = endpoints.SupportUser;
    s.password = endpoints.SupportPassword;
    s.remoteDir = endpoints.SupportFolder;
    s.port = endpoints.SupportPort;
    return s;  // the support server is never taken from the station's file
  }
  if (!file) return s;
  const QString ftp = QStringLiteral("FTP");
  s.host = file->ReadString(ftp, QStringLiteral("HostName"), s.host).trimmed();
  s.user = file->ReadString(ftp, QStringLiteral("UserName"), s.user);
  s.password = file->ReadString(ftp, QStringLiteral("Password"), s.password);
  s.passive = file->ReadBool(ftp, QStringLiteral("Passive"), true);
  s.remoteDir = file->ReadString(ftp, QStringLiteral("HostDirName"), s.remoteDir);
  s.port = file->ReadInteger(ftp, QStringLiteral("Port"), s.port);
  return s;
}

// Puts exactly one slash between the two when the folder ends with one or none: "logs" and "logs/"
// both give "logs/a.zip". An empty folder gives "/a.zip".
QString RemoteFilePath(const QString& folder, const QString& fileName) {
  return folder.endsWith(u'/') ? folder + fileName : folder + u'/' + fileName;
}

// Only a probe: it reads the greeting, says QUIT and closes its own socket. Put does not use this
// connection; it gets the same settings and hands them to FtpUpload.
void CurlFtpTransport::Connect(const FtpSettings& settings) {
  FtpUploadUrl(settings, QStringLiteral("check"));  // refuses a host that is no host name
  // Started before connecting, so that connecting and greeting share one time budget: if the
  // connection takes three quarters of it, the greeting has the last quarter.
  const QDeadlineTimer deadline(ConnectTimeoutMs);
  QTcpSocket socket;
  socket.connectToHost(settings.host.trimmed(), static_cast<quint16>(settings.port));
  if (!socket.waitForConnected(ConnectTimeoutMs))
    throw EFtpError(QStringLiteral("Could not connect to ") + settings.host + QStringLiteral(": ") +
                    socket.errorString());
  // The server must greet as an FTP server does; one that trickles bytes gets no longer than the rest.
  QByteArray greeting;
  // Reading stops at the first line end, at 4096 bytes or more, at the deadline, or when the wait
  // fails because the server closed or stayed silent.
  while (!greeting.contains('\n') && greeting.size() < 4096 && !deadline.hasExpired() &&
         socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
    greeting += socket.readAll();
  socket.write("QUIT\r\n");
  socket.waitForBytesWritten(1000);
  socket.disconnectFromHost();
  // 220 is the FTP reply for a service that is ready. Only the first three bytes are compared, so
  // a multi-line greeting starting with "220-" passes too, while an empty one fails.
  if (!greeting.startsWith("220"))
    throw EFtpError(QStringLiteral("Could not connect to ") + settings.host + QStringLiteral(": no FTP greeting"));
}

void CurlFtpTransport::Put(const FtpSettings& settings, const QString& localFile, const QString& remoteName) {
  FtpUpload(settings, localFile, remoteName);
}

// Every file ends up counted once, as Sent or as Failed, also when there is no host or no
// connection. An exception from Connect or Put does not reach the caller. The lines of a support
// package carry no time stamp.
UploadReport UploadFiles(UploadVariant variant, const FtpSettings& settings, const QStringList& files,
                         FtpTransport& transport, const std::function<void(const QString&)>& announce,
                         const QDateTime& now) {
  UploadReport report;
  const auto say = [&announce](const QString& line) {
    if (announce) announce(line);
  };
  const bool package = variant == UploadVariant::Package;
  const QString at = package ? QString() : QStringLiteral(" @ ") + now.toString(QStringLiteral("yyyy-MM-dd H:mm:ss"));
  const QString& host = settings.host;
  if (host.trimmed().isEmpty()) {
    // No server set up: nothing leaves the station, and the user reads so.
    for (const QString& file : files) say(QStringLiteral("File ") + file + QStringLiteral(" NOT Sent.") + at);
    report.Failed = static_cast<int>(files.size());
    return report;
  }
  try {
    transport.Connect(settings);
  } catch (const std::exception&) {
    report.Failed = static_cast<int>(files.size());
    // No line is announced for a package here, because PackageAndSendFiles shows its own message
    // when nothing was sent.
    if (package) return report;
    say(QStringLiteral("Could not connect to ") + host + at);
    for (const QString& file : files)
      say(QStringLiteral("File ") + file + QStringLiteral(" NOT Sent. Could not connect to server: ") + host + at);
    return report;
  }
  report.Connected = true;
  for (const QString& file : files) {
    if (package) say(QStringLiteral("Sending ") + file);
    const QString name = QFileInfo(file).fileName();
    // Used only in the announcements; the transport gets the bare name and finds the folder in the
    // settings.
    const QString remote = RemoteFilePath(settings.remoteDir, name);
    int attempt = 0;
    // attempt stays 0 until a Put succeeds and then holds the number of that try, which also ends
    // the loop. If the first Put throws and the second works, it is 2 and the line says "on 2nd
    // attempt"; if both throw, it is still 0 and the file counts as failed.
    for (int a = 1; a <= 2 && attempt == 0; ++a) {
      try {
        transport.Put(settings, file, name);
        attempt = a;
      } catch (const std::exception&) {
        // A second attempt follows; a file sent by neither is told below.
        LogCaughtFault(QStringLiteral("sending ") + file + QStringLiteral(" to ") + host);
      }
    }
    if (attempt == 1) {
      say(QStringLiteral("File ") + file + QStringLiteral(" Sent to ") + host + u':' + remote + at);
    } else if (attempt == 2) {
      say(QStringLiteral("File ") + file + QStringLiteral(" Sent to ") + host + u'/' + remote +
          QStringLiteral(" on 2nd attempt.") + at);
    } else if (package) {
      say(QStringLiteral("File ") + file + QStringLiteral(" NOT Sent to ") + host + u'/' + remote);
    } else {
      say(QStringLiteral("File ") + file + QStringLiteral(" NOT Sent.") + at);
    }
    if (attempt)
      ++report.Sent;
    else
      ++report.Failed;
  }
  // Reached only after a successful Connect, whatever became of the single files.
  transport.Quit();
  return report;
}

// The folder is put in front as it stands, so it must end with a separator. The time is written
// without colons, which Windows does not allow in file names: 14:07:09 becomes 140709.
QString PackageArchiveName(const QString& folder, const QString& installation, const QDateTime& now,
                           const QString& programFile) {
  return folder + SafeFileName(installation) + u'_' + now.toString(QStringLiteral("yyyy-MM-dd_HHmmss")) + u'_' +
         QFileInfo(programFile).completeBaseName() + QStringLiteral("_debugfiles.zip");
}

// The limits run back from the time of now, not from midnight: under Ignore a log 23 hours old is
// kept and one 25 hours old is not. The comparison is strict, so under Ok a log exactly seven days
// old is left out. An answer other than these three selects nothing.
QStringList ChooseLogs(const std::vector<DatedFile>& logs, ShellAnswer answer, const QDateTime& now) {
  QStringList out;
  for (const DatedFile& log : logs) {
    const bool keep = answer == ShellAnswer::All || (answer == ShellAnswer::Ok && log.date.addDays(7) > now) ||
                      (answer == ShellAnswer::Ignore && log.date.addDays(1) > now);
    if (keep) out << log.path;
  }
  return out;
}

// Empties the value of a key whose name contains "password" in any letter case:
// "UploadPassword=abc" becomes "UploadPassword=". All other bytes stay, including a carriage
// return at the line's end, so a text with nothing to remove comes back identical;
// PackageAndSendFiles relies on that to see whether a copy is needed.
QByteArray RedactPasswords(const QByteArray& iniText) {
  QList<QByteArray> lines = iniText.split('\n');
  for (QByteArray& line : lines) {
    const qsizetype equals = line.indexOf('=');
    // A line without an equals sign, or with nothing before it, has no key to test.
    if (equals <= 0 || line.trimmed().startsWith(';')) continue;
    if (!line.left(equals).toLower().contains("password")) continue;
    const bool cr = line.endsWith('\r');
    line = line.left(equals + 1) + (cr ? QByteArray("\r") : QByteArray());
  }
  return lines.join('\n');
}

// Shared by export and import, so both agree on the kinds of files. Each mask must be one star
// followed by a plain suffix, because IsSettingsPackageEntry cuts off the first character and
// compares the rest literally.
QStringList SettingsPackageMasks() {
  return {QStringLiteral("*.ini"), QStringLiteral("*.tee"), QStringLiteral("*.dbg"), QStringLiteral("*.config"),
          QStringLiteral("*.fields")};
}

// Accepts only a flat file name with one of the package's suffixes: "rmon.ini" passes, while
// "sub/rmon.ini", "C:rmon.ini" and ".ini" do not.
bool IsSettingsPackageEntry(const QString& entryName) {
  if (entryName.contains(u'/') || entryName.contains(u'\\') || entryName.contains(u':') || entryName.startsWith(u'.'))
    return false;
  // "/x" only stands in for a folder so that the path rule can be applied to the name; the
  // resulting path is not used, just whether there is one.
  if (ZipEntryTargetPath(QStringLiteral("/x"), entryName).isEmpty()) return false;
  for (const QString& mask : SettingsPackageMasks()) {
    const QString suffix = mask.mid(1);
    if (entryName.size() > suffix.size() && entryName.endsWith(suffix, Qt::CaseInsensitive)) return true;
  }
  return false;
}

// An empty result means that the URL gives no usable name, and DownloadFile then refuses it. A URL
// ending in "EntryList.txt?v=2" gives "EntryList.txt"; the query is cut before SafeFileName, so it
// cannot become part of the name.
QString DownloadFileName(const QString& url) {
  QString name;
  try {
    name = ExtractUrlFileName(url, QStringLiteral("/"));
  } catch (const std::exception&) {
    return {};
  }
  const qsizetype query = name.indexOf(u'?');
  if (query >= 0) name.truncate(query);
  name = SafeFileName(name.trimmed());
  if (name.isEmpty() || name == u"." || name == u".." || name.startsWith(u'.')) return {};
  return name;
}

// Members are initialised in the order of their declaration, so the class has to declare
// ownTransport_ before transport_, which takes its pointer.
FileExchange::FileExchange(ShellUi& ui)
    : ui_(ui), ownTransport_(std::make_unique<CurlFtpTransport>()), transport_(ownTransport_.get()) {
  DownloadsFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (DownloadsFolder.isEmpty()) DownloadsFolder = QDir::homePath();
  InstallationName = QHostInfo::localHostName();
}

FileExchange::~FileExchange() = default;

void FileExchange::Say(const QString& line) const {
  if (Announce) Announce(line);
}

// An empty result means that the station has no such file. Upload then uses the endpoints alone,
// and SaveEntryList does not upload at all.
QString FileExchange::FtpSettingsFile() {
  const QString file = LoggingConfigFile(DataFileBase, DataFolder);
  return QFileInfo::exists(file) ? file : QString();
}

UploadReport FileExchange::Upload(UploadVariant variant, const QStringList& files) {
  FtpSettings settings;
  const QString config = FtpSettingsFile();
  try {
    // For a support package the station's file is not even opened, so one that cannot be read does
    // not stop the package.
    if (config.isEmpty() || variant == UploadVariant::Package) {
      settings = ReadFtpSettings(nullptr, variant, Endpoints);
    } else {
      const IniFile ini(config);
      settings = ReadFtpSettings(&ini, variant, Endpoints);
    }
  } catch (const std::exception& error) {
    Say(QStringLiteral("FTP settings not read: ") + Text(error));
    return {};
  }
  return UploadFiles(variant, settings, files, *transport_, Announce, Now());
}

// The archive is written beside the log and stays there after the upload. Only the last extension
// is replaced: "run.1.log" becomes "run.1.zip".
void FileExchange::UploadLogfile(const QString& rawLogFile) {
  if (rawLogFile.isEmpty()) {
    ui_.ShowMessage(QStringLiteral("No logfile to upload"));
    return;
  }
  const QFileInfo log(rawLogFile);
  const QString zip = log.path() + u'/' + log.completeBaseName() + QStringLiteral(".zip");
  try {
    CreateZip(zip, {rawLogFile});
  } catch (const std::exception& error) {
    Say(QStringLiteral("File ") + zip + QStringLiteral(" NOT Sent. ") + Text(error));
    return;
  }
  Upload(UploadVariant::UploadLogfile, {zip});
}

void FileExchange::SaveEntryList(bool withSender) {
  QString file = DataFolder + QStringLiteral("EntryList.txt");
  if (withSender) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = QStringLiteral("Open Entry List");
    choice.filter = QStringLiteral("EntryList|*.txt|All Files|*.*");
    choice.defaultExtension = QStringLiteral(".txt");
    choice.proposedName = DataFolder;
    file = ui_.ChooseFile(choice);
    if (file.isEmpty()) return;
  }
  EntryListFiles written;
  try {
    written = SaveEntryListFiles(file, CurrentSession().LiveCompetitors, CurrentSession().ClassLeaders, Now());
  } catch (const std::exception& error) {
    ui_.ShowMessage(Text(error));
    return;
  }
  if (!withSender && !FtpSettingsFile().isEmpty()) Upload(UploadVariant::EntryList, written.files);
}

// Works in a fixed order: collect name and path pairs, replace settings files by copies without
// passwords, write the archive, send it. The replacement has to come before the archive is
// written, since that reads the files from the paths in entries.
void FileExchange::PackageAndSendFiles() {
  Say(QStringLiteral("Packaging configuration and log files."));
  const QString archive = PackageArchiveName(DataFolder, InstallationName, Now(), ProgramFile);
  std::vector<std::pair<QString, QString>> entries;
  QStringList names;
  const auto add = [&entries, &names, &archive](const QString& name, const QString& file) {
    if (QFileInfo(file).absoluteFilePath() == QFileInfo(archive).absoluteFilePath()) return;
    // The first file to claim a name keeps it, regardless of letter case, so the order of the
    // calls matters: diagnostic logs, then data files, then session logs. A diagnostic log that
    // also lies in the log folder is thus packed once.
    if (names.contains(name, Qt::CaseInsensitive)) return;
    names << name;
    entries.emplace_back(name, file);
  };
  if (DiagnosticLogs)
    for (const QString& file : DiagnosticLogs())
      if (QFileInfo(file).isFile()) add(QFileInfo(file).fileName(), file);
  for (const auto& [name, file] :
       DataFiles(DataFolder, {QStringLiteral("*.ini"), QStringLiteral("*.tee"), QStringLiteral("*.dbg")}, true))
    add(name, file);
  if (ui_.Confirm(QStringLiteral("Include Log files?"))) {
    std::vector<DatedFile> logs;
    for (const QFileInfo& info :
         QDir(CurrentSettings().LogPath).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name))
      logs.push_back({info.absoluteFilePath(), GetFileDate(info.absoluteFilePath())});
    QStringList chosen;
    // Up to nine logs are all taken without a question; from the tenth on the user chooses the
    // period.
    if (logs.size() > 9) {
      const ShellAnswer answer = ui_.AskOkCancelIgnoreAll(
          QStringLiteral("There are ") + QString::number(logs.size()) +
          QStringLiteral(" log files. Include all, last 7 days (OK) or just today (Ignore old)?"));
      chosen = ChooseLogs(logs, answer, Now());
    } else {
      chosen = ChooseLogs(logs, ShellAnswer::All, Now());
    }
    for (const QString& log : chosen) add(QFileInfo(log).fileName(), log);
  }
  // Settings files leave the station without their passwords.
  QTemporaryDir staging;
  // The staging folder must exist until the archive is written, because entries then point into
  // it; it is deleted with its copies when the method returns.
  for (size_t i = 0; i < entries.size(); ++i) {
    const QString& name = entries[i].first;
    QString& file = entries[i].second;
    if (!name.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive)) continue;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxSettingsEntryBytes) continue;
    const QByteArray text = in.readAll();
    const QByteArray redacted = RedactPasswords(text);
    if (redacted == text) continue;
    // Named by index because entries from different subfolders may share a file name: "a/x.ini"
    // and "b/x.ini" at positions 0 and 1 become "0.ini" and "1.ini".
    const QString copy = staging.filePath(QString::number(i) + QStringLiteral(".ini"));
    QFile out(copy);
    // A failed copy ends the whole package; carrying on would pack the original with its
    // passwords.
    if (!staging.isValid() || !out.open(QIODevice::WriteOnly) || out.write(redacted) != redacted.size()) {
      ui_.ShowMessage(QStringLiteral("Cannot prepare ") + file + QStringLiteral(" for the package."));
      return;
    }
    // file refers into entries, so this changes only where the content is read from. The name in
    // the archive stays.
    file = copy;
  }
  if (entries.empty()) {
    // An archive without entries is never written.
    ui_.ShowMessage(QStringLiteral("No configuration or log files to package in ") + DataFolder);
    return;
  }
  try {
    CreateZipEntries(archive, entries);
  } catch (const std::exception& error) {
    ui_.ShowMessage(Text(error));
    return;
  }
  Say(archive + QStringLiteral(" archive created."));
  const UploadReport report = Upload(UploadVariant::Package, {archive});
  // Only one archive is sent, so Sent is 0 or 1. When it is 0 the archive is kept, since the user
  // is asked to send it by hand.
  if (report.Sent > 0) {
    if (ui_.Confirm(QStringLiteral("File sent. Thank you.\r\nDelete archive?"))) QFile::remove(archive);
    return;
  }
  QString message = QStringLiteral("Please Send file:") + archive;
  if (!Endpoints.SupportMail.isEmpty()) message += QStringLiteral("\r\nto ") + Endpoints.SupportMail;
  ui_.ShowMessage(message);
}

// Returns the path of the finished file, or an empty string after telling the user why not. The
// download goes to a .tmp file first, and only when it is complete does an existing file move to
// .bak and the new one take its name. A transfer that breaks off therefore leaves the existing
// file untouched.
QString FileExchange::DownloadFile(const QString& url) {
  const QString name = DownloadFileName(url);
  QString folder = QDir::fromNativeSeparators(DownloadsFolder);
  if (!folder.endsWith(u'/')) folder += u'/';
  if (name.isEmpty() || !url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
    // Files only come over HTTPS, and only under a plain file name.
    Say(url + QStringLiteral(" not found."));
    return {};
  }
  QDir().mkpath(folder);
  const QString base = QFileInfo(name).completeBaseName();
  const QString tmpName = base + QStringLiteral(".tmp");
  const QString tmp = folder + tmpName;
  if (QFileInfo::exists(tmp) && !QFile::remove(tmp)) {
    ui_.ShowMessage(QStringLiteral("Could not download file. Please restart the software and try again."));
    return {};
  }
  Say(QStringLiteral("Downloading ") + url + QStringLiteral(" to ") + folder + name);
  HttpDownloadOptions options;
  options.trustedCertificatesPem = TrustedCertificatesPem;
  options.maxBytes = qint64(256) * 1024 * 1024;
  try {
    HttpDownload(url, tmp, {}, options);
  } catch (const std::exception&) {
    Say(url + QStringLiteral(" not found."));
    QFile::remove(tmp);
    return {};
  }
  const QString target = folder + name;
  if (QFileInfo::exists(target)) {
    const QString backupName = base + QStringLiteral(".bak");
    const QString again = QStringLiteral("Please rename or delete the file and try to download the update again.");
    // QFile::rename does not replace an existing file, so the previous backup must be gone before
    // the current file can become the new one.
    if (QFileInfo::exists(folder + backupName) && !QFile::remove(folder + backupName)) {
      ui_.ShowMessage(QStringLiteral("Could not delete previous update file ") + folder + backupName +
                      QStringLiteral(".\r\n") + again);
      QFile::remove(tmp);
      return {};
    }
    if (!QFile::rename(target, folder + backupName)) {
      ui_.ShowMessage(QStringLiteral("Could not rename ") + target + QStringLiteral(".\r\n") + again);
      QFile::remove(tmp);
      return {};
    }
  }
  // The target name is free here: either no such file existed or it has just become the .bak.
  if (!QFile::rename(tmp, target)) {
    ui_.ShowMessage(QStringLiteral("Could not rename ") + tmp +
                    QStringLiteral(".\r\nPlease try to download the update again."));
    return {};
  }
  return target;
}

// Asks for the general list and then for one pair of files per named class. A file that cannot be
// had is announced by DownloadFile and skipped, so the rest are still tried.
void FileExchange::GetEntryList() {
  QString server = Endpoints.EntryListServer.trimmed();
  if (!server.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
    ui_.ShowMessage(
        QStringLiteral("No entry-list server is set up. Enter its https:// address as EntryListServer in "
                       "the [FileExchange] section of the program settings."));
    return;
  }
  if (!server.endsWith(u'/')) server += u'/';
  QStringList names{QStringLiteral("EntryList.txt"), QStringLiteral("EntryList.ini")};
  for (int32_t c = 0; c < CurrentSession().ClassLeaders.Length(); ++c) {
    const QString name = CurrentSession().ClassLeaders[c].ClassName;
    if (name.trimmed().isEmpty()) continue;
    // The class name has to remain a single part of the URL's path: "GT 3" becomes "GT%203", and a
    // slash becomes "%2F" instead of starting a new folder.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(name));
    names << encoded + QStringLiteral(".txt") << encoded + QStringLiteral(".ini");
  }
  for (const QString& name : names) {
    const QString path = DownloadFile(server + name);
    if (path.isEmpty()) continue;
    const QString target = DataFolder + QFileInfo(path).fileName();
    // The old list is removed first because the rename would fail on an existing file.
    QFile::remove(target);
    QFile::rename(path, target);
    Say(QStringLiteral("Downloaded ") + path + QStringLiteral(", renamed to ") + target);
  }
}

QString FileExchange::ChooseSettingsPackage(FileChoice::Mode mode, const QString& title) {
  FileChoice choice;
  choice.mode = mode;
  choice.title = title;
  choice.filter = kZipFilter;
  choice.defaultExtension = QStringLiteral(".zip");
  choice.proposedName = DataFileBase + QStringLiteral("_Settings.zip");
  return ui_.ChooseFile(choice);
}

void FileExchange::ExportSettings() {
  const QString zip = ChooseSettingsPackage(FileChoice::Mode::Save, QStringLiteral("Export program settings"));
  if (zip.isEmpty()) return;
  QStringList files;
  // Subfolders are left out, which matches the import: it refuses entry names with a slash.
  for (const auto& entry : DataFiles(DataFolder, SettingsPackageMasks(), false)) files << entry.second;
  try {
    CreateZip(zip, files);
  } catch (const std::exception& error) {
    ui_.ShowMessage(Text(error));
  }
}

// True as soon as one file was extracted, even if a later entry failed: with three entries of
// which the third throws, the message is shown, the first two stay in place and the result is
// true.
bool FileExchange::ImportSettings() {
  const QString zip = ChooseSettingsPackage(FileChoice::Mode::Open, QStringLiteral("Import program settings"));
  if (zip.isEmpty()) return false;
  int imported = 0;
  try {
    for (const ZipEntry& entry : ListZipEntries(zip)) {
      const QString target = ZipEntryTargetPath(DataFolder, entry.name);
      if (!IsSettingsPackageEntry(entry.name) || target.isEmpty() || entry.size > kMaxSettingsEntryBytes) {
        // Folder entries end with a slash and hold no file, so they are passed over without a
        // line; other refused names are announced.
        if (!entry.name.endsWith(u'/')) Say(QStringLiteral("Import Settings: refused ") + entry.name);
        continue;
      }
      ExtractZipEntry(zip, entry.name, target);
      ++imported;
    }
  } catch (const std::exception& error) {
    ui_.ShowMessage(Text(error));
  }
  return imported > 0;
}
