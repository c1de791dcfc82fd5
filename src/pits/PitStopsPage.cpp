/*
 * Builds the setup page for fuel economy and pit stop settings and carries values between its
 * widgets, the session and the stored fuel list. Showing the tab fills edits_ and the car grid,
 * writes the edits and then validates them. Leaving a field reads the edits into edits_, validates
 * and writes the result back, so widgets and edits_ must be synchronised in that order. Widgets
 * are found by object name in maps the constructor fills, and filling_ marks the times when the
 * page itself is writing, so that its own changes are not taken as entries.
 */
#include "pits/PitStopsPage.h"

#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "model/DataFiles.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "pits/TfrmPitWindows.h"
#include "pits/core/FuelUnits.h"
#include "pits/core/PitCalculator.h"
#include "pits/core/PitStopSettings.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include "widgets/MirrorBinder.h"
#include "widgets/NumericField.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"

namespace {

// Filling, validating, saving and importing all ask CachedIniFile for this one path, so they work
// on the same fuel list.
QString FuelListFile() { return DataFilePath(QStringLiteral("FuelEconomy.ini")); }

// The economy block's edits by name and their place in FuelPageEdits.
struct EditSlot {
  // Must be the object name given to the edit in the constructor: the loops over the table look
  // the widget up by it and use the result without a null check.
  const char* name;
  QString FuelPageEdits::*field;
  // The field the validation is told the user has left, and also the way back from a field the
  // validation names to the edit that gets the focus.
  FuelField sender;
};
// ReadEdits and WriteEdits carry just the edits listed here. The yellow laps and the two lap times
// have no slot, so calculatePitWindows reads those straight from their widgets.
const EditSlot kEconomyEdits[] = {
    {"edtFuelEconomy_G", &FuelPageEdits::green, FuelField::Green},
    {"edtFuelEconomy_Y", &FuelPageEdits::yellow, FuelField::Yellow},
    {"edtPerLap_G", &FuelPageEdits::perLapG, FuelField::PerLapG},
    {"edtPerLap_Y", &FuelPageEdits::perLapY, FuelField::PerLapY},
    {"edtPerTank_G", &FuelPageEdits::perTankG, FuelField::PerTankG},
    {"edtPerTank_Y", &FuelPageEdits::perTankY, FuelField::PerTankY},
    {"edtCapacity", &FuelPageEdits::capacity, FuelField::Capacity},
    {"edtFuelEconomyTrackLength", &FuelPageEdits::trackLength, FuelField::TrackLength},
    {"edtTotalLaps", &FuelPageEdits::totalLaps, FuelField::TotalLaps},
    {"edtPaceLaps", &FuelPageEdits::paceLaps, FuelField::PaceLaps},
    {"edtRaceDuration", &FuelPageEdits::raceDuration, FuelField::YellowLaps},
    {"edtPitTime", &FuelPageEdits::pitTime, FuelField::YellowLaps},
};

// Double clicks on labels reach the page through this filter.
class DoubleClicks : public QObject {
 public:
  DoubleClicks(QObject* parent, std::function<void(QObject*)> onDouble) : QObject(parent), on_(std::move(onDouble)) {}
  // Returning false lets the event go on to the watched widget, so a double click in the average
  // lap time edit still does its normal text selection.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) on_(watched);
    return false;
  }

 private:
  std::function<void(QObject*)> on_;
};

}  // namespace

