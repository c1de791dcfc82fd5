// Uploads, support packages, entry-list downloads and settings packages, against loopback servers.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ShellTestSupport.h"
#include "TestCertificate.h"
#include "common/FtpTestServer.h"
#include "common/HttpTestServer.h"
#include "model/ModelSettings.h"
#include "platform/IniFile.h"
#include "platform/Zip.h"
#include "shell/FileExchange.h"
#include "utils/ProgramLocation.h"

namespace {

// Creates the missing parent folders and replaces a file that already exists. A failed ASSERT
// leaves only this helper, not the calling test, and it needs the void return type.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// A missing file and an empty one both give an empty array, so tests for absence ask
// QFileInfo::exists instead.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList EntryNames(const QString& zip) {
  QStringList names;
  for (const ZipEntry& entry : ListZipEntries(zip)) names << entry.name;
  return names;
}

// A data folder of its own, the exchange over a scripted user and a fixed clock.
class ExchangeTest : public ::testing::Test {
 protected:
  // The globals are reset before their values are saved, so TearDown puts back the state after a
  // reset. The folder paths end in "/" because the tests append file names to them directly.
  void SetUp() override {
    ResetModelGlobals();
    saved_ = {DataFolder, DataFileBase, CurrentSettings().LogPath};
    DataFolder = dir_.path() + QStringLiteral("/data/");
    DataFileBase = DataFolder + QStringLiteral("teskaro");
    CurrentSettings().LogPath = dir_.path() + QStringLiteral("/logs/");
    QDir().mkpath(DataFolder);
    QDir().mkpath(CurrentSettings().LogPath);
    exchange_.Announce = [this](const QString& line) { announced_ << line; };
    // The clock is read through now_ on demand and stands still, so time stamps and archive names
    // can be compared as whole strings.
    exchange_.Now = [this] { return now_; };
    exchange_.InstallationName = QStringLiteral("station 1");
    exchange_.ProgramFile = QStringLiteral("/opt/teskaro/teskaro");
    exchange_.DownloadsFolder = dir_.path() + QStringLiteral("/downloads/");
  }
  // The indexes follow the order in which SetUp filled saved_. Without this, later tests in the
  // same process would go on using paths in a temporary folder that is gone.
  void TearDown() override {
    DataFolder = saved_[0];
    DataFileBase = saved_[1];
    CurrentSettings().LogPath = saved_[2];
    ResetModelGlobals();
  }
  // Writes to the current DataFolder, so it has to run after SetUp has moved that folder. Calling
  // it again with another port redirects later uploads.
  void WriteFtpConfig(quint16 port, const QString& folder) {
    IniFile ini(DataFolder + QStringLiteral("logging.config"));
    ini.WriteString("FTP", "HostName", "127.0.0.1");
    ini.WriteInteger("FTP", "Port", port);
    ini.WriteString("FTP", "UserName", "race");
    ini.WriteString("FTP", "Password", "control");
    ini.WriteString("FTP", "HostDirName", folder);
    ini.UpdateFile();
  }
  // The ending that now_ gives to an announced line; the two must be changed together.
  QString At() const { return QStringLiteral(" @ 2026-05-30 9:05:07"); }

  QTemporaryDir dir_;
  std::array<QString, 3> saved_;
  shelltest::ScriptedShellUi ui_;
  // Built from ui_, so it must stay declared below it: members are initialised in the order of
  // their declaration.
  FileExchange exchange_{ui_};
  QStringList announced_;
  QDateTime now_{QDate(2026, 5, 30), QTime(9, 5, 7)};
};

// Puts that fail a given number of times first; a refused connection when asked.
class FakeTransport : public FtpTransport {
 public:
  // The number of Put calls still to fail. It is used up as the calls come, so a case needs a
  // fresh transport.
  int failures = 0;
  bool refuse = false;
  QStringList puts;
  void Connect(const FtpSettings&) override {
    if (refuse) throw EFtpError(QStringLiteral("refused"));
  }
  void Put(const FtpSettings&, const QString& localFile, const QString& remoteName) override {
    // The counter drops on successful calls too and goes below zero, which still counts as no
    // failure. With 1, the first call throws and the second is recorded in puts.
    if (failures-- > 0) throw EFtpError(QStringLiteral("550"));
    puts << localFile + QStringLiteral(" -> ") + remoteName;
  }
};

}  // namespace

