/*
 * Computes the texts and row heights of a grid whose columns shadow the live sections grid.
 * LayoutFastestSplitsGrid has to come first: it copies titles and widths, and updateFastestSplits
 * finds its target columns by them. That fill picks an optimal and a best-lap reference, packs a
 * section's numbers into a FastestSplitValues and hands them to WriteFastestSplitColumn, which
 * renders times or speeds; lap columns take the same path or are written directly.
 * setMinimumSectionTime works the other way, changing session records from a clicked cell and
 * telling the window through callbacks.
 */
#include "grids/cells/FastestSplits.h"

#include <QFontMetrics>
#include <cmath>

#include "grids/cells/LiveSectionRows.h"
#include "grids/cells/ResultCells.h"
#include "model/BestLaps.h"
#include "model/DerivedOrders.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/SectionTimes.h"
#include "model/UnsetValues.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

namespace {
// The title row 0 and the data rows 1 to 7; the writers below use fixed row numbers and grow a
// shorter table to this count first.
constexpr int kRows = 8;

int Scale(Session& session) { return TimeScaleOf(session.LiveSessionInfo); }
// Stored times are milliseconds multiplied by the session's time scale, so the "no time" limit
// scales too: at scale 1 it is 3599999, one unit short of an hour.
double NoTime(Session& session) { return 3600000.0 * Scale(session) - 1; }
// The range is half open: 0 (nothing recorded) and the limit itself both count as no time, and the
// column writer leaves such cells blank.
bool Valid(Session& session, double v) { return v >= 1 && v < NoTime(session); }

// The setting has two meanings by size: below 5 it is a ratio, so 1.07 gives "107%"; from 5 up it
// is a number of seconds and the title is a plain word. Zero or less keeps the given title. The
// Gap column in updateFastestSplits splits at the same 5.
QString PaceThresholdTitle(const QString& title) {
  if (CurrentSettings().PaceThreshold > 0 && CurrentSettings().PaceThreshold < 5)
    return FormatGeneral(CurrentSettings().PaceThreshold * 100, 15, DecimalSeparator()) + u'%';
  if (CurrentSettings().PaceThreshold >= 5) return QStringLiteral("Threshold");
  return title;
}

// Null for a class number outside the table. EntryTime and Entry accept a null record, so the
// result can be passed straight on to them.
const TLapTimes* ClassBestLap(Session& session, int32_t classNr) {
  return session.ClassLeaders.InRange(classNr) ? &session.ClassLeaders[classNr].BestLap : nullptr;
}

// A missing record or section comes back as 0, which Valid rejects, so the gap ends as a blank
// cell and not as a bad index.
int32_t EntryTime(const TLapTimes* record, int s) {
  return record && record->SectionTimes.InRange(s) ? record->SectionTimes[s].SectionTime : 0;
}
const TSectionTimes* Entry(const TLapTimes* record, int s) {
  return record && record->SectionTimes.InRange(s) ? &record->SectionTimes[s] : nullptr;
}

// The share is rounded to a whole percent: rank 3 with 12.4 gives "3 (12%)".
QString LossText(int32_t rank, double share) {
  return QString::number(rank) + QStringLiteral(" (") + QString::number(static_cast<int64_t>(std::nearbyint(share))) +
         QStringLiteral("%)");
}
}  // namespace

