#include <gtest/gtest.h>

#include <vector>

#include "CsvTestSupport.h"
#include "model/ModelSettings.h"
#include "platform/FormatSettings.h"
#include "store/CsvExport.h"
#include "store/SessionUi.h"

using namespace csvtest;

namespace {

TSectionData Section(const QString& name, const QString& type, double length = 0.0) {
  TSectionData s;
  s.Name = name;
  s.Alias = name;
  s.SectionType = type;
  s.Length = length;
  return s;
}

TLapTimes Lap(int32_t number, int64_t lapTime, int64_t elapsed, const QString& track, const QString& location,
              std::initializer_list<int32_t> sectionTimes) {
  TLapTimes lap;
  lap.Lap = number;
  lap.LapTime = lapTime;
  lap.ElapsedTime = elapsed;
  lap.TrackStatus = track;
  lap.LapStatus = location;
  lap.Driver = QStringLiteral("Driver");
  for (int32_t t : sectionTimes) {
    TSectionTimes entry;
    entry.SectionTime = t;
    lap.SectionTimes.Append(entry);
  }
  return lap;
}

class CsvExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSession().TrackData.Sections = {Section("S1", "S"),  Section("TRAP", "LT", 0.1), Section("T0", "T", 0.0),
                                           Section("LAP", "L"), Section("PIT", "P"),        Section("LN", "L")};
    car_.RegNr = "7";
    car_.ClassName = "GTP";
    car_.Status = "Active";
  }
  QString Row(int32_t lap, bool basic = false) {
    QString line;
    CSVLine(CurrentSession(), car_, lap, line, basic);
    return line;
  }

  CleanSession session_{false};
  ScopedDecimalSeparator point_{u'.'};
  TCompetitorInfo car_;
};

TEST_F(CsvExportTest, SectionValuesTable) {
  struct Case {
    int32_t s1, trap, t0;
    bool metric;
    const char* want;  // the section part of the row
  };
  const Case cases[] = {
      {30123, 2000, 2000, false, ",30.123,180.000,2.000,0.000,0.000"},  // trap with length 0 is a time
      {30123, 2000, 2000, true, ",30.123,289.682,2.000,0.000,0.000"},
      {3600000, 0, 0, false, ",0.000,0.000,0.000,0.000,0.000"},          // one hour is "no time"
      {1234567, 3, 0, false, ",1234.570,120000.000,0.000,0.000,0.000"},  // six significant digits
  };
  for (const Case& c : cases) {
    CurrentSession().LiveSessionInfo.Metric = c.metric;
    car_.LapTimes = {TLapTimes{}, Lap(1, 90000, 90000, "G", "T", {c.s1, c.trap, c.t0, 0, 0, 0})};
    const QString row = Row(1);
    EXPECT_EQ(row.mid(row.indexOf(QStringLiteral("\"Track\"")) + 7), QString(c.want)) << c.s1 << " " << c.trap;
  }
}

TEST_F(CsvExportTest, FixedFieldsFlagsAndLocations) {
  struct Case {
    const char* track;
    const char* lapStatus;
    const char* flag;
    const char* location;
  };
  const Case cases[] = {{"G", "T", "Green", "Track"},  {"K", "P", "Finish", "Pit"},
                        {"R", "T", "Red", "Track"},    {"U", "T", "Unflagged", "Track"},
                        {"Y", "T", "Yellow", "Track"}, {"", "", "Unknown", "Unknown"},
                        {"C", "X", "C", "X"},          {"Green", "Pit", "Green", "Pit"}};
  for (const Case& c : cases) {
    car_.LapTimes = {TLapTimes{}, Lap(1, 83456, 3723456, c.track, c.lapStatus, {})};
    EXPECT_TRUE(
        Row(1).startsWith(QStringLiteral("\"7\",\"GTP\",\"Driver\",1,\"1:23.456\",\"1:02:03.456\",\"%1\",\"%2\",")
                              .arg(c.flag, c.location)))
        << Row(1).toStdString();
  }
}

TEST_F(CsvExportTest, BasicCsvKeepsSectorsAndTrapsOnly) {
  EXPECT_EQ(SessionCsvHeader(CurrentSession(), true),
            "\"Car\",\"Class\",\"Driver\",\"Lap\",\"Lap Time\",\"Session Time\",\"Flag\",\"Location\",\"S1\",\"TRAP\","
            "\"T0\",\"TrackTemp\",\"AmbTemp\",\"Humidity\",\"AtmPressure\",\"WindSpeed\",\"WindDirection\","
            "\"Rows Before\",\"Rows After\",\"Session Type\"");
  EXPECT_TRUE(
      SessionCsvHeader(CurrentSession(), false).contains(QStringLiteral(",\"T0\",\"PIT\",\"LN\",\"TrackTemp\"")));
  EXPECT_FALSE(SessionCsvHeader(CurrentSession(), false).contains(QStringLiteral("\"LAP\"")));
  car_.LapTimes = {TLapTimes{}, Lap(1, 90000, 90000, "G", "T", {1000, 2000, 3000, 4000, 5000, 6000})};
  EXPECT_TRUE(Row(1, true).endsWith(QStringLiteral("\"Track\",1.000,180.000,3.000")));
}

