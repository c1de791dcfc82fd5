#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <QScreen>
#include <QTemporaryDir>
#include "widgets/StringGrid.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

#include "platform/Files.h"
#include "platform/IniFile.h"
#include "shell/NullTrackMap.h"
#include "shell/ReplayRunner.h"
#include "shell/ShellTestSupport.h"
#include "shell/StartupSettings.h"
#include "setup/TPranelUpdater.h"
#include "store/DatabaseCommands.h"
#include "store/SessionDatabase.h"
#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/MainOptions.h"
#include "grids/cells/GridOptions.h"
#include "feeds/RmonDecoder.h"
#include "feeds/SessionHost.h"
#include "model/DisplayOptions.h"
#include "model/ModelSettings.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "platform/WriteProblems.h"

using shelltest::MainFixture;
using shelltest::ScopedWindowFactories;

namespace {

void WriteIni(const QString& folder, const std::function<void(IniFile&)>& write) {
  IniFile ini(folder + QStringLiteral("teskaro.ini"));
  write(ini);
  ini.UpdateFile();
}

void WriteFile(const QString& name, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(name).absolutePath());
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray ReadFile(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(Startup, LowerCaseOfflineStartsUncheckedEvenWhenSavedChecked) {
  MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, [](const QString& folder) {
    WriteIni(folder, [](IniFile& ini) {
      ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuConnecttoTimingScoring"), true);
    });
  });
  f.Show();
  EXPECT_TRUE(f.window->Offline);
  EXPECT_FALSE(f.Item("mnuConnecttoTimingScoring")->isChecked());
  EXPECT_EQ(f.window->Feed(), nullptr) << "no connection attempt";
  f.window->FormActivate();
  EXPECT_EQ(f.window->Feed(), nullptr);
}

// A program started once without a data folder leaves its settings beside the program file; a
// start with a chosen folder neither reads nor writes them.
TEST(Startup, AChosenDataFolderAloneHoldsTheSettings) {
  QTemporaryDir programFolder;
  const QString program = programFolder.filePath(QStringLiteral("teskaro"));
  WriteFile(program, "program");
  WriteIni(programFolder.path() + u'/', [](IniFile& ini) {
    ini.WriteInteger(QStringLiteral("QRank"), QStringLiteral("Lap"), 7);
    ini.WriteString(QStringLiteral("Application"), QStringLiteral("Version"), QStringLiteral("0.0.0.1"));
  });
  const QString programIni = programFolder.filePath(QStringLiteral("teskaro.ini"));
  const QByteArray before = ReadFile(programIni);
  {
    MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, {}, program);
    f.Show();
    EXPECT_EQ(f.window->SettingsFile, f.Folder() + QStringLiteral("teskaro.ini"));
    EXPECT_EQ(f.window->ChosenSettingsFile(), f.Folder() + QStringLiteral("teskaro.ini"));
    EXPECT_EQ(CurrentSettings().MainOptions.QRankLap, -1) << "read from the program's settings";
    EXPECT_EQ(ChooseSettingsFile(DataFileBase, program), f.Folder() + QStringLiteral("teskaro.ini"));
  }
  EXPECT_EQ(ReadFile(programIni), before) << "the program's settings were written";
}

// A data folder that takes no file (read-only, full, another user's): the window says so before
// anything is written and offers another folder, a read-only start or the end.
TEST(Startup, AnUnwritableDataFolderIsAskedAbout) {
  QTemporaryDir other;
  struct Case {
    WindowAnswer answer;
    bool chooseOther;
    bool allowed;
    bool readOnly;
  };
  const Case cases[] = {{WindowAnswer::Cancel, false, false, false},
                        {WindowAnswer::No, false, true, true},
                        {WindowAnswer::Yes, true, true, false}};
  for (const Case& c : cases) {
    QString refused;
    SetFileFault([&refused](const QString& name, QIODevice::OpenMode mode) {
      return !refused.isEmpty() && name.startsWith(refused) && (mode & QIODevice::WriteOnly);
    });
    {
      MainFixture f(
          {QStringLiteral("teskaro"), QStringLiteral("-offline")},
          [&refused](const QString& folder) { refused = folder; }, {},
          [&](shelltest::ScriptedShellUi& ui) {
            ui.yesNoCancel = {c.answer};
            if (c.chooseOther) ui.files = {other.path()};
          });
      ASSERT_FALSE(f.ui.questions.isEmpty());
      EXPECT_TRUE(f.ui.questions.first().contains(QStringLiteral("cannot write in its data folder ") + f.Folder()))
          << f.ui.questions.first().toStdString();
      EXPECT_EQ(f.window->StartupAllowed, c.allowed);
      EXPECT_EQ(f.window->ReadOnlyStart, c.readOnly);
      if (!c.allowed) {
        EXPECT_TRUE(f.window->StartupProblem.contains(f.Folder()));
      }
      if (c.chooseOther) {
        EXPECT_EQ(f.window->SettingsFile, other.path() + QStringLiteral("/teskaro.ini"));
      }
      if (c.readOnly) {
        // The start-up goes on without the error log it cannot make.
        f.Show();
        const QStringList lines = f.Announcements();
        EXPECT_TRUE(lines.join(u'|').contains(QStringLiteral("Read-only start"))) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines.join(u'|').contains(QStringLiteral("Cannot create the error log")));
        // Nor does it try to make a session database: no file, no box saying it could not.
        EXPECT_EQ(SessionDatabaseFileName(), QString());
        QStringList made;
        QDirIterator files(f.Folder(), {QStringLiteral("*.abs")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) made << files.next();
        EXPECT_EQ(made.join(u' ').toStdString(), "");
        EXPECT_FALSE(f.ui.messages.join(u'|').contains(QStringLiteral("Could not create database")))
            << f.ui.messages.join(u'|').toStdString();
        // Nor does a replay played and closed, whose new session would make one.
        const QString log = other.filePath(QStringLiteral("replay.log"));
        WriteFile(log,
                  "$B,3,\"Practice 1\"\r\n$T,\"Sebring\",\"SEB\",\"3.74\",0\r\n"
                  "$F,9999,\"00:00:00\",\"12:00:00\",\"00:00:10\",\"Green \"\r\n");
        ASSERT_TRUE(f.window->Replay().OpenReplayFile(log));
        f.window->Replay().replay(nullptr);
        EXPECT_FALSE(CurrentSettings().DatabaseEnabled);
        f.window->Replay().ClosePlaybackFile(nullptr);
        EXPECT_FALSE(CurrentSettings().DatabaseEnabled);
        EXPECT_EQ(SessionDatabaseFileName(), QString());
      }
    }
    SetFileFault({});
  }
}

