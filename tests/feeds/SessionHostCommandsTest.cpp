// The main window's session commands through the session host, as the window runs them: New >
// "Database", "Copy Database" and "Restore Session" switch the followed session's database;
// "Refresh" builds the orders afresh.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/TestSupport.h"
#include "feeds/RmonTestSupport.h"
#include "feeds/ReplayLogs.h"
#include "feeds/SessionHost.h"
#include "model/Ranking.h"
#include "model/Registry.h"
#include "model/UnsetValues.h"
#include "store/DatabaseCommands.h"
#include "store/ReloadTestSupport.h"

namespace {

// The window's side of the commands, scripted.
class ScriptedWindow : public DatabaseCommandUi {
 public:
  QString file;
  QStringList announcements, messages;
  bool inputBusy = false;

  void Announce(const QString& line) override { announcements << line; }
  void ShowMessage(const QString& text) override { messages << text; }
  QString ChooseFile(const FileChoice&) override { return file; }
  void SetInputBusy(bool busy) override { inputBusy = busy; }
};

int64_t Rows(const QString& file, const QString& table) {
  SqliteDatabase db(file, SqliteDatabase::OpenMode::Existing);
  return db.TableExists(table) ? SqliteTable(db, table).RecordCount() : -1;
}

void Put(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A host following its session into the start-up database, as both programs start.
struct HostedSession {
  rmontest::DecoderFixture f;
  SessionHost host{CurrentSession()};
  DrainHooks outer{host.Drain()};
  int outerCommits = 0;
  const QString startup = DataFolder + QStringLiteral("start.abs");
  ScriptedWindow ui;

  HostedSession() {
    host.StartDecoder();
    host.Follower().Join();
    EXPECT_TRUE(host.StartDatabase(startup));
    outer.OnCommitOuterTransaction = [this] { ++outerCommits; };
  }
  ~HostedSession() {
    host.StopReplayClock();
    CloseSessionDatabase(CurrentSession());
    host.Decoder().ReleaseFilters();
  }
  static void AddCar(const QString& number) {
    SessionDb().CompetitorsTable->Insert({{"SessionCode", "R1"}, {"Number", number}});
  }
  void Replay(const QByteArray& lines) {
    const QString path = DataFolder + QStringLiteral("run.log");
    Put(path, lines);
    host.ReplayToEnd(path);
  }
};

const QByteArray kSebringOpening =
    "$B,3,\"Practice 1\"\r\n$T,\"Sebring\",\"SEB\",\"3.74\",0\r\n"
    "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1\r\n"
    "$F,9999,\"00:00:00\",\"14:00:00\",\"00:00:10\",\"Green \"\r\n";

}  // namespace

// A fresh file takes the start-up file's name, after the drain's outer transaction is committed to
// the old one: the follower still moves the session's rows to the session's own file.
TEST(SessionHostDatabase, NewDatabaseArchivesTheStartupFileAndTheFollowerStillLeavesIt) {
  HostedSession s;
  s.AddCar("1");
  ASSERT_TRUE(s.host.NewDatabase(s.ui));
  EXPECT_EQ(s.outerCommits, 1);
  EXPECT_FALSE(s.ui.inputBusy);
  EXPECT_EQ(SessionDatabaseFileName(), s.startup);
  EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), 0);
  const QStringList archives = QDir(DataFolder).entryList({"start_*.abs"}, QDir::Files);
  ASSERT_EQ(archives.size(), 1);
  EXPECT_EQ(Rows(DataFolder + archives[0], "Competitors"), 1);

  s.Replay(kSebringOpening);
  EXPECT_NE(SessionDatabaseFileName(), s.startup) << "the session's rows stay in the start-up file";

  CloseSessionDatabase(CurrentSession());
  EXPECT_FALSE(s.host.NewDatabase(s.ui)) << "no database open: nothing to archive";
}

TEST(SessionHostDatabase, CopyDatabaseWritesTheChosenFileOrTellsWhyNot) {
  HostedSession s;
  s.AddCar("1");
  s.AddCar("2");
  s.ui.file = DataFolder + QStringLiteral("copy.abs");
  ASSERT_TRUE(s.host.CopyDatabase(s.ui));
  EXPECT_EQ(Rows(s.ui.file, "Competitors"), 2);
  ASSERT_EQ(s.ui.announcements.size(), 1);
  EXPECT_TRUE(s.ui.announcements[0].startsWith("Database copied to " + s.ui.file + " @ "));

  // A folder in the chosen file's place refuses the copy: told, the open file untouched.
  s.ui.file = DataFolder + QStringLiteral("taken.abs");
  ASSERT_TRUE(QDir().mkpath(s.ui.file));
  EXPECT_FALSE(s.host.CopyDatabase(s.ui));
  EXPECT_EQ(s.ui.messages.size(), 1);
  EXPECT_EQ(s.ui.announcements.size(), 1);
  EXPECT_FALSE(s.ui.inputBusy);
  EXPECT_EQ(SessionDatabaseFileName(), s.startup);
  EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), 2);
}

