#pragma once

// Small controls of the settings dialog's pages: the colour and font labels, and the helpers that
// place captioned edits and boxes.

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QString>

#include "utils/Colours.h"

class QGridLayout;
class NumericField;

// A label that shows a colour as its background (or a font as its font) and opens its owner's
// dialog on a click or double click.
class ColourLabel : public QLabel {
  Q_OBJECT

 public:
  ColourLabel(const QString& objectName, const QString& caption, QWidget* parent = nullptr);
  void SetColours(TColor background, TColor font);
  TColor Background() const { return background_; }
  TColor FontColour() const { return font_; }

 signals:
  void Clicked();
  void DoubleClicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TColor background_ = clBtnFace;
  TColor font_ = clBlack;
};

// A captioned edit in row `row` of the grid at column pair `col` (caption, edit).
NumericField* AddField(QGridLayout* grid, int row, int col, const QString& objectName, const QString& caption);
QCheckBox* AddBox(QWidget* parent, const QString& objectName, const QString& caption);
