// The results columns of track sections, trap speeds, chosen laps and the telemetry gauges.

#include "grids/cells/ResultColumnText.h"
#include "grids/cells/ResultPictures.h"

using namespace resulttext;

namespace {
// The value a section best holds while unset. BestCell empties the cell on it and BestTrapSpeed
// passes over it.
constexpr int64_t kUnsetBest = 3600000;
// Section lengths are in miles, so the speeds below come out in mph and this factor turns them
// into km/h for a metric session.
constexpr double kKmPerMile = 1.609344;

// The result points into the lap passed in and is null when the lap has no such section.
const TSectionTimes* SectionOf(const TLapTimes& lap, int32_t s) {
  return lap.SectionTimes.InRange(s) ? &lap.SectionTimes[s] : nullptr;
}

// A missing section reads as 0, the same as one not yet timed, so callers need a single test.
int64_t SectionTime(const TLapTimes& lap, int32_t s) {
  const TSectionTimes* t = SectionOf(lap, s);
  return t ? t->SectionTime : 0;
}

// Takes 64 bits and checks the range before narrowing, so an odd lap number gives null and not a
// wrong index.
const TLapTimes* LapOf(const TCompetitorInfo& C, int64_t lap) {
  return lap >= 0 && lap < C.LapTimes.Length() ? &C.LapTimes[static_cast<int32_t>(lap)] : nullptr;
}

// A capital T in any position of the type makes the section a trap, which is then shown as a speed
// instead of a time.
bool IsTrap(const TSectionData& section) { return section.SectionType.contains(u'T'); }

// The flag letter of a section time when it is not green.
QString StatusLetter(const TSectionTimes* t) {
  // A section with no record or no status is treated like green and gets no letter.
  if (!t || t->TrackStatus.isEmpty() || t->TrackStatus == QLatin1String("G")) return QString();
  return t->TrackStatus.left(1);
}

// "**" for a session best, "*" for the car's own best, else the start given. A reference lap that
// lacks the section gives no mark.
QString BestMark(Session& shown, const TCompetitorInfo& C, int32_t s, int64_t f, const QString& start) {
  const TSectionTimes* session = SectionOf(shown.SessionBestLap, s);
  // The comparison includes equality because the time shown is often the best itself. Callers pass
  // f above 0, so a best still at 0 cannot match. The session best is tested first as it outranks
  // the car's own.
  if (session && session->SectionTime >= f) return QStringLiteral("**");
  const TSectionTimes* own = SectionOf(C.BestSections, s);
  if (own && own->SectionTime >= f) return QStringLiteral("*");
  return start;
}

QString SectionValue(const TSectionData& section, int64_t f, const TSessionInfo& S) {
  return IsTrap(section) ? Speed(section.Length, static_cast<double>(f), S) : Time(f, S);
}

// Distance over time, scaled to an hour: a length of 0.05 in 900 at scale 1 is 0.05 / 900 *
// 3600000 = 200 mph, or about 321.87 in a metric session. The time must not be 0.
double TrapSpeed(double length, int64_t t, const TSessionInfo& S) {
  return length / static_cast<double>(t) * 3600000.0 * TimeScaleOf(S) * (S.Metric ? kKmPerMile : 1.0);
}

// The best trap speed over the sections of `lap`; 0 when no trap qualifies.
double BestTrapSpeed(Session& shown, const TCompetitorInfo& C, const TLapTimes& lap, bool needsOwnBest,
                     const TSessionInfo& S) {
  double best = 0;
  // Runs to the end of the shorter list, since the lap and the track may not hold the same number
  // of sections.
  for (int32_t i = 0; i < lap.SectionTimes.Length() && i < shown.TrackData.Sections.Length(); ++i) {
    const TSectionData& section = shown.TrackData.Sections[i];
    const int64_t t = lap.SectionTimes[i].SectionTime;
    // Leaves out timed sections that are not traps, traps without a length, and times that are
    // unset. This also keeps 0 away from the division in TrapSpeed.
    if (!IsTrap(section) || section.Length <= 0 || t <= 0 || t >= kUnsetBest) continue;
    // ResultColumn_LastTrap asks for this: a trap for which the car has no best does not count.
    if (needsOwnBest && SectionTime(C.BestSections, i) <= 0) continue;
    best = std::max(best, TrapSpeed(section.Length, t, S));
  }
  return best;
}

// The leader the delta columns compare with, null when there is none.
const TCompetitorInfo* DeltaLeader(Session& shown, const TCompetitorInfo& C) {
  // Stays -1 when neither branch finds a leader, and the range test at the end turns that into
  // null.
  int32_t index = -1;
  // With other classes excluded the comparison is with the leader of the car's class, else with
  // entry 1 of the overall order.
  if (CurrentSettings().MainOptions.ExcludeOtherClasses) {
    if (shown.ClassLeaders.InRange(C.ClassNr)) index = shown.ClassLeaders[C.ClassNr].LeaderIndex;
  } else if (shown.RankOrder.Length() > 1) {
    index = shown.RankOrder[1].CompetitorIndex;
  }
  return shown.LiveCompetitors.InRange(index) ? &shown.LiveCompetitors[index] : nullptr;
}

// Serves the BL and BS columns; the member pointer picks which of the car's two best records is
// read. The cell is the mark or flag letter followed by the time, or the speed for a trap.
void BestCell(const ResultCell& cell, TLapTimes TCompetitorInfo::*record) {
  const TCompetitorInfo& C = cell.Competitor;
  const int32_t s = cell.N;
  if (!cell.Shown.TrackData.Sections.InRange(s)) return Write(cell, QString());
  const TSectionTimes* t = SectionOf(C.*record, s);
  const int64_t f = t && t->SectionTime > 0 ? t->SectionTime : 0;
  if (f == 0 || f == kUnsetBest) return Write(cell, QString());
  Write(cell, BestMark(cell.Shown, C, s, f, StatusLetter(t)) +
                  SectionValue(cell.Shown.TrackData.Sections[s], f, cell.Session));
}

// Serves BLD and BSD. Here l is the car's own time and m what is shown: the difference to the
// leader, or l itself on the leader's row.
void BestDeltaCell(const ResultCell& cell, TLapTimes TCompetitorInfo::*record) {
  const TCompetitorInfo& C = cell.Competitor;
  const TSessionInfo& S = cell.Session;
  const int32_t s = cell.N;
  if (!cell.Shown.TrackData.Sections.InRange(s)) return Write(cell, QString());
  int64_t l = SectionTime(C.*record, s);
  // Times outside 1 to 3599999 become 0, which below means that there is no time to show.
  if (l < 1 || l > 3599999) l = 0;
  int64_t m = 0;
  const TCompetitorInfo* leader = DeltaLeader(cell.Shown, C);
  // Setting m to l marks the leader's own row: it then shows its full value, in angle brackets.
  if (leader && leader->RegNr == C.RegNr) {
    m = l;
  } else if (leader) {
    const TSectionTimes* theirs = SectionOf(leader->*record, s);
    // With 25300 against the leader's 25000, m is 300. A leader without a time gives 0, not a
    // difference against nothing.
    if (theirs) m = theirs->SectionTime < 1 ? 0 : l - theirs->SectionTime;
  }
  const TSectionData& section = cell.Shown.TrackData.Sections[s];
  QString text;
  if (l > 0) {
    if (!IsTrap(section)) {
      text = Time(m, S);
    } else if (m == l) {
      text = Speed(section.Length, static_cast<double>(l), S);
    } else {
      // The car's speed through the trap less the leader's.
      const double L = section.Length;
      // Since m is l less the leader's time, l - m is the leader's time again; it cannot be 0
      // because m == l was handled above. With a length of 0.05 and 900 against 1000 this is 200 -
      // 180 = 20 mph.
      const double diff =
          (L / l - L / static_cast<double>(l - m)) * 3600000.0 * TimeScaleOf(S) * (S.Metric ? kKmPerMile : 1.0);
      text = FormatResultNumber(diff, std::clamp(CurrentSettings().ResultsDigits, 0, 3));
    }
  }
  if (m == l) text = u'<' + text + u'>';
  const TSectionTimes* session = SectionOf(cell.Shown.SessionBestLap, s);
  // Without the l > 0 test a missing time would pass as a session best. The stars go on after the
  // brackets and so stand outside them.
  if (l > 0 && session && session->SectionTime >= l) text = QStringLiteral("**") + text;
  Write(cell, text);
}

// Scales the time to seconds first: a length of 0.5 in 10 seconds gives 0.5 * 3600 / 10 = 180 mph.
// The time must be above 0, which both calls in ResultColumn_SecSpd make sure of.
double SectionSpeedOf(Session& shown, const TSectionData& section, int64_t time) {
  const double seconds = static_cast<double>(time) / 1000.0 / TimeScaleOf(shown.DisplaySessionInfo);
  return section.Length * 3600.0 / seconds * (shown.LiveSessionInfo.Metric ? kKmPerMile : 1.0);
}

// The picture is drawn for the cell's width and height at the time of the call, so it fits until
// the column or row is resized.
QImage CellPicture(const ResultCell& cell, bool gauge) {
  const QSize size(cell.Grid.ColWidth(cell.ACol), cell.Grid.RowHeight(cell.ARow));
  const TCompetitorInfo& C = cell.Competitor;
  if (gauge) return HybridGaugeCell(size, HybridLevelOf(C), HybridPlusOf(C), HybridStarOf(C), cell.Options.GridColor);
  return FireBottleCell(size, FireBottleLevelOf(C), FireBottleArmedOf(C), cell.Options.GridColor,
                        cell.Options.GridFont);
}

}  // namespace

