/*
 * Turns a chart into JSON text and back, and adjusts colours that would be hard to see on the
 * background. Reading goes through small helpers that put a default in place of a missing or
 * mistyped value and force integers into a range, while an unknown series kind, a malformed point
 * or an excessive count throws EChartFile. Writer and reader share their keys and names as plain
 * strings, so a change to one needs its match in the other.
 */
#include "graphs/chart/ChartModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace chart {

namespace {

// A template is untrusted: these bound what one may ask for.
constexpr qsizetype kMaxSeries = 1000;
constexpr qsizetype kMaxPoints = 200000;
// Longer text is cut to this length, whereas too many series or points reject the whole file.
constexpr qsizetype kMaxText = 1000;

QJsonObject AxisToJson(const ChartAxis& a) {
  QJsonObject o;
  o["title"] = a.Title;
  o["visible"] = a.Visible;
  o["automatic"] = a.Automatic;
  o["automaticMinimum"] = a.AutomaticMinimum;
  o["automaticMaximum"] = a.AutomaticMaximum;
  o["minimum"] = a.Minimum;
  o["maximum"] = a.Maximum;
  o["dateTimeFormat"] = a.DateTimeFormat;
  o["labelsAngle"] = a.LabelsAngle;
  o["increment"] = a.Increment;
  o["labelsFromPoints"] = a.LabelsFromPoints;
  o["inverted"] = a.Inverted;
  return o;
}

QString Text(const QJsonObject& o, const char* key, const QString& fallback = {}) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? v.toString().left(kMaxText) : fallback;
}

// With a finite fallback the result is finite, which the clamp in Int relies on.
double Number(const QJsonObject& o, const char* key, double fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  const double d = v.isDouble() ? v.toDouble() : fallback;
  return std::isfinite(d) ? d : fallback;
}

// Clamps while the value is still a double, since casting one outside the int32_t range is
// undefined. A penWidth of 1e12 gives 100; a fraction is cut, so 2.9 gives 2.
int32_t Int(const QJsonObject& o, const char* key, int32_t fallback, int32_t lo, int32_t hi) {
  const double d = Number(o, key, fallback);
  return static_cast<int32_t>(std::clamp(d, double(lo), double(hi)));
}

bool Flag(const QJsonObject& o, const char* key, bool fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isBool() ? v.toBool() : fallback;
}

// The fallbacks equal the member defaults of ChartAxis, so a missing axis, which arrives as an
// empty object, reads as a new one.
ChartAxis AxisFromJson(const QJsonObject& o) {
  ChartAxis a;
  a.Title = Text(o, "title");
  a.Visible = Flag(o, "visible", true);
  a.Automatic = Flag(o, "automatic", true);
  a.AutomaticMinimum = Flag(o, "automaticMinimum", true);
  a.AutomaticMaximum = Flag(o, "automaticMaximum", true);
  a.Minimum = Number(o, "minimum", 0);
  a.Maximum = Number(o, "maximum", 0);
  a.DateTimeFormat = Text(o, "dateTimeFormat");
  a.LabelsAngle = Int(o, "labelsAngle", 0, -360, 360);
  a.Increment = std::max(0.0, Number(o, "increment", 0));
  a.LabelsFromPoints = Flag(o, "labelsFromPoints", true);
  a.Inverted = Flag(o, "inverted", false);
  return a;
}

const char* KindName(SeriesKind k) { return k == SeriesKind::Bar ? "bar" : k == SeriesKind::Point ? "point" : "line"; }

// The kind has no fallback: a missing one arrives as an empty string and throws too.
SeriesKind KindFromName(const QString& s) {
  if (s == QLatin1String("bar")) return SeriesKind::Bar;
  if (s == QLatin1String("point")) return SeriesKind::Point;
  if (s == QLatin1String("line")) return SeriesKind::Line;
  throw EChartFile(QStringLiteral("Unknown series kind: ") + s.left(40));
}

