// Real club-circuit captures (no line crossings, resets, reconnect bursts, new runs) replayed whole
// and cut or spliced into the irregular feeds real servers send: stale bursts, clocks that jump
// back, a log started over, a new run. Each run's session ends with the laps and best laps of its
// own records, read here without the decoder.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonTestSupport.h"
#include "model/ModelSettings.h"
#include "model/UnsetValues.h"

namespace {

struct CarCount {
  int32_t laps = 0;
  int64_t bestTime = 0;  // 0: no best lap
  int32_t bestLap = 0;
  int64_t stops = 0;
  int32_t stints = 0;
};
using RunCount = std::map<QString, CarCount>;

// The lines of a log, each without its line end (CR LF, LF and CR alike end one).
QList<QByteArray> LogLines(const QByteArray& log) {
  QList<QByteArray> lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i <= log.size(); ++i) {
    if (i < log.size() && log[i] != '\n' && log[i] != '\r') continue;
    if (i > start) lines.append(log.mid(start, i - start));
    start = i + 1;
  }
  return lines;
}

QByteArray JoinLines(const QList<QByteArray>& lines) {
  QByteArray log;
  for (const QByteArray& line : lines) log += line + "\r\n";
  return log;
}

QStringList Fields(const QByteArray& line) {
  QStringList fields;
  QString field;
  bool quoted = false;
  for (const QChar c : QString::fromLatin1(line.trimmed())) {
    if (c == u'"')
      quoted = !quoted;
    else if (c == u',' && !quoted)
      fields << field, field.clear();
    else
      field += c;
  }
  fields << field;
  return fields;
}

int64_t ClockMs(const QString& text) {
  const QStringList parts = text.trimmed().split(u':');
  if (parts.size() != 3) return 0;
  return (parts[0].toLongLong() * 3600 + parts[1].toLongLong() * 60) * 1000 + qRound64(parts[2].toDouble() * 1000.0);
}

// What the capture's own records say, run by run (a run number 95 goes on with the run before): the
// laps of a car's last $G with a count (a negative count is no laps yet), its best lap from its last
// $H with a time.
std::vector<RunCount> CountRuns(const QByteArray& log) {
  std::vector<RunCount> runs(1);
  QString run;
  for (const QByteArray& line : LogLines(log)) {
    const QStringList f = Fields(line);
    if (f[0] == u"$B" && f.size() >= 3) {
      const QString number = f[1].trimmed();
      if (number == u"0" || number == u"95" || number == run) continue;
      if (!run.isEmpty()) runs.emplace_back();
      run = number;
    } else if ((f[0] == u"$G" || f[0] == u"$H") && f.size() >= 5 && !f[2].startsWith(QLatin1String("Tx"))) {
      CarCount& car = runs.back()[f[2]];
      if (f[0] == u"$G") {
        if (!f[3].trimmed().isEmpty()) car.laps = std::max(f[3].toInt(), 0);
      } else if (const int64_t best = ClockMs(f[4]); best > 0 && best != 3599999) {
        car.bestTime = best;
        car.bestLap = f[3].toInt();
      }
    }
  }
  return runs;
}

// The session as the decoder left it, by car, for the cars with laps or a best lap.
RunCount SessionCount() {
  RunCount cars;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    CarCount& c = cars[car.RegNr];
    c.laps = car.Laps;
    c.bestTime = IsSetTime(car.FastTime) ? car.FastTime : 0;
    c.bestLap = c.bestTime > 0 ? car.FastLap : 0;
    c.stops = car.PitStops;
    c.stints = car.Stints.Length();
  }
  return cars;
}

void ExpectRunMatches(const RunCount& want, const RunCount& got, const std::string& what) {
  for (const auto& [number, w] : want) {
    const std::string n = what + " car " + number.toStdString();
    const auto it = got.find(number);
    if (it == got.end()) {
      ADD_FAILURE() << n << " is missing";
      continue;
    }
    EXPECT_EQ(it->second.laps, w.laps) << n;
    EXPECT_EQ(it->second.bestTime, w.bestTime) << n;
    if (w.bestTime > 0) {
      EXPECT_EQ(it->second.bestLap, w.bestLap) << n;
    }
  }
  // No car of another run ran in this one.
  for (const auto& [number, g] : got)
    if (!want.count(number)) {
      EXPECT_TRUE(g.laps == 0 && g.bestTime == 0) << what << " car " << number.toStdString();
    }
}

