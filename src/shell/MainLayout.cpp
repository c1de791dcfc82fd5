/*
 * Tells three kinds of tool windows apart without needing their headers.
 */
#include "shell/MainLayout.h"

#include <QWidget>

namespace {
// Matches a class or its subclasses by meta-object name, or else the widget's object name.
bool Is(const QWidget& window, const char* className, const char* formName) {
  return window.inherits(className) || window.objectName() == QLatin1String(formName);
}
}  // namespace

bool IsTrackMapWindow(const QWidget& window) { return Is(window, "TfrmCarTracker", "frmCarTracker"); }
bool IsLinearMapWindow(const QWidget& window) { return Is(window, "TfrmLinearMap", "frmLinearMap"); }
bool IsRunningOrderWindow(const QWidget& window) { return Is(window, "TfrmRunningOrder", "frmRunningOrder"); }
