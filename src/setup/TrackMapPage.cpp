/*
 * Builds a settings page from three tables of names and keeps it in step with the track map behind
 * a port. Every row becomes a widget whose object name is its key in Boxes, Labels or Edits, and
 * handlers and Refresh find widgets by those names. Changes go out as they are made: a box click,
 * a label double click or leaving a number field becomes a port call. Refresh brings the map's
 * state back in. The pit stop time is the exception: it belongs to the model settings and is
 * stored through Apply, so it works without a map.
 */
#include "setup/TrackMapPage.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <cmath>

#include "model/ModelSettings.h"
#include "setup/SetupControls.h"
#include "setup/core/SetupRules.h"
#include "widgets/NumericField.h"
#include "widgets/SetupPorts.h"
#include "widgets/WindowUi.h"

namespace {

// Item travels with the check box as its "mapItem" property and is the name the port looks up.
// Disabled makes the box grey, and the page then neither reads nor writes that item.
struct OptionBox {
  const char* Box;
  const char* Caption;
  const char* Item;
  bool Disabled;
};

// The order here is the order on screen, filled downwards with eleven to a column, so ckTrackFlag
// starts the second one. ApplyMapOptions tests for ckSectionLabels and ckTimelineLabels by name,
// so renaming either means changing it there too.
const OptionBox kOptions[] = {
    {"ckHideInactive", "Hide Inactive", "mnuHideInactive", false},
    {"ckHideSpeedTraps", "Hide Speed Traps", "mnuHideSpeedTraps", false},
    {"ckHidePitCars", "Hide Pit Cars", "mnuHidePitCars", false},
    {"ckShowOverTake", "Show OverTake", "mnuShowOverTake", false},
    {"ckFlashTeamCar", "Highlight Team Car", "mnuFlashTeamCar", false},
    {"ckFlashLeader", "Flash Leader Under Caution", "mnuFlashLeaderUnderCaution", false},
    {"ckSideBySide", "Side By Side", "mnuSideBySide", false},
    {"ckFreeFlow", "Free Flow", "mnuFreeFlow", false},
    {"ckSpacing", "Spacing", "mnuSpacing", false},
    {"ckPostPitCar", "Post Pit Car", "mnuDisplayPostPitCar", false},
    {"ckPaceCars", "Pace Cars", "mnuShowPaceCars", false},
    {"ckTrackFlag", "Track=Flag Color", "mnuTrackFlag", false},
    {"ckTrackData", "Track Data Points", "mnuTrackDataPoints", true},
    {"ckHighlightSlowCars", "Highlight Slow Cars", "mnuHighlightSlowCars", false},
    {"ckHighlightSlowCarsInSection", "Highlight Slow Cars in Section", "mnuHighlightSlowCarsinSection", false},
    {"ckTelemetryLapDistance", "Telemetry Lapdistance", "mnuTelemetryLapDistance", true},
    {"ckTelemetrySpeed", "Telemetry Speed", "mnuTelemetryCarSpeed", true},
    {"ckHighlightYellowPitStops", "Highlight Yellow Pit Stops", "mnuHighlightYellowPitStop", false},
    {"ckLeaderOnTrack", "Leader On Track", "mnuLeaderOnTrack", false},
    {"ckSectionLabels", "Section Labels", "mnuSectionLabels", false},
    {"ckTimelineLabels", "Timeline Labels", "mnuTimeLineLabels", false},
    {"ckTrackTemperatures", "Track Temperatures", "mnuTrackTemperatures", false},
};

// Command is passed to the port as it stands when the label is double clicked, except for
// labDefaultColor.
struct Label {
  const char* Name;
  const char* Caption;
  const char* Command;
};

// LabelCommand picks the command for labDefaultColor itself, after a question, and does not use
// the one in its row. Refresh looks these names up as literals, so a renamed row must be renamed
// there as well.
const Label kLabels[] = {
    {"labDefaultColor", "Default Car Color", ""},
    {"labLeaderColor", "Leader Color", "setLeaderColor"},
    {"labSlowColor", "Lapped Car Color", "SetSlowColor"},
    {"labTeamCarColor", "Team Car Color", "setTeamColor"},
    {"labTrackBackgroundColor", "Track Background", "SetBackgroundColor"},
    {"labLabelColor", "Label Color", "setLabelColor"},
    {"labSetTrackColor", "Track Color", "setTrackColor"},
    {"labPitColor", "Pit Color", "SetPitColor"},
    {"labPPSCarColor", "Post Pit Color", "SetPPSColor"},
    {"labDeltaR1Color", "Delta R1 Color", "setDeltaColors:Delta R1"},
    {"labDeltaR2Color", "Delta R2 Color", "setDeltaColors:Delta R2"},
    {"labDeltaR3Color", "Delta R3 Color", "setDeltaColors:Delta R3"},
    {"labDeltaRColor", "Delta R Color", "setDeltaColors:Delta R"},
    {"labDeltaGColor", "Delta G Color", "setDeltaColors:Delta G"},
    {"labMapFont", "Map Font", "SetMapFont"},
    {"labCarFont", "Car Font", "SetCarFont"},
    {"labCustomFont", "Custom Label Font", "SetCustomFont"},
    {"labTrackTemperature", "Track Temperature Font", "setTrackTemperatureFont"},
};

// Object name first, caption second. LeaveNumber chooses its branch by the object name, so a new
// row also needs a branch there and a line in Refresh, or the field shows and stores nothing.
const char* const kNumbers[][2] = {{"edtMapRefreshInterval", "Refresh Interval"}, {"edtCautionSpeed", "Caution Speed"},
                                   {"edtMapTransparency", "Window Opacity"},      {"edtCarTransparency", "Car Opacity"},
                                   {"edtMinimumSpacing", "Minimum Spacing"},      {"edtTrackWidth", "Track Width"},
                                   {"edtSlowThreshold", "Slow Threshold"},        {"edtPitStopTime", "Pit Stop Time"}};

// Double click on the file name edit loads a map, as Browse does.
class MapFileEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  // Tested before the call because calling an empty std::function throws.
  std::function<void()> OnDoubleClick;

