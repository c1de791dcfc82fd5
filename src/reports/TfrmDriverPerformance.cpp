/*
 * Shows a grid of drivers with their best-lap figures for two adjustable lap counts and keeps it
 * in step with the running session. FormShow takes the car list anew and goes through
 * RefreshReport to RefreshRows, which has table_ work out the rows and then brings the grid up to
 * date; RefreshChanged sends just the cars a display pass touched down the same path. The grid
 * points into table_, so DropTables detaches it first, and a refill after a drop sets the columns
 * again. Options, counts and font go to the settings file, the column layout to a file beside it.
 */
#include "reports/TfrmDriverPerformance.h"

#include <QAction>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <cmath>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "model/SessionChanges.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "utils/Colours.h"
#include "utils/ProgramLocation.h"
#include "utils/TimeText.h"
#include "widgets/DataGrid.h"
#include "widgets/FormLayout.h"
#include "widgets/GridUtilities.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// Also the section name in the settings file and in the drivers file, so a changed value would
// lose the marks, counts and font already stored.
const QString kForm = QStringLiteral("frmDriverPerformance");

// The names must match the object names the constructor gives its check items. Rating and class
// items other than these are made at run time and have no member here.
const CheckItemBinder<DriverPerformanceMenuOptions>::Table kMenuOptions = {
    {"mnuShowAll", &DriverPerformanceMenuOptions::ShowAll},
    {"mnuExcludeOtherClasses", &DriverPerformanceMenuOptions::ExcludeOtherClasses},
    {"mnuAllRatings", &DriverPerformanceMenuOptions::AllRatings},
    {"mnuCarColorRows", &DriverPerformanceMenuOptions::CarColorRows},
};

// A count up to 1 is a share of the laps, a greater one a number of laps: 0.2 gives "20%", 5 gives
// "5".
QString CountText(double count) {
  return count > 1 ? QString::number(int64_t(std::nearbyint(count))) : QString::number(count * 100, 'f', 0) + u'%';
}

}  // namespace