namespace {

// A capture's session as a replay of it gives it, and a copy of it as the raw log a session was
// received into.
struct LastSessionLog {
  QTemporaryDir logs;
  QString rawLog;
  QByteArray whole;
  LastSessionLog() {
    const QString capture = testsupport::DataFile(QStringLiteral("rmon/2025_8hour_reset.txt"));
    {
      Session replayed;
      TRMON decoder{replayed};
      decoder.CreateFilters();
      InputDrain drain(decoder);
      ReplayRawLogFile(capture, decoder, drain);
      decoder.ReleaseFilters();
      whole = SessionSummaryCsv(replayed);
    }
    ResetModelGlobals();
    rawLog = logs.filePath(QStringLiteral("Endurance(Road America)-Race_(RMON)_2025-06-01.log"));
    QFile::copy(capture, rawLog);
  }
};

// A session database of the folder that holds nothing but the session's record, its raw log noted
// beside it, last written `age` seconds ago.
void PutSessionDatabase(const QString& database, const QString& rawLog, int age, const QString& shortfall = QString()) {
  CurrentSettings().DatabaseFolder = QFileInfo(database).absolutePath() + u'/';
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), database, true));
  SessionDb().TnSDatabase->Exec(QStringLiteral("INSERT INTO SessionInfo (SessionCode) VALUES ('RMON')"));
  CloseSessionDatabase(CurrentSession());
  if (!rawLog.isEmpty()) NoteRawLog(database, rawLog, shortfall);
  QFile file(database);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
}

}  // namespace

// Killed in the middle of a session, the program left rows in flight that its database never got;
// the raw log has every line. The last session offered at the next start comes back from the raw
// log whole: here the database holds nothing but the session's record.
TEST(Startup, TheLastSessionComesBackWholeFromItsRawLog) {
  const LastSessionLog log;
  ASSERT_GT(log.whole.count('\n'), 5);
  MainFixture f(
      {QStringLiteral("teskaro"), QStringLiteral("-offline")},
      [&log](const QString& folder) {
        PutSessionDatabase(folder + QStringLiteral("Databases/teskaro.abs"), log.rawLog, 0);
      },
      {}, [](shelltest::ScriptedShellUi& ui) { ui.yesNo = {true}; });
  f.Show();
  ASSERT_TRUE(shelltest::WaitUntil([&f] { return !f.ui.questions.isEmpty(); }, 20000));
  EXPECT_TRUE(f.ui.questions.first().startsWith(QStringLiteral("Restore the last session from ")))
      << f.ui.questions.first().toStdString();
  EXPECT_TRUE(f.ui.questions.first().contains(log.rawLog)) << f.ui.questions.first().toStdString();
  ASSERT_TRUE(shelltest::WaitUntil([&f] { return !f.window->Replay().ReplayPlaying(); }, 60000));
  // The session of the raw log is back whole: every car with its laps, stops, stints and status.
  EXPECT_EQ(SessionSummaryCsv(CurrentSession()).toStdString(), log.whole.toStdString());
}

