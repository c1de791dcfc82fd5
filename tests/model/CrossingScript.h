#pragma once

// Test helpers for the crossing road: a small track from tests/data/tracks, a session database in a
// temporary folder, and a player that feeds scripted crossings to ProcessCrossing the way the
// line-crossing handler does (it completes the car's laps and keeps CurrentLap at the crossing's lap).
//
//   testsupport::FieldBuilder field("R");
//   testsupport::LoadTestTrack("ThreeSectors.ini");
//   testsupport::CrossingScript script;
//   script.Play({"7", "T1", 5000, 1, "G"});

#include <cstdint>
#include <map>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "model/Crossings.h"
#include "model/ModelSettings.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/SessionDatabase.h"

namespace testsupport {

// Fills TrackData's lines and sections, the lap start line and the pit lines from a test track file.
inline void LoadTestTrack(const QString& fileName) {
  IniFile ini(DataFile(QStringLiteral("tracks/") + fileName));
  CurrentSession().TrackData.TimeLines.Clear();
  CurrentSession().TrackData.Sections.Clear();
  for (const QString& name : ini.ReadString(QStringLiteral("Track"), QStringLiteral("Lines")).split(u',')) {
    TTimeLine line;
    line.Name = name;
    line.Alias = name;
    line.TrackLine = name;
    CurrentSession().TrackData.TimeLines.Append(line);
  }
  for (const QString& name : ini.ReadString(QStringLiteral("Track"), QStringLiteral("Sections")).split(u',')) {
    TSectionData section;
    section.Name = name;
    section.StartLine = ini.ReadString(name, QStringLiteral("Start"));
    section.EndLine = ini.ReadString(name, QStringLiteral("End"));
    section.SectionType = ini.ReadString(name, QStringLiteral("Type"));
    section.Active = true;
    CurrentSession().TrackData.Sections.Append(section);
  }
  CurrentSession().TrackData.LapStartLine = ini.ReadString(QStringLiteral("Track"), QStringLiteral("LapStartLine"));
  CurrentSession().TrackData.LapStartLineIndex = -1;
  for (int32_t j = 0; j < CurrentSession().TrackData.TimeLines.Length(); ++j)
    if (CurrentSession().TrackData.TimeLines[j].Name == CurrentSession().TrackData.LapStartLine)
      CurrentSession().TrackData.LapStartLineIndex = j;
  CurrentSettings().PitInLine = ini.ReadString(QStringLiteral("Track"), QStringLiteral("PitInLine"));
  CurrentSettings().PitOutLine = ini.ReadString(QStringLiteral("Track"), QStringLiteral("PitOutLine"));
}

inline int32_t SectionIndex(const QString& name) {
  for (int32_t i = 0; i < CurrentSession().TrackData.Sections.Length(); ++i)
    if (CurrentSession().TrackData.Sections[i].Name == name) return i;
  return -1;
}

inline int32_t LineIndex(const QString& name) {
  for (int32_t j = 0; j < CurrentSession().TrackData.TimeLines.Length(); ++j)
    if (CurrentSession().TrackData.TimeLines[j].Name == name) return j;
  return -1;
}

// A fresh session database in a temporary folder, bound to the table globals while it lives.
class TempSessionDatabase {
 public:
  TempSessionDatabase() {
    setup_.databaseFolder = dir_.path() + QStringLiteral("/db/");
    setup_.dataFolder = dir_.path() + QStringLiteral("/data/");
    setup_.programFileName = QStringLiteral("teskaro");
    open_ = dir_.isValid() && OpenSessionDatabase(CurrentSession(), setup_, QStringLiteral("session.abs"), true);
  }
  ~TempSessionDatabase() { CloseSessionDatabase(CurrentSession()); }
  TempSessionDatabase(const TempSessionDatabase&) = delete;
  TempSessionDatabase& operator=(const TempSessionDatabase&) = delete;

  bool IsOpen() const { return open_; }

  // The rows of `table` in `orderBy` order, each as its `columns` joined by "|" (null as "-").
  static QStringList Rows(SqliteTable* table, const QStringList& columns, const QString& orderBy) {
    QStringList rows;
    SqliteStatement st(table->Database(), QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") +
                                              table->QualifiedName() + QStringLiteral(" ORDER BY ") + orderBy);
    while (st.Step()) {
      QStringList values;
      for (int c = 0; c < columns.size(); ++c) values << (st.IsNull(c) ? QStringLiteral("-") : st.Text(c));
      rows << values.join(u'|');
    }
    return rows;
  }

