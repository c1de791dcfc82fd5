// The ZID client's connection: socket, login, subscriptions, pings, the health timer, the logs and
// the settings. The dispatcher is in ZidDispatch.cpp, relay commands and replay in ZidReplay.cpp.

#include "feeds/ZidClient.h"

#include <QFileInfo>
#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslEllipticCurve>
#include <QSslError>
#include <QSslKey>
#include <QSslSocket>
#include <QSsl>
#include <QThread>
#include <algorithm>

#include "feeds/ZidRelay.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "model/TrackLayout.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "store/SessionUi.h"
#include "utils/TimeText.h"

namespace {

// ZIDResult is a string of lines parted by this. LimitResult cuts at it and FlushResult splits at
// it, so whatever adds to ZIDResult must end its lines the same way.
const QString kCrLf = QStringLiteral("\r\n");

// The strongest suites of TLS 1.3, in the order the connection offers them.
const char* const kTls13Suites[] = {"TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256", "TLS_AES_128_GCM_SHA256"};

// The groups P-256, X25519, P-384 and P-521, by the library's short names.
const char* const kGroups[] = {"prime256v1", "X25519", "secp384r1", "secp521r1"};

// Goes by parts of the suite's name, and also turns down suites without encryption, with RC4 or of
// SSLv2. AECDH needs its own test because the letters ADH do not occur in it.
bool Anonymous(const QSslCipher& cipher) {
  const QString name = cipher.name();
  return name.contains(QLatin1String("ADH")) || name.contains(QLatin1String("AECDH")) ||
         name.contains(QLatin1String("NULL")) || name.contains(QLatin1String("RC4")) ||
         name.contains(QLatin1String("SSLv2"));
}

}  // namespace

// Starts from Qt's default configuration and replaces the verification mode, the lowest protocol,
// the suites and the groups. VerifyPeer is what makes certificate faults arrive in OnSslErrors;
// without it the pin would not be consulted.
QSslConfiguration ZidTlsConfiguration() {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setPeerVerifyMode(QSslSocket::VerifyPeer);
  config.setProtocol(QSsl::TlsV1_2OrLater);

  QList<QSslCipher> ciphers;
  for (const char* name : kTls13Suites) {
    const QSslCipher cipher{QString::fromLatin1(name)};
    // A name the TLS library does not know gives a null cipher, which is left out of the offer.
    // The curves below are handled the same way.
    if (!cipher.isNull()) ciphers << cipher;
  }
  QList<QSslCipher> older;
  for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers())
    if (!Anonymous(cipher) && cipher.protocol() != QSsl::TlsV1_3) older << cipher;
  // The sort is stable, so suites of equal strength keep the library's own order: 256-bit suites
  // come first, then the 128-bit ones, each group as the library lists it.
  std::stable_sort(older.begin(), older.end(),
                   [](const QSslCipher& a, const QSslCipher& b) { return a.usedBits() > b.usedBits(); });
  ciphers << older;
  config.setCiphers(ciphers);

  QList<QSslEllipticCurve> curves;
  for (const char* name : kGroups) {
    const QSslEllipticCurve curve = QSslEllipticCurve::fromShortName(QLatin1String(name));
    if (curve.isValid()) curves << curve;
  }
  config.setEllipticCurves(curves);
  return config;
}

// The limits belong to the better colour: an age of exactly 5 seconds is still lime and exactly 30
// still yellow.
TColor ZidChannelColor(double ageSeconds) {
  if (ageSeconds > 30) return clRed;
  if (ageSeconds > 5) return clYellow;
  return clLime;
}

// The words are padded to 14 characters, so the status keeps one width in the memo and the
// activity log. ClosingState shares the word of the closed socket.
QString ZidStateWord(int socketState) {
  switch (socketState) {
    case QAbstractSocket::HostLookupState: return QStringLiteral("DnsLookup     ");
    case QAbstractSocket::ConnectingState: return QStringLiteral("Connecting    ");
    case QAbstractSocket::ConnectedState: return QStringLiteral("Connected     ");
    case QAbstractSocket::BoundState: return QStringLiteral("Bound         ");
    case QAbstractSocket::ListeningState: return QStringLiteral("Listening     ");
    case QAbstractSocket::UnconnectedState:
    case QAbstractSocket::ClosingState: return QStringLiteral("Closed        ");
    default: return QStringLiteral("InvalidState  ");
  }
}

// Sets up timers, relay and signal connections but starts none of the timers and opens no socket.
// Both relay ends are children of this object, so Qt deletes them with it, and their commands go
// to the same slot.
ZidClient::ZidClient(Session& session, SessionUi& ui, QObject* parent)
    : QObject(parent), ui_(ui), session_(&session), clock_([] { return Now(); }), decoders_(DefaultZidDecoders()) {
  tmrHealth.setInterval(kHealthInterval);
  tmrPing.setInterval(options_.PingInterval);
  tmrProcessZID.setInterval(kProcessInterval);
  // A zero interval fires on each pass of the event loop. The replay thus runs in batches of
  // kReplayStepLines, and other events get their turn in between.
  replayTimer_.setInterval(0);
  connect(&tmrHealth, &QTimer::timeout, this, &ZidClient::tmrHealthTimer);
  connect(&tmrPing, &QTimer::timeout, this, &ZidClient::tmrPingTimer);
  connect(&tmrProcessZID, &QTimer::timeout, this, &ZidClient::tmrProcessZIDTimer);
  connect(&replayTimer_, &QTimer::timeout, this, [this] { ReplayStep(kReplayStepLines); });

  ZIDRelayServer = new ZidRelayServer(this);
  ZIDRelayServer->SetCacheProvider([this] { return CacheLines(); });
  connect(ZIDRelayServer, &ZidRelayServer::CommandReceived, this, &ZidClient::ZIDRelayDataAvailable);
  connect(ZIDRelayServer, &ZidRelayServer::Announcement, this, &ZidClient::AddMemo);
  ZIDRelayClient = new ZidRelayClient(this);
  connect(ZIDRelayClient, &ZidRelayClient::CommandReceived, this, &ZidClient::ZIDRelayDataAvailable);
  // The socket is made by the first connection: its TLS backend costs the start-up time otherwise.
}

