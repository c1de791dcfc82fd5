// The track map's redraw work on a 6 km circuit of 6000 outline points: a fit with the label layout
// at 1920 x 1080, one transform call, and the printed map drawn into a 1920 x 1080 picture.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPixmap>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "model/ModelSettings.h"
#include "trackmap/core/LabelLayout.h"
#include "trackmap/core/LinearMap.h"
#include "trackmap/core/MapRenderer.h"
#include "trackmap/core/MapRefresh.h"
#include "trackmap/core/MapState.h"
#include "trackmap/core/TrackPoints.h"

namespace {

constexpr int kPoints = 6000;

// Per-pass times of a benchmark loop, reported as p50 and p99 counters (milliseconds).
class PassTimes {
 public:
  void Start() { start_ = std::chrono::steady_clock::now(); }
  void Stop() {
    samples_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count());
  }
  void Report(benchmark::State& state) {
    if (samples_.empty()) return;
    std::sort(samples_.begin(), samples_.end());
    const auto at = [this](double q) {
      return samples_[std::min(samples_.size() - 1, size_t(q * double(samples_.size())))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
  }

 private:
  std::chrono::steady_clock::time_point start_;
  std::vector<double> samples_;
};

// A wavy closed circuit of 6000 points a metre apart, 12 sections and a line at each section end.
void BuildCircuit(TrackMapState& map) {
  ResetModelGlobals();
  ResetMapFolder();
  TrackPointList& TrackPoints = map.Geometry.Outlines->TrackPoints;
  TrackPointList& PitPoints = map.Geometry.Outlines->PitPoints;
  TrackPoints.clear();
  for (int i = 0; i < kPoints; ++i) {
    const double a = 2 * std::numbers::pi * i / kPoints;
    const double r = 900 + 120 * std::sin(5 * a);
    TrackPoints.push_back(TTrackArray{double(i), r * std::cos(a), r * std::sin(a), 0, false});
  }
  PitPoints.assign(TrackPoints.begin(), TrackPoints.begin() + 601);
  for (TTrackArray& p : PitPoints) {
    p.X *= 0.97;
    p.Y *= 0.97;
  }
  CurrentSession().TrackData.TrackLength = kPoints / 1609.344;
  CurrentSession().TrackData.Sections.SetLength(0);
  CurrentSession().TrackData.TimeLines.SetLength(0);
  for (int s = 0; s < 12; ++s) {
    TSectionData d;
    d.Name = QStringLiteral("S%1").arg(s + 1);
    d.SectionType = QStringLiteral("S");
    d.EndPosition = (s + 1) * 500.0;
    d.Length = 500.0 / 1609.344;
    d.SectionFlag = s == 3 ? QStringLiteral("Y") : QString();
    CurrentSession().TrackData.Sections.Append(d);
    TTimeLine line;
    line.Name = line.TrackLine = QStringLiteral("T%1").arg(s + 1);
    line.Position = s * 500.0;
    line.Active = true;
    CurrentSession().TrackData.TimeLines.Append(line);
  }
  CurrentSession().TrackData.SectionCount = 12;
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
  SetDefaultChecks(map);
  map.Kind = MapKind::Extra;  // section labels are laid out too
  map.Font.Font = QFont(QStringLiteral("Sans"), 9);
  map.LabelLocations = {TLabelLocations{100, 100, QStringLiteral("Pit In"), false, {}}};
}

void BM_FitAndLabelLayout(benchmark::State& state) {
  TrackMapState map{CurrentSession()};
  BuildCircuit(map);
  const QFontMetrics metrics(map.Font.Font);
  const TextMeasure measure = [&metrics](const QString& text) {
    return QSize(metrics.horizontalAdvance(text), metrics.height());
  };
  for (auto _ : state) {
    for (TSectionData& s : CurrentSession().TrackData.Sections) s.X = s.Y = 0;  // placed afresh each time
    LayoutTrackLabels(map, 1920, 1080, measure);
    benchmark::DoNotOptimize(map.Geometry.TrackScreenPoints.data());
  }
}
BENCHMARK(BM_FitAndLabelLayout)->Unit(benchmark::kMillisecond);

void BM_TrackPointToScreen(benchmark::State& state) {
  TrackMapState map{CurrentSession()};
  BuildCircuit(map);
  map.Geometry.Angle = 33;
  map.Geometry.FitTrackToWindow(1920, 1080);
  size_t i = 0;
  for (auto _ : state) {
    const TrackPointList& points = map.Geometry.Outlines->TrackPoints;
    benchmark::DoNotOptimize(map.Geometry.TrackPointToScreen(points[i]));
    i = (i + 1) % points.size();
  }
}
BENCHMARK(BM_TrackPointToScreen);

void BM_DrawMapOnCanvas(benchmark::State& state) {
  TrackMapState map{CurrentSession()};
  BuildCircuit(map);
  map.Geometry.FitTrackToWindow(1920, 1080);
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    PainterCanvas canvas(painter);
    DrawMapOnCanvas(map, canvas, 0, 0, 1920, 1080, 13);
  }
}
BENCHMARK(BM_DrawMapOnCanvas)->Unit(benchmark::kMillisecond);

// 60 active cars spread round the lap in the on-track order, the leader first.
void BuildField() {
  CurrentSession().LiveCompetitors.SetLength(0);
  CurrentSession().OnTrackOrder.SetLength(1);
  for (int i = 0; i < 60; ++i) {
    TCompetitorInfo car;
    car.RegNr = car.Number = QString::number(i + 1);
    car.Status = QStringLiteral("Active");
    car.Rank = i + 1;
    car.Telemetry.SectionIndex = (kPoints - 1 - i * 95) / 500;
    car.Telemetry.TrackDistance = kPoints - 1 - i * 95.0;
    CurrentSession().LiveCompetitors.Append(car);
    TScoreboard entry;
    entry.CompetitorIndex = i;
    CurrentSession().OnTrackOrder.Append(entry);
  }
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().TrackAndPitOrder = CurrentSession().OnTrackOrder;
  CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("P");
}

// One refresh tick: 60 cars moved and drawn at 1920 x 1080 over the cached layer, copied whole (0)
// or, in two kept frames painted in turn, put back only where the cars of two ticks before were (1),
// and the same with each frame handed to the screen as a picture, as the window shows it (2).
void BM_RefreshFrame60Cars(benchmark::State& state) {
  TrackMapState map{CurrentSession()};
  BuildCircuit(map);
  map.Kind = MapKind::Main;
  BuildField();
  map.Geometry.FitTrackToWindow(1920, 1080);
  StaticMapCache cache;
  const bool keep = state.range(0) != 0;
  QImage frame;
  QPixmap shown;
  KeptMapFrame kept[2];
  int next = 0;
  FrameContext context;
  double now = 46000.5;
  PassTimes times;
  for (auto _ : state) {
    now += 100.0 / 86400000.0;
    context.Positions.Now = now;
    times.Start();
    if (keep) {
      const MapFramePlan plan = PlanMapFrame(map, QSize(1920, 1080), context);
      PaintMapFrame(map, cache, kept[next], QSize(1920, 1080), plan, context);
      if (state.range(0) == 2)
        shown = ShowMapFrame(kept[next]);
      else
        frame = kept[next].Image;  // shown until the next tick's frame
      next = 1 - next;
    } else {
      DrawMapFrame(map, cache, frame, QSize(1920, 1080), context);
    }
    times.Stop();
  }
  state.counters["rebuilds"] = cache.Rebuilds;
  state.counters["whole_paints"] = double(kept[0].WholePaints + kept[1].WholePaints);
  times.Report(state);
}
BENCHMARK(BM_RefreshFrame60Cars)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1000);

