/*
 * Runs HttpDownload against a local HttpTestServer and checks the file it leaves on disk, the
 * progress it reports and the EHttpError it throws. The plain HTTP tests take a fresh server and
 * temporary folder from a fixture, serve bodies on paths, download to one destination and read it
 * back as raw bytes. The HTTPS test builds its own server from a self-signed certificate and
 * downloads twice, first with that certificate trusted and then without it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "TestCertificate.h"
#include "common/HttpTestServer.h"
#include "platform/Http.h"

namespace {

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty, so a comparison with non-empty content also
  // proves that the file is there.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(server_.Port(), 0); }
  QString Dest() const { return dir_.filePath("entries.csv"); }
  QTemporaryDir dir_;
  testsupport::HttpTestServer server_;
};

}  // namespace

TEST_F(HttpTest, DownloadWritesTheBodyAndReportsProgress) {
  // 14 bytes repeated 20,000 times make 280,000 bytes, the number both progress values must end
  // on.
  const QByteArray body = QByteArray("1,Car,Driver\r\n").repeated(20000);
  server_.Serve("/entries.csv", body);
  server_.Redirect("/latest", "/entries.csv");
  qint64 lastReceived = -1, lastTotal = 0;
  HttpDownload(server_.Url("/latest"), Dest(), [&](qint64 received, qint64 total) {
    lastReceived = received;
    lastTotal = total;
    return true;
  });
  EXPECT_EQ(ReadBytes(Dest()), body);
  EXPECT_EQ(lastReceived, body.size());
  EXPECT_EQ(lastTotal, body.size());
}

TEST_F(HttpTest, FailuresCarryTheStatusAndKeepTheOldFile) {
  server_.Serve("/big", QByteArray(100000, 'x'));
  server_.Serve("/broken", "oops", 500);
  {
    QFile old(Dest());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old list");
  }
  struct Case {
    const char* what;
    QString url;
    HttpProgress progress;
    qint64 maxBytes;
    int wantStatus;
    const char* wantInMessage;
  };
  // A progress callback that returns false cancels: this one accepts only reports of 0 bytes, so
  // the first real data ends the transfer. A failure that is not an HTTP error status carries
  // status 0.
  const Case cases[] = {
      {"not found", server_.Url("/nothing"), {}, 1 << 30, 404, "HTTP 404"},
      {"server error", server_.Url("/broken"), {}, 1 << 30, 500, "HTTP 500"},
      {"cancelled", server_.Url("/big"), [](qint64 received, qint64) { return received == 0; }, 1 << 30, 0,
       "cancelled"},
      {"too large", server_.Url("/big"), {}, 1000, 0, "larger than 1000"},
      {"not http", QStringLiteral("file:///etc/passwd"), {}, 1 << 30, 0, "not an http"},
  };
  for (const Case& c : cases) {
    HttpDownloadOptions options;
    options.maxBytes = c.maxBytes;
    try {
      HttpDownload(c.url, Dest(), c.progress, options);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EHttpError& e) {
      EXPECT_EQ(e.Status(), c.wantStatus) << c.what;
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.wantInMessage))) << c.what << ": " << e.what();
    }
    // The cases share one destination, so each of them must leave it untouched for the next.
    EXPECT_EQ(ReadBytes(Dest()), "old list") << c.what;
  }
}

// HTTPS checks the server's certificate: one the caller trusts is accepted, an unknown one refused.
TEST(HttpsDownload, TheServerCertificateIsChecked) {
  const TestCertificate certificate = MakeSelfSignedCertificate(QStringLiteral("127.0.0.1"));
  ASSERT_TRUE(certificate.IsValid());
  testsupport::HttpTestServer server(certificate.CertificatePem, certificate.PrivateKeyPem);
  ASSERT_NE(server.Port(), 0);
  server.Serve("/update.ini", "[Update]\r\nVersion=1.2.0.0\r\n");
  QTemporaryDir dir;
  const QString dest = dir.filePath("update.ini");

  HttpDownloadOptions trusting;
  trusting.trustedCertificatesPem = certificate.CertificatePem;
  HttpDownload(server.Url("/update.ini"), dest, {}, trusting);
  EXPECT_EQ(ReadBytes(dest), "[Update]\r\nVersion=1.2.0.0\r\n");

  // Removed so that the last check shows the refused download created nothing.
  QFile::remove(dest);
  try {
    HttpDownload(server.Url("/update.ini"), dest);
    ADD_FAILURE() << "an unknown certificate was accepted";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.Status(), 0);
    EXPECT_TRUE(e.Message().contains("certificate", Qt::CaseInsensitive)) << e.what();
  }
  EXPECT_FALSE(QFile::exists(dest));
}
