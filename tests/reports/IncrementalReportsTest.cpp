// A report refreshed by the display pass's changes shows what the same report filled afresh shows.

#include <QFontMetrics>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "common/ScriptedWindowUi.h"
#include "model/ModelNotifier.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"
#include "reports/ReportsWindows.h"
#include "reports/TfrmDriveTimesReport.h"
#include "reports/TfrmDriverPerformance.h"
#include "store/SessionSchema.h"
#include "utils/ProgramLocation.h"
#include "widgets/DataGrid.h"
#include "widgets/WindowRegistry.h"

namespace {

// Times are stored in thirds of a millisecond, so 99.875 s is 299,625; a report that forgot to
// divide by the scale would show wrong seconds.
constexpr int32_t kScale = 3;

// Takes the texts as displayed, in grid order, so comparing two results covers formatting and the
// order of rows and columns as well as the values.
QStringList GridTexts(const DataGrid& grid) {
  QStringList texts;
  for (int r = 0; r < grid.RecordCount(); ++r) {
    QStringList row;
    for (int c = 0; c < grid.ColumnCount(); ++c) row << grid.DisplayText(r, c);
    texts << row.join(u'|');
  }
  return texts;
}

// Runs the real report windows over four cars, an in-memory database and a temporary data folder.
// No display pass runs here: a test changes the live cars and then calls Announce, which stands in
// for the pass.
class IncrementalReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    saved_ = DataFolder;
    DataFolder = dir_.path() + u'/';
    context_.DataFolder = DataFolder;
    context_.SettingsFile = DataFolder + QStringLiteral("teskaro.ini");
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
    CurrentSession().LiveSessionInfo.TimeScale = kScale;
    SqliteTable stints(db_, QStringLiteral("Stints"));
    CreateSessionTable(stints, *FindSessionTableSchema(QStringLiteral("Stints")));
    // The session only borrows this database, which the fixture owns; TearDown clears the pointer
    // before db_ is destroyed.
    SessionDb().TnSDatabase = &db_;
    // Two classes; the overall leader "3" leads neither class's best laps (P2 "21", GT "45").
    CurrentSession().ClassLeaders.SetLength(2);
    // The classes are named before the cars are added, because AddCar copies the class name from
    // here.
    CurrentSession().ClassLeaders[0].ClassName = QStringLiteral("P2");
    CurrentSession().ClassLeaders[1].ClassName = QStringLiteral("GT");
    AddCar("3", 0, "Ann", {101.5, 103.25, 99.875, 104.0});
    AddCar("21", 0, "Bob", {98.5, 100.125});
    AddCar("45", 1, "Cem", {110.5, 109.75, 111.0});
    AddCar("8", 1, "Dan", {112.25, 113.5, 112.0, 115.0, 114.5});
    // LeaderIndex is a position in LiveCompetitors: 1 is car "21", whose 98.5 beats the 99.875 of
    // "3", and 2 is car "45", whose 109.75 beats the 112.0 of "8".
    CurrentSession().ClassLeaders[0].LeaderIndex = 1;
    CurrentSession().ClassLeaders[1].LeaderIndex = 2;
    Publish();
    // The factories are global, so entries left by other tests are dropped before the report
    // windows are registered and created.
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterReportsWindows();
    CreateWindows(context_);
  }
  void TearDown() override {
    // The windows go first, while the database, the session and the notifier they were created
    // with still exist.
    for (auto& [name, window] : windows_.Forms) delete window;
    SessionDb().TnSDatabase = nullptr;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    ResetModelGlobals();
    DataFolder = saved_;
  }

  void AddCar(const char* number, int32_t cls, const char* driver, const std::vector<double>& seconds) {
    const int32_t i = CurrentSession().LiveCompetitors.Length();
    CurrentSession().LiveCompetitors.SetLength(i + 1);
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[i];
    car.RegNr = QString::fromLatin1(number);
    car.ClassNr = cls;
    car.ClassName = CurrentSession().ClassLeaders[cls].ClassName;
    car.Selected = true;
    car.Rank = i + 1;
    // Called once the number is set and before AddStint looks the car up by that number.
    CompetitorTableChanged(CurrentSession());
    for (double s : seconds) AddLap(i, driver, s);
    AddStint(number, driver);
  }
  // A lap into the car's best laps, kept in time order as the model keeps them.
  void AddLap(int32_t index, const char* driver, double seconds) {
    auto& best = CurrentSession().LiveCompetitors[index].BestLaps;
    TLapTimes lap;
    lap.LapTime = std::llround(seconds * 1000) * kScale;
    lap.Driver = QString::fromLatin1(driver);
    // The status depends on how many laps are already there, not on the time: the second and fifth
    // laps added are yellow. Ann's 103.25 is therefore yellow and her other three starting laps
    // are green.
    lap.TrackStatus = best.Length() % 3 == 1 ? QStringLiteral("Y") : QStringLiteral("G");
    // The new lap goes behind laps of an equal or shorter time, so equal times keep the order in
    // which they were added.
    int32_t at = 0;
    while (at < best.Length() && best[at].LapTime <= lap.LapTime) ++at;
    best.SetLength(best.Length() + 1);
    // Shifts from the back, so that no lap is overwritten before it has been moved.
    for (int32_t k = best.Length() - 1; k > at; --k) best[k] = best[k - 1];
    best[at] = lap;
  }
  // The stint in the session's database, as driver performance reads it, and in the car's own list,
  // as drive times read it.
  void AddStint(const char* number, const char* driver) {
    const int32_t car = GetCompetitorIndex(CurrentSession(), QString::fromLatin1(number), -1, false);
    // A failed assertion leaves only this helper; the calling test carries on, marked as failed.
    ASSERT_GE(car, 0);
    TStint stint;
    stint.DriverName = QString::fromLatin1(driver);
    CurrentSession().LiveCompetitors[car].Stints.Append(stint);
    db_.Exec(QStringLiteral("INSERT INTO Stints (SessionCode, Number, DriverName) VALUES ('R1', '%1', '%2')")
                 .arg(QString::fromLatin1(number), QString::fromLatin1(driver)));
  }
  static void Publish() { CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors; }
  // The pass's changes naming these cars, as the display pass emits them.
  void Announce(std::initializer_list<int32_t> cars, uint32_t fields) {
    // The display list is brought up to date before the signal, so a window that reads it while
    // handling the change finds the new laps.
    Publish();
    ModelChanges changes;
    changes.Flags = fields;
    for (int32_t car : cars) {
      changes.Cars << car;
      // The same fields are given for the whole pass and for each named car.
      changes.CarFields << CarChange{car, fields};
    }
    // Slots connected directly run before emit returns, which is why the tests can read the grid
    // right after Announce.
    emit notifier_.Changed(changes);
  }

  QTemporaryDir dir_;
  QString saved_;
  SqliteDatabase db_{QStringLiteral(":memory:")};
  QWidget main_;
  WindowRegistry windows_;
  ScriptedWindowUi ui_;
  ModelNotifier notifier_;
  // Holds references to the members above, so it has to be declared after them.
  WindowContext context_{windows_, ui_, notifier_, &main_, CurrentSession()};
};