// Resident memory of the process, kilobytes.
double ResidentKb() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  long pages = 0, resident = 0;
  const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
  std::fclose(statm);
  return read == 2 ? resident * 4.0 : 0.0;
}

// 10 000 ticks with the team car's post-pit projection: the memory after the first thousand and at
// the end (it stays flat when nothing grows per tick).
void BM_RefreshFrameMemory(benchmark::State& state) {
  TrackMapState map{CurrentSession()};
  BuildCircuit(map);
  map.Kind = MapKind::Main;
  BuildField();
  map.Options.DisplayPostPitCar = true;
  CurrentSession().TeamCarInfo.RegNr = QStringLiteral("7");
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
  CurrentSession().DefaultLap.SectionTimes.SetLength(CurrentSession().TrackData.Sections.Length());
  for (int32_t s = 0; s < CurrentSession().DefaultLap.SectionTimes.Length(); ++s) {
    CurrentSession().DefaultLap.SectionTimes[s].SectionTime = 10000;
    TSectionData& d = CurrentSession().TrackData.Sections[s];
    d.StartPosition = s * 500.0;
    d.StartLine = QStringLiteral("T%1").arg(s + 1);
    d.EndLine = QStringLiteral("T%1").arg(s + 1 < 12 ? s + 2 : 1);
    d.Active = true;
  }
  for (int32_t k = 0; k < CurrentSession().DisplayCompetitors.Length(); ++k) {
    TTelemetryData& t = CurrentSession().DisplayCompetitors[k].Telemetry;
    t.LineName = CurrentSession().TrackData.Sections[std::clamp(t.SectionIndex, 0, 11)].StartLine;
  }
  CurrentSettings().PitStopTime = 35000;
  map.Geometry.FitTrackToWindow(1920, 1080);
  StaticMapCache cache;
  QImage frame;
  FrameContext context;
  double now = 46000.5;
  int64_t tick = 0;
  double warm = 0;
  for (auto _ : state) {
    now += 100.0 / 86400000.0;
    context.Positions.Now = now;
    DrawMapFrame(map, cache, frame, QSize(1920, 1080), context);
    if (++tick == 1000) warm = ResidentKb();
  }
  state.counters["rss_after_1000_kb"] = warm;
  state.counters["rss_end_kb"] = ResidentKb();
}
BENCHMARK(BM_RefreshFrameMemory)->Unit(benchmark::kMillisecond)->Iterations(10000);