void LayoutFastestSplitsGrid(Session& session, CellTable& fastest, const CellTable& live,
                             const LiveSectionsOptions& options) {
  fastest.ClearBelowTitles();
  if (fastest.RowCount() < kRows) fastest.SetRowCount(kRows);
  // Column indexes must match the live grid's one for one, because updateFastestSplits looks some
  // columns up in the live table and writes to the same index here. An empty live table still
  // leaves one column.
  fastest.SetColCount(std::max(live.ColCount(), 1));
  for (int c = 0; c < fastest.ColCount(); ++c) {
    const QString t = live.Cell(c, 0);
    QString title = t;
    // A hidden live column gets an empty title here, so a later search by its title in this grid
    // does not find it.
    if (live.ColWidth(c) <= 0) {
      title.clear();
    } else if (!(t.startsWith(QLatin1String("Lap")) || t.startsWith(QLatin1String("Time")) || t.startsWith(u'F') ||
                 t.startsWith(QLatin1String("Nr")))) {
      QString bare = t;
      const int star = bare.indexOf(u'*');
      if (star >= 0) bare.remove(star, 1);
      // With deltas alone on show, a difference column stands in for its section: "DS1" becomes
      // "S1" if the live grid also has an "S1" column, otherwise "S1*". The section lookup comes
      // first so that a section whose own name starts with D keeps its title.
      if (FindSection(session, bare) < 0 && t.startsWith(u'D') && options.OnlyDeltas) {
        const QString name = t.mid(1);
        title = live.ColumnByTitle(name) < 0 ? name + u'*' : name;
      }
    }
    if (title == u"\u00B1 P6")
      title = QStringLiteral("P6 Time");
    else if (title == u"\u00B1 P1")
      title = QStringLiteral("P1 Time");
    else if (title == u"Gap")
      title = PaceThresholdTitle(title);
    fastest.SetCell(c, 0, title);
    fastest.SetColWidth(c, live.ColWidth(c));
  }
  const int name = live.ColumnByTitle(QStringLiteral("Name"));
  if (name >= 0 && name < fastest.ColCount()) {
    const QString rank = options.ShowLoss ? QStringLiteral("Rank (% Loss)") : QStringLiteral("Rank");
    // The list starts at the title row, so its entries line up with the rows updateFastestSplits
    // fills: 1 to 3 for the optimal lap, 4 to 6 for the best lap. Row 7, the live row, is not in
    // it.
    const QStringList rows = {QStringLiteral("FASTEST"),
                              QStringLiteral("OPTIMAL LAP"),
                              session.TeamCarInfo.Driver,
                              rank,
                              QStringLiteral("BEST LAP"),
                              session.TeamCarInfo.Driver,
                              rank};
    fastest.SetCol(name, rows);
  }
  const int p = fastest.ColumnByTitle(QStringLiteral("P"));
  if (p >= 0)
    for (int row = 1; row <= 6; ++row) fastest.SetCell(p, row, row <= 3 ? QStringLiteral("SPL") : QStringLiteral("FL"));
}

