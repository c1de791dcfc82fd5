/*
 * Picks the two laps a comparison map sets against each other, paints each chosen track section in
 * a colour for the gain or loss, and labels it with the difference. A chooser returns a pair of
 * laps with its caption, CompareLapSectionTimes turns the pair into a per-section comparison, and
 * the ranks in that comparison select the colours. The summary map takes the same path with a list
 * of laps and puts a small table under each label. Stretches are painted before labels so that the
 * boxes lie on top. Drawing also writes back: the caption and the label list go into the window's
 * state, and first label places go into the session's track data.
 */
#include "trackmap/core/AnalysisMaps.h"

#include <algorithm>
#include <cmath>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/SectionTimes.h"
#include "model/TrackLayout.h"
#include "platform/Numbers.h"
#include "trackmap/core/MapLookups.h"
#include "trackmap/core/MapRenderer.h"
#include "trackmap/core/MapState.h"
#include "model/DebugLog.h"

// Fill colours shared by the comparison maps and the summary. R1, R2 and R3 stand for ranks 1 to 3
// of a section with a positive time in the comparison, R for other ranks there, and G for a
// section without such a loss. They are plain globals, so a changed value shows at the next
// drawing.
TColor DeltaR1Color = 0x0000FF;
TColor DeltaR2Color = 0x0045FF;
TColor DeltaR3Color = 0x00A5FF;
TColor DeltaRColor = 0xCBC0FF;
TColor DeltaGColor = 0x008000;

// Repeats the initial values above by hand; a new default has to be entered in both places, or a
// reset brings back the old one.
void ResetDeltaColors() {
  DeltaR1Color = 0x0000FF;
  DeltaR2Color = 0x0045FF;
  DeltaR3Color = 0x00A5FF;
  DeltaRColor = 0xCBC0FF;
  DeltaGColor = 0x008000;
}

namespace {

constexpr double kKmPerMile = 1.609344;

// Units per millisecond of the stored times: a stored time divided by 1000 and by this gives
// seconds. Speeds therefore multiply by it, as the time is in their denominator.
int32_t Scale(const Session& session) { return TimeScaleOf(session.DisplaySessionInfo); }
int32_t TimeDecimals(const Session& session) { return std::max(0, session.DisplaySessionInfo.TimeDigits); }
// The clamp lets callers pass a digits setting straight through: a negative one prints no decimals
// instead of reaching QString::number.
QString Fixed(double value, int32_t decimals) { return QString::number(value, 'f', std::clamp(decimals, 0, 15)); }

// Competitor index of order entry `entry` (counted from 1); -1 when there is none or it names no car.
int32_t OrderEntry(const Session& session, const TArrayOfScoreboard& order, int32_t entry) {
  // The second check matters as well as the first: an entry can exist and still carry an index
  // outside the display table, and callers use the result to index that table directly.
  if (!order.InRange(entry)) return -1;
  const int32_t index = order[entry].CompetitorIndex;
  return session.DisplayCompetitors.InRange(index) ? index : -1;
}
// Slot 0 of an order is not an entry, so an array of length 3 has two; the max keeps an empty
// array at 0 instead of -1.
int32_t Entries(const TArrayOfScoreboard& order) { return std::max(0, order.Length() - 1); }

// Guards the index into ClassLeaders; a car whose class number lies outside that table is treated
// as having no class leader.
bool ClassValid(const Session& session, const TCompetitorInfo& car) {
  return car.ClassNr >= 0 && car.ClassNr < session.ClassLeaders.Length();
}

// The first car of the team car's class from entry 1 on, or -1.
int32_t FirstOfTeamClass(const Session& session, const TArrayOfScoreboard& order) {
  // Matches by class name, not by class number, and skips entries that name no car.
  for (int32_t e = 1; e < order.Length(); ++e) {
    const int32_t k = OrderEntry(session, order, e);
    if (k >= 0 && session.DisplayCompetitors[k].ClassName == session.TeamCarInfo.ClassName) return k;
  }
  return -1;
}

// The reference of the best splits and best rolling lap maps: the leader, or the second car when
// the team car leads.
int32_t LeaderOrSecond(const Session& session) {
  // A single entry gives no reference, and the rolling lap map then reports its data as not
  // available.
  if (Entries(session.DisplayOrder) < 2) return -1;
  const int32_t entry = session.TeamCarInfo.Rank == 1 && Entries(session.DisplayOrder) > 2 ? 2 : 1;
  return OrderEntry(session, session.DisplayOrder, entry);
}

// A missing section reads as 0, the same as one without a time, so a caller's test for a positive
// value covers both cases and protects its divisions.
int32_t SectionTime(const TLapTimes& lap, int32_t i) {
  return lap.SectionTimes.InRange(i) ? lap.SectionTimes[i].SectionTime : 0;
}

// At most two decimals, fewer when the report setting asks for fewer.
QString Percent(double value) { return Fixed(value, std::min(CurrentSettings().ReportDigits, 2)); }

double SpeedFactor(const Session& session) { return session.DisplaySessionInfo.Metric ? kKmPerMile : 1.0; }

// A lap a team map can compare: a positive time and section times, one per track section when
// everySection is set.
bool LapUsable(const Session& session, const TLapTimes& lap, bool everySection) {
  if (lap.LapTime <= 0) return false;
  // The laps are compared index by index, so a lap with a different number of sections than the
  // track would pair up unrelated sections. The exact match rules that out where every section is
  // needed.
  return everySection ? lap.SectionTimes.Length() == session.TrackData.Sections.Length()
                      : lap.SectionTimes.Length() >= 1;
}

// The team car has no lap to show: the default map, and a caption that says so.
AnalysisPair DataNotAvailable(const TrackMapState& window, const QString& shortTitle, const QString& prefix) {
  // Leaves Valid false and sets Unavailable, which makes DrawPair paint the default track. A pair
  // with neither flag set is a different result: it draws nothing.
  Session& session = window.BoundSession();
  AnalysisPair pair;
  pair.Unavailable = true;
  pair.Caption =
      window.Docked ? shortTitle : prefix + session.TeamCarInfo.RegNr + QStringLiteral(" data not available.");
  return pair;
}

// Starts by closing the bracket the caller opened before the first value, with the unit in front
// of it when speeds are shown. A caption thus reads "... (150.2mph) vs. Car #7 (...".
QString VsText(const TrackMapState& window, const QString& middle) {
  Session& session = window.BoundSession();
  if (!window.Options.ShowSpeed) return QStringLiteral(") vs. ") + middle;
  return (session.DisplaySessionInfo.Metric ? QStringLiteral("Kph) vs. ") : QStringLiteral("mph) vs. ")) + middle;
}

}  // namespace

// "P1" and "X" mean the first car of the rank order only when leaderForOptimal is set; otherwise,
// or with an empty rank order, they are looked up like any car number. The result is -1 for blank
// text, and callers still check the range of what the lookup returns.
int32_t CompareCarIndex(const Session& session, const QString& car, bool leaderForOptimal) {
  if (leaderForOptimal && (car == u"P1" || car == u"X") && Entries(session.RankOrder) >= 1)
    return OrderEntry(session, session.RankOrder, 1);
  if (car.trimmed().isEmpty()) return -1;
  // The lookup takes a mutable session, hence the cast on this const path.
  return GetCompetitorIndex(const_cast<Session&>(session), car, -1, false);
}