void ResultColumn_TopSpeed(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  Write(cell, FormatResultNumber(BestTrapSpeed(cell.Shown, C, C.BestSections, false, cell.Session), 3, 6));
}

// The last completed lap is the record at index Laps. Unlike TopSpeed, which formats a 0, this
// leaves the cell empty when no trap qualifies.
void ResultColumn_LastTrap(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const TLapTimes* last = LapOf(C, C.Laps);
  const double best = last ? BestTrapSpeed(cell.Shown, C, *last, true, cell.Session) : 0.0;
  Write(cell, best > 0 ? FormatResultNumber(best, 3, 6) : QString());
}

// Shows the section from the car's telemetry, with question marks round the name while the last
// line reported is not the section's start line.
void ResultColumn_Sec(const ResultCell& cell) {
  const TTelemetryData& position = cell.Competitor.Telemetry;
  const int32_t s = position.SectionIndex;
  if (!cell.Shown.TrackData.Sections.InRange(s)) return Write(cell, QStringLiteral("N/A"));
  const TSectionData& section = cell.Shown.TrackData.Sections[s];
  // Past the section's start without its line crossed: the car's place is a guess.
  if (position.LineName != section.StartLine) return Write(cell, u'?' + section.Name + u'?');
  Write(cell, section.Name);
}

