// Output commands of the main window's grids: the grids to the clipboard as text or picture, the
// results printed, the print margins, and hiding a live sections column.

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QPrinter>
#include <cmath>

#include "model/ProgramSettings.h"
#include "model/Session.h"
#include "shell/OutputTexts.h"
#include "shell/GridOutput.h"
#include "shell/MainHooks.h"
#include "shell/MainMenus.h"
#include "shell/ShellUi.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/StringGrid.h"

namespace {

// Exception texts are taken as UTF-8 bytes, so non-ASCII letters in a message keep their form in
// the box.
QString ErrorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

// An action knows the widgets it was added to, and the first of these that is a menu is taken. A
// missing item or one that sits in no menu gives null, which the callers treat as nothing to do.
QMenu* MenuOf(QAction* item) {
  if (!item) return nullptr;
  for (QObject* object : item->associatedObjects())
    if (auto* menu = qobject_cast<QMenu*>(object)) return menu;
  return nullptr;
}

}  // namespace

// The session, windows and grids are held by reference and must outlive this object. The clock
// comes in as a function, so the print title takes its time from the caller.
GridOutput::GridOutput(Session& session, ShellUi& ui, MainMenus& menus, MainGrids& grids, StringGrid& results,
                       StringGrid& liveSections, StringGrid& fastestSplits, std::function<QDateTime()> now)
    : session_(session),
      ui_(ui),
      menus_(menus),
      grids_(grids),
      results_(results),
      liveSections_(liveSections),
      fastestSplits_(fastestSplits),
      now_(std::move(now)) {}

void GridOutput::Wire(QObject* context) {
  // An item the menus do not have is skipped without a message. The handlers capture this object,
  // so it must live as long as context, whose end is what cuts the connections.
  auto on = [this, context](const char* name, auto handler) {
    if (QAction* item = menus_.Item(QString::fromLatin1(name)))
      QObject::connect(item, &QAction::triggered, context, handler);
  };
  on("mnuCopyToClipboard", [this] { CopyToClipboard(); });
  on("mnuCopytoClipboardCSV", [this] { mnuCopytoClipboardCSVClick(); });
  // The lambda copies the pointer, not the text; that holds because each name is a string literal,
  // which lives as long as the program. The item is looked up again at the click to find its
  // popup's grid.
  for (const char* name : {"mnuCopyLiveSectionsToClipboard", "mnuCopyFastestSplitsToClipboard"})
    on(name, [this, name] { CopyStringGridToClipboard(menus_.Item(QString::fromLatin1(name))); });
  for (const char* name :
       {"mnuCopyGraphicToClipboard", "mnuCopyLiveSectionsGraphicToClipboard", "mnuCopyFastestSplitsGraphicToClipboard"})
    on(name, [this, name] { CopyGraphicToClipboard(menus_.Item(QString::fromLatin1(name))); });
  on("mnuPrint", [this] { PrintResults(); });
  on("mnuPrintSetup", [this] { PrintSetup(); });
  on("mnuHideColumn", [this] { mnuHideColumnClick(); });
  on("mnuFilterSession", [this] { SetSessionCode(); });
  on("mnuAutoSaveCSV", [this] { mnuAutoSaveCSVClick(); });
  // Each grid's popup knows the grid it was opened over (the live sections popup is opened by the
  // option wiring; this only records its grid and column).
  results_.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&results_, &QWidget::customContextMenuRequested, context,
                   [this](const QPoint& at) { OpenGridPopup(&results_, QStringLiteral("popResults"), at); });
  fastestSplits_.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&fastestSplits_, &QWidget::customContextMenuRequested, context, [this](const QPoint& at) {
    OpenGridPopup(&fastestSplits_, QStringLiteral("ppmFastestSplits"), at);
  });
  // MouseToCell writes the column straight into liveSectionsCol_, which mnuHideColumnClick reads
  // later; the row is needed just for the call.
  QObject::connect(&liveSections_, &QWidget::customContextMenuRequested, context, [this](const QPoint& at) {
    int row = -1;
    liveSections_.MouseToCell(at, liveSectionsCol_, row);
    if (QMenu* popup = menus_.Menu(QStringLiteral("ppmLiveSections"))) SetPopupComponent(*popup, &liveSections_);
  });
  // One printer for the window's life: the dialog's choice stays for the next print.
  auto printer = std::make_shared<std::unique_ptr<QPrinter>>();
  // std::function needs a copyable callable, so the unique_ptr to the printer sits inside a
  // shared_ptr. The printer is made at the first print, and a cancelled dialog gives null, which
  // PrintResults takes as a quiet end.
  OpenPrintJob = [this, printer]() -> std::unique_ptr<PrintJob> {
    if (!*printer) *printer = std::make_unique<QPrinter>();
    if (!ui_.ChoosePrinter(**printer)) return nullptr;
    return std::make_unique<PrinterJob>(**printer);
  };
}

// The grid is recorded on the menu before it opens, because popup() returns at once and the chosen
// item's handler asks PopupGrid for it afterwards. The point is turned from viewport to screen
// coordinates, as QMenu::popup expects.
void GridOutput::OpenGridPopup(StringGrid* grid, const QString& menuName, const QPoint& at) {
  QMenu* popup = menus_.Menu(menuName);
  if (!popup) return;
  SetPopupComponent(*popup, grid);
  popup->popup(grid->viewport()->mapToGlobal(at));
}

