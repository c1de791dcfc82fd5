// Stops written to a session CSV file and read back: every visit to the pit lane the live session
// listed comes back on its lap, counted as the live session counted it, the car's laps unchanged.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "CsvTestSupport.h"
#include "model/Crossings.h"
#include "model/Registry.h"
#include "model/Session.h"
#include "platform/FormatSettings.h"
#include "store/CsvExport.h"
#include "store/CsvImport.h"

using namespace csvtest;

namespace {

constexpr int64_t kScale = 2;

TLapTimes Lap(int32_t number, int64_t lapSeconds, int64_t endSeconds, const char* flag, const char* location) {
  TLapTimes lap;
  lap.Lap = number;
  lap.LapTime = lapSeconds * 1000 * kScale;
  lap.ElapsedTime = endSeconds * 1000 * kScale;
  lap.TrackStatus = QLatin1String(flag);
  lap.LapStatus = QLatin1String(location);
  lap.Driver = QStringLiteral("Driver");
  return lap;
}

TSectionTimes Stop(int32_t lap, int64_t entrySeconds, const char* flag) {
  TSectionTimes stop;
  stop.Lap = lap;
  stop.Section = QStringLiteral("PIT");
  stop.StartTOD = int32_t(entrySeconds * 1000 * kScale);
  stop.Status = QStringLiteral("P");
  stop.TrackStatus = QLatin1String(flag);
  return stop;
}

// The live session of a round trip: times at TimeScale kScale, three decimals, these sections (the
// S… ones timed sections, the others parts of the lap).
void LiveSession(std::initializer_list<const char*> sections) {
  CurrentSession().LiveSessionInfo.TimeScale = kScale;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  for (const char* name : sections) {
    TSectionData section;
    section.Name = section.Alias = QLatin1String(name);
    section.SectionType = name[0] == 'S' ? QStringLiteral("S") : QStringLiteral("LP");
    CurrentSession().TrackData.Sections.Append(section);
  }
}

// The file a live session with these sections writes, its cars entered by `enter`; the session is
// cleaned away after.
QByteArray WrittenLive(std::initializer_list<const char*> sections, const std::function<void()>& enter) {
  CleanSession live(false);
  ScopedDecimalSeparator point{u'.'};
  LiveSession(sections);
  enter();
  return SessionCsvBytes(CurrentSession());
}

// A GT car with these laps from lap 1, each with room for the session's sections.
TCompetitorInfo GtCar(const char* number, std::initializer_list<TLapTimes> laps) {
  TCompetitorInfo car;
  car.RegNr = QLatin1String(number);
  car.ClassName = QStringLiteral("GT");
  car.Driver = QStringLiteral("Driver");
  car.LapTimes = {TLapTimes{}};
  for (const TLapTimes& lap : laps) car.LapTimes.Append(lap);
  for (TLapTimes& lap : car.LapTimes) lap.SectionTimes.SetLength(CurrentSession().TrackData.Sections.Length());
  return car;
}

// Enters the car with its stops, its laps and time up to its last lap, as the live session holds it.
void EnterCar(TCompetitorInfo car, std::initializer_list<TSectionTimes> stops) {
  for (const TSectionTimes& stop : stops) car.PitStopTimes.Append(stop);
  car.Laps = car.LapTimes.Length() - 1;
  car.ElapsedTime = car.LapTimes[car.Laps].ElapsedTime;
  car.PitStops = CountPitStops(car.PitStopTimes);
  CurrentSession().LiveCompetitors.Append(car);
}

// A stop of the lap that ended at the pit exit, exitSeconds into the session.
TSectionTimes LeftStop(int32_t lap, int64_t entrySeconds, int64_t exitSeconds, const char* flag) {
  TSectionTimes stop = Stop(lap, entrySeconds, flag);
  stop.ElapsedTime = stop.EndTOD = int32_t(exitSeconds * 1000 * kScale);
  stop.SectionTime = stop.EndTOD - stop.StartTOD;
  return stop;
}

// A section time of so many seconds at the live session's scale.
int32_t Seconds(int64_t seconds) { return int32_t(seconds * 1000 * kScale); }

struct CarCase {
  const char* number;
  std::vector<TLapTimes> laps;  // from lap 1, the last one maybe the lap in progress (no time)
  std::vector<TSectionTimes> stops;
  int32_t wantLaps;
  int32_t wantPitStops;
  std::vector<int32_t> wantStopLaps;
};

// Reads a session CSV into the current session as a race at TimeScale 3, as File > Import does.
void ImportRace(const QByteArray& csv) {
  ScopedDecimalSeparator point{u'.'};
  CurrentSession().LiveSessionInfo.TimeScale = 3;
  CsvImporter importer{CurrentSession()};
  importer.Host.AskSessionType = [](const QString&) { return QStringLiteral("R"); };
  ASSERT_TRUE(importer.ProcessLines(QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)));
  EXPECT_TRUE(importer.Problems.isEmpty()) << importer.Problems.join(u'\n').toStdString();
  importer.ApplyImport();
}

