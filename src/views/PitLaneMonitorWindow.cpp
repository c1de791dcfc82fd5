/*
 * Shows the pit lane table: a PitLaneEngine works on the grid's own table, and this window
 * supplies the menu, prompts and timer. Check items live in options_, and SyncChecks copies them
 * with the class choices into the engine before it works. A change in what is shown then runs
 * SetupColumns, RefreshPitLane and AfterEngine, the last of which puts the caption and the changed
 * cells on screen. The pit stop times are kept in the shared CurrentSettings, which the prompts
 * and LoadSettings write.
 */
#include "views/PitLaneMonitorWindow.h"
#include "widgets/TextWidths.h"

#include <QDateTime>
#include <QFontMetrics>

#include "model/PassAround.h"
#include "model/DataFiles.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "utils/TimeText.h"
#include "views/ViewWindowSupport.h"
#include "widgets/ClassMenus.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// The menu's check items the engine reads, by the names the settings file keeps them under.
const CheckItemBinder<PitLaneChecks>::Table kOptionItems = {
    {"mnuPause", &PitLaneChecks::Pause},
    {"mnuShowDetails", &PitLaneChecks::ShowDetails},
    {"mnuShowDriver", &PitLaneChecks::ShowDriver},
    {"mnuShadedRows", &PitLaneChecks::ShadedRows},
    {"mnuHideInactive", &PitLaneChecks::HideInactive},
    {"mnuSortbyPitInTime", &PitLaneChecks::SortbyPitInTime},
    {"mnuExcludeOtherClasses", &PitLaneChecks::ExcludeOtherClasses},
    {"mnuShowAllCars", &PitLaneChecks::ShowAllCars},
    {"mnuShowLastStop", &PitLaneChecks::ShowLastStop},
};

}  // namespace

PitLaneMonitorWindow::PitLaneMonitorWindow(WindowContext& context)
    : ToolWindow(QStringLiteral("frmPitLaneMonitor"), context.MainWindow), context_(context) {
  SetWindowSession(context.Session);
  setWindowTitle(QStringLiteral("Pit Lane Monitor"));
  resize(520, 300);
  grid_ = MakeViewGrid(*this);
  // The engine is given the grid's table, so the grid has to exist first.
  engine_ = std::make_unique<PitLaneEngine>(context.Session, grid_->Table());
  // Reads the grid's font at each call, so widths measured after a font change use the new font.
  engine_->TextWidth = [this](const QString& text) { return GridTextWidth(grid_->font(), text); };
  engine_->FieldsFile = DataFilePath(QStringLiteral("PitLaneMonitor.fields"));
  engine_->RebuildClassMenu = [this] { RebuildClassMenu(); };
  // Styles each cell as it is drawn. A failure is logged and the cell keeps its plain look,
  // because an exception must not escape into Qt's paint handling.
  grid_->SetOnDrawCell([this](int col, int row, const QRect& rect, GridDrawState, CellLook& look) {
    if (rect.left() < 0 || rect.top() < 0) return;
    try {
      ApplyViewStyle(engine_->CellStyle(col, row, grid_->FontColor()), look);
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("the pit lane monitor's cell look"));
    }
  });
  BuildMenu();
  // The class list is rebuilt just before the popup opens, so it offers the classes known at that
  // moment.
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    RebuildClassMenu();
    menu_.popup(grid_->viewport()->mapToGlobal(at));
  });
  connect(grid_, &StringGrid::CellClicked, this, [this](int col, int row) { CellReleased(col, row); });
  connect(grid_, &StringGrid::CellDoubleClicked, this, [this](int col, int row) { CellDoubleClicked(col, row); });
  // Once a column is dragged, the title row already has the new order, and that row is what gets
  // saved to the fields file.
  connect(grid_, &StringGrid::ColumnMoved, this,
          [this](int, int) { SaveColumnTitles(engine_->FieldsFile, grid_->Rows(0)); });
  // The timer keeps running while the window is hidden; the test spares the work, and FormShow
  // refreshes when it comes back.
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (isVisible()) RefreshPitLane();
  });
  timer_.start(500);
  SetSaveOnHide(true);
  // Has to follow BuildMenu, since it reads classMenus_, and precede SetupColumns, which is to
  // work with the current checks.
  SyncChecks();
  engine_->SetupColumns();
  AfterEngine();
}

PitLaneMonitorWindow::~PitLaneMonitorWindow() = default;

