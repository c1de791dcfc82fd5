#pragma once

// The ZID V2 client without its window: the TLS (or plain TCP) connection to the timing provider's
// data server, login, channel subscriptions, pings and reconnection, the four logs, the input
// buffer and its cutters, the message dispatcher, the ZID relay and the replay of recorded streams.
// The session host owns it (SessionHost::Zid) in both programs; the window binds its controls to
// ZidOptions and to the signals below. Its laps and crossings go into the session's change record
// with their car, as the results feed's do. It lives on the GUI (model) thread.

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "feeds/ZidInputStream.h"
#include "feeds/ZidLogs.h"
#include "feeds/ZidMessage.h"
#include "platform/DateTime.h"
#include "utils/Colours.h"
#include "utils/JsonValue.h"

class QSslCertificate;
class QSslConfiguration;
class QSslError;
class QSslSocket;
class QThread;
struct Session;
class SessionUi;
class ZidClient;
class ZidRelayServer;
class ZidRelayClient;
struct ZidParsedBatch;

// The values of the window's boxes and edits, named after their controls, with their defaults.
struct ZidOptions {
  bool ckZID = false;          // "ZID": the connection is wanted
  QString cbxZIDServer;        // server host (no default host)
  QStringList ServerHistory;   // the server box's items, newest first
  QStringList CommandHistory;  // the command box's items, newest first
  QString edtZIDPort = QStringLiteral("11001");
  bool ckSSL = true;  // "SSL"; unticked is plain TCP
  QString edtUserName = QStringLiteral("username");
  QString edtPassword = QStringLiteral("password");
  bool ckTiming = true;              // "Timing"
  bool ckTimingPitInOut = true;      // "Pit In/Out"
  bool ckTimingStints = true;        // "Stints"
  bool ckLiveEvents = true;          // "Live Events"
  bool ckTimingLoops = true;         // "TimingLoops"
  bool ckWeather = true;             // "Weather"
  bool ckRaceControl = true;         // "Teskaro"
  bool cktelemEvent = true;          // "telem"
  bool ckGPS = true;                 // "GPS"
  bool ckRGPS = true;                // "RGPS"
  bool ckProcessZID = true;          // "Process ZID"
  bool ckZIDThread = false;          // "Thread"
  bool ckZIDPriority = false;        // "ZID Priority"
  bool ckIgnoreClassColors = false;  // "Ignore Class Colors"
  bool ckUseLightColors = false;     // "Light Class Colors"
  bool ckZIDRelayServer = false;     // "Relay"
  QString edtZIDRelayServerPort = QStringLiteral("11001");
  QString RelayServerAddress = QStringLiteral("0.0.0.0");  // every address; tests take 127.0.0.1
  bool ckDisplayLog = true;                                // "Display Log"
  bool ckVerboseLog = false;                               // "Verbose"
  bool ckDisplayJSON = false;                              // "Display JSON"
  int32_t PingInterval = 10000;                            // tmrPing's interval in ms (the settings keep the last one)
  QString RelayClientAddr;                                 // [ZIDRelayClient] Addr (no default host)
  QString RelayClientPort = QStringLiteral("11000");       // [ZIDRelayClient] Port
  bool StatsPageShowing = false;                           // the "Stats" page is the one showing
  // [ZID] CertificatePin: the SHA-256 fingerprint of a timing server's own certificate that is
  // trusted although the system's certificate store does not vouch for it; empty: none.
  QString CertificatePin;
};

// A race control message for the main window's announcements.
struct TRCMessage {
  QString rcmessage;
  TDateTime timestamp = 0;
  TColor clBackground = 0;
  TColor clForeground = 0;
  int32_t blinktime = 0;
  TDateTime showtime = 0;
  TDateTime hideTime = 0;
  QString Group;
  int32_t line = 0;
  int32_t ID = 0;
};

// A decoder of one JSON member: the client, the member's value.
using ZidDecoder = std::function<void(ZidClient&, const TJson&)>;

// The decoders by routine name ("ProcessSession", "ProcessAnalysis", "ProcessLiveEvents",
// "ProcessWeather", "ProcessRaceControl", "ProcessGps", "ProcessRGps"). The routing calls them by
// name; a test or a later decoder replaces one with Set.
class ZidDecoderTable {
 public:
  void Set(const QString& name, ZidDecoder decoder) { decoders_[name] = std::move(decoder); }
  // Raises EJsonError when no decoder of that name is registered.
  void Call(const QString& name, ZidClient& client, const TJson& value) const;
  bool Has(const QString& name) const { return decoders_.count(name) > 0; }

 private:
  std::map<QString, ZidDecoder> decoders_;
};

// Every decoder of ZidDecoders.h under its name.
ZidDecoderTable DefaultZidDecoders();

