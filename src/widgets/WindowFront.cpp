/*
 * Chooses a dialog's parent and brings a window to the front, going by what is visible at the
 * moment of the call.
 */
#include "widgets/WindowFront.h"

#include <QApplication>
#include <QWidget>

QWidget* DialogParent(QWidget* fallback) {
  QWidget* active = QApplication::activeWindow();
  // A popup such as an open menu is too short-lived to carry a dialog, so fallback is used then
  // too.
  if (!active || !active->isVisible() || active->windowType() == Qt::Popup) return fallback;
  return active;
}

void BringWindowForward(QWidget& window) {
  if (!window.isWindow() || !window.isVisible()) return;
  bool othersOnTop = false;
  for (const QWidget* other : QApplication::topLevelWidgets())
    othersOnTop = othersOnTop || (other != &window && other->isVisible() && other->windowType() != Qt::Popup &&
                                  other->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  if (othersOnTop && !window.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    // A change of window flags hides the window: it shows again where it was.
    window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window.show();
  }
  // Raising alone changes the stacking order; activating also asks for the keyboard focus.
  window.raise();
  window.activateWindow();
}