// Resolves a car text and a lap code to one lap. On false, lap keeps what it held. True only means
// that the lap exists: its time may still be zero, since no time is checked here.
bool ChooseCompareLap(const Session& session, const QString& car, const QString& code, TLapTimes& lap) {
  if (code.isEmpty()) return false;
  const int32_t k = CompareCarIndex(session, car, true);
  // The index must fit the live table too, not just the display table the lap is read from.
  if (!session.DisplayCompetitors.InRange(k) || k >= session.LiveCompetitors.Length()) return false;
  const TCompetitorInfo& c = session.DisplayCompetitors[k];
  if (code == u"BL") {
    lap = c.BestLap;
  } else if (code == u"OPT") {
    // Car "X" with this code means the session's best lap; with the other codes "X" reads the laps
    // of the rank leader that CompareCarIndex returned.
    lap = car == u"X" ? session.SessionBestLap : c.BestSections;
  } else if (code == u"RL") {
    lap = c.BestLineLap;
  } else if (code == u"CL") {
    // Lap numbers index LapTimes directly and slot 0 is refused, so a car at lap 0 has no lap to
    // offer. With 13 slots, laps 1 to 12 can be chosen.
    if (!(c.CurrentLap > 0 && c.CurrentLap < c.LapTimes.Length())) return false;
    lap = c.LapTimes[c.CurrentLap];
  } else if (code == u"LL") {
    if (!(c.Laps > 0 && c.Laps < c.LapTimes.Length())) return false;
    lap = c.LapTimes[c.Laps];
  } else {
    bool ok = false;
    // Other codes are taken as a lap number: "7" selects LapTimes[7], while "0", text that is no
    // number and a lap past the last slot are refused.
    const int32_t n = code.toInt(&ok);
    if (!ok || n < 1 || n > c.LapTimes.High()) return false;
    lap = c.LapTimes[n];
  }
  return true;
}

// With a scale of 1 and two time digits, a stored 83456 becomes "83.46"; minutes are not split
// off.
QString CaptionLapTime(const Session& session, const TLapTimes& lap) {
  return Fixed(static_cast<double>(lap.LapTime) / 1000.0 / Scale(session), TimeDecimals(session));
}

// The track length is in miles, so miles over milliseconds times 3600000 gives miles per hour. At
// a scale of 1, 2.5 miles in 60000 is 150, or 241.4 when metric. A lap without a time or a track
// without a length gives "-", which also avoids dividing by zero.
QString CaptionLapSpeed(const Session& session, const TLapTimes& lap) {
  if (lap.LapTime <= 0 || session.TrackData.TrackLength <= 0.0) return QStringLiteral("-");
  return Fixed(session.TrackData.TrackLength / static_cast<double>(lap.LapTime) * 3600000.0 * Scale(session) *
                   SpeedFactor(session),
               TimeDecimals(session));
}

// Compares the same kind of lap of two named cars, the kind following the window's display type.
// The window is not const because a car that cannot be found switches the two-car mode off.
AnalysisPair ChooseTwoCarsPair(TrackMapState& window) {
  Session& session = window.BoundSession();
  AnalysisPair pair;
  const int32_t k1 = CompareCarIndex(session, window.CompareCar1, false);
  const int32_t k2 = CompareCarIndex(session, window.CompareCar2, false);
  const bool ok1 = session.DisplayCompetitors.InRange(k1);
  const bool ok2 = session.DisplayCompetitors.InRange(k2);
  if (!ok1 || !ok2) {
    // Message is optional and is tested before use. The two car checks are independent, so both
    // texts can appear for one attempt.
    if (window.Message) {
      if (!ok1)
        window.Message(QStringLiteral("Car #1:") + window.CompareCar1 + QStringLiteral(" not valid for comparison"));
      if (!ok2)
        window.Message(QStringLiteral("Car #2:") + window.CompareCar2 + QStringLiteral(" not valid for comparison"));
    }
    // With the mode off, the next drawing goes back to the team car's pair and the message does
    // not repeat. This drawing still shows the default track, and the empty caption leaves the
    // window's caption as it was.
    window.Options.Compare2Cars = false;
    pair.Unavailable = true;
    return pair;
  }
  const TCompetitorInfo& a = session.DisplayCompetitors[k1];
  const TCompetitorInfo& b = session.DisplayCompetitors[k2];
  const QString type = window.DisplayType();
  QString title;
  if (type == mnu::DisplayTypeVsBestSplits) {
    pair.First = a.BestSections;
    pair.Second = b.BestSections;
    title = QStringLiteral("Best Splits: Car #");
  } else if (type == mnu::DisplayTypeVsBestRollingLap) {
    pair.First = a.BestLineLap;
    pair.Second = b.BestLineLap;
    title = QStringLiteral("Best Rolling Lap: Car #");
  } else {
    // The fallback for each display type other than the two above. The tow filter changes just the
    // title here; BestLap is read as it stands.
    pair.First = a.BestLap;
    pair.Second = b.BestLap;
    title = CurrentSettings().MainOptions.TowFilter ? QStringLiteral("Best Non-Tow LapTimes: Car #")
                                                    : QStringLiteral("Best LapTimes: Car #");
  }
  pair.Valid = true;
  pair.Reference = k2;
  pair.Caption = title + window.CompareCar1 + QStringLiteral(" (") + CaptionLapTime(session, pair.First) +
                 QStringLiteral(") vs. Car #") + window.CompareCar2 + QStringLiteral(" (") +
                 CaptionLapTime(session, pair.Second) + QStringLiteral(")");
  return pair;
}

