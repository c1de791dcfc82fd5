/*
 * Pure arithmetic between desktop pixels and map pixels. DesktopRect and DesktopScale yield the
 * origin and factor that MapRect applies forwards and WindowPosForThumbnail backwards, so both
 * must be given the same pair. The desktop may start at negative coordinates, hence the origin is
 * subtracted or added in each conversion. The arrange functions return positions in window order
 * and move nothing themselves.
 */
#include "views/core/WindowManagerGeometry.h"

#include <algorithm>
#include <cmath>

QRect DesktopRect(const std::vector<QRect>& monitors) {
  QRect desktop;
  // United with a null rectangle gives the other one, so the first monitor sets the start; no
  // monitors leave a null desktop.
  for (const QRect& monitor : monitors) desktop = desktop.united(monitor);
  return desktop;
}

double DesktopScale(const QSize& image, const QRect& desktop) {
  // Keeps the divisions below from a zero divisor; WindowPosForThumbnail treats the resulting 0 as
  // no scale.
  if (desktop.width() <= 0 || desktop.height() <= 0) return 0.0;
  return std::min(double(image.width()) / desktop.width(), double(image.height()) / desktop.height());
}

static int MapCoordinate(int coordinate, int origin, double scale) {
  return int(std::lround((coordinate - origin) * scale));
}

QRect MapRect(const QRect& rect, const QRect& desktop, double scale) {
  const int left = MapCoordinate(rect.left(), desktop.left(), scale);
  const int top = MapCoordinate(rect.top(), desktop.top(), scale);
  // Right and bottom as exclusive edges, so a monitor's map width is its width times the scale.
  const int right = MapCoordinate(rect.left() + rect.width(), desktop.left(), scale);
  const int bottom = MapCoordinate(rect.top() + rect.height(), desktop.top(), scale);
  // Sizes are differences of rounded edges, so monitors that touch on the desktop also touch on
  // the map.
  return QRect(left, top, right - left, bottom - top);
}

QString WindowManagerCaption(const QRect& desktop) {
  return QStringLiteral("Window Manager (Beta) Desktop:") + QString::number(desktop.width()) + QLatin1Char('x') +
         QString::number(desktop.height()) + QStringLiteral(" (") + QString::number(desktop.left()) + QLatin1Char(',') +
         QString::number(desktop.top()) + QLatin1Char(')');
}

QPoint WindowPosForThumbnail(const QPoint& thumbnail, const QRect& desktop, double scale) {
  if (scale <= 0) return desktop.topLeft();
  // At scale 0.1 and desktop left -1920, a thumbnail at x 192 puts the window at 0; one map pixel
  // is then ten desktop pixels.
  return QPoint(desktop.left() + int(std::lround(thumbnail.x() / scale)),
                desktop.top() + int(std::lround(thumbnail.y() / scale)));
}

std::vector<QPoint> CascadePositions(int count, const QRect& desktop) {
  std::vector<QPoint> positions;
  for (int k = 0; k < count; ++k) positions.emplace_back(desktop.left() + 50 * k, desktop.top() + 50 * k);
  return positions;
}

std::vector<QPoint> StackPositions(const std::vector<QRect>& windows, const QRect& desktop) {
  std::vector<QPoint> positions;
  if (windows.empty()) return positions;
  // Four windows on a height of 1080 are 270 apart. The empty check above must come first, as this
  // divides by the count.
  const int step = desktop.height() / int(windows.size());
  for (size_t k = 0; k < windows.size(); ++k) positions.emplace_back(windows[k].left(), desktop.top() + step * int(k));
  return positions;
}

std::vector<QPoint> CenterPositions(const std::vector<QRect>& windows, const QRect& desktop) {
  std::vector<QPoint> positions;
  // A window larger than the desktop sticks out on both sides: 2000 wide on 1920 starts 40 left of
  // the edge.
  for (const QRect& window : windows)
    positions.emplace_back(desktop.left() + (desktop.width() - window.width()) / 2,
                           desktop.top() + (desktop.height() - window.height()) / 2);
  return positions;
}
