#include "export/core/WorkbookLink.h"

#include "export/core/XlsxWorkbook.h"

#include <QFile>
#include <QFileInfo>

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

bool WorkbookLink::AttachCalc(const QString& path, bool create, double waitSeconds, QString& why) {
  const QString name = QFileInfo(path).fileName();
  try {
    if (!bridge_ || !(bridge_->Options() == calc)) bridge_ = CalcBridge::Shared(calc);
    bridge_->Connect(waitSeconds);
    std::unique_ptr<CalcWorkbook> book = CalcWorkbook::Open(bridge_, path, create && !QFileInfo::exists(path), true);
    captions << (book->WasOpen() ? name + QStringLiteral(" already opened. Connecting to Excel Application.")
                                 : name + QStringLiteral(" not opened. Opening workbook."));
    captions << QStringLiteral("Connected to Excel Application, ") + name + QLatin1Char('.');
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
    captions << QStringLiteral("Try connecting to Excel Application.");
    if (AttachCalc(path, create, startWaitSeconds, calcWhy)) return true;
    captions << QStringLiteral("Failed connection to Excel Application.");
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

bool WorkbookLink::Keep() {
  if (!useCalc || path_.isEmpty()) return false;
  auto* inCalc = dynamic_cast<CalcWorkbook*>(book_.get());
  if (inCalc && !inCalc->Broken()) return false;
  if (!inCalc && !standingIn_) return false;
  const QString name = QFileInfo(path_).fileName();
  if (inCalc) lostWhy_ = inCalc->Failure();
  captions.clear();
  QString why;
  // No wait here: an office started now answers at a later tick, the file standing in meanwhile.
  if (AttachCalc(path_, false, 0, why)) {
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
  QFile::remove(OfficeLockFile(QFileInfo(path_).isSymLink() ? QFileInfo(path_).symLinkTarget() : path_));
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
