/*
 * Puts the laps, section times and line crossings of a logged session back into its live
 * competitors, and derives best times, places and pit stops on the way. SessionReloadState carries
 * what the steps share: the log rows sorted by car, the text table, cached section and line
 * indexes, and the progress count. RestoreLapTimes has to run before the section functions,
 * because pit stops and best sections depend on the status its lap rows supply. TakeLogRows
 * fetches the rows on first need, and AbortSessionRestore is checked between rows and laps.
 */
#include "store/Restore.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>

#include "model/Crossings.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SqliteStatement.h"
#include "store/SessionReload.h"
#include "utils/TimeText.h"

namespace {

// These setters write a field only when the row has a value for it. An empty cell leaves what the
// field held, so a further row for the same lap changes only what it carries.
template <class Row>
void SetInt32(const Row& r, int i, const RowColumns<Row>& columns, int32_t& field) {
  if (r.HasInt(i)) field = ColumnInt32(r.ints[size_t(i)], columns.ints[size_t(i)]);
}
template <class Row>
void SetInt64(const Row& r, int i, int64_t& field) {
  if (r.HasInt(i)) field = r.ints[size_t(i)];
}
template <class Row>
void SetReal(const Row& r, int i, double& field) {
  if (r.HasReal(i)) field = r.reals[size_t(i)];
}
template <class Row>
void SetText(const ReloadTexts& texts, const Row& r, int i, QString& field) {
  // Text id 0 stands for no text.
  if (const uint32_t id = r.texts[size_t(i)]) field = texts[id];
}

void FillLap(Session& session, const ReloadTexts& t, const LapRow& r, const RowColumns<LapRow>& c, TLapTimes& lap,
             int32_t lapNumber) {
  lap.Lap = lapNumber;
  SetText(t, r, kLapDriver, lap.Driver);
  SetInt32(r, kLapRank, c, lap.Rank);
  SetInt64(r, kLapTime, lap.LapTime);
  SetInt64(r, kLapElapsed, lap.ElapsedTime);
  // ElapsedTime has to be set by now: a row without its own time of day gets elapsed plus start,
  // so 90000 and 36000000 give 36090000.
  if (r.HasInt(kLapTod)) {
    lap.TOD = r.ints[kLapTod];
  } else {
    lap.TOD = lap.ElapsedTime + session.LiveSessionInfo.StartTime;
  }
  SetText(t, r, kLapStatus, lap.LapStatus);
  SetText(t, r, kLapTrackStatus, lap.TrackStatus);
  SetInt32(r, kLapGapOnTrack, c, lap.GapOnTrack);
  SetText(t, r, kLapPriorCar, lap.PriorCar);
  SetInt32(r, kLapLeaderLap, c, lap.LeaderLap);
  SetInt32(r, kLapMinimumGap, c, lap.MinimumGap);
  SetInt32(r, kLapMinGapOnStraights, c, lap.MinGapOnStraights);
  SetReal(r, kLapTrackTemp, lap.TrackTemp);
  SetReal(r, kLapAmbTemp, lap.AmbTemp);
  SetReal(r, kLapHumidity, lap.Humidity);
  SetReal(r, kLapPressure, lap.Pressure);
  SetReal(r, kLapWindSpeed, lap.WindSpeed);
  SetText(t, r, kLapWindDirection, lap.WindDirection);
  SetReal(r, kLapWindChill, lap.WindChill);
  SetReal(r, kLapRainToday, lap.RainToday);
  SetReal(r, kLapRainYesterday, lap.RainYesterday);
}

// The lap becomes the car's best without tow when it was run clear of traffic; the session's best
// no-tow car follows.
void CheckNoTowLap(Session& session, int32_t carIndex, int32_t lapNumber) {
  TCompetitorInfo& car = session.LiveCompetitors[carIndex];
  const TLapTimes& lap = car.LapTimes[lapNumber];
  const bool clear =
      lap.GapOnTrack > CurrentSettings().TowThreshold && lap.MinGapOnStraights > CurrentSettings().TowThreshold;
  // NTFTime 0 means the car has no such lap yet. An equal time leaves the earlier lap in place.
  if (!clear || !(car.NTFTime == 0 || car.NTFTime > lap.LapTime) || lap.LapStatus != QLatin1String("T") ||
      !(session.TrackData.MinLapTime < car.LapTime) || car.LapTime < car.FastTime)
    return;
  car.NTFTime = CheckedInt32(lap.LapTime);
  car.NTFLap = lapNumber;
  car.NTFBestLap = lap;
  const int32_t best = session.LiveSessionInfo.BestNTFCompetitor;
  // The holder improving its own time keeps the session's figure in step with it.
  if (best >= 0 && best < session.LiveCompetitors.Length() &&
      (best == carIndex || session.LiveCompetitors[best].NTFTime == 0 ||
       (car.NTFTime > 0 && car.NTFTime < session.LiveCompetitors[best].NTFTime))) {
    session.LiveSessionInfo.BestNTFCompetitor = carIndex;
    session.LiveSessionInfo.BestNTFTime = car.NTFTime;
  }
}

// A car's rows of a lap log table within a run of laps, by lap and then as written, walked one lap
// at a time. A row counts for the whole lap number its Lap holds.
template <class Row>
class LapCursor {
 public:
  // The cursor keeps pointers into rows, so the list has to outlive it unchanged. Testing the
  // range here, before LapOf narrows the number, keeps out laps an int32_t could not hold.
  LapCursor(const RowList<Row>& rows, int32_t first, int32_t last) {
    order_.reserve(rows.size());
    rows.ForEach([&](const Row& row) {
      if (row.lap >= first && row.lap <= last) order_.push_back(&row);
    });
    const auto byLap = [](const Row* a, const Row* b) { return a->lap < b->lap; };
    // The sort is stable so that rows of one lap stay as written: of two rows for the same section
    // the later one is applied last and wins. Rows already in order skip the sort.
    if (!std::is_sorted(order_.begin(), order_.end(), byLap)) std::stable_sort(order_.begin(), order_.end(), byLap);
  }
  // The rows of `lap`: rows of earlier laps are passed over.
  std::span<const Row* const> Lap(int32_t lap) {
    while (next_ < order_.size() && LapOf(*order_[next_]) < lap) ++next_;
    // Laps have to be asked for in rising order, as next_ only moves forward. With rows for laps
    // 3, 1, 3, Lap(1) gives one row, Lap(2) none and Lap(3) two; a second Lap(3) gives none.
    size_t end = next_;
    while (end < order_.size() && LapOf(*order_[end]) == lap) ++end;
    const std::span<const Row* const> rows(order_.data() + next_, end - next_);
    next_ = end;
    return rows;
  }

