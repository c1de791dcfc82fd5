// Raw log replay on the main window: the Replay menu, Load File (zipped logs too), the Play loop with
// its pauses and stop points, Jump To, the speed, Close File and the relay of every replayed line.

#include <QFile>
#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "feeds/DrainListener.h"
#include "feeds/LiveFeed.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RelayServer.h"
#include "model/Lookups.h"
#include "platform/Zip.h"
#include "shell/NullTrackMap.h"
#include "model/FeedClock.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "shell/ShellTestSupport.h"

using shelltest::MainFixture;
using shelltest::WaitUntil;

namespace {

const char* const kRun3[] = {
    "$B,3,\"Practice 1\"",
    "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1",
    "$F,9999,\"00:00:00\",\"14:00:00\",\"00:00:10\",\"Green \"",
    "$A,\"8\",\"8\",1,\"Bo\",\"Ek\",\"\",1",
    "$F,9999,\"00:00:00\",\"14:00:01\",\"00:00:11\",\"Yellow\"",
    "$A,\"9\",\"9\",1,\"Cy\",\"Po\",\"\",1",
};

QByteArray LogText(std::initializer_list<const char*> lines) {
  QByteArray text;
  for (const char* line : lines) text += QByteArray(line) + "\r\n";
  return text;
}

QByteArray Run3Log() {
  QByteArray text;
  for (const char* line : kRun3) text += QByteArray(line) + "\r\n";
  return text;
}

QString WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

bool HasCar(const char* number) {
  return GetCompetitorIndex(CurrentSession(), QString::fromLatin1(number), -1, false) >= 0;
}

bool MessageStartsWith(const QStringList& messages, const QString& start) {
  return std::any_of(messages.begin(), messages.end(), [&](const QString& m) { return m.startsWith(start); });
}

// A shown main window with a log loaded through the Load File dialog, played line by line (speed 25
// pumps after every line and tests the stop points after every line).
struct Loaded {
  explicit Loaded(const QByteArray& log) {
    f.Show();
    f.window->Replay().PlaybackSpeed = 25;
    f.ui.files = {WriteFile(f.Folder() + QStringLiteral("race.log"), log)};
    f.Item("mnuLoadFile")->trigger();
  }
  MainFixture f;
};

}  // namespace

TEST(Replay, MenuAsDesigned) {
  MainFixture f;
  struct Case {
    const char* name;
    const char* caption;
    const char* shortcut;
    bool enabled;
    bool checkable;
  };
  const Case cases[] = {
      {"mnuLoadFile", "Load File", "Ctrl+Shift+L", true, false},
      {"mnuPlay", "Play", "Ctrl+Shift+P", false, false},
      {"mnuPlaybackSpeed", "Speed", "Ctrl+Shift+S", true, false},
      {"mnuCloseFile", "Close File", "", false, false},
      {"mnuRemoteControl", "Remote Control (\u03B2eta)", "Ctrl+Shift+R", true, false},
      {"mnuPlayUntil", "Play Until", "Ctrl+Shift+G", false, false},
      {"mnuJumpTo", "Jump To...", "Ctrl+Shift+J", false, false},
      {"mnuDisableDB", "Disable DB", "", false, true},
      {"mnuIgnoreNewSessionPrompt", "Ignore New Session Prompt", "", true, true},
  };
  const QList<QAction*> items = f.window->Menus().Menu(QStringLiteral("mnuReplay"))->actions();
  ASSERT_EQ(items.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(items[int(i)]->objectName(), c.name);
    EXPECT_EQ(items[int(i)]->text(), QString::fromUtf8(c.caption)) << c.name;
    EXPECT_EQ(items[int(i)]->shortcut(), QKeySequence(QString::fromLatin1(c.shortcut))) << c.name;
    EXPECT_EQ(items[int(i)]->isEnabled(), c.enabled) << c.name;
    EXPECT_EQ(items[int(i)]->isCheckable(), c.checkable) << c.name;
  }
  EXPECT_EQ(f.Item("mnuPlayUntil")->statusTip(), "Process replay file up to defined point.");
  EXPECT_EQ(f.Item("mnuJumpTo")->statusTip(), "Skip processing of file up to defined point.");
  f.Show();
  EXPECT_EQ(f.Item("mnuPlaybackSpeed")->text(), "Speed [1x]");
}

