/*
 * Shows the session's flag periods in a grid and lets the user print, save, copy and rearrange
 * them. FormShow is the hub: it points the grid at the table, records what it has shown and works
 * out spansDays_, which the cell drawing, the CSV export and the printing read to decide whether
 * times carry their day. FollowFlagPeriods, called on the display pass, runs FormShow again only
 * when that record no longer matches the session. DialogFont serves both window and grid, and a
 * change to it takes effect through ApplyFont.
 */
#include "views/TfrmFlagTimes.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QVBoxLayout>

#include "model/ModelSettings.h"
#include "model/ModelNotifier.h"
#include "model/UnsetValues.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "utils/ProgramLocation.h"
#include "views/FlagTimesCells.h"
#include "widgets/DataGrid.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/HideColumnPick.h"
#include "widgets/MainServices.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// A print job on the printer the print dialog settled on.
class DialogPrintJob : public PrinterJob {
 public:
  // The base is built before printer_, so *printer is read while the parameter still owns the
  // object. The move afterwards changes the owner but not the address, so what the base was given
  // stays valid.
  explicit DialogPrintJob(std::unique_ptr<QPrinter> printer) : PrinterJob(*printer), printer_(std::move(printer)) {}
  // This body runs before printer_ is destroyed, while the base destructor runs after it; ending
  // the job there would be too late.
  ~DialogPrintJob() override { End(); }

 private:
  std::unique_ptr<QPrinter> printer_;  // outlives the painter: PrinterJob ends before it goes
};

const QString kCopyright = QStringLiteral("Copyright (c) Quor Teskaro");
// The program's name at the head of a printed page.
const QString kProgramTitle = QStringLiteral("Teskaro");

}  // namespace