TEST_F(IncrementalReportsTest, DriverPerformanceRowsFollowTheNamedCarsAsAFreshReportShowsThem) {
  auto* window = static_cast<TfrmDriverPerformance*>(windows_.Form(QStringLiteral("TfrmDriverPerformance")));
  ASSERT_NE(window, nullptr);
  window->show();
  // One row for each driver of a car: four cars with one driver each.
  ASSERT_EQ(window->dbgResults->RecordCount(), 4);
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  // The steps build on each other; the session is not reset between them.
  const Step steps[] = {{"a faster lap of a class leader", [this] { AddLap(1, "Bob", 97.625); }},
                        {"a slower lap of the overall leader", [this] { AddLap(0, "Ann", 120.5); }},
                        {"a new driver after a stop",
                         [this] {
                           AddStint("45", "Eva");
                           AddLap(2, "Eva", 108.125);
                         }},
                        {"laps of two cars in one pass",
                         [this] {
                           AddLap(3, "Dan", 111.5);
                           AddLap(2, "Cem", 109.5);
                         }},
                        {"the back of the field's class changes", [this] {
                           // The class number and name are changed together, as AddCar sets them.
                           CurrentSession().LiveCompetitors[3].ClassNr = 0;
                           CurrentSession().LiveCompetitors[3].ClassName = QStringLiteral("P2");
                           AddLap(3, "Dan", 110.25);
                         }}};
  // The cars announced for the step at the same index, as positions in LiveCompetitors, with -1
  // for no second car. A new step needs its own entry here, or the loop reads past the end.
  const int32_t named[][2] = {{1, -1}, {0, -1}, {2, -1}, {3, 2}, {3, -1}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].name);
    steps[i].change();
    if (named[i][1] < 0)
      Announce({named[i][0]}, ModelChange::LapCharts | ModelChange::BestLaps);
    else
      Announce({named[i][0], named[i][1]}, ModelChange::LapCharts | ModelChange::Order);
    // Taken before the tables are dropped, because the same window is then filled from nothing to
    // serve as the fresh report. The next step's changes are applied on top of that fresh fill.
    const QStringList incremental = GridTexts(*window->dbgResults);
    window->DropTables();
    window->FormShow();
    EXPECT_EQ(incremental, GridTexts(*window->dbgResults));
  }
  // The hand-written figures of the car that changed most: Eva's one lap, 108.125 s.
  bool evaSeen = false;
  for (const QString& row : GridTexts(*window->dbgResults))
    if (row.contains(QStringLiteral("|Eva|"))) {
      evaSeen = true;
      EXPECT_TRUE(row.contains(QStringLiteral("108.125"))) << row.toStdString();
    }
  EXPECT_TRUE(evaSeen);
}

}  // namespace

