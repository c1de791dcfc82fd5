// Counts of windows read from a settings file are bounded to what a user can have open.

#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "shell/ShellTestSupport.h"
#include "shell/WindowCounts.h"
#include "widgets/WindowPeers.h"

using shelltest::MainFixture;

// "TimingWindows=100000000" made 256 scoreboards at every start (952 MB, 24 s); a count of clocks
// as large made 256 clocks. A layout someone saved is opened whole.
TEST(SettingsCounts, WindowCountsPastWhatAUserHasOpenAreBounded) {
  struct Case {
    int boards;
    int clocks;
    size_t madeBoards;
    size_t madeClocks;
  };
  const Case cases[] = {
      {100000000, 100000000, kMaxSettingsWindowCount, kMaxSettingsWindowCount}, {3, 2, 3, 2}, {-5, 0, 0, 0}};
  for (const Case& c : cases) {
    MainFixture f({QStringLiteral("teskaro"), QStringLiteral("-offline")}, [&c](const QString& folder) {
      IniFile ini(folder + QStringLiteral("teskaro.ini"));
      ini.WriteInteger(QStringLiteral("Application"), QStringLiteral("TimingWindows"), c.boards);
      ini.WriteInteger(QStringLiteral("Clock"), QStringLiteral("Number"), c.clocks);
      for (int j = 0; j < std::min(c.clocks, 40); ++j)
        ini.WriteString(QStringLiteral("Clock_") + QString::number(j), QStringLiteral("Value"), QStringLiteral("x"));
      ini.UpdateFile();
    });
    std::vector<std::unique_ptr<ToolWindow>> made;
    f.SetNumberedMaker([&made](const QString& kind, int32_t) {
      made.push_back(std::make_unique<ToolWindow>(kind));
      return made.back().get();
    });
    f.Show();
    EXPECT_EQ(f.window->Windows.FindAll<TimingWindows>().size(), c.madeBoards) << c.boards;
    EXPECT_EQ(f.window->Windows.FindAll<ClockWindows>().size(), c.madeClocks) << c.clocks;
    f.window->Windows = {};
  }
}
