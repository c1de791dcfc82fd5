/*
 * Shows the drivers' stint and drive times in a grid over a work table and keeps them moving with
 * a one-second timer and with the session's change notices. Both ways end in RefreshRows, which
 * chooses the cars, lets the table work out its rows for a given clock and shows the result in the
 * grid; FormShow first makes the table forget what it has read. The menu's marks are bound to
 * options_, and most clicks on them go through ToggleItem, which saves the settings, drops the
 * table and fills it anew. Limits and windows are kept in milliseconds multiplied by the session's
 * time scale. Hiding the window stops the timer and drops the table.
 */
#include "reports/TfrmDriveTimesReport.h"

#include <QAction>
#include <QHeaderView>
#include <QHideEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "model/SessionChanges.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "reports/TfrmStintReport.h"
#include "reports/core/DriveTimesCells.h"
#include "reports/core/StintCorrections.h"
#include "utils/ProgramLocation.h"
#include "utils/TimeText.h"
#include "widgets/DataGrid.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// Serves both as the window's object name and as its section in the settings file, so changing it
// would lose the saved marks and times.
const QString kForm = QStringLiteral("frmDriveTimesReport");
constexpr int64_t kHourMs = 3600000;

// Ties each check item's object name to the option field it drives. A new option needs a row here
// and an item of the same name in the constructor; a name that no item answers is reported in
// unboundOptions_.
const CheckItemBinder<DriveTimesMenuOptions>::Table kMenuOptions = {
    {"mnuShowAll", &DriveTimesMenuOptions::ShowAll},
    {"mnuExcludeOtherClasses", &DriveTimesMenuOptions::ExcludeOtherClasses},
    {"mnuAllRatings", &DriveTimesMenuOptions::AllRatings},
    {"mnuByCar", &DriveTimesMenuOptions::ByCar},
    {"mnuReverseStints", &DriveTimesMenuOptions::ReverseStints},
    {"mnuHidePreviousStints", &DriveTimesMenuOptions::HidePreviousStints},
    {"mnuShowHours", &DriveTimesMenuOptions::ShowHours},
    {"mnuTOD", &DriveTimesMenuOptions::TimesInTod},
    {"mnuWindowFuture", &DriveTimesMenuOptions::ProjectTimeInWindow},
    {"mnuLastWindow", &DriveTimesMenuOptions::LastWindow},
    {"mnuExpandTotalTime", &DriveTimesMenuOptions::TotalTimeWithMs},
    {"mnuCarColorRows", &DriveTimesMenuOptions::CarColorRows},
    {"mnuFilter90percent", &DriveTimesMenuOptions::Filter90percent},
};

// The 1 s refresh rests while a question is open, so that no row moves under it.
class TimerPause {
 public:
  // Remembers whether the timer was running, so that a timer already stopped before the question
  // stays stopped after it.
  explicit TimerPause(QTimer& timer) : timer_(timer), running_(timer.isActive()) { timer_.stop(); }
  ~TimerPause() {
    if (running_) timer_.start();
  }
  TimerPause(const TimerPause&) = delete;
  TimerPause& operator=(const TimerPause&) = delete;

 private:
  QTimer& timer_;
  bool running_;
};

}  // namespace

