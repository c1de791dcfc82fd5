// The replay hands over lines that already end in CR LF as whole stretches of the log and the others
// one by one: however a log ends its lines, the drain must get the same records.

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RmonTestSupport.h"
#include "feeds/SessionHost.h"
#include "model/DisplayOptions.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/FeedClock.h"
#include "model/LapPositionLists.h"
#include "model/Lookups.h"
#include "platform/Errors.h"
#include "platform/Sqlite.h"
#include "platform/Zip.h"
#include "store/CsvImport.h"
#include "store/SessionDatabase.h"

namespace {

struct Replayed {
  LogReplayStats stats;
  std::string summary;
};

// A replay without a database: `play` feeds the log to the decoder through the drain.
template <typename Play>
Replayed ReplayWith(Play play) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  Replayed r;
  r.stats = play(f.decoder, drain);
  r.summary = SessionSummaryCsv(CurrentSession()).toStdString();
  return r;
}

Replayed Replay(const QByteArray& log) {
  return ReplayWith([&log](TRMON& decoder, InputDrain& drain) { return ReplayRawLog(log, decoder, drain); });
}

}  // namespace

TEST(LogReplay, LineEndsMarkersAndBlankLinesGiveTheSameSession) {
  const QByteArray capture = testsupport::ReadFile(testsupport::DataFile("../golden/sebring-2009/input.log"));
  QList<QByteArray> lines = capture.split('\n');
  for (QByteArray& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  ASSERT_GT(lines.size(), 3 * kReplayLinesPerDrain);

  QByteArray crlf, lf, mixed;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    crlf += lines[i] + "\r\n";
    lf += lines[i] + '\n';
    // Mixed line ends, with the program's markers and blank lines between stretches.
    if (i % 97 == 5) mixed += "*** marker\r\n";
    if (i % 89 == 7) mixed += "\r\n\n";
    mixed += lines[i];
    mixed += i % 3 == 0 ? "\n" : "\r\n";
  }
  // The capture ends inside a record: a line without its end is none, told in the error log.
  mixed += "$COMP,\"15\",\"15\",1,\"MS2";

  const Replayed want = Replay(crlf);
  EXPECT_EQ(want.stats.Lines, lines.size());
  EXPECT_GT(want.stats.Packets, 0);
  for (const QByteArray* log : {&lf, &mixed}) {
    const Replayed got = Replay(*log);
    EXPECT_EQ(got.stats.Lines, want.stats.Lines);
    EXPECT_EQ(got.stats.Packets, want.stats.Packets);
    EXPECT_EQ(got.stats.ErrorLogEntries, want.stats.ErrorLogEntries + (log == &mixed ? 1 : 0));
    EXPECT_EQ(got.summary, want.summary);
  }
  EXPECT_GT(Replay(mixed).stats.MarkerLines, 0);
}

