#pragma once

// What a track map window holds that its drawing, geometry and settings read: colours, options,
// fonts, the checked items of its popup menu, the custom labels and the section labels. Window-free
// so that tests and the headless tool work on it directly; the window binds its controls to it.

#include <QFont>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/SessionBound.h"
#include "model/SessionRecords.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/MapGeometry.h"
#include "utils/Colours.h"

// A font as the map keeps it: the face, size and style, and its colour.
struct MapFont {
  QFont Font;
  TColor Color = clBlack;
};

// A font style as stored: bit 0 bold, 1 italic, 2 underline, 3 strike-out.
int32_t FontStyleBits(const QFont& font);
void SetFontStyleBits(QFont& font, int32_t bits);

// A custom label of the track: its centre in map coordinates, caption and own font.
struct TLabelLocations {
  int32_t X = 0;
  int32_t Y = 0;
  QString Caption;
  bool HasFont = false;
  MapFont Font;
  bool Opaque = false;  // written on a box of BoxColor instead of over the map
  TColor BoxColor = clWhite;
};

// A section or speed-trap label of a map (the window shows one label per entry).
struct SectionLabel {
  int32_t Section = -1;  // index in TrackData.Sections
  QString Caption;       // the name part
  TPoint Position;       // top left on the screen
  TColor Color = clBlack;
  TColor FontColor = clWhite;
  bool Visible = true;
};

// Kinds of map window.
enum class MapKind { Main, BestLap, BestSplits, BestRollingLap, Extra };

// Item names of the popup menu that the window shows, hides or names the display types by.
namespace mnu {
inline const QString DisplayTypeDefault = QStringLiteral("mnuDisplayTypeDefault");
inline const QString DisplayTypeTelemetry = QStringLiteral("mnuDisplayTypeTelemetry");
inline const QString DisplayTypeSummary = QStringLiteral("mnuDisplayTypeSummary");
inline const QString DisplayTypeVsBestLap = QStringLiteral("mnuDisplayTypeVsBestLap");
inline const QString DisplayTypeVsBestSplits = QStringLiteral("mnuDisplayTypeVsBestSplits");
inline const QString DisplayTypeVsBestRollingLap = QStringLiteral("mnuDisplayTypeVsBestRollingLap");
inline const QString Compare2Laps = QStringLiteral("mnuCompare2Laps");
inline const QString Compare2Cars = QStringLiteral("mnuCompare2Cars");
inline const QString StandardSections = QStringLiteral("mnuStandardSections");
inline const QString CustomSections = QStringLiteral("mnuCustomSections");
inline const QString IntermediateSections = QStringLiteral("mnuIntermediateSections");
inline const QString SectionLabels = QStringLiteral("mnuSectionLabels");
inline const QString TimeLineLabels = QStringLiteral("mnuTimeLineLabels");
inline const QString ShowCustomLabels = QStringLiteral("mnuShowCustomLabels");
inline const QString HideSpeedTraps = QStringLiteral("mnuHideSpeedTraps");
inline const QString FlipTimelineLabels = QStringLiteral("mnuFlipTimelineLabels");
inline const QString TrackFlag = QStringLiteral("mnuTrackFlag");
inline const QString ShowSpeed = QStringLiteral("mnuShowSpeed");
inline const QString HidePercent = QStringLiteral("mnuHidePercent");
inline const QString VsP1 = QStringLiteral("mnuVsP1");
inline const QString CircleTrack = QStringLiteral("mnuCircleTrack");
inline const QString CounterClockwise = QStringLiteral("mnuCounterClockwise");
inline const QString Autoresize = QStringLiteral("mnuAutoresize");
inline const QString HidePitCars = QStringLiteral("mnuHidePitCars");
inline const QString HighlightLeaderinPQ = QStringLiteral("mnuHighlightLeaderinPQ");
inline const QString TelemetryCarSpeed = QStringLiteral("mnuTelemetryCarSpeed");
inline const QString TelemetryCar = QStringLiteral("mnuTelemetryCar");
inline const QString TelemetrySpeed = QStringLiteral("mnuTelemetrySpeed");
inline const QString TelemetryGear = QStringLiteral("mnuTelemetryGear");
inline const QString TelemetryThrottle = QStringLiteral("mnuTelemetryThrottle");
inline const QString TelemetryBrake = QStringLiteral("mnuTelemetryBrake");
inline const QString PassAround = QStringLiteral("mnuPassAround");
inline const QString TireType = QStringLiteral("mnuTireType");
inline const QString EnableTrackStatusFlag = QStringLiteral("mnuEnableTrackStatusFlag");
}  // namespace mnu

