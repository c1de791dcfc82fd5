/*
 * Drives a graph window from a settings page. Tables tie the controls to graph options, menu items
 * and number settings; the constructor builds the controls from them, and clicks go to the window
 * as item names through GraphClick. PageShown works the other way: it reads the window's marks and
 * numbers into the controls with signals blocked, and FollowVisibility then hides what the window
 * does not offer. The port is fetched again for each action, and nothing is sent while it is null.
 */
#include "setup/GraphingPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "model/GraphOptions.h"
#include "model/Session.h"
#include "setup/SetupControls.h"
#include "widgets/Controls.h"
#include "widgets/MirrorBinder.h"
#include "widgets/NumericField.h"
#include "widgets/SetupPorts.h"
#include "widgets/WindowUi.h"

namespace {

using O = GraphOptions;

// The graph's items by their members; a click goes to the item by its bound name.
QString ItemOf(GraphOption option) { return QString::fromLatin1(GraphOptionItemName(option)); }

// Captions and Items are matched by position, so the two lists must have the same length and
// order: the button at index i stands for Items[i].
struct Group {
  const char* Name;
  const char* Caption;
  std::vector<const char*> Captions;
  std::vector<GraphOption> Items;
};

// Built on the first call and kept from then on, so references into it stay valid. The analysis
// types have to remain the first group, because SetGraphAnalysisType takes front().
const std::vector<Group>& GroupTable() {
  static const std::vector<Group> groups = {
      {"rdoGraphType",
       "Analysis Type",
       {"Laptime Analysis", "Gap Analysis", "Gap On Track Analysis", "Tow Analysis", "Lap - Accumulative",
        "Lap - by Sections", "Section Analysis"},
       {&O::LapTimeAnalysis, &O::GapAnalysis, &O::GapOnTrackAnalysis, &O::TowAnalysis, &O::LapDiffAnalysis,
        &O::LapAnalysis, &O::SectionAnalysis}},
      {"rdoBaseLap",
       "Base Lap",
       {"P1 Best Lap", "P1 Optimal Lap", "P1 Rolling Lap", "Team Best Lap", "Team Optimal Lap", "Team Rolling Lap",
        "Specific Car/Lap", "Zero"},
       {&O::BaseLapBestLap, &O::BaseLapOptimalLap, &O::BaseLapRollingLap, &O::BaseLapTeamBestLap,
        &O::BaseLapTeamOptimalLap, &O::BaseLapTeamRollingLap, &O::BaseLapSpecificLap, &O::BaseLapZero}},
      {"rdoCompareLap",
       "Compare Lap",
       {"Best Lap", "Optimal Lap", "Rolling Lap", "Current Lap", "Specific Lap"},
       {&O::CompareBestLap, &O::CompareOptimalLap, &O::CompareRollingLap, &O::CompareCurrentLap,
        &O::CompareSpecificLap}},
      {"rdoGapAnalysisBaseLap",
       "Gap Analysis Base Lap",
       {"vs Lap Leader", "vs Current Leader", "vs Specific Car", "vs Average Lap"},
       {&O::VsLapLeader, &O::VsCurrentLeader, &O::VsSpecificCar, &O::VsAverageLap}},
  };
  return groups;
}

// Name is both the object name and the key in Boxes, which PageShown and FollowVisibility use to
// find the box again.
struct Box {
  const char* Name;
  const char* Caption;
  GraphOption Option;
};

// These rows drive creation, clicks, marks and visibility alike, apart from two options the loops
// single out: LeaderOnTop gets no click and ChartDriverName keeps its visibility.
const Box kBoxes[] = {{"ckSortByTime", "Sort By Time", &O::SortByLapTimes},
                      {"ckExcludeTow", "Exclude Tow", &O::ExcludeTow},
                      {"ckvsTOD", "vs Time Of Day", &O::VsTimeOfDay},
                      {"ckDriverName", "Driver Name", &O::ChartDriverName},
                      {"ckLeaderOnTop", "Leader On Top", &O::LeaderOnTop},
                      {"ckLapBehindLeader", "Lap Behind Leader", &O::LapBehindLeader},
                      {"ckYellowLaps", "Yellow Laps", &O::YellowLaps},
                      {"ckPitStops", "Pit Stops", &O::PitStops},
                      {"ckLapStatus", "Lap Status", &O::LapStatus},
                      {"ckGraphSpeed", "Graph Speed", &O::GraphAsSpeed},
                      {"ckCautionOffSet", "Caution Offset", &O::CautionOffset}};

// Each row holds the object name, the caption and the item the button clicks.
const char* const kButtons[][3] = {{"btnAdvancedOptions", "Advanced Options", "mnuChartEditor"},
                                   {"btnSaveGraphSettings", "Save Settings", "mnuSaveChartSettings"},
                                   {"btnLoadGraphSettings", "Load Settings", "mnuLoadChartSettings"},
                                   {"btnPrint", "Print", "mnuPrint"},
                                   {"btnClearAllCars", "Clear All Cars", "mnuClearAllCars"},
                                   {"btnSelectAllCars", "Select All Cars", "mnuSelectAllCars"},
                                   {"btnSelectMyClass", "Select My Class", "mnuMyClass"},
                                   {"btnAddVirtualCar", "Add Virtual Car", "mnuAddVirtualCar"},
                                   {"btnSetMinMax", "Set Min/Max", "mnuSetMinMax"},
                                   {"btnShowGraph", "Open Window", ""}};

// Each row holds the object name, the caption and the name of the graph number, which the
// constructor writes and PageShown reads.
const char* const kNumbers[][3] = {{"edtLineWidth", "Line Width", "GraphLineWidth"},
                                   {"edtPointSize", "Point Size", "GraphPointSize"},
                                   {"edtMaxLaps", "Max Laps", "MaxLapsToGraph"}};

}  // namespace

