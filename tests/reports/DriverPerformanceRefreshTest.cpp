// The driver performance window followed through a race's display passes: after every pass it
// shows what the same report filled anew shows, row by row, in text and colour.

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "common/PassChanges.h"
#include "common/ScriptedWindowUi.h"
#include "model/ModelNotifier.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/Session.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"
#include "reports/ReportsWindows.h"
#include "reports/TfrmDriverPerformance.h"
#include "store/SessionSchema.h"
#include "utils/ProgramLocation.h"
#include "widgets/DataGrid.h"
#include "widgets/WindowRegistry.h"

namespace {

// Lap times in this test are whole milliseconds times this factor, and the session's TimeScale is
// set to the same number so that they are read back alike: 100.5 s is stored as 100500 * 10 =
// 1005000.
constexpr int32_t kScale = 10;

// Holds a real driver performance window over the global session model and an in-memory database.
// A test changes the model through the helpers, emits a pass on notifier_, then compares Shown()
// with Fresh().
class DriverPerformanceRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    saved_ = DataFolder;
    DataFolder = dir_.path() + u'/';
    context_.DataFolder = DataFolder;
    // Stint() writes its rows under this same code, so the two must stay equal.
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
    CurrentSession().LiveSessionInfo.TimeScale = kScale;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    // The table has to exist before the first Stint(), which inserts into it.
    SqliteTable stints(db_, QStringLiteral("Stints"));
    CreateSessionTable(stints, *FindSessionTableSchema(QStringLiteral("Stints")));
    TnSDatabase = &db_;
    // The factory tables are global, so they are emptied before registering and again in TearDown,
    // leaving no entries for another test.
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterReportsWindows();
    CreateWindows(context_);
    window_ = static_cast<TfrmDriverPerformance*>(windows_.Form(QStringLiteral("TfrmDriverPerformance")));
  }
  void TearDown() override {
    // The window goes first, while the database, the model and the fixture's members it was built
    // over still exist; those members are destroyed only after TearDown.
    delete window_;
    TnSDatabase = nullptr;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    ResetModelGlobals();
    CompetitorTableChanged();
    DataFolder = saved_;
  }

  // Appends the car and returns its index, which the test then uses both for the model and in the
  // passes. The index holds because cars are only ever added.
  int32_t AddCar(const char* number, const char* cls) {
    const int32_t i = CurrentSession().LiveCompetitors.Length();
    CurrentSession().LiveCompetitors.SetLength(i + 1);
    CurrentSession().LiveCompetitors[i].RegNr = QString::fromLatin1(number);
    CurrentSession().LiveCompetitors[i].ClassName = QString::fromLatin1(cls);
    CompetitorTableChanged();
    return i;
  }
  void Stint(const char* number, const char* driver) {
    db_.Exec(QStringLiteral("INSERT INTO Stints (SessionCode, Number, DriverName) VALUES ('R1', '%1', '%2')")
                 .arg(QString::fromLatin1(number), QString::fromLatin1(driver)));
  }
  // The car's laps as (seconds, driver), kept best first as the model keeps them.
  void Laps(int32_t car, std::vector<std::pair<double, const char*>> laps) {
    // Callers may list laps grouped by driver: Bea's 99.0, given third, ends up at index 0.
    std::sort(laps.begin(), laps.end());
    auto& best = CurrentSession().LiveCompetitors[car].BestLaps;
    best.SetLength(int32_t(laps.size()));
    for (size_t k = 0; k < laps.size(); ++k) {
      // Rounding before scaling keeps a binary fraction just under a whole millisecond from being
      // cut down to the one below.
      best[int32_t(k)].LapTime = std::llround(laps[k].first * 1000) * kScale;
      best[int32_t(k)].Driver = QString::fromLatin1(laps[k].second);
      best[int32_t(k)].TrackStatus = QStringLiteral("G");
    }
    // The whole table is assigned, not just this car's entry, so cars added earlier come along
    // too.
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  }
  // Every record as the grid shows it: each column's text and background.
  QStringList Shown() {
    DataGrid& grid = *window_->dbgResults;
    QStringList rows;
    for (int r = 0; r < grid.RecordCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < grid.ColumnCount(); ++c) {
        const CellLook look = grid.LookOf(r, c);
        cells << look.text + u'/' + QString::number(look.background);
      }
      rows << cells.join(u' ');
    }
    return rows;
  }
  // What the report shows when filled anew.
  QStringList Fresh() {
    // Rebuilds the same window in place, so whatever the passes had left in the grid is gone
    // afterwards. Take Shown() before calling this.
    window_->DropTables();
    window_->FormShow();
    return Shown();
  }

  QTemporaryDir dir_;
  QString saved_;
  SqliteDatabase db_{QStringLiteral(":memory:")};
  QWidget main_;
  WindowRegistry windows_;
  ScriptedWindowUi ui_;
  ModelNotifier notifier_;
  // Must stay declared after the members it is built from, since members are initialised in
  // declaration order.
  WindowContext context_{windows_, ui_, notifier_, &main_, CurrentSession()};
  TfrmDriverPerformance* window_ = nullptr;
};

