/*
 * Holds the chart's context menu as a flat list of items and keeps the check marks in step with
 * the boolean fields of options_. The constructor copies the table into items_, indexes the names,
 * and ties items to options through members_, a list parallel to items_. From then on, SetChecked
 * and LoadStates change a check through Mark, which writes the item and its option together. Set
 * reaches the same path from the option's side. The tree shape exists only in the parent names,
 * and radio groups are resolved in SetChecked. States travel to and from an ini section under the
 * item names.
 */
#include "graphs/chart/ChartMenu.h"

#include "platform/IniFile.h"

namespace chart {

namespace {

// One line of the fixed table below. The constructor copies the values in this order, so the
// fields and the table's columns must stay aligned.
struct Row {
  // Key for lookups, for option binding and for saved states. Separators leave it empty and so
  // cannot be found by name.
  const char* name;
  const char* caption;
  // Name of the submenu that holds the item, empty at the top level. It is matched as text, so
  // renaming a submenu means changing its children too.
  const char* parent;
  MenuKind kind;
  // 0 means no radio group. Items exclude each other only when both the group and the parent
  // agree.
  int group;
  bool autoCheck;
  // State at start, which also becomes the first value of the bound option.
  bool checked;
  bool visible;
  bool enabled;
  const char* shortcut;
};

// Short names that keep the table's kind column narrow enough to read.
constexpr MenuKind I = MenuKind::Item;
constexpr MenuKind S = MenuKind::Submenu;
constexpr MenuKind L = MenuKind::Separator;

// name, caption, parent, kind, radio group, auto-check, checked, visible, enabled, shortcut
const Row kRows[] = {
    {"mnuType", "Type", "", S, 0, false, false, true, true, ""},
    {"mnuAverageLaptimes", "Average Laptimes", "mnuType", I, group::Type, false, false, true, true, ""},
    {"mnuGapAnalysis", "Gap Analysis", "mnuType", I, group::Type, false, false, true, true, ""},
    {"mnuGapOnTrackAnalysis", "Gap On Track Analysis", "mnuType", I, group::Type, false, false, true, true, ""},
    {"mnuGapToLeaderAnalysis", "Gap (on track) To Leader Analysis", "mnuType", I, group::Type, true, false, true, true,
     ""},
    {"mnuGapToClassLeaderAnalysis", "Gap (on track) To Class Leader Analysis", "mnuType", I, group::Type, true, false,
     true, true, ""},
    {"mnuLapTimeAnalysis", "Laptime Analysis", "mnuType", I, group::Type, false, true, true, true, ""},
    {"mnuLapDiffAnalysis", "Lap Analysis (Accumulative)", "mnuType", I, group::Type, false, false, true, true, ""},
    {"mnuLapAnalysis", "Lap Analysis (Section)", "mnuType", I, group::Type, false, false, true, true, ""},
    {"mnuSectionAnalysis", "Section Analysis", "mnuType", I, group::Type, false, false, true, true, ""},
    {"mnuTowAnalysis", "Tow Analysis", "mnuType", I, group::Type, false, false, false, false, ""},
    {"mnuPassesPerSection", "Passes Per Section \u00df", "mnuType", I, group::Type, false, false, false, false, ""},
    {"mnuPassesPerLap", "Passes Per Lap \u00df", "mnuType", I, group::Type, false, false, false, false, ""},
    {"mnuP2PUsed", "P2P Used \u00df", "mnuType", I, group::Type, true, false, false, false, ""},
    {"mnuP2PUsedPerSection", "P2P Used Per Section \u00df", "mnuType", I, group::Type, false, false, false, false, ""},
    {"mnuP2PRemaining", "P2P Remaining \u00df", "mnuType", I, group::Type, true, false, false, false, ""},
    {"mnuTelemetry", "Telemetry", "mnuType", I, group::Type, true, false, false, false, ""},
    {"mnuWeather", "Weather", "mnuType", I, group::Type, false, false, false, false, ""},
    {"mnuSelectSection", "Select Section", "", S, 0, false, false, false, false, ""},
    {"mnuSelectLap", "Select Lap", "", S, 0, false, false, true, true, ""},
    {"mnuCompareBestLap", "Best Lap", "mnuSelectLap", I, group::CompareLap, false, true, true, true, ""},
    {"mnuCompareOptimalLap", "Optimal Lap", "mnuSelectLap", I, group::CompareLap, false, false, true, false, ""},
    {"mnuCompareRollingLap", "Rolling Lap", "mnuSelectLap", I, group::CompareLap, false, false, true, false, ""},
    {"mnuCompareCurrentLap", "Current Lap", "mnuSelectLap", I, group::CompareLap, false, false, true, true, ""},
    {"mnuCompareSpecificLap", "Specific Lap", "mnuSelectLap", I, group::CompareLap, false, false, true, true, ""},
    {"mnuSelectBaseLap", "Select Base Lap", "", S, 0, false, false, true, true, ""},
    {"mnuBaseLapBestLap", "P1 Best Lap", "mnuSelectBaseLap", I, group::BaseLap, false, false, true, true, ""},
    {"mnuBaseLapOptimalLap", "P1 Optimal Lap", "mnuSelectBaseLap", I, group::BaseLap, false, false, true, false, ""},
    {"mnuBaseLapRollingLap", "P1 Rolling Lap", "mnuSelectBaseLap", I, group::BaseLap, false, false, true, false, ""},
    {"mnuBaseLapTeamBestLap", "Team Best Lap", "mnuSelectBaseLap", I, group::BaseLap, false, false, true, true, ""},
    {"mnuBaseLapTeamOptimalLap", "Team Optimal Lap", "mnuSelectBaseLap", I, group::BaseLap, false, false, true, false,
     ""},
    {"mnuBaseLapTeamRollingLap", "Team Rolling Lap", "mnuSelectBaseLap", I, group::BaseLap, false, false, true, false,
     ""},
    {"mnuBaseLapSpecificLap", "Specific Car+Lap", "mnuSelectBaseLap", I, group::BaseLap, false, false, true, true, ""},
    {"mnuBaseLapZero", "Zero", "mnuSelectBaseLap", I, group::BaseLap, false, true, true, true, ""},
    {"", "-", "mnuSelectBaseLap", L, 0, false, false, true, true, ""},
    {"mnuBaseLapColor", "Color", "mnuSelectBaseLap", I, 0, false, false, true, true, ""},
    {"", "-", "", L, 0, false, false, true, true, ""},
    {"mnuVsLap", "vs Lap", "", I, group::XAxis, false, true, true, true, ""},
    {"mnuvsTimeOfDay", "vs Time Of Day", "", I, group::XAxis, true, false, true, true, ""},
    {"mnuvsElapsedTime", "vs ElapsedTime", "", I, group::XAxis, true, false, true, true, ""},
    {"mnuvsLSP", "vs LSP", "", I, group::XAxis, true, false, true, true, ""},
    {"mnuvsLapDistance", "vs LapDistance", "", I, group::XAxis, true, false, true, true, ""},
    {"", "-", "", L, 0, false, false, true, true, ""},
    {"mnuGraphAsSpeed", "Graph Speed", "", I, 0, false, false, true, true, ""},
    {"mnuExcludeTow", "Exclude Tow", "", I, 0, false, false, true, true, ""},
    {"mnuSortByLapTimes", "Sort By Times", "", I, 0, false, false, true, true, ""},
    {"mnuMaxLaps", "Max Laps", "", I, 0, false, false, true, true, ""},
    {"mnuCautionOffset", "Caution Offset", "", I, 0, false, false, false, true, ""},
    {"mnuLockScale", "Lock Scale", "", I, 0, true, false, true, true, ""},
    {"mnuTimeRange", "Time Range", "", I, 0, false, false, true, true, ""},
    {"mnuByDriver", "By Driver", "", I, 0, true, false, true, true, ""},
    {"", "-", "", L, 0, false, false, true, true, ""},
    {"mnuvsLapLeader", "vs Lap Leader", "", I, group::GapReference, false, true, false, true, ""},
    {"mnuvsCurrentLeader", "vs Current Leader", "", I, group::GapReference, false, false, false, true, ""},
    {"mnuvsSpecificCar", "vs Specific Car", "", I, group::GapReference, false, false, false, true, ""},
    {"mnuvsAverageLap", "vs Average Lap", "", I, group::GapReference, false, false, false, true, ""},
    {"", "-", "", L, 0, false, false, true, true, ""},
    {"mnuSynchronizeCarList", "Synchronize Car List", "", I, group::CarSelection, false, true, true, true, ""},
    {"mnuCustomCarList", "Custom Car List", "", I, group::CarSelection, false, false, true, true, ""},
    {"mnuSelectAllCars", "All Cars", "", I, group::CarSelection, false, false, true, true, ""},
    {"mnuCarsOnTrack", "Cars On Track", "", I, group::CarSelection, false, false, true, true, ""},
    {"mnuMyClass", "My Class", "", I, group::CarSelection, false, false, true, true, ""},
    {"mnuClearAllCars", "Clear All Cars", "", I, 0, false, false, true, true, ""},
    {"", "-", "", L, 0, false, false, true, true, ""},
    {"mnuAddVirtualCar", "Add Virtual Car", "", I, 0, false, false, true, true, ""},
    {"mnuLapBehindLeader", "Lap behind leader", "", I, 0, false, false, true, true, ""},
    {"mnuExtrapolateLaps", "Extrapolate Laps", "", I, 0, true, false, true, true, ""},
    {"mnuTelemetryChannels", "Telemetry Channels", "", S, 0, false, false, false, true, ""},
    {"mnuTelemSpeed", "Speed", "mnuTelemetryChannels", I, 0, true, false, false, true, ""},
    {"mnuTelemRPM", "RPM", "mnuTelemetryChannels", I, 0, true, false, false, true, ""},
    {"mnuTelemSteering", "Steering", "mnuTelemetryChannels", I, 0, true, false, false, true, ""},
    {"mnuTelemThrottle", "Throttle", "mnuTelemetryChannels", I, 0, true, false, false, true, ""},
    {"mnuTelemBrake", "Brake", "mnuTelemetryChannels", I, 0, true, false, false, true, ""},
    {"mnuTelemGear", "Gear", "mnuTelemetryChannels", I, 0, true, false, false, true, ""},
    {"mnuTelemFuelCount", "Fuel Count", "mnuTelemetryChannels", I, 0, true, false, false, true, ""},
    {"mnuTelemTireTemperatures", "Tire Temperatures", "mnuTelemetryChannels", S, 0, false, false, false, true, ""},
    {"mnuTelemFLT", "FLT", "mnuTelemTireTemperatures", I, 0, true, false, true, true, ""},
    {"mnuTelemFRT", "FRT", "mnuTelemTireTemperatures", I, 0, true, false, true, true, ""},
    {"mnuTelemRLT", "RLT", "mnuTelemTireTemperatures", I, 0, true, false, true, true, ""},
    {"mnuTelemRRT", "RRT", "mnuTelemTireTemperatures", I, 0, true, false, true, true, ""},
    {"mnuTelemTirePressures", "Tire Pressures", "mnuTelemetryChannels", S, 0, false, false, false, true, ""},
    {"mnuTelemFLP", "FLP", "mnuTelemTirePressures", I, 0, true, false, true, true, ""},
    {"mnuTelemFRP", "FRP", "mnuTelemTirePressures", I, 0, true, false, true, true, ""},
    {"mnuTelemRLP", "RLP", "mnuTelemTirePressures", I, 0, true, false, true, true, ""},
    {"mnuTelemRRP", "RRP", "mnuTelemTirePressures", I, 0, true, false, true, true, ""},
    {"mnuWeatherChannels", "Weather Channels", "", S, 0, false, false, false, true, ""},
    {"mnuAmbientTemp", "Ambient Temp", "mnuWeatherChannels", I, 0, true, false, false, false, ""},
    {"mnuTrackTemp", "Track Temp", "mnuWeatherChannels", I, 0, true, false, false, false, ""},
    {"mnuPressure", "Barometric Pressure", "mnuWeatherChannels", I, 0, true, false, false, false, ""},
    {"mnuHumidity", "Humidity", "mnuWeatherChannels", I, 0, true, false, false, false, ""},
    {"mnuWindSpeed", "Wind Speed", "mnuWeatherChannels", I, 0, true, false, false, false, ""},
    {"mnuWindDirection", "Wind Direction", "mnuWeatherChannels", I, 0, true, false, false, false, ""},
    {"mnuLeaderOnTop", "Leader On Top", "", I, 0, false, false, true, true, ""},
    {"mnuYellowLaps", "Yellow Laps", "", I, 0, false, false, true, true, ""},
    {"mnuPitStops", "Pit Stops", "", I, 0, false, false, true, true, ""},
    {"mnuLapStatus", "Lap Status", "", I, 0, false, false, true, true, ""},
    {"mnuChartDriverName", "Driver Name", "", I, 0, false, false, true, true, ""},
    {"mnuChartMake", "Make", "", I, 0, true, false, true, true, ""},
    {"mnuTireType", "Tire Type", "", I, 0, false, false, false, false, ""},
    {"mnuIncludeOutOfRange", "Include Out Of Range", "", I, 0, true, false, true, true, ""},
    {"mnuGapAtEachLine", "Gap At Each Line", "", I, 0, true, false, true, true, ""},
    {"mnuP2PLaps", "P2P Laps", "", I, 0, true, false, false, false, ""},
    {"mnuP2PSection", "P2P Section", "", I, 0, true, false, false, false, ""},
    {"mnuPause", "Pause", "", I, 0, true, false, true, true, "Esc"},
    {"", "-", "", L, 0, false, false, true, true, ""},
    {"mnuLineWidth", "Line Width", "", I, 0, false, false, true, true, ""},
    {"mnuPointSize", "Point Size", "", I, 0, false, false, true, true, ""},
    {"mnuChartEditor", "Chart Editor", "", I, 0, false, false, true, true, ""},
    {"mnuPrint", "Print", "", I, 0, false, false, true, true, ""},
    {"mnuCopyData", "Copy Data to Clipboard", "", I, 0, false, false, true, true, "Ctrl+C"},
    {"mnuCopyImage", "Copy Image To Clipboard", "", I, 0, false, false, true, true, "Ctrl+Shift+C"},
    {"mnuSaveCSV", "Save CSV", "", I, 0, false, false, true, true, ""},
    {"mnuStayOnTop", "Stay On Top", "", I, 0, true, false, true, true, ""},
    {"mnuHideBorders", "Hide Borders", "", I, 0, true, false, true, true, ""},
    {"mnuDarkMode", "Dark Mode", "", I, 0, true, false, true, true, ""},
    {"mnuTest", "test", "", I, 0, false, false, false, true, ""},
    {"mnuSetMinMax", "Set Min/Max", "", I, 0, false, false, true, true, ""},
    {"mnuSaveSettings", "Save Settings", "", I, 0, false, false, true, true, ""},
    {"mnuLoadSettings", "Load Settings", "", I, 0, false, false, true, true, ""},
    {"mnuUseCarNumberImages", "Use CarNumber images", "", I, 0, true, false, true, true, ""},
    {"mnuTODFilter", "TOD Filter", "", I, 0, true, false, false, true, ""},
};

}  // namespace

// The table is loaded first, then the index, then the bindings, since each stage looks up what the
// one before stored.
ChartMenu::ChartMenu() {
  // The spare 16 places let some items be added later without moving the list, which would
  // invalidate pointers and references into it.
  items_.reserve(std::size(kRows) + 16);
  for (const Row& r : kRows)
    items_.push_back(ChartMenuItem{QString::fromUtf8(r.name), QString::fromUtf8(r.caption), QString::fromUtf8(r.parent),
                                   r.kind, r.group, r.autoCheck, r.checked, r.visible, r.enabled,
                                   QString::fromUtf8(r.shortcut)});
  // The index stores positions instead of pointers, so it stays right when the list grows and
  // moves.
  for (size_t i = 0; i < items_.size(); ++i)
    if (!items_[i].Name.isEmpty()) index_.insert(items_[i].Name, i);
  // One entry per item, null for an item without an option. The two lists must keep the same
  // length and order, because Mark finds the option by the item's position.
  members_.assign(items_.size(), nullptr);
  for (const GraphOptionItem& row : GraphOptionItems()) {
    const auto it = index_.constFind(QLatin1String(row.Item));
    // An option whose item is absent, or names a submenu or separator, is noted in unbound_ and
    // keeps the value it had; Item and Set then find nothing for it.
    if (it == index_.constEnd() || items_[*it].Kind != MenuKind::Item) {
      unbound_ << QLatin1String(row.Item);
      continue;
    }
    members_[*it] = row.Member;
    // The table's check mark overrides the option's own initial value, so both sides agree from
    // the start: mnuVsLap begins checked, and an option bound to it begins true.
    options_.*row.Member = items_[*it].Checked;
  }
}

// Returns null for an unknown name, which the setters below take as "do nothing". The pointer
// holds only until the list grows.
ChartMenuItem* ChartMenu::FindItem(const QString& name) {
  const auto it = index_.constFind(name);
  return it == index_.constEnd() ? nullptr : &items_[*it];
}

// Reuses the lookup above. Casting const away changes nothing here, as FindItem only reads and the
// result is const again.
const ChartMenuItem* ChartMenu::Find(const QString& name) const { return const_cast<ChartMenu*>(this)->FindItem(name); }

// Searches from the start and returns the first item bound to the option. The member passed must
// not be null, as null is also the mark of items without an option and would match one of those.
const ChartMenuItem* ChartMenu::Item(GraphOption member) const {
  for (size_t i = 0; i < members_.size(); ++i)
    if (members_[i] == member) return &items_[i];
  return nullptr;
}

// Tells whether a checked option also has its item on show. Only the item's own flag counts: a
// hidden submenu around it is not considered. An option without an item gives false.
bool ChartMenu::VisibleAndChecked(GraphOption member) const {
  const ChartMenuItem* item = Item(member);
  return item && item->Visible && item->Checked;
}

// Goes by the item's name through SetChecked instead of writing the option directly, so that
// checking a radio item also clears its group.
void ChartMenu::Set(GraphOption member, bool checked) {
  if (const ChartMenuItem* item = Item(member)) SetChecked(item->Name, checked);
}

// The item must be an element of items_, not a copy: its position is found by subtracting the
// address of the first element. Siblings of a radio group are left alone here.
void ChartMenu::Mark(ChartMenuItem& item, bool checked) {
  item.Checked = checked;
  if (const GraphOption member = members_[static_cast<size_t>(&item - items_.data())]) options_.*member = checked;
}

// An empty parent gives the top level. Table order is kept and separators are included, so the
// result can be turned into a menu as it stands. The pointers go stale when Add makes the list
// grow.
std::vector<const ChartMenuItem*> ChartMenu::Children(const QString& parent) const {
  std::vector<const ChartMenuItem*> out;
  for (const ChartMenuItem& item : items_)
    if (item.Parent == parent) out.push_back(&item);
  return out;
}

// An unknown name counts as unchecked, so callers cannot tell a missing item from one that is off.
bool ChartMenu::Checked(const QString& name) const {
  const ChartMenuItem* item = Find(name);
  return item && item->Checked;
}

bool ChartMenu::Visible(const QString& name) const {
  const ChartMenuItem* item = Find(name);
  return item && item->Visible;
}

// The entry point for changing a check by name; items outside a radio group are simply marked.
void ChartMenu::SetChecked(const QString& name, bool checked) {
  ChartMenuItem* item = FindItem(name);
  if (!item) return;
  // Only checking clears the group: choosing mnuGapAnalysis unchecks mnuLapTimeAnalysis and turns
  // off the options bound to the cleared items. Unchecking an item picks no replacement, so a
  // group can end up with none checked.
  if (checked && item->RadioGroup != 0)
    for (ChartMenuItem& other : items_)
      if (&other != item && other.RadioGroup == item->RadioGroup && other.Parent == item->Parent) Mark(other, false);
  Mark(*item, checked);
}

// Hiding changes neither the check nor the option, so a hidden item can still be on;
// VisibleAndChecked is there for callers that care about both.
void ChartMenu::SetVisible(const QString& name, bool visible) {
  if (ChartMenuItem* item = FindItem(name)) item->Visible = visible;
}

// Like the visible flag, this leaves the check alone, and SetChecked does not look at it: a
// disabled item can still be checked from code.
void ChartMenu::SetEnabled(const QString& name, bool enabled) {
  if (ChartMenuItem* item = FindItem(name)) item->Enabled = enabled;
}

// Only the text shown changes; lookups and saved states go by the name.
void ChartMenu::SetCaption(const QString& name, const QString& caption) {
  if (ChartMenuItem* item = FindItem(name)) item->Caption = caption;
}

// The returned reference points into the list and is good only until a later call makes it grow.
// An added item joins an existing radio group when its group and parent match.
ChartMenuItem& ChartMenu::Add(const ChartMenuItem& item) {
  items_.push_back(item);
  // Keeps members_ as long as items_, which Mark relies on. Null means the new item drives no
  // option.
  members_.push_back(nullptr);
  // The first item with a name keeps it: a later duplicate is still listed by Children, but
  // lookups by name lead to the earlier one.
  if (!item.Name.isEmpty() && !index_.contains(item.Name)) index_.insert(item.Name, items_.size() - 1);
  return items_.back();
}

// Submenus and separators carry no state and are left out. The item name is the key in the file,
// so a renamed item loses its saved state unless LoadStates knows the earlier name.
void ChartMenu::SaveStates(IniFile& ini, const QString& section) const {
  for (const ChartMenuItem& item : items_)
    if (!item.Name.isEmpty() && item.Kind == MenuKind::Item) ini.WriteBool(section, item.Name, item.Checked);
}

// Restores checks only; captions, visibility and enabled flags are not read. Items that were added
// before the call take part as well.
void ChartMenu::LoadStates(const IniFile& ini, const QString& section) {
  // Items saved under an earlier name: a file written before the rename keeps its state.
  static const std::pair<const char*, const char*> kEarlierNames[] = {{"mnuPressure", "mnuBarometricPressure"}};
  for (ChartMenuItem& item : items_) {
    if (item.Name.isEmpty() || item.Kind != MenuKind::Item) continue;
    // Runs before the normal read and only when the file lacks the present name. The value found
    // under the earlier name then becomes the default for that read, and so survives it.
    for (const auto& [name, earlier] : kEarlierNames)
      if (item.Name == QLatin1String(name) && !ini.ValueExists(section, item.Name))
        Mark(item, ini.ReadBool(section, QLatin1String(earlier), item.Checked));
    // Mark is used instead of SetChecked so each item first takes its own flag without disturbing
    // its group. The pass below walks backwards and settles conflicts: if both mnuGapAnalysis and
    // mnuLapTimeAnalysis come out checked, mnuLapTimeAnalysis, later in the table, is met first
    // and clears the other.
    Mark(item, ini.ReadBool(section, item.Name, item.Checked));
  }
  // A file may check two items of a group; the last one read stays, as the menu itself would.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if (it->Checked && it->RadioGroup != 0) SetChecked(it->Name, true);
}

}  // namespace chart
