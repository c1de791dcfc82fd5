/*
 * Uploads a file to an FTP server that the test runs itself, then checks the stored bytes, the
 * commands the server received and the errors for refused uploads. The fixture writes the local
 * file and builds settings that match the server; a test changes its own copy of them to provoke a
 * refusal. The URL table at the end needs neither server nor file, so it stands outside the
 * fixture.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/FtpTestServer.h"
#include "platform/Ftp.h"

namespace {

// Googletest builds a new fixture for each test, so the folder, the server and its stored files
// start afresh every time.
class FtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 means the server is not listening; a fatal failure here keeps the test body from
    // running.
    ASSERT_NE(server_.Port(), 0);
    QFile file(dir_.filePath("results.htm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes_);
  }
  FtpSettings Settings() const {
    FtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = server_.Port();
    s.user = QStringLiteral("race");
    s.password = QStringLiteral("control");
    s.timeoutSeconds = 20;
    return s;
  }
  QString LocalFile() const { return dir_.filePath("results.htm"); }

  QTemporaryDir dir_;
  testsupport::FtpTestServer server_;
  // Initialised with the object, so it is ready when SetUp writes it: 22 bytes 500 times, 11000 in
  // all.
  const QByteArray bytes_ = QByteArray("<html>results</html>\r\n").repeated(500);
};

}  // namespace

TEST_F(FtpTest, UploadStoresTheFileInTheRemoteFolder) {
  FtpSettings s = Settings();
  // A relative folder with a space: it must arrive as a real space under the server's root, not as
  // %20.
  s.remoteDir = QStringLiteral("live/day 1");
  FtpUpload(s, LocalFile(), QStringLiteral("race.htm"));
  const auto files = server_.Files();
  ASSERT_TRUE(files.contains("/live/day 1/race.htm")) << files.keys().join(", ").toStdString();
  EXPECT_EQ(files.value("/live/day 1/race.htm"), bytes_);
  const QStringList commands = server_.Commands();
  EXPECT_TRUE(commands.contains("USER race"));
  EXPECT_TRUE(commands.contains("PASS ***"));
  EXPECT_TRUE(commands.contains("PASV"));
  // STOR carries the bare name, so the folder must have been entered by earlier commands.
  EXPECT_TRUE(commands.contains("STOR race.htm"));
}

TEST_F(FtpTest, RefusalsGiveAReadableError) {
  server_.RefuseFolder(QStringLiteral("/missing"));
  struct Case {
    const char* what;
    FtpSettings settings;
    const char* remoteName;
    const char* wantInMessage;
  };
  FtpSettings badPassword = Settings();
  badPassword.password = QStringLiteral("wrong");
  FtpSettings missingDir = Settings();
  missingDir.remoteDir = QStringLiteral("/missing");
  FtpSettings badHost = Settings();
  badHost.host = QStringLiteral("ftp example.com");
  // The first two refusals are recognised by the server's reply code in the message, the last two
  // by wording about the host or the name.
  const Case cases[] = {
      {"wrong password", badPassword, "race.htm", "530"},
      {"folder refused", missingDir, "race.htm", "550"},
      {"host with a space", badHost, "race.htm", "not an FTP host"},
      {"name with a folder", Settings(), "../race.htm", "not a remote file name"},
  };
  for (const Case& c : cases) {
    try {
      FtpUpload(c.settings, LocalFile(), QString::fromUtf8(c.remoteName));
      // Reached only when the upload did not throw, which is itself the failure.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EFtpError& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.wantInMessage))) << c.what << ": " << e.what();
    }
  }
  EXPECT_TRUE(server_.Files().isEmpty());
}

TEST(FtpUploadUrl, Table) {
  struct Case {
    const char* host;
    int port;
    const char* dir;
    const char* name;
    const char* want;
  };
  // A leading slash becomes %2F, which in an FTP URL makes the path absolute instead of relative
  // to the login folder. Backslashes turn into slashes, a trailing slash is not doubled, and # is
  // escaped because it would otherwise begin a fragment.
  const Case cases[] = {
      {"ftp.example.com", 21, "", "a.htm", "ftp://ftp.example.com:21/a.htm"},
      {"ftp.example.com", 2121, "live/", "a b.htm", "ftp://ftp.example.com:2121/live/a%20b.htm"},
      {"ftp.example.com", 21, "/www/live", "a.htm", "ftp://ftp.example.com:21/%2Fwww/live/a.htm"},
      {"ftp.example.com", 21, "www\\live", "a#1.htm", "ftp://ftp.example.com:21/www/live/a%231.htm"},
  };
  for (const Case& c : cases) {
    FtpSettings s;
    s.host = QString::fromUtf8(c.host);
    s.port = c.port;
    s.remoteDir = QString::fromUtf8(c.dir);
    EXPECT_EQ(FtpUploadUrl(s, QString::fromUtf8(c.name)), c.want) << c.dir << " " << c.name;
  }
}
