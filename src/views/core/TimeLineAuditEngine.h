#pragma once

// The time line audit without its window: a row of monitors, each copying the crossings of one
// timing line into an in-memory table of the session database (named after its line, shared by two
// monitors on one line), with the gap to the crossing before and the car's time for the section that
// ends at the line. Also the cell looks and texts the window draws.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/SessionBound.h"
#include "platform/SqliteTable.h"
#include "utils/Colours.h"

class IniFile;
class SqliteDatabase;

// The name of an unconfigured monitor and of its table.
inline const QString kUnsetTimeLine = QStringLiteral("Tn");

struct TTimeLineMonitor {
  QString Line = kUnsetTimeLine;
  QString SectionName;
  // The session time of the last crossing copied (the list is kept in session-time order, so this
  // finds the place again after crossings were inserted before it); -1 for a new or reset monitor.
  int64_t LastCrossing = -1;
  // The monitor's view of its line's table: its own filter and order.
  std::unique_ptr<SqliteTable> Table;
};

class TimeLineAuditEngine : public SessionBound {
 public:
  explicit TimeLineAuditEngine(Session& session);
  ~TimeLineAuditEngine();
  TimeLineAuditEngine(const TimeLineAuditEngine&) = delete;
  TimeLineAuditEngine& operator=(const TimeLineAuditEngine&) = delete;

  static const std::vector<SqliteFieldDef>& Fields();
  // The table of a line: "TimeLineAudit_<line>" among the connection's temp tables, so that no line
  // name can reach the session's own tables.
  static QString TableNameOf(const QString& line);

  int32_t MonitorCount() const { return static_cast<int32_t>(monitors_.size()); }
  TTimeLineMonitor& Monitor(int32_t index) { return monitors_.at(static_cast<size_t>(index)); }
  const TTimeLineMonitor& Monitor(int32_t index) const { return monitors_.at(static_cast<size_t>(index)); }

  // Monitors without a line leave; a new "Tn" one is added unless one exists already. Returns the
  // index of the new monitor, -1 when none was added.
  int32_t AddMonitor();
  void DeleteMonitor(int32_t index);
  // The timing line a typed name means: its ID or alias, its role ("SFT", "SFP", "POP", "PIP"), in
  // any letter case; -1 for no line of the track.
  int32_t FindLine(const QString& text) const;
  // The monitor watches that line (under its ID when the track knows it) from its first crossing; its section is the
  // first one ending at the line whose name begins with prefix "L" (else "S"; else it keeps the one it had).
  void SelectLine(int32_t index, const QString& line);
  // Copies the new crossings of every monitor's line; returns the monitors whose table grew.
  std::vector<int32_t> Refresh();
  // The rows the last Refresh added to a monitor's line and its filter lets through, in order and
  // as the table holds them: what its grid appends.
  std::vector<SqliteRow> AddedRows(int32_t index) const;
  // The last Refresh copied the monitor's line from its first crossing (a new line, a new
  // connection): its rows are read whole.
  bool StartedOver(int32_t index) const;
  // Empties the audit table of every timing line and sets every monitor back to its first crossing.
  void ClearData();
  // Team Car Only: the rows of that car (bound, so any number is just a value), or all.
  void SetTeamCarOnly(bool on, const QString& teamCar);
  // Every monitor's rows in session-time order (a double click on a crossing).
  void OrderByElapsedTime();

  // The car's time of the section in that lap, from the session's section log; none when there is
  // no such row or no session database.
  static std::optional<int64_t> SectionTimeOf(const QString& number, const QString& section, int32_t lap);

  // The layout's keys: "Monitors" and "Line_<i>" of section "TimeLineAudit".
  void SaveLines(IniFile& ini) const;
  QStringList LoadLines(const IniFile& ini) const;

  SqliteDatabase& Database();

 private:
  void OpenTable(TTimeLineMonitor& monitor);
  void CreateTable(TTimeLineMonitor& monitor);
  void ApplyFilter(TTimeLineMonitor& monitor);

  std::vector<TTimeLineMonitor> monitors_;
  std::unique_ptr<SqliteDatabase> own_;
  SqliteDatabase* db_ = nullptr;
  uint64_t generation_ = 0;
  bool teamCarOnly_ = false;
  QString teamCar_;
  bool byElapsedTime_ = false;
  // The last Refresh's new rows, by line.
  std::vector<std::pair<QString, std::vector<SqliteRow>>> added_;
  std::vector<bool> startedOver_;
};

// The look of one audit cell: the chosen car's rows in the team car colour, flags by their letter,
// pit lines red; times as "m:ss.nnn" of value / 1000 / TimeScale.
struct TimeLineAuditCell {
  QString text;
  TColor brush = 0xFFFFFF;
  TColor font = 0x000000;
  bool rightAligned = false;
};
TimeLineAuditCell TimeLineAuditLook(const QString& field, const SqliteValue& value, bool chosenCar, TColor brush,
                                    TColor font, TColor teamCarColor, int32_t timeScale);
bool IsTimeLineAuditTimeField(const QString& field);

// "Time Line Audit: #<car> at <session time> [TOD: <time of day>]".
QString TimeLineAuditCaption(const QString& car, int64_t elapsed, int32_t startTime, int32_t timeScale);

// The row whose session time is nearest to elapsed among times in ascending order; -1 when empty.
int32_t NearestTimeRow(const std::vector<int64_t>& times, int64_t elapsed);
