/*
 * Plans and paints the frames of a map and builds the short texts shown with it. Planning updates
 * the car positions in map.CarViews and turns the pit lane, GPS and track cars into an ordered
 * list of steps, where later steps are painted over earlier ones. Painting lays down the static
 * layer from the cache and runs those steps on top. One painter starts every frame from the whole
 * layer; the other keeps its image and repairs just the areas covered last time, so the recorded
 * areas must match what was painted.
 */
#include "trackmap/core/MapRefresh.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSet>
#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

#include "grids/cells/ResultCells.h"
#include "model/ModelSettings.h"
#include "model/SortedOrders.h"
#include "model/TrackLayout.h"
#include "trackmap/core/CarMarkers.h"
#include "trackmap/core/CarPasses.h"
#include "trackmap/core/PostPitProjection.h"
#include "trackmap/core/TrackPoints.h"
#include "utils/CsvText.h"

QString MapCaptionText(const Session& session) {
  // Written as a negated comparison so that a length that is not a number takes this way out too,
  // along with 0 and below.
  if (!(session.TrackData.TrackLength > 0)) return QStringLiteral("(Track Map)");
  const bool metric = session.DisplaySessionInfo.Metric;
  // The length is held in miles: 2.5 becomes "4.023 Km".
  const double length = metric ? session.TrackData.TrackLength * 1.609344 : session.TrackData.TrackLength;
  return session.TrackData.TrackName + QStringLiteral(" (") + QString::number(length, 'f', 3) +
         (metric ? QStringLiteral(" Km)") : QStringLiteral(" miles)"));
}

QString CarsInPitText(const Session& session) {
  QString pit;
  for (int32_t e = 1; e < session.PitLaneOrder.Length(); ++e) {
    const int32_t k = session.PitLaneOrder[e].CompetitorIndex;
    if (!session.DisplayCompetitors.InRange(k)) continue;
    const QString& number = session.DisplayCompetitors[k].RegNr;
    // Lists only numbers of one to four characters that begin with a digit, so "E1" is left out.
    // Each one brings its own comma, and mid(1) below drops the first: ",12,7" becomes "12,7".
    if (number.size() <= 4 && !number.isEmpty() && number.front().isDigit()) pit += u',' + number;
  }
  int32_t onTrack = 0;
  for (int32_t e = 1; e < session.DisplayOrder.Length(); ++e) {
    const int32_t k = session.DisplayOrder[e].CompetitorIndex;
    // Counts over the display order, not the track order, and leaves out the cars of class
    // "Safety".
    if (session.DisplayCompetitors.InRange(k) && session.DisplayCompetitors[k].Status == u"Active" &&
        session.DisplayCompetitors[k].ClassName != u"Safety")
      ++onTrack;
  }
  // With nobody in the pits mid(1) of the empty text is empty as well, and the bare heading
  // remains.
  QString text = QStringLiteral("IN PIT: ") + pit.mid(1);
  if (onTrack > 0) text += QStringLiteral(" [") + QString::number(onTrack) + QStringLiteral(" cars on track]");
  return text;
}

QString LappedCarsText(const Session& session) {
  // Outside a race the text is empty, whatever laps the cars are behind.
  if (session.LiveSessionInfo.RunType != u"R") return {};
  QString lapped;
  QSet<int32_t> listed;
  for (int32_t e = 1; e < session.DisplayOrder.Length(); ++e) {
    const int32_t k = session.DisplayOrder[e].CompetitorIndex;
    if (!session.DisplayCompetitors.InRange(k)) continue;
    const TCompetitorInfo& car = session.DisplayCompetitors[k];
    // A car the order holds twice is listed once.
    if (car.ClassLapsBehindLeader >= 1 && (car.Status == u"Active" || car.Status == u"In Pit") && !listed.contains(k)) {
      lapped += u',' + car.RegNr;
      listed.insert(k);
    }
  }
  return lapped.isEmpty() ? QString() : QStringLiteral("LAPPED CARS: ") + lapped.mid(1);
}

// From a factor of 50 on, the factor alone sets the period: 60 gives 6000. Below that the map's
// interval counts, so 250 stays 250, and an interval of 0 or less gives 100.
int32_t RefreshPeriod(double timeFactor, int32_t refreshInterval) {
  if (timeFactor >= 50) return static_cast<int32_t>(std::trunc(timeFactor * 100));
  return refreshInterval < 1 ? 100 : refreshInterval;
}

