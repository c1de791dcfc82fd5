/*
 * Checks how a column title becomes cell content. An exact search of the code table comes first;
 * other titles are tried against prefix and section rules, which give a rule and a number;
 * UpdateResultLine then writes one car's row by the titles in the table. The row tests fill the
 * car and the session, set the titles, update the line and read the table back. A row argument of
 * 0 lets the car's own place choose the row, while a positive one names it.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "grids/cells/ResultCodes.h"
#include "model/GridSettings.h"
#include "ResultsFixture.h"

using testsupport::ResultsFixture;

TEST(ResultCodes, TableAndEditorList) {
  // Each code is found at its own entry: no code hides another, none is empty.
  for (int i = 0; i < ResultCodeCount(); ++i) {
    const QString code = QString::fromUtf8(ResultCodes()[i].Code);
    EXPECT_FALSE(code.isEmpty()) << i;
    EXPECT_EQ(FindResultCode(code), i) << code.toStdString();
  }
  // Fixed positions pin the table's order: inserting or moving a code shifts the indexes behind it
  // and fails here. With "PR" at 139 the table has at least 140 codes, so the 61 of the editor's
  // list are just a part of them.
  EXPECT_EQ(FindResultCode(QStringLiteral("CK")), 0);
  EXPECT_EQ(FindResultCode(QStringLiteral("PR")), 139);
  EXPECT_EQ(FindResultCode(QStringLiteral("\u00B1 FLT")), 12);
  // The search neither trims nor ignores case, and a miss gives -1.
  EXPECT_EQ(FindResultCode(QStringLiteral("Gap ")), -1);
  EXPECT_EQ(FindResultCode(QStringLiteral("gap")), -1);
  EXPECT_EQ(ResultEditorCodes().size(), 61);
}

TEST(ResultCodes, PrefixAndSectionTitles) {
  testsupport::FieldBuilder field;
  CurrentSession().TrackData.Sections.SetLength(2);
  CurrentSession().TrackData.Sections[0].Name = QStringLiteral("S1");
  CurrentSession().TrackData.Sections[1].Name = QStringLiteral("Sec");
  using R = ResultTitleRule;
  struct Case {
    const char* title;
    int laps;
    R rule;
    int n;
    bool read;
  };
  // N is the number in the title or, for section titles, the section's index. A percentage is
  // taken of the laps given, with halves going to the even number and 1 as the least: 10% of 25 is
  // 2.5 and gives 2, of 35 is 3.5 and gives 4, of 0 gives 1. Section names match in either case
  // but prefixes do not: "s1" finds S1, while "bl_S1" matches no rule.
  const Case cases[] = {
      {"3rdFTime", 0, R::FTime, 3, true},
      {"1stFTime", 0, R::FTime, 1, true},
      {"10thFTime", 0, R::FTime, 10, true},
      {"xFTime", 0, R::FTime, 0, false},
      {"QRank_2", 0, R::QRank, 2, true},
      {"LAP_7", 0, R::Lap, 7, true},
      {"TOP_5", 0, R::Top, 5, true},
      {"TOP_0", 0, R::Top, 0, true},
      {"TOP_10%", 25, R::Top, 2, true},
      {"TOP_10%", 35, R::Top, 4, true},
      {"TOP_10%", 0, R::Top, 1, true},
      {"S1", 0, R::Section, 0, true},
      {"s1", 0, R::Section, 0, true},
      {"BL_S1", 0, R::BestLapSection, 0, true},
      {"BSD_S1", 0, R::BestSectionDelta, 0, true},
      {"bl_S1", 0, R::None, 0, true},
      {"Gap ", 0, R::None, 0, true},
  };
  for (const Case& c : cases) {
    const ResultTitleMatch match = MatchResultTitle(CurrentSession(), QString::fromUtf8(c.title), c.laps);
    EXPECT_EQ(match.Rule, c.rule) << c.title;
    EXPECT_EQ(match.NumberRead, c.read) << c.title;
    // "xFTime" matches its rule although no number can be read; N means nothing then and is not
    // compared.
    if (c.read) {
      EXPECT_EQ(match.N, c.n) << c.title << " laps " << c.laps;
    }
  }
}

TEST(ResultLine, AliasesUnknownTitlesAndNumberColumn) {
  ResultsFixture f;
  // Seconds without minutes, and laps down on the whole field (not the class).
  CurrentSettings().MainOptions.ShowMinutes = false;
  CurrentSettings().MainOptions.ExcludeOtherClasses = false;
  const int car = f.field.Add(QStringLiteral("7"), 3, 300000);
  f.field[car].LapTime = 83456;
  f.field[car].LapsBehindLeader = 2;
  f.field[car].BehindPrev = QStringLiteral("1.234");
  f.RankInOrder();
  // A section named like an exact code shows the code's content.
  CurrentSession().TrackData.Sections.SetLength(1);
  CurrentSession().TrackData.Sections[0].Name = QStringLiteral("Laps");
  f.SetTitles({"LapTime", "LastTime", "LapsDown", "LD", "Gap ", "gap", "Gap", "xFTime", "Laps", "MNT"});
  f.table.SetRowCount(2);
  // MNT writes nothing, so text stored beforehand has to survive the update.
  f.table.SetCell(9, 1, QStringLiteral("kept"));
  // As the one car in the field it is first, so row 0 here resolves to row 1.
  f.grid.UpdateResultLine(f.field[car], 0);
  EXPECT_EQ(f.table.Cell(0, 1), QStringLiteral("83.456"));
  EXPECT_EQ(f.table.Cell(1, 1), f.table.Cell(0, 1));
  EXPECT_EQ(f.table.Cell(2, 1), QStringLiteral("2"));
  EXPECT_EQ(f.table.Cell(3, 1), f.table.Cell(2, 1));
  // "Gap " and "gap" are unknown titles and leave their cells empty; the exact "Gap" shows
  // BehindPrev.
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
  // With no rank and no row given, the row works out as 0, where the titles stand. The update has
  // to be skipped as a whole, without even adding a row.
  f.field[car].Rank = 0;
  f.grid.UpdateResultLine(f.field[car], 0);
  EXPECT_EQ(f.table.Row(0), QStringList({"P", "Name", "Nr"}));
  EXPECT_EQ(f.table.RowCount(), 1);
}

TEST(ResultLine, SortByQRankPlacesRows) {
  ResultsFixture f(QStringLiteral("Q"), {"P", "Nr"});
  for (int i = 0; i < 11; ++i) f.field.Add(QString::number(i + 1), 3, 100000);
  f.RankInOrder();
  CurrentSession().BestLapOrder = CurrentSession().RankOrder;
  // A car without a qualifying position goes below the field: eleven cars are in the order, so it
  // lands in row 12. The car with position 4 takes row 4.
  f.field[0].QualifyingPosition = 0;
  f.field[1].QualifyingPosition = 4;
  f.grid.Options.SortByQRank = true;
  f.grid.UpdateResultLine(f.field[0], 0);
  f.grid.UpdateResultLine(f.field[1], 0);
  EXPECT_EQ(f.table.Cell(1, 12), QStringLiteral("1"));
  EXPECT_EQ(f.table.Cell(1, 4), QStringLiteral("2"));
  // With the option off the row comes from the rank again: third car, row 3.
  f.grid.Options.SortByQRank = false;
  f.grid.UpdateResultLine(f.field[2], 0);
  EXPECT_EQ(f.table.Cell(1, 3), QStringLiteral("3"));
}

// A damaged car record through every code and every prefix rule: placeholders, never a failure.
TEST(ResultLine, EveryCodeTakesADamagedCar) {
  ResultsFixture f(QStringLiteral("Q"));
  CurrentSession().TrackData.Sections.SetLength(2);
  CurrentSession().TrackData.Sections[0].Name = QStringLiteral("S1");
  CurrentSession().TrackData.Sections[1].Name = QStringLiteral("T1");
  CurrentSession().TrackData.Sections[1].SectionType = QStringLiteral("T");
  CurrentSession().TrackData.Sections[1].Length = 0.1;
  const int car = f.field.Add(QStringLiteral("1"), 5, 500000);
  // C is a reference, so the lines below damage the car's own record and not a copy.
  TCompetitorInfo& C = f.field[car];
  // Extreme values expose unguarded arithmetic: adding 1 to 2147483647 overflows a 32-bit int,
  // which C++ leaves undefined. The lists get lengths that disagree with each other and with the
  // track's two sections, so an index valid in one may lie past the end of another.
  C.Laps = 2147483647;
  C.CurrentLap = -7;
  C.FastLap = 99999;
  C.ClassNr = 12;
  C.LastPitLap = -3;
  C.TCLLap = 1 << 30;
  C.Telemetry.SectionIndex = 5;
  C.Marker = 4;
  C.LapTimes.SetLength(3);
  C.LapTimes[0].Rank = INT32_MIN;
  C.LapTimes[1].SectionTimes.SetLength(9);
  C.LapTimes[1].SectionTimes[1].SectionTime = 1;
  C.BestSections.SectionTimes.SetLength(1);
  C.BestLap.SectionTimes.SetLength(5);
  C.BestLap.SectionTimes[1].SectionTime = 2000;
  C.PitStopTimes.SetLength(2);
  C.PitStopTimes[0].Lap = -1;
  C.PitStopTimes[1].Lap = 2147483647;
  C.Stints.SetLength(1);
  // The length of this stint, 2147483647 minus -2147483647, is 4294967294 and does not fit a
  // signed 32-bit int.
  C.Stints[0].StartLap = -2147483647;
  C.Stints[0].EndLap = 2147483647;
  C.BestLaps.SetLength(1);
  C.FastTime = -5;
  C.DriverIDs = {QStringLiteral("x")};
  C.Make = QStringLiteral("../../etc/passwd");
  f.RankInOrder();
  CurrentSettings().CurrentQualifierIndex = car;
  CurrentSession().TeamCarIndex = car;
  // The team car becomes a copy of the damaged record, so columns that compare with it meet the
  // same values.
  CurrentSession().TeamCarInfo = C;
  CurrentSession().ClassLeaders.SetLength(1);
  CurrentSession().ClassLeaders[0].LeaderIndex = 77;
  CurrentSettings().MainOptions.ExcludeOtherClasses = true;
  CurrentSession().LapPositionLists.SetLength(1);
  CurrentSession().TrackAndPitOrder.SetLength(2);
  // Only one car exists, so index 40 leads nowhere, and the position set below lies far beyond the
  // two entries of this order.
  CurrentSession().TrackAndPitOrder[1].CompetitorIndex = 40;
  C.TrackAndPitPosition = 2147483647;
  QStringList titles = {QStringLiteral("Nr")};
  // One column for each code, followed by titles for the prefix rules whose numbers are negative,
  // at the limits of an int or not plain digits.
  for (int i = 0; i < ResultCodeCount(); ++i) titles << QString::fromUtf8(ResultCodes()[i].Code);
  titles << "2147483647thFTime"
         << "-3rdFTime"
         << "LAP_-2147483648"
         << "LAP_2147483647"
         << "LRank_1"
         << "QRank_-1"
         << "TOP_2147483647"
         << "TOP_-1"
         << "TOP_1e9%"
         << "S1"
         << "T1"
         << "BL_T1"
         << "BLD_T1"
         << "BS_S1"
         << "BSD_T1";
  f.SetTitles(titles);
  f.table.SetDefaultColWidth(30);
  f.grid.UpdateResultLine(C, 1);
  EXPECT_EQ(f.caption, QString());
  // Columns stand in the order of the titles, so a title's index in the list is its column.
  EXPECT_EQ(f.table.Cell(titles.indexOf(QStringLiteral("QWU")), 1), QStringLiteral("N/A"));
  EXPECT_EQ(f.table.Cell(titles.indexOf(QStringLiteral("Sec")), 1), QStringLiteral("N/A"));
  EXPECT_EQ(f.table.Cell(titles.indexOf(QStringLiteral("MKR")), 1), QStringLiteral("*\u2B9D"));
  f.grid.UpdateScoreboard();
  EXPECT_EQ(f.caption, QString());
}