// The restored file is the session's database from then on: the feed's rows go on into it, never
// back to the start-up file. A file that is no database is told and leaves the followed file open.
TEST(SessionHostDatabase, RestoreFollowsTheRestoredFileAndAFileThatIsNoDatabaseLeavesTheOpenOne) {
  QTemporaryDir elsewhere;
  const QString restored = elsewhere.filePath(QStringLiteral("stored_race.abs"));
  {
    rmontest::DecoderFixture writer;
    ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), restored, true));
    reloadtest::RaceShape race;
    race.laps = 5;
    reloadtest::RecordRace(race);
  }
  HostedSession s;
  s.Replay(kSebringOpening);
  const QString followed = SessionDatabaseFileName();
  s.AddCar("9");

  // Bytes that are no database, and a name that is no file (which an open would create empty).
  const QString junk = DataFolder + QStringLiteral("notes.abs");
  Put(junk, QByteArray(8192, 'j'));
  for (const QString& file : {junk, DataFolder + QStringLiteral("missing.abs")}) {
    s.ui.messages.clear();
    s.ui.file = file;
    EXPECT_FALSE(s.host.RestoreSession(s.ui)) << file.toStdString();
    EXPECT_EQ(s.ui.messages.size(), 1) << file.toStdString();
    EXPECT_FALSE(s.ui.inputBusy);
    EXPECT_EQ(SessionDatabaseFileName(), followed);
    ASSERT_NE(SessionDb().CompetitorsTable, nullptr);
    EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), 2) << "the followed file keeps its rows";
    EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Practice") << "the followed session stays";
  }
  EXPECT_FALSE(QFile::exists(DataFolder + QStringLiteral("missing.abs")));

  s.ui.messages.clear();
  ASSERT_TRUE(s.host.RestoreSession(s.ui, restored));
  EXPECT_TRUE(s.ui.messages.isEmpty()) << s.ui.messages.join(' ').toStdString();
  EXPECT_EQ(SessionDatabaseFileName(), restored);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionCode, "R1");
  const int32_t car = GetCompetitorIndex(CurrentSession(), QStringLiteral("1"), -1, false);
  ASSERT_GE(car, 0);
  EXPECT_EQ(CurrentSession().LiveCompetitors.at(car).LapTimes.Length(), 6);
  s.Replay("$F,9999,\"00:20:00\",\"14:20:00\",\"00:20:00\",\"Green \"\r\n");
  EXPECT_EQ(SessionDatabaseFileName(), restored);
}

// "Refresh" gives back the orders, ranks and the biggest gainer the drains built, with no window.
namespace {

void RefreshAfter(const QString& capture) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  SessionHost host(CurrentSession());
  host.StartDecoder();
  host.ReplayToEnd(testsupport::DataFile(capture));
  Session& session = CurrentSession();
  // The orders as a display pass leaves them, with every car once at its place.
  ComputeDisplayRanks(session);
  const auto numbers = [&session](const TArrayOfScoreboard& order) {
    QStringList all;
    for (int32_t k = 1; k < order.Length(); ++k)
      all << (session.LiveCompetitors.InRange(order[k].CompetitorIndex)
                  ? session.LiveCompetitors[order[k].CompetitorIndex].Number
                  : QStringLiteral("?"));
    return all.join(u',');
  };
  const QString ranked = numbers(session.RankOrder), best = numbers(session.BestLapOrder);
  // Refresh sorts the table by car number: the gainer is known by its number.
  const auto gainerNumber = [&session] {
    return session.LiveCompetitors.InRange(session.BiggestGainer)
               ? session.LiveCompetitors[session.BiggestGainer].Number
               : QStringLiteral("none");
  };
  const QString gainer = gainerNumber();
  EXPECT_NE(gainer, "none");
  EXPECT_GT(session.RankOrder.Length(), 10);

  session.BestLapOrder.SetLength(1);
  session.BiggestGainer = -1;
  host.RefreshOrders();
  EXPECT_EQ(numbers(session.RankOrder), ranked);
  // Refresh places a car without a best lap after those with one, at its stored place; the
  // drain's order leaves it out.
  QString refreshed = numbers(session.BestLapOrder);
  for (int32_t k = session.BestLapOrder.High(); k >= 1; --k) {
    const int32_t index = session.BestLapOrder[k].CompetitorIndex;
    if (!session.LiveCompetitors.InRange(index) ||
        IsSetTime(session.LiveCompetitors[index].FastTime, TimeScaleOf(session.LiveSessionInfo)))
      break;
    refreshed.truncate(std::max<qsizetype>(0, refreshed.lastIndexOf(u',')));
  }
  EXPECT_EQ(refreshed, best);
  EXPECT_EQ(gainerNumber(), gainer);
  host.StopReplayClock();
  host.Decoder().ReleaseFilters();
}

}  // namespace

