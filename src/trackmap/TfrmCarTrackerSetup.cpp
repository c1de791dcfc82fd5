// The track map as the settings dialog sees it: its items, commands, numbers, colours and fonts by
// name. Commands run the popup's own items, so the dialog and the menu act alike.

#include <QAction>
#include <algorithm>
#include <map>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "trackmap/TfrmCarTracker.h"
#include "trackmap/core/AnalysisMaps.h"
#include "trackmap/core/MapRefresh.h"
#include "trackmap/core/TrackDefinition.h"

namespace {

// Dialog commands that are popup items.
const std::map<QString, QString>& CommandItems() {
  // A key is either a bare command or a command and its argument joined by a colon, and it is
  // matched whole, never split: "setDeltaColors:Delta R1" leads to mnuDeltaR1, while
  // "setDeltaColors" alone finds nothing. Case counts too, and the keys mix "set" and "Set", so a
  // new entry must be spelled just as the caller passes it.
  static const std::map<QString, QString> items = {
      {"AddCustom", "mnuAddCustomLabel"},
      {"setDefaultCarColor:Reset Car Colors", "mnuResetCarColors"},
      {"setDefaultCarColor:Default Color", "mnuDefaultColor"},
      {"setLeaderColor", "mnuLeaderColor"},
      {"SetSlowColor", "mnuSlowColor"},
      {"setTeamColor", "mnuTeamColor"},
      {"SetBackgroundColor", "mnuBackgroundColor"},
      {"setLabelColor", "mnuSetLabelColor"},
      {"setTrackColor", "mnuSetTrackColor"},
      {"SetPitColor", "mnuPitColor"},
      {"SetPPSColor", "mnuPostPitColor"},
      {"setDeltaColors:Delta R1", "mnuDeltaR1"},
      {"setDeltaColors:Delta R2", "mnuDeltaR2"},
      {"setDeltaColors:Delta R3", "mnuDeltaR3"},
      {"setDeltaColors:Delta R", "mnuDeltaR"},
      {"setDeltaColors:Delta G", "mnuDeltaG"},
      {"SetMapFont", "mnuMapFont"},
      {"SetCarFont", "mnuSetCarFont"},
      {"SetCustomFont", "mnuCustomLabelFont"},
      {"setTrackTemperatureFont", "mnuTrackTemperatureFont"},
  };
  // The table is built at the first call and shared by later ones, which is why it is handed out
  // as a const reference.
  return items;
}

}  // namespace

// The names that need code of their own are tested first, and what is left is looked up in
// CommandItems. An unknown name, or one whose item does not exist, does nothing.
void TfrmCarTracker::MapCommand(const QString& name) {
  if (name == u"LoadMap") {
    LoadMap();
  } else if (name == u"UnstickCars") {
    UnstickCars();
  } else if (name == u"RedrawTrack") {
    // A hidden window only gets the flag; FormResize is kept for one that can be seen.
    state_.TrackChanged = true;
    if (Visible()) FormResize();
  } else if (name == u"RefreshInterval") {
    // The dialog wrote the value: only applied, nothing asked.
    if (state_.RefreshInterval < 1) state_.RefreshInterval = 100;
    // The caption shows the interval after the correction above: 250 gives "Refresh (250 ms)", and
    // 0 has already become 100.
    if (QAction* item = Item(QStringLiteral("mnuRefreshInterval")))
      item->setText(QStringLiteral("Refresh (") + QString::number(state_.RefreshInterval) + QStringLiteral(" ms)"));
    // The timer gets the period worked out from the time factor and the interval, not the raw
    // interval. A running QTimer goes on with the new value, so it needs no restart.
    displayTimer_.setInterval(RefreshPeriod(timeFactor_, state_.RefreshInterval));
  } else if (const auto item = CommandItems().find(name); item != CommandItems().end()) {
    if (QAction* action = Item(item->second)) action->trigger();
  }
}