void ResultColumn_Line(const ResultCell& cell) { Write(cell, cell.Competitor.Telemetry.LineName); }

void ResultColumn_SecSpd(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const int32_t s = C.Telemetry.SectionIndex;
  if (!cell.Shown.TrackData.Sections.InRange(s)) return Write(cell, QStringLiteral("N/A"));
  const TSectionData& section = cell.Shown.TrackData.Sections[s];
  const int64_t average = SectionTime(C.AverageSections, s);
  if (average > 0) return Write(cell, FormatResultNumber(SectionSpeedOf(cell.Shown, section, average), 3, 12));
  const int64_t reference = SectionTime(cell.Shown.DefaultLap, s);
  if (reference > 0)
    return Write(cell, u'~' + FormatResultNumber(SectionSpeedOf(cell.Shown, section, reference), 3, 12));
  Write(cell, QStringLiteral("N/A"));
}

void ResultColumn_Hybrid(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  QString text;
  if (HybridPlusOf(C)) text += u'+';
  if (HybridStarOf(C)) text += u'*';
  Write(cell, text + Fixed(HybridLevelOf(C), 0));
}

// The gauge is set as a bitmap in the grid cell, where ResultColumn_Hybrid writes the same level
// as text.
void ResultColumn_HybridG(const ResultCell& cell) {
  SetResultBitmapCell(cell.ACol, cell.ARow, CellPicture(cell, true), &cell.Grid);
}

void ResultColumn_FireBottle(const ResultCell& cell) {
  SetResultBitmapCell(cell.ACol, cell.ARow, CellPicture(cell, false), &cell.Grid);
}

void ResultColumn_LapN(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  // A lap number above Laps is not completed, so it counts as having no time even if LapTimes
  // already holds a record for it.
  const TLapTimes* lap = cell.N <= C.Laps ? LapOf(C, cell.N) : nullptr;
  const int64_t v = lap ? lap->LapTime : 0;
  if (cell.Options.ShowAsSpeed && v > 0)
    return Write(cell, Speed(cell.Session.TrackLength, static_cast<double>(v), cell.Session));
  Write(cell, Time(v, cell.Session));
}

void ResultColumn_LRankN(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const TLapTimes* lap = cell.N <= C.Laps ? LapOf(C, cell.N) : nullptr;
  Write(cell, lap && lap->Rank > 0 ? QString::number(lap->Rank) : QString());
}

// Finds the newest time for one section, looking first at the lap in progress and then at the last
// completed lap.
void ResultColumn_SectionN(const ResultCell& cell) {
  const TCompetitorInfo& C = cell.Competitor;
  const int32_t s = cell.N;
  if (!cell.Shown.TrackData.Sections.InRange(s)) return Write(cell, QString());
  // The lap in progress once it has the section, else the last completed lap.
  const TSectionTimes* t = nullptr;
  if (const TLapTimes* current = LapOf(C, C.CurrentLap)) {
    const TSectionTimes* inProgress = SectionOf(*current, s);
    // A time of at least 1 means that the section has been timed in this lap; until then the
    // previous value stays in view.
    if (inProgress && inProgress->SectionTime >= 1) t = inProgress;
  }
  if (!t) {
    const TLapTimes* last = LapOf(C, C.Laps);
    const TSectionTimes* completed = last ? SectionOf(*last, s) : nullptr;
    if (completed && completed->SectionTime >= 1) t = completed;
  }
  if (!t) return Write(cell, QString());
  const int64_t f = t->SectionTime;
  Write(cell, BestMark(cell.Shown, C, s, f, StatusLetter(t)) +
                  SectionValue(cell.Shown.TrackData.Sections[s], f, cell.Session));
}

// The four columns differ by the record read, BestLap or BestSections, and by whether the value or
// the difference to the leader is shown.
void ResultColumn_BL(const ResultCell& cell) { BestCell(cell, &TCompetitorInfo::BestLap); }
void ResultColumn_BS(const ResultCell& cell) { BestCell(cell, &TCompetitorInfo::BestSections); }
void ResultColumn_BLD(const ResultCell& cell) { BestDeltaCell(cell, &TCompetitorInfo::BestLap); }
void ResultColumn_BSD(const ResultCell& cell) { BestDeltaCell(cell, &TCompetitorInfo::BestSections); }
