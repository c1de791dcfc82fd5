/*
 * Draws the chart with one QPainter that stays open on the image for the object's lifetime.
 * DrawBackground must run first, because it fills the whole image; DrawElement then adds one shape
 * at a time, choosing window box, stint or position marker from the fields that are set. Elements
 * share state: a marker can raise the session copy's total laps, which gives the next element a
 * new axis, and each stop circle is compared with the last full one, so a band's stops must come
 * from left to right.
 */
#include "pits/core/PitChartPainter.h"

#include <QFontMetrics>
#include <QPainter>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "widgets/CellTable.h"

namespace {

QColor Q(TColor color) { return ToQColor(color); }

// System colours such as clBtnFace are not RGB values themselves, so lightness and contrast need
// the resolved colour.
TColor Rgb(TColor color) { return ColorToRGB(color); }

}  // namespace

bool LeaderLapYellow(const Session& session, int32_t lap) {
  if (!session.LapPositionLists.InRange(lap)) return false;
  const LapPositionList& list = session.LapPositionLists[lap];
  return list.Length() > 1 && list[1].TrackStatus.startsWith(u'Y');
}

PitChartPainter::PitChartPainter(const ::Session& live, QImage& image, const PitChartStyle& style,
                                 const PitChartSession& session, const PitChartOptions& options, CarLookup lookup)
    : live_(live),
      image_(image),
      style_(style),
      session_(session),
      options_(options),
      lookup_(std::move(lookup)),
      metrics_(style.font) {
  // A null image cannot be painted on; painter_ then stays empty and both drawing methods return
  // at once.
  if (!image_.isNull()) {
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->setFont(style_.font);
  }
}

// Destroying the QPainter ends painting, so this object must go before the image it refers to.
PitChartPainter::~PitChartPainter() = default;

void PitChartPainter::DrawBackground(const std::vector<PitChartBand>& bands,
                                     const std::function<bool(int32_t)>& yellowLap) {
  if (!painter_) return;
  QPainter& p = *painter_;
  const QFontMetrics& fm = metrics_;
  background_ = ComputeLapAxis(session_, options_, AxisRules::Background, image_.width(),
                               fm.horizontalAdvance(QStringLiteral("000")));
  const LapAxis& axis = background_;
  p.fillRect(image_.rect(), Q(style_.formColor));
  for (const PitChartBand& band : bands) {
    // With rowsToShade 2, rows 1 and 2 are plain, 3 and 4 shaded, 5 and 6 plain. Zero turns
    // shading off and must not reach the division.
    const bool shaded = style_.rowsToShade > 0 && ((band.row - 1) / style_.rowsToShade) % 2 == 1;
    const QColor colour = Q(shaded ? style_.shadeColor : style_.formColor);
    p.fillRect(QRect(QPoint(0, band.top), QPoint(image_.width(), band.bottom)), colour);
  }
  const int h = fm.height();
  p.fillRect(QRect(0, 0, image_.width(), h), Q(clSilver));
  const bool lapsFromStart = axis.first == 0 && session_.race;
  if (lapsFromStart && yellowLap)
    for (int32_t lap = 1; lap < live_.LapPositionLists.Length(); ++lap)
      if (yellowLap(lap)) p.fillRect(QRect(QPoint(axis.X(lap), 0), QPoint(axis.X(lap + 1), h)), Q(clYellow));
  p.setPen(QPen(Q(clBlack), 1));
  p.drawLine(0, h + 1, image_.width(), h + 1);
  // First 0, last 103 and step 5 draw lines at 0 to 100; a last lap off the step gets none.
  for (int64_t k = 0; k <= (axis.last - axis.first) / axis.step; ++k) {
    const int32_t lap = static_cast<int32_t>(k * axis.step + axis.first);
    const int x = axis.X(static_cast<double>(k * axis.step) + axis.first) + 5;
    p.setPen(QPen(Q(clSilver), 1));
    p.drawLine(x, h, x, image_.height());
    const QString label = QString::number(lap);
    const int w = fm.horizontalAdvance(label);
    const bool yellow = lapsFromStart && yellowLap && yellowLap(lap);
    // The label gets its own ground, so yellow from a neighbouring lap does not run beneath it.
    p.fillRect(QRect(x - w / 2, 0, w, h), Q(yellow ? clYellow : clSilver));
    p.setPen(Q(clBlack));
    p.drawText(QRect(x - w / 2, 0, w, h), Qt::AlignLeft | Qt::AlignTop, label);
  }
}

void PitChartPainter::Text(int x, int y, const QString& text, TColor colour) {
  auto it = texts_.find(text);
  // Layouts are cached by text alone, which works because the font never changes during a pass and
  // the colour comes from the pen. Plain text format keeps Qt from reading a text as markup.
  if (it == texts_.end()) {
    it = texts_.insert(text, QStaticText(text));
    it->setTextFormat(Qt::PlainText);
    it->prepare(QTransform(), style_.font);
  }
  painter_->setPen(Q(colour));
  painter_->drawStaticText(QPoint(x, y), *it);
}

