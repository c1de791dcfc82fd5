/*
 * Shows the crossings of several time lines side by side, one panel with a grid per monitor. The
 * panels in monitors_ run parallel to the engine's monitors by index, so adding and deleting must
 * change both. A line button or a double-click on a panel's label leads to SelectTimeLine, which
 * sets the engine's line, refreshes the engine and rebinds the grid; UpdateTimeLineButtons later
 * appends only the rows that came since. Double-clicking a row picks a car and a time, and the
 * grids then move to the row nearest that time. lastClicked_ carries the pressed monitor to the
 * menu commands that need one.
 */
#include "views/TimeLineAuditWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "platform/IniFile.h"
#include "utils/CsvText.h"
#include "utils/ProgramLocation.h"
#include "views/ViewWindowSupport.h"
#include "widgets/DataGrid.h"
#include "widgets/FormLayout.h"
#include "widgets/GridUtilities.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// Only a starting width: AddMonitor widens the first panel when its columns need more, and later
// panels copy the first one's width.
constexpr int kFirstPanelWidth = 275;
// SyncButtons places the buttons by this width and LayOut computes from it where the label may
// start, so both must use the same value.
constexpr int kButtonWidth = 20;

// The width that shows every column of the grid side by side, with its frame and scroll bar.
int FittingWidth(const DataGrid& grid) {
  int width = 2 * grid.frameWidth() + grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
  if (grid.verticalHeader()->isVisible()) width += grid.verticalHeader()->width();
  // Hidden columns have width 0 and add nothing; the clamp keeps a negative width from shrinking
  // the sum.
  for (int c = 0; c < grid.ColumnCount(); ++c) width += std::max(0, grid.ColumnWidth(c));
  return width;
}

// The area the panels sit in, by absolute places as the monitors are added and deleted.
class MonitorArea : public QWidget {
 public:
  using QWidget::QWidget;
};

// The menu's check items the window reads, by the names the settings file keeps them under.
const CheckItemBinder<TimeLineAuditOptions>::Table kOptionItems = {
    {"mnuTeamCarOnly", &TimeLineAuditOptions::TeamCarOnly},
    {"mnuStayOnTop", &TimeLineAuditOptions::StayOnTop},
};

}  // namespace