QString FlagImageFile(const QString& flagStatus) {
  // Only the first letter counts, and an empty status is read as 'U'. A letter not listed below
  // gets the unflagged picture, so there is always a file name.
  const QChar f = flagStatus.isEmpty() ? QChar(u'U') : flagStatus.front();
  const char* name = f == u'C' || f == u'K' ? "flag_checker"
                     : f == u'G'            ? "flag_green"
                     : f == u'R'            ? "flag_red"
                     : f == u'W'            ? "flag_white"
                     : f == u'Y'            ? "flag_yellow"
                                            : "flag_unflagged";
  return QStringLiteral("images/") + QString::fromLatin1(name) + QStringLiteral(".png");
}

namespace {

// The second projection of the post pit car window: its car, loss, range and colour.
std::optional<TrackStretch> SecondProjection(const TrackMapState& map, const SecondPostPit& second) {
  // Gives nothing when the option is off, the car text is blank or no car number comes of it;
  // AddProjection then adds no step.
  if (!map.Options.DisplayPostPitCar || second.Car.trimmed().isEmpty()) return std::nullopt;
  const QString number = PostPitCarNumber(map.BoundSession(), second.Car);
  if (number.isEmpty()) return std::nullopt;
  return ProjectPostPit(map, number, second.PitLoss, second.Range, second.Colour);
}

void AddProjection(std::vector<MapFrameStep>& steps, std::optional<TrackStretch> stretch) {
  if (stretch) steps.push_back(MapFrameStep{std::nullopt, std::move(stretch)});
}

// Appends steps in the order they are to be painted. `sideBySide` is the caller's variable that
// `markers` points to, so a value set here is what DecideCarMarker sees.
void PlanCarsOf(TrackMapState& map, std::vector<MapFrameStep>& steps, const TArrayOfScoreboard& order,
                const MarkerContext& markers, int32_t& sideBySide, const SecondPostPit& secondCar) {
  Session& session = map.BoundSession();
  // Makes the second projection appear at most once in a call, though it may be asked for at each
  // repeated safety car and again at the end.
  bool secondDrawn = false;
  const auto second = [&] {
    if (secondDrawn) return;
    secondDrawn = true;
    AddProjection(steps, SecondProjection(map, secondCar));
  };
  // "Blue Flag Eligible" marks each car that should let the car close behind it through.
  std::function<bool(int32_t)> blue;
  // Left empty when the option is off, so CarStackingOrder gets no test to run.
  if (map.Options.BlueFlagEligible)
    blue = [&session](int32_t car) { return CarGivesTow(session, session.DisplayCompetitors[car]); };
  const std::vector<CarDraw> draws = CarStackingOrder(map, order, blue, &map.Caption);
  for (const CarDraw& draw : draws) {
    // Added before the safety car's repeated marker, which therefore lies above the projection.
    if (draw.SafetyCarAgain) second();
    // Caught for each car, so a failure costs that one marker and the remaining cars are still
    // planned. The caption names the car.
    try {
      // Must come before DecideCarMarker, which reaches this count through
      // markers.SideBySideCount. A negative slot leaves the count as it was.
      if (draw.Slot >= 0) sideBySide = draw.Slot;
      steps.push_back(MapFrameStep{DecideCarMarker(map, draw.Car, draw.Blue, false, markers), std::nullopt});
    } catch (const std::exception&) {
      map.Caption = QStringLiteral("Error DrawCar ") + session.DisplayCompetitors[draw.Car].RegNr;
    }
    // The team car's own projection right above it.
    if (draw.Slot >= 0) AddProjection(steps, ProjectPostPit(map, QString(), -1, -1, -1));
  }
  // If no repeated safety car has brought in the projection, it goes on top of all the cars of
  // this order. An order with nothing to draw gets none.
  if (!draws.empty()) second();
}

void PlanGpsCars(TrackMapState& map, std::vector<MapFrameStep>& steps, const MarkerContext& markers) {
  Session& session = map.BoundSession();
  for (const int32_t car : GpsCarsToDraw(map)) {
    // An index outside the display list is passed over, because both the marker and the error text
    // read that car.
    if (!session.DisplayCompetitors.InRange(car)) continue;
    try {
      steps.push_back(MapFrameStep{DecideCarMarker(map, car, false, true, markers), std::nullopt});
    } catch (const std::exception&) {
      map.Caption = QStringLiteral("Error DrawCar ") + session.DisplayCompetitors[car].RegNr;
    }
  }
}

// The widths of "XX" and "XXX" in a car font, measured when the font changes: every frame asks.
std::pair<int32_t, int32_t> MarkerTextWidths(const QFont& font) {
  struct Measured {
    QFont Font;
    std::pair<int32_t, int32_t> Widths;
  };
  // The maps draw on the main thread only.
  static std::optional<Measured> last;
  // Keeps a single font, so maps with different car fonts drawn in turn measure again each time.
  if (!last || !(last->Font == font)) {
    const QFontMetrics metrics(font);
    last = Measured{
        font, {metrics.horizontalAdvance(QStringLiteral("XX")), metrics.horizontalAdvance(QStringLiteral("XXX"))}};
  }
  return last->Widths;
}

}  // namespace

