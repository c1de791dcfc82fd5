#include <gtest/gtest.h>

#include "grids/cells/ResultCodes.h"
#include "ResultsFixture.h"

using testsupport::ResultsFixture;

TEST(ResultCodes, TableAndEditorList) {
  EXPECT_EQ(ResultCodeCount(), 140);
  EXPECT_EQ(FindResultCode(QStringLiteral("CK")), 0);
  EXPECT_EQ(FindResultCode(QStringLiteral("PR")), 139);
  EXPECT_EQ(FindResultCode(QStringLiteral("\u00B1 FLT")), 12);
  EXPECT_EQ(FindResultCode(QStringLiteral("Gap ")), -1);
  EXPECT_EQ(FindResultCode(QStringLiteral("gap")), -1);
  EXPECT_EQ(ResultEditorCodes().size(), 61);
  EXPECT_EQ(ResultCodeMeaning(QStringLiteral("Gap2Us")), QStringLiteral("Gap to Team Car"));
  EXPECT_EQ(ResultCodeMeaning(QStringLiteral("WP")), QStringLiteral("Worst Position in session"));
}

TEST(ResultCodes, PrefixAndSectionTitles) {
  testsupport::FieldBuilder field;
  TrackData.Sections.SetLength(2);
  TrackData.Sections[0].Name = QStringLiteral("S1");
  TrackData.Sections[1].Name = QStringLiteral("Sec");
  using R = ResultTitleRule;
  struct Case { const char* title; int laps; R rule; int n; bool read; };
  const Case cases[] = {
      {"3rdFTime", 0, R::FTime, 3, true},   {"1stFTime", 0, R::FTime, 1, true},
      {"10thFTime", 0, R::FTime, 10, true}, {"xFTime", 0, R::FTime, 0, false},
      {"QRank_2", 0, R::QRank, 2, true},    {"LAP_7", 0, R::Lap, 7, true},
      {"TOP_5", 0, R::Top, 5, true},        {"TOP_0", 0, R::Top, 0, true},
      {"TOP_10%", 25, R::Top, 2, true},     {"TOP_10%", 35, R::Top, 4, true},
      {"TOP_10%", 0, R::Top, 1, true},      {"S1", 0, R::Section, 0, true},
      {"s1", 0, R::Section, 0, true},       {"BL_S1", 0, R::BestLapSection, 0, true},
      {"BSD_S1", 0, R::BestSectionDelta, 0, true}, {"bl_S1", 0, R::None, 0, true},
      {"Gap ", 0, R::None, 0, true},
  };
  for (const Case& c : cases) {
    const ResultTitleMatch match = MatchResultTitle(QString::fromUtf8(c.title), c.laps);
    EXPECT_EQ(match.Rule, c.rule) << c.title;
    EXPECT_EQ(match.NumberRead, c.read) << c.title;
    if (c.read) EXPECT_EQ(match.N, c.n) << c.title << " laps " << c.laps;
  }
}

TEST(ResultLine, AliasesUnknownTitlesAndNumberColumn) {
  ResultsFixture f;
  const int car = f.field.Add(QStringLiteral("7"), 3, 300000);
  f.field[car].LapTime = 83456;
  f.field[car].LapsBehindLeader = 2;
  f.field[car].BehindPrev = QStringLiteral("1.234");
  f.RankInOrder();
  // A section named like an exact code shows the code's content.
  TrackData.Sections.SetLength(1);
  TrackData.Sections[0].Name = QStringLiteral("Laps");
  f.SetTitles({"LapTime", "LastTime", "LapsDown", "LD", "Gap ", "gap", "Gap", "xFTime", "Laps", "MNT"});
  f.table.SetRowCount(2);
  f.table.SetCell(9, 1, QStringLiteral("kept"));
  f.grid.UpdateResultLine(f.field[car], 0);
  EXPECT_EQ(f.table.Cell(0, 1), QStringLiteral("83.456"));
  EXPECT_EQ(f.table.Cell(1, 1), f.table.Cell(0, 1));
  EXPECT_EQ(f.table.Cell(2, 1), QStringLiteral("2"));
  EXPECT_EQ(f.table.Cell(3, 1), f.table.Cell(2, 1));
  EXPECT_EQ(f.table.Cell(4, 1), QString());
  EXPECT_EQ(f.table.Cell(5, 1), QString());
  EXPECT_EQ(f.table.Cell(6, 1), QStringLiteral("1.234"));
  EXPECT_EQ(f.table.Cell(7, 1), QString());
  EXPECT_EQ(f.table.Cell(8, 1), QStringLiteral("3"));
  EXPECT_EQ(f.table.Cell(9, 1), QStringLiteral("kept"));
  // No "Nr" column: the number goes into the third column first (MNT keeps it there).
  f.SetTitles({"Laps", "Name", "MNT"});
  f.grid.UpdateResultLine(f.field[car], 2);
  EXPECT_EQ(f.table.Row(2), QStringList({"3", "D 7", "7"}));
  EXPECT_EQ(ResultColumnErrorCaption(7, 3, QStringLiteral("Gap")),
            QStringLiteral("Error UpdateResultLine for each column - 7:3 - Gap column"));
}

TEST(ResultLine, CarWithoutPlaceNeverOverwritesTitles) {
  ResultsFixture f(QStringLiteral("R"), {"P", "Name", "Nr"});
  const int car = f.field.Add(QStringLiteral("7"), 0);
  f.field[car].Rank = 0;
  f.grid.UpdateResultLine(f.field[car], 0);
  EXPECT_EQ(f.table.Row(0), QStringList({"P", "Name", "Nr"}));
  EXPECT_EQ(f.table.RowCount(), 1);
}

TEST(ResultLine, SortByQRankPlacesRows) {
  ResultsFixture f(QStringLiteral("Q"), {"P", "Nr"});
  for (int i = 0; i < 11; ++i) f.field.Add(QString::number(i + 1), 3, 100000);
  f.RankInOrder();
  BestLapOrder = RankOrder;
  f.field[0].QualifyingPosition = 0;
  f.field[1].QualifyingPosition = 4;
  f.grid.Options.SortByQRank = true;
  f.grid.UpdateResultLine(f.field[0], 0);
  f.grid.UpdateResultLine(f.field[1], 0);
  EXPECT_EQ(f.table.Cell(1, 12), QStringLiteral("1"));
  EXPECT_EQ(f.table.Cell(1, 4), QStringLiteral("2"));
  f.grid.Options.SortByQRank = false;
  f.grid.UpdateResultLine(f.field[2], 0);
  EXPECT_EQ(f.table.Cell(1, 3), QStringLiteral("3"));
}