TfrmDriveTimesReport::TfrmDriveTimesReport(WindowContext& context)
    : ReportWindow(context, QStringLiteral("TfrmDriveTimesReport"), kForm, DriveTimesCaption()),
      table_(context.Session, 0) {
  resize(527, 302);
  OpenDriverClassesWhenNoneAreOpen();
  const int32_t scale = TimeScaleOf(context.Session.LiveSessionInfo);
  // At scale 1 the window starts as 6 hours, 21600000, and the maximum inside it as 4 hours,
  // 14400000. LoadSettings replaces both with saved values where there are any.
  DriveTimeWindow = 6 * kHourMs * scale;
  DriveTimeMax = 4 * kHourMs * scale;
  tmrUpdateDisplay = new QTimer(this);
  tmrUpdateDisplay->setInterval(1000);
  connect(tmrUpdateDisplay, &QTimer::timeout, this, [this] {
    try {
      // After a drop the grid has no table and the tick does nothing until FormShow has filled
      // one. An exception is logged here, because it must not travel out of a timer slot into the
      // event loop.
      if (isVisible() && dbgResults->Table()) RefreshStintTimes();
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("refreshing the drive times"));
    }
  });

  AddHideColumn(ppmMenu);
  Add(ppmMenu, "mnuResetColumns", "Reset Columns", "", [this] { ResetColumns(); });
  AddCheck(ppmMenu, "mnuShowAll", "Show All Cars", false, true);
  mnuRatings = ppmMenu->addMenu(QStringLiteral("Driver Ratings"));
  mnuRatings->setObjectName(QStringLiteral("mnuRatings"));
  AddCheck(mnuRatings, "mnuAllRatings", "All", true, true);
  AddCheck(ppmMenu, "mnuByCar", "By Driver and Car", false, true);
  AddCheck(ppmMenu, "mnuExcludeOtherClasses", "Exclude Other Classes", true, true);
  mnuClasses = ppmMenu->addMenu(QStringLiteral("Classes"));
  mnuClasses->setObjectName(QStringLiteral("mnuClasses"));
  AddCheck(ppmMenu, "mnuReverseStints", "Reverse Stints", true, true);
  AddCheck(ppmMenu, "mnuHidePreviousStints", "Hide Previous Stints", false, true);
  // Items made with toggles false neither save the settings nor refill the table when clicked.
  // Their options are read at the next drawing, tick or column reset.
  AddCheck(ppmMenu, "mnuShowHours", "Show Hours", false, false)->setToolTip(QStringLiteral("Show Times as Hours"));
  AddCheck(ppmMenu, "mnuTOD", "Times in TOD", false, false);
  AddCheck(ppmMenu, "mnuWindowFuture", "Project Time in Window", true, false);
  AddCheck(ppmMenu, "mnuLastWindow", "Last Window", false, false);
  // The LastStint column gets its width in ResetColumns, so the mark shows no effect before that
  // has run.
  connect(Item(QStringLiteral("mnuLastWindow")), &QAction::triggered, this, [this] { ResetColumns(); });
  AddCheck(ppmMenu, "mnuExpandTotalTime", "TotalTime w/ms", false, false);
  ppmMenu->addSeparator();
  AddCheck(ppmMenu, "mnuCarColorRows", "Car Color Rows", false, true);
  Add(ppmMenu, "mnuSetFont", "Set Font", "", [this] { SetReportFont(); });
  Add(ppmMenu, "mnuSetMaximumTime", "Set Maximum Time", "", [this] { SetLimit(true); });
  Add(ppmMenu, "mnuSetMinimumTime", "Set Minimum Time", "", [this] { SetLimit(false); });
  Add(ppmMenu, "mnuSetDriveWindow", "Set Drive Window", "", [this] { SetWindowValue(true); });
  Add(ppmMenu, "mnuSetMaxInWindow", "Set Max in Window", "", [this] { SetWindowValue(false); });
  ppmMenu->addSeparator();
  Add(ppmMenu, "mnuRefresh", "Refresh", "F5", [this] { FormShow(); });
  // Without a work table a null pointer is handed on, since there is no table to refer to.
  Add(ppmMenu, "mnuSaveCSV", "Save CSV", "Ctrl+S",
      [this] { SaveCsvOf(table_.Work().Exists() ? &table_.Work().Table() : nullptr, CsvText()); });
  Add(ppmMenu, "mnuCopyToClipboard", "Copy To Clipboard", "Ctrl+C",
      [this] { CopyDBGridToClipboard(*dbgResults, CurrentSettings().MainOptions.ShowMinutes, 3); });
  Add(ppmMenu, "Savelayout1", "Save layout", "", [this] { ToolWindow::SaveSettings(context_.SettingsFile); });
  Add(ppmMenu, "LoadLayout1", "Load Layout", "", [this] {
    // The null sender stands for no item: ToggleItem then skips the writing of a rating's mark but
    // still saves the settings and refills the report.
    if (dbgResults->ColumnCount() > 5)
      ToggleItem(nullptr);
    else
      ResetColumns();
  });
  Add(ppmMenu, "mnuPrint", "Print", "Ctrl+P", [this] { PrintWithDialog(); });
  Add(ppmMenu, "mnuSaveDriverClassifications", "Save Driver Classifications", "",
      [this] { SaveDriverClassifications(); });
  Add(ppmMenu, "mnuClose", "Close", "Ctrl+F2", [this] {
    // Only a window standing on its own is hidden; docked in another window, the report stays.
    if (isWindow()) hide();
  });
  ppmMenu->addSeparator();
  // The stints corrected: the next tick reads them all again.
  Add(ppmMenu, "mnuCleanDuplicates", "Clean Duplicates", "", [this] {
    CleanDuplicateStints(WindowSession());
    table_.Forget();
  });
  Add(ppmMenu, "mnuExcludeRedTimes", "Exclude Red Times", "", [this] {
    ExcludeRedTimesAsked();
    table_.Forget();
  });
  // Made with Add and not AddCheck, because Filter90percent has to choose the cars before
  // ToggleItem refills the report.
  Add(ppmMenu, "mnuFilter90percent", "Filter < 90%", "", [this] { Filter90percent(); })->setCheckable(true);
  Add(ppmMenu, "mnuResetStints", "Reset Stints", "", [this] {
    ResetStints(WindowSession());
    table_.Forget();
  });
  // A double click on a driver opens his car's stints.
  connect(dbgResults, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    // A row without a car has no stints to open.
    const SqliteValue car = dbgResults->Value(index.row(), QStringLiteral("Car"));
    if (car.IsNull()) return;
    try {
      ShowStintReport(context_, DataGridDefaultText({}, car).trimmed());
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("opening the stint report"));
    }
  });
  connect(dbgResults->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SelectIndex(column); });
  // Supplies the look of each cell as it is drawn, from the options and session times of that
  // moment, so a changed mark needs only a repaint. Selected rows and cells without a field keep
  // the look they came with.
  dbgResults->SetOnDrawColumnCell([this](int record, int column, const DataGridField* field, const SqliteValue& value,
                                         const QRect&, GridDrawState state, CellLook& look) {
    if (!field || dbgResults->RecordCount() == 0 || state.selected) return;
    DriveTimesCellContext row;
    // Records count from 0, row numbers from 1.
    row.rowNumber = record + 1;
    row.dataColumn = column;
    const SqliteValue car = dbgResults->Value(record, QStringLiteral("Car"));
    row.car = car.IsNull() ? QString() : DataGridDefaultText({}, car);
    const SqliteValue status = dbgResults->Value(record, QStringLiteral("Status"));
    row.status = status.IsNull() ? QString() : DataGridDefaultText({}, status);
    row.carColorRows = options_.CarColorRows;
    row.showHours = options_.ShowHours;
    row.timesInTod = options_.TimesInTod;
    row.totalWithMs = options_.TotalTimeWithMs;
    row.elapsed = WindowSession().DisplaySessionInfo.ElapsedTime;
    row.timeToGo = WindowSession().DisplaySessionInfo.TimeToGo;
    // The fraction of the start value is its part of a day, turned into seconds: a fraction of
    // 0.75 gives 64800.
    row.startOfDay = (WindowSession().DisplaySessionInfo.StartDateTime -
                      std::floor(WindowSession().DisplaySessionInfo.StartDateTime)) *
                     86400.0;
    look = DriveTimesCellLook(WindowSession(), field->name, value, row, look);
  });
  // Binding comes after the last item is made, because it matches items by name. UpdateCaptions
  // follows for the same reason: it uses the items it looks up without a test for null.
  unboundOptions_ = binder_.Bind(options_, kMenuOptions, this);
  UpdateCaptions();
}

