/*
 * Hosts the running order grid and stands between its menu, the model's events and the
 * RunningOrderEngine that fills the grid's table. Most commands take one path: SyncChecks finishes
 * a pending fill and copies the menu's checks into the engine, an engine method does the work, and
 * AfterEngine carries the result to the menu, caption, timer and grid. Car crossings only set
 * rebuildDue_, rebuilds for the display set drawDue_, and the DisplayPass handler then does the
 * due work once. Under a yellow a hidden window can hold rebuilt rows not yet in the grid, so code
 * that reads the grid calls FillIfDue first.
 */
#include "views/RunningOrderWindow.h"

#include <QColor>
#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <utility>

#include "model/PassAround.h"
#include "model/DataFiles.h"
#include "model/ModelSettings.h"
#include "model/ModelNotifier.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "utils/TimeText.h"
#include "views/ViewWindowSupport.h"
#include "widgets/ClassMenus.h"
#include "widgets/DockSite.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// The menu's check items the engine reads, by the names the settings file keeps them under.
const CheckItemBinder<RunningOrderChecks>::Table kOptionItems = {
    {"mnuBlendLine", &RunningOrderChecks::BlendLine},
    {"mnuPause", &RunningOrderChecks::Pause},
    {"mnuRestart", &RunningOrderChecks::Restart},
    {"mnuStartGrid", &RunningOrderChecks::StartGrid},
    {"mnuShowDetails", &RunningOrderChecks::ShowDetails},
    {"mnuShowSpeed", &RunningOrderChecks::ShowSpeed},
    {"mnuGap2Us", &RunningOrderChecks::Gap2Us},
    {"mnuShowDriver", &RunningOrderChecks::ShowDriver},
    {"mnuShowLastName", &RunningOrderChecks::ShowLastName},
    {"mnuHighlightGap", &RunningOrderChecks::HighlightGap},
    {"mnuHighlightLeadLap", &RunningOrderChecks::HighlightLeadLap},
    {"mnuHighlightPassAround", &RunningOrderChecks::HighlightPassAround},
    {"mnuHighlightLDCautionOnly", &RunningOrderChecks::HighlightLDCautionOnly},
    {"mnuHighlightLDTeamClassOnly", &RunningOrderChecks::HighlightLDTeamClassOnly},
    {"mnuLapDownAFTERCaution", &RunningOrderChecks::LapDownAFTERCaution},
    {"mnuLiveRank", &RunningOrderChecks::LiveRank},
    {"mnuShadedRows", &RunningOrderChecks::ShadedRows},
    {"mnuHideInactive", &RunningOrderChecks::HideInactive},
    {"mnuAutoFreezeField", &RunningOrderChecks::AutoFreezeField},
    {"mnuShowLastCaronLap", &RunningOrderChecks::ShowLastCaronLap},
    {"mnuPostPitCar", &RunningOrderChecks::PostPitCar},
    {"mnuHighlightLSP", &RunningOrderChecks::HighlightLSP},
    {"mnuHighlightTeamCars", &RunningOrderChecks::HighlightTeamCars},
    {"mnuExcludeOtherClasses", &RunningOrderChecks::ExcludeOtherClasses},
    {"mnuIncludeClassLeaders", &RunningOrderChecks::IncludeClassLeaders},
    {"mnuHighlightTeamClassLeaderOnly", &RunningOrderChecks::HighlightTeamClassLeaderOnly},
    {"mnuExcludeEmergencyCars", &RunningOrderChecks::ExcludeEmergencyCars},
    {"mnuDocktoMain", &RunningOrderChecks::DocktoMain},
    {"mnuDocktoResults", &RunningOrderChecks::DocktoResults},
    {"mnuOpenOnCaution", &RunningOrderChecks::OpenOnCaution},
};

// The items whose click runs the common toggle (their checks change the layout and the rows).
const QStringList& ToggleItems() {
  // Each name here must also be added by BuildMenu, which looks it up with items_.at and would
  // throw std::out_of_range for one the menu lacks.
  static const QStringList names = {QStringLiteral("mnuBlendLine"),
                                    QStringLiteral("mnuRestart"),
                                    QStringLiteral("mnuStartGrid"),
                                    QStringLiteral("mnuShowDetails"),
                                    QStringLiteral("mnuGap2Us"),
                                    QStringLiteral("mnuShowDriver"),
                                    QStringLiteral("mnuHighlightLeadLap"),
                                    QStringLiteral("mnuHighlightPassAround"),
                                    QStringLiteral("mnuLapDownAFTERCaution"),
                                    QStringLiteral("mnuLiveRank"),
                                    QStringLiteral("mnuShadedRows"),
                                    QStringLiteral("mnuHideInactive"),
                                    QStringLiteral("mnuExcludeOtherClasses"),
                                    QStringLiteral("mnuIncludeClassLeaders")};
  return names;
}

}  // namespace