 protected:
  // The base class goes first, so the normal double click handling of a line edit is finished
  // before the handler runs.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QLineEdit::mouseDoubleClickEvent(event);
    if (OnDoubleClick) OnDoubleClick();
  }
};

}  // namespace

// The map is not asked for while the page is built. Every handler calls Map() when it fires, so
// the page can exist before a map does and follows a change of map.
TrackMapPage::TrackMapPage(SetupFrame& frame, std::function<SetupMapPort*()> map, QWidget* parent)
    : SetupPage(frame, QStringLiteral("tabTrackmap"), QStringLiteral("Track map"), parent), map_(std::move(map)) {
  auto* page = new QGridLayout(this);

  auto* file = new QHBoxLayout;
  file->addWidget(new QLabel(QStringLiteral("Track Map"), this));
  // Kept under its own type as well, because OnDoubleClick cannot be reached through the QLineEdit
  // pointer stored in edtTrackMap.
  auto* edit = new MapFileEdit(this);
  edtTrackMap = edit;
  edtTrackMap->setObjectName(QStringLiteral("edtTrackMap"));
  file->addWidget(edtTrackMap, 1);
  auto* btnLoadTrackMap = new QPushButton(QStringLiteral("Browse"), this);
  btnLoadTrackMap->setObjectName(QStringLiteral("btnLoadTrackMap"));
  auto* btnTrackMapAddLabels = new QPushButton(QStringLiteral("Add Labels"), this);
  btnTrackMapAddLabels->setObjectName(QStringLiteral("btnTrackMapAddLabels"));
  auto* btnUnstickCars = new QPushButton(QStringLiteral("Unstick Cars"), this);
  btnUnstickCars->setObjectName(QStringLiteral("btnUnstickCars"));
  for (QPushButton* button : {btnLoadTrackMap, btnTrackMapAddLabels, btnUnstickCars}) file->addWidget(button);
  page->addLayout(file, 0, 0, 1, 3);

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  auto* optionGrid = new QGridLayout(options);
  int row = 0;
  for (const OptionBox& option : kOptions) {
    QCheckBox* box = AddBox(options, QString::fromLatin1(option.Box), QString::fromLatin1(option.Caption));
    box->setProperty("mapItem", QString::fromLatin1(option.Item));
    box->setEnabled(!option.Disabled);
    Boxes[box->objectName()] = box;
    // Remainder gives the row and quotient the column: entry 13, ckHighlightSlowCars, lands in row
    // 13 % 11 = 2 of column 13 / 11 = 1.
    optionGrid->addWidget(box, row % 11, row / 11);
    ++row;
    // The clicked signal comes from the user and not from setChecked, so Refresh can set boxes
    // without writing back to the map.
    connect(box, &QCheckBox::clicked, this, [this, box] { ApplyMapOptions(box); });
  }
  page->addWidget(options, 1, 0, 2, 1);

  grpColors = new QGroupBox(QStringLiteral("Colors"), this);
  grpColors->setObjectName(QStringLiteral("grpColors"));
  // Needed for the Window colour that Refresh puts into the palette to be painted behind the
  // labels.
  grpColors->setAutoFillBackground(true);
  auto* colourGrid = new QGridLayout(grpColors);
  row = 0;
  for (const Label& entry : kLabels) {
    auto* label = new ColourLabel(QString::fromLatin1(entry.Name), QString::fromLatin1(entry.Caption), grpColors);
    Labels[label->objectName()] = label;
    colourGrid->addWidget(label, row % 9, row / 9);
    ++row;
    // Both strings are captured by value, since the lambda outlives this loop pass.
    const QString name = label->objectName();
    const QString command = QString::fromLatin1(entry.Command);
    connect(label, &ColourLabel::DoubleClicked, this, [this, name, command] { LabelCommand(name, command); });
  }
  page->addWidget(grpColors, 1, 1);

  auto* settings = new QGroupBox(QStringLiteral("Settings"), this);
  auto* settingGrid = new QGridLayout(settings);
  row = 0;
  for (const auto& number : kNumbers) {
    NumericField* field =
        AddField(settingGrid, row++, 0, QString::fromLatin1(number[0]), QString::fromLatin1(number[1]));
    Edits[field->objectName()] = field;
    field->OnLeave = [this, field] { LeaveNumber(field); };
  }
  page->addWidget(settings, 1, 2);
  // The options box spans rows 1 and 2. Giving the spare height to row 2 keeps the colours and
  // settings groups in row 1 from being stretched.
  page->setRowStretch(2, 1);

  // Shared by the Browse button and the double click on the file name. Without a map neither the
  // command nor the refresh runs.
  const auto load = [this] {
    if (SetupMapPort* port = Map()) {
      port->MapCommand(QStringLiteral("LoadMap"));
      Frame().RefreshSettings();
    }
  };
  edit->OnDoubleClick = load;
  connect(btnLoadTrackMap, &QPushButton::clicked, this, load);
  connect(btnTrackMapAddLabels, &QPushButton::clicked, this, [this] {
    if (SetupMapPort* port = Map()) port->MapCommand(QStringLiteral("AddCustom"));
  });
  connect(btnUnstickCars, &QPushButton::clicked, this, [this] {
    if (SetupMapPort* port = Map()) port->MapCommand(QStringLiteral("UnstickCars"));
  });
}

