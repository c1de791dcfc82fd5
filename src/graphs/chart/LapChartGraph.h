#pragma once

// The lap chart graph's window-free part: one line series per chosen car with its position at
// every lap, read from the session log (overall rank, or the class rank for series added while
// "Exclude Other Classes" was checked), the list of cars behind the series, and the clipboard text.

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "graphs/chart/ChartModel.h"
#include "model/SessionBound.h"

namespace chart {

// What one series reads: its car and which rank.
struct LapChartSource {
  QString Car;
  bool ClassRank = false;
};

class LapChartGraph : public SessionBound {
 public:
  explicit LapChartGraph(Session& session);

  ChartModel Chart;
  // One entry per series, in the order the series were added.
  std::vector<LapChartSource> SeriesData;
  // New series read the class rank.
  bool ExcludeOtherClasses = false;

  // "Car_" + the trimmed number.
  static QString SeriesName(const QString& regNr);
  // The cars of an "Add Car" answer: blanks count as commas; cut up to the first empty field.
  static QStringList CarsOfAnswer(const QString& answer);

  // Adds the car's series unless it has one (true when added), reads its rows, and sets the left
  // axis back to automatic in every case. An empty number adds nothing.
  bool AddToLapChart(const QString& regNr);
  // The cars of the rank order from its first entry, skipping a class whose item is unchecked
  // (classChecks: class name -> checked, used with two classes or more) and, with "Exclude Other
  // Classes", cars outside the team car's class.
  void AddAllCars(const QHash<QString, bool>& classChecks);
  void ClearAllCars();
  // Reads every series' rows again from the session log; a series the editor deleted drops its car.
  void RefreshChart();

  // Tab-separated text, rows ending in CR: "#" and the series titles in quotes, then one row for
  // every lap from the smallest to the largest lap shown, each series' position at that lap with
  // `decimals` decimals or blank.
  QString ClipboardText(int32_t decimals) const;
  // The same table as CSV (comma-separated, CR LF) for Save CSV.
  QString CsvText() const;

 private:
  void ReadSeries(const LapChartSource& source, ChartSeries& series) const;
};

}  // namespace chart
