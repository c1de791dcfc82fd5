/*
 * Builds the settings window's report tabs from a table and keeps each one in step with the report
 * window it stands for. A tab's boxes, lists and number fields are made from its spec's rows, and
 * the menu items, submenus and numbers they show are reached through a port that is looked up at
 * each use. User input goes to the window first, and Mirror() then reads the result back, so the
 * window holds the truth. Changes made in the window itself arrive through its notice and lead to
 * one delayed Mirror() on the visible tab. The time cards tab has no single window and writes to
 * every card.
 */
#include "setup/ReportTabs.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "model/ModelSettings.h"
#include "setup/SetupControls.h"
#include "widgets/MirrorBinder.h"
#include "widgets/NumericField.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowPeers.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"

// ---------------------------------------------------------------------------------------------
// The tables

namespace {

using K = ReportControlKind;
using L = ReportList;

// The item name ties the box to its menu item, and ApplyEnableRules() also finds boxes by it. The
// notes change how the box is read and written; without them a click triggers the item and a
// mirror copies its checked state.
ReportControlRow B(const char* control, const char* caption, const char* item, unsigned notes = kNoteNone) {
  return {K::Box, control, caption, item, notes, L::Plain};
}
// The caption stays empty because the constructor picks the label above the list from the submenu
// name: "mnuClasses" gives "Classes", "mnuRatings" gives "Driver Ratings" and other names give
// "Sections".
ReportControlRow Li(const char* control, const char* item, L list, unsigned notes = kNoteNone) {
  return {K::List, control, "", item, notes, list};
}
// An edit row has no menu item: its value is read and written by its ReportNumber. The plain list
// kind only fills the field that comes before the number.
ReportControlRow E(const char* control, const char* caption, ReportNumber number) {
  return {K::Edit, control, caption, "", kNoteNone, L::Plain, number};
}

// A tab's window by its class (which the registry lists as its maker registers it).
template <typename Class>
ReportWindowRef Window(const char* name) {
  // The lambda captures nothing, so it carries no state and runs the search again on each call.
  // The result is null when no such window is found or when the window found does not implement
  // ReportOptionsPort.
  return {name, [](const WindowRegistry& windows) -> ReportOptionsPort* {
            return dynamic_cast<ReportOptionsPort*>(windows.FindWindow<Class>());
          }};
}

// The order of the specs is the order of the tabs on the page. Item names are handed to the
// lookups exactly as written and their spelling differs between windows, for example
// "mnuShowbyDrivers" on F1 but "mnuShowByDrivers" on F2, so a name must not be copied from one tab
// to another unchecked.
std::vector<ReportTabSpec> MakeSpecs() {
  std::vector<ReportTabSpec> specs;
  // The three kFollowEnabled rows copy the enabled state of their items as well as the checked
  // state, so those boxes grey out together with the window's menu.
  specs.push_back({"tabF1",
                   "F1 - Best Splits",
                   Window<SplitAnalysisWindow>("TF1"),
                   Window<SplitAnalysisWindow>("TF1"),
                   "mnuFastestSplits",
                   "mnuSaveCSV",
                   "mnuCopytoClipboard",
                   "mnuPrint",
                   "mnuSetFont",
                   ReportEnableRule::Lists,
                   true,
                   {B("ckF1CarColorRow", "Car Color Rows", "mnuCarColorRows"),
                    B("ckF1ShowAllCompetitors", "Show All Competitors", "mnuShowAll"),
                    B("ckF1HideDeltas", "Hide Deltas", "mnuHideDeltas"),
                    B("ckF1HideSectionRank", "Hide Section Rank", "mnuHideSectionRank"),
                    B("ckF1HideSectionTimes", "Hide Section Times", "mnuHideSectionTimes"),
                    B("ckF1CustomSections", "Custom Sections", "mnuCustomSections"),
                    B("ckF1DefaultSections", "Default Sections", "mnuStandardSections"),
                    B("ckF1ShowAsSpeed", "Show As Speed", "mnuShowSpeed"),
                    B("ckF1ShowByDrivers", "Show By Drivers", "mnuShowbyDrivers"),
                    B("ckF1BestRollingLap", "Best Rolling Lap", "mnuBestRollingLap", kFollowEnabled),
                    B("ckF1AverageTimes", "Average Times", "mnuAverageTimes", kFollowEnabled),
                    B("ckF1vsP1", "Delta vs P1", "mnuVsP1", kFollowEnabled),
                    B("ckF1ExcludeOtherClasses", "Exclude Other Classes", "mnuExcludeOtherClasses"),
                    B("ckF1AllRatings", "Include All Ratings", "mnuAllRatings"),
                    Li("lstF1DriverRatings", "mnuRatings", L::Ratings), Li("lstF1Classes", "mnuClasses", L::Classes)}});
  specs.push_back({"tabF2",
                   "F2 - Best Traps",
                   Window<TrapSpeedWindow>("TF2"),
                   Window<TrapSpeedWindow>("TF2"),
                   "mnuTrapSpeeds",
                   "mnuSaveCSV",
                   "mnuCopytoClipboard",
                   "mnuPrint",
                   "mnuSetFont",
                   ReportEnableRule::Lists,
                   true,
                   {B("ckF2CarColorRow", "Car Color Rows", "mnuCarColorRows"),
                    B("ckF2ShowAllCompetitors", "Show All Competitors", "mnuShowAll"),
                    B("ckF2ShowPitTraps", "Show Pit Traps", "mnuShowPitTraps"),
                    B("ckF2ShowByDrivers", "Show By Drivers", "mnuShowByDrivers"),
                    B("ckF2ExcludeOtherClasses", "Exclude Other Classes", "mnuExcludeOtherClasses"),
                    B("ckF2AllRatings", "Include All Ratings", "mnuAllRatings"),
                    Li("lstF2DriverRatings", "mnuRatings", L::Ratings), Li("lstF2Classes", "mnuClasses", L::Classes)}});
  // The section list allows one checked row at a time, and a click on the Section Analysis box has
  // the window rebuild its submenus. With rule None, no control here is greyed out by another one.
  specs.push_back(
      {"tabF3",
       "F3 - Lap Times",
       Window<TF3>("TF3"),
       Window<TF3>("TF3"),
       "mnuLapTimes",
       "mnuSaveCSV",
       "mnuCopyToClipboard",
       "mnuPrint",
       "mnuSetFont",
       ReportEnableRule::None,
       true,
       {E("edtF3LapsToAverage", "Laps To Average", ReportNumber::LapsToAverage),
        B("ckF3ShowAllCompetitors", "Show All Competitors", "mnuShowAll"),
        B("ckF3ShowAsSpeed", "Show As Speed", "mnuShowSpeed"),
        B("ckF3SortByLapTimes", "Sort By Lap Times", "mnuSortByLapTimes"), B("ckF3vsLaps", "vs Laps", "mnuVsLaps"),
        B("ckF3TOD", "Time Of Day", "mnuTOD"), B("ckF3ShowAverages", "Show Averages", "mnuShowAverages"),
        B("ckF3TowFilter", "Tow Filter", "mnuTowFilter"),
        B("ckF3HighlightTowLaps", "Highlight Tow Laps", "mnuHighlightTow"),
        B("ckF3StintAverages", "Stint Averages", "mnuStintAverages"), B("ckF3Snn", "1/100th (s.nn)", "mnusnn"),
        B("ckF3SectionAnalysis", "Section Analysis", "mnuSectionAnalysis", kSectionAnalysis),
        Li("lstF3Sections", "mnuSelectSection", L::Plain, kOneAtATime), Li("lstF3Classes", "mnuClasses", L::Plain)}});
  // The Tow Filter row has no item name because it belongs to the main window: it is read from the
  // global settings and written through the main window's "mnuTowFilter". The other rows go to the
  // F4 window.
  specs.push_back({"tabF4",
                   "F4 - Best Laps",
                   Window<BestLapWindow>("TF4"),
                   Window<BestLapWindow>("TF4"),
                   "mnuFastestLaps",
                   "mnuSaveCSV",
                   "mnuCopytoClipboard",
                   "mnuPrint",
                   "mnuSetFont",
                   ReportEnableRule::F4,
                   true,
                   {B("ckF4CarColorRows", "Car Color Rows", "mnuCarColorRows"),
                    B("ckF4ShowAllCompetitors", "Show All Competitors", "mnuShowAll"),
                    B("ckF4HideDeltas", "Hide Deltas", "mnuHideDeltas"),
                    B("ckF4HideSectionRank", "Hide Section Rank", "mnuHideSectionRank"),
                    B("ckF4HideSectionTimes", "Hide Section Times", "mnuHideSectionTimes"),
                    B("ckF4CustomSections", "Custom Sections", "mnuCustomSections"),
                    B("ckF4DefaultSections", "Default Sections", "mnuStandardSections"),
                    B("ckF4ShowAsSpeed", "Show As Speed", "mnuShowSpeed"),
                    B("ckF4DeltaVsBestSectionTime", "Delta vs Best Section Time", "mnuDeltavsBestSectionTime"),
                    B("ckF4ShowByDrivers", "Show By Drivers", "mnuShowByDrivers"),
                    B("ckF4ExcludeOtherClasses", "Exclude Other Classes", "mnuExcludeOtherClasses"),
                    B("ckF4AllRatings", "Include All Ratings", "mnuAllRatings"),
                    B("ckF4TowFilter", "Tow Filter", "", kGlobalTowFilter),
                    Li("lstF4Classes", "mnuClasses", L::Classes), Li("lstF4DriverRatings", "mnuRatings", L::Ratings)}});
  // The time cards' own item names (their settings keys).
  specs.push_back({"tabF6",
                   "F6 - Timecards",
                   ReportWindowRef{},
                   ReportWindowRef{},
                   "",
                   "",
                   "",
                   "",
                   "mnuSetFont",
                   ReportEnableRule::None,
                   false,
                   {B("ckF6TrackSections", "Track Sections (Sn/Tn)", "mnuTrackSections", kSetAndReset),
                    B("ckF6IntermediateSections", "Intermediates (In)", "mnuIntermediateSections", kSetAndReset),
                    B("ckF6LogicalSections", "Logical Sections (Ln)", "mnuLogicalSections", kSetAndReset),
                    B("ckF6PitSections", "Pit Sections (Pn/Pxx)", "mnuPitSections", kSetAndReset),
                    B("ckF6SpeedTraps", "Speed Traps", "mnuTrackTrapSections", kSetAndReset),
                    B("ckF6CustomSections", "Custom Sections", "mnuCustomSections", kSetAndReset),
                    B("ckF6Weather", "Weather data", "mnuWeather", kSetAndReset),
                    B("ckF6LiveUpdate", "Live Update", "mnuLiveUpdate", kSetAndUpdate),
                    B("ckF6IncludeInvalidatedLaps", "Include Invalidated Laps", "mnuIncludeInvalid", kSetAndReset),
                    B("ckF6ExcludeTowLaps", "Exclude Tow Laps", "mnuExcludeTowLaps", kSetAndReset),
                    B("ckF6CarColorRows", "Car Color Rows", "mnuCarColorRows", kSetAndReset | kNotMirrored),
                    B("ckF6ShowAsSpeed", "Show As Speed", "mnuShowSpeed", kSetAndUpdate | kNotMirrored)}});
  // There are no rows, so the tab shows only its buttons, and a mirror has no option to copy.
  specs.push_back({"tabF8",
                   "F8 - Lap Chart",
                   Window<LapChartWindow>("TfrmLapChart"),
                   Window<LapChartWindow>("TfrmLapChart"),
                   "mnuLapChart",
                   "mnuSaveCSV",
                   "mnuCopytoClipboard",
                   "mnuPrint",
                   "mnuSetFont",
                   ReportEnableRule::None,
                   false,
                   {}});
  // The copy and font items are named differently in this window ("mnuCopyDatatoClipboard" and
  // "mnuFont"), which is why each spec carries its own button item names.
  specs.push_back({"tabF9",
                   "F9 - Running Order",
                   Window<RunningOrderWindow>("TfrmRunningOrder"),
                   Window<RunningOrderWindow>("TfrmRunningOrder"),
                   "mnuRunningOrder",
                   "mnuSaveCSV",
                   "mnuCopyDatatoClipboard",
                   "mnuPrint",
                   "mnuFont",
                   ReportEnableRule::None,
                   false,
                   {B("ckF9ShowDetails", "Show Details", "mnuShowDetails"),
                    B("ckF9HighlightGap", "Highlight Gap", "mnuHighlightGap"),
                    B("ckF9ShadedRows", "Shaded Rows", "mnuShadedRows")}});
  // The constructor and SaveReportToCSV() compare the name "tabSF2" literally. Renaming the tab
  // here alone would lose the base lap time button and the pit stop refresh that runs before a CSV
  // export.
  specs.push_back({"tabSF2",
                   "SF2 - Pit Stop Report",
                   Window<TfrmPitStopAnalysis>("TfrmPitStopAnalysis"),
                   Window<TfrmPitStopAnalysis>("TfrmPitStopAnalysis"),
                   "mnuPitStopAnalysis",
                   "mnuSaveCSV",
                   "mnuCopyToClipboard",
                   "mnuPrint",
                   "mnuSetFont",
                   ReportEnableRule::None,
                   true,
                   {B("ckSF2ShowAllCompetitors", "Show All Competitors", "mnuShowAll"),
                    B("ckSF2CarColorRows", "Car Color Rows", "mnuCarColorRows"),
                    B("ckSF2TimeLostVsLeader", "Time Lost versus Leader", "mnuTimelostvsLeader"),
                    B("ckSF2LogicalSections", "Show All Logical Sections", "mnuShowLn"),
                    B("ckSF2PostPitLaptimes", "Show Post Pit Laptimes", "mnuShowPostPitLaptimes")}});
  // Both lists carry kCheckChange, so they write when a check state changes and not on every click
  // on a row. While Show All is checked, the exclude box, the ratings box and both lists are
  // disabled.
  specs.push_back({"tabDriverPerformance",
                   "Driver Performance",
                   Window<TfrmDriverPerformance>("TfrmDriverPerformance"),
                   Window<TfrmDriverPerformance>("TfrmDriverPerformance"),
                   "mnuDriverPerformanceReport",
                   "mnuSaveCSV",
                   "mnuCopyToClipboard",
                   "mnuPrint",
                   "mnuSetFont",
                   ReportEnableRule::ShowAllDisables,
                   false,
                   {B("ckDriverPerformanceShowAllCompetitors", "Show All Competitors", "mnuShowAll"),
                    B("ckDriverPerformanceCarColorRows", "Car Color Rows", "mnuCarColorRows"),
                    B("ckDriverPerformanceExcludeOtherClasses", "Exclude Other Classes", "mnuExcludeOtherClasses"),
                    B("ckDriverPerformanceAllRatings", "Include All Ratings", "mnuAllRatings"),
                    E("edtDriverPerformanceLapsToCompareA", "1st Laps To Compare", ReportNumber::LapsToCompareA),
                    E("edtDriverPerformanceLapsToCompareB", "2nd Laps To Compare", ReportNumber::LapsToCompareB),
                    Li("lstDriverPerformanceRatings", "mnuRatings", L::Ratings, kCheckChange),
                    Li("lstDriverPerformanceClasses", "mnuClasses", L::Plain, kCheckChange)}});
  // This tab names two different windows, so Port() and ButtonPort() do not reach the same one:
  // the options are mirrored from one while the open, export, print and font buttons act on the
  // other. The two kSetAndToggle boxes set their item and then run ToggleOptions instead of
  // triggering the item.
  specs.push_back({"tabStints",
                   "Stints",
                   Window<TfrmDriveTimesReport>("TfrmDriveTimesReport"),
                   Window<TfrmStintReport>("TfrmStintReport"),
                   "mnuStintReport",
                   "mnuSaveCSV",
                   "mnuCopyToClipboard",
                   "mnuPrint",
                   "mnuSetFont",
                   ReportEnableRule::ShowAllDisables,
                   false,
                   {B("ckStintShowAllCompetitors", "Show All Competitors", "mnuShowAll"),
                    B("ckStintsExcludeOtherClasses", "Exclude Other Classes", "mnuExcludeOtherClasses"),
                    B("ckStintCarColorRows", "Car Color Rows", "mnuCarColorRows"),
                    B("ckStintReverse", "Reverse Stints", "mnuReverseStints", kSetAndToggle),
                    B("ckStintHidePrevious", "Hide Previous Stints", "mnuHidePreviousStints", kSetAndToggle),
                    B("ckStintIncludeAllRatings", "Include All Ratings", "mnuAllRatings"),
                    E("edtStintsMaxTime", "Maximum Time", ReportNumber::MaxTime),
                    E("edtStintsMinTime", "Minimum Time", ReportNumber::MinTime),
                    E("edtStintsDriveWindow", "Drive Window", ReportNumber::DriveTimeWindow),
                    E("edtStintsMaxInWindow", "Max in Window", ReportNumber::DriveTimeMax),
                    Li("lstStintsRatings", "mnuRatings", L::TrimmedRatings, kCheckChange),
                    Li("lstStintsClasses", "mnuClasses", L::Plain, kCheckChange)}});
  return specs;
}

QString Text(const char* text) { return QString::fromLatin1(text); }

// Trimmed and plain rating lists count alike when ListWrite() decides whether to report a rating
// that was not found.
bool IsRatingList(ReportList list) { return list == ReportList::Ratings || list == ReportList::TrimmedRatings; }

}  // namespace

