// Precompiled for the window libraries and their tests: the core's headers and the widgets most
// windows include.
#pragma once
#include "core.h"
#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QWidget>
