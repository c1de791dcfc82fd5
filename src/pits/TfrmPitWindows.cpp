/*
 * Shows a table of pit stops beside a chart whose marks line up with the table's rows. A timer
 * drives it: each pass copies the menu's marks into the engine, lets the engine fill the grid's
 * own table, tells the grid what changed, and then paints the chart from the engine's rows at the
 * heights the grid gives them. The chart therefore depends on a finished table pass and on the
 * grid's current layout. Commands that edit fuel or stops write to the live cars of the session
 * and do not touch the table, so their effect shows on a later pass. Options that change which
 * cars are listed reset the rows first, and the next pass fills them again.
 */
#include "pits/TfrmPitWindows.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QHash>
#include <QKeySequence>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "pits/core/FuelUnits.h"
#include "pits/core/PitChartPainter.h"
#include "pits/core/PitFuelCount.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "widgets/ClassMenus.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// One popup entry. The name becomes the action's object name and its key in items_, so it must be
// unique; checked counts only when checkable is true.
struct MenuItem {
  // A caption of "-" makes a separator, which still gets a name and an entry in items_.
  const char* caption;
  const char* name;
  bool checkable;
  bool checked;
};

// Ties each check item to its option member by name. The names must match those given in
// BuildMenu, which binds this table after the items exist and keeps the unmatched names in
// unboundOptions_.
const CheckItemBinder<PitWindowsMenuOptions>::Table kMenuOptions = {
    {"mnuDrawAllPitStops", &PitWindowsMenuOptions::DrawAllPitStops},
    {"mnuDrawTireType", &PitWindowsMenuOptions::DrawTireType},
    {"mnuDrawDriver", &PitWindowsMenuOptions::DrawDriver},
    {"mnuDrawPitLap", &PitWindowsMenuOptions::DrawPitLap},
    {"mnuIncludeStintlength", &PitWindowsMenuOptions::IncludeStintLength},
    {"mnuUseIndividualMaxLaps", &PitWindowsMenuOptions::UseIndividualMaxLaps},
    {"mnuZoomInPitWindows", &PitWindowsMenuOptions::ZoomIn},
    {"mnuShowAllPitWindows", &PitWindowsMenuOptions::ShowAllCars},
    {"mnuPitWindowsExcludeOtherClasses", &PitWindowsMenuOptions::ExcludeOtherClasses},
    {"mnuFullName", &PitWindowsMenuOptions::FullName},
    {"mnuShadeRows", &PitWindowsMenuOptions::ShadeRows},
    {"mnuCarColorRows", &PitWindowsMenuOptions::CarColorRows},
};

// Rows are added by passes only; a shrinking option starts again from the title row.
constexpr int kFormWidth = 635;
constexpr int kFormHeight = 336;

}  // namespace

