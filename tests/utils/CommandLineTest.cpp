#include <gtest/gtest.h>

#include "utils/CommandLine.h"

TEST(CommandLine, HasCmdLineSwitch) {
  SetCommandLineArguments({"/opt/OFFLINE/teskaro", "-zid-updating", "-Offline"});
  EXPECT_TRUE(HasCmdLineSwitch("UPDATING"));  // inside a longer argument
  EXPECT_TRUE(HasCmdLineSwitch("offline"));   // any case
  EXPECT_TRUE(HasCmdLineSwitch("-ZID"));
  EXPECT_FALSE(HasCmdLineSwitch("INSTALLING"));
  EXPECT_FALSE(HasCmdLineSwitch(""));
  SetCommandLineArguments({"/opt/OFFLINE/teskaro"});
  EXPECT_FALSE(HasCmdLineSwitch("OFFLINE"));  // the program's own path is not an argument
  ResetCommandLineArguments();
}
