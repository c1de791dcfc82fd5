// The ZID client against a provider on loopback (TLS with a certificate made for the run, or plain
// TCP): login, subscriptions, pings, reconnection, the logs, the health timer and the settings.

#include <gtest/gtest.h>

#include <QFile>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <memory>

#include "FeedTestSupport.h"
#include "ZidTestSupport.h"
#include "feeds/ZidLogs.h"
#include "model/Session.h"
#include "platform/IniFile.h"

namespace {

using zidtest::ConnectAndLogin;
using zidtest::Harness;
using zidtest::Lines;
using zidtest::PointAt;
using zidtest::Provider;
using zidtest::S;

const QList<QByteArray> kSubscriptions = Lines({
    "JOIN:1000:timing.session.info:",
    "JOIN:1000:timing.session.track:",
    "JOIN:1000:timing.session.classes:",
    "JOIN:1000:timing.session.entry:",
    "LEAVE:9001:timing.session.info:",
    "LEAVE:9002:timing.session.track:",
    "LEAVE:9003:timing.session.classes:",
    "LEAVE:9004:timing.session.entry:",
    "JOIN:1000:timing.session.standings:",
    "JOIN:1000:timing.session.flags:",
    "JOIN:1000:timing.session:",
    "JOIN:1000:timing.liveEvents:",
    "JOIN:1001:timing.analysis:",
    "LEAVE:9005:timing.session.standings:",
    "LEAVE:9006:timing.session.flags:",
    "JOIN:3000:weather:",
    "JOIN:9000:raceControl:",
    "JOIN:5000:gps:",
    "JOIN:6000:rgps:",
    "JOIN:7000:telemEvent:",
});

TEST(ZidClient, LoginSubscriptionsPingAndLogs) {
  Harness h;
  Provider provider;
  PointAt(h, provider);
  h.client.Options().edtUserName = QStringLiteral("ann \"the\" \\user");
  h.client.Options().edtPassword = QStringLiteral("pa\"ss\\word");
  EXPECT_EQ(ConnectAndLogin(h, provider),
            QByteArray(
                "LOGIN:::{\"user\":\"ann \\\"the\\\" \\\\user\",\"password\":\"pa\\\"ss\\\\word\",\"app\":"
                "\"Dravolin\",\"app_ver\":\"0.0.1\",\"protocol\":\"ZID V2 Protocol\",\"protocol_ver\":\"1.0.5\"}\r\n"));
  EXPECT_EQ(S(h.client.ZIDStatus), S("Connected     "));
  EXPECT_EQ(h.client.Options().ServerHistory.value(0), QStringLiteral("127.0.0.1"));

  provider.Send("LOGIN:1::{\"name\":\"ZID V2\",\"pingRate\":1}\r\n");
  ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.inputstream.HasLine(); }));
  h.client.tmrProcessZIDTimer();
  EXPECT_EQ(provider.ReadLines(20), kSubscriptions);
  EXPECT_EQ(h.client.PingTimer().interval(), 1000);
  EXPECT_EQ(S(h.client.ProtocolName), S("ZID V2"));
  h.client.tmrPingTimer();
  EXPECT_EQ(provider.ReadLine(), QByteArray("PING:20::\r\n"));

  // Unticking "Timing" leaves the three timing channels.
  h.client.Options().ckTiming = false;
  h.client.toggleTiming();
  EXPECT_EQ(provider.ReadLines(3),
            Lines({"LEAVE:9007:timing.session:", "LEAVE:9008:timing.analysis:", "LEAVE:9009:timing.liveEvents:"}));

  // The raw log holds its header and every byte received, partial lines as they came.
  provider.Send("JSON:2::{\"x\"");
  ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.inputstream.Size() == 12; }));
  provider.Send(":1}\r\nACK:3::\r\n");
  ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.inputstream.HasLine(); }));
  const QByteArray header = "--- ZID v2 Log --- 2026-03-14 13:45:30\r\n";
  EXPECT_EQ(h.ReadLog(QStringLiteral("ZIDv2_2026-03-14_13.log")), header + provider.Sent());

  const QString activity = QString::fromUtf8(h.ReadLog(QStringLiteral("ZIDv2_2026-03-14_Activity.log")));
  for (const char* line :
       {"--- ZID v2 Activity Log --- 2026-03-14 13:45:30\r\n", "13:45:30.123 - LOGIN \r\n",
        "13:45:30.123 - NewState: Connected     \r\n", "13:45:30.123 - Send - JOIN:1000:timing.session.info:\r\n",
        "13:45:30.123 - PING \r\n", "13:45:30.123 - LOGIN:1::{\"name\":\"ZID V2\"... - 0.000\r\n"})
    EXPECT_TRUE(activity.contains(QString::fromUtf8(line))) << line;
  EXPECT_TRUE(activity.startsWith(QStringLiteral("--- ZID v2 Activity Log --- ")));
  for (const char* name : {"ZIDv2_2026-03-14_Error.log", "ZIDv2_2026-03-14_parsed.log"})
    EXPECT_TRUE(h.ReadLog(QLatin1String(name)).startsWith("--- ZID v2 ")) << name;
}

