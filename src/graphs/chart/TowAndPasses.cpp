// The tow chart (speed or time against the gap to the car ahead on green tow laps) and the
// push-to-pass and passes charts (per lap or summed per section).

#include <algorithm>
#include <cmath>

#include "graphs/chart/GraphAnalysis.h"
#include "model/Session.h"
#include "model/Lookups.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace chart {

// Defined with the section chart and not declared in a shared header, so this signature must be
// kept in step by hand.
QString CheckedSectionText(const ChartMenu& menu);

namespace {

// 2 decimals at 3 significant digits: 0.456 -> "0.46", 12.345 -> "12.30".
QString TowLabel(double seconds) {
  double v = seconds;
  // Zero is passed over because its logarithm is not finite.
  if (v != 0) {
    // The unit is the place of the third significant digit. For 12.345 the floor of the logarithm
    // is 1, the unit 0.1 and the result 12.3; for 123.4 the unit is 1 and the label "123.00". For
    // 0.456 the unit is 0.001, so the cut to two decimals comes from the formatting.
    const double unit = std::pow(10.0, std::floor(std::log10(std::abs(v))) + 1 - 3);
    v = std::round(v / unit) * unit;
  }
  return FormatFixed(v, 2, DecimalSeparator());
}

}  // namespace

// Plots lap or section performance against the gap to the car ahead. The ticked section decides
// which: with one, time and gap come from that section; otherwise from the whole lap and its
// smallest gap.
void GraphAnalysis::BuildTowAnalysis() {
  const QString section = CheckedSectionText(Menu);
  SectionIndex = section.isEmpty() ? -1 : FindSectionByAlias(BoundSession(), section);
  const bool speed = Menu.Options().GraphAsSpeed;
  // Covers both no ticked section and a negative result of the alias search.
  const bool whole = SectionIndex < 0;
  Chart.Title = QStringLiteral("Tow Analysis -  ") +
                (speed ? (whole ? QStringLiteral("Lap Speed") : QStringLiteral("Section Speed"))
                       : (whole ? QStringLiteral("Lap Time") : QStringLiteral("Section Time"))) +
                (whole ? QStringLiteral(" vs. Minimum Gap") : QStringLiteral(" vs. Gap"));
  if (!whole) Chart.SubTitle = QLatin1Char('(') + section + QLatin1Char(')');
  Chart.Left.Title = speed ? QStringLiteral("Speed") : QStringLiteral("Time");
  Chart.Bottom.Title =
      whole ? QStringLiteral("Tow (minimum Gap during lap)") : QStringLiteral("Tow (Gap at section entry)");
  Chart.Bottom.LabelsAngle = 0;
  Chart.Bottom.DateTimeFormat.clear();
  Chart.Bottom.LabelsFromPoints = false;
  PurgeSeries(SeriesKind::Line);
  const double scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  const double metric = BoundSession().LiveSessionInfo.Metric ? 1.609344 : 1.0;
  // Without a track length the values stay times even when speeds are asked for.
  const bool speeds = speed && BoundSession().LiveSessionInfo.TrackLength > 0;
  for (const QString& number : CarList) {
    CarIndex = FindCar(number);
    if (CarIndex < 0) continue;
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[CarIndex];
    ChartSeries& s = PrepareCarSeries(car, CarTitle(car, true));
    // x is a gap in seconds, not a clock time.
    s.XDateTime = false;
    // Points are added in lap order, not by gap, so a connecting line would jump back and forth.
    s.LineVisible = false;
    const int32_t last = std::min(car.LapTimes.High(), car.Laps);
    for (int32_t i = 1; i <= last; ++i) {
      const TLapTimes& lap = car.LapTimes[i];
      if (!(lap.LapTime > 0 && lap.TrackStatus == QLatin1String("G") && lap.LapStatus == QLatin1String("T"))) continue;
      PointColor = kSeriesColor;
      double x = 0, y = 0;
      if (whole) {
        x = lap.MinimumGap / 1000.0 / scale;
        // At a scale of 1, 1.5 miles in 30000 units is 1.5 / 30000 * 3600000 = 180 mph, or about
        // 289.68 km/h with the metric factor.
        y = speeds ? BoundSession().LiveSessionInfo.TrackLength * metric / double(lap.LapTime) * 3600000.0 * scale
                   : double(lap.LapTime) / 1000.0 / scale;
      } else {
        // The index must fit both the lap's section list and the layout's, since both are read
        // below.
        if (!(SectionIndex < lap.SectionTimes.Length() && SectionIndex <= BoundSession().TrackData.Sections.High()))
          continue;
        const TSectionTimes& st = lap.SectionTimes[SectionIndex];
        const double length = BoundSession().TrackData.Sections[SectionIndex].Length;
        // A section time of zero would be a divisor for speeds. Sections without a length are left
        // out for times as well.
        if (st.SectionTime <= 0 || length <= 0) continue;
        x = st.GapOnTrack / 1000.0 / scale;
        y = speeds ? length * metric / st.SectionTime * 3600000.0 * scale : st.SectionTime / 1000.0 / scale;
      }
      s.Add(x, y, TowLabel(x), PointColor);
    }
    ++SeriesUsed;
  }
}