TEST(CsvStopsRoundTrip, EveryListedVisitComesBackOnItsLap) {
  const CarCase cases[] = {
      // In the pit lane as the file is written: the stop is on the lap in progress.
      {"15",
       {Lap(1, 101, 101, "G", "T"), Lap(2, 99, 200, "G", "T"), Lap(3, 98, 298, "G", "T"), Lap(4, 0, 0, "G", "")},
       {Stop(4, 371, "G")},
       3,
       1,
       {4}},
      // A lap that ended in the pit lane whose entry reached the feed late, once the car was on the
      // next lap: one stop, on the lap that ended in the lane.
      {"21",
       {Lap(1, 424, 481, "G", "P"), Lap(2, 157, 638, "G", "T"), Lap(3, 127, 765, "G", "T")},
       {Stop(2, 243, "G")},
       3,
       1,
       {1}},
      // A visit under the red flag on a lap its record calls "Track", listed and not counted, then a stop.
      {"45",
       {Lap(1, 133, 277, "G", "T"), Lap(2, 452, 729, "R", "T"), Lap(3, 240, 969, "G", "P"),
        Lap(4, 149, 1118, "G", "T")},
       {Stop(2, 700, "R"), Stop(3, 941, "G")},
       4,
       1,
       {2, 3}},
      // A stop, then a drive-through on the next lap, whose record calls it "Track": two stops.
      {"31",
       {Lap(1, 118, 250, "G", "T"), Lap(2, 176, 426, "G", "P"), Lap(3, 139, 565, "G", "T"), Lap(4, 117, 682, "G", "T")},
       {Stop(2, 401, "G"), Stop(3, 520, "G")},
       4,
       2,
       {2, 3}},
      // A stop, then a visit after the chequer on the lap in progress: listed, not counted.
      {"44",
       {Lap(1, 126, 280, "G", "T"), Lap(2, 310, 590, "G", "P"), Lap(3, 124, 714, "K", "T")},
       {Stop(2, 560, "G"), Stop(4, 790, "K")},
       3,
       1,
       {2, 4}},
  };

  QByteArray csv;
  {
    CleanSession live(false);
    CurrentSession().LiveSessionInfo.TimeScale = kScale;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    for (const CarCase& c : cases) {
      TCompetitorInfo car;
      car.RegNr = QLatin1String(c.number);
      car.ClassName = QStringLiteral("GT");
      car.Driver = QStringLiteral("Driver");
      car.LapTimes.Append(TLapTimes{});
      for (const TLapTimes& lap : c.laps) car.LapTimes.Append(lap);
      for (const TSectionTimes& stop : c.stops) car.PitStopTimes.Append(stop);
      car.Laps = c.wantLaps;
      car.ElapsedTime = car.LapTimes[c.wantLaps].ElapsedTime;
      car.PitStops = CountPitStops(car.PitStopTimes);
      CurrentSession().LiveCompetitors.Append(car);
    }
    csv = SessionCsvBytes(CurrentSession());
  }

  CleanSession imported;
  ImportRace(csv);

  for (const CarCase& c : cases) {
    SCOPED_TRACE(c.number);
    const TCompetitorInfo* car = nullptr;
    for (const TCompetitorInfo& each : CurrentSession().LiveCompetitors)
      if (each.RegNr == QLatin1String(c.number)) car = &each;
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->Laps, c.wantLaps);
    EXPECT_EQ(car->PitStops, c.wantPitStops);
    std::vector<int32_t> stopLaps;
    for (const TSectionTimes& stop : car->PitStopTimes) stopLaps.push_back(stop.Lap);
    EXPECT_EQ(stopLaps, c.wantStopLaps);
  }
  // The stop on the lap in progress keeps its pit entry's session time, at the file's time scale.
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    if (car.RegNr == QLatin1String("15") && !car.PitStopTimes.IsEmpty()) {
      EXPECT_EQ(car.PitStopTimes.Last().StartTOD, 371 * 1000 * 3);
    }
  }
}