// Gathers the times in one unit, milliseconds times the scale: 3600 seconds elapsed at scale 1
// become 3600000, directly comparable with DriveTimeWindow and DriveTimeMax.
DriveTimeParams TfrmDriveTimesReport::Params() const {
  DriveTimeParams p;
  p.scale = TimeScaleOf(WindowSession().LiveSessionInfo);
  p.E = WindowSession().DisplaySessionInfo.ElapsedTime * 1000.0 * p.scale;
  p.D = WindowSession().DisplaySessionInfo.SessionDuration * 1000.0 * p.scale;
  p.W = DriveTimeWindow;
  p.M = DriveTimeMax;
  p.reverse = options_.ReverseStints;
  p.project = options_.ProjectTimeInWindow;
  // The bound is the largest signed 32-bit number of milliseconds, written in seconds; an elapsed
  // time at or above it is marked as not usable.
  p.elapsedUsable = WindowSession().DisplaySessionInfo.ElapsedTime < 2147483.647;
  return p;
}

void TfrmDriveTimesReport::BuildCarList() {
  // In a race with the 90% filter on, the list that Filter90percent left is kept. Building it here
  // would bring back the cars just filtered out at the next tick.
  if (WindowSession().LiveSessionInfo.RunType == u"R" && options_.Filter90percent) return;
  carList_ = ReportCarList(false);
}

// The tick's way into RefreshRows: the list of changed cars is empty and the clock is the current
// one. The title set here may be replaced by the table's own caption.
void TfrmDriveTimesReport::RefreshStintTimes() {
  setWindowTitle(DriveTimesTitle(WindowSession()));
  const DriveTimeParams params = Params();
  RefreshRows({}, params);
}

// Chooses between refilling the whole report and reading again only the cars whose stints may have
// changed.
void TfrmDriveTimesReport::RefreshChanged(const ModelChanges& changes) {
  // A car's stints change with its laps, pit stops, drivers and class; anything of the session as
  // a whole refills the report.
  constexpr uint32_t kCarBits = ModelChange::LapCharts | ModelChange::BestLaps | ModelChange::Splits |
                                ModelChange::TeamCarNewLap | ModelChange::Order | ModelChange::Pit |
                                ModelChange::Driver | ModelChange::CarClass | ModelChange::Crossing | ModelChange::Flag;
  // Narrower than kCarBits on purpose of the test below: a change of Splits alone is a car's
  // change, so it causes no refill, but it does not touch stints, so it adds no car either.
  constexpr uint32_t kStintBits =
      ModelChange::LapCharts | ModelChange::Pit | ModelChange::Driver | ModelChange::CarClass;
  // A refill is also needed when no single car is named, and while clock_ is negative, since there
  // is then no earlier clock at which the rows could be held.
  const bool whole = changes.From != ModelChanges::Source::DisplayPass || (changes.Flags & ~kCarBits) != 0 ||
                     changes.CarFields.isEmpty() || clock_ < 0;
  if (whole) {
    FormShow();
    return;
  }
  if (Docked() && !ShowingInItsDock()) return;
  QStringList cars;
  // An index outside the competitor list is passed over, so the lookup of the car's number stays
  // in range.
  for (const CarChange& change : changes.CarFields)
    if ((change.Fields & kStintBits) && change.Car >= 0 && change.Car < WindowSession().LiveCompetitors.Length())
      cars << WindowSession().LiveCompetitors[change.Car].RegNr;
  // An empty list must not go on to RefreshRows, where it is what the tick passes for a general
  // update.
  if (cars.isEmpty()) return;
  // The other rows stay at the tick's clock until the next tick moves them all.
  DriveTimeParams params = Params();
  params.E = clock_;
  RefreshRows(cars, params);
}

