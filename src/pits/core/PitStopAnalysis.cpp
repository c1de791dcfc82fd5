#include "pits/core/PitStopAnalysis.h"

#include <QTime>
#include <algorithm>
#include <cmath>

#include "model/Crossings.h"
#include "model/DisplaySource.h"
#include "model/Ranking.h"
#include "model/Session.h"
#include "model/GridSettings.h"
#include "model/LapDetails.h"
#include "model/PitStints.h"
#include "model/Registry.h"
#include "model/SafetyCar.h"
#include "model/SectionTimes.h"
#include "model/UnsetValues.h"
#include "platform/Errors.h"
#include "platform/TextEncoding.h"
#include "store/ReportWorkTable.h"
#include "utils/DatabaseTools.h"

namespace {

const QString kEstimatedStops = QStringLiteral("- stops estimated from long laps, no pit lines ");

constexpr double kLitresPerGallon = 3.7854118;

double Seconds(const Session& session, int64_t stored) {
  const int scale = session.LiveSessionInfo.TimeScale > 0 ? session.LiveSessionInfo.TimeScale : 1;
  return double(stored) / 1000.0 / scale;
}

bool OneLineGeometry(Session& session) {
  return session.TrackData.LapStartLine == session.TrackData.LapEndLine ||
         session.PitOutLineIndex > session.PitInLineIndex;
}

// The stop's lap ended in the pit lane, between its entry and its exit: a line in the lane ends the
// lap there, and the out lap is the next one. The timing feed's laps end so without its track naming
// that line.
bool LapEndedInLane(const TCompetitorInfo& car, const TSectionTimes& stop) {
  if (stop.Lap < 1 || stop.Lap >= car.LapTimes.Length() || stop.ElapsedTime <= 0 || stop.SectionTime <= 0) return false;
  const int64_t end = car.LapTimes[stop.Lap].ElapsedTime;
  return end > int64_t(stop.ElapsedTime) - stop.SectionTime && end < stop.ElapsedTime;
}

// Most of the session's timed stops: one stop whose lap line came in the lane by chance (a crossing
// sent late) does not turn every stop of the session into two laps.
bool LapsEndInLane(const Session& session) {
  int inLane = 0, timed = 0;
  for (const TCompetitorInfo& car : session.LiveCompetitors)
    for (const TSectionTimes& stop : car.PitStopTimes) {
      if (stop.Lap < 1 || stop.ElapsedTime <= 0 || stop.SectionTime <= 0) continue;
      ++timed;
      if (LapEndedInLane(car, stop)) ++inLane;
    }
  return inLane * 2 > timed;
}

bool CarIncluded(Session& session, const TCompetitorInfo& car, const PitStopAnalysisOptions& options) {
  const QString& nr = car.RegNr;
  if (!options.cars.isEmpty()) return InCarList(nr, options.cars);
  if (car.Selected || CurrentSettings().MainOptions.Listed(nr)) return true;
  if (!options.showAll) return false;
  if (options.excludeOtherClasses && !session.TeamCarInfo.ClassName.isEmpty() &&
      car.ClassName != session.TeamCarInfo.ClassName)
    return false;
  if (session.ClassLeaders.Length() >= 2 && options.classChecked && !options.classChecked(car.ClassName)) return false;
  return !IsSafetyCarNumber(nr) && !nr.startsWith(u'E');
}

// Lap times of the records before (negative n) or after the stop lap.
void PutLapTime(const Session& session, SqliteRow& row, const QString& field, const TCompetitorInfo& car, int k) {
  if (k < 0 || k >= car.LapTimes.Length()) return;
  const int64_t time = car.LapTimes[k].LapTime;
  if (time > 0) row.emplace_back(field, Seconds(session, time));
}

// A place the car had; a rank the feed never filled stays an empty cell.
void PutPosition(SqliteRow& row, const QString& field, int32_t position) {
  if (IsSetPosition(position)) row.emplace_back(field, position);
}

void PutGreenYellow(Session& session, SqliteRow& row, const TCompetitorInfo& car, int lastLap, int lsp) {
  const int n = car.LapTimes.Length();
  int green = 0, yellow = 0;
  for (int k = lastLap - lsp + 1; k <= lastLap; ++k) {
    if (k >= 0 && k <= n - 1 && car.LapTimes[k].TrackStatus.startsWith(u'Y'))
      ++yellow;
    else
      ++green;
  }
  row.emplace_back(QStringLiteral("GL"), green);
  row.emplace_back(QStringLiteral("YL"), yellow);
  if (car.FuelEconomyG > 0 && car.FuelEconomyY > 0) {
    double fuel = green * session.LiveSessionInfo.TrackLength / car.FuelEconomyG +
                  yellow * session.LiveSessionInfo.TrackLength / car.FuelEconomyY;
    if (session.LiveSessionInfo.Metric) fuel *= kLitresPerGallon;
    row.emplace_back(QStringLiteral("FuelUsed"), fuel);
  }
}

// The time of day at a session time, when the session has a start; an empty cell otherwise.
void PutTimeOfDay(const Session& session, SqliteRow& row, int64_t sessionTime) {
  const int64_t tod = TimeOfDayAt(session, sessionTime);
  if (tod >= 0) row.emplace_back(QStringLiteral("TOD"), Seconds(session, tod));
}

QString DriverOf(const TCompetitorInfo& car, int k) {
  if (k >= 0 && k < car.LapTimes.Length() && !car.LapTimes[k].Driver.isEmpty()) return car.LapTimes[k].Driver;
  return car.LastName;
}

QString ValueText(const SqliteValue& value) {
  if (value.IsNull()) return {};
  if (const auto* d = std::get_if<double>(&value)) return QString::number(std::round(*d * 1000.0) / 1000.0, 'g', 15);
  if (const auto* i = std::get_if<int32_t>(&value)) return QString::number(*i);
  if (const auto* l = std::get_if<int64_t>(&value)) return QString::number(*l);
  if (const auto* s = std::get_if<QString>(&value)) return *s;
  return {};
}

}  // namespace

