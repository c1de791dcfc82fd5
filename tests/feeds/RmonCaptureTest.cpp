// The real capture of a sports-car test session replayed through the whole road of the feed.

#include <gtest/gtest.h>

#include <QTime>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonTestSupport.h"
#include "model/Lookups.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"

namespace {

const QString kCapture = QStringLiteral("rmon/2009_Sebring_ALMS_Session_4.txt");
// The test session alone: the capture up to the timing system's reset after its finish.
const QString kTestSession = QStringLiteral("rmon/2009_Sebring_ALMS_Session_4_run32.txt");

// The first `lines` lines of the capture.
QByteArray CaptureHead(int lines) {
  const QByteArray all = testsupport::ReadFile(testsupport::DataFile(kCapture));
  qsizetype end = 0;
  for (int i = 0; i < lines && end >= 0; ++i) end = all.indexOf('\n', end) + 1;
  return all.left(end);
}

}  // namespace

TEST(RmonCapture, SebringTestSessionEntries) {
  rmontest::DecoderFixture f;
  f.OpenDatabase();
  InputDrain drain(f.decoder);
  // Up to the line before the feed's run 95, when the next group's entries begin.
  const LogReplayStats stats = ReplayRawLog(CaptureHead(16146), f.decoder, drain);
  EXPECT_EQ(stats.Lines, 16146);
  EXPECT_EQ(stats.Packets, 16146);
  EXPECT_EQ(stats.ErrorLogEntries, stats.PastSentAgainEntries);

  EXPECT_EQ(CurrentSession().LiveSessionInfo.EventName, "Test Session 4");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Test");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FeedRunNr, 32);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TrackName, "Sebring International Raceway");
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.TrackLength, 3.7);
  ASSERT_EQ(CurrentSession().ClassLeaders.Length(), 4);
  EXPECT_EQ(CurrentSession().ClassLeaders[1].ClassName, "LMGT2");
  EXPECT_EQ(CurrentSession().ClassLeaders[2].ClassName, "LMP2");
  EXPECT_EQ(CurrentSession().ClassLeaders[3].ClassName, "LMP1");
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 11);
  struct Entry {
    const char* number;
    const char* driver;
    const char* className;
    int32_t transponder;
  };
  const Entry entries[] = {
      {"21", "Ian James", "LMGT2", 8852130},
      {"15", "Michel Jourdain", "LMP2", 8911814},
      {"66", "Gil de Ferran", "LMP1", 9320819},
      {"9", "David Brabham", "LMP1", 9096804},
      {"28", "Gigliotti / Drissi / Ruhlman / Goossens", "LMGT2", 7347646},
  };
  for (const Entry& e : entries) {
    const TCompetitorInfo& car = f.Car(QLatin1String(e.number));
    EXPECT_EQ(car.Driver, e.driver) << e.number;
    EXPECT_EQ(car.ClassName, e.className) << e.number;
    EXPECT_EQ(car.TransponderID, e.transponder) << e.number;
  }
  // The flag periods are the flag changes of the $F records ("Finish" is the checkered flag), each
  // at the session time of the record that showed it.
  struct Change {
    QString status;
    int64_t elapsedMs;
  };
  std::vector<Change> changes;
  QString shown;
  for (const QByteArray& raw : CaptureHead(16146).split('\n')) {
    if (!raw.startsWith("$F,")) continue;
    const QStringList fields = QString::fromLatin1(raw.trimmed()).split(u',');
    if (fields.size() < 6) continue;
    QString flag = fields[5];
    flag.remove(u'"');
    flag = flag.trimmed();
    if (flag.isEmpty() || flag == shown) continue;
    shown = flag;
    QString sessionTime = fields[4];
    sessionTime.remove(u'"');
    changes.push_back({flag == u"Finish" ? QStringLiteral("Checkered") : flag,
                       QTime::fromString(sessionTime, QStringLiteral("HH:mm:ss")).msecsSinceStartOfDay()});
  }
  ASSERT_EQ(changes.size(), 6u);  // green, checkered, red, green, red, checkered
  ASSERT_EQ(CurrentSession().FlagPeriods.Length(), int32_t(changes.size()));
  for (size_t k = 0; k < changes.size(); ++k) {
    EXPECT_EQ(CurrentSession().FlagPeriods[int32_t(k)].TrackStatus, changes[k].status) << k;
    EXPECT_EQ(CurrentSession().FlagPeriods[int32_t(k)].ElapsedTime, changes[k].elapsedMs) << k;
  }
  // One row per car under the run's session code (rows written before the run line carry the
  // placeholder code).
  SqliteStatement& count =
      SessionDb().TnSDatabase->Cached("SELECT COUNT(*) FROM Competitors WHERE SessionCode = 'RMON'");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.Int32(0), 11);
  count.Reset();
}

