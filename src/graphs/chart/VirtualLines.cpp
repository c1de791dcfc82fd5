// Extra lines of the race trace: a car k laps down on a car ("12L"), a car shifted by some seconds
// ("7G30"), and k laps behind the leader ("L").

#include <algorithm>

#include "graphs/chart/GraphAnalysis.h"
#include "model/Session.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace chart {

namespace {

// Extends the car's last recorded lap in a straight line by its rolling average. With 50 laps, an
// elapsed time of 4000000 and an average of 80000, lap 53 gives 4240000. The product is taken in
// 64 bits. c.Laps must be a valid index of LapTimes, which CanProject and refRecorded check
// beforehand.
int64_t Projected(const TCompetitorInfo& c, int32_t m, bool tod) {
  const TLapTimes& last = c.LapTimes[c.Laps];
  return (tod ? last.TOD : last.ElapsedTime) + int64_t(m - c.Laps) * c.RollingAverage;
}

// Also keeps cars that are no longer active from being drawn on into laps they will not run.
bool CanProject(const TCompetitorInfo& c) {
  return c.LapTime > 0 && c.Status == QLatin1String("Active") && c.Laps >= 0 && c.Laps <= c.LapTimes.High();
}

}  // namespace

// Adds the lines to the gap chart using the reference that the pass carries. A gap is the
// reference's time minus the line's time, so a line behind the reference is negative. In average
// mode the reference time is n average laps plus a caution offset; otherwise it is a car's elapsed
// time.
void GraphAnalysis::GapVirtualLines(const GapPass& pass) {
  // The leader is read from entry 1 of the display order, so two entries are the minimum.
  if (VirtualCars.isEmpty() || BoundSession().DisplayOrder.Length() < 2) return;
  const int32_t leaderIndex = BoundSession().DisplayOrder[1].CompetitorIndex;
  if (!ValidCar(BoundSession(), leaderIndex) || BoundSession().DisplayCompetitors[leaderIndex].Laps <= 0) return;
  const double scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  const bool average = pass.Ref.Mode == GapMode::AverageLap;
  const bool lapLeader = pass.Ref.Mode == GapMode::LapLeader;
  const bool tod = XIsTimeOfDay(), elapsed = !tod && XIsElapsed();
  const std::vector<int64_t>& offsets = pass.Ref.CautionOffsets;
  // With no offsets this is -1, so the tests against it fail and average mode draws no points.
  const int32_t highOffset = static_cast<int32_t>(offsets.size()) - 1;
  // Taken once before any line is added, so the lines drawn here cannot raise their own number.
  const double maxAbsGap = std::max(MaxY, -MinY);
  // In lap leader mode chooseReference changes this from lap to lap; in the other modes it stays
  // as the pass gave it.
  int32_t r = pass.Ref.ReferenceIndex;

  // If no leader is recorded for lap n, the previous reference stays in use. A lookup by number
  // may also give an invalid index, which is why users of r check it again.
  auto chooseReference = [&](int32_t n) {
    if (!lapLeader) return;
    if (ClassFilter(BoundSession())) {
      const int32_t c = FirstOfTeamClass(BoundSession(), n);
      if (c >= 0) r = c;
    } else if (n <= BoundSession().LapPositionLists.High() && BoundSession().LapPositionLists[n].Length() > 1 &&
               !BoundSession().LapPositionLists[n][1].Number.isEmpty()) {
      r = FindCar(BoundSession().LapPositionLists[n][1].Number);
    }
  };
  // How many lines: the laps down of the drawn cars, or as many leader laps as the largest gap
  // spans; never more than the laps of the car the lines belong to.
  auto lineCount = [&](const TCompetitorInfo& c) {
    // Guards the division below, and keeps the clamp's upper bound from falling under its lower
    // one.
    if (c.Laps <= 0) return 0;
    const int64_t lap = Round(double(c.ElapsedTime) / c.Laps);
    // For 50 laps in 4000000 units a lap is 80000; at a scale of 1 a largest gap of 200 s spans
    // 200000 / 80000 = 2 whole laps. If the drawn cars are up to 3 laps down, 3 lines result.
    const int64_t byGap = lap > 0 ? Round(maxAbsGap * 1000 * scale) / lap : 0;
    return static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(pass.MaxLapsDown, byGap), 0, c.Laps));
  };
  // The place in CarList serves as the index into Chart.Series, so a car's own line must stand at
  // the same place there. Other cars get a neutral colour that shows against the background.
  auto colourFor = [&](const QString& car) -> TColor {
    const qsizetype source = CarList.indexOf(car);
    if (source >= 0 && source < static_cast<qsizetype>(Chart.Series.size())) return Chart.Series[size_t(source)].Color;
    return Chart.Look.Background == clBlack ? clSilver : clBlack;
  };
  auto newLine = [&](const TCompetitorInfo& styleCar, const QString& title, TColor colour) -> ChartSeries& {
    ChartSeries& s = PrepareCarSeries(styleCar, title);
    // Set after PrepareCarSeries so that this colour replaces the style car's own.
    s.Color = colour;
    s.XDateTime = tod || elapsed;
    return s;
  };
  auto add = [this](ChartSeries& s, int32_t n, int64_t gap, int64_t todAt, int64_t elapsedAt) {
    AddGapPoint(*this, s, n, gap, todAt, elapsedAt);
  };
  // Must hold before Projected is called on the reference, because that reads the entry of its
  // last lap. It looks at r at the moment of the call, so it follows chooseReference.
  auto refRecorded = [&]() {
    return ValidCar(BoundSession(), r) && BoundSession().DisplayCompetitors[r].Laps >= 0 &&
           BoundSession().DisplayCompetitors[r].Laps <= BoundSession().DisplayCompetitors[r].LapTimes.High() &&
           BoundSession().DisplayCompetitors[r].LapTimes[BoundSession().DisplayCompetitors[r].Laps].ElapsedTime > 0;
  };

  for (const QString& entry : VirtualCars) {
    const qsizetype l = entry.indexOf(QLatin1Char('L'));
    const qsizetype gPos = entry.indexOf(QLatin1Char('G'));
    // An "L" after the first character selects this form, and it is tested before "G". A lone "L"
    // has position 0 and reaches the last branch; text with neither letter adds no line.
    if (l >= 1) {
      // (a) k laps down on a car.
      const QString number = entry.left(l).trimmed();
      const int32_t xi = FindCar(number);
      if (!ValidCar(BoundSession(), xi)) continue;
      const TCompetitorInfo& x = BoundSession().DisplayCompetitors[xi];
      if (x.Laps <= 0 || x.ElapsedTime <= 0) continue;
      const TColor colour = colourFor(number);
      const int32_t count = lineCount(x);
      for (int32_t k = 1; k <= count; ++k) {
        ChartSeries& s = newLine(x, number + QLatin1Char('-') + QString::number(k) + QStringLiteral(" Lap"), colour);
        // Lap n + k must exist in the list: with a last index of 51 and k = 3 the loop ends at lap
        // 48.
        const int32_t last = std::min(x.LapTimes.High() - k, x.Laps);
        for (int32_t n = 1; n <= last; ++n) {
          PointColor = kSeriesColor;
          const TLapTimes& lap = x.LapTimes[n];
          if (lap.LapTime <= 0) continue;
          chooseReference(n);
          // A car k laps down finishes lap n when this car finishes lap n + k. If the reference
          // ends lap 10 at 800000 and this car ends lap 11 at 885000, the one-lap line stands at
          // -85000 on lap 10.
          const int64_t down = x.LapTimes[n + k].ElapsedTime;
          if (down <= 0) continue;
          if (average) {
            // The offset is read at lap n + k, the lap the elapsed time belongs to, so that index
            // is the one to check.
            if (n + k <= highOffset)
              add(s, n, pass.Ref.AverageLap * n - down + offsets[size_t(n + k)], lap.TOD, lap.ElapsedTime);
          } else if (refRecorded() && n <= BoundSession().DisplayCompetitors[r].LapTimes.High()) {
            add(s, n, BoundSession().DisplayCompetitors[r].LapTimes[n].ElapsedTime - down, lap.TOD, lap.ElapsedTime);
          }
        }
        if (ExtrapolateLaps > 0 && CanProject(x)) {
          // Projected points are set apart by a brighter shade of the line's colour.
          PointColor = AddColorBrightness(colour, 50);
          // From n = x.Laps on, lap n + k lies beyond the recorded laps and has to be projected.
          for (int32_t n = x.Laps; n <= x.Laps + ExtrapolateLaps; ++n) {
            const int64_t p = Projected(x, n + k, false), t = Projected(x, n + k, true);
            if (average && n <= highOffset)
              add(s, n, pass.Ref.AverageLap * n - p + offsets[size_t(n)], t, p);
            else if (refRecorded())
              add(s, n, Projected(BoundSession().DisplayCompetitors[r], n, false) - p, t, p);
          }
        }
        ++SeriesUsed;
      }
    } else if (gPos >= 0) {
      // (b) a car shifted by some seconds.
      const QString number = entry.left(gPos).trimmed();
      const QString rest = entry.mid(gPos + 1);
      const int32_t xi = FindCar(number);
      if (!ValidCar(BoundSession(), xi)) continue;
      const TCompetitorInfo& x = BoundSession().DisplayCompetitors[xi];
      double seconds = 0;
      // A point is tried first, then the system's decimal separator. Text that is no number gives
      // a shift of 0, which lays the line on the car's own.
      if (!TryTextToFloat(rest.trimmed(), QLatin1Char('.'), seconds) &&
          !TryTextToFloat(rest.trimmed(), DecimalSeparator(), seconds))
        seconds = 0;
      // Converts to the units of the lap times: 30 s at a scale of 1 is 30000. Clamping first
      // keeps a huge entry within the 64-bit range.
      const int64_t offsetTime = Round(std::clamp(seconds * 1000 * scale, -1e15, 1e15));
      const TColor colour = colourFor(number);
      ChartSeries& s = newLine(x, number + QLatin1Char('-') + rest + QLatin1Char('s'), colour);
      PointColor = kSeriesColor;
      const int32_t last = std::min(x.LapTimes.High(), x.Laps);
      for (int32_t n = 1; n <= last; ++n) {
        const TLapTimes& lap = x.LapTimes[n];
        if (lap.LapTime <= 0) continue;
        chooseReference(n);
        // The shift is taken off the gap: with the reference at 800000, the car at 803000 and a
        // shift of 30000, the point stands at -33000.
        if (average && n <= highOffset)
          add(s, n, pass.Ref.AverageLap * n - lap.ElapsedTime - offsetTime + offsets[size_t(n)], lap.TOD,
              lap.ElapsedTime);
        else if (!average && ValidCar(BoundSession(), r) && n <= BoundSession().DisplayCompetitors[r].LapTimes.High())
          add(s, n, BoundSession().DisplayCompetitors[r].LapTimes[n].ElapsedTime - lap.ElapsedTime - offsetTime,
              lap.TOD, lap.ElapsedTime);
      }
      if (ExtrapolateLaps > 0 && CanProject(x)) {
        PointColor = AddColorBrightness(colour, 50);
        // Starts one lap after the last recorded one, which the loop above has already covered.
        for (int32_t n = x.Laps + 1; n <= x.Laps + ExtrapolateLaps; ++n) {
          const int64_t p = Projected(x, n, false), t = Projected(x, n, true);
          if (average && n <= highOffset)
            add(s, n, pass.Ref.AverageLap * n - p - offsetTime + offsets[size_t(n)], t, p);
          else if (!average && refRecorded())
            add(s, n, Projected(BoundSession().DisplayCompetitors[r], n, false) - p - offsetTime, t, p);
        }
      }
      ++SeriesUsed;
    } else if (entry == QLatin1String("L")) {
      // (c) k laps behind the leader.
      const TCompetitorInfo& leader = BoundSession().DisplayCompetitors[leaderIndex];
      if (leader.ElapsedTime <= 0) continue;
      const int32_t count = lineCount(leader);
      const TColor colour = colourFor(QString());
      const TCompetitorInfo& styleCar =
          ValidCar(BoundSession(), CarIndex) ? BoundSession().DisplayCompetitors[CarIndex] : leader;
      for (int32_t k = 1; k <= count; ++k) {
        ChartSeries& s = newLine(styleCar, QString::number(k) + QStringLiteral("-Lap"), colour);
        // This first choice fixes how many laps the line spans; inside the loop q is replaced by
        // the leader of the lap in question.
        int32_t q = ClassFilter(BoundSession())
                        ? BoundSession().ClassLeaders[BoundSession().TeamCarInfo.ClassNr].LeaderIndex
                        : leaderIndex;
        if (!ValidCar(BoundSession(), q)) {
          // The series already exists, so it is counted even though it stays empty.
          ++SeriesUsed;
          continue;
        }
        // A leader with 50 laps and k = 3 gives 47, so n + k does not pass lap 50.
        const int32_t lastLap = BoundSession().DisplayCompetitors[q].Laps - k;
        for (int32_t n = 1; n <= lastLap; ++n) {
          // The line follows whoever led lap n + k, within the team's class when the filter is on,
          // so the car behind it can change from lap to lap. Laps without a known leader are
          // skipped.
          if (ClassFilter(BoundSession()))
            q = FirstOfTeamClass(BoundSession(), n + k);
          else
            q = n + k <= BoundSession().LapPositionLists.High() && BoundSession().LapPositionLists[n + k].Length() > 1
                    ? FindCar(BoundSession().LapPositionLists[n + k][1].Number)
                    : -1;
          if (!ValidCar(BoundSession(), q)) continue;
          const TCompetitorInfo& qc = BoundSession().DisplayCompetitors[q];
          if (n > qc.LapTimes.High() || qc.LapTimes[n].LapTime <= 0) continue;
          // The flag comes from the leader's entry for lap n, not n + k. The list bounds are
          // checked before that entry is read.
          const bool yellow = Menu.VisibleAndChecked(&GraphOptions::LapStatus) &&
                              n <= BoundSession().LapPositionLists.High() &&
                              BoundSession().LapPositionLists[n].Length() > 1 &&
                              BoundSession().LapPositionLists[n][1].TrackStatus.startsWith(QLatin1Char('Y'));
          PointColor = yellow ? clBlack : kSeriesColor;
          chooseReference(n);
          // The earlier test covered lap n alone; the elapsed time is read k laps further on.
          if (n + k > qc.LapTimes.High()) continue;
          const int64_t down = qc.LapTimes[n + k].ElapsedTime;
          if (average) {
            if (n <= highOffset)
              add(s, n, pass.Ref.AverageLap * n - down + offsets[size_t(n)], qc.LapTimes[n].TOD,
                  qc.LapTimes[n].ElapsedTime);
          } else if (ValidCar(BoundSession(), r) && n <= BoundSession().DisplayCompetitors[r].LapTimes.High()) {
            add(s, n, BoundSession().DisplayCompetitors[r].LapTimes[n].ElapsedTime - down, qc.LapTimes[n].TOD,
                qc.LapTimes[n].ElapsedTime);
          }
        }
        // q is now the leader found for the last lap of the loop, or the first choice if the loop
        // did not run, and the projection continues from that car. It may be invalid after the
        // loop, hence the new check.
        if (ExtrapolateLaps > 0 && ValidCar(BoundSession(), q) && CanProject(BoundSession().DisplayCompetitors[q])) {
          const TCompetitorInfo& qc = BoundSession().DisplayCompetitors[q];
          PointColor = AddColorBrightness(colour, 50);
          for (int32_t n = qc.Laps + 1; n <= qc.Laps + ExtrapolateLaps; ++n) {
            const int64_t p = Projected(qc, n + k, false), t = Projected(qc, n + k, true);
            if (average && n <= highOffset)
              add(s, n, pass.Ref.AverageLap * n - p + offsets[size_t(n)], t, p);
            else if (refRecorded())
              add(s, n, Projected(BoundSession().DisplayCompetitors[r], n, false) - p, t, p);
          }
        }
        ++SeriesUsed;
      }
    }
  }
}

}  // namespace chart
