/*
 * Checks the helpers that put text and pictures into a CellTable, the time and speed formatters, a
 * scoreboard pass over damaged session data, and the loading of a column layout from ini files.
 * The formatters, the grid and the layout loader work with the shared CurrentSession() and
 * CurrentSettings(), so the tests set the fields they depend on before calling them. Results are
 * read back from the table's cells, widths and pictures, or from that shared state.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "grids/cells/LiveSectionsLayout.h"
#include "grids/cells/ResultCells.h"
#include "platform/IniFile.h"
#include "model/GridSettings.h"
#include "ResultsFixture.h"

using testsupport::ResultsFixture;

TEST(ResultCells, WritersStoreEveryRowAndNeverTheTitles) {
  // Three columns and two rows: the write to row 0 below is dropped, as that row holds the titles,
  // while the write to row 40 makes the table grow to 41 rows.
  CellTable table(3, 2);
  table.SetCell(1, 0, QStringLiteral("Gap"));
  SetResultCell(1, 0, QStringLiteral("7"), &table);
  EXPECT_EQ(table.Cell(1, 0), QStringLiteral("Gap"));
  SetResultCell(1, 40, QStringLiteral("far below"), &table);
  EXPECT_EQ(table.RowCount(), 41);
  EXPECT_EQ(table.Cell(1, 40), QStringLiteral("far below"));
  SetResultCell(1, 1, QStringLiteral("x"), nullptr);
  SetResultCell(7, 1, QStringLiteral("x"), &table);  // beyond the columns: ignored

  // The column starts narrower than the picture, 20 against 48, so storing the picture has to
  // widen it.
  table.SetColWidth(2, 20);
  table.SetCell(2, 3, QStringLiteral("under"));
  QImage bar(48, 10, QImage::Format_RGB32);
  bar.fill(Qt::red);
  // A cell holds either text or a picture: storing the bar clears "under", and storing text later
  // drops the bar. Otherwise a cell whose content changes would keep something stale.
  SetResultBitmapCell(2, 3, bar, &table);
  EXPECT_EQ(table.ColWidth(2), 48);
  EXPECT_EQ(table.Cell(2, 3), QString());
  EXPECT_EQ(table.Picture(2, 3).size(), bar.size());
  SetResultCell(2, 3, QStringLiteral("text again"), &table);
  EXPECT_TRUE(table.Picture(2, 3).isNull());
}

TEST(ResultCells, TimeAndSpeedTexts) {
  testsupport::FieldBuilder field;
  struct Case {
    bool minutes;
    int timeDigits;
    int64_t ms;
    int scale;
    const char* want;
  };
  // 83456 ms is 83.456 s, or 1 minute and 23.456 s; one digit rounds it to 83.5 and does not cut
  // it to 83.4. TimeScale divides, so 166912 at scale 2 is 83456 again. The last time keeps about
  // seven significant digits: 12345678.901 s reads 12345680.000.
  const Case cases[] = {{false, 3, 83456, 1, "83.456"},  {true, 3, 83456, 1, "1:23.456"},
                        {false, 1, 83456, 1, "83.5"},    {false, 3, -1500, 1, "-1.500"},
                        {false, 3, 166912, 2, "83.456"}, {false, 3, 12345678901LL, 1, "12345680.000"}};
  for (const Case& c : cases) {
    CurrentSettings().MainOptions.ShowMinutes = c.minutes;
    CurrentSession().LiveSessionInfo.TimeDigits = c.timeDigits;
    CurrentSession().LiveSessionInfo.TimeScale = c.scale;
    EXPECT_EQ(FormatResultTime(c.ms, CurrentSession().LiveSessionInfo), QString::fromUtf8(c.want)) << c.ms;
  }
  // With Metric set, the speed is taken as miles per hour and multiplied by 1.60934.
  CurrentSession().LiveSessionInfo.Metric = true;
  EXPECT_EQ(FormatResultSpeed(100.0, CurrentSession().LiveSessionInfo), QStringLiteral("160.934"));
}

// Damaged orders and records give the columns' placeholders, never a failure.
TEST(ResultCells, BadIndexesGivePlaceholders) {
  ResultsFixture f(QStringLiteral("R"),
                   {"P", "Nr", "Gap SPD", "CLASS", "GLSP", "LST", "LSP_LAST", "Gap2Us", "CLSDiff"});
  const int a = f.field.Add(QStringLiteral("1"), 5, 100000);
  const int b = f.field.Add(QStringLiteral("2"), 5, 100000);
  f.RankInOrder();
  f.field[b].ClassNr = 42;
  f.field[b].Rank = 9;
  f.field[b].TCLLap = -5;
  f.field[b].LastPitLap = -100;
  f.field[b].Stints.SetLength(1);
  f.field[b].Stints[0].EndLap = 0;
  // With two cars in the field, the indexes 77, -4, 1000, 500, 99 and 1234 set here point at no
  // car.
  CurrentSession().RankOrder.Append(TScoreboard{77, 0});
  CurrentSession().PitLaneOrder.SetLength(3);
  CurrentSession().PitLaneOrder[1].CompetitorIndex = -4;
  CurrentSession().PitLaneOrder[2].CompetitorIndex = 1000;
  CurrentSession().TrackAndPitOrder.SetLength(2);
  CurrentSession().TrackAndPitOrder[1].CompetitorIndex = 500;
  CurrentSession().TeamCarIndex = 99;
  CurrentSession().ClassLeaders.SetLength(1);
  CurrentSession().ClassLeaders[0].LeaderIndex = 1234;
  // Copied after the damage, so that the displayed cars and order carry it as well.
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplayOrder = CurrentSession().RankOrder;
  f.grid.UpdateScoreboard();
  EXPECT_EQ(f.caption, QString());
  EXPECT_EQ(f.grid.CarsInPit.Text, QStringLiteral("IN PIT:  [2 cars on track]"));
  // The pass places car 2 where its entry of the order stands (second, not its rank 9), and alone in
  // class 42 it leads it: its class gap is its lap count.
  EXPECT_EQ(f.field[b].Rank, 2);
  f.grid.UpdateResultLine(f.field[b], 2);
  EXPECT_EQ(f.table.Row(2), QStringList({"2", "2", "", "", "0", "(0)", "", "", "<5>"}));
  (void)a;
}

TEST(LiveSectionsLayoutFile, TemplateFileOrPlainFile) {
  testsupport::FieldBuilder field;
  QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("teskaro.ini"));
  {
    IniFile plain(base);
    plain.WriteString(QStringLiteral("LiveSections"), QStringLiteral("ColumnTitle_1"), QStringLiteral("Plain"));
    plain.WriteInteger(QStringLiteral("LiveSections"), QStringLiteral("Digits"), 2);
    plain.UpdateFile();
    // The template's file name is the base name plus the menu name without its "mnu": mnuRaceOval
    // leads to teskaro_RaceOval.ini.
    IniFile oval(dir.filePath(QStringLiteral("teskaro_RaceOval.ini")));
    oval.WriteString(QStringLiteral("LiveSections"), QStringLiteral("ColumnTitle_1"), QStringLiteral("Oval"));
    oval.WriteInteger(QStringLiteral("LiveSections"), QStringLiteral("ColumnWidth_1"), 77);
    oval.UpdateFile();
  }
  CellTable grid(3, 2);
  grid.SetCell(0, 0, QStringLiteral("Nr"));
  // The oval file has no title for column 0, so "Nr" stays. The keys count columns from 0:
  // ColumnTitle_1 fills the second one.
  LoadLiveSectionsLayout(CurrentSession(), base, QStringLiteral("mnuRaceOval"), grid);
  EXPECT_EQ(grid.Row(0), QStringList({"Nr", "Oval", ""}));
  EXPECT_EQ(grid.ColWidth(1), 77);
  EXPECT_TRUE(CurrentSession().TrackData.IsOval);
  // IsOval follows the name asked for: the plain file says nothing about it, and the flag still
  // turns false.
  LoadLiveSectionsLayout(CurrentSession(), base, QStringLiteral("mnuRaceRoad"), grid);  // no such file: the plain one
  EXPECT_EQ(grid.Cell(1, 0), QStringLiteral("Plain"));
  EXPECT_FALSE(CurrentSession().TrackData.IsOval);
  EXPECT_EQ(CurrentSettings().LiveSectionDigits, 2);
}