// The steps depend on each other. The engine works on the grid's table, so the grid is made first;
// BuildMenu creates classMenus_ and binds options_, and the closing SyncChecks reads both. The
// engine's callbacks and the draw handler capture this, so they rely on grid_ and engine_ living
// as long as the window.
RunningOrderWindow::RunningOrderWindow(WindowContext& context, const QString& formName)
    : ToolWindow(formName, context.MainWindow), context_(context) {
  SetWindowSession(context.Session);
  setWindowTitle(QStringLiteral("Running Order"));
  // A child of the window, so the settings dialog finds its items by name.
  menu_.setParent(this, menu_.windowFlags());
  resize(349, 349);
  grid_ = MakeViewGrid(*this);
  engine_ = std::make_unique<RunningOrderEngine>(context_.Session, grid_->Table());
  // Shaping a text costs more than a refill: each text is measured once per font.
  engine_->TextWidth = [this](const QString& text) {
    // A changed font makes the kept widths wrong, so they are dropped with it. The size limit
    // keeps ever-changing texts from growing the cache without end: the test runs before the
    // lookup, so once 4097 texts are held the next call empties the cache, even if its own text
    // was in it.
    if (grid_->font() != widthFont_ || widths_.size() > 4096) {
      widthFont_ = grid_->font();
      widths_.clear();
    }
    if (const auto kept = widths_.constFind(text); kept != widths_.constEnd()) return *kept;
    return *widths_.insert(text, QFontMetrics(widthFont_).horizontalAdvance(text));
  };
  engine_->FieldsFile = DataFilePath(QStringLiteral("RunningOrder.fields"));
  grid_->SetOnDrawCell([this](int col, int row, const QRect& rect, GridDrawState, CellLook& look) {
    // A cell that starts left of or above the visible area gets no engine style and keeps the
    // grid's own look.
    if (rect.left() < 0 || rect.top() < 0) return;
    try {
      ViewCellStyle style = engine_->CellStyle(col, row, grid_->FontColor());
      // The title row shows the freeze state.
      if (row == 0 && style.Painted) {
        style.Brush = engine_->FixedColor();
        // The text colour is worked out again here because the background has just been replaced
        // by the freeze state's colour.
        style.Font = ContrastColor(style.Brush, grid_->FontColor());
      }
      ApplyViewStyle(style, look);
    } catch (const std::exception&) {
      // A cell that fails to draw keeps the grid's own look.
      LogCaughtFault(QStringLiteral("the running order's cell look"));
    }
  });
  BuildMenu();
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The class items are rebuilt at each opening, before the menu is measured and shown, so that
    // the popup has the present classes.
    RebuildClassMenu();
    const QPoint global = grid_->viewport()->mapToGlobal(at);
    // The screen is taken from the window's top left corner, not from the pointer. That corner can
    // lie off every screen, in which case screenAt returns null and the primary screen is used;
    // with no screen at all the height falls back to 1080.
    const QScreen* screen = QGuiApplication::screenAt(mapToGlobal(QPoint(0, 0)));
    if (!screen) screen = QGuiApplication::primaryScreen();
    PopupMenuWithBreaks(menu_, global, {QStringLiteral("N1"), QStringLiteral("N2")},
                        screen ? screen->availableGeometry().height() : 1080);
  });
  connect(grid_, &StringGrid::CellPressed, this, [this](int col, int row) {
    // Hide Column and Set Leader act on the cell pressed last, so its position is kept at the
    // press, before a menu item can be chosen.
    selCol_ = col;
    selRow_ = row;
  });
  connect(grid_, &StringGrid::CellClicked, this, [this](int col, int row) { CellReleased(col, row); });
  connect(grid_, &StringGrid::CellDoubleClicked, this, [this](int col, int row) { CellDoubleClicked(col, row); });
  // A moved column is written to the fields file at once, from the titles in row 0 as they now
  // stand.
  connect(grid_, &StringGrid::ColumnMoved, this,
          [this](int, int) { SaveColumnTitles(engine_->FieldsFile, grid_->Rows(0)); });
  connect(&timer_, &QTimer::timeout, this, [this] { TimerTick(); });
  connect(&context_.Notifier, &ModelNotifier::CarCrossed, this, [this](int32_t car, int32_t) { Crossed(car); });
  // What a pass found (a $G's new place, a lap, a car in the pit lane) rebuilds a shown order that
  // waits for events; it is drawn in the same pass.
  connect(&context_.Notifier, &ModelNotifier::Changed, this, [this](const ModelChanges& changes) {
    // These are the changes that can alter the rows or their order. They lead to a rebuild only
    // when they come from a display pass and the window is visible and not driven by its timer;
    // otherwise the timer or a later event brings the order up to date.
    const uint32_t bits = ModelChange::Order | ModelChange::LapCharts | ModelChange::Pit;
    // The class colours and other settings the looks read are not in their keys.
    if (changes.Has(ModelChange::Classes | ModelChange::CarClass | ModelChange::Settings | ModelChange::Cleared |
                    ModelChange::TrackDefinition))
      engine_->ForgetStyles();
    if (changes.From == ModelChanges::Source::DisplayPass && changes.Has(bits) && Visible() && !TimerDriven())
      RebuildForPass();
  });
  connect(&context_.Notifier, &ModelNotifier::DisplayPass, this, [this] {
    // The rebuild goes first because it sets drawDue_, which the next line then picks up in the
    // same pass. std::exchange clears each flag before its work starts, so a request raised during
    // that work is kept for the next pass.
    if (std::exchange(rebuildDue_, false)) RebuildIfDue();
    if (std::exchange(drawDue_, false)) AfterEngine();
  });
  SetSaveOnHide(true);
  SyncChecks();
  engine_->UpdateTitles();
  AfterEngine();
}