// The TLS settings of the connection: the peer is verified against the system's certificate store
// (a pinned certificate is let through by the client), TLS 1.2 or later (the platform refuses
// older), no anonymous suites, strongest first, the three TLS 1.3 suites, groups P-256, X25519,
// P-384, P-521.
QSslConfiguration ZidTlsConfiguration();

// A certificate's SHA-256 fingerprint as "AB:CD:..." (empty for none), and whether two
// fingerprints name the same certificate (case, blanks and colons aside).
QString ZidCertificateFingerprint(const QSslCertificate& certificate);
bool SameFingerprint(const QString& a, const QString& b);
// Why a certificate of the chain is too weak to carry a password (a short key, an MD5 or SHA-1
// signature); empty when none is.
QString WeakCertificateReason(const QList<QSslCertificate>& chain);
// A fingerprint the user typed, as "AB:CD:..." when it holds exactly the 32 bytes of a SHA-256
// digest in hexadecimal (case, blanks and colons aside); empty otherwise.
QString NormalizedFingerprint(const QString& text);

// A channel box's colour by the age of its data: older than 30 s red, older than 5 s yellow, else lime.
TColor ZidChannelColor(double ageSeconds);

// Makes a settings file that holds the ZID password readable and writable by its owner only.
void RestrictToOwner(const QString& fileName);

// The padded status word of a socket state (QAbstractSocket::SocketState).
QString ZidStateWord(int socketState);

class ZidClient : public QObject {
  Q_OBJECT

 public:
  static constexpr int32_t kProcessInterval = 100;
  static constexpr int32_t kHealthInterval = 1000;
  static constexpr int32_t kReplayStepLines = 500;  // the most lines one replay step dispatches

  ZidClient(Session& session, SessionUi& ui, QObject* parent = nullptr);
  ~ZidClient() override;

  // The session the decoders fill: the one the client was made for, unless set. Each
  // line, drain pass, replay step and clearing works on it.
  Session& TheSession() const { return *session_; }
  void SetSession(Session& session) { session_ = &session; }

  // A batch of messages under way (ZidCrossingBatch, nested) and the cars whose crossing waits for
  // its end (-1: a crossing without its car): each client's own, so that one client's batch never
  // holds back another's crossings.
  int32_t CrossingBatchDepth = 0;
  std::vector<int32_t> CrossingsHeldBack;
  // The crossings announced into the change record so far.
  int64_t CrossingsAnnounced = 0;
  // The track messages laid out so far (ProcessTrack).
  int64_t TracksLaidOut = 0;

  // What runs around every pass over the received or replayed lines (the timer's, the worker's
  // batch, a replay step), as around a drain of the results feed: the session host's steps.
  struct PassSteps {
    std::function<void()> Started;
    std::function<void()> Ended;
    // After each JSON line's decoders, as after a record of the results feed.
    std::function<void()> MessageDone;
    // A line's session info names another session than the one followed: the host starts it (the
    // model cleared, as a new run of the results feed clears it). False when it kept the session.
    std::function<bool()> NewSession;
    // The steps hold the pass's database writes: the client opens no transaction of its own.
    bool HoldsWrites = false;
  };
  PassSteps Steps;

  // The session info of the line being dispatched names another session (ProcessSessionInfo): the
  // host's new session. The caches stay as they are until the client empties them (Refresh). A line
  // outside any pass is a pass of its own.
  void StartNamedSession();

