// The ZID message dispatcher: cutting the input buffer into lines, the four fields of a line, the
// protocol answers, the routing of JSON members to their decoders and the path trace.

#include <QMetaObject>
#include <QThread>
#include <optional>

#include "feeds/ZidClient.h"
#include "feeds/ZidDecoders.h"
#include "model/DerivedOrders.h"
#include "model/Session.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "utils/JsonParser.h"
#include "utils/TimeText.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The bound of the thread cutter: a short complete line waits until the buffer holds more.
constexpr qsizetype kThreadMinBuffered = 10;

// The session decoders' tables are written in one transaction per cutter pass.
void BeginPass(std::optional<SqliteTransaction>& transaction) {
  if (SessionDb().TnSDatabase && SessionDb().TnSDatabase->IsOpen() && !SessionDb().TnSDatabase->InTransaction())
    transaction.emplace(*SessionDb().TnSDatabase);
}

QString What(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
  return QString::fromUtf8(error.what());
}

// One top-level member the dispatcher knows: its name, the box that enables it, its decoder and
// the text of its error line.
struct TopRoute {
  const char* member;
  bool ZidOptions::*box;
  const char* decoder;  // empty: the timing router of the client itself
  const char* errorText;
};

constexpr TopRoute kTopRoutes[] = {
    {"timing", &ZidOptions::ckTiming, "", "ERROR processtiming:"},
    {"weather", &ZidOptions::ckWeather, "ProcessWeather", "ERROR processweather:"},
    {"raceControl", &ZidOptions::ckRaceControl, "ProcessRaceControl", "ERROR processraceControl:"},
    {"gps", &ZidOptions::ckGPS, "ProcessGps", "ERROR gps:"},
    {"rgps", &ZidOptions::ckRGPS, "ProcessRGps", "ERROR rgps:"},
};

}  // namespace

// Lines cut by the worker, with the Data of JSON lines already parsed; dispatched in order on the
// client's thread.
struct ZidParsedBatch {
  struct Line {
    QByteArray text;
    JsonPtr parsed;
  };
  std::vector<Line> lines;
};

void ZidDecoderTable::Call(const QString& name, ZidClient& client, const TJson& value) const {
  const auto it = decoders_.find(name);
  if (it == decoders_.end() || !it->second) throw EJsonError(QStringLiteral("No decoder ") + name);
  it->second(client, value);
}

ZidDecoderTable DefaultZidDecoders() {
  ZidDecoderTable table;
  table.Set(QStringLiteral("ProcessSession"), &ProcessSession);
  table.Set(QStringLiteral("ProcessAnalysis"), &ProcessAnalysis);
  table.Set(QStringLiteral("ProcessLiveEvents"), &ProcessLiveEvents);
  table.Set(QStringLiteral("ProcessWeather"), &ProcessWeather);
  table.Set(QStringLiteral("ProcessRaceControl"), &ProcessRaceControl);
  table.Set(QStringLiteral("ProcessGps"), &ProcessGps);
  table.Set(QStringLiteral("ProcessRGps"), &ProcessRGps);
  return table;
}

void ZidClient::WriteError(const QString& line) {
  ++ErrorLines;
  ErrorFile.WriteBoundedLine(line);
}

void ZidClient::WriteOutput(const QString& line) { OutputFile.WriteBoundedLine(line); }

void ZidClient::AddMemo(const QString& line) { emit MemoLine(line); }

// ---- Cutters ----

void ZidClient::PassStarted() {
  if (passDepth_++ == 0 && Steps.Started) Steps.Started();
}

void ZidClient::PassEnded() {
  if (--passDepth_ != 0 || !Steps.Ended) return;
  try {
    Steps.Ended();
  } catch (const std::exception& error) {
    WriteError(QStringLiteral("ERROR at the end of a pass:") + What(error));
  }
}

void ZidClient::StartNamedSession() {
  if (Steps.NewSession) Steps.NewSession();
}

