// The live sections and fastest splits grids inside the main window: their menu items and the
// display pass.

#include <gtest/gtest.h>

#include <QTabWidget>

#include "model/GridSettings.h"
#include "shell/GridWiring.h"
#include "shell/NullTrackMap.h"
#include "shell/ShellTestSupport.h"
#include "widgets/StringGrid.h"

using shelltest::MainFixture;

namespace {
void ThreeSectionTrack() {
  CurrentSession().TrackData.Sections.SetLength(0);
  for (const char* name : {"S1", "S2", "S3"}) {
    TSectionData section;
    section.Name = QString::fromLatin1(name);
    section.SectionType = QStringLiteral("S");
    CurrentSession().TrackData.Sections.Append(section);
  }
  CurrentSession().TrackData.SectionCount = 3;
}
}  // namespace

TEST(LiveSectionsWiring, ItemsRebuildFormAndFillTheGrids) {
  MainFixture f;
  InstallResultsGrids(*f.window);
  f.Show();
  ThreeSectionTrack();
  StringGrid* live = f.window->LiveSectionsGrid();
  StringGrid* fastest = f.window->FastestSplitsGrid();
  f.Item("mnuResetLiveSectionColumns")->trigger();
  EXPECT_GE(live->ColumnByTitle(QStringLiteral("S2")), 0);
  EXPECT_EQ(live->ColumnByTitle(QStringLiteral("Rolling")), live->ColumnByTitle(QStringLiteral("Pace")) + 1);
  EXPECT_EQ(fastest->ColCount(), live->ColCount());
  f.Item("mnuAllAsSpeed")->trigger();
  EXPECT_GE(live->ColumnByTitle(QStringLiteral("S2*")), 0);
  EXPECT_GE(fastest->ColumnByTitle(QStringLiteral("S2*")), 0) << "the fastest grid follows";
  f.Item("mnuAllAsSpeed")->trigger();
  EXPECT_GE(live->ColumnByTitle(QStringLiteral("S2")), 0);
  // One column as a speed, from the live grid's popup: the fastest grid follows it.
  emit live->CellPressed(live->ColumnByTitle(QStringLiteral("S3")), 0);
  f.Item("mnuShowColumnAsSpeed")->trigger();
  EXPECT_GE(live->ColumnByTitle(QStringLiteral("S3*")), 0);
  EXPECT_GE(fastest->ColumnByTitle(QStringLiteral("S3*")), 0);
  f.Item("mnuShowColumnAsSpeed")->trigger();
  EXPECT_GE(fastest->ColumnByTitle(QStringLiteral("S3")), 0);

  // A display pass with the page shown fills a row per car.
  const int32_t car = GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), 1, true);
  CurrentSession().LiveCompetitors[car].Status = QStringLiteral("Active");
  CurrentSession().LiveCompetitors[car].Rank = 1;
  CurrentSession().LiveCompetitors[car].LastName = QStringLiteral("Seven");
  CurrentSession().RankOrder.SetLength(2);
  CurrentSession().RankOrder[1].CompetitorIndex = car;
  auto* pages = f.window->findChild<QTabWidget*>(QStringLiteral("pgMain"));
  ASSERT_NE(pages, nullptr);
  for (int i = 0; i < pages->count(); ++i)
    if (pages->tabText(i) == u"Live Sections") pages->setCurrentIndex(i);
  f.Item("mnuShowAllLiveSections")->setChecked(false);
  f.window->UpdateDisplays();
  EXPECT_TRUE(f.Item("mnuShowAllLiveSections")->isChecked()) << "nothing listed: checked again";
  f.window->UpdateDisplays();
  EXPECT_EQ(live->Cells(live->ColumnByTitle(QStringLiteral("Name")), 1), QStringLiteral("Seven"));
  EXPECT_FALSE(f.window->windowTitle().startsWith(QStringLiteral("Error")));

  // A double-click on a section title of the fastest grid toggles its local yellow.
  const int s2 = fastest->ColumnByTitle(QStringLiteral("S2"));
  emit fastest->CellDoubleClicked(s2, 0);
  EXPECT_EQ(CurrentSession().TrackData.Sections[1].SectionFlag, QStringLiteral("Y"));
}

// A map's "vs P1" reaches the main window: its fastest splits take the same reference, and the
// main map hears it back.
TEST(LiveSectionsWiring, MapsVsP1ChoosesTheFastestSplitsReference) {
  MainFixture f;
  InstallResultsGrids(*f.window);
  f.Show();
  struct Map : NullTrackMap {
    void SetVsP1Optimal(bool vsP1) override { told << vsP1; }
    QList<bool> told;
  } map;
  f.window->Windows.Provide<TrackMapPeer>(&map);
  ASSERT_TRUE(f.window->Windows.Find<OptimalReferenceService>());
  ASSERT_TRUE(f.Item("mnuvsOptimal")->isChecked());
  f.window->Windows.Find<OptimalReferenceService>()->VsP1OptimalChosen(true);
  EXPECT_TRUE(f.Item("mnuvsP1Optimal")->isChecked());
  EXPECT_FALSE(f.Item("mnuvsOptimal")->isChecked());
  f.window->Windows.Find<OptimalReferenceService>()->VsP1OptimalChosen(false);
  EXPECT_TRUE(f.Item("mnuvsOptimal")->isChecked());
  EXPECT_EQ(map.told, (QList<bool>{true, false}));
  f.window->Windows.Provide<TrackMapPeer>(nullptr);
}
