/*
 * Turns pointer movements and typed answers into changes of the map's transform, labels, colours
 * and car statuses. Numeric answers go through AnyNumber or AnyWhole, which yield nothing for
 * unusable text, and the callers add their own range. The hit tests return an index into the list
 * that the delete and move functions work on. The GPS conversions start from GpsReference, which
 * reads the screen outline, so that outline must already match the current transform.
 */
#include "trackmap/core/MapCommands.h"

#include <QRegularExpression>
#include <cmath>
#include <numbers>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/PitStints.h"
#include "model/TeamCar.h"
#include "platform/Numbers.h"
#include "trackmap/core/LabelLayout.h"
#include "trackmap/core/TrackDefinition.h"

// Ten pixels turn the map by one degree, a thousand change the scale by 1: 50 to the right takes a
// scale of 1.0 to 0.95. Scale and offsets are left alone under AutoResize, where the next
// FitTrackToWindow would overwrite them.
bool ApplyMapDrag(MapGeometry& g, int32_t dx, int32_t dy, bool ctrl, bool shift, bool alt) {
  bool changed = false;
  if (ctrl) {
    g.Angle = g.Angle - dx / 10.0 + dy / 10.0;
    changed = true;
  }
  if (shift && !g.AutoResize) {
    g.Scale = std::max(kMinMapScale, g.Scale - dx / 1000.0 + dy / 1000.0);
    changed = true;
  }
  if (alt && !g.AutoResize) {
    g.OffsetX += dx;
    g.OffsetY -= dy;  // the map's vertical axis points up
    changed = true;
  }
  return changed;
}

double NextEighthTurn(double angle) {
  // Whole division drops the remainder: 100 gives 2 * 45 + 45 = 135, and an exact 90 also moves on
  // to 135. From 330 the sum is 360, which the modulo turns into 0.
  const int64_t turned = (static_cast<int64_t>(std::trunc(angle)) / 45) * 45 + 45;
  return static_cast<double>(turned % 360);
}

namespace {

// The outline point the calibration is tied to. An index outside the screen outline or a zero
// factor gives nothing, so callers can divide by the scales without checking again.
std::optional<TPoint> GpsReference(const MapGeometry& g, const GpsCalibration& gps) {
  if (gps.SFPointIndex < 0 || static_cast<size_t>(gps.SFPointIndex) >= g.TrackScreenPoints.size()) return std::nullopt;
  if (gps.LongitudeScale == 0 || gps.LatitudeScale == 0 || g.Scale == 0) return std::nullopt;
  return g.TrackScreenPoints[size_t(gps.SFPointIndex)];
}

}  // namespace

QString GpsReadout(const MapGeometry& g, const GpsCalibration& gps, TPoint pointer) {
  const std::optional<TPoint> reference = GpsReference(g, gps);
  if (!reference) return {};
  const TPoint ref = *reference;
  // RotationAdjustment is in radians and Angle in degrees, so one is converted. GpsOfScreenPoint
  // leaves this turn out.
  const double a = -(gps.RotationAdjustment - g.Angle * std::numbers::pi / 180.0);
  const TPoint r = RotateXY(pointer.X, pointer.Y, a, ref.X, ref.Y);
  const double longitude = (r.X - ref.X) / gps.LongitudeScale / g.Scale + gps.SFLongitude;
  const double latitude = gps.SFLatitude - (r.Y - ref.Y) / gps.LatitudeScale / g.Scale;
  return QStringLiteral("Longitude:") + QString::number(longitude, 'f', 10) + QStringLiteral(" Latitude:") +
         QString::number(latitude, 'f', 10);
}