// A lost connection is logged in again by the next ping tick, but not while a replay runs.
TEST(ZidClient, PingTickLogsInAgainButNotDuringAReplay) {
  Harness h;
  Provider provider;
  PointAt(h, provider);
  ASSERT_TRUE(ConnectAndLogin(h, provider).startsWith("LOGIN:::"));
  provider.Socket()->disconnectFromHost();
  ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.SocketClosed(); }));
  EXPECT_TRUE(h.client.Options().ckZID);  // the server closing is no error

  QFile recording(h.dir.filePath(QStringLiteral("recording.log")));
  ASSERT_TRUE(recording.open(QIODevice::WriteOnly));
  recording.write("ACK:1::\r\n");
  recording.close();
  h.ui.chosenFile = recording.fileName();
  h.client.Replay();
  ASSERT_EQ(S(h.client.ReplayCaption()), S("PAUSE"));
  h.client.tmrPingTimer();
  EXPECT_TRUE(h.client.SocketClosed());

  h.ui.answers = {true};
  h.client.ReplayAbortRequest();
  ASSERT_EQ(S(h.client.ReplayCaption()), S("Replay"));
  h.client.tmrPingTimer();
  EXPECT_FALSE(h.client.SocketClosed());
  ASSERT_TRUE(provider.Accept());
  EXPECT_TRUE(provider.ReadLine().startsWith("LOGIN:::"));
}

TEST(ZidClient, HandshakesWithTls12OnlyAndTls13OnlyServers) {
  for (const QSsl::SslProtocol protocol : {QSsl::TlsV1_2, QSsl::TlsV1_3}) {
    Harness h;
    Provider provider(true, protocol);
    PointAt(h, provider);
    EXPECT_TRUE(ConnectAndLogin(h, provider).startsWith("LOGIN:::")) << int(protocol);
    EXPECT_EQ(h.client.SessionProtocol(), int(protocol));
  }
}

