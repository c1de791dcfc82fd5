// The synthetic endurance race: same seed, same bytes; well-formed records; a race that makes sense.

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QDate>
#include <QMap>
#include <QSet>
#include <cstdint>
#include <vector>

#include "feeds/RaceGenerator.h"
#include "platform/Errors.h"

namespace {

RaceOptions SmallRace(uint64_t seed = 7) {
  RaceOptions options;
  options.Cars = 6;
  options.Classes = 2;
  options.Hours = 0.25;
  options.Seed = seed;
  return options;
}

// The lines of a log; the last line ends with CR LF too, so the last piece is empty.
QByteArrayList Lines(const QByteArray& log) {
  QByteArrayList lines = log.split('\n');
  EXPECT_TRUE(!lines.isEmpty() && lines.last().isEmpty()) << "the log ends with a line end";
  if (!lines.isEmpty()) lines.removeLast();
  return lines;
}

// Fields of one record; a quoted field loses its quotes (the feed never escapes a quote).
QByteArrayList Fields(const QByteArray& line) {
  QByteArrayList fields;
  QByteArray field;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.append(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.append(field);
  return fields;
}

// "HH:MM:SS" or "HH:MM:SS.mmm" with any number of hours.
int64_t ClockMs(const QByteArray& text) {
  const QByteArrayList parts = text.split(':');
  EXPECT_EQ(parts.size(), 3) << text.constData();
  if (parts.size() != 3) return -1;
  const QByteArrayList seconds = parts[2].split('.');
  int64_t ms = (parts[0].toLongLong() * 3600 + parts[1].toLongLong() * 60 + seconds[0].toLongLong()) * 1000;
  if (seconds.size() == 2) {
    EXPECT_EQ(seconds[1].size(), 3) << text.constData();
    ms += seconds[1].toLongLong();
  }
  return ms;
}

struct ParsedRace {
  std::vector<QByteArrayList> records;
};

ParsedRace Parse(const QByteArray& log) {
  ParsedRace race;
  for (const QByteArray& raw : Lines(log)) {
    EXPECT_TRUE(raw.endsWith('\r')) << raw.constData();
    const QByteArray line = raw.chopped(raw.endsWith('\r') ? 1 : 0);
    EXPECT_TRUE(line.startsWith('$')) << line.constData();
    EXPECT_FALSE(line.contains('\r')) << line.constData();
    race.records.push_back(Fields(line));
  }
  return race;
}

}  // namespace

TEST(RaceGenerator, SameSeedSameBytesOtherSeedOtherRace) {
  const QByteArray first = RaceLog(SmallRace(7));
  const QByteArray second = RaceLog(SmallRace(7));
  ASSERT_FALSE(first.isEmpty());
  EXPECT_TRUE(first == second) << "two runs of one seed differ";
  EXPECT_FALSE(first == RaceLog(SmallRace(8)));
}

TEST(RaceGenerator, RecordsHaveTheFieldsTheDecoderCuts) {
  RaceLogStats stats;
  const QByteArray log = RaceLog(SmallRace(), &stats);
  const ParsedRace race = Parse(log);
  EXPECT_EQ(stats.Lines, static_cast<int64_t>(race.records.size()));
  EXPECT_EQ(stats.Bytes, log.size());
  const QMap<QByteArray, int> fieldCounts = {{"$I", 3}, {"$B", 3}, {"$E", 3}, {"$C", 3}, {"$A", 8}, {"$COMP", 8},
                                             {"$F", 6}, {"$G", 5}, {"$H", 5}, {"$J", 4}, {"$L", 8}};
  QSet<QByteArray> seen;
  for (const QByteArrayList& r : race.records) {
    seen.insert(r[0]);
    if (r[0] == "$T") {
      ASSERT_GE(r.size(), 5);
      EXPECT_EQ(r.size(), 5 + 4 * r[4].toInt());
      continue;
    }
    ASSERT_TRUE(fieldCounts.contains(r[0])) << r.join(',').constData();
    EXPECT_EQ(r.size(), fieldCounts[r[0]]) << r.join(',').constData();
  }
  for (const char* type : {"$I", "$B", "$T", "$E", "$C", "$A", "$COMP", "$F", "$G", "$H", "$J", "$L"})
    EXPECT_TRUE(seen.contains(type)) << type;
}

// Laps grow per car; every crossing of the lap lines gives one passing whose session time the race
// record repeats and whose time of day the crossing shows; the heartbeat ticks once a second.
TEST(RaceGenerator, ClocksAndLapsAgreeAcrossRecords) {
  const RaceOptions options = SmallRace(11);
  const ParsedRace race = Parse(RaceLog(options));
  QMap<QByteArray, int64_t> laps;
  QMap<QByteArray, int64_t> lastPassingMs;
  int64_t lastHeartbeatMs = -1;
  int64_t lapLineCrossings = 0;
  int64_t passings = 0;
  for (size_t i = 0; i < race.records.size(); ++i) {
    const QByteArrayList& r = race.records[i];
    if (r[0] == "$G" && !r[3].isEmpty()) {
      const int64_t n = r[3].toLongLong();
      EXPECT_GE(n, laps.value(r[2], 0)) << "car " << r[2].constData();
      laps[r[2]] = n;
    } else if (r[0] == "$F" && r[5] != "      ") {
      const int64_t ms = ClockMs(r[4]);
      if (lastHeartbeatMs >= 0) {
        EXPECT_EQ(ms - lastHeartbeatMs, 1000) << r.join(',').constData();
      }
      lastHeartbeatMs = ms;
      const int64_t tod = (options.StartTimeOfDayMs + ms) % 86400000;
      EXPECT_EQ(ClockMs(r[3]), tod);
    } else if (r[0] == "$L" && (r[3] == "SFT" || r[3] == "SFP") && r[1] != "SC") {
      ++lapLineCrossings;
      // The passing follows the crossing at once, at the same moment.
      ASSERT_LT(i + 2, race.records.size());
      const QByteArrayList& passing = race.records[i + 1];
      ASSERT_EQ(passing[0], "$J") << r.join(',').constData();
      EXPECT_EQ(passing[1], r[1]);
      const int64_t sessionMs = ClockMs(passing[3]);
      const QDate date = QDate::fromString(QString::fromLatin1(r[4]), QStringLiteral("MM/dd/yyyy"));
      ASSERT_TRUE(date.isValid()) << r[4].constData();
      const int64_t dayMs = options.Date.daysTo(date) * 86400000 + ClockMs(r[5]);
      EXPECT_EQ(dayMs - options.StartTimeOfDayMs, sessionMs) << r.join(',').constData();
      const QByteArrayList& standing = race.records[i + 2];
      ASSERT_EQ(standing[0], "$G");
      EXPECT_EQ(standing[2], r[1]);
      EXPECT_EQ(ClockMs(standing[4]), sessionMs);
      if (lastPassingMs.contains(r[1])) {
        EXPECT_EQ(ClockMs(passing[2]), sessionMs - lastPassingMs[r[1]]);
      }
      lastPassingMs[r[1]] = sessionMs;
    } else if (r[0] == "$J") {
      ++passings;
    }
  }
  EXPECT_EQ(passings, lapLineCrossings);
  EXPECT_EQ(laps.size(), options.Cars);
  for (auto it = laps.cbegin(); it != laps.cend(); ++it) EXPECT_GE(it.value(), 4) << it.key().constData();
}

// A car that enters the pit lane passes the pit-lane line and leaves at the pit exit; the only cars
// that stop short are those that finish or retire there.
TEST(RaceGenerator, PitEntryLeadsThroughThePitLaneToTheExit) {
  const ParsedRace race = Parse(RaceLog(SmallRace(5)));
  QMap<QByteArray, QByteArrayList> crossings;
  for (const QByteArrayList& r : race.records)
    if (r[0] == "$L") crossings[r[1]].append(r[2] + '/' + r[3]);
  int64_t stops = 0;
  for (auto it = crossings.cbegin(); it != crossings.cend(); ++it) {
    const QByteArrayList& lines = it.value();
    for (qsizetype k = 0; k < lines.size(); ++k) {
      if (lines[k] == "P7/PIP") {
        ++stops;
        if (k + 1 < lines.size()) {
          EXPECT_EQ(lines[k + 1], "P1/SFP") << it.key().constData() << " at " << k;
        }
        if (k + 2 < lines.size()) {
          EXPECT_EQ(lines[k + 2], "P2/POP") << it.key().constData() << " at " << k;
        }
      } else if (lines[k] == "P2/POP" && it.key() != "SC") {
        ASSERT_GE(k, 2);
        EXPECT_EQ(lines[k - 1], "P1/SFP");
      }
    }
  }
  EXPECT_GE(stops, 6) << "every car stops in a quarter-hour race too";
}

// Green, then cautions, a red flag and the safety car; the checkered flag once, at the end; driver
// changes show as new names.
TEST(RaceGenerator, FlagsDriversAndTheFinish) {
  const ParsedRace race = Parse(RaceLog(SmallRace(3)));
  QByteArrayList flags;
  bool safetyCarOut = false;
  QMap<QByteArray, QSet<QByteArray>> drivers;
  size_t firstFinish = 0;
  size_t lastPassing = 0;
  for (size_t i = 0; i < race.records.size(); ++i) {
    const QByteArrayList& r = race.records[i];
    if (r[0] == "$F") {
      const QByteArray flag = r[5].trimmed();
      if (flags.isEmpty() || flags.last() != flag) flags.append(flag);
      if (flag == "Finish" && firstFinish == 0) firstFinish = i;
    } else if (r[0] == "$L" && r[1] == "SC") {
      safetyCarOut = true;
    } else if (r[0] == "$A" && r[1] != "SC") {
      drivers[r[1]].insert(r[4] + ' ' + r[5]);
    } else if (r[0] == "$J") {
      lastPassing = i;
    }
  }
  ASSERT_GE(flags.size(), 4);
  EXPECT_EQ(flags.first(), "");
  EXPECT_EQ(flags[1], "Green");
  EXPECT_EQ(flags.last(), "Finish");
  EXPECT_EQ(flags.count("Finish"), 1);
  EXPECT_TRUE(flags.contains("Yellow"));
  EXPECT_EQ(flags.count("Red"), 1);
  EXPECT_TRUE(safetyCarOut);
  EXPECT_GT(lastPassing, firstFinish) << "the field takes the flag after the leader";
  int changes = 0;
  for (const QSet<QByteArray>& names : drivers) changes += names.size() > 1 ? 1 : 0;
  EXPECT_GT(changes, 0) << "a driver change at the second stop";
}

// A start late in the evening runs past midnight: the crossings take the next day's date and the
// times of day start again from zero, while the session time runs on.
TEST(RaceGenerator, MidnightTurnsTheDateNotTheSessionClock) {
  RaceOptions options = SmallRace(2);
  options.Date = QDate(2025, 12, 31);
  options.StartTimeOfDayMs = (23 * 3600 + 55 * 60) * 1000;
  const ParsedRace race = Parse(RaceLog(options));
  int64_t lastAbsoluteMs = -1;
  bool sawNewYear = false;
  for (const QByteArrayList& r : race.records) {
    if (r[0] == "$F") {
      EXPECT_NE(r[3], "00:00:00") << "a time of day of zero reads as no time";
    }
    if (r[0] != "$L" || r[1] == "SC") continue;
    const QDate date = QDate::fromString(QString::fromLatin1(r[4]), QStringLiteral("MM/dd/yyyy"));
    ASSERT_TRUE(date.isValid());
    const int64_t absoluteMs = options.Date.daysTo(date) * 86400000 + ClockMs(r[5]);
    EXPECT_GE(absoluteMs, lastAbsoluteMs) << r.join(',').constData();
    lastAbsoluteMs = absoluteMs;
    if (date == QDate(2026, 1, 1)) sawNewYear = true;
  }
  EXPECT_TRUE(sawNewYear);
  EXPECT_GT(lastAbsoluteMs, 86400000);
}

TEST(RaceGenerator, OptionsOutOfRangeAreRefused) {
  struct Case {
    int32_t cars;
    int32_t classes;
    double hours;
  };
  const Case cases[] = {{0, 1, 1.0}, {501, 4, 1.0}, {6, 0, 1.0}, {6, 9, 1.0}, {2, 3, 1.0}, {6, 2, 0.0}, {6, 2, 73.0}};
  for (const Case& c : cases) {
    RaceOptions options;
    options.Cars = c.cars;
    options.Classes = c.classes;
    options.Hours = c.hours;
    EXPECT_THROW(RaceLog(options), ERangeError) << c.cars << " " << c.classes << " " << c.hours;
  }
}

// The per-car report says what the log holds: one lap per timed passing, a new driver's name at
// every second stop, and totals that add up.
TEST(RaceGenerator, ReportsWhatEachCarDid) {
  RaceOptions options = SmallRace(9);
  options.Hours = 1.0;
  RaceLogStats stats;
  const ParsedRace race = Parse(RaceLog(options, &stats));
  ASSERT_EQ(stats.Cars.size(), static_cast<size_t>(options.Cars));

  QMap<QByteArray, int32_t> timedPassings, pitEntries, nameChanges;
  QMap<QByteArray, QByteArray> driver;
  for (const QByteArrayList& r : race.records) {
    if (r[0] == "$J" && ClockMs(r[2]) > 0) {
      ++timedPassings[r[1]];
    } else if (r[0] == "$L" && r[3] == "PIP") {
      ++pitEntries[r[1]];
    } else if (r[0] == "$COMP") {
      const QByteArray name = r[4] + ' ' + r[5];
      if (driver.contains(r[1]) && driver[r[1]] != name) ++nameChanges[r[1]];
      driver[r[1]] = name;
    }
  }
  int64_t laps = 0, stops = 0, changes = 0;
  for (const RaceCarStats& car : stats.Cars) {
    const char* n = car.Number.constData();
    EXPECT_EQ(car.Laps, timedPassings.value(car.Number)) << n;
    EXPECT_LE(car.PitStops, pitEntries.value(car.Number)) << n;
    EXPECT_EQ(car.DriverChanges, car.PitStops / 2) << n;
    EXPECT_EQ(car.DriverChanges, nameChanges.value(car.Number)) << n;
    laps += car.Laps;
    stops += car.PitStops;
    changes += car.DriverChanges;
  }
  EXPECT_EQ(laps, stats.Laps);
  EXPECT_EQ(stops, stats.PitStops);
  EXPECT_GT(changes, 0);
}