const QStringList& PitStopAnalysisFields() {
  static const QStringList fields = {"P",           "Car",       "Class",      "Driver",   "Stop",
                                     "Lap",         "BaseLap",   "InLap",      "PitLane",  "OutLap",
                                     "Total",       "Average",   "TimeLost",   "Pit-4",    "Pit-3",
                                     "Pit-2",       "Pit-1",     "Pit+1",      "Pit+2",    "Pit+3",
                                     "Pit+4",       "Flag",      "InRank",     "OutRank",  "ElapsedTime",
                                     "StintTime",   "ClsInRank", "ClsOutRank", "InDriver", "OutElapsedTime",
                                     "GapOnTrack",  "LSP",       "GL",         "YL",       "FuelUsed",
                                     "FuelEconomy", "TOD",       "Engine"};
  return fields;
}

PitStopAnalysis::PitStopAnalysis(Session& session, int tag) : SessionBound(session), tag_(tag) {
  db_.Open(QStringLiteral(":memory:"));
}

PitStopAnalysis::~PitStopAnalysis() = default;

QString PitStopAnalysis::TableName() const {
  return WorkTableProcessId() + QStringLiteral("_PitStop_") + QString::number(tag_);
}

bool PitStopAnalysis::HasTable() const { return work_ && work_->Exists(); }

SqliteTable* PitStopAnalysis::Table() { return HasTable() ? &work_->Table() : nullptr; }
const SqliteTable* PitStopAnalysis::Table() const { return HasTable() ? &work_->Table() : nullptr; }

void PitStopAnalysis::Drop() {
  if (work_) work_->Drop();
  work_.reset();
  SortField.clear();
  PreviousSortField.clear();
}

void PitStopAnalysis::Define() {
  using T = SqliteFieldType;
  std::vector<SqliteFieldDef> fields;
  const QStringList integers = {"Stop", "Lap", "InRank", "OutRank", "ClsInRank", "ClsOutRank", "LSP", "GL", "YL"};
  const QHash<QString, int> sizes = {{"P", 3},    {"Car", 3},       {"Class", 20}, {"Driver", 16},
                                     {"Flag", 1}, {"InDriver", 16}, {"Engine", 20}};
  for (const QString& name : PitStopAnalysisFields()) {
    if (sizes.contains(name))
      fields.push_back({name, T::String, sizes.value(name)});
    else if (integers.contains(name))
      fields.push_back({name, T::Int32, 0});
    else
      fields.push_back({name, T::Float, 0});
  }
  std::vector<SqliteIndexDef> indexes;
  for (const char* name : {"Car", "Lap", "ElapsedTime", "TOD"})
    indexes.push_back({QString::fromLatin1(name), {QString::fromLatin1(name)}, {}, false});
  work_ = std::make_unique<ReportWorkTable>(db_);
  work_->SetName(TableName());
  work_->Define(fields, indexes, QStringLiteral("ElapsedTime"));
}