// The static layer rebuilt (a flag change, a resize), apart from the ticks.
void BM_StaticLayerRebuild(benchmark::State& state) {
  TrackMapState map{CurrentSession()};
  BuildCircuit(map);
  map.Geometry.FitTrackToWindow(1920, 1080);
  StaticMapCache cache;
  for (auto _ : state) {
    cache.Redraw = true;
    benchmark::DoNotOptimize(cache.Layer(map, QSize(1920, 1080), nullptr).constBits());
  }
}
BENCHMARK(BM_StaticLayerRebuild)->Unit(benchmark::kMillisecond);

// A comparison map rebuilt (after a new best lap): the team car's best lap against the fastest
// car's, 12 coloured sections with their labels, at 1920 x 1080, 60 cars in the field.
void BM_ComparisonMapRebuild(benchmark::State& state) {
  TrackMapState map{CurrentSession()};
  BuildCircuit(map);
  BuildField();
  CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("R");
  CurrentSession().DisplaySessionInfo.TimeScale = CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().DisplaySessionInfo.TimeDigits = 3;
  CurrentSession().DisplayOrder.SetLength(61);
  CurrentSession().BestLapOrder.SetLength(61);
  for (int32_t i = 0; i < CurrentSession().LiveCompetitors.Length(); ++i) {
    TLapTimes& best = CurrentSession().LiveCompetitors[i].BestLap;
    best.SectionTimes.SetLength(12);
    for (int s = 0; s < 12; ++s) best.SectionTimes[s].SectionTime = 8000 + 37 * ((i * 7 + s * 3) % 11);
    best.LapTime = 12 * 8200 + i;
    CurrentSession().DisplayOrder[i + 1].CompetitorIndex = i;
    CurrentSession().BestLapOrder[i + 1].CompetitorIndex = i;
  }
  CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[9];
  map.Options = {};
  map.Options.DisplayTypeVsBestLap = map.Options.StandardSections = map.Options.SectionLabels = true;
  map.Geometry.FitTrackToWindow(1920, 1080);
  StaticMapCache cache;
  for (auto _ : state) {
    cache.Redraw = true;
    benchmark::DoNotOptimize(cache.Layer(map, QSize(1920, 1080), nullptr).constBits());
  }
  state.counters["labels"] = static_cast<double>(map.SectionLabels.size());
}
BENCHMARK(BM_ComparisonMapRebuild)->Unit(benchmark::kMillisecond);

// The linear gap map's pass after a timing event late in a 24-hour race: 60 cars on track with
// 700 laps each, the team car followed, five custom ranges, laid out and painted at 1120 x 397.
// Argument 1: every gap a day long (a clock that jumped a day at midnight), a half range of weeks.
void BM_LinearMapRefresh(benchmark::State& state) {
  const int64_t dayGaps = state.range(0);
  TrackMapState map{CurrentSession()};
  BuildCircuit(map);
  BuildField();
  CurrentSession().LiveSessionInfo.TimeScale = CurrentSession().DisplaySessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.RunType = CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("R");
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
  for (int32_t i = 0; i < CurrentSession().LiveCompetitors.Length(); ++i) {
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[i];
    car.Laps = 700;
    car.LapTimes.SetLength(701);
    car.GapOnTrack = static_cast<int32_t>(dayGaps * 86400000 + 1500 + 97 * i);
    car.CrossingElapsedTime = 86000000 - 1000 * i;
    car.LapTime = 105000;
    car.Telemetry.LineIndex = i % 12;
    car.TrackAndPitPosition = i + 1;
    car.LapsBehindLeader = i / 20;
  }
  CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[17];
  LinearMapOptions options;
  options.HighlightSlowCars = true;
  for (int r = 0; r < 5; ++r)
    options.Ranges.push_back(TTimeRange{-20000 + r * 9000, -14000 + r * 9000, QStringLiteral("Range"), 0x4080C0});
  std::vector<THitZone> zones;
  const CarMapViewList views;
  QImage image;
  const QFont font(QStringLiteral("Tahoma"), 8);
  PassTimes times;
  for (auto _ : state) {
    times.Start();
    const LinearMapPicture picture =
        LayoutLinearMap(CurrentSession(), views, options, QSize(1120, 397), font, zones, LinearClock{250, 46000.5});
    PaintLinearMap(image, picture);
    benchmark::DoNotOptimize(image.constBits());
    times.Stop();
  }
  times.Report(state);
  state.counters["items"] = static_cast<double>(
      LayoutLinearMap(CurrentSession(), views, options, QSize(1120, 397), font, zones, LinearClock{250, 46000.5})
          .Items.size());
}
BENCHMARK(BM_LinearMapRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