TfrmDriverPerformance::TfrmDriverPerformance(WindowContext& context)
    : ReportWindow(context, QStringLiteral("TfrmDriverPerformance"), kForm, QStringLiteral("Driver Performance")),
      table_(context.Session, 0) {
  resize(643, 309);
  OpenDriverClassesWhenNoneAreOpen();
  AddHideColumn(ppmMenu);
  Add(ppmMenu, "mnuResetColumns", "Reset Columns", "", [this] { ResetColumns(); });
  AddCheck(ppmMenu, "mnuShowAll", "Show All Cars", false, true);
  mnuRatings = ppmMenu->addMenu(QStringLiteral("Driver Ratings"));
  mnuRatings->setObjectName(QStringLiteral("mnuRatings"));
  AddCheck(mnuRatings, "mnuAllRatings", "All", true, true);
  AddCheck(ppmMenu, "mnuExcludeOtherClasses", "Exclude Other Classes", true, true);
  mnuClasses = ppmMenu->addMenu(QStringLiteral("Classes"));
  mnuClasses->setObjectName(QStringLiteral("mnuClasses"));
  ppmMenu->addSeparator();
  AddCheck(ppmMenu, "mnuCarColorRows", "Car Color Rows", false, true);
  Add(ppmMenu, "mnuSetLapsToCompare", "Set # Laps To Compare", "", [this] { SetLapsToCompare(); });
  Add(ppmMenu, "mnuSetFont", "Set Font", "", [this] { SetReportFont(); });
  ppmMenu->addSeparator();
  Add(ppmMenu, "mnuUpdateCarList", "Update Car List", "F6", [this] { UpdateCarList(); });
  Add(ppmMenu, "mnuRefresh", "Refresh", "F5", [this] { FormShow(); });
  // The table is looked up when the item is chosen, not when the menu is built, because each
  // option change drops it and fills it again.
  Add(ppmMenu, "mnuSaveCSV", "Save CSV", "Ctrl+S",
      [this] { SaveCsvOf(table_.Work().Exists() ? &table_.Work().Table() : nullptr); });
  Add(ppmMenu, "mnuCopyToClipboard", "Copy To Clipboard", "Ctrl+C", [this] {
    CopyDBGridToClipboard(*dbgResults, CurrentSettings().MainOptions.ShowMinutes,
                          WindowSession().LiveSessionInfo.TimeDigits);
  });
  Add(ppmMenu, "mnuPrint", "Print", "Ctrl+P", [this] { PrintWithDialog(); });
  Add(ppmMenu, "Savelayout1", "Save layout", "", [this] { ToolWindow::SaveSettings(context_.SettingsFile); });
  Add(ppmMenu, "LoadLayout1", "Load Layout", "", [this] {
    // The stored columns are read before the option pass saves the present ones over them.
    const QString file = DataFolder + QStringLiteral("DriverPerformanceReport.dbg");
    std::vector<DataGridColumn> columns;
    try {
      if (QFileInfo::exists(file)) columns = LoadDataGridLayout(file);
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("reading the driver performance layout"));
    }
    // Saves the options and rebuilds the table with default columns, so the loaded columns can go
    // in only after it.
    ToggleItem(nullptr);
    // Five columns or fewer do not count as a layout; that covers the empty list left by a missing
    // file or a failed read. The default columns then stay.
    if (columns.size() <= 5 || !dbgResults->Table()) return;
    // One stored field that the table lacks rejects the whole layout, so no column is left without
    // data behind it.
    for (const DataGridColumn& column : columns)
      if (!column.fieldName.isEmpty() && !dbgResults->Table()->HasColumn(column.fieldName)) return;
    dbgResults->SetColumns(std::move(columns));
    try {
      // The save inside ToggleItem wrote the columns shown before the load, so the loaded ones are
      // written back.
      SaveDataGridLayout(*dbgResults, file);
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("saving the driver performance layout"));
    }
  });
  Add(ppmMenu, "mnuClose", "Close", "Ctrl+F4", [this] {
    // Only a floating window hides itself; a docked one stays in its dock.
    if (isWindow()) hide();
  });
  connect(dbgResults->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortByColumn(table_.Work(), column); });
  // Later colours win: the alternating shade, then the team's colour, then the car's own, and in
  // the Class, Car and Driver cells the class colour. The contrast check comes last because it
  // needs the final background.
  dbgResults->SetOnDrawColumnCell([this](int record, int, const DataGridField* field, const SqliteValue& value,
                                         const QRect&, GridDrawState state, CellLook& look) {
    if (!field || dbgResults->RecordCount() == 0) return;
    if (field->name == u"P") {
      look.text = QString::number(record + 1);  // the place in the current sort
      look.alignment = Qt::AlignCenter;
    } else if (field->IsFloat()) {
      // Null and zero both show as an empty cell, so a driver without a time does not read as
      // 0.000.
      const double v = value.IsNull() ? 0 : ValueAsDouble(value);
      const int digits = std::max(0, WindowSession().LiveSessionInfo.TimeDigits);
      look.text = v == 0                                      ? QString()
                  : CurrentSettings().MainOptions.ShowMinutes ? SecondsToTimeText(true, digits, v)
                                                              : QString::number(v, 'f', digits);
      look.alignment = Qt::AlignRight | Qt::AlignVCenter;
    } else {
      look.alignment = Qt::AlignCenter;
    }
    // The selected row keeps the selection's colours but reads like every other row.
    if (state.selected) return;
    // Record 0 gives 1, odd, and takes the window colour; record 1 gives 2 and takes the shade.
    look.background = (record + 1) % 2 == 1 ? clWindow : CurrentSettings().ShadeColor;
    look.fontColor = clBlack;
    const SqliteValue carValue = dbgResults->Value(record, QStringLiteral("Car"));
    const QString car = carValue.IsNull() ? QString() : DataGridDefaultText({}, carValue).trimmed();
    // A row whose car is blank or no longer in the session gets -1 and keeps the plain shade.
    const int32_t index = car.isEmpty() ? -1 : GetCompetitorIndex(WindowSession(), car, -1, false);
    if (index >= 0 && index < WindowSession().LiveCompetitors.Length()) {
      const TCompetitorInfo& c = WindowSession().LiveCompetitors[index];
      if (const std::optional<TColor> team = TeamCarBackground(car)) look.background = *team;
      // A car still on the default colour with a black pen has no colours of its own, so its row
      // keeps the shade or the team's colour.
      if (options_.CarColorRows && !(c.CarColor == CurrentSettings().DefaultCarColor && c.PenColor == clBlack)) {
        look.background = c.CarColor;
        look.fontColor = c.PenColor;
      }
      if (field->name == u"Class" || field->name == u"Car" || field->name == u"Driver")
        look.background = LoadClassColors(WindowSession(), c.ClassName);
    }
    // Text too close to its background turns black or white: a background of 30 with text of 60
    // differs by 30, and as 30 is below 50 the text becomes white.
    if (std::abs(ColorLightness(look.background) - ColorLightness(look.fontColor)) < 50)
      look.fontColor = ColorLightness(look.background) < 50 ? clWhite : clBlack;
  });
  // Comes after the menu is built, since the options are tied to the check items by name.
  unboundOptions_ = binder_.Bind(options_, kMenuOptions, this);
}