// The system's certificate store, with an authority of the test's own added for as long as it runs.
class TrustedAuthority {
 public:
  TrustedAuthority() : saved_(QSslConfiguration::defaultConfiguration()) {
    QSslConfiguration config = saved_;
    config.addCaCertificate(QSslCertificate(authority.CertificatePem, QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(config);
  }
  ~TrustedAuthority() { QSslConfiguration::setDefaultConfiguration(saved_); }
  TestCertificate Issue(const TestCertificateOptions& options) const {
    return MakeSignedCertificate(authority, options);
  }

  const TestCertificate authority = MakeTestAuthority();

 private:
  QSslConfiguration saved_;
};

// The login line carries the password: it goes only to a server whose certificate the system's
// store vouches for, or one the user pinned (the client accepted any certificate at all).
TEST(ZidClient, PasswordGoesOnlyToAVerifiedOrPinnedServer) {
  const TrustedAuthority trusted;
  ASSERT_TRUE(trusted.authority.IsValid());
  TestCertificateOptions expired;
  expired.validFromDays = -60;
  expired.validToDays = -1;
  TestCertificateOptions wrongName;
  wrongName.commonName = QStringLiteral("timing.example.org");
  TestCertificateOptions weak;
  weak.keyBits = 1024;
  weak.digest = "sha1";
  const struct {
    const char* name;
    TestCertificate certificate;
    bool pinned;
    bool followed;
  } cases[] = {
      {"verified", trusted.Issue({}), false, true},
      {"expired", trusted.Issue(expired), false, false},
      {"wrong name", trusted.Issue(wrongName), false, false},
      {"1024-bit SHA-1", trusted.Issue(weak), false, false},
      {"self-signed", zidtest::RunCertificate(), false, false},
      {"self-signed pinned", zidtest::RunCertificate(), true, true},
      // A pin stands in for the chain of trust only: expiry asks again, a weak key is refused.
      {"expired pinned", trusted.Issue(expired), true, false},
      {"1024-bit SHA-1 pinned", trusted.Issue(weak), true, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.certificate.IsValid()) << c.name;
    Harness h;
    Provider provider(c.certificate);
    PointAt(h, provider);
    h.client.Options().CertificatePin =
        c.pinned ? ZidCertificateFingerprint(QSslCertificate(c.certificate.CertificatePem, QSsl::Pem)) : QString();
    feedtest::Recorder<QByteArray> sent(&h.client, &ZidClient::LineSent);
    h.client.toggleZID();
    if (c.followed) {
      ASSERT_NE(provider.Accept(), nullptr) << c.name;
      EXPECT_TRUE(provider.ReadLine().startsWith("LOGIN:::")) << c.name;
      EXPECT_TRUE(h.client.CertificateRefusal().isEmpty()) << c.name;
      continue;
    }
    // Refused by this side the box is unticked; a server that cannot use its certificate hangs up.
    ASSERT_TRUE(feedtest::WaitUntil([&] { return !h.client.Options().ckZID || h.client.SocketClosed(); })) << c.name;
    feedtest::RunEventsFor(50);
    EXPECT_EQ(sent.count(), 0u) << c.name << ": no login line";
    EXPECT_FALSE(h.client.WasConnected()) << c.name;
    if (!QString(c.name).startsWith(QLatin1String("1024-bit SHA-1"))) {
      // The question was asked (the headless answer is No) and the memo says why, with the print.
      ASSERT_EQ(h.ui.questions.size(), 1) << c.name;
      EXPECT_TRUE(h.ui.questions[0].contains(
          QStringLiteral("SHA-256 fingerprint: ") +
          ZidCertificateFingerprint(QSslCertificate(c.certificate.CertificatePem, QSsl::Pem))))
          << S(h.ui.questions[0]);
      EXPECT_TRUE(h.memo.join(u'\n').contains(QStringLiteral("is not trusted"))) << c.name;
      EXPECT_FALSE(h.client.CertificateRefusal().isEmpty()) << c.name;
    }
  }
}

// A short key or a broken digest anywhere in the chain is named as such; a sound chain has no reason.
TEST(ZidClient, WeakCertificatesAreNamedForWhatMakesThemWeak) {
  const TestCertificate authority = MakeTestAuthority();
  TestCertificateOptions shortKey;
  shortKey.keyBits = 1024;
  TestCertificateOptions sha1;
  sha1.digest = "sha1";
  const auto reason = [&](const TestCertificateOptions& options) {
    const TestCertificate issued = MakeSignedCertificate(authority, options);
    EXPECT_TRUE(issued.IsValid());
    return WeakCertificateReason({QSslCertificate(issued.CertificatePem, QSsl::Pem)});
  };
  EXPECT_EQ(S(reason({})), "");
  EXPECT_EQ(S(reason(shortKey)), "its key is too weak (1024 bits, 2048 needed)");
  EXPECT_EQ(S(reason(sha1)), "it is signed with a broken digest (sha1withrsaencryption)");
}

// Enter on the question keeps the password: its default is No, and so is a check run's answer.
TEST(ZidClient, TheTrustQuestionDefaultsToNo) {
  Harness h;
  Provider provider;
  PointAt(h, provider);
  h.client.Options().CertificatePin.clear();
  h.client.toggleZID();
  ASSERT_TRUE(feedtest::WaitUntil([&] { return !h.ui.defaults.isEmpty(); }));
  EXPECT_EQ(h.ui.defaults, QList<bool>{false});
  EXPECT_TRUE(h.client.Options().CertificatePin.isEmpty());
}

TEST(ZidClient, CertificateTrustedOnFirstContactIsPinned) {
  Harness h;
  Provider provider;
  PointAt(h, provider);
  h.client.Options().CertificatePin.clear();
  h.ui.answers = {true};
  EXPECT_TRUE(ConnectAndLogin(h, provider).startsWith("LOGIN:::"));
  EXPECT_TRUE(SameFingerprint(h.client.Options().CertificatePin, zidtest::RunFingerprint()));
  // Pinned, it is followed again without a question; the pin is kept in the settings.
  const QString ini = h.dir.path() + QStringLiteral("/teskaro.ini");
  h.client.SaveSettings(ini);
  Harness again;
  again.client.LoadSettings(ini);
  EXPECT_EQ(again.client.Options().CertificatePin, h.client.Options().CertificatePin);
  EXPECT_TRUE(SameFingerprint(zidtest::RunFingerprint().toLower().remove(u':'), again.client.Options().CertificatePin));
  EXPECT_FALSE(SameFingerprint(QString(), QString()));
}

TEST(ZidClient, RefusedLoginClosesTheConnectionAndSaysWhy) {
  Harness h;
  Provider provider;
  PointAt(h, provider);
  ASSERT_TRUE(ConnectAndLogin(h, provider).startsWith("LOGIN:::"));
  provider.Send("ERROR:1::invalid user or password\r\n");
  ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.inputstream.HasLine(); }));
  h.client.tmrProcessZIDTimer();
  EXPECT_FALSE(h.client.Options().ckZID);
  EXPECT_TRUE(S(h.client.LoginRefusal()).find("invalid user or password") != std::string::npos)
      << S(h.client.LoginRefusal());
  EXPECT_TRUE(feedtest::WaitUntil([&] { return h.client.SocketClosed(); }));
}

