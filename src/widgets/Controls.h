#pragma once

// Small controls the windows share whose state the layout files keep: a list of check boxes and a
// filled shape.

#include <QListWidget>
#include <QSize>
#include <QTabWidget>
#include <QWidget>

#include "utils/Colours.h"

// A list whose items carry check marks; its state is kept in a section of its own.
class CheckListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit CheckListBox(QWidget* parent = nullptr) : QListWidget(parent) {}
  void AddItem(const QString& text, bool checked = false);
  bool Checked(int index) const;
  void SetChecked(int index, bool checked);
};

// A filled rectangle (a colour swatch, a status lamp).
class Shape : public QWidget {
  Q_OBJECT
 public:
  explicit Shape(QWidget* parent = nullptr) : QWidget(parent) {}
  TColor BrushColor() const { return brushColor_; }
  void SetBrushColor(TColor color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor brushColor_ = clWhite;
};

// A tab widget that repaints itself on a layout request only when its own layout changed. Qt's
// repaints the whole widget on every request, and a label inside it that changes its text on each
// refresh raises one: the window behind every page was repainted several times a second.
class SteadyTabWidget : public QTabWidget {
  Q_OBJECT
 public:
  explicit SteadyTabWidget(QWidget* parent = nullptr) : QTabWidget(parent) {}

 protected:
  bool event(QEvent* event) override;

 private:
  struct Shape {
    QSize size;
    QSize bar;
    bool barShown = false;
    int index = -1;
    bool operator==(const Shape&) const = default;
  };
  Shape Now() const;
  Shape laidOut_;
};