const std::vector<ReportTabSpec>& ReportTabSpecs() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for the tabs made from it.
  static const std::vector<ReportTabSpec> specs = MakeSpecs();
  return specs;
}

// ---------------------------------------------------------------------------------------------
// One tab

ReportTab::ReportTab(SetupFrame& frame, const ReportTabSpec& spec, ReportPortLookup ports, TimeCardPorts cards,
                     QWidget* parent)
    : QWidget(parent), frame_(frame), spec_(spec), ports_(std::move(ports)), cards_(std::move(cards)) {
  setObjectName(Text(spec.Name));
  // An empty form name is what marks the time cards tab, here as well as in Mirror() and
  // setFont().
  const bool cardsTab = Text(spec.Form.Name).isEmpty();
  // The binder asks for an item by name through this function, so the item always comes from the
  // window that is present at that moment. A null result means there is nothing to mirror at
  // present.
  binder_ = new MirrorBinder(
      [this, cardsTab](const QString& name) -> QAction* {
        if (cardsTab) {
          // The first card speaks for all cards when the boxes are read, though a click is written
          // to each of them. Cards that disagree therefore show the state of the first.
          const auto cards = Cards();
          return cards.empty() ? nullptr : cards.front()->OptionItem(name);
        }
        ReportOptionsPort* port = Port();
        return port ? port->OptionItem(name) : nullptr;
      },
      this);
  auto* layout = new QHBoxLayout(this);
  auto* boxes = new QVBoxLayout;
  auto* lists = new QVBoxLayout;
  auto* edits = new QGridLayout;
  layout->addLayout(boxes);
  layout->addLayout(lists, 1);
  auto* right = new QVBoxLayout;
  layout->addLayout(right);
  right->addLayout(edits);
  int editRow = 0;
  for (const ReportControlRow& row : spec.Rows) {
    const QString name = Text(row.Control);
    if (row.Kind == K::Box) {
      QCheckBox* box = AddBox(this, name, Text(row.Caption));
      boxes->addWidget(box);
      controls_[name] = box;
      // The first function copies the window's state into the box and the second handles a click.
      // Both hold their own copy of the row, so they do not depend on the loop variable.
      binder_->Custom(
          box,
          [this, row](QAbstractButton& shown) {
            // The box keeps whatever the user last set. A click still reaches the cards through
            // BoxClicked(), but the mirror that follows does not overwrite the box.
            if (row.Notes & kNotMirrored) return;
            // Read from the settings and not from a report item, so this box shows the same value
            // that the main window's option holds.
            if (row.Notes & kGlobalTowFilter) {
              shown.setChecked(CurrentSettings().MainOptions.TowFilter);
              return;
            }
            if (QAction* item = binder_->Item(Text(row.Item))) {
              shown.setChecked(item->isChecked());
              if (row.Notes & kFollowEnabled) shown.setEnabled(item->isEnabled());
            }
          },
          [this, row](bool checked) { BoxClicked(row, checked); });
    } else if (row.Kind == K::List) {
      auto* list = new QListWidget(this);
      list->setObjectName(name);
      const QString submenu = Text(row.Item);
      lists->addWidget(new QLabel(submenu == u"mnuClasses"   ? QStringLiteral("Classes")
                                  : submenu == u"mnuRatings" ? QStringLiteral("Driver Ratings")
                                                             : QStringLiteral("Sections"),
                                  this));
      lists->addWidget(list);
      controls_[name] = list;
      // itemChanged is also emitted when code changes a row, so the mirroring_ test keeps a mirror
      // from writing back to the window. Lists without this note write on a click anywhere on a
      // row, whether or not its check mark changed.
      if (row.Notes & kCheckChange)
        connect(list, &QListWidget::itemChanged, this, [this, row, list] {
          if (!mirroring_) ListWrite(row, list);
        });
      else
        connect(list, &QListWidget::itemClicked, this, [this, row, list] { ListWrite(row, list); });
    } else {
      NumericField* edit = AddField(edits, editRow++, 0, name, Text(row.Caption));
      controls_[name] = edit;
      // The value is written when the field is left, not at each key, so a half typed number never
      // reaches the window.
      edit->OnLeave = [this, row, edit] { EditLeft(row, edit); };
    }
  }
  boxes->addStretch(1);
  // Registers each button under its object name as well, which is how Button() finds it later, for
  // example when Mirror() hides "btnOpenWindow".
  const auto button = [this, right](const char* name, const char* caption, void (ReportTab::*handler)()) {
    auto* made = new QPushButton(Text(caption), this);
    made->setObjectName(Text(name));
    connect(made, &QPushButton::clicked, this, handler);
    right->addWidget(made);
    controls_[made->objectName()] = made;
  };
  // The cards have no single window to open, export or print, so this tab gets one button that
  // pushes its boxes to all cards. The Font button below is common to both kinds of tab.
  if (cardsTab) {
    button("btnF6ApplyToAllTimeCards", "Apply To All TimeCards", &ReportTab::ApplyToAllTimeCards);
  } else {
    button("btnOpenWindow", "Open Window", &ReportTab::OpenWindow);
    button("btnSaveCSV", "Save CSV", &ReportTab::SaveReportToCSV);
    button("btnCopyToClipboard", "Copy to Clipboard", &ReportTab::copyReportToClipboard);
    button("btnPrint", "Print", &ReportTab::PrintReport);
    if (Text(spec.Name) == u"tabSF2") {
      auto* base = new QPushButton(QStringLiteral("Set Base Laptime"), this);
      base->setObjectName(QStringLiteral("btnSF2BaseLapTime"));
      connect(base, &QPushButton::clicked, this, [this] {
        if (ReportOptionsPort* port = Port())
          if (QAction* item = port->OptionItem(QStringLiteral("mnuSetBaseLaptime"))) item->trigger();
      });
      right->addWidget(base);
      controls_[base->objectName()] = base;
    }
  }
  button("btnFont", "Font", &ReportTab::setFont);
  right->addStretch(1);
}