TEST(ZidClient, PlainTcpWhenSslIsUnticked) {
  Harness h;
  Provider provider(false);
  PointAt(h, provider, false);
  EXPECT_TRUE(ConnectAndLogin(h, provider).startsWith("LOGIN:::{\"user\":\"username\""));
}

// Any other socket error unticks "ZID": the user must tick it again.
TEST(ZidClient, RefusedConnectionUnticksZid) {
  Harness h;
  quint16 port = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    port = probe.serverPort();
  }
  h.client.Options().cbxZIDServer = QStringLiteral("127.0.0.1");
  h.client.Options().edtZIDPort = QString::number(port);
  h.client.Options().ckZID = true;
  h.client.toggleZID();
  ASSERT_TRUE(feedtest::WaitUntil([&] { return !h.client.Options().ckZID; }));
  EXPECT_EQ(S(h.client.ZIDStatus), S("ERROR"));
  EXPECT_TRUE(h.memo.join(u'\n').contains(QStringLiteral("*** sslSocket ERROR *** 13:45:30.123")));
}

TEST(ZidClient, RefreshResubscribesInOrder) {
  Harness h;
  Provider provider(false);
  PointAt(h, provider, false);
  ASSERT_TRUE(ConnectAndLogin(h, provider).startsWith("LOGIN:::"));
  h.client.trackcache = "{}";
  h.client.standingscache = "{}";
  h.client.entrycache = "{}";
  h.ui.answers = {false};
  h.client.RefreshZID(true);
  EXPECT_EQ(h.ui.questions, QStringList({QStringLiteral("Clear data?")}));
  EXPECT_EQ(
      provider.ReadLines(16),
      Lines(
          {"LEAVE:9000:timing.session.track.info:", "JOIN:1000:timing.session.track.info:",
           "LEAVE:9001:timing.session.info:", "JOIN:1001:timing.session.info:", "LEAVE:9001:timing.session.classes:",
           "JOIN:1001:timing.session.classes:", "LEAVE:9001:timing.session.entry:", "JOIN:1001:timing.session.entry:",
           "LEAVE:9001:timing.session.flags:", "JOIN:1001:timing.session.flags:", "LEAVE:9001:timing.analysis:",
           "JOIN:1001:timing.analysis:", "LEAVE:9001:timing.session.standings:", "JOIN:1001:timing.session.standings:",
           "LEAVE:9001:timing.session.status:", "JOIN:1001:timing.session.status:"}));
  EXPECT_TRUE(h.client.CacheLines().isEmpty());
  EXPECT_TRUE(h.memo.last().startsWith(QStringLiteral("Refresh data. ")));
  // The relay's refresh asks nothing.
  h.client.RefreshZID(false);
  EXPECT_EQ(h.ui.questions.size(), 1);
}