void WriteFastestSplitColumn(Session& session, CellTable& g, int col, const FastestSplitValues& v, bool speed,
                             const QString& liveTitle, const LiveSectionsOptions& o) {
  if (col < 0 || col >= g.ColCount()) return;
  if (g.RowCount() < kRows) g.SetRowCount(kRows);
  // The length comes in miles; metric sessions turn it into kilometres, so the same formula yields
  // miles or kilometres per hour.
  const double miles = session.LiveSessionInfo.Metric ? v.x * 1.609344 : v.x;
  // Without a known length no speed can be worked out, so the column falls back to times.
  const bool speedForm = speed && miles > 0;
  // The time scale cancels out in the division: at scale 1, one mile in 36000 gives 1 / 36000 *
  // 3600000 = 100.
  const double perHour = 3600000.0 * Scale(session);
  const auto value = [&](double t) {
    return speedForm ? LiveSpeedText(miles / t * perHour) : LiveTimeText(session, t);
  };
  // The sign flips between the two forms. Over one mile at scale 1, 36000 against 40000 is 100 -
  // 90 = +10 as a speed but -4000 as a time, so a faster team car is positive in speed and
  // negative in time.
  const auto delta = [&](double t1, double t2) {
    return speedForm ? LiveSpeedText((1.0 / t1 - 1.0 / t2) * miles * perHour) : LiveTimeText(session, t1 - t2);
  };
  // When the separate difference columns are hidden, the team car's cell carries the difference
  // itself, and a tie leaves it blank. Otherwise it holds the car's own time or speed.
  const auto teamRow = [&](double own, double reference) {
    if (o.HideDeltas) return Valid(session, own) && own != reference ? delta(own, reference) : QString();
    return Valid(session, own) ? value(own) : QString();
  };
  g.SetCell(col, 1, Valid(session, v.a) ? value(v.a) : QString());
  g.SetCell(col, 2, teamRow(v.m, v.a));
  g.SetCell(col, 4, Valid(session, v.b) ? value(v.b) : QString());
  g.SetCell(col, 5, Valid(session, v.b) ? teamRow(v.l, v.b) : QString());
  QString live;
  // Whole-lap titles show the live value as it is. Other columns show it against the chosen
  // reference, where BestLap means the team car's own best lap (l) and not the reference car's. If
  // that reference has no valid time, the plain value is shown instead.
  if (Valid(session, v.c)) {
    static const QStringList plain = {"Time", "Proj.", "Proj.*", "FastTime", "LapSpeed", "FastSpeed"};
    if (plain.contains(liveTitle))
      live = value(v.c);
    else if (o.Reference == DeltaReference::P1Lap && Valid(session, v.b))
      live = delta(v.c, v.b);
    else if (o.Reference == DeltaReference::BestSplits && Valid(session, v.a))
      live = delta(v.c, v.a);
    else if (o.Reference == DeltaReference::BestLap && Valid(session, v.l))
      live = delta(v.c, v.l);
    else
      live = value(v.c);
  }
  g.SetCell(col, 7, live);
  QString rank;
  // Rank 0 means unranked and leaves the cell blank. The share is this column's part of the total
  // loss: a 30000, m 30300 and f -1500 give -300 / -1500, so rank 4 reads "4 (20%)". The test on f
  // prevents a division by zero.
  if (v.h != 0) {
    rank = QString::number(v.h);
    if (o.ShowLoss && v.f != 0 && v.m < NoTime(session)) rank = LossText(v.h, (v.a - v.m) / v.f * 100.0);
  }
  g.SetCell(col, 3, rank);
  rank.clear();
  if (v.g != 0) {
    rank = QString::number(v.g);
    // The rank stands alone when the team car equals the reference, has no time, or when
    // difference and total cancel out, which would read as -100%.
    if (o.ShowLoss && v.e != 0 && v.b - v.l != 0 && v.l != NoTime(session) && (v.b - v.l) + v.e != 0)
      rank = LossText(v.g, (v.b - v.l) / v.e * 100.0);
  }
  g.SetCell(col, 6, rank);
}

