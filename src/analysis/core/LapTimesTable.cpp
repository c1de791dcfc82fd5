#include "analysis/core/LapTimesTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/FlagStatus.h"
#include "model/ModelSettings.h"
#include "model/UnsetValues.h"
#include "utils/TimeText.h"

namespace {

constexpr double kKmPerMile = 1.609344;
constexpr int64_t kMissing = 3599999;

int64_t RoundEven(double value) { return int64_t(std::nearbyint(value)); }

struct Formats {
  const LapTimesOptions& options;
  double length;  // miles of the lap or the chosen section

  QString Time(double value) const {
    const double seconds = value / 1000.0 / TimeScaleOf(CurrentSession().DisplaySessionInfo);
    const int digits = std::max(0, CurrentSession().DisplaySessionInfo.TimeDigits);
    if (ShowMinutes) return SecondsToTimeText(true, digits, seconds);
    return QString::number(seconds, 'f', digits);
  }
  QString Speed(double value, double miles) const {
    if (value <= 0 || miles <= 0) return QString();
    double speed = miles * 3600000.0 * TimeScaleOf(CurrentSession().DisplaySessionInfo) / value;
    if (CurrentSession().DisplaySessionInfo.Metric) speed *= kKmPerMile;
    return QString::number(speed, 'f', 3);
  }
  QString Value(double value) const { return options.ShowAsSpeed ? Speed(value, length) : Time(value); }
  // The time text losing its last character with "1/100th".
  QString Cut(const QString& text) const {
    return options.Hundredths && !options.ShowAsSpeed && !text.isEmpty() ? text.chopped(1) : text;
  }
};

bool IsTowLap(const TLapTimes& lap) {
  return lap.MinimumGap > 0 && ((lap.MinGapOnStraights == 0 && lap.MinimumGap < TowThreshold) ||
                                (lap.MinGapOnStraights > 0 && lap.MinGapOnStraights < TowThreshold));
}

QString Markers(Session& session, const TCompetitorInfo& car, const TLapTimes& lap, const QString& trackStatus,
                int32_t k, const LapTimesOptions& options) {
  QString m;
  if (lap.LapStatus == u"P") m += u'P';
  if (IsRedFlag(trackStatus)) m += u'R';
  if (trackStatus == u"Y") m += u'Y';
  if ((session.TrackData.IsOval || options.HighlightTow) && car.BestRunStartLap > 0 && car.BestRunStartLap <= k &&
      k < car.BestRunStartLap + session.DisplaySessionInfo.RunLaps)
    m += u'A';
  if (options.HighlightTow && IsTowLap(lap)) m += u'T';
  return m;
}

// The slow-lap limits of a car's averages. MaxLapTime fits one class at best (the 120 s default
// often none), so each class takes its own laps: green laps up to half again the class's best lap,
// yellow laps up to half again its fastest lap run under yellow after yellow. Neither limit is
// below MaxLapTime; section times keep MaxLapTime.
struct AverageLimits {
  int64_t green = 0;
  int64_t yellow = 0;
};

std::vector<AverageLimits> ClassAverageLimits(Session& session, bool sectionMode, int32_t scale) {
  std::vector<AverageLimits> limits(size_t(std::max(0, session.ClassLeaders.Length())));
  std::vector<int64_t> fastestYellow(limits.size(), 0);
  if (!sectionMode) {
    for (const TCompetitorInfo& car : session.DisplayCompetitors) {
      if (!session.ClassLeaders.InRange(car.ClassNr)) continue;
      int64_t& fastest = fastestYellow[size_t(car.ClassNr)];
      for (int32_t k = 2; k <= std::min(car.Laps, car.LapTimes.High()); ++k) {
        const int64_t t = car.LapTimes[k].LapTime;
        if (IsSetTime(t, scale) && car.LapTimes[k].TrackStatus == u"Y" &&
            car.LapTimes[k - 1].TrackStatus.startsWith(u'Y') && (fastest == 0 || t < fastest))
          fastest = t;
      }
    }
  }
  for (size_t c = 0; c < limits.size(); ++c) {
    AverageLimits& l = limits[c];
    l.green = MaxLapTime;
    const int64_t best = session.ClassLeaders[int32_t(c)].ClassBestTime;
    if (!sectionMode && IsSetTime(best, scale)) l.green = std::max(l.green, RoundEven(double(best) * 1.5));
    l.yellow = std::max(l.green, RoundEven(double(fastestYellow[c]) * 1.5));
  }
  return limits;
}

}  // namespace

