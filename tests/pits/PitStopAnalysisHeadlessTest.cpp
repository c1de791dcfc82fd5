// The pit stop analysis window with every car shown, against the headless tool's `--pit-analysis`
// file over the same replayed session: the same rows, cell by cell, in the same order; and the grid
// shows each row's car, lap and driver as the file has them.

#include <QStringList>
#include <gtest/gtest.h>

#include "common/FedSession.h"
#include "common/TestSupport.h"
#include "model/DisplaySource.h"
#include "model/Ranking.h"
#include "model/Session.h"
#include "pits/PitsFixture.h"
#include "pits/TfrmPitStopAnalysis.h"
#include "pits/core/PitStopAnalysis.h"
#include "widgets/DataGrid.h"

namespace {

// Each program replays the log on its own: the headless tool writes its file at the end, the window
// is shown after the display pass that ranks the field by the standings.
void ExpectTheWindowAsHeadless(const QByteArray& log) {
  ASSERT_GT(ReplayIntoCurrentSession(log), 0);
  QStringList failed;
  const QStringList want = testsupport::CsvLines(PitStopAnalysisOfEveryCar(CurrentSession(), failed));
  EXPECT_TRUE(failed.isEmpty()) << failed.join(u' ').toStdString();
  ASSERT_GT(want.size(), 1);

  ASSERT_GT(ReplayIntoCurrentSession(log), 0);
  Session& session = CurrentSession();
  SelectDisplaySource(session);
  RankByStandings(session);
  const QStringList fields{"Car", "Lap", "Driver"};
  QStringList got;
  std::vector<QStringList> shown;
  {
    testsupport::PitsShell shell;
    auto& window = shell.Form<TfrmPitStopAnalysis>("TfrmPitStopAnalysis");
    window.Item("mnuShowAll")->setChecked(true);
    window.show();
    window.FormShow();
    const QString file = shell.dir.filePath(QStringLiteral("stops.csv"));
    ASSERT_TRUE(window.SaveCsvTo(file));
    got = testsupport::CsvLines(testsupport::ReadFile(file));
    const DataGrid& grid = *window.dbgResults;
    for (int r = 0; r < grid.RecordCount(); ++r) {
      QStringList texts;
      for (const QString& field : fields) texts << grid.LookOf(r, grid.ColumnOfField(field)).text;
      shown.push_back(texts);
    }
  }
  // Every cell of every row, in the same order.
  EXPECT_TRUE(got == want) << testsupport::UnifiedDiff(want.join(QStringLiteral("\n")).toUtf8(),
                                                       got.join(QStringLiteral("\n")).toUtf8(), "headless", "window");

  const QStringList names = testsupport::CsvFields(want[0]);
  ASSERT_EQ(qsizetype(shown.size()), want.size() - 1);
  for (size_t r = 0; r < shown.size(); ++r) {
    const QStringList cells = testsupport::CsvFields(want[qsizetype(r) + 1]);
    QStringList expected;
    for (const QString& field : fields) expected << cells.value(names.indexOf(field));
    EXPECT_EQ(shown[r], expected) << "row " << r;
  }
}

TEST(PitStopAnalysisHeadless, TheEightHourFinishShowsTheHeadlessFile) {
  ExpectTheWindowAsHeadless(
      testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/2025_8hour_finish_reset.txt"))));
  ResetModelGlobals();
}

TEST(PitStopAnalysisHeadless, ARaceWithRedFlagsShowsTheHeadlessFile) {
  ExpectTheWindowAsHeadless(RedFlagRaceLog());
  ResetModelGlobals();
}

}  // namespace
