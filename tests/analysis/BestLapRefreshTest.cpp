// The best-lap analysis window followed through a race's changes: after every pass it shows in each
// cell in sight exactly the text and colours a window opened afresh on the same session shows.

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "AnalysisFixture.h"
#include "analysis/AnalysisTables.h"
#include "analysis/AnalysisWindows.h"
#include "common/PassChanges.h"
#include "common/ScriptedWindowUi.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "utils/ProgramLocation.h"
#include "widgets/WindowRegistry.h"

using namespace analysistest;

namespace {

struct Windows {
  Windows() {
    saved = {DataFolder, DataFileBase};
    DataFolder = dir.path() + u'/';
    DataFileBase = DataFolder + QStringLiteral("teskaro");
    context.DataFolder = DataFolder;
    context.DataFileBase = DataFileBase;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterAnalysisWindows();
    CreateWindows(context);
  }
  ~Windows() {
    for (auto& [name, form] : registry.Forms) delete form;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    std::tie(DataFolder, DataFileBase) = saved;
  }
  BestLapWindow& F4() { return *static_cast<BestLapWindow*>(registry.Form(QStringLiteral("TF4"))); }

  QTemporaryDir dir;
  std::tuple<QString, QString> saved;
  QWidget main;
  WindowRegistry registry;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{registry, ui, notifier, &main, CurrentSession()};
};

// Each cell in sight as last painted: text, background and font colour; "?" where none was painted.
QStringList Seen(StringGrid& grid) {
  QCoreApplication::processEvents();
  QStringList cells;
  for (int r = 0; r < grid.RowCount(); ++r)
    for (int c = 0; c < grid.ColCount(); ++c) {
      if (grid.ColWidths(c) <= 0 || grid.CellRect(c, r).isEmpty()) continue;
      const std::optional<CellLook> look = grid.Table().PaintedLook(c, r);
      cells << QStringLiteral("%1,%2 ").arg(c).arg(r) + (look ? look->text + u'|' + QString::number(look->background) +
                                                                    u'|' + QString::number(look->fontColor)
                                                              : QStringLiteral("?"));
    }
  return cells;
}

// What a window made now on the same session shows.
QStringList Fresh(Windows& windows, QSize size) {
  BestLapWindow fresh(windows.context);
  fresh.resize(size);
  fresh.show();
  fresh.FormShow();
  return Seen(fresh.Grid());
}

class BestLapRefreshTest : public ::testing::Test {
 protected:
  AnalysisField field{QStringLiteral("R"), 10};
  Windows windows;
};

TEST_F(BestLapRefreshTest, FollowedWindowShowsWhatAFreshOneShows) {
  // GTP 12 leads overall; GTD's leader 7 is second, so neither class's leader is the other's.
  field.TwoClasses();
  const int32_t car7 = GetCompetitorIndex(QStringLiteral("7"), -1, false);
  const int32_t car31 = GetCompetitorIndex(QStringLiteral("31"), -1, false);
  const int32_t car44 = GetCompetitorIndex(QStringLiteral("44"), -1, false);
  BestLapWindow& w = windows.F4();
  w.resize(1400, 300);
  w.show();
  w.FormShow();
  const auto pass = [&] { emit windows.notifier.Changed(testsupport::PassChanges(ModelChange::BestLaps)); };
  const auto expectFresh = [&](const char* step) {
    SCOPED_TRACE(step);
    const QStringList seen = Seen(w.Grid());
    EXPECT_EQ(seen, Fresh(windows, w.size()));
    EXPECT_FALSE(seen.join(u' ').contains(u'?')) << seen.join(u';').toStdString();
  };
  expectFresh("opened");
  struct Step {
    const char* name;
    std::function<void()> change;
    // A cell the step must show (car number, column title, text), written by hand.
    const char* car;
    const char* title;
    const char* text;
  };
  const std::vector<Step> steps{
      // 44 gains: its lap 2 beats everyone's best, it moves to the top and every delta changes.
      {"44 gains",
       [&] {
         field.SectionLap(car44, 2, {29000, 39000, 49000, 2000});
         field.Bests(car44);
       },
       "44", "BestTime", "117.000"},
      // The lap is corrected: slower again, 44 drops back to the bottom.
      {"44 corrected",
       [&] {
         field.SectionLap(car44, 2, {32000, 42000, 53000, 2300});
         field.Bests(car44);
       },
       "44", "BestTime", "125.000"},
      // 31 changes class to GTD: its class cell and colours follow.
      {"31 to GTD",
       [&] {
         field[car31].ClassName = QStringLiteral("GTD");
         field[car31].ClassNr = field[car7].ClassNr;
       },
       "31", "Class", "GTD"},
      // 7 leaves the classification: one row fewer, the last row's old texts gone.
      {"7 unranked", [&] { field[car7].Rank = 0; }, "12", "BestTime", "120.000"},
      {"7 back", [&] { field[car7].Rank = 2; }, "7", "BestTime", "123.000"},
  };
  for (const Step& step : steps) {
    step.change();
    pass();
    expectFresh(step.name);
    StringGrid& grid = w.Grid();
    int row = -1;
    for (int r = 1; r < grid.RowCount(); ++r)
      if (grid.Cells(2, r).trimmed() == QLatin1String(step.car)) row = r;
    ASSERT_GT(row, 0) << step.name;
    EXPECT_EQ(grid.Cells(grid.ColumnByTitle(QLatin1String(step.title)), row), QLatin1String(step.text)) << step.name;
  }
  EXPECT_EQ(w.Grid().RowCount(), 5);
}

}  // namespace