// The ways back in their less common paths. A restore killed before its end left its own file, the
// newest of the folder with no raw log: the next start offers the session it was restoring. A
// session database whose first bytes are gone is told by name and its session comes back from its
// raw log, never an older session in its place. Each comes back whole.
TEST(Startup, AnInterruptedRestoreOrADamagedDatabaseStillBringsTheSessionBackWhole) {
  const LastSessionLog log;
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "interrupted");
    QString session;
    MainFixture f(
        {QStringLiteral("teskaro"), QStringLiteral("-offline")},
        [&](const QString& folder) {
          const QString databases = folder + QStringLiteral("Databases/");
          session = databases + QStringLiteral("Endurance_RMON.abs");
          PutSessionDatabase(databases + QStringLiteral("Older_RMON.abs"), QString(), 600);
          PutSessionDatabase(session, log.rawLog, 300);
          if (damaged) {
            QFile file(session);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.write(QByteArray(100, '\0'));
          } else {
            PutSessionDatabase(databases + QStringLiteral("Endurance_RMON_replay.abs"), QString(), 60);
            NoteRestoreUnderway(databases, session);
          }
        },
        {}, [](shelltest::ScriptedShellUi& ui) { ui.yesNo = {true}; });
    f.Show();
    ASSERT_TRUE(shelltest::WaitUntil([&f] { return !f.ui.questions.isEmpty(); }, 20000));
    const QString question = f.ui.questions.first();
    if (damaged) {
      EXPECT_TRUE(question.startsWith(QStringLiteral("The last session's database ") + session +
                                      QStringLiteral(" is damaged: ")))
          << question.toStdString();
      EXPECT_TRUE(question.contains(QStringLiteral("file is not a database"))) << question.toStdString();
      EXPECT_TRUE(f.Announcements().join(u'|').contains(session + QStringLiteral(" is damaged")))
          << f.Announcements().join(u'|').toStdString();
    } else {
      EXPECT_TRUE(question.startsWith(QStringLiteral("Restore the last session from ") + session +
                                      QStringLiteral(" and its raw log ")))
          << question.toStdString();
      EXPECT_TRUE(question.contains(QStringLiteral("its restore was interrupted"))) << question.toStdString();
    }
    EXPECT_TRUE(question.contains(log.rawLog)) << question.toStdString();
    ASSERT_TRUE(shelltest::WaitUntil([&f] { return !f.window->Replay().ReplayPlaying(); }, 60000));
    EXPECT_EQ(SessionSummaryCsv(CurrentSession()).toStdString(), log.whole.toStdString());
    EXPECT_FALSE(QFileInfo::exists(f.Folder() + QStringLiteral("Databases/restore-underway.note")))
        << "the restore finished";
  }
}

// A raw log that could not keep the whole feed holds less than the database: the question says so,
// and Yes restores the database's rows, told in the message list, not the cut log.
TEST(Startup, ARawLogThatIsNotWholeGivesWayToTheDatabase) {
  const LastSessionLog log;
  MainFixture f(
      {QStringLiteral("teskaro"), QStringLiteral("-offline")},
      [&log](const QString& folder) {
        PutSessionDatabase(folder + QStringLiteral("Databases/Endurance_RMON.abs"), log.rawLog, 60,
                           QStringLiteral("it could not keep 4096 bytes of the feed"));
      },
      {}, [](shelltest::ScriptedShellUi& ui) { ui.yesNo = {true}; });
  f.Show();
  ASSERT_TRUE(shelltest::WaitUntil([&f] { return !f.ui.questions.isEmpty(); }, 20000));
  const QString question = f.ui.questions.first();
  EXPECT_FALSE(question.contains(QStringLiteral(" and its raw log "))) << question.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral("is not whole: it could not keep 4096 bytes of the feed")))
      << question.toStdString();
  ASSERT_TRUE(shelltest::WaitUntil(
      [&f] { return f.Announcements().join(u'|').contains(QStringLiteral("Last session restored from its database")); },
      20000))
      << f.Announcements().join(u'|').toStdString();
  EXPECT_FALSE(f.window->Replay().ReplayLoaded());
}

TEST(Startup, OfflineSwitchesTable) {
  struct Case {
    QStringList arguments;
    bool offline;
  };
  const Case cases[] = {{{"teskaro", "-OFFLINE"}, true},
                        {{"teskaro", "-ris"}, true},
                        {{"teskaro", "-Zid"}, true},
                        {{"teskaro", "--offline-later"}, false},
                        {{"teskaro"}, false}};
  for (const Case& c : cases) EXPECT_EQ(StartsOffline(c.arguments), c.offline) << c.arguments.join(u' ').toStdString();
}

TEST(Startup, LastStartupDatabaseBecomesLastDatabase) {
  MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, [](const QString& folder) {
    WriteFile(folder + QStringLiteral("Databases/teskaro.abs"), "previous session");
    WriteFile(folder + QStringLiteral("Databases/lastdatabase.abs"), "older session");
  });
  f.Show();
  const QString databases = f.Folder() + QStringLiteral("Databases/");
  EXPECT_EQ(ReadFile(databases + QStringLiteral("lastdatabase.abs")), "previous session");
  EXPECT_EQ(f.window->Drainer().Follower().StartupDatabaseFile, databases + QStringLiteral("teskaro.abs"));
  EXPECT_EQ(SessionDatabaseFileName(), databases + QStringLiteral("teskaro.abs"));
  EXPECT_NE(ReadFile(databases + QStringLiteral("teskaro.abs")), "previous session");
}