ZidClient::~ZidClient() {
  // Listeners hear of the end while the object is still whole. The processing thread is stopped
  // next, before the members it works on are destroyed.
  emit Closing();
  StopProcessingThread();
  tmrPing.stop();
  if (sslSocket) {
    // The handlers are cut off before the abort, which would otherwise report its state change to
    // an object that is being destroyed.
    sslSocket->disconnect(this);
    sslSocket->abort();
  }
}

// ---- Socket ----

void ZidClient::CreateSocket() {
  // The connections below have this object as their receiver, which lets ResetZID and the
  // destructor undo them with one disconnect(this).
  sslSocket = new QSslSocket(this);
  connect(sslSocket, &QAbstractSocket::stateChanged, this,
          [this](QAbstractSocket::SocketState s) { OnSocketState(s); });
  // With TLS this signal opens the connection: OnSocketState passes over the plain ConnectedState,
  // so the login line is sent once, after the handshake.
  connect(sslSocket, &QSslSocket::encrypted, this, [this] {
    tlsConnected_ = true;
    OnSocketConnected();
  });
  connect(sslSocket, &QIODevice::readyRead, this, &ZidClient::OnReadyRead);
  connect(sslSocket, &QAbstractSocket::errorOccurred, this,
          [this](QAbstractSocket::SocketError e) { OnSocketError(e); });
  // The connection must stay a direct one. ignoreSslErrors has an effect only while this signal is
  // being handled, so a queued slot would answer too late.
  connect(sslSocket, &QSslSocket::sslErrors, this, &ZidClient::OnSslErrors);
}

namespace {

// What a pin stands in for: the chain of trust and the name the certificate was issued to. Expiry,
// revocation and broken signatures stay errors whatever the user pinned.
bool PinCovers(QSslError::SslError error) {
  // An error not listed is not covered, including those a later Qt may add. NoPeerCertificate is
  // in the list, but no pin can match a missing certificate, whose fingerprint is empty.
  switch (error) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
    case QSslError::HostNameMismatch:
    case QSslError::NoPeerCertificate: return true;
    default: return false;
  }
}

// Serves the wording of the question in OnSslErrors, where a pinned certificate outside its dates
// is asked about as one to trust again. A certificate that is not valid yet counts too.
bool Expiry(QSslError::SslError error) {
  return error == QSslError::CertificateExpired || error == QSslError::CertificateNotYetValid;
}

}  // namespace

// Looks through the chain in order and returns the first reason found, worded to follow the other
// errors in OnSslErrors; an empty string means none was found. Null certificates are passed over.
QString WeakCertificateReason(const QList<QSslCertificate>& chain) {
  for (const QSslCertificate& certificate : chain) {
    if (certificate.isNull()) continue;
    const QSslKey key = certificate.publicKey();
    const int bits = key.length();
    const bool rsaOrDsa = key.algorithm() == QSsl::Rsa || key.algorithm() == QSsl::Dsa;
    // An RSA key of 1024 bits gives the text "its key is too weak (1024 bits, 2048 needed)". A
    // P-256 key has 256 bits and passes the limit of 224. Keys of other algorithms are not
    // measured.
    if ((rsaOrDsa && bits < 2048) || (key.algorithm() == QSsl::Ec && bits < 224))
      return QStringLiteral("its key is too weak (") + QString::number(bits) +
             QLatin1String(rsaOrDsa ? " bits, 2048 needed)" : " bits, 224 needed)");
    // Qt names the signature only in the certificate's text form.
    const QString text = certificate.toText();
    const qsizetype at = text.indexOf(QLatin1String("Signature Algorithm:"));
    if (at >= 0) {
      // Takes the text from the label to the end of its line, in lower case for the tests below.
      // If no line end follows, the length is negative and mid returns the rest of the text. The
      // reason quotes what stands after the colon.
      const QString algorithm = text.mid(at, text.indexOf(u'\n', at) - at).toLower();
      if (algorithm.contains(QLatin1String("sha1")) || algorithm.contains(QLatin1String("md5")) ||
          algorithm.contains(QLatin1String("md2")))
        return QStringLiteral("it is signed with a broken digest (") + algorithm.section(u':', 1).trimmed() + u')';
    }
  }
  return {};
}

// Decides within the slot whether the handshake goes on. Returning after ignoreSslErrors lets it
// finish, and the encrypted signal then leads to the login; returning without it makes the socket
// give up the connection before any login line is written.
void ZidClient::OnSslErrors(const QList<QSslError>& errors) {
  // The password goes in the first line after the handshake: a server the system's certificate
  // store does not vouch for gets it only when the user trusts its certificate (pinned). A pin
  // replaces the chain of trust only: a weak certificate is refused outright, an expired one asks
  // again.
  const QSslCertificate certificate = sslSocket->peerCertificate();
  const QString fingerprint = ZidCertificateFingerprint(certificate);
  const QString weak =
      WeakCertificateReason(sslSocket->peerCertificateChain().isEmpty() ? QList<QSslCertificate>{certificate}
                                                                        : sslSocket->peerCertificateChain());
  // Without a certificate the fingerprint is empty, and nothing counts as pinned then.
  const bool pinned = !fingerprint.isEmpty() && SameFingerprint(options_.CertificatePin, fingerprint);
  bool onlyPinCovered = true, expired = false;
  QStringList reasons;
  for (const QSslError& error : errors) {
    // One error outside PinCovers is enough to turn the flag off for the whole list, so an expired
    // certificate with a matching pin still goes on to the question.
    onlyPinCovered = onlyPinCovered && PinCovers(error.error());
    expired = expired || Expiry(error.error());
    // The library has no words of its own for a key or digest it will not trust.
    if (error.error() == QSslError::UnspecifiedError && !weak.isEmpty()) continue;
    reasons << error.errorString();
  }
  if (!weak.isEmpty()) reasons << weak;
  // Several certificates of a chain can raise the same error, which would otherwise repeat its
  // text in the message.
  reasons.removeDuplicates();
  if (pinned && onlyPinCovered && weak.isEmpty()) {
    sslSocket->ignoreSslErrors(errors);
    return;
  }
  const QString server = options_.cbxZIDServer.trimmed() + u':' + options_.edtZIDPort.trimmed();
  const QString why = QStringLiteral("The certificate of ZID server ") + server + QStringLiteral(" is not trusted: ") +
                      reasons.join(QStringLiteral("; ")) + QStringLiteral(". SHA-256 fingerprint: ") +
                      (fingerprint.isEmpty() ? QStringLiteral("none") : fingerprint);
  // No question for a weak certificate: no answer makes it safe. The question's default is No, so a
  // stray Enter never sends the password.
  const QString question = pinned && expired ? QStringLiteral(
                                                   "\n\nThe pinned certificate is no longer valid. Trust it again for "
                                                   "the ZID server and log in?")
                                             : QStringLiteral(
                                                   "\n\nTrust this certificate for the ZID server and log in? Compare "
                                                   "the fingerprint with the one the timing provider gave you first.");
  // The conditions are tested from left to right, so the user is not asked when there is no
  // certificate to pin or when it is weak. The answer has to come before this slot returns,
  // because the socket then acts on the errors.
  if (!fingerprint.isEmpty() && weak.isEmpty() && ui_.ConfirmDefault(why + question, false)) {
    options_.CertificatePin = fingerprint;
    emit OptionsChanged();
    AddMemo(QStringLiteral("Certificate pinned: ") + fingerprint);
    sslSocket->ignoreSslErrors(errors);
    return;
  }
  // Keeps the reason for the attempt that is failing; ConnectSocket clears it before the next one.
  certificateRefusal_ = why;
  AddMemo(QStringLiteral("*** ") + why +
          QStringLiteral(" - not logged in (pin the certificate in the ZID settings "
                         "to trust it)"));
  WriteError(why);
}