// After the test session's finish the timing system resets ($I) and sends run 95 with the next
// group's classes and entries: the session at the end is the next group's alone.
TEST(RmonCapture, WholeCaptureEndsWithTheNextGroup) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  const LogReplayStats stats = ReplayRawLogFile(testsupport::DataFile(kCapture), f.decoder, drain);
  EXPECT_EQ(stats.Lines, 16411);
  // Near its end the timing system sends car 44's older standings and best lap again, every 30 s:
  // passed over, and told once per burst (eleven bursts); nothing else is logged.
  EXPECT_EQ(stats.PastSentAgainEntries, 11);
  EXPECT_EQ(stats.ErrorLogEntries, stats.PastSentAgainEntries);
  EXPECT_EQ(f.decoder.NewRuns, 1);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FeedRunNr, 95);
  ASSERT_EQ(CurrentSession().ClassLeaders.Length(), 3);
  EXPECT_EQ(CurrentSession().ClassLeaders.at(1).ClassName, "L1");
  EXPECT_EQ(CurrentSession().ClassLeaders.at(2).ClassName, "L3");
  // Car 21 of the next group is a car of its own, not the test session's under new names.
  EXPECT_EQ(f.Car("21").Driver, "Charlie Shears");
  EXPECT_EQ(f.Car("21").TransponderID, 7072950);
  EXPECT_EQ(f.Car("00").Driver, "Owen Kratz");
  EXPECT_EQ(f.Car("00").Make, "Ferrari of Houston");
  EXPECT_EQ(f.Car("22").ClassName, "L3");
  EXPECT_LT(GetCompetitorIndex(CurrentSession(), QStringLiteral("15"), -1, false), 0);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 15);
}