TEST(Startup, RelativeFoldersOfTheSettingsAreInsideTheDataFolder) {
  // "Database.Path=0" wrote into ./0/ of the shell's folder; a value ending in "\" named files
  // "<value>\teskaro.abs".
  MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, [](const QString& folder) {
    WriteIni(folder, [](IniFile& ini) {
      ini.WriteString(QStringLiteral("Database"), QStringLiteral("Path"), QStringLiteral("0"));
      ini.WriteString(QStringLiteral("Log"), QStringLiteral("Path"), QStringLiteral("race logs\\day 1\\"));
    });
  });
  f.Show();
  EXPECT_EQ(CurrentSettings().DatabaseFolder, f.Folder() + QStringLiteral("0/"));
  EXPECT_EQ(CurrentSettings().LogPath, f.Folder() + QStringLiteral("race logs/day 1/"));
  EXPECT_EQ(SessionDatabaseFileName(), f.Folder() + QStringLiteral("0/teskaro.abs"));
  EXPECT_FALSE(QDir(QDir::currentPath() + QStringLiteral("/0")).exists() &&
               QFileInfo::exists(QDir::currentPath() + QStringLiteral("/0/teskaro.abs")));
}

// The settings file's marks and team-car list are the options the window starts with, as
// teskaro-headless reads them from the same file: the start-up does not check "m:ss.nnn" over a mark
// the file left off.
TEST(Startup, TheSettingsFilesMarksAreTheOptionsTheWindowStartsWith) {
  MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, [](const QString& folder) {
    WriteIni(folder, [](IniFile& ini) {
      ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuShowMinutes"), false);
      ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuHideInactive"), true);
      ini.WriteString(QStringLiteral("Team"), QStringLiteral("TeamCars"), QStringLiteral(" 12 , 7"));
      ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuSortByQRankPlus"), true);
      ini.WriteInteger(QStringLiteral("QRank"), QStringLiteral("Lap"), 2);
      ini.WriteFloat(QStringLiteral("SessionResults"), QStringLiteral("LTRThreshold"), 0.35);
    });
  });
  f.Show();
  DisplayOptions headless;
  const IniFile ini(f.Folder() + QStringLiteral("teskaro.ini"));
  ReadMainOptionMarks(ini, headless);
  ReadTeamCarList(ini, headless);
  // The results grid's lap and threshold, from the one options object the window keeps.
  const ResultsOptions grid = ResultsGridOptions(CurrentSettings().MainOptions);
  EXPECT_TRUE(grid.SortByQRankPlus);
  EXPECT_EQ(grid.QRankLap, 2);
  EXPECT_DOUBLE_EQ(grid.LTRThreshold, 0.35);
  EXPECT_TRUE(f.Item("mnuSortByQRankPlus")->isChecked());
  EXPECT_EQ(f.Item("mnuSortByQRankPlus")->text(), "Sort By QRank_2");
  EXPECT_EQ(headless.TeamCars, "12,7");
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, "12,7");
  EXPECT_EQ(f.Item("mnuSetTeamCar")->text(), "Set Team Car [12,7]");
  EXPECT_FALSE(headless.ShowMinutes);
  EXPECT_FALSE(CurrentSettings().MainOptions.ShowMinutes);
  EXPECT_FALSE(f.Item("mnuShowMinutes")->isChecked());
  EXPECT_TRUE(CurrentSettings().MainOptions.HideInactive);
}

TEST(Startup, OversizedSettingsFileIsRefusedWithAMessage) {
  // 200,000 sections took 918 MB and 19 s to start.
  QByteArray big;
  MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, [&big](const QString& folder) {
    for (int i = 0; big.size() <= kMaxIniFileBytes; ++i) big += "[Section" + QByteArray::number(i) + "]\r\nKey=1\r\n";
    WriteFile(folder + QStringLiteral("teskaro.ini"), big);
  });
  f.Show();
  ASSERT_FALSE(f.ui.messages.isEmpty());
  EXPECT_TRUE(f.ui.messages.first().contains(QStringLiteral("not read, the defaults are used")))
      << f.ui.messages.first().toStdString();
  EXPECT_EQ(CurrentSettings().DatabaseFolder, f.Folder() + QStringLiteral("Databases/"));
}

TEST(Startup, StartupDatabaseThatCannotMoveIsKeptAndAnnounced) {
  // Another program holds the last session's file: emptying it would lose that session.
  QLockFile* held = nullptr;
  MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, [&held](const QString& folder) {
    WriteFile(folder + QStringLiteral("Databases/teskaro.abs"), "previous session");
    held = new QLockFile(folder + QStringLiteral("Databases/teskaro.abs.lock"));
    ASSERT_TRUE(held->tryLock(0));
  });
  f.Show();
  const QString databases = f.Folder() + QStringLiteral("Databases/");
  EXPECT_EQ(ReadFile(databases + QStringLiteral("teskaro.abs")), "previous session");
  EXPECT_EQ(f.window->Drainer().Follower().StartupDatabaseFile, databases + QStringLiteral("teskaro_2.abs"));
  ASSERT_FALSE(f.Announcements().isEmpty());
  EXPECT_TRUE(f.Announcements().join(u'\n').contains(QStringLiteral("teskaro_2.abs")));
  delete held;
}