// The widgets come first, then the mirrors, then the handlers. The later parts fetch widgets by
// name through Edit, Label and Box, so a widget must be created above the code that connects it.
PitStopsPage::PitStopsPage(SetupFrame& frame, QWidget* parent)
    : SetupPage(frame, QStringLiteral("tabPitStops"), QStringLiteral("Pit Stops"), parent) {
  auto* layout = new QGridLayout(this);
  auto* fuel = new QGroupBox(QStringLiteral("Fuel Economy"), this);
  auto* fuelGrid = new QGridLayout(fuel);
  // The fuel box spans both rows while the pit box takes only the first. Together with the row
  // stretch at the end, spare height goes to the second row and does not pull the pit box apart.
  layout->addWidget(fuel, 0, 0, 2, 1);
  // Registers the label under its name, which is what Label searches later. A second label with
  // the same name would replace the first in the map, though both would stay on the page.
  const auto label = [this](const QString& name, const QString& text, QGridLayout* into, int row, int col) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    into->addWidget(l, row, col);
    labels_[name] = l;
    return l;
  };
  // Returns the edit so that a caller can chain a tooltip. The numeric flag also decides how
  // SetPitTime can mark an error, because only a NumericField has SetFeedback.
  const auto edit = [this](const char* name, bool numeric, QGridLayout* into, int row, int col) {
    QLineEdit* e = AddEdit(QString::fromLatin1(name), numeric);
    into->addWidget(e, row, col);
    return e;
  };
  label(QStringLiteral("labGreen"), QStringLiteral("Green"), fuelGrid, 1, 0);
  label(QStringLiteral("labYellow"), QStringLiteral("Yellow"), fuelGrid, 2, 0);
  label(QStringLiteral("labGreenUnits"), QStringLiteral("MPG"), fuelGrid, 0, 1);
  label(QStringLiteral("txtGallonsPerLap_G"), QStringLiteral("g/Lap"), fuelGrid, 0, 2);
  label(QStringLiteral("labPerTank"), QStringLiteral("Laps/Tank"), fuelGrid, 0, 3);
  edit("edtFuelEconomy_G", true, fuelGrid, 1, 1);
  edit("edtPerLap_G", true, fuelGrid, 1, 2);
  edit("edtPerTank_G", true, fuelGrid, 1, 3);
  edit("edtFuelEconomy_Y", true, fuelGrid, 2, 1);
  edit("edtPerLap_Y", true, fuelGrid, 2, 2);
  edit("edtPerTank_Y", true, fuelGrid, 2, 3);
  label(QStringLiteral("labYellowUnits"), QStringLiteral("MPG"), fuelGrid, 3, 1);
  label(QStringLiteral("txtGallonsPerLap_Y"), QStringLiteral("g/Lap"), fuelGrid, 3, 2);
  label(QStringLiteral("labCapacity"), QStringLiteral("Capacity"), fuelGrid, 4, 0);
  edit("edtCapacity", true, fuelGrid, 4, 1);
  label(QStringLiteral("labCapacityUnits"), QStringLiteral("Gallons"), fuelGrid, 4, 2);
  label(QStringLiteral("labTrackLength"), QStringLiteral("Track Length"), fuelGrid, 5, 0);
  edit("edtFuelEconomyTrackLength", true, fuelGrid, 5, 1);
  label(QStringLiteral("labDistanceUnits"), QStringLiteral("Miles"), fuelGrid, 5, 2);
  label(QStringLiteral("labTotalLaps"), QStringLiteral("Total Laps"), fuelGrid, 6, 0);
  edit("edtTotalLaps", true, fuelGrid, 6, 1);
  label(QStringLiteral("labPaceLaps"), QStringLiteral("Pace Laps"), fuelGrid, 6, 2);
  edit("edtPaceLaps", true, fuelGrid, 6, 3);
  label(QStringLiteral("labRaceDuration"), QStringLiteral("Race Duration"), fuelGrid, 7, 0);
  edit("edtRaceDuration", false, fuelGrid, 7, 1);
  label(QStringLiteral("labYellowLaps"), QStringLiteral("Yellow Laps"), fuelGrid, 7, 2);
  edit("edtYellowLaps", true, fuelGrid, 7, 3);
  label(QStringLiteral("labGreenLapTime"), QStringLiteral("Green Lap Time"), fuelGrid, 8, 0);
  edit("edtGreenLapTime", false, fuelGrid, 8, 1);
  label(QStringLiteral("labYellowLapTime"), QStringLiteral("Yellow Lap Time"), fuelGrid, 8, 2);
  edit("edtYellowLapTime", false, fuelGrid, 8, 3);
  // These four stay empty until there is a result: calculatePitWindows fills them, and WriteEdits
  // also sets the stops required from edits_.
  label(QStringLiteral("txtStopsRequired"), QString(), fuelGrid, 9, 0);
  label(QStringLiteral("labETAGreen"), QString(), fuelGrid, 9, 1);
  label(QStringLiteral("labTotalLapswYellow"), QString(), fuelGrid, 9, 2);
  label(QStringLiteral("labETAYellow"), QString(), fuelGrid, 9, 3);
  auto* calc = new QPushButton(QStringLiteral("Calc"), fuel);
  calc->setObjectName(QStringLiteral("btnCalc"));
  calc->setToolTip(
      QStringLiteral("Calculate Pit Windows based on entered values. Used before the race to calculate pit windows."));
  calc->setDefault(true);
  auto* save = new QPushButton(QStringLiteral("Save"), fuel);
  save->setObjectName(QStringLiteral("btnSave"));
  save->setToolTip(QStringLiteral("Apply and Save Fuel Economy changes."));
  auto* reset = new QPushButton(QStringLiteral("Reset"), fuel);
  reset->setObjectName(QStringLiteral("btnReset"));
  reset->setToolTip(QStringLiteral("Apply Fuel Economy to all cars in list, set as default."));
  fuelGrid->addWidget(calc, 10, 0);
  fuelGrid->addWidget(save, 10, 1);
  fuelGrid->addWidget(reset, 10, 2);
  grid_ = new StringGrid(fuel);
  grid_->setObjectName(QStringLiteral("sgdFuelEconomy"));
  grid_->SetColCount(6);
  grid_->SetRowCount(2);
  grid_->SetFixedCols(2);
  grid_->SetDefaultRowHeight(18);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Each car's economies and tank are typed into its row; Save reads them from there.
  grid_->SetEditing(true, [this](int col, int) {
    // The car column is looked up on each call instead of being remembered, and a negative result
    // makes nothing editable. With the car column at 1, columns 3, 4 and 5 accept typing: the two
    // economies and the tank.
    const int car = FuelCarColumn(grid_->Table());
    return car >= 0 && col >= car + 2 && col <= car + 4;
  });
  fuelGrid->addWidget(grid_, 11, 0, 1, 4);
  // Runs for each cell drawn and only changes its look, never the table. Without a car column the
  // cells keep their default look.
  grid_->SetOnDrawCell([this](int col, int row, const QRect&, GridDrawState, CellLook& look) {
    const int C = FuelCarColumn(grid_->Table());
    if (C < 0) return;
    // Tested before the heading row is left out, so the headings of the green and yellow economy
    // columns are coloured along with their cells. The black font keeps the text readable on both
    // bright backgrounds.
    if (col == C + 2 || col == C + 3) {
      look.background = col == C + 2 ? clLime : clYellow;
      look.fontColor = clBlack;
      return;
    }
    if (row < 1) return;
    if (col == C) {
      // The cell text is trimmed before the lookup, and InRange rejects the index of a number the
      // session does not know, so such a row is drawn plainly.
      const int32_t index = GetCompetitorIndex(PageSession(), grid_->Cells(col, row).trimmed(), -1, false);
      if (PageSession().LiveCompetitors.InRange(index) &&
          PageSession().LiveCompetitors[index].CarColor != CurrentSettings().DefaultCarColor) {
        // Reached only when the car's colour differs from the default one, so cars without a
        // colour of their own keep the grid's normal look. The pen colour is applied together with
        // the background, never alone.
        look.background = PageSession().LiveCompetitors[index].CarColor;
        look.fontColor = PageSession().LiveCompetitors[index].PenColor;
      }
    } else if (grid_->Cells(col, 0) == u"CLS") {
      const QString cls = grid_->Cells(col, row);
      look.background = LoadClassColors(PageSession(), cls);
      // TeamCars is a comma-separated list in which the first entry ranks above the others. With
      // "A,B", class A gets the team car colour and class B the highlight colour. The entries are
      // not trimmed, so "A, B" would not match class B.
      const QStringList team = CurrentSettings().MainOptions.TeamCars.split(u',', Qt::SkipEmptyParts);
      if (!team.isEmpty() && team.contains(cls))
        look.background = team.first() == cls ? CurrentSettings().TeamCarColor : CurrentSettings().HighlightColor;
      // Computed last because the background may have changed from the class colour to a team
      // colour just above, and the text must contrast with the final one.
      look.fontColor = ContrastColor(ColorToRGB(look.background), ColorToRGB(grid_->FontColor()));
    }
  });
  QAction* import = gridMenu_.addAction(QStringLiteral("Import Fuel Economy (CSV)"));
  import->setObjectName(QStringLiteral("mnuImportFuelEconomy"));
  QAction* exportList = gridMenu_.addAction(QStringLiteral("Export Fuel Economy (CSV)"));
  exportList->setObjectName(QStringLiteral("mnuExportFuelEconomy"));
  connect(import, &QAction::triggered, this, [this] { ImportFuelEconomy(); });
  connect(exportList, &QAction::triggered, this, [this] { ExportFuelEconomy(); });
  // The position arrives in the viewport's coordinates and must be mapped from there, or the menu
  // would open shifted by the grid's frame.
  connect(grid_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { gridMenu_.popup(grid_->viewport()->mapToGlobal(at)); });
  // A double click means different things by column: setCarColor reads the heading to choose
  // between colouring a car and copying values to a class.
  connect(grid_, &StringGrid::CellDoubleClicked, this, [this](int col, int row) { setCarColor(col, row); });
  connect(calc, &QPushButton::clicked, this, [this] { calculatePitWindows(); });
  connect(save, &QPushButton::clicked, this, [this] { SaveFuelEconomy(); });
  connect(reset, &QPushButton::clicked, this, [this] { ResetFuelEconomy(); });

  // Pit stop settings.
  auto* pit = new QGroupBox(QStringLiteral("Pit Stops"), this);
  auto* pitGrid = new QGridLayout(pit);
  layout->addWidget(pit, 0, 1);
  label(QStringLiteral("labPitTime"), QStringLiteral("Pit Time"), pitGrid, 0, 0);
  edit("edtPitTime", false, pitGrid, 0, 1);
  label(QStringLiteral("labPitStopRange"), QStringLiteral("Range"), pitGrid, 1, 0);
  edit("edtPitStopRange", true, pitGrid, 1, 1)->setToolTip(QStringLiteral("Range to draw Post Pit Car in seconds"));
  label(QStringLiteral("labFuelFlowRate"), QStringLiteral("Fuel Rate"), pitGrid, 2, 0);
  edit("edtFuelFlowRate", true, pitGrid, 2, 1)->setToolTip(QStringLiteral("Flow Rate to fill fuel, zero to ignore"));
  label(QStringLiteral("labFuelFlowRateUnits"), QStringLiteral("gal/s"), pitGrid, 2, 2);
  label(QStringLiteral("labMinimumPitStopTime"), QStringLiteral("Minimum Pit Stop Time"), pitGrid, 3, 0);
  edit("edtMinimumPitStopTime", true, pitGrid, 3, 1);
  label(QStringLiteral("labWarnThreshold"), QStringLiteral("Warn Threshold"), pitGrid, 4, 0);
  edit("edtWarnThreshold", true, pitGrid, 4, 1);
  label(QStringLiteral("labAlertThreshold"), QStringLiteral("Alert Threshold"), pitGrid, 5, 0);
  edit("edtAlertThreshold", true, pitGrid, 5, 1);
  label(QStringLiteral("labPitStopFont"), QStringLiteral("Pit Stop Font"), pitGrid, 6, 0)
      ->setToolTip(QStringLiteral("Double click to change Pit Stop table font"));
  label(QStringLiteral("labPitStopDigits"), QStringLiteral("Pit Stop Digits"), pitGrid, 7, 0);
  edit("edtPitStopDigits", true, pitGrid, 7, 1);
  // The hint must be a string, not null, because its first character is read; an empty one leaves
  // the box without a tooltip. The box is registered by name for Box and spans the three columns
  // of the pit grid.
  const auto box = [this](const char* name, const char* caption, const char* hint, QGridLayout* into, int row) {
    auto* b = new QCheckBox(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    if (*hint) b->setToolTip(QString::fromLatin1(hint));
    into->addWidget(b, row, 0, 1, 3);
    boxes_[b->objectName()] = b;
    return b;
  };
  box("ckOverrideLapTime", "Over Ride Average Lap Time",
      "Use Custom Average Lap Time to calculate TEAM Laps To Go (and pit windows) instead of the rolling Green lap "
      "average. Only applicable for Timed sessions.",
      pitGrid, 8);
  label(QStringLiteral("labAverageLapTime"), QStringLiteral("Average Lap Time"), pitGrid, 9, 0);
  edit("edtAverageLapTime", false, pitGrid, 9, 1);
  box("ckUseIndividualMaxLaps", "Use Individual Max Laps",
      "Use individual Max Laps (laps to go) to calculate pit windows instead of the leader's Max Laps/Laps To Go.",
      pitGrid, 10);
  box("ckDrawAllPitStops", "draw All Pitstops", "Render all pit stops in Pit Stop Window graph", pitGrid, 11);
  box("ckDrawTireType", "draw Tire Type", "Render Tire Type for each stint", pitGrid, 12);
  box("ckDrawPitLap", "draw Pit Lap #", "Render Lap Pitted instead of Car Number for each pit stop.", pitGrid, 13);
  box("ckShowAllCarsPitWindows", "Show All Cars", "Show All Competitors even if a subset is selected.", pitGrid, 14);
  box("ckZoomInPitWindows", "Zoom In", "", pitGrid, 15);

  // The five drawing boxes mirror the pit windows' items; the individual max laps the main window's.
  mirrors_ = new MirrorBinder(
      [this](const QString& name) -> QAction* {
        if (name == u"mnuUseIndividualMaxLaps") return Frame().Main() ? Frame().Main()->Item(name) : nullptr;
        auto* pits = qobject_cast<TfrmPitWindows*>(PitWindows());
        return pits ? pits->Item(name) : nullptr;
      },
      this);
  // The drawing boxes need no further step on this page after their item changes. Only the
  // individual max laps box passes the change on, to the main window.
  const auto nothing = [](QAction*) {};
  mirrors_->Box(Box(QStringLiteral("ckDrawAllPitStops")), QStringLiteral("mnuDrawAllPitStops"), nothing);
  mirrors_->Box(Box(QStringLiteral("ckDrawTireType")), QStringLiteral("mnuDrawTireType"), nothing);
  mirrors_->Box(Box(QStringLiteral("ckDrawPitLap")), QStringLiteral("mnuDrawPitLap"), nothing);
  mirrors_->Box(Box(QStringLiteral("ckShowAllCarsPitWindows")), QStringLiteral("mnuShowAllPitWindows"), nothing);
  mirrors_->Box(Box(QStringLiteral("ckZoomInPitWindows")), QStringLiteral("mnuZoomInPitWindows"), nothing);
  mirrors_->Box(Box(QStringLiteral("ckUseIndividualMaxLaps")), QStringLiteral("mnuUseIndividualMaxLaps"),
                [this](QAction* item) {
                  if (Frame().Main()) Frame().Main()->OptionChanged(item);
                });

  // Handlers.
  for (const EditSlot& slot : kEconomyEdits) {
    QLineEdit* e = Edit(QString::fromLatin1(slot.name));
    // The underscore in the first prefix matters: it takes in the green and yellow economies but
    // leaves out edtFuelEconomyTrackLength. Together the prefixes match the six economy, per-lap
    // and per-tank edits.
    const QString name = e->objectName();
    if (name.startsWith(QStringLiteral("edtFuelEconomy_")) || name.startsWith(QStringLiteral("edtPer")))
      connect(e, &QLineEdit::textEdited, this, [this] { edits_.changed = true; });
  }
  // These fields are validated when left. The race duration is missing although it has a slot, so
  // its text is only read along with the others. The pit time goes to SetPitTime instead.
  for (const char* name :
       {"edtFuelEconomy_G", "edtFuelEconomy_Y", "edtPerLap_G", "edtPerLap_Y", "edtPerTank_G", "edtPerTank_Y",
        "edtCapacity", "edtFuelEconomyTrackLength", "edtTotalLaps", "edtPaceLaps", "edtYellowLaps"}) {
    QLineEdit* e = Edit(QString::fromLatin1(name));
    // Editing can also finish through a focus change while the page is filling itself; the flag
    // keeps such a half-filled page from being validated. The other handlers below use it the same
    // way.
    connect(e, &QLineEdit::editingFinished, this, [this, e] {
      if (!filling_) validateField(e);
    });
  }
  // The three edits share one handler because ApplyPitTimes takes their texts together, whichever
  // of them was left.
  for (const char* name : {"edtPitTime", "edtPitStopRange", "edtFuelFlowRate"}) {
    QLineEdit* e = Edit(QString::fromLatin1(name));
    connect(e, &QLineEdit::editingFinished, this, [this] {
      if (!filling_) SetPitTime();
    });
  }
  connect(Edit(QStringLiteral("edtMinimumPitStopTime")), &QLineEdit::editingFinished, this, [this] {
    if (!filling_) setMinimumPitStopTime();
  });
  for (const char* name : {"edtWarnThreshold", "edtAlertThreshold"}) {
    QLineEdit* e = Edit(QString::fromLatin1(name));
    connect(e, &QLineEdit::editingFinished, this, [this, e] {
      if (!filling_) ThresholdLeft(e);
    });
  }
  connect(Edit(QStringLiteral("edtAverageLapTime")), &QLineEdit::editingFinished, this, [this] {
    if (!filling_) OverrideLapTime();
  });
  // Uses clicked and not toggled, so only the user's click applies the override; a check state set
  // by code does not.
  connect(Box(QStringLiteral("ckOverrideLapTime")), &QCheckBox::clicked, this, [this] { OverrideLapTime(); });
  connect(Edit(QStringLiteral("edtPitStopDigits")), &QLineEdit::editingFinished, this, [this] {
    if (filling_) return;
    int32_t digits = 0;
    // Text that is not a whole number leaves the setting as it was, but the frame is told that the
    // field changed in either case.
    if (ReadEditInteger(Edit(QStringLiteral("edtPitStopDigits"))->text(), digits))
      CurrentSettings().PitStopDigits = digits;
    Frame().FieldChanged(Edit(QStringLiteral("edtPitStopDigits")));
  });
  // One filter serves all the watched widgets and tells them apart by object name. It is a child
  // of the page and so lives as long as the widgets it watches.
  auto* clicks = new DoubleClicks(this, [this](QObject* watched) {
    const QString name = watched->objectName();
    if (name == u"labWarnThreshold") SetThresholdColor(false);
    if (name == u"labAlertThreshold") SetThresholdColor(true);
    if (name == u"labPitStopFont") {
      // The font belongs to the pit windows, so nothing is chosen without them. RefreshSettings
      // runs afterwards in either case, and Refresh is where the label takes over the pit windows'
      // grid font.
      if (auto* pits = qobject_cast<TfrmPitWindows*>(PitWindows())) pits->SetFont();
      Frame().RefreshSettings();
    }
    if (name == u"edtAverageLapTime") {
      // Puts the team car's current rolling average into the edit, in seconds. At time scale 10 a
      // stored 852500 becomes 852500 / 1000 / 10 = 85.25. This only sets the text: the override is
      // applied when the edit is finished or the box is clicked.
      const int32_t index = GetCompetitorIndex(PageSession(), PageSession().TeamCarInfo.RegNr, -1, false);
      if (PageSession().LiveCompetitors.InRange(index))
        Edit(QStringLiteral("edtAverageLapTime"))
            ->setText(::FixedText(PageSession().LiveCompetitors[index].RollingAverage / 1000.0 /
                                      TimeScaleOf(PageSession().LiveSessionInfo),
                                  6, PageSession().LiveSessionInfo.TimeDigits, DecimalSeparator()));
    }
  });
  for (const char* name : {"labWarnThreshold", "labAlertThreshold", "labPitStopFont"})
    Label(QString::fromLatin1(name))->installEventFilter(clicks);
  Edit(QStringLiteral("edtAverageLapTime"))->installEventFilter(clicks);
  layout->setRowStretch(1, 1);
}