// An upload gets two attempts per file: 0 failures send at once, 1 sends on the second attempt, 2
// give up. The log and entry-list variants end their lines with the time, while the package
// variant leaves it out and says beforehand what it is sending.
TEST(FileExchangeTexts, EachVariantAnnouncesInItsOwnWords) {
  const QDateTime now(QDate(2026, 5, 30), QTime(9, 5, 7));
  const QString at = QStringLiteral(" @ 2026-05-30 9:05:07");
  FtpSettings settings;
  settings.host = QStringLiteral("ftp.example");
  settings.remoteDir = QStringLiteral("logs");
  struct Case {
    UploadVariant variant;
    int failures;
    bool refuse;
    QStringList lines;
  } cases[] = {
      {UploadVariant::UploadLogfile, 0, false, {"File /a.zip Sent to ftp.example:logs/a.zip" + at}},
      {UploadVariant::UploadLogfile, 1, false, {"File /a.zip Sent to ftp.example/logs/a.zip on 2nd attempt." + at}},
      {UploadVariant::EntryList, 2, false, {"File /a.zip NOT Sent." + at}},
      {UploadVariant::EntryList,
       0,
       true,
       {"Could not connect to ftp.example" + at,
        "File /a.zip NOT Sent. Could not connect to server: ftp.example" + at}},
      {UploadVariant::Package, 0, false, {"Sending /a.zip", "File /a.zip Sent to ftp.example:logs/a.zip"}},
      {UploadVariant::Package, 2, false, {"Sending /a.zip", "File /a.zip NOT Sent to ftp.example/logs/a.zip"}},
      {UploadVariant::Package, 0, true, {}},
  };
  for (const Case& c : cases) {
    FakeTransport transport;
    transport.failures = c.failures;
    transport.refuse = c.refuse;
    QStringList lines;
    const UploadReport report = UploadFiles(
        c.variant, settings, {QStringLiteral("/a.zip")}, transport, [&lines](const QString& line) { lines << line; },
        now);
    EXPECT_EQ(lines, c.lines) << int(c.variant) << " " << c.failures << " " << c.refuse;
    // Sent counts files that arrived, so one failed attempt followed by a good one still gives 1.
    EXPECT_EQ(report.Sent, c.failures < 2 && !c.refuse ? 1 : 0);
  }
  // Nothing is configured: nothing leaves the station, and the user reads so.
  FakeTransport transport;
  QStringList lines;
  UploadFiles(
      UploadVariant::UploadLogfile, FtpSettings{}, {QStringLiteral("/a.zip")}, transport,
      [&lines](const QString& line) { lines << line; }, now);
  // Default settings name no server. The fake would have accepted the file, so the empty puts list
  // shows that the upload stopped before trying to send.
  EXPECT_EQ(lines, QStringList{"File /a.zip NOT Sent." + at});
  EXPECT_TRUE(transport.puts.isEmpty());
}