 private:
  static int32_t LapOf(const Row& row) { return int32_t(row.lap); }
  std::vector<const Row*> order_;
  size_t next_ = 0;
};

// The better time of a best-sections table at index s.
void ImproveBest(DynArray<TSectionTimes>& bests, int32_t s, const TSectionTimes& entry, const QString& holder) {
  if (bests.Length() < s + 1) bests.SetLength(s + 1);
  TSectionTimes& best = bests[s];
  // SectionTime 0 marks a section with no best yet, and an equal time leaves the first holder.
  // Section then receives the holder: the section's name in a car's own table, the car's RegNr in
  // the tables of the session and the class.
  if (best.SectionTime != 0 && entry.SectionTime >= best.SectionTime) return;
  best.Lap = entry.Lap;
  best.SectionTime = entry.SectionTime;
  best.ElapsedTime = entry.ElapsedTime;
  best.Section = holder;
}

void AddPitStop(TCompetitorInfo& car, const TSectionTimes& entry, int32_t lapNumber) {
  // The best lap is restored early and again with its lap: one passage is one stop.
  for (int32_t i = 0; i < car.PitStopTimes.Length(); ++i) {
    const TSectionTimes& stop = car.PitStopTimes[i];
    if (stop.Lap == lapNumber && stop.Section == entry.Section && stop.ElapsedTime == entry.ElapsedTime) return;
  }
  TSectionTimes stop;
  stop.Lap = lapNumber;
  stop.Section = entry.Section;
  stop.SectionTime = entry.SectionTime;
  stop.ElapsedTime = entry.ElapsedTime;
  stop.TOD = entry.TOD;
  stop.GapOnTrack = entry.GapOnTrack;
  stop.TrackStatus = entry.TrackStatus;
  car.PitStopTimes.Append(stop);
  car.LastPitLap = lapNumber;
  // Counted afresh from the whole list rather than stepped up, so the figure always follows the
  // rule in CountPitStops.
  car.PitStops = CountPitStops(car.PitStopTimes);
}

void ApplySectionRow(Session& session, SessionReloadState& state, TCompetitorInfo& car, int32_t lapNumber,
                     const SectionRow& r) {
  const uint32_t nameId = r.texts[kSecName];
  if (!nameId) return;
  const QString& name = state.Texts[nameId];
  const int32_t s = state.SectionIndex(session, nameId);
  // A section the current layout does not know has no place in the lap.
  if (s < 0 || s >= session.TrackData.Sections.Length()) return;
  const RowColumns<SectionRow>& c = state.SectionRows->columns;
  TLapTimes& lap = car.LapTimes[lapNumber];
  if (lap.SectionTimes.Length() < s + 1) lap.SectionTimes.SetLength(s + 1);
  TSectionTimes& entry = lap.SectionTimes[s];
  entry.Lap = lapNumber;
  entry.Section = name;
  // Zero and negative times are ignored, so they cannot wipe out a time that an earlier row gave.
  if (r.HasInt(kSecTime) && r.ints[kSecTime] > 0) entry.SectionTime = ColumnInt32(r.ints[kSecTime], c.ints[kSecTime]);
  if (r.HasInt(kSecElapsed) && r.ints[kSecElapsed] > 0)
    entry.ElapsedTime = ColumnInt32(r.ints[kSecElapsed], c.ints[kSecElapsed]);
  SetText(state.Texts, r, kSecStatus, entry.Status);
  SetText(state.Texts, r, kSecTrackStatus, entry.TrackStatus);
  SetInt32(r, kSecGapOnTrack, c, entry.GapOnTrack);
  SetText(state.Texts, r, kSecPriorCar, entry.PriorCar);
  SetInt64(r, kSecTod, entry.TOD);

  // TrackStatus comes from the lap row, so laps have to be restored before their sections. This
  // stands ahead of the time check below, so a passage of the pit lane without a section time
  // still makes a stop.
  if (name == CurrentSettings().PitLaneSection && lap.TrackStatus != QLatin1String("K"))
    AddPitStop(car, entry, lapNumber);

  if (entry.SectionTime < 1) return;
  // With the setting on, a lap whose status is not T stays out of the car's own bests. The session
  // and class bests below take it either way.
  if (!(CurrentSettings().IgnoreInLapSectionTimes && lap.LapStatus != QLatin1String("T")))
    ImproveBest(car.BestSections.SectionTimes, s, entry, name);
  ImproveBest(session.SessionBestLap.SectionTimes, s, entry, car.RegNr);
  // A car without a class has no class bests to improve.
  if (session.ClassLeaders.InRange(car.ClassNr))
    ImproveBest(session.ClassLeaders[car.ClassNr].BestLap.SectionTimes, s, entry, car.RegNr);
}

void ApplyCrossingRow(Session& session, SessionReloadState& state, TCompetitorInfo& car, int32_t lapNumber,
                      const CrossingRow& r) {
  const uint32_t lineId = r.texts[kXTimeLine];
  const int32_t t = state.LineIndex(session, lineId);
  if (t < 0 || t >= session.TrackData.TimeLines.Length()) return;
  TLapTimes& lap = car.LapTimes[lapNumber];
  // Room is made for all time lines at once: with 4 lines, a first crossing at index 1 gives
  // length 4, and the lap's other crossings need no further growth.
  if (!lap.Crossings.InRange(t)) lap.Crossings.SetLength(std::max(t + 1, session.TrackData.TimeLines.Length()));
  TCrossingInfo& x = lap.Crossings[t];
  x.Lap = lapNumber;
  x.Number = car.RegNr;
  SetInt64(r, kXElapsed, x.ElapsedTime);
  SetInt64(r, kXTod, x.TOD);
  SetText(state.Texts, r, kXTrackStatus, x.TrackStatus);
  SetText(state.Texts, r, kXCrossingStatus, x.CrossingStatus);
  SetInt64(r, kXGapOnTrack, x.GapOnTrack);
  if (lineId) x.TimeLine = state.Texts[lineId];
}

using SectionCursor = LapCursor<SectionRow>;
using CrossingCursor = LapCursor<CrossingRow>;

void RestoreLap(Session& session, SessionReloadState& state, int32_t carIndex, int32_t lapNumber,
                SectionCursor& sections, CrossingCursor* crossings) {
  TCompetitorInfo& car = session.LiveCompetitors[carIndex];
  if (car.LapTimes.Length() < lapNumber + 1) car.LapTimes.SetLength(lapNumber + 1);
  const std::span<const SectionRow* const> rows = sections.Lap(lapNumber);
  // The lap's section list takes its final length at once rather than growing row by row.
  int32_t length = 0;
  for (const SectionRow* row : rows) {
    // Rows without a name or with a section unknown to the layout do not count. Rows at indexes 0,
    // 2 and 5 give a length of 6.
    const int32_t s = row->texts[kSecName] ? state.SectionIndex(session, row->texts[kSecName]) : -1;
    if (s >= 0 && s < session.TrackData.Sections.Length()) length = std::max(length, s + 1);
  }
  // Taken only after LapTimes has its length, since growing the array may move the laps and leave
  // an earlier reference dangling.
  TLapTimes& lap = car.LapTimes[lapNumber];
  if (lap.SectionTimes.Length() < length) lap.SectionTimes.SetLength(length);
  for (const SectionRow* row : rows) {
    if (session.AbortSessionRestore) break;
    ApplySectionRow(session, state, car, lapNumber, *row);
  }
  if (crossings)
    for (const CrossingRow* row : crossings->Lap(lapNumber)) ApplyCrossingRow(session, state, car, lapNumber, *row);
}

bool HasCrossingLog(const SessionReloadState& state) {
  return state.LineCrossingLog && state.LineCrossingLog->Exists();
}

// Laps first to last of the car from its section and crossing rows. The whole car's run (the one
// that shows progress) uses its rows up, as nothing reads them again; a single lap leaves them.
void RestoreLaps(Session& session, SessionReloadState& state, int32_t carIndex, int32_t first, int32_t last,
                 bool showProgress) {
  // SectionRows and CrossingRows hold nothing until this call has been made, so it has to come
  // before they are used.
  state.TakeLogRows();
  const QString regNr = session.LiveCompetitors[carIndex].RegNr;
  const bool run = showProgress;
  // Both lists live to the end of the function because the cursors point into their rows. The
  // static empty lists in the other branch do the same for a car without rows.
  RowList<SectionRow> ownSections;
  RowList<CrossingRow> ownCrossings;
  const RowList<SectionRow>* sectionRows = nullptr;
  const RowList<CrossingRow>* crossingRows = nullptr;
  if (run) {
    ownSections = state.SectionRows->Take(regNr);
    ownCrossings = state.CrossingRows->Take(regNr);
    sectionRows = &ownSections;
    crossingRows = &ownCrossings;
  } else {
    static const RowList<SectionRow> noSections;
    static const RowList<CrossingRow> noCrossings;
    sectionRows = state.SectionRows->Find(regNr);
    crossingRows = state.CrossingRows->Find(regNr);
    if (!sectionRows) sectionRows = &noSections;
    if (!crossingRows) crossingRows = &noCrossings;
  }
  SectionCursor sections(*sectionRows, first, last);
  std::optional<CrossingCursor> crossings;
  if (HasCrossingLog(state)) crossings.emplace(*crossingRows, first, last);
  // Rising laps are what LapCursor needs. An abort ends the loop but leaves the laps restored so
  // far in place.
  for (int32_t lap = first; lap <= last && !session.AbortSessionRestore; ++lap) {
    const double p = state.Total < 1 ? 0.0 : double(state.Done) / double(state.Total) * 100.0;
    if (showProgress && state.ShowsProgress() && state.ProgressDue(p)) {
      // The estimate divides by p, so 0 gets a text of its own. It scales the time since T1 up to
      // the whole: with T1 = 4, now = 10 and p = 25 it is (10 - 4) * 100 / 25 + 4 = 28 seconds.
      if (p > 0) {
        const double now = state.Elapsed();
        state.Show(QStringLiteral("Restoring Session\r\n") + state.Name + QLatin1Char(' ') + ReloadPercentText(p) +
                   QStringLiteral("% \r\nPhase 3 - section times \r\nElapsed: ") + ReloadTimeText(now) +
                   QStringLiteral("\r\n Estimated: ") + ReloadTimeText((now - state.T1) * 100.0 / p + state.T1));
      } else {
        state.Show(QStringLiteral("Restoring Session ") + state.Name + QLatin1Char(' ') +
                   FormatGeneral(p, 15, DecimalSeparator()) + QLatin1Char('%'));
      }
    }
    RestoreLap(session, state, carIndex, lap, sections, crossings ? &*crossings : nullptr);
    // Restoring a single lap leaves Done alone and so does not move the percentage.
    if (showProgress) ++state.Done;
  }
}

}  // namespace

