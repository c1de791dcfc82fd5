#pragma once

// What the split analysis (TF1), trap speeds (TF2) and best-lap analysis (TF4) windows share: one
// string grid drawn by the analyses' colour rules, a popup built from an item table with its
// "Classes" and "Driver Ratings" submenus, the title double click that sorts, the row double click
// that opens the car's time card, Hide Column, Set Font, Print, Save CSV, copies and settings.

#include <QFont>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <initializer_list>
#include <map>

#include "widgets/CheckItemBinder.h"
#include "widgets/ReportOptionsPort.h"
#include "widgets/StringGrid.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class ClassMenus;
class RatingChecks;
struct AnalysisCellStyle;
struct ClassChecks;
struct SortKeys;

// One item of a popup table: caption ("-" a separator, "Classes" / "Driver Ratings" the submenus),
// component name, shortcut, checkable, checked at creation.
struct AnalysisItem {
  const char* caption;
  const char* name;
  const char* shortcut;
  bool checkable;
  bool checked;
};

class AnalysisWindow : public ToolWindow, public RefreshPeer, public ReportOptionsPort {
  Q_OBJECT
 public:
  AnalysisWindow(WindowContext& context, const QString& formName, const QString& section);

  bool Visible() const override { return isVisible(); }
  // The main window's refresh and the window's own show: recalculates with the table kept.
  void Refresh() override { Recalculate(false); }
  void FormShow() override { Recalculate(false); }
  // The "Refresh" item (F5) and every option: the table defined anew.
  void RefreshCommand() { Recalculate(true); }
  void RebuildClassMenu() override;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;
  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;

  StringGrid& Grid() { return *grid_; }
  QMenu& Menu() { return menu_; }
  QMenu* ClassesMenu() const { return classesMenu_; }
  QMenu* RatingsMenu() const { return ratingsMenu_; }
  QAction* Item(const QString& name) const;
  // The option items its table names that the popup lacks (empty when the table binds whole).
  const QStringList& UnboundOptionItems() const { return unbound_; }
  // What the grid's mouse does: the cell under the last mouse-up, a double click.
  void CellReleased(int col, int row);
  void CellDoubleClicked(int col, int row);
  // The popup about to open: class items, ratings shown with drivers.
  Q_INVOKABLE virtual void MenuPopup();
  // The Reports tab's options: its popup's items; its submenus as the popup fills them.
  ToolWindow& OptionsWindow() override { return *this; }
  void RebuildOptionSubmenus() override { MenuPopup(); }
  // The copy's text (section titles as their aliases when the option says so).
  QString ClipboardText() const;

 protected:
  // Runs the analysis into the grid's table (rebuild: the table defined anew).
  virtual void Compute(bool rebuild) = 0;
  virtual QString Caption() = 0;
  virtual QString SortKeyOf(int col) const = 0;
  virtual SortKeys& Keys() = 0;
  virtual void Refill() = 0;
  virtual AnalysisCellStyle StyleOf(int col, int row) const = 0;
  virtual QString CarAt(int col, int row) const;
  virtual ClassChecks& Classes() = 0;
  virtual RatingChecks& Ratings() = 0;
  // The option handler: after the item's own rules, the class file, the settings page, a rebuild.
  virtual void OptionClicked(QAction* item);
  virtual void AfterSort() {}

  void BuildMenu(std::initializer_list<AnalysisItem> items);
  void Recalculate(bool rebuild);
  void ShowTable();
  // After a refresh with the table kept: repaints only the cells whose look changed.
  void ShowChangedCells();
  int TextWidth(const QString& text) const;
  std::function<int(const QString&)> Measure() const {
    return [this](const QString& text) { return TextWidth(text); };
  }
  void SyncRatingItems();
  // Binds the analysis's options to the popup's check items by the window's one table; a name the
  // popup lacks is kept and logged.
  template <typename Options>
  void BindOptions(CheckItemBinder<Options>& binder, Options& options,
                   const typename CheckItemBinder<Options>::Table& table) {
    unbound_ = binder.Bind(options, table, [this](const QString& name) { return Item(name); });
    if (!unbound_.isEmpty()) LogUnbound();
  }
  // One run of an analysis into the grid; its all-cars fallback checks "Show All" for good.
  template <typename Analysis, typename Options>
  void RunAnalysis(Analysis& analysis, CheckItemBinder<Options>& binder, bool rebuild) {
    analysis.Refresh(rebuild, grid_->Table(), Measure());
    binder.Set(&Options::showAll, analysis.options.showAll);
  }
  void SaveClassChecks();
  void LogUnbound() const;
  // Columns sized anew to their texts, then shown (after a new font, or columns shown again).
  template <typename Analysis>
  void SizeColumnsAndShow(Analysis& analysis) {
    analysis.SizeColumns(grid_->Table(), Measure());
    ShowTable();
  }
  // "Set Font": the grid takes the chosen font with rows as high as its text, then resize runs.
  void ConnectSetFont(const std::function<void()>& resize);

  WindowContext& context_;
  QString section_;
  StringGrid* grid_ = nullptr;
  QMenu menu_;
  QMenu* classesMenu_ = nullptr;
  QMenu* ratingsMenu_ = nullptr;
  ClassMenus* classMenus_ = nullptr;
  std::map<QString, QAction*> items_;
  QStringList unbound_;
  int mouseCol_ = -1;
  int mouseRow_ = -1;
  bool computing_ = false;
  mutable QFont measuredFont_;
  mutable QHash<QString, int> widths_;
};