// The grid holds a pointer to the table inside table_, so it must let go before the table is
// dropped.
void TfrmDriverPerformance::DropTables() {
  dbgResults->SetTable(nullptr);
  table_.Drop();
}

// Replaces carList_ with the report's own list, so cars typed in UpdateCarList do not outlast it.
// In a dock that shows another window nothing is worked out.
void TfrmDriverPerformance::FormShow() {
  if (Docked() && !ShowingInItsDock()) return;
  carList_ = ReportCarList(true);
  RefreshReport();
}

// Keeps the car list as it stands and asks for a new one only when it is empty; UpdateCarList
// relies on this to keep the cars it added.
void TfrmDriverPerformance::RefreshReport() {
  if (carList_.isEmpty()) carList_ = ReportCarList(true);
  RefreshRows(carList_, true);
}

void TfrmDriverPerformance::RefreshChanged(const ModelChanges& changes) {
  // What a car's row reads changes only with that car; the rest of the session fills the report anew.
  constexpr uint32_t kCarBits = ModelChange::LapCharts | ModelChange::BestLaps | ModelChange::Splits |
                                ModelChange::TeamCarNewLap | ModelChange::Order | ModelChange::Pit |
                                ModelChange::Driver | ModelChange::CarClass | ModelChange::Crossing | ModelChange::Flag;
  // A refill is needed when the news is not from a display pass, touches more than cars or names
  // none, when the table is gone or not the one in the grid, or when the report's cars are no
  // longer those in carList_.
  const bool whole = changes.From != ModelChanges::Source::DisplayPass || (changes.Flags & ~kCarBits) != 0 ||
                     changes.Cars.isEmpty() || !table_.Work().HasName() || !table_.Work().Exists() ||
                     dbgResults->Table() != &table_.Work().Table() || ReportCarList(true) != carList_;
  // For a window hidden in its dock FormShow returns at once, so such a pass costs nothing.
  if (whole || (Docked() && !ShowingInItsDock())) {
    FormShow();
    return;
  }
  QStringList cars;
  // Indexes outside the competitor list and cars not in the report are dropped, and a car named
  // twice is refreshed once.
  const auto add = [&](int32_t index) {
    if (index < 0 || index >= WindowSession().LiveCompetitors.Length()) return;
    const QString& number = WindowSession().LiveCompetitors[index].RegNr;
    if (carList_.contains(number) && !cars.contains(number)) cars << number;
  };
  // A row reads the car's laps, drivers and class: a car that only crossed a line or moved in the
  // order keeps its rows.
  constexpr uint32_t kRowBits = ModelChange::LapCharts | ModelChange::BestLaps | ModelChange::Driver |
                                ModelChange::CarClass | ModelChange::TeamCarNewLap;
  QHash<int32_t, uint32_t> fields;
  // A car may have several entries, so their bits are joined.
  for (const CarChange& change : changes.CarFields) fields[change.Car] |= change.Fields;
  // A car without field details counts as fully changed. One whose details hold only Crossing has
  // no row bit and is skipped.
  for (const int32_t index : changes.Cars)
    if (!fields.contains(index) || (fields.value(index) & kRowBits) != 0) add(index);
  for (const CarChange& change : changes.CarFields)
    if ((change.Fields & kRowBits) != 0) add(change.Car);
  // Who drove a car is read again only when its driver changed (or the pass did not say).
  QStringList drivers;
  // A car with just a new lap keeps its remembered drivers and has only its figures worked out
  // again.
  for (const QString& car : cars) {
    const int32_t index = GetCompetitorIndex(WindowSession(), car, -1, false);
    if (!fields.contains(index) || (fields.value(index) & ModelChange::Driver) != 0) drivers << car;
  }
  // Must come before RefreshRows, which for a partial refresh forgets no drivers itself.
  table_.ForgetDrivers(drivers);
  if (!cars.isEmpty()) RefreshRows(cars, false);
}