namespace {

Replayed ReplayFile(const QString& fileName) {
  return ReplayWith(
      [&fileName](TRMON& decoder, InputDrain& drain) { return ReplayRawLogFile(fileName, decoder, drain); });
}

// Hands out a few bytes per read, so that lines and CR LF pairs are cut at every place.
class TrickleDevice : public QIODevice {
 public:
  explicit TrickleDevice(const QByteArray& bytes) : bytes_(bytes) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  bool atEnd() const override { return at_ >= bytes_.size(); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 n = std::min<qint64>({maxSize, 997, bytes_.size() - at_});
    std::memcpy(data, bytes_.constData() + at_, size_t(n));
    at_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray bytes_;
  qint64 at_ = 0;
};

QByteArray Gzip(const QByteArray& bytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  QByteArray out(int(deflateBound(&z, uLong(bytes.size()))) + 64, Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(qsizetype(z.total_out));
  deflateEnd(&z);
  return out;
}

void Put(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

// The headless tool and the window open a log the same way: a gzip file (of two members, as
// appended logs give) and a zipped log replay as the plain log does, read a piece at a time; a
// damaged or empty archive is refused with its reason.
TEST(LogReplay, ArchivesAndPiecesReplayAsThePlainLog) {
  const QByteArray capture = testsupport::ReadFile(testsupport::DataFile("../golden/sebring-2009/input.log"));
  const Replayed want = Replay(capture);
  ASSERT_GT(want.stats.Packets, 0);

  {
    rmontest::DecoderFixture f;
    CurrentSettings().DatabaseEnabled = false;
    InputDrain drain(f.decoder);
    TrickleDevice device(capture);
    const LogReplayStats stats = ReplayRawLogDevice(device, QStringLiteral("trickle"), f.decoder, drain);
    EXPECT_EQ(stats.Lines, want.stats.Lines);
    EXPECT_EQ(SessionSummaryCsv(CurrentSession()).toStdString(), want.summary);
  }

  QTemporaryDir dir;
  const QString folder = dir.path() + u'/';
  const qsizetype half = capture.size() / 2;
  Put(folder + "race.log.gz", Gzip(capture.left(half)) + Gzip(capture.mid(half)));
  QDir().mkpath(folder + "inner");
  Put(folder + "inner/race.log", capture);
  CreateZip(folder + "race.zip", {folder + "inner/race.log"});
  for (const char* name : {"inner/race.log", "race.log.gz", "race.zip"}) {
    SCOPED_TRACE(name);
    const Replayed got = ReplayFile(folder + QLatin1String(name));
    EXPECT_EQ(got.stats.Lines, want.stats.Lines);
    EXPECT_EQ(got.summary, want.summary);
  }

  const QByteArray gz = Gzip(capture);
  QByteArray flipped = gz;
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
  Put(folder + "cut.log.gz", gz.left(gz.size() / 2));
  Put(folder + "flipped.log.gz", flipped);
  Put(folder + "junk.zip", QByteArray("PK\x03\x04") + QByteArray(300, 'x'));
  Put(folder + "inner/readme.md", "no log here");
  CreateZip(folder + "nolog.zip", {folder + "inner/readme.md"});
  struct Case {
    const char* name;
    const char* why;
  };
  const Case cases[] = {{"cut.log.gz", "the gzip data ends early"},
                        {"flipped.log.gz", "the gzip data is damaged"},
                        {"junk.zip", "the archive is damaged or no ZIP archive"},
                        {"nolog.zip", "the archive holds no .log or .txt file"},
                        {"missing.log", "missing.log"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReplayFile(folder + QLatin1String(c.name));
      ADD_FAILURE() << "replayed";
    } catch (const EInOutError& e) {
      EXPECT_TRUE(e.Message().contains(QLatin1String(c.why))) << e.Message().toStdString();
    }
  }
}

// The rows follow the model and never change it: a capture replayed with a session database and
// without one gives the same cars, statuses, stints and class places. A row writer once gave a car
// its track status, so a car's first passing started its run only when rows were written.
TEST(LogReplay, TheSessionIsTheSameWithOrWithoutADatabase) {
  const auto replay = [](const QString& capture, bool database) {
    rmontest::DecoderFixture f;
    if (database) f.OpenDatabase();
    CurrentSettings().DatabaseEnabled = database;
    InputDrain drain(f.decoder);
    ReplayRawLogFile(testsupport::DataFile(capture), f.decoder, drain);
    std::string seen = SessionSummaryCsv(CurrentSession()).toStdString();
    for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors)
      seen += (car.RegNr + u' ' + car.TrackStatus + u' ' + QString::number(car.ClassRank) + u'\n').toStdString();
    return seen;
  };
  for (const char* capture : {"rmon/2025_8hour_reset.txt", "rmon/2025_RoadAmerica_day_cut.txt",
                              "rmon/2009_Sebring_ALMS_Session_4_run32.txt"}) {
    const std::string with = replay(QString::fromLatin1(capture), true);
    EXPECT_EQ(replay(QString::fromLatin1(capture), false), with) << capture;
  }
}

// The window's Play reads a log line by line through the same feeder the headless tool drains in
// bursts: capture-time lines ("##") go on as the feed's lines, markers and blank lines are skipped,
// a burst ends at its size and after a new run's line, the end is known whatever blank lines and
// markers are left, and lines taken back come again first, then the log where it was.
TEST(LogReplay, TheFeederHandsTheSameLinesOneByOneAndInBursts) {
  const QByteArray log =
      "##2025-06-14 18:00:00.125\n$F,9999,\"00:10:00\",\"18:00:00\",\"00:00:00\",\"Green \"\r\n"
      "*** marker\r\n\r\n$A,\"7\",\"7\",1,\"Ann\",\"\",\"\",1\r"
      "$B,12,\"Race\"\r\n##2025-06-14 18:00:01.000\n$G,1,\"7\",1,\"00:01:30.000\"\n\n*** end\r\n";
  const QList<QByteArray> want = {"##2025-06-14 18:00:00.125",
                                  "$F,9999,\"00:10:00\",\"18:00:00\",\"00:00:00\",\"Green \"",
                                  "$A,\"7\",\"7\",1,\"Ann\",\"\",\"\",1",
                                  "$B,12,\"Race\"",
                                  "##2025-06-14 18:00:01.000",
                                  "$G,1,\"7\",1,\"00:01:30.000\""};
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);

  QBuffer device;
  device.setData(log);
  device.open(QIODevice::ReadOnly);
  LogFeeder feeder(f.decoder, drain);
  feeder.Open(device, QStringLiteral("log"));
  QList<QByteArray> read;
  QByteArray line;
  while (!feeder.AtEnd() && feeder.NextLine(line)) {
    read << line.chopped(2);
    EXPECT_TRUE(line.endsWith("\r\n"));
    EXPECT_FALSE(feeder.LastLineTakenBack());
    if (read.size() == 3) {
      // The third line and one before it go back: they come again, then the fourth.
      feeder.TakeBack(want[1] + "\r\n" + want[2] + "\r\n");
      ASSERT_TRUE(feeder.NextLine(line));
      EXPECT_EQ(line, want[1] + "\r\n");
      EXPECT_TRUE(feeder.LastLineTakenBack());
      ASSERT_TRUE(feeder.NextLine(line));
      EXPECT_EQ(line, want[2] + "\r\n");
    }
  }
  EXPECT_EQ(read, want);
  EXPECT_TRUE(feeder.AtEnd());
  EXPECT_EQ(feeder.Stats().Lines, want.size());
  EXPECT_EQ(feeder.Stats().MarkerLines, 2);

  // In bursts: the first ends with the new run's line.
  device.seek(0);
  LogFeeder bursts(f.decoder, drain);
  bursts.Open(device, QStringLiteral("log"));
  EXPECT_EQ(bursts.FeedBurst(), 4);
  EXPECT_EQ(bursts.FeedBurst(), 2);
  EXPECT_EQ(bursts.FeedBurst(), 0);
  EXPECT_TRUE(LogFeeder::EndsBurst("$G,1", kReplayLinesPerDrain));
  EXPECT_FALSE(LogFeeder::EndsBurst("##2025-06-14 18:00:00.125", kReplayLinesPerDrain - 1));
  // A run record anywhere in the line ends it, as one run on from another record; a "$" at its
  // end or before another letter does not.
  EXPECT_TRUE(LogFeeder::EndsBurst("$J,\"40\",\"00:01:50.100\"$B,12,\"Race\"", 1));
  EXPECT_FALSE(LogFeeder::EndsBurst("$G,1,\"7\",1,\"00:01:30.000\"$", 1));
  EXPECT_FALSE(LogFeeder::EndsBurst("$G,1,\"$b\"", 1));
}

// The window and the headless tool follow a session through one host: a log played to its end
// runs on the log's own clock, which the host gives back to the computer when told and as it goes.
TEST(SessionHost, AReplayRunsOnTheLogsClockUntilTheHostLetsItGo) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  const QString path = DataFolder + QStringLiteral("race.log");
  Put(path,
      "##2025-06-14 14:57:59.900\n$F,9999,\"00:10:00\",\"14:58:00\",\"00:00:00\",\"Green \"\r\n"
      "$L,\"9\",\"T1\",\"SFT\",\"06/14/2025\",\"14:58:00.244\",1,\"GTP\"\r\n");
  {
    SessionHost host(CurrentSession());
    host.StartDecoder();
    host.Follower().Join();
    EXPECT_EQ(host.ReplayToEnd(path).Lines, 3);
    EXPECT_TRUE(FeedClockFollowsLog());
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", FeedNow()), QStringLiteral("2025-06-14 14:58:00.244"));
    host.StopReplayClock();
    EXPECT_FALSE(FeedClockFollowsLog());
    host.ReplayToEnd(path);
    EXPECT_TRUE(FeedClockFollowsLog());
    host.Decoder().ReleaseFilters();
  }
  EXPECT_FALSE(FeedClockFollowsLog()) << "the host lets the clock go as it goes";
}

// The window and the headless tool start their session one way: the host's, as a new session
// starts (no flag, waiting to begin, its colour scale), keeping a time scale already chosen.
TEST(SessionHost, StartsItsSessionAsANewSessionStarts) {
  rmontest::DecoderFixture f;
  TSessionInfo& info = CurrentSession().LiveSessionInfo;
  info = TSessionInfo{};
  info.TimeScale = 10;
  info.RunName = QStringLiteral("Race");
  SessionHost host(CurrentSession());
  EXPECT_EQ(info.FlagStatus, QStringLiteral("U"));
  EXPECT_EQ(info.LastFlagStatus, QStringLiteral("U"));
  EXPECT_EQ(info.SessionStatus, QStringLiteral("Waiting to Begin"));
  EXPECT_EQ(info.RunType, QStringLiteral("R"));
  EXPECT_EQ(info.Series, QStringLiteral("Series"));
  EXPECT_EQ(info.LapLeaderCount, 1);
  EXPECT_EQ(info.FirstCarToTakeChecker, -1);
  EXPECT_EQ(info.TimeScale, 10);
  // The colour scale of differences, which headless's grids colour by as the window's do.
  const ArrayOfHeatMap& heat = CurrentSession().HeatMap;
  ASSERT_EQ(heat.Length(), 14);
  EXPECT_EQ(heat[0].Threshold, -100);
  EXPECT_EQ(heat[0].Color, 0x0000FF);
  EXPECT_EQ(heat[7].Threshold, 0);
  EXPECT_EQ(heat[7].Color, 0x98FB98);
  EXPECT_EQ(heat[13].Color, 0x006400);
}

// The options have one home that the host, the decoder and the drain read where they use them, with
// no window's timer and no call after a change: marks changed between two drains act in the next
// one in the decoder (a flag from cold clears the totals), in the drain (the qualifying order) and
// in the session record (Metric); the team car named before it came is found once it comes.
TEST(SessionHost, AnOptionChangedBetweenDrainsActsInTheDecoderTheDrainAndTheRecord) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed" : "kept");
    rmontest::DecoderFixture f;
    CurrentSettings().DatabaseEnabled = false;
    DisplayOptions& options = CurrentSettings().MainOptions;
    options.Reset();
    options.SetTeamCars(QStringLiteral("12, 7"));
    SessionHost host(CurrentSession());
    host.StartDecoder();
    const auto play = [&host](const QByteArray& log) { ReplayRawLog(log, host.Decoder(), host.Drain()); };
    play(
        "$A,\"7\",\"7\",1,\"Ann\",\"\",\"\",1\r\n$A,\"8\",\"8\",2,\"Bo\",\"\",\"\",1\r\n"
        "$F,9999,\"00:00:00\",\"08:00:10\",\"00:00:10\",\"Green \"\r\n"
        "$F,9999,\"00:00:00\",\"08:01:10\",\"00:01:10\",\"Finish\"\r\n"
        "$F,9999,\"00:00:00\",\"08:01:20\",\"00:01:20\",\"NONE\"\r\n");
    Session& session = CurrentSession();
    EXPECT_EQ(session.TeamCarIndex, -1) << "car 12 has not come";
    ASSERT_EQ(session.LiveSessionInfo.FlagStatus, "C");
    const int32_t a = GetCompetitorIndex(session, "7", -1, false), b = GetCompetitorIndex(session, "8", -1, false);
    session.LiveCompetitors[a].QualifyingPosition = 2;
    session.LiveCompetitors[b].QualifyingPosition = 1;
    session.RankOrder = TArrayOfScoreboard{{}, {a, 0}, {b, 0}};
    session.BestLapOrder.SetLength(0);
    if (changed) {
      options.ResetFlagTimes = true;
      options.SortByQRank = true;
      options.Metric = true;
    }
    play(
        "$A,\"12\",\"12\",3,\"Bea\",\"\",\"\",1\r\n$D,\"Tx1\",\"1\",1,0,\"\",\"\",0,\"\",0,\"\"\r\n"
        "$F,9999,\"00:00:00\",\"08:01:30\",\"00:01:30\",\"Green \"\r\n");
    EXPECT_EQ(session.LiveSessionInfo.GreenTime == 0, changed) << "the decoder's Reset Flag Times";
    EXPECT_EQ(session.BestLapOrder.Length() == 3 && session.BestLapOrder[1].CompetitorIndex == b, changed)
        << "the drain's Sort by QRank";
    EXPECT_EQ(session.LiveSessionInfo.Metric, changed) << "the record's Metric";
    // The drain that brought car 12 began before it came: the next one finds it.
    play("$A,\"9\",\"9\",4,\"Cy\",\"\",\"\",1\r\n");
    ASSERT_TRUE(session.LiveCompetitors.InRange(session.TeamCarIndex));
    EXPECT_EQ(session.LiveCompetitors[session.TeamCarIndex].Number, QStringLiteral("12"));
    EXPECT_EQ(session.TeamCarInfo.Number, QStringLiteral("12"));
    host.Decoder().ReleaseFilters();
  }
}