TEST(FileExchangeTexts, NamesAndEntriesFromOutsideAreChecked) {
  EXPECT_EQ(RemoteFilePath("entries", "EntryList.txt"), QStringLiteral("entries/EntryList.txt"));
  EXPECT_EQ(RemoteFilePath("entries/", "EntryList.txt"), QStringLiteral("entries/EntryList.txt"));
  // The suffix decides, whatever its case: "a.TEE" passes.
  for (const char* name : {"teskaro.ini", "a.TEE", "x.dbg", "logging.config", "grid.fields"})
    EXPECT_TRUE(IsSettingsPackageEntry(QString::fromLatin1(name))) << name;
  // Refused are names with a folder or drive part, a bare suffix without a base name, a suffix
  // that is not on the list, and the empty name. The backslash form must fail on systems where "\"
  // is no separator too.
  for (const char* name : {"../x.ini", "sub/x.ini", "/etc/x.ini", "C:x.ini", ".ini", "x.exe", "..\\x.ini", ""})
    EXPECT_FALSE(IsSettingsPackageEntry(QString::fromLatin1(name))) << name;
  // The key and the line end stay and only the value goes, including the blank after "=". A line
  // starting with ";" is left alone, and both "\r\n" and "\n" endings survive as they were.
  EXPECT_EQ(RedactPasswords(
                "[ZID]\r\nedtPassword=s3cret\r\nUser=me\r\n; Password=doc\r\n[FileExchange]\nSupportPassword = x\n"),
            QByteArray("[ZID]\r\nedtPassword=\r\nUser=me\r\n; Password=doc\r\n[FileExchange]\nSupportPassword =\n"));
  EXPECT_EQ(DownloadFileName("https://h/a/EntryList.txt"), QStringLiteral("EntryList.txt"));
  // The escapes are decoded first and the result is then made a plain file name: "%2F" becomes "/"
  // and then "_", "%20" becomes a blank and then "-". A slash hidden in the address therefore
  // can't point into another folder.
  EXPECT_EQ(DownloadFileName("https://h/a/GT%2FB%20x.txt"), QStringLiteral("GT_B-x.txt"));
  // An empty result means that the address gives no usable file name.
  EXPECT_EQ(DownloadFileName("https://h/a/.."), QString());
  EXPECT_EQ(DownloadFileName("https://h/a/"), QString());
  // The blank in the station name becomes "-", and only the last part of the program path is used.
  EXPECT_EQ(PackageArchiveName("/d/", "station 1", QDateTime(QDate(2026, 5, 30), QTime(9, 5, 7)), "/opt/teskaro"),
            QStringLiteral("/d/station-1_2026-05-30_090507_teskaro_debugfiles.zip"));
  // Noon keeps the log that is one hour old on the same calendar day, so "today" holds both by
  // date and by age.
  const QDateTime now(QDate(2026, 5, 30), QTime(12, 0));
  const std::vector<DatedFile> logs{
      {"today", now.addSecs(-3600)}, {"week", now.addDays(-3)}, {"old", now.addDays(-30)}};
  // Ok keeps the last seven days: 3 days is inside, 30 days is not. Ignore keeps today's logs, All
  // keeps the three, and Cancel keeps none.
  EXPECT_EQ(ChooseLogs(logs, ShellAnswer::Ok, now), (QStringList{"today", "week"}));
  EXPECT_EQ(ChooseLogs(logs, ShellAnswer::Ignore, now), QStringList{"today"});
  EXPECT_EQ(ChooseLogs(logs, ShellAnswer::All, now).size(), 3);
  EXPECT_TRUE(ChooseLogs(logs, ShellAnswer::Cancel, now).isEmpty());
}

TEST_F(ExchangeTest, UploadLogfileZipsTheLogAndSendsIt) {
  // An empty path ends in a message to the user, before any server has been configured.
  exchange_.UploadLogfile(QString());
  EXPECT_EQ(ui_.messages, QStringList{"No logfile to upload"});

  testsupport::FtpTestServer server;
  WriteFtpConfig(server.Port(), QStringLiteral("/logs"));
  const QString log = CurrentSettings().LogPath + QStringLiteral("race.log");
  WriteFile(log, "*** log\r\n");
  exchange_.UploadLogfile(log);
  // The archive lies beside the log with the suffix replaced, and holds the log under its bare
  // name without the folder.
  EXPECT_EQ(EntryNames(CurrentSettings().LogPath + "race.zip"), QStringList{"race.log"});
  EXPECT_TRUE(server.Files().contains("/logs/race.zip")) << server.Files().keys().join(", ").toStdString();
  EXPECT_EQ(announced_,
            QStringList{"File " + CurrentSettings().LogPath + "race.zip Sent to 127.0.0.1:/logs/race.zip" + At()});
}