double SessionReloadState::Elapsed() const { return Clock.isValid() ? Clock.nsecsElapsed() / 1e9 : 0.0; }

bool SessionReloadState::ShowsProgress() const {
  return Progress && Progress->ProgressKind() != ReloadProgress::Kind::None;
}

bool SessionReloadState::ProgressDue(double percent) {
  // Progress is due once per whole percent: after 25.1, 25.9 is not due and 26.0 is. Negative,
  // huge and NaN values become -2, as casting one an int cannot hold would be undefined. A true
  // answer also records the percent as shown, so callers test ShowsProgress first.
  const int whole = percent >= 0.0 && percent < 1e9 ? int(percent) : -2;
  if (whole == ShownPercent) return false;
  ShownPercent = whole;
  return true;
}

void SessionReloadState::Show(const QString& text) {
  if (!ShowsProgress()) return;
  if (Progress->ProgressKind() == ReloadProgress::Kind::StatusPanel) {
    // The breaks are replaced in a copy, since replace changes the string it is called on and text
    // is const.
    QString joined = text;
    Progress->ShowText(joined.replace(QStringLiteral("\r\n"), QStringLiteral(" - ")));
  } else {
    Progress->ShowText(text);
  }
}

void SessionReloadState::Filter(SqliteTable& table, const QString& where, std::vector<SqliteValue> params) const {
  if (!BySession) {
    table.SetFilter(where, std::move(params));
    return;
  }
  // The session's "?" stands first in the text, so its value goes in front of the caller's. IS
  // also matches a null code, which = would not.
  params.insert(params.begin(), SessionCode);
  // AND binds tighter than OR, so a condition with an OR at its top level needs its own
  // parentheses to stay within the session.
  table.SetFilter(
      where.isEmpty() ? QStringLiteral("SessionCode IS ?") : QStringLiteral("SessionCode IS ? AND ") + where,
      std::move(params));
}

