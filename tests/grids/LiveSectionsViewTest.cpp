// The live sections and fastest splits grids on screen (offscreen): stored rows, the painter's
// colours, sideways scrolling together, copies.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>

#include "LiveSectionsFixture.h"
#include "common/TestSupport.h"
#include "grids/LiveSectionsController.h"
#include "grids/ResultsGridController.h"
#include "widgets/GridUtilities.h"

using namespace testsupport;

TEST(LiveSectionsView, RowsStayThroughRepaintsScrollAndCopy) {
  LiveFixture f;
  SetTrack({{"S1", "S", "T1", "I1", 1.0},
            {"S2", "S", "I1", "I2", 1.0},
            {"S3", "S", "I2", "I3", 1.0},
            {"S4", "S", "I3", "I4", 1.0},
            {"S5", "S", "I4", "I5", 1.0},
            {"S6", "S", "I5", "T1", 1.0}});
  for (int i = 0; i < 6; ++i) {
    const int32_t car = f.field.Add(QString::number(10 + i), 3, 395000);
    f.field[car].LastName = QStringLiteral("Driver%1").arg(i);
    f.field[car].BestLap.LapTime = 100000;
    f.field[car].FastTime = 100000;
    f.field[car].BestLap.SectionTimes.SetLength(6);
    f.field[car].BestLap.SectionTimes[0].SectionTime = 33000;
    f.Section(car, 4, 0, 33000 + i * 100, 390000);
  }
  CurrentSession().LiveSessionInfo.ElapsedTime = 396;
  f.RankInOrder();
  StringGrid live, fastest;
  live.setObjectName(QStringLiteral("sgdLiveSections"));
  fastest.setObjectName(QStringLiteral("sgdFastestSplits"));
  QAbstractItemModelTester tester(&live.Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
  LiveSectionsController controller(CurrentSession(), &live, &fastest);
  ResultsGridController colours(CurrentSession(), nullptr, nullptr, &live, &fastest);
  colours.LiveMarks = &controller.Marks();
  CurrentSettings().MainOptions.BasicFieldsOnly = false;
  CurrentSettings().MainOptions.HideDeltas = false;
  CurrentSettings().MainOptions.ClearSectionsOnNewLap = false;
  controller.SetupLiveSectionColumns(ColumnSender::Application);
  controller.SizeLiveSectionColumns(ColumnSender::Application);
  controller.RefreshLiveSections();
  live.resize(300, 200);
  fastest.resize(300, 120);
  live.show();
  fastest.show();
  QApplication::processEvents();

  const int s1 = live.ColumnByTitle(QStringLiteral("S1"));
  const int nr = live.ColumnByTitle(QStringLiteral("Nr"));
  ASSERT_GE(s1, 0);
  EXPECT_EQ(live.Cells(nr, 3), QStringLiteral("12"));
  EXPECT_EQ(live.Cells(s1, 1), QStringLiteral("**33.000")) << "as good as the P1 car's best lap";
  // A repaint paints the stored rows by the live sections style: markers become colours.
  live.hide();
  live.show();
  QApplication::processEvents();
  CellLook look = live.LookOf(s1, 1);
  EXPECT_EQ(look.text, QStringLiteral("33.000"));
  EXPECT_EQ(look.background, CurrentSettings().SessionBestColor);
  EXPECT_EQ(look.bottomBar, clBlue) << "a fresh time";
  EXPECT_EQ(live.LookOf(nr, 3).text, QStringLiteral("12"));
  // Scrolling sideways takes the fastest grid along.
  live.SetLeftCol(s1);
  QApplication::processEvents();
  EXPECT_EQ(fastest.LeftCol(), live.LeftCol());
  EXPECT_GT(live.LeftCol(), 0);
  // Frozen columns too.
  live.SetFixedCols(3);
  live.SetLeftCol(s1 + 1);
  QApplication::processEvents();
  EXPECT_EQ(fastest.FixedCols(), 3);
  EXPECT_EQ(fastest.LeftCol(), live.LeftCol());
  // A copy holds every row shown, without markers.
  const QString copy = GridClipboardText(live, true, QStringLiteral("\t"));
  EXPECT_TRUE(copy.contains(QStringLiteral("Driver5"))) << copy.toStdString();
  EXPECT_TRUE(copy.contains(QStringLiteral("33.500")));
  // The fastest grid mirrors the columns.
  EXPECT_EQ(fastest.ColCount(), live.ColCount());
  EXPECT_EQ(fastest.Cells(live.ColumnByTitle(QStringLiteral("Name")), 1), QStringLiteral("OPTIMAL LAP"));
  live.grab().save(testsupport::PicturePath(QStringLiteral("live-sections-view.png")));
}

// The grid is sized at the program's start, before the feed says what session it follows: once the
// session is a race its projected places show, and they go again when the next session is none.
TEST(LiveSectionsView, ProjectedPlacesFollowTheRunType) {
  LiveFixture f(QStringLiteral("P"));
  SetTrack({{"S1", "S", "T1", "I1", 1.0}, {"S2", "S", "I1", "T1", 1.0}});
  const int32_t places[] = {2, 3, 1};
  for (int i = 0; i < 3; ++i) {
    const int32_t car = f.field.Add(QString::number(20 + i), 4, 400000 + i * 1000);
    f.field[car].LivePosition = places[i];
    f.field[car].TrackPosition = places[i];
  }
  f.RankInOrder();
  StringGrid live;
  LiveSectionsController controller(CurrentSession(), &live, nullptr);
  CurrentSettings().MainOptions.IncludeProjTimes = true;
  controller.SetupLiveSectionColumns(ColumnSender::Application);
  controller.SizeLiveSectionColumns(ColumnSender::Application);
  controller.RefreshLiveSections();
  const int col = live.ColumnByTitle(QStringLiteral("P+"));
  ASSERT_GE(col, 0);
  EXPECT_EQ(live.ColWidths(col), 0) << "no projected places outside races";

  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("R");
  controller.RefreshLiveSections();
  EXPECT_GT(live.ColWidths(col), 0);
  // The third car is projected first: it gains places.
  EXPECT_EQ(QStringList({live.Cells(col, 1), live.Cells(col, 2), live.Cells(col, 3)}), QStringList({"2", "3", "*1"}));

  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("Q");
  CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("Q");
  controller.RefreshLiveSections();
  EXPECT_EQ(live.ColWidths(col), 0);
}

// A feed without track definitions never lays the grid out again: once the session's track has
// sections the grid shows their columns, and a track without them takes them away.
TEST(LiveSectionsView, SectionColumnsFollowTheTrack) {
  LiveFixture f;
  SetTrack({});
  const int32_t car = f.field.Add(QStringLiteral("7"), 2, 200000);
  f.field[car].LastName = QStringLiteral("Arlt");
  f.RankInOrder();
  StringGrid live;
  LiveSectionsController controller(CurrentSession(), &live, nullptr);
  CurrentSettings().MainOptions.BasicFieldsOnly = false;
  CurrentSettings().MainOptions.HideDeltas = false;
  controller.SetupLiveSectionColumns(ColumnSender::Application);
  controller.SizeLiveSectionColumns(ColumnSender::Application);
  controller.RefreshLiveSections();
  EXPECT_LT(live.ColumnByTitle(QStringLiteral("S2")), 0);

  SetTrack({{"S1", "S", "T1", "I1", 1.0}, {"S2", "S", "I1", "T1", 1.0}});
  controller.RefreshLiveSections();
  for (const char* title : {"S1", "DS1", "S2", "DS2"}) {
    const int col = live.ColumnByTitle(QString::fromUtf8(title));
    ASSERT_GE(col, 0) << title;
    EXPECT_GT(live.ColWidths(col), 0) << title;
  }
  EXPECT_EQ(live.Cells(live.ColumnByTitle(QStringLiteral("Name")), 1), QStringLiteral("Arlt"));

  SetTrack({{"S1", "S", "T1", "T1", 3.0}});
  controller.RefreshLiveSections();
  EXPECT_GE(live.ColumnByTitle(QStringLiteral("S1")), 0);
  EXPECT_LT(live.ColumnByTitle(QStringLiteral("S2")), 0);
  EXPECT_LT(live.ColumnByTitle(QStringLiteral("DS2")), 0);
}

// The qualifying columns follow the session too: a road qualifying shows the gap to the sixth car
// after "Pace" (and the fastest grid its time), an oval qualifying the projected run total; a grid
// sized in qualifying loses them in the race that follows, as a grid laid out afresh has none.
TEST(LiveSectionsView, QualifyingColumnsFollowTheRunTypeAndTrack) {
  LiveFixture f(QStringLiteral("P"));
  SetTrack({{"S1", "S", "T1", "I1", 1.0}, {"S2", "S", "I1", "T1", 1.0}});
  for (int i = 0; i < 7; ++i) {
    const int32_t car = f.field.Add(QString::number(30 + i), 3, 300000 + i * 1700);
    f.field[car].FastTime = 99000 + i * 300;
  }
  f.RankInOrder();
  StringGrid live, fastest;
  LiveSectionsController controller(CurrentSession(), &live, &fastest);
  CurrentSettings().MainOptions.HideDeltas = false;
  controller.SetupLiveSectionColumns(ColumnSender::Application);
  controller.SizeLiveSectionColumns(ColumnSender::Application);
  controller.RefreshLiveSections();
  const auto after = [](const StringGrid& grid, const char* from, int count) {
    const int col = grid.ColumnByTitle(QString::fromUtf8(from));
    QStringList titles;
    for (int c = col; c >= 0 && c < std::min(grid.ColCount(), col + count); ++c) titles << grid.Cells(c, 0);
    return titles;
  };
  EXPECT_EQ(after(live, "Pace", 3), QStringList({"Pace", "Rolling", "S1"}));

  const struct {
    const char* runType;
    bool oval;
    QStringList live;     // from "Pace" on
    QStringList fastest;  // its titles over the same columns
  } steps[] = {
      {"Q", false, {"Pace", "\u00B1 P6", "Rolling", "S1"}, {"Pace", "P6 Time", "Rolling", "S1"}},
      {"R", false, {"Pace", "Rolling", "S1", "DS1"}, {"Pace", "Rolling", "S1", "DS1"}},
      {"Q", true, {"Pace", "QTotal+", "Rolling", "S1"}, {"Pace", "", "Rolling", "S1"}},
      {"Q", false, {"Pace", "\u00B1 P6", "Rolling", "S1"}, {"Pace", "P6 Time", "Rolling", "S1"}},
      {"P", false, {"Pace", "Rolling", "S1", "DS1"}, {"Pace", "Rolling", "S1", "DS1"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.runType) + (step.oval ? " oval" : " road"));
    for (TSessionInfo* info : {&CurrentSession().LiveSessionInfo, &CurrentSession().DisplaySessionInfo})
      info->RunType = QString::fromLatin1(step.runType);
    CurrentSession().TrackData.IsOval = step.oval;
    controller.RefreshLiveSections();
    EXPECT_EQ(after(live, "Pace", 4), step.live);
    EXPECT_EQ(fastest.ColCount(), live.ColCount());
    const int pace = live.ColumnByTitle(QStringLiteral("Pace"));
    QStringList fastestTitles;
    for (int c = pace; c < pace + 4; ++c) fastestTitles << fastest.Cells(c, 0);
    EXPECT_EQ(fastestTitles, step.fastest);
    EXPECT_EQ(live.ColumnByTitle(QStringLiteral("\u00B1 P6")) >= 0, step.live.contains(QStringLiteral("\u00B1 P6")));
    EXPECT_EQ(live.ColumnByTitle(QStringLiteral("QTotal+")) >= 0, step.live.contains(QStringLiteral("QTotal+")));
    if (const int col = live.ColumnByTitle(QStringLiteral("\u00B1 P6")); col >= 0) {
      EXPECT_GT(live.ColWidths(col), 0);
    }
  }
}