// The file's stop on the lap in progress is one row of the program's own: no lap time, the pit
// entry's session time. It rides in the "Rows After" of the car's last lap, after six empty weather
// cells, so that the file's rows are laps alone; the first row then tells the session's type (none).
TEST(CsvStopsRoundTrip, AStopOnTheLapInProgressIsARowWithoutLapTime) {
  CleanSession live(false);
  ScopedDecimalSeparator point{u'.'};
  CurrentSession().LiveSessionInfo.TimeScale = kScale;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  TCompetitorInfo car;
  car.RegNr = QStringLiteral("66");
  car.ClassName = QStringLiteral("P1");
  car.Driver = QStringLiteral("Gil");
  car.Status = QStringLiteral("Active");
  car.LapTimes = {TLapTimes{}, Lap(1, 104, 130, "G", "T")};
  car.Laps = 1;
  car.ElapsedTime = car.LapTimes[1].ElapsedTime;
  car.PitStopTimes = {Stop(2, 2866, "Y")};
  CurrentSession().LiveCompetitors.Append(car);
  const QStringList rows = QString::fromUtf8(SessionCsvBytes(CurrentSession())).split(QStringLiteral("\r\n"));
  ASSERT_EQ(rows.size(), 3);
  EXPECT_TRUE(rows[2].isEmpty());
  EXPECT_TRUE(rows[1].startsWith(QStringLiteral("\"66\",\"P1\",\"Driver\",1,")));
  EXPECT_TRUE(
      rows[1].endsWith(QStringLiteral(",,,,,,,\"\",\"\"\"66\"\",\"\"P1\"\",\"\"Gil\"\",2,\"\"\"\",\"\"47:46.000\"\","
                                      "\"\"Yellow\"\",\"\"Pit\"\"\",\"\"")))
      << rows[1].toStdString();
}

// A stop whose pit lane crosses the lap line: the in-lap (its IL) and the out-lap (its OL) are both
// pit laps, and the file read back holds the one stop the live session counted, one stint after it.
TEST(CsvStopsRoundTrip, ALaneAcrossTheLapLineIsOneStop) {
  const QByteArray csv = WrittenLive({"S1", "IL", "OL"}, [] {
    TCompetitorInfo car =
        GtCar("46", {Lap(1, 125, 125, "G", "T"), Lap(2, 124, 249, "G", "T"), Lap(3, 140, 389, "G", "P"),
                     Lap(4, 160, 549, "G", "P"), Lap(5, 125, 674, "G", "T")});
    car.LapTimes[3].SectionTimes[1].SectionTime = Seconds(120);  // lap line to pit entry
    car.LapTimes[4].SectionTimes[2].SectionTime = Seconds(100);  // pit exit to lap line
    EnterCar(car, {LeftStop(3, 369, 449, "G")});
  });
  ASSERT_TRUE(csv.contains("\"46\",\"GT\",\"Driver\",4,\"2:40.000\",\"9:09.000\",\"Green\",\"Pit\""))
      << csv.toStdString();

  CleanSession imported;
  ImportRace(csv);
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  const TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
  EXPECT_EQ(car.PitStops, 1);
  ASSERT_EQ(car.PitStopTimes.Length(), 1);
  EXPECT_EQ(car.PitStopTimes[0].Lap, 3);
  EXPECT_EQ(car.PitStopTimes[0].StartTOD, 369 * 1000 * 3);
  EXPECT_EQ(car.PitStopTimes[0].ElapsedTime, 449 * 1000 * 3);
  EXPECT_EQ(car.Stints.Length(), 2);
  EXPECT_EQ(car.FastTime, 124 * 1000 * 3);
}