// A capture joined from two evenings: car 7's lap 2 is a lap the feed gave the evening before
// (that session time, read again), which the feed has scored the car past since; car 9, scored only
// that evening, stands on its laps of then. The file holds car 7's laps of this session, car 9's all.
TEST_F(CsvExportTest, ALapOfTheEveningBeforeIsNoneOfACarScoredSince) {
  CurrentSession().TrackData.Sections = {Section("S1", "S")};
  car_.LapTimes = {TLapTimes{}, Lap(1, 90000, 90000, "G", "T", {90000}), Lap(2, 91000, 27000000, "G", "T", {91000}),
                   Lap(3, 92000, 28800000, "G", "T", {92000})};
  car_.Laps = 3;
  TCompetitorInfo before = car_;
  before.RegNr = "9";
  CurrentSession().LiveCompetitors = {car_, before};
  CurrentSession().SplicedRound = 1;
  CurrentSession().StandingRounds.insert(QStringLiteral("7"), 1);
  for (const char* car : {"7", "9"})
    CurrentSession().EveningBeforeLaps.insert(QLatin1String(car), std::vector<int64_t>{0, 0, 27000000});
  QStringList laps;
  for (const QString& line : QString::fromUtf8(SessionCsvBytes(CurrentSession())).split(QStringLiteral("\r\n")))
    if (line.startsWith(u'"') && !line.startsWith(QLatin1String("\"Car\"")))
      laps << line.section(u',', 0, 0) + u' ' + line.section(u',', 3, 3);
  EXPECT_EQ(laps.join(u',').toStdString(), "\"7\" 1,\"7\" 3,\"9\" 1,\"9\" 2,\"9\" 3");
}

TEST_F(CsvExportTest, ShortSectionListGrowsInTheLiveRecord) {
  car_.LapTimes = {TLapTimes{}, Lap(1, 90000, 90000, "G", "T", {1000})};
  CurrentSession().LiveCompetitors = {car_};
  QString line;
  CSVLine(CurrentSession(), CurrentSession().LiveCompetitors[0], 1, line);
  EXPECT_TRUE(line.endsWith(QStringLiteral(",1.000,0.000,0.000,0.000,0.000")));
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].LapTimes[1].SectionTimes.Length(), 6);
}

TEST_F(CsvExportTest, FileHoldsEveryCompletedLapInUtf8WithCrLf) {
  CurrentSession().TrackData.Sections = {Section("S1", "S")};
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  car_.LapTimes = {TLapTimes{}, Lap(1, 90000, 90000, "G", "T", {90000}), Lap(2, 91000, 181000, "G", "T", {91000}),
                   Lap(3, 0, 0, "", "", {})};  // the lap in progress
  car_.LapTimes[2].Driver = QString::fromUtf8("J\u00e9r\u00f4me \u20ac \u4e2d");
  car_.Laps = 2;
  TCompetitorInfo empty;
  empty.RegNr = "8";
  empty.Status = "Active";
  empty.LapTimes = {TLapTimes{}, Lap(1, 0, 0, "G", "T", {})};
  CurrentSession().LiveCompetitors = {car_, empty};

  const QByteArray bytes = SessionCsvBytes(CurrentSession());
  const QList<QByteArray> lines = bytes.split('\n');
  // The header and two laps, nothing after the last CR LF. The row of a car without a lap rides in
  // the last lap row's "Rows After", after six empty weather cells and an empty "Rows Before".
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].endsWith("\"WindDirection\",\"Rows Before\",\"Rows After\",\"Session Type\"\r"));
  // The first row tells the session's type.
  EXPECT_EQ(lines[1],
            "\"7\",\"GTP\",\"Driver\",1,\"1:30.000\",\"1:30.000\",\"Green\",\"Track\",90.000,,,,,,,\"\",\"\",\"R\"\r");
  EXPECT_EQ(lines[2], QByteArray("\"7\",\"GTP\",\"") + car_.LapTimes[2].Driver.toUtf8() +
                          "\",2,\"1:31.000\",\"3:01.000\",\"Green\",\"Track\",91.000,,,,,,,\"\","
                          "\"\"\"8\"\",\"\"\"\",\"\"\"\",0,\"\"\"\",\"\"\"\",\"\"Unknown\"\",\"\"Garage\"\",0.000\"\r");
  EXPECT_TRUE(lines[2].contains("J\xC3\xA9r\xC3\xB4me \xE2\x82\xAC \xE4\xB8\xAD"));
  EXPECT_TRUE(lines[3].isEmpty());

  CurrentSession().LiveCompetitors.Clear();
  EXPECT_EQ(SessionCsvBytes(CurrentSession()).count("\r\n"), 1);  // the header alone
}

