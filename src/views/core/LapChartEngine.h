#pragma once

// The lap chart without its window: one column per lap of a race, one row per position, each car
// with its letters for the lap's flag, a pit lap and a lap down on its class leader. Writes only
// the cells whose text changed.

#include <QString>
#include <chrono>
#include <cstdint>
#include <vector>

#include "model/SessionBound.h"
#include "utils/Colours.h"
#include "model/SessionRecords.h"
#include "views/core/RunningOrderTypes.h"

class CellTable;

struct LapChartChecks {
  bool UseClassColors = false;
  bool ExcludeOtherClasses = false;
  bool CarColors = false;
  bool HighlightTeamCars = false;
  bool ClassesShown = false;  // the "Classes" submenu is visible
  ClassChecks Classes;

  bool operator==(const LapChartChecks&) const = default;
};

struct LapChartCellStyle {
  TColor Brush = clWindow;
  TColor Font = clBlack;
  QString Text;
  bool Bold = false;
  bool TopLine = false;   // a lap down: a black line along the top edge
  bool PitFrame = false;  // a pit lap: a frame in the pit car colour
};

class LapChartEngine : public SessionBound {
 public:
  explicit LapChartEngine(Session& session) : SessionBound(session) {}
  LapChartChecks Checks;
  QString HighlightCar;
  QString Caption = QStringLiteral("Lap Chart");
  bool Floating = true;
  TColor FormColor = clBtnFace;

  // Fills the grid from the lap position lists at once; false outside a race (grid left as it
  // was). The column of a lap before firstLap keeps its cells when its list is the one it was
  // built from, its cars' lap records read as they did, and the filters are unchanged: a new lap
  // rewrites the laps the changed cars ran, not the race.
  bool BuildLapChart(CellTable& grid, int32_t firstLap = 0);

  // The same in steps, so a long build can run between display passes. StartBuild prepares it
  // (false outside a race: nothing to build); each BuildColumns writes columns until `budget` has
  // run out (at least one column) and says whether the build is done. laps: more laps to rewrite
  // though they lie before firstLap.
  // trusted: the laps of the cars a change named are all that changed (their new laps and
  // CorrectedLaps): the other built columns are kept without reading their lists again, but for
  // a few a build, in turn, so a change no car was named for shows within some passes.
  // cars: the cars the change named (trusted only); an asked column whose list reads as it was
  // built rewrites only their cells, the other cars' records being as they were.
  bool StartBuild(CellTable& grid, int32_t firstLap = 0, const std::vector<int32_t>& laps = {}, bool trusted = false,
                  const std::vector<int32_t>& cars = {});
  bool BuildColumns(CellTable& grid, std::chrono::nanoseconds budget);
  bool Building() const { return pass_.Active; }
  // A build that writes every lap's column is under way.
  bool BuildingEveryLap() const { return pass_.Active && pass_.FirstLap == 0 && !pass_.Trusted; }
  // The laps the build has passed, of those it covers, in percent.
  int Progress() const;
  // Stops a build where it is: the columns it wrote stay, the next build writes the rest.
  void AbandonBuild() { pass_.Active = false; }
  // Lap columns the build under way has yet to write for sure (not built, or asked for); those
  // whose lists changed come on top.
  int32_t ColumnsAhead() const;

  // The laps of a car whose lap record no longer reads as its cell was written (a corrected lap:
  // its place, flag, a pit lap, a lap down, its class shown): the laps its change reaches besides
  // its new ones.
  std::vector<int32_t> CorrectedLaps(int32_t car) const;

  // The next build writes every column (the grid was emptied).
  void ForgetBuiltColumns() {
    built_.clear();
    marks_.clear();
  }
  // Lap columns the last build wrote (a benchmark's and a test's check).
  int ColumnsWritten() const { return columnsWritten_; }
  // The caption of a floating window: "Lap Chart [session at time]".
  QString FloatingCaption() const;
  // The car of a cell: its text without the first of each marker letter.
  static QString CarOfCell(const QString& text);
  LapChartCellStyle CellStyle(const CellTable& grid, int col, int row) const;

 private:
  bool Shown(const TCompetitorInfo& car) const;
  // What of a car's lap record its cell was written from: its place and flag (which make the
  // lap's list), and kRecorded, kPitLap, kLapDown, kShown; kSeen once written.
  struct CellMark {
    int32_t Position = 0;
    char16_t Flag = 0;
    uint8_t Marks = 0;
    bool operator==(const CellMark&) const = default;
  };
  static CellMark MarkOf(const TCompetitorInfo& car, int32_t lap, bool shown);
  // Shown for the car of a table index, kept for the build under way.
  bool ShownIndex(int32_t index) const;
  void WriteColumn(CellTable& grid, int32_t i, const LapPositionList* source, bool sameList);
  // A column whose list is unchanged: the named cars' cells written again where their records
  // read otherwise.
  void RemarkColumn(CellTable& grid, int32_t i, const LapPositionList* source);
  // The text of a car's cell from its lap's flag and its marks.
  static QString CellText(const TCompetitorInfo& car, const QString& trackStatus, uint8_t marks);
  void FinishBuild(CellTable& grid);

  // What a lap's column was built from: its list's cars and flags, and the rows it filled.
  struct BuiltColumn {
    std::vector<QString> Numbers;
    std::vector<QString> Flags;
    std::vector<int32_t> Cars;       // the listed cars found in the table
    std::vector<int32_t> Positions;  // their places in the list
    int Rows = -1;                   // -1: not built
  };
  // Whether lap i's column was built from this list (null: none) and is still in the grid.
  bool Unchanged(const CellTable& grid, int32_t i, const LapPositionList* list) const;
  // The build under way: the next lap, the last, the laps to write though kept.
  struct Pass {
    bool Active = false;
    int32_t Next = 0;
    int32_t Last = -1;
    int32_t FirstLap = 0;
    std::vector<bool> Laps;
    int RowsUsed = 5;
    bool Trusted = false;
    std::vector<char> Named;               // by car index
    int32_t VerifyFrom = 0, VerifyTo = 0;  // the columns a trusted build reads again
  };
  std::vector<BuiltColumn> built_;
  // Per car index and lap: the marks its cell was written with (0: not written).
  std::vector<std::vector<CellMark>> marks_;
  // The next column a trusted build reads its list again for.
  int32_t verifyNext_ = 0;
  LapChartChecks builtChecks_;
  QString builtTeamClass_;
  const CellTable* builtGrid_ = nullptr;
  int columnsWritten_ = 0;
  Pass pass_;
  // Per car index: shown (1), not (0), not looked at yet (-1).
  mutable std::vector<int8_t> shown_;
};
