/*
 * Shows the lap chart in a grid and keeps it up to date while the session changes. Menu items,
 * refreshes and the first showing all lead to Rebuild, which copies the menu's state into the
 * engine and starts a build; the engine writes the columns into the grid's table, either in one go
 * or in timed slices. ShowBuilt ends a build and starts another one for what was asked meanwhile.
 * Cells get their colours and text from the engine while painting, so a change of the highlighted
 * car needs a repaint but no build.
 */
#include "views/LapChartWindow.h"

#include <QApplication>
#include <QDateTime>
#include <chrono>
#include <stdexcept>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "model/LapPositionLists.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "utils/TimeText.h"
#include "views/ViewWindowSupport.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

LapChartWindow::LapChartWindow(WindowContext& context)
    : ToolWindow(QStringLiteral("frmLapChart"), context.MainWindow), context_(context), engine_(context.Session) {
  SetWindowSession(context.Session);
  setWindowTitle(QStringLiteral("Lap Chart"));
  // A child of the window, so the settings dialog finds its items by name.
  menu_.setParent(this, menu_.windowFlags());
  resize(640, 420);
  grid_ = MakeViewGrid(*this);
  grid_->SetColMoving(false);
  auto* details = new QWidget(this);
  details->setObjectName(QStringLiteral("pnlCrossingDetails"));
  auto* row = new QHBoxLayout(details);
  row->setContentsMargins(4, 2, 4, 2);
  for (const char* name : {"labNr", "labDriver", "labLap", "labLapTime", "labElapsedTime", "labLeader",
                           "labBehindLeader", "labCarInFront", "labGapBehind"}) {
    auto* label = new QLabel(details);
    label->setObjectName(QString::fromLatin1(name));
    row->addWidget(label);
    labels_[label->objectName()] = label;
  }
  row->addStretch();
  // The cast holds only while the window's layout is a QVBoxLayout; index 0 puts the details row
  // at its top.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, details);
  const QFontMetrics metrics(grid_->font());
  grid_->SetDefaultRowHeight(metrics.height() + 2);
  grid_->SetDefaultColWidth(metrics.horizontalAdvance(QStringLiteral("XXX")) + 4);
  grid_->SetOnDrawCell([this](int col, int row, const QRect& rect, GridDrawState state, CellLook& look) {
    if (col == 0 || rect.top() < 0) return;
    // This runs while the grid paints, and Qt does not support exceptions passing through its
    // event handling, so a fault is logged and the cell keeps the look it has so far.
    try {
      const LapChartCellStyle style = engine_.CellStyle(grid_->Table(), col, row);
      look.background = style.Brush;
      look.fontColor = style.Font;
      look.text = style.Text;
      look.alignment = row == 0 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter;
      if (style.Bold) {
        QFont bold = grid_->font();
        bold.setBold(true);
        look.font = bold;
      }
      look.frame = style.PitFrame ? CurrentSettings().PitCarColor : -1;
      (void)state;
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("the lap chart's cell look"));
    }
  });
  BuildMenu();
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The classes are matched to the session just before the menu opens, so it does not offer
    // those of an earlier session.
    RebuildClassMenu();
    menu_.popup(grid_->viewport()->mapToGlobal(at));
  });
  connect(grid_, &StringGrid::CellClicked, this, [this](int col, int row) { SelectCell(col, row); });
  connect(grid_, &StringGrid::CellEntered, this, [this](int col, int row) { HoverCell(col, row); });
  connect(grid_, &StringGrid::CellDoubleClicked, this, [this](int col, int row) {
    if (col < 1 || row < 1) return;
    const QString car = LapChartEngine::CarOfCell(grid_->Cells(col, row));
    if (car.isEmpty() || GetCompetitorIndex(context_.Session, car, -1, false) < 0) return;
    const bool ctrl = QApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
    // With Ctrl held the car is offered to the time cards already there; if none takes it, the
    // code goes on and opens one for it.
    if (ctrl && context_.Windows.Find<TimeCardService>() &&
        context_.Windows.Find<TimeCardService>()->AddCarsToTimeCard(car))
      return;
    if (context_.Windows.Find<TimeCardService>()) context_.Windows.Find<TimeCardService>()->OpenTimeCard(car);
  });
  SetSaveOnHide(true);
  // One shot at interval 0 fires once the waiting events are handled. BuildSlice starts the timer
  // again for each further slice, which lets input and painting in between them.
  buildTimer_.setSingleShot(true);
  buildTimer_.setInterval(0);
  connect(&buildTimer_, &QTimer::timeout, this, [this] { BuildSlice(); });
}