struct Replayed {
  std::vector<RunCount> sessions;  // each session as it ended, the last one as the log left it
  LogReplayStats stats;
};

Replayed Replay(const QByteArray& log) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  // A lap overlong as a settings file with a floor of three minutes judges one (without pit lines, a stop).
  CurrentSettings().MaxTrackTime = 180000;
  InputDrain drain(f.decoder);
  Replayed replayed;
  f.decoder.BeforeNewRun = [&replayed] { replayed.sessions.push_back(SessionCount()); };
  replayed.stats = ReplayRawLog(log, f.decoder, drain);
  replayed.sessions.push_back(SessionCount());
  return replayed;
}

QByteArray Capture(const char* name) {
  return testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/") + QLatin1String(name)));
}

// The $F lines from `from` on with their time of day and session time `seconds` earlier: a clock
// that jumps back while the records run on.
QList<QByteArray> ClockSetBack(QList<QByteArray> lines, qsizetype from, int seconds) {
  const auto text = [](int64_t s) {
    s = std::max<int64_t>(s, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
  };
  for (qsizetype i = from; i < lines.size(); ++i) {
    if (!lines[i].startsWith("$F,")) continue;
    QStringList f = Fields(lines[i]);
    if (f.size() < 6) continue;
    const int64_t tod = ClockMs(f[3]) / 1000 - seconds;
    const int64_t session = ClockMs(f[4]) / 1000 - seconds;
    lines[i] =
        QStringLiteral("$F,%1,\"%2\",\"%3\",\"%4\",\"%5\"").arg(f[1], f[2], text(tod), text(session), f[5]).toLatin1();
  }
  return lines;
}

// Every car of the first replay has the same laps, best lap, stops and stints in the second.
void ExpectSameCars(const RunCount& once, const RunCount& again) {
  for (const auto& [number, car] : once) {
    const CarCount& got = again.at(number);
    const std::string n = "car " + number.toStdString();
    EXPECT_EQ(got.laps, car.laps) << n;
    EXPECT_EQ(got.bestTime, car.bestTime) << n;
    EXPECT_EQ(got.bestLap, car.bestLap) << n;
    EXPECT_EQ(got.stops, car.stops) << n;
    EXPECT_EQ(got.stints, car.stints) << n;
  }
}

}  // namespace

// A whole day at one circuit: every run is a session of its own, with the cars, laps and best laps
// of its own records, however often the timing system was reset ($I) within a run.
TEST(ClubCapture, EveryRunOfADayIsASessionOfItsOwn) {
  const QByteArray log = Capture("2025_RoadAmerica_day_cut.txt");
  const std::vector<RunCount> want = CountRuns(log);
  ASSERT_EQ(want.size(), 11u);
  const Replayed got = Replay(log);
  // Each reset without a date is told once in the error log as a reset, and nothing else is but the
  // bursts of records of the past sent again.
  EXPECT_EQ(got.stats.ErrorLogEntries - got.stats.PastSentAgainEntries, log.count("$I, \"00:00:00\", \"0/0/0000\""));
  ASSERT_EQ(got.sessions.size(), want.size());
  // The practice, qualifying and race runs have laps; the track days between them send none.
  const auto timed = [](const RunCount& run) {
    return std::any_of(run.begin(), run.end(), [](const auto& car) { return car.second.laps > 0; });
  };
  EXPECT_EQ(std::count_if(want.begin(), want.end(), timed), 6);
  for (size_t i = 0; i < want.size(); ++i) ExpectRunMatches(want[i], got.sessions[i], "run " + std::to_string(i + 1));
}