TEST_F(DriverPerformanceRefreshTest, FollowedReportShowsWhatAFreshOneShows) {
  ASSERT_NE(window_, nullptr);
  CurrentSession().ClassLeaders.SetLength(2);
  CurrentSession().ClassLeaders[0].ClassName = QStringLiteral("GTP");
  CurrentSession().ClassLeaders[1].ClassName = QStringLiteral("GTD");
  const int32_t car12 = AddCar("12", "GTP");
  const int32_t car7 = AddCar("7", "GTD");
  const int32_t car31 = AddCar("31", "GTP");
  Laps(car12, {{100.5, "Ann"}, {101.0, "Ann"}, {102.0, "Bea"}, {103.5, "Bea"}});
  Laps(car7, {{104.0, "Cid"}, {104.5, "Cid"}});
  Laps(car31, {{101.5, "Dan"}, {105.0, "Dan"}});
  for (auto [car, driver] : {std::pair{"12", "Ann"}, {"12", "Bea"}, {"7", "Cid"}, {"31", "Dan"}}) Stint(car, driver);
  // Checked ahead of FormShow() so that the first fill already runs with it.
  window_->Item(QStringLiteral("mnuShowAll"))->setChecked(true);
  window_->show();
  window_->FormShow();
  // Announces a change to one car. LapCharts is always included and the step's fields are added to
  // it, so 0 means laps alone. The grid is read straight after the emit with no event loop run
  // between, so the window must refresh within the emit.
  const auto pass = [&](int32_t car, uint32_t fields) {
    ModelChanges changes =
        testsupport::PassChanges(ModelChange::LapCharts | fields, ModelChanges::Source::DisplayPass, {car});
    changes.CarFields = {CarChange{car, ModelChange::LapCharts | fields}};
    emit notifier_.Changed(changes);
  };
  // Takes the first row with this driver's name; a missing row gives "(none)", which lets a step
  // expect a row to vanish.
  const auto fastTime = [&](const char* driver) {
    DataGrid& grid = *window_->dbgResults;
    for (int r = 0; r < grid.RecordCount(); ++r)
      if (grid.LookOf(r, grid.ColumnOfField(QStringLiteral("Driver"))).text == QLatin1String(driver))
        return grid.LookOf(r, grid.ColumnOfField(QStringLiteral("FastTime"))).text;
    return QStringLiteral("(none)");
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    int32_t car;
    uint32_t fields;
    // A driver's fast time the step must show, written by hand ("(none)": no row).
    const char* driver;
    const char* fast;
  };
  // The steps build on each other: each starts from the model its predecessor left, so reordering
  // them or dropping one changes what the later ones test.
  const std::vector<Step> steps{
      // Bea gains: a lap faster than anyone's.
      {"Bea gains",
       [&] {
         Laps(car12, {{100.5, "Ann"}, {101.0, "Ann"}, {99.0, "Bea"}, {103.5, "Bea"}});
       },
       car12, 0, "Bea", "99.000"},
      // The lap is corrected away: Bea's fast time drops back.
      {"Bea corrected",
       [&] {
         Laps(car12, {{100.5, "Ann"}, {101.0, "Ann"}, {102.0, "Bea"}, {103.5, "Bea"}});
       },
       car12, 0, "Bea", "102.000"},
      // 7 moves to GTP: its row's class follows.
      {"7 to GTP", [&] { CurrentSession().LiveCompetitors[car7].ClassName = QStringLiteral("GTP"); }, car7,
       ModelChange::CarClass, "Cid", "104.000"},
      // A new driver on 31 with one lap: a row more.
      {"Eve drives",
       [&] {
         Stint("31", "Eve");
         Laps(car31, {{101.5, "Dan"}, {105.0, "Dan"}, {103.0, "Eve"}});
       },
       car31, ModelChange::Driver, "Eve", "103.000"},
      // Her only lap is deleted: her row goes.
      {"Eve's lap deleted",
       [&] {
         // Eve's stint stays in the database, so her row has to go because of the laps alone.
         Laps(car31, {{101.5, "Dan"}, {105.0, "Dan"}});
       },
       car31, 0, "Eve", "(none)"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    pass(step.car, step.fields);
    // The handwritten time catches an error that the followed and the fresh report would share,
    // which comparing the two cannot show.
    EXPECT_EQ(fastTime(step.driver), QLatin1String(step.fast));
    // Read before Fresh() refills the grid; otherwise the fresh report would be compared with
    // itself.
    const QStringList followed = Shown();
    EXPECT_EQ(followed, Fresh());
  }
}

}  // namespace