TEST_F(ExchangeTest, ARefusedConnectionIsAnnouncedAndNothingIsSent) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  // Listening for a moment yields a free port. Its number must be read before close(), and
  // afterwards nothing listens there, so the connection is refused quickly.
  const quint16 port = closed.serverPort();
  closed.close();
  WriteFtpConfig(port, QStringLiteral("logs"));
  const QString log = CurrentSettings().LogPath + QStringLiteral("race.log");
  WriteFile(log, "x");
  exchange_.UploadLogfile(log);
  // Two lines are announced, one for the connection and one for the file. The ASSERT also guards
  // the indexing below.
  ASSERT_EQ(announced_.size(), 2);
  EXPECT_EQ(announced_[0], "Could not connect to 127.0.0.1" + At());
  EXPECT_EQ(announced_[1],
            "File " + CurrentSettings().LogPath + "race.zip NOT Sent. Could not connect to server: 127.0.0.1" + At());
}

// The automatic entry-list save lands inside the remote folder whether or not it ends in "/".
TEST_F(ExchangeTest, EntryListUploadsIntoTheFolderWithOrWithoutSlash) {
  // One car in one class is enough for four files: the main pair and the class pair.
  CurrentSession().LiveCompetitors.SetLength(1);
  CurrentSession().LiveCompetitors[0].RegNr = QStringLiteral("7");
  CurrentSession().LiveCompetitors[0].ClassNr = 0;
  CurrentSession().ClassLeaders.SetLength(1);
  CurrentSession().ClassLeaders[0].ClassName = QStringLiteral("GT/B x");
  for (const char* folder : {"/entries", "/entries/"}) {
    // A new server for each folder keeps the uploads of the first round from hiding a missing file
    // in the second.
    testsupport::FtpTestServer server;
    WriteFtpConfig(server.Port(), QString::fromLatin1(folder));
    exchange_.SaveEntryList(false);
    // The names compare in the order in which keys() returns them, with ".ini" before ".txt", not
    // in the order in which they are saved.
    EXPECT_EQ(server.Files().keys(), (QStringList{"/entries/EntryList.ini", "/entries/EntryList.txt",
                                                  "/entries/GT_B-x.ini", "/entries/GT_B-x.txt"}))
        << folder;
  }
  // Without an FTP settings file the automatic save stays silent and local.
  QFile::remove(DataFolder + QStringLiteral("logging.config"));
  // Drops the lines from the two uploads above, so the check that follows sees only the local
  // save.
  announced_.clear();
  exchange_.SaveEntryList(false);
  EXPECT_TRUE(announced_.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(DataFolder + QStringLiteral("EntryList.txt")));
  // With a sender the file is asked for; a cancel writes nothing.
  exchange_.SaveEntryList(true);
  // The scripted user was given no file to choose, which stands for the cancel; the title proves
  // that the question was asked.
  EXPECT_EQ(ui_.questions.last(), QStringLiteral("Open Entry List"));
}

