#include <gtest/gtest.h>

#include "widgets/WindowRegistry.h"

namespace {

class First {
 public:
  virtual ~First() = default;
  virtual int One() const { return 1; }
};

class Second {
 public:
  virtual ~Second() = default;
  virtual int Two() const = 0;
};

// One window serving two interfaces: each is found at its own base.
class Both : public First, public Second {
 public:
  explicit Both(int two) : two_(two) {}
  int Two() const override { return two_; }

 private:
  int two_;
};

}  // namespace

TEST(WindowRegistry, PeersAreProvidedAndFoundByTheirType) {
  WindowRegistry windows;
  EXPECT_EQ(windows.Find<Second>(), nullptr) << "nothing provided yet";
  Both early(2), late(7);
  windows.Provide<Second>(&early);
  ASSERT_EQ(windows.Find<Second>(), static_cast<Second*>(&early));
  EXPECT_EQ(windows.Find<Second>()->Two(), 2);
  EXPECT_EQ(windows.Find<First>(), nullptr) << "only the type provided is found";
  windows.Provide<First>(&late);
  windows.Provide<Second>(&late);  // a window made again replaces the earlier one
  EXPECT_EQ(windows.Find<Second>()->Two(), 7);
  EXPECT_EQ(windows.Find<First>()->One(), 1);
  windows.Provide<Second>(nullptr);
  EXPECT_EQ(windows.Find<Second>(), nullptr);
}

TEST(WindowRegistry, AddOnceListsAPeerOnce) {
  std::vector<First*> list;
  First a, b;
  for (First* peer : {&a, &b, &a, static_cast<First*>(nullptr), &b}) AddOnce(list, peer);
  EXPECT_EQ(list, (std::vector<First*>{&a, &b}));
}