// Works out the rows of the given cars and brings the grid in line: a new table gets fresh
// columns, a whole refresh redraws everything, and a partial one touches only the written rows.
// After a failure, which is logged, the steps below still run, so the caption does not stay at
// "calculating".
void TfrmDriverPerformance::RefreshRows(const QStringList& cars, bool whole) {
  // The whole report tells its progress in the caption; a pass's few cars change only their rows.
  if (whole) setWindowTitle(QStringLiteral("Driver Performance - calculating"));
  // A pass's refresh follows one that found the table in place.
  const bool had = !whole || (table_.Work().HasName() && table_.Work().Exists());
  // A whole refresh reads again who drove each car, while RefreshChanged has already picked the
  // cars to forget.
  if (whole) table_.ForgetDrivers();
  int written = 0;
  try {
    if (SessionDb().TnSDatabase) {
      std::function<void(const QString&, const QString&)> progress;
      if (whole)
        progress = [this](const QString& car, const QString& driver) {
          setWindowTitle(QStringLiteral("Driver Performance - calculating Car#") + car + QStringLiteral(" - ") +
                         driver);
        };
      written = table_.Refresh(cars, CountA, CountB, *SessionDb().TnSDatabase, RatingFilter(), progress);
    }
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("refreshing the driver performance report"));
  }
  // Comes before ResetColumns, which sizes the Rating column by the number of items in the rating
  // menu.
  AddRatingItems(table_.Ratings());
  if (!had || dbgResults->Table() != &table_.Work().Table()) {
    dbgResults->SetTable(table_.Work().Exists() ? &table_.Work().Table() : nullptr);
    ResetColumns();
  } else if (whole) {
    dbgResults->Refresh();
  } else if (written > 0) {
    dbgResults->RefreshRows(table_.WrittenRows());
  }
  // A row's new class may want a wider column.
  if (whole || written > 0) WidenClassColumn();
  if (!whole) return;
  // ResetColumns sets these titles only for a new table. A whole refresh of a kept table sets them
  // too, because SetOptionNumber may have changed the counts since.
  const int a = dbgResults->ColumnOfField(QStringLiteral("Top_A")),
            b = dbgResults->ColumnOfField(QStringLiteral("Top_B"));
  if (a >= 0) dbgResults->SetColumnTitle(a, BestLapsTitle(CountA));
  if (b >= 0) dbgResults->SetColumnTitle(b, BestLapsTitle(CountB));
  setWindowTitle(QStringLiteral("Driver Performance"));
}