ReportTab::~ReportTab() = default;

// Null when no lookup was given or when the lookup finds no window, so callers must test the
// result. The pointer is not kept between calls, since a window can close in the meantime.
ReportOptionsPort* ReportTab::Port() const { return ports_ ? ports_(spec_.Form) : nullptr; }

// The window that the buttons act on. It may differ from the one whose options are shown, as on
// the Stints tab.
ReportOptionsPort* ReportTab::ButtonPort() const { return ports_ ? ports_(spec_.ButtonForm) : nullptr; }

std::vector<ReportOptionsPort*> ReportTab::Cards() const {
  return cards_ ? cards_() : std::vector<ReportOptionsPort*>{};
}

// Null both for an unknown name and for a control of another kind, because the map holds every
// kind of control and the cast filters them. List(), Edit() and Button() work in the same way.
QCheckBox* ReportTab::Box(const QString& name) const {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : qobject_cast<QCheckBox*>(it->second);
}
QListWidget* ReportTab::List(const QString& name) const {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : qobject_cast<QListWidget*>(it->second);
}
NumericField* ReportTab::Edit(const QString& name) const {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : qobject_cast<NumericField*>(it->second);
}
QPushButton* ReportTab::Button(const QString& name) const {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : qobject_cast<QPushButton*>(it->second);
}