// The 8-hour race with its reset, and the same capture cut and spliced as real feeds come: each ends
// with the laps and best laps of the capture's records, and with the stops and stints of the race as
// it was sent once.
TEST(ClubCapture, SplicedFeedsEndAsTheCaptureSays) {
  const QByteArray log = Capture("2025_8hour_reset.txt");
  const QList<QByteArray> lines = LogLines(log);
  const std::vector<RunCount> want = CountRuns(log);
  ASSERT_EQ(want.size(), 1u);
  const Replayed once = Replay(log);
  ASSERT_EQ(once.sessions.size(), 1u);
  ExpectRunMatches(want[0], once.sessions[0], "as captured");

  // Where the race is under way: the first lap records.
  const QRegularExpression lapOne(QStringLiteral("^\\$G,\\d+,\"\\w+\",1,"));
  qsizetype firstLap = 0;
  while (firstLap < lines.size() && !lapOne.match(QString::fromLatin1(lines[firstLap])).hasMatch()) ++firstLap;
  ASSERT_LT(firstLap, lines.size());
  const qsizetype middle = firstLap + (lines.size() - firstLap) / 2;

  struct Splice {
    const char* what;
    QList<QByteArray> lines;
  };
  std::vector<Splice> splices;
  // A reconnect's burst of stale records ahead of the live ones: the last record of each of three
  // cars from the capture's end, sent at its start.
  {
    QList<QByteArray> stale;
    std::map<QString, QByteArray> last;
    for (const QByteArray& line : lines)
      if (line.startsWith("$G,") && !Fields(line)[3].isEmpty()) last[Fields(line)[2]] = line;
    for (const char* car : {"2", "70", "66"}) {
      QByteArray record = last[QLatin1String(car)];
      // Leading, many laps on, at a later hour: a burst from another session of the same run.
      QStringList f = Fields(record);
      stale << QStringLiteral("$G,1,\"%1\",%2,\"07:42:48.000\"").arg(f[2]).arg(f[3].toInt() + 230).toLatin1();
    }
    // After the reset, as the live records of lap 1 are sent again.
    qsizetype lastRun = lines.size() - 1;
    while (lastRun > 0 && !lines[lastRun].startsWith("$B,")) --lastRun;
    qsizetype at = lastRun;
    while (at < lines.size() && !lapOne.match(QString::fromLatin1(lines[at])).hasMatch()) ++at;
    QList<QByteArray> spliced = lines;
    for (qsizetype i = 0; i < stale.size(); ++i) spliced.insert(at + i, stale[i]);
    splices.push_back({"stale burst", spliced});
  }
  splices.push_back({"clock 120 s back", ClockSetBack(lines, middle, 120)});
  splices.push_back({"clock 600 s back", ClockSetBack(lines, middle, 600)});
  // The server starts its log over under the same run: the whole capture once more.
  splices.push_back({"log started over", lines + lines});

  for (const Splice& splice : splices) {
    const Replayed got = Replay(JoinLines(splice.lines));
    ASSERT_EQ(got.sessions.size(), 1u) << splice.what;
    ExpectRunMatches(want[0], got.sessions[0], splice.what);
    for (const auto& [number, car] : once.sessions[0]) {
      const CarCount& again = got.sessions[0].at(number);
      EXPECT_EQ(again.stops, car.stops) << splice.what << " car " << number.toStdString();
      EXPECT_EQ(again.stints, car.stints) << splice.what << " car " << number.toStdString();
    }
  }
}

// A session followed by the next one in the same connection: the timing system initialises ($I),
// then sends the next run's record (here a new run number in place of the capture's 95) and its
// entries. The session that ended keeps its cars, classes, laps and best laps; the next has its own.
TEST(ClubCapture, ANewRunIsASessionOfItsOwnAndTheOneThatEndedKeepsItsOwn) {
  QByteArray log = Capture("2009_Sebring_ALMS_Session_4.txt");
  log.replace("$B,95,", "$B,33,");
  const std::vector<RunCount> want = CountRuns(log);
  ASSERT_EQ(want.size(), 2u);
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  RunCount ended;
  QStringList endedClasses;
  f.decoder.BeforeNewRun = [&] {
    ended = SessionCount();
    for (int32_t c = 1; c < CurrentSession().ClassLeaders.Length(); ++c)
      endedClasses << CurrentSession().ClassLeaders[c].ClassName;
  };
  ReplayRawLog(log, f.decoder, drain);
  EXPECT_EQ(endedClasses, QStringList({"LMGT2", "LMP2", "LMP1"}));
  ExpectRunMatches(want[0], ended, "the session that ended");
  EXPECT_EQ(ended.at(QStringLiteral("21")).bestTime, 123242) << "2:03.242 on lap 12";
  ExpectRunMatches(want[1], SessionCount(), "the next session");
  EXPECT_EQ(f.Car(QStringLiteral("21")).ClassName, "L1");
  EXPECT_EQ(f.Car(QStringLiteral("21")).Laps, 0);
  EXPECT_EQ(f.Car(QStringLiteral("22")).ClassName, "L3");
}