PitStopsPage::~PitStopsPage() = default;

// Creates the edit and registers it under its name, without placing it in a layout. The name has
// to be unique, since a repeated one would make Edit return the newer widget only.
QLineEdit* PitStopsPage::AddEdit(const QString& name, bool numeric) {
  QLineEdit* e = numeric ? new NumericField(this) : new QLineEdit(this);
  e->setObjectName(name);
  edits_by_name_[name] = e;
  return e;
}

// Gives null for a name that AddEdit never registered. Callers on this page use the result
// directly, so renaming an edit means changing each place that names it.
QLineEdit* PitStopsPage::Edit(const QString& name) const {
  const auto it = edits_by_name_.find(name);
  return it == edits_by_name_.end() ? nullptr : it->second;
}
QLabel* PitStopsPage::Label(const QString& name) const {
  const auto it = labels_.find(name);
  return it == labels_.end() ? nullptr : it->second;
}
QCheckBox* PitStopsPage::Box(const QString& name) const {
  const auto it = boxes_.find(name);
  return it == boxes_.end() ? nullptr : it->second;
}

// Null only without a window context or when the peer is not a widget. Because asking may create
// the window, even a plain Refresh of this page can bring the pit windows into being. Callers cast
// the result to TfrmPitWindows and check it.
QWidget* PitStopsPage::PitWindows() const {
  WindowContext* context = Frame().Context();
  // The page mirrors the pit windows' items: it makes them when nothing showed them yet.
  return context ? dynamic_cast<QWidget*>(context->Windows.FindOrMake<PitWindowsPeer>()) : nullptr;
}