// Copies the state of the window, or of the first card, into the controls. It runs after each
// handled input and each reported change, so it must not write an option back; mirroring_ marks
// the time during which changes are its own doing.
void ReportTab::Mirror() {
  const bool cardsTab = Text(spec_.Form.Name).isEmpty();
  ReportOptionsPort* port = Port();
  if (cardsTab ? Cards().empty() : !port) return;  // no window: the tab stays as it is
  mirroring_ = true;
  // Listening is renewed at each mirror because windows and cards come and go while the page is
  // open. It runs with mirroring_ already set, so a notice raised along the way does not queue
  // another mirror.
  WatchWindows();
  // On these tabs the button is offered only while the window is hidden. Other tabs show it all
  // the time.
  if (spec_.OpenButtonFollowsWindow)
    if (QPushButton* open = Button(QStringLiteral("btnOpenWindow")))
      open->setVisible(!port->OptionsWindow().isVisible());
  for (const ReportControlRow& row : spec_.Rows)
    if (row.Kind == K::Edit) MirrorEdit(row, Edit(Text(row.Control)));
  binder_->Refresh();
  if (port) {
    // The submenus must be rebuilt before the lists are filled, or the lists would show the
    // entries of an earlier session. Any change notice this raises is ignored through mirroring_.
    port->RebuildOptionSubmenus();
    for (const ReportControlRow& row : spec_.Rows)
      if (row.Kind == K::List) FillList(row, List(Text(row.Control)));
  }
  // Runs last because the rules read the check states that were just mirrored. The boxes that
  // these rules look up carry no kFollowEnabled note, so the binder and the rules do not compete
  // over their enabled state.
  ApplyEnableRules();
  mirroring_ = false;
}