TEST(Replay, LoadFileEnablesTheFiveItemsAndNamesTheReplayInTheCaption) {
  Loaded l(Run3Log());
  MainFixture& f = l.f;
  EXPECT_EQ(f.ui.questions.first(), "Open Replay File");
  for (const char* name : {"mnuPlay", "mnuCloseFile", "mnuJumpTo", "mnuPlayUntil", "mnuDisableDB"})
    EXPECT_TRUE(f.Item(name)->isEnabled()) << name;
  EXPECT_TRUE(f.window->windowTitle().startsWith(QStringLiteral("[Replay] Teskaro ")))
      << f.window->windowTitle().toStdString();
  EXPECT_FALSE(f.Item("mnuConnecttoTimingScoring")->isChecked());
  // The display pass shows where the replay stands in the file.
  f.window->triggerUpdateDisplays();
  EXPECT_EQ(f.Item("mnuReplay")->text(),
            QStringLiteral("Replay [||] (0/") + QString::number(Run3Log().size()) + QStringLiteral(" - 0%)"));

  f.Item("mnuCloseFile")->trigger();
  for (const char* name : {"mnuPlay", "mnuCloseFile", "mnuJumpTo", "mnuPlayUntil", "mnuDisableDB"})
    EXPECT_FALSE(f.Item(name)->isEnabled()) << name;
  EXPECT_TRUE(f.window->windowTitle().startsWith(QStringLiteral("Teskaro ")));
  EXPECT_TRUE(CurrentSettings().DatabaseEnabled);

  // A file that cannot be read leaves the items as they are.
  f.ui.files = {f.Folder() + QStringLiteral("missing.log")};
  f.Item("mnuLoadFile")->trigger();
  EXPECT_EQ(f.ui.messages.last(), QStringLiteral("Unable to open file:") + f.Folder() + QStringLiteral("missing.log"));
  EXPECT_FALSE(f.Item("mnuPlay")->isEnabled());
}

