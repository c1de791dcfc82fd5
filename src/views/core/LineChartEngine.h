#pragma once

// The line-crossing chart without its window: reads the new rows of the crossing log, places each
// crossing in its lap and line column of LapDetails (one column per timing line and chart lap, one
// row per place), and answers what each cell of the chart and of its lap index shows. The texts are
// made from LapDetails when asked, so a 24-hour race's thousands of columns cost no cell storage.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "model/SessionBound.h"
#include "utils/Colours.h"

struct TCrossingInfo;
struct TLineCrossings;

// One row of the crossing log as the chart places it.
struct LineCrossingRow {
  QString TimeLine;
  QString Number;
  int64_t ElapsedTime = 0;
  int32_t Lap = 0;
  QString TrackStatus;
  QString CrossingStatus;
  int64_t TOD = 0;
  int32_t LeaderLap = -1;  // -1: unknown
};

// What the drawing chose for one chart cell.
struct LineChartCellStyle {
  TColor Brush = clWindow;
  TColor Font = clBlack;
  QString Text;
  bool Bold = false;
  bool PitFrame = false;  // a one-pixel blue frame
  bool Centred = false;
};

// The details panel of a selected cell.
struct LineChartDetails {
  QString Nr, Driver, Lap, ElapsedTime, TOD, CarInFront, GapBehind, CarBehind, GapLead;
};

class LineChartEngine : public SessionBound {
 public:
  explicit LineChartEngine(Session& session);

  // The clock (a TDateTime) that stamps new lap entries.
  std::function<double()> Now;
  // Reading happens only while the window is shown.
  bool Visible = true;
  QString Caption = QStringLiteral("Line Chart");
  QString StartLeader;
  QString LastTrackStatus;
  QString HighlightCar;
  bool UseClassColors = false;
  TColor FormColor = clBtnFace;

  // Timing lines (N) and the grid's size: entries x N + 1 columns, places + 2 rows at least.
  int32_t LineCount() const;
  int32_t ColCount() const;
  int32_t RowCount() const { return rowCount_; }
  // Hidden columns: a line without a track distance, the lap end line, a line without a name.
  bool ColumnHidden(int32_t col) const;

  // Empties the chart and reads the whole table again.
  void FullReload();
  // A new session: the chart forgets everything and reads again.
  void ClearLineChart();
  // Reads the log rows above the last index read and places them; the number placed.
  int32_t LoadNewCrossings();
  // Places one crossing (false: ignored); throws on a row that cannot be placed.
  bool Place(const LineCrossingRow& row);
  // The track status of the crossings held is stamped again from the flag periods, then a read.
  void RefreshCrossingFlags();

  // Texts of the chart: row 0 the lap titles (in each lap's first column), row 1 the line names,
  // rows 2.. the crossings with their letters; column 0 the place numbers.
  QString CellText(int32_t col, int32_t row) const;
  QString LapTitle(int32_t lap) const;
  // The crossing a lap entry is named after at that line: the first in a race, the one on the most
  // laps outside a race; null when the line has none.
  const TCrossingInfo* NamingCrossing(int32_t lap, int32_t line) const;
  // The lap index: "LAP"/"TOD" titles, then per lap entry its lap number and time of day.
  int32_t IndexRowCount() const;
  QString IndexText(int32_t col, int32_t row) const;
  // The background of an index row from the leader's status on that lap; -1: not drawn.
  TColor IndexBrush(int32_t row, TColor gridColor) const;

  LineChartCellStyle CellStyle(int32_t col, int32_t row) const;
  LineChartDetails Details(int32_t col, int32_t row) const;
  // The car of a cell: its text without the marker letters; empty for a pace car cell.
  static QString CarOfCell(const QString& text);
  // The first column of the first lap whose lap number is at least lapNumber (past the end when none).
  int32_t LapColumn(int32_t lapNumber) const;
  // The crossing behind a cell; null outside LapDetails.
  const TCrossingInfo* CrossingAt(int32_t col, int32_t row) const;

  // What a Save CSV of the chart writes.
  QByteArray CsvBytes() const;

  // The time stamp of a lap entry.
  double Created(int32_t lap) const;

 private:
  void AddLap();
  TLineCrossings* Line(int32_t p, int32_t n);
  const TLineCrossings* Line(int32_t p, int32_t n) const;
  bool HasCrossings(int32_t p, int32_t n) const;
  void EnsureEntry(int32_t p, int32_t n);

  int32_t rowCount_ = 18;
};
