#pragma once

// The lap times table (F3): one column per car, one row per lap (or time step, or rank), under a
// header block that ranks the cars by their average and their fastest lap. Lap cells carry marker
// letters (P pit, R red, Y yellow, A best run, T tow) that the painting turns into colours.
// Window-free: the window, the tests and the headless tool build it into a CellTable.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/SessionBound.h"
#include "store/ReportWorkTable.h"
#include "widgets/CellTable.h"

struct Session;

struct LapTimesOptions {
  bool SectionAnalysis = false;
  int32_t SectionIndex = -1;  // in TrackData.Sections
  bool ShowAll = true;
  bool ExcludeOtherClasses = false;
  // Whether a car of this class is shown (the Classes submenu); null: every class.
  std::function<bool(const QString& className)> ClassShown;
  bool SortByLapTimes = false;
  bool VsLaps = true;
  bool TimeOfDay = false;
  bool ShowAsSpeed = false;
  bool ShowAverages = true;
  bool TowFilter = false;
  bool HighlightTow = false;
  bool StintAverages = false;
  bool Hundredths = false;  // "1/100th (s.nn)"
  bool ExcludeSlowLaps = false;
  bool ExcludeShortStint = false;
  int32_t MinStintLaps = 0;
  int32_t AverageLaps = 0;       // top laps to average (count mode)
  double AverageFraction = 1.0;  // fraction of the leader's laps; <= 0: count mode
  // The window's own: the table does not read them.
  bool CarColorRows = false;
  bool AutoSize = false;
  bool ManualUpdate = false;
};

struct LapTimesLayout {
  int HeaderRow = 1;
  int FirstLapRow = 2;
  int CarColumns = 0;
  int64_t TimeStep = 0;
  QString AverageCaption;      // "# Laps To Average (...)"; empty when not rewritten
  QString Caption;             // the floating window's caption
  bool ShowAllNeeded = false;  // nothing to show without "Show All": check it and build again
};

struct LapTimesCache;

class LapTimesTable : public SessionBound {
 public:
  explicit LapTimesTable(Session& session, SqliteDatabase& db = WorkTableDatabase());
  ~LapTimesTable();

  // Rebuilds grid and work table from scratch. options.AverageLaps is updated in fraction mode.
  LapTimesLayout Build(CellTable& grid, LapTimesOptions& options);
  // The same table, rebuilding only the columns of cars named since the last build or whose own
  // figures moved; everything when what every column reads changed (options, slow-lap limits, the
  // layout, the display settings). The grid must hold what the last build left in it.
  LapTimesLayout Update(CellTable& grid, LapTimesOptions& options);
  // Cars (indexes into the display table) whose laps changed: their columns are built again.
  void CarsChanged(const std::vector<int32_t>& cars);
  // The next Update builds every column and fills the work table afresh (the grid or the work
  // table was cleared or written by someone else).
  void Forget();
  ReportWorkTable& Work() { return table_; }

 private:
  void EnsureTable();
  ReportWorkTable table_;
  std::unique_ptr<LapTimesCache> cache_;
};