TEST(Startup, PlaybackSpeedTable) {
  struct Case {
    const char* speed;
    double want;
    const char* caption;
  };
  const Case cases[] = {
      {"0", 1, "Speed [1x]"}, {"-2", 1, "Speed [1x]"}, {"4", 4, "Speed [4x]"}, {"0.5", 0.5, "Speed [0.5x]"}};
  for (const Case& c : cases) {
    MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, [&c](const QString& folder) {
      WriteIni(folder, [&c](IniFile& ini) {
        ini.WriteString(QStringLiteral("Playback"), QStringLiteral("Speed"), QString::fromLatin1(c.speed));
      });
    });
    f.Show();
    EXPECT_EQ(f.window->Replay().PlaybackSpeed, c.want) << c.speed;
    EXPECT_EQ(f.Item("mnuPlaybackSpeed")->text(), c.caption) << c.speed;
  }
}

TEST(Startup, ResultColumnsFromSettings) {
  {
    // Without ColumnWidth_0 the results grid keeps its default layout, rebuilt twice by the start-up
    // and once more by the settings file loaded as the template.
    MainFixture f;
    int rebuilt = 0;
    f.window->Grids.RefreshResultsGrid = [&rebuilt] { ++rebuilt; };
    f.Show();
    EXPECT_EQ(rebuilt, 3);
  }
  {
    MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, [](const QString& folder) {
      WriteIni(folder, [](IniFile& ini) {
        ini.WriteInteger(QStringLiteral("SessionResults"), QStringLiteral("ColumnWidth_0"), 40);
        ini.WriteString(QStringLiteral("SessionResults"), QStringLiteral("ColumnTitle_0"), QStringLiteral("Nr"));
        ini.WriteInteger(QStringLiteral("SessionResults"), QStringLiteral("ColumnWidth_1"), 70);
        ini.WriteString(QStringLiteral("SessionResults"), QStringLiteral("ColumnTitle_1"), QStringLiteral("LastTime"));
      });
    });
    int rebuilt = 0;
    f.window->Grids.RefreshResultsGrid = [&rebuilt] { ++rebuilt; };
    f.Show();
    EXPECT_EQ(rebuilt, 1);
    StringGrid* grid = f.window->SessionResultsGrid();
    EXPECT_EQ(grid->Cells(0, 0), "Nr");
    EXPECT_EQ(grid->Cells(1, 0), "LapTime") << "the old title is renamed";
    EXPECT_EQ(grid->ColumnByTitle(QStringLiteral("LapTime")), 1);
    EXPECT_EQ(grid->ColWidths(1), 70);
  }
}

