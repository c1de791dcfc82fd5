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

// One CSV line's cells (a quoted cell may hold commas and doubled quotes).
QStringList Cells(const QString& line) {
  QStringList cells{QString()};
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted && c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
      cells.last() += c;
      ++i;
    } else if (c == u'"') {
      quoted = !quoted;
    } else if (c == u',' && !quoted) {
      cells << QString();
    } else {
      cells.last() += c;
    }
  }
  return cells;
}

QStringList Lines(const QByteArray& csv) {
  return QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Each program replays the log on its own: the headless tool writes its file at the end, the window
// is shown after the display pass that ranks the field by the standings.
void ExpectTheWindowAsHeadless(const QByteArray& log) {
  ASSERT_GT(ReplayIntoCurrentSession(log), 0);
  QStringList failed;
  const QStringList want = Lines(PitStopAnalysisOfEveryCar(CurrentSession(), failed));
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
    got = Lines(testsupport::ReadFile(file));
    const DataGrid& grid = *window.dbgResults;
    for (int r = 0; r < grid.RecordCount(); ++r) {
      QStringList texts;
      for (const QString& field : fields) texts << grid.LookOf(r, grid.ColumnOfField(field)).text;
      shown.push_back(texts);
    }
  }
  EXPECT_EQ(got.size(), want.size());
  int differing = 0;
  for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
    if (got[i] != want[i] && ++differing <= 5)
      ADD_FAILURE() << "line " << i << "\n headless: " << want[i].toStdString()
                    << "\n window:   " << got[i].toStdString();
  EXPECT_EQ(differing, 0);

  const QStringList names = Cells(want[0]);
  ASSERT_EQ(qsizetype(shown.size()), want.size() - 1);
  for (size_t r = 0; r < shown.size(); ++r) {
    const QStringList cells = Cells(want[qsizetype(r) + 1]);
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
