// The wall scoreboard as an official opens it: PopUps > Scoreboard while a race comes in.

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <functional>

#include "common/TestSupport.h"
#include "feeds/RaceGenerator.h"
#include "shell/GridWiring.h"
#include "shell/ShellTestSupport.h"
#include "views/ScoreboardWindow.h"
#include "views/ViewsWindows.h"

using shelltest::MainFixture;
using shelltest::ScopedWindowFactories;

namespace {

// The car numbers of a grid's rows as shown, in order.
QStringList Numbers(StringGrid& grid) {
  QStringList numbers;
  const int nr = grid.ColumnByTitle(QStringLiteral("Nr"));
  for (int r = 1; nr >= 0 && r < grid.RowCount(); ++r)
    if (const QString number = grid.LookOf(nr, r).text.trimmed(); !number.isEmpty()) numbers << number;
  return numbers;
}

// The lines fed to the window's drain `per` at a time as a live feed brings them, each chunk
// drained and shown; `after` is told where the chunk began and what it opened.
void FeedInChunks(MainFixture& f, const QList<QByteArray>& lines, qsizetype per,
                  const std::function<void(qsizetype at)>& after) {
  for (qsizetype at = 0; at < lines.size(); at += per) {
    QByteArray chunk;
    for (qsizetype i = at; i < std::min(lines.size(), at + per); ++i) chunk += lines[i] + '\n';
    AppendRawFeed(chunk);
    f.window->ProcessInputTimer();
    f.window->triggerUpdateDisplays();
    after(at);
  }
}

// The board PopUps > Scoreboard opens.
ScoreboardWindow* OpenBoardFromItsMenu(MainFixture& f) {
  f.Item("mnuScoreboard")->trigger();
  if (f.window->Windows.FindAll<TimingWindows>().size() != 1u) return nullptr;
  return qobject_cast<ScoreboardWindow*>(f.window->Windows.FindAll<TimingWindows>()[0]);
}

// The main window with the results grids and the views' windows registered, shown; its window
// list is let go before the window.
struct LiveBoardWindow {
  LiveBoardWindow() {
    InstallResultsGrids(*f.window);
    f.Show();
  }
  ~LiveBoardWindow() { f.window->Windows = {}; }
  ScopedWindowFactories factories;
  bool registered = [] {
    NumberedWindowMakers().clear();
    RegisterViewsWindows();
    return true;
  }();
  MainFixture f;
};

}  // namespace

// A board opened from its menu in the middle of a live race lists every car of the results grid,
// in the same order, at every pass after; on a 1900 x 1040 window its table uses the width.
TEST(ScoreboardLive, TheBoardOpenedFromItsMenuListsTheWholeField) {
  LiveBoardWindow live;
  MainFixture& f = live.f;
  const QByteArray log = RaceLog(RaceOptions{.Cars = 40, .Classes = 4, .Hours = 0.5, .Seed = 1});
  const QList<QByteArray> lines = log.split('\n');
  ScoreboardWindow* board = nullptr;
  int checks = 0;
  FeedInChunks(f, lines, 150, [&](qsizetype at) {
    if (!board && at >= lines.size() / 3) {
      board = OpenBoardFromItsMenu(f);
      ASSERT_NE(board, nullptr);
      board->resize(1900, 1040);
      f.window->triggerUpdateDisplays();
    }
    if (!board || (at / 150) % 10 != 0) return;
    const QStringList results = Numbers(*f.window->SessionResultsGrid());
    ASSERT_GE(results.size(), 40) << "line " << at;
    // The board may list the safety car too (stationed, it is no "Active" car); the grid never does.
    QStringList shown = Numbers(board->Grid());
    shown.removeIf([](const QString& number) { return number.startsWith(QLatin1String("SC")); });
    EXPECT_EQ(shown, results) << "line " << at;
    ++checks;
  });
  EXPECT_GE(checks, 3);
  ASSERT_NE(board, nullptr);
  StringGrid& grid = board->Grid();
  int used = 0;
  for (int c = 0; c < grid.ColCount(); ++c) used += grid.ColWidths(c) + grid.GridLineWidth();
  EXPECT_GE(used, grid.maximumViewportSize().width() - grid.ColCount() * 2) << "the board uses its window's width";
}

// The Sebring capture (tests/golden/sebring-2009) ends with the first records of the next group (run 95) in the same
// connection: the board opened during the first run listed the first run's cars in the new run's
// rows (two cars at each place, half the field gone), while the results grid showed the new run.
TEST(ScoreboardLive, ANewRunInTheConnectionShowsTheNewField) {
  LiveBoardWindow live;
  MainFixture& f = live.f;
  QFile capture(testsupport::DataFile(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4.txt")));
  ASSERT_TRUE(capture.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = capture.readAll().split('\n');
  ScoreboardWindow* board = nullptr;
  FeedInChunks(f, lines, 400, [&](qsizetype at) {
    if (!board && at >= lines.size() / 2) {
      board = OpenBoardFromItsMenu(f);
      ASSERT_NE(board, nullptr);
      f.window->triggerUpdateDisplays();
      EXPECT_EQ(Numbers(board->Grid()), Numbers(*f.window->SessionResultsGrid())) << "line " << at;
    }
  });
  ASSERT_NE(board, nullptr);
  f.window->triggerUpdateDisplays();
  const QStringList results = Numbers(*f.window->SessionResultsGrid());
  ASSERT_GE(results.size(), 10);
  EXPECT_EQ(Numbers(board->Grid()), results);
}
