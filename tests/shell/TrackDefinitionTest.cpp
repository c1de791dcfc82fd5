#include <QFile>
#include <gtest/gtest.h>

#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "shell/NullTrackMap.h"
#include "shell/ShellTestSupport.h"

using shelltest::MainFixture;

namespace {

// The opening of a generated race: run, track definition, classes and the first entries.
QByteArray RaceOpening() {
  RaceOptions options;
  options.Cars = 4;
  options.Classes = 2;
  options.Hours = 0.1;
  const QList<QByteArray> lines = RaceLog(options).split('\n');
  QByteArray opening;
  for (const QByteArray& line : lines.mid(0, 12)) opening += line + '\n';
  return opening;
}

}  // namespace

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
      QFile existing(DatabaseFolder + QStringLiteral("TIR_Endurance Race_Race_2026-05-30.abs"));
      ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    AppendRawFeed(RaceOpening());
    // The drain itself, not the timer that swallows what it raises: the database changes under it.
    EXPECT_NO_THROW(f.window->ProcessInputBuffer());
    EXPECT_EQ(SessionDatabaseFileName(), DatabaseFolder + QLatin1String(c.want)) << c.replay << c.sessionFileExists;
    // The drain went on writing after the switch, into the session's own file.
    ASSERT_NE(CompetitorsTable, nullptr);
    EXPECT_GT(CompetitorsTable->RecordCount(), 0);
    EXPECT_TRUE(f.window->FixMapRequested);
    f.window->tmrStatusTimer();
    EXPECT_FALSE(f.window->FixMapRequested) << "the status pass runs FixMap and clears the request";
  }
}

TEST(TrackDefinition, InjectedTrackLineIsDecodedWhateverTheFilter) {
  MainFixture f;
  f.Show();
  auto& filter = f.window->Decoder().InputFilters[kFilterTrackDefinition].Checked;
  filter = false;
  const QList<QByteArray> lines = RaceOpening().split('\n');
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
  void ValidateTrack(const QString& controlLine, const QString& pitControlLine) override {
    calls << controlLine + u'/' + pitControlLine;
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
    f.window->Windows.TrackMap = &map;
    MapFileName = f.Folder() + QString::fromLatin1(c.mapFile);
    CurrentSession().LiveSessionInfo.FlagStatus = QString::fromLatin1(c.flag);
    // The opening up to and with its track record; the lap section of make-race's runs T1 to P1.
    AppendRawFeed(RaceOpening().left(RaceOpening().indexOf("$E")));
    f.window->ProcessInputBuffer();
    EXPECT_EQ(map.calls, c.want ? QStringList{QStringLiteral("T1/P1")} : QStringList()) << c.flag << c.mapFile;
    f.window->Windows.TrackMap = nullptr;
    MapFileName.clear();
  }
}
