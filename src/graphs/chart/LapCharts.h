#pragma once

// The shared point rules of the lap time, section time and average lap time charts: one lap (from
// memory or a row of the session or section log), its colour, the tow and range rules, the value
// (time or speed) and the x value with its label.

#include <QByteArrayView>
#include <memory>

#include "graphs/chart/GraphAnalysis.h"

class SqliteStatement;
class SqliteTable;

namespace chart {

struct LapRow {
  int32_t Lap = 0;
  int64_t LapTime = 0;  // or the section time
  bool HasLapTime = true;
  int64_t Tod = 0;
  bool HasTod = true;
  int64_t Elapsed = 0;
  bool HasElapsed = true;
  bool Yellow = false;    // from memory a status beginning with "Y", from a log row exactly "Y"
  bool Pit = false;       // lap status "P"
  QByteArrayView Driver;  // a log row's driver, valid until the query steps on
  int32_t GapOnTrack = 0;
  bool FromDatabase = false;
};

struct QueryColumns {
  int driver = -1, lap = -1, time = -1, tod = -1, elapsed = -1, track = -1, lapStatus = -1, gap = -1;
};

// Time labels: compact without decimals (full with three for mph speeds), or always full.
enum class TimeLabels { Compact, Full };

LapRow LapRowFromMemory(const TLapTimes& lap, int32_t number);
QueryColumns ColumnsOf(const SqliteStatement& q, const QString& timeColumn, const QString& lapColumn);
LapRow LapRowFromQuery(const SqliteStatement& q, const QueryColumns& columns, bool sections);
TColor LapColor(const GraphAnalysis& g, const LapRow& row);
bool Towed(const GraphAnalysis& g, const LapRow& row);
// A time as seconds, or as a speed over `lengthMiles` with "Graph Speed" and a track length.
double SpeedOrSeconds(const GraphAnalysis& g, int64_t time, double lengthMiles, bool& isSpeed);
// The point rules of one lap; false when the lap is left out.
bool AddLapPoint(GraphAnalysis& g, ChartSeries& s, const LapRow& row, double lengthMiles, TimeLabels labels);
// Bottom axis of the lap-based charts and " (Sorted)" on the title.
void SetUpBottomAxis(GraphAnalysis& g, const QString& todTitle, const QString& elapsedTitle);
// A query of one car's rows with the car number (and the section) as bound parameters.
std::unique_ptr<SqliteStatement> OpenCarQuery(SqliteTable& table, const QString& sql, const QString& car,
                                              const QString& section);

}  // namespace chart