// A session CSV comes in through the host in both programs: its Apply restores the team car the
// options name, whichever program imports it.
TEST(SessionHost, ACsvImportRestoresTheTeamCarTheOptionsName) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  CurrentSettings().MainOptions.SetTeamCars(QStringLiteral("10, 7"));
  SessionHost host(CurrentSession());
  CsvImporter& import = host.StartCsvImport();
  ASSERT_TRUE(import.ProcessUnicode(testsupport::DataFile(QStringLiteral("csv/round-trip.csv"))));
  import.ApplyImport();
  ASSERT_TRUE(CurrentSession().LiveCompetitors.InRange(CurrentSession().TeamCarIndex));
  EXPECT_EQ(CurrentSession().LiveCompetitors[CurrentSession().TeamCarIndex].Number, QStringLiteral("10"));
  EXPECT_EQ(CurrentSession().TeamCarInfo.Number, QStringLiteral("10"));
  EXPECT_EQ(CurrentSession().TeamCarInfo.Laps, 3);
}

// Play Until without a window: the host's replay ends at the line that reaches the stop point, as the
// window's paced Play pauses there, and says so as the window does; the rest of the log is unread.
TEST(SessionHost, AReplayEndsAtTheLineThatReachesItsStopPoint) {
  const char* const log =
      "$B,3,\"Practice 1\"\r\n$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1\r\n"
      "$F,9999,\"00:00:00\",\"14:00:00\",\"00:00:10\",\"Green \"\r\n$A,\"8\",\"8\",1,\"Bo\",\"Ek\",\"\",1\r\n"
      "$F,9999,\"00:00:00\",\"14:00:01\",\"00:00:11\",\"Yellow\"\r\n$A,\"9\",\"9\",1,\"Cy\",\"Po\",\"\",1\r\n"
      "$F,9999,\"00:00:00\",\"14:00:02\",\"00:00:12\",\"Yellow\"\r\n$A,\"10\",\"10\",1,\"Di\",\"Ru\",\"\",1\r\n";
  const struct {
    const char* until;
    const char* message;  // the start of the one message; empty: none, the log played to its end
    const char* lastCar;  // the last car decoded
  } cases[] = {
      {"Y", "Replay paused at Flag=Y. ", "8"},
      {"0:00:11", "Replay paused at 0:00:11. ", "8"},
      {"TOD=14:00:02", "Replay paused at 14:00:02. ", "9"},
      {"R", "", "10"},
      {"", "", "10"},
  };
  for (const auto& c : cases) {
    rmontest::DecoderFixture f;
    const QString path = DataFolder + QStringLiteral("run.log");
    Put(path, log);
    SessionHost host(CurrentSession());
    host.StartDecoder();
    // After the filters, which set both.
    CurrentSettings().DatabaseEnabled = false;
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    if (*c.until) SetStopPointFromText(host.ReplayStops(), QString::fromLatin1(c.until));
    QStringList messages{QStringLiteral("left from before")};
    host.ReplayToEnd(path, &messages);
    if (*c.message) {
      ASSERT_EQ(messages.size(), 1) << c.until;
      EXPECT_TRUE(messages[0].startsWith(QLatin1String(c.message))) << messages[0].toStdString();
    } else {
      EXPECT_TRUE(messages.isEmpty()) << c.until;
    }
    const QString last = QString::fromLatin1(c.lastCar);
    EXPECT_GE(GetCompetitorIndex(CurrentSession(), last, -1, false), 0) << c.until;
    const QString next = QString::number(last.toInt() + 1);
    EXPECT_LT(GetCompetitorIndex(CurrentSession(), next, -1, false), 0) << c.until << " decoded past its stop";
    EXPECT_EQ(host.ReplayStops().AnyArmed(), *c.until && !*c.message) << c.until << ": a point fires once";
    host.StopReplayClock();
    host.Decoder().ReleaseFilters();
  }
}