void ReportTab::WatchWindows() {
  std::vector<ReportOptionsPort*> ports = Cards();
  // The tab's own window joins the cards in one list, and it may be null, which the loop skips.
  ports.push_back(Port());
  for (ReportOptionsPort* port : ports) {
    if (!port) continue;
    ReportOptionsNotice& notice = port->OptionsNotice();
    notice.Watch();
    // Mirror() comes here again and again, and without the unique connection each round would add
    // another connection, so one change would call WindowChanged() several times.
    connect(&notice, &ReportOptionsNotice::Changed, this, &ReportTab::WindowChanged, Qt::UniqueConnection);
  }
}

void ReportTab::WindowChanged() {
  // Items change in bursts (a click sets one, the window's handler the others, submenus are
  // rebuilt while mirroring): one mirror after the burst, and only for the tab on screen.
  if (mirroring_ || mirrorPending_ || !isVisible()) return;
  // Further changes are dropped until the timer has run: five items changing in one click lead to
  // one mirror.
  mirrorPending_ = true;
  // A zero delay runs the function once control is back in the event loop. With this as context
  // object, the call is dropped if the tab is destroyed first.
  QTimer::singleShot(0, this, [this] {
    mirrorPending_ = false;
    // The user may have moved to another tab since the timer was set. Nothing is lost by skipping,
    // because showing a tab again mirrors it.
    if (isVisible()) Mirror();
  });
}