void TrackMapPage::LabelCommand(const QString& label, const QString& command) {
  SetupMapPort* port = Map();
  if (!port) return;
  // Answering no does not cancel: the other form of the command is sent instead, so a double click
  // here always reaches the map.
  if (label == u"labDefaultColor") {
    const bool reset = Frame().Ui().Confirm(QStringLiteral("Reset All Car Colors?"));
    port->MapCommand(reset ? QStringLiteral("setDefaultCarColor:Reset Car Colors")
                           : QStringLiteral("setDefaultCarColor:Default Color"));
  } else {
    port->MapCommand(command);
  }
  // Runs after either branch, so the labels are read again from the map once the command has
  // returned.
  Frame().RefreshSettings();
}

// Writes all enabled boxes, not just the clicked one, so the boxes must already mirror the map
// through Refresh; a stale box would overwrite its item. A null `clicked` is allowed and only
// means no redraw.
void TrackMapPage::ApplyMapOptions(QCheckBox* clicked) {
  SetupMapPort* port = Map();
  if (!port) return;
  for (const auto& [name, box] : Boxes) {
    // A disabled box is never set from the map: copying it would switch its item off.
    if (!box->isEnabled()) continue;
    // An item the map does not know comes back null and is skipped. Setting an action to the state
    // it already has emits no toggled signal, so unchanged options stay quiet.
    if (QAction* item = port->MapItem(box->property("mapItem").toString())) item->setChecked(box->isChecked());
  }
  // Comes after the loop so that the label items hold their new state before the track is redrawn.
  if (clicked && (clicked->objectName() == u"ckSectionLabels" || clicked->objectName() == u"ckTimelineLabels"))
    port->MapCommand(QStringLiteral("RedrawTrack"));
}