// The whole Sebring capture as the timing system sent it: run 32 ends under the chequered flag, run 95
// is sent again with the same entries, then the timing system resets ($I) and sends run 95 with the
// next group's classes and entries. The test session is saved as it ended, the next one holds the
// next group alone.
TEST(ClubCapture, TheWholeSebringCaptureGivesTwoSessions) {
  const QByteArray whole = Capture("2009_Sebring_ALMS_Session_4.txt");
  const QList<QByteArray> lines = LogLines(whole);
  const qsizetype reset = lines.indexOf(QByteArray("$I,\"10:03:08\",\"27 Jan 09\""));
  ASSERT_GT(reset, 16000);
  // Each part read alone: run 32 up to the reset, the next group after it.
  const std::vector<RunCount> testSession = CountRuns(JoinLines(lines.mid(0, reset)));
  const std::vector<RunCount> nextGroup = CountRuns(JoinLines(lines.mid(reset)));
  ASSERT_EQ(testSession.size(), 1u);
  ASSERT_EQ(nextGroup.size(), 1u);
  ASSERT_EQ(testSession[0].size(), 11u);
  // The next group's entries, and the class each car is entered in, as its $A records give them.
  std::map<QString, int32_t> nextEntries;
  for (const QByteArray& line : lines.mid(reset))
    if (line.startsWith("$A,")) nextEntries[Fields(line)[1]] = Fields(line)[7].toInt();
  ASSERT_EQ(nextEntries.size(), 15u);

  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  std::vector<RunCount> ended;
  std::map<QString, QString> endedClasses;
  f.decoder.BeforeNewRun = [&] {
    ended.push_back(SessionCount());
    for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) endedClasses[car.RegNr] = car.ClassName;
  };
  ReplayRawLog(whole, f.decoder, drain);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].size(), 11u);
  ExpectRunMatches(testSession[0], ended[0], "the test session");
  // Written by hand from the capture's last $H records of run 32.
  EXPECT_EQ(ended[0].at(QStringLiteral("21")).bestTime, 123242) << "2:03.242 on lap 12";
  EXPECT_EQ(ended[0].at(QStringLiteral("9")).bestTime, 107925) << "1:47.925 on lap 11";
  EXPECT_EQ(ended[0].at(QStringLiteral("40")).laps, 47);
  const std::map<QString, QString> classes = {{"21", "LMGT2"}, {"40", "LMGT2"}, {"15", "LMP2"},
                                              {"66", "LMP1"},  {"9", "LMP1"},   {"28", "LMGT2"}};
  for (const auto& [number, name] : classes) EXPECT_EQ(endedClasses[number], name) << number.toStdString();

  ExpectRunMatches(nextGroup[0], SessionCount(), "the next group");
  std::map<QString, int32_t> entered;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    entered[car.RegNr] = car.ClassNr;
    EXPECT_EQ(car.ClassName, car.ClassNr == 1 ? QStringLiteral("L1") : QStringLiteral("L3")) << car.RegNr.toStdString();
    EXPECT_EQ(car.PitStops, 0) << car.RegNr.toStdString();
  }
  EXPECT_EQ(entered, nextEntries);
  EXPECT_EQ(f.Car(QStringLiteral("21")).Driver, "Charlie Shears");
  EXPECT_EQ(f.Car(QStringLiteral("9")).Driver, "Jarrett Boon");
  EXPECT_EQ(f.Car(QStringLiteral("9")).Laps, 0);
  EXPECT_FALSE(IsSetTime(f.Car(QStringLiteral("9")).FastTime));
}

// A feed followed live whose server sends its log again from the start after a reconnect, cut off
// part way (the program's input reconnects as soon as the server hung up): the session ends as the
// log sent once leaves it, its best laps and stops too.
TEST(ClubCapture, ALogSentAgainInPartChangesNothing) {
  QList<QByteArray> lines = LogLines(Capture("2009_Sebring_ALMS_Session_4.txt")).mid(0, 16146);
  for (QByteArray& line : lines)
    if (line.startsWith("$B,32,")) line = "$B,32,\"Race 1\"";
  const Replayed once = Replay(JoinLines(lines));
  const Replayed again = Replay(JoinLines(lines + lines.mid(0, 9000)));
  ASSERT_EQ(again.sessions.size(), 1u);
  ExpectSameCars(once.sessions[0], again.sessions[0]);
}

