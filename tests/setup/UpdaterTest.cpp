// The updater: version comparison, the server's addresses, a signed download over loopback HTTPS
// installed over a stand-in program, and the downloads and installs it must refuse.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "TestCertificate.h"
#include "common/TestSupport.h"
#include "common/HttpTestServer.h"
#include "platform/Zip.h"
#include "setup/TPranelUpdater.h"
#include "setup/core/UpdateCheck.h"
#include "common/ScriptedWindowUi.h"

namespace {

TEST(UpdateCheck, VersionsCompareFieldByFieldAsNumbers) {
  struct Case {
    const char* current;
    const char* update;
    bool newer;
  };
  // Compared as text, 1.9 would beat 1.10; as numbers 10 is greater than 9. Absent fields count as
  // zero, so 2.0 equals 2.0.0.0. Blanks around a field are ignored, and the version with a letter
  // in it offers no update.
  const Case cases[] = {
      {"1.10.0.0", "1.9.0.0", false}, {"1.9.0.0", "1.10.0.0", true}, {"1.0.0.0", "2.0", true},
      {"2.0", "2.0.0.0", false},      {"1.0.0.0", "1.0.0.1", true},  {"1.0.0.0", "1.x.0.0", false},
      {"1.0.0.0", "1.0.0.0", false},  {" 1 . 2 ", "1.3", true},
  };
  for (const Case& c : cases) EXPECT_EQ(NeedUpdate(c.current, c.update), c.newer) << c.current << " " << c.update;
}

// The other two addresses are built from the check address: registering replaces its file name
// with a folder, and the query is appended to it. Encoding & and = inside a value keeps it from
// splitting into further parameters.
TEST(UpdateCheck, AddressesArePercentEncoded) {
  const QString check = UpdateCheckUrl(QStringLiteral("https://updates.example/root/"), QStringLiteral("teskaro"));
  EXPECT_EQ(check, QStringLiteral("https://updates.example/root/updates/teskaro32.txt"));
  EXPECT_EQ(
      UpdateRegisterUrl(check, QStringLiteral("race pc&1"), QStringLiteral("ann=b"), QStringLiteral("1.0")),
      QStringLiteral("https://updates.example/root/updates/Register/?machine=race%20pc%261&user=ann%3Db&version=1.0"));
  EXPECT_EQ(UpdateQueryUrl(check, QStringLiteral("m"), QStringLiteral("u"), QStringLiteral("2.0.0.1")),
            check + QStringLiteral("?machine=m&user=u&version=2.0.0.1"));
}

// Derives the public half of a PEM private key, so the updater can be given the key that matches
// what Sign() uses.
QByteArray PublicKeyOf(const QByteArray& privatePem) {
  // The BIO reads the caller's bytes in place without copying them, so privatePem has to outlive
  // it.
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(privatePem.constData(), int(privatePem.size())),
                                               &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr),
                                                          &EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PUBKEY(out.get(), key.get());
  char* data = nullptr;
  // The pointer still belongs to the BIO; the returned QByteArray makes its own copy before the
  // BIO is freed.
  const long size = BIO_get_mem_data(out.get(), &data);
  return QByteArray(data, int(size));
}

// Signs the SHA-256 digest of the bytes and returns the signature as base64, ready for a line of
// the information file.
QByteArray Sign(const QByteArray& privatePem, const QByteArray& bytes) {
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(privatePem.constData(), int(privatePem.size())),
                                               &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr),
                                                          &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  size_t size = 0;
  EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get());
  // With no output buffer this call only reports the largest size the signature can have, which is
  // used to allocate the buffer for the second call.
  EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 size_t(bytes.size()));
  QByteArray signature(qsizetype(size), '\0');
  EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                 reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()));
  // The second call sets size to the length really written. Some key types, ECDSA for one, can
  // come out shorter than the maximum, and the spare zero bytes must not be encoded.
  signature.truncate(qsizetype(size));
  return signature.toBase64();
}

