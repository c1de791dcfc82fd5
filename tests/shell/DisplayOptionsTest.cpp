// The main window's options in their typed home: the one table binds each member to a check item of
// the menus, both ways, and a bound name that no menu has keeps the program from starting.

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QWidget>
#include <gtest/gtest.h>

#include "model/DisplayOptions.h"
#include "model/GridSettings.h"
#include "pits/PitsWindows.h"
#include "pits/TfrmPostPitCar.h"
#include "setup/SetupWindows.h"
#include "setup/TfrmSetup.h"
#include "shell/MainMenus.h"
#include "shell/ShellTestSupport.h"
#include "widgets/StringGrid.h"

using shelltest::MainFixture;
using shelltest::ScopedWindowFactories;

namespace {

struct BuiltMenus {
  QWidget window;
  QMenuBar* bar = new QMenuBar(&window);
  MainMenus menus;
  BuiltMenus() { menus.Build(bar, &window); }
  QAction* Item(const char* name) const { return menus.Item(QString::fromLatin1(name)); }
};

}  // namespace

TEST(DisplayOptions, EveryBoundItemIsACheckItemAndStartsAsTheMenusDesignIt) {
  BuiltMenus m;
  EXPECT_TRUE(m.menus.UnboundOptions().isEmpty()) << m.menus.UnboundOptions().join(u' ').toStdString();
  // A member's start value is its item's designed mark, so a window without a main window reads the same.
  const DisplayOptions fresh;
  QStringList names;
  for (const DisplayOptionItem& row : DisplayOptionItems()) {
    QAction* item = m.Item(row.Item);
    ASSERT_NE(item, nullptr) << row.Item;
    EXPECT_EQ(m.menus.Options().*row.Member, item->isChecked()) << row.Item;
    EXPECT_EQ(fresh.*row.Member, item->isChecked()) << row.Item;
    EXPECT_FALSE(names.contains(QString::fromLatin1(row.Item))) << row.Item << " bound twice";
    names << QString::fromLatin1(row.Item);
    EXPECT_STREQ(DisplayOptionItemName(row.Member), row.Item);
  }
}

TEST(DisplayOptions, ClicksMarksAndMembersMoveTogether) {
  BuiltMenus m;
  DisplayOptions& o = m.menus.Options();
  // A click flips the member; so does a mark set as a restored settings file sets it.
  ASSERT_FALSE(o.HeatMap);
  m.Item("mnuHeatMap")->trigger();
  EXPECT_TRUE(o.HeatMap);
  m.Item("mnuHideDeltas")->setChecked(false);
  EXPECT_FALSE(o.HideDeltas);
  // A radio group's other items follow the one checked.
  ASSERT_TRUE(o.LtrAverageLap);
  m.Item("mnuLTR_P1BestLap")->trigger();
  EXPECT_TRUE(o.LtrP1BestLap);
  EXPECT_FALSE(o.LtrAverageLap);
  // A member set through the options checks its item, and its radio group follows.
  o.Set(&DisplayOptions::LtrLastLap, true);
  EXPECT_TRUE(m.Item("mnuLTR_LastLap")->isChecked());
  EXPECT_FALSE(o.LtrP1BestLap);
  o.Set(&DisplayOptions::MergePitLane, false);
  EXPECT_FALSE(m.Item("mnuMergePitLane")->isChecked());
  // Members of the casings the item names mix.
  o.Set(&DisplayOptions::SortByQRank, true);
  EXPECT_TRUE(m.Item("mnuSortbyQRank")->isChecked());
  EXPECT_FALSE(m.Item("mnuSortByQRankPlus")->isChecked());
  // The team-car list writes the caption the settings and the windows showed it by.
  o.SetTeamCars(QStringLiteral("7,12"));
  EXPECT_EQ(m.Item("mnuSetTeamCar")->text(), QStringLiteral("Set Team Car [7,12]"));
}

// The gap to the team car: comparing elapsed times wins over laps, and calculated lap times are
// taken whenever both are off, whatever their own mark says.
TEST(DisplayOptions, Gap2UsModeFollowsItsRule) {
  const struct {
    bool elapsed, laps, calculate;
    Gap2UsMode want;
  } cases[] = {
      {true, true, false, Gap2UsMode::CompareElapsedTime},
      {true, false, true, Gap2UsMode::CompareElapsedTime},
      {false, true, true, Gap2UsMode::Laps},
      {false, false, true, Gap2UsMode::CalculateLaptimes},
      {false, false, false, Gap2UsMode::CalculateLaptimes},
  };
  for (const auto& c : cases) {
    DisplayOptions o;
    o.Gap2UsCompareElapsedTime = c.elapsed;
    o.Gap2UsLaps = c.laps;
    o.Gap2UsCalculateLaptimes = c.calculate;
    EXPECT_EQ(Gap2UsModeOf(o), c.want) << c.elapsed << c.laps << c.calculate;
  }
}

