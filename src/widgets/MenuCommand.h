#pragma once

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <functional>

// A popup command of a window: named, captioned, with a shortcut that works anywhere inside the
// window, and a handler whose failure leaves the window as it was. Returns the item.
QAction* AddMenuCommand(QWidget& window, QMenu& menu, const char* name, const char* caption, const char* shortcut,
                        std::function<void()> handler);