// The one place that refreshes the table and the grid together. The refreshing_ flag turns away a
// call that arrives while another is still at work, and the catch below lets the flag be cleared
// after a standard exception.
void TfrmDriveTimesReport::RefreshRows(const QStringList& changed, const DriveTimeParams& params) {
  if (!SessionDb().TnSDatabase || refreshing_) return;
  refreshing_ = true;
  try {
    BuildCarList();
    // A first list without cars has already called CheckShowAll, so the second try works with the
    // choice that call left behind.
    if (carList_.isEmpty()) BuildCarList();
    DriveTimesOptions options;
    options.byCar = options_.ByCar;
    options.reverse = options_.ReverseStints;
    options.project = options_.ProjectTimeInWindow;
    options.hidePrevious = options_.HidePreviousStints;
    options.ratingShown = RatingFilter();
    bool grew = false;
    // Asked before the refresh, because the refresh may be what creates the table.
    const bool hadTable = table_.Work().HasName() && table_.Work().Exists();
    table_.RefreshChanged(changed, carList_, options, params, *SessionDb().TnSDatabase, &grew);
    // Kept for RefreshChanged, which works out changed cars at this same clock so that their rows
    // agree with the others.
    clock_ = params.E;
    AddRatingItems(table_.Ratings());
    if (!table_.Caption().isEmpty() && isWindow()) setWindowTitle(table_.Caption());
    if (grew) {
      // The columns as they stood before the table grew; nothing reads the file back here.
      try {
        SaveDataGridLayout(*dbgResults, DataFolder + QStringLiteral("StintReport.dbg"));
      } catch (const std::exception&) {
        LogCaughtFault(QStringLiteral("saving the drive times' layout"));
      }
    }
    // A new table, added stint columns or a grid showing something else needs the sort applied and
    // the columns laid out again. Otherwise only the rows just written are redrawn, which leaves
    // the user's column widths alone.
    if (!hadTable || grew || dbgResults->Table() != &table_.Work().Table()) {
      if (!sortField_.isEmpty()) {
        try {
          table_.Work().SortBy(sortField_, secondSortField_);
        } catch (const std::exception&) {
          LogCaughtFault(QStringLiteral("sorting the drive times"));
        }
      }
      // The table goes in before ResetColumns, which starts from the grid's default columns. A
      // failed sort is only logged, and the table is shown unsorted.
      dbgResults->SetTable(&table_.Work().Table());
      ResetColumns();
    } else if (!table_.WrittenRows().empty()) {
      dbgResults->RefreshRows(table_.WrittenRows());
    }
  } catch (const std::exception&) {
    if (isWindow()) setWindowTitle(QStringLiteral("Error refreshing Stint Times"));
  }
  refreshing_ = false;
}

void TfrmDriveTimesReport::FormShow() {
  // In a dock that does not show it the report reads nothing and does not start its timer.
  if (Docked() && !ShowingInItsDock()) return;
  // Shown, refreshed or changed options: every stint read again.
  table_.Forget();
  // Both become the largest limit of any class: with classes at 3 and 4 hours and scale 1, MaxTime
  // ends as 14400000. A class without a limit counts as 0, and if all do, the limit's column is
  // hidden.
  MaxTime = MinTime = 0;
  for (int32_t i = 0; i < WindowSession().ClassLeaders.Length(); ++i) {
    WindowSession().ClassLeaders[i].MaximumDriveTime = -1;  // read again from the file
    const DriveTimeLimits limits = ClassDriveTimeLimits(WindowSession(), i);
    MaxTime = std::max<int64_t>(MaxTime, limits.max.value_or(0));
    MinTime = std::max<int64_t>(MinTime, limits.min.value_or(0));
  }
  RefreshStintTimes();
  // Comes after the refresh, because a column reset in there gives Class its sample width again.
  WidenClassColumn();
  tmrUpdateDisplay->start();
}

// The grid lets go of the table first; in the other order it would be left pointing at a table
// that is gone.
void TfrmDriveTimesReport::DropTables() {
  dbgResults->SetTable(nullptr);
  table_.Drop();
}

void TfrmDriveTimesReport::hideEvent(QHideEvent* event) {
  ToolWindow::hideEvent(event);
  // A spontaneous hide comes from the window system, as when the window is minimised. The timer
  // and the table then stay, and the report is current when it returns.
  if (event->spontaneous()) return;
  tmrUpdateDisplay->stop();
  DropTables();
}

// Takes in a changed option: settles marks that depend on each other, stores them, then builds the
// table anew. A null sender is allowed and means that no particular item was clicked.
void TfrmDriveTimesReport::ToggleItem(QAction* sender) {
  // Show All switches the 90% filter off; with the filter still on in a race, BuildCarList would
  // go on keeping the filtered list.
  if (sender == binder_.Item(&DriveTimesMenuOptions::ShowAll))
    binder_.Set(&DriveTimesMenuOptions::Filter90percent, false);
  // Previous stints can be hidden only in reversed order, where ResetColumns leaves just the
  // Stint_1_ columns showing.
  if (options_.HidePreviousStints) binder_.Set(&DriveTimesMenuOptions::ReverseStints, true);
  BuildCarList();
  // A rating's mark goes to the driver file, under the same section and name from which
  // AddRatingItems reads it.
  if (sender && mnuRatings->actions().contains(sender) && CurrentSettings().DriversIni) {
    CurrentSettings().DriversIni->WriteBool(kForm, sender->objectName(), sender->isChecked());
  }
  ToolWindow::SaveSettings(context_.SettingsFile);
  // Dropped and not just refreshed, so that FormShow starts with a new table made for the changed
  // options.
  DropTables();
  FormShow();
  if (context_.Windows.Find<SetupPeer>()) context_.Windows.Find<SetupPeer>()->RefreshSettings();
}