RunningOrderWindow::~RunningOrderWindow() = default;

QAction* RunningOrderWindow::Item(const QString& name) const {
  // find is used so that an unknown name gives null and adds nothing to the map. BuildMenu hands
  // this method to the binder as its lookup.
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

void RunningOrderWindow::BuildMenu() {
  // The items are added in the order they appear, in several batches because the submenus sit
  // between them, and each batch is merged into items_. The handlers and the binding come last
  // since they look items up by name.
  menu_.setObjectName(QStringLiteral("ppmMenu"));
  items_ = AddPopupItems(menu_, {
                                    {"Clear Freeze", "mnuClearFreeze", "Alt+C", false, false},
                                    {"Freeze Field", "mnuFreezeField", "Alt+F", false, false},
                                    {"Undo", "mnuUndo", "Ctrl+Z", false, false},
                                    {"BlendLine", "mnuBlendLine", "Alt+B", true, false},
                                    {"Pause", "mnuPause", "Alt+P", true, false},
                                    {"Restart", "mnuRestart", "Alt+R", true, false},
                                    {"Start Grid", "mnuStartGrid", "Alt+S", true, false},
                                    {"Set Leader", "mnuSetLeader", "Ctrl+L", false, false},
                                    {"Show Details", "mnuShowDetails", "Alt+D", true, true},
                                    {"- Show Speed", "mnuShowSpeed", "", true, false},
                                    {"Gap2Us", "mnuGap2Us", "Alt+G", true, false},
                                    {"- Gap Precision", "mnuGapPrecision", "", false, false},
                                    {"Driver Name", "mnuShowDriver", "Alt+N", true, false},
                                    {"- Last Name Only", "mnuShowLastName", "", true, false},
                                    {"Highlight Gap", "mnuHighlightGap", "", true, false},
                                    {"Highlight Lead Lap", "mnuHighlightLeadLap", "", true, false},
                                    {"Highlight Pass Around", "mnuHighlightPassAround", "", true, true},
                                    {"> Pass Around Color", "mnuPassAroundColor", "", false, false},
                                });
  items_["mnuHighlightLeadLap"]->setToolTip(QStringLiteral("Highlight cars on the Lead Lap"));
  highlightMenu_ = menu_.addMenu(QStringLiteral("> Highlight "));
  highlightMenu_->menuAction()->setObjectName(QStringLiteral("mnuHighlightLL"));
  for (auto& [name, action] :
       AddPopupItems(*highlightMenu_, {{"Caution Only", "mnuHighlightLDCautionOnly", "", true, true},
                                       {"Team Class Only", "mnuHighlightLDTeamClassOnly", "", true, false}}))
    items_[name] = action;
  for (auto& [name, action] :
       AddPopupItems(menu_, {
                                {"Lap Down AFTER Caution", "mnuLapDownAFTERCaution", "", true, false},
                                {"Live Rank", "mnuLiveRank", "Alt+L", true, true},
                                {"Shaded  Rows", "mnuShadedRows", "", true, true},
                                {"Hide Inactive", "mnuHideInactive", "", true, true},
                                {"Auto Freeze On FCY", "mnuAutoFreezeField", "", true, false},
                                {"Show Last Car on Lap", "mnuShowLastCaronLap", "", true, false},
                                {"Post Pit Car", "mnuPostPitCar", "", true, false},
                                {"Highlight Laps Since Pit", "mnuHighlightLSP", "", true, false},
                            }))
    items_[name] = action;
  items_["mnuLapDownAFTERCaution"]->setEnabled(false);
  items_["mnuLiveRank"]->setToolTip(QStringLiteral("Rank updated at each timeline"));
  lspMenu_ = menu_.addMenu(QStringLiteral("LSP Thresholds"));
  lspMenu_->menuAction()->setObjectName(QStringLiteral("mnuLSPThresholds"));
  for (auto& [name, action] :
       AddPopupItems(menu_, {
                                {"Highlight Team Cars", "mnuHighlightTeamCars", "", true, false},
                                {"Hide Column", "mnuHideColumn", "", false, false},
                                {"-", "N1", "", false, false},
                                {"Exclude Other Classes", "mnuExcludeOtherClasses", "Alt+X", true, false},
                                {"Include Class Leaders", "mnuIncludeClassLeaders", "", true, false},
                            }))
    items_[name] = action;
  classesMenu_ = menu_.addMenu(QStringLiteral("Classes"));
  classesMenu_->menuAction()->setObjectName(QStringLiteral("mnuClasses"));
  classMenus_ = new ClassMenus(*classesMenu_, lspMenu_, objectName(), context_.Session);
  // A class check has no option item of its own, so ToggleItem gets null here. The new class
  // checks still reach the engine, through ReadChecks.
  classMenus_->OnToggled = [this] { ToggleItem(nullptr); };
  classMenus_->Ask = [this](const QString& title, const QString& prompt, QString& value) {
    return context_.Ui.InputBox(title, prompt, value);
  };
  for (auto& [name, action] : AddPopupItems(
           menu_, {
                      {"Highlight Team Class Leader Only", "mnuHighlightTeamClassLeaderOnly", "", true, false},
                      {"Exclude Emergency (E) Cars", "mnuExcludeEmergencyCars", "", true, false},
                      {"-", "N2", "", false, false},
                      {"Font", "mnuFont", "", false, false},
                      {"Refresh Rate", "mnuTimedRefreshes", "", false, false},
                      {"Save CSV", "mnuSaveCSV", "Ctrl+S", false, false},
                      {"Print", "mnuPrint", "Ctrl+P", false, false},
                      {"Close", "mnuClose", "F9", false, false},
                      {"Refresh", "mnuRefresh", "F5", false, false},
                      {"Reset Columns", "mnuResetColumns", "", false, false},
                      {"Save Layout", "mnuSaveLayout", "", false, false},
                      {"Copy Data to Clipboard", "mnuCopyDatatoClipboard", "Ctrl+C", false, false},
                      {"Copy Image To Clipboard", "mnuCopyImageToClipboard", "Ctrl+Shift+C", false, false},
                      {"Dock to Main", "mnuDocktoMain", "", true, false},
                      {"Dock to Results", "mnuDocktoResults", "", true, false},
                      {"Open On Caution", "mnuOpenOnCaution", "", true, true},
                  }))
    items_[name] = action;
  // A shortcut works only while its action belongs to a widget in the active window. Adding the
  // menu's actions to the window keeps keys such as Alt+F working while the popup is closed.
  addActions(menu_.actions());

  // Handlers hang on triggered, which Qt emits when the user activates an item but not when code
  // calls setChecked. A check set from code therefore does not run the command again. For a
  // checkable item the check has already flipped when the handler runs.
  const auto on = [this](const char* name, auto handler) {
    connect(items_.at(QString::fromLatin1(name)), &QAction::triggered, this, handler);
  };
  on("mnuClearFreeze", [this] {
    // Clear Freeze and Undo do not read the menu: the engine works with the checks of the last
    // sync, and AfterEngine then writes the engine's BlendLine, Restart and StartGrid back to the
    // menu.
    FillIfDue();
    engine_->ClearFreeze();
    AfterEngine();
  });
  on("mnuFreezeField", [this] { FreezeField(); });
  on("mnuUndo", [this] {
    FillIfDue();
    engine_->Undo();
    AfterEngine();
  });
  on("mnuSetLeader", [this] { SetLeader(); });
  on("mnuGapPrecision", [this] { SetGapPrecision(); });
  on("mnuHighlightGap", [this] { SetHighlightGap(); });
  on("mnuPassAroundColor", [this] { SetPassAroundColor(); });
  on("mnuTimedRefreshes", [this] { SetRefreshRate(); });
  on("mnuSaveLayout", [this] { SaveLayout(); });
  on("mnuHideColumn", [this] {
    // The column count may have changed since the cell was pressed, so the kept column is tested
    // against the present count. Hiding means a width of 0; the column stays in the grid.
    if (selCol_ >= 0 && selCol_ < grid_->ColCount()) grid_->SetColWidths(selCol_, 0);
  });
  on("mnuResetColumns", [this] {
    engine_->UpdateTitles(true);
    AfterEngine();
  });
  on("mnuRefresh", [this] {
    SyncChecks();
    engine_->RefreshCommand();
    AfterEngine();
  });
  on("mnuClose", [this] { close(); });
  on("mnuSaveCSV", [this] { SaveCsvAsked(context_.Ui, *this); });
  on("mnuPrint", [this] { PrintThroughJob(context_.OpenPrintJob, *this); });
  on("mnuCopyDatatoClipboard", [this] {
    FillIfDue();
    CopyGridToClipboard(*grid_, false, QStringLiteral("\t"));
  });
  on("mnuCopyImageToClipboard", [this] {
    FillIfDue();
    CopyImageToClipboard(*grid_);
  });
  on("mnuFont", [this] {
    QFont font = grid_->font();
    if (!context_.Ui.ChooseFont(font)) return;
    grid_->SetFont(font);
    // FormShow derives the row height from the new font and refreshes the order. The width cache
    // notices the new font by itself at its next measurement.
    FormShow();
  });
  on("mnuDocktoMain", [this] { DocktoMain(items_.at(QStringLiteral("mnuDocktoMain"))); });
  on("mnuDocktoResults", [this] { DocktoMain(items_.at(QStringLiteral("mnuDocktoResults"))); });
  for (const QString& name : ToggleItems()) {
    QAction* item = items_.at(name);
    connect(item, &QAction::triggered, this, [this, item] { ToggleItem(item); });
  }
  // Checks read at refresh time only.
  for (const char* name :
       {"mnuPause", "mnuShowSpeed", "mnuShowLastName", "mnuAutoFreezeField", "mnuShowLastCaronLap", "mnuPostPitCar",
        "mnuHighlightLSP", "mnuHighlightTeamCars", "mnuHighlightTeamClassLeaderOnly", "mnuExcludeEmergencyCars",
        "mnuOpenOnCaution", "mnuHighlightLDCautionOnly", "mnuHighlightLDTeamClassOnly"})
    on(name, [this] {
      // These checks do not go through ToggleMenuItem: it is enough to copy them into the engine
      // and fill the rows again.
      SyncChecks();
      Refill();
    });
  // The highlight submenu and Include Class Leaders start hidden because the items they refine
  // start unchecked. ShowDependentItems shows them later.
  highlightMenu_->menuAction()->setVisible(false);
  items_["mnuIncludeClassLeaders"]->setVisible(false);
  // Binding waits until items_ is complete, since the binder finds the items by name. Table names
  // without a check item are returned and kept in unbound_.
  unbound_ = binder_.Bind(options_, kOptionItems, [this](const QString& name) { return Item(name); });
}

// Rows rebuilt while the window was hidden are filled before anything reads or changes the grid,
// with the checks they were rebuilt under.
void RunningOrderWindow::FillIfDue() {
  if (engine_->FillDue) engine_->FillRunningOrderGrid();
}

void RunningOrderWindow::SyncChecks() {
  // The pending fill must come before the new checks are copied. If rows were rebuilt while Show
  // Driver was off and the item is then switched on, they are first filled with it off, to match
  // how they were built, and only then does the engine see it on.
  FillIfDue();
  ReadChecks();
}

void RunningOrderWindow::ReadChecks() {
  // Copies the checks without filling pending rows, which is why RebuildHidden calls it directly:
  // that method is about to replace those rows anyway. Other callers go through SyncChecks.
  RunningOrderChecks& c = engine_->Checks;
  ClassChecks classes = classMenus_->Checks();
  c = options_;
  // The assignment above replaces the whole struct, Classes included, so the class checks have to
  // be put in after it.
  c.Classes = std::move(classes);
  engine_->Visible = isVisible();
  engine_->Floating = isWindow();
}

// What the engine changed reaches the menu, the caption, the timer and the grid.
void RunningOrderWindow::AfterEngine() {
  // A hidden window leaves its fill pending here, which spares the work until the rows are shown
  // or read.
  if (isVisible()) FillIfDue();
  const RunningOrderChecks& c = engine_->Checks;
  // The engine can change these three checks itself, so they are copied back to the menu. Without
  // this the next ReadChecks would overwrite the engine's value with the menu's old one.
  binder_.Set(&RunningOrderChecks::BlendLine, c.BlendLine);
  binder_.Set(&RunningOrderChecks::Restart, c.Restart);
  binder_.Set(&RunningOrderChecks::StartGrid, c.StartGrid);
  setWindowTitle(engine_->Caption);
  if (engine_->TimerInterval > 0) {
    // The timer is restarted only when the interval differs or it is not running. AfterEngine runs
    // after many kinds of events, and a restart each time would postpone the tick: with a 500 ms
    // interval, calls every 200 ms would keep it from ever firing.
    if (timer_.interval() != engine_->TimerInterval || !timer_.isActive()) timer_.start(engine_->TimerInterval);
  } else {
    timer_.stop();
    // SetRefreshRate offers the timer's interval as its default answer, so the stopped timer is
    // set to 0, the value its prompt calls event driven.
    timer_.setInterval(0);
  }
  // The style pass is begun before the changed cells are shown, because drawing a cell calls back
  // into the engine's CellStyle.
  engine_->BeginStylePass(grid_->FontColor());
  ShowChangedCells(*grid_);
  // New column widths: a floating window takes the width that shows every column.
  if (const int content = engine_->ContentWidth(); content != appliedContentWidth_) {
    // The width is remembered even when the window is docked and not resized. A floating window is
    // resized once per change, so a width the user drags afterwards stands until the content width
    // changes again. With a content of 600, a frame of 1 and a scroll bar of 16, the window
    // becomes 618 wide.
    appliedContentWidth_ = content;
    if (isWindow())
      resize(content + 2 * grid_->frameWidth() + grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent), height());
  }
}