TEST_F(CsvExportTest, DecimalCommaNeverSplitsAField) {
  ScopedDecimalSeparator comma(u',');
  CurrentSession().TrackData.Sections = {Section("S1", "S")};
  car_.LapTimes = {TLapTimes{}, Lap(1, 90500, 90500, "G", "T", {30250})};
  EXPECT_TRUE(Row(1).endsWith(QStringLiteral("\"1:30,500\",\"1:30,500\",\"Green\",\"Track\",30.250")));
}

TEST_F(CsvExportTest, SaveCommandWritesDefaultNameAndReportsTime) {
  struct Ui : SessionUi {
    void ShowProgress(const QString& caption) override { captions << caption; }
    QString ChooseFile(const FileChoice&) override { return {}; }
    QStringList captions;
  } ui;
  CurrentSession().LiveSessionInfo.EventName = "Daytona: 24";
  CurrentSession().LiveSessionInfo.RunName = "Race";
  CurrentSession().LiveSessionInfo.RunType = "R";
  const QString name = SessionCsvDefaultFileName(CurrentSession());
  EXPECT_TRUE(name.startsWith(CurrentSettings().LogPath + "Daytona_ 24-Race_R_20")) << name.toStdString();
  EXPECT_TRUE(name.endsWith(".csv"));

  EXPECT_FALSE(SaveCSV(CurrentSession(), ui, true));  // cancelled dialog
  EXPECT_FALSE(QFile::exists(name));
  PutFile(name, "old");
  EXPECT_TRUE(SaveCSV(CurrentSession(), ui, false));
  EXPECT_TRUE(FileBytes(name).startsWith("\"Car\""));
  ASSERT_EQ(ui.captions.size(), 1);
  EXPECT_TRUE(ui.captions[0].startsWith("SaveCSV:") && ui.captions[0].endsWith("s.")) << ui.captions[0].toStdString();
}

}  // namespace

// A lap that ends in the pit lane reads "Pit" whatever its status letter kept: a counted stop on it
// makes it so (a drive-through on the lap after a stop too); a pit lap whose only visit was under a
// red flag carries that flag, so that a file read back counts the stops the session counted.
TEST_F(CsvExportTest, PitLapsFollowTheCountedStops) {
  const auto stop = [](int32_t lap, const char* flag) {
    TSectionTimes s;
    s.Lap = lap;
    s.Section = QStringLiteral("PIT");
    s.Status = QStringLiteral("P");
    s.TrackStatus = QLatin1String(flag);
    return s;
  };
  car_.LapTimes = {TLapTimes{},
                   Lap(1, 83456, 83456, "G", "T", {}),
                   Lap(2, 143456, 226912, "Y", "T", {}),
                   Lap(3, 84001, 310913, "G", "T", {}),
                   Lap(4, 301234, 612147, "G", "P", {}),
                   Lap(5, 85002, 697149, "G", "T", {})};
  car_.PitStopTimes = {stop(2, "Y"), stop(4, "R"), stop(5, "G")};
  const char* want[] = {
      "", "\"Green\",\"Track\"", "\"Yellow\",\"Pit\"", "\"Green\",\"Track\"", "\"Red\",\"Pit\"", "\"Green\",\"Pit\""};
  for (int32_t lap = 1; lap <= 5; ++lap)
    EXPECT_TRUE(Row(lap).contains(QLatin1String(want[lap]))) << Row(lap).toStdString();
  // A car without a list of stops keeps its laps' letters and flags.
  car_.PitStopTimes = {};
  EXPECT_TRUE(Row(4).contains(QLatin1String("\"Green\",\"Pit\""))) << Row(4).toStdString();
  EXPECT_TRUE(Row(2).contains(QLatin1String("\"Yellow\",\"Track\""))) << Row(2).toStdString();
  EXPECT_TRUE(Row(5).contains(QLatin1String("\"Green\",\"Track\""))) << Row(5).toStdString();
}