// A reset puts every option back to its start value while the menus stay bound: the marks and the
// caption follow, and a click still moves the member.
TEST(DisplayOptions, AResetKeepsTheMenusBound) {
  BuiltMenus m;
  DisplayOptions& o = m.menus.Options();
  m.Item("mnuHeatMap")->trigger();
  m.Item("mnuLTR_P1BestLap")->trigger();
  o.Set(&DisplayOptions::MergePitLane, false);
  o.SetTeamCars(QStringLiteral("7"));
  o.Reset();
  EXPECT_FALSE(o.HeatMap);
  EXPECT_FALSE(m.Item("mnuHeatMap")->isChecked());
  EXPECT_TRUE(m.Item("mnuLTR_AverageLap")->isChecked());
  EXPECT_FALSE(m.Item("mnuLTR_P1BestLap")->isChecked());
  EXPECT_TRUE(o.LtrAverageLap);
  EXPECT_TRUE(m.Item("mnuMergePitLane")->isChecked());
  EXPECT_EQ(m.Item("mnuSetTeamCar")->text(), QStringLiteral("Set Team Car []"));
  m.Item("mnuHeatMap")->trigger();
  EXPECT_TRUE(o.HeatMap);
}

TEST(DisplayOptions, ABoundNameNoMenuHasRefusesTheStart) {
  BuiltMenus m;
  // A typo, and an item that is no check item (a command of the File menu).
  const std::vector<DisplayOptionItem> planted = {{"mnuHeatmap", &DisplayOptions::HeatMap},
                                                  {"mnuShadeRows", &DisplayOptions::ShadeRows},
                                                  {"mnuNewSession", &DisplayOptions::CombineQ}};
  const QStringList unbound = m.menus.BindOptions(planted);
  EXPECT_EQ(unbound, (QStringList{QStringLiteral("mnuHeatmap"), QStringLiteral("mnuNewSession")}));
  EXPECT_EQ(UnboundOptionsProblem(unbound),
            QStringLiteral("These options are bound to no check item of the menus: mnuHeatmap, mnuNewSession"));
  EXPECT_TRUE(UnboundOptionsProblem({}).isEmpty());
  // The program's own table starts; the planted one stops the start with the names.
  MainFixture f;
  EXPECT_TRUE(f.window->StartupAllowed);
  EXPECT_TRUE(f.window->Menus().UnboundOptions().isEmpty());
  f.window->Menus().BindOptions(planted);
  f.window->registerVersion();
  EXPECT_FALSE(f.window->StartupAllowed);
  EXPECT_EQ(f.window->StartupProblem, UnboundOptionsProblem(unbound));
}

// The settings dialog asks the main window's colours and fonts by type and they land where the
// Options menu's items put them; the post-pit car's team car is the options' list and caption.
TEST(DisplayOptions, WindowsReachTheMainWindowsOptionsByType) {
  ScopedWindowFactories factories;
  RegisterSetupWindows();
  RegisterPitsWindows();
  MainFixture f;
  f.Show();
  WindowContext& context = f.window->Context();
  WindowFactories()[QStringLiteral("TfrmSetup")](context);
  auto* setup = dynamic_cast<TfrmSetup*>(f.window->Windows.Form(QStringLiteral("TfrmSetup")));
  ASSERT_TRUE(setup && setup->Main());
  f.ui.colors = {QColor(0x12, 0x34, 0x56), QColor(0x01, 0x02, 0x03)};
  setup->Main()->Command(QStringLiteral("SetTeamCarColor"));
  EXPECT_EQ(CurrentSettings().TeamCarColor, 0x563412);  // blue-green-red
  setup->Main()->Command(QStringLiteral("SetFlashColor"));
  EXPECT_EQ(f.window->SectionColour(QStringLiteral("FlashColor")), 0x030201);
  const int size = f.window->LiveSectionsGrid()->Font().pointSize() + 5;
  f.ui.fonts = {QFont(QStringLiteral("Courier"), size)};
  setup->Main()->Command(QStringLiteral("SetLiveSectionsFont"));
  EXPECT_EQ(f.window->LiveSectionsGrid()->Font().pointSize(), size);
  EXPECT_EQ(f.window->FastestSplitsGrid()->Font().pointSize(), size);

  CurrentSettings().MainOptions.TeamCars = QStringLiteral("12");
  WindowFactories()[QStringLiteral("TfrmPostPitCar")](context);
  auto* postPit = dynamic_cast<TfrmPostPitCar*>(f.window->Windows.Form(QStringLiteral("TfrmPostPitCar")));
  ASSERT_NE(postPit, nullptr);
  QLineEdit* car = postPit->Edit(QStringLiteral("edtPostPitCar"));
  ASSERT_NE(car, nullptr);
  car->setText(QStringLiteral("44"));
  postPit->UpdateSettings(car);
  EXPECT_EQ(f.window->Display().TeamCars, CurrentSettings().MainOptions.TeamCars);
  EXPECT_TRUE(f.window->Display().TeamCars.contains(QStringLiteral("44")));
  EXPECT_EQ(f.Item("mnuSetTeamCar")->text(), TeamCarItemCaption(CurrentSettings().MainOptions.TeamCars));
}
