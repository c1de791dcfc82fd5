#pragma once

// A dock drag played without a drag (offscreen has none): the enter and drop events a tool window's
// drag sends to a site's container.

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <memory>
#include <utility>

#include "widgets/DockSite.h"

// {entered, dropped}. A refused tool window is taken with no action (so that it goes to no site
// around this one either): that counts as refused.
inline std::pair<bool, bool> DragAndDrop(QWidget& target, const QWidget& window) {
  std::unique_ptr<QMimeData> data(ToolWindowMimeData(window));
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
  return {enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction,
          drop.isAccepted() && drop.dropAction() != Qt::IgnoreAction};
}