// A stop whose in-lap has no IL but whose pit-lane column holds the lane time, as the live session
// writes most stops: read back, it enters the lane as long before its exit as live, and the stint
// before it ends there, not at the in-lap's crossing of the line.
TEST(CsvStopsRoundTrip, ALaneTimeWithoutILGivesThePitEntry) {
  const QByteArray csv = WrittenLive({"S1", "IL", "OL", "PIT"}, [] {
    TCompetitorInfo car =
        GtCar("44", {Lap(1, 125, 125, "G", "T"), Lap(2, 124, 249, "G", "T"), Lap(3, 150, 399, "G", "P"),
                     Lap(4, 351, 750, "G", "T"), Lap(5, 124, 874, "G", "T")});
    car.LapTimes[3].SectionTimes[3].SectionTime = Seconds(260);  // pit entry to pit exit
    car.LapTimes[4].SectionTimes[2].SectionTime = Seconds(101);  // pit exit to lap line
    EnterCar(car, {LeftStop(3, 389, 649, "G")});
  });
  ASSERT_TRUE(
      csv.contains("\"44\",\"GT\",\"Driver\",3,\"2:30.000\",\"6:39.000\",\"Green\",\"Pit\",0.000,0.000,0.000,260.000"))
      << csv.toStdString();

  CleanSession imported;
  ImportRace(csv);
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  const TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
  const auto ms = [](int64_t seconds) { return seconds * 1000 * 3; };
  EXPECT_EQ(car.PitStops, 1);
  ASSERT_EQ(car.PitStopTimes.Length(), 1);
  EXPECT_EQ(car.PitStopTimes[0].StartTOD, ms(389));
  EXPECT_EQ(car.PitStopTimes[0].SectionTime, ms(260));
  EXPECT_EQ(car.PitStopTimes[0].ElapsedTime, ms(649));
  ASSERT_EQ(car.Stints.Length(), 2);
  EXPECT_EQ(car.Stints[0].EndLap, 3);
  EXPECT_EQ(car.Stints[0].EndTime, ms(389));
  EXPECT_EQ(car.Stints[1].StartLap, 4);
  EXPECT_EQ(car.Stints[1].StartTime, ms(649));
}

// A pit entry after the chequer: the leader takes the flag and goes in on its slow-down lap, which
// never ends. The feed marks the car's last lap as the pit lap and times its IL from that lap's end,
// longer than the lap itself; the stop is on the lap in progress, under the chequered flag. Read
// back, it is the one uncounted stop there, at its own pit entry; it ends no stint: the flag ended
// it, at the car's last lap, as live.
TEST(CsvStopsRoundTrip, APitEntryAfterTheChequerIsTheStopOfTheLapInProgress) {
  const QByteArray csv = WrittenLive({"S1", "IL", "OL"}, [] {
    TCompetitorInfo car =
        GtCar("40", {Lap(1, 126, 126, "G", "T"), Lap(2, 131, 257, "G", "P"), Lap(3, 190, 447, "G", "T"),
                     Lap(4, 124, 571, "G", "T"), Lap(5, 132, 703, "G", "P")});
    car.LapTimes[2].SectionTimes[1].SectionTime = Seconds(120);
    car.LapTimes[3].SectionTimes[2].SectionTime = Seconds(101);
    car.LapTimes[5].SectionTimes[1].SectionTime = Seconds(140);  // from lap 6's start
    EnterCar(car, {LeftStop(2, 246, 346, "G"), Stop(6, 843, "K")});
    // Car 44's pit lap under the chequer, the last it completed, has its stop on the lap itself and
    // no row after it: the stop stays on that lap.
    TCompetitorInfo other = GtCar("44", {Lap(1, 127, 127, "G", "T"), Lap(2, 129, 256, "K", "P")});
    other.LapTimes[2].SectionTimes[1].SectionTime = Seconds(300);
    EnterCar(other, {Stop(2, 383, "K")});
  });
  ASSERT_TRUE(csv.contains("\"40\",\"GT\",\"Driver\",5,\"2:12.000\",\"11:43.000\",\"Green\",\"Pit\",0.000,140.000"))
      << csv.toStdString();
  ASSERT_TRUE(
      csv.contains("\"\"40\"\",\"\"GT\"\",\"\"Driver\"\",6,\"\"\"\",\"\"14:03.000\"\",\"\"Finish\"\",\"\"Pit\"\""))
      << csv.toStdString();

  CleanSession imported;
  ImportRace(csv);
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
  const TCompetitorInfo& other = CurrentSession().LiveCompetitors[1];
  EXPECT_EQ(other.Laps, 2);
  EXPECT_EQ(other.PitStops, 0);
  ASSERT_EQ(other.PitStopTimes.Length(), 1);
  EXPECT_EQ(other.PitStopTimes[0].Lap, 2);

  const TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
  EXPECT_EQ(car.Laps, 5);
  EXPECT_EQ(car.PitStops, 1);
  std::vector<int32_t> stopLaps;
  for (const TSectionTimes& stop : car.PitStopTimes) stopLaps.push_back(stop.Lap);
  EXPECT_EQ(stopLaps, (std::vector<int32_t>{2, 6}));
  ASSERT_EQ(car.PitStopTimes.Length(), 2);
  EXPECT_EQ(car.PitStopTimes[1].StartTOD, 843 * 1000 * 3);
  EXPECT_TRUE(car.PitStopTimes[1].TrackStatus.startsWith(u'K'));
  // Laps 1 and 2, then lap 3 to the end of lap 5.
  ASSERT_EQ(car.Stints.Length(), 2);
  EXPECT_EQ(car.Stints[1].EndLap, 5);
  EXPECT_EQ(car.Stints[1].EndTime, 703 * 1000 * 3);
  EXPECT_EQ(car.FastTime, 124 * 1000 * 3);
}

