#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "model/CompetitorRecords.h"
#include "model/SessionBound.h"

class Workbook;

// The live export without its window: the followed car written lap by lap under a row of titles,
// the summary cells, and the Lap Times car rows, each into its own sheet. The window keeps these
// records in step with its controls and shows `caption` and `status`.

// The fields of the live lap row, in the order they are titled and written.
enum class LiveField : int {
  Lap,
  Driver,
  LapTime,
  TrackStatus,
  TOD,
  ElapsedTime,
  PIC,
  GapBehind,
  Diff,
  GapAhead,
  TopSpeed,
  Status,
  PitStatus,
  PitInTime,
  PitOutTime,
  TeamLapsDown,
  TeamDiffOnTrack,
  P2P,
  Tire,
  Count
};
inline constexpr int kLiveFieldCount = int(LiveField::Count);

// The controls of one field and their defaults; `title` is empty for the fields never written.
struct LiveFieldSpec {
  const char* check;
  const char* caption;
  bool on;
  const char* edit;
  const char* cell;
  const char* box;
  const char* title;
};
const std::array<LiveFieldSpec, kLiveFieldCount>& LiveFieldSpecs();

// A field: on or off, its A1 cell (the title row; lap n goes n rows below) and its sheet's name.
struct LiveCell {
  bool on = false;
  QString cell;
  QString sheet;
};

struct LiveOptions {
  LiveOptions();
  std::array<LiveCell, kLiveFieldCount> fields;
  bool title = true;
  bool colorCells = true;
  bool byClass = true;
  bool driverInitials = false;
  bool lapTimeMinutes = true;
  bool elapsedTimeMinutes = true;
  uint32_t titleColor = 0xC0C0C0;  // $BBGGRR
  LiveCell teamAverage, teamLaps, p1Average, p1Laps;
  QString updateInterval = QStringLiteral("1");
  QString p1UpdateInterval = QStringLiteral("1");
  QString carNumber;
};

// One car of the Lap Times list: its sheet and the A1 cell of each value (the row above lap 1;
// an empty cell switches the value off). Section cells are those of "S01", "S02", ...
struct LapTimeRow {
  bool enabled = false;
  QString car;
  QString sheet = QStringLiteral("Select");
  QString carNrCell = QStringLiteral("A1");
  QString lapCell = QStringLiteral("B1");
  QString lapTimeCell = QStringLiteral("C1");
  QString flagCell = QStringLiteral("E1");
  QString crossingCell = QStringLiteral("D1");
  QString driverCell = QStringLiteral("F1");
  QString elapsedTimeCell = QStringLiteral("G1");
  QString diffCell = QStringLiteral("I1");
  QString gapCell = QStringLiteral("J1");
  QString rankCell = QStringLiteral("H1");
  std::vector<QString> sectionCells = {QString(), QString(), QString()};
  int32_t lastLapUpdated = 0;
};

// "Populate CELLS": the cells of the other fields in consecutive columns right of the lap cell, in
// the same row (the P2P, tyre and summary cells are not among them).
std::vector<std::pair<LiveField, QString>> PopulatedCells(const QString& lapCell);

// "Update took 0.012 @ 14:02:11"
QString UpdateTookCaption(double seconds, const QString& timeOfDay);

class LiveExport : public SessionBound {
 public:
  explicit LiveExport(Session& session) : SessionBound(session) {}
  LiveOptions options;
  std::vector<LapTimeRow> rows;
  bool liveUpdate = false;  // "Enabled"
  bool updateNewLaps = false;
  int32_t LastLapUpdated = 0;
  int32_t LastLapP1Updated = 0;
  TCompetitorInfo UpdateCar;
  QString caption;      // the window's caption: progress and failures
  QString status;       // the "Enabled" box's caption
  bool failed = false;  // the window shows red
  // Loads the live workbook again (the window's "Load"); may be empty.
  std::function<void()> reloadWorkbook;
  // Where a lap that could not be written is logged; unset: the decoder's error log.
  std::function<void(const QString&)> errorLog;
  // The laps told as not written since this was last cleared (the headless tool reports them).
  QStringList unwritten;

  // One tick of the 1000 ms timer: summary cells and new laps of the followed car when a lap
  // came in, then the new laps of the car rows. book may be null (nothing loaded).
  void Tick(Workbook* book);
  // The new laps of the followed car.
  void Update(Workbook* book);
  // "Update All Laps" (fromFirst) and "Update New".
  void UpdateAllLaps(Workbook* book, bool fromFirst);
  void WriteTitles(Workbook& book);
  // One lap of the followed car; LastLapUpdated follows a complete row.
  // False when the workbook refused the lap (its error is in the caption).
  bool WriteLap(Workbook& book, int32_t lap);
  // One lap of a car row; the row's lastLapUpdated follows a complete write. send: a book that
  // holds writes back sends them first (false: the caller sends them and takes back what failed).
  void WriteLapTimes(Workbook& book, LapTimeRow& row, const TLapTimes& lap, bool send = true);
  // "Refresh" of the car list: every lap of every ticked row.
  void RefreshLapTimes(Workbook* book);
  // A new session.
  void ResetLastLaps() { LastLapUpdated = LastLapP1Updated = 0; }
  // The workbook written to changed (Calc attached again, or the file standing in for it) and may
  // lack what was written: the titles, every lap and every car row go again at the next tick.
  void RewriteAll();

 private:
  void RefreshUpdateCar();
  void WriteCarRows(Workbook& book, bool onlyNew, bool fromFirst, bool guarded);
  QString TimeOfDay() const;
  void NoteMissingSheet(const QString& sheet);
  // Adds the sheets that were named but not found since the last telling to the caption.
  void TellMissingSheets();

  // A lap that could not be written: on the caption, and in the error log once.
  void TellLap(int32_t lap, const QString& car, const QString& cause);
  // The row of the lap below `cell` is past the sheet's last row: the lap is told, not written.
  bool PastLastRow(const QString& cell, int32_t lap, const QString& car);

  QStringList missingSheets_;
  QStringList logged_;
};