// One builder for five charts: the table gives the titles and series kind, and the branches below
// pick the value per lap or the sum per section.
void GraphAnalysis::BuildPassesChart(PassesChart which) {
  struct Set {
    const char* title;
    const char* left;
    const char* bottom;
    SeriesKind kind;
  };
  // Indexed by the enum value, so the rows must stay in the order of PassesChart, and a new chart
  // needs its row at the matching place.
  static const Set kSets[] = {
      {"P2P Remaining", "P2P Remaining (s)", "Lap", SeriesKind::Line},
      {"P2P Usage", "P2P Used (s)", "Lap", SeriesKind::Bar},
      {"P2P Usage Per Section", "P2P Used (s)", "Section", SeriesKind::Bar},
      {"Passes Per Section", "Passes", "Section", SeriesKind::Bar},
      {"Passes Per Lap", "Passes", "Lap", SeriesKind::Bar},
  };
  const Set& set = kSets[static_cast<int>(which)];
  Chart.Title = QLatin1String(set.title);
  Chart.SubTitle.clear();
  Chart.Left.Title = QLatin1String(set.left);
  ChartAxis& bottom = Chart.Bottom;
  bottom.Title = QLatin1String(set.bottom);
  bottom.LabelsAngle = 0;
  const bool perSection = which == PassesChart::P2PUsedPerSection || which == PassesChart::PassesPerSection;
  // Both stay false for the section charts, whose x is a position in the layout. Time of day takes
  // precedence, so at most one is true.
  const bool tod = !perSection && XIsTimeOfDay(), elapsed = !perSection && !tod && XIsElapsed();
  bottom.DateTimeFormat =
      (tod || elapsed) && which != PassesChart::PassesPerLap ? QStringLiteral("h:mm:ss") : QString();
  bottom.LabelsFromPoints = true;
  PurgeSeries(set.kind);
  const double scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  // Values are filtered only when the left axis has fixed limits and out-of-range points are not
  // wanted; the limits themselves are kept. In the section charts the finished sum is tested, not
  // the laps that make it up.
  auto keep = [&](double v) {
    if (Menu.Options().IncludeOutOfRange || Chart.Left.Automatic) return true;
    return Chart.Left.Minimum <= v && v <= Chart.Left.Maximum;
  };
  for (const QString& number : CarList) {
    CarIndex = FindCar(number);
    if (CarIndex < 0) continue;
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[CarIndex];
    ChartSeries& s = PrepareCarSeries(car, CarTitle(car, true), set.kind);
    const int32_t last = std::min(car.LapTimes.High(), car.Laps);
    if (perSection) {
      const int32_t sections = BoundSession().TrackData.Sections.Length();
      // One 64-bit sum per section of the layout, with a negative section count treated as none.
      std::vector<int64_t> sums(size_t(std::max(0, sections)), 0);
      for (int32_t i = 1; i <= last; ++i) {
        const TLapTimes& lap = car.LapTimes[i];
        // Bounded by both lists: a lap with fewer sections adds what it has, and surplus ones are
        // ignored.
        for (int32_t j = 0; j < lap.SectionTimes.Length() && j < sections; ++j)
          // The layout keeps no push-to-pass use per section: it reads 0.
          sums[size_t(j)] += which == PassesChart::PassesPerSection ? lap.SectionTimes[j].Passes : 0;
      }
      int32_t k = 0;
      for (int32_t j = 0; j < sections; ++j) {
        const TSectionData& sec = BoundSession().TrackData.Sections[j];
        if (which == PassesChart::P2PUsedPerSection) {
          if (sec.SectionType != QLatin1String("S")) continue;
          // Push-to-pass bars are numbered over the "S" sections alone, so types S, T, S give x 1
          // and 2, while the passes chart keeps the layout positions 1, 2 and 3. Counting comes
          // before the range test, so a filtered bar leaves its place empty.
          ++k;
        } else {
          k = j + 1;
        }
        const double v = double(sums[size_t(j)]);
        if (keep(v)) s.Add(k, v, sec.Alias.isEmpty() ? sec.Name : sec.Alias);
      }
    } else {
      for (int32_t i = 1; i <= last; ++i) {
        const TLapTimes& lap = car.LapTimes[i];
        double v = 0;
        if (which == PassesChart::P2PRemaining) {
          if (lap.PushToPass <= 0) continue;
          v = lap.PushToPass;
        } else if (which == PassesChart::P2PUsed) {
          // Usage is the drop since the previous lap: 120 before and 105 now gives 15. Lap 1
          // compares with entry 0, so the lap list must have one. A lap whose predecessor had
          // nothing left is skipped.
          const int32_t before = car.LapTimes[i - 1].PushToPass;
          if (before < 1) continue;
          v = double(before) - lap.PushToPass;
        } else {
          v = lap.Passes;
        }
        if (!keep(v)) continue;
        double x = i;
        QString label = QString::number(i);
        if (XIsTimeOfDay() || XIsElapsed()) {
          const int64_t t = XIsTimeOfDay() ? lap.TOD : lap.ElapsedTime;
          // Day fraction for the x value, but plain seconds for the label text below.
          x = double(t) / 86400000.0 / scale;
          label = SecondsToTimeText(false, 3, double(t) / 1000.0 / scale);
        }
        s.Add(x, v, label);
      }
      s.XDateTime = (tod || elapsed) && which != PassesChart::PassesPerLap;
    }
    if (which == PassesChart::P2PRemaining) s.LineVisible = true;
    if (!LockScale()) bottom.SetAutomatic();
    ++SeriesUsed;
  }
}

}  // namespace chart
