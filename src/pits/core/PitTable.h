#pragma once

// The pit stop table: one row per shown car in running order with its total pit-lane time, in races
// its fuel left and next lap with the stops it still needs, then every stop newest first. One pass
// writes the cells into the table and returns each row's chart elements beside them.

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "model/SessionBound.h"
#include "pits/core/PitChart.h"
#include "widgets/CellTable.h"

struct PitTableOptions {
  PitChartOptions chart;
  bool showAllCars = true;
  bool excludeOtherClasses = true;
  bool fullName = true;
  bool shadeRows = true;
  bool carColorRows = false;
  // Caption -> checked of the class items of the "Classes" submenu.
  QHash<QString, bool> classes;
};

// The elements of one table row's band.
struct PitTableRow {
  int32_t row = 0;
  std::vector<PitElement> elements;
};

class PitTableEngine : public SessionBound {
 public:
  PitTableEngine(::Session& session, CellTable& table);

  // Text measures in the table's font.
  std::function<int(const QString&)> TextWidth;
  std::function<int(const QString&)> TextHeight;
  // The stop plan for a car whose green economy is still 0; unset: the fuel list in the data folder.
  std::function<TCompetitorInfo(const TCompetitorInfo&)> FuelPlan;

  PitTableOptions Options;
  // Set when a pass found no car to show and switched "Show All Cars" on.
  bool ShowAllSwitchedOn = false;

  // One pass over DisplayOrder; false when none ran (a pass is running).
  bool UpdatePitStops();
  // What the last pass lacked for its figures in a race ("track length": fuel, next lap and windows;
  // "race length": the next lap), and the window's caption that says so ("Pit Windows" alone when
  // nothing is lacking).
  const QStringList& Lacking() const { return lacking_; }
  QString Caption() const;
  bool Updating() const { return updating_; }
  const std::vector<PitTableRow>& Rows() const { return rows_; }
  const PitChartSession& Session() const { return session_; }

  // Titles and widths.
  void DrawPitStopTitles();
  // Back to the title row and one data row; the next pass rebuilds the rows.
  void ResetRows();
  // The row height the options ask for.
  int RowHeightFor(int gridHeight) const;

  // The look of a cell: shading, team and follow cars, car and class colours, contrast, alignment.
  CellLook CellStyle(int col, int row, const QFont& font, TColor fontColor, TColor gridColor) const;

 private:
  void Widen(int col, const QString& text, int margin);
  int Width(const QString& text) const { return TextWidth ? TextWidth(text) : static_cast<int>(text.size()) * 7; }
  int Height(const QString& text) const { return TextHeight ? TextHeight(text) : 13; }
  void EnsureColumns(int count);

  CellTable& table_;
  bool updating_ = false;
  std::vector<PitTableRow> rows_;
  QStringList lacking_;
  PitChartSession session_;
};