void RunningOrderWindow::Refill() {
  // Only the fill is repeated, without a call to RefreshRunningOrder. Rows still pending from a
  // hidden rebuild are filled first.
  FillIfDue();
  engine_->FillRunningOrderGrid();
  AfterEngine();
}

void RunningOrderWindow::TimerTick() {
  // The timer keeps running while the window is hidden, but its ticks do nothing, so the refreshes
  // resume by themselves once it is shown.
  if (!isVisible()) return;
  SyncChecks();
  engine_->TimerTick();
  AfterEngine();
}

void RunningOrderWindow::ToggleItem(QAction* item) {
  // options_ already holds the clicked state here, so the dependent items can be shown before the
  // sync. The sync must precede ToggleMenuItem, which gets only the item's name and has to find
  // the new check in the engine's Checks.
  ShowDependentItems();
  SyncChecks();
  engine_->ToggleMenuItem(item ? item->objectName() : QString());
  AfterEngine();
}

// The lead-lap highlight's submenu and Include Class Leaders show only under the item they refine.
void RunningOrderWindow::ShowDependentItems() {
  highlightMenu_->menuAction()->setVisible(options_.HighlightLeadLap);
  binder_.Item(&RunningOrderChecks::IncludeClassLeaders)->setVisible(options_.ExcludeOtherClasses);
}