// Copies the map's sizes and settings but leaves Now to the caller. The position check fills its
// context here too, so both place cars under the same conditions.
void FillPositionContext(const TrackMapState& map, CarPositionContext& positions) {
  positions.TrackScreenPoints = static_cast<int32_t>(map.Geometry.TrackScreenPoints.size());
  positions.PitScreenPoints = static_cast<int32_t>(map.Geometry.PitScreenPoints.size());
  positions.TrackShapePoints = static_cast<int32_t>(map.Geometry.TrackOutline().size());
  positions.MapScale = map.Geometry.Scale;
  std::tie(positions.WidthXX, positions.WidthXXX) = MarkerTextWidths(map.CarFont.Font);
  positions.CautionSpeed = map.CautionSpeed;
  positions.MinSpacing = map.MinSpacing;
  positions.GPSSpeedThreshold = map.GPSSpeedThreshold;
  positions.Spacing = map.Options.Spacing;
  positions.SideBySide = map.Options.SideBySide;
  positions.FreeFlow = map.Options.FreeFlow;
  positions.HidePitCars = map.Options.HidePitCars;
  positions.TelemetryCarSpeed = map.Options.TelemetryCarSpeed;
  positions.PitEntryOrder = map.Options.PitEntryOrder;
}

// Tells whether the picture changes with time alone: only blinking or flashing markers count, not
// the projection stretches.
bool MapFramePlan::Animated() const {
  return std::any_of(Steps.begin(), Steps.end(), [](const MapFrameStep& step) {
    return step.Marker && (step.Marker->Blink || step.Marker->Flash);
  });
}

// The context is taken by value, so filling in its positions doesn't reach the caller's copy. An
// empty size gives a plan without steps.
MapFramePlan PlanMapFrame(TrackMapState& map, QSize size, FrameContext context) {
  Session& session = map.BoundSession();
  MapFramePlan plan;
  if (size.isEmpty()) return plan;
  plan.HideAllCars = map.Options.HideAllCars;
  // The flag is stored in the plan as well, so that painting stops after the background without
  // asking the map again.
  if (plan.HideAllCars) return plan;
  const QFontMetrics metrics(map.CarFont.Font);
  CarPositionContext& positions = context.Positions;
  FillPositionContext(map, positions);
  int32_t sideBySide = 0;
  MarkerContext markers;
  markers.TextHeight = metrics.height();
  markers.WidthXX = positions.WidthXX;
  markers.Bitmap = size;
  markers.MillisecondOfSecond = context.MillisecondOfSecond;
  markers.SessionSeconds = session.DisplaySessionInfo.ElapsedTime;
  markers.Now = positions.Now;
  // Points at the local count above, so the marker context must not be kept beyond this call.
  markers.SideBySideCount = &sideBySide;
  if (session.PitLaneOrder.Length() > 1 && !positions.HidePitCars) {
    // A failure in the pit lane is logged and goes no further, so the cars on track are still
    // planned. Steps already added stay in the plan.
    try {
      const TArrayOfScoreboard pitLane =
          positions.PitEntryOrder ? PitEntryOrder(session, session.PitLaneOrder) : session.PitLaneOrder;
      // The cars are placed before their markers are decided, both from the same order, so the pit
      // cars are drawn where this frame puts them.
      UpdateCarPositions(session, map.CarViews, pitLane, positions);
      PlanCarsOf(map, plan.Steps, pitLane, markers, sideBySide, context.Second);
    } catch (const std::exception&) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Error UpdateCarPositions(PitPosition)"));
    }
  }
  // Sits between the pit lane and the track cars, so GPS markers are painted above the former and
  // below the latter.
  if (map.Options.GPS) PlanGpsCars(map, plan.Steps, markers);
  try {
    UpdateCarPositions(session, map.CarViews, session.OnTrackOrder, positions);
    // Clears what the pit lane pass may have left in the count, so the track cars start afresh.
    sideBySide = 0;
    // A race draws the combined track and pit order, though only the on-track order was placed
    // just above; the pit cars use the places from the pass before.
    PlanCarsOf(map, plan.Steps,
               session.DisplaySessionInfo.RunType == u"R" ? session.TrackAndPitOrder : session.OnTrackOrder, markers,
               sideBySide, context.Second);
  } catch (const std::exception&) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Error UpdateCarPositions(TrackPosition)"));
  }
  return plan;
}