void updateFastestSplits(Session& session, CellTable& g, const CellTable& live, const LiveSectionsOptions& o) {
  // Has to precede the reading of BestLapOrder and RankOrder below, which supply the reference
  // car.
  EnsureDerivedOrders(session);
  if (g.RowCount() < kRows) g.SetRowCount(kRows);
  // 1. The team car as the live table has it now; the fill reads it and leaves the session's team car
  // as it is. A team car named in the settings before its car arrived has no record yet: the list
  // names it.
  const QString teamNumber =
      !session.TeamCarInfo.RegNr.isEmpty() ? session.TeamCarInfo.RegNr : CurrentSettings().MainOptions.TeamCar();
  const int32_t teamIndex = teamNumber.isEmpty() ? -1 : GetCompetitorIndex(session, teamNumber, -1, false);
  const bool hasTeam = session.LiveCompetitors.InRange(teamIndex);
  // Falls back to the session's own record so that the reference is bound even when the car is not
  // in the list; hasTeam, not this variable, tells whether its values may be shown.
  const TCompetitorInfo& team = hasTeam ? session.LiveCompetitors[teamIndex] : session.TeamCarInfo;
  const int32_t teamLaps = std::max(team.Laps, 0);
  const bool teamClassValid = hasTeam && session.ClassLeaders.InRange(team.ClassNr);

  // 2. The reference car.
  const TArrayOfScoreboard& order = session.LiveSessionInfo.RunType == u"R" ? session.BestLapOrder : session.RankOrder;
  // The leader is read from entry 1, hence the test for more than one entry. An index of -1, or a
  // class leader outside the list, ends as a null ref, which the code below must keep checking.
  int32_t refIndex = order.Length() > 1 ? order[1].CompetitorIndex : -1;
  if (CurrentSettings().MainOptions.ExcludeOtherClasses && teamClassValid)
    refIndex = session.ClassLeaders[team.ClassNr].LeaderIndex;
  const TCompetitorInfo* ref = session.LiveCompetitors.InRange(refIndex) ? &session.LiveCompetitors[refIndex] : nullptr;

  // 3. The optimal reference O and the best-lap reference B.
  const TLapTimes* O = &session.SessionBestLap;
  const TLapTimes* B = &session.SessionBestLap;
  // Without VsP1Optimal, O is the session's optimal lap, or the class's when other classes are
  // excluded, and B is the reference car's best lap. With it, both come from the reference car:
  // its best sections and its best lap. If there is no such car, the class record serves for both,
  // or else the session record set above.
  if (!o.VsP1Optimal) {
    if (CurrentSettings().MainOptions.ExcludeOtherClasses && teamClassValid &&
        session.LiveCompetitors.InRange(session.ClassLeaders[team.ClassNr].LeaderIndex)) {
      const TCompetitorInfo& leader = session.LiveCompetitors[session.ClassLeaders[team.ClassNr].LeaderIndex];
      // The class leader has an optimal lap but the class total is still 0, so the section bests
      // of the whole field are offered again before O is read from the class record.
      if (leader.BestSections.LapTime > 0 && session.ClassLeaders[team.ClassNr].BestLap.LapTime == 0)
        for (int32_t c = 0; c < session.LiveCompetitors.Length(); ++c)
          for (int32_t s = 0; s < session.TrackData.Sections.Length(); ++s)
            UpdateBestSectionTimes(session, session.LiveCompetitors[c], s);
      O = ClassBestLap(session, team.ClassNr);
    }
    B = ref ? &ref->BestLap : &session.SessionBestLap;
  } else if (ref) {
    O = &ref->BestSections;
    B = &ref->BestLap;
  } else if (CurrentSettings().MainOptions.ExcludeOtherClasses && teamClassValid) {
    O = B = ClassBestLap(session, team.ClassNr);
  }

  const auto liveTitleOf = [&g](int col) { return g.Cell(col, 0); };
  // 4. Section columns.
  for (int s = 0; s < session.TrackData.Sections.Length(); ++s) {
    const TSectionData& section = session.TrackData.Sections[s];
    const QString& name = section.Name;
    if (name.isEmpty() || !session.SessionBestLap.SectionTimes.InRange(s)) continue;
    bool speed = section.SectionType.contains(u'T', Qt::CaseInsensitive);
    int col = g.ColumnByTitle(name);
    // The starred title is the one the layout may have given the column; finding the section under
    // it also switches the column to speeds.
    if (col < 0) {
      col = g.ColumnByTitle(name + u'*');
      speed = true;
    }
    // Columns hidden by width are skipped, and the section named LAP is left out of this pass.
    if (col < 0 || g.ColWidth(col) <= 0 || name == u"LAP") continue;
    FastestSplitValues v;
    v.a = EntryTime(O, s);
    v.b = EntryTime(B, s);
    v.x = section.Length;
    if (hasTeam) {
      // The lap in progress is one past the completed count: after 12 laps the live split is read
      // from LapTimes[13]. The clamp on teamLaps keeps the index at 1 or more when the count is
      // negative.
      const int32_t lap = teamLaps + 1;
      if (team.LapTimes.InRange(lap) && team.LapTimes[lap].SectionTimes.InRange(s)) {
        const int32_t t = team.LapTimes[lap].SectionTimes[s].SectionTime;
        if (t > 0 && t < 3600000) v.c = t;
      }
      v.e = static_cast<double>(team.BestLapDelta.LapTime);
      // The loss total switches together with O, so that the percentage is measured against the
      // same reference as the difference above it.
      v.f = static_cast<double>(o.VsP1Optimal ? team.BestSectionsDelta.LapTime : team.BestSectionsGap.LapTime);
      // A missing record leaves rank and time at 0, which blanks rows 5 and 6 in the writer; the
      // next line does the same for rows 2 and 3.
      if (const TSectionTimes* e = Entry(&team.BestLap, s)) v.g = e->Rank, v.l = e->SectionTime;
      if (const TSectionTimes* e = Entry(&team.BestSections, s)) v.h = e->Rank, v.m = e->SectionTime;
    }
    WriteFastestSplitColumn(session, g, col, v, speed, liveTitleOf(col), o);
    // The difference column.
    if (o.HideDeltas || o.OnlyDeltas) continue;
    const int d = g.ColumnByTitle(u'D' + name);
    if (d < 0 || g.ColWidth(d) <= 0) continue;
    const TSectionTimes* best = Entry(O, s);
    // Against one car's sections the lap number is enough ("L12"). Otherwise the best may come
    // from different cars, so the entry's Section text goes in front: "7" and lap 12 give "#7 -
    // L12".
    if (o.VsP1Optimal)
      g.SetCell(d, 1, best ? u'L' + QString::number(best->Lap) : QString());
    else
      g.SetCell(d, 1, best ? u'#' + best->Section + QStringLiteral(" - L") + QString::number(best->Lap) : QString());
    // Before its first completed lap the team car's difference cells are written as empty text,
    // which also clears what an earlier fill left there.
    const bool teamLapped = hasTeam && team.Laps > 0;
    const double miles = session.LiveSessionInfo.Metric ? section.Length * 1.609344 : section.Length;
    // Follows the sign rule of the column writer: in speeds, faster is positive; in times,
    // negative. A zero or negative time on either side gives a blank and so keeps the divisions
    // defined.
    const auto diff = [&](double own, double reference) -> QString {
      if (own <= 0 || reference <= 0) return QString();
      if (speed && miles > 0) return LiveSpeedText((1.0 / own - 1.0 / reference) * miles * 3600000.0 * Scale(session));
      return LiveTimeText(session, own - reference);
    };
    const TSectionTimes* own = Entry(&team.BestSections, s);
    const TSectionTimes* ownBestLap = Entry(&team.BestLap, s);
    g.SetCell(d, 2, teamLapped && own ? diff(own->SectionTime, EntryTime(O, s)) : QString());
    g.SetCell(d, 3, teamLapped && own && own->SectionTime > 0 ? u'L' + QString::number(own->Lap) : QString());
    g.SetCell(d, 5, teamLapped && ownBestLap ? diff(ownBestLap->SectionTime, EntryTime(B, s)) : QString());
    g.SetCell(d, 4, QString());
    g.SetCell(d, 6, QString());
  }

  // 5. Lap columns.
  const auto column = [&](const char* title, bool inLive, int lowest = 1) {
    const int c = (inLive ? live : g).ColumnByTitle(QString::fromUtf8(title));
    return c >= lowest && c < g.ColCount() ? c : -1;
  };
  const auto setRows = [&g](int c, std::initializer_list<std::pair<int, QString>> cells) {
    if (c < 0) return;
    for (const auto& [row, text] : cells) g.SetCell(c, row, text);
  };
  const QString teamCarNumber = hasTeam ? team.RegNr : QString();
  if (const int c = column("P", false, 0); c >= 0)
    setRows(c, {{1, "SPL"},
                {2, "SPL"},
                {3, "SPL"},
                {4, "FL"},
                {5, "FL"},
                {6, "FL"},
                {7, hasTeam && IsSetPosition(team.Rank) ? QString::number(team.Rank) : QString()}});
  // The whole-lap inputs shared by the next three loops, which copy them and set the live value c
  // for their own column.
  FastestSplitValues lap;
  lap.a = O ? static_cast<double>(O->LapTime) : 0;
  lap.b = B ? static_cast<double>(B->LapTime) : 0;
  lap.x = session.LiveSessionInfo.TrackLength;
  if (hasTeam) {
    lap.e = static_cast<double>(team.BestLapDelta.LapTime);
    lap.f = static_cast<double>(team.BestSectionsDelta.LapTime);
    lap.g = team.BestLapDelta.Rank;
    lap.h = team.BestSections.Rank;
    lap.l = static_cast<double>(team.BestLap.LapTime);
    lap.m = static_cast<double>(team.BestSections.LapTime);
  }
  for (const char* title : {"Time", "LapSpeed"}) {
    FastestSplitValues v = lap;
    v.c = hasTeam ? static_cast<double>(team.LapTime) : 0;
    if (const int c = column(title, false); c >= 0)
      WriteFastestSplitColumn(session, g, c, v, title[0] == 'L', g.Cell(c, 0), o);
  }
  for (const char* title : {"FastTime", "FastSpeed"}) {
    FastestSplitValues v = lap;
    v.c = hasTeam ? static_cast<double>(team.FastTime) : 0;
    // Ranks of 0 leave rows 3 and 6 blank in these columns.
    v.g = v.h = 0;
    if (const int c = column(title, false); c >= 0)
      WriteFastestSplitColumn(session, g, c, v, title[4] == 'S', g.Cell(c, 0), o);
  }
  for (const char* title : {"Proj.", "Proj.*"}) {
    FastestSplitValues v = lap;
    v.c = hasTeam ? static_cast<double>(team.PredictedLapTime) : 0;
    v.e = v.f = 0;
    v.g = v.h = 0;
    if (const int c = column(title, true); c >= 0)
      WriteFastestSplitColumn(session, g, c, v, QString::fromUtf8(title).endsWith(u'*'), QString::fromUtf8(title), o);
  }
  if (const int c = column("P+", false); c >= 0) {
    for (int row = 1; row <= 6; ++row) g.SetCell(c, row, QString());
    g.SetCell(c, 7, hasTeam && team.LivePosition > 0 ? QString::number(team.LivePosition) : QString());
  }
  if (const int c = column("Nr", false); c >= 0)
    setRows(c, {{1, o.VsP1Optimal && ref ? ref->RegNr : QString()},
                {2, teamCarNumber},
                {3, QString()},
                {4, ref ? ref->RegNr : QString()},
                {5, teamCarNumber},
                {6, QString()},
                {7, teamCarNumber}});
  if (const int c = column("Name", true); c >= 0) {
    if (hasTeam) {
      // A slash marks a last name field that holds more than one name. Row 2 then shows first and
      // last name together, and row 5 the driver who set the best lap; an empty last name takes
      // the same path.
      const QString last = team.LastName.trimmed();
      if (!last.isEmpty() && !last.contains(u'/')) {
        g.SetCell(c, 2, last);
        g.SetCell(c, 5, last);
      } else {
        g.SetCell(c, 2, (team.FirstName + u' ' + team.LastName).trimmed());
        g.SetCell(c, 5, team.BestLap.Driver);
      }
      g.SetCell(c, 7, last);
    }
    if (ref) {
      // The reference car is named in row 1 only when its own sections are the optimal lap; a
      // session or class optimum may combine several cars.
      g.SetCell(c, 1, o.VsP1Optimal ? ref->LastName : QStringLiteral("OPTIMAL LAP"));
      g.SetCell(c, 4, ref->BestLap.Driver);
    } else {
      g.SetCell(c, 1, QStringLiteral("OPTIMAL LAP"));
      g.SetCell(c, 4, QStringLiteral("BEST LAP"));
    }
  }
  const auto lapText = [](bool known, int32_t lap) {
    return known && IsSetLap(lap) ? QString::number(lap) : QString();
  };
  if (const int c = column("Lap", false); c >= 0)
    setRows(c, {{1, QString()},
                {2, QString()},
                {3, QString()},
                {6, QString()},
                {4, lapText(ref, ref ? ref->FastLap : 0)},
                {5, lapText(hasTeam, team.FastLap)},
                {7, lapText(hasTeam, team.Laps + 1)}});
  if (const int c = column("FL", false); c >= 0)
    setRows(c, {{1, QString()},
                {2, QString()},
                {3, QString()},
                {6, QString()},
                {4, lapText(ref, ref ? ref->FastLap : 0)},
                {5, lapText(hasTeam, team.FastLap)},
                {7, lapText(hasTeam, team.FastLap)}});
  if (const int c = column("Gap", true); c >= 0) {
    QString fourth, fifth;
    if (ref) {
      // Before the reference car's first lap both of its times hold the "no time" marker.
      const int64_t fast = IsSetTime(ref->FastTime, Scale(session)) ? ref->FastTime : ref->BestLap.LapTime;
      const double R = IsSetTime(fast, Scale(session)) ? static_cast<double>(fast) : 0;
      // A ratio scales the reference time R: 1.07 with R 90000 gives a limit of 96300 in row 4 and
      // a margin of 6300 in row 5. A ratio of 1 or less leaves both blank.
      if (CurrentSettings().PaceThreshold > 1 && CurrentSettings().PaceThreshold < 5 && R > 0) {
        fourth = LiveTimeText(session, CurrentSettings().PaceThreshold * R);
        fifth = LiveTimeText(session, (CurrentSettings().PaceThreshold - 1) * R);
      } else if (CurrentSettings().PaceThreshold >= 5) {
        // Here the setting is the limit itself in seconds: 95 at scale 1 is 95000, and with R
        // 90000 row 5 shows 5000. The limit is shown even when the reference car has no time yet.
        const double limit = CurrentSettings().PaceThreshold * 1000.0 * Scale(session);
        fourth = LiveTimeText(session, limit);
        if (R > 0) fifth = LiveTimeText(session, limit - R);
      }
    }
    setRows(c,
            {{1, QString()}, {2, QString()}, {3, QString()}, {4, fourth}, {5, fifth}, {6, QString()}, {7, QString()}});
  }
  // Stays 0 without a team car, and the tests for at least 1 below then leave row 7 of both
  // difference columns blank.
  const double projected = hasTeam ? static_cast<double>(team.PredictedLapTime) : 0;
  if (const int c = column("\u00B1 FLT", true); c >= 0) {
    for (int row = 1; row <= 6; ++row) g.SetCell(c, row, QString());
    QString text;
    const double best = static_cast<double>(team.FastTime);
    if (projected >= 1) {
      if (!o.FLTAsPercentage) text = LiveFixedText(session, projected - best);
      // Without a best lap there is no share to show.
      else if (best > 0)
        text = FormatResultNumber((projected - best) / best * 100.0, 2) + u'%';
    }
    g.SetCell(c, 7, text);
  }
  if (const int c = column("\u00B1 P1", true); c >= 0) {
    const auto fixedTime = [&session](double ms) {
      return FormatResultNumber(ms / 1000.0 / Scale(session), session.LiveSessionInfo.TimeDigits);
    };
    setRows(
        c, {{1, O && O->LapTime > 0 ? fixedTime(static_cast<double>(O->LapTime)) : QString()},
            {2, QString()},
            {3, QString()},
            {4, B && B->LapTime > 0 ? fixedTime(static_cast<double>(B->LapTime)) : QString()},
            {5, QString()},
            {6, QString()},
            {7, projected >= 1 && B ? LiveTimeText(session, projected - static_cast<double>(B->LapTime)) : QString()}});
  }
}