// Sets the team car's best lap against a reference car. A race looks in the best lap order and
// other sessions in the display order; when neither yields a car, the session's best lap takes its
// place and Reference keeps its default.
AnalysisPair ChooseBestLapPair(const TrackMapState& window) {
  Session& session = window.BoundSession();
  if (!LapUsable(session, session.TeamCarInfo.BestLap, false))
    return DataNotAvailable(window, QStringLiteral("Best LapTimes"), QStringLiteral("Best LapTimes: Car #"));
  AnalysisPair pair;
  pair.Valid = true;
  pair.First = session.TeamCarInfo.BestLap;
  const bool race = session.DisplaySessionInfo.RunType == u"R";
  // Restricting to the class needs both the setting and a valid class number of the team car;
  // failing either, the overall order is used.
  const bool byClass = CurrentSettings().MainOptions.ExcludeOtherClasses && ClassValid(session, session.TeamCarInfo);
  int32_t r = -1;
  // Separates "the race branch has chosen" from "a car was found". If the class search there ends
  // with -1, decided stops the display order from being tried, and the session's best lap is used
  // instead.
  bool decided = false;
  if (race && Entries(session.BestLapOrder) >= 2 && OrderEntry(session, session.BestLapOrder, 1) >= 0) {
    decided = true;
    if (byClass)
      r = FirstOfTeamClass(session, session.BestLapOrder);
    else if (session.TeamCarInfo.OverallRank == 1 && Entries(session.BestLapOrder) > 2 &&
             OrderEntry(session, session.BestLapOrder, 2) >= 0)
      r = OrderEntry(session, session.BestLapOrder, 2);
    else
      r = OrderEntry(session, session.BestLapOrder, 1);
  }
  // Also reached in a race whose best lap order is too short or starts with no valid car. In that
  // case the step to the second car is left out, because it requires a session that is not a race.
  if (!decided && Entries(session.DisplayOrder) > 2 && OrderEntry(session, session.DisplayOrder, 1) >= 0) {
    if (byClass)
      r = FirstOfTeamClass(session, session.DisplayOrder);
    else if (session.TeamCarInfo.Rank == 1 && !race && OrderEntry(session, session.DisplayOrder, 2) >= 0)
      r = OrderEntry(session, session.DisplayOrder, 2);
    else
      r = OrderEntry(session, session.DisplayOrder, 1);
  }
  const bool speed = window.Options.ShowSpeed;
  // One formatter for both laps, so the two values in the caption share unit and decimals.
  const auto value = [speed, &session](const TLapTimes& lap) {
    return speed ? CaptionLapSpeed(session, lap) : CaptionLapTime(session, lap);
  };
  const QString title = speed ? QStringLiteral("Best Lap Speeds: Car #") : QStringLiteral("Best LapTimes: Car #");
  if (r >= 0) {
    pair.Second = session.DisplayCompetitors[r].BestLap;
    pair.Reference = r;
    pair.Caption = title + session.TeamCarInfo.RegNr + QStringLiteral(" (") + value(pair.First) +
                   VsText(window, QStringLiteral("Car #")) + session.DisplayCompetitors[r].RegNr +
                   QStringLiteral(" (") + value(pair.Second) +
                   (speed ? (session.DisplaySessionInfo.Metric ? QStringLiteral("Kph)") : QStringLiteral("mph)"))
                          : QStringLiteral(")"));
  } else {
    pair.Second = session.SessionBestLap;
    pair.Caption = title + session.TeamCarInfo.RegNr + QStringLiteral(" (") + value(pair.First) +
                   VsText(window, speed ? QStringLiteral("Optimal Lap Speed (") : QStringLiteral("Optimal Lap (")) +
                   value(pair.Second) +
                   (speed ? (session.DisplaySessionInfo.Metric ? QStringLiteral("Kph)") : QStringLiteral("mph)"))
                          : QStringLiteral(")"));
  }
  if (window.Docked) pair.Caption = r >= 0 ? QStringLiteral("Best LapTimes") : QStringLiteral("Best Lap Speeds");
  return pair;
}

// Sets the team car's best sections against, in this order, the leader when VsP1 is on, the best
// sections of its class, or the session's. Each choice is tried only if the one before does not
// apply.
AnalysisPair ChooseBestSplitsPair(const TrackMapState& window) {
  Session& session = window.BoundSession();
  if (!LapUsable(session, session.TeamCarInfo.BestSections, true))
    return DataNotAvailable(window, QStringLiteral("Best Splits"), QStringLiteral("Best Splits: Car #"));
  AnalysisPair pair;
  pair.First = session.TeamCarInfo.BestSections;
  // The leader's optimal lap, or the second car's when the team car leads.
  int32_t r = -1;
  const int32_t leader = OrderEntry(session, session.DisplayOrder, 1);
  // A length of 2 means one entry, as slot 0 does not count. If the leader lacks a time record for
  // each section, r stays -1 and the choice moves on to an optimal lap.
  if (session.DisplayOrder.Length() >= 2 && leader >= 0 &&
      LapUsable(session, session.DisplayCompetitors[leader].BestSections, true)) {
    r = leader;
    // The team car is recognised by its number, not by its rank. More than two slots means a
    // second entry exists to step to; r can still become -1 if that entry names no car.
    if (session.DisplayCompetitors[leader].RegNr == session.TeamCarInfo.RegNr && session.DisplayOrder.Length() > 2)
      r = OrderEntry(session, session.DisplayOrder, 2);
  }
  const QString head = QStringLiteral("Best Splits: Car #") + session.TeamCarInfo.RegNr + QStringLiteral(" (") +
                       CaptionLapTime(session, pair.First);
  // An optimal lap is put together from several cars, so Reference is left at its default: there
  // is no single car to point at.
  const auto againstOptimal = [&](const TLapTimes& optimal) {
    pair.Valid = true;
    pair.Second = optimal;
    pair.Caption =
        head + QStringLiteral(") vs. Optimal Lap (") + CaptionLapTime(session, optimal) + QStringLiteral(")");
  };
  if (r >= 0 && window.Options.VsP1) {
    pair.Valid = true;
    pair.Second = session.DisplayCompetitors[r].BestSections;
    pair.Reference = r;
    pair.Caption = head + QStringLiteral(") vs. P1 - #") + session.DisplayCompetitors[r].RegNr + QStringLiteral(" (") +
                   CaptionLapTime(session, pair.Second) + QStringLiteral(")");
  } else if (CurrentSettings().MainOptions.ExcludeOtherClasses && !session.TeamCarInfo.RegNr.isEmpty() &&
             ClassValid(session, session.TeamCarInfo) &&
             session.ClassLeaders[session.TeamCarInfo.ClassNr].BestLap.LapTime > 0) {
    againstOptimal(session.ClassLeaders[session.TeamCarInfo.ClassNr].BestLap);  // the class's best sections
  } else if (LapUsable(session, session.SessionBestLap, true)) {
    againstOptimal(session.SessionBestLap);
  } else {
    // Neither Valid nor Unavailable is set, so DrawPair returns without painting or touching the
    // caption.
    return pair;
  }
  if (window.Docked) pair.Caption = QStringLiteral("Best Splits");
  return pair;
}

// Both laps need one record per track section here, unlike the best lap map, which accepts a lap
// with at least one. If either lap fails this, the result is the "not available" pair, not an
// optimal lap.
AnalysisPair ChooseBestRollingLapPair(const TrackMapState& window) {
  Session& session = window.BoundSession();
  const QString shortTitle = QStringLiteral("Best Rolling Lap");
  const QString prefix = QStringLiteral("Best Rolling Lap: Car #");
  if (!LapUsable(session, session.TeamCarInfo.BestLineLap, true)) return DataNotAvailable(window, shortTitle, prefix);
  AnalysisPair pair;
  const int32_t r = LeaderOrSecond(session);
  if (r < 0 || r >= session.LiveCompetitors.Length() ||
      !LapUsable(session, session.DisplayCompetitors[r].BestLineLap, true))
    return DataNotAvailable(window, shortTitle, prefix);
  pair.Valid = true;
  pair.First = session.TeamCarInfo.BestLineLap;
  pair.Second = session.DisplayCompetitors[r].BestLineLap;
  pair.Reference = r;
  pair.Caption = QStringLiteral("Best Rolling Lap: Car #") + session.TeamCarInfo.RegNr + QStringLiteral(" (") +
                 CaptionLapTime(session, pair.First) + QStringLiteral(") vs. P1 - Car #") +
                 session.DisplayCompetitors[r].RegNr + QStringLiteral(" (") + CaptionLapTime(session, pair.Second) +
                 QStringLiteral(")");
  if (window.Docked) pair.Caption = shortTitle;
  return pair;
}