QString LapTimesTimeText(int64_t value) {
  LapTimesOptions options;
  return Formats{options, 0}.Time(double(value));
}

LapTimesTable::LapTimesTable(SqliteDatabase& db) : table_(db) {}

void LapTimesTable::EnsureTable() {
  if (table_.HasName() && table_.Exists()) return;
  using T = SqliteFieldType;
  table_.SetName(WorkTableProcessId() + QStringLiteral("AverageTimes"));
  table_.Define({{"IDX", T::AutoInc, 0},
                 {"Nr", T::String, 4},
                 {"Name", T::String, 80},
                 {"BestTime", T::Int32, 0},
                 {"NonTow", T::Int32, 0},
                 {"AverageTime", T::Int32, 0},
                 {"TotalTime", T::Int64, 0},
                 {"YellowTime", T::Int64, 0},
                 {"ValidLaps", T::Int32, 0},
                 {"YellowLaps", T::Int32, 0},
                 {"AverageTopTimes", T::Int32, 0}},
                {{"Nr", {"Nr"}, {}, false},
                 {"AverageTime", {"AverageTime"}, {}, false},
                 {"BestTime", {"BestTime"}, {}, false},
                 {"AverageTopTimes", {"AverageTopTimes"}, {}, false}});
}

LapTimesLayout LapTimesTable::Build(CellTable& grid, LapTimesOptions& options) {
  LapTimesLayout layout;
  const int32_t liveScale = TimeScaleOf(BoundSession().LiveSessionInfo);
  const int32_t scale = TimeScaleOf(BoundSession().DisplaySessionInfo);
  const int64_t displayLimit = int64_t(liveScale) * kMissing;
  const bool sectionMode = options.SectionAnalysis && options.SectionIndex >= 0 &&
                           options.SectionIndex < BoundSession().TrackData.Sections.Length();
  double length = BoundSession().DisplaySessionInfo.TrackLength;
  if (sectionMode && BoundSession().TrackData.Sections[options.SectionIndex].Length > 0)
    length = BoundSession().TrackData.Sections[options.SectionIndex].Length;
  const Formats f{options, length};
  const Formats rankFormat{options, sectionMode && BoundSession().TrackData.Sections[options.SectionIndex].Length > 0
                                        ? BoundSession().TrackData.Sections[options.SectionIndex].Length
                                        : BoundSession().DisplaySessionInfo.TrackLength};

  // Slow-lap limit: only ever raised.
  if (BoundSession().SessionBestLap.LapTime > 0 && BoundSession().SessionBestLap.LapTime < displayLimit &&
      MaxLapTime < BoundSession().SessionBestLap.LapTime)
    MaxLapTime = int32_t(RoundEven(double(BoundSession().SessionBestLap.LapTime) * 1.5));

  const bool towRows =
      BoundSession().TrackData.SectionCount > 5 && (BoundSession().TrackData.IsOval || options.HighlightTow);
  if (options.ShowAverages) {
    layout.HeaderRow = towRows ? 7 : 5;
    layout.FirstLapRow = layout.HeaderRow + 3;
  }

  // Time step of the time layouts.
  int64_t step = BoundSession().SessionBestLap.LapTime;
  if (step <= 0 && BoundSession().DisplayOrder.Length() > 1) {
    const int32_t first = BoundSession().DisplayOrder[1].CompetitorIndex;
    if (first >= 0 && first < BoundSession().DisplayCompetitors.Length())
      step = BoundSession().DisplayCompetitors[first].BestLap.LapTime;
  }
  if (step <= 0) step = int64_t(scale) * 60000;
  layout.TimeStep = step;

  // Each build starts from an empty grid and table, so no car of an earlier build lingers.
  EnsureTable();
  table_.ClearFilter();
  table_.Empty();
  grid.SetColCount(1);
  grid.SetRowCount(layout.FirstLapRow + 1);
  grid.SetColCount(1);
  for (int r = 0; r < grid.RowCount(); ++r) grid.SetCell(0, r, QString());

  int highestRow = layout.FirstLapRow;
  int column = 0;
  const auto cell = [&](int col, int row, const QString& text) {
    if (row >= grid.RowCount()) grid.SetRowCount(row + 1);
    if (col >= grid.ColCount()) grid.SetColCount(col + 1);
    grid.SetCell(col, row, text);
  };

  // The shown cars first, so that the grid takes its columns and rows once: a grid that grows a
  // column at a time copies every cell each time.
  std::vector<const TCompetitorInfo*> shown;
  int32_t mostLaps = 0;
  for (int32_t entry = 1; entry < BoundSession().DisplayOrder.Length(); ++entry) {
    const int32_t index = BoundSession().DisplayOrder[entry].CompetitorIndex;
    if (index < 0 || index >= BoundSession().DisplayCompetitors.Length()) continue;
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[index];
    if (car.RegNr.startsWith(u'P') || car.RegNr.startsWith(QStringLiteral("UN"))) continue;
    if (car.Laps == 0) continue;
    if (!options.ShowAll && !car.Selected) continue;
    if (BoundSession().ClassLeaders.Length() >= 2 && options.ClassShown && !options.ClassShown(car.ClassName)) continue;
    if (options.ExcludeOtherClasses && !BoundSession().TeamCarInfo.ClassName.isEmpty() &&
        car.ClassName != BoundSession().TeamCarInfo.ClassName)
      continue;
    shown.push_back(&car);
    mostLaps = std::max(mostLaps, std::min(car.Laps, car.LapTimes.Length() - 1));
  }
  grid.SetColCount(int(shown.size()) + 1);
  if (options.VsLaps || options.SortByLapTimes)
    grid.SetRowCount(std::max(grid.RowCount(), layout.FirstLapRow + mostLaps + 1));

  const std::vector<AverageLimits> classLimits = ClassAverageLimits(BoundSession(), sectionMode, scale);
  SqliteTransaction transaction(table_.Table().Database());
  for (const TCompetitorInfo* shownCar : shown) {
    const TCompetitorInfo& car = *shownCar;
    ++column;
    cell(column, layout.HeaderRow, car.RegNr);

    // The laps as the table reads them (section mode: the section's time and status), and their
    // order by time (ties in lap order).
    const int32_t last = std::min(car.Laps, car.LapTimes.Length() - 1);
    struct LapView {
      const TLapTimes* lap;
      int64_t time;
      QString status;
      bool missing = false;  // no time for the section: an empty cell, sorted last
    };
    std::vector<LapView> laps;
    laps.reserve(size_t(std::max(0, last + 1)));
    for (int32_t k = 0; k <= last; ++k) {
      const TLapTimes& lap = car.LapTimes[k];
      LapView view{&lap, lap.LapTime, lap.TrackStatus};
      if (sectionMode) {
        if (options.SectionIndex >= lap.SectionTimes.Length()) {
          view.time = int64_t(scale) * kMissing;
          view.status = QStringLiteral("U");
          view.missing = true;
        } else {
          const TSectionTimes& s = lap.SectionTimes[options.SectionIndex];
          view.missing = s.SectionTime <= 0;
          view.time = view.missing ? int64_t(scale) * kMissing : s.SectionTime;
          view.status = s.TrackStatus;
        }
      }
      laps.push_back(std::move(view));
    }
    std::vector<int32_t> sorted(laps.size());
    for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = int32_t(i);
    std::stable_sort(sorted.begin(), sorted.end(), [&](int32_t a, int32_t b) {
      const LapView& x = laps[size_t(a)];
      const LapView& y = laps[size_t(b)];
      return x.missing != y.missing ? y.missing : x.time < y.time;
    });
    // A time is shown whatever its length (a red-flag lap runs past the hour); only a missing one
    // or a "no time" marker is an empty cell.
    const auto shown = [&](const LapView& view) { return !view.missing && IsShownTime(view.time, liveScale); };

    const AverageLimits limit = BoundSession().ClassLeaders.InRange(car.ClassNr)
                                    ? classLimits[size_t(car.ClassNr)]
                                    : AverageLimits{MaxLapTime, MaxLapTime};
    int64_t greenSum = 0, yellowSum = 0, stintSum = 0;
    int32_t greenCount = 0, yellowCount = 0, stintCount = 0;
    QChar prevTrack = u'U', prevStatus = u'U';
    int carHighest = 0;
    for (int32_t k = 1; k <= last && !options.SortByLapTimes; ++k) {
      const TLapTimes& lap = *laps[size_t(k)].lap;
      const QString& track = laps[size_t(k)].status;
      const int row =
          options.VsLaps ? layout.FirstLapRow + k - 1 : layout.FirstLapRow + 1 + int(lap.ElapsedTime / step);
      if (row < 0 || row > 200000) continue;
      if (row >= grid.RowCount()) {
        const int from = grid.RowCount();
        grid.SetRowCount(row + 1);
        for (int r = from; r <= row; ++r)
          for (int c = 1; c < grid.ColCount(); ++c) grid.SetCell(c, r, QString());
      }
      carHighest = std::max(carHighest, row);
      if (options.TowFilter && lap.MinGapOnStraights < TowThreshold) {
        cell(column, row, QString());
        continue;
      }
      const int64_t t = laps[size_t(k)].time;
      if (t > 0 && t < limit.green && lap.LapStatus != u"P" && track != u"Y" && track != u"R" && prevTrack == u'G' &&
          prevStatus == u'T') {
        ++greenCount;
        greenSum += t;
      } else if (t > 0 && t < limit.yellow && track == u"Y" && prevTrack == u'Y') {
        ++yellowCount;
        yellowSum += t;
      }
      if (!track.isEmpty()) prevTrack = track.front();
      if (!lap.LapStatus.isEmpty()) prevStatus = lap.LapStatus.front();
      if (!shown(laps[size_t(k)])) {
        cell(column, row, QString());
        continue;
      }
      QString text;
      if (!(options.ExcludeSlowLaps && MaxLapTime > 0 && t >= MaxLapTime)) {
        text = f.Value(double(t));
        if (options.Hundredths && !options.ShowAsSpeed && BoundSession().DisplaySessionInfo.TimeDigits > 2)
          text.chop(BoundSession().DisplaySessionInfo.TimeDigits - 2);
      }
      cell(column, row, text);
      // The stint: each lap once, the pit lap included.
      ++stintCount;
      stintSum += t;
      if (lap.LapStatus == u"P") {
        if (options.ExcludeShortStint && options.MinStintLaps > 0 && options.MinStintLaps > stintCount)
          for (int m = 0; m <= stintCount - 1 && k - m > 0; ++m) cell(column, row - m, QString());
        if (options.StintAverages && stintCount > 0 && stintSum > 0)
          cell(column, row, f.Time(double(stintSum) / stintCount));
        stintCount = 0;
        stintSum = 0;
      }
      cell(column, row, grid.Cell(column, row) + Markers(BoundSession(), car, lap, track, k, options));
    }
    if (options.SortByLapTimes) {
      for (int32_t i = 0; i < int32_t(sorted.size()); ++i) {
        const LapView& view = laps[size_t(sorted[size_t(i)])];
        const TLapTimes& lap = *view.lap;
        const int row = layout.FirstLapRow + i;
        carHighest = std::max(carHighest, row);
        if (options.TowFilter && lap.MinGapOnStraights < TowThreshold) {
          cell(column, row, QString());
          continue;
        }
        const int64_t t = view.time;
        QString text;
        if (shown(view)) {
          text = f.Value(double(t));
          if (options.Hundredths && !options.ShowAsSpeed && BoundSession().DisplaySessionInfo.TimeDigits > 2)
            text.chop(BoundSession().DisplaySessionInfo.TimeDigits - 2);
          // The best run is tested with the lap's own number.
          text += Markers(BoundSession(), car, lap, view.status, lap.Lap, options);
        }
        cell(column, row, text);
      }
    }

    if (options.ShowAverages) {
      if (options.AverageFraction > 0) {
        int64_t count = 0;
        const int32_t cls = BoundSession().TeamCarInfo.ClassNr;
        if (!BoundSession().TeamCarInfo.RegNr.isEmpty() && cls >= 0 && cls < BoundSession().ClassLeaders.Length() &&
            BoundSession().ClassLeaders[cls].LeaderIndex >= 0 &&
            BoundSession().ClassLeaders[cls].LeaderIndex < BoundSession().DisplayCompetitors.Length())
          count = RoundEven(BoundSession().DisplayCompetitors[BoundSession().ClassLeaders[cls].LeaderIndex].Laps *
                            options.AverageFraction);
        else
          count = RoundEven(BoundSession().DisplaySessionInfo.LeaderLap * options.AverageFraction - 1);
        options.AverageLaps = count < 0 ? 9999 : int32_t(count);
        layout.AverageCaption = options.AverageFraction == 1.0
                                    ? QStringLiteral("# Laps To Average (%1Laps, 100%)").arg(options.AverageLaps)
                                    : QStringLiteral("# Laps To Average (%1Laps, %2%)")
                                          .arg(options.AverageLaps)
                                          .arg(RoundEven(options.AverageFraction * 100));
      } else {
        layout.AverageCaption = QStringLiteral("# Laps To Average (%1Laps)").arg(options.AverageLaps);
      }
      int64_t topSum = 0;
      int32_t topCount = 0;
      int64_t fastest = 2147483647;
      for (int32_t i = 0; i < int32_t(sorted.size()) - 1 && topCount < options.AverageLaps; ++i) {
        const TLapTimes& lap = *laps[size_t(sorted[size_t(i)])].lap;
        const int64_t time = laps[size_t(sorted[size_t(i)])].time;
        if (!options.SectionAnalysis && time < car.FastTime) continue;
        if (!shown(laps[size_t(sorted[size_t(i)])])) continue;
        if (!(lap.Lap >= 1 && lap.Lap < car.LapTimes.Length())) continue;
        if (car.LapTimes[lap.Lap].LapStatus == u"INVALIDATED") continue;
        topSum += time;
        ++topCount;
        fastest = std::min<int64_t>(fastest, time);
      }
      SqliteRow row = {
          {"TotalTime", greenSum},
          {"ValidLaps", greenCount},
          {"YellowTime", yellowSum},
          {"YellowLaps", yellowCount},
          {"Name", (car.FirstName + u' ' + car.LastName).trimmed()},
          {"BestTime", int32_t(sectionMode ? (topCount > 0 ? fastest : 0) : car.FastTime)},
          {"NonTow", car.NTFTime},
      };
      cell(column, layout.HeaderRow + 2,
           yellowCount < 1 ? QString()
                           : (options.ShowAsSpeed && yellowSum > 0 ? f.Speed(double(yellowSum) / yellowCount, length)
                                                                   : f.Cut(f.Time(double(yellowSum) / yellowCount))));
      if (options.AverageLaps > 0 && topCount > 0)
        row.push_back({"AverageTopTimes", int32_t(RoundEven(double(topSum) / topCount))});
      if (greenCount < 1) {
        cell(column, layout.HeaderRow + 1, QString());
        row.push_back({"AverageTime", 0});
      } else {
        row.push_back({"AverageTime", int32_t(RoundEven(double(greenSum) / greenCount))});
        cell(column, layout.HeaderRow + 1, f.Cut(f.Value(double(greenSum) / greenCount)));
      }
      table_.Post({{"Nr", car.RegNr}}, row);
    }
    // The tail of the column is emptied.
    for (int r = std::max(carHighest + 1, layout.FirstLapRow); r < grid.RowCount(); ++r)
      grid.SetCell(column, r, QString());
    highestRow = std::max(highestRow, carHighest);
  }
  transaction.Commit();
  layout.CarColumns = column;
  grid.SetColCount(column + 1);

  if (column == 0 && BoundSession().DisplayOrder.Length() > 1 && !options.ShowAll) {
    layout.ShowAllNeeded = true;
    return layout;
  }

  // Header block.
  grid.SetCell(0, 0, QStringLiteral("RANK"));
  for (int c = 1; c < grid.ColCount(); ++c) grid.SetCell(c, 0, QString::number(c));
  if (options.ShowAverages) {
    const char* titles[] = {"Car #", "AVERAGE", "CAR #", "FASTTIME", "NON-TOW", "TOW DELTA"};
    for (int r = 1; r <= (towRows ? 6 : 4); ++r) grid.SetCell(0, r, QString::fromLatin1(titles[r - 1]));
    for (int r = 1; r < layout.HeaderRow; ++r)
      for (int c = 1; c < grid.ColCount(); ++c) grid.SetCell(c, r, QString());
    // Fastest times.
    table_.SetFilter(QStringLiteral("BestTime > 0"));
    table_.SetIndex(QStringLiteral("BestTime"));
    {
      SqliteStatement st = table_.Table().Select({"Nr", "BestTime", "NonTow"});
      for (int k = 1; st.Step(); ++k) {
        if (st.IsNull(0)) continue;
        const int64_t best = st.Int64(1);
        cell(k, 3, st.Text(0));
        // A best time at the missing-time marker is no time.
        cell(k, 4, IsShownTime(best, liveScale) ? rankFormat.Cut(rankFormat.Value(double(best))) : QString());
        const int64_t nonTow = st.IsNull(2) ? 0 : st.Int64(2);
        if (towRows && nonTow > 0 && best > 0) {
          const bool plain = options.Hundredths && !options.ShowAsSpeed;
          const auto seconds = [&](double v) {
            return QString::number(v / 1000.0 / scale, 'f', std::max(0, ReportDigits));
          };
          cell(k, 5, plain ? seconds(double(nonTow)) : rankFormat.Value(double(nonTow)));
          if (options.ShowAsSpeed) {
            const double d = rankFormat.Speed(double(best), rankFormat.length).toDouble() -
                             rankFormat.Speed(double(nonTow), rankFormat.length).toDouble();
            cell(k, 6, QString::number(d, 'f', 3));
          } else {
            cell(k, 6, plain ? seconds(double(best - nonTow)) : rankFormat.Time(double(best - nonTow)));
          }
        }
      }
    }
    int listed = 0;
    if (options.AverageLaps < 1) {
      table_.SetFilter(QStringLiteral("AverageTime > 0"));
      table_.SetIndex(QStringLiteral("AverageTime"));
      SqliteStatement st = table_.Table().Select({"Nr", "AverageTime"});
      for (int k = 1; st.Step(); ++k, ++listed) {
        cell(k, 1, st.Text(0));
        cell(k, 2, rankFormat.Cut(rankFormat.Value(st.Double(1))));
      }
    } else {
      table_.SetFilter(QStringLiteral("AverageTopTimes > 0"));
      table_.SetIndex(QStringLiteral("AverageTopTimes"));
      SqliteStatement st = table_.Table().Select({"Nr", "AverageTopTimes"});
      double reference = 0;
      for (int k = 1; st.Step(); ++k, ++listed) {
        const double v = st.Double(1);
        if (k == 1) {
          reference = v;
          cell(k, 1, st.Text(0));
        } else {
          cell(k, 1, st.Text(0) + QStringLiteral(" (") + QString::number((v - reference) / v * 100, 'f', 2) + u')');
        }
        cell(k, 2,
             options.Hundredths && !options.ShowAsSpeed ? QString::number(v / 1000.0 / scale, 'f', 2)
                                                        : rankFormat.Value(v));
      }
    }
    table_.ClearFilter();
    if (!options.ShowAll && listed == 0) {
      layout.ShowAllNeeded = true;
      return layout;
    }
    grid.SetCell(0, layout.HeaderRow + 1, QStringLiteral("G Avg"));
    grid.SetCell(0, layout.HeaderRow + 2, QStringLiteral("Y Avg"));
  }
  grid.SetRowCount(std::max(highestRow + 1, layout.FirstLapRow));
  grid.SetFixedRows(std::min(layout.FirstLapRow, grid.RowCount() - 1));
  grid.SetCell(0, layout.HeaderRow,
               options.VsLaps || options.SortByLapTimes ? QStringLiteral("Lap/Car") : QStringLiteral("Time/Car"));

  for (int r = layout.FirstLapRow; r < grid.RowCount(); ++r) {
    const int n = r - layout.FirstLapRow + 1;
    if (options.SortByLapTimes || options.VsLaps) {
      grid.SetCell(0, r, QString::number(n));
    } else {
      const double base = options.TimeOfDay ? double(BoundSession().DisplaySessionInfo.StartTime) : 0.0;
      const int64_t v = RoundEven((double(n) * double(step) + base) / 1000.0 / scale);
      grid.SetCell(0, r, SecondsToTimeText(false, 3, double(v)).remove(QStringLiteral(".000")));
    }
  }

  const QString stamp = QStringLiteral(" [") + BoundSession().DisplaySessionInfo.SessionCode + QStringLiteral(" at ") +
                        SecondsToTimeText(true, 3, BoundSession().DisplaySessionInfo.ElapsedTime) + u']';
  if (options.SectionAnalysis) {
    const QString name = sectionMode ? BoundSession().TrackData.Sections[options.SectionIndex].Name
                                     : QStringLiteral("Please Select Section");
    layout.Caption = QStringLiteral("F3 - Section Analysis (") + name + u')' + stamp;
  } else {
    layout.Caption = QStringLiteral("F3 - Lap Times per Driver") + stamp;
  }
  if (BoundSession().DisplaySessionInfo.Metric) layout.Caption += QStringLiteral(" METRIC");
  return layout;
}
