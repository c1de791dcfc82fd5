#pragma once

// Where a floating window shows. A window with no place of its own cascades inside the work area of
// the screen its owner (the main window) is on, clear of the owner's menus and clock in the top-left
// corner; a window whose title bar would lie on no screen is brought back into that work area.
// Rectangles are client areas: the title bar sits just above them.

#include <QList>
#include <QRect>

// The height kept free above a window's client area for its title bar.
inline constexpr int kTitleBarAllowance = 30;

// A place counts as none when the window's corner is the desktop's origin (where a window nobody
// placed is put, its title bar off the screen).
bool WindowHasNoPlace(const QRect& client, const QRect& frame);

// True when the middle of the title bar's left part lies on one of the work areas.
bool TitleBarReachable(const QRect& client, const QList<QRect>& workAreas);

// The client rectangle of the cascadeIndex'th unplaced window in the work area home.
QRect CascadedPlace(const QSize& size, const QRect& home, int cascadeIndex);

// The rectangle a window shows at: cascaded when it has no place, moved (and shrunk when larger)
// into home when its title bar lies on no work area, else unchanged.
QRect PlaceFloatingWindow(const QRect& client, bool hasNoPlace, const QList<QRect>& workAreas, const QRect& home,
                          int cascadeIndex);