// Prefers the ranked comparison and falls back to the bare times of the two laps. In the fallback,
// 21500 against 21000 gives DeltaRColor and the reverse gives DeltaGColor.
TColor SectionDeltaColor(const TrackMapState& window, const TLapTimes& first, const TLapTimes& second,
                         const TLapTimes& comparison, int32_t i) {
  Session& session = window.BoundSession();
  const int32_t a = SectionTime(first, i);
  const int32_t b = SectionTime(second, i);
  // Ranks are used only from a comparison with one record per track section; otherwise index i
  // could belong to some other section.
  if (comparison.SectionTimes.Length() == session.TrackData.Sections.Length() && comparison.SectionTimes.InRange(i)) {
    const TSectionTimes& d = comparison.SectionTimes[i];
    if (d.SectionTime > 0) {
      switch (d.Rank) {
        case 1: return DeltaR1Color;
        case 2: return DeltaR2Color;
        case 3: return DeltaR3Color;
        default: return DeltaRColor;
      }
    }
    // No loss in the comparison counts as a gain only if both laps have a time here. A section one
    // of them never timed keeps the plain track colour.
    return a > 0 && b > 0 ? DeltaGColor : window.TrackColor;
  }
  if (first.SectionTimes.InRange(i) && second.SectionTimes.InRange(i) && b > 0)
    return a > b ? DeltaRColor : DeltaGColor;
  return window.TrackColor;
}

// Builds the label's texts: name, rank and percentage in the first line, the difference in the
// second. The signs run opposite ways: a slower first lap gives a positive time but a negative
// percentage. With 21000 against 20000 and a scale of 1, that is 1 second and -5%.
SectionLabelLines AnalysisLabelLines(const TrackMapState& window, const TLapTimes& first, const TLapTimes& second,
                                     const TLapTimes& comparison, int32_t i) {
  Session& session = window.BoundSession();
  SectionLabelLines lines;
  const TSectionData& section = session.TrackData.Sections.at(i);
  lines.Name = SectionLabelText(section, section.Name);
  lines.Line1 = lines.Name;
  if (first.SectionTimes.InRange(i) && first.SectionTimes[i].Rank > 0)
    lines.Line1 += QStringLiteral(" [") + QString::number(first.SectionTimes[i].Rank) + QStringLiteral("]");
  // Held as double so that the reciprocals and quotients below are not cut to whole numbers.
  const double a = SectionTime(first, i);
  const double b = SectionTime(second, i);
  if (a > 0 && b > 0) {
    if (window.Options.ShowSpeed)
      lines.Line2 = Fixed(section.Length * (1.0 / a - 1.0 / b) * 3600000.0 * Scale(session) * SpeedFactor(session),
                          std::min(CurrentSettings().ReportDigits, 3));
    else
      lines.Line2 =
          Fixed((a - b) / 1000.0 / Scale(session), std::min(CurrentSettings().ReportDigits, TimeDecimals(session)));
    if (!window.Options.HidePercent) {
      lines.Line1 += QStringLiteral(" ") + Percent((a - b) / b * -100.0) + QStringLiteral("%");
      // The part this section has in the whole lap's difference, with the sign turned as for the
      // percentage above: 300 out of 1200 reads -25%. It is left out when the total is not
      // positive, which also excludes a division by zero.
      if (comparison.LapTime > 0)
        lines.Line2 += QStringLiteral("/") +
                       Percent(SectionTime(comparison, i) / static_cast<double>(comparison.LapTime) * -100.0) +
                       QStringLiteral("%");
    }
  }
  return lines;
}

