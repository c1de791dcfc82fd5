// Output commands of the main window: the grids to the clipboard as text or picture, the results
// printed, the print margins, and hiding a live sections column.

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QPrinter>
#include <cmath>

#include "model/Session.h"
#include "shell/OutputTexts.h"
#include "shell/TfrmMain.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/StringGrid.h"

namespace {

// Connects the menu items for copying, printing and hiding a column, and carries them out on the
// window's grids. A right click marks the popup menu with its grid through SetPopupComponent; the
// popup copy handlers later go from the clicked item to that menu and from the menu back to the
// grid. Hiding a column relies in the same way on liveSectionsCol_, which the right click records.
// Printing takes its job from OpenPrintJob, which WireOutput installs. Exceptions from copying and
// printing end as a message to the user.
QString ErrorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

// Returns the first QMenu among the objects the item was added to, passing over other kinds of
// object. An item on two menus gives whichever comes first, and a null item gives null.
QMenu* MenuOf(QAction* item) {
  if (!item) return nullptr;
  for (QObject* object : item->associatedObjects())
    if (auto* menu = qobject_cast<QMenu*>(object)) return menu;
  return nullptr;
}

}  // namespace

void TfrmMain::WireOutput() {
  auto on = [this](const char* name, auto handler) {
    if (QAction* item = Item(QString::fromLatin1(name))) connect(item, &QAction::triggered, this, handler);
  };
  on("mnuCopyToClipboard", [this] { CopyToClipboard(); });
  on("mnuCopytoClipboardCSV", [this] { mnuCopytoClipboardCSVClick(); });
  // name is captured by value: it points to a string literal, which outlives the loop, so the item
  // can be looked up again at click time.
  for (const char* name : {"mnuCopyLiveSectionsToClipboard", "mnuCopyFastestSplitsToClipboard"})
    on(name, [this, name] { CopyStringGridToClipboard(Item(QString::fromLatin1(name))); });
  for (const char* name :
       {"mnuCopyGraphicToClipboard", "mnuCopyLiveSectionsGraphicToClipboard", "mnuCopyFastestSplitsGraphicToClipboard"})
    on(name, [this, name] { CopyGraphicToClipboard(Item(QString::fromLatin1(name))); });
  on("mnuPrint", [this] { PrintResults(); });
  on("mnuPrintSetup", [this] { PrintSetup(); });
  on("mnuHideColumn", [this] { mnuHideColumnClick(); });
  on("mnuFilterSession", [this] { SetSessionCode(); });
  on("mnuAutoSaveCSV", [this] { mnuAutoSaveCSVClick(); });
  // Each grid's popup knows the grid it was opened over (the live sections popup is opened by the
  // option wiring; this only records its grid and column).
  sgdSessionResults->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sgdSessionResults, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { OpenGridPopup(sgdSessionResults, QStringLiteral("popResults"), at); });
  sgdFastestSplits->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sgdFastestSplits, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { OpenGridPopup(sgdFastestSplits, QStringLiteral("popFastestSplits"), at); });
  // MouseToCell writes the column straight into liveSectionsCol_, where mnuHideColumnClick reads
  // it later; the row is dropped.
  connect(sgdLiveSections, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    int row = -1;
    sgdLiveSections->MouseToCell(at, liveSectionsCol_, row);
    if (QMenu* popup = menus_.Menu(QStringLiteral("popLiveSections"))) SetPopupComponent(*popup, sgdLiveSections);
  });
  // One printer for the window's life: the dialog's choice stays for the next print.
  auto printer = std::make_shared<std::unique_ptr<QPrinter>>();
  // The shared_ptr around the unique_ptr keeps the lambda copyable, with copies sharing one
  // printer. The QPrinter is made at the first print, and a null job means ChoosePrinter returned
  // false.
  OpenPrintJob = [this, printer]() -> std::unique_ptr<PrintJob> {
    if (!*printer) *printer = std::make_unique<QPrinter>();
    if (!ui_.ChoosePrinter(**printer)) return nullptr;
    return std::make_unique<PrinterJob>(**printer);
  };
}

void TfrmMain::OpenGridPopup(StringGrid* grid, const QString& menuName, const QPoint& at) {
  QMenu* popup = menus_.Menu(menuName);
  if (!popup) return;
  // Marked before the popup opens, because PopupGrid and CopyGraphicToClipboard find the grid
  // through this mark.
  SetPopupComponent(*popup, grid);
  popup->popup(grid->viewport()->mapToGlobal(at));
}

StringGrid* TfrmMain::PopupGrid(QAction* item) const {
  QMenu* menu = MenuOf(item);
  return menu ? qobject_cast<StringGrid*>(PopupComponent(*menu)) : nullptr;
}

