// The pit windows' own menu options: each window binds its whole option table, and each check item
// reaches the one option of its calculation that its caption names, whatever the others show.

#include <QAction>
#include <functional>
#include <gtest/gtest.h>

#include "model/FieldBuilder.h"
#include "pits/PitsFixture.h"
#include "pits/TfrmPitStopAnalysis.h"
#include "pits/TfrmPitWindows.h"

namespace {

template <class Options>
struct ItemOption {
  const char* item;
  std::function<bool(const Options&)> option;
};

// Flips each item in turn (as a restored settings file does), runs the window's pass, and expects
// every option of the table to show its own item's mark: a member bound to the wrong item shows up
// as soon as one of the two flips.
template <class Options>
void ExpectEachItemReachesItsOption(const std::vector<ItemOption<Options>>& table,
                                    const std::function<QAction*(const char*)>& item,
                                    const std::function<const Options&()>& pass) {
  for (const ItemOption<Options>& flipped : table) {
    QAction* action = item(flipped.item);
    ASSERT_NE(action, nullptr) << flipped.item;
    action->setChecked(!action->isChecked());
    const Options& options = pass();
    for (const ItemOption<Options>& row : table)
      EXPECT_EQ(row.option(options), item(row.item)->isChecked()) << row.item << " after " << flipped.item;
  }
}

struct Shell : testsupport::PitsShell {
  TfrmPitWindows& Pits() { return Form<TfrmPitWindows>("TfrmPitWindows"); }
  TfrmPitStopAnalysis& Analysis() { return Form<TfrmPitStopAnalysis>("TfrmPitStopAnalysis"); }
};

}  // namespace

TEST(PitsMenuOptions, EachWindowBindsItsTableAndEachItemReachesItsOption) {
  testsupport::FieldBuilder field;
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  CurrentSession().LiveSessionInfo.TrackLength = 2.0;
  field.Add(QStringLiteral("7"), 3, 3000000);
  field.ShareSession();
  Shell shell;
  TfrmPitWindows& pits = shell.Pits();
  TfrmPitStopAnalysis& analysis = shell.Analysis();
  EXPECT_EQ(pits.UnboundOptions(), QStringList());
  EXPECT_EQ(analysis.UnboundOptions(), QStringList());

  using Table = PitTableOptions;
  const std::vector<ItemOption<Table>> pitTable = {
      {"mnuDrawAllPitStops", [](const Table& o) { return o.chart.drawAllPitStops; }},
      {"mnuDrawTireType", [](const Table& o) { return o.chart.drawTireType; }},
      {"mnuDrawDriver", [](const Table& o) { return o.chart.drawDriver; }},
      {"mnuDrawPitLap", [](const Table& o) { return o.chart.drawPitLap; }},
      {"mnuIncludeStintlength", [](const Table& o) { return o.chart.includeStintLength; }},
      {"mnuUseIndividualMaxLaps", [](const Table& o) { return o.chart.individualMaxLaps; }},
      {"mnuZoomInPitWindows", [](const Table& o) { return o.chart.zoomIn; }},
      {"mnuPitWindowsExcludeOtherClasses", [](const Table& o) { return o.excludeOtherClasses; }},
      {"mnuFullName", [](const Table& o) { return o.fullName; }},
      {"mnuShadeRows", [](const Table& o) { return o.shadeRows; }},
      {"mnuCarColorRows", [](const Table& o) { return o.carColorRows; }},
  };
  ExpectEachItemReachesItsOption<Table>(
      pitTable, [&](const char* name) { return pits.Item(QString::fromLatin1(name)); },
      [&]() -> const Table& {
        pits.UpdatePitStops();
        return pits.Engine().Options;
      });
  // Show All Cars, switched off, comes back with the pass that finds nothing to follow: mark and member.
  pits.Item(QStringLiteral("mnuShowAllPitWindows"))->setChecked(false);
  pits.UpdatePitStops();
  EXPECT_TRUE(pits.Item(QStringLiteral("mnuShowAllPitWindows"))->isChecked());
  EXPECT_TRUE(pits.MenuOptions().ShowAllCars);

  using Rows = PitStopAnalysisOptions;
  const std::vector<ItemOption<Rows>> analysisTable = {
      {"mnuShowAll", [](const Rows& o) { return o.showAll; }},
      {"mnuExcludeOtherClasses", [](const Rows& o) { return o.excludeOtherClasses; }},
      {"mnuTimelostvsLeader", [](const Rows& o) { return o.timeLostVsLeader; }},
      {"mnuShowPrePitLaptimes", [](const Rows& o) { return o.showPrePit; }},
      {"mnuShowPostPitLaptimes", [](const Rows& o) { return o.showPostPit; }},
      {"mnuAddPitStopAtChecker", [](const Rows& o) { return o.addAtChecker; }},
      {"mnuExcludenonGreenStops", [](const Rows& o) { return o.excludeNonGreen; }},
      {"mnuCustomFilter", [](const Rows& o) { return o.customFilterOn; }},
  };
  ExpectEachItemReachesItsOption<Rows>(
      analysisTable, [&](const char* name) { return analysis.Item(QString::fromLatin1(name)); },
      [&]() -> const Rows& {
        analysis.RefreshPitStops();
        return analysis.Analysis().options;
      });
  // The cells' colour rule.
  analysis.Item(QStringLiteral("mnuCarColorRows"))->setChecked(true);
  EXPECT_TRUE(analysis.CellSettings().carColorRows);
  analysis.Item(QStringLiteral("mnuCarColorRows"))->setChecked(false);
  EXPECT_FALSE(analysis.CellSettings().carColorRows);
}