// SHA-256 has 32 bytes, which gives 64 hex digits and so 32 pairs in upper case joined by colons,
// the same form NormalizedFingerprint returns.
QString ZidCertificateFingerprint(const QSslCertificate& certificate) {
  if (certificate.isNull()) return {};
  const QByteArray digest = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
  QStringList pairs;
  for (qsizetype i = 0; i + 1 < digest.size(); i += 2) pairs << QString::fromLatin1(digest.mid(i, 2));
  return pairs.join(u':');
}

// Colons, spaces and case do not count: ab:cd equals AB CD. An empty left side matches nothing, so
// a pin that was never set does not equal the empty fingerprint of a missing certificate.
bool SameFingerprint(const QString& a, const QString& b) {
  const auto bare = [](QString text) {
    text.remove(u':');
    text.remove(u' ');
    return text.trimmed().toUpper();
  };
  const QString left = bare(a);
  return !left.isEmpty() && left == bare(b);
}

// Turns typed or pasted text into the form ZidCertificateFingerprint gives. One character that is
// neither a hex digit, a colon nor white space makes the result empty, and so does any length
// other than 64 digits; nothing is cut or filled up.
QString NormalizedFingerprint(const QString& text) {
  QString hex;
  for (const QChar c : text) {
    if (c == u':' || c.isSpace()) continue;
    const bool digit = (c >= u'0' && c <= u'9') || (c.toUpper() >= u'A' && c.toUpper() <= u'F');
    if (!digit) return {};
    hex += c.toUpper();
  }
  if (hex.size() != 64) return {};
  QStringList pairs;
  for (qsizetype i = 0; i < hex.size(); i += 2) pairs << hex.mid(i, 2);
  return pairs.join(u':');
}

// With TLS the socket reports ConnectedState while the handshake still runs. Asking for encryption
// as well keeps SendCommand and the ping from writing before the login line.
bool ZidClient::SocketConnected() const {
  if (!sslSocket || sslSocket->state() != QAbstractSocket::ConnectedState) return false;
  return !options_.ckSSL || sslSocket->isEncrypted();
}

// This is not the opposite of SocketConnected: during the host lookup or the handshake both are
// false, and toggleZID does not start a second connection then.
bool ZidClient::SocketClosed() const { return !sslSocket || sslSocket->state() == QAbstractSocket::UnconnectedState; }

int ZidClient::SessionProtocol() const {
  return sslSocket ? int(sslSocket->sessionProtocol()) : int(QSsl::UnknownProtocol);
}

// Under ManualTimers just the interval is set, and the timer's slot has to be called by hand.
void ZidClient::StartTimer(QTimer& timer, int32_t interval) {
  timer.setInterval(interval);
  if (!ManualTimers) timer.start();
}

// Checks the address before it touches the socket and raises EConvertError for a bad one, which
// toggleZID and Login catch. Otherwise it returns at once, and the outcome arrives through the
// socket's signals. A port of 70000 is refused because the cast to 16 bits would turn it into
// 4464.
void ZidClient::ConnectSocket() {
  bool ok = false;
  const uint port = options_.edtZIDPort.trimmed().toUInt(&ok);
  const QString host = options_.cbxZIDServer.trimmed();
  if (host.isEmpty()) throw EConvertError(QStringLiteral("No ZID server given"));
  if (!ok || port == 0 || port > 65535)
    throw EConvertError(u'\'' + options_.edtZIDPort + QStringLiteral("' is not a port"));
  tlsConnected_ = false;
  certificateRefusal_.clear();
  if (!sslSocket) CreateSocket();
  if (options_.ckSSL) {
    // Set before each TLS connection, since the handshake takes its settings from the socket at
    // that moment and the socket is used again after a disconnection.
    sslSocket->setSslConfiguration(ZidTlsConfiguration());
    sslSocket->connectToHostEncrypted(host, quint16(port));
  } else {
    sslSocket->connectToHost(host, quint16(port));
  }
}

void ZidClient::OnSocketState(int state) {
  // With TLS the connection counts as open once the handshake is done (the encrypted signal).
  if (state == QAbstractSocket::ConnectedState && options_.ckSSL) return;
  // The unconnected state follows, and that one is reported.
  if (state == QAbstractSocket::ClosingState) return;
  if (state == QAbstractSocket::ConnectedState) {
    OnSocketConnected();
    return;
  }
  ZIDStatus = ZidStateWord(state);
  AddMemo(ZIDStatus);
  Activity(QStringLiteral(" - NewState: ") + ZIDStatus);
  // connectionOpen_ is set by OnSocketConnected, so an attempt that never opened emits no
  // Disconnected. EndRepeat comes first, to report a repeated stream that the disconnection has
  // cut short.
  if (connectionOpen_ && state == QAbstractSocket::UnconnectedState) {
    EndRepeat();
    connectionOpen_ = false;
    emit Disconnected();
  }
}

