/*
 * Carries an engine's cell table to the screen and serves the menus around it. ShowTableChanges
 * and ShowChangedCells pass sizes, widths and cells from the table to the grid's model and view,
 * the first wholesale, the second repainting as little as pays off. AddPopupItems builds actions
 * under fixed object names, and those names let MenuColumns and PopupMenuWithBreaks find the
 * separators at which a tall menu is split. The prompt, CSV and print helpers get their dialogs
 * and printer job from the caller and do nothing when no answer or no job comes back.
 */
#include "views/ViewWindowSupport.h"

#include <QDateTime>
#include <algorithm>
#include <QKeySequence>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/Session.h"
#include "widgets/GridPrinting.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowUi.h"

std::map<QString, QAction*> AddPopupItems(QMenu& menu, std::initializer_list<PopupItem> items) {
  std::map<QString, QAction*> byName;
  for (const PopupItem& item : items) {
    // The visible caption is read as UTF-8, while names and shortcuts are read as Latin-1, so only
    // captions may hold other characters.
    QAction* action = QString::fromLatin1(item.caption) == u"-" ? menu.addSeparator()
                                                                : menu.addAction(QString::fromUtf8(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
    if (item.shortcut && *item.shortcut) {
      action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
      // The shortcut works only while the focus is in the widget that holds the action or in a
      // child of it, so two open windows can use the same keys.
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    if (item.checkable) {
      action->setCheckable(true);
      action->setChecked(item.checked);
    }
    // Names should be unique within a table: a repeated one replaces the earlier entry in the map,
    // though both actions stay in the menu.
    byName[action->objectName()] = action;
  }
  return byName;
}

void ShowTableChanges(StringGrid& grid) {
  CellTable& table = grid.Table();
  grid.Model().SizeChanged();
  // The two opposite corners stand for the whole area in the notification that Flush sends. An
  // empty table has no corners, and its last index would be -1.
  if (table.RowCount() > 0 && table.ColCount() > 0) {
    grid.Model().CellChanged(0, 0);
    grid.Model().CellChanged(table.ColCount() - 1, table.RowCount() - 1);
  }
  grid.Model().Flush();
  for (int c = 0; c < table.ColCount(); ++c) grid.SetColWidths(c, table.ColWidth(c));
}

void ShowChangedCells(StringGrid& grid, bool markedOnly) {
  CellTable& table = grid.Table();
  grid.Model().SizeChanged();
  grid.Model().Flush();
  int shownCols = 0;
  for (int c = 0; c < table.ColCount(); ++c) {
    grid.SetColWidths(c, table.ColWidth(c));
    // Columns of width 0 are hidden and must not raise the limit used below.
    shownCols += table.ColWidth(c) > 0 ? 1 : 0;
  }
  // Cells spread over more than a few rows (the rows moved) are painted as one area: a region of
  // many small cells costs more to paint, its grid lines clipped to every one of them, than the
  // whole grid in sight.
  const int changed = markedOnly ? grid.RepaintMarkedCells() : grid.RepaintChangedCells();
  // With 10 visible columns the whole viewport is repainted from 31 changed cells on. The lower
  // bound of 1 keeps the limit at 3 when no column is visible.
  if (changed > 3 * std::max(1, shownCols)) grid.viewport()->update();
}

void ApplyViewStyle(const ViewCellStyle& style, CellLook& look) {
  // An unpainted style leaves the look exactly as the caller prepared it.
  if (!style.Painted) return;
  look.background = style.Brush;
  look.fontColor = style.Font;
  look.text = style.Text;
  look.alignment = style.Alignment;
  look.frame = style.PitFrame ? clBlue : -1;
}

bool AskWholeNumber(WindowUi& ui, const QString& title, const QString& prompt, int& value) {
  QString text = QString::number(value);
  if (!ui.InputBox(title, prompt, text)) return false;
  bool ok = false;
  // The entire text must be a number: "12" passes, while "12a", "3.5" and an empty answer return
  // false and leave value untouched.
  const int number = text.trimmed().toInt(&ok);
  if (!ok) return false;
  value = number;
  return true;
}

StringGrid* MakeViewGrid(QWidget& parent) {
  auto* grid = new StringGrid(&parent);
  grid->setObjectName(QStringLiteral("sgdResults"));
  grid->SetColCount(2);
  grid->SetRowCount(2);
  grid->SetFixedRows(1);
  grid->SetFixedCols(1);
  grid->SetDefaultRowHeight(24);
  grid->SetColMoving(true);
  grid->SetColSizing(true);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  // The layout installs itself on parent, which therefore must not have one yet; parent then owns
  // both layout and grid.
  auto* layout = new QVBoxLayout(&parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid);
  return grid;
}

void SaveCsvAsked(WindowUi& ui, ToolWindow& window, const QString& folder) {
  FileChoice choice;
  choice.mode = FileChoice::Mode::Save;
  choice.title = QStringLiteral("Save CSV");
  choice.filter = QStringLiteral("CSV|*.csv|All Files|*.*");
  choice.defaultExtension = QStringLiteral("csv");
  choice.proposedName = folder;
  const QString file = ui.ChooseFile(choice);
  if (!file.isEmpty()) window.SaveCsvTo(file);
}

void PrintThroughJob(const std::function<std::unique_ptr<PrintJob>()>& openJob, ToolWindow& window) {
  // Both an empty function and a function that returns no job end the print quietly.
  std::unique_ptr<PrintJob> job = openJob ? openJob() : nullptr;
  if (!job) return;
  window.PrintTo(*job);
  job->End();
}

void PrintViewGrid(Session& session, PrintJob& job, StringGrid& grid, const QString& caption) {
  ToolWindow::PrintGridWithHeader(
      job, grid,
      ToolWindow::PrintTitle(caption, session.LiveSessionInfo.EventName, session.LiveSessionInfo.TrackName,
                             QDateTime::currentDateTime()));
}

std::vector<std::vector<QAction*>> MenuColumns(const QMenu& menu, const QStringList& breaks) {
  // Starting with one column keeps back() valid from the first action on. Break separators are
  // dropped, and other separators stay as items.
  std::vector<std::vector<QAction*>> columns(1);
  for (QAction* action : menu.actions()) {
    if (action->isSeparator() && breaks.contains(action->objectName())) {
      columns.emplace_back();
      continue;
    }
    columns.back().push_back(action);
  }
  return columns;
}

QWidget* PopupMenuWithBreaks(QMenu& menu, const QPoint& at, const QStringList& breaks, int workAreaHeight) {
  if (!ToolWindow::PopupInColumns(workAreaHeight)) {
    menu.popup(at);
    return nullptr;
  }
  auto* panel = new QFrame(nullptr, Qt::Popup);
  panel->setObjectName(menu.objectName() + QStringLiteral("Columns"));
  // The panel has no parent, so closing it is what frees it. A caller must not hold the returned
  // pointer beyond that.
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(2, 2, 2, 2);
  for (const std::vector<QAction*>& items : MenuColumns(menu, breaks)) {
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    for (QAction* action : items) {
      if (!action->isVisible()) continue;
      if (action->isSeparator()) {
        auto* line = new QFrame(panel);
        line->setFrameShape(QFrame::HLine);
        column->addWidget(line);
        continue;
      }
      auto* button = new QToolButton(panel);
      button->setDefaultAction(action);
      button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      button->setAutoRaise(true);
      button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      // An action with a submenu opens it at a press and leaves the panel up; a plain action
      // closes the panel once triggered.
      if (action->menu())
        button->setPopupMode(QToolButton::InstantPopup);
      else
        QObject::connect(action, &QAction::triggered, panel, &QWidget::close);
      column->addWidget(button);
    }
    column->addStretch();
    row->addLayout(column);
  }
  // The buttons show the menu's own actions, so the panel may not outlive the menu.
  QObject::connect(&menu, &QObject::destroyed, panel, &QWidget::close);
  panel->move(at);
  panel->show();
  return panel;
}