LapChartWindow::~LapChartWindow() = default;

QAction* LapChartWindow::Item(const QString& name) const {
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

QLabel* LapChartWindow::DetailLabel(const QString& name) const {
  const auto it = labels_.find(name);
  return it == labels_.end() ? nullptr : it->second;
}

namespace {

// The menu's check items the chart reads, by the names the settings file keeps them under.
const CheckItemBinder<LapChartOptions>::Table kOptionItems = {
    {"mnuUseClassColors", &LapChartOptions::UseClassColors},
    {"mnuExcludeOtherClasses", &LapChartOptions::ExcludeOtherClasses},
    {"mnuCarColors", &LapChartOptions::CarColors},
    {"mnuHighlightTeamCars", &LapChartOptions::HighlightTeamCars},
    {"mnuDynamicHighlight", &LapChartOptions::DynamicHighlight},
    {"mnuAutoSize", &LapChartOptions::AutoSize},
};

}  // namespace

// The order matters: items_ must hold an item before it is connected, since at() throws for a name
// it does not have, and the binder looks its items up through Item() as well.
void LapChartWindow::BuildMenu() {
  menu_.setObjectName(QStringLiteral("ppmMenu"));
  items_ = AddPopupItems(menu_, {
                                    {"Use Class Colors", "mnuUseClassColors", "", true, false},
                                    {"Exclude Other Classes", "mnuExcludeOtherClasses", "", true, false},
                                });
  classesMenu_ = menu_.addMenu(QStringLiteral("Classes"));
  classesMenu_->menuAction()->setObjectName(QStringLiteral("mnuClasses"));
  items_["mnuClasses"] = classesMenu_->menuAction();
  allClasses_ = classesMenu_->addAction(QStringLiteral("All Classes"));
  allClasses_->setObjectName(QStringLiteral("mnuAllClasses"));
  connect(allClasses_, &QAction::triggered, this, [this] { ToggleAllClasses(); });
  for (auto& [name, action] :
       AddPopupItems(menu_, {
                                {"Car Colors", "mnuCarColors", "", true, false},
                                {"Highlight MouseOver Car", "mnuDynamicHighlight", "", true, false},
                                {"Highlight Team Cars", "mnuHighlightTeamCars", "", true, false},
                                {"Print", "mnuPrint", "Ctrl+P", false, false},
                                {"Copy to Clipboard", "mnuCopytoClipboard", "Ctrl+C", false, false},
                                {"Save CSV", "mnuSaveCSV", "Ctrl+S", false, false},
                                {"Copy Image To Clipboard", "mnuCopyImageToClipboard", "Ctrl+Shift+C", false, false},
                                {"Refresh", "mnuRefresh", "F5", false, false},
                                {"Auto Size", "mnuAutoSize", "", true, false},
                                {"Close", "mnuClose", "F8", false, false},
                                {"Set Font", "mnuSetFont", "", false, false},
                            }))
    items_[name] = action;
  // Actions added to the window itself answer their shortcuts (F5, Ctrl+P) without the popup being
  // open. Items put into the menu after this line would not.
  addActions(menu_.actions());
  for (const char* name :
       {"mnuUseClassColors", "mnuExcludeOtherClasses", "mnuCarColors", "mnuHighlightTeamCars", "mnuAutoSize"})
    connect(items_.at(QString::fromLatin1(name)), &QAction::triggered, this, [this] { Rebuild(true); });
  connect(items_.at(QStringLiteral("mnuRefresh")), &QAction::triggered, this, [this] { RefreshCommand(); });
  connect(items_.at(QStringLiteral("mnuDynamicHighlight")), &QAction::triggered, this, [this] { SyncChecks(); });
  unbound_ = binder_.Bind(options_, kOptionItems, [this](const QString& name) { return Item(name); });
  const auto on = [this](const char* name, auto handler) {
    connect(items_.at(QString::fromLatin1(name)), &QAction::triggered, this, handler);
  };
  on("mnuPrint", [this] {
    // No print job comes either from an unset OpenPrintJob or from one that returns null; both end
    // the command quietly.
    std::unique_ptr<PrintJob> job = context_.OpenPrintJob ? context_.OpenPrintJob() : nullptr;
    if (!job) return;
    PrintTo(*job);
    job->End();
  });
  on("mnuCopytoClipboard", [this] { CopyGridToClipboard(*grid_, false, QStringLiteral("\t")); });
  on("mnuCopyImageToClipboard", [this] { CopyImageToClipboard(*grid_); });
  on("mnuSaveCSV", [this] {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = QStringLiteral("Save CSV");
    choice.filter = QStringLiteral("CSV|*.csv|All Files|*.*");
    choice.defaultExtension = QStringLiteral("csv");
    const QString file = context_.Ui.ChooseFile(choice);
    if (file.isEmpty()) return;
    try {
      SaveCsvTo(file);
    } catch (const std::exception& e) {
      context_.Ui.ShowMessage(QString::fromUtf8(e.what()));
    }
  });
  on("mnuClose", [this] {
    if (!Docked()) close();
  });
  on("mnuSetFont", [this] {
    QFont font = grid_->font();
    if (!context_.Ui.ChooseFont(font)) return;
    grid_->SetFont(font);
    // Row height and column width derive from the font, so they are measured anew before the chart
    // is rebuilt.
    const QFontMetrics metrics(font);
    grid_->SetDefaultRowHeight(metrics.height() + 2);
    grid_->SetDefaultColWidth(metrics.horizontalAdvance(QStringLiteral("XXX")) + 4);
    Rebuild(true);
  });
}

// Copies the menu's state into the engine, which draws and builds from this copy and not from the
// menu. It has to run after a change of the checks and before StartBuild. Hidden class items are
// left out, so a class the session no longer has does not count, whatever its check says.
void LapChartWindow::SyncChecks() {
  LapChartChecks& c = engine_.Checks;
  c.UseClassColors = options_.UseClassColors;
  c.ExcludeOtherClasses = options_.ExcludeOtherClasses;
  c.CarColors = options_.CarColors;
  c.HighlightTeamCars = options_.HighlightTeamCars;
  c.ClassesShown = classesMenu_->menuAction()->isVisible();
  c.Classes.clear();
  for (QAction* item : classesMenu_->actions())
    if (item != allClasses_ && item->isVisible()) c.Classes.insert(item->text(), item->isChecked());
  engine_.Floating = !Docked();
}

// Matches the class items to the session's class leaders. Items are hidden rather than deleted, so
// a class that comes back finds its check as it was left; a new class starts checked.
void LapChartWindow::RebuildClassMenu() {
  int32_t named = 0;
  for (const TClassLeader& leader : context_.Session.ClassLeaders)
    if (!leader.ClassName.isEmpty()) ++named;
  const bool several = context_.Session.ClassLeaders.Length() >= 2;
  // With fewer than two class leaders there is nothing to tell apart: class colours are switched
  // off and the three class items hidden.
  if (!several) binder_.Set(&LapChartOptions::UseClassColors, false);
  for (const char* name : {"mnuClasses", "mnuUseClassColors", "mnuExcludeOtherClasses"})
    items_.at(QString::fromLatin1(name))->setVisible(several);
  if (!several) return;
  QStringList names;
  for (const TClassLeader& leader : context_.Session.ClassLeaders)
    if (!leader.ClassName.isEmpty()) names << leader.ClassName;
  for (QAction* item : classesMenu_->actions())
    if (item != allClasses_) item->setVisible(names.contains(item->text()));
  for (const QString& name : names) {
    bool found = false;
    // The actions are read afresh for each name, so a name listed twice finds the item its first
    // turn added and gets no second one.
    for (QAction* item : classesMenu_->actions())
      if (item != allClasses_ && item->text() == name) {
        item->setVisible(true);
        found = true;
      }
    if (found) continue;
    QAction* item = classesMenu_->addAction(name);
    item->setObjectName(ClassItemName(name));
    item->setCheckable(true);
    item->setChecked(true);
    connect(item, &QAction::triggered, this, [this] { Rebuild(true); });
  }
  (void)named;
  allClasses_->setVisible(true);
}

void LapChartWindow::ToggleAllClasses() {
  // The item's own text is the state: "All Classes" means the next click checks the classes,
  // "Clear Classes" that it unchecks them. setChecked does not emit triggered, so the items' own
  // handlers stay silent and the chart is rebuilt once, below.
  const bool check = allClasses_->text() == u"All Classes";
  for (QAction* item : classesMenu_->actions())
    if (item != allClasses_) item->setChecked(check);
  allClasses_->setText(check ? QStringLiteral("Clear Classes") : QStringLiteral("All Classes"));
  Rebuild(true);
}

namespace {
// Columns a build writes within one display pass; a build with more runs in slices.
constexpr int32_t kColumnsAtOnce = 64;
}  // namespace

// Starts a build, or notes the request when one is running. A menu's rebuild does not wait: it
// drops the running build and its notes, because it writes the whole chart again anyway. A window
// not showing in its dock does nothing here; FormShow asks for a refresh later.
void LapChartWindow::Rebuild(bool fromMenu, int32_t firstLap, const std::vector<int32_t>& laps, bool trusted,
                             const std::vector<int32_t>& cars) {
  if (!ShowingInItsDock()) return;
  if (engine_.Building() && !fromMenu) {
    // The build reads the lists as it reaches them; what changed behind it is looked at after.
    pendingFirstLap_ = pending_ ? std::min(pendingFirstLap_, firstLap) : firstLap;
    // Requests are merged towards the wider one: first laps 12 and 5 leave 5, and a single
    // untrusted request makes the merged one untrusted, so its lists are read again.
    pendingTrusted_ = pending_ ? pendingTrusted_ && trusted : trusted;
    // Set after the two lines above, which read it to learn whether an earlier request is already
    // waiting.
    pending_ = true;
    pendingLaps_.insert(pendingLaps_.end(), laps.begin(), laps.end());
    pendingCars_.insert(pendingCars_.end(), cars.begin(), cars.end());
    return;
  }
  buildTimer_.stop();
  pending_ = false;
  pendingLaps_.clear();
  pendingCars_.clear();
  SyncChecks();
  setWindowTitle(Docked() ? QStringLiteral("Lap Chart") : engine_.FloatingCaption());
  // The engine keeps the real title while the window's own shows the progress; ShowBuilt and
  // hideEvent put it back from here.
  engine_.Caption = windowTitle();
  if (fromMenu) {
    // The engine must forget its columns along with the emptied cells, or it could keep a column
    // as built whose cells are now blank. Row 0 is not emptied.
    engine_.ForgetBuiltColumns();
    grid_->Table().SetRowCount(5);
    for (int r = 1; r < grid_->Table().RowCount(); ++r)
      for (int c = 0; c < grid_->Table().ColCount(); ++c) grid_->Table().SetCell(c, r, QString());
  }
  if (!engine_.StartBuild(grid_->Table(), firstLap, laps, trusted, cars)) {
    setWindowTitle(engine_.Caption);
    return;
  }
  // A few columns are written at once, without returning to the event loop: no input reaches the
  // grid meanwhile, and toggling its enabled state would repaint all of it.
  if (engine_.ColumnsAhead() <= kColumnsAtOnce) {
    engine_.BuildColumns(grid_->Table(), std::chrono::nanoseconds::max());
    ShowBuilt();
    return;
  }
  // Reached with 65 columns or more ahead: the first slice runs right away, the rest by the timer.
  BuildSlice();
}

void LapChartWindow::BuildSlice() {
  // A timer started before the build was finished elsewhere, as FinishRefresh does, can still
  // fire; it then ends here.
  if (!engine_.Building()) return;
  const bool done = engine_.BuildColumns(grid_->Table(), sliceTime_);
  if (done) {
    ShowBuilt();
    return;
  }
  // The columns built so far show at once; the caption tells how far the build has come.
  ShowChangedCells(*grid_);
  setWindowTitle(QStringLiteral("Building lap chart\u2026 %1 %").arg(engine_.Progress()));
  buildTimer_.start();
}

// Ends a build: title back, changed cells shown, width fitted if asked, then the waiting requests
// run as one.
void LapChartWindow::ShowBuilt() {
  setWindowTitle(engine_.Caption);
  ShowChangedCells(*grid_);
  if (options_.AutoSize) {
    // Starts from 50 for what surrounds the columns: ten columns of 30 give 350. The width stops
    // at 1600 and the height stays.
    int width = 50;
    for (int c = 0; c < grid_->ColCount(); ++c) width += grid_->ColWidths(c);
    resize(std::min(width, 1600), height());
  }
  if (!pending_) return;
  pending_ = false;
  // The lists are moved into locals because Rebuild takes them by reference and clears the pending
  // members before it uses its arguments; handing over the members themselves would pass it empty
  // lists. pending_ is cleared first too, so that requests do not run twice.
  const std::vector<int32_t> laps = std::move(pendingLaps_);
  const std::vector<int32_t> cars = std::move(pendingCars_);
  pendingLaps_.clear();
  pendingCars_.clear();
  Rebuild(false, pendingFirstLap_, laps, pendingTrusted_, cars);
}

void LapChartWindow::hideEvent(QHideEvent* event) {
  ToolWindow::hideEvent(event);
  if (!engine_.Building()) return;
  buildTimer_.stop();
  // The waiting requests can go with the build, since FormShow refreshes from lap 0 when the
  // window shows again.
  engine_.AbandonBuild();
  pending_ = false;
  pendingLaps_.clear();
  pendingCars_.clear();
  setWindowTitle(engine_.Caption);
}

void LapChartWindow::Refresh() {
  // A build of every lap under way reads each list as it reaches it: it is this refresh already.
  if (engine_.BuildingEveryLap()) return;
  Rebuild(false);
}

// Narrows a display pass to the laps its cars can have changed. Changes from another source, those
// of classes, settings or a cleared session, and those that name no car fall back to a full
// refresh.
void LapChartWindow::Refresh(const ModelChanges& changes) {
  const uint32_t everyLap = ModelChange::Classes | ModelChange::CarClass | ModelChange::Cleared | ModelChange::Settings;
  if (changes.From != ModelChanges::Source::DisplayPass || changes.Has(everyLap) ||
      (changes.Cars.isEmpty() && changes.CarFields.isEmpty())) {
    Rebuild(false);
    return;
  }
  // A named car's change reaches the lap before the one it completed and the laps after, and any
  // old lap of it a correction changed; the other laps are kept as they were built.
  std::vector<int32_t> laps;
  bool every = false;
  std::vector<int32_t> reached;
  const auto reach = [&](int32_t car) {
    // A car is named in Cars and again in CarFields: its laps are looked at once.
    if (std::find(reached.begin(), reached.end(), car) != reached.end()) return;
    reached.push_back(car);
    const auto& cars = context_.Session.LiveCompetitors;
    // A car outside the live list has no laps to look up, so the whole chart is refreshed instead.
    if (!cars.InRange(car)) {
      every = true;
      return;
    }
    // A car with 20 laps gives laps 19, 20 and 21; one with none gives 0 and 1, as the lower end
    // stops at 0.
    for (int32_t lap = std::max(cars[car].Laps - 1, 0); lap <= cars[car].Laps + 1; ++lap) laps.push_back(lap);
    // A car named only for a crossing or the order had no old lap record written: its laps about
    // the one it runs are enough (every lap record of it is read for the others).
    const uint32_t fields = changes.FieldsOf(car);
    // The mask removes the crossing and order bits, so the return is taken when nothing else is
    // set. A car without field details (0) goes on, as what changed on it is unknown.
    if (fields != 0 && (fields & ~(ModelChange::Crossing | ModelChange::Order)) == 0) return;
    const std::vector<int32_t> corrected = engine_.CorrectedLaps(car);
    laps.insert(laps.end(), corrected.begin(), corrected.end());
  };
  for (const int32_t car : changes.Cars) reach(car);
  for (const CarChange& change : changes.CarFields) reach(change.Car);
  // The highest possible first lap means no lap is reached by its number, so the build is held to
  // the laps listed.
  if (every)
    Rebuild(false);
  else
    Rebuild(false, std::numeric_limits<int32_t>::max(), laps, true, reached);
}

void LapChartWindow::FormShow() { Refresh(); }

void LapChartWindow::FinishRefresh() {
  // The build goes on by slices between events; a file or picture wants every lap of it.
  while (engine_.Building()) {
    engine_.BuildColumns(grid_->Table(), std::chrono::nanoseconds::max());
    // Can start a new build from waiting requests, which is why this is a loop: it ends when
    // nothing is left to build.
    ShowBuilt();
  }
}

void LapChartWindow::RefreshCommand() {
  // The lists are placed again from the cars' session times first: a list the feed left wrong
  // shows right after Refresh.
  if (context_.Session.LiveSessionInfo.RunType == u"R") {
    // If placing the lists fails, the fault is logged and the chart is still rebuilt below.
    try {
      RebuildLapPositionLists(context_.Session, true);
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("rebuilding the lap chart's position lists"));
    }
  }
  Rebuild(true);
}