TEST(Startup, SavedLayoutCannotTurnOnTheWorkerMode) {
  MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, [](const QString& folder) {
    WriteIni(folder,
             [](IniFile& ini) { ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuUseThread"), true); });
  });
  f.Show();
  EXPECT_FALSE(f.Item("mnuUseThread")->isChecked());
  EXPECT_FALSE(f.Item("mnuUseThread")->isVisible());
}

TEST(Startup, WindowAsDesigned) {
  MainFixture f;
  f.Show();
  // The status line names the program and its version; the session status titles are in place.
  EXPECT_TRUE(f.window->windowTitle().startsWith(QStringLiteral("Teskaro")));
  EXPECT_EQ(f.window->SessionStatusGrid()->Rows(0),
            (QStringList{"Time", "Elapsed", "To Go", "Green", "Yellow", "Red"}));
  for (const char* name : {"pgMaster", "pgMain", "sgdSessionStatus", "sgdSessionResults", "sgdLiveSections",
                           "sgdFastestSplits", "imgTrackmap", "lstAnnouncements", "txtAnnouncements"})
    EXPECT_NE(f.window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_EQ(f.window->MasterPages()->tabText(0), "Main");
  EXPECT_TRUE(f.window->InputTimer().isActive());
  EXPECT_EQ(f.window->InputTimer().interval(), 125);
  EXPECT_EQ(f.window->InputTimer().timerType(), Qt::PreciseTimer);
  EXPECT_TRUE(f.window->DisplayTimer().isSingleShot());
  EXPECT_EQ(f.Item("mnuConnecttoTimingScoring")->text(), "Connect T&&S");
  EXPECT_EQ(f.Item("mnuRelayServer")->text(), "Relay Server (9000)");
  EXPECT_EQ(CurrentSession().HeatMap.Length(), 14);
  EXPECT_EQ(CurrentSession().HeatMap[6].Color, 0x800080);
}

TEST(Startup, DiagnosticLogAndWindowOrder) {
  MainFixture f;
  f.Show();
  EXPECT_EQ(CurrentSettings().DebugLogFile.FileName(),
            CurrentSettings().LogPath + QStringLiteral("teskaro_Debug_2026-05-30.log"));
  // Registered windows are made in the program's order, the others skipped.
  QStringList made;
  ScopedWindowFactories scoped(true);
  WindowFactories()[QStringLiteral("TfrmZID")] = [&made](WindowContext&) { made << QStringLiteral("TfrmZID"); };
  WindowFactories()[QStringLiteral("TF3")] = [&made](WindowContext&) { made << QStringLiteral("TF3"); };
  EXPECT_EQ(CreateWindows(*f.window), (QStringList{"TF3", "TfrmZID"}));
  EXPECT_EQ(made, (QStringList{"TF3", "TfrmZID"}));
}

// A later start of the program brings the running window back from minimised; an installer's
// start also shows the updater window.
TEST(Startup, SecondStartBringsTheWindowForward) {
  ScopedWindowFactories scoped;
  WindowFactories()[QStringLiteral("TPranelUpdater")] = MakeUpdaterWindow;
  MainFixture f;
  CreateWindows(*f.window);
  f.Show();
  ASSERT_NE(f.window->Windows.Find<TPranelUpdater>(), nullptr);
  QWidget* updater = f.window->Windows.Find<TPranelUpdater>();
  updater->hide();
  f.window->showMinimized();
  ASSERT_TRUE(f.window->isMinimized());
  f.window->SecondStart({QStringLiteral("--data"), QStringLiteral("/x")});
  EXPECT_FALSE(f.window->isMinimized());
  EXPECT_TRUE(f.window->isVisible());
  EXPECT_FALSE(updater->isVisible());
  f.window->SecondStart({QStringLiteral("-installing")});
  EXPECT_TRUE(updater->isVisible());
}

namespace {

// A main map with no outline yet that counts the files it is asked to load.
class EmptyMap : public NullTrackMap {
 public:
  bool HasTrackPoints() const override { return false; }
  void LoadTrackPoints() override { loads << CurrentSettings().MapFileName; }
  bool LoadTrackFile(const QString& file) override {
    loads << file;
    return true;
  }
  QStringList loads;
};

}  // namespace

// On a new data folder there is no map to load: the window comes up without a file dialog or an
// error box in front of it. A map named in the settings that exists is loaded.
TEST(Startup, ANewDataFolderStartsWithoutAskingForAMap) {
  EmptyMap map;
  {
    MainFixture f;
    f.window->Windows.Provide<TrackMapPeer>(&map);
    f.Show();
    EXPECT_TRUE(map.loads.isEmpty());
    EXPECT_TRUE(f.ui.messages.isEmpty()) << f.ui.messages.join(u'\n').toStdString();
    EXPECT_TRUE(f.ui.questions.isEmpty()) << f.ui.questions.join(u'\n').toStdString();
    f.window->Windows = {};
  }
  MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, [](const QString& folder) {
    WriteFile(folder + QStringLiteral("track.csv"), "0,0\n1,1\n");
    WriteIni(folder, [&folder](IniFile& ini) {
      ini.WriteString(QStringLiteral("TrackMap"), QStringLiteral("filename"), folder + QStringLiteral("track.csv"));
    });
  });
  f.window->Windows.Provide<TrackMapPeer>(&map);
  f.Show();
  ASSERT_EQ(map.loads.size(), 1);
  EXPECT_EQ(QFileInfo(map.loads.first()).fileName(), "track.csv");
  f.window->Windows = {};
}

// The main window starts as large as its screen allows, with room for the map beside the results.
TEST(Startup, TheWindowFillsItsScreen) {
  const MainStartGeometry wall = StartGeometry(QRect(0, 0, 1920, 1040));
  EXPECT_EQ(wall.Normal, QRect(0, 30, 1920, 1010));
  EXPECT_EQ(wall.MapWidth, 576);
  const MainStartGeometry second = StartGeometry(QRect(1920, 0, 1280, 984));
  EXPECT_EQ(second.Normal, QRect(1920, 30, 1280, 954));
  EXPECT_EQ(second.MapWidth, 384);

  MainFixture f;
  f.Show();
  const QRect area = f.window->screen()->availableGeometry();
  EXPECT_TRUE(f.window->isMaximized());
  EXPECT_GE(f.window->normalGeometry().width(), area.width() * 9 / 10);
  const auto* map = f.window->findChild<QWidget*>(QStringLiteral("pnlTrackMap"));
  ASSERT_NE(map, nullptr);
  EXPECT_GE(map->width(), area.width() / 5) << "the map panel is not a sliver";
}

// A window started on an empty data folder follows the session with the start values of the model,
// the drain and the decoder, the values teskaro-headless starts from on an empty folder.
TEST(Startup, AnEmptyFolderGivesTheModelsStartValues) {
  MainFixture f;
  f.Show();
  const ModelSettings start;
  const ProgramSettings& now = CurrentSettings();
  struct Number {
    const char* name;
    double value, want;
  };
  const Number numbers[] = {
      {"MaxLapTime", double(now.MaxLapTime), double(start.MaxLapTime)},
      {"MaxTrackTime", double(now.MaxTrackTime), double(start.MaxTrackTime)},
      {"ResultsDigits", double(now.ResultsDigits), double(start.ResultsDigits)},
      {"LiveSectionDigits", double(now.LiveSectionDigits), double(start.LiveSectionDigits)},
      {"ReportDigits", double(now.ReportDigits), double(start.ReportDigits)},
      {"PitStopDigits", double(now.PitStopDigits), double(start.PitStopDigits)},
      {"HoldTime", now.HoldTime, start.HoldTime},
      {"PitStopTime", double(now.PitStopTime), double(start.PitStopTime)},
      {"PitStopRange", double(now.PitStopRange), double(start.PitStopRange)},
      {"PaceThreshold", now.PaceThreshold, start.PaceThreshold},
      {"LapsToAverage", double(now.LapsToAverage), double(start.LapsToAverage)},
      {"FuelCapacity", now.FuelCapacity, start.FuelCapacity},
      {"UseSectionTime", double(now.UseSectionTime), double(start.UseSectionTime)},
  };
  for (const Number& n : numbers) EXPECT_EQ(n.value, n.want) << n.name;
  // The menus' marks start as the options' one start value: every option the model, the decoder,
  // the drain and the windows read.
  const DisplayOptions startOptions;
  for (const DisplayOptionItem& row : DisplayOptionItems())
    EXPECT_EQ(now.MainOptions.*row.Member, startOptions.*row.Member) << row.Item;
}

namespace {

// What a program's start leaves of one settings file: the option marks and team-car list, the
// model's and the template's keys, the decoder's switches, the session record's options and the
// start-up database.
QStringList StartedState(const TRMON& decoder) {
  const ProgramSettings& now = CurrentSettings();
  QStringList state;
  for (const DisplayOptionItem& row : DisplayOptionItems())
    state << QLatin1String(row.Item) + u'=' + QString::number(now.MainOptions.*row.Member);
  state << QStringLiteral("TeamCars=") + now.MainOptions.TeamCars
        << QStringLiteral("MaxLapTime=") + QString::number(now.MaxLapTime)
        << QStringLiteral("LapsToAverage=") + QString::number(now.LapsToAverage)
        << QStringLiteral("MinimumPitStopTime=") + QString::number(now.MinimumPitStopTime)
        << QStringLiteral("MapFileName=") + QFileInfo(now.MapFileName).fileName()
        << QStringLiteral("EndOfSessionTimeout=") + QString::number(decoder.EndOfSessionTimeout)
        << QStringLiteral("UnnamedSessionType=") + decoder.UnnamedSessionType
        << QStringLiteral("Metric=") + QString::number(decoder.TheSession().LiveSessionInfo.Metric)
        << QStringLiteral("CombineQ=") + QString::number(decoder.TheSession().LiveSessionInfo.CombineQSessions)
        << QStringLiteral("TimeLines=") + QString::number(decoder.TheSession().TrackData.TimeLines.Length())
        << QStringLiteral("DatabaseOpen=") + QString::number(!SessionDatabaseFileName().isEmpty())
        << QStringLiteral("ProgramDecoder=") + QString::number(ProgramDecoder() == &decoder);
  return state;
}

void WriteChangedSettings(const QString& folder) {
  QDir().mkpath(folder + QStringLiteral("Maps"));
  WriteIni(folder, [&folder](IniFile& ini) {
    ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuFullName"), false);
    ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuMetric"), true);
    ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuCombineQ"), true);
    ini.WriteString(QStringLiteral("Team"), QStringLiteral("TeamCars"), QStringLiteral(" 12 , 7"));
    ini.WriteInteger(QStringLiteral("SessionResults"), QStringLiteral("MaxLapTime"), 412000);
    ini.WriteInteger(QStringLiteral("SessionResults"), QStringLiteral("LapsToAverage"), 5);
    ini.WriteInteger(QStringLiteral("PitStops"), QStringLiteral("MinimumTime"), 47000);
    ini.WriteString(QStringLiteral("TrackMap"), QStringLiteral("Path"), folder + QStringLiteral("Maps/"));
    ini.WriteString(QStringLiteral("TrackMap"), QStringLiteral("filename"), QStringLiteral("sebring.csv"));
    ini.WriteInteger(QLatin1String(kRmonSettingsSection), QStringLiteral("EndOfSessionTimeout"), 900000);
    ini.WriteString(QLatin1String(kRmonSettingsSection), QLatin1String(kUnnamedSessionTypeKey), QStringLiteral("Q"));
  });
}

}  // namespace

// The window and teskaro-headless start through the session host's one start: from one settings
// file they start alike, and the window's start keeps what the file said once it is shown.
TEST(Startup, TheWindowAndTheHeadlessToolStartAlikeFromOneSettingsFile) {
  QStringList window;
  {
    MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, WriteChangedSettings);
    ASSERT_TRUE(f.window->StartupAllowed) << f.window->StartupProblem.toStdString();
    window = StartedState(f.window->Host().Decoder());
    f.Show();
    const QStringList shown = StartedState(f.window->Host().Decoder());
    for (const char* kept : {"mnuFullName=0", "mnuMetric=1", "TeamCars=12,7", "MaxLapTime=412000", "LapsToAverage=5",
                             "MinimumPitStopTime=47000", "MapFileName=sebring.csv", "EndOfSessionTimeout=900000",
                             "UnnamedSessionType=Q", "Metric=1", "CombineQ=1", "DatabaseOpen=1"})
      EXPECT_TRUE(shown.contains(QLatin1String(kept))) << kept;
  }
  // teskaro-headless's start: the data folder alone, as --data gives it.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.path() + u'/';
  WriteChangedSettings(folder);
  const QStringList saved{DataFolder, DataFileBase, CurrentSettings().DatabaseFolder, CurrentSettings().LogPath};
  DataFolder = folder;
  DataFileBase = folder + QStringLiteral("teskaro-headless");
  QStringList headless;
  {
    SessionHost host(CurrentSession());
    ProgramStart start;
    start.Folder = folder;
    const ProgramStarted started = host.StartProgram(start);
    EXPECT_FALSE(started.Refused);
    EXPECT_TRUE(started.DatabaseOpened);
    headless = StartedState(host.Decoder());
    CloseSessionDatabase(CurrentSession());
    SetProgramDecoder(nullptr);
  }
  ResetModelGlobals();
  DataFolder = saved[0];
  DataFileBase = saved[1];
  CurrentSettings().DatabaseFolder = saved[2];
  CurrentSettings().LogPath = saved[3];
  EXPECT_EQ(window, headless);
  for (const char* read : {"mnuFullName=0", "TeamCars=12,7", "EndOfSessionTimeout=900000", "UnnamedSessionType=Q"})
    EXPECT_TRUE(headless.contains(QLatin1String(read))) << read;
}