void ZidClient::OnSocketConnected() {
  // The raw log's position must be noted before the server's first answer arrives, and therefore
  // before the login line is sent.
  CheckForRepeat();
  connectionOpen_ = true;
  wasConnected_ = true;
  StartTimer(tmrPing, options_.PingInterval);
  // The counters start anew with each connection; messagecount is also the number each PING
  // carries.
  messagecount = incount = proccount = 0;
  if (options_.ckDisplayLog) AddMemo(QStringLiteral("Connected, trying login @") + TimeText(u"h:mm:ss.zzz"));
  SendLoginLine();
  const QString server = options_.cbxZIDServer.trimmed();
  // Removing the name before putting it in front keeps the history free of duplicates, with the
  // server used last at the top.
  options_.ServerHistory.removeAll(server);
  options_.ServerHistory.prepend(server);
  emit OptionsChanged();
  ZIDStatus = ZidStateWord(QAbstractSocket::ConnectedState);
  AddMemo(ZIDStatus);
  Activity(QStringLiteral(" - NewState: ") + ZIDStatus);
}

void ZidClient::OnSocketError(int error) {
  // The server closing the connection is a lost connection: the ping timer logs in again.
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  // The other errors switch the feed off, so the ping timer does not keep trying. The status is
  // set after this call, since the disconnection it starts can run OnSocketState, which writes a
  // status of its own.
  UntickZID();
  ZIDStatus = QStringLiteral("ERROR");
  AddMemo(QStringLiteral("*** sslSocket ERROR *** ") + TimeText(u"hh:nn:ss.zzz") + QStringLiteral(" ") +
          (sslSocket ? sslSocket->errorString() : QString()));
}

// The tick is cleared before toggleZID, which reads it and then closes a socket that is still
// open. With the tick already off nothing happens, so repeated errors do not announce the options
// again.
void ZidClient::UntickZID() {
  if (!options_.ckZID) return;
  options_.ckZID = false;
  emit OptionsChanged();
  toggleZID();
}

void ZidClient::OnReadyRead() {
  if (!sslSocket) return;
  const QByteArray chunk = sslSocket->readAll();
  if (!chunk.isEmpty()) ReceiveChunk(chunk);
}

// LineSent is emitted even when there is no socket, so a listener sees what would have been sent.
void ZidClient::WriteSocket(const QByteArray& bytes) {
  if (sslSocket) sslSocket->write(bytes);
  emit LineSent(bytes);
}

// The state for the answer is reset before the line goes out. The activity log gets the word LOGIN
// in place of the line, which holds the password.
void ZidClient::SendLoginLine() {
  awaitingLogin_ = true;
  loginRefusal_.clear();
  WriteSocket(ZidLoginLine(options_.edtUserName, options_.edtPassword));
  Activity(QStringLiteral(" - LOGIN "));
}

void ZidClient::Activity(const QString& text) { ActivityLog.WriteLine(TimeText(u"h:nn:ss.zzz") + text); }

QString ZidClient::TimeText(const char16_t* pattern) const { return FormatDateTime(pattern, NowTime()); }

// TDateTime counts days, so a difference of 0.5 is 43,200 seconds.
double ZidClient::SecondsSince(TDateTime then) const { return (NowTime() - then) * 86400.0; }

// ---- Commands ----

void ZidClient::toggleZID() {
  // Acts when the tick and the socket disagree, and does nothing otherwise, so calling it again is
  // harmless while a connection is being set up.
  if (options_.ckZID && SocketClosed()) {
    AddMemo(QStringLiteral("toggleZID - connect to data feed @") + TimeText(u"h:nn:ss.zzz"));
    ZIDStatus = QStringLiteral("Closed");
    // The raw log is opened ahead of the connection, because CheckForRepeat reads its name and
    // size as soon as the connection opens.
    ReopenRawLog();
    // The other logs open at a login from a closed socket; a connection started here needs them too.
    const TDateTime now = NowTime();
    if (!ErrorFile.IsOpen())
      ErrorFile.Open(CurrentSettings().LogPath, ZidErrorLogName(now), QLatin1String(kZidErrorLogHeader), now);
    if (!OutputFile.IsOpen())
      OutputFile.Open(CurrentSettings().LogPath, ZidOutputLogName(now), QLatin1String(kZidOutputLogHeader), now);
    if (!ActivityLog.IsOpen())
      ActivityLog.Open(CurrentSettings().LogPath, ZidActivityLogName(now), QLatin1String(kZidActivityLogHeader), now);
    // A connection started here begins without the old messages. The empty timingcache also makes
    // ProcessAnalysis rebuild the lap lists for its first message. Login does not clear the caches
    // when it connects again.
    for (QByteArray* cache : {&trackcache, &sessioncache, &classescache, &entrycache, &flagscache, &timingcache,
                              &standingscache, &stintscache, &Pitscache})
      cache->clear();
    try {
      ConnectSocket();
    } catch (const Exception& error) {
      AddMemo(error.Message());
      // Cleared directly and not through UntickZID, which would call toggleZID again from within
      // itself.
      options_.ckZID = false;
      emit OptionsChanged();
      return;
    }
    StartTimer(tmrProcessZID, kProcessInterval);
  } else if (!options_.ckZID && !SocketClosed()) {
    AddMemo(QStringLiteral("toggleZID - disconnect @") + TimeText(u"h:nn:ss.zzz"));
    // Unlike abort, this first sends what still waits in the socket's buffer. The end arrives
    // later in OnSocketState.
    sslSocket->disconnectFromHost();
  }
}

// Has two uses. On a closed socket it opens the logs and connects, and the login line follows from
// OnSocketConnected; on an open one it sends the login line again. The ping and health timers call
// it to bring back a lost connection.
void ZidClient::Login() {
  if (SocketClosed()) {
    // The logs open even when the feed is switched off; just the connection depends on the tick.
    OpenLogs();
    if (!options_.ckZID) return;
    try {
      ConnectSocket();
      ZIDStatus = QStringLiteral("Connecting");
    } catch (const Exception& error) {
      AddMemo(error.Message());
      UntickZID();
    }
    return;
  }
  if (options_.ckDisplayLog) AddMemo(QStringLiteral("Connected trying login @") + TimeText(u"h:nn:ss.zzz"));
  ZIDStatus = QStringLiteral("Logging In");
  SendLoginLine();
}

