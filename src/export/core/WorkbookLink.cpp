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
}

bool WorkbookLink::AttachCalc(const QString& path, bool create, double waitSeconds, QString& why,
                              double attemptSeconds) {
  const QString name = QFileInfo(path).fileName();
  try {
    if (!bridge_ || !(bridge_->Options() == calc)) bridge_ = CalcBridge::Shared(calc);
    bridge_->Connect(waitSeconds, attemptSeconds);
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
  lostWhy_.clear();
  book_.reset();
  const QString name = QFileInfo(path).fileName();
  QString calcWhy;
  if (useCalc) {
    captions << QStringLiteral("Try connecting to Spreadsheet Application.");
    waitBeforeTry_ = 0;
    const auto start = std::chrono::steady_clock::now();
    const bool attached = AttachCalc(path, create, startWaitSeconds, calcWhy);
    NoteTry(attached, start, CalcBridge::kCalcAttemptSeconds);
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
  if (!useCalc || path_.isEmpty()) return false;
  auto* inCalc = dynamic_cast<CalcWorkbook*>(book_.get());
  if (inCalc && !inCalc->Broken()) return false;
  if (!inCalc && !standingIn_) return false;
  const QString name = QFileInfo(path_).fileName();
  // An office that did not answer is asked again only after a while, so that a program holding
  // its port costs the race's window a short try now and then, not a wait at every tick.
  const auto now = std::chrono::steady_clock::now();
  if (now < nextTry_) return false;
  if (inCalc) lostWhy_ = inCalc->Failure();
  captions.clear();
  QString why;
  // No wait here: an office started now answers at a later tick, the file standing in meanwhile.
  const bool attached = AttachCalc(path_, false, 0, why, tickAttemptSeconds);
  NoteTry(attached, now, tickAttemptSeconds);
  if (attached) {
    standingIn_ = false;
    if (!lostWhy_.isEmpty()) status_ += QStringLiteral(" (attached again after: ") + lostWhy_ + u')';
    lostWhy_.clear();
    return true;
  }
  if (!inCalc) {
    if (standingIn_ && book_)
      status_ = QStringLiteral("LibreOffice Calc does not answer (") + why +
                QStringLiteral("): writing the workbook file ") + name;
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
    status_ = QStringLiteral("LibreOffice Calc does not answer (") + why +
              QStringLiteral("): writing the workbook file ") + name;
    return true;
  }
  book_ = broken;  // tried again at the next tick
  status_ = QStringLiteral("LibreOffice Calc does not answer (") + why + QStringLiteral("): the laps wait for it (") +
            fileWhy + u')';
  return false;
}