TfrmFlagTimes::TfrmFlagTimes(WindowUi& ui, QWidget* owner, std::function<QString()> settingsFile)
    : ToolWindow(QStringLiteral("frmFlagTimes"), owner), ui_(ui), settingsFile_(std::move(settingsFile)) {
  setWindowTitle(QStringLiteral("Flag Times"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  resize(635, 336);
  // The pointer is fetched anew at each call instead of being kept, which lets FollowFlagPeriods
  // notice a table that has been replaced.
  Table = [] { return SessionDb().FlagTimesTable; };
  Now = [] { return QDateTime::currentDateTime(); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  dbgResults = new DataGrid(this);
  dbgResults->setObjectName(QStringLiteral("dbgResults"));
  layout->addWidget(dbgResults);
  // Taken from the grid so that DialogFont is usable even before any settings are loaded.
  DialogFont = dbgResults->font();

  ppmMenu = new QMenu(this);
  ppmMenu->setObjectName(QStringLiteral("ppmMenu"));
  Add("mnuRefresh", "Refresh", "F5", &TfrmFlagTimes::FormShow);
  Add("mnuPrint", "Print", "Ctrl+P", &TfrmFlagTimes::Print);
  Add("mnuSaveCSV", "Save CSV", "Ctrl+S", &TfrmFlagTimes::SaveCSV);
  Add("mnuCopyToClipboard", "Copy To Clipboard", "Ctrl+C", &TfrmFlagTimes::CopyToClipboard);
  Add("mnuCopyImageToClipboard", "Copy Image To Clipboard", "Ctrl+Shift+C", &TfrmFlagTimes::CopyImageToClipboard);
  Add("mnuClose", "Close", "Shift+F2", &TfrmFlagTimes::Close);
  ppmMenu->addSeparator();
  // HideColumnPick below gets this action by its object name and dereferences the result, so the
  // name must match and the action must already exist by then.
  Add("mnuHideColumn", "Hide Column", "", &TfrmFlagTimes::HideColumn);
  // ResetColumns takes a parameter and so does not fit the handler type of Add; this entry is
  // connected by hand.
  QAction* reset = ppmMenu->addAction(QStringLiteral("Reset Columns"));
  reset->setObjectName(QStringLiteral("mnuResetColumns"));
  connect(reset, &QAction::triggered, this, [this] { ResetColumns(true); });
  Add("mnuSavelayout", "Save layout", "", &TfrmFlagTimes::SaveLayout);
  Add("mnuLoadLayout", "Load Layout", "", &TfrmFlagTimes::LoadLayout);
  Add("mnuSetFont", "Set Font", "", &TfrmFlagTimes::SetFont);
  SetPopupComponent(*ppmMenu, dbgResults);
  // A left press picks the column Hide Column hides.
  columnPick_ = new HideColumnPick(*dbgResults, *findChild<QAction*>(QStringLiteral("mnuHideColumn")),
                                   {Qt::LeftButton, true, false, false});

  dbgResults->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(dbgResults, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ppmMenu->popup(dbgResults->viewport()->mapToGlobal(at)); });
  // Runs for each cell drawn and reads spansDays_ and the time scale at that moment, so a repaint
  // is enough to show a change in either.
  dbgResults->SetOnDrawColumnCell([this](int record, int, const DataGridField* field, const SqliteValue& value,
                                         const QRect& rect, GridDrawState state, CellLook& look) {
    // Leaving here keeps the look that was passed in, so a selected cell is not recoloured by its
    // track status.
    if (!field || dbgResults->RecordCount() == 0 || state.selected) return;
    look = FlagTimesCellLook(*field, value, dbgResults->Value(record, QStringLiteral("TrackStatus")), look,
                             WindowSession().LiveSessionInfo.TimeScale, spansDays_);
    // A cell that begins left of or above the visible area is drawn without its text.
    if (rect.left() < 0 || rect.top() < 0) look.drawText = false;
  });
}

// Creates a popup entry and ties it to a member function. The shortcut may be empty, as for Hide
// Column, but not null, because its first character is read.
QAction* TfrmFlagTimes::Add(const char* name, const char* caption, const char* shortcut,
                            void (TfrmFlagTimes::*handler)()) {
  QAction* item = ppmMenu->addAction(QString::fromLatin1(caption));
  item->setObjectName(QString::fromLatin1(name));
  if (*shortcut) {
    item->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    // The keys act while the focus is in this window or one of its children, such as the grid, and
    // leave the same keys alone elsewhere.
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(item);  // the keys work without the menu open
  }
  connect(item, &QAction::triggered, this, handler);
  return item;
}

// Brings window, grid and header in line with DialogFont. The row height does not follow a font by
// itself, so it is set here: a font 15 pixels high gives rows of 21.
void TfrmFlagTimes::ApplyFont() {
  setFont(DialogFont);
  dbgResults->setFont(DialogFont);
  dbgResults->horizontalHeader()->setFont(DialogFont);
  dbgResults->verticalHeader()->setDefaultSectionSize(QFontMetrics(DialogFont).height() + 6);
}

void TfrmFlagTimes::LoadSettings(IniFile& ini) {
  const QString section = objectName();
  DialogFont.setFamily(ini.ReadString(section, QStringLiteral("Font"), dbgResults->font().family()));
  const int size = ini.ReadInteger(section, QStringLiteral("FontSize"), dbgResults->font().pointSize());
  // A size outside 1 to 199 is ignored. QFont reports -1 for a font sized in pixels, so that value
  // can arrive here as the default or from a saved file.
  if (size > 0 && size < 200) DialogFont.setPointSize(size);
  ApplyFont();
  LoadFormLayout(*this, ini, ui_);
  LoadDockKeys(ini, false);
}

// The columns are written only when the grid has more than two, so closing a window whose grid was
// never filled does not replace a saved layout with an empty one.
void TfrmFlagTimes::SaveSettings(IniFile& ini) {
  const QString section = objectName();
  SaveFormLayoutToIniFile(*this, ini, !Docked());
  SaveDockKeys(ini);
  ini.WriteBool(section, QStringLiteral("Visible"), isVisible());
  ini.WriteString(section, QStringLiteral("Font"), DialogFont.family());
  ini.WriteInteger(section, QStringLiteral("FontSize"), DialogFont.pointSize());
  // The columns go beside the settings file; the load looks for them there too.
  if (dbgResults->ColumnCount() > 2)
    SaveDataGridLayout(*dbgResults, QFileInfo(ini.FileName()).absolutePath() + QStringLiteral("/FlagTimes.dbg"));
}

void TfrmFlagTimes::FollowFlagPeriods() {
  // A hidden window leaves its record untouched, so a change made meanwhile is still noticed on
  // the first pass after it is shown.
  if (!isVisible()) return;
  const SqliteTable* table = Table ? Table() : nullptr;
  if (WindowSession().FlagPeriods.Length() == shownPeriods_ &&
      WindowSession().LiveSessionInfo.FlagStatus == shownFlag_ && table == shownTable_)
    return;
  FormShow();
}

void TfrmFlagTimes::FormShow() {
  // Must be read before SetTable, which may create the columns; afterwards a first look could not
  // be told from a refresh.
  const bool firstColumns = dbgResults->ColumnCount() == 0;
  SqliteTable* table = Table ? Table() : nullptr;
  // Recorded even when the table is null; otherwise FollowFlagPeriods would see a difference on
  // each pass and refresh without end.
  shownPeriods_ = WindowSession().FlagPeriods.Length();
  shownFlag_ = WindowSession().LiveSessionInfo.FlagStatus;
  shownTable_ = table;
  dbgResults->SetTable(table);
  // Rows without a time of day are left out, so they have no say in whether the days are shown.
  std::vector<double> tods;
  for (int r = 0; r < dbgResults->RecordCount(); ++r) {
    const SqliteValue tod = dbgResults->Value(r, QStringLiteral("TOD"));
    if (!tod.IsNull()) tods.push_back(ValueAsDouble(tod));
  }
  spansDays_ = FlagTimesSpanDays(tods);
  // Columns made for a first look get the widths of Reset Columns (nothing is saved for them).
  if (firstColumns && dbgResults->ColumnCount() > 0) {
    const QFontMetrics metrics(DialogFont);
    for (int c = 0; c < dbgResults->ColumnCount(); ++c)
      if (const DataGridField* field = dbgResults->FieldOf(c))
        dbgResults->SetColumnWidth(c, FlagTimesResetWidth(field->name, metrics));
  }
  dbgResults->viewport()->update();
}

void TfrmFlagTimes::setActiveCol(int column, Qt::MouseButton button) { columnPick_->Press(column, 0, button); }

int TfrmFlagTimes::ActiveCol() const { return columnPick_->Column(); }

void TfrmFlagTimes::HideColumn() { columnPick_->Hide(); }

// With withSender true, as the menu passes it, the table is read again first, so the default
// columns are those of the current table. The result is saved at once, without a separate Save
// layout.
void TfrmFlagTimes::ResetColumns(bool withSender) {
  if (withSender) FormShow();
  std::vector<DataGridColumn> columns = dbgResults->DefaultColumns();
  ApplyFont();
  const QFontMetrics metrics(DialogFont);
  for (DataGridColumn& column : columns) column.width = FlagTimesResetWidth(column.fieldName, metrics);
  dbgResults->SetColumns(std::move(columns));
  ToolWindow::SaveSettings(settingsFile_());
}

// Only the folder of the settings file counts: "/data/race.ini" gives "/data/FlagTimes.dbg".
QString TfrmFlagTimes::LayoutFile() const {
  return QFileInfo(settingsFile_()).absolutePath() + QStringLiteral("/FlagTimes.dbg");
}

void TfrmFlagTimes::SaveLayout() { ToolWindow::SaveSettings(settingsFile_()); }

void TfrmFlagTimes::LoadLayout() {
  const QString file = LayoutFile();
  if (!QFileInfo::exists(file)) return;
  try {
    // The file is read completely before SetColumns is called, so a failed read cannot leave half
    // a layout in the grid.
    dbgResults->SetColumns(LoadDataGridLayout(file));
  } catch (const std::exception&) {
    // A layout that cannot be read leaves the columns as they are.
    LogCaughtFault(QStringLiteral("loading the flag times' layout"));
  }
}

void TfrmFlagTimes::SaveCSV() {
  FileChoice choice;
  choice.mode = FileChoice::Mode::Save;
  choice.title = QStringLiteral("Save CSV");
  choice.filter = QStringLiteral("CSV|*.csv|All Files|*.*");
  choice.defaultExtension = QStringLiteral("csv");
  const QString file = ui_.ChooseFile(choice);
  if (file.isEmpty()) return;
  try {
    SaveCsvTo(file);
  } catch (const std::exception& error) {
    ui_.ShowMessage(QString::fromUtf8(error.what()));
  }
}

// A failure to write leaves as an exception, which SaveCSV turns into a message; the return value
// is true whenever the call returns.
bool TfrmFlagTimes::SaveCsvTo(const QString& fileName) {
  // The file reads the times of day as the window shows them: on two days, each with its day.
  const bool spansDays = spansDays_;
  ExportTableToCSV(Table ? Table() : nullptr, fileName,
                   [spansDays](const DataGridField& field, const SqliteValue& value, const QString& text) {
                     // The export's own text stays unless the rows span days and the value is a
                     // non-null time of the session day.
                     if (!spansDays || !field.IsDateTime() || value.IsNull() || !IsSessionDayTime(ValueAsDouble(value)))
                       return text;
                     // The scale is fixed at 1 here, while the grid and the printed page use the
                     // session's TimeScale.
                     return FlagTimesCellText(field, value, 1, true);
                   });
  return true;
}

void TfrmFlagTimes::CopyToClipboard() {
  CopyDBGridToClipboard(*dbgResults, CurrentSettings().MainOptions.ShowMinutes,
                        WindowSession().LiveSessionInfo.TimeDigits);
}

void TfrmFlagTimes::CopyImageToClipboard() {
  // The leading :: picks the free function; without it the name would find this member, which
  // takes no arguments.
  if (QAction* item = findChild<QAction*>(QStringLiteral("mnuCopyImageToClipboard")))
    ::CopyImageToClipboard(*item, ui_);
}

void TfrmFlagTimes::Print() {
  std::unique_ptr<PrintJob> job;
  // A job opener, when set, takes the place of this window's own printer dialog.
  if (OpenPrintJob) {
    job = OpenPrintJob();
  } else {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!ui_.ChoosePrinter(*printer)) return;
    try {
      job = std::make_unique<DialogPrintJob>(std::move(printer));
    } catch (const std::exception& error) {
      ui_.ShowMessage(QString::fromUtf8(error.what()));
    }
  }
  // Reached with null when the opener gave no job or when building one failed; in the second case
  // the message has already been shown.
  if (!job) return;
  PrintTo(*job);
  // DialogPrintJob's destructor calls End once more, so End has to bear a second call.
  job->End();
}

// With event "Race 1" and track "Oval" the title starts "Flag Times Race 1-Oval (Printed at:" and
// the time from Now follows.
QString TfrmFlagTimes::PrintTitle() const {
  return windowTitle() + u' ' + WindowSession().LiveSessionInfo.EventName + u'-' +
         WindowSession().LiveSessionInfo.TrackName + QStringLiteral(" (Printed at:") +
         Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u')';
}

bool TfrmFlagTimes::PrintTo(PrintJob& job) {
  // Scale and day setting are copied up front, so all cells of one print are formatted alike.
  const int scale = WindowSession().LiveSessionInfo.TimeScale;
  const bool spansDays = spansDays_;
  PrintDBGridPage(job, *dbgResults, kProgramTitle + QStringLiteral(" - ") + kCopyright, PrintTitle(),
                  CurrentSettings().MainOptions.ShowMinutes, WindowSession().LiveSessionInfo.TimeDigits, ui_,
                  [scale, spansDays](const DataGridField& field, const SqliteValue& value) {
                    return FlagTimesCellText(field, value, scale, spansDays).trimmed();
                  });
  return true;
}

void TfrmFlagTimes::Close() {
  // isWindow() is false while the view sits inside another widget, so Close does nothing when
  // docked.
  if (isWindow()) hide();
}

void TfrmFlagTimes::SetFont() {
  // The dialog works on a copy, so cancelling leaves DialogFont as it was. Existing columns keep
  // their widths, since FormShow sets widths only for newly made ones.
  QFont font = DialogFont;
  if (!ui_.ChooseFont(font)) return;
  DialogFont = font;
  ApplyFont();
  FormShow();
}

// The main window is the Qt parent and so owns the new window. The lambdas below hold context by
// reference, so it must outlive the window.
void MakeFlagTimesWindow(WindowContext& context) {
  auto* window =
      new TfrmFlagTimes(context.Ui, context.MainWindow, [] { return DataFileBase + QStringLiteral(".ini"); });
  context.Windows.Register<TfrmFlagTimes>(QStringLiteral("TfrmFlagTimes"), window);
  // The main window's printer: the dialog's choice stays for every print.
  window->OpenPrintJob = [&context] { return context.OpenPrintJob ? context.OpenPrintJob() : nullptr; };
  window->LoadSettings(context.Settings ? context.Settings->ChosenSettingsFile()
                                        : DataFileBase + QStringLiteral(".ini"));
  // Every display pass it follows the feed's flag periods.
  QObject::connect(&context.Notifier, &ModelNotifier::DisplayPass, window, [window, &context] {
    // Qt does not support exceptions leaving a slot, so a failure is logged and reported here and
    // the display pass goes on.
    try {
      window->FollowFlagPeriods();
    } catch (...) {
      LogCaughtFault(QStringLiteral("following the flag periods"));
      context.Ui.ShowProgress(QStringLiteral("Error in FlagTimes"));
    }
  });
}