// Reads back what OpenGridPopup or the live sections handler recorded. The result is null when the
// item has no menu or the recorded widget is not a StringGrid, and CopyText then copies nothing.
StringGrid* GridOutput::PopupGrid(QAction* item) const {
  QMenu* menu = MenuOf(item);
  return menu ? qobject_cast<StringGrid*>(PopupComponent(*menu)) : nullptr;
}

namespace {
// The common path of the text copies: a null grid ends it silently, and an exception from the copy
// becomes a message instead of leaving a Qt signal handler.
void CopyText(SessionUi& ui, const StringGrid* grid, bool stripCodes, const QString& delim) {
  if (!grid) return;
  try {
    CopyGridToClipboard(*grid, stripCodes, delim);
  } catch (const std::exception& error) {
    ui.ShowMessage(ErrorText(error));
  }
}
}  // namespace

// This and the CSV command differ just in the delimiter and are tied to the results grid.
// CopyStringGridToClipboard instead takes its grid from the popup and passes false for stripCodes.
void GridOutput::CopyToClipboard() { CopyText(ui_, &results_, true, QStringLiteral("\t")); }

void GridOutput::mnuCopytoClipboardCSVClick() { CopyText(ui_, &results_, true, QStringLiteral(",")); }

void GridOutput::CopyStringGridToClipboard(QAction* item) {
  CopyText(ui_, PopupGrid(item), false, QStringLiteral("\t"));
}

void GridOutput::CopyGraphicToClipboard(QAction* item) {
  QMenu* menu = MenuOf(item);
  if (!menu) return;
  // An item reached through a menu that is not a popup has no grid behind it, so the menu's name
  // is shown instead of a picture being copied.
  if (!IsPopupMenu(menu->objectName())) {
    ui_.ShowMessage(menu->objectName());
    return;
  }
  QWidget* control = PopupComponent(*menu);
  if (auto* grid = qobject_cast<StringGrid*>(control)) {
    try {
      // grab() renders the widget as it stands at its present size, so rows and columns scrolled
      // out of view are not in the picture.
      CopyImageToClipboard(grid->grab(QRect(0, 0, grid->width(), grid->height())).toImage());
    } catch (const std::exception& error) {
      ui_.ShowMessage(ErrorText(error));
    }
    return;
  }
  ui_.ShowMessage(control ? control->objectName() : menu->objectName());
}

// Asks for the job first, so a cancelled dialog changes nothing. The page is then built from the
// top: the header line, the grid under its title, and the same line again as a footer.
void GridOutput::PrintResults() {
  std::unique_ptr<PrintJob> job;
  try {
    job = OpenPrintJob ? OpenPrintJob() : nullptr;
  } catch (const std::exception& error) {
    ui_.ShowMessage(ErrorText(error));
    return;
  }
  if (!job) return;
  // The scroll position is read before the grid is printed and set again after the job has ended,
  // so the user returns to the same rows and columns.
  const int topRow = results_.TopRow();
  const int leftCol = results_.LeftCol();
  try {
    const int left = MarginPixels(*job, CurrentSettings().PrintMarginLeft);
    const int top = MarginPixels(*job, CurrentSettings().PrintMarginTop);
    QPainter& painter = job->Painter();
    // Run before the header and again before the footer, because PrintStringGrid draws on the same
    // job and may leave another pen, brush or font. The 10 point size also fixes the line height
    // measured below.
    const auto plain = [&painter] {
      painter.setBrush(Qt::white);
      painter.setPen(Qt::black);  // the text's colour; the white pen only ever drew the background
      QFont font = painter.font();
      font.setPointSize(10);
      painter.setFont(font);
    };
    plain();
    const QString header = PrintHeaderLine();
    // Measured against the painter's device, not the screen: 10 points are about 83 pixels at 600
    // dpi but about 13 at 96 dpi, so screen metrics would let the lines overlap the grid.
    const int lineHeight = QFontMetrics(painter.font(), painter.device()).height();
    painter.drawText(QRect(left, top, job->PageWidth() - left, lineHeight), Qt::AlignLeft | Qt::AlignTop, header);
    PrintStringGrid(*job, results_,
                    PrintResultsTitle(session_.LiveSessionInfo.EventName, session_.LiveSessionInfo.TrackName, now_()),
                    top + lineHeight, 0);
    plain();
    // The footer is set up from the bottom edge: with a page height of 3300, an offset of 50 and a
    // line of 40 it starts at 3210.
    const int footerTop = job->PageHeight() - job->OffsetY() - lineHeight;
    painter.drawText(QRect(left, footerTop, job->PageWidth() - left, lineHeight), Qt::AlignLeft | Qt::AlignTop, header);
    job->End();
  } catch (const std::exception& error) {
    ui_.ShowMessage(ErrorText(error));
    return;
  }
  results_.SetTopRow(topRow);
  results_.SetLeftCol(leftCol);
}

void GridOutput::PrintSetup() {
  SetPrintMargins([this](const QString& title, const QString& prompt, QString& value) {
    return ui_.InputBox(title, prompt, value);
  });
}

// The column is -1 until a popup has been opened, and the grid may have fewer columns by now than
// it had then, so both ends are checked. Width 0 is what hides the column; the hook then lays out
// the fastest splits grid to match.
void GridOutput::mnuHideColumnClick() {
  const int col = liveSectionsCol_;
  if (col < 0 || col >= liveSections_.ColCount()) return;
  liveSections_.SetColWidths(col, 0);
  if (grids_.LayoutFastestSplits) grids_.LayoutFastestSplits();
}

// Both are menu items whose work is elsewhere: the session close reads AutoSave CSV's check.
void GridOutput::SetSessionCode() {}
void GridOutput::mnuAutoSaveCSVClick() {}