namespace {

// The layer for the frame, or null when it could not be drawn (logged).
const QImage* FrameLayer(TrackMapState& map, StaticMapCache& cache, QSize size, const FrameContext& context) {
  try {
    const QImage& layer = cache.Layer(map, size, context.Background);
    // A layer of another size counts as a failure, so the callers can rely on a returned layer
    // matching the frame. The pointer refers to the cache's image, which must not be changed
    // through it.
    return layer.size() == size ? &layer : nullptr;
  } catch (const std::exception&) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Error DrawTrackMap"));
    return nullptr;
  }
}

// The note of a map without an outline, over the layer; false when there is none.
bool PaintMissingMapNote(TrackMapState& map, QImage& frame, QSize size) {
  // The note needs a map with no outline points, a text to show and the circle option off, since
  // the circle is drawn without an outline.
  if (!map.Geometry.Outlines->TrackPoints.empty() || map.MissingMap.isEmpty() || map.Options.CircleTrack) return false;
  QPainter note(&frame);
  note.setFont(map.Font.Font);
  note.setPen(ToQColor(ContrastColor(map.BGColor, clBlack)));
  note.drawText(QRect(QPoint(0, 0), size).adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, map.MissingMap);
  return true;
}

// Paints the plan's steps; covered, when set, gets the area of each.
void PaintFrameSteps(TrackMapState& map, QImage& frame, const MapFramePlan& plan, const FrameContext& context,
                     std::vector<QRect>* covered) {
  QPainter painter(&frame);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(map.CarFont.Font);
  const QFontMetrics metrics(painter.font());
  for (const MapFrameStep& step : plan.Steps) {
    if (step.Stretch) {
      PaintTrackStretch(painter, map.Geometry.TrackScreenPoints, *step.Stretch, map.PostPitSize, map.SmoothFactor);
      // Worked out from the same arguments as the painting above. If the two differed, the next
      // frame would leave remains of this stretch behind.
      if (covered)
        covered->push_back(
            TrackStretchCover(map.Geometry.TrackScreenPoints, *step.Stretch, map.PostPitSize, map.SmoothFactor));
    }
    if (!step.Marker) continue;
    const CarMarker& marker = *step.Marker;
    PaintCarMarker(painter, marker, map.EdgeWidth, context.MillisecondOfSecond);
    // Uses the metrics of the painter's own font, so the area fits the label as it was painted.
    if (covered) covered->push_back(CarMarkerCover(marker, map.EdgeWidth, metrics));
    // The caller's list gets only markers that are marked as drawn and have a shape, in painting
    // order; repeats are kept.
    if (context.Drawn && marker.Drawn && marker.Kind != CarMarker::Shape::None) context.Drawn->push_back(marker);
  }
}

}  // namespace

void PaintMapFrame(TrackMapState& map, StaticMapCache& cache, QImage& frame, QSize size, const MapFramePlan& plan,
                   const FrameContext& context) {
  if (context.Drawn) context.Drawn->clear();
  if (size.isEmpty()) return;
  // Assigning a QImage shares its pixels until one side is painted on; the frame then gets a copy
  // of its own and the cached layer stays as it was.
  if (const QImage* layer = FrameLayer(map, cache, size, context)) frame = *layer;
  // Only a missing layer can leave an image of another size here; the cars then stand on the plain
  // background colour.
  if (frame.size() != size) {
    frame = QImage(size, kMapLayerFormat);
    frame.fill(ToQColor(map.BGColor));
  }
  PaintMissingMapNote(map, frame, size);
  if (plan.HideAllCars) return;
  PaintFrameSteps(map, frame, plan, context, nullptr);
}