// Copies the raw texts, unchecked, through the member pointers of the slots. The changed flag and
// the stops required in edits_ are left alone.
void PitStopsPage::ReadEdits() {
  for (const EditSlot& slot : kEconomyEdits) edits_.*slot.field = Edit(QString::fromLatin1(slot.name))->text();
}

// The reverse of ReadEdits. It restores the earlier state of filling_ instead of clearing it,
// because tabPitStopsShow calls it in the middle of its own fill.
void PitStopsPage::WriteEdits() {
  const bool was = filling_;
  filling_ = true;
  for (const EditSlot& slot : kEconomyEdits) {
    QLineEdit* e = Edit(QString::fromLatin1(slot.name));
    // Setting a text clears the selection and moves the cursor to the end, so edits that already
    // hold the right text are left untouched.
    if (e->text() != edits_.*slot.field) e->setText(edits_.*slot.field);
  }
  Label(QStringLiteral("txtStopsRequired"))->setText(edits_.stopsRequired);
  filling_ = was;
}

// Shows the settings that can change elsewhere, without refilling the economy block or the grid,
// which tabPitStopsShow does. It clears filling_ at the end instead of restoring it, so it must
// not be called from inside another fill.
void PitStopsPage::Refresh() {
  filling_ = true;
  mirrors_->Refresh();
  // Stored times are milliseconds multiplied by this scale and the page shows seconds, hence the
  // division by both. A range of 25000 at scale 10 is shown as 2.5.
  const int32_t scale = TimeScaleOf(PageSession().LiveSessionInfo);
  const int digits = PageSession().LiveSessionInfo.TimeDigits;
  const QChar sep = DecimalSeparator();
  Edit(QStringLiteral("edtPitStopRange"))
      ->setText(::FixedText(CurrentSettings().PitStopRange / 1000.0 / scale, 6, digits, sep));
  // The setting is kept in gallons per second whatever the session's units are; only the shown
  // text is converted to litres.
  Edit(QStringLiteral("edtFuelFlowRate"))
      ->setText(::FixedText(PageSession().LiveSessionInfo.Metric ? GallonsToLitres(CurrentSettings().FuelFlowRate)
                                                                 : CurrentSettings().FuelFlowRate,
                            6, 3, sep));
  Edit(QStringLiteral("edtMinimumPitStopTime"))
      ->setText(::FixedText(CurrentSettings().MinimumPitStopTime / 1000.0 / scale, 6, 2, sep));
  Edit(QStringLiteral("edtPitStopDigits"))->setText(QString::number(CurrentSettings().PitStopDigits));
  if (auto* pits = qobject_cast<TfrmPitWindows*>(PitWindows()))
    Label(QStringLiteral("labPitStopFont"))->setFont(pits->Grid().font());
  filling_ = false;
}

