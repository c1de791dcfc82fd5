#pragma once

// What the settings dialog reads and drives of the main track map and of the main graph window.
// The windows implement these (or an adapter over them does); the dialog finds them through the
// window registry and leaves its page idle when there is none.

#include <QFont>
#include <QString>
#include <QStringList>

#include "model/GraphOptions.h"
#include "utils/Colours.h"

class QAction;

class SetupMapPort {
 public:
  virtual ~SetupMapPort() = default;
  // An item of its popup menu by object name ("mnuHideInactive"); null when none.
  virtual QAction* MapItem(const QString& name) const = 0;
  // A command by name: "LoadMap", "AddCustom", "UnstickCars", "RedrawTrack", "RefreshInterval",
  // "setDefaultCarColor:Reset Car Colors", "setDefaultCarColor:Default Color", "setLeaderColor",
  // "SetSlowColor", "setTeamColor", "SetBackgroundColor", "setLabelColor", "setTrackColor",
  // "SetPitColor", "SetPPSColor", "setDeltaColors:Delta R1" (... "Delta G"), "SetMapFont",
  // "SetCarFont", "SetCustomFont", "setTrackTemperatureFont".
  virtual void MapCommand(const QString& name) = 0;
  // "RefreshInterval", "CautionSpeed", "CarAlpha", "MinSpacing", "TrackWidth", "SlowThreshold",
  // "AlphaBlendValue", "Angle", and the GPS calibration "GpsSFLongitude", "GpsSFLatitude",
  // "GpsLongitudeScale", "GpsLatitudeScale", "GpsRotationAdjustment".
  virtual double MapNumber(const QString& name) const = 0;
  virtual void SetMapNumber(const QString& name, double value) = 0;
  // The window's opacity (0..255) and whether it blends at all.
  virtual void SetMapOpacity(int alpha, bool blend) = 0;
  // "TrackColor", "BGColor", "LeaderColor", "SlowColor", "TeamCarColor", "LabelColor",
  // "PostPitCarColor", "DefaultCarColor", "PitCarColor", "DeltaR1Color" ... "DeltaGColor".
  virtual TColor MapColour(const QString& name) const = 0;
  // "MapFont", "CarFont", "CustomFont", "TemperatureFont".
  virtual QFont MapFont(const QString& name) const = 0;
  virtual QString MapFileName() const = 0;
  virtual void SaveTrackDefinition() = 0;
};

class SetupGraphPort {
 public:
  virtual ~SetupGraphPort() = default;
  // The check marks of the graph's chart menu, as members.
  virtual const GraphOptions& GraphMarks() const = 0;
  virtual bool GraphItemVisible(const QString& item) const = 0;
  // Clicks the item as its menu would ("mnuGapAnalysis", "mnuPrint", a section's caption under
  // "Select Section" as "Section:<caption>").
  virtual void GraphClick(const QString& item) = 0;
  // "GraphLineWidth", "GraphPointSize", "MaxLapsToGraph".
  virtual int GraphNumber(const QString& name) const = 0;
  // Stores the number and applies it ("setLineWidth", "setPointSize", "toggleChartMenuItem").
  virtual void SetGraphNumber(const QString& name, int value) = 0;
  // The captions of the "Select Section" submenu and which of them are checked.
  virtual QStringList SectionItems() const = 0;
  virtual bool SectionChecked(const QString& caption) const = 0;
  virtual void ShowGraphWindow() = 0;
};
