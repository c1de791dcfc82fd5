#include "export/core/WorkbookLink.h"

#include "export/core/XlsxWorkbook.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "export/core/CalcWorkbook.h"
#include "export/core/Workbook.h"
#include "export/core/XlsxWorkbook.h"

namespace {

QString Why(const std::exception& error) {
  const auto* known = dynamic_cast<const Exception*>(&error);
  return known ? known->Message() : QString::fromUtf8(error.what());
}

}  // namespace

bool WorkbookLink::ThroughCalc() const { return dynamic_cast<const CalcWorkbook*>(book_.get()) != nullptr; }

void WorkbookLink::Release() {
  book_.reset();
  path_.clear();
  standingIn_ = false;
  status_.clear();
  ForgetLoss();
  firstLossAt_.reset();
}

void WorkbookLink::ForgetLoss() {
  lostAt_.reset();
  gaveUp_ = false;
  lostWhy_.clear();
}

QString WorkbookLink::RestartNote(std::chrono::steady_clock::time_point now) {
  if (!calc.startWhenNone || !bridge_ || !lostAt_) return {};
  const int tries = bridge_->OfficeStarts() - startsAtLoss_;
  const double seconds = std::chrono::duration<double>(now - firstLossAt_.value_or(*lostAt_)).count();
  // A start still coming up is no try spent yet; a hung one is bounded by the time.
  if (!gaveUp_ && ((tries >= restartTries && !bridge_->StartedOfficeRuns()) || seconds >= restartSeconds)) {
    gaveUp_ = true;
    try {
      bridge_->StopStartedOffice();
    } catch (const ECalcError&) {
      // the helper is gone with it
    }
  }
  if (gaveUp_)
    return QStringLiteral("; not started again after %1 tries in %2 s: start it, the laps are written once it answers")
        .arg(tries)
        .arg(qRound(seconds));
  if (tries < 1) return {};
  return QStringLiteral("; starting it again, try %1 of %2").arg(std::min(tries, restartTries)).arg(restartTries);
}

bool WorkbookLink::AttachCalc(const QString& path, bool create, double waitSeconds, QString& why, double attemptSeconds,
                              bool mayStart) {
  const QString name = QFileInfo(path).fileName();
  try {
    if (!bridge_ || !(bridge_->Options() == calc)) bridge_ = CalcBridge::Shared(calc);
    bridge_->Connect(waitSeconds, attemptSeconds, mayStart);
    std::unique_ptr<CalcWorkbook> book = CalcWorkbook::Open(bridge_, path, create && !QFileInfo::exists(path), true);
    captions << (book->WasOpen() ? name + QStringLiteral(" already opened. Connecting to Spreadsheet Application.")
                                 : name + QStringLiteral(" not opened. Opening workbook."));
    captions << QStringLiteral("Connected to Spreadsheet Application, ") + name + QLatin1Char('.');
    status_ = QStringLiteral("Writing through LibreOffice Calc: ") + name;
    // A document the office holds read-only refuses every write: said at once.
    if (book->ReadOnly()) status_ += QStringLiteral(" (read-only in LibreOffice Calc: every write will be refused)");
    book_ = std::move(book);
    return true;
  } catch (const ECalcError& error) {
    why = error.Message();
    if (error.What() == ECalcError::Kind::Missing) why.prepend(QStringLiteral("missing: "));
    return false;
  }
}

bool WorkbookLink::AttachFile(const QString& path, bool create, QString& why) {
  const QString name = QFileInfo(path).fileName();
  captions << QStringLiteral("Opening workbook ") + name + QLatin1Char('.');
  try {
    std::shared_ptr<Workbook> book = TheOpenWorkbooks().Open(path, create && !QFileInfo::exists(path));
    // A book this program already holds takes up what was saved to its file since.
    WorkbookBatch reread(book.get());
    reread.Finish();
    book_ = std::move(book);
  } catch (const std::exception& error) {
    why = Why(error);
    return false;
  }
  captions << QStringLiteral("Workbook ") + name + QStringLiteral(" loaded.");
  return true;
}

bool WorkbookLink::Attach(const QString& path, bool create) {
  captions.clear();
  problem.clear();
  path_ = path;
  standingIn_ = false;
  ForgetLoss();
  firstLossAt_.reset();
  book_.reset();
  const QString name = QFileInfo(path).fileName();
  QString calcWhy;
  if (useCalc) {
    captions << QStringLiteral("Try connecting to Spreadsheet Application.");
    waitBeforeTry_ = 0;
    const auto start = std::chrono::steady_clock::now();
    const bool attached = AttachCalc(path, create, startWaitSeconds, calcWhy);
    NoteTry(attached, start, CalcBridge::kCalcAttemptSeconds);
    nextCheck_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(checkSeconds * 1000));
    if (attached) return true;
    captions << QStringLiteral("Failed connection to Spreadsheet Application.");
  }
  QString fileWhy;
  const bool missing = calcWhy.startsWith(QLatin1String("missing: "));
  if (AttachFile(path, create, fileWhy)) {
    if (!useCalc)
      status_ = QStringLiteral("Writing the workbook file: ") + name;
    else
      status_ = QStringLiteral("LibreOffice Calc cannot be used (") + calcWhy.mid(missing ? 9 : 0) +
                QStringLiteral("): writing the workbook file ") + name;
    // An office that is installed but away is tried again at each tick.
    standingIn_ = useCalc && !missing;
    return true;
  }
  problem = QStringLiteral("Workbook cannot be opened: ") + fileWhy;
  if (useCalc) problem += QStringLiteral(" (LibreOffice Calc: ") + calcWhy.mid(missing ? 9 : 0) + QLatin1Char(')');
  status_ = problem;
  return false;
}