int TfrmDriveTimesReport::StatusWidth(const std::function<int(const QString&)>& width) const {
  // As wide as the longest text it can hold or holds: a status is never cut.
  int w = width(QStringLiteral("COMPLETED!"));
  for (int record = 0; record < dbgResults->RecordCount(); ++record) {
    const SqliteValue status = dbgResults->Value(record, QStringLiteral("Status"));
    if (const auto* text = std::get_if<QString>(&status)) w = std::max(w, width(*text));
  }
  return w;
}

// Lays out every column from the defaults, so widths set by hand are lost. A width of 0 hides a
// column; the others are measured from a sample text in the current font plus 10 pixels.
void TfrmDriveTimesReport::ResetColumns() {
  std::vector<DataGridColumn> columns = dbgResults->DefaultColumns();
  const QFontMetrics metrics(DialogFont);
  const auto width = [&](const QString& sample) { return metrics.horizontalAdvance(sample) + 10; };
  const DriveTimeParams p = Params();
  // Both marks are needed: stints are hidden by their number, and that fits only when they are
  // reversed.
  const bool hidePrevious = options_.HidePreviousStints && options_.ReverseStints;
  QString longestRating;
  for (const QString& rating : table_.Ratings())
    if (rating.size() > longestRating.size()) longestRating = rating;
  for (DataGridColumn& column : columns) {
    const QString& name = column.fieldName;
    // The width for anything not named below, which includes the stint columns.
    int w = width(QStringLiteral("00:00:00.000"));
    if (name == u"Car")
      w = width(QStringLiteral("000"));
    else if (name == u"Driver")
      w = width(QString(16, u'X'));
    else if (name == u"Class")
      w = width(QStringLiteral("XXXXX"));
    else if (name == u"Status")
      w = StatusWidth(width);
    else if (name == u"LastStint")
      w = options_.LastWindow ? width(QStringLiteral("00:00:00")) : 0;
    else if (name == u"Rating")
      w = longestRating.isEmpty() ? 0 : width(QStringLiteral("00:00:00"));
    else if (name.contains(QStringLiteral("Time")) && !name.contains(QStringLiteral("Stint_"))) {
      // Stint columns never get here, even with "Time" in their names, since the condition
      // excludes "Stint_".
      w = name == u"TotalTime" && options_.TotalTimeWithMs ? width(QStringLiteral("00:00:00.000"))
                                                           : width(QStringLiteral("00:00:00"));
      // A limit column shows when any listed class has that limit.
      if (name == u"TimeToMax" && MaxTime <= 0) w = 0;
      if (name == u"TimeToMin" && MinTime <= 0) w = 0;
      if (name == u"TimeInWindow" && !p.WindowApplies()) w = 0;
    } else if (hidePrevious && name.contains(QStringLiteral("Stint_")) && !name.contains(QStringLiteral("Stint_1_"))) {
      // The trailing underscore in the test matters: "Stint_12_" does not contain "Stint_1_" and
      // is hidden with the rest.
      w = 0;
    }
    column.width = w;
  }
  dbgResults->SetColumns(std::move(columns));
}

void TfrmDriveTimesReport::SelectIndex(int column) { SortByColumn(table_.Work(), column); }

// Asks for one limit per class, maximum or minimum, and stores each answer in the session and in
// ClassColors.ini. Cancelling skips that class and goes on to the next.
void TfrmDriveTimesReport::SetLimit(bool maximum) {
  const TimerPause pause(*tmrUpdateDisplay);
  const int32_t scale = TimeScaleOf(WindowSession().LiveSessionInfo);
  try {
    IniFile ini(DataFolder + QStringLiteral("ClassColors.ini"));
    for (int32_t i = 0; i < WindowSession().ClassLeaders.Length(); ++i) {
      TClassLeader& leader = WindowSession().ClassLeaders[i];
      int32_t& limit = maximum ? leader.MaximumDriveTime : leader.MinimumDriveTime;
      // A limit of -1, which FormShow sets to have it read again, is offered as 0. The stored
      // value is turned back into seconds: 10800000 at scale 1 is offered as 10800 seconds, that
      // is 3 hours.
      QString answer = SecondsToTimeText(false, 3, double(std::max(0, limit)) / 1000.0 / scale);
      const QString title =
          (maximum ? QStringLiteral("Set Maximum Drive Time for ") : QStringLiteral("Set Minimum Drive Time for ")) +
          leader.ClassName;
      const QString prompt =
          maximum ? QStringLiteral("Maximum Drive Time (h or h:mm:ss.zzz, ie. \"3h\" or \"3:00:00\" = 3 hours)")
                  : QStringLiteral("Minimum Drive Time (h or h:mm:ss.zzz, ie. \"3h\" or \"3:00:00\" = 3 hours)");
      if (!context_.Ui.InputBox(title, prompt, answer)) continue;
      const double value = std::nearbyint(TimeTextToSeconds(answer) * 1000.0 * scale);
      // Zero, a negative value or one that does not fit 32 bits is stored as 0, meaning no limit.
      // The answer "3h" at scale 1 becomes 10800000.
      limit = value > 0 && value < 2147483647.0 ? int32_t(value) : 0;
      ini.WriteInteger(maximum ? QStringLiteral("MaximumDriveTimes") : QStringLiteral("MinimumDriveTimes"),
                       leader.ClassName, limit);
      (maximum ? MaxTime : MinTime) = std::max<int64_t>(maximum ? MaxTime : MinTime, limit);
    }
    ini.UpdateFile();
  } catch (const std::exception& error) {
    context_.Ui.ShowMessage(QString::fromUtf8(error.what()));
  }
  // MaxTime and MinTime decide whether the TimeToMax and TimeToMin columns show, so the columns
  // are laid out again.
  ResetColumns();
  ToolWindow::SaveSettings(context_.SettingsFile);
  UpdateCaptions();
  if (context_.Windows.Find<SetupPeer>()) context_.Windows.Find<SetupPeer>()->RefreshSettings();
}