GraphingPage::GraphingPage(SetupFrame& frame, std::function<SetupGraphPort*()> graph, QWidget* parent)
    : SetupPage(frame, QStringLiteral("tabGraphing"), QStringLiteral("Graphing"), parent), graph_(std::move(graph)) {
  auto* page = new QGridLayout(this);
  auto* groups = new QVBoxLayout;
  for (const Group& group : GroupTable()) {
    QStringList captions;
    for (const char* caption : group.Captions) captions << QString::fromLatin1(caption);
    // The last argument is 2 for the groups with seven and eight captions, and 1 for those with
    // five and four.
    auto* radio = new RadioGroup(QString::fromLatin1(group.Caption), captions, this, captions.size() > 5 ? 2 : 1);
    radio->setObjectName(QString::fromLatin1(group.Name));
    Groups[radio->objectName()] = radio;
    groups->addWidget(radio);
    // Copied so that the handler can capture the list by value and outlive the loop.
    const std::vector<GraphOption> items = group.Items;
    // The analysis type decides which other controls apply, so its clicks take the route through
    // SetGraphAnalysisType, which updates visibility as well. The other groups only click their
    // item.
    const bool analysis = QLatin1String(group.Name) == QLatin1String("rdoGraphType");
    connect(radio, &RadioGroup::Clicked, this, [this, items, analysis](int index) {
      if (analysis) {
        SetGraphAnalysisType(index);
        return;
      }
      // The range test comes before the index is used, so a negative index or one past the table
      // sends nothing.
      if (SetupGraphPort* port = Graph(); port && index >= 0 && index < static_cast<int>(items.size()))
        port->GraphClick(ItemOf(items[static_cast<size_t>(index)]));
    });
  }
  groups->addStretch();
  page->addLayout(groups, 0, 0, 2, 1);

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  auto* optionGrid = new QVBoxLayout(options);
  for (const Box& entry : kBoxes) {
    QCheckBox* box = AddBox(options, QString::fromLatin1(entry.Name), QString::fromLatin1(entry.Caption));
    Boxes[box->objectName()] = box;
    optionGrid->addWidget(box);
    // "Leader On Top" only shows its item.
    if (entry.Option == &O::LeaderOnTop) continue;
    const QString item = ItemOf(entry.Option);
    // Qt emits clicked for the user's action and not for setChecked, so filling the box in
    // PageShown does not click the item.
    connect(box, &QCheckBox::clicked, this, [this, item] {
      if (SetupGraphPort* port = Graph()) port->GraphClick(item);
    });
  }
  auto* numbers = new QGridLayout;
  int row = 0;
  for (const auto& entry : kNumbers) {
    NumericField* edit = AddField(numbers, row++, 0, QString::fromLatin1(entry[0]), QString::fromLatin1(entry[1]));
    Edits[edit->objectName()] = edit;
    const QString setting = QString::fromLatin1(entry[2]);
    // The number goes to the window when the field is left, not with each keystroke.
    edit->OnLeave = [this, edit, setting] {
      SetupGraphPort* port = Graph();
      if (!port) return;
      // Text that is not a whole number is ignored.
      if (const auto value = edit->Integer()) port->SetGraphNumber(setting, *value);
    };
  }
  optionGrid->addLayout(numbers);
  optionGrid->addStretch();
  page->addWidget(options, 0, 1, 2, 1);

  auto* commands = new QVBoxLayout;
  for (const auto& entry : kButtons) {
    auto* button = new QPushButton(QString::fromLatin1(entry[1]), this);
    button->setObjectName(QString::fromLatin1(entry[0]));
    Buttons[button->objectName()] = button;
    commands->addWidget(button);
    const QString item = QString::fromLatin1(entry[2]);
    connect(button, &QPushButton::clicked, this, [this, item] {
      SetupGraphPort* port = Graph();
      if (!port) return;
      // A row without an item name opens the graph window instead of clicking something in it.
      if (item.isEmpty())
        port->ShowGraphWindow();
      else
        port->GraphClick(item);
    });
  }
  commands->addStretch();
  page->addLayout(commands, 0, 2);
  SectionList = new CheckListBox(this);
  SectionList->setObjectName(QStringLiteral("SectionList"));
  SectionList->setToolTip(QStringLiteral("Section to analyze"));
  page->addWidget(SectionList, 0, 3, 2, 1);
  // The handler passes on a row number, which selectSection checks against the list before using
  // it.
  connect(SectionList, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { selectSection(SectionList->row(item)); });
}