// Repairs the kept image instead of starting over: the areas painted last time are copied back
// from the layer, then the new steps are painted and their areas recorded for the next call.
void PaintMapFrame(TrackMapState& map, StaticMapCache& cache, KeptMapFrame& frame, QSize size, const MapFramePlan& plan,
                   const FrameContext& context) {
  if (context.Drawn) context.Drawn->clear();
  if (size.isEmpty()) return;
  const QImage* layer = FrameLayer(map, cache, size, context);
  // The cache key changes when the layer is drawn anew, and then no part of the old image can be
  // relied on. The size and the pixel format must match as well, because areas are copied straight
  // across.
  const bool whole = frame.Whole || !layer || frame.Image.size() != size || frame.LayerKey != layer->cacheKey() ||
                     frame.Image.format() != layer->format();
  if (!layer) {
    frame.Image = QImage(size, kMapLayerFormat);
    frame.Image.fill(ToQColor(map.BGColor));
  } else if (whole) {
    // A copy of its own: the layer stays as the cache drew it.
    frame.Image = layer->copy();
    ++frame.WholePaints;
  } else if (!frame.Covered.empty()) {
    QPainter restore(&frame.Image);
    // Replaces the pixels, transparency included. Blending a partly transparent layer would let
    // last frame's cars shine through.
    restore.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& area : frame.Covered) {
      // A marker at the edge can reach past the image: an area from x -5, 20 wide, is cut to 15
      // wide from 0. The same corner is used in the layer and in the frame, so each piece returns
      // to its own place.
      const QRect clipped = area & frame.Image.rect();
      if (!clipped.isEmpty()) restore.drawImage(clipped.topLeft(), *layer, clipped);
    }
  }
  frame.LayerKey = layer ? layer->cacheKey() : 0;
  // Cleared after the repair has used it and before PaintFrameSteps fills it again; a plan that
  // hides all cars leaves it empty.
  frame.Covered.clear();
  // A note over the whole frame is painted again from a whole layer every time.
  frame.Whole = !layer || PaintMissingMapNote(map, frame.Image, size);
  if (plan.HideAllCars) return;
  PaintFrameSteps(map, frame.Image, plan, context, &frame.Covered);
}

// The image is moved into the pixmap and fetched back, so frame.Image must be set again before the
// frame is reused. The areas and the layer key stay valid because the picture is the same; if the
// format comes back different, the next paint starts from a whole layer.
QPixmap ShowMapFrame(KeptMapFrame& frame) {
  QPixmap shown = QPixmap::fromImage(std::move(frame.Image));
  frame.Image = shown.toImage();
  return shown;
}

void DrawMapFrame(TrackMapState& map, StaticMapCache& cache, QImage& frame, QSize size, FrameContext context) {
  // Planning works on a copy of the context. Painting needs only the background, the millisecond
  // and the list of drawn markers, none of which planning changes.
  const MapFramePlan plan = PlanMapFrame(map, size, context);
  PaintMapFrame(map, cache, frame, size, plan, context);
}

QString MarkersCsv(const std::vector<CarMarker>& markers) {
  // Indexed by the number of the marker's kind, so the names must stay in the order of that enum,
  // and a new shape needs a name here.
  static const char* const shapes[] = {"none", "circle", "diamond", "square"};
  const auto hex = [](TColor colour) {
    // Keeps the low 24 bits and pads them to six digits: 255 becomes "$0000FF".
    return QStringLiteral("$%1").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
  };
  QString csv = QStringLiteral("Car,X,Y,Shape,Fill,Edge,Label\r\n");
  // The stacking draws some markers twice (a leader again on top); the list names each once.
  QSet<QString> written;
  for (const CarMarker& m : markers) {
    const QString line = CsvField(m.Number) + u',' + QString::number(m.Centre.X) + u',' + QString::number(m.Centre.Y) +
                         u',' + QString::fromLatin1(shapes[static_cast<int>(m.Kind)]) + u',' + hex(m.Fill) + u',' +
                         hex(m.Edge) + u',' + CsvField(m.Label) + QStringLiteral("\r\n");
    // Whole lines are compared, so a car that appears with another place, colour or label is
    // listed again.
    if (written.contains(line)) continue;
    written.insert(line);
    csv += line;
  }
  return csv;
}
