// The main window's docking sites and how its panels make room when tool windows come and go.

#include <algorithm>
#include <QAction>
#include <QEvent>
#include <functional>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>

#include "model/Session.h"
#include "model/GridSettings.h"
#include "shell/MainLayout.h"
#include "shell/TfrmMain.h"
#include "widgets/DockSite.h"
#include "widgets/FormLayout.h"
#include "widgets/StringGrid.h"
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

// Runs a panel's resize handler whenever it is resized or shown.
class ResizeWatcher : public QObject {
 public:
  ResizeWatcher(QWidget& panel, std::function<void()> onResize) : QObject(&panel), onResize_(std::move(onResize)) {
    panel.installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) onResize_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onResize_;
};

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

void TfrmMain::BuildDockSites() {
  new ResizeWatcher(*pnlSessionResults, [this] { pnlSessionResultsResize(); });
  new ResizeWatcher(*pnlSplits, [this] { pnlSplitsResize(); });
  new ResizeWatcher(*pnlTrackMap, [this] { pnlTrackMapResize(); });
  // The live-splits and announcement splitters stop at the results panel's minimum height.
  splLiveSplits->setCollapsible(0, false);
  masterSite_ = new DockSite(*pgMaster);
  connect(masterSite_, &DockSite::Docked, this, &TfrmMain::pgMasterDockDrop);
  connect(masterSite_, &DockSite::Undocked, this, &TfrmMain::pgMasterUnDock);
  splitsSite_ = new DockSite(*pgMain);
  rightSideSite_ = new DockSite(*pnlRightSide);
  rightSideSite_->SetAcceptRule([](const QWidget& window) { return IsLinearMapWindow(window); });
  rightSideSite_->SetDragOverHook([this](QWidget& window) { pnlRightSideDockOver(window); });
  connect(rightSideSite_, &DockSite::Docked, this, &TfrmMain::pnlRightSideDockDrop);
  connect(rightSideSite_, &DockSite::Undocked, this, &TfrmMain::pnlRightSideUnDock);
  pnlRightSideUnDock(nullptr);
  formSite_ = new DockSite(*pnlRunningOrder);
  formSite_->SetName(QStringLiteral("frmMain"));
  resultsSite_ = new DockSite(*pnlTop);
  for (DockSite* site : {formSite_, resultsSite_}) {
    site->SetAcceptRule([](const QWidget& window) { return IsRunningOrderWindow(window); });
    QSplitter* splitter = site == formSite_ ? splRunningOrder : splResultsOrder;
    connect(splitter, &QSplitter::splitterMoved, this, [this] { splRunningOrderMoved(); });
    DockBeside(*splitter, nullptr);
  }
  connect(formSite_, &DockSite::Docked, this, &TfrmMain::FormDockDrop);
  connect(formSite_, &DockSite::Undocked, this, &TfrmMain::FormUnDock);
  connect(resultsSite_, &DockSite::Docked, this, [this](QWidget* window) { DockBeside(*splResultsOrder, window); });
  connect(resultsSite_, &DockSite::Undocked, this, [this] {
    if (resultsSite_->PageCount() == 0) DockBeside(*splResultsOrder, nullptr);
  });
}

void TfrmMain::FormDockDrop(QWidget* window) { DockBeside(*splRunningOrder, window); }

void TfrmMain::FormUnDock(QWidget*) {
  if (formSite_->PageCount() == 0) DockBeside(*splRunningOrder, nullptr);
}

void TfrmMain::splRunningOrderMoved() {
  // The running order takes the width right of its splitter.
  for (DockSite* site : {formSite_, resultsSite_}) {
    QSplitter* splitter = site == formSite_ ? splRunningOrder : splResultsOrder;
    for (QWidget* window : site->DockedWindows()) window->resize(splitter->sizes().value(1), window->height());
  }
}

void TfrmMain::pgMasterDockDrop(QWidget* window) {
  if (window && IsTrackMapWindow(*window)) {
    // A map on a page of its own needs no border of its own.
    if (auto* menu = dynamic_cast<DockMenuPeer*>(window)) menu->CheckHideBorders();
    if (auto* frame = qobject_cast<QFrame*>(window)) frame->setFrameShape(QFrame::NoFrame);
  }
  ShowMainTab(*pgMaster);
  pnlTrackMapResize();
}

void TfrmMain::pgMasterUnDock(QWidget*) {
  ShowMainTab(*pgMaster);
  pnlTrackMapResize();
}

bool TfrmMain::pnlRightSideDockOver(QWidget& window) {
  if (!IsLinearMapWindow(window)) return false;
  // The panel makes room for the map as it is, its splitter at the panel's left edge.
  RightPanelWidth = window.width();
  SetSplitterHandleShown(*splLinearMap, true);
  // Both splitters of the right side 3 pixels wide; a running order docked to the window stays at
  // its right edge, beside the map.
  if (formSite_ && formSite_->PageCount() > 0) splRunningOrder->setHandleWidth(3);
  return true;
}

void TfrmMain::pnlRightSideDockDrop(QWidget* window) {
  const int total = splLinearMap->width();
  const int width = std::max(0, std::min<int>(RightPanelWidth, total - 100));
  splLinearMap->setSizes({total - width, width});
  SetSplitterHandleShown(*splLinearMap, true);
  if (auto* menu = dynamic_cast<DockMenuPeer*>(window)) menu->ShowUndockItem();
}