// A lap race control struck is written as such and read back as a lap that counts in no best lap;
// the car's laps and times stay.
TEST(CsvStopsRoundTrip, AStruckLapComesBackStruck) {
  QByteArray csv;
  {
    CleanSession live(false);
    ScopedDecimalSeparator point{u'.'};
    CurrentSession().LiveSessionInfo.TimeScale = kScale;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    TCompetitorInfo car;
    car.RegNr = QStringLiteral("7");
    car.ClassName = QStringLiteral("GT");
    car.Driver = QStringLiteral("Driver");
    car.LapTimes = {TLapTimes{}, Lap(1, 125, 125, "G", "T"), Lap(2, 118, 243, "G", "INVALIDATED"),
                    Lap(3, 121, 364, "G", "T"), Lap(4, 123, 487, "G", "T")};
    car.Laps = 4;
    car.ElapsedTime = car.LapTimes[4].ElapsedTime;
    car.FastLap = 3;
    car.FastTime = car.LapTimes[3].LapTime;
    CurrentSession().LiveCompetitors.Append(car);
    csv = SessionCsvBytes(CurrentSession());
  }
  ASSERT_TRUE(csv.contains("\"7\",\"GT\",\"Driver\",2,\"1:58.000\",\"4:03.000\",\"Green\",\"INVALIDATED\""))
      << csv.toStdString();

  CleanSession imported;
  ImportRace(csv);
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  const TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
  EXPECT_EQ(car.Laps, 4);
  EXPECT_EQ(car.FastLap, 3);
  EXPECT_EQ(car.FastTime, 121 * 1000 * 3);
  ASSERT_GE(car.LapTimes.Length(), 3);
  EXPECT_EQ(car.LapTimes[2].LapStatus, QStringLiteral("INVALIDATED"));
  EXPECT_EQ(car.LapTimes[2].LapTime, 118 * 1000 * 3);
  EXPECT_EQ(car.PitStops, 0);
}