void TrackMapPage::LeaveNumber(NumericField* edit) {
  const QString name = edit->objectName();
  // Handled before the map is looked up, because this value goes to the settings and must be
  // storable without a map.
  if (name == u"edtPitStopTime") {
    Frame().ApplySettings();
    return;
  }
  SetupMapPort* port = Map();
  if (!port) return;
  // Unreadable text leaves the setting as it is, without a message.
  const auto number = edit->Number();
  if (!number) return;
  if (name == u"edtMapRefreshInterval") {
    // Rounded to a whole number, so 2.6 is stored as 3. The value is set before the command of the
    // same name is sent, so the command finds it in place.
    port->SetMapNumber(QStringLiteral("RefreshInterval"), std::round(*number));
    port->MapCommand(QStringLiteral("RefreshInterval"));
  } else if (name == u"edtCautionSpeed") {
    port->SetMapNumber(QStringLiteral("CautionSpeed"), *number);
  } else if (name == u"edtMapTransparency") {
    // Both the whole number and the opacity derived from it must exist, otherwise the old opacity
    // stays. The alpha goes to two places: the stored number that Refresh reads back, and the map
    // window itself.
    if (const auto whole = edit->Integer())
      if (const auto opacity = WindowOpacity(*whole)) {
        port->SetMapNumber(QStringLiteral("AlphaBlendValue"), opacity->Alpha);
        port->SetMapOpacity(opacity->Alpha, opacity->Blend);
      }
  } else if (name == u"edtCarTransparency") {
    if (const auto alpha = CarAlpha(*number)) port->SetMapNumber(QStringLiteral("CarAlpha"), *alpha);
  } else if (name == u"edtMinimumSpacing") {
    port->SetMapNumber(QStringLiteral("MinSpacing"), *number);
  } else if (name == u"edtTrackWidth") {
    // The width is stored first so that the redraw uses it.
    if (const auto width = edit->Integer()) {
      port->SetMapNumber(QStringLiteral("TrackWidth"), *width);
      port->MapCommand(QStringLiteral("RedrawTrack"));
    }
  } else if (name == u"edtSlowThreshold") {
    port->SetMapNumber(QStringLiteral("SlowThreshold"), *number);
  }
}

