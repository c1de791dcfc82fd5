// The results grid of a session that is not the current one: its rows, leader and gaps are that
// session's, whichever session the process follows.

#include <gtest/gtest.h>

#include <QSet>

#include "grids/cells/ResultsGrid.h"
#include "common/FedSession.h"
#include "model/Session.h"

namespace {

struct Shown {
  QStringList numbers;
  QStringList paces;
};

// The grid's car numbers and Pace cells, top to bottom.
Shown Fill(Session& session, CellTable& table) {
  const QStringList codes = {"P", "Nr", "Laps", "Pace"};
  table.SetColCount(codes.size());
  for (int col = 0; col < codes.size(); ++col) table.SetCell(col, 0, codes[col]);
  ResultsGrid grid(session, table);
  grid.UpdateScoreboard();
  Shown shown;
  for (int row = 1; row < table.RowCount(); ++row) {
    QString number = table.Cell(1, row);
    if (number.startsWith(u'K') || number.startsWith(u'C')) number.remove(0, 1);  // the flag marker
    if (number.isEmpty()) continue;
    shown.numbers << number;
    shown.paces << table.Cell(3, row);
  }
  return shown;
}

}  // namespace

TEST(GridSessions, EachResultsGridShowsTheFieldOfTheSessionItIsBoundTo) {
  Session a, b;
  FeedGeneratedRace(a, 9, 4);
  FeedGeneratedRace(b, 5, 11);
  ASSERT_NE(&CurrentSession(), &a);
  ASSERT_NE(&CurrentSession(), &b);
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 0);

  CellTable tableA, tableB;
  // Filled in turns: a grid reading the current session, or the last one filled, lists no car or
  // the other race's.
  const Shown shownB = Fill(b, tableB);
  const Shown shownA = Fill(a, tableA);
  for (const auto& [shown, session] : {std::pair{&shownA, &a}, std::pair{&shownB, &b}}) {
    QSet<QString> want;
    // Every ranked car but the safety car ("SC...") and emergency vehicles ("E..."), which never take a row.
    for (const TCompetitorInfo& car : session->LiveCompetitors)
      if (car.Rank >= 1 && !car.RegNr.startsWith(QLatin1String("SC")) && !car.RegNr.startsWith(u'E'))
        want.insert(car.RegNr);
    EXPECT_EQ(QSet<QString>(shown->numbers.begin(), shown->numbers.end()), want);
    EXPECT_EQ(shown->numbers.size(), want.size());
    // The leader is the bound session's: no row says there is none.
    EXPECT_FALSE(shown->paces.contains(QStringLiteral("-.---"))) << shown->paces.join(u'|').toStdString();
  }
  // The leader's own row shows its last lap: the first row of each grid is its session's leader.
  const TCompetitorInfo& leaderA = a.LiveCompetitors[a.RankOrder[1].CompetitorIndex];
  const TCompetitorInfo& leaderB = b.LiveCompetitors[b.RankOrder[1].CompetitorIndex];
  EXPECT_EQ(shownA.numbers.value(0), leaderA.RegNr);
  EXPECT_EQ(shownB.numbers.value(0), leaderB.RegNr);
}