  ZidOptions& Options() { return options_; }
  const ZidOptions& Options() const { return options_; }
  // "Now" for every time stamp and duration of the client; the computer's local clock by default.
  void SetClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }
  TDateTime NowTime() const { return clock_(); }
  ZidDecoderTable& Decoders() { return decoders_; }
  // Tests run the timers' handlers themselves: the timers get their intervals but are not started.
  bool ManualTimers = false;

  // ---- Connection ----
  void toggleZID();  // the "ZID" box was clicked (Options().ckZID holds its new state)
  void Login();      // "Login" and the automatic logins
  void ResetZID();   // "Reset": drop and rebuild the socket, close the logs
  void SendCommand(const QString& line);
  void btnSendClick(const QString& text);  // a typed protocol line
  // Enter in the command box: the text joins the history at the top (when new), then Send.
  void CommandEntered(const QString& text);
  // Ctrl+Delete in the command box: the text leaves the history.
  void RemoveCommand(const QString& text);
  // Ctrl+Delete in the server box: the server leaves the history and the first one left is chosen;
  // a server not in the history says so in the caption.
  void RemoveServer(const QString& server);
  void RefreshZID(bool fromButton);  // "Refresh"; the button asks "Clear data?" first
  void ClearTrack();                 // popup "Clear Track"
  bool SocketConnected() const;
  bool SocketClosed() const;
  int SessionProtocol() const;  // QSsl::SslProtocol of the open TLS connection
  // Why the last TLS connection was refused (its certificate not trusted); empty when it was not.
  const QString& CertificateRefusal() const { return certificateRefusal_; }
  // Why the server refused the last login (its ERROR answer); empty when it did not.
  const QString& LoginRefusal() const { return loginRefusal_; }
  // A connection was open (and, with TLS, its certificate trusted) at some time.
  bool WasConnected() const { return wasConnected_; }

  // ---- Channel toggles (each sends its subscription lines) ----
  void toggleTiming();
  void toggleWeather();
  void toggleRaceControl();
  void togglegps();
  void toggleRGPS();
  void toggleTelemEvent();
  // "Process ZID" and "Thread": either click starts the health timer when it is off.
  void toggleProcessZID();

  // ---- Timers (the QTimers call them; tests call them directly) ----
  void tmrHealthTimer();
  void tmrPingTimer();
  void tmrProcessZIDTimer();
  void EnableHealthTimer(bool on);
  // Moves the waiting protocol answers (ZIDResult) into the memo, as every health tick does.
  void FlushResult();
  QTimer& PingTimer() { return tmrPing; }
  QTimer& ProcessTimer() { return tmrProcessZID; }
  QTimer& HealthTimer() { return tmrHealth; }

  // The socket's data handler: one received chunk.
  void ReceiveChunk(const QByteArray& chunk);

  // ---- Dispatch ----
  // One line without its CR LF. parsed: the Data of a JSON line already parsed by the worker.
  void ProcessZIDMessage(const QByteArray& line, bool fromThread, JsonPtr parsed = nullptr);
  void ProcessTiming(const TJson& value);
  void WriteJsonPaths(const QString& prefix, const TJson& value);
  void AddJsonNode(const QString& caption, const TJson& value);
  // The line being dispatched (its Data) and whether the worker cut it; for the decoders.
  const QByteArray& CurrentData() const { return currentData_; }
  bool FromThread() const { return fromThread_; }
  void WriteError(const QString& line);
  void WriteOutput(const QString& line);
  void AddMemo(const QString& line);
  // Keeps ZIDResult within kZidMaxResultChars (after every line dispatched).
  void LimitResult();

  // ---- Relay ----
  void toggleZIDRelayServer();                      // the "Relay" box was clicked
  void ZIDRelayDataAvailable(const QString& text);  // one command from a relay peer
  ZidRelayServer* RelayServer() const { return ZIDRelayServer; }
  ZidRelayClient* RelayClient() const { return ZIDRelayClient; }
  // The non-empty caches as "JSON:0::" lines, in their order.
  QList<QByteArray> CacheLines() const;

  // ---- Replay ----
  void Replay();  // a click on the replay button
  // Starts replaying fileName (the file step of the first click); false when it cannot be read.
  bool StartReplay(const QString& fileName);
  void ReplayAbortRequest();  // the right button on it: "Abort Replay?"
  // Dispatches up to maxLines replayed lines; the replay timer calls it.
  void ReplayStep(int32_t maxLines);
  const QString& ReplayCaption() const { return replayCaption_; }
  bool ReplayRunning() const { return replayCaption_.toUpper() != QLatin1String("REPLAY"); }

  // ---- Settings ----
  // [ZIDRelayClient] Addr and Port.
  void LoadSettings(const QString& iniFileName);
  void SaveSettings(const QString& iniFileName);

  // ---- Logs ----
  bool OpenLogs();  // error, output, raw, activity (captions on failure); false when one failed
  void CloseLogs();
  bool ReopenRawLog();
  ZidLogFile Logfile;
  ZidLogFile ErrorFile;
  ZidLogFile ActivityLog;
  ZidLogFile OutputFile;

  // ---- State (the names of the window they came from) ----
  int32_t messagecount = 0;
  int32_t incount = 0;
  int32_t proccount = 0;
  QString ProtocolName;
  TDateTime ZIDTimestamp = 0;
  TDateTime timingTimestamp = 0;
  TDateTime weatherTimestamp = 0;
  TDateTime raceControlTimestamp = 0;
  TDateTime gpsTimestamp = 0;
  TDateTime rgpsTimestamp = 0;
  TDateTime telemEventTimestamp = 0;
  TDateTime liveEventsTimestamp = 0;
  TDateTime timingPitInOutTimestamp = 0;
  TDateTime timingStintsTimestamp = 0;
  TDateTime ZIDStartParsingTime = 0;
  QString ZIDProcessingChannel;
  ZidInputStream inputstream;
  QString ZIDStatus;
  QString ZIDResult;
  // Protocol answers wait in ZIDResult for the next health tick, up to this many characters: a server
  // that floods answers ("CMD:" lines) would otherwise grow it without bound. The older half is let
  // go, counted and told.
  static constexpr qsizetype kZidMaxResultChars = qsizetype(256) << 10;
  int64_t ResultLinesDropped = 0;
  bool NewEntryList = false;
  QByteArray trackcache, sessioncache, classescache, entrycache, flagscache, timingcache, standingscache;
  QByteArray stintscache, Pitscache;
  int64_t DroppedInputBytes = 0;
  // The most an hourly raw log holds (kZidMaxRawLogBytes; tests set less), and the bytes received
  // past it, not logged.
  qint64 RawLogLimit = kZidMaxRawLogBytes;
  int64_t RawLogBytesDropped = 0;
  int64_t ErrorLines = 0;  // lines written to the error log

 signals:
  void MemoLine(const QString& line);
  void CaptionChanged(const QString& caption);
  void StatusPanel(int panel, const QString& text);
  void OptionsChanged();                      // the client changed a box (ckZID, ckZIDRelayServer, history)
  void RelayCaption(const QString& caption);  // "Relay" or "Relay (n)"
  void ChannelColor(const QString& box, TColor color);
  void StatsText(const QString& text);
  void JsonNodeAdded(const ZidTreeNode& node);
  void ReplayCaptionChanged(const QString& caption);
  void ReplayProgress(const QString& text);
  void LineSent(const QByteArray& line);  // every line written to the socket, with its CR LF
  void Disconnected();                    // an open connection closed
  void FOnNewMessage(const TRCMessage& message);
  void SaveEntryListRequested();
  // The client is going (its session host with it): a window that shows it lets go of it now.
  void Closing();

 private:
  int64_t resultDropped_ = 0;       // answers let go since the last health tick
  qsizetype droppedLineBytes_ = 0;  // of the line being dropped
  void TellDroppedLine(qsizetype bytes, bool started);
  // A server that sends its stream again after a reconnection (from its start): the bytes already
  // in the raw log are not logged again. The stream logged last starts at repeatStart_ of repeatLog_.
  QString repeatLog_;
  qint64 repeatStart_ = 0;
  qint64 repeatEnd_ = 0;
  bool repeatExtended_ = false;  // a reconnection went on past that stream: it stays the one compared
  qint64 repeatMatched_ = 0;     // bytes of this connection equal to that stream so far
  bool repeating_ = false;
  void CheckForRepeat();
  QByteArray LogOnce(const QByteArray& chunk);
  void EndRepeat();
  void CreateSocket();
  void ConnectSocket();
  void OnSocketState(int state);
  void OnSocketConnected();
  void OnSocketError(int error);
  void OnSslErrors(const QList<QSslError>& errors);
  void OnReadyRead();
  void SendLoginLine();
  void WriteSocket(const QByteArray& bytes);
  void Activity(const QString& text);
  void SetStatusPanels();
  QString TimeText(const char16_t* pattern) const;
  double SecondsSince(TDateTime then) const;
  void UntickZID();
  void RouteJson(const TZidMessage& message, JsonPtr parsed);
  void LoginAnswer(const TZidMessage& message);
  void RouteMember(const QString& name, const TJson& value);
  void ResubscribeSession(const QString& channel, int32_t leaveId, int32_t joinId, QByteArray* cache);
  void ClearTrackForRefresh();
  void StartProcessingThread();
  void StopProcessingThread();
  void DispatchBatch(const std::shared_ptr<ZidParsedBatch>& batch);
  void StartTimer(QTimer& timer, int32_t interval);
  // A pass over lines begins and ends with the host's steps; a pass inside a pass is the outer one's.
  void PassStarted();
  void PassEnded();
  int32_t passDepth_ = 0;
  void SetReplayCaption(const QString& caption);
  void EndReplay();

  SessionUi& ui_;
  Session* session_;
  ZidOptions options_;
  std::function<TDateTime()> clock_;
  ZidDecoderTable decoders_;
  QSslSocket* sslSocket = nullptr;
  QTimer tmrHealth;
  QTimer tmrPing;
  QTimer tmrProcessZID;
  QTimer replayTimer_;
  bool processPassRunning_ = false;
  QThread* processZIDThread = nullptr;
  std::atomic<bool> threadStop_{false};
  ZidRelayServer* ZIDRelayServer = nullptr;
  ZidRelayClient* ZIDRelayClient = nullptr;
  QByteArray currentData_;
  bool fromThread_ = false;
  QString replayCaption_ = QStringLiteral("Replay");
  QFile ReplayFile;
  // One buffer for every replayed line: asking the file for a line of at most n bytes allocates n
  // bytes per line.
  QByteArray replayLineBuffer_;
  bool tlsConnected_ = false;
  bool connectionOpen_ = false;
  QString certificateRefusal_;
  QString loginRefusal_;
  bool awaitingLogin_ = false;
  bool wasConnected_ = false;
};