// A class name longer than the column's sample shows whole: the column grows when the class appears
// and a user's hidden column stays hidden.
TEST_F(IncrementalReportsTest, DriverPerformanceClassColumnFitsTheWidestClassName) {
  auto* window = static_cast<TfrmDriverPerformance*>(windows_.Form(QStringLiteral("TfrmDriverPerformance")));
  ASSERT_NE(window, nullptr);
  window->show();
  const int col = window->dbgResults->ColumnOfField(QStringLiteral("Class"));
  ASSERT_GE(col, 0);
  const QFontMetrics metrics(window->DialogFont);
  const QString longName = QStringLiteral("GTD PRO AM");
  // The column must start out too narrow for the name, or the width check after the change would
  // prove nothing.
  ASSERT_LT(window->dbgResults->ColumnWidth(col), metrics.horizontalAdvance(longName));
  CurrentSession().ClassLeaders[1].ClassName = longName;
  CurrentSession().LiveCompetitors[2].ClassName = longName;
  CurrentSession().LiveCompetitors[3].ClassName = longName;
  // Positions 2 and 3 are "45" and "8", the two GT cars renamed above.
  Announce({2, 3}, ModelChange::CarClass | ModelChange::LapCharts);
  EXPECT_GE(window->dbgResults->ColumnWidth(col), metrics.horizontalAdvance(longName));

  // A width of 0 stands for a column the user has hidden. The long name is still in the grid, so
  // the next refresh has a reason to widen the column and must not.
  window->dbgResults->SetColumnWidth(col, 0);
  Announce({2}, ModelChange::LapCharts);
  EXPECT_EQ(window->dbgResults->ColumnWidth(col), 0);
}

// The drive times report's Class column shows "GTD PRO AM" whole when it is filled.
TEST_F(IncrementalReportsTest, DriveTimesClassColumnFitsTheWidestClassName) {
  auto* window = static_cast<TfrmDriveTimesReport*>(windows_.Form(QStringLiteral("TfrmDriveTimesReport")));
  ASSERT_NE(window, nullptr);
  const QString longName = QStringLiteral("GTD PRO AM");
  CurrentSession().ClassLeaders[1].ClassName = longName;
  CurrentSession().LiveCompetitors[2].ClassName = longName;
  // The name is changed before the window is first shown, so the first fill has to fit the column
  // without any announced change.
  window->show();
  const int col = window->dbgResults->ColumnOfField(QStringLiteral("Class"));
  ASSERT_GE(col, 0);
  EXPECT_GE(window->dbgResults->ColumnWidth(col), QFontMetrics(window->DialogFont).horizontalAdvance(longName));
  QStringList classes;
  for (int r = 0; r < window->dbgResults->RecordCount(); ++r) classes << window->dbgResults->DisplayText(r, col);
  // A wide column alone would not show that the name reached the grid, so the texts are checked
  // too.
  EXPECT_TRUE(classes.contains(longName)) << classes.join(u',').toStdString();
}

// The start's crossing is kept among the best laps with no time: it counts as no lap of the driver,
// so a car's drivers add up to the laps the car ran.
TEST_F(IncrementalReportsTest, DriverPerformanceLapsLeaveOutTheStartsUntimedCrossing) {
  // A time of 0 sorts to the front of Ann's best laps, where a report that counted it would take
  // it for her fastest.
  AddLap(0, "Ann", 0.0);
  auto* window = static_cast<TfrmDriverPerformance*>(windows_.Form(QStringLiteral("TfrmDriverPerformance")));
  ASSERT_NE(window, nullptr);
  window->show();
  const DataGrid& grid = *window->dbgResults;
  const int driver = grid.ColumnOfField(QStringLiteral("Driver")), laps = grid.ColumnOfField(QStringLiteral("Laps")),
            green = grid.ColumnOfField(QStringLiteral("GL")), fast = grid.ColumnOfField(QStringLiteral("FastTime"));
  // Checks all four columns at once: the smallest index is negative if one of them is missing.
  ASSERT_GE(std::min({driver, laps, green, fast}), 0);
  int row = -1;
  for (int r = 0; r < grid.RecordCount(); ++r)
    if (grid.DisplayText(r, driver) == u"Ann") row = r;
  ASSERT_GE(row, 0);
  // Ann has five entries in her best laps, and the untimed one is left out.
  EXPECT_EQ(grid.DisplayText(row, laps), u"4");
  // The green laps are 101.5, 99.875 and 104.0; AddLap marks the untimed entry yellow, as it is
  // the fifth added.
  EXPECT_EQ(grid.DisplayText(row, green), u"3");
  EXPECT_EQ(grid.DisplayText(row, fast), u"99.875");
}
