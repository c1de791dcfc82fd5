// The track map's option items and the arrangement of its popup menu: the top level, "Set Cars",
// "Set Track", "Track Status" and their submenus. Items read by the drawing only keep a check mark.

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <map>
#include <utility>
#include <vector>

#include "model/DisplayOptions.h"
#include "model/ModelSettings.h"
#include "model/OverdueCars.h"
#include "trackmap/TfrmCarTracker.h"
#include "trackmap/core/CarMarkers.h"
#include "trackmap/core/PostPitProjection.h"
#include "widgets/MainServices.h"

namespace {

// One row for a check item that AddOptionItems makes without a handler of its own. The row carries
// no option value: that link is the row of the same name in kOptionTable, and the place in the
// menu comes from kMenuPlaces, so a new item needs an entry in all three.
struct OptionItem {
  // Object name, and the key that ties the tables together. It has to be spelled the same in
  // kOptionTable and kMenuPlaces, since the items are looked up by this string.
  const char* name;
  const char* caption;
  // Must point at a string even when there is no shortcut, because AddOptionItems reads its first
  // character to test for emptiness.
  const char* keys;  // window-wide shortcut; empty: none
  // Affects visibility alone. The item is still made, bound and placed, so its option keeps
  // working: mnuShowOverTake is hidden, yet ShowOverTake starts out on.
  bool hidden;
};

// Check items that only the drawing reads.
const OptionItem kOptionItems[] = {
    {"mnuHideAllCars", "Hide All Cars", "", false},
    {"mnuShowOverTake", "Show OverTake", "", true},
    {"mnuShowHybrid", "Show Hybrid", "", true},
    {"mnuDisplayWhenTrackCOLD", "Display When Track COLD", "", true},
    {"mnuGPS", "Draw GPS Cars", "Alt+G", false},
    {"mnuUseCustomColors", "Use Custom Colors", "", false},
    {"mnuFlashTeamCar", "Flash Team Car", "", false},
    {"mnuHighlightTeamCar", "Highlight Team Car", "", false},
    {"mnuHighlightTeamCars", "Highlight Follow Cars", "Alt+T", false},
    {"mnuHighlightLeaders", "Highlight Leaders", "", false},
    {"mnuFlashLeaderUnderCaution", "Flash Leader Under Caution", "Alt+F", false},
    {"mnuLeaderOnTrack", "Leader On Track", "Alt+L", false},
    {"mnuUseClassColor", "Use Class Color", "", false},
    {"mnuSideBySide", "Side By Side", "Ctrl+S", false},
    {"mnuFreeFlow", "Free Flow", "", false},
    {"mnuSpacing", "Spacing", "Ctrl+Alt+S", false},
    {"mnuDisplayPostPitCar", "Display Post Pit Car", "", false},
    {"mnuShowPaceCars", "Show Pace Cars", "", false},
    {"mnuHighlightSlowCars", "Highlight Slow Cars", "Alt+H", false},
    {"mnuSlowCarIgnoreClass", "- Ignore Class (Overall Lapped Car)", "", false},
    {"mnuHighlightYellowPitStop", "Highlight Yellow Pit Stop", "Alt+Y", false},
    {"mnuTelemetryLapDistance", "Telemetry Lap Distance", "", false},
    {"mnuTelemetryCarSpeed", "Telemetry Car Speed", "", false},
    {"mnuHighlightSlowCarsinSection", "Highlight Slow Cars in Section", "Ctrl+Alt+H", false},
    {"mnuPitEntryOrder", "Pit Entry Order", "", false},
    {"mnuFast6Colors", "Fast 6 Colors", "", false},
    {"mnuEnableStintShapes", "Enable Stint Shapes", "", false},
    {"mnuGPSAllCars", "GPS All Cars", "Ctrl+Alt+G", false},
    {"mnuGPSInPit", "GPS In Pit", "", false},
    {"mnuTrackDataPoints", "Track Data Points", "", false},
    {"mnuTrackTemperatures", "Track Temperatures", "", true},
    {"mnuTrapSpeeds", "Trap Speeds", "", false},
};

// Every check item of the popup, bound to its option (the names the settings file keeps).
const CheckItemBinder<TrackMapOptions>::Table kOptionTable = {
    {"mnuDisplayTypeDefault", &TrackMapOptions::DisplayTypeDefault},
    {"mnuDisplayTypeTelemetry", &TrackMapOptions::DisplayTypeTelemetry},
    {"mnuDisplayTypeSummary", &TrackMapOptions::DisplayTypeSummary},
    {"mnuDisplayTypeVsBestLap", &TrackMapOptions::DisplayTypeVsBestLap},
    {"mnuDisplayTypeVsBestSplits", &TrackMapOptions::DisplayTypeVsBestSplits},
    {"mnuDisplayTypeVsBestRollingLap", &TrackMapOptions::DisplayTypeVsBestRollingLap},
    {"mnuCompare2Laps", &TrackMapOptions::Compare2Laps},
    {"mnuCompare2Cars", &TrackMapOptions::Compare2Cars},
    {"mnuVsP1", &TrackMapOptions::VsP1},
    {"mnuShowSpeed", &TrackMapOptions::ShowSpeed},
    {"mnuHidePercent", &TrackMapOptions::HidePercent},
    {"mnuSectionLabels", &TrackMapOptions::SectionLabels},
    {"mnuTimeLineLabels", &TrackMapOptions::TimeLineLabels},
    {"mnuShowCustomLabels", &TrackMapOptions::ShowCustomLabels},
    {"mnuFlipTimelineLabels", &TrackMapOptions::FlipTimelineLabels},
    {"mnuHideSpeedTraps", &TrackMapOptions::HideSpeedTraps},
    {"mnuStandardSections", &TrackMapOptions::StandardSections},
    {"mnuCustomSections", &TrackMapOptions::CustomSections},
    {"mnuIntermediateSections", &TrackMapOptions::IntermediateSections},
    {"mnuEnableTrackStatusFlag", &TrackMapOptions::EnableTrackStatusFlag},
    {"mnuCenterTrackStatusFlag", &TrackMapOptions::CenterTrackStatusFlag},
    {"mnuTrackFlag", &TrackMapOptions::TrackFlag},
    {"mnuHidePitCars", &TrackMapOptions::HidePitCars},
    {"mnuHighlightLeaderinPQ", &TrackMapOptions::HighlightLeaderinPQ},
    {"mnuCircleTrack", &TrackMapOptions::CircleTrack},
    {"mnuCounterClockwise", &TrackMapOptions::CounterClockwise},
    {"mnuAutoresize", &TrackMapOptions::Autoresize},
    {"mnuPassAround", &TrackMapOptions::PassAround},
    {"mnuStayOnTop", &TrackMapOptions::StayOnTop},
    {"mnuTireType", &TrackMapOptions::TireType},
    {"mnuHideBorders", &TrackMapOptions::HideBorders},
    {"mnuBlueFlagEligible", &TrackMapOptions::BlueFlagEligible},
    {"mnuHideInactive", &TrackMapOptions::HideInactive},
    {"mnuTelemetryCar", &TrackMapOptions::TelemetryCar},
    {"mnuTelemetrySpeed", &TrackMapOptions::TelemetrySpeed},
    {"mnuTelemetryGear", &TrackMapOptions::TelemetryGear},
    {"mnuTelemetryThrottle", &TrackMapOptions::TelemetryThrottle},
    {"mnuTelemetryBrake", &TrackMapOptions::TelemetryBrake},
    {"mnuHideAllCars", &TrackMapOptions::HideAllCars},
    {"mnuShowOverTake", &TrackMapOptions::ShowOverTake},
    {"mnuShowHybrid", &TrackMapOptions::ShowHybrid},
    {"mnuDisplayWhenTrackCOLD", &TrackMapOptions::DisplayWhenTrackCOLD},
    {"mnuGPS", &TrackMapOptions::GPS},
    {"mnuUseCustomColors", &TrackMapOptions::UseCustomColors},
    {"mnuFlashTeamCar", &TrackMapOptions::FlashTeamCar},
    {"mnuHighlightTeamCar", &TrackMapOptions::HighlightTeamCar},
    {"mnuHighlightTeamCars", &TrackMapOptions::HighlightTeamCars},
    {"mnuHighlightLeaders", &TrackMapOptions::HighlightLeaders},
    {"mnuFlashLeaderUnderCaution", &TrackMapOptions::FlashLeaderUnderCaution},
    {"mnuLeaderOnTrack", &TrackMapOptions::LeaderOnTrack},
    {"mnuUseClassColor", &TrackMapOptions::UseClassColor},
    {"mnuSideBySide", &TrackMapOptions::SideBySide},
    {"mnuFreeFlow", &TrackMapOptions::FreeFlow},
    {"mnuSpacing", &TrackMapOptions::Spacing},
    {"mnuDisplayPostPitCar", &TrackMapOptions::DisplayPostPitCar},
    {"mnuShowPaceCars", &TrackMapOptions::ShowPaceCars},
    {"mnuHighlightSlowCars", &TrackMapOptions::HighlightSlowCars},
    {"mnuSlowCarIgnoreClass", &TrackMapOptions::SlowCarIgnoreClass},
    {"mnuHighlightYellowPitStop", &TrackMapOptions::HighlightYellowPitStop},
    {"mnuTelemetryLapDistance", &TrackMapOptions::TelemetryLapDistance},
    {"mnuTelemetryCarSpeed", &TrackMapOptions::TelemetryCarSpeed},
    {"mnuHighlightSlowCarsinSection", &TrackMapOptions::HighlightSlowCarsinSection},
    {"mnuPitEntryOrder", &TrackMapOptions::PitEntryOrder},
    {"mnuFast6Colors", &TrackMapOptions::Fast6Colors},
    {"mnuEnableStintShapes", &TrackMapOptions::EnableStintShapes},
    {"mnuGPSAllCars", &TrackMapOptions::GPSAllCars},
    {"mnuGPSInPit", &TrackMapOptions::GPSInPit},
    {"mnuTrackDataPoints", &TrackMapOptions::TrackDataPoints},
    {"mnuTrackTemperatures", &TrackMapOptions::TrackTemperatures},
    {"mnuTrapSpeeds", &TrackMapOptions::TrapSpeeds},
};

// What an item does, shown as its tooltip and in the status line.
const std::pair<const char*, const char*> kItemHints[] = {
    {"mnuFreeFlow", "Allow passing between timelines. Do not restrict order."},
    {"mnuLeaderOnTrack", "Use Live Rank to highlight leader(s)"},
    {"mnuTelemetryLapDistance", "Use Telemetry ($P) Lap Distance"},
    {"mnuPitEntryOrder", "Display Pit Cars in Pit In order"},
    {"mnuGPSInPit", "Draw GPS location if car's last timeline was Pit Line"},
    {"mnuGPSSpeedThreshold", "Draw GPS Cars if speed<threshold"},
    {"mnuResetCarColors", "Reset to default car color"},
};

// Where each item stands: menu (object name of the item that opens it; "" the top level), items.
struct MenuPlace {
  const char* menu;
  // In display order, because ArrangeMenu appends them one after another. A name without an item
  // is skipped, so the list may hold items that do not exist on this map.
  std::vector<const char*> items;
};
// A submenu's opener is itself an item in another row: mnuStintShapes is listed under mnuSetCars
// and then has a row of its own for its contents. An item listed twice would end up in the later
// place, as it is taken out of its menus before being added.
const MenuPlace kMenuPlaces[] = {
    {"",
     {"mnuDockMap",
      "mnuStayOnTop",
      "mnuCircleTrack",
      "mnuCounterClockwise",
      "mnuLoadMap",
      "mnuShowLegend",
      "Save1",
      "mnuLoadLabels",
      "mnuLoadSettings",
      "mnuPrint",
      "mnuCopytoClipboard",
      "mnuDisplayType",
      "mnuSetCars",
      "SetTrack1",
      "mnuTrackStatus",
      "mnuRefreshInterval",
      "mnuHighlightCar",
      "mnuCautionSpeed",
      "mnuTransparency",
      "mnuHideCar",
      "mnuHideInactive",
      "mnuHideSpeedTraps",
      "mnuHidePitCars",
      "mnuHideAllCars",
      "mnuHidePercent",
      "mnuCompare2Cars",
      "mnuVsP1",
      "mnuShowSpeed",
      "mnuHideBorders",
      "mnuSections",
      "mnuUnstickCars",
      "mnuShowOverTake",
      "mnuShowHybrid",
      "mnuValidateTrackmap",
      "mnuDisplayWhenTrackCOLD",
      "mnuGPS"}},
    {"mnuSetCars",
     {"mnuSetCarColors",
      "mnuCarTransparency",
      "mnuSetCarFont",
      "mnuUseCustomColors",
      "mnuFlashTeamCar",
      "mnuHighlightTeamCar",
      "mnuHighlightTeamCars",
      "mnuHighlightLeaders",
      "mnuFlashLeaderUnderCaution",
      "mnuLeaderOnTrack",
      "mnuHighlightLeaderinPQ",
      "mnuUseClassColor",
      "mnuSideBySide",
      "mnuFreeFlow",
      "mnuSpacing",
      "mnuMinSpacing",
      "mnuPostPitCar1",
      "mnuShowPaceCars",
      "mnuHighlightSlowCars",
      "mnuSlowCarIgnoreClass",
      "mnuBlueFlagEligible",
      "mnuPassAround",
      "mnuHighlightYellowPitStop",
      "mnuTelemetryLapDistance",
      "mnuTelemetryCarSpeed",
      "mnuHighlightSlowCarsinSection",
      "mnuTireType",
      "mnuPitEntryOrder",
      "mnuQualifyingColors",
      "mnuStintShapes",
      "mnuTelemetryCar",
      "mnuTelemetrySpeed",
      "mnuTelemetryGear",
      "mnuTelemetryThrottle",
      "mnuTelemetryBrake",
      "mnuGPSAllCars",
      "mnuGPSInPit",
      "mnuGPSCarSize",
      "mnuGPSSpeedThreshold"}},
    {"mnuSetCarColors",
     {"mnuDefaultColor", "mnuResetCarColors", "mnuTeamColor", "mnuSlowColor", "mnuLeaderColor", "mnuPostPitColor",
      "mnuSetCustomCarColor", "mnuAlternateTireColor"}},
    {"mnuPostPitCar1", {"mnuDisplayPostPitCar", "mnuPostPitSettings", "mnuPostPitSize"}},
    {"mnuQualifyingColors",
     {"mnuFast6Colors", "mnusetOthersColor", "mnuSetTop6Color", "mnusetBumpColor", "setProjP1Color"}},
    {"mnuStintShapes", {"mnuEnableStintShapes"}},
    {"SetTrack1",
     {"mnuAutoresize",
      "mnuTrackWidth",
      "mnuSetSF",
      "mnuSmoothing",
      "mnuMapFont",
      "mnuCustomLabelFont",
      "mnuTrackTemperatureFont",
      "mnuLabels",
      "mnuBackground",
      "mnuSetTrackColor",
      "mnuPitColor",
      "mnuCautionColor",
      "mnuSetLabelColor",
      "mnuTrackFlag",
      "mnuTrackDataPoints",
      "mnuSetAllDeltaColors",
      "mnuDeltaR1",
      "mnuDeltaR2",
      "mnuDeltaR3",
      "mnuDeltaR",
      "mnuDeltaG"}},
    {"mnuLabels",
     {"mnuAddCustomLabel", "mnuClearCustomLabels", "mnuSectionLabels", "mnuTimeLineLabels", "mnuTrackTemperatures",
      "mnuTrapSpeeds", "mnuShowCustomLabels", "mnuFlipTimelineLabels"}},
    {"mnuBackground", {"mnuBackgroundColor", "mnuBackgroundImage", "mnuClearImage"}},
    {"mnuTrackStatus", {"mnuEnableTrackStatusFlag", "mnuFlagTransparency", "mnuCenterTrackStatusFlag"}},
};

}  // namespace

