#include <QCoreApplication>
#include <gtest/gtest.h>

// One Qt application object for every test program: sockets, timers and event loops need it.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