namespace {

// What the capture's own records say about each car, read here without the decoder: the last $G
// (laps), the last $H (best lap and time), the last $J with a lap time (the last lap) and the pit
// stops of $L: in time order (a crossing may arrive late), a pit entry followed by a pit exit, and
// an entry without an exit yet for a car still in the pit lane, whose stop has begun. An entry after
// the finish ($F flag "Finish") is the way home, no stop.
struct CaptureCar {
  int32_t laps = 0;
  int64_t elapsed = 0;
  int32_t bestLap = 0;
  int64_t bestTime = 0;
  int64_t lastLap = 0;
  struct PitLine {
    QString when;   // date and time
    bool entry;     // PIP, else POP
    bool racing;    // under green or yellow: a red flag sends the field into the pit lane, no stop
    bool finished;  // sent after the car crossed a line under the "Finish" flag
  };
  std::vector<PitLine> pitLines;
  // Stints and the last place. The first stint opens at the car's first pit exit, or at its first
  // start/finish crossing on the track under green or yellow when it starts from the grid (before
  // any pit exit came); a pit entry ends the stint and the next pit exit opens another, in the order
  // they happened (a pit entry the feed sent late ends the stint it fell in). A car that crossed a
  // line under the "Finish" flag has taken the checkered flag: no stint of it ends or opens after
  // that.
  bool gridStart = false;
  bool finished = false;
  QString status;  // after its last crossing: "In Pit" in the pit lane, "Active" on the track
  std::vector<PitLine> InTimeOrder() const {
    std::vector<PitLine> lines = pitLines;
    std::stable_sort(lines.begin(), lines.end(), [](const PitLine& a, const PitLine& b) { return a.when < b.when; });
    return lines;
  }
  int32_t Stints() const {
    int32_t stints = gridStart ? 1 : 0;
    bool ended = false;
    for (const PitLine& line : InTimeOrder()) {
      if (line.finished) continue;
      if (line.entry) {
        ended = true;
      } else if (stints == 0 || ended) {
        ++stints;
        ended = false;
      }
    }
    return stints;
  }
  int32_t PitStops() const {
    const std::vector<PitLine> lines = InTimeOrder();
    int32_t stops = 0;
    bool inPitLane = false;
    for (const PitLine& line : lines) {
      if (line.entry && !inPitLane && line.racing) ++stops;
      inPitLane = line.entry;
    }
    return stops;
  }
};

// The fields of a record line; a quoted field loses its quotes.
QStringList RecordFields(const QString& line) {
  QStringList fields;
  QString field;
  bool quoted = false;
  for (const QChar c : line) {
    if (c == u'"') {
      quoted = !quoted;
    } else if (c == u',' && !quoted) {
      fields << field;
      field.clear();
    } else {
      field += c;
    }
  }
  fields << field;
  return fields;
}

// "HH:MM:SS.mmm" in ms.
int64_t ClockMs(const QString& text) {
  const QStringList parts = text.split(u':');
  if (parts.size() != 3) return 0;
  return (parts[0].toLongLong() * 3600 + parts[1].toLongLong() * 60) * 1000 +
         std::llround(parts[2].toDouble() * 1000.0);
}

constexpr int64_t kNoTime = 3599999;

std::map<QString, CaptureCar> ReadCaptureCars(const QByteArray& capture) {
  std::map<QString, CaptureCar> cars;
  QString flag;
  for (const QByteArray& raw : capture.split('\n')) {
    const QStringList f = RecordFields(QString::fromLatin1(raw.trimmed()));
    if (f.size() < 4) continue;
    const QString& record = f[0];
    if (record == u"$F" && f.size() >= 6) flag = f[5].trimmed();
    // Transponders without a car ("Tx...") are no entries.
    if (f[record == u"$J" || record == u"$L" ? 1 : 2].startsWith(QLatin1String("Tx"))) continue;
    if (record == u"$G" && f.size() >= 5) {
      CaptureCar& car = cars[f[2]];
      const int64_t total = ClockMs(f[4]);
      // No laps and no time says nothing about a car that already has a time.
      if (f[3].isEmpty() && total == kNoTime && car.elapsed > 0 && car.elapsed != kNoTime) continue;
      car.laps = f[3].toInt();
      car.elapsed = total;
    } else if (record == u"$H" && f.size() >= 5) {
      const int64_t best = ClockMs(f[4]);
      if (best <= 0) continue;
      CaptureCar& car = cars[f[2]];
      car.bestLap = f[3].toInt();
      car.bestTime = best;
    } else if (record == u"$J") {
      const int64_t lap = ClockMs(f[2]);
      if (lap > 1000 && lap < kNoTime) cars[f[1]].lastLap = lap;
    }
    if (record == u"$L" && f.size() >= 6) {
      CaptureCar& car = cars[f[1]];
      const QString& role = f[3];
      car.finished = car.finished || flag == u"Finish";
      const bool exited = std::any_of(car.pitLines.begin(), car.pitLines.end(),
                                      [](const CaptureCar::PitLine& line) { return !line.entry && !line.finished; });
      if (role == u"SFT" && !exited && (flag == u"Green" || flag == u"Yellow")) car.gridStart = true;
      car.status = role == u"PIP" || role == u"SFP" ? QStringLiteral("In Pit") : QStringLiteral("Active");
    }
    if (record == u"$L" && f.size() >= 6 && (f[3] == u"PIP" || f[3] == u"POP")) {
      // "mm/dd/yyyy" and "hh:mm:ss.zzz" of one day sort as text once the year leads.
      const QString when = f[4].right(4) + f[4].left(5) + u' ' + f[5];
      const bool racing = flag.startsWith(u'G') || flag.startsWith(u'Y');
      CaptureCar& car = cars[f[1]];
      car.pitLines.push_back({when, f[3] == u"PIP", racing, car.finished});
    }
  }
  return cars;
}

}  // namespace

// Every car of the test session ends the replay with the laps, best lap, last lap and pit stops
// its records give.
TEST(RmonCapture, SebringCarsMatchTheirRecords) {
  const QByteArray capture = CaptureHead(16146);
  const std::map<QString, CaptureCar> want = ReadCaptureCars(capture);
  ASSERT_EQ(want.size(), 11u);

  rmontest::DecoderFixture f;
  f.OpenDatabase();
  InputDrain drain(f.decoder);
  const LogReplayStats stats = ReplayRawLog(capture, f.decoder, drain);
  EXPECT_EQ(stats.ErrorLogEntries, stats.PastSentAgainEntries);

  int32_t lapsInAll = 0, stopsInAll = 0;
  for (const auto& [number, w] : want) {
    const TCompetitorInfo& car = f.Car(number);
    const std::string n = number.toStdString();
    EXPECT_EQ(car.Laps, w.laps) << n;
    EXPECT_EQ(car.FastLap, w.bestLap) << n;
    EXPECT_EQ(car.FastTime, w.bestTime) << n;
    EXPECT_EQ(car.LapTime, w.lastLap) << n;
    EXPECT_EQ(car.PitStops, w.PitStops()) << n;
    EXPECT_EQ(car.Stints.Length(), w.Stints()) << n;
    EXPECT_EQ(car.Status, w.status) << n;
    // A test session ranks by best lap.
    int32_t rank = 1;
    for (const auto& [other, o] : want) rank += o.bestTime < w.bestTime ? 1 : 0;
    EXPECT_EQ(car.Rank, rank) << n;
    lapsInAll += w.laps;
    stopsInAll += w.PitStops();
  }
  // The capture is not trivial: the session ran laps and cars stopped.
  EXPECT_GT(lapsInAll, 100);
  EXPECT_GT(stopsInAll, 10);
}