std::optional<double> AnyNumber(const QString& answer) {
  bool ok = false;
  const double v = answer.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int32_t> AnyWhole(const QString& answer) {
  bool ok = false;
  // Fails for "2.5", an empty answer or a number beyond 32 bits; nothing is rounded.
  const int32_t v = answer.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return v;
}

std::optional<double> PositiveNumber(const QString& answer) {
  const std::optional<double> v = AnyNumber(answer);
  return v && *v > 0 ? v : std::nullopt;
}

std::optional<int32_t> PositiveWhole(const QString& answer) {
  const std::optional<int32_t> v = AnyWhole(answer);
  return v && *v > 0 ? v : std::nullopt;
}

int32_t CarAlphaFromPercent(int32_t percent) {
  // 40 percent gives 102; 5 percent gives 13 and is lifted to 25. The clamp comes before the
  // narrowing to 32 bits.
  return static_cast<int32_t>(std::clamp<int64_t>(Round(percent * 255.0 / 100.0), 25, 255));
}

std::optional<int32_t> WindowOpacityFromPercent(const QString& answer) {
  const std::optional<double> v = AnyNumber(answer);
  // Refused here, not clamped as for the car opacity; 20 gives 51.
  if (!v || *v < 0 || *v > 100) return std::nullopt;
  return static_cast<int32_t>(Round(*v * 255.0 / 100.0));
}

void SetMapTeamColour(TrackMapState& map, TColor colour) {
  // Compared before TeamCarColor is overwritten, or the post-pit colour could no longer be seen to
  // match.
  if (map.PostPitCarColor == map.TeamCarColor) map.PostPitCarColor = colour;
  map.TeamCarColor = colour;
}

void SetDefaultCarColour(Session& session, TColor colour, bool resetAll) {
  for (int32_t i = 0; i < session.DisplayCompetitors.Length(); ++i)
    if (resetAll || session.DisplayCompetitors[i].CarColor == CurrentSettings().DefaultCarColor)
      session.DisplayCompetitors[i].CarColor = colour;
  // Set after the loop, which still compares the cars with the old default.
  CurrentSettings().DefaultCarColor = colour;
}

QString SetSFCaption(const Session& session) {
  return QStringLiteral("Set SF (") + session.TrackData.LapStartLine + u'/' + session.TrackData.LapEndLine + u'/' +
         session.TrackData.StartFinishLine + u')';
}

void SetTeamCar(Session& session, const QString& answer) {
  // Stored first, because TeamCar() below reads the number back from these options.
  CurrentSettings().MainOptions.SetTeamCars(answer);
  if (answer.isEmpty()) {
    ForgetTeamCar(session);
    return;
  }
  SetTeamCarIndex(session, GetCompetitorIndex(session, CurrentSettings().MainOptions.TeamCar(), -1, true));
}

QStringList HideCarNumbers(const QString& answer) {
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  // Doubled or trailing separators leave no empty numbers: "12, 7,,3" gives 12, 7 and 3.
  return answer.split(separators, Qt::SkipEmptyParts);
}

// An active car listed twice is hidden at its first turn and offered back at its second, as its
// status is then in brackets. Without a callback a hidden car stays hidden.
void HideCars(Session& session, const QString& answer, const std::function<bool(const QString&, QString&)>& ask) {
  for (const QString& number : HideCarNumbers(answer)) {
    const int32_t k = GetCompetitorIndex(session, number, -1, false);
    if (!session.DisplayCompetitors.InRange(k)) continue;
    TCompetitorInfo& car = session.DisplayCompetitors[k];
    const QString status = car.Status;
    if (status != u"Active" && status.toUpper() != u"IN PIT") {
      QString next = QStringLiteral("Active");
      if (ask && ask(status, next)) car.Status = next;
      continue;
    }
    // An active car's stint ends at its last finish-line time.
    if (status == u"Active") StintAtLastSeen(session, car);
    // The brackets are the hidden mark: "(Active)" fails the status test above the next time.
    car.Status = u'(' + status + u')';
  }
}

void AddCustomLabels(TrackMapState& map, const QString& answer,
                     const std::function<void(const QString&, QString&)>& ask) {
  // "abc" gives 1, "-3" gives 0 and "5000" gives 999.
  const int32_t count = std::clamp(AnyWhole(answer).value_or(1), 0, 999);
  for (int32_t k = 0; k < count; ++k) {
    TLabelLocations label;
    // Counts the labels already there, including those added by this loop: after 4 labels the next
    // is offered 5.
    const QString number = QString::number(map.LabelLocations.size() + 1);
    label.Caption = number;
    if (ask) ask(QStringLiteral("Custom Label ") + number, label.Caption);
    label.HasFont = true;
    label.Font = map.CustomFont;
    map.LabelLocations.push_back(label);
  }
}

bool DeleteCustomLabel(TrackMapState& map, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= map.LabelLocations.size()) return false;
  // Later labels move down by one, so indexes taken before the call no longer fit them.
  map.LabelLocations.erase(map.LabelLocations.begin() + index);
  return true;
}