// A best lap the feed timed on a lap the file holds no row of, or apart from the lap's own record,
// reads back with its number and time: car 60 joined the capture at lap 3 with its best on lap 2;
// car 62's best (lap 2) is a second under its lap record there; car 63 ran before the capture and
// completed no lap in it; car 61's best is one of its rows and needs nothing more. The rows of the
// series' columns stay laps with their lap time.
TEST(CsvStopsRoundTrip, ABestLapTheRowsDoNotGiveReadsBackAsLive) {
  const struct {
    const char* number;
    std::vector<TLapTimes> laps;  // from lap 1; a lap without a time has no row
    int64_t fastSeconds;
    int32_t fastLap;
  } cases[] = {
      {"60", {TLapTimes{}, TLapTimes{}, Lap(3, 121, 400, "G", "T"), Lap(4, 119, 519, "G", "T")}, 117, 2},
      {"61", {Lap(1, 125, 125, "G", "T"), Lap(2, 120, 245, "G", "T"), Lap(3, 122, 367, "G", "T")}, 120, 2},
      {"62", {Lap(1, 126, 126, "G", "T"), Lap(2, 124, 250, "Y", "T"), Lap(3, 125, 375, "G", "T")}, 123, 2},
      {"63", {}, 130, 7},
  };
  const QByteArray csv = WrittenLive({"S1"}, [&cases] {
    for (const auto& c : cases) {
      TCompetitorInfo car = GtCar(c.number, {});
      for (const TLapTimes& lap : c.laps) car.LapTimes.Append(lap);
      for (TLapTimes& lap : car.LapTimes) lap.SectionTimes.SetLength(1);
      car.FastTime = c.fastSeconds * 1000 * kScale;
      car.FastLap = c.fastLap;
      EnterCar(car, {});
    }
  });
  const QStringList lines = QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1 + 8) << csv.toStdString();
  for (const QString& line : lines.mid(1))
    EXPECT_TRUE(line.contains(QStringLiteral(",\"Track\""))) << line.toStdString();
  EXPECT_EQ(csv.count("Best Lap"), 3) << csv.toStdString();

  CleanSession imported;
  ImportRace(csv);
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const int32_t index = GetCompetitorIndex(CurrentSession(), QLatin1String(c.number), -1, false);
    ASSERT_GE(index, 0);
    const TCompetitorInfo& car = CurrentSession().LiveCompetitors[index];
    EXPECT_EQ(car.Laps, int32_t(c.laps.size()));
    EXPECT_EQ(car.FastTime, c.fastSeconds * 1000 * 3);
    EXPECT_EQ(car.FastLap, c.fastLap);
  }
}

// A stop begun under yellow on a lap ended under green: the row keeps its lap's flag, and the stop
// reads back with its own, as live; car 5's second stop began under the flag its lap ended under and
// needs nothing more.
TEST(CsvStopsRoundTrip, AStopKeepsTheFlagItBeganUnderWhereItsLapEndedUnderAnother) {
  const QByteArray csv = WrittenLive({"S1", "IL", "OL"}, [] {
    TCompetitorInfo car =
        GtCar("5", {Lap(1, 125, 125, "G", "T"), Lap(2, 160, 285, "G", "P"), Lap(3, 150, 435, "G", "T"),
                    Lap(4, 124, 559, "Y", "T"), Lap(5, 170, 729, "Y", "P"), Lap(6, 140, 869, "G", "T")});
    car.LapTimes[2].SectionTimes[1].SectionTime = Seconds(115);
    car.LapTimes[3].SectionTimes[2].SectionTime = Seconds(100);
    car.LapTimes[5].SectionTimes[1].SectionTime = Seconds(150);
    car.LapTimes[6].SectionTimes[2].SectionTime = Seconds(110);
    EnterCar(car, {LeftStop(2, 240, 335, "Y"), LeftStop(5, 709, 759, "Y")});
  });
  EXPECT_EQ(csv.count("Stop Flag"), 1) << csv.toStdString();

  CleanSession imported;
  ImportRace(csv);
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  const TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
  EXPECT_EQ(car.PitStops, 2);
  ASSERT_EQ(car.PitStopTimes.Length(), 2);
  EXPECT_EQ(car.PitStopTimes[0].Lap, 2);
  EXPECT_EQ(car.PitStopTimes[0].TrackStatus, QStringLiteral("Y"));
  EXPECT_EQ(car.PitStopTimes[1].TrackStatus, QStringLiteral("Y"));
  EXPECT_EQ(car.LapTimes[2].TrackStatus, QStringLiteral("G"));
  EXPECT_EQ(car.Stints.Length(), 3);
}

}  // namespace