void ZidClient::ResetZID() {
  if (!SocketClosed()) AddMemo(QStringLiteral("btnResetClick @") + TimeText(u"h:mm:ss"));
  if (sslSocket) {
    // Once the handlers are off, the abort is not reported as a lost connection. deleteLater
    // leaves the socket alive until control is back in the event loop, in case this runs inside
    // one of its signals. The null pointer makes SocketClosed true, and the next ConnectSocket
    // makes a new socket.
    sslSocket->disconnect(this);
    sslSocket->abort();
    sslSocket->deleteLater();
    sslSocket = nullptr;
  }
  CloseLogs();
}

// A command given without a connection is dropped, not kept for later, so the channels must be
// joined again after each login.
void ZidClient::SendCommand(const QString& line) {
  if (!SocketConnected()) return;
  if (options_.ckDisplayLog) AddMemo(QStringLiteral("sending:") + line);
  WriteSocket(line.toUtf8() + "\r\n");
  ++messagecount;
  Activity(QStringLiteral(" - Send - ") + line);
}

void ZidClient::btnSendClick(const QString& text) {
  if (!SocketConnected()) return;
  AddMemo(QStringLiteral("Connected, trying command:") + text);
  WriteSocket(text.toUtf8() + "\r\n");
  ++messagecount;
  Activity(QStringLiteral(" - Send - ") + text);
}

void ZidClient::CommandEntered(const QString& text) {
  // The text enters the history before it is sent, and so stays there even when no connection
  // takes it.
  if (!text.isEmpty() && !options_.CommandHistory.contains(text)) {
    options_.CommandHistory.prepend(text);
    emit OptionsChanged();
  }
  btnSendClick(text);
}

void ZidClient::RemoveCommand(const QString& text) {
  if (options_.CommandHistory.removeAll(text) > 0) emit OptionsChanged();
}

void ZidClient::RemoveServer(const QString& server) {
  if (options_.ServerHistory.removeAll(server) == 0) {
    emit CaptionChanged(QStringLiteral("Could not delete ZID Server: ") + server);
    return;
  }
  // An empty history gives an empty name here, which ConnectSocket refuses with a message.
  options_.cbxZIDServer = options_.ServerHistory.value(0);
  emit OptionsChanged();
}

void ZidClient::toggleTiming() {
  // The info, track, classes and entry channels are joined and left again straight away, and
  // standings and flags are left at the end. What stays joined is timing.session, timing.analysis
  // and, when ticked, timing.liveEvents, the same three the other branch leaves.
  if (options_.ckTiming) {
    for (const char* channel :
         {"timing.session.info", "timing.session.track", "timing.session.classes", "timing.session.entry"})
      SendCommand(ZidJoinLine(1000, QLatin1String(channel)));
    SendCommand(ZidLeaveLine(9001, QStringLiteral("timing.session.info")));
    SendCommand(ZidLeaveLine(9002, QStringLiteral("timing.session.track")));
    SendCommand(ZidLeaveLine(9003, QStringLiteral("timing.session.classes")));
    SendCommand(ZidLeaveLine(9004, QStringLiteral("timing.session.entry")));
    SendCommand(ZidJoinLine(1000, QStringLiteral("timing.session.standings")));
    SendCommand(ZidJoinLine(1000, QStringLiteral("timing.session.flags")));
    SendCommand(ZidJoinLine(1000, QStringLiteral("timing.session")));
    if (options_.ckLiveEvents) SendCommand(ZidJoinLine(1000, QStringLiteral("timing.liveEvents")));
    SendCommand(ZidJoinLine(1001, QStringLiteral("timing.analysis")));
    SendCommand(ZidLeaveLine(9005, QStringLiteral("timing.session.standings")));
    SendCommand(ZidLeaveLine(9006, QStringLiteral("timing.session.flags")));
  } else {
    SendCommand(ZidLeaveLine(9007, QStringLiteral("timing.session")));
    SendCommand(ZidLeaveLine(9008, QStringLiteral("timing.analysis")));
    SendCommand(ZidLeaveLine(9009, QStringLiteral("timing.liveEvents")));
  }
}

// Reads the tick and does not change it, so the option must be set before the call. The toggles
// that follow work the same way.
void ZidClient::toggleWeather() {
  SendCommand(options_.ckWeather ? ZidJoinLine(3000, QStringLiteral("weather"))
                                 : ZidLeaveLine(9000, QStringLiteral("weather")));
}

void ZidClient::toggleRaceControl() {
  SendCommand(options_.ckRaceControl ? ZidJoinLine(9000, QStringLiteral("raceControl"))
                                     : ZidLeaveLine(9000, QStringLiteral("raceControl")));
}

void ZidClient::togglegps() {
  SendCommand(options_.ckGPS ? ZidJoinLine(5000, QStringLiteral("gps")) : ZidLeaveLine(9000, QStringLiteral("gps")));
}

void ZidClient::toggleRGPS() {
  SendCommand(options_.ckRGPS ? ZidJoinLine(6000, QStringLiteral("rgps")) : ZidLeaveLine(9000, QStringLiteral("rgps")));
}

void ZidClient::toggleTelemEvent() {
  SendCommand(options_.cktelemEvent ? ZidJoinLine(7000, QStringLiteral("telemEvent"))
                                    : ZidLeaveLine(9000, QStringLiteral("telemEvent")));
}

// Starts the health timer rather than the cutter itself: the next health pass picks the thread or
// the timer that cuts the buffer into messages.
void ZidClient::toggleProcessZID() {
  if (!tmrHealth.isActive() && !ManualTimers) tmrHealth.start(kHealthInterval);
}

void ZidClient::ClearTrack() { ClearTrackLayout(*session_); }

// ---- Receiving ----

