/*
 * Provides small controls for setup pages: a label that displays a font and background colour and
 * reports left clicks, and helpers that create named fields and check boxes.
 */
#include "setup/SetupControls.h"

#include <QGridLayout>
#include <QMouseEvent>

#include "widgets/NumericField.h"
#include "widgets/StringGrid.h"

ColourLabel::ColourLabel(const QString& objectName, const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  setObjectName(objectName);
  // Without this the label would not paint the Window colour that SetColours puts into its
  // palette.
  setAutoFillBackground(true);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  setMinimumHeight(18);
}

void ColourLabel::SetColours(TColor background, TColor font) {
  background_ = background;
  font_ = font;
  QPalette look = palette();
  look.setColor(QPalette::Window, ToQColor(background));
  look.setColor(QPalette::WindowText, ToQColor(font));
  setPalette(look);
}

// Qt sends a release for both halves of a double click, so Clicked is emitted before DoubleClicked
// and again after it.
void ColourLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) emit Clicked();
}

void ColourLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

// Takes two cells, the caption at col and the field at col + 1. The grid must already belong to a
// widget, which becomes the parent of both.
NumericField* AddField(QGridLayout* grid, int row, int col, const QString& objectName, const QString& caption) {
  auto* edit = new NumericField(grid->parentWidget());
  edit->setObjectName(objectName);
  edit->setMaximumWidth(110);
  auto* label = new QLabel(caption, grid->parentWidget());
  label->setBuddy(edit);
  grid->addWidget(label, row, col);
  grid->addWidget(edit, row, col + 1);
  return edit;
}

// The box is not placed in a layout; that is left to the caller.
QCheckBox* AddBox(QWidget* parent, const QString& objectName, const QString& caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(objectName);
  return box;
}
