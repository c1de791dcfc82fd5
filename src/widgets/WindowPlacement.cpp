/*
 * Works out a floating window's rectangle by arithmetic alone: PlaceFloatingWindow decides whether
 * to cascade, pull back or leave it, and both moves end in FitInto.
 */
#include "widgets/WindowPlacement.h"

#include <algorithm>

namespace {

constexpr int kCascadeStep = 32;
constexpr int kCascadeCount = 8;

// The rectangle moved (and shrunk when it is larger) so that it and its title bar lie inside home.
QRect FitInto(QRect client, const QRect& home) {
  const QRect area = home.adjusted(0, kTitleBarAllowance, 0, 0);
  client.setWidth(std::min(client.width(), area.width()));
  client.setHeight(std::min(client.height(), area.height()));
  // Shrinking first keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  const int x = std::clamp(client.left(), area.left(), area.left() + area.width() - client.width());
  const int y = std::clamp(client.top(), area.top(), area.top() + area.height() - client.height());
  client.moveTopLeft({x, y});
  return client;
}

}  // namespace

bool WindowHasNoPlace(const QRect& client, const QRect& frame) {
  return client.topLeft() == QPoint(0, 0) || frame.topLeft() == QPoint(0, 0);
}

bool TitleBarReachable(const QRect& client, const QList<QRect>& workAreas) {
  // A client at (100, 200) and 640 wide is tested at (200, 185): 100 in from the left, 15 above
  // the top.
  const QPoint grip(client.left() + std::min(client.width(), 200) / 2, client.top() - kTitleBarAllowance / 2);
  return std::any_of(workAreas.begin(), workAreas.end(), [&grip](const QRect& area) { return area.contains(grip); });
}

QRect CascadedPlace(const QSize& size, const QRect& home, int cascadeIndex) {
  // The offset goes 0, 32, up to 224, then starts over: index 9 gives 32 * (9 % 8) = 32.
  const int step = kCascadeStep * (std::max(cascadeIndex, 0) % kCascadeCount);
  const QPoint origin(home.left() + home.width() / 6 + step,
                      home.top() + home.height() / 8 + kTitleBarAllowance + step);
  return FitInto(QRect(origin, size), home);
}

QRect PlaceFloatingWindow(const QRect& client, bool hasNoPlace, const QList<QRect>& workAreas, const QRect& home,
                          int cascadeIndex) {
  if (home.isEmpty()) return client;
  if (hasNoPlace) return CascadedPlace(client.size(), home, cascadeIndex);
  if (!TitleBarReachable(client, workAreas)) return FitInto(client, home);
  return client;
}