void ZidClient::ReceiveChunk(const QByteArray& chunk) {
  // Takes each chunk as it comes, without regard to line ends: it goes into the input buffer, the
  // raw log and both relays. Decoding happens elsewhere, by timer or thread, so a slow decoder
  // does not hold up the reading.
  const TDateTime start = NowTime();
  ZIDTimestamp = start;
  const int64_t linesDroppedBefore = inputstream.LinesDropped();
  const qsizetype dropped = inputstream.Append(chunk);
  ++incount;
  if (dropped > 0) TellDroppedLine(dropped, inputstream.LinesDropped() > linesDroppedBefore);
  if (options_.ckDisplayLog && options_.ckVerboseLog) AddMemo(QString::fromUtf8(chunk));
  // Comparing the state before and after the write gives the notice once, when the log fills up,
  // and not again for each chunk that follows.
  const bool wasFull = Logfile.Full();
  Logfile.Write(repeating_ ? LogOnce(chunk) : chunk);
  // While a connection's stream is being logged for the first time, its end moves along with the
  // file. It stands still during a repeat and after one that went on past the end, and a new log
  // file leaves it alone too.
  if (!repeating_ && !repeatExtended_ && Logfile.FileName() == repeatLog_) repeatEnd_ = Logfile.Size();
  if (Logfile.Full()) {
    RawLogBytesDropped += chunk.size();
    if (!wasFull) {
      const QString text = QStringLiteral("*** The raw log ") + QFileInfo(Logfile.FileName()).fileName() +
                           QStringLiteral(" stops growing at ") + QString::number(RawLogLimit >> 20) +
                           QStringLiteral(
                               " MB: the server sends far more than a timing stream does; logging goes on "
                               "with the next hour's log");
      WriteError(text);
      AddMemo(text);
    }
  }
  Activity(QStringLiteral(" - ") + QString::fromUtf8(chunk.left(25)).trimmed() + QStringLiteral("... - ") +
           FormatFixed(SecondsSince(start), 3, DecimalSeparator()));
  SetStatusPanels();
  // The relays get the whole chunk, including repeated bytes that LogOnce kept out of the log and
  // lines the buffer dropped.
  ZIDRelayServer->Broadcast(chunk);
  ZIDRelayClient->Send(chunk);
}

// A line past the bound is told as it is dropped and again at its end, with its size: the
// connection stays, and the raw log keeps its bytes.
void ZidClient::TellDroppedLine(qsizetype bytes, bool started) {
  DroppedInputBytes += bytes;
  droppedLineBytes_ += bytes;
  QStringList texts;
  // A line that passes the bound and ends within the same chunk gives both texts, the notice and
  // then the size. A longer one gives the notice now and the size when its end arrives.
  if (started)
    texts << QStringLiteral("Input line dropped: no line end within ") + QString::number(inputstream.MaxLine()) +
                 QStringLiteral(" bytes; the line is skipped to its end (the raw log keeps it)");
  if (!inputstream.DroppingLine()) {
    texts << QStringLiteral("Input line dropped: ") + QString::number(droppedLineBytes_) +
                 QStringLiteral(" bytes without a line end (the raw log keeps them)");
    // Reset for the next long line, while DroppedInputBytes goes on counting over all of them.
    droppedLineBytes_ = 0;
  }
  for (const QString& text : texts) {
    WriteError(text);
    AddMemo(text);
  }
}

void ZidClient::CheckForRepeat() {
  repeatMatched_ = 0;
  // A repeat is looked for when the log noted at an earlier connection is still the open one. With
  // a new file there is nothing to compare with, and the stream to come is noted from the file's
  // present end.
  repeating_ = !repeatLog_.isEmpty() && repeatLog_ == Logfile.FileName() && Logfile.IsOpen();
  if (repeating_) return;
  repeatLog_ = Logfile.FileName();
  repeatStart_ = repeatEnd_ = Logfile.Size();
  repeatExtended_ = false;
}

// The part of a chunk the raw log has yet to hold, compared with the stream logged last as it is
// in the file (no copy kept in memory). A connection that goes on past the end of that stream logs
// only what is new; one that differs within it is another stream, logged whole from its start.
QByteArray ZidClient::LogOnce(const QByteArray& chunk) {
  QFile logged(repeatLog_);
  QByteArray before;
  // Suppose the logged stream lies at 1000 to 5000 and 3500 bytes have matched. The comparison
  // goes on at 4500, and of a 1000-byte chunk just the first 500 bytes have a counterpart in the
  // file.
  const qint64 at = repeatStart_ + repeatMatched_;
  if (logged.open(QIODevice::ReadOnly) && logged.seek(at))
    before = logged.read(std::min<qint64>(chunk.size(), std::max<qint64>(repeatEnd_ - at, 0)));
  qsizetype same = 0;
  while (same < before.size() && before[same] == chunk[same]) ++same;
  repeatMatched_ += same;
  // The whole chunk is in the log already, so nothing is written.
  if (same == chunk.size()) return {};
  // The logged stream ended without a difference, and the rest of the chunk is new: in the example
  // above, its last 500 bytes. If the file cannot be read, before is empty and the whole chunk is
  // logged here.
  if (same == before.size()) {
    EndRepeat();
    repeatExtended_ = true;
    return chunk.mid(same);
  }
  // Another stream: its start, equal so far and not logged, is copied from the file piece by piece.
  const qint64 from = repeatStart_;
  // The part matched in this chunk is taken off again, because the chunk is returned whole. With
  // 3000 bytes matched earlier and 200 in this chunk, 3000 are copied from the file and the 200
  // come with the chunk.
  const qint64 to = repeatStart_ + repeatMatched_ - same;
  repeating_ = repeatExtended_ = false;
  // Noted before the copying begins, so the other stream's start includes the piece copied next.
  repeatStart_ = Logfile.Size();
  // One megabyte at a time, so a long match does not have to fit in memory at once.
  constexpr qint64 kPiece = qint64(1) << 20;
  for (qint64 at = from; at < to; at += kPiece) {
    logged.seek(at);
    Logfile.Write(logged.read(std::min(kPiece, to - at)));
  }
  return chunk;
}

void ZidClient::EndRepeat() {
  // LogOnce calls this at the end of a repeat and OnSocketState at a disconnection; the flag makes
  // the second call do nothing.
  if (!repeating_) return;
  repeating_ = false;
  if (repeatMatched_ == 0) return;
  const QString text = QStringLiteral("The ZID server sent ") + QString::number(repeatMatched_) +
                       QStringLiteral(
                           " bytes again after the reconnection, the stream the raw log holds already: "
                           "not logged again");
  WriteError(text);
  AddMemo(text);
}