TEST_F(ExchangeTest, PackageAsksAboutLogsAndOffersTheMailWhenNotSent) {
  WriteFile(DataFolder + "teskaro.ini", "[a]\r\nedtPassword=s3cret\r\n");
  // Unlike a settings export, a support package also takes files from subfolders and keeps their
  // relative path.
  WriteFile(DataFolder + "maps/track.tee", "t");
  WriteFile(DataFolder + "notes.txt", "n");
  // Twelve logs make the package ask which ones to take; the number appears in the question
  // checked below.
  for (int i = 0; i < 12; ++i) WriteFile(CurrentSettings().LogPath + QStringLiteral("s%1.log").arg(i), "l");
  exchange_.Endpoints.SupportMail = QStringLiteral("support@example.invalid");
  struct Case {
    const char* what;
    ShellAnswer answer;
    qsizetype logs;
  } cases[] = {{"Cancel keeps every log out", ShellAnswer::Cancel, 0}, {"All takes every log", ShellAnswer::All, 12}};
  for (const Case& c : cases) {
    // The first answer agrees to include logs, and only then does the four-way question choose
    // which.
    ui_.yesNo = {true};
    ui_.fourWay = {c.answer};
    // Messages and announcements are checked by position and count, so those of the case before
    // must be gone.
    ui_.messages.clear();
    announced_.clear();
    exchange_.PackageAndSendFiles();
    const QString archive = DataFolder + QStringLiteral("station-1_2026-05-30_090507_teskaro_debugfiles.zip");
    const QStringList names = EntryNames(archive);
    EXPECT_TRUE(names.contains("teskaro.ini") && names.contains("maps/track.tee")) << names.join(",").toStdString();
    EXPECT_FALSE(names.contains("notes.txt"));
    const QString unpacked = dir_.filePath("unpacked.ini");
    // Passwords are blanked only in the packaged copy. The file in the data folder must keep its
    // value, or making a package would break the station's login.
    ExtractZipEntry(archive, "teskaro.ini", unpacked);
    EXPECT_EQ(ReadFile(unpacked), QByteArray("[a]\r\nedtPassword=\r\n"));
    EXPECT_EQ(ReadFile(DataFolder + "teskaro.ini"), QByteArray("[a]\r\nedtPassword=s3cret\r\n"));
    EXPECT_EQ(names.filter(".log").size(), c.logs) << c.what;
    EXPECT_TRUE(
        ui_.questions.contains("There are 12 log files. Include all, last 7 days (OK) or just today (Ignore old)?"));
    // value() gives an empty string when the line is missing, so a short list fails the comparison
    // instead of the indexing.
    EXPECT_EQ(announced_.value(0), QStringLiteral("Packaging configuration and log files."));
    EXPECT_EQ(announced_.value(1), archive + " archive created.");
    // No support server is set up: nothing is sent and the user is asked to mail the file.
    EXPECT_EQ(announced_.value(2), "File " + archive + " NOT Sent.");
    ASSERT_EQ(ui_.messages.size(), 1);
    EXPECT_TRUE(ui_.messages[0].startsWith("Please Send file:" + archive)) << ui_.messages[0].toStdString();
    EXPECT_TRUE(ui_.messages[0].contains("support@example.invalid"));
    // The clock stands still, so both cases use the same archive name. Removing it makes the next
    // case prove that it builds its own.
    QFile::remove(archive);
  }
}

TEST_F(ExchangeTest, EntryListsComeOverHttpsAndAMissingOneLeavesTheFiles) {
  const TestCertificate certificate = MakeSelfSignedCertificate();
  ASSERT_TRUE(certificate.IsValid());
  // The server and the exchange get the same self-signed certificate, because no public authority
  // vouches for it.
  testsupport::HttpTestServer server(certificate.CertificatePem, certificate.PrivateKeyPem);
  server.Serve("/lists/EntryList.txt", "7|GTD|\r\n");
  server.Serve("/lists/EntryList.ini", "[7]\r\n");
  exchange_.TrustedCertificatesPem = certificate.CertificatePem;
  exchange_.Endpoints.EntryListServer = server.Url("/lists");
  CurrentSession().ClassLeaders.SetLength(1);
  CurrentSession().ClassLeaders[0].ClassName = QStringLiteral("GT/B x");
  // A download that fails leaves the file already in the downloads folder as it was.
  WriteFile(exchange_.DownloadsFolder + "GT_B-x.txt", "kept");

  // The main lists are served but the class list is not, so one call covers both a success and a
  // failure.
  exchange_.GetEntryList();
  EXPECT_EQ(ReadFile(DataFolder + "EntryList.txt"), QByteArray("7|GTD|\r\n"));
  EXPECT_EQ(ReadFile(DataFolder + "EntryList.ini"), QByteArray("[7]\r\n"));
  EXPECT_EQ(ReadFile(exchange_.DownloadsFolder + "GT_B-x.txt"), QByteArray("kept"));
  // The older copy in the downloads folder must not pass for a fresh list, so it is not moved to
  // the data folder either.
  EXPECT_FALSE(QFileInfo::exists(DataFolder + "GT_B-x.txt"));
  // In the request the class name is percent-encoded as one path part, so its "/" does not read as
  // a folder. The local file uses the cleaned name "GT_B-x" instead.
  EXPECT_TRUE(server.RequestedPaths().contains("/lists/GT%2FB%20x.txt"))
      << server.RequestedPaths().join(",").toStdString();
  const QString classUrl = server.Url("/lists/GT%2FB%20x.txt");
  EXPECT_TRUE(announced_.contains(classUrl + " not found.")) << announced_.join("\n").toStdString();
  EXPECT_TRUE(announced_.contains("Downloaded " + exchange_.DownloadsFolder + "EntryList.txt, renamed to " +
                                  DataFolder + "EntryList.txt"));

  // A second download keeps the one before as ".bak"; plain HTTP is never fetched.
  WriteFile(exchange_.DownloadsFolder + "EntryList.txt", "older");
  // The result is the full path of the local file, or an empty string when nothing was fetched, as
  // with the plain HTTP address below.
  EXPECT_EQ(exchange_.DownloadFile(server.Url("/lists/EntryList.txt")), exchange_.DownloadsFolder + "EntryList.txt");
  EXPECT_EQ(ReadFile(exchange_.DownloadsFolder + "EntryList.bak"), QByteArray("older"));
  EXPECT_EQ(exchange_.DownloadFile(QStringLiteral("http://127.0.0.1:1/EntryList.txt")), QString());
  exchange_.Endpoints.EntryListServer.clear();
  exchange_.GetEntryList();
  // With no server set, the message names the setting that has to be filled in.
  EXPECT_TRUE(ui_.messages.last().contains("EntryListServer"));
}