// The 8-hour capture's table is out of car-number order when it ends: Refresh moves its cars.
TEST(SessionHostRefresh, RefreshBuildsTheOrdersTheDrainsLeft) {
  for (const char* capture : {"rmon/2009_Sebring_ALMS_Session_4_run32.txt", "rmon/2025_8hour_finish_reset.txt"}) {
    SCOPED_TRACE(capture);
    RefreshAfter(QLatin1String(capture));
  }
}

namespace {

// A child copy of this program starts its host's database on a disk that takes nothing (a file
// size limit of 0), then finds room again; it prints what it saw.
int HostStartsOnAFullDisk() {
  rmontest::DecoderFixture f;
  SessionHost host(CurrentSession());
  host.StartDecoder();
  if (!testsupport::SetDiskFull(true)) return 3;
  const bool opened = host.StartDatabase(DataFolder + QStringLiteral("start.abs"));
  CurrentSession().TrackData.SectionsComplete = true;
  const bool early = host.RetryDatabase(0);
  if (!testsupport::SetDiskFull(false)) return 4;
  const bool retried = host.RetryDatabase(0);
  std::printf("opened=%d early=%d retried=%d complete=%d file=%s\n", opened, early, retried,
              CurrentSession().TrackData.SectionsComplete, qPrintable(QFileInfo(SessionDatabaseFileName()).fileName()));
  std::fflush(stdout);
  host.Decoder().ReleaseFilters();
  return 0;
}
const bool kHostChildRegistered = testsupport::RegisterChildRoutine("HostStartsOnAFullDisk", &HostStartsOnAFullDisk);

}  // namespace

// Both programs ask the host every second: the database the disk refused is made once it takes it,
// and the track is written into it again.
TEST(SessionHostDatabase, TheStartupDatabaseTheDiskRefusedIsMadeOnceItTakesIt) {
  ASSERT_TRUE(kHostChildRegistered);
  QProcess child;
  testsupport::StartChildRoutine(child, "HostStartsOnAFullDisk");
  ASSERT_TRUE(child.waitForFinished(60000));
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
  const QString out = QString::fromUtf8(child.readAllStandardOutput());
  ASSERT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts).value(0), "opened=0 early=0 retried=1 complete=0 file=start.abs")
      << out.toStdString();
}

// Jump To through the host: the log is read up to the record that reaches the point, and neither a
// drain listener nor the entry records hear the lines it skips; a point the log never reaches reads
// it to its end.
TEST(SessionHostReplay, JumpToDecodesUpToItsPointWithoutADrain) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  SessionHost host(CurrentSession());
  host.StartDecoder();
  int heard = 0;
  DrainHooks listener(host.Drain());
  listener.OnPacket = [&heard](const RmonResult&) {
    ++heard;
    return false;
  };
  const QString path = DataFolder + QStringLiteral("jump.log");
  Put(path,
      "$B,3,\"Practice 1\"\r\n$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1\r\n"
      "$F,9999,\"00:00:00\",\"14:00:00\",\"00:00:10\",\"Green \"\r\n$A,\"8\",\"8\",1,\"Bo\",\"Ek\",\"\",1\r\n"
      "$F,9999,\"00:00:00\",\"14:00:01\",\"00:00:11\",\"Yellow\"\r\n$A,\"9\",\"9\",1,\"Cy\",\"Po\",\"\",1\r\n");
  host.OpenReplay(OpenReplayLog(path).device, path);
  const SessionHost::ReplayJump yellow = host.JumpToReplayPoint(QStringLiteral("Y"), [] { return int64_t(1500); });
  EXPECT_TRUE(yellow.Found);
  EXPECT_EQ(yellow.Messages, QStringList{"Replay paused at Flag=Y. 0:00:01.500."});
  EXPECT_TRUE(CurrentSession().LiveSessionInfo.FlagStatus.startsWith(u'Y'));
  EXPECT_FALSE(host.Feeder().AtEnd()) << "read past its point";
  EXPECT_EQ(heard, 0);
  EXPECT_TRUE(CurrentSession().LiveCompetitors.IsEmpty()) << "entries are skipped by a jump";
  EXPECT_FALSE(CurrentSession().ReplayJumping);

  const SessionHost::ReplayJump red = host.JumpToReplayPoint(QStringLiteral("R"), [] { return int64_t(0); });
  EXPECT_FALSE(red.Found);
  EXPECT_TRUE(red.Messages.isEmpty());
  EXPECT_TRUE(red.Problems.isEmpty());
  EXPECT_TRUE(host.Feeder().AtEnd());
  host.Feeder().Close();
  host.StopReplayClock();
  host.Decoder().ReleaseFilters();
}