// Both answers come from options_, not from the engine's copy, so they match the menu even between
// two syncs.
bool RunningOrderWindow::AutoFreezeOnFcy() const { return options_.AutoFreezeField; }
bool RunningOrderWindow::OpenOnCaution() const { return options_.OpenOnCaution; }

void RunningOrderWindow::Show() {
  show();
  raise();
}

void RunningOrderWindow::FreezeField() {
  SyncChecks();
  engine_->FreezeField();
  // The frozen side shows at once, not at the next refresh.
  engine_->RefreshRunningOrder();
  AfterEngine();
}

void RunningOrderWindow::PitInFreeze(int32_t car) {
  // A car number outside the display list is ignored. The competitor is copied, so the engine
  // works on a snapshot and not on a reference into the session's list.
  if (!context_.Session.DisplayCompetitors.InRange(car)) return;
  FillIfDue();
  const TCompetitorInfo copy = context_.Session.DisplayCompetitors[car];
  engine_->PitInFreeze(copy);
}

void RunningOrderWindow::BlendedFreeze(int32_t car) {
  if (!context_.Session.DisplayCompetitors.InRange(car)) return;
  const TCompetitorInfo copy = context_.Session.DisplayCompetitors[car];
  SyncChecks();
  engine_->BlendedFreeze(copy);
  // Drawing is left to the next display pass, so several cars crossing the blend line between two
  // passes are drawn once.
  drawDue_ = true;
}