namespace {

void LimitFileBytes(rlim_t mostBytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = std::min(mostBytes, limit.rlim_max);
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The child half of the window's full-disk start: the disk takes the first page of the start-up
// database but not its tables (TESKARO_START_BYTES 4096), or no byte at all (0), then files again.
// Prints what the window showed, one line each.
int WindowStartsOnAFullDisk() {
  ResetWriteReports();
  const rlim_t startBytes = qEnvironmentVariable("TESKARO_START_BYTES", QStringLiteral("4096")).toULongLong();
  MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")},
                [startBytes](const QString&) { LimitFileBytes(startBytes); });
  if (!f.window->StartupAllowed) {
    std::printf("refused=%s\n", qPrintable(f.window->StartupProblem));
    return 0;
  }
  f.Show();
  f.window->tmrStatusTimer();
  const QString whileFull = SessionDatabaseFileName();
  LimitFileBytes(RLIM_INFINITY);
  // The status tick makes it again once the disk takes it, as a user waiting would see.
  QElapsedTimer waited;
  waited.start();
  while (SessionDatabaseFileName().isEmpty() && !waited.hasExpired(20000)) {
    QThread::msleep(100);
    f.window->tmrStatusTimer();
  }
  const QString made = SessionDatabaseFileName();
  std::printf("full=%s made=%s tables=%d\n", qPrintable(whileFull), qPrintable(QFileInfo(made).fileName()),
              SessionDb().SessionLogTable != nullptr);
  for (const QString& line : f.Announcements()) std::printf("said=%s\n", qPrintable(line));
  for (const QString& line : f.ui.messages) std::printf("box=%s\n", qPrintable(line));
  std::fflush(stdout);
  return 0;
}
const bool kFullStartRegistered =
    testsupport::RegisterChildRoutine("WindowStartsOnAFullDisk", &WindowStartsOnAFullDisk);

}  // namespace