void ZidClient::tmrProcessZIDTimer() {
  if (processPassRunning_) return;
  // The timer runs while ZID is off too: a pass with no line would still wake the drain's listeners
  // and make the next results-feed drain rank the whole field again.
  if (!inputstream.HasLine()) return;
  processPassRunning_ = true;
  tmrProcessZID.stop();
  PassStarted();
  {
    std::optional<SqliteTransaction> transaction;
    if (!Steps.HoldsWrites) BeginPass(transaction);
    // As in the results feed's drain: section ranks are worked out once, after the pass.
    DerivedOrdersDeferral deferral(*session_);
    QByteArray line;
    while (inputstream.TakeLine(&line)) {
      try {
        ProcessZIDMessage(line, false);
      } catch (const std::exception& error) {
        // A bad line is logged and the next one is cut.
        WriteError(QStringLiteral("ERROR ProcessZIDMessage:") + What(error) + QStringLiteral(" - ") +
                   QString::fromUtf8(line.left(200)));
      }
    }
    if (transaction) transaction->Commit();
  }
  PassEnded();
  processPassRunning_ = false;
  StartTimer(tmrProcessZID, kProcessInterval);
}

void ZidClient::StartProcessingThread() {
  if (processZIDThread && processZIDThread->isRunning()) return;
  if (processZIDThread) {
    processZIDThread->wait();
    delete processZIDThread;
    processZIDThread = nullptr;
  }
  threadStop_ = false;
  // The worker only cuts and parses; the decoders change the model, so they run here, in order.
  processZIDThread = QThread::create([this] {
    auto batch = std::make_shared<ZidParsedBatch>();
    QByteArray line;
    while (!threadStop_ && inputstream.TakeLine(&line, kThreadMinBuffered)) {
      ZidParsedBatch::Line item{line, nullptr};
      if (line.startsWith("JSON:")) {
        try {
          TJsonParser parser;
          item.parsed = parser.ParseUtf8(SplitZidLine(line).Data);
        } catch (const std::exception&) {
          // Dispatching parses again and logs the error.
        }
      }
      batch->lines.push_back(std::move(item));
    }
    if (batch->lines.empty()) return;
    QMetaObject::invokeMethod(
        this, [this, batch] { DispatchBatch(batch); }, Qt::QueuedConnection);
  });
  processZIDThread->setObjectName(QStringLiteral("ZIDThread"));
  processZIDThread->start();
}

void ZidClient::StopProcessingThread() {
  if (!processZIDThread) return;
  threadStop_ = true;
  processZIDThread->wait();
  delete processZIDThread;
  processZIDThread = nullptr;
}

void ZidClient::DispatchBatch(const std::shared_ptr<ZidParsedBatch>& batch) {
  PassStarted();
  {
    std::optional<SqliteTransaction> transaction;
    if (!Steps.HoldsWrites) BeginPass(transaction);
    DerivedOrdersDeferral deferral(*session_);
    for (auto& item : batch->lines) {
      try {
        ProcessZIDMessage(item.text, true, std::move(item.parsed));
      } catch (const std::exception& error) {
        WriteError(QStringLiteral("ERROR ProcessZIDMessage:") + What(error) + QStringLiteral(" - ") +
                   QString::fromUtf8(item.text.left(200)));
      }
    }
    if (transaction) transaction->Commit();
  }
  PassEnded();
}

// ---- One line ----