void WorkbookLink::NoteTry(bool attached, std::chrono::steady_clock::time_point start, double attemptSeconds) {
  const auto now = std::chrono::steady_clock::now();
  // A refused connection (no office yet) costs nothing: the next tick tries again. A try that ran
  // into the bound of its attempt waits longer before the next, while the office stays away.
  if (attached || now - start < std::chrono::milliseconds(int64_t(attemptSeconds * 900))) {
    waitBeforeTry_ = 0;
    nextTry_ = now;
    return;
  }
  waitBeforeTry_ = waitBeforeTry_ > 0 ? std::min(retrySeconds * 10, waitBeforeTry_ * 2) : retrySeconds;
  nextTry_ = now + std::chrono::milliseconds(int64_t(waitBeforeTry_ * 1000));
}

bool WorkbookLink::Keep() {
  kept_ = false;
  if (!useCalc || path_.isEmpty()) return false;
  auto* inCalc = dynamic_cast<CalcWorkbook*>(book_.get());
  const auto now = std::chrono::steady_clock::now();
  if (inCalc && !inCalc->Broken()) {
    // Between laps nothing is written: a question now and then notices a Calc gone (killed,
    // crashed, its document closed) within seconds, not at the next lap.
    if (now < nextCheck_) return false;
    nextCheck_ = now + std::chrono::milliseconds(int64_t(checkSeconds * 1000));
    if (inCalc->StillAnswers()) return false;
    nextTry_ = now;
  }
  if (!inCalc && !standingIn_) return false;
  const QString name = QFileInfo(path_).fileName();
  // An office that did not answer is asked again only after a while, so that a program holding
  // its port costs the race's window a short try now and then, not a wait at every tick.
  if (now < nextTry_) return false;
  if (inCalc) lostWhy_ = inCalc->Failure();
  if (!lostAt_) {
    if (!bridge_ || !(bridge_->Options() == calc)) bridge_ = CalcBridge::Shared(calc);
    lostAt_ = now;
    // A Calc that dies as fast as it is started and attaches is not started for ever: the starts
    // since the first loss count until restartSeconds have passed.
    if (!firstLossAt_ || std::chrono::duration<double>(now - *firstLossAt_).count() >= restartSeconds) {
      firstLossAt_ = now;
      startsAtLoss_ = bridge_->OfficeStarts();
    }
  }
  captions.clear();
  // Starts spent before this loss (a Calc that died again soon after it attached) may be the last.
  RestartNote(now);
  QString why;
  // No wait here: an office started now answers at a later tick, the file standing in meanwhile.
  // A start counts when it is made, whether or not the office it started still runs: one that dies
  // before the next tick would otherwise be started again at every tick.
  const bool startsLeft = bridge_->OfficeStarts() - startsAtLoss_ < restartTries;
  const bool attached = AttachCalc(path_, false, 0, why, tickAttemptSeconds, !gaveUp_ && startsLeft);
  NoteTry(attached, now, tickAttemptSeconds);
  if (attached) {
    standingIn_ = false;
    nextCheck_ = now + std::chrono::milliseconds(int64_t(checkSeconds * 1000));
    // The document Calc kept open holds every lap written to it; one opened again from its file
    // holds what was saved.
    const auto* again = dynamic_cast<const CalcWorkbook*>(book_.get());
    kept_ = inCalc && again && again->WasOpen();
    if (!lostWhy_.isEmpty()) status_ += QStringLiteral(" (attached again after: ") + lostWhy_ + u')';
    ForgetLoss();
    return true;
  }
  const QString note = RestartNote(now);
  // What was lost first, then why Calc cannot be reached now.
  const QString cause = QStringLiteral("LibreOffice Calc does not answer (") +
                        (lostWhy_.isEmpty() || lostWhy_ == why ? why : lostWhy_ + QStringLiteral("; now: ") + why) +
                        note + u')';
  if (!inCalc) {
    if (standingIn_ && book_) status_ = cause + QStringLiteral(": writing the workbook file ") + name;
    return false;
  }
  standingIn_ = true;
  QString fileWhy;
  // The office that held the workbook no longer answers: the lock it left beside the file is its own
  // and would keep the file from standing in.
  const QString real = QFileInfo(path_).canonicalFilePath();
  QFile::remove(OfficeLockFile(real.isEmpty() ? path_ : real));
  const std::shared_ptr<Workbook> broken = book_;
  if (AttachFile(path_, false, fileWhy)) {
    status_ = cause + QStringLiteral(": writing the workbook file ") + name;
    return true;
  }
  book_ = broken;  // tried again at the next tick
  status_ = cause + QStringLiteral(": the laps wait for it (") + fileWhy + u')';
  return false;
}