void TfrmMain::pnlRightSideUnDock(QWidget*) {
  splLinearMap->setSizes({std::max(1, splLinearMap->width()), 0});
  SetSplitterHandleShown(*splLinearMap, false);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TfrmMain::FormResize() {
  LimitHeightToWorkArea(*this);
  pnlSessionResultsResize();
  pnlSplitsResize();
  pnlTrackMapResize();
}

void TfrmMain::pnlSessionResultsResize() {
  // The results grid takes the panel less the two status rows.
  if (sgdSessionStatus) sgdSessionStatus->setFixedHeight(2 * (sgdSessionStatus->DefaultRowHeight() + 1) + 4);
}

void TfrmMain::SizeSessionStatus() {
  if (!sgdSessionStatus) return;
  // Rows and columns follow the grid's font: a large font must not clip a clock or a title.
  const QFontMetrics metrics(sgdSessionStatus->Font());
  int width = metrics.horizontalAdvance(QStringLiteral("00:00:00.000"));
  for (const QString& text : {QStringLiteral("Laps To Go"), QStringLiteral("Time To Go"), QStringLiteral("Session"),
                              QStringLiteral("Elapsed"), QStringLiteral("Yellow")})
    width = std::max(width, metrics.horizontalAdvance(text));
  for (int c = 0; c < sgdSessionStatus->ColCount(); ++c)
    for (int r = 0; r < sgdSessionStatus->RowCount(); ++r)
      width = std::max(width, metrics.horizontalAdvance(sgdSessionStatus->Cells(c, r)));
  width += 8;
  for (int c = 0; c < sgdSessionStatus->ColCount(); ++c) sgdSessionStatus->SetColWidths(c, width);
  sgdSessionStatus->SetDefaultRowHeight(metrics.height() + 4);
  sgdSessionStatus->setMaximumWidth((1 + width) * sgdSessionStatus->ColCount() + 4);
  pnlSessionResultsResize();
}

void TfrmMain::pnlSplitsResize() {
  if (!pnlSplits || !pnlSplits->isVisible() || !sgdFastestSplits) return;
  FastestSplitsOptions options;
  options.hideFastestSplits = menus_.Checked(QStringLiteral("mnuHideFastestSplits"));
  options.hideTeamCar = menus_.Checked(QStringLiteral("mnuHideTeamCar"));
  options.hideDeltaRank = menus_.Checked(QStringLiteral("mnuHideDeltaRank"));
  options.hideTeamLive = menus_.Checked(QStringLiteral("mnuHideLiveTeam"));
  options.teamCarsEmpty = CurrentSettings().TeamCars.trimmed().isEmpty();
  options.isOval = session_.TrackData.IsOval;
  options.sessionType = session_.LiveSessionInfo.RunType;
  const FastestSplitsLayout layout =
      FastestSplitsRows(options, FastestRowHeight(sgdFastestSplits->Font()), sgdFastestSplits->GridLineWidth());
  sgdFastestSplits->setVisible(layout.visible);
  if (sgdFastestSplits->RowCount() != 8) sgdFastestSplits->SetRowCount(8);
  for (int row = 0; row < 8; ++row)
    if (sgdFastestSplits->RowHeights(row) != layout.rowHeights[size_t(row)])
      sgdFastestSplits->SetRowHeights(row, layout.rowHeights[size_t(row)]);
  sgdFastestSplits->setFixedHeight(layout.height);
}

void TfrmMain::pnlTrackMapResize() {
  if (!pnlTrackMap || !splResults || splResults->count() != 2) return;
  const auto* map = dynamic_cast<const ToolWindow*>(Windows.Find<TrackMapPeer>());
  const bool mapFloats = map && map->isWindow() && map->isVisible();
  // The map panel stands left or right of the results ("Flip with Track Map").
  const int at = splResults->indexOf(pnlTrackMap);
  const QList<int> sizes = splResults->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  const auto give = [this, at, total](int mapWidth) {
    QList<int> wanted = {total - mapWidth, total - mapWidth};
    wanted[at] = mapWidth;
    wanted[1 - at] = std::max(0, total - mapWidth);
    splResults->setSizes(wanted);
  };
  if (mapFloats) {
    // The results take the map panel's room while the map has a window of its own.
    if (!mapGaveUp_) {
      if (sizes.value(at) > 0) mapWidth_ = sizes.value(at);
      mapGaveUp_ = true;
      pnlTrackMap->setMinimumWidth(0);
      give(0);
    }
  } else if (mapGaveUp_) {
    mapGaveUp_ = false;
    pnlTrackMap->setMinimumWidth(100);
    give(std::max(100, mapWidth_));
  } else if (Windows.Find<TrackMapPeer>()) {
    Windows.Find<TrackMapPeer>()->Relayout();
  }
}

void TfrmMain::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  WindowMoved();
}

void TfrmMain::WindowMoved() {
  if (closing_ || !shown_ || !Windows.Find<NumberedWindowService>()) return;
  if (!Windows.Find<TrackMapPeer>() || !Windows.Find<TrackMapPeer>()->DrawsIntoMainImage()) return;
  for (ToolWindow* clock : Windows.FindAll<ClockWindows>())
    if (clock && clock->isVisible()) Windows.Find<NumberedWindowService>()->MoveLinkedWindows(*clock);
}