namespace {

// Whole metres along the lap. End is smaller than Begin when the section runs across the start
// line, so its length is not simply End - Begin.
struct SectionSpan {
  int64_t Begin = 0;
  int64_t End = 0;
};

// A section's begin and end metre, the begin wrapped onto the lap.
SectionSpan WrappedSpan(const Session& session, const TSectionData& section) {
  // Positions are in metres and lengths in miles. On a lap of 4000 m, a section of 300 m ending at
  // 100 begins at -200, which wraps to 3800. An end of 0 is read as the end of the lap, so such a
  // section gives 3700 to 4000 and does not wrap.
  const int64_t lap = Trunc(kMetresPerMile * session.TrackData.TrackLength);
  int64_t e = Trunc(section.EndPosition);
  if (e == 0) e = lap;
  int64_t b = Trunc(static_cast<double>(e) - kMetresPerMile * section.Length);
  if (b < 0) b += lap;
  return SectionSpan{b, e};
}

// Changes the canvas's brush and pen and the context's Path, and restores none of them; a caller
// that draws afterwards sets its own.
void PaintStretch(MapCanvasContext& context, const SectionSpan& span, TColor colour) {
  Session& session = context.Window.BoundSession();
  context.Canvas.SetBrush(colour);
  context.Canvas.SetPen(colour, context.TrackPen);
  // Has to be computed just as in WrappedSpan, so that a span wrapped there is split at the same
  // metre here.
  const int64_t lap = Trunc(kMetresPerMile * session.TrackData.TrackLength);
  for (const LapStretch& piece : SectionStretches(span.Begin, span.End, lap)) {
    context.Path =
        StretchPath(context.Window.Geometry.TrackScreenPoints, piece.Begin, piece.End, context.Window.SmoothFactor);
    DrawPolyBezierPath(context);
  }
}

// Names of two or more characters starting with a capital P are left out, such as "P1"; a lone "P"
// or an empty name is kept.
bool IsListedTrap(const QString& name) { return name.size() < 2 || !name.startsWith(u'P'); }

// Keeps a point inside the picture, two pixels short of the far edges. The inner max holds the
// upper bound at 0 or more for a tiny picture, since std::clamp needs its bounds in order.
TPoint Clamped(TPoint p, const MapCanvasContext& context) {
  return TPoint{std::clamp(p.X, 0, std::max(0, context.Width + context.Left - 2)),
                std::clamp(p.Y, 0, std::max(0, context.Height + context.Top - 2))};
}

// Label j of the window for a section: created once, then reused; its place is the section's
// stored one or, the first time, the computed one, which is stored back.
SectionLabel& PlaceLabel(MapCanvasContext& context, size_t j, int32_t section, const QString& caption, TPoint computed,
                         TColor colour, TColor fontColour) {
  // The returned reference is good only until the next call, which may grow the list and move its
  // elements. Position is kept without the context's Left and Top, and the drawing code adds them
  // again.
  Session& session = context.Window.BoundSession();
  TrackMapState& window = context.Window;
  if (window.SectionLabels.size() <= j) window.SectionLabels.resize(j + 1);
  SectionLabel& label = window.SectionLabels[j];
  label.Section = section;
  label.Caption = caption;
  label.Color = colour;
  label.FontColor = fontColour;
  label.Visible = true;
  TSectionData& s = session.TrackData.Sections.at(section);
  // Either coordinate at exactly 0 counts as "not placed yet", so the place is computed again. A
  // speed trap's label reads and writes the same two fields as its section.
  if (s.X != 0 && s.Y != 0) {
    label.Position = window.Geometry.MapPointToScreen(TPoint{s.X, s.Y});
  } else {
    label.Position = TPoint{computed.X - context.Left, computed.Y - context.Top};
    // Stored in map coordinates, not in pixels, so later drawings can convert it back through the
    // geometry as it is then.
    const TPoint stored = window.Geometry.ScreenToMapPoint(label.Position);
    s.X = stored.X;
    s.Y = stored.Y;
  }
  return label;
}

// Writes with the font colour the caller has set on the canvas. The box and the leader line are
// clamped to the picture but the text is not, so text near the edge may run out of its box.
void DrawLabelBox(MapCanvasContext& context, const SectionLabel& label, TPoint anchor, bool leader,
                  const QString& line1, const QString& line2, TColor box) {
  MapCanvas& canvas = context.Canvas;
  const TPoint corner{label.Position.X + context.Left, label.Position.Y + context.Top};
  try {
    if (leader) {
      canvas.SetPen(context.Window.LabelColor, context.LabelPen);
      canvas.Polyline(
          {Clamped(corner, context), Clamped(TPoint{anchor.X + context.Left, anchor.Y + context.Top}, context)});
    }
    const QSize size1 = canvas.TextExtent(line1);
    const QSize size2 = canvas.TextExtent(line2);
    const TPoint from = Clamped(corner, context);
    // Two text lines high even if line2 is empty; the summary map paints its first table row over
    // that spare line.
    const TPoint to =
        Clamped(TPoint{corner.X + std::max(size1.width(), size2.width()), corner.Y + 2 * size1.height()}, context);
    canvas.SetBrush(box);
    canvas.FillRect(from.X, from.Y, to.X, to.Y);
    canvas.TextOut(corner.X, corner.Y, line1);
    if (!line2.isEmpty()) canvas.TextOut(corner.X, corner.Y + size1.height(), line2);
  } catch (const Exception&) {
    // A label that cannot be drawn is left out; the next one follows.
    LogCaughtFault(QStringLiteral("drawing a section label on the analysis map"));
  }
}

// Handles the three results a chooser can give: unavailable paints the default track, neither flag
// leaves the map alone, and valid compares and paints. An empty caption never overwrites the
// window's.
void DrawPair(MapCanvasContext& context, AnalysisPair& pair) {
  if (pair.Unavailable) {
    DrawDefaultTrack(context);
    if (!pair.Caption.isEmpty()) context.Window.Caption = pair.Caption;
    return;
  }
  if (!pair.Valid) return;
  TLapTimes comparison;
  CompareLapSectionTimes(context.Window.BoundSession(), pair.First, pair.Second,
                         CurrentSettings().MainOptions.SectionRankByPercent, comparison);
  DrawAnalysisSections(context, pair.First, pair.Second, comparison);
  if (!pair.Caption.isEmpty()) context.Window.Caption = pair.Caption;
}

}  // namespace

// Runs in three passes: section stretches, then traps over them, then the labels. The selection
// filter is the same in the first and last pass, so a section hidden by its type gets neither
// paint nor label.
void DrawAnalysisSections(MapCanvasContext& context, const TLapTimes& first, const TLapTimes& second,
                          const TLapTimes& comparison) {
  Session& session = context.Window.BoundSession();
  TrackMapState& window = context.Window;
  MapCanvas& canvas = context.Canvas;
  const std::vector<TPoint>& p = window.Geometry.TrackScreenPoints;
  // Without an outline there is nothing to index, and the helper below relies on at least one
  // point. The label list then stays as it was.
  if (p.empty()) return;
  // The outline holds a point per metre, so a metre is used as the index; the clamp covers a track
  // length and an outline that differ slightly.
  const auto point = [&p](int64_t m) { return p[size_t(std::clamp<int64_t>(m, 0, int64_t(p.size()) - 1))]; };

  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    TSectionData& s = session.TrackData.Sections[i];
    if (!window.SectionSelected(s.SectionType)) continue;
    context.Section = i;
    if (Trunc(s.EndPosition) < 0) {
      // Distances not known yet: take them from the end line for the next drawing.
      const int32_t line = GetTimeLineIndex(session, s.EndLine, false);
      // The section is left unpainted in this pass, but its label further down already uses the
      // new distances. If the end line is not found, the same lookup runs again at the next
      // drawing.
      if (line >= 0) {
        s.EndPosition = session.TrackData.TimeLines[line].Position;
        s.StartPosition = s.EndPosition - kMetresPerMile * s.Length;
      }
      continue;
    }
    PaintStretch(context, WrappedSpan(session, s), SectionDeltaColor(window, first, second, comparison, i));
  }
  const bool traps = !window.Options.HideSpeedTraps;
  if (traps) {
    for (int32_t t = 0; t < session.TrackData.SpeedTraps.Length(); ++t) {
      if (!IsListedTrap(session.TrackData.SpeedTraps[t].Name)) continue;
      const int32_t r = MapSectionNamed(session, session.TrackData.SpeedTraps[t].Name);
      if (!session.TrackData.Sections.InRange(r)) continue;
      TColor colour = window.TrackColor;
      // A trap shows just loss or no loss, without the rank shades of the sections. Lacking a
      // comparison entry, it falls back to the two laps' times and the fixed red and green.
      if (r < comparison.SectionTimes.Length())
        colour = comparison.SectionTimes[r].SectionTime > 0 ? DeltaRColor : DeltaGColor;
      else if (first.SectionTimes.InRange(r) && second.SectionTimes.InRange(r) && SectionTime(second, r) > 0)
        colour = SectionTime(first, r) > SectionTime(second, r) ? clRed : clGreen;
      PaintStretch(context, WrappedSpan(session, session.TrackData.Sections[r]), colour);
    }
  }

  // Numbers the labels through sections and then traps. The fixed order gives each its old slot
  // again as long as the selection is unchanged.
  size_t j = 0;
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    const TSectionData& s = session.TrackData.Sections[i];
    if (!window.SectionSelected(s.SectionType)) continue;
    // With a full comparison, a section without a loss gets the gain colour even if a lap has no
    // time there, while its stretch was painted in the plain track colour.
    const bool gained = !(comparison.SectionTimes.InRange(i) && comparison.SectionTimes[i].SectionTime > 0) &&
                        comparison.SectionTimes.Length() == session.TrackData.Sections.Length();
    const TColor colour = gained ? DeltaGColor : SectionDeltaColor(window, first, second, comparison, i);
    canvas.SetBrush(colour);
    canvas.SetFontColor(ContrastColor(colour, window.Font.Color));
    const SectionLabelLines lines = AnalysisLabelLines(window, first, second, comparison, i);
    SectionSpan span = WrappedSpan(session, s);
    // A span across the start line is reduced to its begin, because the midpoint of 3800 and 100
    // would lie on the far side of the track. The anchor is then 3800; an ordinary span of 1000 to
    // 1400 is anchored at 1200.
    if (span.End < span.Begin) span.End = span.Begin;
    const TPoint anchor = point(span.Begin + (span.End - span.Begin) / 2);
    const QSize nameSize = canvas.TextExtent(lines.Name);
    // Centres the name over the anchor with its lower edge on it. Left and Top are added here
    // because PlaceLabel subtracts them.
    const TPoint computed{anchor.X - nameSize.width() / 2 + context.Left, anchor.Y - nameSize.height() + context.Top};
    const SectionLabel& label = PlaceLabel(context, j++, i, lines.Name, computed, colour, canvas.FontColor());
    // The leader line is drawn only for an end position of at least one metre, so a section whose
    // end is stored as 0 has none.
    DrawLabelBox(context, label, anchor, Trunc(s.EndPosition) > 0, lines.Line1, lines.Line2, colour);
  }
  if (traps) {
    for (int32_t t = 0; t < session.TrackData.SpeedTraps.Length(); ++t) {
      const QString name = session.TrackData.SpeedTraps[t].Name;
      if (!IsListedTrap(name)) continue;
      const int32_t r = MapSectionNamed(session, name);
      if (!session.TrackData.Sections.InRange(r)) continue;
      const TSectionData& s = session.TrackData.Sections[r];
      canvas.SetBrush(clPurple);
      canvas.SetFontColor(clWhite);
      SectionSpan span = WrappedSpan(session, s);
      if (span.End < span.Begin) span.End = span.Begin;
      const TPoint anchor = point(span.Begin + (span.End - span.Begin) / 2);
      const QString text = SectionLabelText(s, name);
      const QSize nameSize = canvas.TextExtent(text);
      const TPoint computed{anchor.X - nameSize.width() / 2 + context.Left, anchor.Y - nameSize.height() + context.Top};
      const SectionLabel& label = PlaceLabel(context, j++, r, text, computed, clPurple, clWhite);
      QString line2;
      const double a = SectionTime(first, r);
      const double b = SectionTime(second, r);
      if (a > 0 && b > 0) {
        // A trap's second line is a speed difference whether or not ShowSpeed is on, in the same
        // formula and sign as the section labels.
        line2 = Fixed(s.Length * (1.0 / a - 1.0 / b) * 3600000.0 * Scale(session) * SpeedFactor(session),
                      std::min(CurrentSettings().ReportDigits, TimeDecimals(session)));
        if (!window.Options.HidePercent)
          line2 += QStringLiteral("/") + Percent((a - b) / b * -100.0) + QStringLiteral("%");
      }
      DrawLabelBox(context, label, anchor, false, text, line2, clPurple);
    }
  }
  // Drops labels left from an earlier drawing that had more sections or traps; the slots below j
  // have just been rewritten.
  if (window.SectionLabels.size() > j) window.SectionLabels.resize(j);
}

