/*
 * Talks to LibreOffice Calc through a helper process, a Python script that takes one JSON object
 * per line on its input and answers each with one line. Requests go through Request, which starts
 * the helper when none runs, waits for the answer and turns a failed one into an ECalcError whose
 * kind tells the caller what went wrong. Connect must succeed before the link counts as connected,
 * and ending the helper or losing the office clears that state. Bridges with equal options are
 * shared, so their users work through one helper.
 */
#include "export/core/CalcBridge.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <map>

#include "export/core/CalcBridgeScript.h"

namespace {

QString Environment(const char* name) { return qEnvironmentVariable(name).trimmed(); }

// The order decides when an answer carries several flags: missing wins over lost, lost over
// closed. An absent flag reads as false, so a plain failure comes out as Refused.
ECalcError::Kind KindOf(const QJsonObject& answer) {
  if (answer.value(QStringLiteral("missing")).toBool()) return ECalcError::Kind::Missing;
  if (answer.value(QStringLiteral("lost")).toBool()) return ECalcError::Kind::Lost;
  if (answer.value(QStringLiteral("closed")).toBool()) return ECalcError::Kind::Closed;
  return ECalcError::Kind::Refused;
}

}  // namespace

// An unset or blank accept string or program leaves the default in place, while profile and python
// become empty. Headless is chosen only when neither an X11 nor a Wayland display is named.
CalcLinkOptions CalcLinkOptions::FromEnvironment() {
  CalcLinkOptions options;
  if (const QString accept = Environment("TESKARO_CALC_ACCEPT"); !accept.isEmpty()) options.accept = accept;
  if (const QString program = Environment("TESKARO_SOFFICE"); !program.isEmpty()) options.program = program;
  options.profile = Environment("TESKARO_CALC_PROFILE");
  options.python = Environment("TESKARO_CALC_PYTHON");
  options.headless = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  return options;
}

CalcBridge::CalcBridge(CalcLinkOptions options) : options_(std::move(options)) {}

CalcBridge::~CalcBridge() { EndHelper(); }

// The list holds weak pointers, so it keeps no helper alive: the last owner's release destroys the
// bridge and ends its process. Expired entries met before a match are dropped on the way.
std::shared_ptr<CalcBridge> CalcBridge::Shared(const CalcLinkOptions& options) {
  static std::vector<std::weak_ptr<CalcBridge>> links;
  for (auto it = links.begin(); it != links.end();) {
    if (std::shared_ptr<CalcBridge> link = it->lock()) {
      if (link->Options() == options) return link;
      ++it;
    } else {
      it = links.erase(it);
    }
  }
  auto link = std::make_shared<CalcBridge>(options);
  links.push_back(link);
  return link;
}

bool CalcBridge::HelperRuns() const { return helper_ && helper_->state() == QProcess::Running; }

