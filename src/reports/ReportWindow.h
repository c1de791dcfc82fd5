#pragma once

// What the report windows over a work table share: the data grid, the popup menu and its items,
// the Classes submenu, the car list from team cars and classes, sorting by a title click, CSV and
// printing.

#include <QDateTime>
#include <QFont>
#include <functional>

#include "store/ReportWorkTable.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/GridUtilities.h"
#include "widgets/ReportOptionsPort.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class DataGrid;
class HideColumnPick;
class PrintJob;
class QAction;
class QMenu;
struct WindowContext;

// The marks of a report's own menu that the car list and the rating filter read: Show All Cars,
// Exclude Other Classes and the ratings' All. A report's own options add the rest of its marks.
struct ReportListOptions {
  bool ShowAll = false;
  bool ExcludeOtherClasses = false;
  bool AllRatings = false;
};

class ReportWindow : public ToolWindow, public RefreshPeer, public ReportOptionsPort {
  Q_OBJECT

 public:
  ReportWindow(WindowContext& context, const QString& formName, const QString& objectName, const QString& caption);

  bool Visible() const override { return isVisible(); }
  void Refresh() override { FormShow(); }

  QAction* Item(const QString& name) const;
  // The names of the window's option table that no check item of its menu answers (a misspelt one).
  const QStringList& UnboundOptions() const { return unboundOptions_; }
  void RebuildClassMenu() override;
  // The Reports tab's options: its popup's items; its submenus as a class change rebuilds them.
  ToolWindow& OptionsWindow() override { return *this; }
  void RebuildOptionSubmenus() override { RebuildClassMenu(); }
  // An option item was clicked.
  virtual void ToggleItem(QAction* sender) = 0;

  DataGrid* dbgResults = nullptr;
  // The column "Hide Column" hides: the last right press, any but the last; -1 when none.
  int ActiveColumn() const;
  QMenu* ppmMenu = nullptr;
  QMenu* mnuClasses = nullptr;
  QMenu* mnuRatings = nullptr;
  QFont DialogFont;
  std::function<QDateTime()> Now;

 protected:
  // "Hide Column", enabled after a right press on a column but the last.
  QAction* AddHideColumn(QMenu* menu);
  QAction* Add(QMenu* menu, const char* name, const char* caption, const char* shortcut, std::function<void()> handler);
  QAction* AddCheck(QMenu* menu, const char* name, const char* caption, bool checked, bool toggles);
  // What the car list and the rating filter read; a report without these items (the stint report)
  // never asks for its car list or ratings this way.
  virtual const ReportListOptions& ListOptions() const;
  // Checks Show All Cars: the car list found no car.
  virtual void CheckShowAll() {}
  // Team cars, and with "Show All Cars" the team car's class or the checked classes; selected cars
  // too when withSelected. An empty list checks "Show All Cars".
  QStringList ReportCarList(bool withSelected);
  // Title click: the clicked field first, the previous one second; a second click descends.
  void SortByColumn(ReportWorkTable& table, int column);
  // One item per rating met, its check in the driver file's section of this window.
  void AddRatingItems(const QStringList& ratings);
  // Whether a driver of a rating is listed: every one with "Show All Cars" or "All".
  std::function<bool(const QString& rating)> RatingFilter() const;
  // The font dialog; on OK the window's and grid's font, then a refresh.
  void SetReportFont();
  // The driver ratings live in the main window's "Drivers.txt"; made without it (it could not be
  // opened), the window keeps them in "DriverClass.txt" of the data folder.
  void OpenDriverClassesWhenNoneAreOpen();
  // A shown Class column grows to the widest class name of the session.
  void WidenClassColumn();
  void SaveCsvOf(const SqliteTable* table, const CsvCellText& cellText = {});
  void PrintGrid(PrintJob& job, bool timesAsText, int decimals);
  void PrintWithDialog();

  WindowContext& context_;
  HideColumnPick* columnPick_ = nullptr;
  QString sortField_, secondSortField_;
  QStringList unboundOptions_;

 private:
  // The widest class name's width for the font and classes it was measured with.
  QString classWidthKey_;
  int classWidth_ = 0;
};
