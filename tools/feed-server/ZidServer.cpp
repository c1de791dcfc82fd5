/*
 * Plays a recorded line stream over TLS or plain TCP on the loopback address, with one session
 * object per client. RunZidServer loads the recording, sets up the listening server and runs the
 * event loop. A session answers commands line by line, and LOGIN opens its playback. From then on
 * the socket's bytesWritten signal drives the playback, so the client's reading speed sets the
 * pace. Sessions share the lines and the options but keep their own position.
 */
#include "ZidServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <memory>
#include <vector>

#include "TestCertificate.h"

namespace {

// Unsent bytes kept per client while playing as fast as it reads.
constexpr qint64 kWriteAhead = 1 << 20;
// Client lines are short protocol lines; a longer one is cut and printed as it is.
constexpr qsizetype kMaxClientLine = 1 << 16;

// The recorded lines, without the recorder's own header lines.
std::vector<QByteArray> LoadZidLog(const QByteArray& bytes) {
  std::vector<QByteArray> lines;
  for (QByteArray line : bytes.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    // The test comes after the CR is cut, so a line of CR LF alone is dropped too.
    if (line.isEmpty() || line.startsWith("--- ")) continue;
    lines.push_back(line + "\r\n");
  }
  return lines;
}

class ZidSession : public QObject {
 public:
  // The socket is the parent, so the session is deleted with it after the disconnect. The lines
  // and options are held by reference and must outlive the session.
  ZidSession(QTcpSocket* socket, const std::vector<QByteArray>& lines, const ZidServerOptions& options)
      : QObject(socket), socket_(socket), lines_(lines), options_(options) {
    peer_ = socket_->peerAddress().toString() + u':' + QString::number(socket_->peerPort());
    connect(socket_, &QTcpSocket::readyRead, this, &ZidSession::Read);
    connect(socket_, &QTcpSocket::bytesWritten, this, &ZidSession::Play);
    connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
    socket_->write("Welcome to the ZID V2 feed server\r\n");
    Print(QStringLiteral("connected"));
  }

 private:
  void Print(const QString& text) {
    QTextStream out(stdout);
    out << peer_ << " " << text << "\n";
    out.flush();
  }

  void Read() {
    while (socket_->canReadLine() || socket_->bytesAvailable() > kMaxClientLine) {
      QByteArray line = socket_->readLine(kMaxClientLine);
      while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
      Print(QStringLiteral("> ") + QString::fromUtf8(line));
      Answer(line);
    }
  }

  // value() gives an empty field where the line has none, so a bare "PING" is answered with
  // "ACK:::".
  void Answer(const QByteArray& line) {
    const QList<QByteArray> fields = line.split(':');
    const QByteArray command = fields.value(0);
    const QByteArray id = fields.value(1);
    const QByteArray channel = fields.value(2);
    if (command == "LOGIN") {
      socket_->write("LOGIN:" + id + "::{\"name\":\"ZID V2\",\"pingRate\":" + QByteArray::number(options_.pingRate) +
                     "}\r\n");
      // Set only after the answer is queued, so no recorded line goes out ahead of it. A second
      // LOGIN is answered again, but the playback goes on from next_.
      loggedIn_ = true;
      Play();
    } else if (command == "JOIN" || command == "LEAVE" || command == "PING") {
      socket_->write("ACK:" + id + ":" + channel + ":\r\n");
    }
  }

  // Tops up the unsent bytes to about 1 MiB and returns; bytesWritten calls again as they drain.
  // The greeting's own bytesWritten arrives here too, hence the login check.
  void Play() {
    if (!loggedIn_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    while (socket_->bytesToWrite() < kWriteAhead) {
      // An empty recording neither loops nor hangs up: the client stays connected and gets only
      // answers. At the end of a recording that is not looped, each later call returns until the
      // last byte has left.
      if (next_ >= lines_.size()) {
        if (options_.loop && !lines_.empty()) {
          next_ = 0;
          continue;
        }
        // Without --loop the server hangs up once the client has the whole recording.
        if (!lines_.empty() && socket_->bytesToWrite() == 0) socket_->disconnectFromHost();
        return;
      }
      socket_->write(lines_[next_++]);
    }
  }

  QTcpSocket* socket_;
  const std::vector<QByteArray>& lines_;
  const ZidServerOptions& options_;
  QString peer_;
  bool loggedIn_ = false;
  size_t next_ = 0;
};

}  // namespace

int RunZidServer(const ZidServerOptions& options) {
  QTextStream err(stderr);
  std::vector<QByteArray> lines;
  if (!options.log.isEmpty()) {
    QFile file(options.log);
    if (!file.open(QIODevice::ReadOnly)) {
      err << "cannot read " << options.log << "\n";
      return 1;
    }
    lines = LoadZidLog(file.readAll());
  }
  std::unique_ptr<QTcpServer> server;
  QString fingerprint;
  if (options.tls) {
    const TestCertificate made = MakeSelfSignedCertificate();
    if (!made.IsValid()) {
      err << "cannot make a certificate\n";
      return 1;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QSslCertificate certificate(made.CertificatePem, QSsl::Pem);
    config.setLocalCertificate(certificate);
    config.setPrivateKey(QSslKey(made.PrivateKeyPem, QSsl::Rsa, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    // The certificate is made for this run: a client trusts it by this fingerprint (--zid-pin).
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    // Joins the hex digits in pairs, so "A1B2" becomes "A1:B2".
    for (qsizetype i = 0; i + 1 < digest.size(); i += 2)
      fingerprint += (i > 0 ? QStringLiteral(":") : QString()) + QString::fromLatin1(digest.mid(i, 2));
    // Configured while the pointer still has the TLS type, because QTcpServer has no such setter.
    auto tlsServer = std::make_unique<QSslServer>();
    tlsServer->setSslConfiguration(config);
    server = std::move(tlsServer);
  } else {
    server = std::make_unique<QTcpServer>();
  }
  if (!server->listen(QHostAddress::LocalHost, options.port)) {
    err << "cannot listen on 127.0.0.1:" << options.port << ": " << server->errorString() << "\n";
    return 1;
  }
  // A TLS socket joins the pending queue only after its handshake, later than newConnection, so
  // this signal is the one that finds it there. The captured locals stay alive because exec()
  // below blocks.
  QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, [&] {
    while (QTcpSocket* socket = server->nextPendingConnection()) new ZidSession(socket, lines, options);
  });
  QTextStream out(stdout);
  // serverPort() gives the real port even when port 0 asked for any free one.
  out << "ZID V2 server on 127.0.0.1:" << server->serverPort() << (options.tls ? " (TLS)" : " (plain TCP)") << ", "
      << lines.size() << " lines";
  if (!fingerprint.isEmpty()) out << ", certificate SHA-256 " << fingerprint;
  out << "\n";
  out.flush();
  return QCoreApplication::exec();
}