void ZidClient::SetStatusPanels() {
  emit StatusPanel(0, QString::number(incount));
  QString processed = QString::number(proccount);
  if (ZIDStartParsingTime != 0)
    processed += u'(' + SecondsToTimeText(true, 1, SecondsSince(ZIDStartParsingTime)) + QStringLiteral("s)");
  emit StatusPanel(1, processed);
}

// ---- Timers ----

void ZidClient::EnableHealthTimer(bool on) {
  if (on)
    tmrHealth.start(kHealthInterval);
  else
    tmrHealth.stop();
}

void ZidClient::tmrPingTimer() {
  // Without a connection this timer is what logs in again, except during a replay. The new
  // connection opens later, so its first PING waits for a later tick.
  if (options_.ckZID && !ReplayRunning() && SocketClosed()) Login();
  if (SocketConnected()) {
    AddMemo(TimeText(u"h:nn:ss") + QStringLiteral(" - Connected, trying PING"));
    WriteSocket("PING:" + QByteArray::number(messagecount) + "::\r\n");
    ++messagecount;
    Activity(QStringLiteral(" - PING "));
  }
}

void ZidClient::LimitResult() {
  // Drops the older half, up to the first line end past the middle, so the newest answers stay and
  // no line is cut in two. Without a line end there, the whole text goes and counts as at least
  // one line.
  if (ZIDResult.size() <= kZidMaxResultChars) return;
  const qsizetype cut = ZIDResult.indexOf(kCrLf, ZIDResult.size() / 2);
  const qsizetype keepFrom = cut < 0 ? ZIDResult.size() : cut + kCrLf.size();
  const int64_t lines = QStringView(ZIDResult).left(keepFrom).count(kCrLf);
  resultDropped_ += std::max<int64_t>(lines, 1);
  ResultLinesDropped += std::max<int64_t>(lines, 1);
  ZIDResult.remove(0, keepFrom);
}

void ZidClient::FlushResult() {
  // The notice comes before the remaining lines, because the dropped answers were older than
  // those.
  if (resultDropped_ > 0) {
    const QString text =
        QStringLiteral("*** ") + QString::number(resultDropped_) +
        QStringLiteral(" protocol answers not shown: the server sent them faster than they can be shown");
    resultDropped_ = 0;
    AddMemo(text);
    WriteError(text);
  }
  if (ZIDResult.isEmpty()) return;
  for (const QString& line : ZIDResult.split(kCrLf, Qt::SkipEmptyParts)) AddMemo(line);
  ZIDResult.clear();
}

// One pass, in a fixed order, over what no single message triggers: status, memo, cutter, login,
// relay and display. With a ping interval of 30,000 ms, a receiving feed turns Idle after more
// than 60 seconds of silence.
void ZidClient::tmrHealthTimer() {
  // 1. Silence.
  if (ZIDStatus == QLatin1String("Receiving Data") && SecondsSince(ZIDTimestamp) > 2.0 * options_.PingInterval / 1000.0)
    ZIDStatus = QStringLiteral("Idle");
  // 2. Protocol answers into the memo.
  FlushResult();
  // 3. The cutter.
  const qsizetype size = inputstream.Size();
  if (!options_.ckDisplayJSON && options_.ckZIDThread) {
    // The buffer has one cutter at a time. The timer stops before the thread starts, and the other
    // branch ends the thread before it starts the timer.
    tmrProcessZID.stop();
    StartProcessingThread();
    QString sizeText;
    // A buffer of 1536 bytes reads 1.500 KB; exactly 1024 is still shown in bytes.
    if (size > 1048576)
      sizeText = FormatFixed(double(size) / 1024 / 1024, 3, DecimalSeparator()) + QStringLiteral(" MB) ");
    else if (size > 1024)
      sizeText = FormatFixed(double(size) / 1024, 3, DecimalSeparator()) + QStringLiteral(" KB) ");
    else
      sizeText = QString::number(size) + QStringLiteral(" bytes) ");
    emit CaptionChanged(QStringLiteral("ZIDThread - ") + ZIDStatus + QStringLiteral(" (buffer: ") + sizeText +
                        ZIDProcessingChannel);
  } else {
    if (processZIDThread && processZIDThread->isRunning()) StopProcessingThread();
    // A pass that is still running has the timer off on purpose; starting it here could begin a
    // second pass inside the first.
    if (!tmrProcessZID.isActive() && !processPassRunning_) StartTimer(tmrProcessZID, kProcessInterval);
    emit CaptionChanged(QStringLiteral("ZID - ") + ZIDStatus + QStringLiteral(" (buffer: ") + QString::number(size) +
                        QStringLiteral(" bytes) ") + ZIDProcessingChannel);
  }
  // 4. Automatic login.
  if (options_.ckZID && (options_.ckTiming || options_.ckWeather || options_.ckRaceControl) && SocketClosed() &&
      (ZIDStatus.isEmpty() || ZIDStatus == QLatin1String("Closed"))) {
    try {
      Login();
    } catch (const std::exception&) {
      UntickZID();
    }
  }
  // 5. Relay upkeep.
  if (options_.ckZIDRelayServer) {
    if (!ZIDRelayServer->IsListening()) toggleZIDRelayServer();
    emit RelayCaption(QStringLiteral("Relay (") + QString::number(ZIDRelayServer->ClientCount()) + u')');
    if (ZIDRelayClient->IsClosed()) {
      ++ZIDRelayClient->Tag;
      // Tag counts the passes during which the relay client was closed, and the sixth one
      // connects. The address and port are read from the options each time, so a change takes
      // effect at the next attempt.
      if (ZIDRelayClient->Tag > 5) {
        ZIDRelayClient->Tag = 0;
        ZIDRelayClient->Addr = options_.RelayClientAddr;
        ZIDRelayClient->Port = options_.RelayClientPort;
        ZIDRelayClient->Connect(2000);
      }
    }
  } else {
    emit RelayCaption(QStringLiteral("Relay"));
  }
  // 6. Status bar.
  SetStatusPanels();
  // Before the first message there is no time to show (the age of a zero stamp is some 46,000 days).
  emit StatusPanel(2, ZIDTimestamp == 0
                          ? QString()
                          : FormatDateTime(u"h:nn:ss.zzz", ZIDTimestamp) + QStringLiteral(" (") +
                                SecondsToTimeText(true, 0, SecondsSince(ZIDTimestamp)) + QStringLiteral("s)"));
  // 7. Channel colours.
  const std::pair<const char*, TDateTime> channels[] = {{"ckTiming", timingTimestamp},
                                                        {"ckWeather", weatherTimestamp},
                                                        {"ckRaceControl", raceControlTimestamp},
                                                        {"ckGPS", gpsTimestamp},
                                                        {"ckRGPS", rgpsTimestamp},
                                                        {"cktelemEvent", telemEventTimestamp},
                                                        {"ckTimingPitInOut", timingPitInOutTimestamp},
                                                        {"ckTimingStints", timingStintsTimestamp},
                                                        {"ckLiveEvents", liveEventsTimestamp}};
  // A channel that has had no message has a zero stamp, so its age is huge and it shows red.
  for (const auto& [box, stamp] : channels) emit ChannelColor(QLatin1String(box), ZidChannelColor(SecondsSince(stamp)));
  // 8. Stats page.
  if (options_.StatsPageShowing) {
    const std::pair<const char*, TDateTime> stats[] = {
        {"ZID last update: ", ZIDTimestamp},
        {"timing channel last update: ", timingTimestamp},
        {"weather channel last update: ", weatherTimestamp},
        {"raceControl channel last update: ", raceControlTimestamp},
        {"gps channel last update: ", gpsTimestamp},
        {"rgps channel last update: ", rgpsTimestamp},
        {"telemEvent channel last update: ", telemEventTimestamp},
        {"timingPitInOut channel last update: ", timingPitInOutTimestamp},
        {"timingStints channel last update: ", timingStintsTimestamp}};
    QStringList lines;
    for (const auto& [label, stamp] : stats)
      lines << QLatin1String(label) + FormatDateTime(u"hh:nn:ss", stamp) + QStringLiteral(" (") +
                   FormatFixed(SecondsSince(stamp), 3, DecimalSeparator()) + QStringLiteral("s)");
    emit StatsText(lines.join(kCrLf));
  }
  // 9. A new entry list is saved by the main window.
  if (NewEntryList) {
    // Cleared before the signal, so a list that arrives while the save runs asks for a save of its
    // own.
    NewEntryList = false;
    emit SaveEntryListRequested();
  }
}

