#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "graphs/chart/ChartMenu.h"
#include "platform/IniFile.h"

using namespace chart;

namespace {

// Every member equals its item's mark.
void ExpectMembersFollowMarks(const ChartMenu& m, const char* when) {
  for (const GraphOptionItem& row : GraphOptionItems())
    EXPECT_EQ(m.Options().*row.Member, m.Checked(QLatin1String(row.Item))) << row.Item << " " << when;
}

}  // namespace

TEST(ChartMenu, TheOptionTableBindsEveryRowToOneItemOfTheMenu) {
  const ChartMenu m;
  EXPECT_TRUE(m.UnboundOptions().isEmpty()) << m.UnboundOptions().join(u' ').toStdString();
  QSet<QString> names;
  for (const GraphOptionItem& row : GraphOptionItems()) {
    EXPECT_FALSE(names.contains(QLatin1String(row.Item))) << row.Item;
    names.insert(QLatin1String(row.Item));
    const ChartMenuItem* item = m.Item(row.Member);
    ASSERT_NE(item, nullptr) << row.Item;
    EXPECT_EQ(item->Name, QLatin1String(row.Item));  // one member per row: no member is bound twice
    EXPECT_EQ(item->Kind, MenuKind::Item) << row.Item;
    EXPECT_STREQ(GraphOptionItemName(row.Member), row.Item);
  }
  // A new menu's marks, written out: the default analysis, axis, laps and car list.
  const GraphOptions& o = m.Options();
  EXPECT_TRUE(o.LapTimeAnalysis && o.VsLap && o.CompareBestLap && o.BaseLapZero && o.SynchronizeCarList &&
              o.VsLapLeader);
  EXPECT_FALSE(o.GapAnalysis || o.VsTimeOfDay || o.CompareCurrentLap || o.MaxLaps || o.Pause || o.YellowLaps);
  ExpectMembersFollowMarks(m, "new");
}

TEST(ChartMenu, MembersFollowClicksRadioGroupsAndSettingsAndMarksFollowMembers) {
  ChartMenu m;
  const GraphOptions& o = m.Options();
  // A radio item by name (a click, the settings dialog) moves its group's members.
  m.SetChecked(QStringLiteral("mnuGapAnalysis"), true);
  EXPECT_TRUE(o.GapAnalysis);
  EXPECT_FALSE(o.LapTimeAnalysis);
  // A member set moves its mark and its group's; a plain item leaves its neighbours alone.
  m.Set(&GraphOptions::VsTimeOfDay, true);
  EXPECT_TRUE(m.Checked(QStringLiteral("mnuvsTimeOfDay")));
  EXPECT_FALSE(m.Checked(QStringLiteral("mnuVsLap")));
  EXPECT_FALSE(o.VsLap);
  m.Set(&GraphOptions::YellowLaps, true);
  EXPECT_TRUE(o.YellowLaps);
  EXPECT_FALSE(o.PitStops);
  // Visible and checked: a hidden item reads false whatever its mark.
  m.Set(&GraphOptions::LapStatus, true);
  EXPECT_TRUE(m.VisibleAndChecked(&GraphOptions::LapStatus));
  m.SetVisible(QStringLiteral("mnuLapStatus"), false);
  EXPECT_FALSE(m.VisibleAndChecked(&GraphOptions::LapStatus));
  EXPECT_TRUE(o.LapStatus);
  // A section item made at run time joins no member and moves none.
  ChartMenuItem turn;
  turn.Name = QStringLiteral("mnuTurn1");
  turn.Parent = QStringLiteral("mnuSelectSection");
  turn.RadioGroup = group::Section;
  m.Add(turn);
  m.SetChecked(QStringLiteral("mnuTurn1"), true);
  ExpectMembersFollowMarks(m, "after the clicks");

  // A settings file: members follow what it loads, the earlier name of "Barometric Pressure"
  // included, and of two marks in one group only one stays.
  QTemporaryDir dir;
  IniFile ini(dir.filePath(QStringLiteral("graph.ini")));
  const QString section = QStringLiteral("frmGraphAnalysis");
  for (const auto& [key, value] :
       {std::pair{"mnuSectionAnalysis", true}, std::pair{"mnuBarometricPressure", true}, std::pair{"mnuVsLap", false},
        std::pair{"mnuvsLapDistance", true}, std::pair{"mnuCarsOnTrack", true}, std::pair{"mnuMyClass", true},
        std::pair{"mnuYellowLaps", false}})
    ini.WriteBool(section, QLatin1String(key), value);
  ChartMenu loaded;
  loaded.LoadStates(ini, section);
  const GraphOptions& l = loaded.Options();
  EXPECT_TRUE(l.SectionAnalysis);
  EXPECT_FALSE(l.LapTimeAnalysis);
  EXPECT_TRUE(l.Pressure);
  EXPECT_TRUE(l.VsLapDistance);
  EXPECT_FALSE(l.VsLap);
  EXPECT_TRUE(l.MyClass);
  EXPECT_FALSE(l.CarsOnTrack);
  EXPECT_FALSE(l.SynchronizeCarList);
  ExpectMembersFollowMarks(loaded, "loaded");
  // Loading over a menu with other marks: the members follow the file, not the menu before it.
  m.LoadStates(ini, section);
  EXPECT_FALSE(m.Options().YellowLaps);
  EXPECT_FALSE(m.Options().GapAnalysis);
  ExpectMembersFollowMarks(m, "loaded over");
}