// Compares two freely chosen laps, each given by a car text and a lap code that are resolved anew
// at each drawing.
void DrawCompareTwoLapsMap(MapCanvasContext& context) {
  Session& session = context.Window.BoundSession();
  TrackMapState& window = context.Window;
  TLapTimes first;
  TLapTimes second;
  // The laps are read into locals first, so the window's own pair is replaced only when both sides
  // resolve; half a result never reaches it.
  const bool valid = ChooseCompareLap(session, window.CompareCar1, window.CompareLap1Code, first) &&
                     ChooseCompareLap(session, window.CompareCar2, window.CompareLap2Code, second);
  if (valid) {
    window.CompareLap1 = first;
    window.CompareLap2 = second;
    TLapTimes comparison;
    CompareLapSectionTimes(session, window.CompareLap1, window.CompareLap2,
                           CurrentSettings().MainOptions.SectionRankByPercent, comparison);
    DrawAnalysisSections(context, window.CompareLap1, window.CompareLap2, comparison);
  } else {
    DrawDefaultTrack(context);
  }
  if (window.Docked) {
    window.Caption = QStringLiteral("Compare Map");
    return;
  }
  window.Caption = QStringLiteral("Compare 2 Laps: Car #") + window.CompareCar1 + QStringLiteral(" Lap ") +
                   QString::number(window.CompareLap1.Lap) + QStringLiteral(" (") +
                   CaptionLapTime(session, window.CompareLap1) + QStringLiteral(") vs. Car #") + window.CompareCar2 +
                   QStringLiteral(" Lap ") + QString::number(window.CompareLap2.Lap) + QStringLiteral(" (") +
                   CaptionLapTime(session, window.CompareLap2) + QStringLiteral(")");
}

// In the two-car mode the kind of lap comes from the window's display type, not from this
// function, so the two have to agree.
void DrawBestLapMap(MapCanvasContext& context) {
  AnalysisPair pair =
      context.Window.Options.Compare2Cars ? ChooseTwoCarsPair(context.Window) : ChooseBestLapPair(context.Window);
  // ChooseTwoCarsPair builds the long caption even for a docked window, so it is shortened here.
  // The team car's chooser does this itself.
  if (pair.Valid && context.Window.Docked && context.Window.Options.Compare2Cars)
    pair.Caption = CurrentSettings().MainOptions.TowFilter ? QStringLiteral("Best Non-Tow Laptime")
                                                           : QStringLiteral("Best LapTimes");
  DrawPair(context, pair);
}

// Same path as the best lap map, with the best sections in place of the best laps.
void DrawBestSplitsMap(MapCanvasContext& context) {
  AnalysisPair pair =
      context.Window.Options.Compare2Cars ? ChooseTwoCarsPair(context.Window) : ChooseBestSplitsPair(context.Window);
  if (pair.Valid && context.Window.Docked && context.Window.Options.Compare2Cars)
    pair.Caption = QStringLiteral("Best Splits");
  DrawPair(context, pair);
}

// Same path again for the rolling laps, which run from timing line to timing line as held in
// BestLineLap.
void DrawBestRollingLapMap(MapCanvasContext& context) {
  AnalysisPair pair = context.Window.Options.Compare2Cars ? ChooseTwoCarsPair(context.Window)
                                                          : ChooseBestRollingLapPair(context.Window);
  if (pair.Valid && context.Window.Docked && context.Window.Options.Compare2Cars)
    pair.Caption = QStringLiteral("Best Rolling Lap");
  DrawPair(context, pair);
}

// ---- Summary map ----

namespace {

// The same shades as SectionDeltaColor uses; a rank of 0 or above 3 gets the common loss colour.
TColor RankColor(int32_t rank) {
  switch (rank) {
    case 1: return DeltaR1Color;
    case 2: return DeltaR2Color;
    case 3: return DeltaR3Color;
    default: return DeltaRColor;
  }
}

bool OnePerSection(const Session& session, const TLapTimes& lap) {
  return lap.SectionTimes.Length() == session.TrackData.Sections.Length();
}

// The lap the summary takes from a car.
TLapTimes SummaryLapOf(const TrackMapState& window, const TCompetitorInfo& car) {
  // Works on a copy, so replacing Driver with the car's last name, which the table prints as the
  // row's name, does not touch the session.
  TLapTimes lap = window.Options.DisplayTypeVsBestSplits ? car.BestSections : car.BestLap;
  lap.Driver = car.LastName;
  return lap;
}

QString SpeedText(double value) { return Fixed(value, std::min(CurrentSettings().ReportDigits, 3)); }

}  // namespace