// The health timer: the first tick logs in, silence turns the status to "Idle", channel colours by
// age, the Stats page, a new entry list.
TEST(ZidClient, HealthTimerSteps) {
  Harness h;
  Provider provider(false);
  PointAt(h, provider, false);
  QStringList captions;
  QObject::connect(&h.client, &ZidClient::CaptionChanged, [&](const QString& c) { captions << c; });
  std::map<QString, TColor> colours;
  QObject::connect(&h.client, &ZidClient::ChannelColor, [&](const QString& box, TColor c) { colours[box] = c; });
  QString stats;
  QObject::connect(&h.client, &ZidClient::StatsText, [&](const QString& text) { stats = text; });
  int entryListSaves = 0;
  QObject::connect(&h.client, &ZidClient::SaveEntryListRequested, [&] { ++entryListSaves; });
  std::map<int, QString> panels;
  QObject::connect(&h.client, &ZidClient::StatusPanel, [&](int panel, const QString& text) { panels[panel] = text; });

  h.client.tmrHealthTimer();
  EXPECT_EQ(S(h.client.ZIDStatus), S("Connecting"));
  EXPECT_EQ(S(panels[2]), S("")) << "no message yet: no time and no age";
  EXPECT_EQ(S(captions.value(0)), S("ZID -  (buffer: 0 bytes) "));
  ASSERT_TRUE(provider.Accept());
  EXPECT_TRUE(provider.ReadLine().startsWith("LOGIN:::"));
  for (const char* name : {"ZIDv2_2026-03-14_Error.log", "ZIDv2_2026-03-14_parsed.log", "ZIDv2_2026-03-14_13.log",
                           "ZIDv2_2026-03-14_Activity.log"})
    EXPECT_TRUE(QFile::exists(h.LogFile(QLatin1String(name)))) << name;

  h.client.ZIDStatus = QStringLiteral("Receiving Data");
  h.client.ZIDTimestamp = h.now - 19.5 / 86400;
  h.client.timingTimestamp = h.now - 4.0 / 86400;
  h.client.weatherTimestamp = h.now - 6.0 / 86400;
  h.client.gpsTimestamp = h.now - 31.0 / 86400;
  h.client.ZIDResult = QStringLiteral("ACK:1::\r\nACK:2::\r\n");
  h.client.NewEntryList = true;
  h.client.Options().StatsPageShowing = true;
  h.client.tmrHealthTimer();
  EXPECT_EQ(S(h.client.ZIDStatus), S("Receiving Data"));  // 19.5 s is not more than twice 10 s
  EXPECT_EQ(colours[QStringLiteral("ckTiming")], clLime);
  EXPECT_EQ(colours[QStringLiteral("ckWeather")], clYellow);
  EXPECT_EQ(colours[QStringLiteral("ckGPS")], clRed);
  EXPECT_TRUE(h.client.ZIDResult.isEmpty());
  EXPECT_TRUE(h.memo.contains(QStringLiteral("ACK:2::")));
  EXPECT_EQ(entryListSaves, 1);
  EXPECT_FALSE(h.client.NewEntryList);
  const QStringList lines = stats.split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 9);
  EXPECT_EQ(S(lines[0]), S("ZID last update: 13:45:10 (19.500s)"));
  EXPECT_EQ(S(lines[1]), S("timing channel last update: 13:45:26 (4.000s)"));
  EXPECT_TRUE(panels[2].startsWith(QStringLiteral("13:45:10."))) << panels[2].toStdString();
  EXPECT_TRUE(panels[2].endsWith(QStringLiteral("s)"))) << panels[2].toStdString();
  EXPECT_FALSE(panels[2].contains(u'd')) << panels[2].toStdString();

  h.now += 1.0 / 86400;
  h.client.tmrHealthTimer();
  EXPECT_EQ(S(h.client.ZIDStatus), S("Idle"));
}

// The command and server boxes' history keys.
TEST(ZidClient, CommandAndServerHistories) {
  Harness h;
  QStringList captions;
  QObject::connect(&h.client, &ZidClient::CaptionChanged, [&](const QString& c) { captions << c; });
  h.client.CommandEntered(QStringLiteral("JOIN:1:gps:"));
  h.client.CommandEntered(QStringLiteral("LEAVE:1:gps:"));
  h.client.CommandEntered(QStringLiteral("JOIN:1:gps:"));
  EXPECT_EQ(h.client.Options().CommandHistory, QStringList({"LEAVE:1:gps:", "JOIN:1:gps:"}));
  h.client.RemoveCommand(QStringLiteral("LEAVE:1:gps:"));
  EXPECT_EQ(h.client.Options().CommandHistory, QStringList({"JOIN:1:gps:"}));

  h.client.Options().ServerHistory = {QStringLiteral("a.example"), QStringLiteral("b.example")};
  h.client.Options().cbxZIDServer = QStringLiteral("a.example");
  h.client.RemoveServer(QStringLiteral("a.example"));
  EXPECT_EQ(h.client.Options().ServerHistory, QStringList({"b.example"}));
  EXPECT_EQ(S(h.client.Options().cbxZIDServer), S("b.example"));
  h.client.RemoveServer(QStringLiteral("c.example"));
  EXPECT_EQ(S(captions.value(0)), S("Could not delete ZID Server: c.example"));
}