// The order matters: the grid comes before the engine that works on its table, the engine before
// the first drawing of titles and row height, and the timer starts last, when everything a pass
// uses is in place.
TfrmPitWindows::TfrmPitWindows(WindowContext& context)
    : ToolWindow(QStringLiteral("frmPitWindows"), context.MainWindow), context_(context) {
  SetWindowSession(context.Session);
  setWindowTitle(QStringLiteral("Pit Windows"));
  resize(kFormWidth, kFormHeight);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setHandleWidth(5);
  splitter_->setChildrenCollapsible(false);
  grid_ = new StringGrid(splitter_);
  grid_->setObjectName(QStringLiteral("sgdPitStops"));
  grid_->setMinimumWidth(200);
  grid_->SetGridLines(false);
  grid_->SetColSizing(true);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  image_ = new QLabel(splitter_);
  image_->setObjectName(QStringLiteral("imgPitWindows"));
  image_->setMinimumWidth(5);
  image_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  image_->setContextMenuPolicy(Qt::CustomContextMenu);
  splitter_->addWidget(grid_);
  splitter_->addWidget(image_);
  // The sizes add up to the form's width: 448 for the table, 5 for the handle and 635 - 448 - 5 =
  // 182 for the chart.
  splitter_->setSizes({448, kFormWidth - 448 - 5});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter_);
  // The engine gets the grid's own table, so a pass writes straight into what the grid shows and
  // UpdatePitStops has to report the changes to the grid's model afterwards.
  engine_ = std::make_unique<PitTableEngine>(context.Session, grid_->Table());
  // Both measuring callbacks read the grid's font at the time of the call, so they follow a font
  // change without being set again.
  engine_->TextWidth = [this](const QString& text) { return QFontMetrics(grid_->font()).horizontalAdvance(text); };
  engine_->TextHeight = [this](const QString&) { return QFontMetrics(grid_->font()).height(); };
  // Runs during painting, so an exception is caught and logged here and does not pass through Qt's
  // event handling. The look is changed only after CellStyle has returned, so a cell whose style
  // fails keeps the look it came with.
  grid_->SetOnDrawCell([this](int col, int row, const QRect& rect, GridDrawState, CellLook& look) {
    if (rect.left() < 0 || rect.top() < 0) return;
    try {
      const CellLook style = engine_->CellStyle(col, row, grid_->font(), grid_->FontColor(), clBtnFace);
      look.background = style.background;
      look.fontColor = style.fontColor;
      look.alignment = style.alignment;
      look.text = style.text;
      look.font = style.font;
      look.rightLine = style.rightLine;
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("the pit windows' cell look"));
    }
  });
  BuildMenu();
  // The class list is rebuilt each time before the popup opens, so it follows the session's
  // classes.
  const auto popup = [this](QWidget* over, const QPoint& at) {
    RebuildClassMenu();
    menu_.popup(over->mapToGlobal(at));
  };
  // The position is mapped from the viewport, not from the grid's frame, because a scrolling
  // widget reports it in viewport coordinates.
  connect(grid_, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint& at) { popup(grid_->viewport(), at); });
  connect(image_, &QWidget::customContextMenuRequested, this, [this, popup](const QPoint& at) { popup(image_, at); });
  // The signal carries no button, so the button state is asked of the application: a right button
  // held down counts as right, anything else as left.
  connect(grid_, &StringGrid::CellClicked, this, [this](int col, int row) {
    setActiveCellFuelInCar(col, row,
                           (QApplication::mouseButtons() & Qt::RightButton) ? Qt::RightButton : Qt::LeftButton);
  });
  connect(grid_, &StringGrid::CellDoubleClicked, this, [this](int, int) { SetFuelEconomy(); });
  // Dragging the splitter changes the chart's width, so the chart is drawn again at once from the
  // rows of the last pass, without a new table pass.
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { DrawChart(); });
  connect(&timer_, &QTimer::timeout, this, [this] { UpdateDisplay(); });
  engine_->DrawPitStopTitles();
  FormResize();
  timer_.start(500);
}

TfrmPitWindows::~TfrmPitWindows() = default;