int32_t CustomLabelAt(const TrackMapState& map, TPoint screen,
                      const std::function<QSize(const QString&, const QFont&)>& measure) {
  // Where boxes overlap the lowest index wins, unlike in SectionLabelAt.
  for (size_t i = 0; i < map.LabelLocations.size(); ++i) {
    const TLabelLocations& label = map.LabelLocations[i];
    const QSize size = measure ? measure(label.Caption, CustomLabelFont(map, label).Font) : QSize();
    const TPoint at = CustomLabelTopLeft(map, label, size);
    // An opaque label's box reaches 2 pixels beyond its text at the sides, 1 above and below.
    const int32_t dx = label.Opaque ? 2 : 0, dy = label.Opaque ? 1 : 0;
    // Left and top edges belong to the box, right and bottom do not: an opaque label at X 100 with
    // a 40 pixel text answers to 98 through 141.
    if (screen.X >= at.X - dx && screen.X < at.X + size.width() + dx && screen.Y >= at.Y - dy &&
        screen.Y < at.Y + size.height() + dy)
      return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t SectionLabelAt(const TrackMapState& map, TPoint screen, const std::function<QSize(const QString&)>& measure) {
  // The last drawn lies on top: searched from the end.
  for (size_t i = map.SectionLabels.size(); i-- > 0;) {
    const SectionLabel& label = map.SectionLabels[i];
    if (!label.Visible) continue;
    const QSize size = measure ? measure(label.Caption) : QSize();
    const TPoint at = label.Position;
    if (screen.X >= at.X && screen.X < at.X + size.width() && screen.Y >= at.Y && screen.Y < at.Y + size.height())
      return static_cast<int32_t>(i);
  }
  return -1;
}

bool MoveSectionLabel(TrackMapState& map, int32_t label, TPoint topLeft) {
  Session& session = map.BoundSession();
  if (label < 0 || static_cast<size_t>(label) >= map.SectionLabels.size()) return false;
  SectionLabel& moved = map.SectionLabels[size_t(label)];
  // Checked before anything is written, so a false return leaves label and session as they were.
  if (!session.TrackData.Sections.InRange(moved.Section)) return false;
  moved.Position = topLeft;
  // The section keeps whole map units, so turning them back to the screen can miss topLeft by
  // rounding.
  const TPoint stored = map.Geometry.ScreenToMapPoint(topLeft);
  session.TrackData.Sections[moved.Section].X = stored.X;
  session.TrackData.Sections[moved.Section].Y = stored.Y;
  map.TrackChanged = true;
  return true;
}

std::optional<GpsPosition> GpsOfScreenPoint(const MapGeometry& g, const GpsCalibration& gps, TPoint screen) {
  const std::optional<TPoint> ref = GpsReference(g, gps);
  if (!ref) return std::nullopt;
  // With LongitudeScale 10000 and Scale 0.5, a point 25 pixels right of the reference lies 25 /
  // 5000 = 0.005 further in longitude. Latitude is subtracted because screen Y grows downwards.
  return GpsPosition{gps.SFLongitude + (screen.X - ref->X) / (gps.LongitudeScale * g.Scale),
                     gps.SFLatitude - (screen.Y - ref->Y) / (gps.LatitudeScale * g.Scale)};
}

std::optional<TPoint> ScreenPointOfGps(const MapGeometry& g, const GpsCalibration& gps, GpsPosition p) {
  const std::optional<TPoint> ref = GpsReference(g, gps);
  if (!ref) return std::nullopt;
  const double x = std::trunc((p.Longitude - gps.SFLongitude) * gps.LongitudeScale * g.Scale) + ref->X;
  const double y = std::trunc((gps.SFLatitude - p.Latitude) * gps.LatitudeScale * g.Scale) + ref->Y;
  // Converting a double outside the 32-bit range, or one that is not a number, to int32_t is
  // undefined, so such places give nothing.
  if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e9 || std::abs(y) > 1e9) return std::nullopt;
  return TPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}