void PitStopsPage::PageShown() { tabPitStopsShow(); }

// Loads edits_ and the grid first, then sets the captions, the edits and the thresholds, and
// validates last. The validation reads the widgets back into edits_, so it has to wait until they
// are filled.
void PitStopsPage::tabPitStopsShow() {
  filling_ = true;
  const bool metric = PageSession().LiveSessionInfo.Metric;
  {
    // The block limits how long the page holds the list to the fill itself. The function passed
    // along measures text in the grid's own font, so widths follow the font in use.
    const std::shared_ptr<IniFile> list = CachedIniFile(FuelListFile());
    FillFuelPage(PageSession(), edits_, grid_->Table(), *list,
                 [this](const QString& text) { return QFontMetrics(grid_->font()).horizontalAdvance(text); });
  }
  const QString economyUnit = metric ? QStringLiteral("L/100Km") : QStringLiteral("MPG");
  Label(QStringLiteral("labGreenUnits"))->setText(economyUnit);
  Label(QStringLiteral("labYellowUnits"))->setText(economyUnit);
  const QString perLap = metric ? QStringLiteral("L/Lap") : QStringLiteral("g/Lap");
  Label(QStringLiteral("txtGallonsPerLap_G"))->setText(perLap);
  Label(QStringLiteral("txtGallonsPerLap_Y"))->setText(perLap);
  Label(QStringLiteral("labDistanceUnits"))->setText(metric ? QStringLiteral("Km") : QStringLiteral("Miles"));
  Label(QStringLiteral("labCapacityUnits"))->setText(metric ? QStringLiteral("L") : QStringLiteral("Gallons"));
  Label(QStringLiteral("labFuelFlowRateUnits"))->setText(metric ? QStringLiteral("L/s") : QStringLiteral("gal/s"));
  WriteEdits();
  // Cleared after WriteEdits, which would otherwise put the texts from edits_ back. The validation
  // at the end reads these empty texts, so it starts with no per-lap figures.
  Edit(QStringLiteral("edtPerLap_G"))->clear();
  Edit(QStringLiteral("edtPerLap_Y"))->clear();
  const int32_t team = GetCompetitorIndex(PageSession(), PageSession().TeamCarInfo.RegNr, -1, false);
  if (PageSession().LiveCompetitors.InRange(team)) {
    const TCompetitorInfo& car = PageSession().LiveCompetitors[team];
    // An override entered for the team car wins over its rolling average. With an override of 0
    // and an average of 92400 at scale 1, the edit shows 92.4 seconds.
    const int32_t lap = car.OverrideAverageLapTime > 0 ? car.OverrideAverageLapTime : car.RollingAverage;
    Edit(QStringLiteral("edtAverageLapTime"))
        ->setText(::FixedText(lap / 1000.0 / TimeScaleOf(PageSession().LiveSessionInfo), 6,
                              PageSession().LiveSessionInfo.TimeDigits, DecimalSeparator()));
  }
  Edit(QStringLiteral("edtWarnThreshold"))->setText(QString::number(PageSession().LiveSessionInfo.WarnThresholdLaps));
  Edit(QStringLiteral("edtAlertThreshold"))->setText(QString::number(PageSession().LiveSessionInfo.AlertThresholdLaps));
  Label(QStringLiteral("labWarnThreshold"))
      ->setStyleSheet(QStringLiteral("color: %1").arg(ToQColor(CurrentSettings().PitWarnColor).name()));
  Label(QStringLiteral("labAlertThreshold"))
      ->setStyleSheet(QStringLiteral("color: %1").arg(ToQColor(CurrentSettings().PitAlertColor).name()));
  // The fill works on the table behind the grid, so the model has to be told of the new size and
  // then flushed for the grid to show it.
  grid_->Model().SizeChanged();
  grid_->Model().Flush();
  filling_ = false;
  validateAllFields();
}