// Creates missing parent folders first. A failed ASSERT leaves only this function, so the calling
// test carries on. The file is closed on return, which flushes it for later readers.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// An unreadable or missing file gives the same empty result as an empty one, so comparisons need
// non-empty expected contents.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A signed update of the stand-in program "teskaro" served over loopback HTTPS.
class UpdaterFlow : public ::testing::Test {
 protected:
  // Points the updater at temporary folders and the loopback server, and replaces its fetch, start
  // and terminate steps, so an update can run to its end inside the test process.
  void SetUp() override {
    ASSERT_TRUE(certificate_.IsValid());
    program_ = dir_.filePath(QStringLiteral("bin/teskaro"));
    WriteFile(program_, "old program");
    updater_.ProgramFile = program_;
    updater_.currentversion = QStringLiteral("1.10.0.0");
    // The closing slash is needed because file names are appended directly to this path.
    updater_.downloadpath = dir_.filePath(QStringLiteral("downloads")) + QLatin1Char('/');
    QDir().mkpath(updater_.downloadpath);
    updater_.cachepath = dir_.filePath(QStringLiteral("cache"));
    // One key pair does two jobs here: it secures the server's connection and signs the updates.
    updater_.PublicKey = PublicKeyOf(certificate_.PrivateKeyPem);
    updater_.checkurl = server_.Url(QStringLiteral("/updates/teskaro32.txt"));
    const QByteArray trusted = certificate_.CertificatePem;
    // The certificate is self-signed, so the download has to be told to accept it. It is captured
    // by value and does not depend on the fixture member later on.
    updater_.Fetch = [trusted](const QString& url, const QString& dest, const HttpProgress& progress) {
      HttpDownloadOptions options;
      options.trustedCertificatesPem = trusted;
      HttpDownload(url, dest, progress, options);
    };
    // Nothing is launched; the command line is recorded and success is reported, so the installer
    // goes on as if the new program had started.
    updater_.Start = [this](const QString& program, const QStringList& arguments, const QString&) {
      started_ << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
      return true;
    };
    updater_.Terminate = [this] { ++terminated_; };
  }

  // Serves the information file for version with a download of bytes, signed as signedBytes.
  void Offer(const QString& version, const QString& name, const QByteArray& bytes, const QByteArray& signedBytes) {
    const QByteArray info = "[Updater]\r\nVersion=" + version.toUtf8() +
                            "\r\ndate=03/14/2026\r\nURL=" + server_.Url(QStringLiteral("/files/") + name).toUtf8() +
                            "\r\nSHA256=" + QCryptographicHash::hash(signedBytes, QCryptographicHash::Sha256).toHex() +
                            "\r\nSignature=" + Sign(certificate_.PrivateKeyPem, signedBytes) + "\r\n";
    server_.Serve(QStringLiteral("/updates/teskaro32.txt"), info);
    server_.Serve(QStringLiteral("/files/") + name, bytes);
  }

  QString Memo() const { return updater_.mmoUpdate->toPlainText(); }

  // Declaration order matters here: members are built from top to bottom and destroyed in reverse.
  // The server needs the certificate first and the updater needs the window interface first, while
  // the folder is removed last.
  QTemporaryDir dir_;
  TestCertificate certificate_ = MakeSelfSignedCertificate();
  testsupport::HttpTestServer server_{certificate_.CertificatePem, certificate_.PrivateKeyPem};
  ScriptedWindowUi ui_;
  TPranelUpdater updater_{ui_};
  QString program_;
  QStringList started_;
  int terminated_ = 0;
};