void GraphingPage::Refresh() {}

void GraphingPage::Stretch() {}

// Without the window only the analysis group is touched and goes to its first entry; the other
// controls keep their last state.
void GraphingPage::PageShown() {
  SetupGraphPort* port = Graph();
  if (!port) {
    // Keeps SetItemIndex from emitting signals that would run the click handler. The blocker lasts
    // until this block returns.
    const QSignalBlocker blocker(Groups[QStringLiteral("rdoGraphType")]);
    Groups[QStringLiteral("rdoGraphType")]->SetItemIndex(0);
    return;
  }
  for (const Group& group : GroupTable()) {
    RadioGroup* radio = Groups[QString::fromLatin1(group.Name)];
    // One blocker for each group, released at the end of its pass. Without it, showing the
    // window's state could click the items again.
    const QSignalBlocker blocker(radio);
    // The first marked item wins, and with no mark the first button is chosen. If GapAnalysis is
    // the only analysis mark set, the loop stops at i = 1 and the second button is selected.
    int index = 0;
    for (size_t i = 0; i < group.Items.size(); ++i)
      if (port->GraphMarks().*group.Items[i]) {
        index = static_cast<int>(i);
        break;
      }
    radio->SetItemIndex(index);
  }
  for (const auto& entry : kNumbers)
    Edits[QString::fromLatin1(entry[0])]->SetInteger(port->GraphNumber(QString::fromLatin1(entry[2])));
  for (const Box& entry : kBoxes) {
    QCheckBox* box = Boxes[QString::fromLatin1(entry.Name)];
    const QSignalBlocker blocker(box);
    box->setChecked(port->GraphMarks().*entry.Option);
  }
  {
    const QSignalBlocker blocker(SectionList);
    const QStringList items = port->SectionItems();
    for (int i = 0; i < PageSession().TrackData.Sections.Length(); ++i) {
      const TSectionData& section = PageSession().TrackData.Sections[i];
      // Sections whose type contains a P are left out of the list.
      if (section.SectionType.contains(u'P')) continue;
      // An alias already listed is passed over, so showing the page again, or two sections sharing
      // an alias, gives a single entry.
      if (!SectionList->findItems(section.Alias, Qt::MatchExactly).isEmpty()) continue;
      // The window is asked about a section's check only when it has an item of that name;
      // otherwise the entry starts unchecked.
      SectionList->AddItem(section.Alias, items.contains(section.Alias) && port->SectionChecked(section.Alias));
    }
  }
  FollowVisibility(*port);
}