// Takes in all slot edits, not just the one left, because the validation works on the whole of
// edits_. It does not test filling_ itself: the handlers do so before calling it.
void PitStopsPage::validateField(QLineEdit* edit) {
  ReadEdits();
  // Stands for an edit without a slot, which of the fields connected to this method is
  // edtYellowLaps.
  FuelField sender = FuelField::YellowLaps;
  for (const EditSlot& slot : kEconomyEdits)
    if (edit->objectName() == QString::fromLatin1(slot.name)) sender = slot.sender;
  const std::shared_ptr<IniFile> list = CachedIniFile(FuelListFile());
  FuelField focus = FuelField::Green;
  const FuelValidation result =
      ValidateFuelField(PageSession(), edits_, sender, edit->text(), grid_->Table(), *list, &focus);
  // Returns before WriteEdits, so the wrong text stays in the edit for the user to correct.
  if (result == FuelValidation::NotNumeric) {
    Frame().Ui().ShowMessage(QStringLiteral("Value must be numeric"));
    edit->setFocus();
    return;
  }
  // The validation chose the field to correct, which need not be the one just left. No message is
  // shown here, and the edits keep their texts.
  if (result == FuelValidation::Stopped) {
    for (const EditSlot& slot : kEconomyEdits)
      if (slot.sender == focus) Edit(QString::fromLatin1(slot.name))->setFocus();
    return;
  }
  // Brings whatever the validation changed in edits_ onto the page, including values of fields
  // other than the one left.
  WriteEdits();
}

// Each call reads the edits again and so builds on what the one before wrote. A failure in one
// field does not keep the next from being validated.
void PitStopsPage::validateAllFields() {
  validateField(Edit(QStringLiteral("edtFuelEconomy_G")));
  validateField(Edit(QStringLiteral("edtFuelEconomy_Y")));
  validateField(Edit(QStringLiteral("edtCapacity")));
}

// The edits are read first so that text typed since the last validation is included. The global
// qualifier is needed because this method hides the free function of the same name.
void PitStopsPage::SaveFuelEconomy() {
  ReadEdits();
  const std::shared_ptr<IniFile> list = CachedIniFile(FuelListFile());
  ::SaveFuelEconomy(PageSession(), edits_, grid_->Table(), *list);
}

// Works on the table and the page's texts and is given the data folder, not the cached list. It
// changes the table directly, so the grid's model is told afterwards.
void PitStopsPage::ResetFuelEconomy() {
  ReadEdits();
  ::ResetFuelEconomy(grid_->Table(), edits_, DataFolder);
  grid_->Model().SizeChanged();
  grid_->Model().Flush();
}