// The check items of a map's popup menu, one member each, named as the item without its "mnu"
// (the window binds them by that name, which the settings file keeps). A fresh map: SetDefaultChecks.
struct TrackMapOptions {
  // Display Type (one of the first seven) and its options.
  bool DisplayTypeDefault = false;
  bool DisplayTypeTelemetry = false;
  bool DisplayTypeSummary = false;
  bool DisplayTypeVsBestLap = false;
  bool DisplayTypeVsBestSplits = false;
  bool DisplayTypeVsBestRollingLap = false;
  bool Compare2Laps = false;
  bool Compare2Cars = false;
  bool VsP1 = false;
  bool ShowSpeed = false;
  bool HidePercent = false;
  // Labels and sections.
  bool SectionLabels = false;
  bool TimeLineLabels = false;
  bool ShowCustomLabels = false;
  bool FlipTimelineLabels = false;
  bool HideSpeedTraps = false;
  bool StandardSections = false;
  bool CustomSections = false;
  bool IntermediateSections = false;
  // Track Status, the track and the window.
  bool EnableTrackStatusFlag = false;
  bool CenterTrackStatusFlag = false;
  bool TrackFlag = false;
  bool HidePitCars = false;
  bool HighlightLeaderinPQ = false;
  bool CircleTrack = false;
  bool CounterClockwise = false;
  bool Autoresize = false;
  bool PassAround = false;
  bool StayOnTop = false;
  bool TireType = false;
  bool HideBorders = false;
  bool BlueFlagEligible = false;
  bool HideInactive = false;
  // Telemetry label (one of five, in the Telemetry display).
  bool TelemetryCar = false;
  bool TelemetrySpeed = false;
  bool TelemetryGear = false;
  bool TelemetryThrottle = false;
  bool TelemetryBrake = false;
  // Set Cars and the other drawing options.
  bool HideAllCars = false;
  bool ShowOverTake = false;
  bool ShowHybrid = false;
  bool DisplayWhenTrackCOLD = false;
  bool GPS = false;
  bool UseCustomColors = false;
  bool FlashTeamCar = false;
  bool HighlightTeamCar = false;
  bool HighlightTeamCars = false;
  bool HighlightLeaders = false;
  bool FlashLeaderUnderCaution = false;
  bool LeaderOnTrack = false;
  bool UseClassColor = false;
  bool SideBySide = false;
  bool FreeFlow = false;
  bool Spacing = false;
  bool DisplayPostPitCar = false;
  bool ShowPaceCars = false;
  bool HighlightSlowCars = false;
  bool SlowCarIgnoreClass = false;
  bool HighlightYellowPitStop = false;
  bool TelemetryLapDistance = false;
  bool TelemetryCarSpeed = false;
  bool HighlightSlowCarsinSection = false;
  bool PitEntryOrder = false;
  bool Fast6Colors = false;
  bool EnableStintShapes = false;
  bool GPSAllCars = false;
  bool GPSInPit = false;
  bool TrackDataPoints = false;
  bool TrackTemperatures = false;
  bool TrapSpeeds = false;
};

// A map works on its own session (BoundSession: the one its window's context hands it, else the one
// current when the state was made) and keeps its own car views and outline.
struct TrackMapState : SessionBound {
  explicit TrackMapState(Session& session) : SessionBound(session) {}

  MapKind Kind = MapKind::Main;
  QString Name = QStringLiteral("frmCarTracker");
  QString Caption = QStringLiteral("Track Map");
  MapGeometry Geometry;
  // What the map lacks to draw the track (no shape file yet): told in the map's own picture, so
  // that nothing stops the program while the official has not chosen one.
  QString MissingMap;

  // Colours (TColor values, as stored).
  TColor TrackColor = clSilver;
  TColor BGColor = clBtnFace;
  TColor LeaderColor = clLime;
  TColor SlowColor = clYellow;
  TColor TeamCarColor = clFuchsia;
  TColor LabelColor = 0x00A5FF;
  TColor PostPitCarColor = clFuchsia;
  TColor CautionColor = clYellow;
  TColor Top6Color = clGreen;
  TColor NonTop6Color = clYellow;
  TColor BumpColor = clLime;
  TColor ProjP1Color = clWhite;

  int32_t CarAlpha = 191;
  int32_t PostPitSize = 5;
  int32_t EdgeWidth = 1;
  int32_t GPSSize = 4;
  double GPSSpeedThreshold = 0.0;
  double MinSpacing = 0.0;
  double SlowThreshold = 1.5;
  int32_t SmoothFactor = 10;
  int32_t RefreshInterval = 100;
  double CautionSpeed = 50.0;
  int32_t TrackWidth = 5;
  int32_t FlagLeft = 0;
  int32_t FlagTop = 0;
  QString CompareCar1;
  QString CompareCar2;
  QString CompareLap1Code;
  QString CompareLap2Code;
  TLapTimes CompareLap1;
  TLapTimes CompareLap2;
  QString BackgroundImage;

  MapFont Font;  // MapFont of the window
  MapFont CustomFont;
  MapFont TemperatureFont;
  MapFont CarFont;

  // The check marks of its popup menu.
  TrackMapOptions Options;

  std::vector<TLabelLocations> LabelLocations;  // main map: the custom labels
  std::vector<SectionLabel> SectionLabels;      // other maps, and analysis maps

  // Docked maps (inside another window) show short analysis captions.
  bool Docked = false;
  // Message boxes of the drawing ("not valid for comparison").
  std::function<void(const QString&)> Message;

  // Where the map shows each car, by competitor index.
  CarMapViewList CarViews;

  bool TrackChanged = true;
  bool Resizing = false;

  // The display type item that decides what is drawn: the first checked of Compare 2 Laps, the
  // three analysis types, Default and Telemetry; empty when none is.
  QString DisplayType() const;
  // The section types whose labels and paths are drawn ("S", "C", "I" by the three items).
  bool SectionSelected(const QString& sectionType) const;
};

// The item states of a fresh map: Default display, standard sections and their labels, time-line
// labels, custom labels, Auto resize.
void SetDefaultChecks(TrackMapState& state);
