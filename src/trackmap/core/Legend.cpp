/*
 * Lays out and paints the legend of the track map. LayoutLegend turns the map's colours, options
 * and rank order into a list of items with finished positions, moving to a new column when the
 * client height runs out. PaintLegend then draws that list without deciding any placement. Both
 * must see the same car font, because the positions come from its metrics. The polygon functions
 * give the symbol outlines in whole pixels.
 */
#include "trackmap/core/Legend.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "model/ModelSettings.h"
#include "platform/Numbers.h"
#include "trackmap/core/MapCanvas.h"

namespace {

// Goes from the rank entry through its competitor index to the live car; a miss at either step
// gives an empty number, which the painter skips.
QString SampleNumber(const Session& session, int32_t entry) {
  if (!session.RankOrder.InRange(entry)) return {};
  const int32_t index = session.RankOrder[entry].CompetitorIndex;
  return session.LiveCompetitors.InRange(index) ? session.LiveCompetitors[index].RegNr : QString();
}

}  // namespace

TColor LegendNumberColour(TColor fill) {
  const TColor rgb = ColorToRGB(fill);
  // The weights add up to 256, so the result stays within 0 to 255. Pure red gives 60 and takes
  // white, pure green gives 173 and takes black.
  return (61 * RedOf(rgb) + 174 * GreenOf(rgb) + 21 * BlueOf(rgb)) / 256 < 150 ? clWhite : clBlack;
}

std::vector<QPoint> LegendCircle(int32_t cx, int32_t cy, int32_t r) {
  // Larger circles get more corners so that they still look round; a radius of 12 gives 16.
  const int n = r < 9 ? 8 : r <= 16 ? 16 : r <= 32 ? 32 : 64;
  std::vector<QPoint> points;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n;
    // Sine goes to x and cosine to y, so the first corner is the bottom one, at (cx, cy + r).
    points.emplace_back(static_cast<int>(Round(cx + r * std::sin(a))), static_cast<int>(Round(cy + r * std::cos(a))));
  }
  return points;
}

std::vector<QPoint> LegendDiamond(int32_t cx, int32_t cy, int32_t r) {
  // The corners reach about a fifth beyond r, so the diamond doesn't look smaller than the other
  // symbols. For r = 10, e is 2: the left and top corners lie 12 away, the right and bottom ones
  // 13 through the extra pixel.
  const auto e = static_cast<int32_t>(Round(0.207 * r));
  const int32_t one = r / 2 > 0 ? 1 : 0;
  return {QPoint(cx, cy - r - e), QPoint(cx + r + e + one, cy), QPoint(cx, cy + r + e + one), QPoint(cx - r - e, cy)};
}

std::vector<QPoint> LegendSquare(int32_t cx, int32_t cy, int32_t r) {
  return {QPoint(cx - r, cy - r), QPoint(cx - r, cy + r), QPoint(cx + r, cy + r), QPoint(cx + r, cy - r)};
}

