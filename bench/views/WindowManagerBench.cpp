// The window manager's refresh with a dozen floating windows on two monitors: its map, the
// windows' thumbnails (each drawn from its window) and the Windows menu.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLabel>
#include <memory>
#include <vector>

#include "views/TfrmWindowManager.h"
#include "widgets/WindowUi.h"

namespace {

// The manager shown over a dozen windows of 640 x 480 on two monitors.
struct Desk {
  WindowUi ui;
  TfrmWindowManager manager{ui};
  std::vector<std::unique_ptr<QLabel>> windows;
  Desk() {
    for (int i = 0; i < 12; ++i) {
      auto window = std::make_unique<QLabel>(QStringLiteral("window %1").arg(i));
      window->setObjectName(QStringLiteral("frmWindow%1").arg(i));
      window->setGeometry(100 + 300 * i, 100 + 40 * i, 640, 480);
      window->show();
      windows.push_back(std::move(window));
    }
    manager.Monitors = [] { return std::vector<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)}; };
    manager.Windows = [this] {
      std::vector<QWidget*> list{&manager};
      for (const auto& w : windows) list.push_back(w.get());
      return list;
    };
    manager.show();
    manager.imgDesktop->setFixedSize(635, 337);
  }
};

void BM_WindowManagerRefresh(benchmark::State& state) {
  Desk desk;
  TfrmWindowManager& manager = desk.manager;
  for (auto _ : state) manager.RefreshDisplay();
}
BENCHMARK(BM_WindowManagerRefresh)->Unit(benchmark::kMillisecond);

// The same after every window changed its text: each thumbnail drawn again.
void BM_WindowManagerRefreshAfterEveryWindowChanged(benchmark::State& state) {
  Desk desk;
  TfrmWindowManager& manager = desk.manager;
  int lap = 0;
  for (auto _ : state) {
    ++lap;
    for (const auto& window : desk.windows) window->setText(QStringLiteral("lap %1").arg(lap));
    QCoreApplication::processEvents();
    manager.RefreshDisplay();
  }
}
BENCHMARK(BM_WindowManagerRefreshAfterEveryWindowChanged)->Unit(benchmark::kMillisecond);

}  // namespace