bool setMinimumSectionTime(Session& session, CellTable& g, int col, int row, const FastestSplitsCommands& commands) {
  // The order of the tests decides what a cell means: column 2 below the title holds the
  // recalculations, the rest of columns 0 to 3 does nothing, and from column 4 on the title must
  // name a section.
  if (col < 0 || row < 0 || col >= g.ColCount() || row >= g.RowCount()) return false;
  const auto message = [&commands](const QString& text) {
    if (commands.ShowMessage) commands.ShowMessage(text);
  };
  if (col == 2 && row == 1) {
    OfferAllBestSectionTimes(session);
    message(QStringLiteral("Session and Class Optimal Lap updated."));
    return true;
  }
  if (col == 2 && row > 1) {
    for (int32_t c = 0; c < session.LiveCompetitors.Length(); ++c)
      UpdateLapSectionTimes(session, session.LiveCompetitors[c], -1);
    message(QStringLiteral("All Competitor, Session and Class Optimal Laps updated."));
    return true;
  }
  if (col <= 3) return false;
  const QString title = g.Cell(col, 0);
  QString name = title;
  // The star belongs to the column title and not to the section's name, so it has to go before the
  // lookup.
  name.remove(u'*');
  const int s = FindSection(session, name);
  if (s < 0) return false;
  if (row == 0) {
    TSectionData& section = session.TrackData.Sections[s];
    // Any flag other than "Y" becomes "Y", and "Y" goes back to "G".
    section.SectionFlag = section.SectionFlag == u"Y" ? QStringLiteral("G") : QStringLiteral("Y");
    g.SetCell(col, 0, title);
    if (commands.RedrawTrackMap) commands.RedrawTrackMap();
    return true;
  }
  if (!session.MinimumSectionTimes.InRange(s)) return false;
  TSectionTimes& minimum = session.MinimumSectionTimes[s];
  // The box is prefilled in seconds: 25500 at scale 1 is offered as 25.5 with the session's number
  // of digits, held to 0 to 9.
  QString value = FormatFixed(minimum.SectionTime / 1000.0 / Scale(session),
                              std::clamp(session.LiveSessionInfo.TimeDigits, 0, 9), DecimalSeparator());
  // With no input callback, or on Cancel, the stored minimum stays untouched and the function
  // reports that nothing was done.
  if (!commands.InputBox || !commands.InputBox(QStringLiteral("Set Section Minimum Time for:") + minimum.Section,
                                               QStringLiteral("Minimum Section Time for ") + title, value))
    return false;
  double seconds = 0;
  // The system's decimal separator is tried first, then a point, so "25.5" is also accepted where
  // a comma is usual. Text that is no number changes nothing.
  if (!TryTextToFloat(value.trimmed(), DecimalSeparator(), seconds) && !TryTextToFloat(value.trimmed(), u'.', seconds))
    return false;
  // Converts back to scaled milliseconds, 25.5 to 25500 at scale 1. Rounding matters because the
  // product can land just below the whole number.
  minimum.SectionTime = static_cast<int32_t>(std::llround(seconds * 1000.0 * Scale(session)));
  // The best laps must be worked out again under the new minimum before the callback refreshes the
  // windows that show them.
  RecalculateBestLaps(session);
  if (commands.RefreshAfterMinimumTime) commands.RefreshAfterMinimumTime();
  return true;
}

