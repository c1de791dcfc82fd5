#pragma once

// "Hide Column" of a data grid window: a press of the window's mouse button on the grid picks the
// column under it and enables the item; any other press drops the pick; the item hides the picked
// column (width 0). Each window keeps its own button and limits through the rule.

#include <QObject>
#include <QPointer>

class DataGrid;
class QAction;
class QWidget;

class HideColumnPick : public QObject {
  Q_OBJECT

 public:
  struct Rule {
    Qt::MouseButton button = Qt::RightButton;
    bool lastColumn = true;       // the last column may be picked
    bool rowsOnly = false;        // a press below the rows picks nothing
    bool anyButtonPicks = false;  // other buttons pick the column too, leaving the item disabled
  };

  // Watches the grid's presses and enables item; the pick is a child of the grid. The item's
  // handler calls Hide.
  HideColumnPick(DataGrid& grid, QAction& item, Rule rule);

  // The picked column, -1 when none.
  int Column() const { return column_; }
  // A press on column (-1: none) and row (-1: below the rows).
  void Press(int column, int row, Qt::MouseButton button);
  void Hide();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DataGrid& grid_;
  // Kept from the start: the filter also hears the viewport while the grid is being torn down,
  // when the grid is no longer a scroll area to ask.
  QWidget* viewport_;
  QPointer<QAction> item_;
  Rule rule_;
  int column_ = -1;
};