// Every T1 crossing of the session is in T1's crossing list once, however the lines the capture
// names one after another reorder the line table as they arrive.
TEST(RmonCapture, EveryT1CrossingIsInTheT1ListOnce) {
  const QByteArray capture = CaptureHead(16146);
  std::map<QString, int32_t> want;
  int32_t wantInAll = 0;
  for (const QByteArray& line : capture.split('\n')) {
    const QList<QByteArray> fields = line.trimmed().split(',');
    if (fields.size() < 3 || fields[0] != "$L" || fields[2] != "\"T1\"") continue;
    ++want[QString::fromLatin1(fields[1]).remove(u'"')];
    ++wantInAll;
  }
  ASSERT_GT(wantInAll, 300);

  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  ReplayRawLog(capture, f.decoder, drain);
  const int32_t t1 = GetTimeLineIndex(CurrentSession(), QStringLiteral("T1"), false);
  ASSERT_TRUE(CurrentSession().LineCrossings.InRange(t1));
  std::map<QString, int32_t> got;
  std::set<std::pair<QString, int64_t>> seen;
  for (const TLineCrossing& crossing : CurrentSession().LineCrossings[t1].Crossings) {
    EXPECT_EQ(crossing.TimeLine.toStdString(), "T1") << crossing.Number.toStdString() << ' ' << crossing.ElapsedTime;
    EXPECT_TRUE(seen.insert({crossing.Number, crossing.ElapsedTime}).second) << crossing.Number.toStdString();
    ++got[crossing.Number];
  }
  EXPECT_EQ(CurrentSession().LineCrossings[t1].Crossings.Length(), wantInAll);
  EXPECT_EQ(got, want);
  // The other lines hold none of T1's crossings.
  for (int32_t i = 0; i < CurrentSession().LineCrossings.Length(); ++i)
    for (const TLineCrossing& crossing : CurrentSession().LineCrossings[i].Crossings)
      EXPECT_EQ(crossing.TimeLine.toStdString(), CurrentSession().TrackData.TimeLines.at(i).Name.toStdString()) << i;
}

// The capture joins the session before its entry list: a car numbered with five or more characters
// keeps the pit stops it made before its names arrived, as its two- and four-character numbers do.
TEST(RmonCapture, ALongCarNumberKeepsItsPitStops) {
  const QByteArray capture = CaptureHead(16146);
  for (const char* number : {"45", "4599", "45999", "45abc"}) {
    rmontest::DecoderFixture f;
    InputDrain drain(f.decoder);
    QByteArray renamed = capture;
    renamed.replace("\"45\"", QByteArray("\"") + number + "\"");
    ReplayRawLog(renamed, f.decoder, drain);
    EXPECT_EQ(f.Car(QString::fromLatin1(number)).PitStops, 8) << number;
    // The transponder the capture names by its code stays unfollowed.
    const int32_t transponder = GetCompetitorIndex(CurrentSession(), QStringLiteral("Tx4667026"), -1, false);
    EXPECT_TRUE(transponder < 0 || CurrentSession().LiveCompetitors[transponder].Telemetry.LineName.isEmpty());
  }
}

namespace {

// What the model holds of each car after the test session, in table order: what the results
// columns, the projection and the best-lap list show.
std::vector<QString> ModelAfterCapture(bool database) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = database;
  if (database) f.OpenDatabase();
  InputDrain drain(f.decoder);
  const LogReplayStats stats = ReplayRawLogFile(testsupport::DataFile(kTestSession), f.decoder, drain);
  EXPECT_EQ(stats.ErrorLogEntries, stats.PastSentAgainEntries);
  std::vector<QString> cars;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    QString text = car.Number + u' ' + car.Status + u' ' + QString::number(car.Laps) + u' ' +
                   QString::number(car.FastTime) + u' ' + QString::number(car.RollingAverage) + u' ' +
                   QString::number(car.LapsToGo) + u' ' + QString::number(car.TrackPosition) + u' ' +
                   QString::number(car.Stints.Length()) + u' ' + QString::number(car.PitStops) +
                   QStringLiteral(" best");
    for (const TLapTimes& lap : car.BestLaps)
      text += u' ' + QString::number(lap.Lap) + u'=' + QString::number(lap.LapTime);
    cars.push_back(text);
  }
  return cars;
}

}  // namespace