bool RunningOrderWindow::IsProgramOrder() const {
  // True for the one window that the lookup for RunningOrderPeer returns. Crossed and
  // RebuildWanted let that window alone freeze cars at the lines and rebuild while hidden, so
  // other running order windows do not repeat that work. The cast makes both sides pointers to the
  // same base.
  return context_.Windows.Find<RunningOrderPeer>() == static_cast<const RunningOrderPeer*>(this);
}

void RunningOrderWindow::Crossed(int32_t car) {
  const bool program = IsProgramOrder();
  if (program && context_.Session.LiveCompetitors.InRange(car)) {
    const QString line = context_.Session.LiveCompetitors[car].Telemetry.LineName;
    // An empty setting means that no such line is chosen. Without the isEmpty test a car whose
    // line name is empty would match it and be frozen. The two tests are independent: if both
    // settings name the same line, the pit-in freeze runs first and the blended one after it.
    if (!CurrentSettings().PitInLine.isEmpty() && line == CurrentSettings().PitInLine) PitInFreeze(car);
    if (!CurrentSettings().BlendLine.isEmpty() && line == CurrentSettings().BlendLine) BlendedFreeze(car);
  }
  // Rebuilt once in the display pass, however many cars crossed since the last one.
  rebuildDue_ = rebuildDue_ || RebuildWanted();
}

bool RunningOrderWindow::RebuildWanted() const {
  // A visible window is rebuilt on events unless its timer drives it. The program's order is also
  // rebuilt while the live flag status starts with Y, whether it is hidden, visible or timer
  // driven. Any other hidden window waits until it is shown.
  return (Visible() && !TimerDriven()) ||
         (IsProgramOrder() && context_.Session.LiveSessionInfo.FlagStatus.startsWith(u'Y'));
}

void RunningOrderWindow::RebuildIfDue() {
  // Asked again because the flag or the window's visibility may have changed between the crossing
  // that set rebuildDue_ and this pass.
  if (!RebuildWanted()) return;
  // Hidden under a yellow, the order is rebuilt for what it writes into the cars; nobody sees its
  // rows until the window is shown or read.
  if (!Visible()) {
    RebuildHidden();
    return;
  }
  RebuildForPass();
}

void RunningOrderWindow::RebuildHidden() {
  try {
    // ReadChecks is used in place of SyncChecks, so older pending rows are not filled just to be
    // replaced. drawDue_ still lets AfterEngine update the caption and timer, while the rows stay
    // pending as long as the window is hidden.
    ReadChecks();
    engine_->RebuildLiveRows();
    drawDue_ = true;
  } catch (...) {
    LogCaughtFault(QStringLiteral("the running order"));
    context_.Ui.ShowProgress(QStringLiteral("Error updating field"));
  }
}

void RunningOrderWindow::RebuildForPass() {
  // Cleared at the start so that a rebuild made for a model change also settles the crossings
  // noted so far, and the DisplayPass handler does not build the order a second time. The catch
  // below keeps an exception from leaving a slot, which Qt does not support.
  rebuildDue_ = false;
  try {
    SyncChecks();
    engine_->RefreshRunningOrder();
    drawDue_ = true;
  } catch (...) {
    LogCaughtFault(QStringLiteral("the running order"));
    context_.Ui.ShowProgress(QStringLiteral("Error updating field"));
  }
}

void RunningOrderWindow::RefreshRunningOrder() {
  // The immediate form of the rebuild: it draws at once without waiting for a display pass, and
  // leaves exceptions to its caller, unlike RebuildForPass.
  SyncChecks();
  engine_->RefreshRunningOrder();
  AfterEngine();
}

void RunningOrderWindow::FreezeAtCrossing(const TLineCrossings& crossing, int32_t lapIndex, int32_t lineIndex,
                                          int64_t time) {
  SyncChecks();
  engine_->FreezeAtCrossing(crossing, lapIndex, lineIndex, time);
  AfterEngine();
}