TEST(Replay, ZippedLogPlaysItsLogEntryAndKeepsAnExistingFile) {
  MainFixture f;
  f.Show();
  f.window->Replay().PlaybackSpeed = 25;
  const QString inner = f.Folder() + QStringLiteral("inner/");
  QDir().mkpath(inner);
  WriteFile(inner + QStringLiteral("notes.txt"), LogText({"$A,\"5\",\"5\",1,\"Di\",\"Vo\",\"\",1"}));
  WriteFile(inner + QStringLiteral("race.log"), Run3Log());
  const QString zip = f.Folder() + QStringLiteral("race.zip");
  CreateZip(zip, {inner + QStringLiteral("notes.txt"), inner + QStringLiteral("race.log")});
  // A different race.log already stands next to the archive: it stays, the entry takes a new name.
  WriteFile(f.Folder() + QStringLiteral("race.log"), QByteArray("other\r\n"));
  f.ui.files = {zip};
  f.Item("mnuLoadFile")->trigger();
  EXPECT_EQ(f.window->Replay().ReplayFileName(), f.Folder() + QStringLiteral("race (1).log"));
  EXPECT_FALSE(QFile::exists(f.Folder() + QStringLiteral("notes.txt"))) << "only the entry to play is unpacked";
  QFile kept(f.Folder() + QStringLiteral("race.log"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "other\r\n");
  f.window->Replay().ClickPlay();
  EXPECT_TRUE(HasCar("9"));
  EXPECT_FALSE(HasCar("5")) << "the .txt entry is not played";

  // An archive without a log: the dialog again; cancelling it leaves everything as it was.
  const QString empty = f.Folder() + QStringLiteral("empty.zip");
  WriteFile(inner + QStringLiteral("readme.md"), "no log");
  CreateZip(empty, {inner + QStringLiteral("readme.md")});
  f.ui.files = {empty};
  f.ui.questions.clear();
  f.Item("mnuLoadFile")->trigger();
  EXPECT_EQ(f.ui.questions, QStringList({"Open Replay File", "Open Replay File"}));
  EXPECT_FALSE(f.Item("mnuPlay")->isEnabled());
}

TEST(Replay, ZipUnpacksOnlyItsLogWhateverElseItHolds) {
  // 20,000 one-byte entries wrote 14,453 files in 300 s and never started the replay.
  MainFixture f;
  f.Show();
  const QString inner = f.Folder() + QStringLiteral("inner/");
  QDir().mkpath(inner);
  QStringList files;
  for (int i = 0; i < 300; ++i) {
    files << inner + QStringLiteral("e%1.dat").arg(i);
    WriteFile(files.last(), "x");
  }
  WriteFile(inner + QStringLiteral("zeros.bin"), QByteArray(8 << 20, '\0'));
  files << inner + QStringLiteral("zeros.bin") << inner + QStringLiteral("race.log");
  WriteFile(inner + QStringLiteral("race.log"), Run3Log());
  const QString zip = f.Folder() + QStringLiteral("many.zip");
  CreateZip(zip, files);
  f.ui.files = {zip};
  f.Item("mnuLoadFile")->trigger();
  EXPECT_EQ(f.window->Replay().ReplayFileName(), f.Folder() + QStringLiteral("race.log"));
  EXPECT_TRUE(QDir(f.Folder()).entryList({QStringLiteral("*.dat"), QStringLiteral("zeros.bin")}, QDir::Files).isEmpty())
      << "nothing but the log is written beside the archive";
}

// The first log entry of an archive may be refused (it would leave the folder): the next one that
// passes is played, and the refusal is told.
TEST(Replay, ZipPlaysTheFirstLogThatPassesAndTellsWhichWereRefused) {
  MainFixture f;
  f.Show();
  const QString inner = f.Folder() + QStringLiteral("inner/");
  QDir().mkpath(inner);
  WriteFile(inner + QStringLiteral("race.log"), Run3Log());
  const QString zip = f.Folder() + QStringLiteral("slip.zip");
  CreateZipEntries(zip, {{QStringLiteral("../escape.log"), inner + QStringLiteral("race.log")},
                         {QStringLiteral("race.log"), inner + QStringLiteral("race.log")}});
  f.ui.files = {zip};
  f.Item("mnuLoadFile")->trigger();
  EXPECT_EQ(f.window->Replay().ReplayFileName(), f.Folder() + QStringLiteral("race.log"));
  EXPECT_FALSE(QFile::exists(f.Folder() + QStringLiteral("../escape.log")));
  const QString told = f.Announcements().join(u'\n');
  EXPECT_TRUE(told.contains(QStringLiteral("Entry \"../escape.log\""))) << told.toStdString();
  EXPECT_TRUE(told.contains(QStringLiteral("Replaying race.log"))) << told.toStdString();
}

TEST(Replay, SpeedAnswersTable) {
  MainFixture f;
  f.Show();
  struct Case {
    const char* answer;
    const char* caption;
  };
  const Case cases[] = {{"0", "Speed [1x]"},
                        {"2.5", "Speed [2.5x]"},
                        {"-3", "Speed [1x]"},
                        {"fast", "Speed [1x]"},
                        {"99", "Speed [99x]"}};
  for (const Case& c : cases) {
    f.ui.inputs = {QString::fromLatin1(c.answer)};
    f.Item("mnuPlaybackSpeed")->trigger();
    EXPECT_EQ(f.Item("mnuPlaybackSpeed")->text(), c.caption) << c.answer;
  }
  EXPECT_EQ(f.window->Replay().PlaybackSpeed, 99);
  EXPECT_TRUE(f.ui.questions.last().startsWith(
      QStringLiteral("Playback Speed: Rate to playback replay files:\r\n>20, fast as possible\r\n")));
}

TEST(Replay, PlayToTheEndThenNothingIsLeft) {
  Loaded l(Run3Log());
  MainFixture& f = l.f;
  // A saved "Use ProcessInputThread" still decodes every line before the next is read, here.
  f.window->Menus().SetChecked(QStringLiteral("mnuUseThread"), true);
  f.window->Replay().ClickPlay();
  EXPECT_TRUE(HasCar("7") && HasCar("8") && HasCar("9"));
  EXPECT_TRUE(MessageStartsWith(f.ui.messages, QStringLiteral("Replay took: ")));
  EXPECT_EQ(f.Item("mnuPlay")->text(), "Play");
  EXPECT_FALSE(f.Item("mnuPlay")->isEnabled()) << "the log is closed at its end";
  EXPECT_FALSE(f.Item("mnuJumpTo")->isEnabled());
  EXPECT_EQ(f.Item("mnuReplay")->text(), "Replay");
}

// The decoder starts with the window and turns the session database on; "Disable DB", checked
// after it, keeps the replay's rows out of the database; unchecked, they are written.
TEST(Replay, DisableDBKeepsTheReplaysRowsOutOfTheDatabase) {
  for (const bool disabled : {true, false}) {
    Loaded l(Run3Log());
    MainFixture& f = l.f;
    if (disabled) f.Item("mnuDisableDB")->trigger();
    ASSERT_EQ(f.Item("mnuDisableDB")->isChecked(), disabled);
    f.window->Replay().ClickPlay();
    EXPECT_TRUE(HasCar("7") && HasCar("8") && HasCar("9"));
    ASSERT_NE(SessionDb().CompetitorsTable, nullptr);
    EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), disabled ? 0 : 3) << disabled;
    EXPECT_TRUE(CurrentSettings().DatabaseEnabled) << "the end of the log turns it on again";
  }
}