// A negative value becomes 0, which the columns treat as no limit. Unlike SetLimit this asks
// nothing and leaves the class limits to StoreClassDriveTimeLimit; the user is told when that
// fails.
void TfrmDriveTimesReport::SetMaxTime(qint64 value) {
  MaxTime = std::max<qint64>(0, value);
  if (!StoreClassDriveTimeLimit(WindowSession(), true, MaxTime))
    context_.Ui.ShowMessage(QStringLiteral("Cannot write ClassColors.ini"));
}

void TfrmDriveTimesReport::SetMinTime(qint64 value) {
  MinTime = std::max<qint64>(0, value);
  if (!StoreClassDriveTimeLimit(WindowSession(), false, MinTime))
    context_.Ui.ShowMessage(QStringLiteral("Cannot write ClassColors.ini"));
}

// Asks for the window's length or for the most driving allowed within it; the reference makes the
// rest of the method serve both. Cancelling leaves the value, the columns and the settings
// untouched.
void TfrmDriveTimesReport::SetWindowValue(bool window) {
  const TimerPause pause(*tmrUpdateDisplay);
  const int32_t scale = TimeScaleOf(WindowSession().LiveSessionInfo);
  int64_t& value = window ? DriveTimeWindow : DriveTimeMax;
  QString answer = SecondsToTimeText(false, 3, double(value) / 1000.0 / scale);
  const QString title =
      window ? QStringLiteral("Set Drive Time Window") : QStringLiteral("Set Maximum Drive Time in Window");
  const QString prompt =
      window ? QStringLiteral("Drive Time Window (h:mm:ss.zzz) (ie. \"6:00:00\" or \"6h\" = 6 hours)")
             : QStringLiteral("Maximum Drive Time in Window (h or h:mm:ss.zzz, ie \"4h\" or \"4:00:00\" = 4 hours)");
  if (!context_.Ui.InputBox(title, prompt, answer)) return;
  // The way back from the text offered above: "6:00:00" is 21600 seconds and becomes 21600000 at
  // scale 1.
  value = int64_t(std::nearbyint(TimeTextToSeconds(answer) * 1000.0 * scale));
  // The TimeInWindow column depends on these values through WindowApplies, so its width has to be
  // decided again.
  ResetColumns();
  ToolWindow::SaveSettings(context_.SettingsFile);
  UpdateCaptions();
  if (context_.Windows.Find<SetupPeer>()) context_.Windows.Find<SetupPeer>()->RefreshSettings();
}

// Writes the current values into the menu texts. Each caption is put together from its fixed
// beginning, so repeated calls do not pile values up; a value without a text leaves the caption as
// it stands.
void TfrmDriveTimesReport::UpdateCaptions() {
  const int32_t scale = TimeScaleOf(WindowSession().LiveSessionInfo);
  const struct {
    const char* item;
    const char* caption;
    int64_t value;
  } items[] = {
      {"mnuSetMaximumTime", "Set Maximum Time (", MaxTime},
      {"mnuSetMinimumTime", "Set Minimum Time (", MinTime},
      {"mnuSetDriveWindow", "Set Drive Window (", DriveTimeWindow},
      {"mnuSetMaxInWindow", "Set Max in Window (", DriveTimeMax},
  };
  for (const auto& i : items) {
    const QString text = DriveTimeCaptionValue(i.value, scale);
    if (!text.isEmpty()) Item(QString::fromLatin1(i.item))->setText(QString::fromLatin1(i.caption) + text + u')');
  }
}