void TrackMapPage::Refresh() {
  // Divides the stored value by 1000 and by the session's time scale: 30000 at scale 2 shows as
  // 15. This and the loop below come before the map check, so they also take effect without a map.
  Edits[QStringLiteral("edtPitStopTime")]->SetNumber(
      CurrentSettings().PitStopTime / 1000.0 / TimeScaleOf(PageSession().LiveSessionInfo), 6,
      PageSession().LiveSessionInfo.TimeDigits);
  for (const auto& [name, box] : Boxes)
    if (!box->isEnabled()) box->setChecked(false);
  SetupMapPort* port = Map();
  if (!port) return;
  edtTrackMap->setText(port->MapFileName());
  const auto colour = [port](const char* name) { return port->MapColour(QString::fromLatin1(name)); };
  // The name must be one from kLabels. For an unknown key, operator[] would add a null pointer
  // that is then dereferenced.
  const auto set = [this](const char* name, TColor background, TColor font) {
    Labels[QString::fromLatin1(name)]->SetColours(background, font);
  };
  // Picks the font colour from the background and the label's present font colour, so the caption
  // stays readable on the colour it shows.
  const auto contrast = [this, &set](const char* name, TColor background) {
    set(name, background, ContrastColor(background, Labels[QString::fromLatin1(name)]->FontColour()));
  };
  // Used for the group box, for the custom font label and, together with the track colour, for the
  // last two labels, where each colour serves as the other's font colour.
  const TColor back = colour("BGColor");
  {
    QPalette look = grpColors->palette();
    // The lowest byte of a TColor is red, then green, then blue: 0x00FF8040 gives red 64, green
    // 128, blue 255.
    look.setColor(QPalette::Window, QColor(static_cast<int>(back & 0xFF), static_cast<int>(back >> 8 & 0xFF),
                                           static_cast<int>(back >> 16 & 0xFF)));
    grpColors->setPalette(look);
  }
  set("labMapFont", colour("LabelColor"), MapFontLabelColor(colour("LabelColor")));
  Labels[QStringLiteral("labMapFont")]->setFont(port->MapFont(QStringLiteral("MapFont")));
  set("labCarFont", colour("DefaultCarColor"), MapFontLabelColor(colour("DefaultCarColor")));
  Labels[QStringLiteral("labCarFont")]->setFont(port->MapFont(QStringLiteral("CarFont")));
  contrast("labCustomFont", back);
  Labels[QStringLiteral("labCustomFont")]->setFont(port->MapFont(QStringLiteral("CustomFont")));
  // Only the font is taken over here; this label's colours are left alone.
  Labels[QStringLiteral("labTrackTemperature")]->setFont(port->MapFont(QStringLiteral("TemperatureFont")));
  // Pairs of label name and map colour name for the labels that need nothing beyond a readable
  // caption.
  const char* const plain[][2] = {
      {"labLabelColor", "LabelColor"},        {"labPitColor", "PitCarColor"},      {"labTeamCarColor", "TeamCarColor"},
      {"labPPSCarColor", "PostPitCarColor"},  {"labLeaderColor", "LeaderColor"},   {"labSlowColor", "SlowColor"},
      {"labDefaultColor", "DefaultCarColor"}, {"labDeltaR1Color", "DeltaR1Color"}, {"labDeltaR2Color", "DeltaR2Color"},
      {"labDeltaR3Color", "DeltaR3Color"},    {"labDeltaRColor", "DeltaRColor"},   {"labDeltaGColor", "DeltaGColor"}};
  for (const auto& entry : plain) contrast(entry[0], colour(entry[1]));
  set("labTrackBackgroundColor", back, colour("TrackColor"));
  set("labSetTrackColor", colour("TrackColor"), back);

  Edits[QStringLiteral("edtSlowThreshold")]->setText(GpsNumberText(port->MapNumber(QStringLiteral("SlowThreshold"))));
  for (const auto& [name, box] : Boxes) {
    if (!box->isEnabled()) continue;
    // Silences the box until the end of this pass, so showing the map's state cannot pass for an
    // edit. If the map lacks the item, the box keeps its state.
    const QSignalBlocker blocker(box);
    if (const QAction* item = port->MapItem(box->property("mapItem").toString())) box->setChecked(item->isChecked());
  }
  Edits[QStringLiteral("edtMapRefreshInterval")]->SetInteger(
      static_cast<int64_t>(std::round(port->MapNumber(QStringLiteral("RefreshInterval")))));
  Edits[QStringLiteral("edtCautionSpeed")]->SetNumber(port->MapNumber(QStringLiteral("CautionSpeed")), 4, 1);
  // The map stores alpha values while the page shows percentages, so this field and the next are
  // converted back here, the reverse of what LeaveNumber does.
  Edits[QStringLiteral("edtMapTransparency")]->SetInteger(
      WindowOpacityPercent(static_cast<int32_t>(port->MapNumber(QStringLiteral("AlphaBlendValue")))));
  Edits[QStringLiteral("edtCarTransparency")]->SetInteger(
      CarOpacityPercent(static_cast<int32_t>(port->MapNumber(QStringLiteral("CarAlpha")))));
  Edits[QStringLiteral("edtMinimumSpacing")]->SetNumber(port->MapNumber(QStringLiteral("MinSpacing")), 6, 2);
  Edits[QStringLiteral("edtTrackWidth")]->SetInteger(
      static_cast<int64_t>(port->MapNumber(QStringLiteral("TrackWidth"))));
}

// Stores the pit stop time alone, since the map's numbers are already written when their fields
// are left.
void TrackMapPage::Apply() {
  NumericField* edit = Edits[QStringLiteral("edtPitStopTime")];
  edit->Take([this, edit] {
    const auto seconds = edit->Number();
    // Uses the same time scale as Refresh, so a shown value converts back to the stored one.
    // Unreadable text or a failed conversion leaves the setting untouched and returns false to
    // Take.
    const auto stored = seconds ? SecondsToStored(*seconds, TimeScaleOf(PageSession().LiveSessionInfo)) : std::nullopt;
    if (stored) CurrentSettings().PitStopTime = *stored;
    return stored.has_value();
  });
}
