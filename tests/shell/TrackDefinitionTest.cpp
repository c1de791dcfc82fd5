#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <gtest/gtest.h>

#include "common/ScopedDebugLog.h"
#include "common/TestSupport.h"
#include "feeds/RmonDecoder.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "platform/WriteProblems.h"
#include "shell/NullTrackMap.h"
#include "model/ModelNotifier.h"
#include "setup/SetupWindows.h"
#include "setup/TfrmSetup.h"
#include "shell/ShellTestSupport.h"
#include "views/ViewsWindows.h"
#include "widgets/PaintCounter.h"
#include "widgets/StringGrid.h"

using shelltest::MainFixture;
using shelltest::ScopedWindowFactories;

namespace {}  // namespace

TEST(TrackDefinition, NewTrackOpensTheSessionsOwnDatabaseTable) {
  struct Case {
    bool replay;
    bool sessionFileExists;
    const char* want;
  };
  const Case cases[] = {{false, false, "TIR_Endurance Race_Race_2026-05-30.abs"},
                        {true, false, "TIR_Endurance Race_Race_2026-05-30.abs"},
                        {true, true, "TIR Endurance Race_RMON_replay.abs"}};
  for (const Case& c : cases) {
    MainFixture f;
    f.Show();
    if (c.replay) f.Item("mnuPlay")->setEnabled(true);
    if (c.sessionFileExists) {
      QFile existing(CurrentSettings().DatabaseFolder + QStringLiteral("TIR_Endurance Race_Race_2026-05-30.abs"));
      ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    AppendRawFeed(testsupport::RaceOpening());
    // The drain itself, not the timer that swallows what it raises: the database changes under it.
    EXPECT_NO_THROW(f.window->ProcessInputBuffer());
    EXPECT_EQ(SessionDatabaseFileName(), CurrentSettings().DatabaseFolder + QLatin1String(c.want))
        << c.replay << c.sessionFileExists;
    // The drain went on writing after the switch, into the session's own file.
    ASSERT_NE(SessionDb().CompetitorsTable, nullptr);
    EXPECT_GT(SessionDb().CompetitorsTable->RecordCount(), 0);
    EXPECT_TRUE(f.window->Drainer().FixMapRequested);
    f.window->tmrStatusTimer();
    EXPECT_FALSE(f.window->Drainer().FixMapRequested) << "the status pass runs FixMap and clears the request";
  }
}

// The database folder typed in the settings is on a drive that is gone, and a plain file holds the
// place of the fall-back folder: the new session's own database cannot be made. The window tells it
// in its announcements with the file and why, binds no table, and claims neither damage nor a full disk.
TEST(TrackDefinition, ASessionDatabaseThatCannotBeMadeIsAnnounced) {
  MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, [](const QString& folder) {
    for (const char* name : {"databases", "drive"}) {
      QFile plain(folder + QLatin1String(name));
      ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
  });
  f.Show();
  ASSERT_NE(SessionDb().TnSDatabase, nullptr) << "the start-up file is open";
  CurrentSettings().DatabaseFolder = f.Folder() + QStringLiteral("drive/Databases/");
  ResetWriteReports();
  AppendRawFeed(testsupport::RaceOpening());
  EXPECT_NO_THROW(f.window->ProcessInputBuffer());
  const QString announced = f.Announcements().join(u'\n');
  EXPECT_TRUE(announced.contains(QStringLiteral("Cannot open the session database ") + f.Folder() +
                                 QStringLiteral("drive/Databases/TIR_Endurance Race_Race_2026-05-30.abs: no session "
                                                "file could be created")))
      << announced.toStdString();
  // Told once, naming the file asked for and the folders it was tried in.
  ASSERT_EQ(f.ui.messages.size(), 1) << f.ui.messages.join(u'\n').toStdString();
  EXPECT_TRUE(f.ui.messages[0].startsWith(QStringLiteral("Could not create database TIR_Endurance "
                                                         "Race_Race_2026-05-30.abs in ") +
                                          f.Folder() + QStringLiteral("drive/Databases/ or ") + f.Folder() +
                                          QStringLiteral("databases/. ")))
      << f.ui.messages[0].toStdString();
  EXPECT_EQ(SessionDb().TnSDatabase, nullptr);
  EXPECT_EQ(SessionDb().CompetitorsTable, nullptr);
  QString told = announced + u'\n' + f.ui.messages.join(u'\n');
  for (const WriteReport& report : TakeWriteReports()) told += u'\n' + report.Text;
  EXPECT_FALSE(told.contains(QStringLiteral("damaged"))) << told.toStdString();
  EXPECT_FALSE(told.contains(QStringLiteral("the disk does not take it"))) << told.toStdString();
  ResetWriteReports();
}

// The track of a session whose sections are not saved yet goes to the session database and the
// map's track file; a save that fails is told in the error log and the announcements.
TEST(TrackDefinition, AFailedTrackSaveIsReported) {
  MainFixture f;
  f.Show();
  QTemporaryDir logDir;
  const testsupport::ScopedDebugLog log(logDir.filePath(QStringLiteral("debug.log")));
  // The map's track file would go into a folder that is a file.
  QFile blocker(logDir.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString map = CurrentSettings().MapFileName;
  CurrentSettings().MapFileName = logDir.filePath(QStringLiteral("blocker/Track.bmp"));
  CurrentSession().TrackData.Sections.SetLength(1);
  CurrentSession().TrackData.Sections[0].Name = QStringLiteral("S1");
  CurrentSession().TrackData.SectionsComplete = false;
  // The start-up file stays open: no session database of its own is opened in its place.
  CurrentSettings().DatabaseEnabled = false;
  f.window->Drainer().UpdateTrackDefinition(false);
  CurrentSettings().DatabaseEnabled = true;
  CurrentSettings().MapFileName = map;
  const QString told = QStringLiteral("Cannot save the session's track: ");
  ASSERT_EQ(log.Lines().size(), 1);
  EXPECT_TRUE(log.Lines().first().startsWith(QStringLiteral("*** ") + told)) << log.Lines().first().toStdString();
  EXPECT_TRUE(log.Lines().first().contains(QStringLiteral("blocker")));
  ASSERT_FALSE(f.Announcements().isEmpty());
  EXPECT_EQ(f.Announcements().first(), log.Lines().first().mid(4));
}

// A new layout times the lap from T1 to P1 whether or not a track map window is open: the session
// follows its definition through the drain, and the map only saves the lines into its file.
TEST(TrackDefinition, TheLapLinesOfANewLayoutDoNotDependOnTheMapWindow) {
  for (const bool withMap : {false, true}) {
    MainFixture f;
    f.Show();
    NullTrackMap map;
    if (withMap) f.window->Windows.Provide<TrackMapPeer>(&map);
    AppendRawFeed(testsupport::RaceOpening());
    f.window->ProcessInputBuffer();
    CurrentSession().TrackData.LapStartLine = QStringLiteral("X9");
    CurrentSession().TrackData.LapEndLine = QStringLiteral("X8");
    // The feed replaces the definition with one of another section count that names no lap
    // section (one that does gives the lap its own lines), so the lines set above are missing.
    MainFixture::Feed(
        {"$T,\"Teskaro International Raceway\",\"TIR\",3.700,2,\"S09\",\"T1\",\"T3\",79200,"
         "\"S10\",\"T3\",\"P1\",155232"});
    f.window->ProcessInputBuffer();
    EXPECT_EQ(CurrentSession().TrackData.LapStartLine, "T1") << "map: " << withMap;
    EXPECT_EQ(CurrentSession().TrackData.LapEndLine, "P1") << "map: " << withMap;
    // The layout was laid out again: the lap is timed at the lines it names.
    const TTrackData& track = CurrentSession().TrackData;
    ASSERT_TRUE(track.TimeLines.InRange(track.LapStartLineIndex) && track.TimeLines.InRange(track.LapEndLineIndex));
    EXPECT_EQ(track.TimeLines[track.LapStartLineIndex].Name, "T1") << "map: " << withMap;
    EXPECT_EQ(track.TimeLines[track.LapEndLineIndex].Name, "P1") << "map: " << withMap;
    EXPECT_TRUE(f.Announcements().join(u'\n').contains(QStringLiteral("SF Track line (X9) not found")))
        << "map: " << withMap;
    f.window->Windows.Provide<TrackMapPeer>(nullptr);
  }
}

TEST(TrackDefinition, InjectedTrackLineIsDecodedWhateverTheFilter) {
  MainFixture f;
  f.Show();
  auto& filter = f.window->Decoder().InputFilters[kFilterTrackDefinition].Checked;
  filter = false;
  const QList<QByteArray> lines = testsupport::RaceOpening().split('\n');
  QString track;
  for (const QByteArray& line : lines)
    if (line.startsWith("$T,")) track = QString::fromLatin1(line.trimmed());
  ASSERT_FALSE(track.isEmpty());
  f.window->InjectCommand(track);
  EXPECT_EQ(CurrentSession().TrackData.Venue, "TIR");
  EXPECT_FALSE(filter) << "the filter is as it was";
}

namespace {

class ValidatingMap : public NullTrackMap {
 public:
  QStringList calls;
  // The lap lines the session stands on when the map is asked to re-base its outline.
  void RebaseOutlines(const TrackLinesMove&) override {
    calls << CurrentSession().TrackData.LapStartLine + u'/' + CurrentSession().TrackData.LapEndLine;
  }
};

}  // namespace

// A track record that comes while the session is cold re-bases the map on its control lines; one
// that comes under a running flag, or for a "_PQ" map, leaves the map alone.
TEST(TrackDefinition, ATrackRecordOfAColdSessionValidatesTheMap) {
  struct Case {
    const char* flag;
    const char* mapFile;
    bool want;
  };
  const Case cases[] = {{"", "tir.csv", true}, {"G", "tir.csv", false}, {"", "tir_PQ.csv", false}};
  for (const Case& c : cases) {
    MainFixture f;
    f.Show();
    ValidatingMap map;
    f.window->Windows.Provide<TrackMapPeer>(&map);
    CurrentSettings().MapFileName = f.Folder() + QString::fromLatin1(c.mapFile);
    CurrentSession().LiveSessionInfo.FlagStatus = QString::fromLatin1(c.flag);
    // The opening up to and with its track record; the lap section of make-race's runs T1 to P1.
    AppendRawFeed(testsupport::RaceOpening().left(testsupport::RaceOpening().indexOf("$E")));
    f.window->ProcessInputBuffer();
    EXPECT_EQ(map.calls, c.want ? QStringList{QStringLiteral("T1/P1")} : QStringList()) << c.flag << c.mapFile;
    f.window->Windows.Provide<TrackMapPeer>(nullptr);
    CurrentSettings().MapFileName.clear();
  }
}

namespace {

class RelayoutCountingMap : public NullTrackMap {
 public:
  int relayouts = 0;
  void Relayout() override { ++relayouts; }
};

}  // namespace

// A new track record from the feed is told through the notifier, and the windows that follow the
// definition act on their own: a scoreboard repaints and the settings dialog open on its track
// editor lists the new sections. The shell asks none of them: the map it holds is not re-laid by it.
TEST(TrackDefinition, ANewTrackRecordIsToldAndTheWindowsFollowIt) {
  ScopedWindowFactories factories;
  const auto savedPages = SetupPageMakers();
  RegisterSetupWindows();
  RegisterViewsWindows();
  MainFixture f;
  f.Show();
  RelayoutCountingMap map;
  f.window->Windows.Provide<TrackMapPeer>(&map);
  WindowContext& context = f.window->Context();
  std::unique_ptr<ToolWindow> board(f.window->Windows.CreateNumbered(QStringLiteral("TimingWindow"), 1));
  ASSERT_NE(board, nullptr);
  f.window->Windows.FindAll<TimingWindows>().push_back(board.get());
  board->show();
  WindowFactories()[QStringLiteral("TfrmSetup")](context);
  auto* setup = static_cast<TfrmSetup*>(f.window->Windows.Form(QStringLiteral("TfrmSetup")));
  ASSERT_NE(setup, nullptr);
  setup->show();
  setup->ShowPage(QStringLiteral("tabTrackEditor"));
  auto* sections = setup->findChild<StringGrid*>(QStringLiteral("sgdSections"));
  ASSERT_NE(sections, nullptr);
  const auto names = [sections] {
    QStringList column;
    for (int r = 1; r < sections->RowCount(); ++r) column << sections->Cells(0, r);
    return column;
  };
  // The session opens with its first definition; then the feed replaces it with a shorter one.
  AppendRawFeed(testsupport::RaceOpening());
  f.window->ProcessInputBuffer();
  QCoreApplication::processEvents();
  ASSERT_TRUE(names().contains(QStringLiteral("S01")));
  PaintCounter paints;
  paints.Watch(board.get());
  QCoreApplication::processEvents();
  paints.Reset();
  map.relayouts = 0;

  QSignalSpy told(&f.window->Notifier(), &ModelNotifier::TrackDefinitionChanged);
  MainFixture::Feed(
      {"$T,\"Teskaro International Raceway\",\"TIR\",3.700,2,\"LAP\",\"T1\",\"P1\",234432,"
       "\"S09\",\"T1\",\"T3\",79200"});
  f.window->ProcessInputBuffer();
  EXPECT_EQ(told.count(), 1);
  EXPECT_EQ(map.relayouts, 0) << "the shell re-lays no map itself";
  QCoreApplication::processEvents();
  EXPECT_GT(paints.Of(board.get()).Paints, 0);
  const QStringList listed = names();
  EXPECT_TRUE(listed.contains(QStringLiteral("S09"))) << listed.join(u' ').toStdString();
  EXPECT_FALSE(listed.contains(QStringLiteral("S01"))) << listed.join(u' ').toStdString();

  setup->hide();
  f.window->Windows = {};
  SetupPageMakers() = savedPages;
}
