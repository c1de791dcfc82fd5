#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "model/FieldBuilder.h"
#include "pits/PitsFixture.h"
#include "pits/core/FuelEconomyList.h"
#include "pits/core/FuelUnits.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"

namespace {

// Two cars, a 2-mile lap of a 100-lap race, the list in a folder of its own.
struct FuelPage : testsupport::FieldBuilder {
  QTemporaryDir dir;
  ScopedDecimalSeparator dot{u'.'};
  FuelPageEdits edits;
  CellTable grid{6, 2};
  int32_t a, b;
  explicit FuelPage(bool metric = false) {
    CurrentSession().LiveSessionInfo.Metric = metric;
    CurrentSession().LiveSessionInfo.TrackLength = 2.0;
    CurrentSession().LiveSessionInfo.TotalLaps = 100;
    CurrentSession().LiveSessionInfo.PaceLaps = 2;
    CurrentSettings().FuelCapacity = 18.5;
    a = Add(QStringLiteral("7"), 0);
    b = Add(QStringLiteral("07"), 0);
    (*this)[a].ClassName = QStringLiteral("GT");
    (*this)[b].ClassName = QStringLiteral("P2");
    (*this)[a].FuelCapacity = (*this)[b].FuelCapacity = 18.5;
  }
  QString File() const { return dir.filePath(QStringLiteral("FuelEconomy.ini")); }
  void Show() {
    IniFile list(File());
    FillFuelPage(CurrentSession(), edits, grid, list, nullptr);
  }
  FuelValidation Leave(FuelField field, const QString& text) {
    IniFile list(File());
    return ValidateFuelField(CurrentSession(), edits, field, text, grid, list);
  }
  // The page's show: fill, then the three validations.
  void ShowAndValidate() {
    Show();
    Leave(FuelField::Green, edits.green);
    Leave(FuelField::Yellow, edits.yellow);
    Leave(FuelField::Capacity, edits.capacity);
  }
};

}  // namespace

TEST(FuelEconomyList, DefaultsShownRedisplayedAndSaved) {
  FuelPage us;
  us.Show();
  EXPECT_EQ(us.edits.green, "3.2");
  EXPECT_EQ(us.edits.yellow, "8.0");
  EXPECT_EQ(us.grid.Row(0), QStringList({"CLS", "Car", "Driver", "(mpg)", "(mpg)", "Capacity"}));
  EXPECT_EQ(us.grid.Row(1), QStringList({"GT", "7", "7", "3.20", "8.00", "18.50"}));
  us.Leave(FuelField::Green, us.edits.green);
  EXPECT_EQ(us.edits.green, "3.2000");
  EXPECT_EQ(us.edits.yellow, "8.0000");
  EXPECT_EQ(us.edits.perLapG, "0.625");
  EXPECT_EQ(us.edits.perTankG, "29.60");
  EXPECT_EQ(us.edits.stopsRequired, "2.4 stops");
  IniFile saved(us.File());
  EXPECT_EQ(saved.ReadString(QStringLiteral("FuelEconomy"), QStringLiteral("Green")), "3.2000");
  EXPECT_DOUBLE_EQ(saved.ReadFloat(QStringLiteral("Car_07"), QStringLiteral("Yellow")), 8.0);
  EXPECT_EQ(saved.ReadInteger(QStringLiteral("FuelEconomy"), QStringLiteral("PaceLaps")), 2);
  EXPECT_EQ(CurrentSession().LiveCompetitors[us.a].FuelWindowLaps.Length(), 3);

  FuelPage metric(true);
  metric.Show();
  EXPECT_EQ(metric.edits.green, "73.50");
  EXPECT_EQ(metric.edits.yellow, "29.40");
  EXPECT_EQ(metric.grid.Cell(3, 0), "(L/100Km)");
  metric.Leave(FuelField::Green, metric.edits.green);
  EXPECT_EQ(metric.edits.green, "73.5000");
  EXPECT_EQ(metric.edits.yellow, "29.4000");
  IniFile file(metric.File());
  EXPECT_NEAR(file.ReadFloat(QStringLiteral("FuelEconomy"), QStringLiteral("Green")), 3.2, 0.001);
}