// Changes visibility only, never a check or a number. It reads the window's present state, so it
// has to run after a click that may alter that state.
void GraphingPage::FollowVisibility(SetupGraphPort& port) {
  for (const Box& entry : kBoxes) {
    // The driver name box is not tied to its item's visibility and stays as it is.
    if (entry.Option == &O::ChartDriverName) continue;
    Boxes[QString::fromLatin1(entry.Name)]->setVisible(port.GraphItemVisible(ItemOf(entry.Option)));
  }
  // Each of these two groups follows a single menu item, so its buttons appear and disappear
  // together.
  Groups[QStringLiteral("rdoBaseLap")]->setVisible(port.GraphItemVisible(QStringLiteral("mnuSelectBaseLap")));
  Groups[QStringLiteral("rdoCompareLap")]->setVisible(port.GraphItemVisible(QStringLiteral("mnuSelectLap")));
  // The gap base lap group and the virtual car button share this one mark and so come and go
  // together.
  const bool gap = port.GraphMarks().GapAnalysis;
  Groups[QStringLiteral("rdoGapAnalysisBaseLap")]->setVisible(gap);
  Buttons[QStringLiteral("btnAddVirtualCar")]->setVisible(gap);
  SectionList->setVisible(port.GraphMarks().SectionAnalysis);
  Edits[QStringLiteral("edtMaxLaps")]->setVisible(port.GraphItemVisible(QStringLiteral("mnuMaxLaps")));
  Buttons[QStringLiteral("btnSetMinMax")]->setVisible(port.GraphItemVisible(QStringLiteral("mnuSetMinMax")));
}

void GraphingPage::SetGraphAnalysisType(int index) {
  SetupGraphPort* port = Graph();
  if (!port) return;
  const Group& analysis = GroupTable().front();
  if (index < 0 || index >= static_cast<int>(analysis.Items.size())) return;
  // Clicked before FollowVisibility, which reads the marks and items as the window holds them
  // after the click.
  port->GraphClick(ItemOf(analysis.Items[static_cast<size_t>(index)]));
  FollowVisibility(*port);
}

// Makes the check list behave as a single choice: the clicked row becomes the only checked one,
// then the matching item is clicked in the window.
void GraphingPage::selectSection(int row) {
  SetupGraphPort* port = Graph();
  if (!port || row < 0 || row >= SectionList->count()) return;
  {
    // Blocks the list's signals while the checks move, and ends before the window is called.
    const QSignalBlocker blocker(SectionList);
    // With four rows and row = 2, entry 2 is checked and entries 0, 1 and 3 are cleared.
    for (int i = 0; i < SectionList->count(); ++i) SectionList->SetChecked(i, i == row);
  }
  const QString caption = SectionList->item(row)->text();
  // The list is filled from the session's track sections while the window has items of its own, so
  // a listed name may have no counterpart there. The user is told and no click is sent.
  if (!port->SectionItems().contains(caption)) {
    Frame().Ui().ShowMessage(QStringLiteral("Section not found."));
    return;
  }
  // Section items are addressed by a prefix and the caption: a section called S1 is clicked as
  // "Section:S1".
  port->GraphClick(QStringLiteral("Section:") + caption);
}