// The counterpart of SetMapNumber, with the same names, so a new number needs a branch in both. An
// unknown name reads as 0, which a caller can't tell from a real 0.
double TfrmCarTracker::MapNumber(const QString& name) const {
  if (name == u"RefreshInterval") return state_.RefreshInterval;
  if (name == u"CautionSpeed") return state_.CautionSpeed;
  if (name == u"CarAlpha") return state_.CarAlpha;
  if (name == u"MinSpacing") return state_.MinSpacing;
  if (name == u"TrackWidth") return state_.TrackWidth;
  if (name == u"SlowThreshold") return state_.SlowThreshold;
  // The opacity is kept by the window itself, not in state_, as a fraction: 1.0 reads as 255 and
  // 0.2 as 51.
  if (name == u"AlphaBlendValue") return qRound(windowOpacity() * 255.0);
  if (name == u"Angle") return state_.Geometry.Angle;
  if (name == u"GpsSFLongitude") return state_.BoundSession().Gps.SFLongitude;
  if (name == u"GpsSFLatitude") return state_.BoundSession().Gps.SFLatitude;
  if (name == u"GpsLongitudeScale") return state_.BoundSession().Gps.LongitudeScale;
  if (name == u"GpsLatitudeScale") return state_.BoundSession().Gps.LatitudeScale;
  if (name == u"GpsRotationAdjustment") return state_.BoundSession().Gps.RotationAdjustment;
  return 0.0;
}

void TfrmCarTracker::SetMapNumber(const QString& name, double value) {
  // A guard that fails lets the name run on to the final else: a CautionSpeed or TrackWidth of 0
  // or less returns with nothing changed. RefreshInterval has its test inside the branch, so a
  // value below 1 keeps the old interval but still reaches the flag at the end. The timer is not
  // touched here; the RefreshInterval command of MapCommand applies the new value.
  if (name == u"RefreshInterval")
    state_.RefreshInterval = value >= 1 ? static_cast<int32_t>(value) : state_.RefreshInterval;
  else if (name == u"CautionSpeed" && value > 0)
    state_.CautionSpeed = value;
  else if (name == u"CarAlpha")
    state_.CarAlpha = std::clamp(static_cast<int32_t>(value), 0, 255);
  else if (name == u"MinSpacing")
    state_.MinSpacing = value;
  else if (name == u"TrackWidth" && value > 0)
    state_.TrackWidth = static_cast<int32_t>(value);
  else if (name == u"SlowThreshold")
    state_.SlowThreshold = value;
  else if (name == u"AlphaBlendValue")
    setWindowOpacity(std::clamp(value, 0.0, 255.0) / 255.0);
  else if (name == u"Angle")
    state_.Geometry.Angle = value;
  else if (name == u"GpsSFLongitude")
    state_.BoundSession().Gps.SFLongitude = value;
  else if (name == u"GpsSFLatitude")
    state_.BoundSession().Gps.SFLatitude = value;
  else if (name == u"GpsLongitudeScale")
    state_.BoundSession().Gps.LongitudeScale = value;
  else if (name == u"GpsLatitudeScale")
    state_.BoundSession().Gps.LatitudeScale = value;
  else if (name == u"GpsRotationAdjustment")
    state_.BoundSession().Gps.RotationAdjustment = value;
  else
    return;
  // Reached only after a name was accepted, the opacity and the interval included.
  state_.TrackChanged = true;
}

void TfrmCarTracker::SetMapOpacity(int alpha, bool blend) {
  // The window manager decides whether a window can be see-through at all.
  setWindowOpacity(blend ? std::clamp(alpha, 0, 255) / 255.0 : 1.0);
}

TColor TfrmCarTracker::MapColour(const QString& name) const {
  // Built anew on each call because it copies the values: a static table like the one in
  // CommandItems would go on giving the colours of the first call.
  const std::map<QString, TColor> colours = {{"TrackColor", state_.TrackColor},
                                             {"BGColor", state_.BGColor},
                                             {"LeaderColor", state_.LeaderColor},
                                             {"SlowColor", state_.SlowColor},
                                             {"TeamCarColor", state_.TeamCarColor},
                                             {"LabelColor", state_.LabelColor},
                                             {"PostPitCarColor", state_.PostPitCarColor},
                                             {"DefaultCarColor", CurrentSettings().DefaultCarColor},
                                             {"PitCarColor", CurrentSettings().PitCarColor},
                                             {"DeltaR1Color", DeltaR1Color},
                                             {"DeltaR2Color", DeltaR2Color},
                                             {"DeltaR3Color", DeltaR3Color},
                                             {"DeltaRColor", DeltaRColor},
                                             {"DeltaGColor", DeltaGColor}};
  const auto found = colours.find(name);
  // An unknown name reads as black, the same as a colour that really is black.
  return found == colours.end() ? clBlack : found->second;
}

QFont TfrmCarTracker::MapFont(const QString& name) const {
  if (name == u"CarFont") return state_.CarFont.Font;
  if (name == u"CustomFont") return state_.CustomFont.Font;
  if (name == u"TemperatureFont") return state_.TemperatureFont.Font;
  // The general map font answers for any other name, so a misspelt one still gets a usable font.
  return state_.Font.Font;
}

QString TfrmCarTracker::MapFileName() const { return CurrentSettings().MapFileName; }