// Exports the cars as they stand in the table, including typed values not yet saved. The texts in
// the economy edits above the grid are not part of it.
void PitStopsPage::ExportFuelEconomy() {
  FileChoice choice;
  choice.mode = FileChoice::Mode::Save;
  choice.title = QStringLiteral("Export Fuel Economy List");
  choice.filter = QStringLiteral("CSV Files|*.csv;*.txt|All Files|*.*");
  choice.defaultExtension = QStringLiteral("csv");
  const QString file = Frame().Ui().ChooseFile(choice);
  // An empty name means that no file was chosen, so the method ends without a message.
  if (file.isEmpty()) return;
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    Frame().Ui().ShowMessage(QStringLiteral("Cannot create file ") + file + QStringLiteral(". ") + out.errorString());
    return;
  }
  // Written in the system's local 8-bit encoding, the one ImportFuelEconomy reads. Characters
  // outside it are lost, and a file from a computer with another encoding may read differently.
  out.write(FuelEconomyCsv(grid_->Table()).toLocal8Bit());
}

// Imports into the session and the fuel list, not into the grid; the page is then filled again
// from those two.
void PitStopsPage::ImportFuelEconomy() {
  FileChoice choice;
  choice.mode = FileChoice::Mode::Open;
  choice.title = QStringLiteral("Import Fuel Economy List");
  choice.filter = QStringLiteral("CSV Files|*.csv;*.txt|All Files|*.*");
  const QString file = Frame().Ui().ChooseFile(choice);
  if (file.isEmpty()) return;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    Frame().Ui().ShowMessage(QStringLiteral("Cannot open file ") + file + QStringLiteral(". ") + in.errorString());
    return;
  }
  {
    // The block lets go of the list before tabPitStopsShow asks for it again.
    const std::shared_ptr<IniFile> list = CachedIniFile(FuelListFile());
    ImportFuelEconomyCsv(PageSession(), QString::fromLocal8Bit(in.readAll()), *list);
  }
  tabPitStopsShow();
}

// Runs the calculator on copies: the page's texts in f and the session and settings values in s.
// It changes both, and the results are then carried back to where they came from. The three
// callbacks must be set before Run, since through them it asks, reports and moves the focus.
void PitStopsPage::calculatePitWindows() {
  PitCalcFields f;
  f.trackLength = Edit(QStringLiteral("edtFuelEconomyTrackLength"))->text();
  f.capacity = Edit(QStringLiteral("edtCapacity"))->text();
  f.green = Edit(QStringLiteral("edtFuelEconomy_G"))->text();
  f.yellow = Edit(QStringLiteral("edtFuelEconomy_Y"))->text();
  f.raceDuration = Edit(QStringLiteral("edtRaceDuration"))->text();
  f.greenLapTime = Edit(QStringLiteral("edtGreenLapTime"))->text();
  f.yellowLapTime = Edit(QStringLiteral("edtYellowLapTime"))->text();
  f.yellowLaps = Edit(QStringLiteral("edtYellowLaps"))->text();
  f.totalLaps = Edit(QStringLiteral("edtTotalLaps"))->text();
  f.pitTime = Edit(QStringLiteral("edtPitTime"))->text();
  f.stopsRequired = Label(QStringLiteral("txtStopsRequired"))->text();
  PitCalcSession s;
  s.trackLength = PageSession().LiveSessionInfo.TrackLength;
  s.fuelCapacity = CurrentSettings().FuelCapacity;
  s.paceLaps = PageSession().LiveSessionInfo.PaceLaps;
  s.timeScale = TimeScaleOf(PageSession().LiveSessionInfo);
  s.metric = PageSession().LiveSessionInfo.Metric;
  s.totalLaps = PageSession().LiveSessionInfo.TotalLaps;
  s.pitStopTime = CurrentSettings().PitStopTime;
  PitCalculator calc(f, s);
  calc.Ask = [this](const QString& title, const QString& prompt, QString& text) {
    return Frame().Ui().InputBox(title, prompt, text);
  };
  calc.Message = [this](const QString& text) { Frame().Ui().ShowMessage(text); };
  calc.Focus = [this](const QString& field) {
    // Only the green lap time is told apart by name; any other field the calculator names puts the
    // focus on the total laps.
    Edit(field == u"greenLapTime" ? QStringLiteral("edtGreenLapTime") : QStringLiteral("edtTotalLaps"))->setFocus();
  };
  calc.Run();
  // What the run took stays, also when it ended early.
  PageSession().LiveSessionInfo.TrackLength = s.trackLength;
  // Pace laps, time scale and units are inputs only and are not taken back from s.
  CurrentSettings().FuelCapacity = s.fuelCapacity;
  PageSession().LiveSessionInfo.TotalLaps = s.totalLaps;
  CurrentSettings().PitStopTime = s.pitStopTime;
  // The yellow lap time, yellow laps and pit time are not written back, so those edits keep what
  // the user typed. edits_ is not updated here: the next ReadEdits picks the new texts up.
  filling_ = true;
  Edit(QStringLiteral("edtFuelEconomyTrackLength"))->setText(f.trackLength);
  Edit(QStringLiteral("edtCapacity"))->setText(f.capacity);
  Edit(QStringLiteral("edtFuelEconomy_G"))->setText(f.green);
  Edit(QStringLiteral("edtFuelEconomy_Y"))->setText(f.yellow);
  Edit(QStringLiteral("edtRaceDuration"))->setText(f.raceDuration);
  Edit(QStringLiteral("edtGreenLapTime"))->setText(f.greenLapTime);
  Edit(QStringLiteral("edtTotalLaps"))->setText(f.totalLaps);
  Label(QStringLiteral("txtStopsRequired"))->setText(f.stopsRequired);
  Label(QStringLiteral("labETAGreen"))->setText(f.etaGreen);
  Label(QStringLiteral("labETAYellow"))->setText(f.etaYellow);
  Label(QStringLiteral("labTotalLapswYellow"))->setText(f.totalLapsWithYellow);
  filling_ = false;
}