// ---- Logs ----

bool ZidClient::ReopenRawLog() {
  // The limit is set before the file opens, so a changed RawLogLimit holds from the next opening.
  // A failure shows in the caption, but toggleZID connects all the same and the feed runs without
  // its raw log.
  Logfile.SetLimit(RawLogLimit);
  if (Logfile.Open(CurrentSettings().LogPath, ZidRawLogName(NowTime()), QLatin1String(kZidRawLogHeader), NowTime()))
    return true;
  emit CaptionChanged(QStringLiteral("Error opening logfile."));
  return false;
}

bool ZidClient::OpenLogs() {
  // A single time stamp names the error, output and activity logs, so that these names cannot fall
  // on two sides of an hour. A log that fails to open does not keep the others closed.
  const TDateTime now = NowTime();
  bool all = true;
  if (!ErrorFile.Open(CurrentSettings().LogPath, ZidErrorLogName(now), QLatin1String(kZidErrorLogHeader), now)) {
    emit CaptionChanged(QStringLiteral("Error opening ErrorFile logfile."));
    all = false;
  }
  if (!OutputFile.Open(CurrentSettings().LogPath, ZidOutputLogName(now), QLatin1String(kZidOutputLogHeader), now)) {
    emit CaptionChanged(QStringLiteral("Error opening OutputFile."));
    all = false;
  }
  // ReopenRawLog stands on the left of the && so that it runs even when an earlier log has failed.
  all = ReopenRawLog() && all;
  if (!ActivityLog.Open(CurrentSettings().LogPath, ZidActivityLogName(now), QLatin1String(kZidActivityLogHeader),
                        now)) {
    emit CaptionChanged(QStringLiteral("Error opening Activity logfile."));
    all = false;
  }
  return all;
}

void ZidClient::CloseLogs() {
  ErrorFile.Close();
  OutputFile.Close();
  Logfile.Close();
  ActivityLog.Close();
}

// ---- Settings ----

void ZidClient::LoadSettings(const QString& iniFileName) {
  IniFile ini(iniFileName);
  // Taken as it stands in the file, since SameFingerprint overlooks colons, spaces and case. A
  // missing key gives an empty pin, which matches no certificate.
  options_.CertificatePin = ini.ReadString(QStringLiteral("ZID"), QStringLiteral("CertificatePin"), QString());
  options_.RelayClientAddr = ini.ReadString(QStringLiteral("ZIDRelayClient"), QStringLiteral("Addr"), QString());
  options_.RelayClientPort =
      ini.ReadString(QStringLiteral("ZIDRelayClient"), QStringLiteral("Port"), QStringLiteral("11000"));
}

void ZidClient::SaveSettings(const QString& iniFileName) {
  {
    // The inner block ends the IniFile's life before the permissions are set, so nothing writes
    // the file after that.
    IniFile ini(iniFileName);
    ini.WriteString(QStringLiteral("ZIDRelayClient"), QStringLiteral("Addr"), options_.RelayClientAddr);
    ini.WriteString(QStringLiteral("ZIDRelayClient"), QStringLiteral("Port"), options_.RelayClientPort);
    // No pin, no key: a settings file saved again stays as it was.
    if (options_.CertificatePin.isEmpty())
      ini.DeleteKey(QStringLiteral("ZID"), QStringLiteral("CertificatePin"));
    else
      ini.WriteString(QStringLiteral("ZID"), QStringLiteral("CertificatePin"), options_.CertificatePin);
    ini.UpdateFile();
  }
  // Done after each save and not once, since writing may create the file anew with default
  // permissions; it holds the pin and the relay's address.
  RestrictToOwner(iniFileName);
}

void RestrictToOwner(const QString& fileName) {
  // The call sets the complete list of permissions, so on Unix systems the rights of the group and
  // of others go. Its result is not looked at, and a failure leaves the file as it was.
  QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