namespace {
void CopyText(SessionUi& ui, const StringGrid* grid, bool stripCodes, const QString& delim) {
  if (!grid) return;
  try {
    CopyGridToClipboard(*grid, stripCodes, delim);
  } catch (const std::exception& error) {
    ui.ShowMessage(ErrorText(error));
  }
}
}  // namespace

void TfrmMain::CopyToClipboard() { CopyText(ui_, sgdSessionResults, true, QStringLiteral("\t")); }

void TfrmMain::mnuCopytoClipboardCSVClick() { CopyText(ui_, sgdSessionResults, true, QStringLiteral(",")); }

void TfrmMain::CopyStringGridToClipboard(QAction* item) { CopyText(ui_, PopupGrid(item), false, QStringLiteral("\t")); }

void TfrmMain::CopyGraphicToClipboard(QAction* item) {
  QMenu* menu = MenuOf(item);
  if (!menu) return;
  if (!IsPopupMenu(menu->objectName())) {
    ui_.ShowMessage(menu->objectName());
    return;
  }
  QWidget* control = PopupComponent(*menu);
  if (auto* grid = qobject_cast<StringGrid*>(control)) {
    try {
      // grab renders the grid at its present widget size, so rows scrolled out of view are not in
      // the picture.
      CopyImageToClipboard(grid->grab(QRect(0, 0, grid->width(), grid->height())).toImage());
    } catch (const std::exception& error) {
      ui_.ShowMessage(ErrorText(error));
    }
    return;
  }
  ui_.ShowMessage(control ? control->objectName() : menu->objectName());
}

void TfrmMain::PrintResults() {
  std::unique_ptr<PrintJob> job;
  try {
    job = OpenPrintJob ? OpenPrintJob() : nullptr;
  } catch (const std::exception& error) {
    ui_.ShowMessage(ErrorText(error));
    return;
  }
  if (!job) return;
  const int topRow = sgdSessionResults->TopRow();
  const int leftCol = sgdSessionResults->LeftCol();
  try {
    const int left = MarginPixels(*job, CurrentSettings().PrintMarginLeft);
    const int top = MarginPixels(*job, CurrentSettings().PrintMarginTop);
    QPainter& painter = job->Painter();
    // Run before the header and again before the footer, since PrintStringGrid gets the same job
    // in between and may leave another pen, brush or font.
    const auto plain = [&painter] {
      painter.setBrush(Qt::white);
      painter.setPen(Qt::black);  // the text's colour; the white pen only ever drew the background
      QFont font = painter.font();
      font.setPointSize(10);
      painter.setFont(font);
    };
    plain();
    const QString header = PrintHeaderLine();
    const int lineHeight = QFontMetrics(painter.font(), painter.device()).height();
    painter.drawText(QRect(left, top, job->PageWidth() - left, lineHeight), Qt::AlignLeft | Qt::AlignTop, header);
    PrintStringGrid(*job, *sgdSessionResults,
                    PrintResultsTitle(session_.LiveSessionInfo.EventName, session_.LiveSessionInfo.TrackName, Now()),
                    top + lineHeight, 0);
    plain();
    // The footer repeats the header line just above the bottom offset: with a page height of 3000,
    // OffsetY 50 and a line height of 40 it starts at 3000 - 50 - 40 = 2910.
    const int footerTop = job->PageHeight() - job->OffsetY() - lineHeight;
    painter.drawText(QRect(left, footerTop, job->PageWidth() - left, lineHeight), Qt::AlignLeft | Qt::AlignTop, header);
    job->End();
  } catch (const std::exception& error) {
    ui_.ShowMessage(ErrorText(error));
    return;
  }
  sgdSessionResults->SetTopRow(topRow);
  sgdSessionResults->SetLeftCol(leftCol);
}

void TfrmMain::PrintSetup() {
  SetPrintMargins([this](const QString& title, const QString& prompt, QString& value) {
    return ui_.InputBox(title, prompt, value);
  });
}

void TfrmMain::mnuHideColumnClick() {
  const int col = liveSectionsCol_;
  // The column was recorded at the right click and may no longer fit the grid; with 8 columns, 0
  // to 7 pass, while -1 or 8 does nothing.
  if (col < 0 || col >= sgdLiveSections->ColCount()) return;
  // Width 0 hides the column but keeps it in the grid, so the indexes of the columns after it stay
  // as they are.
  sgdLiveSections->SetColWidths(col, 0);
  if (Grids.LayoutFastestSplits) Grids.LayoutFastestSplits();
}

// Both are menu items whose work is elsewhere: the session close reads AutoSave CSV's check.
void TfrmMain::SetSessionCode() {}
void TfrmMain::mnuAutoSaveCSVClick() {}