// The start-up database is the host's for both programs: the file opened stands for it even when it
// had to take another name, so the follower still moves the session's rows to the session's own
// file once the track is known; with databases off nothing opens.
TEST(SessionHost, TheStartupDatabaseGivesWayToTheSessionsOwnWhateverNameItTook) {
  const struct {
    const char* junk;  // a file that is no database in the start-up file's place
    bool enabled;
  } cases[] = {{nullptr, true}, {"not a database", true}, {nullptr, false}};
  for (const auto& c : cases) {
    rmontest::DecoderFixture f;
    const QString asked = DataFolder + QStringLiteral("start.abs");
    if (c.junk) Put(asked, QByteArray(8192, 'j'));
    SessionHost host(CurrentSession());
    host.StartDecoder();
    // The filters turn databases on.
    CurrentSettings().DatabaseEnabled = c.enabled;
    host.Follower().Join();
    EXPECT_EQ(host.StartDatabase(asked), c.enabled) << c.junk;
    const QString opened = SessionDatabaseFileName();
    EXPECT_EQ(host.Follower().StartupDatabaseFile, c.enabled ? opened : asked);
    EXPECT_EQ(opened.isEmpty(), !c.enabled);
    EXPECT_EQ(opened == asked, c.enabled && !c.junk) << opened.toStdString();
    const QString path = DataFolder + QStringLiteral("run.log");
    Put(path,
        "$B,3,\"Practice 1\"\r\n$T,\"Sebring\",\"SEB\",\"3.74\",0\r\n"
        "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1\r\n"
        "$F,9999,\"00:00:00\",\"14:00:00\",\"00:00:10\",\"Green \"\r\n");
    host.ReplayToEnd(path);
    if (c.enabled) {
      EXPECT_NE(SessionDatabaseFileName(), opened) << "the session's rows stay in the start-up file";
      EXPECT_TRUE(SessionDatabaseFileName().startsWith(DataFolder)) << SessionDatabaseFileName().toStdString();
    }
    host.StopReplayClock();
    CloseSessionDatabase(CurrentSession());
    host.Decoder().ReleaseFilters();
  }
}

