// Whole runs through the results grid: a real session log and a generated 24-hour race.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSet>

#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "grids/cells/ResultsGrid.h"
#include "model/ClassRanks.h"
#include "model/Ranking.h"

namespace {
// One display pass over the replayed session, with the given column codes.
QString FillAfterReplay(const QStringList& codes, CellTable& table) {
  PointDisplayAtLive(CurrentSession());
  ComputeDisplayRanks(CurrentSession());
  UpdateClassRank(CurrentSession());
  table.SetColCount(codes.size());
  for (int col = 0; col < codes.size(); ++col) table.SetCell(col, 0, codes[col]);
  ResultsGrid grid(CurrentSession(), table);
  QString caption;
  grid.SetCaption = [&caption](const QString& text) { caption = text; };
  grid.UpdateScoreboard();
  return caption;
}
}  // namespace

TEST(ResultsReplay, SebringListsEveryCarOnce) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain& drain = f.Drain();
  const QString folder = QDir::cleanPath(testsupport::DataDir() + QStringLiteral("/../golden/sebring-2009"));
  ReplayRawLogFile(folder + QStringLiteral("/input.log"), f.decoder, drain);
  CellTable table;
  EXPECT_EQ(FillAfterReplay({"P", "Nr", "CLASS", "Laps", "Gap", "Status"}, table), QString());

  // The summary's cars: number, class, laps.
  const QList<QByteArray> lines = testsupport::ReadFile(folder + QStringLiteral("/expected-summary.csv")).split('\n');
  QSet<QString> want;
  for (int i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].trimmed().split(',');
    if (fields.size() < 3) continue;
    want << QString::fromLatin1(fields[0] + ',' + fields[1] + ',' + fields[2]);
  }
  QStringList got;
  for (int row = 1; row < table.RowCount(); ++row) {
    QString number = table.Cell(1, row);
    if (number.startsWith(u'K') || number.startsWith(u'C')) number.remove(0, 1);  // the flag marker
    if (!number.isEmpty()) got << number + u',' + table.Cell(2, row) + u',' + table.Cell(3, row);
  }
  EXPECT_EQ(got.size(), want.size());
  EXPECT_EQ(QSet<QString>(got.begin(), got.end()), want);
}

TEST(ResultsReplay, DayLongRaceEndsWithEveryCar) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  RaceOptions options;
  options.Cars = 60;
  options.Hours = 24;
  InputDrain& drain = f.Drain();
  ReplayRawLog(RaceLog(options), f.decoder, drain);
  CellTable table;
  const QStringList codes = {"CK",      "P",   "CLASS", "PIC",         "Nr",      "Name",    "Laps",
                             "LapTime", "Gap", "Diff",  "Gap2Us",      "LSP",     "Pits",    "Status",
                             "STINT",   "LTR", "PTS",   "Outing Laps", "ThisPit", "FastTime"};
  EXPECT_EQ(FillAfterReplay(codes, table), QString());
  EXPECT_EQ(table.RowCount(), 61);
  QSet<QString> numbers;
  for (int row = 1; row < table.RowCount(); ++row) numbers << table.Cell(4, row);
  EXPECT_EQ(numbers.size(), 60);
  EXPECT_FALSE(numbers.contains(QString()));
}

// Practice best laps ($H) through the decoder into the grid: each car's "Gap" is to the car ahead of
// it, read on cars whose car ahead is not the leader, and "Diff" to the leader. Two equal best laps
// (behind the leader) are a gap of 0, not an empty cell.
TEST(ResultsReplay, PracticeGapIsToTheCarAheadNotTheLeader) {
  struct Case {
    const char* what;
    std::vector<const char*> bests;  // car=best lap
    const char* rows;
  };
  const Case cases[] = {
      {"unequal best laps",
       {"7=00:01:20.000", "8=00:01:21.234", "9=00:01:22.000", "11=00:01:25.500"},
       "7:/ 8:1.234/1.234 9:0.766/2.000 11:3.500/5.500"},
      {"two equal best laps",
       {"7=00:01:20.000", "8=00:01:21.234", "9=00:01:21.234", "11=00:01:25.500"},
       "7:/ 8:1.234/1.234 9:0.000/1.234 11:4.266/5.500"},
  };
  for (const Case& c : cases) {
    rmontest::DecoderFixture f;
    CurrentSettings().DatabaseEnabled = false;
    // No pace mark in front of a gap: car 11 is 6.9 % off the leader.
    CurrentSettings().PaceThreshold = 0;
    f.Feed(QStringLiteral("$B,5,\"Practice 1\""));
    f.GoGreen();
    int pos = 0, lap = 2;
    for (const char* best : c.bests) {
      const QStringList carAndTime = QString::fromLatin1(best).split(u'=');
      f.Feed(QStringLiteral("$H,%1,\"%2\",%3,\"%4\"").arg(++pos).arg(carAndTime[0]).arg(++lap).arg(carAndTime[1]));
      f.Car(carAndTime[0]).Status = QStringLiteral("Active");
    }
    CellTable table;
    FillAfterReplay({"P", "Nr", "Gap", "Diff"}, table);
    ASSERT_EQ(table.RowCount(), 5) << c.what;
    QStringList rows;
    for (int row = 1; row < table.RowCount(); ++row)
      rows << table.Cell(1, row) + u':' + table.Cell(2, row) + u'/' + table.Cell(3, row);
    EXPECT_EQ(rows.join(u' ').toStdString(), c.rows) << c.what;
  }
}