// A reconnect after the test session's finish: the server sends its log again from the start, and
// the connection is cut before the run record. The cars' last laps came as standings alone ($G
// without a passing, car 28's lap 28): the re-sent early laps are still known as the past and
// take no lap away, nor a stop or a stint. The standings of before the first lap ("no time") and
// the "no time" best laps sent with them leave the best laps alone (car 45's 2:01.866 of lap 21).
TEST(ClubCapture, TheStartSentAgainAfterTheFinishChangesNothing) {
  const QList<QByteArray> lines = LogLines(Capture("2009_Sebring_ALMS_Session_4_run32.txt"));
  const Replayed once = Replay(JoinLines(lines));
  const Replayed again = Replay(JoinLines(lines + lines.mid(0, 1500)));
  ASSERT_EQ(again.sessions.size(), 1u);
  EXPECT_EQ(once.sessions[0].at(QStringLiteral("28")).laps, 28);
  EXPECT_EQ(once.sessions[0].at(QStringLiteral("45")).bestTime, 121866);
  ExpectSameCars(once.sessions[0], again.sessions[0]);
}

// After the chequered flag the timing system resets ($I) and sends records under the finished run's
// name. Sent again with the finished field (its entries, its final standings, under its own run
// number or 95), they are the past: the classification stays. The next group (other cars, laps
// from nothing) or another name is the next session, which keeps the entries sent between the
// reset and its run record, classes and all.
TEST(ClubCapture, TheFinishSentAgainStaysAndTheNextGroupIsASessionOfItsOwn) {
  const QList<QByteArray> race = {
      "$I,\"08:55:00\",\"1 Mar 25\"",
      "$A,\"60\",\"60\",101,\"Stratus 60\",\"\",\"\",1",
      "$A,\"70\",\"70\",102,\"Round 3 Racing\",\"\",\"\",2",
      "$A,\"58\",\"58\",103,\"Stratus 58\",\"\",\"\",1",
      "$B,36,\"Barber - Saturday - 8 Hour\"",
      "$C,1,\"GTU\"",
      "$C,2,\"GTO\"",
      "$F,9999,\"00:01:00\",\"16:58:00\",\"07:58:00\",\"Green \"",
      "$G,1,\"60\",249,\"07:58:24.950\"",
      "$G,2,\"58\",248,\"07:58:24.997\"",
      "$G,3,\"70\",246,\"07:58:43.202\"",
      "$H,1,\"70\",120,\"00:01:40.120\"",
      "$F,9999,\"00:00:00\",\"16:58:30\",\"07:58:30\",\"Finish\"",
      "$F,9999,\"00:00:00\",\"16:58:31\",\"07:58:31\",\"Finish\"",
  };
  const QList<QByteArray> entries = {
      "$I, \"00:00:00\", \"0/0/0000\"",
      "$A,\"60\",\"60\",101,\"Stratus 60\",\"\",\"\",1",
      "$A,\"70\",\"70\",102,\"Round 3 Racing\",\"\",\"\",2",
      "$A,\"58\",\"58\",103,\"Stratus 58\",\"\",\"\",1",
      "$COMP,\"70\",\"70\",2,\"Round 3 Racing\",\"\",\"\",\"Trim-Tex\"",
  };
  const QList<QByteArray> standings = {
      "$C,1,\"GTU\"",
      "$C,2,\"GTO\"",
      "$G,3,\"70\",246,\"07:58:43.202\"",
      "$G,1,\"60\",249,\"07:58:24.950\"",
      "$G,2,\"58\",248,\"07:58:24.997\"",
      "$F,9999,\"00:00:00\",\"17:03:21\",\"08:03:21\",\"Finish\"",
  };
  const QList<QByteArray> nextGroup = {
      "$F,9999,\"00:00:00\",\"17:03:08\",\"00:59:59\",\"      \"",
      "$B,95,\"Barber - Saturday - 8 Hour\"",
      "$E,\"TRACKNAME\",\"Barber Motorsports Park\"",
      "$C,1,\"L1\"",
      "$A,\"00\",\"00\",201,\"Owen\",\"Kratz\",\"\",1",
      "$A,\"60\",\"60\",202,\"Gary\",\"Gibson\",\"\",1",
      "$G,1,\"00\",,\"00:59:59.999\"",
      "$G,2,\"60\",,\"00:59:59.999\"",
  };
  const QList<QByteArray> otherEntries = {
      "$I, \"00:00:00\", \"0/0/0000\"",
      "$A,\"00\",\"00\",201,\"Owen\",\"Kratz\",\"\",1",
      "$COMP,\"00\",\"00\",1,\"Owen\",\"Kratz\",\"\",\"Ferrari of Houston\"",
      "$A,\"60\",\"60\",202,\"Gary\",\"Gibson\",\"\",2",
  };
  const QList<QByteArray> otherStandings = {
      "$C,1,\"L1\"",
      "$C,2,\"L3\"",
      "$G,1,\"00\",,\"00:59:59.999\"",
      "$G,2,\"60\",,\"00:59:59.999\"",
  };
  struct Case {
    const char* what;
    QList<QByteArray> after;
    bool newSession;
    // number/class/laps of each car of the session followed at the end
    QStringList cars;
  };
  const QStringList finished = {"60/GTU/249", "58/GTU/248", "70/GTO/246"};
  const Case cases[] = {
      {"the finish sent again under the run's number",
       entries + QList<QByteArray>{"$B,36,\"Barber - Saturday - 8 Hour\""} + standings, false, finished},
      {"the finish sent again under 95",
       entries + QList<QByteArray>{"$B,95,\"Barber - Saturday - 8 Hour\""} + standings, false, finished},
      {"reset twice, then the finish again under 95",
       entries + QList<QByteArray>{"$B,36,\"Barber - Saturday - 8 Hour\""} + standings + entries +
           QList<QByteArray>{"$B,95,\"Barber - Saturday - 8 Hour\""} + standings,
       false, finished},
      {"the next group under the same name and 95",
       QList<QByteArray>{"$I, \"00:00:00\", \"0/0/0000\""} + nextGroup,
       true,
       {"00/L1/0", "60/L1/0"}},
      {"the next group's entries before its run record under the same name",
       otherEntries + QList<QByteArray>{"$B,95,\"Barber - Saturday - 8 Hour\""} + otherStandings,
       true,
       {"00/L1/0", "60/L3/0"}},
      {"another name under 95",
       otherEntries + QList<QByteArray>{"$B,95,\"Test Session 5\""} + otherStandings,
       true,
       {"00/L1/0", "60/L3/0"}},
      {"the next group's own number",
       otherEntries + QList<QByteArray>{"$B,37,\"Barber - Sunday\""} + otherStandings,
       true,
       {"00/L1/0", "60/L3/0"}},
  };
  for (const Case& c : cases) {
    rmontest::DecoderFixture f;
    CurrentSettings().DatabaseEnabled = false;
    InputDrain drain(f.decoder);
    QStringList ended;
    f.decoder.BeforeNewRun = [&ended] {
      for (int32_t k = 1; k < CurrentSession().RankOrder.Length(); ++k) {
        const int32_t index = CurrentSession().RankOrder[k].CompetitorIndex;
        if (!CurrentSession().LiveCompetitors.InRange(index)) continue;
        const TCompetitorInfo& car = CurrentSession().LiveCompetitors[index];
        ended << car.RegNr + u'/' + car.ClassName + u'/' + QString::number(car.Laps);
      }
    };
    ReplayRawLog(JoinLines(race + c.after), f.decoder, drain);
    EXPECT_EQ(ended, c.newSession ? finished : QStringList()) << c.what;
    QStringList cars;
    for (const QString& entry : c.cars) {
      const QString number = entry.section(u'/', 0, 0);
      const int32_t index = GetCompetitorIndex(CurrentSession(), number, -1, false);
      if (index < 0) {
        cars << number + QStringLiteral(" missing");
        continue;
      }
      const TCompetitorInfo& car = CurrentSession().LiveCompetitors[index];
      cars << car.RegNr + u'/' + car.ClassName + u'/' + QString::number(car.Laps);
    }
    EXPECT_EQ(cars, c.cars) << c.what;
    EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), c.cars.size()) << c.what;
    if (!c.newSession) {
      EXPECT_EQ(f.Car(QStringLiteral("70")).FastTime, 100120) << c.what;
      EXPECT_EQ(CurrentSession().LiveSessionInfo.FeedRunNr > 0, true) << c.what;
    } else {
      EXPECT_EQ(CurrentSession().LiveSessionInfo.EventName.isEmpty(), false) << c.what;
    }
  }
}