TEST(RmonCapture, SameModelWithAndWithoutTheDatabase) {
  const std::vector<QString> without = ModelAfterCapture(false);
  const std::vector<QString> with = ModelAfterCapture(true);
  ASSERT_EQ(without.size(), with.size());
  ASSERT_FALSE(with.empty());
  for (size_t c = 0; c < with.size(); ++c) EXPECT_EQ(without[c], with[c]) << c;
  // The best-lap lists are filled without the database too.
  const bool anyBest =
      std::any_of(without.begin(), without.end(), [](const QString& car) { return car.contains(u'='); });
  EXPECT_TRUE(anyBest);
}

// At the end of the capture (a run restart after the finish, then new cars, results and passings)
// the pit lane and on-track orders hold exactly the cars whose status says so, whichever record
// changed the status last; the same holds part-way, after a drain that ends on a passing record.
TEST(RmonCapture, PitLaneOrderFollowsEveryStatusChange) {
  for (const int lines : {9000, 16146, 16411}) {
    rmontest::DecoderFixture f;
    CurrentSettings().DatabaseEnabled = false;
    InputDrain drain(f.decoder);
    ReplayRawLog(CaptureHead(lines), f.decoder, drain);
    std::set<std::string> inPitByStatus, inPitByOrder, onTrackByStatus, onTrackByOrder;
    for (const TCompetitorInfo& car : CurrentSession().DisplayCompetitors) {
      if (car.Number.isEmpty()) continue;
      if (car.Status.compare(u"In Pit", Qt::CaseInsensitive) == 0 && car.RegNr != "PPS")
        inPitByStatus.insert(car.RegNr.toStdString());
      if (car.Status == "Active") onTrackByStatus.insert(car.RegNr.toStdString());
    }
    for (int32_t e = 1; e < CurrentSession().PitLaneOrder.Length(); ++e)
      inPitByOrder.insert(
          CurrentSession().DisplayCompetitors.at(CurrentSession().PitLaneOrder[e].CompetitorIndex).RegNr.toStdString());
    for (int32_t e = 1; e < CurrentSession().OnTrackOrder.Length(); ++e)
      onTrackByOrder.insert(
          CurrentSession().DisplayCompetitors.at(CurrentSession().OnTrackOrder[e].CompetitorIndex).RegNr.toStdString());
    // A car back on track past the blend line is in neither list by its status alone.
    for (const std::string& car : onTrackByOrder) inPitByStatus.erase(car);
    EXPECT_EQ(inPitByOrder, inPitByStatus) << lines;
    for (const std::string& car : onTrackByStatus) EXPECT_TRUE(onTrackByOrder.count(car)) << lines << " car " << car;
  }
}

// A feed without line crossings still has its passings of the start/finish line: the track orders
// (the running order's rows) follow them, every running car listed.
TEST(RmonCapture, WithoutLineCrossingsTheTrackOrdersFollowThePassings) {
  QList<QByteArray> lines = testsupport::ReadFile(testsupport::DataFile(kCapture)).split('\n');
  QByteArray log;
  for (const QByteArray& line : lines) {
    if (line.startsWith("$F") && line.contains("\"09:20:00\"")) break;
    if (!line.startsWith("$L")) log += line + '\n';
  }
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  ReplayRawLog(log, f.decoder, drain);
  int32_t running = 0;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    if (car.Status != u"Active" || car.Laps <= 0) continue;
    ++running;
    // The running order times a car by its latest crossing (and hides one that has none).
    EXPECT_GT(car.Telemetry.ElapsedTime, 0) << car.RegNr.toStdString();
    EXPECT_GT(car.Telemetry.PassingTime, CurrentSession().LiveSessionInfo.StartDateTime) << car.RegNr.toStdString();
  }
  ASSERT_GT(running, 3);
  std::vector<QString> order;
  for (int32_t k = 1; k < CurrentSession().TrackAndPitOrder.Length(); ++k)
    if (CurrentSession().LiveCompetitors.InRange(CurrentSession().TrackAndPitOrder[k].CompetitorIndex))
      order.push_back(CurrentSession().LiveCompetitors[CurrentSession().TrackAndPitOrder[k].CompetitorIndex].RegNr);
  EXPECT_GE(static_cast<int32_t>(order.size()), running);
}