// Writes a click to where the option lives: the main window, all cards or the report window. The
// closing Mirror() then shows what the target made of it, so a box can spring back if its item did
// not take the new state.
void ReportTab::BoxClicked(const ReportControlRow& row, bool checked) {
  const QString item = Text(row.Item);
  if (row.Notes & kGlobalTowFilter) {
    SetupMainWindow* main = frame_.Main();
    QAction* tow = main ? main->Item(QStringLiteral("mnuTowFilter")) : nullptr;
    if (tow) {
      tow->setChecked(checked);
      // setChecked() emits toggled but not triggered, so the main window is told of the change
      // explicitly.
      main->OptionChanged(tow);
    }
  } else if (row.Notes & (kSetAndReset | kSetAndUpdate)) {
    // Set on every card, not toggled: cards that disagree all end as the box says.
    for (ReportOptionsPort* card : Cards()) {
      if (QAction* action = card->OptionItem(item)) action->setChecked(checked);
      // Each card is told to act on the new value, since setting the check state alone does not
      // trigger the item. It gets either a column reset or the lighter menu item command,
      // depending on the note.
      card->RunOptionCommand(row.Notes & kSetAndReset ? ReportCommand::ResetColumns : ReportCommand::UpdateMenuItem);
    }
  } else if (ReportOptionsPort* port = Port()) {
    QAction* action = port->OptionItem(item);
    // With no such item nothing was written and no mirror follows, so the box stays as the user
    // clicked it.
    if (!action) return;
    if (row.Notes & kSetAndToggle) {
      action->setChecked(checked);
      port->RunOptionCommand(ReportCommand::ToggleOptions);
    } else {
      // Triggering flips the item and runs the window's own handler, as if its menu had been used.
      // The checked argument is not passed on: the item's new state depends on its old one, and
      // Mirror() brings the box into line with it.
      action->trigger();
    }
    if (row.Notes & kSectionAnalysis) port->RebuildOptionSubmenus();
  }
  Mirror();
}