// Runs after the click has already changed the mark. Outside a race, or when the mark was just
// taken away, it is an ordinary toggle; otherwise the car list is cut down first.
void TfrmDriveTimesReport::Filter90percent() {
  QAction* filter = binder_.Item(&DriveTimesMenuOptions::Filter90percent);
  if (WindowSession().LiveSessionInfo.RunType != u"R" || !options_.Filter90percent) {
    ToggleItem(filter);
    return;
  }
  // Show All and this filter exclude each other, here as in ToggleItem.
  binder_.Set(&DriveTimesMenuOptions::ShowAll, false);
  QStringList kept;
  for (const QString& car : carList_) {
    // Adds up the TotalTime of all the car's rows, one or more per car; rows without a total are
    // skipped, and a car without rows counts as 0.
    double driven = 0;
    if (table_.Work().Exists()) {
      SqliteStatement st = table_.Work().Query(QStringLiteral("WHERE Car = ?"), {car});
      const int total = st.ColumnIndex(QStringLiteral("TotalTime"));
      while (st.Step())
        if (!st.IsNull(total)) driven += st.Double(total);
    }
    // The allowed gap is a tenth of the session's duration, not of the time elapsed. With a
    // duration of 21600, 10000 elapsed and 8000 driven, the gap of 2000 is within 2160 and the car
    // is kept.
    if (WindowSession().LiveSessionInfo.ElapsedTime - driven <= 0.1 * WindowSession().LiveSessionInfo.SessionDuration)
      kept << car;
  }
  // Set before ToggleItem, whose BuildCarList leaves the list alone while the filter is on in a
  // race.
  carList_ = kept;
  ToggleItem(filter);
}

void TfrmDriveTimesReport::ExcludeRedTimesAsked() {
  const TimerPause pause(*tmrUpdateDisplay);
  QString answer;
  if (!context_.Ui.InputBox(QStringLiteral("Red Time"), QStringLiteral("Enter Elapsed Time of RED FLAG"), answer))
    return;
  // Widened to 64 bits before the multiplication, so that the range test below sees the true
  // product and not an overflowed one.
  const int64_t r = int64_t(TimeTextToMSecs(answer)) * TimeScaleOf(WindowSession().LiveSessionInfo);
  if (r <= 0 || r > 2147483647) {
    context_.Ui.ShowMessage(QStringLiteral("No red flag time: no stint was changed."));
    return;
  }
  ExcludeRedTimes(WindowSession(), r);
}

// Copies the ratings shown in the table into the driver file, one entry per driver name. When a
// driver has several rows, as with "By Driver and Car", the last one read stays.
void TfrmDriveTimesReport::SaveDriverClassifications() {
  if (!CurrentSettings().DriversIni || !table_.Work().Exists()) return;
  SqliteStatement st = table_.Work().Query(QStringLiteral("WHERE Rating IS NOT NULL"));
  const int driver = st.ColumnIndex(QStringLiteral("Driver")), rating = st.ColumnIndex(QStringLiteral("Rating"));
  while (st.Step())
    CurrentSettings().DriversIni->WriteString(QStringLiteral("Driver Classification"), st.Text(driver),
                                              st.Text(rating));
}

// Catches Ctrl with a left click on a Rating cell. A click outside the rows gives a negative
// record and is ignored.
bool TfrmDriveTimesReport::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && watched == dbgResults->viewport()) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const int record = dbgResults->rowAt(at.y());
    const DataGridField* field = dbgResults->FieldOf(dbgResults->columnAt(at.x()));
    if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier) && record >= 0 && field &&
        field->name.compare(QStringLiteral("Rating"), Qt::CaseInsensitive) == 0)
      AssignRating(record);
  }
  // The event is passed on in either case, so the grid's own handling of the click is not
  // replaced.
  return ToolWindow::eventFilter(watched, event);
}

// Asks for a driver's rating and stores it in the table and in the driver file. Driver, car and
// rating are read before the question, so the answer belongs to the row that was clicked.
void TfrmDriveTimesReport::AssignRating(int record) {
  if (record < 0 || record >= dbgResults->RecordCount()) return;
  const SqliteValue driverValue = dbgResults->Value(record, QStringLiteral("Driver"));
  if (driverValue.IsNull()) return;
  const QString driver = DataGridDefaultText({}, driverValue);
  const SqliteValue car = dbgResults->Value(record, QStringLiteral("Car"));
  const SqliteValue rating = dbgResults->Value(record, QStringLiteral("Rating"));
  QString answer = rating.IsNull() ? QString() : DataGridDefaultText({}, rating);
  // Lives to the end of the method, so no tick moves the rows before the record has been selected
  // again.
  const TimerPause pause(*tmrUpdateDisplay);
  if (context_.Ui.InputBox(QStringLiteral("Assign Driver Classification"), driver + QStringLiteral(" Classification"),
                           answer)) {
    answer = answer.trimmed();
    try {
      // The driver's name alone finds the row unless drivers are listed per car, when the same
      // name can stand in several rows.
      SqliteRow keys = {{"Driver", driver}};
      if (options_.ByCar) keys.push_back({"Car", car});
      // Locate comes first, so that Post runs only for a row that is there.
      if (table_.Work().Exists() && table_.Work().Locate(keys)) table_.Work().Post(keys, {{"Rating", answer}});
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("storing a driver's rating"));
      context_.Ui.ShowMessage(QStringLiteral("The rating could not be stored."));
    }
    // Written even when storing in the table failed, so the rating is there when the stints are
    // read again. An empty answer is stored too and replaces the former rating.
    if (CurrentSettings().DriversIni)
      CurrentSettings().DriversIni->WriteString(QStringLiteral("Driver Classification"), driver, answer);
    table_.Forget();  // the rating is read again
    dbgResults->Refresh();
    // The refresh may have left fewer rows, so the position is tested again before it is selected.
    if (record < dbgResults->RecordCount()) dbgResults->SetCurrentRecord(record);
  }
}

