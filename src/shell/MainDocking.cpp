// How the main window's panels make room when tool windows come and go (the sites: DockSites).

#include <algorithm>
#include <QAction>
#include <QEvent>
#include <functional>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>

#include "grids/cells/GridOptions.h"
#include "model/Session.h"
#include "model/GridSettings.h"
#include "shell/MainLayout.h"
#include "shell/TfrmMain.h"
#include "widgets/DockSite.h"
#include "widgets/FormLayout.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowPeers.h"

namespace {

// Runs a panel's resize handler whenever it is resized or shown.
class ResizeWatcher : public QObject {
 public:
  // The panel owns its watcher, which is why BuildDockSites can create one without storing it.
  ResizeWatcher(QWidget& panel, std::function<void()> onResize) : QObject(&panel), onResize_(std::move(onResize)) {
    panel.installEventFilter(this);
  }
  // Show counts as well as Resize because pnlSplitsResize does nothing while its panel is hidden;
  // the layout it skipped is made up when the panel appears. The event is always passed on.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) onResize_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onResize_;
};

}  // namespace

// The panels and splitters are dereferenced here, so they must exist before this call.
void TfrmMain::BuildDockSites() {
  new ResizeWatcher(*pnlSessionResults, [this] { pnlSessionResultsResize(); });
  new ResizeWatcher(*pnlSplits, [this] { pnlSplitsResize(); });
  new ResizeWatcher(*pnlTrackMap, [this] { pnlTrackMapResize(); });
  // The live-splits and announcement splitters stop at the results panel's minimum height.
  splLiveSplits->setCollapsible(0, false);
  docks_ = std::make_unique<DockSites>(DockSites::Panels{*pgMaster, *pgMain, *pnlRightSide, *pnlRunningOrder, *pnlTop,
                                                         *splLinearMap, *splRunningOrder, *splResultsOrder},
                                       [this] { pnlTrackMapResize(); });
  docks_->Build(this);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

// The watchers may run the same handlers again during one resize. Each works from the current
// state, so a repeat gives the same sizes.
void TfrmMain::FormResize() {
  LimitHeightToWorkArea(*this);
  pnlSessionResultsResize();
  pnlSplitsResize();
  pnlTrackMapResize();
}

// With a default row height of 20 the status grid gets 2 * (20 + 1) + 4 = 46 pixels.
void TfrmMain::pnlSessionResultsResize() {
  // The results grid takes the panel less the two status rows.
  if (sgdSessionStatus) sgdSessionStatus->setFixedHeight(2 * (sgdSessionStatus->DefaultRowHeight() + 1) + 4);
}

void TfrmMain::SizeSessionStatus() {
  if (!sgdSessionStatus) return;
  // Rows and columns follow the grid's font: a large font must not clip a clock or a title.
  const QFontMetrics metrics(sgdSessionStatus->Font());
  // The clock text sets a minimum, so empty cells do not shrink the columns below a full time.
  int width = metrics.horizontalAdvance(QStringLiteral("00:00:00.000"));
  for (const QString& text : {QStringLiteral("Laps To Go"), QStringLiteral("Time To Go"), QStringLiteral("Session"),
                              QStringLiteral("Elapsed"), QStringLiteral("Yellow")})
    width = std::max(width, metrics.horizontalAdvance(text));
  for (int c = 0; c < sgdSessionStatus->ColCount(); ++c)
    for (int r = 0; r < sgdSessionStatus->RowCount(); ++r)
      width = std::max(width, metrics.horizontalAdvance(sgdSessionStatus->Cells(c, r)));
  // If the widest text takes 80 pixels, each column becomes 88, and six columns limit the grid to
  // (1 + 88) * 6 + 4 = 538.
  width += 8;
  for (int c = 0; c < sgdSessionStatus->ColCount(); ++c) sgdSessionStatus->SetColWidths(c, width);
  sgdSessionStatus->SetDefaultRowHeight(metrics.height() + 4);
  sgdSessionStatus->setMaximumWidth((1 + width) * sgdSessionStatus->ColCount() + 4);
  // The fixed height derives from the default row height, so it is worked out again once that has
  // changed.
  pnlSessionResultsResize();
}

void TfrmMain::pnlSplitsResize() {
  if (!pnlSplits || !pnlSplits->isVisible() || !sgdFastestSplits) return;
  const FastestSplitsLayout layout =
      FastestSplitsRows(FastestSplitsGridOptions(menus_.Options(), session_),
                        FastestRowHeight(sgdFastestSplits->Font()), sgdFastestSplits->GridLineWidth());
  sgdFastestSplits->setVisible(layout.visible);
  // The row count is set before the heights so that rows 0 to 7 exist; the layout must supply
  // eight heights.
  if (sgdFastestSplits->RowCount() != 8) sgdFastestSplits->SetRowCount(8);
  for (int row = 0; row < 8; ++row)
    if (sgdFastestSplits->RowHeights(row) != layout.rowHeights[size_t(row)])
      sgdFastestSplits->SetRowHeights(row, layout.rowHeights[size_t(row)]);
  sgdFastestSplits->setFixedHeight(layout.height);
}

// mapGaveUp_ remembers that the panel has yielded its room, so width is taken or given back only
// when the map starts or stops floating. A docked map is otherwise just laid out again.
void TfrmMain::pnlTrackMapResize() {
  if (!pnlTrackMap || !splResults || splResults->count() != 2) return;
  const auto* map = dynamic_cast<const ToolWindow*>(Windows.Find<TrackMapPeer>());
  const bool mapFloats = map && map->isWindow() && map->isVisible();
  // The map panel stands left or right of the results ("Flip with Track Map").
  const int at = splResults->indexOf(pnlTrackMap);
  const QList<int> sizes = splResults->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  // Splits the total between the two panes. With a total of 1200, the map at index 1 and a map
  // width of 300, the sizes become 900 and 300. The index must be 0 or 1, so the panel has to sit
  // directly in splResults.
  const auto give = [this, at, total](int mapWidth) {
    QList<int> wanted = {total - mapWidth, total - mapWidth};
    wanted[at] = mapWidth;
    wanted[1 - at] = std::max(0, total - mapWidth);
    splResults->setSizes(wanted);
  };
  if (mapFloats) {
    // The results take the map panel's room while the map has a window of its own.
    if (!mapGaveUp_) {
      // A collapsed panel reports 0, which must not replace the last usable width.
      if (sizes.value(at) > 0) mapWidth_ = sizes.value(at);
      // Set before the sizes change: resizing the panel calls this handler again through its
      // watcher, and that nested call must find the step already done.
      mapGaveUp_ = true;
      // The splitter respects minimum widths, so the minimum has to go before the panel can shrink
      // to nothing.
      pnlTrackMap->setMinimumWidth(0);
      give(0);
    }
  } else if (mapGaveUp_) {
    mapGaveUp_ = false;
    pnlTrackMap->setMinimumWidth(100);
    // A remembered width below the restored minimum is raised to it: 60 becomes 100.
    give(std::max(100, mapWidth_));
  } else if (Windows.Find<TrackMapPeer>()) {
    Windows.Find<TrackMapPeer>()->Relayout();
  }
}

void TfrmMain::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  WindowMoved();
}

// Moves before the window is first shown or while it closes are ignored. Visible clock windows
// have their linked windows moved along only while the map draws into the main image.
void TfrmMain::WindowMoved() {
  if (closing_ || !shown_ || !Windows.Find<NumberedWindowService>()) return;
  if (!Windows.Find<TrackMapPeer>() || !Windows.Find<TrackMapPeer>()->DrawsIntoMainImage()) return;
  for (ToolWindow* clock : Windows.FindAll<ClockWindows>())
    if (clock && clock->isVisible()) Windows.Find<NumberedWindowService>()->MoveLinkedWindows(*clock);
}
