#include "shell/MainLayout.h"

#include <QWidget>

FastestSplitsLayout FastestSplitsRows(const FastestSplitsOptions& o, int textHeight, int gridLineWidth) {
  FastestSplitsLayout layout;
  layout.visible = !o.hideFastestSplits;
  layout.rowHeights.fill(textHeight);
  const auto hide = [&layout](std::initializer_list<int> rows) {
    for (int row : rows) layout.rowHeights[size_t(row)] = 0;
  };
  if (o.hideTeamCar || o.teamCarsEmpty) hide({2, 3, 5, 6});
  if (o.hideDeltaRank) hide({3, 6});
  const bool ovalQualifying = o.isOval && (o.sessionType == u"Q" || o.sessionType == u"I");
  if (o.hideTeamLive || (o.teamCarsEmpty && !ovalQualifying)) hide({7});
  layout.height = 4;
  for (int h : layout.rowHeights) layout.height += h + gridLineWidth;
  return layout;
}

namespace {
bool Is(const QWidget& window, const char* className, const char* formName) {
  return window.inherits(className) || window.objectName() == QLatin1String(formName);
}
}  // namespace

bool IsTrackMapWindow(const QWidget& window) { return Is(window, "TfrmCarTracker", "frmCarTracker"); }
bool IsLinearMapWindow(const QWidget& window) { return Is(window, "TfrmLinearMap", "frmLinearMap"); }
bool IsRunningOrderWindow(const QWidget& window) { return Is(window, "TfrmRunningOrder", "frmRunningOrder"); }