// Fills the details row from the clicked cell and highlights its car. A click on the heading row
// or column clears the details but keeps the highlight; an empty cell clears both.
void LapChartWindow::SelectCell(int col, int row) {
  const auto clear = [this] {
    for (auto& [name, label] : labels_) label->clear();
  };
  if (row < 1 || col < 1) {
    clear();
    return;
  }
  const QString number = LapChartEngine::CarOfCell(grid_->Cells(col, row));
  if (number.isEmpty()) {
    clear();
    engine_.HighlightCar.clear();
    grid_->Invalidate();
    return;
  }
  const int32_t index = GetCompetitorIndex(context_.Session, number, -1, false);
  if (index < 0) return;
  const TCompetitorInfo& car = context_.Session.LiveCompetitors[index];
  // Column 0 holds no lap and column 1 is lap 0, so column 13 stands for lap 12.
  const int i = col - 1;
  const int32_t scale = TimeScaleOf(context_.Session.LiveSessionInfo);
  const auto time = [&](int64_t ms) {
    return SecondsToTimeText(true, context_.Session.LiveSessionInfo.TimeDigits, ms / 1000.0 / scale);
  };
  labels_.at(QStringLiteral("labNr"))->setText(number);
  labels_.at(QStringLiteral("labLap"))->setText(QString::number(i));
  if (car.LapTimes.InRange(i)) {
    const TLapTimes& lap = car.LapTimes[i];
    labels_.at(QStringLiteral("labDriver"))->setText(lap.Driver);
    labels_.at(QStringLiteral("labElapsedTime"))->setText(time(lap.ElapsedTime));
    labels_.at(QStringLiteral("labLapTime"))->setText(time(lap.LapTime));
    // Places count from 1 in a position list, with the leader in entry 1; a list with entry 0
    // alone has no leader to compare with.
    if (context_.Session.LapPositionLists.InRange(i) && context_.Session.LapPositionLists[i].Length() > 1) {
      const auto& list = context_.Session.LapPositionLists[i];
      labels_.at(QStringLiteral("labLeader"))->setText(list[1].Number);
      labels_.at(QStringLiteral("labBehindLeader"))->setText(time(lap.ElapsedTime - list[1].ElapsedTime));
      // A row's number is its place: for row 4 the car in front is entry 3. With elapsed times of
      // 125000 and 123500 the gap is 1500 ms, or 1.5 seconds at scale 1. Row 1 has nobody in
      // front.
      if (row >= 2 && list.InRange(row - 1)) {
        labels_.at(QStringLiteral("labGapBehind"))->setText(time(lap.ElapsedTime - list[row - 1].ElapsedTime));
        labels_.at(QStringLiteral("labCarInFront"))->setText(list[row - 1].Number);
      } else {
        labels_.at(QStringLiteral("labGapBehind"))->clear();
        labels_.at(QStringLiteral("labCarInFront"))->clear();
      }
    }
  }
  if (engine_.HighlightCar != number) {
    engine_.HighlightCar = number;
    grid_->Invalidate();
  }
}