// Returns to the default columns, each as wide as a sample text in the report's font plus 10
// pixels. Rating gets width 0 while its menu holds only the All item. The titles follow SetColumns
// because that replaces the columns that carry them.
void TfrmDriverPerformance::ResetColumns() {
  std::vector<DataGridColumn> columns = dbgResults->DefaultColumns();
  const QFontMetrics metrics(DialogFont);
  const auto width = [&](const QString& sample) { return metrics.horizontalAdvance(sample) + 10; };
  for (DataGridColumn& column : columns) {
    const QString& name = column.fieldName;
    if (name == u"Car" || name == u"Laps" || name == u"GL")
      column.width = width(QStringLiteral("000"));
    else if (name == u"P")
      column.width = width(QStringLiteral("XX"));
    else if (name == u"Driver")
      column.width = width(QString(16, u'X'));
    else if (name == u"Rating")
      column.width = mnuRatings->actions().size() < 2 ? 0 : width(QStringLiteral("COMPLETED"));
    else if (name == u"Class")
      column.width = width(QStringLiteral("XXXXX"));
    else
      column.width = width(QStringLiteral("00:00:00.000"));
  }
  dbgResults->SetColumns(std::move(columns));
  const int a = dbgResults->ColumnOfField(QStringLiteral("Top_A")),
            b = dbgResults->ColumnOfField(QStringLiteral("Top_B"));
  if (a >= 0) dbgResults->SetColumnTitle(a, BestLapsTitle(CountA));
  if (b >= 0) dbgResults->SetColumnTitle(b, BestLapsTitle(CountB));
}

// A null sender means no item changed and simply saves and rebuilds, as when a layout is loaded.
void TfrmDriverPerformance::ToggleItem(QAction* sender) {
  if (sender && sender->objectName() == u"mnuAllClasses")
    for (QAction* item : mnuClasses->actions()) item->setChecked(true);
  // Rating marks are kept in the drivers file, because SaveSettings leaves them out.
  if (sender && mnuRatings->actions().contains(sender) && CurrentSettings().DriversIni)
    CurrentSettings().DriversIni->WriteBool(kForm, sender->objectName(), sender->isChecked());
  // Saved before the rebuild, which resets the columns; a later save would store the defaults in
  // place of the user's layout.
  ToolWindow::SaveSettings(context_.SettingsFile);
  DropTables();
  FormShow();
  if (context_.Windows.Find<SetupPeer>()) context_.Windows.Find<SetupPeer>()->RefreshSettings();
}

// Asks for CountA, then CountB. Cancelling or an unreadable answer ends the questions, but a count
// already taken stays, so the report is rebuilt in either case.
void TfrmDriverPerformance::SetLapsToCompare() {
  for (double* count : {&CountA, &CountB}) {
    QString answer = CountText(*count);
    if (!context_.Ui.InputBox(
            QStringLiteral("Number of Best Laps to Compare"),
            QStringLiteral("First top number or % of laps to compare (") + answer + QStringLiteral(")."), answer))
      break;
    bool ok = false;
    // A % sign or a point marks a share: "20%" reads as 20 and is stored as 0.2, and "0.25" is
    // stored as it is. A plain "5" means five laps.
    if (answer.contains(u'%') || answer.contains(u'.')) {
      double value = QString(answer).remove(u'%').trimmed().toDouble(&ok);
      if (!ok) break;
      if (value > 1) value /= 100.0;
      *count = value;
    } else {
      const int value = answer.trimmed().toInt(&ok);
      if (!ok) break;
      *count = value;
    }
  }
  DropTables();
  FormShow();
  if (context_.Windows.Find<SetupPeer>()) context_.Windows.Find<SetupPeer>()->RefreshSettings();
}

void TfrmDriverPerformance::UpdateCarList() {
  QString answer = carList_.join(u',');
  if (!context_.Ui.InputBox(
          QStringLiteral("Driver Performance Report"),
          QStringLiteral("Cars to display (blank=all cars, CLASS=<ClassName> to include all cars from <ClassName>)"),
          answer))
    return;
  // The cars are now picked by hand, so the mark for showing all of them goes off.
  binder_.Set(&DriverPerformanceMenuOptions::ShowAll, false);
  DropTables();
  for (const QString& car : DriverPerformanceCars(WindowSession(), answer))
    if (!carList_.contains(car)) carList_ << car;
  // FormShow would replace the list just extended, so the refresh starts here instead.
  RefreshReport();
  // Set after the refresh, which ends by putting the plain caption back.
  if (isWindow())
    setWindowTitle(QStringLiteral("Driver Performance Report [") + WindowSession().LiveSessionInfo.EventName + u'-' +
                   WindowSession().LiveSessionInfo.TrackName + u' ' + WindowSession().LiveSessionInfo.SessionCode +
                   QStringLiteral(" at ") + SecondsToTimeText(true, 3, WindowSession().LiveSessionInfo.ElapsedTime) +
                   u']');
}

