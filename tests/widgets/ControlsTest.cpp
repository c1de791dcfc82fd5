#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "widgets/Controls.h"
#include "widgets/PaintCounter.h"

namespace {

// Two pages; the first holds a wrapped label whose height follows its text, as the main window's
// pit lane list does.
struct Tabs {
  Tabs() {
    tabs.resize(300, 200);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    label = new QLabel(QStringLiteral("short"), page);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch(1);
    tabs.addTab(page, QStringLiteral("Live"));
    tabs.addTab(new QWidget, QStringLiteral("Other"));
    tabs.show();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    paints.Watch(&tabs);
  }
  SteadyTabWidget tabs;
  QLabel* label = nullptr;
  PaintCounter paints;
};

TEST(SteadyTabWidget, ALabelGrowingInsideRepaintsNeitherTheBarNorThePane) {
  Tabs t;
  const int before = t.label->height();
  t.label->setText(
      QStringLiteral("a much longer text that wraps over several lines in this narrow page "
                     "and makes the label taller than it was"));
  // The page's limits changed; in the window such a request climbs up to the tabs.
  QCoreApplication::postEvent(&t.tabs, new QEvent(QEvent::LayoutRequest));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_GT(t.label->height(), before);  // the page was laid out again
  // What lies behind the (transparent) label is painted again, no more.
  EXPECT_LE(t.paints.Of(&t.tabs).Pixels, int64_t(t.label->width()) * t.label->height());
  EXPECT_EQ(t.paints.Of(t.tabs.tabBar()).Paints, 0);
  EXPECT_GT(t.paints.Of(t.label).Paints, 0);
}

TEST(SteadyTabWidget, ResizedOrGivenATabItLaysOutAgain) {
  Tabs t;
  QWidget* page = t.tabs.widget(0);
  const int width = page->width();
  t.tabs.resize(500, 260);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(page->width(), width + 200);

  const int bar = t.tabs.tabBar()->width();
  t.tabs.addTab(new QWidget, QStringLiteral("A third page with a long title"));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_GT(t.tabs.tabBar()->width(), bar);
  EXPECT_GT(t.paints.Of(&t.tabs).Paints, 0);
}

}  // namespace