TEST_F(ExchangeTest, SettingsPackagesTakeOnlyTopLevelSettingsFiles) {
  WriteFile(DataFolder + "teskaro.ini", "[a]\r\nb=1\r\n");
  WriteFile(DataFolder + "grid.fields", "f");
  WriteFile(DataFolder + "notes.txt", "n");
  WriteFile(DataFolder + "sub/deep.ini", "d");
  const QString exported = dir_.filePath("out.zip");
  // The scripted answer to the file question, used here as the target of the export.
  ui_.files = {exported};
  exchange_.ExportSettings();
  EXPECT_EQ(ui_.questions.last(), QStringLiteral("Export program settings"));
  // The text file and the ini file in the subfolder stay out. The order is compared too, and it is
  // not alphabetical.
  EXPECT_EQ(EntryNames(exported), (QStringList{"teskaro.ini", "grid.fields"}));

  const QString evil = dir_.filePath("evil.zip");
  WriteFile(dir_.filePath("src/a.ini"), "new");
  // The four entries share one harmless source file, so acceptance depends on the entry name
  // alone. The good one comes last, which shows that a refusal does not end the import.
  CreateZipEntries(evil, {{"../x.ini", dir_.filePath("src/a.ini")},
                          {"sub/y.ini", dir_.filePath("src/a.ini")},
                          {"run.sh", dir_.filePath("src/a.ini")},
                          {"teskaro.ini", dir_.filePath("src/a.ini")}});
  ui_.files = {evil};
  // The import counts as a success although three of the four entries were refused.
  EXPECT_TRUE(exchange_.ImportSettings());
  EXPECT_EQ(ReadFile(DataFolder + "teskaro.ini"), QByteArray("new"));
  // Seen from the data folder, "../x.ini" would land one level up, in the root of the temporary
  // folder.
  EXPECT_FALSE(QFileInfo::exists(dir_.path() + "/x.ini"));
  EXPECT_FALSE(QFileInfo::exists(DataFolder + "sub/y.ini"));
  EXPECT_FALSE(QFileInfo::exists(DataFolder + "run.sh"));
  // A line per refused entry, in archive order, using the name as it stands in the archive.
  EXPECT_EQ(announced_, (QStringList{"Import Settings: refused ../x.ini", "Import Settings: refused sub/y.ini",
                                     "Import Settings: refused run.sh"}));
}