void CalcBridge::StartHelper() {
  QString python = options_.python;
  // python3-uno belongs to the system's Python, whatever python3 comes first on the path.
  if (python.isEmpty())
    python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                   : QStringLiteral("python3");
  helper_ = std::make_unique<QProcess>();
  helper_->setProcessChannelMode(QProcess::SeparateChannels);
  helper_->setStandardErrorFile(QProcess::nullDevice());
  // Python's -u leaves its output unbuffered, so an answer line is not held back in the helper
  // while Request waits for it.
  helper_->start(python, {QStringLiteral("-u"), QStringLiteral("-c"), QString::fromUtf8(kCalcBridgeScript)});
  buffer_.clear();
  if (!helper_->waitForStarted(30'000)) {
    const QString why = helper_->errorString();
    helper_.reset();
    throw ECalcError(QStringLiteral("LibreOffice Calc cannot be reached: ") + python +
                         QStringLiteral(" does not start (") + why + u')',
                     ECalcError::Kind::Missing);
  }
  // The helper's first line says whether LibreOffice's bridge loaded.
  const QJsonObject hello = Request(QJsonObject{}, 60'000);
  Q_UNUSED(hello);
}

void CalcBridge::EndHelper() {
  connected_ = false;
  buffer_.clear();  // a half answer of the ended helper is no start of the next one's
  if (!helper_) return;
  // Closing the input gives the helper up to 3 s to end by itself before it is killed.
  helper_->closeWriteChannel();
  if (!helper_->waitForFinished(3'000)) {
    helper_->kill();
    helper_->waitForFinished(3'000);
  }
  helper_.reset();
}

namespace {
constexpr qsizetype kMostAnswerBytes = 64 * 1024 * 1024;
}  // namespace

// An empty request stands for the greeting: nothing is written, and only the helper's first line
// is read. This also keeps StartHelper, which calls here, from starting another helper.
QJsonObject CalcBridge::Request(QJsonObject request, int timeoutMs) {
  const bool hello = request.isEmpty();
  if (!hello) {
    if (!helper_ || helper_->state() != QProcess::Running) {
      EndHelper();
      StartHelper();
    }
    helper_->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
  }
  QElapsedTimer clock;
  clock.start();
  qsizetype end = buffer_.indexOf('\n');
  while (end < 0) {
    const qint64 left = timeoutMs - clock.elapsed();
    if (helper_->state() != QProcess::Running || left <= 0) {
      const bool stopped = helper_->state() != QProcess::Running;
      EndHelper();
      throw ECalcError(stopped ? QStringLiteral("the link to LibreOffice Calc stopped")
                               : QStringLiteral("LibreOffice Calc did not answer within %1 s").arg(timeoutMs / 1000),
                       ECalcError::Kind::Lost);
    }
    // Waiting in slices of at most 1 s lets the loop notice a stopped helper long before a long
    // timeout runs out.
    helper_->waitForReadyRead(int(std::min<qint64>(left, 1000)));
    buffer_ += helper_->readAllStandardOutput();
    end = buffer_.indexOf('\n');
    // An answer is one line of a few cells' values; one that grows past any of them is no answer.
    if (end < 0 && buffer_.size() > kMostAnswerBytes) {
      EndHelper();
      throw ECalcError(QStringLiteral("the link to LibreOffice Calc answered nonsense"), ECalcError::Kind::Lost);
    }
  }
  const QByteArray line = buffer_.left(end);
  // Bytes after the newline stay in the buffer for the next call.
  buffer_.remove(0, end + 1);
  QJsonParseError problem{};
  const QJsonDocument document = QJsonDocument::fromJson(line, &problem);
  if (!document.isObject()) {
    EndHelper();
    throw ECalcError(QStringLiteral("the link to LibreOffice Calc answered nonsense"), ECalcError::Kind::Lost);
  }
  const QJsonObject answer = document.object();
  if (!answer.value(QStringLiteral("ok")).toBool()) {
    const ECalcError::Kind kind = KindOf(answer);
    // The helper itself keeps running after a lost office, so a later Connect can use it again.
    if (kind == ECalcError::Kind::Lost) connected_ = false;
    if (hello) EndHelper();
    ECalcError error(answer.value(QStringLiteral("error")).toString(), kind);
    error.NoteOffice(answer.value(QStringLiteral("launched")).toInteger() > 0,
                     answer.value(QStringLiteral("office")).toInteger() > 0);
    throw error;
  }
  return answer;
}

void CalcBridge::Connect(double waitSeconds, double attemptSeconds, bool mayStart) {
  QJsonObject request{{QStringLiteral("op"), QStringLiteral("connect")},
                      {QStringLiteral("accept"), options_.accept},
                      {QStringLiteral("start"), options_.startWhenNone && mayStart},
                      {QStringLiteral("program"), options_.program},
                      {QStringLiteral("headless"), options_.headless},
                      {QStringLiteral("profile"), options_.profile},
                      {QStringLiteral("wait"), waitSeconds},
                      {QStringLiteral("resolve"), attemptSeconds}};
  connected_ = false;
  // The helper bounds each attempt itself; the margin covers its last attempt and an office it
  // starts or ends.
  QJsonObject answer;
  try {
    // With a wait of 20 s and attempts of 5 s, the limit is 25,000 + 15,000 = 40,000 ms.
    answer = Request(request, int((waitSeconds + attemptSeconds) * 1000) + 15'000);
  } catch (const ECalcError& error) {
    // An office may have been launched although connecting failed, so the start is counted here
    // too.
    if (error.Launched()) ++officeStarts_;
    startedRuns_ = error.OfficeRuns();
    throw;
  }
  if (answer.value(QStringLiteral("launched")).toInteger() > 0) ++officeStarts_;
  startedRuns_ = false;
  connected_ = true;
  windows_ = answer.value(QStringLiteral("windows")).toBool(true);
}

void CalcBridge::StopStartedOffice() {
  // Without this check, Request would start a new helper just to send it the stop.
  if (!helper_ || helper_->state() != QProcess::Running) return;
  Request(QJsonObject{{QStringLiteral("op"), QStringLiteral("stop")}});
  connected_ = false;
}