TEST(ZidClient, RelayClientSettingsAndOwnerOnlyFile) {
  Harness h;
  const QString ini = h.dir.filePath(QStringLiteral("teskaro.ini"));
  h.client.Options().RelayClientAddr = QStringLiteral("relay.example");
  h.client.Options().RelayClientPort = QStringLiteral("11500");
  h.client.SaveSettings(ini);
  EXPECT_EQ(QFile::permissions(ini) &
                (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
  Harness other;
  other.client.LoadSettings(ini);
  EXPECT_EQ(S(other.client.Options().RelayClientAddr), S("relay.example"));
  EXPECT_EQ(S(other.client.Options().RelayClientPort), S("11500"));
  Harness fresh;
  fresh.client.LoadSettings(h.dir.filePath(QStringLiteral("none.ini")));
  EXPECT_EQ(S(fresh.client.Options().RelayClientPort), S("11000"));
}

}  // namespace

namespace {

// A server flooding "CMD:" answers grew the client by hundreds of MB a minute and its raw log by
// gigabytes: the answers waiting for the memo and the hourly raw log stop at their bounds, and the
// user is told.
TEST(ZidClient, AFloodOfAnswersAndBytesStaysBounded) {
  Harness h;
  h.client.RawLogLimit = 64 * 1024;
  ASSERT_TRUE(h.client.OpenLogs());
  const QByteArray answer = "CMD:1::" + QByteArray(1000, 'c') + "\r\n";
  QByteArray chunk;
  for (int i = 0; i < 20; ++i) chunk += answer;
  for (int i = 0; i < 40; ++i) {
    h.client.ReceiveChunk(chunk);
    for (int k = 0; k < 20; ++k) h.client.ProcessZIDMessage(answer.chopped(2), false);
    EXPECT_LE(h.client.ZIDResult.size(), ZidClient::kZidMaxResultChars + answer.size());
  }
  const QByteArray raw = h.ReadLog(QStringLiteral("ZIDv2_2026-03-14_13.log"));
  EXPECT_LE(raw.size(), 64 * 1024);
  EXPECT_GT(raw.size(), 32 * 1024);
  EXPECT_EQ(h.client.RawLogBytesDropped, 40 * chunk.size() - (raw.size() - raw.indexOf("CMD:")));
  h.client.FlushResult();
  const QString memo = h.memo.join(u'\n');
  EXPECT_EQ(memo.count(QStringLiteral("stops growing at")), 1) << "told once";
  EXPECT_TRUE(memo.contains(QStringLiteral("protocol answers not shown"))) << "answers let go are told";
  EXPECT_GT(h.client.ResultLinesDropped, 0);
  EXPECT_TRUE(h.ReadLog(QStringLiteral("ZIDv2_2026-03-14_Error.log")).contains("stops growing at"));
}

}  // namespace

namespace {

// A line far past the bound, sent in many chunks between good lines over a plain connection: it is
// dropped to its end and told once as it starts and once with its size; its tail is no line of its
// own; the connection stays and the lines after it are read; the raw log holds every byte once.
TEST(ZidClient, AnOverlongLineIsDroppedAndToldAndTheConnectionStays) {
  Harness h;
  Provider provider(false);
  PointAt(h, provider, false);
  ASSERT_FALSE(ConnectAndLogin(h, provider).isEmpty());
  provider.Send("ACK:1::\r\nJSON:2::{\"weather\":\"");
  const QByteArray piece(1 << 20, 'w');
  const qsizetype pieces = (ZidInputStream::kDefaultMaxPartialLine >> 20) + 4;
  for (qsizetype i = 0; i < pieces; ++i) {
    provider.Send(piece);
    ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.incount > 0 && provider.Socket()->bytesToWrite() == 0; }));
  }
  provider.Send("\"}\r\nACK:3::\r\n");
  // Written to the socket is not yet read by the client: wait until the line's end came in, and ACK 3
  // after it.
  ASSERT_TRUE(feedtest::WaitUntil(
      [&] { return h.client.inputstream.LinesDropped() > 0 && !h.client.inputstream.DroppingLine(); }));
  feedtest::WaitUntil([&] {
    h.client.tmrProcessZIDTimer();
    return h.client.proccount >= 2;
  });
  EXPECT_EQ(h.client.proccount, 2) << "ACK 1 and 3, nothing of the dropped line";
  EXPECT_TRUE(h.client.SocketConnected());
  EXPECT_EQ(h.client.inputstream.LinesDropped(), 1);
  const qsizetype lineBytes = qsizetype(sizeof("JSON:2::{\"weather\":\"") - 1) + pieces * piece.size() + 4;
  EXPECT_EQ(h.client.DroppedInputBytes, lineBytes);
  const QString memo = h.memo.join(u'\n');
  EXPECT_EQ(memo.count(QStringLiteral("Input line dropped")), 2) << memo.left(2000).toStdString();
  EXPECT_TRUE(memo.contains(QStringLiteral("Input line dropped: ") + QString::number(lineBytes) + u' '))
      << memo.left(2000).toStdString();
  EXPECT_FALSE(h.ReadLog(ZidOutputLogName(h.now)).contains("UNKNOWN"));
  EXPECT_EQ(h.ReadLog(QStringLiteral("ZIDv2_2026-03-14_13.log")).count("ACK:3::"), 1);
}

}  // namespace