// Makes the list match the submenu row by row and reuses existing items by position. If the window
// or the submenu is absent, the list keeps its present rows.
void ReportTab::FillList(const ReportControlRow& row, QListWidget* list) {
  ReportOptionsPort* port = Port();
  QMenu* menu = port ? port->OptionSubmenu(Text(row.Item)) : nullptr;
  if (!menu || !list) return;
  // Setting texts and check marks emits itemChanged, which the kCheckChange lists would take for
  // user input and write back to the window.
  const QSignalBlocker blocker(list);
  // The current row is remembered by its text because reused items can get a new caption. If "GT3"
  // moves from row 1 to row 2, row 2 is made current again below.
  const QString current = list->currentItem() ? list->currentItem()->text() : QString();
  int shown = 0;
  for (QAction* action : menu->actions()) {
    // Separators and nested submenus take no row, so row numbers differ from action positions: the
    // actions A, separator, B fill rows 0 and 1.
    if (action->isSeparator() || action->menu()) continue;
    // item() gives null past the end, and the new item then appends itself to the list, so it
    // lands at the very position that was asked for.
    QListWidgetItem* item = list->item(shown++);
    if (!item) {
      item = new QListWidgetItem(list);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    item->setText(ListCaption(action->text(), row.List));
    item->setCheckState(action->isChecked() ? Qt::Checked : Qt::Unchecked);
  }
  // The list follows the submenu as it shrinks too (a new session's classes).
  while (list->count() > shown) delete list->takeItem(list->count() - 1);
  const auto found = current.isEmpty() ? QList<QListWidgetItem*>() : list->findItems(current, Qt::MatchExactly);
  if (!found.isEmpty()) list->setCurrentItem(found.front());
  if (row.Notes & kOneAtATime) list->setVisible(true);
}

// Finds the menu action for the current row by caption, not by position, since the menu may have
// been rebuilt since the list was filled. The action is triggered and the window decides the check
// state, which Mirror() reads back.
void ReportTab::ListWrite(const ReportControlRow& row, QListWidget* list) {
  QListWidgetItem* selected = list->currentItem();
  if (!selected) return;
  // Undoes the change that FillList() made for display, so the text can be compared with the
  // menu's captions.
  const QString caption = CaptionOfListItem(selected->text(), row.List);
  if (row.Notes & kOneAtATime) {
    // Unchecking the other rows here is display only and must not count as input. The triggered
    // action is what changes the window.
    const QSignalBlocker blocker(list);
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
    selected->setCheckState(Qt::Checked);
  }
  ReportOptionsPort* port = Port();
  QMenu* menu = port ? port->OptionSubmenu(Text(row.Item)) : nullptr;
  QAction* match = nullptr;
  // The first matching action wins, so a duplicate caption further down the menu is never
  // triggered.
  if (menu)
    for (QAction* action : menu->actions())
      if (!match && !action->isSeparator() && !action->menu() && SameCaption(action->text(), caption)) match = action;
  if (match) {
    match->trigger();
    Mirror();
    return;
  }
  const QString submenu = Text(row.Item);
  // On these three tabs a missing rating is passed over in silence, while a missing class is
  // reported on every tab.
  const bool firstReports =
      Text(spec_.Name) == u"tabF1" || Text(spec_.Name) == u"tabF2" || Text(spec_.Name) == u"tabF4";
  if (submenu == u"mnuClasses")
    frame_.Ui().ShowMessage(QStringLiteral("Class not found."));
  else if (submenu == u"mnuSelectSection")
    frame_.Ui().ShowMessage(QStringLiteral("Section not found."));
  else if (IsRatingList(row.List) && !firstReports)
    frame_.Ui().ShowMessage(QStringLiteral("Rating not found."));
}

void ReportTab::MirrorEdit(const ReportControlRow& row, NumericField* edit) {
  ReportOptionsPort* port = Port();
  if (!port || !edit) return;
  const auto value = port->OptionNumber(row.Number);
  // The window has no such number, so the field keeps its text.
  if (!value) return;
  switch (row.Number) {
    case ReportNumber::LapsToAverage:
      // Two numbers make up this text: a lap count and a fraction that stands for a percentage. A
      // window without the fraction counts as 0.0.
      edit->setText(LapsToAverageText(static_cast<int32_t>(*value),
                                      port->OptionNumber(ReportNumber::LapsToAverageFraction).value_or(0.0)));
      break;
    case ReportNumber::LapsToCompareA:
    case ReportNumber::LapsToCompareB: edit->setText(LapsToCompareText(*value)); break;
    default:
      // The remaining numbers are times, converted with the live session's time scale. EditLeft()
      // uses the same scale on the way back, and the two must stay in step or each visit to the
      // field would alter the value.
      edit->setText(
          StintsTimeText(static_cast<int32_t>(*value), TimeScaleOf(frame_.Context()->Session.LiveSessionInfo)));
      break;
  }
}

// Parses the field, stores the number, has the window act on it and mirrors the result. The mirror
// also replaces the typed text with the window's own wording of the value.
void ReportTab::EditLeft(const ReportControlRow& row, NumericField* edit) {
  ReportOptionsPort* port = Port();
  if (!port) return;
  switch (row.Number) {
    case ReportNumber::LapsToAverage: {
      QString text = edit->text().trimmed();
      // A percentage goes to the fraction and leaves the count alone: "25%" stores 0.25. A plain
      // "10" stores 10 and sets the fraction to 0.0, so the earlier percentage no longer applies.
      // Zero, negative or unreadable input stores nothing, and the mirror below restores the old
      // text.
      if (text.endsWith(u'%')) {
        text.chop(1);
        if (const auto percent = ParseLocaleNumber(text); percent && *percent > 0) {
          port->SetOptionNumber(ReportNumber::LapsToAverageFraction, *percent / 100.0);
          port->RunOptionCommand(ReportCommand::Rebuild);
        }
      } else if (const auto count = ParseLocaleInteger(text); count && *count > 0) {
        port->SetOptionNumber(ReportNumber::LapsToAverage, *count);
        port->SetOptionNumber(ReportNumber::LapsToAverageFraction, 0.0);
        port->RunOptionCommand(ReportCommand::Rebuild);
      }
      break;
    }
    case ReportNumber::LapsToCompareA:
    case ReportNumber::LapsToCompareB: {
      // Unreadable text stores nothing and rebuilds nothing.
      const auto value = LapsToCompareFromText(edit->text());
      // Leaves before the mirror too, so the unreadable text stays in the field for the user to
      // correct.
      if (!value) return;
      port->SetOptionNumber(row.Number, *value);
      port->RunOptionCommand(ReportCommand::Rebuild);
      break;
    }
    default:
      if (const auto stored = StintsTimeFromText(edit->text(), TimeScaleOf(frame_.Context()->Session.LiveSessionInfo)))
        port->SetOptionNumber(row.Number, *stored);
      // Runs even when the text could not be read; nothing was stored then, and the mirror brings
      // back the window's value.
      port->RunOptionCommand(ReportCommand::ToggleOptions);
      break;
  }
  Mirror();
}

// Greys out controls that have no effect under the present check states. It sees only the
// controls, so the boxes must be mirrored first. A tab that lacks one of the rows gets null for
// it, which each use tests.
void ReportTab::ApplyEnableRules() {
  const auto box = [this](const char* suffix) -> QCheckBox* {
    // The comparison is case sensitive and takes the first row with that item name, so the names
    // used below must match the spec's spelling exactly.
    for (const ReportControlRow& row : spec_.Rows)
      if (row.Kind == K::Box && QString::fromLatin1(row.Item) == QLatin1String(suffix)) return Box(Text(row.Control));
    return nullptr;
  };
  const auto list = [this](const char* submenu) -> QListWidget* {
    for (const ReportControlRow& row : spec_.Rows)
      if (row.Kind == K::List && QString::fromLatin1(row.Item) == QLatin1String(submenu))
        return List(Text(row.Control));
    return nullptr;
  };
  QCheckBox* exclude = box("mnuExcludeOtherClasses");
  QCheckBox* allRatings = box("mnuAllRatings");
  QListWidget* classes = list("mnuClasses");
  QListWidget* ratings = list("mnuRatings");
  const auto listsFollow = [&] {
    // A list is of use only while the box that overrides it is unchecked: with Include All Ratings
    // checked, the ratings list is disabled.
    if (classes && exclude) classes->setEnabled(!exclude->isChecked());
    if (ratings && allRatings) ratings->setEnabled(!allRatings->isChecked());
  };
  switch (spec_.Rule) {
    case ReportEnableRule::None: break;
    case ReportEnableRule::Lists:
      if (exclude) exclude->setEnabled(true);
      if (allRatings) allRatings->setEnabled(true);
      listsFollow();
      break;
    case ReportEnableRule::F4:
      // All Ratings can be changed only while the report is shown by drivers. The ratings list
      // still follows the All Ratings check mark, even when that box itself is disabled.
      if (QCheckBox* drivers = box("mnuShowByDrivers"); drivers && allRatings)
        allRatings->setEnabled(drivers->isChecked());
      listsFollow();
      break;
    case ReportEnableRule::ShowAllDisables: {
      QCheckBox* all = box("mnuShowAll");
      if (all && all->isChecked()) {
        for (QWidget* widget : std::initializer_list<QWidget*>{exclude, allRatings, classes, ratings})
          if (widget) widget->setEnabled(false);
      } else {
        // The boxes must be enabled again explicitly, because an earlier pass with Show All
        // checked has left them disabled.
        if (exclude) exclude->setEnabled(true);
        if (allRatings) allRatings->setEnabled(true);
        listsFollow();
      }
      break;
    }
  }
}

void ReportTab::OpenWindow() {
  if (ReportOptionsPort* port = ButtonPort()) {
    port->OptionsWindow().show();
    port->OptionsWindow().raise();
  }
  Mirror();
}

// Brings the report window up through the main window's menu item, then triggers the export item
// in it. Without a main window or a toggle item, the export still runs on the window as it is.
void ReportTab::ExportThroughMain(const char* windowItem, bool refreshPitStops) {
  ReportOptionsPort* port = ButtonPort();
  if (!port) return;
  SetupMainWindow* main = frame_.Main();
  if (QAction* toggle = main ? main->Item(Text(spec_.ToggleItem)) : nullptr) {
    toggle->trigger();
    // The toggle item may hide a window that was already open. A second trigger then shows it
    // again, so the window ends up visible from either starting state.
    if (!port->OptionsWindow().isVisible()) toggle->trigger();
  }
  // Has to come before the export item is triggered, so that the file is written from refreshed
  // pit stops.
  if (refreshPitStops) port->RunOptionCommand(ReportCommand::RefreshPitStops);
  if (QAction* item = port->OptionItem(Text(windowItem))) item->trigger();
}

void ReportTab::SaveReportToCSV() { ExportThroughMain(spec_.CsvItem, Text(spec_.Name) == u"tabSF2"); }

void ReportTab::copyReportToClipboard() { ExportThroughMain(spec_.CopyItem, false); }

void ReportTab::PrintReport() {
  if (ReportOptionsPort* port = ButtonPort())
    if (QAction* item = port->OptionItem(Text(spec_.PrintItem))) item->trigger();
}

void ReportTab::setFont() {
  if (Text(spec_.Form.Name).isEmpty()) {
    for (ReportOptionsPort* card : Cards())
      if (QAction* item = card->OptionItem(Text(spec_.FontItem))) item->trigger();
    return;
  }
  if (ReportOptionsPort* port = ButtonPort())
    if (QAction* item = port->OptionItem(Text(spec_.FontItem))) item->trigger();
}

// Pushes the state of all mirrored boxes to each card at once, which also brings cards that
// disagreed with the first one into line.
void ReportTab::ApplyToAllTimeCards() {
  for (ReportOptionsPort* card : Cards()) {
    for (const ReportControlRow& row : spec_.Rows) {
      // Boxes that are not mirrored do not show the cards' state, so pushing them would overwrite
      // settings the user never saw here.
      if (row.Kind != K::Box || (row.Notes & kNotMirrored)) continue;
      if (QAction* item = card->OptionItem(Text(row.Item)))
        if (QCheckBox* box = Box(Text(row.Control))) item->setChecked(box->isChecked());
    }
    // One reset per card after all its items are set, not one per item.
    card->RunOptionCommand(ReportCommand::ResetColumns);
  }
}

// ---------------------------------------------------------------------------------------------
// The page

ReportsPage::ReportsPage(SetupFrame& frame, ReportPortLookup ports, TimeCardPorts cards, QWidget* parent)
    : SetupPage(frame, QStringLiteral("tabReports"), QStringLiteral("Reports"), parent) {
  auto* layout = new QVBoxLayout(this);
  pgReports = new QTabWidget(this);
  pgReports->setObjectName(QStringLiteral("pgReports"));
  layout->addWidget(pgReports);
  for (const ReportTabSpec& spec : ReportTabSpecs()) {
    auto* tab = new ReportTab(frame, spec, ports, cards, pgReports);
    tabs_.push_back(tab);
    pgReports->addTab(tab, QString::fromLatin1(spec.Caption));
  }
  // Connected only after the tabs are added. The first addTab() changes the current index, and an
  // earlier connection would mirror and set the window title while the page is still being built.
  connect(pgReports, &QTabWidget::currentChanged, this, &ReportsPage::pgReportsChange);
}

ReportTab* ReportsPage::Tab(const QString& name) const {
  for (ReportTab* tab : tabs_)
    if (tab->objectName() == name) return tab;
  return nullptr;
}

void ReportsPage::Refresh() {
  // Only the tab on screen is brought up to date. The others are mirrored when the user switches
  // to them.
  if (auto* tab = qobject_cast<ReportTab*>(pgReports->currentWidget())) tab->Mirror();
}

// Coming back to this page does not change the current tab, so currentChanged stays silent and the
// title and the mirror have to be renewed by hand.
void ReportsPage::PageShown() { pgReportsChange(pgReports->currentIndex()); }

void ReportsPage::pgReportsChange(int index) {
  // An index of -1 gives a null widget, which ends the function on the next line.
  auto* tab = qobject_cast<ReportTab*>(pgReports->widget(index));
  if (!tab) return;
  // The title belongs to the top level window that holds the page; for the first tab it reads
  // "Settings - F1 - Best Splits".
  window()->setWindowTitle(QStringLiteral("Settings - ") + pgReports->tabText(index));
  tab->Mirror();
}
