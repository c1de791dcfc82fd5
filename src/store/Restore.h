#pragma once

// One car's laps, section times and crossings read back during the session reload, deriving on the
// way what live crossing processing derives: best and worst position, best lap without tow, pit
// stops and the best sections of the car, its class and the session. Parts of LoadSessionFromDatabase:
// they work on its state and tables.

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/SessionLimits.h"
#include "platform/SqliteTable.h"
#include "store/RestoreRows.h"

struct Session;

class ReloadProgress;

// The reload's progress and its own table components (the globals keep their positions and filters).
struct SessionReloadState {
  ReloadProgress* Progress = nullptr;
  QElapsedTimer Clock;  // started at T0
  double T1 = 0.0;      // seconds from T0 to the start of the current phase
  int64_t Done = 0;
  int64_t Total = 0;
  QString Name;  // the file's bare name, "_" as blanks
  bool BySession = false;
  QString SessionCode;  // the rows read are this session's when BySession
  // The lap, section and crossing log rows: read on worker threads from StartReadingLogs on, and
  // handed over at their first use.
  ReloadTexts Texts;
  std::optional<CarRows<LapRow>> LapRows;
  std::optional<CarRows<SectionRow>> SectionRows;
  std::optional<CarRows<CrossingRow>> CrossingRows;
  std::unique_ptr<LogRowsReader> LogReader;
  // Starts reading the logs of the chosen session (once its code is known).
  void StartReadingLogs();
  // Waits for the logs; at once when they were handed over before.
  void TakeLogRows();
  // Section and timing-line indexes by text id, found once: the layout stays put during the reload.
  std::vector<int32_t> SectionIndexes, LineIndexes;
  int32_t SectionIndex(::Session& session, uint32_t nameId);
  int32_t LineIndex(::Session& session, uint32_t nameId);
  std::unique_ptr<SqliteTable> Competitors, Session, SessionLog, SessionInfo, SectionInfo, SectionLog, Stints,
      LineCrossingLog;
  double Elapsed() const;  // seconds since T0
  // A phase's lap steps show their progress once a whole percent (ShownPercent -1 at the start of a
  // phase): the view repaints and lets the window's events run for each text, which for all of a
  // day-long race's laps cost far more than the reload itself.
  int ShownPercent = -1;
  bool ProgressDue(double percent);
  // The phase text, joined for the kind of progress view, shown when there is one.
  void Show(const QString& text);
  bool ShowsProgress() const;
  // Filters a table on the chosen session and the given condition ("?" placeholders).
  void Filter(SqliteTable& table, const QString& where, std::vector<SqliteValue> params) const;
};

// A bound on lap numbers read from a file: a 24-hour race runs well below it, and a damaged row may
// not make a lap list of billions of entries.
inline constexpr int32_t kMaxRestoredLap = kMaxLapsPerCar;

// Each car's rows are handed over once: RestoreLapTimes takes its lap rows, RestoreCarSectionTimes
// its section and crossing rows.

// Phase 2 for one car: its SessionLog rows into LapTimes, best and worst position, no-tow best lap
// (with the session's BestNTFCompetitor) and the overall best.
void RestoreLapTimes(Session& session, SessionReloadState& state, int32_t Car);
// Phase 3 for one car: RestoreLapSectionTimes for every lap from 0 to its Laps.
void RestoreCarSectionTimes(Session& session, SessionReloadState& state, int32_t Car);
// One lap's section times (with pit stop and best sections) and crossings.
void RestoreLapSectionTimes(Session& session, SessionReloadState& state, int32_t Car, int32_t Lap);

// "Loading Session\r\n..." figures: p with 2 decimals, and times as compact whole seconds.
QString ReloadPercentText(double percent);
QString ReloadTimeText(double seconds);