void RunningOrderWindow::FormShow() {
  if (!ShowingInItsDock()) return;
  engine_->Filling = false;
  // Rows are two pixels taller than the font, so a font height of 15 gives rows of 17. The choice
  // of a new font comes through here too.
  grid_->SetDefaultRowHeight(QFontMetrics(grid_->font()).height() + 2);
  RefreshRunningOrder();
}

void RunningOrderWindow::RebuildClassMenu() { classMenus_->Rebuild(); }

bool RunningOrderWindow::SaveCsvTo(const QString& fileName) {
  FillIfDue();
  ExportGridToCSV(*grid_, fileName);
  return true;
}

bool RunningOrderWindow::PrintTo(PrintJob& job) {
  FillIfDue();
  PrintGridWithHeader(job, *grid_,
                      PrintTitle(windowTitle(), context_.Session.DisplaySessionInfo.EventName,
                                 context_.Session.DisplaySessionInfo.TrackName, QDateTime::currentDateTime()));
  return true;
}

void RunningOrderWindow::LoadSettings(IniFile& ini) {
  // The section is the window's object name, so windows created under different form names keep
  // separate settings.
  const QString section = objectName();
  LoadCommonKeys(
      ini, grid_, &menu_,
      [&] {
        engine_->GapThreshold = ini.ReadInteger(section, QStringLiteral("GapThreshold"), 0);
        engine_->CautionGapThreshold = ini.ReadInteger(section, QStringLiteral("CautionGapThreshold"), 0);
        // The check is derived from the thresholds: one of them above 0 switches it on, so 0 and
        // 1500 give a checked item, 0 and 0 an unchecked one.
        binder_.Set(&RunningOrderChecks::HighlightGap, engine_->GapThreshold > 0 || engine_->CautionGapThreshold > 0);
      },
      [&] {
        // This colour goes into the program's current settings, not into the engine, so loading
        // this window changes it for everything that reads those settings.
        CurrentSettings().PassAroundColor =
            ini.ReadInteger(section, QStringLiteral("PassAroundColor"), kDefaultPassAroundColor);
        // The engine's present precision is the default, so a file without this key leaves it
        // unchanged.
        engine_->DisplayPrecision =
            ini.ReadInteger(section, QStringLiteral("DisplayPrecision"), engine_->DisplayPrecision);
        LoadGridColumns(*grid_, ini);
      });
  // Loaded checks do not pass through ToggleItem, so the dependent items are shown or hidden here.
  // The sync then has to come before UpdateTitles, so that the titles are made under the loaded
  // checks.
  ShowDependentItems();
  SyncChecks();
  engine_->UpdateTitles();
  AfterEngine();
}

void RunningOrderWindow::SaveSettings(IniFile& ini) {
  FillIfDue();
  const QString section = objectName();
  SaveCommonKeys(ini, grid_, &menu_, true);
  ini.WriteInteger(section, QStringLiteral("GapThreshold"), engine_->GapThreshold);
  ini.WriteInteger(section, QStringLiteral("CautionGapThreshold"), engine_->CautionGapThreshold);
  ini.WriteInteger(section, QStringLiteral("PassAroundColor"), CurrentSettings().PassAroundColor);
  ini.WriteInteger(section, QStringLiteral("DisplayPrecision"), engine_->DisplayPrecision);
  SaveGridColumns(*grid_, ini);
}

void RunningOrderWindow::SetLeader() {
  // The suggested number comes from the cell pressed last. Cancelling the question leaves the
  // engine untouched.
  QString answer = engine_->SetLeaderDefault(selCol_, selRow_);
  if (!context_.Ui.InputBox(QStringLiteral("Select Leader"), QStringLiteral("Enter Car Number of Leader"), answer))
    return;
  SyncChecks();
  engine_->SetLeader(answer.trimmed());
  AfterEngine();
}

void RunningOrderWindow::SetGapPrecision() {
  int precision = engine_->DisplayPrecision;
  // Only 0 to 9 digits are taken over. A cancelled question or a number outside that range keeps
  // the old precision, and the rows are filled again in either case.
  if (AskWholeNumber(context_.Ui, QStringLiteral("Gap Precision"), QStringLiteral("Enter number of digits to display"),
                     precision) &&
      precision >= 0 && precision <= 9)
    engine_->DisplayPrecision = precision;
  Refill();
}