void LapChartWindow::HoverCell(int col, int row) {
  if (!options_.DynamicHighlight || col < 1 || row < 1) return;
  const QString number = LapChartEngine::CarOfCell(grid_->Cells(col, row));
  // Empty cells leave the last highlight in place, unlike a click, so it does not flicker as the
  // pointer crosses gaps. The same car again costs no repaint.
  if (number.isEmpty() || engine_.HighlightCar == number) return;
  engine_.HighlightCar = number;
  grid_->Invalidate();
}

bool LapChartWindow::SaveCsvTo(const QString& fileName) {
  // Outside a race there is no chart: an empty file would read as a race nobody finished a lap in.
  if (context_.Session.LiveSessionInfo.RunType != u"R")
    throw std::runtime_error("Lap Chart only valid for Race Sessions");
  FinishRefresh();
  ExportGridToCSV(*grid_, fileName);
  return true;
}

bool LapChartWindow::PrintTo(PrintJob& job) {
  // Has to come before windowTitle() is read as well: during a sliced build the title is the
  // progress text, which would end up in the printed header.
  FinishRefresh();
  PrintGridWithHeader(job, *grid_,
                      PrintTitle(windowTitle(), context_.Session.LiveSessionInfo.EventName,
                                 context_.Session.LiveSessionInfo.TrackName, QDateTime::currentDateTime()));
  return true;
}

void LapChartWindow::LoadSettings(IniFile& ini) {
  LoadCommonKeys(ini, grid_, &menu_);
  // The engine's copy of the checks must follow what the settings brought into the menu. No build
  // starts here.
  SyncChecks();
}

void LapChartWindow::SaveSettings(IniFile& ini) {
  // A window neither visible nor docked writes nothing, so the keys saved earlier stay as they
  // are.
  if (!isVisible() && !Docked()) return;
  SaveCommonKeys(ini, grid_, &menu_, false);
}