// The replay's rows go to the session database as teskaro-headless writes them: each drain's rows
// are queued to the writer thread, at a paced speed and at 99, never held in a transaction on the
// window's thread.
TEST(Replay, TheRowsOfEveryDrainGoToTheWriterThread) {
  for (const double speed : {25.0, 99.0}) {
    Loaded l(Run3Log());
    MainFixture& f = l.f;
    f.window->Replay().PlaybackSpeed = speed;
    int drains = 0, queued = 0;
    DrainHooks watch(f.window->Drain());
    watch.OnDrainEnd = [&] {
      ++drains;
      if (SessionDb().TnSDatabase && SessionDb().TnSDatabase->QueuesWrites()) ++queued;
    };
    f.window->Replay().ClickPlay();
    EXPECT_TRUE(HasCar("7") && HasCar("8") && HasCar("9")) << speed;
    EXPECT_GT(drains, 0) << speed;
    EXPECT_EQ(queued, drains) << speed;
    ASSERT_NE(SessionDb().CompetitorsTable, nullptr);
    EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), 3) << speed;
  }
}

// A replayed log is stamped with its own time: after the run its clock stands at the log's last
// moment (a map drawn then shows the cars where the log left them); closing the file gives the
// computer's clock back.
TEST(Replay, TheFeedClockIsTheLogsOwnUntilTheFileIsClosed) {
  {
    Loaded l(Run3Log());
    EXPECT_TRUE(FeedClockFollowsLog());
    l.f.window->Replay().ClickPlay();
    EXPECT_TRUE(FeedClockFollowsLog());
    EXPECT_EQ(FormatDateTime(u"hh:nn:ss.zzz", FeedNow()), QStringLiteral("14:00:01.000"));
  }
  EXPECT_FALSE(FeedClockFollowsLog()) << "the main window is gone";
  Loaded l(Run3Log());
  l.f.window->Replay().ClickCloseFile();
  EXPECT_FALSE(FeedClockFollowsLog());
}

TEST(Replay, PlayAfterAJumpReadEverythingEndsAtOnce) {
  Loaded l(Run3Log());
  MainFixture& f = l.f;
  // A lap is not decoded during a jump: it runs to the end of the log.
  f.ui.inputs = {QStringLiteral("12")};
  f.Item("mnuJumpTo")->trigger();
  EXPECT_TRUE(f.ui.messages.last().startsWith(QStringLiteral("Jump To Point not found. ")))
      << f.ui.messages.last().toStdString();
  EXPECT_FALSE(HasCar("7")) << "entries are skipped by a jump";
  EXPECT_TRUE(f.Item("mnuPlay")->isEnabled());
  f.window->Replay().ClickPlay();
  EXPECT_TRUE(f.ui.messages.last().startsWith(QStringLiteral("Replay took: ")));
  EXPECT_FALSE(f.Item("mnuPlay")->isEnabled());
  EXPECT_FALSE(HasCar("7"));
}