FastestSplitsLayout FastestSplitsRows(const FastestSplitsOptions& o, int textHeight, int gridLineWidth) {
  FastestSplitsLayout layout;
  layout.visible = !o.hideFastestSplits;
  layout.rowHeights.fill(textHeight);
  // A hidden row keeps its place with height 0, so the row numbers stay the same for the code that
  // fills the grid. The conditions below may overlap without harm.
  const auto hide = [&layout](std::initializer_list<int> rows) {
    for (int row : rows) layout.rowHeights[size_t(row)] = 0;
  };
  if (o.hideTeamCar || o.teamCarsEmpty) hide({2, 3, 5, 6});
  if (o.hideDeltaRank) hide({3, 6});
  // In these two session types on an oval the live row survives an empty team car list;
  // hideTeamLive still removes it.
  const bool ovalQualifying = o.isOval && (o.sessionType == u"Q" || o.sessionType == u"I");
  if (o.hideTeamLive || (o.teamCarsEmpty && !ovalQualifying)) hide({7});
  layout.height = 4;
  // Hidden rows still add their grid line. With text height 16 and lines of 1, eight rows give 4 +
  // 8 * 17 = 140; hiding rows 3 and 6 gives 108. The height is worked out even when the grid is
  // not visible.
  for (int h : layout.rowHeights) layout.height += h + gridLineWidth;
  return layout;
}

int FastestRowHeight(const QFont& font) { return QFontMetrics(font).boundingRect(QStringLiteral("0")).height() + 4; }
