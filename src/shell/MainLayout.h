#pragma once

// The main window's layout rules that need no window: which tool windows its docking sites take
// (the fastest splits grid's rows: grids/cells/FastestSplits.h).

#include <QString>

#include "grids/cells/FastestSplits.h"

class QWidget;

// The kinds of tool windows the main window's sites single out.
bool IsTrackMapWindow(const QWidget& window);
bool IsLinearMapWindow(const QWidget& window);
bool IsRunningOrderWindow(const QWidget& window);
