// The main window's menus as the program builds them: before the first test, every window library
// declares its windows (their PopUps items, their turns in a template), as the program's start does.
// Their makers are left out: a test registers the ones it needs.

#include <gtest/gtest.h>

#include "WindowLibraries.h"
#include "widgets/SetupPage.h"
#include "widgets/WindowRegistry.h"

namespace {

class DeclaredWindows : public ::testing::Environment {
 public:
  void SetUp() override {
    const auto factories = WindowFactories();
    const auto makers = NumberedWindowMakers();
    const auto pages = SetupPageMakers();
    RegisterWindowLibraries();
    WindowFactories() = factories;
    NumberedWindowMakers() = makers;
    SetupPageMakers() = pages;
  }
};

[[maybe_unused]] ::testing::Environment* const kDeclaredWindows =
    ::testing::AddGlobalTestEnvironment(new DeclaredWindows);

}  // namespace
