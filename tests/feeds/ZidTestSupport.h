#pragma once

// What the ZID tests share: scripted answers for the client's questions, a client whose logs go to
// the test's own folder and whose clock the test sets, and reading a log file back.

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <string>
#include <gtest/gtest.h>

#include <QSslServer>
#include <QTcpServer>
#include <memory>

#include "FeedTestSupport.h"
#include "TestCertificate.h"
#include "feeds/ZidClient.h"
#include "model/ModelSettings.h"
#include "platform/DateTime.h"
#include "store/SessionUi.h"

namespace zidtest {

// Texts compared as std::string, so a failure prints them readably.
inline std::string S(const QString& text) { return text.toStdString(); }
inline std::string S(const char* text) { return text; }

class ScriptedUi : public SessionUi {
 public:
  std::deque<bool> answers;  // Confirm answers in order; No when none is left
  QStringList questions;
  QStringList messages;
  QString chosenFile;
  bool Confirm(const QString& question) override {
    questions << question;
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  QList<bool> defaults;  // the default button of each ConfirmDefault question
  bool ConfirmDefault(const QString& question, bool defaultYes) override {
    defaults << defaultYes;
    return Confirm(question);
  }
  void ShowMessage(const QString& text) override { messages << text; }
  QString ChooseFile(const FileChoice&) override { return chosenFile; }
};

// 2026-03-14 13:45:30.123 local time.
inline TDateTime FixedNow() { return EncodeDate(2026, 3, 14) + EncodeTime(13, 45, 30, 123); }

// A client with manual timers, logs in a folder of its own and a clock the test moves.
class Harness {
 public:
  Harness() : previousLogPath_(CurrentSettings().LogPath) {
    CurrentSettings().LogPath = dir.path() + u'/';
    client.ManualTimers = true;
    client.SetClock([this] { return now; });
    QObject::connect(&client, &ZidClient::MemoLine, [this](const QString& line) { memo << line; });
  }
  ~Harness() {
    client.CloseLogs();
    CurrentSettings().LogPath = previousLogPath_;
  }

  QString LogFile(const QString& name) const { return dir.path() + u'/' + name; }
  QByteArray ReadLog(const QString& name) const {
    QFile file(LogFile(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  TDateTime now = FixedNow();
  ScriptedUi ui;
  ZidClient client{CurrentSession(), ui};
  QStringList memo;

 private:
  QString previousLogPath_;
};

// The self-signed certificate made for this run, and a server configuration with a certificate.
inline const TestCertificate& RunCertificate() {
  static const TestCertificate made = MakeSelfSignedCertificate();
  return made;
}
inline QSslConfiguration ServerTls(QSsl::SslProtocol protocol = QSsl::TlsV1_2OrLater,
                                   const TestCertificate& made = RunCertificate()) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(QSslCertificate(made.CertificatePem, QSsl::Pem));
  config.setPrivateKey(QSslKey(made.PrivateKeyPem, QSsl::Rsa, QSsl::Pem));
  config.setPeerVerifyMode(QSslSocket::VerifyNone);
  config.setProtocol(protocol);
  return config;
}
// The run certificate's fingerprint, as a user pins it.
inline QString RunFingerprint() {
  return ZidCertificateFingerprint(QSslCertificate(RunCertificate().CertificatePem, QSsl::Pem));
}

// The provider's side: one server, the last connection it accepted.
class Provider {
 public:
  explicit Provider(bool tls = true, QSsl::SslProtocol protocol = QSsl::TlsV1_2OrLater) {
    if (tls) {
      auto server = std::make_unique<QSslServer>();
      server->setSslConfiguration(zidtest::ServerTls(protocol));
      server_ = std::move(server);
    } else {
      server_ = std::make_unique<QTcpServer>();
    }
    EXPECT_TRUE(server_->listen(QHostAddress::LocalHost, 0));
  }
  // A TLS server with the given certificate.
  explicit Provider(const TestCertificate& certificate) {
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(zidtest::ServerTls(QSsl::TlsV1_2OrLater, certificate));
    server_ = std::move(server);
    EXPECT_TRUE(server_->listen(QHostAddress::LocalHost, 0));
  }
  quint16 Port() const { return server_->serverPort(); }
  QTcpSocket* Accept() {
    if (!feedtest::WaitUntil([this] { return server_->hasPendingConnections(); })) return nullptr;
    socket_ = server_->nextPendingConnection();
    return socket_;
  }
  QByteArray ReadLine() {
    if (!socket_ || !feedtest::WaitUntil([this] { return socket_->canReadLine(); })) return {};
    return socket_->readLine();
  }
  QList<QByteArray> ReadLines(int count) {
    QList<QByteArray> lines;
    for (int i = 0; i < count; ++i) lines << ReadLine();
    return lines;
  }
  void Send(const QByteArray& bytes) {
    sent_ += bytes;
    socket_->write(bytes);
    socket_->flush();
  }
  const QByteArray& Sent() const { return sent_; }
  QTcpSocket* Socket() const { return socket_; }

 private:
  std::unique_ptr<QTcpServer> server_;
  QTcpSocket* socket_ = nullptr;
  QByteArray sent_;
};

inline void PointAt(Harness& h, const Provider& provider, bool tls = true) {
  ZidOptions& o = h.client.Options();
  o.cbxZIDServer = QStringLiteral("127.0.0.1");
  o.edtZIDPort = QString::number(provider.Port());
  o.ckSSL = tls;
  o.ckZID = true;
  // The provider's certificate is its own: trusted as a user trusts it, by its pinned fingerprint.
  o.CertificatePin = tls ? RunFingerprint() : QString();
}

// Connects and reads the login line on the provider's side.
inline QByteArray ConnectAndLogin(Harness& h, Provider& provider) {
  h.client.toggleZID();
  if (!provider.Accept()) return {};
  return provider.ReadLine();
}

// The log text written since the last call.
class LogTail {
 public:
  LogTail(const Harness& h, QString name) : h_(h), name_(std::move(name)) { offset_ = h_.ReadLog(name_).size(); }
  QString Take() {
    const QByteArray all = h_.ReadLog(name_);
    const QByteArray tail = all.mid(offset_);
    offset_ = all.size();
    return QString::fromUtf8(tail);
  }

 private:
  const Harness& h_;
  QString name_;
  qsizetype offset_ = 0;
};

inline QList<QByteArray> Lines(std::initializer_list<const char*> texts) {
  QList<QByteArray> lines;
  for (const char* text : texts) lines << QByteArray(text) + "\r\n";
  return lines;
}

}  // namespace zidtest