TEST_F(UpdaterFlow, ASignedNewerVersionIsDownloadedInstalledAndRestarted) {
  Offer(QStringLiteral("1.11.0.0"), QStringLiteral("teskaro"), "new program", "new program");
  // This call also fetches the information file, and so fills the label, the date and the memo and
  // enables the download button checked below.
  EXPECT_TRUE(updater_.NeedUpdate());
  EXPECT_EQ(updater_.labApplicationVersion->text(),
            QStringLiteral("Current: 1.10.0.0. New version available: 1.11.0.0."));
  EXPECT_TRUE(updater_.btnDownloadUpdate->isEnabled());
  // The date line of the information file is read with the month first.
  EXPECT_EQ(updater_.updatedate, QDate(2026, 3, 14));
  EXPECT_TRUE(Memo().contains(QStringLiteral("Version=1.11.0.0")));

  // A second installation of the same version finds the first one's backup.
  WriteFile(program_ + QStringLiteral("_V1.10.0.0"), "stale backup");
  updater_.DownloadUpdate();
  // The install button becomes available only once the download has passed its checks, so the memo
  // is printed here to show why it did not.
  ASSERT_TRUE(updater_.btnInstallUpdate->isEnabled()) << Memo().toStdString();
  updater_.btnInstallUpdateClick(true);

  EXPECT_EQ(ReadFile(program_), QByteArray("new program"));
  EXPECT_EQ(ReadFile(program_ + QStringLiteral("_V1.10.0.0")), QByteArray("old program"));
  // The new program is started once, with the switch that tells it an update is under way, and the
  // old one then ends itself.
  EXPECT_EQ(started_, QStringList{program_ + QStringLiteral(" -UPDATING")});
  EXPECT_EQ(terminated_, 1);
  EXPECT_TRUE(Memo().contains(QStringLiteral("Previous version backup found. Delete backup file: ")));
  // Only the start of the address is compared, as the machine and user names differ between
  // computers.
  EXPECT_TRUE(server_.RequestedPaths().join(QLatin1Char('\n')).contains(QStringLiteral("/updates/Register/?machine=")));
}

TEST_F(UpdaterFlow, AnOlderVersionIsUpToDateInTheLabelToo) {
  Offer(QStringLiteral("1.9.0.0"), QStringLiteral("teskaro"), "x", "x");
  EXPECT_FALSE(updater_.NeedUpdate());
  // The label gives the installed version first and the server's version in brackets.
  EXPECT_EQ(updater_.labApplicationVersion->text(), QStringLiteral("Current: 1.10.0.0 is up to date (1.9.0.0)."));
  updater_.setWindowFlag(Qt::Window, true);
  updater_.show();
  // Qt hides a widget when its window flags change, so adding the stay-on-top flag while showing
  // could leave the window invisible.
  EXPECT_TRUE(updater_.isVisible()) << "showing it must not hide it again";
  EXPECT_TRUE(updater_.windowFlags() & Qt::WindowStaysOnTopHint);
  // The picture is only saved for viewing; nothing is compared with it.
  updater_.grab().save(testsupport::PicturePath(QStringLiteral("about-window.png")));
}

TEST_F(UpdaterFlow, TamperedOrUnsignedDownloadsAreRefused) {
  // The hash and signature describe "new program" but other bytes are served, so the hash check is
  // the one that must fail.
  Offer(QStringLiteral("2.0"), QStringLiteral("teskaro"), "evil program", "new program");
  updater_.CheckUpdate();
  updater_.DownloadUpdate();
  EXPECT_FALSE(updater_.btnInstallUpdate->isEnabled());
  // The rejected file must not stay in the download folder, where an install could pick it up.
  EXPECT_FALSE(QFile::exists(updater_.downloadpath + QStringLiteral("teskaro")));
  EXPECT_TRUE(Memo().contains(QStringLiteral("*** Update refused: the download's SHA-256 does not match")));

  // The right bytes signed by another key.
  updater_.PublicKey = BuiltInUpdateKey();
  Offer(QStringLiteral("2.0"), QStringLiteral("teskaro"), "new program", "new program");
  updater_.CheckUpdate();
  updater_.DownloadUpdate();
  EXPECT_FALSE(updater_.btnInstallUpdate->isEnabled());
  EXPECT_TRUE(Memo().contains(QStringLiteral("signature is not valid")));
  EXPECT_EQ(ReadFile(program_), QByteArray("old program"));
}