TEST_F(ExchangeTest, ASentSupportPackageMayBeDeleted) {
  testsupport::FtpTestServer server;
  // A reference, so the assignments below reach the exchange itself and not a copy.
  ExchangeEndpoints& e = exchange_.Endpoints;
  e.SupportHost = QStringLiteral("127.0.0.1");
  e.SupportPort = server.Port();
  e.SupportUser = QStringLiteral("race");
  e.SupportPassword = QStringLiteral("control");
  e.SupportFolder = QStringLiteral("/support");
  // The station's upload settings never redirect the support package.
  WriteFtpConfig(1, QStringLiteral("/elsewhere"));
  // Nothing to package: no archive, and the user reads why.
  ui_.yesNo = {false};
  // The data folder already holds logging.config at this point, yet that file alone does not make
  // a package.
  exchange_.PackageAndSendFiles();
  ASSERT_EQ(ui_.messages.size(), 1);
  // takeFirst also removes the message, so the check for no messages at the end covers the second
  // run only.
  EXPECT_TRUE(ui_.messages.takeFirst().startsWith("No configuration or log files to package"));
  WriteFile(DataFolder + "teskaro.ini", "[a]\r\n");
  ui_.yesNo = {false, true};  // no logs; delete the archive once sent
  exchange_.PackageAndSendFiles();
  const QString name = QStringLiteral("station-1_2026-05-30_090507_teskaro_debugfiles.zip");
  // The archive arrives in the support folder, not in "/elsewhere", and a "/" is put between
  // folder and name.
  EXPECT_TRUE(server.Files().contains("/support/" + name)) << server.Files().keys().join(",").toStdString();
  EXPECT_TRUE(announced_.contains("Sending " + DataFolder + name));
  EXPECT_TRUE(announced_.contains("File " + DataFolder + name + " Sent to 127.0.0.1:/support/" + name));
  EXPECT_EQ(ui_.questions.last(), QStringLiteral("File sent. Thank you.\r\nDelete archive?"));
  // The archive is deleted because the second scripted answer agreed to it after the upload.
  EXPECT_FALSE(QFileInfo::exists(DataFolder + name));
  EXPECT_TRUE(ui_.messages.isEmpty()) << ui_.messages.join("\n").toStdString() << announced_.join("\n").toStdString();
}

// A server that never ends its greeting line, one byte at a time, must not hold the upload for long.
TEST(FileExchangeConnect, ATricklingGreetingEndsAtTheTimeout) {
  // Plain sockets give the test control over single bytes, which it needs to send a line that
  // never ends.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero here, so the system picks a free one; getsockname then reads which one
  // it was.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // Written by the server thread and read by the test, hence atomic.
  std::atomic<int> sent{0};
  // sent is captured by reference, so the thread must be joined before this scope ends.
  // MSG_NOSIGNAL makes a send to a departed client return an error; otherwise SIGPIPE could end
  // the whole test program.
  std::thread server([listener, &sent] {
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) return;
    // Stops once the client has gone, or after 2000 bytes (20 s) when it never goes.
    while (sent < 2000 && ::send(client, "2", 1, MSG_NOSIGNAL) == 1) {
      ++sent;
      // The pause is far shorter than the client's timeout, so a limit that started afresh with
      // each byte would never run out.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(client);
  });
  FtpSettings settings;
  settings.host = QStringLiteral("127.0.0.1");
  settings.port = ntohs(address.sin_port);
  CurlFtpTransport transport;
  // Must cover the wait for the whole greeting, not just the time to open the connection, which
  // succeeds at once here.
  transport.ConnectTimeoutMs = 300;
  // EXPECT and not ASSERT: leaving the test here with the thread still joinable would end the
  // program.
  EXPECT_THROW(transport.Connect(settings), EFtpError);
  // Returns once a send has failed or the byte limit is reached, so sent is final when it is
  // checked.
  server.join();
  ::close(listener);
  // At 10 ms a byte, 300 ms allow about 30 bytes. The limit of 500, about 5 s, leaves room for a
  // slow machine but stays well below the 2000 bytes of a client that never gives up.
  EXPECT_LT(sent.load(), 500);
}