// A key that is absent leaves the present value in place. Rating and class marks are skipped here,
// as they are in SaveSettings, so the two must keep the same filter.
void TfrmDriverPerformance::LoadSettings(IniFile& ini) {
  for (QAction* item : findChildren<QAction*>())
    if (item->isCheckable() && !item->objectName().isEmpty() && !mnuRatings->actions().contains(item) &&
        !mnuClasses->actions().contains(item))
      item->setChecked(ini.ReadBool(kForm, item->objectName(), item->isChecked()));
  CountA = ini.ReadFloat(kForm, QStringLiteral("CountA"), CountA);
  CountB = ini.ReadFloat(kForm, QStringLiteral("CountB"), CountB);
  QFont font = DialogFont;
  font.setFamily(ini.ReadString(kForm, QStringLiteral("Font"), font.family()));
  const int size = ini.ReadInteger(kForm, QStringLiteral("FontSize"), font.pointSize());
  // QFont gives a point size of -1 when the font is sized in pixels, so this range also keeps that
  // value from being set.
  if (size > 0 && size < 200) font.setPointSize(size);
  DialogFont = font;
  dbgResults->setFont(font);
  LoadDockKeys(ini, false);
}

void TfrmDriverPerformance::SaveSettings(IniFile& ini) {
  for (QAction* item : findChildren<QAction*>())
    if (item->isCheckable() && !item->objectName().isEmpty() && !mnuRatings->actions().contains(item) &&
        !mnuClasses->actions().contains(item))
      ini.WriteBool(kForm, item->objectName(), item->isChecked());
  ini.WriteFloat(kForm, QStringLiteral("CountA"), CountA);
  ini.WriteFloat(kForm, QStringLiteral("CountB"), CountB);
  ini.WriteString(kForm, QStringLiteral("Font"), DialogFont.family());
  ini.WriteInteger(kForm, QStringLiteral("FontSize"), DialogFont.pointSize());
  ini.WriteBool(kForm, QStringLiteral("Visible"), isVisible());
  SaveDockKeys(ini);
  // A grid with two columns or fewer has no real layout yet and must not overwrite the stored one.
  if (dbgResults->ColumnCount() > 2)
    SaveDataGridLayout(*dbgResults,
                       QFileInfo(ini.FileName()).absolutePath() + QStringLiteral("/DriverPerformanceReport.dbg"));
}

bool TfrmDriverPerformance::SaveCsvTo(const QString& fileName) {
  ExportTableToCSV(table_.Work().Exists() ? &table_.Work().Table() : nullptr, fileName);
  return true;
}

bool TfrmDriverPerformance::PrintTo(PrintJob& job) {
  PrintGrid(job, CurrentSettings().MainOptions.ShowMinutes, WindowSession().LiveSessionInfo.TimeDigits);
  return true;
}

// Any other number gives no value, which tells the caller that this report does not have that
// option.
std::optional<double> TfrmDriverPerformance::OptionNumber(ReportNumber number) const {
  if (number == ReportNumber::LapsToCompareA) return CountA;
  if (number == ReportNumber::LapsToCompareB) return CountB;
  return std::nullopt;
}

// Only stores the count; the rows and titles follow at the next whole refresh. Numbers of other
// reports are ignored.
void TfrmDriverPerformance::SetOptionNumber(ReportNumber number, double value) {
  if (number == ReportNumber::LapsToCompareA) CountA = value;
  if (number == ReportNumber::LapsToCompareB) CountB = value;
}