TEST(FuelEconomyList, PerTankAndPerLapSetTheEconomy) {
  FuelPage us;
  us.ShowAndValidate();
  us.edits.perTankG = QStringLiteral("30");
  us.edits.changed = true;
  ASSERT_EQ(us.Leave(FuelField::PerTankG, us.edits.perTankG), FuelValidation::Saved);
  EXPECT_EQ(us.edits.green, "3.2432");
  // Unchanged edits still revalidate and save.
  ASSERT_EQ(us.Leave(FuelField::Yellow, us.edits.yellow), FuelValidation::Saved);
  EXPECT_EQ(us.edits.green, "3.2432");
  EXPECT_EQ(us.Leave(FuelField::Green, QStringLiteral("abc")), FuelValidation::NotNumeric);

  FuelPage metric(true);
  metric.ShowAndValidate();
  EXPECT_EQ(metric.edits.trackLength, "3.219");  // shown to 4 digits: typed exactly below
  metric.edits.trackLength = QStringLiteral("3.218688");
  metric.edits.perTankG = QStringLiteral("30");
  metric.edits.changed = true;
  metric.Leave(FuelField::PerTankG, metric.edits.perTankG);
  EXPECT_EQ(metric.edits.green, "72.5245");
}

TEST(FuelEconomyList, SaveTakesCellsOrDefaultsAndStopsAtABadEdit) {
  FuelPage us;
  us.ShowAndValidate();
  us.grid.SetCell(3, 1, QStringLiteral("4.1"));
  us.grid.SetCell(5, 1, QStringLiteral("0.00"));  // the default tank instead
  us.edits.capacity = QStringLiteral("20");
  {
    IniFile list(us.File());
    ASSERT_TRUE(SaveFuelEconomy(CurrentSession(), us.edits, us.grid, list));
  }
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[us.a].FuelEconomyG, 4.1);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[us.a].FuelCapacity, 20.0);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[us.b].FuelCapacity, 18.5);
  // A tank worth less than a lap: no windows, and the save goes on.
  us.grid.SetCell(5, 2, QStringLiteral("0.5"));
  {
    IniFile list(us.File());
    ASSERT_TRUE(SaveFuelEconomy(CurrentSession(), us.edits, us.grid, list));
  }
  EXPECT_EQ(CurrentSession().LiveCompetitors[us.b].FuelWindowLaps.Length(), 0);
  // An unreadable laps edit ends the save before the file.
  us.edits.totalLaps = QStringLiteral("x");
  us.grid.SetCell(3, 1, QStringLiteral("5.5"));
  {
    IniFile list(us.File());
    EXPECT_FALSE(SaveFuelEconomy(CurrentSession(), us.edits, us.grid, list));
  }
  EXPECT_DOUBLE_EQ(IniFile(us.File()).ReadFloat(QStringLiteral("Car_7"), QStringLiteral("Green")), 4.1);
}

TEST(FuelEconomyList, CsvExportImportAndClassDefaults) {
  FuelPage us;
  us.ShowAndValidate();
  CurrentSession().LiveCompetitors[us.a].LastName = QStringLiteral("Smith, Jr.");
  us.Show();
  us.grid.SetCell(3, 1, QStringLiteral("4.10"));
  const QString csv = FuelEconomyCsv(us.grid);
  EXPECT_TRUE(csv.startsWith(QStringLiteral("CLS,Car,Driver,GREEN(MPG),YELLOW(MPG),Capacity\r\n")));
  EXPECT_TRUE(csv.contains(QStringLiteral("GT,7,\"Smith, Jr.\",4.10,8.00,18.50\r\n")));
  const QStringList before = us.grid.Row(1);
  QFile::remove(us.File());
  {
    IniFile list(us.File());
    EXPECT_EQ(ImportFuelEconomyCsv(CurrentSession(), csv, list), 2);
  }
  us.Show();
  EXPECT_EQ(us.grid.Row(1), before);

  // Only a green and a capacity column: the yellow stays the car's own.
  const double yellow = CurrentSession().LiveCompetitors[us.b].FuelEconomyY;
  {
    IniFile list(us.File());
    ImportFuelEconomyCsv(CurrentSession(), QStringLiteral("Car,Green,Capacity\r\n07,3.9,19\r\n,,\r\n"), list);
  }
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[us.b].FuelEconomyG, 3.9);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[us.b].FuelEconomyY, yellow);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[us.b].FuelCapacity, 19.0);
  // L/100Km titles convert; a new number makes a car.
  {
    IniFile list(us.File());
    ImportFuelEconomyCsv(CurrentSession(),
                         QStringLiteral("NR,Green(L/100KM),Yellow(L/100KM),Capacity\r\n44,73.5,29.4,70\r\n"), list);
  }
  const int32_t added = GetCompetitorIndex(CurrentSession(), QStringLiteral("44"), -1, false);
  ASSERT_GE(added, 0);
  EXPECT_NEAR(CurrentSession().LiveCompetitors[added].FuelEconomyG, 3.2, 0.001);
  EXPECT_NEAR(CurrentSession().LiveCompetitors[added].FuelCapacity, 18.49, 0.01);

  us.edits.green = QStringLiteral("3.3");
  CopyClassDefaults(us.grid, us.edits, QStringLiteral("P2"));
  EXPECT_EQ(us.grid.Cell(3, 2), "3.3");
  EXPECT_EQ(us.grid.Cell(3, 1), "4.10");

  ResetFuelEconomy(us.grid, us.edits, us.dir.path() + u'/');
  EXPECT_FALSE(QFile::exists(us.File()));
  EXPECT_TRUE(QFile::exists(us.dir.filePath(QStringLiteral("FuelEconomy.bak"))));
  EXPECT_EQ(us.grid.Cell(3, 1), "3.3");
}