// Gives null for an unknown name, so callers have to test the result.
QAction* PitLaneMonitorWindow::Item(const QString& name) const {
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

// Adds the items in two batches because the Classes submenu sits between them and a menu keeps the
// order of insertion. The second batch is merged into items_, so the handlers and the binder find
// every item in one map.
void PitLaneMonitorWindow::BuildMenu() {
  menu_.setObjectName(QStringLiteral("ppmMenu"));
  items_ = AddPopupItems(menu_, {
                                    {"Undo", "mnuUndo", "Ctrl+Z", false, false},
                                    {"Pause", "mnuPause", "P", true, false},
                                    {"Show Details", "mnuShowDetails", "D", true, true},
                                    {"Driver Name", "mnuShowDriver", "N", true, false},
                                    {"Shaded  Rows", "mnuShadedRows", "", true, true},
                                    {"Hide Inactive", "mnuHideInactive", "", true, false},
                                    {"Sort by Pit In Time", "mnuSortbyPitInTime", "", true, false},
                                    {"Exclude Other Classes", "mnuExcludeOtherClasses", "X", true, false},
                                });
  classesMenu_ = menu_.addMenu(QStringLiteral("Classes"));
  classesMenu_->menuAction()->setObjectName(QStringLiteral("mnuClasses"));
  classMenus_ = new ClassMenus(*classesMenu_, nullptr, objectName(), context_.Session);
  classMenus_->OnToggled = [this] { ToggleItem(nullptr); };
  for (auto& [name, action] :
       AddPopupItems(menu_, {
                                {"Show All Cars", "mnuShowAllCars", "", true, true},
                                {"Show Last Stops", "mnuShowLastStop", "", true, true},
                                {"Font", "mnuFont", "", false, false},
                                {"Refresh Rate", "mnuTimedRefreshes", "", false, false},
                                {"Save CSV", "mnuSaveCSV", "Ctrl+S", false, false},
                                {"Copy To Clipboard", "mnuCopyToClipboard", "Ctrl+C", false, false},
                                {"Copy Image To Clipboard", "mnuCopyImageToClipboard", "Ctrl+Shift+C", false, false},
                                {"Print", "mnuPrint", "Ctrl+P", false, false},
                                {"Close", "mnuClose", "F9", false, false},
                                {"Refresh", "mnuRefresh", "F5", false, false},
                                {"Reset Columns", "mnuResetColumns", "", false, false},
                                {"Minimum Required Pit Stop Time", "mnuSetMinimumPitStopTime", "", false, false},
                                {"PitBox to Pit Out Time", "mnuSetPitBoxtoPitOutTime", "", false, false},
                            }))
    items_[name] = action;
  items_["mnuSetPitBoxtoPitOutTime"]->setToolTip(QStringLiteral("Launch time"));
  // Done after both batches, so the window gets all the actions and their shortcuts work with the
  // popup closed.
  addActions(menu_.actions());
  const auto on = [this](const char* name, auto handler) {
    connect(items_.at(QString::fromLatin1(name)), &QAction::triggered, this, handler);
  };
  // Undo empties the whole list of hidden cars; it does not take back just the last one.
  on("mnuUndo", [this] { engine_->HiddenCars.clear(); });
  // Pausing leaves the columns as they are, so unlike ToggleItem it sets none of them up again.
  on("mnuPause", [this] {
    SyncChecks();
    RefreshPitLane();
  });
  for (const char* name : {"mnuShowDetails", "mnuShowDriver", "mnuShadedRows", "mnuHideInactive", "mnuSortbyPitInTime",
                           "mnuExcludeOtherClasses", "mnuShowAllCars", "mnuShowLastStop"}) {
    QAction* item = items_.at(QString::fromLatin1(name));
    // The action is captured by value, as the loop variable is gone by the time the item is used.
    connect(item, &QAction::triggered, this, [this, item] { ToggleItem(item); });
  }
  on("mnuFont", [this] {
    QFont font = grid_->font();
    if (!context_.Ui.ChooseFont(font)) return;
    grid_->SetFont(font);
    // FormShow works out the row height from the new font and refreshes.
    FormShow();
  });
  on("mnuTimedRefreshes", [this] { SetRefreshRate(); });
  on("mnuSaveCSV", [this] { SaveCsvAsked(context_.Ui, *this); });
  on("mnuCopyToClipboard", [this] { CopyGridToClipboard(*grid_, false, QStringLiteral("\t")); });
  on("mnuCopyImageToClipboard", [this] { CopyImageToClipboard(*grid_); });
  on("mnuPrint", [this] { PrintThroughJob(context_.OpenPrintJob, *this); });
  on("mnuClose", [this] { close(); });
  on("mnuRefresh", [this] {
    SyncChecks();
    engine_->SetupColumns();
    RefreshPitLane();
  });
  on("mnuResetColumns", [this] {
    SyncChecks();
    engine_->SetupColumns(true);
    AfterEngine();
  });
  on("mnuSetMinimumPitStopTime", [this] { SetMinimumPitStopTime(); });
  on("mnuSetPitBoxtoPitOutTime", [this] { SetPitBoxToPitOutTime(); });
  // Comes last because the binder looks up its items by name in items_, and the table names items
  // from both batches.
  unbound_ = binder_.Bind(options_, kOptionItems, [this](const QString& name) { return Item(name); });
}

// Copies the menu's state into the engine. Assigning options_ overwrites the whole structure,
// including Classes, which come from the class menus and not from options_; they are put back
// afterwards.
void PitLaneMonitorWindow::SyncChecks() {
  PitLaneChecks& c = engine_->Checks;
  ClassChecks classes = classMenus_->Checks();
  c = options_;
  c.Classes = std::move(classes);
  // A docked window is a child widget, for which isWindow is false.
  engine_->Floating = isWindow();
}

void PitLaneMonitorWindow::AfterEngine() {
  setWindowTitle(engine_->Caption);
  ShowChangedCells(*grid_);
}

// Syncs the checks at every refresh, the timer's included, so the engine never refreshes with an
// old choice.
void PitLaneMonitorWindow::RefreshPitLane() {
  SyncChecks();
  engine_->RefreshPitLane();
  AfterEngine();
}

// One handler serves the check items and the class menus. It treats all toggles alike, so the
// argument goes unused and may be null.
void PitLaneMonitorWindow::ToggleItem(QAction*) {
  SyncChecks();
  engine_->ResetCaption();
  engine_->SetupColumns();
  RefreshPitLane();
}

// Asks for the time in seconds and stores it in the session's units, 1000 * scale to the second:
// with a scale of 10, a stored 450000 is offered as 45 seconds. Cancel returns before anything is
// written.
void PitLaneMonitorWindow::SetMinimumPitStopTime() {
  const int32_t scale = TimeScaleOf(context_.Session.LiveSessionInfo);
  QString text = SecondsToTimeText(true, 3, CurrentSettings().MinimumRequiredPitTime / 1000.0 / scale);
  if (!context_.Ui.InputBox(QStringLiteral("Minimum REQUIRED Pit Stop Time"),
                            QStringLiteral("Enter Minimum Required Pit Stop Time"), text))
    return;
  CurrentSettings().MinimumRequiredPitTime =
      PitLaneEngine::PromptedTime(text, CurrentSettings().MinimumRequiredPitTime, scale);
  // The columns are set up again because the CountDown column depends on the pit stop times.
  engine_->SetupColumns();
  RefreshPitLane();
}

// Converts the time in the same way as SetMinimumPitStopTime, but refreshes the rows without
// setting up the columns.
void PitLaneMonitorWindow::SetPitBoxToPitOutTime() {
  const int32_t scale = TimeScaleOf(context_.Session.LiveSessionInfo);
  QString text = SecondsToTimeText(true, 3, CurrentSettings().PitBoxToPitOutTime / 1000.0 / scale);
  if (!context_.Ui.InputBox(QStringLiteral("Pit Box To Pit Out Time"), QStringLiteral("Pit Box To Pit Out Time"), text))
    return;
  CurrentSettings().PitBoxToPitOutTime = PitLaneEngine::PromptedTime(text, CurrentSettings().PitBoxToPitOutTime, scale);
  RefreshPitLane();
}

void PitLaneMonitorWindow::SetRefreshRate() {
  QString text = QString::number(timer_.interval());
  if (!context_.Ui.InputBox(QStringLiteral("Update Interval"), QStringLiteral("Update Interval (ms), 0=event driven"),
                            text))
    return;
  bool ok = false;
  const int interval = text.trimmed().toInt(&ok);
  // Text that is no whole number, or a negative one, leaves the timer as it was.
  if (!ok || interval < 0) return;
  // Zero has to stop the timer: a QTimer started with 0 fires on each pass of the event loop
  // instead of resting.
  if (interval == 0)
    timer_.stop();
  else
    timer_.start(interval);
}

void PitLaneMonitorWindow::FormShow() {
  if (!ShowingInItsDock()) return;
  engine_->Filling = false;
  // The row height follows the font, with two pixels to spare, so text is not cut after a font
  // change.
  grid_->SetDefaultRowHeight(QFontMetrics(grid_->font()).height() + 2);
  RebuildClassMenu();
  RefreshPitLane();
}

void PitLaneMonitorWindow::RebuildClassMenu() { classMenus_->Rebuild(); }

bool PitLaneMonitorWindow::SaveCsvTo(const QString& fileName) {
  ExportGridToCSV(*grid_, fileName);
  return true;
}

bool PitLaneMonitorWindow::PrintTo(PrintJob& job) {
  PrintViewGrid(WindowSession(), job, *grid_, windowTitle());
  return true;
}

// Reads the layout, then the common keys with this window's own ones in the callback. The times
// and the colour go into CurrentSettings, so loading this window changes them for whatever else
// reads those settings.
void PitLaneMonitorWindow::LoadSettings(IniFile& ini) {
  const QString section = objectName();
  LoadFormLayout(*this, ini, context_.Ui);
  LoadCommonKeys(ini, grid_, &menu_, [&] {
    // Both are kept here as well, so the countdown comes back at the next start without a
    // template; a section without them keeps what the program's [PitStops] gave.
    CurrentSettings().PitBoxToPitOutTime =
        ini.ReadInteger(section, QStringLiteral("PitBoxToPitOutTime"), CurrentSettings().PitBoxToPitOutTime);
    CurrentSettings().MinimumRequiredPitTime =
        ini.ReadInteger(section, QStringLiteral("MinimumRequiredTime"), CurrentSettings().MinimumRequiredPitTime);
    // Unlike the two times above, a missing key resets this to 0, and a missing PassAroundColor
    // brings back the default colour.
    engine_->GapThreshold = ini.ReadInteger(section, QStringLiteral("GapThreshold"), 0);
    CurrentSettings().PassAroundColor =
        ini.ReadInteger(section, QStringLiteral("PassAroundColor"), kDefaultPassAroundColor);
  });
  // Show Details starts checked every time.
  binder_.Set(&PitLaneChecks::ShowDetails, true);
  // The loaded checks must reach the engine before the columns are set up. The rows are not
  // refreshed here; that is left to FormShow or the timer.
  SyncChecks();
  engine_->SetupColumns();
  AfterEngine();
}

// Keys and section have to match LoadSettings. The minimum stop is stored as MinimumRequiredTime,
// which differs from the field's name; renaming it on one side would lose the saved value.
void PitLaneMonitorWindow::SaveSettings(IniFile& ini) {
  const QString section = objectName();
  SaveFormLayoutToIniFile(*this, ini, !Docked());
  SaveCommonKeys(ini, grid_, &menu_, false);
  ini.WriteInteger(section, QStringLiteral("GapThreshold"), engine_->GapThreshold);
  ini.WriteInteger(section, QStringLiteral("PassAroundColor"), CurrentSettings().PassAroundColor);
  ini.WriteInteger(section, QStringLiteral("PitBoxToPitOutTime"), CurrentSettings().PitBoxToPitOutTime);
  ini.WriteInteger(section, QStringLiteral("MinimumRequiredTime"), CurrentSettings().MinimumRequiredPitTime);
}

void PitLaneMonitorWindow::SettingsApplied() {
  // A template may bring other pit stop times: the CountDown column shows or hides with them.
  SyncChecks();
  engine_->SetupColumns();
  // A hidden window gets its new columns and title now and its refresh when it is next shown.
  if (isVisible())
    RefreshPitLane();
  else
    AfterEngine();
}

// The engine decides which cell stands for a car that can be hidden; an empty answer ends the
// matter without a question.
void PitLaneMonitorWindow::CellDoubleClicked(int col, int row) {
  const QString car = engine_->HideCarCandidate(col, row);
  if (car.isEmpty()) return;
  if (!context_.Ui.Confirm(QStringLiteral("Hide Car ") + car + u'?')) return;
  engine_->HideCar(car);
  AfterEngine();
}

// A click in the CLS column changes that class's colour. The column is known by its title in row
// 0, since the user can move columns about.
void PitLaneMonitorWindow::CellReleased(int col, int row) {
  if (row < 1 || grid_->Cells(col, 0) != u"CLS") return;
  const QString name = grid_->Cells(col, row).trimmed();
  if (name.isEmpty()) return;
  // The dialog starts from the class's present colour, and cancelling it writes nothing.
  QColor color = ToQColor(LoadClassColors(WindowSession(), name));
  if (!context_.Ui.ChooseColor(color)) return;
  try {
    SetClassColor(WindowSession(), name, FromQColor(color));
  } catch (const std::exception& error) {
    context_.Ui.ShowMessage(QString::fromUtf8(error.what()));
  }
  // The whole grid is repainted because other rows may show the same class. This also runs after a
  // failed change, once the message has been shown.
  grid_->Invalidate();
}