// Applies the pit time, range and flow rate together and marks the one that was refused. The other
// two are reset to their normal look in the same pass, which also removes the red of an earlier
// error.
void PitStopsPage::SetPitTime() {
  QLineEdit* pitTime = Edit(QStringLiteral("edtPitTime"));
  const PitTimeEdit failed =
      ApplyPitTimes(PageSession(), pitTime->text(), Edit(QStringLiteral("edtPitStopRange"))->text(),
                    Edit(QStringLiteral("edtFuelFlowRate"))->text());
  // Indexed by the numeric value of PitTimeEdit, so the order must follow that enum, with the
  // empty name for None. A result of value 2 marks edtPitStopRange; a new enum value needs its
  // name here.
  const char* names[] = {"", "edtPitTime", "edtPitStopRange", "edtFuelFlowRate"};
  for (const char* name : {"edtPitTime", "edtPitStopRange", "edtFuelFlowRate"}) {
    QLineEdit* e = Edit(QString::fromLatin1(name));
    const bool red =
        failed != PitTimeEdit::None && QString::fromLatin1(names[static_cast<int>(failed)]) == e->objectName();
    // The range and flow rate are numeric fields with their own feedback. The pit time is a plain
    // edit, so its red comes from a style sheet and an empty sheet takes it away.
    if (auto* numeric = qobject_cast<NumericField*>(e))
      numeric->SetFeedback(red ? NumericField::Feedback::Red : NumericField::Feedback::White);
    else
      e->setStyleSheet(red ? QStringLiteral("background-color: #FF0000") : QString());
  }
}

// The cast is used unchecked, so the constructor must keep creating this edit as numeric. Refused
// text turns the field red and does not reach the pit windows, which are told only of an accepted
// value.
void PitStopsPage::setMinimumPitStopTime() {
  auto* e = qobject_cast<NumericField*>(Edit(QStringLiteral("edtMinimumPitStopTime")));
  if (!SetMinimumPitStopTimeText(PageSession(), e->text())) {
    e->SetFeedback(NumericField::Feedback::Red);
    return;
  }
  e->SetFeedback(NumericField::Feedback::White);
  if (auto* pits = qobject_cast<TfrmPitWindows*>(PitWindows())) pits->SetMinimumPitStopTime(false);
}

void PitStopsPage::ThresholdLeft(QLineEdit* edit) {
  QString message;
  // A reference, so ApplyThreshold writes straight into the session's field. Any edit other than
  // the warning one is treated as the alert threshold.
  int32_t& field = edit->objectName() == u"edtWarnThreshold" ? PageSession().LiveSessionInfo.WarnThresholdLaps
                                                             : PageSession().LiveSessionInfo.AlertThresholdLaps;
  if (!ApplyThreshold(edit->text(), field, message)) Frame().Ui().ShowMessage(message);
}

void PitStopsPage::SetThresholdColor(bool alert) {
  // Refers to the stored setting itself. Cancelling the dialog leaves it unchanged, and the label
  // is then simply given its present colour again.
  int32_t& colour = alert ? CurrentSettings().PitAlertColor : CurrentSettings().PitWarnColor;
  QColor chosen = ToQColor(colour);
  if (Frame().Ui().ChooseColor(chosen)) colour = FromQColor(chosen);
  Label(alert ? QStringLiteral("labAlertThreshold") : QStringLiteral("labWarnThreshold"))
      ->setStyleSheet(QStringLiteral("color: %1").arg(ToQColor(colour).name()));
}

// Does nothing without a team car. The main window's command runs only after the override has been
// applied, so a refused lap time changes nothing there.
void PitStopsPage::OverrideLapTime() {
  if (PageSession().TeamCarInfo.RegNr.isEmpty()) return;
  if (!ApplyOverrideLapTime(PageSession(), Box(QStringLiteral("ckOverrideLapTime"))->isChecked(),
                            Edit(QStringLiteral("edtAverageLapTime"))->text())) {
    // The message blames the text only when the team car is in the session; a failure with the car
    // absent passes silently.
    if (GetCompetitorIndex(PageSession(), PageSession().TeamCarInfo.RegNr, -1, false) >= 0)
      Frame().Ui().ShowMessage(QStringLiteral("'") + Edit(QStringLiteral("edtAverageLapTime"))->text() +
                               QStringLiteral("' is not a valid floating point value"));
    return;
  }
  if (Frame().Main()) Frame().Main()->Command(QStringLiteral("mnuOverRideAverageLaptimeClick"));
}

void PitStopsPage::setCarColor(int col, int row) {
  // The heading row has no car or class to act on.
  if (row < 1) return;
  const QString title = grid_->Cells(col, 0);
  if (title == u"Car") {
    const QString number = grid_->Cells(col, row).trimmed();
    // An empty cell is not looked up at all: the index of -1 fails the range check below.
    const int32_t index = number.isEmpty() ? -1 : GetCompetitorIndex(PageSession(), number, -1, false);
    if (!PageSession().LiveCompetitors.InRange(index)) return;
    QColor colour = ToQColor(PageSession().LiveCompetitors[index].CarColor);
    // Cancelling this first dialog ends the whole action. Cancelling the second, for the pen,
    // keeps the car colour just chosen, and that is saved with the old pen colour.
    if (!Frame().Ui().ChooseColor(colour)) return;
    PageSession().LiveCompetitors[index].CarColor = FromQColor(colour);
    QColor pen = ToQColor(PageSession().LiveCompetitors[index].PenColor);
    if (Frame().Ui().ChooseColor(pen)) PageSession().LiveCompetitors[index].PenColor = FromQColor(pen);
    SaveCarColors(PageSession().LiveCompetitors[index]);
    // A repaint is enough here: the colours are fetched from the session while drawing, so the
    // table itself has not changed.
    grid_->Invalidate();
  } else if (title == u"CLS") {
    // Takes the page's current texts, so values typed but not yet saved are the ones handed on for
    // the clicked class. The table is changed directly, hence the model calls after it.
    ReadEdits();
    CopyClassDefaults(grid_->Table(), edits_, grid_->Cells(col, row));
    grid_->Model().SizeChanged();
    grid_->Model().Flush();
  }
}