namespace {

// A server that hangs up and, at the reconnection, sends its stream again from the start: the raw
// log keeps each byte once and says how many came again; bytes past that stream are logged, and a
// stream that differs within it is another one, logged whole.
TEST(ZidClient, AStreamSentAgainAfterAReconnectionIsLoggedOnce) {
  const QByteArray first = "ACK:1::\r\nJSON:2::{\"weather\":{\"n\":1}}\r\nJSON:3::{\"weather\":{\"n\":2}}\r\n";
  struct Case {
    const char* name;
    QByteArray again;
    QByteArray logged;  // the stream bytes of the raw log, header lines aside
    bool toldAgain;
  };
  const Case cases[] = {
      {"the same", first, first, true},
      {"the same and more", first + "ACK:4::\r\n", first + "ACK:4::\r\n", true},
      {"another", "ACK:1::\r\nJSON:9::{}\r\n", first + "ACK:1::\r\nJSON:9::{}\r\n", false},
  };
  for (const Case& c : cases) {
    Harness h;
    Provider provider(false);
    PointAt(h, provider, false);
    ASSERT_FALSE(ConnectAndLogin(h, provider).isEmpty()) << c.name;
    provider.Send(first.left(20));
    ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.inputstream.Size() == 20; })) << c.name;
    provider.Send(first.mid(20));
    ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.inputstream.Size() == first.size(); })) << c.name;
    h.client.tmrProcessZIDTimer();
    provider.Socket()->disconnectFromHost();
    ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.SocketClosed(); })) << c.name;
    h.client.tmrPingTimer();
    ASSERT_TRUE(provider.Accept()) << c.name;
    ASSERT_FALSE(provider.ReadLine().isEmpty()) << c.name;
    // In pieces that cut the lines elsewhere than the first connection did.
    for (qsizetype at = 0; at < c.again.size(); at += 7) provider.Send(c.again.mid(at, 7));
    ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.inputstream.Size() == c.again.size(); })) << c.name;
    provider.Socket()->disconnectFromHost();
    ASSERT_TRUE(feedtest::WaitUntil([&] { return h.client.SocketClosed(); })) << c.name;
    QByteArray stream;
    for (const QByteArray& line : h.ReadLog(QStringLiteral("ZIDv2_2026-03-14_13.log")).split('\n'))
      if (!line.isEmpty() && !line.startsWith("--- ZID v2 Log")) stream += line + '\n';
    EXPECT_EQ(stream.toStdString(), c.logged.toStdString()) << c.name;
    EXPECT_EQ(h.memo.join(u'\n').contains(QStringLiteral("bytes again after the reconnection")), c.toldAgain) << c.name;
  }
}

}  // namespace