// Finds only items added through BuildMenu's add helper; the class entries are not among them. An
// unknown name gives null, whereas the items_.at calls elsewhere throw.
QAction* TfrmPitWindows::Item(const QString& name) const {
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

// Items are added in two lists because the Classes submenu has to stand between them. The look-ups
// by name, the handlers and the binding come after both lists, since they need a filled items_.
void TfrmPitWindows::BuildMenu() {
  menu_.setObjectName(QStringLiteral("ppmPitStops"));
  const auto add = [this](std::initializer_list<MenuItem> list) {
    for (const MenuItem& item : list) {
      QAction* action = QString::fromLatin1(item.caption) == u"-" ? menu_.addSeparator()
                                                                  : menu_.addAction(QString::fromLatin1(item.caption));
      action->setObjectName(QString::fromLatin1(item.name));
      if (item.checkable) {
        action->setCheckable(true);
        action->setChecked(item.checked);
      }
      items_[action->objectName()] = action;
    }
  };
  add({
      {"Draw All PitStops", "mnuDrawAllPitStops", true, true},
      {"Draw Tire Type", "mnuDrawTireType", true, false},
      {"Draw Driver", "mnuDrawDriver", true, false},
      {"Pit Lap #", "mnuDrawPitLap", true, false},
      {"Include Stint length", "mnuIncludeStintlength", true, true},
      {"Show All Cars", "mnuShowAllPitWindows", true, true},
      {"Individual Max Laps", "mnuUseIndividualMaxLaps", true, true},
      {"Shade Rows", "mnuShadeRows", true, true},
      {"Full Name", "mnuFullName", true, true},
      {"Car Color Rows", "mnuCarColorRows", true, false},
      {"Exclude Other Classes", "mnuPitWindowsExcludeOtherClasses", true, true},
  });
  classesMenu_ = menu_.addMenu(QStringLiteral("Classes"));
  classesMenu_->menuAction()->setObjectName(QStringLiteral("mnuPitStopClasses"));
  classMenus_ = new ClassMenus(*classesMenu_, nullptr, objectName(), context_.Session);
  classMenus_->AllItem()->setObjectName(QStringLiteral("mnuPitStopsAllClasses"));
  // No class bears its name, so the class list hides it whenever it shows "Classes".
  auto* myClass = new QAction(QStringLiteral("My Class"), classesMenu_);
  myClass->setObjectName(QStringLiteral("mnuPitStopsMyClass"));
  myClass->setVisible(false);
  classesMenu_->insertAction(classMenus_->AllItem(), myClass);
  // Switching a class changes which cars are listed, so it resets the rows just as Show All Cars
  // and Exclude Other Classes do.
  classMenus_->OnToggled = [this] { toggleMenuItem(); };
  add({
      {"Zoom In", "mnuZoomInPitWindows", true, false},
      {"-", "N1", false, false},
      {"Set Font", "mnuSetFont", false, false},
      {"Copy Chart to Clipboard", "mnuCopyCharttoClipboard", false, false},
      {"Copy Table to Clipboard", "mnuCopyTabletoClipboard", false, false},
      {"-", "N16", false, false},
      {"Delete Pit Stop", "mnuDeletePitStop", false, false},
      {"Delete Last PitStops", "mnuDeleteLastPitStops", false, false},
      {"Set Minimum Pit Stop Time", "mnuSetMinimumPitStopTime", false, false},
      {"Recalculate Current Stint", "mnuRecalculate", false, false},
  });
  // Draw Tire Type is switched on only from the settings' Pit Stops page.
  QAction* tire = items_.at(QStringLiteral("mnuDrawTireType"));
  tire->setVisible(false);
  tire->setEnabled(false);
  QAction* copyTable = items_.at(QStringLiteral("mnuCopyTabletoClipboard"));
  copyTable->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
  // Limits Ctrl+C to the time when the focus is in this window or one of its children, so other
  // windows can use the same keys.
  copyTable->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // A shortcut of this context works only for the widget that holds the action, so the popup's
  // actions are added to the window as well.
  addActions(menu_.actions());
  // Connects by name through items_.at, so a name missing from the lists throws while the window
  // is being built. Most check items need no handler: the next pass reads their marks.
  const auto on = [this](const char* name, auto handler) {
    connect(items_.at(QString::fromLatin1(name)), &QAction::triggered, this, handler);
  };
  on("mnuShowAllPitWindows", [this] { toggleMenuItem(); });
  on("mnuPitWindowsExcludeOtherClasses", [this] { toggleMenuItem(); });
  on("mnuSetFont", [this] { SetFont(); });
  on("mnuCopyCharttoClipboard", [this] { CopyImageToClipboard(chart_); });
  on("mnuCopyTabletoClipboard", [this] { CopyGridToClipboard(*grid_, false, QStringLiteral("\t")); });
  on("mnuDeletePitStop", [this] { DeletePitStop(); });
  on("mnuDeleteLastPitStops", [this] { DeleteLastPitStops(); });
  on("mnuSetMinimumPitStopTime", [this] { SetMinimumPitStopTime(true); });
  on("mnuRecalculate", [this] { RecalculatePitWindows(); });
  // The popup's own items only: the class items' names come from the session.
  unboundOptions_ = binder_.Bind(options_, kMenuOptions, [this](const QString& name) { return Item(name); });
}

// Copies the menu's marks to the engine before each pass. DrawChart reads the engine's copy, so a
// chart redrawn between passes still uses the options its rows were made with.
void TfrmPitWindows::SyncOptions() {
  PitTableOptions& o = engine_->Options;
  o.chart.zoomIn = options_.ZoomIn;
  o.chart.drawAllPitStops = options_.DrawAllPitStops;
  o.chart.drawTireType = options_.DrawTireType;
  o.chart.drawDriver = options_.DrawDriver;
  o.chart.drawPitLap = options_.DrawPitLap;
  o.chart.includeStintLength = options_.IncludeStintLength;
  o.chart.individualMaxLaps = options_.UseIndividualMaxLaps;
  o.showAllCars = options_.ShowAllCars;
  o.excludeOtherClasses = options_.ExcludeOtherClasses;
  o.fullName = options_.FullName;
  o.shadeRows = options_.ShadeRows;
  o.carColorRows = options_.CarColorRows;
  o.classes = classMenus_->Checks();
}

// One full pass: options in, table filled, grid told, chart drawn. The grid is brought up to date
// even when the engine did no pass or threw, because the table may have changed part of the way.
void TfrmPitWindows::UpdatePitStops() {
  SyncOptions();
  // The size before the pass, kept to see whether the pass added or removed rows or columns; only
  // then is the row height worked out again.
  const int rows = grid_->RowCount(), cols = grid_->ColCount();
  bool ran = false;
  try {
    ran = engine_->UpdatePitStops();
  } catch (const std::exception&) {
    // The table stays as far as the pass got; the next tick starts afresh.
    LogCaughtFault(QStringLiteral("updating the pit windows"));
  }
  // The engine can turn Show All Cars on by itself. The menu's option has to follow, or the next
  // SyncOptions would copy the old false back over it.
  if (engine_->ShowAllSwitchedOn) binder_.Set(&PitWindowsMenuOptions::ShowAllCars, true);
  if (grid_->RowCount() != rows || grid_->ColCount() != cols)
    grid_->SetDefaultRowHeight(engine_->RowHeightFor(grid_->height()));
  CellTable& table = grid_->Table();
  // The engine wrote to the table directly, so the model must hear of it: first the size, then the
  // two opposite corners as changed, then the flush. With 10 columns and 21 rows the corners are
  // (0, 0) and (9, 20).
  grid_->Model().SizeChanged();
  grid_->Model().CellChanged(0, 0);
  grid_->Model().CellChanged(table.ColCount() - 1, table.RowCount() - 1);
  grid_->Model().Flush();
  // Column widths set in the table by the engine reach the visible grid only through this copy.
  for (int c = 0; c < table.ColCount(); ++c) grid_->SetColWidths(c, table.ColWidth(c));
  // False when the engine declined the pass or threw; the title and the chart then stay as they
  // were.
  if (ran) {
    // The window says what its empty figures lack.
    if (windowTitle() != engine_->Caption()) setWindowTitle(engine_->Caption());
    DrawChart();
  }
}

// Paints the last pass's rows into chart_, each at the height of its row in the grid, and shows
// the result. Copying and printing use the same image, so they give what was last drawn.
void TfrmPitWindows::DrawChart() {
  // An image without width or height would be null and could not be painted on, so a collapsed
  // label still gets one pixel. The image is made anew only when the size changes.
  const QSize size = image_->size().expandedTo(QSize(1, 1));
  if (chart_.size() != size) chart_ = QImage(size, QImage::Format_RGB32);
  PitChartStyle style;
  style.font = grid_->font();
  style.rowHeight = grid_->DefaultRowHeight();
  style.formColor = clBtnFace;
  style.rowsToShade = CurrentSettings().RowsToShade;
  style.shadeColor = CurrentSettings().ShadeColor;
  // The display table's cars by number, for this pass (never created).
  QHash<QString, int32_t> byNumber;
  // Built once per drawing so that each look-up by car number need not search the whole list. It
  // holds indices, which are good only for this drawing; for a repeated number the last entry
  // wins.
  for (int32_t k = 0; k < context_.Session.DisplayCompetitors.Length(); ++k)
    byNumber.insert(context_.Session.DisplayCompetitors[k].RegNr, k);
  {
    PitChartPainter painter(context_.Session, chart_, style, engine_->Session(), engine_->Options.chart,
                            [this, &byNumber](const QString& number) -> const TCompetitorInfo* {
                              // constFind adds nothing for an unknown number. The painter receives
                              // null for a car that is not in the display table.
                              const auto it = byNumber.constFind(number);
                              return it == byNumber.constEnd() || !context_.Session.DisplayCompetitors.InRange(*it)
                                         ? nullptr
                                         : &context_.Session.DisplayCompetitors[*it];
                            });
    // The difference between the tops of grid and chart in window coordinates. If the grid starts
    // at 30 and the chart at 0, a row at 40 in the grid is drawn at 70 in the chart.
    const int offset = grid_->mapTo(this, QPoint(0, 0)).y() - image_->mapTo(this, QPoint(0, 0)).y();
    // A row for which the grid gives no rectangle yields an empty one, and both loops below pass
    // over it.
    const auto band = [&](int row) -> QRect {
      const QRect r = grid_->CellRect(0, row);
      return r.isEmpty() ? QRect() : r.translated(0, offset);
    };
    std::vector<PitChartBand> bands;
    // Starts at 1 because row 0 holds the titles.
    for (int row = 1; row < grid_->RowCount(); ++row) {
      const QRect r = band(row);
      // QRect's bottom is the last pixel inside, so a row with top 20 and height 16 gives a band
      // from 20 to 35.
      if (!r.isEmpty()) bands.push_back({row, r.top(), r.bottom()});
    }
    // The background must come first, or it would cover the pit stop elements painted after it.
    painter.DrawBackground(bands, [this](int32_t lap) { return LeaderLapYellow(context_.Session, lap); });
    for (const PitTableRow& row : engine_->Rows()) {
      const QRect r = band(row.row);
      if (r.isEmpty()) continue;
      for (const PitElement& element : row.elements) painter.DrawElement(r.top(), r.height(), element);
    }
  }  // the painter ends before the image is shown
  image_->setPixmap(QPixmap::fromImage(chart_));
}

// The timer's tick. A hidden window does nothing but leaves the timer running, so it picks up
// again by itself once it is shown.
void TfrmPitWindows::UpdateDisplay() {
  if (!isVisible() || !ShowingInItsDock()) return;
  // Stopped for the length of the pass, because processEvents could otherwise deliver another tick
  // and start a second pass inside this one. The restart waits the full 500 ms again, so a slow
  // pass does not pile up ticks.
  timer_.stop();
  UpdatePitStops();
  QApplication::processEvents();
  timer_.start();
}

void TfrmPitWindows::RefreshPitStops() {
  if (timer_.isActive() || timer_.interval() != 0) return;
  if (!isVisible() || !ShowingInItsDock()) return;
  UpdatePitStops();
}

// The class menu is rebuilt first because the pass reads its checks. The pass runs here so that
// the window need not wait for the next tick to be filled.
void TfrmPitWindows::FormShow() {
  RebuildClassMenu();
  FormResize();
  UpdatePitStops();
}

void TfrmPitWindows::RebuildClassMenu() { classMenus_->Rebuild(); }

// Prints the table first and then the last drawn chart on a page of its own. Without a usable
// chart the table alone counts as a complete print.
bool TfrmPitWindows::PrintTo(PrintJob& job) {
  PrintGridWithHeader(job, *grid_,
                      PrintTitle(windowTitle(), context_.Session.LiveSessionInfo.EventName,
                                 context_.Session.LiveSessionInfo.TrackName, QDateTime::currentDateTime()));
  if (chart_.isNull() || chart_.width() < 2 || chart_.height() < 2) return true;
  job.NewPage();
  const int left = MarginPixels(job, CurrentSettings().PrintMarginLeft);
  const int top = MarginPixels(job, CurrentSettings().PrintMarginTop);
  // The left margin is also kept on the right and the top margin at the foot: a page 2000 wide
  // with a margin of 100 leaves 1800. The lower limit of 1 covers margins wider than the page.
  const int width = std::max(1, job.PageWidth() - 2 * left);
  const int height = std::max(1, job.PageHeight() - 2 * top);
  // The chart keeps its shape: as wide as the page allows, lower when it would run off the foot.
  QSize size = chart_.size().scaled(width, height, Qt::KeepAspectRatio);
  job.Painter().drawImage(QRect(QPoint(left, top), size), chart_);
  return true;
}

bool TfrmPitWindows::SaveCsvTo(const QString& fileName) {
  ExportGridToCSV(*grid_, fileName);
  return true;
}

// Empties the rows at once and leaves the filling to the next pass, which also reads the changed
// mark. The chart keeps its picture until then.
void TfrmPitWindows::toggleMenuItem() {
  engine_->ResetRows();
  grid_->Model().SizeChanged();
  grid_->Model().Flush();
}

// Fits the row height to the grid's height. It has to run again after anything that changes the
// height or the font.
void TfrmPitWindows::FormResize() { grid_->SetDefaultRowHeight(engine_->RowHeightFor(grid_->height())); }

void TfrmPitWindows::resizeEvent(QResizeEvent* event) {
  ToolWindow::resizeEvent(event);
  FormResize();
}

// Cancelling changes nothing. The grid's font is set before the titles and the row height are
// worked out, because the engine measures with that font.
void TfrmPitWindows::SetFont() {
  QFont font = grid_->font();
  if (!context_.Ui.ChooseFont(font)) return;
  setFont(font);
  grid_->SetFont(font);
  engine_->DrawPitStopTitles();
  FormResize();
}

// Finds the car by the number shown in the row, so it works wherever the Nr column stands; column
// 1 is used if no column has that title. The pointer goes into the live cars, not the display
// table, so changes made through it reach the session. An empty cell or unknown number gives null.
TCompetitorInfo* TfrmPitWindows::RowCar(int row) const {
  int nr = grid_->ColumnByTitle(QStringLiteral("Nr"));
  if (nr < 0) nr = 1;
  const QString number = grid_->Cells(nr, row).trimmed();
  if (number.isEmpty()) return nullptr;
  const int32_t index = GetCompetitorIndex(context_.Session, number, -1, false);
  return context_.Session.LiveCompetitors.InRange(index) ? &context_.Session.LiveCompetitors[index] : nullptr;
}

// Works on the row clicked last, whichever button was used, so a right click both picks the car
// and opens this menu. The title row and cars without stops are passed over. The stop in question
// is the one LastRefill returns, whatever the track status was.
void TfrmPitWindows::DeletePitStop() {
  if (activeCol_ < 0 || activeRow_ < 1) return;
  TCompetitorInfo* car = RowCar(activeRow_);
  if (!car || car->PitStopTimes.IsEmpty()) return;
  const StopRef refill = LastRefill(*car);
  if (!context_.Ui.Confirm(QStringLiteral("Delete Pit Stop for #") + car->RegNr + QStringLiteral(" Lap ") +
                           QString::number(refill.lap)))
    return;
  RecountFuel(*car, refill.lap, context_.Session.LiveSessionInfo.TrackLength);
}

// One question covers all cars. Only cars that are "Active" or "In Pit" and have stops are looked
// at.
void TfrmPitWindows::DeleteLastPitStops() {
  if (!context_.Ui.Confirm(QStringLiteral("Delete Last Non-Green Pit Stop for all active cars."))) return;
  for (int32_t k = 0; k < context_.Session.LiveCompetitors.Length(); ++k) {
    TCompetitorInfo& car = context_.Session.LiveCompetitors[k];
    if (car.PitStopTimes.IsEmpty() || (car.Status != u"Active" && car.Status != u"In Pit")) continue;
    const StopRef refill = LastRefill(car);
    // The range check must come before the lap is read. A last refill on a lap marked "G" is left
    // alone; with any other status the fuel is counted again.
    if (refill.lap > 0 && car.LapTimes.InRange(refill.lap) && car.LapTimes[refill.lap].TrackStatus != u"G")
      RecountFuel(car, refill.lap, context_.Session.LiveSessionInfo.TrackLength);
  }
}

// With ask false the stored minimum is applied to all live cars without a question. Text that
// cannot be read as a number, or a value out of range, ends the command before any car is touched.
void TfrmPitWindows::SetMinimumPitStopTime(bool ask) {
  if (ask) {
    const int32_t scale = TimeScaleOf(context_.Session.LiveSessionInfo);
    // The setting is stored as seconds times 1000 times the session's time scale. With a scale of
    // 10, a stored 150000 is shown as 15 seconds, and an answer of 20 is stored as 200000.
    QString text = FixedText(CurrentSettings().MinimumPitStopTime / 1000.0 / scale, 6,
                             context_.Session.LiveSessionInfo.TimeDigits);
    // A cancelled box gives back the shown value, which is stored again.
    context_.Ui.InputBox(
        QStringLiteral("Minimum Pit Lane Time for Pit Stop"),
        QStringLiteral("Enter minimum Pit Lane Time for Pit Stop, stops less than this will not reset fuel"), text);
    double seconds = 0;
    if (!ReadEditNumber(text, seconds)) return;
    const double scaled = std::nearbyint(seconds * 1000 * scale);
    // Written as a negated comparison so that a NaN is turned away too; the cast to a 32-bit
    // integer below needs a value within its range.
    if (!(std::abs(scaled) <= 2147483647.0)) return;
    CurrentSettings().MinimumPitStopTime = static_cast<int32_t>(scaled);
  }
  for (int32_t k = 0; k < context_.Session.LiveCompetitors.Length(); ++k)
    ApplyMinimumPitStopTime(context_.Session.LiveCompetitors[k], CurrentSettings().MinimumPitStopTime,
                            context_.Session.LiveSessionInfo.TrackLength);
}

// Acts on every live car, not just on the row clicked last.
void TfrmPitWindows::RecalculatePitWindows() {
  for (int32_t k = 0; k < context_.Session.LiveCompetitors.Length(); ++k)
    RecalculateCurrentStint(context_.Session.LiveCompetitors[k], context_.Session.LiveSessionInfo.TrackLength,
                            context_.Session.LiveSessionInfo.PaceLaps);
}

void TfrmPitWindows::SetFuelEconomy() {
  if (SetupPeer* setup = context_.Windows.FindOrMake<SetupPeer>()) setup->ShowPitStopsPage();
}

// Remembers the cell for any button, since Delete Pit Stop relies on it. Only a left click on
// column 1, 2 or 4 of a car's row goes on to ask for the fuel.
void TfrmPitWindows::setActiveCellFuelInCar(int col, int row, Qt::MouseButton button) {
  activeCol_ = col;
  activeRow_ = row;
  if (button != Qt::LeftButton || !(col == 1 || col == 2 || col == 4) || row < 1) return;
  TCompetitorInfo* car = RowCar(row);
  if (!car || !car->LapTimes.InRange(car->Laps)) return;
  const bool metric = context_.Session.LiveSessionInfo.Metric;
  const double K = car->FuelCapacity;
  // Laps store the fuel used, while the box shows the fuel left. With a capacity of 18 and 5.5
  // used it shows 12.50; an answer of 15 is stored as 3 used. Storage is in gallons, so litres are
  // converted only on the way to and from the box.
  const double left = K - car->LapTimes[car->Laps].FuelUsed;
  QString text = FixedText(metric ? GallonsToLitres(left) : left, 5, 2);
  const QString prompt =
      u'#' + car->RegNr + u'-' + car->LastName + (metric ? QStringLiteral(" (Litres)") : QStringLiteral(" (gallons)"));
  // A cancelled box gives back the shown value, which is stored again.
  context_.Ui.InputBox(QStringLiteral("Set Fuel In Car"), prompt, text);
  double answer = 0;
  if (!ReadEditNumber(text, answer)) return;
  const int32_t index = GetCompetitorIndex(context_.Session, car->RegNr, -1, false);
  if (!context_.Session.LiveCompetitors.InRange(index) ||
      !context_.Session.LiveCompetitors[index].LapTimes.InRange(context_.Session.LiveCompetitors[index].Laps))
    return;
  // The lap count is read again after the box, so the answer goes to the lap that is current now,
  // even if the car has completed another while the box was open.
  TCompetitorInfo& live = context_.Session.LiveCompetitors[index];
  live.LapTimes[live.Laps].FuelUsed = K - (metric ? LitresToGallons(answer) : answer);
}

// Titles and row height come last because they depend on what was loaded for the grid.
void TfrmPitWindows::LoadSettings(IniFile& ini) {
  LoadFormLayout(*this, ini, context_.Ui);
  LoadCommonKeys(ini, grid_, &menu_);
  // Done after the menu's keys are loaded, so a mark restored from the file cannot leave this item
  // checked or visible.
  QAction* tire = items_.at(QStringLiteral("mnuDrawTireType"));
  tire->setVisible(false);
  tire->setChecked(false);
  tire->setEnabled(false);
  engine_->DrawPitStopTitles();
  FormResize();
}

void TfrmPitWindows::SaveSettings(IniFile& ini) {
  SaveFormLayoutToIniFile(*this, ini, !Docked());
  SaveCommonKeys(ini, grid_, &menu_, false);
}