void ZidClient::ProcessZIDMessage(const QByteArray& line, bool fromThread, JsonPtr parsed) {
  const TDateTime start = NowTime();
  ZIDStartParsingTime = start;
  // Whatever happens to this line, the next one starts with a clean slate.
  struct Done {
    ZidClient& client;
    ~Done() {
      client.LimitResult();
      client.ZIDStartParsingTime = 0;
      client.currentData_.clear();
      client.fromThread_ = false;
    }
  } done{*this};

  // A line may change any car: the next crossing prepares the whole field for its ranking.
  ForgetPreparedField(*session_);
  const TZidMessage message = SplitZidLine(line);
  currentData_ = message.Data;
  fromThread_ = fromThread;
  const QString& command = message.CommandID;
  const QString echo = message.EchoText();

  if (command == QLatin1String("JSON")) {
    ZIDStatus = QStringLiteral("Receiving Data");
    if (options_.ckProcessZID) {
      // A line outside a pass (a test's, a relay's) is a pass of its own.
      PassStarted();
      struct Pass {
        ZidClient& client;
        ~Pass() { client.PassEnded(); }
      } pass{*this};
      RouteJson(message, std::move(parsed));
      if (Steps.MessageDone) Steps.MessageDone();
    }
  } else if (command == QLatin1String("LOGIN")) {
    awaitingLogin_ = false;
    ZIDStatus = QStringLiteral("Logged In");
    ZIDResult += echo + kCrLf;
    LoginAnswer(message);
  } else if (command == QLatin1String("JOIN")) {
    ZIDResult += echo + kCrLf;
    WriteOutput(echo);
  } else if (command == QLatin1String("CMD")) {
    ZIDResult += echo + kCrLf;
  } else if (command == QLatin1String("ERROR")) {
    ZIDStatus = QStringLiteral("ERROR");
    ZIDResult += echo + kCrLf;
    WriteOutput(QStringLiteral("ERROR: ") + echo);
    if (awaitingLogin_) {
      // The answer to the login: the connection has nothing more to give, and staying on it made a
      // refused login look like a quiet feed.
      awaitingLogin_ = false;
      loginRefusal_ = QStringLiteral("The ZID server refused the login: ") + echo;
      AddMemo(QStringLiteral("*** ") + loginRefusal_);
      WriteError(loginRefusal_);
      UntickZID();
    }
  } else if (command == QLatin1String("ACK")) {
    ZIDStatus = QStringLiteral("ACK");
    if (options_.ckDisplayLog) ZIDResult += echo + kCrLf;
    WriteOutput(echo);
  } else if (command == QLatin1String("LEAVE")) {
    ZIDResult += echo + kCrLf;
    WriteOutput(echo);
  } else if (command.contains(QLatin1String(" ZID "))) {
    ZIDResult += echo + kCrLf;
  } else if (!command.isEmpty()) {
    ZIDResult += QStringLiteral("UNKNOWN message type: ") + echo + kCrLf;
    WriteOutput(QStringLiteral("*** UNKNOWN message type: ") + echo);
  }

  const double seconds = (NowTime() - start) * 86400.0;
  if (seconds > 1.0)
    ZIDResult += message.CommandID + u':' + message.MessageID + u':' + message.Channel + u':' +
                 QString::fromUtf8(message.Data.left(50)) + QStringLiteral("... - took ") +
                 SecondsToTimeText(true, 3, seconds) + QStringLiteral(" s.") + kCrLf;
  ++proccount;
}

void ZidClient::LoginAnswer(const TZidMessage& message) {
  TJsonParser parser;
  const JsonPtr answer = parser.ParseUtf8(message.Data);  // a bad answer raises: the line is not counted
  if (!answer->IsObject()) return;
  const auto& object = static_cast<const TJsonObject&>(*answer);
  if (const TJson* name = object.GetMember(QStringLiteral("name")); name && name->IsString())
    ProtocolName = name->AsString();
  if (const TJson* rate = object.GetMember(QStringLiteral("pingRate")); rate && rate->IsNumber()) {
    // 0 would stop the pings and the reconnect clock, a huge rate would overflow: keep the interval.
    const double seconds = rate->AsNumber();
    if (seconds >= 1.0 && seconds <= 3600.0) {
      options_.PingInterval = static_cast<int32_t>(Trunc(seconds * 1000.0));
      StartTimer(tmrPing, options_.PingInterval);
    } else {
      const QString text = QStringLiteral("pingRate out of range (1 to 3600 s): ") + ZidText(*rate) +
                           QStringLiteral("; the ping interval stays ") + QString::number(options_.PingInterval) +
                           QStringLiteral(" ms");
      ZIDResult += text + kCrLf;
      WriteOutput(text);
    }
  }
  if (options_.ckTiming) toggleTiming();
  if (options_.ckWeather) toggleWeather();
  if (options_.ckRaceControl) toggleRaceControl();
  if (options_.ckGPS) togglegps();
  if (options_.ckRGPS) toggleRGPS();
  if (options_.cktelemEvent) toggleTelemEvent();
}