void PitChartPainter::DrawElement(int top, int height, const PitElement& e) {
  if (top < 1 || !painter_ || image_.width() < 5) return;
  QPainter& p = *painter_;
  const QFontMetrics& fm = metrics_;
  const bool darkForm = ColorLightness(Rgb(style_.formColor)) < 51;
  TColor pen = darkForm ? clSilver : clBlack;
  TColor font = darkForm ? clWhite : clBlack;
  // elementsTotalLaps_ starts at -1, so the first element computes the axis; afterwards only a
  // changed total does.
  if (elementsTotalLaps_ != session_.totalLaps) {
    elements_ = ComputeLapAxis(session_, options_, AxisRules::Elements, image_.width());
    elementsTotalLaps_ = session_.totalLaps;
  }
  const LapAxis& axis = elements_;
  const TCompetitorInfo* car = lookup_ ? lookup_(e.carNumber) : nullptr;
  TColor brush = style_.formColor;
  if (car && (car->CarColor != CurrentSettings().DefaultCarColor || car->PenColor != 0)) brush = car->CarColor;
  const int rh = style_.rowHeight;
  const auto text = [this](int x, int y, const QString& s, TColor colour) { Text(x, y, s, colour); };
  // Window box.
  if (e.startLap >= 0 && e.endLap > 0) {
    const QString start = QString::number(e.startLap), end = QString::number(e.endLap);
    const int x1 = axis.X(e.startLap) + 5;
    // A window that does not end after it starts has no width of its own, so the box is sized to
    // hold the start number.
    const int x2 =
        e.startLap < e.endLap ? axis.X(e.endLap) + 5 : axis.X(e.endLap) + 10 + fm.horizontalAdvance(start) + 4;
    if (!live_.TeamCarInfo.RegNr.isEmpty() && e.carNumber == live_.TeamCarInfo.RegNr)
      brush = CurrentSettings().TeamCarColor;
    else if (CurrentSettings().MainOptions.PlaceOf(e.carNumber) == TeamCarPlace::Other)
      brush = CurrentSettings().HighlightColor;
    else
      brush = style_.formColor;
    pen = ContrastColor(Rgb(brush), Rgb(pen));
    p.setPen(Q(pen));
    p.setBrush(Q(brush));
    // drawRect's one-pixel outline falls just outside the rectangle's right and bottom, so the
    // edges land on x2 and top + rh - 1.
    p.drawRect(QRect(QPoint(x1, top + 1), QPoint(x2 - 1, top + rh - 2)));
    if (e.startLap < e.endLap) {
      // Both numbers go inside only if they fit with two spaces between them; otherwise they stand
      // on either side, on the form colour.
      if (fm.horizontalAdvance(start + end + QStringLiteral("  ")) < x2 - x1) {
        font = ContrastColor(Rgb(brush), Rgb(font));
        text(x1 + 2, top + 1, start, font);
        text(x2 - fm.horizontalAdvance(end) - 2, top + 1, end, font);
      } else {
        brush = style_.formColor;
        font = ContrastColor(Rgb(brush), Rgb(font));
        text(x1 - fm.horizontalAdvance(start) - 2, top, start, font);
        text(x2 + 2, top, end, font);
      }
    } else {
      text(x1 + 2, top + 1, start, font);
    }
  }
  // Stint.
  if (e.startLap >= 0 && e.endLap < 0 && e.startLap >= axis.first) {
    font = clBlack;
    // Leaves room for the circle of the stop that began the stint: with rh 16 that circle reaches
    // about 13 pixels past the lap's x and the bar begins at 16. Lap 0 has no stop, so no gap.
    const int x1 = e.startLap > 0 ? axis.X(e.startLap) + rh : axis.X(e.startLap);
    const int x2 = axis.X(e.startLap + e.stintLaps) + rh;
    const QRect bar(QPoint(x1, top + 1), QPoint(x2 - 1, top + height - 2));
    if (options_.drawTireType) {
      bool draws = true;
      if (e.tireText == u"P") {
        brush = clBlack;
        font = clWhite;
      } else if (e.tireText == u"A") {
        brush = CurrentSettings().AlternateTireColor;
        font = ContrastColor(Rgb(CurrentSettings().AlternateTireColor), clWhite);
      } else if (e.tireText == u"W") {
        brush = clAqua;
        font = clBlack;
      } else {
        draws = false;
      }
      if (draws) {
        p.setPen(Q(pen));
        p.setBrush(Q(brush));
        p.drawRect(bar);
      }
    }
    Qt::BrushStyle style = Qt::SolidPattern;
    if (options_.drawDriver && car && e.startLap + e.stintLaps > 0 && car->Laps >= e.startLap + e.stintLaps) {
      // The stint's last lap names its driver: a start at 40 and 12 laps read lap 51.
      const int32_t lap = e.startLap + e.stintLaps - 1;
      const QString driver = car->LapTimes.InRange(lap) ? car->LapTimes[lap].Driver : QString();
      // The driver's place in the team (a driver not yet listed would come last).
      int32_t d = car->Drivers.Length();
      for (int32_t k = 0; k < car->Drivers.Length(); ++k)
        if (car->Drivers[k].FullName == driver) {
          d = k;
          break;
        }
      static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::FDiagPattern, Qt::DiagCrossPattern,
                                              Qt::BDiagPattern, Qt::CrossPattern, Qt::VerPattern,
                                              Qt::HorPattern};
      if (d >= 0 && d < 7) style = styles[d];
      // Shades repeat every three drivers on top of the pattern, starting from the tyre or car
      // colour: index 4 gets the cross pattern, darkened.
      if (d % 3 == 0)
        brush = LightenColor(Rgb(brush), 25);
      else if (d % 3 == 1)
        brush = DarkenColor(Rgb(brush), 25);
      pen = ContrastColor(Rgb(brush), Rgb(pen));
      p.setPen(Q(pen));
      p.setBrush(QBrush(Q(brush), style));
      // Painted over the tyre bar and a little taller; a hatched pattern lets the tyre colour show
      // between its lines.
      p.drawRect(QRect(QPoint(x1, top), QPoint(x2 - 1, top + height - 1)));
      font = ContrastColor(Rgb(brush), clWhite);
    } else if (!options_.drawDriver) {
      brush = style_.formColor;
    }
    if (e.stintLaps > 0) {
      if (options_.includeStintLength) {
        const QString label = QStringLiteral(" <-") + QString::number(e.stintLaps) + QStringLiteral("-> ");
        const int w = fm.horizontalAdvance(label);
        // The length is left out when the bar is too short; it ends rh before the bar does, clear
        // of the closing circle.
        if (w < x2 - x1) {
          const TColor on = style == Qt::SolidPattern ? brush : style_.formColor;
          text(x2 - w - rh, top + 1, label, ContrastColor(Rgb(on), clWhite));
        }
      }
      // No current lap means a finished stint, which ends in a stop.
      if (e.currentLap < 0) {
        const int c = axis.X(e.startLap + e.stintLaps) + 5;
        p.setPen(Q(pen));
        p.setBrush(Q(clGray));
        // Stops closer than a circle apart on a narrow chart: the later one is a small dot without
        // its number, so that neither circle's number is written over the other.
        const bool crowded = top == lastCircleTop_ && c - rh / 2 <= lastCircleRight_;
        // With rh 16 and a circle centred at 100, the saved edge is 108: a stop at 114 starts at
        // 106 and becomes a dot, one at 120 starts at 112 and is drawn in full. A dot leaves the
        // saved edge unchanged.
        if (crowded) {
          const int r = std::max(2, rh / 4);
          p.drawEllipse(QRect(QPoint(c - r, top + rh / 2 - r), QPoint(c + r - 1, top + rh / 2 + r - 1)));
        } else {
          p.drawEllipse(QRect(QPoint(c - rh / 2, top), QPoint(c + rh / 2 - 1, top + rh - 1)));
          const QString label = options_.drawPitLap ? QString::number(e.startLap + e.stintLaps) : e.carNumber;
          text(c - fm.horizontalAdvance(label) / 2, top + 1, label, e.refuel ? clRed : clWhite);
          lastCircleTop_ = top;
          lastCircleRight_ = c + std::max(rh / 2, fm.horizontalAdvance(label) / 2);
        }
      }
    }
  }
  // Position marker.
  if (e.currentLap < 0) return;
  // A car running past the scheduled distance extends it: total 200 and current lap 201 make it
  // 201. This marker still uses the old axis; the next element recomputes it. The 6000 limit keeps
  // a nonsense lap from stretching the chart.
  if (session_.race && session_.totalLaps > 0 && session_.totalLaps < e.currentLap && e.currentLap < 6000 &&
      (session_.flagStatus.startsWith(u'G') || session_.flagStatus.startsWith(u'R') ||
       session_.flagStatus.startsWith(u'Y')))
    session_.totalLaps = e.currentLap;
  // Boxes and stints are drawn without a car record, but the marker needs its status.
  if (!car) return;
  const int c = axis.X(e.currentLap) + 5;
  TColor marker = clBlack;
  if (car->Status.isEmpty())
    marker = clSilver;
  else if (car->Status == u"Active")
    marker = clGreen;
  else if (car->Status == u"In Pit")
    marker = clRed;
  p.setPen(Q(pen));
  p.setBrush(Q(marker));
  p.drawEllipse(QRect(QPoint(c - rh / 2, top), QPoint(c + rh / 2 - 1, top + rh - 1)));
  if (e.carNumber != u"PPS") {
    const TColor numberColour = marker == clRed ? clWhite : marker == clSilver ? clBlack : clWhite;
    text(c - fm.horizontalAdvance(e.carNumber) / 2, top + (rh - fm.height()) / 2, e.carNumber, numberColour);
  }
  if (!session_.flagStatus.isEmpty() && !session_.flagStatus.startsWith(u'C') && options_.individualMaxLaps &&
      car->LapsToGo > 0) {
    // Marks the car's own expected final lap: 52 laps done and 148 to go put the line at 200.
    // Adding as doubles avoids integer overflow.
    const int x = axis.X(static_cast<double>(car->LapsToGo) + car->Laps);
    p.setPen(QPen(Q(clRed), 2));
    p.drawLine(x, top, x, top + 15);
  }
}
