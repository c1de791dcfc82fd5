/*
 * Gives list items check marks, fills a swatch with its colour and spares a tab widget needless
 * repaints. The tab widget compares its present layout with the one it last kept and passes a
 * layout request to QTabWidget if they differ.
 */
#include "widgets/Controls.h"

#include <QEvent>
#include <QPainter>
#include <QTabBar>

#include "widgets/StringGrid.h"

void CheckListBox::AddItem(const QString& text, bool checked) {
  auto* item = new QListWidgetItem(text, this);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool CheckListBox::Checked(int index) const {
  // An index outside the list yields null, which reads as unchecked.
  const QListWidgetItem* it = item(index);
  return it && it->checkState() == Qt::Checked;
}

void CheckListBox::SetChecked(int index, bool checked) {
  if (QListWidgetItem* it = item(index)) it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void Shape::SetBrushColor(TColor color) {
  brushColor_ = color;
  update();
}

void Shape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(brushColor_));
}

SteadyTabWidget::Shape SteadyTabWidget::Now() const {
  return {size(), tabBar()->sizeHint(), tabBar()->isVisibleTo(this), currentIndex()};
}

bool SteadyTabWidget::event(QEvent* event) {
  if (event->type() != QEvent::LayoutRequest || !isVisible()) return QTabWidget::event(event);
  if (Now() == laidOut_) {
    // The bar and the pages stay where they are; the parents still hear of new size limits.
    updateGeometry();
    // Calling QWidget's handler skips QTabWidget's own, which would lay out and repaint
    // everything.
    return QWidget::event(event);
  }
  const bool handled = QTabWidget::event(event);
  // Taken after the base class has handled the request, so the next comparison is with the
  // finished layout.
  laidOut_ = Now();
  return handled;
}
