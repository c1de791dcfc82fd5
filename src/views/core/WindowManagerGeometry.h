#pragma once

// The window manager's arithmetic: the desktop spanning every monitor, its scale onto the map, and
// where the arrange commands and a thumbnail drag put windows.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

// The union of the monitors' rectangles.
QRect DesktopRect(const std::vector<QRect>& monitors);
// The smaller of image width / desktop width and image height / desktop height; 0 for an empty desktop.
double DesktopScale(const QSize& image, const QRect& desktop);
// A desktop rectangle on the map: each edge Round((coordinate - desktop edge) x scale).
QRect MapRect(const QRect& rect, const QRect& desktop, double scale);
// "Window Manager (Beta) Desktop:3840x1080 (-1920,0)".
QString WindowManagerCaption(const QRect& desktop);
// A window's new top-left for its thumbnail's top-left on the map.
QPoint WindowPosForThumbnail(const QPoint& thumbnail, const QRect& desktop, double scale);

// The arrange commands for windows given in order, as new top-left corners.
std::vector<QPoint> CascadePositions(int count, const QRect& desktop);
// Stack keeps each window's left; no windows, nothing to stack.
std::vector<QPoint> StackPositions(const std::vector<QRect>& windows, const QRect& desktop);
std::vector<QPoint> CenterPositions(const std::vector<QRect>& windows, const QRect& desktop);