// Makes the items and sets the starting options, but leaves everything at the top level of the
// popup; ArrangeMenu moves the items to their places afterwards. It has to run before BindOptions,
// which looks for the items in the popup and copies the defaults set here onto their marks. The
// items for Hide Car and the display types must exist already, since their shortcuts are set at
// the end without a null test.
void TfrmCarTracker::AddOptionItems() {
  // These six menus start side by side in the popup, including those that belong inside Set Cars,
  // such as mnuPostPitCar1.
  for (const char* menu :
       {"mnuSetCars", "SetTrack1", "mnuSetCarColors", "mnuPostPitCar1", "mnuQualifyingColors", "mnuStintShapes"}) {
    // Each name in the loop needs a caption here: at() throws std::out_of_range for a key the map
    // does not hold. Being static, the map is built once and shared by all track maps.
    static const std::map<QString, QString> captions = {{"mnuSetCars", "Set Cars"},
                                                        {"SetTrack1", "Set Track"},
                                                        {"mnuSetCarColors", "Set Car Colors"},
                                                        {"mnuPostPitCar1", "Post Pit Car"},
                                                        {"mnuQualifyingColors", "Qualifying Colors"},
                                                        {"mnuStintShapes", "Stint Shapes"}};
    AddMenu(popup_, QString::fromLatin1(menu), captions.at(QString::fromLatin1(menu)));
  }
  // Hiding the opener puts the whole submenu out of reach while its items stay bound. Fast6Colors,
  // for one, is on by default below although its menu is not shown.
  for (const char* hidden : {"mnuQualifyingColors", "mnuStintShapes"})
    Item(QString::fromLatin1(hidden))->setVisible(false);
  // Checked on a fresh map; the settings file may say otherwise.
  for (bool TrackMapOptions::*on :
       {&TrackMapOptions::StayOnTop, &TrackMapOptions::HideInactive, &TrackMapOptions::ShowOverTake,
        &TrackMapOptions::DisplayWhenTrackCOLD, &TrackMapOptions::UseCustomColors, &TrackMapOptions::FlashTeamCar,
        &TrackMapOptions::HighlightTeamCar, &TrackMapOptions::LeaderOnTrack, &TrackMapOptions::UseClassColor,
        &TrackMapOptions::DisplayPostPitCar, &TrackMapOptions::ShowPaceCars, &TrackMapOptions::HighlightSlowCars,
        &TrackMapOptions::HighlightYellowPitStop, &TrackMapOptions::HighlightSlowCarsinSection,
        &TrackMapOptions::TireType, &TrackMapOptions::Fast6Colors, &TrackMapOptions::TrackTemperatures})
    state_.Options.*on = true;
  // No handler is passed for these items: their marks reach state_.Options through SyncChecks, and
  // the drawing takes the values from there.
  for (const OptionItem& option : kOptionItems) {
    QAction* item = AddItem(popup_, QString::fromLatin1(option.name), QString::fromLatin1(option.caption), true);
    item->setVisible(!option.hidden);
    if (*option.keys) {
      item->setShortcut(QKeySequence(QString::fromLatin1(option.keys)));
      // With this context the keys work while the map window or one of its child widgets has the
      // focus, so Alt+G pressed in another window does not switch this map's GPS cars.
      item->setShortcutContext(::Qt::WidgetWithChildrenShortcut);
      // The context is judged by the widgets an action belongs to, and a closed popup has no
      // focus. Adding the action to the map window as well makes the keys work without opening the
      // menu, and that tie survives ArrangeMenu, which takes actions out of menus only.
      addAction(item);
    }
  }
  // This item has a handler because its option is also kept outside the map. The handler reads
  // state_.Options and not the mark, so the option must already hold the new value when it runs.
  AddItem(popup_, QStringLiteral("mnuHideInactive"), QStringLiteral("Hide Inactive"), true, [this] {
    // Comes first because both statements after it read the value back from CurrentSettings().
    CurrentSettings().MainOptions.HideInactive = state_.Options.HideInactive;
    // The check of overdue cars runs when the option is switched on; switching it off leaves the
    // session alone here.
    if (CurrentSettings().MainOptions.HideInactive) CheckOverdueCars(context_.Session);
    // A map may have no settings model. The choice then still reaches CurrentSettings(), but is
    // not passed on to the model.
    if (context_.Settings)
      context_.Settings->MainOptions().Set(&DisplayOptions::HideInactive, CurrentSettings().MainOptions.HideInactive);
  });
  // The telemetry label: one of five, shown only in the Telemetry display.
  auto* telemetry = new QActionGroup(this);
  // A QActionGroup is exclusive by default, so checking Gear unchecks Speed. The five items are
  // made here and not from kOptionItems because they must join the group; membership does not
  // depend on the menu, so ArrangeMenu can move them into Set Cars without breaking it.
  for (const auto& [name, caption] :
       {std::pair{"mnuTelemetryCar", "Car"}, std::pair{"mnuTelemetrySpeed", "Speed"},
        std::pair{"mnuTelemetryGear", "Gear"}, std::pair{"mnuTelemetryThrottle", "Throttle"},
        std::pair{"mnuTelemetryBrake", "Brake"}})
    telemetry->addAction(AddItem(popup_, QString::fromLatin1(name), QString::fromLatin1(caption), true));
  // Item() is used here without a null test, so these three items have to be made before this
  // method is called.
  Item(QStringLiteral("mnuHideCar"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
  Item(mnu::DisplayTypeDefault)->setShortcut(QKeySequence(QStringLiteral("Shift+Alt+D")));
  Item(mnu::DisplayTypeTelemetry)->setShortcut(QKeySequence(QStringLiteral("Shift+Alt+T")));
}

// Moves existing actions into the layout of kMenuPlaces and creates none. Each listed item is
// taken out of its menu and appended to the target, so the final order is the table's, and a
// second run gives the same result. Items the table does not name stay where they are, ahead of
// those appended to the same menu.
void TfrmCarTracker::ArrangeMenu() {
  // Moving items makes no menu: the submenus are looked up once.
  const QList<QMenu*> submenus = popup_->findChildren<QMenu*>();
  // The rows do not depend on one another's order: moving an opener takes its submenu along, since
  // the action keeps its QMenu wherever it is shown.
  for (const MenuPlace& place : kMenuPlaces) {
    QMenu* menu = popup_;
    // An empty name, as in the first row, leaves the popup itself as the target.
    if (*place.menu) {
      QAction* opener = Item(QString::fromLatin1(place.menu));
      // Without an opener, or with one that opens no submenu, the whole row is passed over and its
      // items stay in the menu they were made in.
      if (!opener || !opener->menu()) continue;
      menu = opener->menu();
    }
    for (const char* name : place.items) {
      QAction* item = Item(QString::fromLatin1(name));
      if (!item) continue;
      // A QAction can stand in several menus at once and addAction does not take it out of the
      // others, so it is removed everywhere first or it would show twice. Removing an action that
      // a menu does not hold does nothing, and removal does not delete the action.
      for (QMenu* other : submenus) other->removeAction(item);
      // Needed besides the loop because findChildren returns the popup's descendants, not the
      // popup itself. This is where most moves start: mnuSpacing, for example, is made in the
      // popup, leaves it here and is then appended to Set Cars.
      popup_->removeAction(item);
      menu->addAction(item);
    }
  }
  for (const auto& [name, hint] : kItemHints)
    if (QAction* item = Item(QString::fromLatin1(name))) {
      item->setToolTip(QString::fromLatin1(hint));
      // The tooltip appears over the menu entry, while the status tip goes to a status bar when
      // the entry is highlighted.
      item->setStatusTip(QString::fromLatin1(hint));
    }
  // QMenu does not show its actions' tooltips unless told to. Once it does, an item without a hint
  // shows its caption, which is QAction's default tooltip.
  popup_->setToolTipsVisible(true);
  // The setting belongs to a single menu and is not inherited, so each submenu has to be switched
  // on too.
  for (QMenu* menu : popup_->findChildren<QMenu*>()) menu->setToolTipsVisible(true);
  // The colour list of before is empty now.
  if (QAction* colours = Item(QStringLiteral("mnuColors"))) {
    // Taking the action out of the popup leaves it alive and still found by name, so it is hidden
    // as well.
    popup_->removeAction(colours);
    colours->setVisible(false);
  }
}

// Connects the option table to the items in the popup, then sets the marks from the options. It
// runs after AddOptionItems, and before SyncChecks or ShowChecks can do anything useful, since
// both find their items through binder_.
void TfrmCarTracker::BindOptions() {
  // The marks take the fresh map's options: bound, then shown.
  const TrackMapOptions fresh = state_.Options;
  // Bind is handed state_.Options itself, so the copy taken above is what keeps the defaults,
  // whatever the binding leaves in the options.
  unbound_ = binder_.Bind(state_.Options, kOptionTable, popup_);
  // An unbound name is logged and not treated as fatal; the row is skipped later and its option
  // keeps its value. With mnuVsP1 and mnuShowSpeed unbound, the line is the map's name followed by
  // ": no check item for mnuVsP1, mnuShowSpeed".
  if (!unbound_.isEmpty())
    CurrentSettings().DebugLogFile.WriteLine(state_.Name + QStringLiteral(": no check item for ") +
                                             unbound_.join(QStringLiteral(", ")));
  // Has to come before ShowChecks, which takes the marks from state_.Options.
  state_.Options = fresh;
  ShowChecks();
}

// Copies marks to options, the opposite direction of ShowChecks. All rows are read, not just the
// clicked one, because a click in a radio group changes a neighbour's mark too. A row without a
// bound item leaves its option as it was.
void TfrmCarTracker::SyncChecks() {
  // A click or a load reads every mark again, so an option set without its mark (Hide All Cars by
  // the main window, a comparison that found no cars) lasts until then, as it always has.
  for (const CheckItemBinding<TrackMapOptions>& row : kOptionTable)
    if (const QAction* item = binder_.Item(row.Member)) state_.Options.*row.Member = item->isChecked();
  // The geometry holds its own copies of these three flags. Code that changes one of them in
  // state_.Options directly leaves the geometry with the old value until the next pass through
  // here, when the mark decides for both.
  state_.Geometry.AutoResize = state_.Options.Autoresize;
  state_.Geometry.CircleTrack = state_.Options.CircleTrack;
  state_.Geometry.CounterClockwise = state_.Options.CounterClockwise;
}

// Copies options to marks, then reads the marks back. Call it after setting options in code, as
// BindOptions does; otherwise the next SyncChecks would overwrite them with the old marks.
void TfrmCarTracker::ShowChecks() {
  // setChecked emits toggled for a mark that changes, and the flag lets code run by that signal
  // tell this loop from a user's click. It is cleared afterwards, not restored, so a caller that
  // had raised it itself must raise it again.
  loading_ = true;
  // From a copy: a mark set in a radio group unchecks its neighbour before the neighbour's row.
  const TrackMapOptions shown = state_.Options;
  // Say Gear is wanted while Speed is marked. The Speed row comes first and clears its mark; if
  // the options were read from the marks at that moment, Gear would be lost before its own row,
  // but the copy still has it set.
  for (const CheckItemBinding<TrackMapOptions>& row : kOptionTable)
    if (QAction* item = binder_.Item(row.Member)) item->setChecked(shown.*row.Member);
  loading_ = false;
  // Brings the options into line with what the radio groups allowed, and updates the geometry. If
  // TelemetryCar and TelemetryGear were both set, the Gear row would uncheck Car, and this call
  // would then clear TelemetryCar.
  SyncChecks();
}
