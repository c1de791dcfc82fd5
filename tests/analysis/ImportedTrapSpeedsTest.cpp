// The trap speed and best lap analyses over the race past 24 hours of
// tests/data/csv/retired-field.csv, imported at time scale 2: a trap's speed is kept as a time over a
// long stand-in length, longer than the analyses' missing-time marker.

#include <gtest/gtest.h>

#include "analysis/core/BestLapAnalysis.h"
#include "analysis/core/TrapSpeeds.h"
#include "feeds/InputDrain.h"
#include "model/ClassRanks.h"
#include "model/ModelSettings.h"
#include "model/Ranking.h"
#include "platform/FormatSettings.h"
#include "store/CsvTestSupport.h"
#include "widgets/CellTable.h"

namespace {

class ImportedTrapSpeeds : public testing::Test {
 protected:
  void SetUp() override {
    csvtest::ImportRetiredField();
    PointDisplayAtLive(CurrentSession());
    ComputeDisplayRanks(CurrentSession());
    UpdateClassRank(CurrentSession());
    CurrentSettings().ReportDigits = 1;
  }
  // The column titled `title` of each car's row, as "car:text".
  static QStringList Column(const CellTable& table, const QString& title, const QString& carTitle) {
    int col = -1, nr = -1;
    for (int c = 0; c < table.ColCount(); ++c) {
      if (table.Cell(c, 0) == title && col < 0) col = c;
      if (table.Cell(c, 0) == carTitle) nr = c;
    }
    QStringList out;
    if (col < 0 || nr < 0) return out;
    for (int r = 1; r < table.RowCount(); ++r)
      if (!table.Cell(nr, r).trimmed().isEmpty()) out << table.Cell(nr, r).trimmed() + u':' + table.Cell(col, r);
    out.sort();
    return out;
  }
  static int Width(const QString& text) { return static_cast<int>(text.size()) * 7; }

  csvtest::CleanSession session_;
  ScopedDecimalSeparator dot_{u'.'};
};

TEST_F(ImportedTrapSpeeds, TheTrapSpeedsShowEachCarsBestSpeed) {
  TrapSpeedAnalysis analysis{CurrentSession()};
  analysis.options.showAll = true;
  CellTable table;
  analysis.Refresh(true, table, Width);
  // Each car's best over the file.
  EXPECT_EQ(Column(table, QStringLiteral("SPT"), QStringLiteral("Nr")),
            (QStringList{"20:281.7", "31:290.6", "7:320.1", "8:299.9", "92:271.8"}));
  // The file gives no time of day and the session no start: the cells stay empty, as the time
  // cards, the pit stop analysis and the stint report leave them.
  EXPECT_EQ(Column(table, QStringLiteral("TOD"), QStringLiteral("Nr")), (QStringList{"20:", "31:", "7:", "8:", "92:"}));
}

TEST_F(ImportedTrapSpeeds, TheBestLapsShowTheirTrapSpeed) {
  BestLapAnalysis analysis{CurrentSession()};
  analysis.options.showAll = true;
  CellTable table;
  analysis.Refresh(true, table, Width);
  // The speed on each car's best lap (lap 15 for cars 7 and 31, lap 12 for 20 and 92, lap 6 for 8).
  EXPECT_EQ(Column(table, QStringLiteral("SPT"), QStringLiteral("No")),
            (QStringList{"20:281.7", "31:287.5", "7:316.2", "8:299.9", "92:269.9"}));
}

}  // namespace