const char* SideName(AxisSide s) { return s == AxisSide::Right ? "right" : s == AxisSide::Bottom ? "bottom" : "left"; }

}  // namespace

namespace {

// Relative luminance of an sRGB colour (0 black .. 1 white).
double Luminance(TColor color) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(RedOf(color)) + 0.7152 * linear(GreenOf(color)) + 0.0722 * linear(BlueOf(color));
}

// The same in either order, from 1 (equal luminance) to 21 (black and white). The 0.05 terms also
// keep the divisor above zero when the darker colour is black.
double Contrast(TColor a, TColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Blends toward black or white in tenths and stops at the first step that reaches the ratio. Pure
// blue on black has luminance 0.0722, so 0.1222 / 0.05 = 2.44; step 1 gives (25, 25, 255) at about
// 2.6, step 2 gives (51, 51, 255) at about 3.06, which is returned.
TColor ReadableOn(TColor color, TColor background) {
  constexpr double kReadable = 3.0;
  const TColor rgb = ColorToRGB(color) & 0xFFFFFF;
  const TColor back = ColorToRGB(background) & 0xFFFFFF;
  if (Contrast(rgb, back) >= kReadable) return rgb;
  // At a luminance near 0.18 black and white contrast equally with the background, at about 4.6.
  // The better target thus exceeds kReadable on any background, and step 10, the target itself,
  // meets the ratio at the latest.
  const int target = Luminance(back) > 0.18 ? 0 : 255;
  TColor moved = rgb;
  for (int step = 1; step <= 10 && Contrast(moved, back) < kReadable; ++step) {
    // Starts from the original channel each time, so the steps are even. Multiplying first
    // matters: step / 10 alone is 0 in integers until the last step.
    const auto mix = [&](int c) { return c + (target - c) * step / 10; };
    moved = RGBColor(mix(RedOf(rgb)), mix(GreenOf(rgb)), mix(BlueOf(rgb)));
  }
  return moved;
}

int32_t ChartModel::SeriesIndex(const QString& title) const {
  for (size_t i = 0; i < Series.size(); ++i)
    if (Series[i].Title == title) return static_cast<int32_t>(i);
  return -1;
}

ChartLook LookFor(bool dark) { return dark ? ChartLook{clBlack, clWhite} : ChartLook{clWhite, clBlack}; }

// Bands, the present marker and a series' OwnColor and Picture are not written, so a chart read
// back has their defaults.
QByteArray ChartToJson(const ChartModel& chart) {
  QJsonObject root;
  root["format"] = QStringLiteral("teskaro-chart");
  root["version"] = 1;
  root["title"] = chart.Title;
  root["subTitle"] = chart.SubTitle;
  root["left"] = AxisToJson(chart.Left);
  root["right"] = AxisToJson(chart.Right);
  root["bottom"] = AxisToJson(chart.Bottom);
  root["legendVisible"] = chart.LegendVisible;
  root["legendColorWidth"] = chart.LegendColorWidth;
  root["legendSymbolWidth"] = chart.LegendSymbolWidth;
  root["background"] = chart.Look.Background;
  root["text"] = chart.Look.Text;
  QJsonArray series;
  for (const ChartSeries& s : chart.Series) {
    QJsonObject o;
    o["kind"] = KindName(s.Kind);
    o["title"] = s.Title;
    o["color"] = s.Color;
    o["penWidth"] = s.PenWidth;
    o["transparency"] = s.Transparency;
    o["lineVisible"] = s.LineVisible;
    o["pointerVisible"] = s.PointerVisible;
    o["shape"] = static_cast<int32_t>(s.Shape);
    o["pointerSize"] = s.PointerSize;
    o["axis"] = SideName(s.VerticalAxis);
    o["xDateTime"] = s.XDateTime;
    o["visible"] = s.Visible;
    QJsonArray points;
    for (const ChartPoint& p : s.Points) {
      QJsonArray a{p.X, p.Y, p.Label};
      // A fourth element is written just for a point with its own colour; the reader takes its
      // absence as kSeriesColor.
      if (p.Color != kSeriesColor) a.append(p.Color);
      points.append(a);
    }
    o["points"] = points;
    series.append(o);
  }
  root["series"] = series;
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void ChartFromJson(const QByteArray& json, ChartModel& chart) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (doc.isNull() || !doc.isObject()) throw EChartFile(QStringLiteral("Not a chart template: ") + error.errorString());
  const QJsonObject root = doc.object();
  if (root.value("format").toString() != QLatin1String("teskaro-chart"))
    throw EChartFile(QStringLiteral("Not a chart template"));
  const QJsonArray series = root.value("series").toArray();
  if (series.size() > kMaxSeries) throw EChartFile(QStringLiteral("Too many series in the chart template"));

  ChartModel out;
  out.Title = Text(root, "title");
  out.SubTitle = Text(root, "subTitle");
  out.Left = AxisFromJson(root.value("left").toObject());
  out.Right = AxisFromJson(root.value("right").toObject());
  out.Bottom = AxisFromJson(root.value("bottom").toObject());
  out.LegendVisible = Flag(root, "legendVisible", true);
  out.LegendColorWidth = Int(root, "legendColorWidth", 100, 0, 100);
  out.LegendSymbolWidth = Int(root, "legendSymbolWidth", 20, 0, 200);
  out.Look.Background = Int(root, "background", clWhite, 0, 0xFFFFFF);
  out.Look.Text = Int(root, "text", clBlack, 0, 0xFFFFFF);
  for (const QJsonValue& v : series) {
    const QJsonObject o = v.toObject();
    ChartSeries s;
    s.Kind = KindFromName(o.value("kind").toString());
    s.Title = Text(o, "title");
    s.Color = Int(o, "color", clBlack, 0, 0xFFFFFF);
    s.PenWidth = Int(o, "penWidth", 1, 0, 100);
    s.Transparency = Int(o, "transparency", 0, 0, 100);
    s.LineVisible = Flag(o, "lineVisible", true);
    s.PointerVisible = Flag(o, "pointerVisible", true);
    // Keeps the cast within the enumerators 0 to 15; a larger number becomes Arrow.
    s.Shape = static_cast<PointerStyle>(Int(o, "shape", 1, 0, kPointerStyleCount - 1));
    s.PointerSize = Int(o, "pointerSize", 3, 0, 100);
    const QString side = Text(o, "axis");
    s.VerticalAxis = side == QLatin1String("right") ? AxisSide::Right : AxisSide::Left;
    s.XDateTime = Flag(o, "xDateTime", false);
    s.Visible = Flag(o, "visible", true);
    const QJsonArray points = o.value("points").toArray();
    // Stays ahead of the reserve, so that memory is set aside only for an accepted count.
    if (points.size() > kMaxPoints) throw EChartFile(QStringLiteral("Too many points in the chart template"));
    s.Points.reserve(static_cast<size_t>(points.size()));
    for (const QJsonValue& pv : points) {
      const QJsonArray a = pv.toArray();
      if (a.size() < 2 || !a[0].isDouble() || !a[1].isDouble())
        throw EChartFile(QStringLiteral("A chart point is no pair of numbers"));
      ChartPoint p{a[0].toDouble(), a[1].toDouble(), a.size() > 2 ? a[2].toString().left(kMaxText) : QString(),
                   kSeriesColor};
      // The upper bound is kSeriesColor itself, so a number at or above it means the series'
      // colour; a negative one becomes 0.
      if (a.size() > 3 && a[3].isDouble())
        p.Color = static_cast<TColor>(std::clamp(a[3].toDouble(), 0.0, double(kSeriesColor)));
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) throw EChartFile(QStringLiteral("A chart point is no number"));
      s.Points.push_back(std::move(p));
    }
    out.Series.push_back(std::move(s));
  }
  // Has to follow the last throw, as the caller's chart is untouched up to here. The whole model
  // is replaced, including bands and a present marker it held.
  chart = std::move(out);
}

}  // namespace chart
