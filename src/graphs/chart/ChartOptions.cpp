/*
 * Turns clicks on the chart's menu into option flags, typed settings and a redraw. ClickItem
 * updates the mark of an auto-checked item, hands some names to a handler of their own and passes
 * the remaining plain items to toggleChartMenuItem. That method settles axis and analysis, shows
 * the items that fit, asks for values, adjusts the car list and ends in RefreshChart. The check
 * marks held by Menu are the shared state, so marks have to be settled before the steps that read
 * them. Values that need typing, such as AverageLapTime or VirtualCars, are kept in the
 * GraphAnalysis object itself.
 */
#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "graphs/chart/GraphAnalysis.h"
#include "model/Session.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"

namespace chart {

namespace {

// The x-axis choices, hidden as a group before an analysis shows the ones it supports. An axis
// item that is offered but missing here would stay visible after a switch to another analysis.
const char* const kXAxisItems[] = {"mnuVsLap", "mnuvsTimeOfDay", "mnuvsElapsedTime", "mnuvsLSP", "mnuvsLapDistance"};

// The options an analysis may offer; each analysis shows its own and hides the rest.
const char* const kAnalysisOptions[] = {
    "mnuGraphAsSpeed",  "mnuExcludeTow",    "mnuSortByLapTimes", "mnuMaxLaps",         "mnuByDriver",
    "mnuYellowLaps",    "mnuPitStops",      "mnuLapStatus",      "mnuvsLapLeader",     "mnuvsCurrentLeader",
    "mnuvsSpecificCar", "mnuvsAverageLap",  "mnuAddVirtualCar",  "mnuLapBehindLeader", "mnuExtrapolateLaps",
    "mnuLeaderOnTop",   "mnuGapAtEachLine", "mnuCautionOffset",  "mnuSelectLap",       "mnuSelectBaseLap",
    "mnuSelectSection",
};

// One row of the analysis table. The field analysis is a pointer to the flag that selects the row,
// and both lists hold menu names to show. A name listed under options has to be in
// kAnalysisOptions as well, or nothing hides it when another analysis takes over.
struct Offer {
  GraphOption analysis;
  const char* caption;  // null: unchanged
  std::vector<const char*> xAxis;
  std::vector<const char*> options;
};

// Row order matters: toggleChartMenuItem applies the first row whose flag is set, so an earlier
// row wins if two flags are on. The table is built on the first call and shared from then on.
const std::vector<Offer>& Offers() {
  static const std::vector<Offer> offers = {
      {&GraphOptions::AverageLaptimes,
       "Average Laptimes Chart",
       {"mnuVsLap", "mnuvsLapDistance"},
       {"mnuGraphAsSpeed", "mnuExcludeTow", "mnuSortByLapTimes", "mnuMaxLaps"}},
      {&GraphOptions::GapAnalysis,
       "Gap Analysis",
       {"mnuVsLap", "mnuvsTimeOfDay", "mnuvsElapsedTime"},
       {"mnuMaxLaps", "mnuvsLapLeader", "mnuvsCurrentLeader", "mnuvsSpecificCar", "mnuvsAverageLap", "mnuAddVirtualCar",
        "mnuLapBehindLeader", "mnuExtrapolateLaps", "mnuLeaderOnTop", "mnuYellowLaps", "mnuPitStops", "mnuLapStatus"}},
      {&GraphOptions::GapOnTrackAnalysis,
       "Gap On Track Analysis",
       {"mnuVsLap", "mnuvsTimeOfDay", "mnuvsElapsedTime"},
       {"mnuYellowLaps", "mnuPitStops", "mnuLapStatus", "mnuGapAtEachLine"}},
      {&GraphOptions::GapToLeaderAnalysis,
       "Gap On Track Analysis",
       {"mnuVsLap", "mnuvsTimeOfDay", "mnuvsElapsedTime"},
       {"mnuYellowLaps", "mnuPitStops", "mnuLapStatus"}},
      {&GraphOptions::LapTimeAnalysis,
       "Laptime Chart",
       {"mnuVsLap", "mnuvsTimeOfDay", "mnuvsElapsedTime", "mnuvsLSP", "mnuvsLapDistance"},
       {"mnuGraphAsSpeed", "mnuExcludeTow", "mnuSortByLapTimes", "mnuMaxLaps", "mnuByDriver", "mnuYellowLaps",
        "mnuPitStops", "mnuLapStatus"}},
      {&GraphOptions::LapDiffAnalysis,
       "Lap Analysis",
       {"mnuvsLapDistance"},
       {"mnuGraphAsSpeed", "mnuSelectLap", "mnuSelectBaseLap"}},
      {&GraphOptions::LapAnalysis,
       "Lap Analysis",
       {"mnuvsLapDistance"},
       {"mnuGraphAsSpeed", "mnuSelectLap", "mnuSelectBaseLap"}},
      {&GraphOptions::SectionAnalysis,
       "Section Time Chart",
       {"mnuVsLap", "mnuvsLapDistance"},
       {"mnuGraphAsSpeed", "mnuExcludeTow", "mnuSortByLapTimes", "mnuMaxLaps", "mnuByDriver", "mnuSelectSection",
        "mnuLapStatus"}},
      {&GraphOptions::TowAnalysis, "Tow Analysis", {"mnuVsLap"}, {"mnuSelectSection", "mnuGraphAsSpeed", "mnuMaxLaps"}},
      {&GraphOptions::PassesPerSection, nullptr, {"mnuVsLap"}, {"mnuSelectSection"}},
      {&GraphOptions::P2PUsedPerSection, nullptr, {"mnuVsLap"}, {"mnuSelectSection"}},
      {&GraphOptions::PassesPerLap, nullptr, {"mnuVsLap"}, {}},
      {&GraphOptions::P2PUsed, nullptr, {"mnuVsLap"}, {}},
      {&GraphOptions::P2PRemaining, nullptr, {"mnuVsLap"}, {}},
  };
  return offers;
}

// These are the four analyses whose rows in Offers show mnuSelectSection. A new analysis that
// works by section has to be added in both places, because ppmChartPopup hides that submenu
// whenever this returns false.
bool IsSectionAnalysis(const GraphOptions& o) {
  return o.SectionAnalysis || o.TowAnalysis || o.P2PUsedPerSection || o.PassesPerSection;
}

}  // namespace

// The mark is changed first and the handler chosen afterwards, so a handler already sees the new
// state. A name the menu does not know has no effect.
void GraphAnalysis::ClickItem(const QString& name) {
  const ChartMenuItem* item = Menu.Find(name);
  if (!item) return;
  // A radio item is set to checked whatever its state, so a click on the current choice cannot
  // leave the group empty; other auto-checked items flip. An item without AutoCheck gets its mark
  // in toggleChartMenuItem instead.
  if (item->AutoCheck) Menu.SetChecked(name, item->RadioGroup != 0 ? true : !item->Checked);
  if (name == QLatin1String("mnuSynchronizeCarList")) return SynchronizeCarList(name);
  if (name == QLatin1String("mnuCustomCarList")) return EditCarList(name);
  if (name == QLatin1String("mnuTimeRange")) return mnuTimeRangeClick(name);
  if (name == QLatin1String("mnuExtrapolateLaps")) return SetExtrapolateLaps(name);
  if (name == QLatin1String("mnuAddVirtualCar")) return AddVirtualCar(name);
  if (name == QLatin1String("mnuLineWidth")) return setLineWidth(name);
  if (name == QLatin1String("mnuPointSize")) return setPointSize(name);
  if (name == QLatin1String("mnuSetMinMax")) return SetMinMax(name);
  // Takes the new state from the option, so this has to stay below the line that changes the mark.
  if (name == QLatin1String("mnuDarkMode")) return SetDarkMode(Menu.Options().DarkMode);
  // Items that only carry their check mark.
  static const QStringList kMarkOnly = {QStringLiteral("mnuGapToClassLeaderAnalysis"),
                                        QStringLiteral("mnuLockScale"),
                                        QStringLiteral("mnuGapAtEachLine"),
                                        QStringLiteral("mnuPause"),
                                        QStringLiteral("mnuUseCarNumberImages"),
                                        QStringLiteral("mnuTODFilter"),
                                        QStringLiteral("mnuStayOnTop"),
                                        QStringLiteral("mnuHideBorders")};
  // The channel items only carry their mark, the tyre channels one submenu further down too.
  static const QStringList kChannelMenus = {
      QStringLiteral("mnuWeatherChannels"), QStringLiteral("mnuTelemetryChannels"),
      QStringLiteral("mnuTelemTireTemperatures"), QStringLiteral("mnuTelemTirePressures")};
  // Leaving here means that the click causes no redraw from this method; the new mark is its whole
  // effect.
  if (kMarkOnly.contains(name) || kChannelMenus.contains(item->Parent)) return;
  if (item->Kind == MenuKind::Item) toggleChartMenuItem(name);
}

// Runs one full pass from menu state to redraw. Marks come first, then the axis defaults, the
// visible items, the prompts and the car list, and RefreshChart follows once all of that is
// settled. Sender selects the prompts and a few special cases; if the menu does not know the name,
// marking is skipped and the rest still runs.
void GraphAnalysis::toggleChartMenuItem(const QString& Sender) {
  ChartMenu& m = Menu;
  const GraphOptions& o = m.Options();
  auto show = [&](const char* name, bool visible) { m.SetVisible(QLatin1String(name), visible); };
  Hint.clear();
  ShowHint = false;
  for (const char* name : {"mnuP2PUsedPerSection", "mnuP2PUsed", "mnuP2PRemaining"}) show(name, false);
  // Unchecked as well as hidden and disabled, so that a mark left from earlier cannot act while
  // its item is out of reach.
  for (const GraphOption option : {&GraphOptions::P2PLaps, &GraphOptions::P2PSection}) {
    const QString name = m.Item(option)->Name;
    m.SetVisible(name, false);
    m.SetEnabled(name, false);
    m.Set(option, false);
  }
  const ChartMenuItem* item = m.Find(Sender);
  if (item) {
    // Another radio choice can change what the axes measure, so both return to automatic scaling
    // unless the user has locked the scale.
    if (item->RadioGroup != 0) {
      m.SetChecked(Sender, true);
      if (!LockScale()) {
        Chart.Left.SetAutomatic();
        Chart.Bottom.SetAutomatic();
      }
    } else if (!item->AutoCheck) {
      // Auto-checked items were already flipped in ClickItem; a second flip here would undo the
      // click.
      m.SetChecked(Sender, !item->Checked);
    }
  }
  // Gap analysis needs a race, so in other runs lap times take its place. The loop over Offers
  // skips the gap row under the same condition, which lets the lap time row match even if both
  // flags are set.
  if (o.GapAnalysis && !RunsInRace()) m.Set(&GraphOptions::LapTimeAnalysis, true);
  // The hidden telemetry analysis is unchecked on every run; a run that found it checked (from a
  // settings file) still takes its axis rule and its prompts.
  const bool telemetry = o.Telemetry;
  m.Set(&GraphOptions::Telemetry, false);
  // Some x axis has to be chosen, and laps are the fallback. The telemetry rule comes after this
  // because it replaces a lap axis with lap distance.
  if (!(o.VsLap || o.VsTimeOfDay || o.VsElapsedTime || o.VsLSP || o.VsLapDistance)) m.Set(&GraphOptions::VsLap, true);
  if (telemetry && o.VsLap) m.Set(&GraphOptions::VsLapDistance, true);
  // Options and caption of the chosen analysis.
  if (o.Weather) {
    // Weather is drawn against the time of day, whatever axis was chosen before.
    m.Set(&GraphOptions::VsTimeOfDay, true);
    Chart.Title = QStringLiteral("Weather");
    Chart.SubTitle.clear();
    Chart.Left.Title.clear();
    Chart.Bottom.Title.clear();
    // Weather has no row in Offers, so the items about laps and cars are hidden by name here.
    for (const char* name : {"mnuYellowLaps", "mnuPitStops", "mnuLapStatus", "mnuGapAtEachLine", "mnuAddVirtualCar",
                             "mnuLapBehindLeader", "mnuGraphAsSpeed", "mnuExcludeTow", "mnuSortByLapTimes",
                             "mnuMaxLaps", "mnuLeaderOnTop", "mnuChartDriverName", "mnuChartMake", "mnuClearAllCars",
                             "mnuSelectAllCars", "mnuSynchronizeCarList", "mnuSelectBaseLap", "mnuSelectLap"})
      show(name, false);
  } else {
    // If no row matches, caption and visible items stay as they were.
    for (const Offer& offer : Offers()) {
      if (!(o.*offer.analysis)) continue;
      if (offer.analysis == &GraphOptions::GapAnalysis && !RunsInRace()) continue;
      if (offer.caption) Caption = QLatin1String(offer.caption);
      // Read before the hide pass, which clears it: the average chart keeps this item as it found
      // it instead of listing it in its row.
      const bool byDriverVisible = m.Visible(QStringLiteral("mnuByDriver"));
      // Hiding has to come before showing. In the opposite order this pass would take away what
      // the row has just offered.
      for (const char* name : kAnalysisOptions) show(name, false);
      for (const char* name : kXAxisItems) show(name, false);
      for (const char* name : offer.xAxis) show(name, true);
      for (const char* name : offer.options) show(name, true);
      const GraphOption analysis = offer.analysis;
      if (analysis == &GraphOptions::AverageLaptimes) show("mnuByDriver", byDriverVisible);
      // Not part of the gap row because it depends on a second option: it appears only while gaps
      // are measured against an average lap.
      if (analysis == &GraphOptions::GapAnalysis) show("mnuCautionOffset", o.VsAverageLap);
      // Sorted laps no longer follow the clock, so the two time axes and the lap status are
      // withdrawn again after the row has shown them.
      if (analysis == &GraphOptions::LapTimeAnalysis && Sorted()) {
        show("mnuvsTimeOfDay", false);
        show("mnuvsElapsedTime", false);
        show("mnuLapStatus", false);
      }
      // Lap distance is the single axis these two analyses offer, so it is set outright.
      if (analysis == &GraphOptions::LapDiffAnalysis || analysis == &GraphOptions::LapAnalysis)
        m.Set(&GraphOptions::VsLapDistance, true);
      if (analysis == &GraphOptions::TowAnalysis) show("mnuLineWidth", false);
      break;
    }
  }
  // Prompts of the clicked item.
  const QChar dot = DecimalSeparator();
  // The stored count stays between 1 and kMaxTelemLaps. An answer of 0 gives 1, and text that is
  // no integer also gives 1 and does not keep the former count.
  if (Sender == QLatin1String("mnuvsLapDistance") && telemetry) {
    if (TelemLaps < 1) TelemLaps = 1;
    int32_t laps = 0;
    TelemLaps = TryTextToInt(AskText(QStringLiteral("Telemetry Laps to display"),
                                     QStringLiteral("Number of Laps to display"), QString::number(TelemLaps))
                                 .trimmed(),
                             laps)
                    ? std::clamp(laps, 1, kMaxTelemLaps)
                    : 1;
  }
  if (Sender == QLatin1String("mnuvsTimeOfDay") && telemetry) {
    // DisplayDuration is in milliseconds while the prompt works in seconds: the default of 300000
    // is offered as 300 seconds, and an answer of 90 seconds is stored as 90000. Zero, a negative
    // value or 1e9 seconds and more brings the default back.
    if (DisplayDuration < 1) DisplayDuration = 300000;
    const double seconds =
        TimeTextToSeconds(AskText(QStringLiteral("Telemetry Time to display"), QStringLiteral("Seconds to display"),
                                  SecondsToTimeText(true, 0, DisplayDuration / 1000.0)));
    DisplayDuration = seconds > 0 && seconds < 1e9 ? seconds * 1000.0 : 300000;
  }
  if (Sender == QLatin1String("mnuvsAverageLap") && o.VsAverageLap) {
    if (AverageLapTime < 0) AverageLapTime = 0;
    // AverageLapTime is in milliseconds and the prompt in seconds divided by the session's time
    // scale. At scale 1 a stored 95500 is shown as 95.5; at scale 10 it is shown as 9.55, and
    // typing 9.55 gives 9.55 * 1000 * 10 = 95500 again.
    const double scale = TimeScaleOf(BoundSession().LiveSessionInfo);
    const QString shown =
        FormatFixed(AverageLapTime / 1000.0 / scale, std::clamp(BoundSession().LiveSessionInfo.TimeDigits, 0, 9), dot);
    double seconds = 0;
    // The product is limited to plus or minus 2e9 before rounding, which keeps it within 32 bits
    // however large the typed number is.
    if (TryTextToFloat(AskText(QStringLiteral("Set Average Laptime"),
                               QStringLiteral("Average Laptime to use. Enter 0 to reset."), shown)
                           .trimmed(),
                       dot, seconds))
      AverageLapTime = ClampToInt32(Round(std::clamp(seconds * 1000.0 * scale, -2e9, 2e9)));
  }
  // The car number is taken over as text, while a lap that does not read as an integer leaves
  // BaseLapNumber alone.
  if (Sender == QLatin1String("mnuBaseLapSpecificLap")) {
    BaseLapCar = AskText(QStringLiteral("Base Lap Car Number"), QStringLiteral("Base Lap Car Number: ") + BaseLapCar,
                         BaseLapCar);
    int32_t lap = 0;
    if (TryTextToInt(AskText(QStringLiteral("Base Lap Lap Number"),
                             QStringLiteral("Base Lap Lap Number: ") + QString::number(BaseLapNumber),
                             QString::number(BaseLapNumber))
                         .trimmed(),
                     lap))
      BaseLapNumber = lap;
  }
  if (Sender == QLatin1String("mnuCompareSpecificLap")) {
    int32_t lap = 0;
    if (TryTextToInt(AskText(QStringLiteral("Compare Lap Lap Number"),
                             QStringLiteral("Compare Lap Lap Number: ") + QString::number(CompareLapNumber),
                             QString::number(CompareLapNumber))
                         .trimmed(),
                     lap))
      CompareLapNumber = lap;
  }
  if (Sender == QLatin1String("mnuMaxLaps")) {
    if (o.MaxLaps) {
      const QString answer = AskText(QStringLiteral("Laps to Graph"), QStringLiteral("Number of Laps to Graph"),
                                     QString::number(MaxLapsToGraph));
      // The caption is rewritten before the error is reported, so it shows the limit still in
      // force. With 50 set, an answer of "abc" leaves "Max Laps [50]", shows the message and
      // returns without a redraw; an answer of -5 is raised to 0.
      int32_t laps = 0;
      const bool ok = TryTextToInt(answer.trimmed(), laps);
      if (ok) MaxLapsToGraph = std::clamp(laps, 0, kMaxLapsToGraph);
      m.SetCaption(QStringLiteral("mnuMaxLaps"),
                   QStringLiteral("Max Laps [") + QString::number(MaxLapsToGraph) + QLatin1Char(']'));
      if (!ok) {
        if (Ui) Ui->ShowMessage(QLatin1Char('\'') + answer + QStringLiteral("' is not a valid integer value"));
        return;
      }
    } else if (!LockScale()) {
      // With the limit switched off the x axis may grow again to take in the laps that were cut.
      Chart.Bottom.SetAutomatic();
    }
  }
  if (Sender == QLatin1String("mnuvsSpecificCar") && o.VsSpecificCar) {
    CompareCar = AskText(QStringLiteral("Compare Car"), QStringLiteral("Compare Car"), CompareCar).trimmed();
    m.SetCaption(QStringLiteral("mnuvsSpecificCar"), QStringLiteral("vs Car #") + CompareCar);
  }
  // Speeds and times have different ranges, so both axes rescale here even when the scale is
  // locked, unlike after a radio choice.
  if (Sender == QLatin1String("mnuGraphAsSpeed")) {
    Chart.Left.SetAutomatic();
    Chart.Bottom.SetAutomatic();
  }
  // A bare "L" in VirtualCars stands for the lap-behind-leader option. It is removed before it is
  // added, so repeated passes leave one entry at most.
  if (o.GapAnalysis) {
    if (Sender == QLatin1String("mnuLapBehindLeader")) RemoveSurplusSeries();
    VirtualCars.removeAll(QStringLiteral("L"));
    if (o.LapBehindLeader) VirtualCars.append(QStringLiteral("L"));
    VirtualCars.sort();
  }
  if (IsSectionAnalysis(m.Options())) ppmChartPopup();
  // Weather channels need a time axis. A time-of-day mark counts only while its item is visible,
  // whereas elapsed time counts by its mark alone.
  const bool weatherAxis = m.VisibleAndChecked(&GraphOptions::VsTimeOfDay) || o.VsElapsedTime;
  for (const ChartMenuItem* channel : m.Children(QStringLiteral("mnuWeatherChannels")))
    m.SetEnabled(channel->Name, weatherAxis);
  show("mnuTireType", false);
  // Besides the click itself, this runs on a pass that finds MyClass checked with an empty car
  // list, and so fills the list again. Without a team car, or with a class number outside
  // ClassLeaders, the list is left alone.
  if (Sender == QLatin1String("mnuMyClass") || (o.MyClass && CarList.isEmpty())) {
    if (!BoundSession().TeamCarInfo.RegNr.isEmpty() && BoundSession().TeamCarInfo.ClassNr >= 0 &&
        BoundSession().TeamCarInfo.ClassNr <= BoundSession().ClassLeaders.High()) {
      CarList.clear();
      for (TCompetitorInfo& car : BoundSession().DisplayCompetitors)
        if (car.ClassNr == BoundSession().TeamCarInfo.ClassNr) {
          car.Selected = true;
          CarList.append(car.RegNr);
        }
      // The list now holds one class, so the mark for all cars no longer applies.
      m.Set(&GraphOptions::SelectAllCars, false);
    }
  }
  if (Sender == QLatin1String("mnuClearAllCars")) {
    // The flags are cleared while CarList still holds the numbers; emptying it first would leave
    // those cars marked as selected. A number that no longer belongs to a car is passed over.
    for (const QString& number : CarList) {
      const int32_t index = FindCar(number);
      if (index >= 0) BoundSession().DisplayCompetitors[index].Selected = false;
    }
    CarList.clear();
    // MyClass has to go too, or the next pass would find it checked with an empty list and put the
    // whole class back.
    for (const GraphOption option : {&GraphOptions::ClearAllCars, &GraphOptions::SelectAllCars, &GraphOptions::MyClass})
      m.Set(option, false);
  }
  // Caption is not rewritten on each pass, for example by rows with a null caption, so the test
  // keeps the suffix from being added twice.
  if (o.Pause && !Caption.contains(QLatin1String("PAUSED"))) Caption += QStringLiteral(" (PAUSED)");
  RefreshChart(Sender);
  if (o.Weather) TimerEnabled = true;
}

// Makes the section submenu match the analysis and adds an item for each section alias that has
// none yet. Repeated calls are harmless to the menu, since items already there are found by their
// caption.
void GraphAnalysis::ppmChartPopup() {
  ChartMenu& m = Menu;
  const bool sections = IsSectionAnalysis(m.Options());
  m.SetVisible(QStringLiteral("mnuSelectSection"), sections);
  m.SetEnabled(QStringLiteral("mnuSelectSection"), sections);
  if (sections) {
    for (const TSectionData& section : BoundSession().TrackData.Sections) {
      if (section.Alias.isEmpty()) continue;
      // The comparison is by alias, so two sections with the same alias share one item.
      bool present = false;
      for (const ChartMenuItem* item : m.Children(QStringLiteral("mnuSelectSection")))
        if (item->Caption == section.Alias) present = true;
      if (present) continue;
      // Names are settings keys: made from the alias alone, so they stay the same for a track.
      const QString cleaned =
          CleanFileName(QString(section.Alias).replace(QLatin1Char('-'), QLatin1Char('_')).remove(QLatin1Char(' ')));
      // Dashes become underscores and spaces go before the cleaning: "T1-T2 In" is handed to
      // CleanFileName as "T1_T2In".
      QString name = QStringLiteral("mnu") + cleaned;
      // Different aliases can end in the same name, such as "T1 A" and "T1A". The section's own
      // name is then added, and if that is taken as well, a number counting up from 2.
      if (m.Find(name))
        name =
            QStringLiteral("mnu") + cleaned + QLatin1Char('_') + CleanFileName(section.Name).remove(QLatin1Char(' '));
      for (int n = 2; m.Find(name); ++n) name = QStringLiteral("mnu") + cleaned + QLatin1Char('_') + QString::number(n);
      m.Add(ChartMenuItem{name,
                          section.Alias,
                          QStringLiteral("mnuSelectSection"),
                          MenuKind::Item,
                          group::Section,
                          false,
                          false,
                          true,
                          true,
                          {}});
    }
  }
  if (BoundSession().ClassLeaders.Length() > 1 && !BoundSession().TeamCarInfo.ClassName.isEmpty())
    m.SetCaption(QStringLiteral("mnuMyClass"),
                 QStringLiteral("My Class (") + BoundSession().TeamCarInfo.ClassName + QLatin1Char(')'));
}

// Offers the prompt for the average lap outside the menu, and only while gaps are measured against
// that average. The redraw at the end runs whether or not a new value was accepted.
void GraphAnalysis::dbcLapTimesClickTitle() {
  if (!(Menu.Options().GapAnalysis && Menu.Options().VsAverageLap)) return;
  const double scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  const QChar dot = DecimalSeparator();
  // A negative average is shown as 0 but stays stored until a number is entered.
  const QString shown = FormatFixed(std::max(0, AverageLapTime) / 1000.0 / scale,
                                    std::clamp(BoundSession().LiveSessionInfo.TimeDigits, 0, 9), dot);
  double seconds = 0;
  // A text that is no number leaves the average as it was, as the menu's prompt does.
  if (TryTextToFloat(AskText(QStringLiteral("Set Average Laptime"),
                             QStringLiteral("Average Laptime to use. Enter 0 to reset."), shown)
                         .trimmed(),
                     dot, seconds))
    AverageLapTime = ClampToInt32(Round(std::clamp(seconds * 1000.0 * scale, -2e9, 2e9)));
  RefreshChart(QStringLiteral("dbcLapTimes"));
}

// Both limits are kept in seconds of the day and shown with three decimals. They are stored before
// the call to toggleChartMenuItem because that call ends in the redraw.
void GraphAnalysis::mnuTimeRangeClick(const QString& Sender) {
  const QString caption = QStringLiteral("Time Range to Graph");
  TimeRangeMin = TimeTextToSeconds(AskText(caption, QStringLiteral("Enter minimum Time Of Day to graph"),
                                           SecondsToTimeText(false, 3, TimeRangeMin)));
  TimeRangeMax = TimeTextToSeconds(AskText(caption, QStringLiteral("Enter maximum Time Of Day to graph"),
                                           SecondsToTimeText(false, 3, TimeRangeMax)));
  toggleChartMenuItem(Sender);
}

// The mark follows the number and not the click: 0 or a negative count unchecks the option even if
// the click has just checked it. Text that is no integer keeps the former count.
void GraphAnalysis::SetExtrapolateLaps(const QString&) {
  int32_t laps = 0;
  if (TryTextToInt(AskText(QStringLiteral("Extrapolate laps"),
                           QStringLiteral("Enter number of laps to extrapolate (zero to disable)"),
                           QString::number(ExtrapolateLaps))
                       .trimmed(),
                   laps))
    ExtrapolateLaps = laps;
  Menu.Set(&GraphOptions::ExtrapolateLaps, ExtrapolateLaps > 0);
  RefreshChart(sender::None);
}

// Adds or clears an offset copy of a car. An entry is the car number followed by G and the offset,
// or by L for a lap down: car 12 with 1.5 seconds becomes "12G1.5", and with L it becomes "12L".
void GraphAnalysis::AddVirtualCar(const QString& Sender) {
  QString car;
  // The car comes from the highlighted title: "12-Smith" gives 12. A title such as "12-Lap 5"
  // keeps its dash as "12-Lap", and the test for a dash further down then skips the offset prompt.
  if (!HighlightedSeries.isEmpty()) {
    car = HighlightedSeries.section(QLatin1Char(' '), 0, 0);
    if (car.contains(QLatin1Char('-')) && !car.contains(QLatin1String("-Lap")))
      car = car.section(QLatin1Char('-'), 0, 0);
  } else {
    car = AskText(QStringLiteral("Virtual Car Offset, Select Car"), QStringLiteral("Enter # of Car to Offset."),
                  QString());
  }
  if (!car.isEmpty() && !car.contains(QLatin1Char('-'))) {
    const QString answer =
        AskText(QStringLiteral("Virtual Car Offset to #") + car,
                QStringLiteral("Offset in seconds (0 or blank to clear), L=lap down:"), QStringLiteral("0"))
            .trimmed();
    double offset = 0;
    if (answer.isEmpty() || answer == QLatin1String("0")) {
      // Removes both kinds of entry for the car. The letter is part of the compared prefix, so
      // clearing car 1 does not touch "12G1.5".
      VirtualCars.removeIf([&](const QString& v) {
        return v.startsWith(car + QLatin1Char('G')) || v.startsWith(car + QLatin1Char('L'));
      });
    } else if (answer.compare(QLatin1String("L"), Qt::CaseInsensitive) == 0) {
      VirtualCars.append(car + QLatin1Char('L'));
    } else if (TryTextToFloat(answer, DecimalSeparator(), offset) || TryTextToFloat(answer, QLatin1Char('.'), offset)) {
      // The offset is stored as typed, once it has been read as a number with either the
      // configured decimal separator or a dot. Other text adds nothing.
      VirtualCars.append(car + QLatin1Char('G') + answer);
    }
  }
  VirtualCars.sort();
  RemoveSurplusSeries();
  RefreshChart(Sender);
}

}  // namespace chart