 private:
  QTemporaryDir dir_;
  SessionDatabaseSetup setup_;
  bool open_ = false;
};

// One scripted crossing: car number, line, session time (ms), lap in progress after it, flag.
struct ScriptStep {
  const char* car;
  const char* line;
  int64_t elapsed;
  int32_t lap;
  const char* flag;
};

// Plays crossings like the line-crossing handler: a crossing of the lap start line (or its pit-lane
// twin) completes the laps before `lap` (lap time, green or pit status, fuel used counting up by one
// a lap); the car's CurrentLap, telemetry time and the session clock follow every crossing.
class CrossingScript {
 public:
  static constexpr int64_t kStartTime = 46800000;  // 13:00 of the session's day
  static constexpr double kStartDate = 45458.0;    // 2024-06-15

  CrossingScript() {
    CurrentSession().LiveSessionInfo.StartTime = int32_t(kStartTime);
    CurrentSession().LiveSessionInfo.StartDateTime = kStartDate + double(kStartTime) / 86400000.0;
  }

  static int32_t CarIndex(const QString& number) {
    for (int32_t c = 0; c < CurrentSession().LiveCompetitors.Length(); ++c)
      if (CurrentSession().LiveCompetitors[c].RegNr == number) return c;
    return -1;
  }

  static TCrossingInfo Crossing(const ScriptStep& step) {
    TCrossingInfo crossing;
    crossing.Number = QString::fromLatin1(step.car);
    crossing.ElapsedTime = step.elapsed;
    crossing.TOD = kStartTime + step.elapsed;
    crossing.DateTime = kStartDate + double(crossing.TOD) / 86400000.0;
    crossing.TrackStatus = QString::fromLatin1(step.flag);
    crossing.CrossingStatus = QStringLiteral("T");
    crossing.Lap = step.lap;
    crossing.TimeLine = QString::fromLatin1(step.line);
    return crossing;
  }

  void Play(const ScriptStep& step) {
    TCompetitorInfo& car = CurrentSession().LiveCompetitors.at(CarIndex(QString::fromLatin1(step.car)));
    const QString line = QString::fromLatin1(step.line);
    CurrentSession().LiveSessionInfo.ElapsedTime = double(step.elapsed) / 1000.0;
    CurrentSession().LiveSessionInfo.FlagStatus = QString::fromLatin1(step.flag);
    if (car.LapTimes.IsEmpty()) {
      car.LapTimes.SetLength(1);
      car.LapTimes[0].TrackStatus = QStringLiteral("U");  // before the start
    }
    if (line == CurrentSettings().PitInLine) pitLaps_[car.RegNr] = step.lap;
    if (IsCrossingOnLine(line, CurrentSession().TrackData.LapStartLine)) {
      for (int32_t k = car.Laps + 1; k < step.lap; ++k) CompleteLap(car, k, step);
      car.LapStartTime = step.elapsed;
    }
    car.CurrentLap = step.lap;
    car.Telemetry.ElapsedTime = int32_t(step.elapsed);
    car.CrossingElapsedTime = step.elapsed;
    car.TrackStatus = QString::fromLatin1(step.flag);
    const TCrossingInfo crossing = Crossing(step);
    ProcessCrossing(CurrentSession(), car, crossing);
    const int32_t j = LineIndex(line);
    if (car.LapTimes.InRange(step.lap) && car.LapTimes[step.lap].Crossings.InRange(j))
      car.LapTimes[step.lap].Crossings[j] = crossing;
  }

  template <size_t N>
  void PlayAll(const ScriptStep (&steps)[N]) {
    for (const ScriptStep& step : steps) Play(step);
  }

 private:
  void CompleteLap(TCompetitorInfo& car, int32_t k, const ScriptStep& step) {
    if (car.LapTimes.Length() < k + 1) car.LapTimes.SetLength(k + 1);
    TLapTimes& lap = car.LapTimes[k];
    lap.Lap = k;
    lap.LapTime = step.elapsed - car.LapStartTime;
    lap.ElapsedTime = step.elapsed;
    lap.TrackStatus = QString::fromLatin1(step.flag);
    const auto pit = pitLaps_.find(car.RegNr);
    lap.LapStatus = pit != pitLaps_.end() && pit->second == k ? QStringLiteral("P") : QStringLiteral("T");
    lap.FuelUsed = car.LapTimes[k - 1].FuelUsed + 1.0;
    car.Laps = k;
    car.LapTime = lap.LapTime;
  }

  std::map<QString, int32_t> pitLaps_;
};

}  // namespace testsupport
