/*
 * Gives each series the look of its car and lets the user change it. The three Style methods
 * append a new series when passed null or restyle the one they get, preferring values set on the
 * car and treating a negative one as unset. setLineWidth and setPointSize change the chart-wide
 * defaults and carry them into series already drawn, while EditCarStyle stores values on a single
 * car, saves them and redraws. LapStatusColor works apart from the series: it rebuilds the yellow
 * background bands and the marker for the present.
 */
#include <QHash>
#include <algorithm>

#include "graphs/chart/GraphAnalysis.h"
#include "model/ColorPalette.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/Numbers.h"

namespace chart {

namespace {

// Car-number pictures decoded once per picture.
QImage NumberImage(const TCompetitorInfo& car) {
  // Keyed by the address of the picture, so cars that share one picture share its decoded image. A
  // car without picture data gets a null image, which the Style methods take to mean that an
  // ordinary point shape is used. Data that cannot be decoded is kept as a null image too and is
  // not tried again on each call.
  static QHash<const NumberPicture*, QImage> cache;
  if (!car.NumberBitmap || car.NumberBitmap->Data.isEmpty()) return {};
  auto it = cache.find(car.NumberBitmap.get());
  if (it == cache.end()) {
    // Bounds the cache at 501 entries, as the test comes before the insert. The iterator is
    // assigned anew by the insert, so clearing does not leave a stale one in use.
    if (cache.size() > 500) cache.clear();
    it = cache.insert(car.NumberBitmap.get(), QImage::fromData(car.NumberBitmap->Data));
  }
  return *it;
}

}  // namespace

// The second modulo makes negative numbers wrap as well: 10 gives entry 1, a triangle, and -1
// gives (-1 + 9) % 9 = 8, a donut.
PointerStyle GraphAnalysis::PointerStyleForIndex(int32_t n) {
  static const PointerStyle kStyles[9] = {
      PointerStyle::Circle,       PointerStyle::Triangle,      PointerStyle::DownTriangle,
      PointerStyle::LeftTriangle, PointerStyle::RightTriangle, PointerStyle::Diamond,
      PointerStyle::Rectangle,    PointerStyle::Hexagon,       PointerStyle::Donut};
  return kStyles[((n % 9) + 9) % 9];
}

// The first match wins: the colour set for graphs, then a car colour that differs from the
// default, then the palette. A GraphColor of 0 counts as set.
TColor GraphAnalysis::SeriesColorOf(Session& session, const TCompetitorInfo& car) {
  if (car.GraphColor >= 0) return car.GraphColor;
  if (car.CarColor != CurrentSettings().DefaultCarColor) return car.CarColor;
  return PaletteColorOf(session, car);
}

// The pen width is set only when the series is created, so restyling an existing line keeps the
// width it has, such as that of a highlight.
void GraphAnalysis::StyleLineSeries(const TCompetitorInfo& car, ChartSeries* series) {
  if (!series) {
    ChartSeries s;
    s.Kind = SeriesKind::Line;
    s.PointerVisible = true;
    s.VerticalAxis = AxisSide::Left;
    // A line width of 0 hides the series through full transparency; the series itself stays in the
    // chart.
    s.Transparency = GraphLineWidth > 0 ? 0 : 100;
    s.PenWidth = car.GraphWidth >= 0 ? car.GraphWidth : GraphLineWidth;
    Chart.Series.push_back(std::move(s));
    // Points at the stored series and not the local one, which has been moved from, so the styling
    // below reaches the chart.
    series = &Chart.Series.back();
  }
  series->Color = SeriesColorOf(BoundSession(), car);
  // Repeats the first two tests of SeriesColorOf: true means that the colour did not come from the
  // palette. Both places have to change together.
  series->OwnColor = car.GraphColor >= 0 || car.CarColor != CurrentSettings().DefaultCarColor;
  series->PointerSize = car.GraphSize >= 0 ? car.GraphSize : GraphPointSize;
  series->Picture = Menu.Options().UseCarNumberImages ? NumberImage(car) : QImage();
  // A picture needs a rectangle, so it overrides the car's shape, and a shape number outside the
  // known styles falls back to the count of series. A new series is already counted here: the
  // first on an empty chart has number 1 and gets a triangle.
  if (!series->Picture.isNull())
    series->Shape = PointerStyle::Rectangle;
  else if (car.GraphShape >= 0 && car.GraphShape < kPointerStyleCount)
    series->Shape = static_cast<PointerStyle>(car.GraphShape);
  else
    series->Shape = PointerStyleForIndex(static_cast<int32_t>(Chart.Series.size()));
}

void GraphAnalysis::StyleBarSeries(const TCompetitorInfo& car, ChartSeries* series) {
  if (!series) {
    ChartSeries s;
    s.Kind = SeriesKind::Bar;
    s.PenWidth = GraphLineWidth;
    s.PointerVisible = false;
    s.Transparency = GraphLineWidth > 0 ? 0 : 100;
    Chart.Series.push_back(std::move(s));
    series = &Chart.Series.back();
  }
  series->Color = SeriesColorOf(BoundSession(), car);
  series->OwnColor = car.GraphColor >= 0 || car.CarColor != CurrentSettings().DefaultCarColor;
  // Unlike for lines, a width set on the car is applied to an existing bar series too.
  if (car.GraphWidth >= 0) series->PenWidth = car.GraphWidth;
}

void GraphAnalysis::StylePointSeries(const TCompetitorInfo& car, ChartSeries* series) {
  if (!series) {
    ChartSeries s;
    s.Kind = SeriesKind::Point;
    // Counted before the series is appended, so the first on an empty chart has number 0 and gets
    // a circle. An existing series keeps its shape unless the car or a picture sets one.
    s.Shape = PointerStyleForIndex(static_cast<int32_t>(Chart.Series.size()));
    s.PointerVisible = true;
    s.LineVisible = false;
    s.PointerSize = GraphPointSize;
    s.PenWidth = GraphLineWidth;
    s.Transparency = GraphLineWidth > 0 ? 0 : 100;
    Chart.Series.push_back(std::move(s));
    series = &Chart.Series.back();
  }
  series->Color = SeriesColorOf(BoundSession(), car);
  series->OwnColor = car.GraphColor >= 0 || car.CarColor != CurrentSettings().DefaultCarColor;
  if (car.GraphSize >= 0) series->PointerSize = car.GraphSize;
  if (car.GraphWidth >= 0) series->PenWidth = car.GraphWidth;
  if (car.GraphShape >= 0 && car.GraphShape < kPointerStyleCount)
    series->Shape = static_cast<PointerStyle>(car.GraphShape);
  series->Picture = Menu.Options().UseCarNumberImages ? NumberImage(car) : QImage();
  // Comes last so that the rectangle wins over a shape set on the car.
  if (!series->Picture.isNull()) series->Shape = PointerStyle::Rectangle;
}

// The prompt appears only for the menu item. With another sender the current width is read back
// from its own text and applied again to the series.
void GraphAnalysis::setLineWidth(const QString& Sender) {
  QString text = QString::number(GraphLineWidth);
  if (Sender == QLatin1String("mnuLineWidth"))
    text = AskText(QStringLiteral("Set Graph Line Width"), QStringLiteral("Graph Line Width"), text);
  int32_t width = 0;
  if (!TryTextToInt(text.trimmed(), width)) {
    if (Ui) Ui->ShowMessage(QStringLiteral("Invalid integer:") + text + QStringLiteral(". Please try again."));
    return;
  }
  width = std::clamp(width, 0, kMaxGraphLineWidth);
  GraphLineWidth = width;
  for (ChartSeries& s : Chart.Series) {
    // The pen width is left as it is while the line is hidden; a later width above 0 makes the
    // series opaque again.
    if (width <= 0) {
      s.Transparency = 100;
      continue;
    }
    s.Transparency = 0;
    if (s.PenWidth > 0) {
      // Uses the same title rule as ResetSeriesWidths. With a width of 2, "12-Smith" gets 4, while
      // "12" and "12-Lap 5" get 2.
      const bool named = s.Title.contains(QLatin1Char('-')) && !s.Title.contains(QLatin1String("-Lap"));
      s.PenWidth = named ? 2 * width : width;
    }
  }
}

// An answer that is no integer is dropped without a message and the former size stays; a number is
// limited to 0 through kMaxGraphPointSize.
void GraphAnalysis::setPointSize(const QString& Sender) {
  QString text = QString::number(GraphPointSize);
  if (Sender == QLatin1String("mnuPointSize"))
    text = AskText(QStringLiteral("Graph Point Size"), QStringLiteral("Graph Point Size"), text);
  int32_t size = 0;
  if (!TryTextToInt(text.trimmed(), size)) return;
  size = std::clamp(size, 0, kMaxGraphPointSize);
  GraphPointSize = size;
  for (ChartSeries& s : Chart.Series) {
    if (s.Kind != SeriesKind::Line) break;
    s.PointerSize = size;
  }
}

void GraphAnalysis::SetDarkMode(bool dark) { Chart.Look = LookFor(dark); }

// Edits the car whose series is highlighted. It returns false with nothing changed when no car
// matches, the item is unknown or the answer is no integer; on success the record is saved before
// the redraw.
bool GraphAnalysis::EditCarStyle(const QString& item) {
  QString car = HighlightedSeries.section(QLatin1Char(' '), 0, 0);
  if (car.contains(QLatin1Char('-'))) car = car.section(QLatin1Char('-'), 0, 0);
  const int32_t index = car.isEmpty() ? -1 : GetCompetitorIndex(BoundSession(), car, -1, false);
  if (index < 0) return false;
  TCompetitorInfo& record = BoundSession().LiveCompetitors[index];
  // The pointer to member lets the three numeric settings share one prompt and one store. A
  // further setting of this kind needs a new row only.
  struct Prompt {
    const char* item;
    const char* what;
    const char* text;
    int32_t TCompetitorInfo::*field;
  };
  static const Prompt kPrompts[] = {
      {"mnuEditCarLineWidth", " line width.", "Enter Line Width. Enter -1 to use default.",
       &TCompetitorInfo::GraphWidth},
      {"mnuEditCarShape", " Point Shape.", "Enter Point Shape. Enter -1 to use default.", &TCompetitorInfo::GraphShape},
      {"mnuEditCarShapeSize", " Point Size.", "Enter Point Size. Enter -1 to use default.",
       &TCompetitorInfo::GraphSize},
  };
  if (item == QLatin1String("mnuEditCarColor")) {
    if (!Ui) return false;
    const QString answer =
        Ui->InputBox(QStringLiteral("Color"), QStringLiteral("Color"), QString::number(record.GraphColor));
    int32_t colour = 0;
    if (!TryTextToInt(answer.trimmed(), colour)) return false;
    // A negative number hands the choice back to the later rules of SeriesColorOf.
    record.GraphColor = colour;
  } else {
    const Prompt* prompt = nullptr;
    for (const Prompt& p : kPrompts)
      if (item == QLatin1String(p.item)) prompt = &p;
    if (!prompt) return false;
    const QString answer = AskText(QStringLiteral("Set Car #") + car + QLatin1String(prompt->what),
                                   QLatin1String(prompt->text), QString::number(record.*(prompt->field)));
    int32_t value = 0;
    if (!TryTextToInt(answer.trimmed(), value)) return false;
    // Stored as typed, without a range check. The Style methods treat negative values as unset and
    // ignore a shape at or above kPointerStyleCount.
    record.*(prompt->field) = value;
  }
  SaveCarColors(record);
  RefreshChart(item);
  return true;
}

// Starts from an empty state on each call, so bands of an earlier axis do not linger. Positions
// have to be in the units of the x axis: day fractions for the two time axes, lap numbers
// otherwise. The axis limits passed in are used for the lap axis only.
void GraphAnalysis::LapStatusColor(double axisMin, double axisMax) {
  Chart.Bands.clear();
  Chart.PresentMarker.reset();
  const bool race = BoundSession().LiveSessionInfo.RunType.toUpper() == QLatin1String("R");
  const double scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  const bool gap = Menu.Options().GapAnalysis;
  const bool tod = XIsTimeOfDay(), elapsed = XIsElapsed();
  // Bands need a race and the lap status option. Outside gap analysis they are also dropped when
  // laps are sorted, filtered for tow or drawn on the VsLSP axis, where neighbouring positions
  // need not be successive laps.
  const bool bands = Menu.VisibleAndChecked(&GraphOptions::LapStatus) && race &&
                     (gap || !(Sorted() || Menu.Options().ExcludeTow || Menu.VisibleAndChecked(&GraphOptions::VsLSP)));
  if (bands) {
    auto leaderOf = [this](int32_t lap) -> TLapInfo* {
      if (lap < 0 || lap > BoundSession().LapPositionLists.High()) return nullptr;
      LapPositionList& list = BoundSession().LapPositionLists[lap];
      return list.Length() > 1 ? &list[1] : nullptr;  // position 1
    };
    if (tod || elapsed) {
      // Stops one short of the last list because a band needs the lap after. A yellow lap 10 is
      // drawn from the leader's time at lap 9 to that at lap 11, and is left out if one of the
      // three entries is missing.
      for (int32_t lap = 1; lap <= BoundSession().LapPositionLists.Length() - 2; ++lap) {
        TLapInfo* before = leaderOf(std::max(lap - 1, 0));
        TLapInfo* after = leaderOf(std::min(lap + 1, BoundSession().LapPositionLists.High()));
        TLapInfo* leader = leaderOf(lap);
        if (!before || !after || !leader || leader->TrackStatus != QLatin1String("Y")) continue;
        auto at = [&](TLapInfo* info) {
          if (elapsed) return info->ElapsedTime / 86400000.0 / scale;
          double todMs = (info->LapDateTime - std::floor(info->LapDateTime)) * 86400000.0;
          if (todMs <= 0) {
            // A leader entry without a time of day takes its session time from the start.
            todMs = double(info->ElapsedTime) + BoundSession().LiveSessionInfo.StartTime;
            // Written back with its date kept, so later calls find the time in place. A start of
            // 43200000 and 600000 elapsed give 43800000 ms, which is 12:10.
            info->LapDateTime = std::floor(info->LapDateTime) + todMs / 86400000.0;
          }
          return todMs / 86400000.0 / scale;
        };
        Chart.Bands.push_back(ChartBand{at(before), at(after), clYellow});
      }
    } else {
      const bool team = !BoundSession().TeamCarInfo.RegNr.isEmpty();
      auto yellow = [](const QString& status) { return status.startsWith(QLatin1Char('Y')); };
      // Asks the best source first: the team car's own status for the lap, then the first listed
      // car of the team's class, then the last entry of the list. Without a team car, or without
      // entries for the lap, the leader decides.
      auto caution = [&](int32_t lap) {
        if (team && lap >= 0 && lap <= BoundSession().TeamCarInfo.LapTimes.High() &&
            !BoundSession().TeamCarInfo.LapTimes[lap].TrackStatus.isEmpty())
          return yellow(BoundSession().TeamCarInfo.LapTimes[lap].TrackStatus);
        if (team && lap >= 0 && lap <= BoundSession().LapPositionLists.High() &&
            BoundSession().LapPositionLists[lap].Length() > 1) {
          const LapPositionList& list = BoundSession().LapPositionLists[lap];
          for (int32_t pos = 1; pos < list.High(); ++pos) {
            const int32_t car = FindCar(list[pos].Number);  // never creates a car
            if (car >= 0 && BoundSession().DisplayCompetitors[car].ClassNr == BoundSession().TeamCarInfo.ClassNr)
              return yellow(list[pos].TrackStatus);
          }
          return yellow(list[list.High()].TrackStatus);
        }
        const TLapInfo* leader = leaderOf(lap);
        return leader && leader->TrackStatus == QLatin1String("Y");
      };
      const int64_t first = Round(axisMin), last = Round(axisMax);
      // The cap and the 64-bit counter keep the loop finite and free of overflow when the axis
      // limits are extreme.
      for (int64_t lap = first; lap <= last && lap - first < 100000; ++lap) {
        if (!caution(static_cast<int32_t>(lap))) continue;
        // Lap 10 gives a band from 9 to 11 and lap 1 a band from 1 to 2. The last lap on the axis
        // ends at itself, so its band does not run past the edge.
        if (lap < last)
          Chart.Bands.push_back(ChartBand{double(std::max<int64_t>(lap - 1, 1)), double(lap + 1), clYellow});
        else
          Chart.Bands.push_back(ChartBand{double(lap - 1), double(lap), clYellow});
      }
    }
  }
  if (ExtrapolateLaps > 0 && race && Menu.Options().ExtrapolateLaps && gap) {
    // The index is checked before use; without a valid team car the marker falls back to the
    // session's own figures.
    const bool team = !BoundSession().TeamCarInfo.RegNr.isEmpty() && BoundSession().TeamCarIndex >= 0 &&
                      BoundSession().TeamCarIndex <= BoundSession().DisplayCompetitors.High();
    const TCompetitorInfo* car = team ? &BoundSession().DisplayCompetitors[BoundSession().TeamCarIndex] : nullptr;
    // Follows the same axis choice as the bands: noon, 43200000 ms, is 0.5 at scale 1. On the
    // elapsed axis the car's time is divided as milliseconds, the session's as seconds.
    if (tod)
      Chart.PresentMarker =
          (car ? double(car->TOD) : double(BoundSession().DisplaySessionInfo.TimeOfDay)) / 86400000.0 / scale;
    else if (elapsed)
      Chart.PresentMarker =
          car ? double(car->ElapsedTime) / 86400000.0 / scale : BoundSession().DisplaySessionInfo.ElapsedTime / 86400.0;
    else
      Chart.PresentMarker = car ? double(car->Laps) : double(BoundSession().DisplaySessionInfo.LeaderLap - 1);
  }
}

}  // namespace chart