void ZidClient::RouteJson(const TZidMessage& message, JsonPtr parsed) {
  if (!parsed) {
    try {
      TJsonParser parser;
      parsed = parser.ParseUtf8(message.Data);
    } catch (const EJsonError&) {
      WriteError(QStringLiteral("ERROR ParseUtf8:") + QString::fromUtf8(message.Data));
      return;
    }
  }
  if (!parsed->IsObject()) return;
  const auto& object = static_cast<const TJsonObject&>(*parsed);
  for (int32_t i = 0; i < object.MemberCount(); ++i) {
    const QString name = object.GetMemberName(i);
    if (!fromThread_ && options_.ckDisplayJSON) AddJsonNode(name, object);
    RouteMember(name, *object.GetMemberValue(i));
  }
}

void ZidClient::RouteMember(const QString& name, const TJson& value) {
  for (const TopRoute& route : kTopRoutes) {
    if (name != QLatin1String(route.member)) continue;
    if (!(options_.*route.box)) return;
    try {
      if (route.decoder[0] == 0)
        ProcessTiming(value);
      else
        decoders_.Call(QLatin1String(route.decoder), *this, value);
    } catch (const std::exception&) {
      WriteError(QLatin1String(route.errorText) + value.ToString(true, false, 2));
    }
    return;
  }
  WriteError(QStringLiteral("UNKNOW MEMBER:") + value.ToString(true, false, 2));
}

void ZidClient::ProcessTiming(const TJson& value) {
  if (!value.IsObject()) {
    WriteJsonPaths(QStringLiteral("*** unknown timingobject->"), value);
    return;
  }
  ZIDProcessingChannel = QStringLiteral("timing");
  timingTimestamp = NowTime();
  const auto& timing = static_cast<const TJsonObject&>(value);
  const auto guarded = [&](const char* member, const char* decoder, const char* errorText, bool needObject) {
    const TJson* item = timing.GetMember(QLatin1String(member));
    if (!item) return;
    try {
      if (needObject && !item->IsObject()) throw EJsonError(QStringLiteral("JSON object required"));
      decoders_.Call(QLatin1String(decoder), *this, *item);
    } catch (const std::exception&) {
      WriteError(QLatin1String(errorText) + timing.ToString(true, false, 2));
    }
  };
  guarded("session", "ProcessSession", "ERROR processing timing.session:", false);
  guarded("analysis", "ProcessAnalysis", "ERROR processing timing.session:", true);
  if (const TJson* combined = timing.GetMember(QStringLiteral("combined")))
    WriteJsonPaths(QStringLiteral("combined."), *combined);
  if (options_.ckLiveEvents) guarded("liveEvents", "ProcessLiveEvents", "ERROR processing timing.liveEvents:", false);
  for (int32_t i = 0; i < timing.MemberCount(); ++i) {
    const QString name = timing.GetMemberName(i);
    if (name == QLatin1String("session") || name == QLatin1String("analysis") || name == QLatin1String("combined") ||
        name == QLatin1String("liveEvents"))
      continue;
    WriteJsonPaths(QStringLiteral("Unknown Object."), *timing.GetMemberValue(i));
  }
}

void ZidClient::WriteJsonPaths(const QString& prefix, const TJson& value) {
  const bool memo = !fromThread_ && options_.ckDisplayLog && options_.ckVerboseLog;
  if (value.IsObject()) {
    const auto& object = static_cast<const TJsonObject&>(value);
    for (int32_t i = 0; i < object.MemberCount(); ++i) {
      const QString path = prefix + u'.' + object.GetMemberName(i);
      WriteOutput(path);
      // The worker's lines trace only the top level: the deep walk is for the display.
      if (!fromThread_) {
        if (memo) AddMemo(path);
        WriteJsonPaths(path, *object.GetMemberValue(i));
      }
    }
  } else if (value.IsArray()) {
    if (fromThread_) return;
    const auto& array = static_cast<const TJsonArray&>(value);
    for (int32_t i = 0; i < array.GetElementCount(); ++i) WriteJsonPaths(prefix + u'^', *array.GetElement(i));
  } else {
    const QString line = QStringLiteral("->\"") + ZidRawText(value) + u'"';
    WriteOutput(line);
    if (memo) AddMemo(line);
  }
}

void ZidClient::AddJsonNode(const QString& caption, const TJson& value) {
  emit JsonNodeAdded(ZidJsonNode(caption, value));
}