// A feed sent again: the session goes cold and the next one, under the same names and the same track,
// comes in the same drain or a later one, as a new run number or as the timing system's reset ($I)
// under the same run. The close learns the file the cold session was written to (a new run has
// already opened the start-up file again), and the next session's rows go to a file of their own:
// neither to the start-up file nor into the ended session's file, which keeps its rows.
TEST(SessionHost, TheNextSessionOfAFeedSentAgainGetsItsOwnDatabase) {
  const QByteArray session =
      "$T,\"Sebring\",\"SEB\",\"3.74\",0\r\n"
      "$F,9999,\"00:00:00\",\"14:00:00\",\"00:00:10\",\"Green \"\r\n";
  const QByteArray cold =
      "$F,0,\"00:00:00\",\"14:30:00\",\"00:30:10\",\"Finish\"\r\n"
      "$F,0,\"00:00:00\",\"14:31:00\",\"00:30:10\",\"      \"\r\n";
  const QByteArray cars = "$A,\"8\",\"8\",1,\"Bo\",\"Ray\",\"\",1\r\n$A,\"9\",\"9\",1,\"Cy\",\"Day\",\"\",1\r\n";
  const QByteArray reset = "$I,\"14:32:00.000\",\"17 May 2025\"\r\n$B,3,\"Practice 1\"\r\n";
  const struct {
    const char* name;
    QByteArray run;  // what starts the next session
    bool sameDrain;
  } cases[] = {
      {"a new run in the same drain", "$B,4,\"Practice 1\"\r\n", true},
      {"a new run in the next drain", "$B,4,\"Practice 1\"\r\n", false},
      {"a reset in the same drain", reset, true},
      {"a reset in the next drain", reset, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rmontest::DecoderFixture f;
    SessionHost host(CurrentSession());
    host.StartDecoder();
    CurrentSettings().DatabaseEnabled = true;
    host.Follower().Join();
    ASSERT_TRUE(host.StartDatabase(DataFolder + QStringLiteral("start.abs")));
    const QString startup = SessionDatabaseFileName();
    AppendRawFeed("$B,3,\"Practice 1\"\r\n" + session + "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1\r\n");
    host.Drain().DrainRawFeed();
    const QString first = SessionDatabaseFileName();
    ASSERT_NE(first, startup);
    if (c.sameDrain) {
      AppendRawFeed(cold + c.run + session + cars);
    } else {
      AppendRawFeed(cold);
      host.Drain().DrainRawFeed();
      AppendRawFeed(c.run + session + cars);
    }
    host.Drain().DrainRawFeed();
    EXPECT_EQ(host.Follower().ClosedSessionDatabase, first) << "the close notes its raw log beside the wrong file";
    const QString second = SessionDatabaseFileName();
    EXPECT_NE(second, startup) << "the second session's rows went to the start-up file";
    EXPECT_NE(second, first) << "the second session took the ended session's file";
    CloseSessionDatabase(CurrentSession());
    const auto competitors = [](const QString& file) {
      SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
      return db.TableExists(QStringLiteral("Competitors"))
                 ? SqliteTable(db, QStringLiteral("Competitors")).RecordCount()
                 : int64_t(0);
    };
    EXPECT_EQ(competitors(first), 1);
    EXPECT_EQ(competitors(second), 2);
    EXPECT_EQ(competitors(startup), 0);
    host.Decoder().ReleaseFilters();
  }
}

// Both programs read one lap's class positions: after every drain of the host the lap position
// lists and each lap's class place stand as a whole rebuild leaves them, with no window attached
// (a capture joined in the race's last hour, where the feed's own class place at a lap differs
// from the place the lap's list gives).
TEST(SessionHost, EveryDrainLeavesTheLapsClassPlacesAsAWholeRebuild) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  SessionHost host(CurrentSession());
  host.StartDecoder();
  host.ReplayToEnd(testsupport::DataFile(QStringLiteral("rmon/2025_8hour_finish_reset.txt")));
  const auto places = [] {
    QStringList all;
    for (const TCompetitorInfo& car : std::as_const(CurrentSession().LiveCompetitors))
      for (int32_t lap = 1; lap < car.LapTimes.Length(); ++lap)
        all << car.Number + u'/' + QString::number(lap) + u'=' +
                   QString::number(std::as_const(car.LapTimes)[lap].ClassRank);
    return all;
  };
  const QStringList followed = places();
  ASSERT_GT(followed.size(), 1000);
  RebuildLapPositionLists(CurrentSession(), false);
  EXPECT_EQ(followed, places());
  host.Decoder().ReleaseFilters();
}