void SessionReloadState::StartReadingLogs() {
  // A further call does nothing, whether the reading has been started or its rows are already
  // taken. SessionLog and SectionLog have to be set by now; a missing crossing log is passed on as
  // an empty name.
  if (LogReader || LapRows) return;
  LogReader = std::make_unique<LogRowsReader>(
      SessionLog->Database(), SessionLog->QualifiedName(), SectionLog->QualifiedName(),
      HasCrossingLog(*this) ? LineCrossingLog->QualifiedName() : QString(), BySession ? &SessionCode : nullptr, Texts);
}

void SessionReloadState::TakeLogRows() {
  if (LapRows) return;
  StartReadingLogs();
  // Moving the reader out clears LogReader, and the rows are stored only once Finish has returned.
  // If Finish throws, LapRows is still empty, so the next call starts a new reading instead of
  // working with part of one.
  const std::unique_ptr<LogRowsReader> reader = std::move(LogReader);
  CarRows<LapRow> laps;
  CarRows<SectionRow> sections;
  CarRows<CrossingRow> crossings;
  reader->Finish(laps, sections, crossings);
  LapRows.emplace(std::move(laps));
  SectionRows.emplace(std::move(sections));
  CrossingRows.emplace(std::move(crossings));
}

namespace {

// Looks a text id up once and keeps the answer.
template <class Find>
int32_t CachedIndex(std::vector<int32_t>& cache, uint32_t id, uint32_t texts, Find find) {
  // The mark for "not looked up yet" has to differ from a plain negative index, so that names
  // without a match are remembered too and not searched for again at each row.
  constexpr int32_t kUnknown = std::numeric_limits<int32_t>::min();
  // The cache grows to the number of texts known so far, or to id + 1 if that is more: id 7 with
  // 40 texts gives 40 entries at once.
  if (cache.size() <= id) cache.resize(std::max<size_t>(texts, size_t(id) + 1), kUnknown);
  int32_t& index = cache[id];
  if (index == kUnknown) index = find();
  return index;
}

}  // namespace

