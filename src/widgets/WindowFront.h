#pragma once

// Which window the user sees on top: a dialog opens over the window it was asked from, and a window
// opened from a menu comes to the front.

class QWidget;

// The window a dialog opens over: the program's active window (the one the user asked from: a
// scoreboard kept on top, a floating map), else fallback. A dialog over the main window would
// open behind a window that stays on top, where nobody sees it while the program waits.
QWidget* DialogParent(QWidget* fallback);

// A window opened from a menu comes to the front: raised and made active. While another window of
// the program stays on top (a scoreboard, Flag Times) it stays on top too, or it would open
// beneath them. A docked or hidden window is left as it is.
void BringWindowForward(QWidget& window);