std::vector<LegendItem> LayoutLegend(const TrackMapState& map, QSize client) {
  const Session& session = map.BoundSession();
  std::vector<LegendItem> items;
  const QFontMetrics metrics(map.CarFont.Font);
  const int32_t h = std::max(1, metrics.height());
  const auto r = static_cast<int32_t>(Round(0.75 * h));
  int32_t x = 2 * r, y = 2 * r, maxRight = 0;
  const bool race = session.LiveSessionInfo.RunType == u"R";
  const TColor labelColour = ContrastColor(map.BGColor, map.CarFont.Color);
  QString sample;
  // Reads x, y and sample as they stand at the call, so the sample must be set and next must have
  // run before each row.
  const auto row = [&](LegendItem::Shape shape, TColor fill, const QString& label) {
    LegendItem item;
    item.Kind = shape;
    item.Label = label;
    item.Number = sample;
    item.Centre = TPoint{x, y};
    item.Radius = r;
    item.Fill = fill;
    item.NumberColour = LegendNumberColour(fill);
    item.LabelAt = TPoint{x + 2 * r, static_cast<int32_t>(Round(y - r / 2.0))};
    item.LabelColour = labelColour;
    items.push_back(item);
    // Never reset among the symbol rows, so a new column clears the widest label so far.
    maxRight = std::max(maxRight, x + 2 * r + metrics.horizontalAdvance(label));
  };
  const auto next = [&](int32_t columnStep) {
    y += 3 * r;
    // With r = 12 and a height of 200 the rows stand at 24, 60, 96, 132 and 168; 204 + 12 would
    // not fit, so the next row starts a column at 24.
    if (client.height() < y + r) {
      y = 2 * r;
      x = columnStep * r + maxRight;
    }
  };
  if (race || map.Options.HighlightLeaderinPQ) {
    // Entry 1 supplies the leader's number, so an order shorter than two entries gives no sample.
    sample = session.RankOrder.Length() > 1 ? SampleNumber(session, 1) : QString();
    row(LegendItem::Shape::Diamond, map.LeaderColor, race ? QStringLiteral("Race Leader") : QStringLiteral("Leader"));
    next(2);
  }
  // Without a usable second entry the previous sample stays: the leader's number, or none when the
  // leader row was left out.
  if (session.RankOrder.Length() > 2 && !SampleNumber(session, 2).isEmpty()) sample = SampleNumber(session, 2);
  row(LegendItem::Shape::Circle, CurrentSettings().DefaultCarColor, QStringLiteral("On Track"));
  if (!map.Options.HidePitCars) {
    next(3);
    row(LegendItem::Shape::Circle, CurrentSettings().PitCarColor, QStringLiteral("In Pit Lane"));
  }
  next(3);
  // The last car of the order serves as the example for the square.
  sample = session.RankOrder.Length() > 1 ? SampleNumber(session, session.RankOrder.High()) : QString();
  row(LegendItem::Shape::Square, map.SlowColor, race ? QStringLiteral("Lapped Cars") : QStringLiteral("Out Lap"));

  const int32_t barText = metrics.horizontalAdvance(QStringLiteral("YELLOW FLAG"));
  // Half the track width, rounded up. A width of 5 gives t = 3, and the bar runs from y - 1 to y +
  // 1, three pixels with both ends counted.
  const int32_t t = (map.TrackWidth + 1) / 2;
  const TColor barLabel = ContrastColor(map.BGColor, map.LabelColor);
  // Bars start a column at y = r, not 2 * r, and maxRight restarts from the bar's own width, as
  // every bar is equally wide.
  const auto column = [&] {
    if (client.height() < y + r) {
      y = r;
      x = 3 * r + maxRight;
      maxRight = x + 2 * r + barText;
    }
  };
  y += 3 * r;
  column();
  const TColor trackBar =
      map.Options.TrackFlag ? (ColorLightness(map.BGColor) < 50 ? clLime : clGreen) : map.TrackColor;
  const std::pair<const char*, TColor> bars[] = {
      {"TRACK", trackBar}, {"YELLOW FLAG", clYellow}, {"RED FLAG", clRed}, {"PIT LANE", CurrentSettings().PitCarColor}};
  bool first = true;
  for (const auto& [text, colour] : bars) {
    // The first bar has already been moved and wrapped above; only the later ones step down here.
    if (!first) {
      y += static_cast<int32_t>(Round(1.5 * r));
      column();
    }
    first = false;
    LegendItem item;
    item.Kind = LegendItem::Shape::Bar;
    item.Label = QString::fromLatin1(text);
    item.Centre = TPoint{x, y};
    item.Radius = r;
    item.Fill = colour;
    // Sized for the longest caption plus r on either side, so all four bars match.
    item.Bar = QRect(QPoint(x - r, y - t / 2), QPoint(x - r + barText + 2 * r, y + t / 2));
    item.LabelAt = TPoint{x + r, y - metrics.height() / 2};
    item.LabelColour = barLabel;
    items.push_back(item);
  }
  return items;
}

void PaintLegend(QImage& image, const TrackMapState& map, const std::vector<LegendItem>& items) {
  image.fill(ToQColor(map.BGColor));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(map.CarFont.Font);
  const QFontMetrics metrics(map.CarFont.Font);
  const auto polygon = [&](const std::vector<QPoint>& points, TColor fill, bool outline, int width, TColor edge,
                           bool edgeUnder) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addPolygon(QPolygonF(QPolygon(QList<QPoint>(points.begin(), points.end()))));
    path.closeSubpath();
    QPen pen(ToQColor(edge), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(4.9);
    // The pen is centred on the path, so under the fill only its outer half remains visible.
    if (outline && edgeUnder) painter.strokePath(path, pen);
    painter.fillPath(path, ToQColor(fill));
    if (outline && !edgeUnder) painter.strokePath(path, pen);
  };
  for (const LegendItem& item : items) {
    const int32_t cx = item.Centre.X, cy = item.Centre.Y, r = item.Radius;
    if (item.Kind == LegendItem::Shape::Bar) {
      const QRect b = item.Bar;
      // The background edge goes under the fill: on top, 4 pixels of it would hide a bar as thin as
      // the default track width makes it.
      polygon({b.topLeft(), b.topRight(), b.bottomRight(), b.bottomLeft()}, item.Fill, true, 4, map.BGColor, true);
      painter.setPen(ToQColor(item.LabelColour));
      // LabelAt is the top of the text while drawText expects the baseline, so the ascent is
      // added.
      painter.drawText(QPoint(item.LabelAt.X, item.LabelAt.Y + metrics.ascent()), item.Label);
      continue;
    }
    if (item.Kind == LegendItem::Shape::Circle)
      polygon(LegendCircle(cx, cy, r), item.Fill, false, 0, 0, false);
    else
      polygon(item.Kind == LegendItem::Shape::Diamond ? LegendDiamond(cx, cy, r) : LegendSquare(cx, cy, r), item.Fill,
              true, 2, item.NumberColour, false);
    if (!item.Number.isEmpty()) {
      painter.setPen(ToQColor(item.NumberColour));
      const int w = metrics.horizontalAdvance(item.Number);
      painter.drawText(QPoint(cx - w / 2, cy - metrics.height() / 2 + metrics.ascent()), item.Number);
    }
    painter.setPen(ToQColor(item.LabelColour));
    painter.drawText(QPoint(item.LabelAt.X, item.LabelAt.Y + metrics.ascent()), item.Label);
  }
}