QString PitStopAnalysis::CheckFilter(const QString& expression) {
  // The text goes into the WHERE clause as it is: it must stay one expression, so its brackets
  // may never close the clause's own and nothing may follow it.
  int depth = 0;
  QChar quote;
  for (const QChar c : expression) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == u'\'' || c == u'"')
      quote = c;
    else if (c == u'(')
      ++depth;
    else if (c == u')' && --depth < 0)
      return QStringLiteral("Unbalanced brackets in the filter");
    else if (c == u';')
      return QStringLiteral("Only one filter expression is allowed");
  }
  if (depth != 0 || !quote.isNull()) return QStringLiteral("Unbalanced brackets or quotes in the filter");
  if (expression.trimmed().isEmpty()) return {};
  try {
    const QString from = HasTable() ? work_->Table().QualifiedName() : SqliteQuote(TableName());
    SqliteStatement st(db_,
                       QStringLiteral("SELECT COUNT(*) FROM ") + from + QStringLiteral(" WHERE (") + expression + u')');
    if (st.ParameterCount() > 0) return QStringLiteral("The filter may not hold parameters");
    st.Step();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

void PitStopAnalysis::ApplyFilter() {
  SqliteTable& table = work_->Table();
  filterError_.clear();
  if (options.excludeNonGreen) {
    table.SetFilter(QStringLiteral("\"Flag\"=?"), {SqliteValue(QStringLiteral("G"))});
  } else if (options.customFilterOn && !options.customFilter.trimmed().isEmpty()) {
    filterError_ = CheckFilter(options.customFilter);
    // A filter the engine refuses leaves the rows unfiltered; the window shows why.
    if (filterError_.isEmpty())
      table.SetFilter(options.customFilter);
    else
      table.ClearFilter();
  } else {
    table.ClearFilter();
  }
}

void PitStopAnalysis::RefreshPitStops() {
  caption_ = QStringLiteral("Pit Stops ");
  bool stops = false;
  failedCars_.clear();
  if (!HasTable()) Define();
  ApplyFilter();
  lapsEndInLane_ = LapsEndInLane(BoundSession());
  int included = 0;
  for (int32_t i = 0; i < BoundSession().LiveCompetitors.Length(); ++i) {
    const TCompetitorInfo& car = BoundSession().LiveCompetitors[i];
    if (!CarIncluded(BoundSession(), car, options)) continue;
    ++included;
    if (!options.showAll && options.floating && !caption_.contains(u' ' + car.RegNr + u' '))
      caption_ += car.RegNr + u' ';
    try {
      SqliteTransaction transaction(db_);
      FillCar(car);
      transaction.Commit();
    } catch (const std::exception& error) {
      // One car's broken data costs that car's rows, not the table.
      failedCars_ << car.RegNr + QStringLiteral(": ") + QString::fromUtf8(error.what());
      caption_ += QStringLiteral("(no rows for ") + car.RegNr + QStringLiteral(") ");
    }
    stops = stops || !car.PitStopTimes.IsEmpty();
  }
  // An empty table says why: after an import no team car is set and no car selected yet.
  if (included == 0 && !BoundSession().LiveCompetitors.IsEmpty())
    caption_ += QStringLiteral("- no cars chosen: set a team car, select cars or check \"Show All Cars\"");
  // Without pit lines a stop is only a lap long against the car's pace and the field's: say so.
  if (stops && TrackWithoutPitLines(BoundSession())) caption_ += kEstimatedStops;
  RunSqlStep();
}

std::optional<double> PitStopAnalysis::LeaderBaseLap(const TCompetitorInfo& car, int lap) {
  const auto leaderOf = [this](int k, int entry) -> const TCompetitorInfo* {
    if (k < 0 || k >= BoundSession().LapPositionLists.Length()) return nullptr;
    const auto& list = BoundSession().LapPositionLists[k];
    if (entry < 0 || entry >= list.Length()) return nullptr;
    const int32_t index = GetCompetitorIndex(BoundSession(), list[entry].Number, -1, false);
    return index >= 0 && index < BoundSession().LiveCompetitors.Length() ? &BoundSession().LiveCompetitors[index]
                                                                         : nullptr;
  };
  if (lap < 0 || lap >= car.LapTimes.Length()) return std::nullopt;
  const int64_t carEnd = car.LapTimes[lap].ElapsedTime;
  int k = lap;
  const TCompetitorInfo* leader = leaderOf(k, 1);
  if (leader && k < leader->LapTimes.Length() && leader->LapTimes[k].ElapsedTime > carEnd) return -1.0;
  k = std::min(lap + 1, BoundSession().LapPositionLists.Length() - 1);
  if (k < 0) return std::nullopt;
  const auto& list = BoundSession().LapPositionLists[k];
  QString number = list.Length() > 1 ? list[1].Number : QString();
  if (number.isEmpty() && list.Length() > 0) number = list[0].Number;
  for (int e = 2; number.isEmpty() && e < list.Length(); ++e) number = list[e].Number;
  const int32_t index = GetCompetitorIndex(BoundSession(), number, -1, false);
  if (number.isEmpty() || index < 0 || index >= BoundSession().LiveCompetitors.Length()) return std::nullopt;
  leader = &BoundSession().LiveCompetitors[index];
  while (k < leader->LapTimes.Length() && leader->LapTimes[k].TOD > 0 && leader->LapTimes[k].ElapsedTime < carEnd) {
    ++k;
    if (k < BoundSession().LapPositionLists.Length() && BoundSession().LapPositionLists[k].Length() > 1)
      if (const TCompetitorInfo* next = leaderOf(k, 1)) leader = next;
  }
  --k;
  if (k < 0 || k >= leader->LapTimes.Length()) return std::nullopt;
  if (leader->LapTimes[k].LapStatus == u"T" || k < 2) return Seconds(BoundSession(), leader->LapTimes[k].LapTime);
  return Seconds(BoundSession(), leader->LapTimes.at(k - 1).LapTime);
}

void PitStopAnalysis::FillCar(const TCompetitorInfo& car) {
  SqliteTable& table = work_->Table();
  const QString& nr = car.RegNr;
  const int n = car.LapTimes.Length();
  const int pi = BoundSession().PitInLineIndex, po = BoundSession().PitOutLineIndex;
  const int in = BoundSession().TrackData.InLapSectionIndex, out = BoundSession().TrackData.OutLapSectionIndex;
  const bool oneLine = OneLineGeometry(BoundSession()) && !lapsEndInLane_;
  const bool race = BoundSession().LiveSessionInfo.RunType == u"R";
  // The ranking's "no time" placeholder (exactly an hour) and a negative time are no in/out-lap
  // figure; a longer time is one (an in-lap under a red flag runs past the hour).
  const int32_t noTime = NoSectionTime(BoundSession());
  const auto sectionTime = [&](int k, int s) -> int64_t {
    const auto& sections = car.LapTimes.at(k).SectionTimes;
    if (s < 0 || s >= sections.Length()) return 0;
    const int32_t time = sections[s].SectionTime;
    return time > 0 && time != noTime ? time : 0;
  };
  const auto sectionCount = [&](int k) { return k >= 0 && k < n ? car.LapTimes[k].SectionTimes.Length() : 0; };
  // Looks the row up; false when it is complete and stays as it is.
  const auto keep = [&](int lap) {
    const std::optional<int64_t> id = table.Locate({{QStringLiteral("Car"), nr}, {QStringLiteral("Lap"), lap}});
    if (!id) return false;
    SqliteStatement st(
        db_, QStringLiteral("SELECT \"Pit+4\" FROM ") + table.QualifiedName() + QStringLiteral(" WHERE rowid=?"));
    st.BindInt64(1, *id);
    return st.Step() && !st.IsNull(0);
  };
  const auto post = [&](int lap, SqliteRow& row) {
    row.emplace_back(QStringLiteral("Engine"), car.Engine);
    table.Post({{QStringLiteral("Car"), nr}, {QStringLiteral("Lap"), lap}}, row);
  };

  const int stops = car.PitStopTimes.Length();
  // The stint figures of a stop are those of the stint its pit entry ended, as the stint report
  // and the drive times list it; a visit the stint ran on through has none of its own.
  const std::vector<int32_t> endedAt = StintsEndedAtStops(car);
  // The laps of stint k: from the end of the stint before (the session's start for the first).
  const auto stintLaps = [&](int32_t k, int lastLap) {
    // One that ended before the car's first lap (a car first seen at its pit entry) drove none.
    if (StintDroveNoLap(car.Stints[k])) return 0;
    return std::max(0, lastLap - (k > 0 ? car.Stints[k - 1].EndLap : 0));
  };
  // A car the builder kept no stints for (stops and no crossings) has its stints from its stops: a
  // pit-lane visit under a red flag is listed, its Flag telling why, and the stint runs on through it.
  const bool fromStops = car.Stints.IsEmpty();
  const TSectionTimes* previous = nullptr;  // the last counted stop
  for (int j = 0; j < stops; ++j) {
    const TSectionTimes& s = car.PitStopTimes[j];
    const int lap = s.Lap;
    // The stop's place in the car's list of pit-lane visits, from 0.
    const int number = j;
    const TSectionTimes* before = previous;
    if (!IsUncountedPitVisit(s) && lap >= 1) previous = &s;
    if (lap < 1 || keep(lap)) continue;
    const int32_t stintIndex = endedAt[size_t(j)];
    const TStint* stint = stintIndex >= 0 ? &car.Stints[stintIndex] : nullptr;
    SqliteRow row;
    if (lap < n && IsSetPosition(car.LapTimes[lap].Rank))
      row.emplace_back(QStringLiteral("P"), QString::number(car.LapTimes[lap].Rank));
    row.emplace_back(QStringLiteral("Class"), car.ClassName);
    // Who drove into the stop. Each lap record names its driver once the lap is complete: with the
    // pit lane after the pit-in line on the lap (pit-out at or past it) the stop's lap is completed
    // by the next driver, and the lap before names the one who came in. Without pit lines (an
    // imported file, which names the driver of every lap, in-laps included) the stop's lap does, as
    // with a lane across the lap line; the lap before would name the driver of the stop before when
    // two stops follow each other.
    // A stop before the car's first lap (a car first seen at its pit entry) has no lap naming who
    // came in: the stint it ended does.
    QString driver;
    if (po < pi || pi < 0 || po < 0)
      driver = DriverOf(car, lap);
    else if (lap - 1 < 1 && stint && !stint->DriverName.isEmpty())
      driver = stint->DriverName;
    else
      driver = lap < n && !car.LapTimes[lap].Driver.isEmpty() ? DriverOf(car, lap - 1) : car.LastName;
    row.emplace_back(QStringLiteral("Driver"), driver);
    row.emplace_back(QStringLiteral("InDriver"), DriverOf(car, lap + 1));
    // A stop that never ended (a car retired in its box) has no exit: no lane time, and no stint
    // measured back from an exit.
    const bool exited = s.ElapsedTime > 0;
    // A stop no pit line timed (an overlong lap) ends where the stint after it starts, as the stint
    // report has it: the exit its lap times give, one for both.
    int64_t exit = s.ElapsedTime;
    int64_t lane = s.SectionTime;
    if (exited && s.SectionTime <= 0 && s.StartTOD == 0 && stint && stint->EndTime == s.ElapsedTime &&
        stintIndex < car.Stints.High() && car.Stints[stintIndex + 1].StartTime > stint->EndTime) {
      exit = car.Stints[stintIndex + 1].StartTime;
      lane = exit - stint->EndTime;
    }
    // The session time of a stop never left is where its stint closed: its pit entry, or the car's
    // last lap for a pit entry after the chequered flag.
    int64_t pitEntry = stint && !exited ? stint->EndTime : 0;
    if (stint) {
      row.emplace_back(QStringLiteral("StintTime"), Seconds(BoundSession(), stint->EndTime - stint->StartTime));
    } else if (fromStops) {
      const StintIntoStop into = StintBeforeStop(car, j);
      pitEntry = into.entry;
      if (into.driven) row.emplace_back(QStringLiteral("StintTime"), Seconds(BoundSession(), *into.driven));
    }
    std::optional<double> elapsed;
    if (exited)
      elapsed = Seconds(BoundSession(), exit);
    else if (pitEntry > 0)
      elapsed = Seconds(BoundSession(), pitEntry);
    else if (BoundSession().LiveSessionInfo.StartDateTime > 0 && s.StartDateTime > 0)
      elapsed = (s.StartDateTime - BoundSession().LiveSessionInfo.StartDateTime) * 86400.0;
    if (elapsed) row.emplace_back(QStringLiteral("ElapsedTime"), *elapsed);
    row.emplace_back(QStringLiteral("Stop"), number);
    const int lsp = stint ? stintLaps(stintIndex, lap) : before ? lap - before->Lap : lap;
    row.emplace_back(QStringLiteral("LSP"), lsp);
    PutGreenYellow(BoundSession(), row, car, lap, lsp);
    if (race && options.timeLostVsLeader) {
      if (const std::optional<double> base = LeaderBaseLap(car, lap))
        row.emplace_back(QStringLiteral("BaseLap"), *base);
    } else if (lap > 1 && lap - 1 < n) {
      row.emplace_back(QStringLiteral("BaseLap"), Seconds(BoundSession(), car.LapTimes[lap - 1].LapTime));
    }
    const double pitLane = Seconds(BoundSession(), lane);
    // A stop whose entry the feed lost has no lane time: an empty cell, as its in-lap's.
    if (exited && !PitEntryUnknown(s)) row.emplace_back(QStringLiteral("PitLane"), pitLane);
    // The feed's time of day of the stop, else of its lap; a stop never left happened at its pit
    // entry. Without either, the session's start gives it (the time cards' and stints' rule).
    if (s.TOD > 0)
      row.emplace_back(QStringLiteral("TOD"), Seconds(BoundSession(), s.TOD));
    else if (!exited && pitEntry > 0)
      PutTimeOfDay(BoundSession(), row, pitEntry);
    else if (lap > 0 && lap < n && car.LapTimes[lap].TOD > 0)
      row.emplace_back(QStringLiteral("TOD"), Seconds(BoundSession(), car.LapTimes[lap].TOD));
    else if (lap > 0 && lap < n && car.LapTimes[lap].ElapsedTime > 0)
      PutTimeOfDay(BoundSession(), row, car.LapTimes[lap].ElapsedTime);
    row.emplace_back(QStringLiteral("Flag"), s.TrackStatus);
    row.emplace_back(QStringLiteral("GapOnTrack"), Seconds(BoundSession(), s.GapOnTrack));
    // A stop's session time is the one of its pit exit, the entry plus the lane time: it is the
    // time the car left the lane (adding the lane time again would put the exit a stop late).
    if (exited) row.emplace_back(QStringLiteral("OutElapsedTime"), Seconds(BoundSession(), exit));

    const auto ranks = [&](const char* rank, const char* classRank, int k) {
      if (k < 0 || k >= n) return;
      PutPosition(row, QString::fromLatin1(rank), car.LapTimes[k].Rank);
      PutPosition(row, QString::fromLatin1(classRank), car.LapTimes[k].ClassRank);
    };
    if (oneLine) {
      if (lap < n) {
        if (in > -1 && pi > po && sectionTime(lap, in) > 0)
          row.emplace_back(QStringLiteral("InLap"), Seconds(BoundSession(), sectionTime(lap, in)));
        else if (in > -1 && pi < po && lap + 1 < n && in < sectionCount(lap + 1) && sectionTime(lap, in) > 0)
          row.emplace_back(QStringLiteral("InLap"), Seconds(BoundSession(), sectionTime(lap, in)));
        double outLap = 0;
        // The out lap's section index 0 is the lap's first section, never an out lap.
        if (out > 0 && pi > po && sectionTime(lap, out) > 0)
          outLap = Seconds(BoundSession(), sectionTime(lap, out));
        else if (out > -1 && pi < po && out < sectionCount(lap))
          outLap = sectionTime(lap, out) > 0                      ? Seconds(BoundSession(), sectionTime(lap, out))
                   : (lap + 1 < n && out < sectionCount(lap + 1)) ? Seconds(BoundSession(), sectionTime(lap + 1, out))
                                                                  : 0.0;
        // An out lap no section timed is unknown: an empty cell, not a time of 0.
        if (outLap > 0) row.emplace_back(QStringLiteral("OutLap"), outLap);
        ranks("InRank", "ClsInRank", lap - 1);
        if (lap + 1 < n) ranks("OutRank", "ClsOutRank", lap + 1);
      }
      for (int k = 1; k <= 4; ++k) {
        PutLapTime(BoundSession(), row, QStringLiteral("Pit-%1").arg(k), car, lap - k);
        PutLapTime(BoundSession(), row, QStringLiteral("Pit+%1").arg(k), car, lap + k);
      }
    } else {
      // Where no section timed them (the timing feed times the lane, not the sections beside it), the
      // in-lap runs from the end of the lap before to the pit entry and the out lap from the pit exit
      // to the end of the next lap.
      const auto lapEnd = [&](int k) -> int64_t { return k >= 0 && k < n ? car.LapTimes[k].ElapsedTime : 0; };
      int64_t inLap = in > -1 && lap < n ? sectionTime(lap, in) : 0;
      if (inLap <= 0 && exited && lane > 0 && lapEnd(lap - 1) > 0) inLap = exit - lane - lapEnd(lap - 1);
      if (inLap > 0) row.emplace_back(QStringLiteral("InLap"), Seconds(BoundSession(), inLap));
      ranks("InRank", "ClsInRank", lap - 1);
      ranks("OutRank", "ClsOutRank", lap + 1);
      int64_t outLap = out > -1 && lap + 1 < n ? sectionTime(lap + 1, out) : 0;
      if (outLap <= 0 && exited && lapEnd(lap + 1) > exit) outLap = lapEnd(lap + 1) - exit;
      if (outLap > 0) row.emplace_back(QStringLiteral("OutLap"), Seconds(BoundSession(), outLap));
      for (int k = 1; k <= 4; ++k) {
        if (options.showPrePit) PutLapTime(BoundSession(), row, QStringLiteral("Pit-%1").arg(k), car, lap - k);
        if (options.showPostPit) PutLapTime(BoundSession(), row, QStringLiteral("Pit+%1").arg(k), car, lap + 1 + k);
      }
    }
    post(lap, row);
  }

  // The end-of-session row: the stint from the last stop to the flag. Only the table learns of it;
  // the car's own stop list stays as the feed made it.
  const QString& flag = BoundSession().LiveSessionInfo.FlagStatus;
  const bool sessionOver = flag.startsWith(u'C') || flag.startsWith(u'K') || flag.startsWith(u'U');
  // A car that stopped running before the flag ends its last stint there: it has its row too.
  const bool carDone =
      car.TrackStatus.startsWith(u'C') || car.TrackStatus.startsWith(u'K') || car.Status == QLatin1String("Retired");
  if (!options.addAtChecker || !sessionOver || !carDone) return;
  if (stops > 0 && car.PitStopTimes[stops - 1].Lap >= car.Laps) return;
  const int laps = car.Laps;
  if (keep(laps)) return;
  SqliteRow row;
  if (IsSetPosition(car.Rank)) row.emplace_back(QStringLiteral("P"), QString::number(car.Rank));
  row.emplace_back(QStringLiteral("Class"), car.ClassName);
  // The stint to the flag: the car's last, unless a stop ended it.
  const int32_t lastIndex = car.Stints.High();
  const TStint* last = lastIndex >= 0 && std::find(endedAt.begin(), endedAt.end(), lastIndex) == endedAt.end()
                           ? &car.Stints[lastIndex]
                           : nullptr;
  // Its driver as the stint names him (the entry record's name), not a lap record's short one.
  row.emplace_back(QStringLiteral("Driver"),
                   last && !last->DriverName.isEmpty() ? last->DriverName : DriverOf(car, laps));
  const int64_t lastStopEnd = previous ? previous->ElapsedTime : 0;
  const int64_t stintEnd = last && last->EndTime > 0 ? last->EndTime : car.ElapsedTime;
  row.emplace_back(QStringLiteral("StintTime"),
                   Seconds(BoundSession(), last ? stintEnd - last->StartTime : car.ElapsedTime - lastStopEnd));
  row.emplace_back(QStringLiteral("ElapsedTime"), Seconds(BoundSession(), car.ElapsedTime));
  // The stint to the flag takes the number after the car's last stop: no number is left out.
  row.emplace_back(QStringLiteral("Stop"), stops);
  const int lsp = last ? stintLaps(lastIndex, laps) : previous ? laps - previous->Lap : laps;
  row.emplace_back(QStringLiteral("LSP"), lsp);
  PutGreenYellow(BoundSession(), row, car, laps, lsp);
  // Its time of day and flag in every kind of session: a practice's car took the flag as a race's did.
  if (car.TOD > 0)
    row.emplace_back(QStringLiteral("TOD"), Seconds(BoundSession(), car.TOD));
  else
    PutTimeOfDay(BoundSession(), row, car.ElapsedTime);
  // The flag row, whichever feed told of the flag and whatever flag a car that retired before it
  // last ran under: a filter on the flag counts it as no stop.
  row.emplace_back(QStringLiteral("Flag"), QStringLiteral("K"));
  if (race) {
    for (const char* zero : {"BaseLap", "PitLane", "InLap", "OutLap"}) row.emplace_back(QString::fromLatin1(zero), 0.0);
    row.emplace_back(QStringLiteral("GapOnTrack"), Seconds(BoundSession(), car.GapOnTrack));
    PutPosition(row, QStringLiteral("InRank"), car.Rank);
    PutPosition(row, QStringLiteral("OutRank"), car.Rank);
    PutPosition(row, QStringLiteral("ClsInRank"), car.ClassRank);
    PutPosition(row, QStringLiteral("ClsOutRank"), car.ClassRank);
    if (options.showPrePit)
      for (int k = 1; k <= 4; ++k) PutLapTime(BoundSession(), row, QStringLiteral("Pit-%1").arg(k), car, laps - k);
  }
  post(laps, row);
}

void PitStopAnalysis::RunSqlStep() {
  const QString name = work_->Table().QualifiedName();
  const bool sameLine = BoundSession().TrackData.LapEndLine == BoundSession().TrackData.LapStartLine && !lapsEndInLane_;
  db_.Exec(QStringLiteral("UPDATE ") + name +
           QStringLiteral(" SET Total=InLap+PitLane+OutLap WHERE (InLap>0) AND (PitLane>0) AND (OutLap>0)"));
  db_.Exec(QStringLiteral("UPDATE ") + name +
           (sameLine ? QStringLiteral(" SET Average=Total WHERE (Total>0)")
                     : QStringLiteral(" SET Average=Total/2 WHERE (Total>0)")));
  db_.Exec(QStringLiteral("UPDATE ") + name +
           (sameLine ? QStringLiteral(" SET TimeLost=(Total-BaseLap) WHERE (Total>0) AND (BaseLap>0)")
                     : QStringLiteral(" SET TimeLost=(Total-2*BaseLap) WHERE (Total>0) AND (BaseLap>0)")));
}

QString PitStopAnalysis::BaseLapDefault(const SqliteValue& baseLap) {
  if (baseLap.IsNull()) return {};
  return ValueText(baseLap);
}

std::optional<double> PitStopAnalysis::ParseBaseLap(const QString& answer) {
  const QString text = answer.trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (text.contains(u':')) {
    // h:m:s or m:s, the seconds with "." or ",": the answer reads the same in every locale.
    const QStringList parts = QString(text).replace(u',', u'.').split(u':');
    if (parts.size() > 3) return std::nullopt;
    double seconds = 0;
    for (const QString& part : parts) {
      bool ok = false;
      const double value = part.toDouble(&ok);
      if (!ok || value < 0 || !std::isfinite(value)) return std::nullopt;
      seconds = seconds * 60.0 + value;
    }
    return seconds;
  }
  // Either separator: the number goes into the table as a bound value, never as text.
  bool ok = false;
  const double value = QString(text).replace(u',', u'.').toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool PitStopAnalysis::SetBaseLaptime(int lap, const QString& answer) {
  if (!HasTable()) return false;
  const std::optional<double> value = ParseBaseLap(answer);
  if (!value) return false;
  const QString name = work_->Table().QualifiedName();
  // The geometry's base laps, as the refresh counts them: one when the lap starts and ends on the
  // same line, two otherwise.
  const QString laps = BoundSession().TrackData.LapEndLine == BoundSession().TrackData.LapStartLine && !lapsEndInLane_
                           ? QStringLiteral("1")
                           : QStringLiteral("2");
  SqliteTransaction transaction(db_);
  SqliteStatement set(db_, QStringLiteral("UPDATE ") + name + QStringLiteral(" SET BaseLap=? WHERE (Lap=?)"));
  set.BindDouble(1, *value);
  set.BindInt32(2, lap);
  set.Step();
  db_.Exec(QStringLiteral("UPDATE ") + name + QStringLiteral(" SET TimeLost=(Total-") + laps +
           QStringLiteral("*BaseLap) WHERE (Lap=") + QString::number(lap) +
           QStringLiteral(") AND (Total>0) AND (BaseLap>0)"));
  transaction.Commit();
  return true;
}

int PitStopAnalysis::DeleteEmptyPitStops() {
  int removed = 0;
  for (int32_t i = 0; i < BoundSession().LiveCompetitors.Length(); ++i) {
    auto& stops = BoundSession().LiveCompetitors[i].PitStopTimes;
    for (int32_t j = 0; j < stops.Length();) {
      if (stops[j].SectionTime == 0) {
        stops.Delete(j);
        ++removed;
      } else {
        ++j;
      }
    }
  }
  return removed;
}

bool PitStopAnalysis::SelectIndex(const QString& field) {
  if (!HasTable() || !work_->Table().HasColumn(field)) return false;
  if (QString(SortField).remove(QStringLiteral("DESC")).trimmed() != field) {
    PreviousSortField = SortField;
    SortField = field;
  } else {
    SortField = SortField.contains(QStringLiteral("DESC")) ? field : field + QStringLiteral(" DESC");
  }
  const QString second =
      QString(PreviousSortField).remove(QStringLiteral("DESC")).trimmed() == field ? QString() : PreviousSortField;
  try {
    work_->SortBy(SortField, second);
  } catch (const std::exception&) {
    work_->SortBy(SortField);
  }
  return true;
}

QByteArray PitStopAnalysis::Csv() const { return HasTable() ? PitStopTableCsv(work_->Table()) : QByteArray(); }

bool SectionTypeHidden(const QString& type, const PitSectionOptions& options) {
  const auto has = [&](QChar c) { return type.contains(c); };
  if (!options.logical && (has(u'L') || has(u'P'))) return true;
  if (!options.physical && (has(u'S') || (has(u'T') && !has(u'P')))) return true;
  if (!options.intermediate && has(u'I')) return true;
  return !options.custom && has(u'C');
}

QByteArray PitStopTableCsv(const SqliteTable& table) { return WorkTableCsv(table); }

QByteArray PitStopAnalysisOfEveryCar(Session& session, QStringList& failed) {
  // One display pass over the final state first, as the window's: the flag rows' class places are
  // the standings' then, not those of the last record that ranked the car.
  SelectDisplaySource(session);
  if (!session.LiveCompetitors.IsEmpty()) RankByStandings(session);
  PitStopAnalysis analysis{session};
  analysis.options.showAll = true;
  analysis.RefreshPitStops();
  failed = analysis.FailedCars();
  return analysis.Csv();
}