// Total laps 0 is an unknown race length: the estimate is blank, not "-0.9 stops" from the pace
// laps alone; it comes back once a length is typed.
TEST(FuelEconomyList, NoStopsFromAnUnknownRaceLength) {
  FuelPage us;
  us.ShowAndValidate();
  EXPECT_EQ(us.edits.stopsRequired, "2.4 stops");
  ASSERT_EQ(us.Leave(FuelField::TotalLaps, QStringLiteral("0")), FuelValidation::Saved);
  EXPECT_EQ(us.edits.stopsRequired, "");
  ASSERT_EQ(us.Leave(FuelField::TotalLaps, QStringLiteral("50")), FuelValidation::Saved);
  EXPECT_EQ(us.edits.stopsRequired, "0.8 stops");
}

// Every column of the list and every edit of the page reads its own figure: car 7's own economies
// and tank differ from the defaults and from car 31's, a car without a last name shows its driver,
// and each green figure of the page differs from its yellow twin. Worked by hand on a 2.4-mile lap:
// 0.750 and 0.300 gallons a lap, 24.67 and 61.67 laps a tank, (120 + 3) / 24.67 - 1 = 4.0 stops;
// metric: 235.2146 / mpg L/100Km, 3.7854 litres a gallon, the page reading back the texts it shows
// (73.50 L/100Km, 29.40 L/100Km, 3.862 km), so 2.839 and 1.135 litres a lap, 24.67 and 61.68 laps.
TEST(FuelEconomyList, EveryColumnAndEditReadsItsOwnFigure) {
  const struct {
    bool metric;
    QStringList car7, car31, edits;
  } cases[] = {
      {false,
       {"GT", "7", "Kyle", "3.45", "7.60", "19.50"},
       {"P2", "31", "B. Ray", "3.20", "8.00", "20.50"},
       {"3.2000", "8.0000", "0.750", "0.300", "24.67", "61.67", "18.5", "2.400", "120", "3", "2:30:00.000", "32.500",
        "4.0 stops"}},
      {true,
       {"GT", "7", "Kyle", "68.18", "30.95", "73.80"},
       {"P2", "31", "B. Ray", "73.50", "29.40", "77.60"},
       {"73.5000", "29.4000", "2.839", "1.135", "24.67", "61.68", "70.0301183", "3.862", "120", "3", "2:30:00.000",
        "32.500", "4.0 stops"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.metric);
    FuelPage page(c.metric);
    TSessionInfo& s = CurrentSession().LiveSessionInfo;
    s.TrackLength = 2.4;
    s.TotalLaps = 120;
    s.PaceLaps = 3;
    s.SessionDuration = 9000;
    s.TimeScale = 10;
    s.TimeDigits = 3;
    CurrentSettings().PitStopTime = 32500 * 10;
    TCompetitorInfo& car7 = page[page.a];
    car7.LastName = QStringLiteral("Kyle");
    car7.Driver = QStringLiteral("Ann Kyle");
    car7.FuelEconomyG = 3.45;
    car7.FuelEconomyY = 7.6;
    car7.FuelCapacity = 19.5;
    TCompetitorInfo& car31 = page[page.b];
    car31.RegNr = QStringLiteral("31");
    car31.LastName.clear();
    car31.Driver = QStringLiteral("B. Ray");
    car31.FirstName = QStringLiteral("Bea");
    car31.FuelCapacity = 20.5;
    page.Show();
    EXPECT_EQ(page.grid.Row(1), c.car7);
    EXPECT_EQ(page.grid.Row(2), c.car31);
    ASSERT_EQ(page.Leave(FuelField::Green, page.edits.green), FuelValidation::Saved);
    const FuelPageEdits& e = page.edits;
    EXPECT_EQ(QStringList({e.green, e.yellow, e.perLapG, e.perLapY, e.perTankG, e.perTankY, e.capacity, e.trackLength,
                           e.totalLaps, e.paceLaps, e.raceDuration, e.pitTime, e.stopsRequired}),
              c.edits);
    EXPECT_TRUE(FuelEconomyCsv(page.grid).contains(c.car7.join(u',') + QStringLiteral("\r\n")));
  }
}