int32_t SessionReloadState::SectionIndex(::Session& session, uint32_t nameId) {
  // The kept answers belong to the track layout at the first lookup. Sections changed later would
  // not be noticed by the same state.
  return CachedIndex(SectionIndexes, nameId, Texts.Count(), [&] { return FindSection(session, Texts[nameId]); });
}

int32_t SessionReloadState::LineIndex(::Session& session, uint32_t nameId) {
  return CachedIndex(LineIndexes, nameId, Texts.Count(),
                     [&] { return GetTimeLineIndex(session, Texts[nameId], false); });
}

QString ReloadPercentText(double percent) { return FormatFixed(percent, 2, DecimalSeparator()); }

QString ReloadTimeText(double seconds) { return SecondsToTimeText(true, 0, seconds); }

void RestoreLapTimes(Session& session, SessionReloadState& state, int32_t Car) {
  state.TakeLogRows();
  // Take uses up the car's rows, so a second call for the same car finds no laps to restore.
  const RowList<LapRow> own = state.LapRows->Take(session.LiveCompetitors.at(Car).RegNr);
  const RowColumns<LapRow>& columns = state.LapRows->columns;
  own.ForEach([&](const LapRow& row) {
    // This return ends the turn of one row only: after an abort the remaining rows are passed over
    // one by one, and the best times after the loop are still settled.
    if (session.AbortSessionRestore) return;
    const int64_t laps = row.ints[kLapLaps];
    // LapTimes is sized by this number, so the limit keeps a single bad row from asking for a huge
    // array, and the narrowing to int32_t below loses nothing. A skipped row is not counted in
    // Done.
    if (laps < 0 || laps > kMaxRestoredLap) {
      qWarning("Lap row of car %s skipped: lap %lld", qPrintable(session.LiveCompetitors[Car].RegNr), qlonglong(laps));
      return;
    }
    // Without a total this phase reports 100 percent, where RestoreLaps reports 0.
    const double p = state.Total < 1 ? 100.0 : double(state.Done) / double(state.Total) * 100.0;
    if (state.ShowsProgress() && state.ProgressDue(p)) {
      if (p > 0) {
        const double now = state.Elapsed();
        state.Show(QStringLiteral("Loading Session\r\n") + state.Name + QStringLiteral("\r\n") + ReloadPercentText(p) +
                   QStringLiteral("%\r\nPhase 2 - Restore LapTimes\r\nElapsed: ") + ReloadTimeText(now) +
                   QStringLiteral("\r\n Estimated: ") + ReloadTimeText((now - state.T1) * 100.0 / p + state.T1));
      } else {
        state.Show(QStringLiteral("Loading Session \r\n") + state.Name + QStringLiteral("\r\n") +
                   FormatGeneral(p, 15, DecimalSeparator()) + QLatin1Char('%'));
      }
    }
    const int32_t lapNumber = int32_t(laps);
    TCompetitorInfo& car = session.LiveCompetitors[Car];
    if (car.LapTimes.Length() < lapNumber + 1) car.LapTimes.SetLength(lapNumber + 1);
    TLapTimes& lap = car.LapTimes[lapNumber];
    FillLap(session, state.Texts, row, columns, lap, lapNumber);
    // A lap without a position (0) says nothing about the best and worst place.
    if (lap.Rank > 0) {
      // 0 means no place has been recorded yet. Ranks 5, 3 and 8 in turn give best 3 and worst 8.
      if (car.BestPosition == 0 || car.BestPosition > lap.Rank) car.BestPosition = lap.Rank;
      if (car.WorstPosition == 0 || car.WorstPosition < lap.Rank) car.WorstPosition = lap.Rank;
    }
    ++state.Done;
    // This reads the lap back from the session, so it has to follow FillLap.
    CheckNoTowLap(session, Car, lapNumber);
  });

  TCompetitorInfo& car = session.LiveCompetitors[Car];
  // The lap number -1 marks a best that belongs to no restored lap. The order matters: from an
  // overall 90000, a PrevBestTime of 88000 first gives 88000 with lap -1, then a FastTime of 87500
  // on lap 12 gives 87500 with lap 12. On a tie the time already there stays.
  if (car.PrevBestTime > 0 && car.PrevBestTime < car.OverallBestTime) {
    car.OverallBestTime = car.PrevBestTime;
    car.OverallBestLap = -1;
  }
  if (car.FastTime > 0 && car.FastTime < car.OverallBestTime) {
    car.OverallBestTime = car.FastTime;
    car.OverallBestLap = car.FastLap;
  }
}

void RestoreCarSectionTimes(Session& session, SessionReloadState& state, int32_t Car) {
  // The run includes lap 0 and stops at the highest lap number RestoreLapTimes accepts. A negative
  // count restores nothing.
  const int32_t laps = std::min(session.LiveCompetitors.at(Car).Laps, kMaxRestoredLap);
  if (laps < 0) return;
  RestoreLaps(session, state, Car, 0, laps, true);
}

void RestoreLapSectionTimes(Session& session, SessionReloadState& state, int32_t Car, int32_t Lap) {
  if (Lap < 0 || Lap > kMaxRestoredLap) throw ERangeError(QStringLiteral("Lap %1 out of range").arg(Lap));
  // The result is dropped: the call is there to check the index before any rows are fetched.
  session.LiveCompetitors.at(Car);
  RestoreLaps(session, state, Car, Lap, Lap, false);
}