TEST(Replay, JumpToAFlagSearchesItAfreshAndPlayGoesOnFromThere) {
  Loaded l(Run3Log());
  MainFixture& f = l.f;
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
  f.ui.inputs = {QStringLiteral("G")};
  f.Item("mnuJumpTo")->trigger();
  EXPECT_EQ(f.window->Replay().ReplayStop.StopFlag, "");
  EXPECT_TRUE(f.ui.messages.last().startsWith(QStringLiteral("Replay paused at Flag=G. ")))
      << "the status was set to U first, so the log's green heartbeat is the point";
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "G");
  EXPECT_FALSE(HasCar("7"));
  f.window->Replay().ClickPlay();
  EXPECT_FALSE(HasCar("7")) << "the skipped line stays skipped";
  EXPECT_TRUE(HasCar("8") && HasCar("9")) << "play goes on from the next line";

  // An empty answer does nothing.
  Loaded again(Run3Log());
  again.f.ui.inputs = {QString()};
  again.f.Item("mnuJumpTo")->trigger();
  EXPECT_TRUE(again.f.ui.messages.isEmpty());
}

TEST(Replay, PlayUntilAFlagPausesAndPlayResumes) {
  for (double speed : {25.0, 99.0}) {
    Loaded l(Run3Log());
    MainFixture& f = l.f;
    // At 99 the pacing tests the stop points only every 5 seconds; an armed point is still seen.
    f.window->Replay().PlaybackSpeed = speed;
    f.ui.inputs = {QStringLiteral("Y")};
    f.Item("mnuPlayUntil")->trigger();
    EXPECT_EQ(f.window->Replay().ReplayStop.StopFlag, "Y");
    f.window->Replay().ClickPlay();
    ASSERT_FALSE(f.ui.messages.isEmpty());
    EXPECT_TRUE(f.ui.messages.last().startsWith(QStringLiteral("Replay paused at Flag=Y. ")));
    EXPECT_EQ(f.Item("mnuPlay")->text(), "Play");
    EXPECT_TRUE(f.Item("mnuPlay")->isEnabled()) << "paused, not closed";
    EXPECT_TRUE(HasCar("8"));
    EXPECT_FALSE(HasCar("9"));
    EXPECT_TRUE(f.window->Replay().ReplayStop.StopFlag.isEmpty()) << "a stop point fires once";
    f.window->Replay().ClickPlay();
    EXPECT_TRUE(HasCar("9"));
    EXPECT_TRUE(f.ui.messages.last().startsWith(QStringLiteral("Replay took: ")));
  }
}

namespace {

// What a pause shows of the session: its clocks and every car's lap, place and status.
QString PauseState() {
  const TSessionInfo& session = CurrentSession().LiveSessionInfo;
  QString text = QStringLiteral("leader lap %1, %2 s, tod %3\n")
                     .arg(session.LeaderLap)
                     .arg(session.ElapsedTime)
                     .arg(session.TimeOfDay);
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors)
    text += QStringLiteral("%1 laps %2 lap %3 rank %4 %5 %6\n")
                .arg(car.Number)
                .arg(car.Laps)
                .arg(car.CurrentLap)
                .arg(car.Rank)
                .arg(car.ElapsedTime)
                .arg(car.Status);
  return text;
}

}  // namespace