// Each key falls back to the value in force, so an incomplete file changes only what it names.
// Only the popup's own items are visited, not those inside its submenus; the ratings' marks come
// from the driver file through AddRatingItems.
void TfrmDriveTimesReport::LoadSettings(IniFile& ini) {
  for (QAction* item : ppmMenu->actions())
    if (item->isCheckable() && !item->objectName().isEmpty())
      item->setChecked(ini.ReadBool(kForm, item->objectName(), item->isChecked()));
  MaxTime = ini.ReadInt64(kForm, QStringLiteral("MaxTime"), MaxTime);
  MinTime = ini.ReadInt64(kForm, QStringLiteral("MinTime"), MinTime);
  DriveTimeWindow = ini.ReadInt64(kForm, QStringLiteral("DriveTimeWindow"), DriveTimeWindow);
  DriveTimeMax = ini.ReadInt64(kForm, QStringLiteral("DriveTimeMax"), DriveTimeMax);
  // The saved count only presets the columns; a race with more stints adds them as it refreshes.
  table_.SetStintColumns(std::min(ini.ReadInteger(kForm, QStringLiteral("MaxStintID"), table_.StintColumns()), 200));
  QFont font = DialogFont;
  font.setFamily(ini.ReadString(kForm, QStringLiteral("Font"), font.family()));
  // Qt gives a point size of -1 for a font set in pixels, which SaveSettings would then store; the
  // range test ignores such a number and keeps the size in use.
  const int size = ini.ReadInteger(kForm, QStringLiteral("FontSize"), font.pointSize());
  if (size > 0 && size < 200) font.setPointSize(size);
  DialogFont = font;
  dbgResults->setFont(font);
  LoadDockKeys(ini, false);
  UpdateCaptions();
}

// Must use the same section and key names as LoadSettings, otherwise a saved value is not found
// again.
void TfrmDriveTimesReport::SaveSettings(IniFile& ini) {
  for (QAction* item : ppmMenu->actions())
    if (item->isCheckable() && !item->objectName().isEmpty())
      ini.WriteBool(kForm, item->objectName(), item->isChecked());
  ini.WriteInteger(kForm, QStringLiteral("MaxTime"), MaxTime);
  ini.WriteInteger(kForm, QStringLiteral("MinTime"), MinTime);
  ini.WriteInteger(kForm, QStringLiteral("DriveTimeWindow"), DriveTimeWindow);
  ini.WriteInteger(kForm, QStringLiteral("DriveTimeMax"), DriveTimeMax);
  ini.WriteString(kForm, QStringLiteral("Font"), DialogFont.family());
  ini.WriteInteger(kForm, QStringLiteral("FontSize"), DialogFont.pointSize());
  SaveDockKeys(ini);
  UpdateCaptions();
}

// The function returned captures nothing of the window, so it can be kept and called independently
// of it.
CsvCellText TfrmDriveTimesReport::CsvText() {
  return [](const DataGridField& field, const SqliteValue& value, const QString& text) {
    return DriveTimesCsvText(field.name, value, text);
  };
}

// Writes to a given file without a dialog. An exception from the export goes on to the caller,
// where SaveCsvOf would show it as a message.
bool TfrmDriveTimesReport::SaveCsvTo(const QString& fileName) {
  ExportTableToCSV(table_.Work().Exists() ? &table_.Work().Table() : nullptr, fileName, CsvText());
  return true;
}

// Leaves the job open: PrintWithDialog, which calls this, ends it afterwards.
bool TfrmDriveTimesReport::PrintTo(PrintJob& job) {
  PrintGrid(job, true, 3);
  return true;
}

// Answers with no value for a number this report does not have, so the caller can tell that apart
// from a limit of 0.
std::optional<double> TfrmDriveTimesReport::OptionNumber(ReportNumber number) const {
  switch (number) {
    case ReportNumber::MaxTime: return static_cast<double>(MaxTimeValue());
    case ReportNumber::MinTime: return static_cast<double>(MinTimeValue());
    case ReportNumber::DriveTimeWindow: return static_cast<double>(DriveTimeWindowValue());
    case ReportNumber::DriveTimeMax: return static_cast<double>(DriveTimeMaxValue());
    default: return std::nullopt;
  }
}

void TfrmDriveTimesReport::SetOptionNumber(ReportNumber number, double value) {
  // Rounded to a whole number, halves away from zero: 2.5 becomes 3. Numbers this report does not
  // know are ignored.
  const qint64 whole = std::llround(value);
  switch (number) {
    case ReportNumber::MaxTime: SetMaxTime(whole); break;
    case ReportNumber::MinTime: SetMinTime(whole); break;
    case ReportNumber::DriveTimeWindow: SetDriveTimeWindow(whole); break;
    case ReportNumber::DriveTimeMax: SetDriveTimeMax(whole); break;
    default: break;
  }
}

// The base class receives every command, including the one already acted on here.
void TfrmDriveTimesReport::RunOptionCommand(ReportCommand command) {
  if (command == ReportCommand::ToggleOptions) toggleMenuItem();
  ReportOptionsPort::RunOptionCommand(command);
}