void RunningOrderWindow::SetHighlightGap() {
  const int32_t scale = TimeScaleOf(context_.Session.DisplaySessionInfo);
  const int digits = std::clamp(context_.Session.DisplaySessionInfo.TimeDigits, 0, 9);
  // Thresholds are kept in thousandths of a second times the session's time scale. At scale 1 a
  // threshold of 1500 with three digits reads 1.500; at scale 10 the same time is kept as 15000.
  const auto seconds = [&](int32_t value) { return QString::number(value / 1000.0 / scale, 'f', digits); };
  const auto ask = [&](const QString& title, const QString& prompt, int32_t& threshold) {
    QString text = seconds(threshold);
    // Cancelling counts as success: the threshold stays and the next question is still asked. Only
    // text that is not a number returns false, and the && below then skips the second question.
    if (!context_.Ui.InputBox(title, prompt, text)) return true;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok) return false;
    // Rounding matters because decimal fractions are not exact in a double: 1.005 times 1000 comes
    // out just below 1005, and a plain cast would store 1004.
    threshold = static_cast<int32_t>(std::llround(value * 1000.0 * scale));
    return true;
  };
  const bool ok =
      ask(QStringLiteral("Gap Threshold"), QStringLiteral("Gap to highlight, 0 to disable."), engine_->GapThreshold) &&
      ask(QStringLiteral("Caution Gap Threshold"), QStringLiteral("Caution Gap to highlight, 0 to disable."),
          engine_->CautionGapThreshold);
  binder_.Item(&RunningOrderChecks::HighlightGap)
      ->setText(QStringLiteral("Highlight Gap (") + seconds(engine_->GapThreshold) + u'/' +
                seconds(engine_->CautionGapThreshold) + u')');
  // The click that opened this dialog has already flipped the check, so it is set again from the
  // thresholds, even after a cancel. If only the second answer was invalid, the first threshold is
  // already stored and shown in the label.
  binder_.Set(&RunningOrderChecks::HighlightGap, engine_->GapThreshold > 0 || engine_->CautionGapThreshold > 0);
  if (!ok) context_.Ui.ShowMessage(QStringLiteral("Not a valid number of seconds"));
  Refill();
}

void RunningOrderWindow::SetRefreshRate() {
  int interval = timer_.interval();
  if (!AskWholeNumber(context_.Ui, QStringLiteral("Update Interval"),
                      QStringLiteral("Update Interval (ms), 0=event driven"), interval) ||
      interval < 0)
    return;
  // The timer itself is not touched here: AfterEngine starts it with the new interval, or stops it
  // for 0. Negative or cancelled input never gets this far.
  engine_->TimerInterval = interval;
  AfterEngine();
}

void RunningOrderWindow::SetPassAroundColor() {
  QColor color = ToQColor(CurrentSettings().PassAroundColor);
  // The colour is a program setting and not the engine's own; SaveSettings writes it into this
  // window's section.
  if (context_.Ui.ChooseColor(color)) CurrentSettings().PassAroundColor = FromQColor(color);
  grid_->Invalidate();
}

void RunningOrderWindow::SaveLayout() {
  FileChoice choice;
  choice.mode = FileChoice::Mode::Save;
  choice.title = QStringLiteral("Save Layout");
  choice.filter = QStringLiteral("Configuration Files|*.ini|All Files|*.*");
  choice.defaultExtension = QStringLiteral(".ini");
  const QString file = context_.Ui.ChooseFile(choice);
  if (file.isEmpty()) return;
  // Only the column layout goes into the chosen file, not the checks or thresholds. A pending fill
  // is finished first so that the columns saved belong to the current rows.
  FillIfDue();
  IniFile ini(file);
  SaveGridColumns(*grid_, ini);
  ini.UpdateFile();
}

void RunningOrderWindow::DocktoMain(QAction* item) {
  // Serves both dock items. Checking one clears the other, so at most one target is left;
  // unchecking one clears nothing else. The target is then read from options_, after the check has
  // been cleared.
  QAction* main = binder_.Item(&RunningOrderChecks::DocktoMain);
  if (item && item->isChecked())
    binder_.Set(item == main ? &RunningOrderChecks::DocktoResults : &RunningOrderChecks::DocktoMain, false);
  if (options_.DocktoMain)
    DockInto(QStringLiteral("frmMain"));
  else if (options_.DocktoResults)
    DockInto(QStringLiteral("pnlTop"));
  else if (DockSite* site = Site(); site && (site->Name() == u"frmMain" || site->Name() == u"pnlTop"))
    UnDock();
  // No sync follows a docking, so the engine is told here whether the window now floats.
  engine_->Floating = isWindow();
}

void RunningOrderWindow::CellDoubleClicked(int col, int row) {
  FillIfDue();
  selCol_ = col;
  selRow_ = row;
  // The engine decides whether the cell names a car that can be hidden; an empty answer ends the
  // click without a question. The checks are synced only after the user confirms.
  const QString car = engine_->HideCarCandidate(col, row);
  if (car.isEmpty()) return;
  if (!context_.Ui.Confirm(QStringLiteral("Hide Car ") + car + u'?')) return;
  SyncChecks();
  engine_->HideCar(car);
  AfterEngine();
}

void RunningOrderWindow::CellReleased(int col, int row) {
  FillIfDue();
  selCol_ = col;
  selRow_ = row;
  // Only a click below the title row in the column titled CLS goes on. The column is recognised by
  // its title and not by its index, because the user can move columns.
  if (row < 1 || grid_->Cells(col, 0) != u"CLS") return;
  const QString name = grid_->Cells(col, row).trimmed();
  if (name.isEmpty()) return;
  QColor color = ToQColor(LoadClassColors(context_.Session, name));
  if (!context_.Ui.ChooseColor(color)) return;
  try {
    SetClassColor(context_.Session, name, FromQColor(color));
  } catch (const std::exception& error) {
    // An exception from storing the colour is shown as a message, since it must not escape into
    // the signal that called this handler. The grid is redrawn either way.
    context_.Ui.ShowMessage(QString::fromUtf8(error.what()));
  }
  grid_->Invalidate();
}
