#pragma once

// The rules behind the track map's pointer handling and its setters: drags that turn, zoom and pan
// the map, the double click to the next eighth of a turn, the GPS read-out of a point, the value
// prompts' conversions and limits, the colour setters that carry other colours along, and the car
// choices "Highlight Car" and "Hide Car".

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include <QFont>
#include <QSize>

#include "trackmap/core/MapState.h"

// The smallest scale a Shift drag leaves (at 0 or below the map vanished or turned inside out).
inline constexpr double kMinMapScale = 0.001;

// One pointer movement of a press on the map: Ctrl turns, Shift scales and Alt pans (the last two
// only without "Auto resize"). True when the transform changed (the caller refits and redraws).
bool ApplyMapDrag(MapGeometry& geometry, int32_t dx, int32_t dy, bool ctrl, bool shift, bool alt);

// The angle after a double click: the next multiple of 45 degrees, 360 taken as 0.
double NextEighthTurn(double angle);

// "Longitude:... Latitude:..." of a screen point of the map; empty while the GPS calibration or the
// map's scale is 0 (there is nothing to divide by).
QString GpsReadout(const MapGeometry& geometry, const GpsCalibration& gps, TPoint pointer);

// Number answers of the value prompts: a positive number (caution speed), a positive whole number
// (smoothing, track width), any number, any whole number. Nothing for anything else.
std::optional<double> PositiveNumber(const QString& answer);
std::optional<int32_t> PositiveWhole(const QString& answer);
std::optional<double> AnyNumber(const QString& answer);
std::optional<int32_t> AnyWhole(const QString& answer);

// Car opacity from a percentage: at least 25, at most 255.
int32_t CarAlphaFromPercent(int32_t percent);
// Window opacity from the "Transparency (0..100%)" answer; nothing outside 0..100.
std::optional<int32_t> WindowOpacityFromPercent(const QString& answer);
// Blending stays off at full and at no opacity.
inline bool OpacityBlends(int32_t opacity) { return opacity != 0 && opacity != 255; }

// The team colour; the post-pit colour follows when it was the same.
void SetMapTeamColour(TrackMapState& map, TColor colour);
// The default car colour: cars that had the old one take the new one, or every car (resetAll).
void SetDefaultCarColour(Session& session, TColor colour, bool resetAll);
// "Set SF (control/pit control/start)".
QString SetSFCaption(const Session& session);

// "Highlight Car": TeamCars becomes the answer; its first number names the team car (created when
// unknown); an empty answer empties the team car's number.
void SetTeamCar(Session& session, const QString& answer);

// The car numbers of a "Hide Car" answer: split at commas and blanks.
QStringList HideCarNumbers(const QString& answer);
// Hides the cars of the answer (status in brackets; an active car's stint is closed). A car already
// hidden is offered back: ask(status, answer) returns true with the new status. Cars are looked up
// without being created: a mistyped number hides nothing.
void HideCars(Session& session, const QString& answer,
              const std::function<bool(const QString& status, QString& newStatus)>& ask);

// "Add Custom": the answer's number of new labels (1 for anything that is not a whole number), each
// at map point 0,0 with the caption asked for ("Custom Label n" / "Label", offering n) and a copy
// of the custom label font.
void AddCustomLabels(TrackMapState& map, const QString& answer,
                     const std::function<void(const QString& title, QString& caption)>& ask);
// "Delete": false for an index that names no label.
bool DeleteCustomLabel(TrackMapState& map, int32_t index);
// The custom label whose box, as it is drawn, holds a screen point; -1 when none. measure gives the
// size of a text in a font: each label is measured in its own.
int32_t CustomLabelAt(const TrackMapState& map, TPoint screen,
                      const std::function<QSize(const QString&, const QFont&)>& measure);

// The section or speed-trap label (index in SectionLabels) whose box holds a screen point; -1 when none.
int32_t SectionLabelAt(const TrackMapState& map, TPoint screen, const std::function<QSize(const QString&)>& measure);
// Puts a section label's top left at a screen point and stores the place in its section (map
// coordinates), where the layout finds it again; false for an index that names no label.
bool MoveSectionLabel(TrackMapState& map, int32_t label, TPoint topLeft);

// "GPS Location" of a screen point by the calibration (no rotation); nothing while the calibration
// or the scale is 0 or the reference point is off the outline.
struct GpsPosition {
  double Longitude = 0.0;
  double Latitude = 0.0;
};
std::optional<GpsPosition> GpsOfScreenPoint(const MapGeometry& geometry, const GpsCalibration& gps, TPoint screen);
std::optional<TPoint> ScreenPointOfGps(const MapGeometry& geometry, const GpsCalibration& gps, GpsPosition position);
