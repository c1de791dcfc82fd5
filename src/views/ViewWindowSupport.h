#pragma once

// What the running order and the pit lane monitor windows share: a popup item table, the grid bound
// to an engine's cell table and drawn by its cell styles, and the prompts of their menus.

#include <QAction>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <vector>
#include <functional>
#include <map>
#include <memory>

#include "views/core/ViewColumns.h"
#include "widgets/StringGrid.h"

class PrintJob;
struct Session;
class ToolWindow;
class WindowUi;

// One item of a popup: caption, component name, shortcut, checkable, checked at creation.
struct PopupItem {
  const char* caption;
  const char* name;
  const char* shortcut;
  bool checkable;
  bool checked;
};

// Adds the items to menu ("-" captions are separators named by name); the actions by name.
std::map<QString, QAction*> AddPopupItems(QMenu& menu, std::initializer_list<PopupItem> items);

// Opens the popup at a global point. On a work area up to 1023 pixels high the items are laid out
// in columns, a new one at each separator named in breaks (a menu has no column break of its own):
// a popup panel of buttons bound to the same actions; it closes when one of them runs. Returns the
// panel (null when the plain menu opened).
QWidget* PopupMenuWithBreaks(QMenu& menu, const QPoint& at, const QStringList& breaks, int workAreaHeight);
// The actions of menu split at the separators named in breaks.
std::vector<std::vector<QAction*>> MenuColumns(const QMenu& menu, const QStringList& breaks);

// The grid shows what the engine wrote into its table: sizes, widths and cells are passed on to the
// view in one notification.
void ShowTableChanges(StringGrid& grid);
// The same for a refresh: a table of a new size is shown anew, otherwise only the cells in sight
// whose text or colours changed are repainted; with markedOnly, only those among the cells the table
// marked (CellTable::Marked).
void ShowChangedCells(StringGrid& grid, bool markedOnly = false);

// The look of a cell from a view's style.
void ApplyViewStyle(const ViewCellStyle& style, CellLook& look);

// A whole number typed into a prompt; false when it is none.
bool AskWholeNumber(WindowUi& ui, const QString& title, const QString& prompt, int& value);

// The Save CSV item: the file dialog, then the window's SaveCsvTo. folder: where the dialog starts.
void SaveCsvAsked(WindowUi& ui, ToolWindow& window, const QString& folder = {});
// The Print item: the job of the main window's printer choice (none: nothing), the window's PrintTo.
void PrintThroughJob(const std::function<std::unique_ptr<PrintJob>()>& openJob, ToolWindow& window);
// A view's print: its grid under the caption, the live event and track, and the time.
void PrintViewGrid(Session& session, PrintJob& job, StringGrid& grid, const QString& caption);

// A new-style grid for a view: 24-pixel rows, one fixed row and column, moving columns.
StringGrid* MakeViewGrid(QWidget& parent);