// Play Until at speed 99 decodes the log in whole bursts, yet pauses after the very line that
// reached the point, as a line-by-line play (speed 25) does; playing on decodes every line read
// past the point, so the race ends as a play without a stop ends it.
TEST(Replay, PlayUntilAtSpeed99PausesWhereALineByLinePlayPausesInFewDrains) {
  RaceOptions options;
  options.Cars = 8;
  options.Classes = 2;
  options.Hours = 0.12;
  options.Seed = 7;
  const QByteArray log = RaceLog(options);
  const qsizetype lines = log.count('\n');
  struct Case {
    const char* until;
    const char* message;
  };
  const Case cases[] = {
      {"3", "Replay paused on Lap 3. "},
      {"0:05:31", "Replay paused at 0:05:31. "},
      {"TOD=15:06:05", "Replay paused at 15:06:05. "},
  };
  QString wholePlay;
  {
    Loaded l(log);
    l.f.window->Replay().PlaybackSpeed = 99;
    l.f.window->Replay().ClickPlay();
    wholePlay = QString::fromLatin1(SessionSummaryCsv(CurrentSession()));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.until);
    QString lineByLine;
    {
      Loaded l(log);
      l.f.ui.inputs = {QString::fromLatin1(c.until)};
      l.f.Item("mnuPlayUntil")->trigger();
      l.f.window->Replay().ClickPlay();
      ASSERT_FALSE(l.f.ui.messages.isEmpty());
      EXPECT_TRUE(l.f.ui.messages.last().startsWith(QLatin1String(c.message))) << l.f.ui.messages.last().toStdString();
      lineByLine = PauseState();
    }
    Loaded l(log);
    int64_t drains = 0;
    DrainHooks counted(l.f.window->Drain());
    counted.OnDrainStart = [&drains] { ++drains; };
    l.f.window->Replay().PlaybackSpeed = 99;
    l.f.ui.inputs = {QString::fromLatin1(c.until)};
    l.f.Item("mnuPlayUntil")->trigger();
    l.f.window->Replay().ClickPlay();
    ASSERT_FALSE(l.f.ui.messages.isEmpty());
    EXPECT_TRUE(l.f.ui.messages.last().startsWith(QLatin1String(c.message))) << l.f.ui.messages.last().toStdString();
    EXPECT_EQ(PauseState(), lineByLine);
    EXPECT_LT(drains, lines / 100) << "of " << lines << " lines";
    EXPECT_TRUE(l.f.Item("mnuPlay")->isEnabled()) << "paused, not closed";
    // Paused, the input timer finds nothing of the log in the feed buffer.
    EXPECT_EQ(RawFeedSize(), 0);
    l.f.window->Replay().ClickPlay();
    EXPECT_TRUE(l.f.ui.messages.last().startsWith(QStringLiteral("Replay took: ")));
    EXPECT_EQ(QString::fromLatin1(SessionSummaryCsv(CurrentSession())), wholePlay);
  }
}

TEST(Replay, NewSessionQuestionDuringPlay) {
  const QByteArray log = Run3Log() + LogText({"$B,4,\"Qualifying\"", "$A,\"21\",\"21\",1,\"Ed\",\"Fy\",\"\",1"});
  {
    // No: the old session stays and the replay stays paused.
    Loaded l(log);
    l.f.ui.yesNo = {false};
    l.f.ui.inputs = {QStringLiteral("Y")};
    l.f.Item("mnuPlayUntil")->trigger();  // a pause before the new run: the old session's code is known
    l.f.window->Replay().ClickPlay();
    const QString code = CurrentSession().LiveSessionInfo.SessionCode;
    l.f.window->Replay().ClickPlay();
    EXPECT_TRUE(l.f.ui.questions.last().startsWith(QStringLiteral("New Session Starting (")));
    EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionCode, code) << "the old session stays";
    EXPECT_FALSE(HasCar("21"));
    EXPECT_EQ(l.f.Item("mnuPlay")->text(), "Play");
    EXPECT_TRUE(l.f.Item("mnuPlay")->isEnabled());
    EXPECT_FALSE(MessageStartsWith(l.f.ui.messages, QStringLiteral("Replay took: ")));
  }
  {
    // Yes: the session is cleared and the same run plays on to the end of the log.
    Loaded l(log);
    l.f.ui.yesNo = {true};
    l.f.window->Replay().ClickPlay();
    EXPECT_FALSE(HasCar("7"));
    EXPECT_TRUE(HasCar("21"));
    EXPECT_TRUE(MessageStartsWith(l.f.ui.messages, QStringLiteral("Replay took: ")));
  }
}

namespace {

// The relay ticked on in the window on a free loopback port, and one station attached to it.
void AttachOneStation(MainFixture& f, QTcpSocket& client) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 port = probe.serverPort();
  probe.close();
  f.window->RelayAddress = QStringLiteral("127.0.0.1");
  f.window->RelayPort = QString::number(port);
  f.window->Menus().SetChecked(QStringLiteral("mnuRelayServer"), true);
  f.window->Link().toggleRelayServer();
  ASSERT_NE(f.window->Relay(), nullptr);
  client.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(WaitUntil([&] { return f.window->Relay()->ClientCount() == 1; }));
}

}  // namespace

TEST(Replay, RelayClientsReceiveEveryReplayedLine) {
  Loaded l(Run3Log());
  MainFixture& f = l.f;
  QTcpSocket client;
  ASSERT_NO_FATAL_FAILURE(AttachOneStation(f, client));
  f.window->Replay().ClickPlay();
  const QByteArray expected = QByteArray("Dravolin Relay Server\r\n") + Run3Log();
  QByteArray received;
  EXPECT_TRUE(WaitUntil([&] {
    received += client.readAll();
    return received.size() >= expected.size();
  }));
  EXPECT_EQ(received, expected);
}