// Builds the list whose positions carry meaning for the functions below: the optimal lap at 0, P1
// at 1, then the team cars in the order of the setting. If P1 cannot be found, the first team car
// moves up to 1. Without a session best lap the result is not valid and the default track is
// drawn.
SummaryLaps ChooseSummaryLaps(const TrackMapState& window) {
  Session& session = window.BoundSession();
  SummaryLaps summary;
  if (session.SessionBestLap.LapTime <= 0) return summary;
  summary.Valid = true;
  const bool splits = window.Options.DisplayTypeVsBestSplits;
  TLapTimes optimal = session.SessionBestLap;
  optimal.Driver = QStringLiteral("Optimal");
  summary.Laps.push_back(optimal);
  summary.Caption = QStringLiteral("Summary");
  if (Entries(session.DisplayOrder) >= 1) {
    // In a race P1 is the fastest car of the session, not the leader.
    const bool race = session.DisplaySessionInfo.RunType == u"R" && Entries(session.BestLapOrder) >= 1;
    const int32_t p1 =
        race ? OrderEntry(session, session.BestLapOrder, 1) : OrderEntry(session, session.DisplayOrder, 1);
    if (p1 >= 0) {
      summary.Laps.push_back(SummaryLapOf(window, session.DisplayCompetitors[p1]));
      summary.Caption = splits ? QStringLiteral("Summary vs Best Splits") : QStringLiteral("Summary vs Best Lap");
    }
  }
  if (!CurrentSettings().MainOptions.TeamCars.isEmpty()) {
    for (const QString& number : CurrentSettings().MainOptions.TeamCars.split(u',')) {
      // Blank parts are skipped, so "12,,7" yields two cars, and a number that matches no car is
      // passed over. A team car that is also P1 appears in both roles.
      if (number.trimmed().isEmpty()) continue;
      const int32_t k = GetCompetitorIndex(session, number, -1, false);
      if (session.DisplayCompetitors.InRange(k))
        summary.Laps.push_back(SummaryLapOf(window, session.DisplayCompetitors[k]));
    }
  }
  std::vector<TLapTimes>& laps = summary.Laps;
  // The map's colours follow the first team car, measured against the optimal lap for splits and
  // against P1 otherwise. With just two laps the second one is measured against the optimal lap,
  // and the caption is changed to match.
  if (laps.size() >= 3) {
    CompareLapSectionTimes(session, laps[2], splits ? laps[0] : laps[1], false, summary.Result);
  } else if (laps.size() == 2) {
    CompareLapSectionTimes(session, laps[1], laps[0], false, summary.Result);
    summary.Caption = QStringLiteral("Summary vs Best Splits");
  }
  if (summary.Result.LapTime <= 0 && laps.size() >= 2)
    CompareLapSectionTimes(session, laps[0], laps[1], false, summary.Result);
  return summary;
}

// Uses the ranks of the summary's result if it has one record per section, else compares the first
// two laps directly. If neither has data for the section, it keeps the track colour.
TColor SummarySectionColor(const TrackMapState& window, const SummaryLaps& summary, int32_t i) {
  Session& session = window.BoundSession();
  const TLapTimes& r = summary.Result;
  if (OnePerSection(session, r) && r.SectionTimes.InRange(i)) {
    const TSectionTimes& d = r.SectionTimes[i];
    // Section times are whole numbers, so below 1 means zero or negative: no loss.
    return d.SectionTime < 1 ? DeltaGColor : RankColor(d.Rank);
  }
  if (summary.Laps.size() >= 2) {
    const TLapTimes& a = summary.Laps[0];
    const TLapTimes& b = summary.Laps[1];
    if (a.SectionTimes.InRange(i) && b.SectionTimes.InRange(i) && SectionTime(b, i) >= 1)
      return SectionTime(b, i) < SectionTime(a, i) ? DeltaRColor : DeltaGColor;
  }
  return window.TrackColor;
}

// Builds one row per lap for a section or trap. The optimal lap shows its own value, P1 shows its
// own unless splits are compared, and the others show a difference.
std::vector<SummaryRow> SummaryTableRows(const TrackMapState& window, const SummaryLaps& summary, int32_t i,
                                         bool trap) {
  Session& session = window.BoundSession();
  std::vector<SummaryRow> rows;
  const std::vector<TLapTimes>& laps = summary.Laps;
  if (laps.empty()) return rows;
  const bool splits = window.Options.DisplayTypeVsBestSplits;
  const bool vsBestLap = window.Options.DisplayTypeVsBestLap;
  const TSectionData* section = session.TrackData.Sections.InRange(i) ? &session.TrackData.Sections[i] : nullptr;
  const double length = section ? section->Length : 0.0;
  const double perHour = 3600000.0 * Scale(session) * SpeedFactor(session);
  const auto time = [&session](double ms) { return Fixed(ms / 1000.0 / Scale(session), TimeDecimals(session)); };
  const int32_t optimalTime = SectionTime(laps[0], i);
  for (size_t r = 0; r < laps.size(); ++r) {
    const TLapTimes& lap = laps[r];
    const int32_t own = SectionTime(lap, i);
    SummaryRow row;
    row.Name = lap.Driver;
    if (r == 0) {
      row.Box = window.LeaderColor;
      if (lap.Driver == u"Optimal" && lap.SectionTimes.InRange(i)) {
        // In the optimal lap the Section field is looked up as a car number, to name the holder of
        // that section's best time. If no car matches, the row keeps the name "Optimal".
        const int32_t holder = GetCompetitorIndex(session, lap.SectionTimes[i].Section, -1, false);
        if (session.DisplayCompetitors.InRange(holder)) row.Name = session.DisplayCompetitors[holder].LastName;
      }
      if (trap)
        row.Time = own >= 1 ? SpeedText(length * perHour / own) : QString();
      else
        row.Time = time(own);
      rows.push_back(row);
      continue;
    }
    // The reference is P1 when comparing with the best lap and the optimal lap otherwise. In the
    // first case P1's own row is compared with itself, which is why its time column shows the
    // lap's own time.
    TLapTimes a = lap, b = vsBestLap && laps.size() > 1 ? laps[1] : laps[0], comparison;
    CompareLapSectionTimes(session, a, b, false, comparison);
    if (OnePerSection(session, comparison) && comparison.SectionTimes.InRange(i))
      row.Box = comparison.SectionTimes[i].SectionTime < 1 ? DeltaGColor : RankColor(comparison.SectionTimes[i].Rank);
    else if (own >= 1)
      row.Box = own < optimalTime ? DeltaRColor : DeltaGColor;
    else
      row.Box = window.TrackColor;
    if (!trap && lap.SectionTimes.InRange(i)) row.Rank = QString::number(lap.SectionTimes[i].Rank);
    const bool ownTime = r == 1 && !splits;
    // Trap differences are taken against the optimal time, whichever reference the row's colour
    // uses. For 0.1 miles in 2000 against 1900 at a scale of 1, that is 180 - 189.47 = -9.47 mph.
    // A missing time leaves the column empty.
    if (trap) {
      if (own >= 1)
        row.Time = ownTime            ? SpeedText(length * perHour / own)
                   : optimalTime >= 1 ? SpeedText((1.0 / own - 1.0 / optimalTime) * perHour * length)
                                      : QString();
    } else {
      row.Time = time(ownTime ? own : SectionTime(comparison, i));
    }
    rows.push_back(row);
  }
  return rows;
}