// Builds the area and the menu but no monitor: FormShow adds the first one when the window is
// shown without any.
TimeLineAuditWindow::TimeLineAuditWindow(WindowContext& context)
    : ToolWindow(QStringLiteral("frmTimeLineAudit"), context.MainWindow), context_(context), engine_(context.Session) {
  SetWindowSession(context.Session);
  setWindowTitle(QStringLiteral("Time Line Audit"));
  resize(693, 322);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* area = new MonitorArea(this);
  // eventFilter, MakeMonitorWidgets and LayOut find the area by this name, so a change here must
  // be made there too.
  area->setObjectName(QStringLiteral("monitorArea"));
  area->installEventFilter(this);
  layout->addWidget(area, 1);
  menu_.setObjectName(QStringLiteral("ppmMenu"));
  // The second string is the action's object name. The tests below, Item and the option table go
  // by it, so a renamed entry silently loses its handler or its option.
  for (auto& [name, action] :
       AddPopupItems(menu_, {{"Add Monitor", "mnuAddMonitor", "", false, false},
                             {"Delete Monitor", "mnuDeleteMonitor", "", false, false},
                             {"Save Layout", "SaveLayout1", "", false, false},
                             {"Load Layout", "LoadLayout1", "", false, false},
                             {"-", "N1", "", false, false},
                             {"Team Car Only", "mnuTeamCarOnly", "", true, false},
                             {"Copy Data To Clipboard", "mnuCopyDataToClipboard", "Ctrl+C", false, false},
                             {"Copy Image to Clipboard", "mnuCopyImagetoClipboard", "Ctrl+Shift+C", false, false},
                             {"Clear Data", "mnuClearData", "", false, false},
                             {"Stay On Top", "mnuStayOnTop", "", true, true}})) {
    QAction* item = action;
    if (name == u"mnuAddMonitor") connect(item, &QAction::triggered, this, [this] { AddMonitor(); });
    if (name == u"mnuDeleteMonitor") connect(item, &QAction::triggered, this, [this] { DeleteMonitor(); });
    if (name == u"SaveLayout1") connect(item, &QAction::triggered, this, [this] { SaveLayout(); });
    if (name == u"LoadLayout1") connect(item, &QAction::triggered, this, [this] { LoadLayout(); });
    if (name == u"mnuTeamCarOnly" || name == u"mnuStayOnTop")
      connect(item, &QAction::triggered, this, [this] { ToggleMenuItem(); });
    if (name == u"mnuCopyDataToClipboard") connect(item, &QAction::triggered, this, [this] { CopyDataToClipboard(); });
    if (name == u"mnuCopyImagetoClipboard")
      connect(item, &QAction::triggered, this, [this] { CopyImagetoClipboard(); });
    if (name == u"mnuClearData") connect(item, &QAction::triggered, this, [this] { ClearData(); });
    // The shortcuts work while the window has the focus, as the menu shows them.
    addAction(item);
  }
  // Item searches the menu, so the binding has to come after the entries are added; before that
  // each name would give null.
  unbound_ = binder_.Bind(options_, kOptionItems, [this](const QString& name) { return Item(name); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { menu_.popup(mapToGlobal(at)); });
}

TimeLineAuditWindow::~TimeLineAuditWindow() = default;

// Gives null for a name the menu doesn't have; the match is exact, including case.
QAction* TimeLineAuditWindow::Item(const QString& name) const {
  for (QAction* action : menu_.actions())
    if (action->objectName() == name) return action;
  return nullptr;
}

// One file serves all monitors: SaveLayout writes the first grid's columns to it and
// MakeMonitorWidgets reads it for each new grid.
QString TimeLineAuditWindow::LayoutFile() const { return DataFolder + QStringLiteral("TimeLineAudit.dbg"); }

// Finds the monitor by comparing pointers, so the answer is right even after a deletion has
// shifted the indexes. Returns -1 for a control that belongs to no listed monitor.
int TimeLineAuditWindow::MonitorOf(QObject* control) const {
  for (size_t m = 0; m < monitors_.size(); ++m) {
    const MonitorWidgets& w = monitors_[m];
    if (control == w.panel || control == w.label || control == w.grid || (w.viewport && control == w.viewport))
      return static_cast<int>(m);
  }
  return -1;
}

// Handles the area first, then the controls of the monitors. Returning true swallows the event,
// which happens only for double-clicks on a label or on a grid's rows; everything else goes on to
// the control.
bool TimeLineAuditWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched->objectName() == u"monitorArea") {
    if (event->type() == QEvent::Resize) LayOut();
    if (event->type() == QEvent::MouseButtonDblClick) AddMonitor();
    return false;
  }
  const int monitor = MonitorOf(watched);
  // The filter is installed while MakeMonitorWidgets is still building a panel, before it is in
  // monitors_, so early events arrive here without a monitor and must pass through.
  if (monitor < 0) return false;
  // A press with whichever button marks the monitor that Delete Monitor and Copy Data act on. The
  // press still reaches the control, so selecting a cell works as usual.
  if (event->type() == QEvent::MouseButtonPress) lastClicked_ = monitor;
  if (event->type() == QEvent::MouseButtonDblClick) {
    const MonitorWidgets& w = monitors_[static_cast<size_t>(monitor)];
    if (watched == w.label) {
      SetTimeLine(monitor);
      return true;
    }
    if (watched == w.grid->viewport()) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      // The position is relative to the viewport, as rowAt expects. Below the last row it gives
      // -1, and the double-click is swallowed without selecting.
      const int record = w.grid->rowAt(at.y());
      if (record >= 0) SelectCell(monitor, record);
      return true;
    }
  }
  return false;
}

void TimeLineAuditWindow::resizeEvent(QResizeEvent* event) {
  ToolWindow::resizeEvent(event);
  LayOut();
}

void TimeLineAuditWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  AddMonitor();
  event->accept();
}