// A disk full as the window starts: its start-up database is told once as the disk (in a box and
// the message list, naming the file it makes later; no damage, no failed open), and the status tick
// makes it once the disk takes files again, which the message list says.
// A data folder whose disk has no room at all starts too, as teskaro-headless does, with no question
// (the folder is not unwritable, only full) and one line in the message list that says so.
TEST(Startup, ADatabaseTheDiskRefusedAtTheStartIsMadeOnceItTakesIt) {
  ASSERT_TRUE(kFullStartRegistered);
  const struct {
    const char* startBytes;
    int folderFullLines;
  } cases[] = {{"4096", 0}, {"0", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startBytes);
    QProcess child;
    testsupport::StartChildRoutine(child, "WindowStartsOnAFullDisk",
                                   {{QStringLiteral("TESKARO_START_BYTES"), QLatin1String(c.startBytes)}});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QStringLiteral("full= made=teskaro.abs tables=1\n"))) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral(" is full (")), c.folderFullLines) << out.toStdString();
    // Told once, naming the file that is made later, and not as a failure to open it.
    EXPECT_EQ(out.count(QStringLiteral("box=")), 1) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("teskaro.abs cannot be made: the disk does not take it")), 2)
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("teskaro.abs is made now that the disk takes it"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Cannot open the session database"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("damaged"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("cannot be used"))) << out.toStdString();
  }
}