void DrawSummaryMap(MapCanvasContext& context) {
  Session& session = context.Window.BoundSession();
  TrackMapState& window = context.Window;
  const SummaryLaps summary = ChooseSummaryLaps(window);
  if (!summary.Valid) {
    DrawDefaultTrack(context);
    return;
  }
  window.Caption = summary.Caption;
  // Written into the window, so the width stays at 5 for later drawings too.
  if (window.TrackWidth == 0) window.TrackWidth = 5;
  MapCanvas& canvas = context.Canvas;
  const std::vector<TPoint>& p = window.Geometry.TrackScreenPoints;
  if (p.empty()) return;
  const auto point = [&p](int64_t m) { return p[size_t(std::clamp<int64_t>(m, 0, int64_t(p.size()) - 1))]; };
  const bool traps = !window.Options.HideSpeedTraps;

  // Section and trap colours.
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    const TSectionData& s = session.TrackData.Sections[i];
    // Sections with unknown distances are just skipped; unlike DrawAnalysisSections, this map does
    // not fill them in from the end line.
    if (!window.SectionSelected(s.SectionType) || Trunc(s.EndPosition) < 0) continue;
    PaintStretch(context, WrappedSpan(session, s), SummarySectionColor(window, summary, i));
  }
  // Remembers the traps that passed the checks, so that their labels can be drawn after the
  // section labels without matching the names again.
  std::vector<int32_t> trapSections;
  if (traps) {
    for (int32_t t = 0; t < session.TrackData.SpeedTraps.Length(); ++t) {
      if (!IsListedTrap(session.TrackData.SpeedTraps[t].Name)) continue;
      const int32_t r = MapSectionNamed(session, session.TrackData.SpeedTraps[t].Name);
      if (!session.TrackData.Sections.InRange(r)) continue;
      trapSections.push_back(r);
      TColor colour = window.TrackColor;
      const TLapTimes& res = summary.Result;
      if (res.SectionTimes.InRange(r)) {
        colour = res.SectionTimes[r].SectionTime < 1 ? DeltaGColor : DeltaRColor;
      } else if (summary.Laps.size() >= 2 && SectionTime(summary.Laps[1], r) >= 1 &&
                 summary.Laps[0].SectionTimes.InRange(r)) {
        colour = SectionTime(summary.Laps[1], r) < SectionTime(summary.Laps[0], r) ? clRed : clGreen;
      }
      PaintStretch(context, WrappedSpan(session, session.TrackData.Sections[r]), colour);
    }
  }

  // Labels, restyled every pass, each with its table of rows underneath.
  const QSize rank = canvas.TextExtent(QStringLiteral("XXX"));
  // Rank and time columns take their widths from sample texts, so they are equal in each table;
  // only the name column follows its content.
  const int32_t timeWidth = canvas.TextExtent(QStringLiteral("XXX.XXXX")).width();
  const int32_t rowHeight = canvas.TextExtent(QStringLiteral("Xg")).height();
  size_t j = 0;
  // Draws one label with its table. It advances the shared j, so the order of the calls below
  // decides which slot a label reuses.
  const auto labelled = [&](int32_t i, bool trap) {
    const TSectionData& s = session.TrackData.Sections[i];
    const TColor colour = trap ? clPurple : SummarySectionColor(window, summary, i);
    const TColor fontColour = trap ? clWhite : ContrastColor(colour, window.Font.Color);
    canvas.SetBrush(colour);
    canvas.SetFontColor(fontColour);
    const QString name = SectionLabelText(s, s.Name);
    SectionSpan span = WrappedSpan(session, s);
    if (span.End < span.Begin) span.End = span.Begin;
    const TPoint anchor = point(span.Begin + (span.End - span.Begin) / 2);
    const QSize nameSize = canvas.TextExtent(name);
    const TPoint computed{anchor.X - nameSize.width() / 2 + context.Left, anchor.Y - nameSize.height() + context.Top};
    const SectionLabel& label = PlaceLabel(context, j++, i, name, computed, colour, fontColour);
    DrawLabelBox(context, label, anchor, !trap, name, QString(), colour);
    const std::vector<SummaryRow> rows = SummaryTableRows(window, summary, i, trap);
    int32_t nameWidth = 0;
    for (const SummaryRow& row : rows) nameWidth = std::max(nameWidth, canvas.TextExtent(row.Name).width());
    const int32_t left = label.Position.X + context.Left;
    for (size_t r = 0; r < rows.size(); ++r) {
      const SummaryRow& row = rows[r];
      // The first row starts one name height below the label's top, on the spare second line of
      // the box; the rows therefore have to be painted after DrawLabelBox.
      const int32_t top = label.Position.Y + context.Top + static_cast<int32_t>(r + 1) * nameSize.height();
      // Guarded row by row, so one failure costs a single row and not the rest of the table.
      try {
        const TPoint from = Clamped(TPoint{left, top}, context);
        // Rank and time are right-aligned within their columns, the time ending at this right edge
        // before clamping.
        const TPoint to = Clamped(TPoint{left + nameWidth + rank.width() + timeWidth, top + rowHeight}, context);
        canvas.SetBrush(row.Box);
        canvas.FillRect(from.X, from.Y, to.X, to.Y);
        canvas.SetFontColor(ContrastColor(row.Box, window.Font.Color));
        canvas.TextOut(left, top, row.Name);
        if (!row.Rank.isEmpty())
          canvas.TextOut(left + nameWidth + rank.width() - canvas.TextExtent(row.Rank).width(), top, row.Rank);
        if (!row.Time.isEmpty())
          canvas.TextOut(left + nameWidth + rank.width() + timeWidth - canvas.TextExtent(row.Time).width(), top,
                         row.Time);
      } catch (const Exception&) {
        // A row that cannot be drawn is skipped.
        LogCaughtFault(QStringLiteral("drawing a row of the summary map"));
      }
    }
  };
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i)
    if (window.SectionSelected(session.TrackData.Sections[i].SectionType)) labelled(i, false);
  // A trap whose section has no length is coloured above but gets no label, as no speed can be
  // worked out for it.
  for (int32_t r : trapSections)
    if (session.TrackData.Sections[r].Length > 0) labelled(r, true);
  if (window.SectionLabels.size() > j) window.SectionLabels.resize(j);
}
