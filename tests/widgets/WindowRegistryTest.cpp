#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
  // The Second part of a Both lies behind its First part at another address, so the pointer has to
  // be compared as a Second.
  ASSERT_EQ(windows.Find<Second>(), static_cast<Second*>(&early));
  EXPECT_EQ(windows.Find<Second>()->Two(), 2);
  EXPECT_EQ(windows.Find<First>(), nullptr) << "only the type provided is found";
  windows.Provide<First>(&late);
  windows.Provide<Second>(&late);  // a window made again replaces the earlier one
  EXPECT_EQ(windows.Find<Second>()->Two(), 7);
  EXPECT_EQ(windows.Find<First>()->One(), 1);
  // Providing null empties the slot, and a lookup then gives null as it did before anything was
  // provided.
  windows.Provide<Second>(nullptr);
  EXPECT_EQ(windows.Find<Second>(), nullptr);
}

TEST(WindowRegistry, AddOnceListsAPeerOnce) {
  std::vector<First*> list;
  First a, b;
  // The null is cast because a braced list in a loop needs one element type. The repeats and the
  // null add nothing, so five entries leave two.
  for (First* peer : {&a, &b, &a, static_cast<First*>(nullptr), &b}) AddOnce(list, peer);
  EXPECT_EQ(list, (std::vector<First*>{&a, &b}));
}

TEST(WindowRegistry, ListsAreKeptByTypeInOrderAndLoseAWithdrawnPeer) {
  WindowRegistry windows;
  EXPECT_TRUE(windows.FindAll<First>().empty()) << "no list until one is provided";
  Both a(1), b(2), c(3);
  // Entries b, a, b, null, c come out as b, a, c: a repeat keeps its first position. The casts
  // give all entries the type First.
  for (First* peer : {static_cast<First*>(&b), static_cast<First*>(&a), static_cast<First*>(&b),
                      static_cast<First*>(nullptr), static_cast<First*>(&c)})
    windows.ProvideAlso<First>(peer);
  EXPECT_EQ(windows.FindAll<First>(), (std::vector<First*>{&b, &a, &c})) << "in order, each once";
  EXPECT_TRUE(windows.FindAll<Second>().empty()) << "another type keeps its own list";
  EXPECT_EQ(windows.Find<First>(), nullptr) << "a list is not the single slot of its type";
  windows.Withdraw<First>(&a);
  EXPECT_EQ(windows.FindAll<First>(), (std::vector<First*>{&b, &c}));
  // A role keeps a second list of one type; the owner may put a window at its number.
  ToolWindow zero(QStringLiteral("Clock_0")), two(QStringLiteral("Clock_2"));
  std::vector<ToolWindow*>& clocks = windows.FindAll<ClockWindows>();
  // The position is the window's number, so the gap at 1 stays null in the list, while AllWindows
  // below leaves it out.
  clocks = {&zero, nullptr, &two};
  const WindowRegistry& seen = windows;
  EXPECT_EQ(seen.FindAll<ClockWindows>(), (std::vector<ToolWindow*>{&zero, nullptr, &two}));
  EXPECT_TRUE(seen.FindAll<TimingWindows>().empty());
  EXPECT_EQ(windows.AllWindows(), (std::vector<ToolWindow*>{&zero, &two}));
}

namespace {

// Writes its count through a pointer to the test's own variable, so the count can still be read
// after the registry has destroyed the service.
class CountingTimeCards : public TimeCardService {
 public:
  explicit CountingTimeCards(int* built) : built_(built) {}
  ToolWindow* OpenTimeCard(const QString&) override { return nullptr; }
  bool AddCarsToTimeCard(const QString& cars) override { return cars == u"12"; }
  void BuildTimeCardTable() override { ++*built_; }

 private:
  int* built_;
};

}  // namespace

TEST(WindowRegistry, AServiceIsFoundByItsTypeAndKeptAsLongAsTheRegistry) {
  int built = 0;
  {
    WindowRegistry windows;
    EXPECT_EQ(windows.Find<TimeCardService>(), nullptr);
    // The registry takes ownership and returns a reference to the concrete type, valid only until
    // the end of this block.
    CountingTimeCards& kept = windows.ProvideKept<TimeCardService>(std::make_unique<CountingTimeCards>(&built));
    TimeCardService* found = windows.Find<TimeCardService>();
    ASSERT_EQ(found, &kept);
    found->BuildTimeCardTable();
    EXPECT_TRUE(found->AddCarsToTimeCard(QStringLiteral("12")));
    EXPECT_FALSE(found->AddCarsToTimeCard(QStringLiteral("45")));
    EXPECT_EQ(windows.Find<AnalysisMapService>(), nullptr) << "only the type provided is found";
    // A role is a second slot of an interface: the line chart's running order beside the program's.
    EXPECT_EQ(windows.Find<LineChartRunningOrder>(), nullptr);
  }
  EXPECT_EQ(built, 1);
}

TEST(WindowRegistry, AWindowIsFoundByItsClassWithoutItsDefinition) {
  // Declared but never defined, so this compiles only while the registry needs no more than the
  // type's identity. The lookup therefore gives a plain ToolWindow pointer.
  class DeclaredOnly;
  WindowRegistry windows;
  ToolWindow window(QStringLiteral("frmDeclaredOnly"));
  EXPECT_EQ(windows.FindWindow<DeclaredOnly>(), nullptr);
  windows.Register<DeclaredOnly>(QStringLiteral("TfrmDeclaredOnly"), &window);
  EXPECT_EQ(windows.FindWindow<DeclaredOnly>(), &window);
  EXPECT_EQ(windows.Form(QStringLiteral("TfrmDeclaredOnly")), &window) << "and by its name for the settings";
  EXPECT_EQ(windows.Find<DeclaredOnly>(), nullptr) << "a window registered serves nothing it did not provide";
}