TEST_F(UpdaterFlow, PlainHttpIsNeverAsked) {
  testsupport::HttpTestServer plain;
  // The offered version is far above the installed one, so a false result cannot come from the
  // version comparison.
  plain.Serve(QStringLiteral("/updates/teskaro32.txt"), "[Updater]\r\nVersion=9.0.0.0\r\n");
  updater_.checkurl = plain.Url(QStringLiteral("/updates/teskaro32.txt"));
  EXPECT_FALSE(updater_.NeedUpdate());
  EXPECT_TRUE(Memo().contains(QStringLiteral("Could not reach update server: http://")));
  // An empty request list shows that the address was turned down before any connection, not after
  // an answer.
  EXPECT_TRUE(plain.RequestedPaths().isEmpty());
}

TEST_F(UpdaterFlow, InstallsThatCannotFinishSafelyStop) {
  // The installer is driven directly, without the window, so each case can choose the file, the
  // folder check and the callbacks itself.
  UpdateInstaller installer;
  installer.ProgramFile = program_;
  installer.DownloadFolder = updater_.downloadpath;
  installer.CurrentVersion = QStringLiteral("1.0");
  QStringList memo, messages;
  installer.Memo = [&](const QString& line) { memo << line; };
  installer.Message = [&](const QString& text) { messages << text; };
  installer.Start = [&](const QString&, const QStringList&, const QString&) { return true; };

  // A package install: the folder is not the user's to write.
  installer.FileName = QStringLiteral("teskaro");
  installer.FolderWritable = [](const QString&) { return false; };
  EXPECT_EQ(installer.Install(true), UpdateInstaller::Result::Refused);
  EXPECT_TRUE(messages.last().contains(QStringLiteral("package manager")));
  // Removes the answer forced above, so the next cases get past the folder check and reach their
  // own reason to stop.
  installer.FolderWritable = {};

  // A zip whose program has another name is neither installed nor run.
  WriteFile(dir_.filePath(QStringLiteral("other")), "other program");
  CreateZip(updater_.downloadpath + QStringLiteral("update.zip"), {dir_.filePath(QStringLiteral("other"))});
  installer.FileName = QStringLiteral("update.zip");
  EXPECT_EQ(installer.Install(true), UpdateInstaller::Result::Refused);
  // The message puts the name found in the archive before the name of the installed program.
  EXPECT_TRUE(messages.last().startsWith(QStringLiteral("Different filename: other<>teskaro")));

  // A backup that cannot be made ends the install with the old program in place.
  WriteFile(updater_.downloadpath + QStringLiteral("teskaro"), "new program");
  // Makes the backup path a folder with something in it, which cannot be removed the way a
  // leftover backup file can.
  QDir().mkpath(installer.BackupFile() + QStringLiteral("/busy"));
  installer.FileName = QStringLiteral("teskaro");
  // This is Failed and not Refused. The backup step comes before the program is replaced, which is
  // why the old contents are still there afterwards.
  EXPECT_EQ(installer.Install(true), UpdateInstaller::Result::Failed);
  EXPECT_TRUE(messages.last().startsWith(QStringLiteral("*** Unable to delete previous backup: ")));
  EXPECT_EQ(ReadFile(program_), QByteArray("old program"));
}

TEST(UpdateAbout, FallbackListsTheFiltersAsTwoDigitRows) {
  // The first row joins the filter numbers 0, 1 and 12 as 00 01 12. The second joins their on and
  // off states as 01 00 01, in the same order, so the pairs line up by column.
  EXPECT_EQ(AboutFallbackText(QStringLiteral("Teskaro"), QStringLiteral("1.2"), {{0, true}, {1, false}, {12, true}}),
            QStringLiteral("Teskaro 1.2\n000112\n010001"));
}

}  // namespace
