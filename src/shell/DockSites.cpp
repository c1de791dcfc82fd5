// The main window's docking sites and how their panels make room as tool windows dock and undock.

#include "shell/DockSites.h"

#include <QFrame>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <utility>

#include "shell/MainLayout.h"
#include "widgets/DockSite.h"
#include "widgets/FormLayout.h"
#include "widgets/WindowPeers.h"

namespace {

// A splitter without width is hidden (the splitter shows its handles with their widgets).
void SetSplitterHandleShown(QSplitter& splitter, bool shown) { splitter.setHandleWidth(shown ? 3 : 0); }

// "Main" shows its tab only beside other pages; alone it is the page shown.
void ShowMainTab(QTabWidget& master) {
  if (master.count() > 1) {
    master.tabBar()->setVisible(true);
  } else {
    master.setCurrentIndex(0);
    master.tabBar()->setVisible(false);
  }
}

// A window docked on the panel right of this splitter takes the width it had floating; none leaves
// the panel without width and the splitter hidden.
void DockBeside(QSplitter& splitter, QWidget* window) {
  const int total = splitter.sizes().value(0) + splitter.sizes().value(1);
  if (!window) {
    splitter.setSizes({std::max(1, total), 0});
    splitter.setHandleWidth(0);
    return;
  }
  const int floating = RememberedWindowPosition(*window).width();
  const int width = std::max(50, std::min(floating, total - 200));
  splitter.setSizes({std::max(0, total - width), width});
  splitter.setHandleWidth(3);
  window->setMinimumWidth(0);
  window->show();
}

}  // namespace

DockSites::DockSites(Panels panels, std::function<void()> trackMapResize)
    : panels_(panels), trackMapResize_(std::move(trackMapResize)) {}

void DockSites::Build(QObject* context) {
  masterSite_ = new DockSite(panels_.master);
  QObject::connect(masterSite_, &DockSite::Docked, context, [this](QWidget* window) { pgMasterDockDrop(window); });
  QObject::connect(masterSite_, &DockSite::Undocked, context, [this](QWidget* window) { pgMasterUnDock(window); });
  splitsSite_ = new DockSite(panels_.splits);
  rightSideSite_ = new DockSite(panels_.rightSide);
  rightSideSite_->SetAcceptRule([](const QWidget& window) { return IsLinearMapWindow(window); });
  rightSideSite_->SetDragOverHook([this](QWidget& window) { pnlRightSideDockOver(window); });
  QObject::connect(rightSideSite_, &DockSite::Docked, context,
                   [this](QWidget* window) { pnlRightSideDockDrop(window); });
  QObject::connect(rightSideSite_, &DockSite::Undocked, context,
                   [this](QWidget* window) { pnlRightSideUnDock(window); });
  pnlRightSideUnDock(nullptr);
  formSite_ = new DockSite(panels_.runningOrder);
  formSite_->SetName(QStringLiteral("frmMain"));
  resultsSite_ = new DockSite(panels_.top);
  for (DockSite* site : {formSite_, resultsSite_}) {
    site->SetAcceptRule([](const QWidget& window) { return IsRunningOrderWindow(window); });
    QSplitter* splitter = site == formSite_ ? &panels_.runningOrderAt : &panels_.resultsOrder;
    QObject::connect(splitter, &QSplitter::splitterMoved, context, [this] { splRunningOrderMoved(); });
    DockBeside(*splitter, nullptr);
  }
  QObject::connect(formSite_, &DockSite::Docked, context, [this](QWidget* window) { FormDockDrop(window); });
  QObject::connect(formSite_, &DockSite::Undocked, context, [this](QWidget* window) { FormUnDock(window); });
  QObject::connect(resultsSite_, &DockSite::Docked, context,
                   [this](QWidget* window) { DockBeside(panels_.resultsOrder, window); });
  QObject::connect(resultsSite_, &DockSite::Undocked, context, [this] {
    if (resultsSite_->PageCount() == 0) DockBeside(panels_.resultsOrder, nullptr);
  });
}

void DockSites::FormDockDrop(QWidget* window) { DockBeside(panels_.runningOrderAt, window); }

void DockSites::FormUnDock(QWidget*) {
  if (formSite_->PageCount() == 0) DockBeside(panels_.runningOrderAt, nullptr);
}

void DockSites::splRunningOrderMoved() {
  // The running order takes the width right of its splitter.
  for (DockSite* site : {formSite_, resultsSite_}) {
    QSplitter* splitter = site == formSite_ ? &panels_.runningOrderAt : &panels_.resultsOrder;
    for (QWidget* window : site->DockedWindows()) window->resize(splitter->sizes().value(1), window->height());
  }
}

void DockSites::pgMasterDockDrop(QWidget* window) {
  if (window && IsTrackMapWindow(*window)) {
    // A map on a page of its own needs no border of its own.
    if (auto* menu = dynamic_cast<DockMenuPeer*>(window)) menu->CheckHideBorders();
    if (auto* frame = qobject_cast<QFrame*>(window)) frame->setFrameShape(QFrame::NoFrame);
  }
  ShowMainTab(panels_.master);
  trackMapResize_();
}

void DockSites::pgMasterUnDock(QWidget*) {
  ShowMainTab(panels_.master);
  trackMapResize_();
}

bool DockSites::pnlRightSideDockOver(QWidget& window) {
  if (!IsLinearMapWindow(window)) return false;
  // The panel makes room for the map as it is, its splitter at the panel's left edge.
  RightPanelWidth = window.width();
  SetSplitterHandleShown(panels_.linearMap, true);
  // Both splitters of the right side 3 pixels wide; a running order docked to the window stays at
  // its right edge, beside the map.
  if (formSite_ && formSite_->PageCount() > 0) panels_.runningOrderAt.setHandleWidth(3);
  return true;
}

void DockSites::pnlRightSideDockDrop(QWidget* window) {
  const int total = panels_.linearMap.width();
  const int width = std::max(0, std::min<int>(RightPanelWidth, total - 100));
  panels_.linearMap.setSizes({total - width, width});
  SetSplitterHandleShown(panels_.linearMap, true);
  if (auto* menu = dynamic_cast<DockMenuPeer*>(window)) menu->ShowUndockItem();
}

void DockSites::pnlRightSideUnDock(QWidget*) {
  panels_.linearMap.setSizes({std::max(1, panels_.linearMap.width()), 0});
  SetSplitterHandleShown(panels_.linearMap, false);
}