// A Play Until at speed 99 reads a whole burst past its point; the stations hear a line once it is
// decoded, so at the pause they have what the window shows, and the rest once, when play goes on.
TEST(Replay, RelayStationsHearNothingPastAPlayUntilPause) {
  Loaded l(Run3Log());
  MainFixture& f = l.f;
  f.window->Replay().PlaybackSpeed = 99;
  QTcpSocket client;
  ASSERT_NO_FATAL_FAILURE(AttachOneStation(f, client));
  f.ui.inputs = {QStringLiteral("Y")};
  f.Item("mnuPlayUntil")->trigger();
  f.window->Replay().ClickPlay();
  ASSERT_TRUE(f.ui.messages.last().startsWith(QStringLiteral("Replay paused at Flag=Y. ")));
  const QByteArray greeting("Dravolin Relay Server\r\n");
  const QByteArray upToTheYellow = greeting + LogText({kRun3[0], kRun3[1], kRun3[2], kRun3[3], kRun3[4]});
  QByteArray received;
  EXPECT_TRUE(WaitUntil([&] {
    received += client.readAll();
    return received.size() >= upToTheYellow.size();
  }));
  // Nothing more comes while the replay is paused.
  EXPECT_FALSE(WaitUntil(
      [&] {
        received += client.readAll();
        return received.size() > upToTheYellow.size();
      },
      300));
  EXPECT_EQ(received, upToTheYellow);
  f.window->Replay().ClickPlay();
  const QByteArray whole = greeting + Run3Log();
  EXPECT_TRUE(WaitUntil([&] {
    received += client.readAll();
    return received.size() >= whole.size();
  }));
  EXPECT_EQ(received, whole);
}

TEST(Replay, InputThreadPausesBalance) {
  Loaded l(Run3Log());
  MainFixture& f = l.f;
  // Connecting again while a log is loaded: the input thread exists during the run.
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  f.ui.inputs = {QStringLiteral("127.0.0.1"), QString::number(server.serverPort())};
  f.Item("mnuConnecttoTimingScoring")->trigger();
  ASSERT_NE(f.window->Feed(), nullptr);
  TInputThread& input = f.window->Feed()->Input();
  const int32_t before = input.PauseCount();
  int32_t during = -1;
  QTimer::singleShot(0, f.window.get(), [&] { during = input.PauseCount(); });
  f.window->Replay().ClickPlay();
  EXPECT_EQ(during, before + 1) << "the feed waits while the log plays";
  EXPECT_EQ(input.PauseCount(), before) << "each run resumes once";
  f.Item("mnuConnecttoTimingScoring")->trigger();
  EXPECT_EQ(f.window->Feed(), nullptr);
}

namespace {

class FakeMap : public NullTrackMap {
 public:
  QTimer timer;
  QList<double> factors;
  QList<bool> animated;  // whether the map's timer ran when each factor came
  void SetReplaySpeedFactor(double factor) override {
    factors << factor;
    animated << timer.isActive();
  }
  QTimer* DisplayTimer() override { return &timer; }
};

}  // namespace

TEST(Replay, TheMapRestsDuringAFastRunAndMovesAtTheReplaySpeed) {
  for (double speed : {25.0, 45.0}) {
    Loaded l(Run3Log());
    MainFixture& f = l.f;
    FakeMap map;
    map.timer.setInterval(100);
    map.timer.start();
    f.window->Windows.Provide<TrackMapPeer>(&map);
    f.window->Replay().PlaybackSpeed = speed;
    // A stop point pauses the run from inside it: the map is told the live speed while the run's
    // loop still holds its timer.
    f.ui.inputs = {QStringLiteral("Y")};
    f.Item("mnuPlayUntil")->trigger();
    f.window->Replay().ClickPlay();
    ASSERT_EQ(map.factors, QList<double>({speed, 1.0, 1.0})) << speed;
    EXPECT_EQ(map.animated[1], speed <= 30) << "above 30 the map rests during the run";
    EXPECT_TRUE(map.timer.isActive()) << "and runs again after it";
    EXPECT_EQ(map.timer.interval(), 100);
    f.window->Windows.Provide<TrackMapPeer>(nullptr);
  }
}