// The engine must already have a monitor at this index, because its table is bound here. The given
// left and width are provisional: LayOut divides the area again afterwards.
void TimeLineAuditWindow::MakeMonitorWidgets(int index, int left, int width) {
  QWidget* area = findChild<QWidget*>(QStringLiteral("monitorArea"));
  MonitorWidgets w;
  w.panel = new QGroupBox(area);
  w.panel->setObjectName(QStringLiteral("Monitor%1").arg(index));
  w.panel->setGeometry(left, 0, width, area->height());
  w.panel->setContextMenuPolicy(Qt::CustomContextMenu);
  w.panel->installEventFilter(this);
  w.label = new QLabel(kUnsetTimeLine, w.panel);
  QFont big = w.label->font();
  big.setPointSize(20);
  w.label->setFont(big);
  w.label->installEventFilter(this);
  w.grid = new DataGrid(w.panel);
  w.grid->setObjectName(QStringLiteral("Grid%1").arg(index));
  w.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  w.grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  w.grid->setContextMenuPolicy(Qt::CustomContextMenu);
  // In a Qt scroll area the mouse events over the rows go to the viewport and not to the grid
  // itself, so the filter is needed on both.
  w.viewport = w.grid->viewport();
  w.viewport->installEventFilter(this);
  w.grid->installEventFilter(this);
  QPalette palette = w.grid->horizontalHeader()->palette();
  palette.setColor(QPalette::Button, QColor(RedOf(CurrentSettings().TitleColor), GreenOf(CurrentSettings().TitleColor),
                                            BlueOf(CurrentSettings().TitleColor)));
  w.grid->horizontalHeader()->setPalette(palette);
  // The monitor is noted before the menu opens, so its commands act on the panel under the
  // pointer. This also covers a menu opened from the keyboard, which sends no mouse press.
  for (QWidget* control : {static_cast<QWidget*>(w.panel), static_cast<QWidget*>(w.grid)})
    connect(control, &QWidget::customContextMenuRequested, this, [this, control](const QPoint& at) {
      lastClicked_ = MonitorOf(control);
      menu_.popup(control->mapToGlobal(at));
    });
  // The paint callback outlives the local w, which is moved into monitors_ at the end, so it
  // captures the grid's pointer instead.
  DataGrid* grid = w.grid;
  // Runs for the cells as they are painted and reads selectedCar_ at that moment; SelectCell
  // therefore only has to repaint the grids to move the highlight.
  w.grid->SetOnDrawColumnCell([this, grid](int record, int column, const DataGridField* field, const SqliteValue& value,
                                           const QRect&, GridDrawState state, CellLook& look) {
    if (!field || record < 0 || record >= grid->RecordCount()) return;
    if (value.IsNull()) {
      look.text.clear();
      return;
    }
    // While no car has been picked the text is empty and no row counts as chosen, not even one
    // with an empty car.
    const bool chosen =
        !selectedCar_.isEmpty() && grid->Value(record, QStringLiteral("Car")) == SqliteValue(selectedCar_);
    const TimeLineAuditCell cell =
        TimeLineAuditLook(field->name, value, chosen, look.background, look.fontColor, CurrentSettings().TeamCarColor,
                          context_.Session.LiveSessionInfo.TimeScale);
    look.text = cell.text;
    look.alignment = (cell.rightAligned ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter;
    // A selected cell keeps the grid's selection colours and takes only the text and the alignment
    // from the audit look.
    if (!state.selected) {
      look.background = cell.brush;
      look.fontColor = cell.font;
    }
    // A column too narrow for its text grows to fit it (after this paint).
    const int needed = grid->fontMetrics().horizontalAdvance(cell.text) + 5;
    // A column of width 0 is hidden and must stay so. Otherwise a text 60 pixels wide needs 65,
    // and a column of 50 grows to 65.
    if (grid->ColumnWidth(column) > 0 && grid->ColumnWidth(column) < needed)
      QTimer::singleShot(0, grid, [grid, column, needed] {
        // Checked again because the columns may have changed before the timer fires, and several
        // cells of one column can each have queued a change: a smaller one must not undo a larger.
        // With the grid as context, the timer is dropped if the grid is deleted first.
        if (column < grid->ColumnCount() && grid->ColumnWidth(column) > 0 && grid->ColumnWidth(column) < needed)
          grid->SetColumnWidth(column, needed);
      });
  });
  TTimeLineMonitor& monitor = engine_.Monitor(index);
  w.grid->SetTable(monitor.Table.get());
  std::vector<DataGridColumn> columns = w.grid->DefaultColumns();
  // A default column is wide enough for its title ("SectionTime") and a time for a time of day.
  const QFontMetrics metrics = w.grid->fontMetrics();
  for (DataGridColumn& column : columns) {
    column.width = std::max(column.width, metrics.horizontalAdvance(column.fieldName) + 12);
    if (IsTimeLineAuditTimeField(column.fieldName))
      column.width = std::max(column.width, metrics.horizontalAdvance(QStringLiteral("00:00:00.000")) + 8);
  }
  if (QFileInfo::exists(LayoutFile())) {
    try {
      // The assignment happens only once loading has succeeded, so an exception leaves the default
      // columns and their widths as computed above.
      columns = LoadDataGridLayout(LayoutFile());
    } catch (const std::exception&) {
      // A layout that cannot be read leaves the default columns.
      LogCaughtFault(QStringLiteral("loading a time line monitor's layout"));
    }
  }
  // Done after the layout is loaded, so a saved layout cannot bring the column back. It is hidden
  // by width but not removed; SelectCell reads its value from the table by name.
  for (DataGridColumn& column : columns)
    if (column.fieldName == u"ElapsedTime") column.width = 0;
  w.grid->SetColumns(columns);
  SyncButtons(w);
  w.panel->show();
  // Inserted at the engine's index to keep both lists parallel. From here on MonitorOf recognises
  // the controls.
  monitors_.insert(monitors_.begin() + index, std::move(w));
}

// Brings one panel's buttons in step with the track's time lines: surplus ones go from the end,
// missing ones are added, and all are renamed and placed again. Button 3 starts at 20 * 3 = 60
// pixels.
void TimeLineAuditWindow::SyncButtons(MonitorWidgets& w) {
  const int count = context_.Session.TrackData.TimeLines.Length();
  while (static_cast<int>(w.buttons.size()) > count) {
    delete w.buttons.back();
    w.buttons.pop_back();
  }
  for (int j = 0; j < count; ++j) {
    if (j >= static_cast<int>(w.buttons.size())) {
      auto* button = new QPushButton(w.panel);
      QGroupBox* panel = w.panel;
      // Captures the panel instead of an index, because deleting a monitor shifts the indexes of
      // those after it. The button's text is likewise read at the click, since SyncButtons may
      // have given it another name.
      connect(button, &QPushButton::clicked, this, [this, panel, button] {
        int monitor = -1;
        for (size_t m = 0; m < monitors_.size(); ++m)
          if (monitors_[m].panel == panel) monitor = static_cast<int>(m);
        if (monitor < 0) {
          context_.Ui.ShowMessage(QStringLiteral("TimeLineMonitors not configured correctly."));
          return;
        }
        SelectTimeLine(monitor, button->text());
      });
      button->show();
      w.buttons.push_back(button);
    }
    QPushButton* button = w.buttons[static_cast<size_t>(j)];
    button->setText(context_.Session.TrackData.TimeLines[j].Name);
    button->setGeometry(kButtonWidth * j, 10, kButtonWidth, 20);
    button->setToolTip(context_.Session.TrackData.TimeLines[j].Name);
  }
}

// Gives all panels the same width, computed afresh from the area's present size, so calling it
// repeatedly does no harm. Call it after a change in the number of buttons or in a label's text,
// as both decide where the label goes.
void TimeLineAuditWindow::LayOut() {
  QWidget* area = findChild<QWidget*>(QStringLiteral("monitorArea"));
  if (!area || monitors_.empty()) return;
  const int n = static_cast<int>(monitors_.size());
  // The window keeps 5 pixels right of the last panel, as adding a monitor sizes it.
  const int width = std::max(0, area->width() - 5) / n;
  for (int i = 0; i < n; ++i) {
    MonitorWidgets& w = monitors_[static_cast<size_t>(i)];
    w.panel->setGeometry(i * width, 0, width, area->height());
    // The label sits right of the buttons and never over them.
    const int buttonsRight = kButtonWidth * static_cast<int>(w.buttons.size()) + 5;
    const int labelWidth = w.label->sizeHint().width();
    // With 4 buttons in a panel of 275 the label starts at max(85, 225) = 225; with 12 buttons it
    // starts at 245.
    w.label->setGeometry(std::max(buttonsRight, w.panel->width() - 50), 10, std::max(labelWidth, 50),
                         w.label->sizeHint().height());
    // A label too long for that place moves left, but not over the buttons: 90 pixels wide in a
    // panel of 275 with 4 buttons, it goes to max(85, 180) = 180.
    if (w.label->geometry().right() > w.panel->width())
      w.label->move(std::max(buttonsRight, w.panel->width() - labelWidth - 5), 10);
    const int top = w.label->y() + w.label->height() + 2;
    w.grid->setGeometry(0, top, w.panel->width(), std::max(0, w.panel->height() - top));
  }
}

// Clears out panels without a line, asks the engine for a new monitor and builds its panel. The
// clearing runs from the last to the first, so erasing one doesn't shift those still to be
// checked.
void TimeLineAuditWindow::AddMonitor() {
  // An empty line (a hand-edited layout) leaves with its controls.
  for (size_t m = monitors_.size(); m-- > 0;)
    if (engine_.Monitor(static_cast<int32_t>(m)).Line.isEmpty()) {
      // Out of the list first: its controls' last events reach the filter while they go.
      QGroupBox* panel = monitors_[m].panel;
      monitors_.erase(monitors_.begin() + static_cast<std::ptrdiff_t>(m));
      delete panel;
    }
  const int index = engine_.AddMonitor();
  // A negative index means the engine made no monitor; the window then stays as it is, apart from
  // the panels removed above.
  if (index < 0) return;
  // QRect's right() is the last pixel inside, hence the 1: a panel at 0 with width 275 has right()
  // 274, and the next starts at 275.
  const int left = monitors_.empty() ? 0 : monitors_.back().panel->geometry().right() + 1;
  int width = monitors_.empty() ? kFirstPanelWidth : monitors_.front().panel->width();
  MakeMonitorWidgets(index, left, width);
  // The first panel is wide enough for every column it shows; the others take its width.
  if (index == 0) {
    width = std::max(width, FittingWidth(*monitors_.front().grid));
    monitors_.front().panel->resize(width, monitors_.front().panel->height());
  }
  // The 5 pixels match those LayOut takes off again. With a second panel of 300 the window becomes
  // 300 + 300 + 5 = 605, and LayOut gives each panel 600 / 2 = 300.
  resize(left + width + 5, height());
  LayOut();
}

// Takes the monitor last pressed and forgets it at once, so a second call without a new press
// deletes nothing.
void TimeLineAuditWindow::DeleteMonitor() {
  const int monitor = lastClicked_;
  lastClicked_ = -1;
  if (monitor < 0 || monitor >= MonitorCount()) return;
  const int left = monitors_[static_cast<size_t>(monitor)].panel->x();
  QGroupBox* panel = monitors_[static_cast<size_t>(monitor)].panel;
  monitors_.erase(monitors_.begin() + monitor);
  // The grid holds a plain pointer to the table of the engine's monitor, so the panel goes before
  // the engine drops that monitor.
  delete panel;
  engine_.DeleteMonitor(monitor);
  // Moves the later panels left over the gap and shrinks the window to fit. Deleting the middle
  // one of three panels of 275 puts the last at 275, so right ends at 550 and the window becomes
  // 555 wide.
  int right = left;
  for (size_t m = static_cast<size_t>(monitor); m < monitors_.size(); ++m) {
    monitors_[m].panel->move(right, 0);
    monitors_[m].panel->setObjectName(QStringLiteral("Monitor%1").arg(m));
    right += monitors_[m].panel->width();
  }
  // It is 0 only when no panel is left; the window then keeps its size.
  if (right > 0) resize(right + 5, height());
  LayOut();
}

// Shows a monitor's rows and chooses the current one. follow forces the newest row. appendNew is
// valid only straight after an engine refresh, since it adds just that refresh's rows; without it
// the grid is bound anew, as needed when rows were removed or reordered.
void TimeLineAuditWindow::ShowRows(int monitor, bool follow, bool appendNew) {
  DataGrid& grid = Grid(monitor);
  // Both are taken before the rows change, because the test for a scrolled-back reader is against
  // the old count. With 50 rows, row 40 is kept while row 41 follows the newest; with fewer than
  // 10 rows the grid follows.
  const int before = grid.RecordCount();
  const int current = grid.CurrentRecord();
  // Scrolled back ten rows or more: the reader keeps the row; else the grid follows the newest.
  const bool keep = !follow && current >= 0 && current <= before - 10;
  // The last refresh's crossings come after every row the grid holds: only they are added.
  if (appendNew && !engine_.StartedOver(monitor) && grid.Table() == engine_.Monitor(monitor).Table.get())
    grid.AppendRows(engine_.AddedRows(monitor));
  else
    BindGrid(monitor);
  // An empty grid gives -1 here, and nothing is selected.
  const int target = keep ? current : grid.RecordCount() - 1;
  if (target >= 0 && target < grid.RecordCount()) {
    grid.SetCurrentRecord(target);
    grid.scrollTo(grid.model()->index(target, 0));
  }
}

// Leaves the choice of the current row to its callers, ShowRows and SelectCell.
void TimeLineAuditWindow::BindGrid(int monitor) {
  // A new session connection gives the monitor a new table object: the grid follows it.
  DataGrid& grid = Grid(monitor);
  SqliteTable* table = engine_.Monitor(monitor).Table.get();
  if (grid.Table() != table)
    grid.SetTable(table);
  else
    grid.Refresh();
}

// Takes the monitors that the engine's refresh reported as grown and must run before the next
// refresh, because ShowRows appends that refresh's rows. An index without a panel is passed over.
void TimeLineAuditWindow::RefreshAll(const std::vector<int32_t>& grown) {
  for (int32_t m : grown)
    if (m >= 0 && m < MonitorCount()) ShowRows(m, false, true);
}

// Catches up with time lines added to or removed from the track, then with new crossings. Buttons
// are rebuilt only where their number differs from the track's. A failed refresh is logged and
// goes no further.
void TimeLineAuditWindow::UpdateTimeLineButtons() {
  for (MonitorWidgets& w : monitors_)
    if (static_cast<int>(w.buttons.size()) != context_.Session.TrackData.TimeLines.Length()) SyncButtons(w);
  LayOut();
  try {
    RefreshAll(engine_.Refresh());
  } catch (const std::exception&) {
    // The next refresh starts again from each monitor's last crossing.
    LogCaughtFault(QStringLiteral("refreshing the time line monitors"));
  }
}

// Points a monitor at another line and shows it from the newest row. The order counts: the engine
// must know the line before it refreshes, and the grid is bound after that.
void TimeLineAuditWindow::SelectTimeLine(int monitor, const QString& line) {
  if (monitor < 0 || monitor >= MonitorCount()) {
    context_.Ui.ShowMessage(QStringLiteral("TimeLineMonitors not configured correctly."));
    return;
  }
  engine_.SelectLine(monitor, line);
  LineLabel(monitor).setText(line);
  LayOut();
  std::vector<int32_t> grown;
  try {
    grown = engine_.Refresh();
  } catch (const std::exception&) {
    // grown stays empty then, so the other monitors are left alone, while this one is still bound
    // to whatever its table holds.
    LogCaughtFault(QStringLiteral("refreshing the time line audit"));
  }
  ShowRows(monitor, true);
  // This monitor was just bound in full with the new rows included; appending them again would
  // show them twice.
  grown.erase(std::remove(grown.begin(), grown.end(), monitor), grown.end());
  RefreshAll(grown);
}

// Asks for a line by name, starting from the label's present text. Cancelling, an empty answer or
// the text for an unset line changes nothing.
void TimeLineAuditWindow::SetTimeLine(int monitor) {
  if (monitor < 0 || monitor >= MonitorCount()) return;
  QString answer = LineLabel(monitor).text();
  if (!context_.Ui.InputBox(QStringLiteral("Select Timeline"), QStringLiteral("Enter Timeline"), answer)) return;
  answer = answer.trimmed();
  if (answer.isEmpty() || answer == kUnsetTimeLine) return;
  LineLabel(monitor).setText(answer);
  // A new line gets a button on every monitor; the edited one keeps its place in the row.
  if (GetTimeLineIndex(context_.Session, answer, false) < 0) {
    GetTimeLineIndex(context_.Session, answer, true);
    for (MonitorWidgets& w : monitors_) SyncButtons(w);
  }
  for (QPushButton* button : Buttons(monitor))
    if (button->text() == answer) {
      // Clicking the button takes the same way as the user's click, through SelectTimeLine.
      // Returning at the first match selects once even if two lines share a name.
      button->click();
      return;
    }
}

// Makes the row's car and time the chosen ones, shows them in the title and brings the monitors to
// that moment.
void TimeLineAuditWindow::SelectCell(int monitor, int record) {
  if (monitor < 0 || monitor >= MonitorCount()) return;
  DataGrid& grid = Grid(monitor);
  if (record < 0 || record >= grid.RecordCount()) return;
  // Read out before the tables are reordered below, as the record number may then stand for
  // another row.
  const SqliteValue time = grid.Value(record, QStringLiteral("ElapsedTime"));
  const SqliteValue car = grid.Value(record, QStringLiteral("Car"));
  // The table may hand the time back as a 32-bit or a 64-bit integer; a null or other type counts
  // as 0.
  selectedTime_ = std::holds_alternative<int64_t>(time)   ? std::get<int64_t>(time)
                  : std::holds_alternative<int32_t>(time) ? std::get<int32_t>(time)
                                                          : 0;
  selectedCar_ = std::holds_alternative<QString>(car) ? std::get<QString>(car) : QString();
  setWindowTitle(TimeLineAuditCaption(selectedCar_, selectedTime_, context_.Session.LiveSessionInfo.StartTime,
                                      context_.Session.LiveSessionInfo.TimeScale));
  engine_.OrderByElapsedTime();
  for (int m = 0; m < MonitorCount(); ++m) {
    DataGrid& each = Grid(m);
    BindGrid(m);
    std::vector<int64_t> times;
    times.reserve(static_cast<size_t>(each.RecordCount()));
    for (int r = 0; r < each.RecordCount(); ++r) {
      const SqliteValue v = each.Value(r, QStringLiteral("ElapsedTime"));
      times.push_back(std::holds_alternative<int64_t>(v)   ? std::get<int64_t>(v)
                      : std::holds_alternative<int32_t>(v) ? std::get<int32_t>(v)
                                                           : 0);
    }
    const int nearest = NearestTimeRow(times, selectedTime_);
    // A negative row means there is nothing to go to, so that grid keeps its place.
    if (nearest >= 0) {
      each.SetCurrentRecord(nearest);
      each.scrollTo(each.model()->index(nearest, 0), QAbstractItemView::PositionAtCenter);
    }
    // Needed even where the row didn't change: the paint callback compares the cars with the new
    // choice only when the cells are drawn.
    each.viewport()->update();
  }
}

void TimeLineAuditWindow::ClearData() {
  engine_.ClearData();
  // Binds in full, since the rows on show are no longer those of the engine.
  for (int m = 0; m < MonitorCount(); ++m) ShowRows(m, true);
}

void TimeLineAuditWindow::CopyDataToClipboard() {
  // Nothing is copied until a monitor has been pressed, and again after a deletion, which resets
  // the choice.
  if (lastClicked_ < 0 || lastClicked_ >= MonitorCount()) return;
  CopyDBGridToClipboard(Grid(lastClicked_), CurrentSettings().MainOptions.ShowMinutes,
                        context_.Session.LiveSessionInfo.TimeDigits);
}

void TimeLineAuditWindow::CopyImagetoClipboard() { CopyImageToClipboard(static_cast<QWidget&>(*this)); }

// Applies both check items, whichever was toggled, so FormShow and LoadLayout can also use it to
// put the options into effect.
void TimeLineAuditWindow::ToggleMenuItem() {
  if (isWindow() && windowFlags().testFlag(Qt::WindowStaysOnTopHint) != options_.StayOnTop) {
    // Qt hides a visible window when its flags change, so it has to be shown again; one that was
    // hidden stays hidden. Testing the flag first spares the window this when nothing changed.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, options_.StayOnTop);
    if (shown) show();
  }
  engine_.SetTeamCarOnly(options_.TeamCarOnly, context_.Session.TeamCarInfo.RegNr);
  // The filter can take rows away as well as add them, so the grids are bound in full; a reader
  // who has scrolled back keeps the row number.
  for (int m = 0; m < MonitorCount(); ++m) ShowRows(m, false);
}

void TimeLineAuditWindow::FormShow() {
  if (monitors_.empty())
    AddMonitor();
  else
    UpdateTimeLineButtons();
  ToggleMenuItem();
}

// Opens the given line in the first monitor, making that monitor if there is none. Returns false
// for an empty name, and for an unknown line after telling the user.
bool TimeLineAuditWindow::ShowPart(const QString& part) {
  if (part.isEmpty()) return false;
  const int32_t line = engine_.FindLine(part);
  if (line < 0) {
    context_.Ui.ShowMessage(QStringLiteral("No timing line ") + part + QStringLiteral(" on this track."));
    return false;
  }
  if (monitors_.empty()) AddMonitor();
  UpdateTimeLineButtons();
  // Uses the name as the track holds it and not as the caller wrote it, so the label agrees with
  // the line's button.
  SelectTimeLine(0, context_.Session.TrackData.TimeLines[line].Name);
  return true;
}

// Keeps only the first grid's columns, while the lines and the window's place go to the settings
// file. The keys must match those LoadLayout reads.
void TimeLineAuditWindow::SaveLayout() {
  if (!monitors_.empty()) SaveDataGridLayout(Grid(0), LayoutFile());
  IniFile ini(DataFileBase + QStringLiteral(".ini"));
  engine_.SaveLines(ini);
  ini.WriteInteger(QStringLiteral("TimeLineAudit"), QStringLiteral("Top"), y());
  ini.WriteInteger(QStringLiteral("TimeLineAudit"), QStringLiteral("Left"), x());
  ini.WriteInteger(QStringLiteral("TimeLineAudit"), QStringLiteral("Width"), width());
  ini.WriteInteger(QStringLiteral("TimeLineAudit"), QStringLiteral("Height"), height());
  ini.UpdateFile();
}

// Restores place, lines and size in that order. Values missing from the file fall back to the
// window's present ones, and the place is used only for a window of its own, since move() would
// otherwise shift it inside its parent.
void TimeLineAuditWindow::LoadLayout() {
  IniFile ini(SettingsFileFor(DataFileBase + QStringLiteral(".ini")));
  const QString section = QStringLiteral("TimeLineAudit");
  if (isWindow())
    move(ini.ReadInteger(section, QStringLiteral("Left"), x()), ini.ReadInteger(section, QStringLiteral("Top"), y()));
  const QStringList lines = engine_.LoadLines(ini);
  for (int i = 0; i < lines.size(); ++i) {
    if (i >= MonitorCount()) {
      // Add only makes a monitor when no unconfigured one is left: the last one takes its line first.
      AddMonitor();
      // The engine gave no further monitor, so the remaining lines are dropped.
      if (i >= MonitorCount()) break;
    }
    // Set directly, so a line that has no button on this track is kept too. AddMonitor removes
    // panels whose line is empty, and this keeps the panel when the next line needs a monitor.
    engine_.Monitor(i).Line = lines[i];
    bool clicked = false;
    for (QPushButton* button : Buttons(i))
      if (button->text() == lines[i]) {
        button->click();
        clicked = true;
      }
    if (!clicked) LineLabel(i).setText(lines[i]);
  }
  // Comes after the lines because each AddMonitor resizes the window to fit its panels and would
  // override the saved size.
  resize(ini.ReadInteger(section, QStringLiteral("Width"), width()),
         ini.ReadInteger(section, QStringLiteral("Height"), height()));
  ToggleMenuItem();
}

// Writes the monitors one after another: a row with the line's name, a row of titles, then the
// records. Only columns with a width above 0 are written, so ElapsedTime is left out unless the
// user has widened it.
bool TimeLineAuditWindow::SaveCsvTo(const QString& fileName) {
  QString text;
  const auto quoted = [](const QString& cell) { return CsvField(cell); };
  for (int m = 0; m < MonitorCount(); ++m) {
    const DataGrid& grid = Grid(m);
    text += QStringLiteral("Line,") + quoted(engine_.Monitor(m).Line) + QStringLiteral("\r\n");
    QStringList titles;
    std::vector<int> shown;
    for (int c = 0; c < grid.ColumnCount(); ++c)
      if (grid.ColumnWidth(c) > 0) {
        shown.push_back(c);
        titles << quoted(grid.ColumnTitle(c));
      }
    text += titles.join(u',') + QStringLiteral("\r\n");
    for (int r = 0; r < grid.RecordCount(); ++r) {
      QStringList cells;
      for (int c : shown) {
        // A column without a field gives an empty cell, which keeps the later cells under their
        // titles.
        const DataGridField* field = grid.FieldOf(c);
        const SqliteValue value = field ? grid.Value(r, field->name) : SqliteValue();
        // Only the text of the look is used, so no car is marked as chosen and the colours passed
        // in have no effect on the file.
        cells << quoted(field
                            ? TimeLineAuditLook(field->name, value, false, 0xFFFFFF, 0, CurrentSettings().TeamCarColor,
                                                context_.Session.LiveSessionInfo.TimeScale)
                                  .text
                            : QString());
      }
      text += cells.join(u',') + QStringLiteral("\r\n");
    }
  }
  // The whole text is ready before the file is opened, so an error while formatting leaves an
  // existing file untouched. A file that cannot be opened throws instead of returning false.
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + fileName.toStdString());
  file.write(text.toUtf8());
  return true;
}

void TimeLineAuditWindow::LoadSettings(IniFile& ini) { LoadCommonKeys(ini, this, &menu_); }

void TimeLineAuditWindow::SaveSettings(IniFile& ini) { SaveCommonKeys(ini, this, &menu_, false); }
