/*
 * Builds a small always-on-top form in three blocks: the marker times of the team car, the times
 * of a second marker, and the fuel figures of one chosen car. Handlers find their edits and labels
 * by object name in two maps that the constructor fills, so those names are the link between
 * layout and logic. Start and range of the first marker go to the program settings, while the
 * second marker lives in its edits and is read on demand through a hook. Fuel figures stay in the
 * window until Apply writes them to the live car, converted to gallons and mpg when the session is
 * metric.
 */
#include "pits/TfrmPostPitCar.h"

#include <QAction>
#include <QGridLayout>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <cmath>
#include <functional>
#include <utility>

#include "model/DisplayOptions.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "pits/core/FuelUnits.h"
#include "pits/core/PostPitFuel.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "widgets/FormLayout.h"
#include "widgets/MainServices.h"
#include "widgets/PostPitMarker.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"
#include "model/Lookups.h"

namespace {

// General format with the current decimal separator; FormShow writes a text with it and at once
// reads it back with ReadEditNumber, so both have to agree on the separator.
QString Shortest(double value) { return FormatGeneral(value, 15, DecimalSeparator()); }
// Three decimals for gallons, litres and economies alike, so the fuel block looks the same in
// either unit.
QString Fuel(double value) { return FixedText(value, 12, 3); }

// A marker sample: a filled circle of the marker's colour.
void PaintShape(QLabel& shape, TColor color, int size) {
  // The size acts as a radius: 5 gives a label 10 pixels wide. The lower bound keeps the label at
  // 2 pixels even for a size of 0.
  const int width = std::max(2, 2 * size);
  shape.setFixedSize(width, width);
  // A corner radius of half the width turns the square label into a circle, 5 for a width of 10.
  shape.setStyleSheet(QStringLiteral("background-color: %1; border-radius: %2px; border: 1px solid black;")
                          .arg(ToQColor(color).name())
                          .arg(width / 2));
  // Keeps the TColor itself on the label as a dynamic property, since the style sheet holds only
  // its name as text.
  shape.setProperty("color", color);
}

// The car box: its list is made when it drops down, from the cars of that moment.
class CarNumberBox : public QComboBox {
 public:
  // The callback runs without a test for an empty function, so a callable one must be passed in.
  CarNumberBox(QWidget* parent, std::function<void()> dropDown) : QComboBox(parent), dropDown_(std::move(dropDown)) {}
  void showPopup() override {
    // The list has to be filled before the base class opens the popup, or the popup would show the
    // cars of the previous time.
    dropDown_();
    QComboBox::showPopup();
  }

 private:
  std::function<void()> dropDown_;
};

}  // namespace

// Labels go into the layout as they are made, but edits are only created and recorded by AddEdit,
// then placed in one pass once they all exist. The context is kept by reference, so it must
// outlive the window.
TfrmPostPitCar::TfrmPostPitCar(WindowContext& context)
    : ToolWindow(QStringLiteral("frmPostPitCar"), context.MainWindow), context_(context) {
  SetWindowSession(context.Session);
  setWindowTitle(QStringLiteral("Post Pit Car"));
  SetDockable(false);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 6, 6, 6);
  // Besides placing the label, this records it under its name, which is how FormShow finds the
  // three unit titles it rewrites.
  const auto label = [&](const QString& name, const QString& text, int row, int col) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    grid->addWidget(l, row, col);
    labels_[name] = l;
    return l;
  };
  label(QStringLiteral("labTeamCar"), QStringLiteral("Team Car"), 0, 0);
  label(QStringLiteral("labPostPitStart"), QStringLiteral("Post Pit Time"), 0, 1);
  label(QStringLiteral("labPostPitRange"), QStringLiteral("Range"), 0, 2);
  label(QStringLiteral("labPostPitEnd"), QStringLiteral("End"), 0, 3);
  // The column is the number of edits made so far, read before each call adds one: 0, 1, 2, 3.
  // That works only while these are the first edits created; later rows need a counter of their
  // own.
  for (const char* name : {"edtPostPitCar", "edtPostPitStart", "edtPostPitRange", "edtPostPitEnd"})
    AddEdit(QString::fromLatin1(name), 1, static_cast<int>(edits_.size()));
  label(QStringLiteral("labPPS"), QStringLiteral("Post Pit Car"), 2, 0);
  label(QStringLiteral("Label1"), QStringLiteral("Post Pit Car"), 2, 4);
  int col = 0;
  for (const char* name : {"edtPostPit2Car", "edtPostPit2Start", "edtPostPit2Range", "edtPostPit2End"})
    AddEdit(QString::fromLatin1(name), 3, col++);
  shpPPS_ = new QLabel(this);
  shpPPS_->setObjectName(QStringLiteral("shpPPS"));
  shpPPS2_ = new QLabel(this);
  shpPPS2_->setObjectName(QStringLiteral("shpPPS2"));
  grid->addWidget(shpPPS_, 1, 4);
  grid->addWidget(shpPPS2_, 3, 4);
  // The box is a child of the window, so the callback's captured pointer stays valid for as long
  // as the box can call it.
  cbxCarNumber_ = new CarNumberBox(this, [this] { cbxCarNumberDropDown(); });
  cbxCarNumber_->setObjectName(QStringLiteral("cbxCarNumber"));
  cbxCarNumber_->setEditable(true);
  // This text stands for "nothing chosen yet": FormShow compares with the same words before it
  // puts the team car in, so both places must change together.
  cbxCarNumber_->setEditText(QStringLiteral("Select Car"));
  grid->addWidget(cbxCarNumber_, 4, 0);
  label(QStringLiteral("labCapacity"), QStringLiteral("Capacity"), 4, 1);
  label(QStringLiteral("labUsed"), QStringLiteral("Used"), 4, 2);
  label(QStringLiteral("labAvailable"), QStringLiteral("Available"), 4, 3);
  col = 1;
  for (const char* name : {"edtCustomFuelCapacity", "edtCustomFuelUsed", "edtCustomFuelAvailable"})
    AddEdit(QString::fromLatin1(name), 5, col++);
  label(QStringLiteral("labMPG"), QStringLiteral("mpg"), 6, 1);
  label(QStringLiteral("labGPL"), QStringLiteral("gal/Lap"), 6, 2);
  label(QStringLiteral("labLPT"), QStringLiteral("Laps/Tank"), 6, 3);
  label(QStringLiteral("labGreen"), QStringLiteral("Green"), 7, 0);
  label(QStringLiteral("labYellow"), QStringLiteral("Yellow"), 8, 0);
  col = 1;
  for (const char* name : {"edtCustomGreenEconomy", "edtCustomGreenPerLap", "edtCustomGreenPerTank"})
    AddEdit(QString::fromLatin1(name), 7, col++);
  col = 1;
  for (const char* name : {"edtCustomYellowEconomy", "edtCustomYellowPerLap", "edtCustomYellowPerTank"})
    AddEdit(QString::fromLatin1(name), 8, col++);
  btnApply_ = new QPushButton(QStringLiteral("Apply"), this);
  btnApply_->setObjectName(QStringLiteral("btnApply"));
  grid->addWidget(btnApply_, 9, 3);
  // Reads back the position that AddEdit stored on each edit; the map's alphabetical order does
  // not matter because every edit carries its own row and column.
  for (auto& [name, edit] : edits_) grid->addWidget(edit, edit->property("row").toInt(), edit->property("col").toInt());

  // The second marker's car edit is not connected: UpdateSettings has no branch for it, and its
  // text is read whenever the marker is asked for.
  for (const char* name : {"edtPostPitCar", "edtPostPitStart", "edtPostPitRange", "edtPostPitEnd", "edtPostPit2Start",
                           "edtPostPit2Range", "edtPostPit2End"}) {
    QLineEdit* edit = Edit(QString::fromLatin1(name));
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { UpdateSettings(edit); });
  }
  for (const char* name : {"edtCustomFuelCapacity", "edtCustomFuelUsed", "edtCustomFuelAvailable"}) {
    QLineEdit* edit = Edit(QString::fromLatin1(name));
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { SetCustomFuelAvailable(edit); });
  }
  for (const char* name : {"edtCustomGreenEconomy", "edtCustomGreenPerLap", "edtCustomGreenPerTank",
                           "edtCustomYellowEconomy", "edtCustomYellowPerLap", "edtCustomYellowPerTank"}) {
    QLineEdit* edit = Edit(QString::fromLatin1(name));
    // One handler serves both the green and the yellow rows and tells them apart by the edit's
    // object name.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { setCustomGreenEconomy(edit); });
  }
  // This signal comes from the user's choice and not from setEditText, which is why FormShow calls
  // SelectCar itself after setting the text.
  connect(cbxCarNumber_, &QComboBox::textActivated, this, [this] { SelectCar(); });
  connect(btnApply_, &QPushButton::clicked, this, [this] { btnApplyClick(); });
  shapeMenu_.setObjectName(QStringLiteral("ppmPPS"));
  QAction* width = shapeMenu_.addAction(QStringLiteral("Set Width"));
  width->setObjectName(QStringLiteral("SetWidth1"));
  QAction* colour = shapeMenu_.addAction(QStringLiteral("Set Color"));
  colour->setObjectName(QStringLiteral("mnuSetColor"));
  connect(width, &QAction::triggered, this, [this] { SetWidth(); });
  connect(colour, &QAction::triggered, this, [this] { SetColor(activeShape_); });
  // The popup shows only over the two marker shapes.
  for (QLabel* shape : {shpPPS_, shpPPS2_}) {
    // With this policy the label emits a signal on a right click, which lets both shapes share one
    // menu.
    shape->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(shape, &QWidget::customContextMenuRequested, this, [this, shape](const QPoint& at) {
      // Stored before the menu opens, because the menu's actions do not know which shape was
      // clicked; SetColor receives this number.
      activeShape_ = shape == shpPPS2_ ? 2 : 1;
      shapeMenu_.popup(shape->mapToGlobal(at));
    });
  }
  firstColor_ = CurrentSettings().TeamCarColor;
  ShowShapes();
  // Hands out the second marker through a shared hook. The function reads the edits at each call,
  // so a changed text takes effect without any further step; an empty car number means there is no
  // marker.
  SecondPostPitMarker() = [this]() -> std::optional<PostPitMarker> {
    const QString car = Edit(QStringLiteral("edtPostPit2Car"))->text().trimmed();
    if (car.isEmpty()) return std::nullopt;
    PostPitMarker marker;
    marker.car = car;
    marker.color = secondColor_;
    // Fetched at each call and not captured once, so the times follow the scale of the session
    // that is live at that moment.
    const int32_t scale = TimeScaleOf(context_.Session.LiveSessionInfo);
    // One variable serves both reads, yet nothing leaks from start to range: a marker field is
    // assigned only when its own text was readable and otherwise keeps its default.
    double seconds = 0;
    try {
      if (ReadEditNumber(Edit(QStringLiteral("edtPostPit2Start"))->text(), seconds))
        marker.start = SecondsToScaledTime(seconds, scale);
      if (ReadEditNumber(Edit(QStringLiteral("edtPostPit2Range"))->text(), seconds))
        marker.range = SecondsToScaledTime(seconds, scale);
    } catch (const std::exception&) {
      // The marker is still returned with whatever was set before the throw: if the range fails,
      // car, colour and start remain.
      LogCaughtFault(QStringLiteral("reading the second post-pit marker"));
    }
    return marker;
  };
}

// The hook's function captured this window, so it has to go with it; a later call would otherwise
// reach a destroyed object.
TfrmPostPitCar::~TfrmPostPitCar() { SecondPostPitMarker() = nullptr; }

// Creates an edit owned by the window and records it by name, leaving the placing to the
// constructor. Names must be unique: a repeated one would replace the map entry and leave the
// earlier edit out of the layout and out of reach.
QLineEdit* TfrmPostPitCar::AddEdit(const QString& name, int row, int col) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(name);
  edit->setProperty("row", row);
  edit->setProperty("col", col);
  edit->setMinimumWidth(60);
  edits_[name] = edit;
  return edit;
}

// Returns null for an unknown name. The handlers here use the result directly, so they may ask
// only for names that were given to AddEdit.
QLineEdit* TfrmPostPitCar::Edit(const QString& name) const {
  const auto it = edits_.find(name);
  return it == edits_.end() ? nullptr : it->second;
}

// Same contract as Edit: null for a name the constructor did not register.
QLabel* TfrmPostPitCar::Label(const QString& name) const {
  const auto it = labels_.find(name);
  return it == labels_.end() ? nullptr : it->second;
}

// Both samples share one size but keep their own colours; call this after any change to either.
void TfrmPostPitCar::ShowShapes() {
  PaintShape(*shpPPS_, firstColor_, markerSize_);
  PaintShape(*shpPPS2_, secondColor_, markerSize_);
}

// Refills the form at each show, so settings, units or car figures that changed while it was
// hidden are picked up.
void TfrmPostPitCar::showEvent(QShowEvent* event) {
  ToolWindow::showEvent(event);
  FormShow();
}

// Loads the marker look first, then the times, then the car box, and the fuel block last because
// it depends on the number in that box.
void TfrmPostPitCar::FormShow() {
  // Each hook may be unset, in which case the colour or size already held by the window stays.
  if (PostPitMap().Color) firstColor_ = PostPitMap().Color();
  if (PostPitMap().Size) markerSize_ = PostPitMap().Size();
  ShowShapes();
  const int32_t scale = TimeScaleOf(context_.Session.LiveSessionInfo);
  Edit(QStringLiteral("edtPostPitCar"))->setText(context_.Session.TeamCarInfo.RegNr);
  // The settings hold scaled milliseconds and the edits hold seconds. At a scale of 10, a stored
  // 450000 shows as 45; UpdateSettings converts the other way.
  Edit(QStringLiteral("edtPostPitStart"))->setText(Shortest(CurrentSettings().PitStopTime / 1000.0 / scale));
  Edit(QStringLiteral("edtPostPitRange"))->setText(Shortest(CurrentSettings().PitStopRange / 1000.0 / scale));
  double start = 0, range = 0;
  // The end is not stored, only derived: a start of 45 and a range of 10 show an end of 55.
  if (ReadEditNumber(Edit(QStringLiteral("edtPostPitStart"))->text(), start) &&
      ReadEditNumber(Edit(QStringLiteral("edtPostPitRange"))->text(), range))
    Edit(QStringLiteral("edtPostPitEnd"))->setText(Shortest(range + start));
  // Only an empty box or the initial prompt takes the team car, so a car picked earlier survives
  // hiding and showing the window.
  const QString chosen = cbxCarNumber_->currentText();
  if (chosen.isEmpty() || chosen == u"Select Car") cbxCarNumber_->setEditText(context_.Session.TeamCarInfo.RegNr);
  const bool metric = context_.Session.LiveSessionInfo.Metric;
  Label(QStringLiteral("labMPG"))->setText(metric ? QStringLiteral("L/100Km") : QStringLiteral("mpg"));
  Label(QStringLiteral("labGPL"))->setText(metric ? QStringLiteral("L/Lap") : QStringLiteral("gal/Lap"));
  Label(QStringLiteral("labLPT"))->setText(QStringLiteral("Laps/Tank"));
  SelectCar();
}

// Keeps end = start + range for each marker by recalculating the figure that was not typed. With a
// start of 45, leaving the end at 60 sets the range text to 15, and leaving the range at 10 sets
// the end to 55. The branch is chosen by object name; setText does not emit editingFinished, so
// the handler does not trigger itself.
void TfrmPostPitCar::UpdateSettings(QLineEdit* edit) {
  const QString name = edit->objectName();
  const int32_t scale = TimeScaleOf(context_.Session.LiveSessionInfo);
  // False for an unreadable text, and each branch then skips the step that needed the number.
  const auto number = [this](const char* editName, double& value) {
    return ReadEditNumber(Edit(QString::fromLatin1(editName))->text(), value);
  };
  double start = 0, range = 0, end = 0;
  try {
    if (name == u"edtPostPitEnd") {
      if (number("edtPostPitEnd", end) && number("edtPostPitStart", start))
        Edit(QStringLiteral("edtPostPitRange"))->setText(Shortest(end - start));
    } else if (name == u"edtPostPitRange") {
      if (number("edtPostPitRange", range)) {
        // The setting is stored before the end is worked out, so a readable range counts even when
        // the start text is not a number. A conversion that throws leaves both the setting and the
        // end untouched.
        CurrentSettings().PitStopRange = SecondsToScaledTime(range, scale);
        if (number("edtPostPitStart", start)) Edit(QStringLiteral("edtPostPitEnd"))->setText(Shortest(range + start));
      }
    } else if (name == u"edtPostPitStart") {
      if (number("edtPostPitStart", start)) {
        CurrentSettings().PitStopTime = SecondsToScaledTime(start, scale);
        if (number("edtPostPitRange", range)) Edit(QStringLiteral("edtPostPitEnd"))->setText(Shortest(range + start));
      }
    } else if (name == u"edtPostPit2End") {
      if (number("edtPostPit2End", end) && number("edtPostPit2Start", start))
        Edit(QStringLiteral("edtPostPit2Range"))->setText(Shortest(end - start));
    } else if (name == u"edtPostPit2Range" || name == u"edtPostPit2Start") {
      // Start and range of the second marker touch no setting: their texts are the store, and the
      // marker hook reads them from there.
      if (number("edtPostPit2Range", range) && number("edtPostPit2Start", start))
        Edit(QStringLiteral("edtPostPit2End"))->setText(Shortest(range + start));
    } else if (name == u"edtPostPitCar") {
      // An emptied car edit changes nothing, so the team car list cannot gain a blank number from
      // here.
      const QString n = edit->text().trimmed();
      if (n.isEmpty()) return;
      // The merged list is stored first because the next call passes the stored list on to make
      // the session follow it.
      CurrentSettings().MainOptions.SetTeamCars(TeamCarsWith(CurrentSettings().MainOptions.TeamCars, n));
      FollowTeamCar(context_.Session, CurrentSettings().MainOptions.TeamCars);
    }
  } catch (const std::exception&) {
    // An unreadable or out-of-range time leaves the settings as they were.
  }
}

// Called repeatedly from outside, so it leaves early when the text already matches and does not
// disturb someone working in the box.
void TfrmPostPitCar::ShowTeamCarNumber(const QString& number) {
  if (cbxCarNumber_->hasFocus() || cbxCarNumber_->currentText() == number) return;
  // Keeps the box's signals quiet while the program, not the user, changes its text.
  const QSignalBlocker blocker(cbxCarNumber_);
  cbxCarNumber_->setEditText(number);
}

void TfrmPostPitCar::cbxCarNumberDropDown() {
  // Clearing the list also clears the edit text, and the first item added to an empty box becomes
  // the current one. The text is therefore saved here and put back at the end.
  const QString typed = cbxCarNumber_->currentText();
  cbxCarNumber_->clear();
  for (int32_t k = 0; k < context_.Session.LiveCompetitors.Length(); ++k)
    cbxCarNumber_->addItem(context_.Session.LiveCompetitors[k].RegNr);
  cbxCarNumber_->setEditText(typed);
}

// Copies the chosen car's figures into the fuel block and changes nothing in the car. An empty or
// unknown number leaves the edits as they are.
void TfrmPostPitCar::SelectCar() {
  const QString number = cbxCarNumber_->currentText().trimmed();
  const int32_t index = number.isEmpty() ? -1 : GetCompetitorIndex(context_.Session, number, -1, false);
  if (!context_.Session.LiveCompetitors.InRange(index)) return;
  const TCompetitorInfo& car = context_.Session.LiveCompetitors[index];
  const bool metric = context_.Session.LiveSessionInfo.Metric;
  Edit(QStringLiteral("edtCustomFuelCapacity"))
      ->setText(Fuel(metric ? GallonsToLitres(car.FuelCapacity) : car.FuelCapacity));
  if (car.LapTimes.InRange(car.Laps)) {
    const double used = car.LapTimes[car.Laps].FuelUsed;
    Edit(QStringLiteral("edtCustomFuelUsed"))->setText(Fuel(metric ? GallonsToLitres(used) : used));
  }
  // The guard keeps an economy of 0 as 0, since turning 0 mpg into L/100Km would divide by zero.
  const auto economy = [metric](double mpg) { return Fuel(metric && mpg > 0 ? EconomyFlip(mpg) : mpg); };
  Edit(QStringLiteral("edtCustomGreenEconomy"))->setText(economy(car.FuelEconomyG));
  Edit(QStringLiteral("edtCustomYellowEconomy"))->setText(economy(car.FuelEconomyY));
  // Passing the used edit selects the branch that derives the available fuel from capacity and
  // used, and that branch shows no message.
  SetCustomFuelAvailable(Edit(QStringLiteral("edtCustomFuelUsed")));
  // Selecting shows the figures; only a typed metric economy is announced.
  setCustomGreenEconomy(Edit(QStringLiteral("edtCustomYellowEconomy")));
  // Green gets the same completion as yellow but without setCustomGreenEconomy, whose conversion
  // message would otherwise pop up at each selection in a metric session.
  QLineEdit* green = Edit(QStringLiteral("edtCustomGreenEconomy"));
  double e = 0;
  double capacity = 0;
  if (ReadEditNumber(green->text(), e) &&
      ReadEditNumber(Edit(QStringLiteral("edtCustomFuelCapacity"))->text(), capacity))
    if (const auto t =
            CompleteEconomy(EconomyEntry::Economy, e, context_.Session.TrackData.TrackLength, capacity, metric)) {
      Edit(QStringLiteral("edtCustomGreenPerLap"))->setText(Fuel(t->perLap));
      Edit(QStringLiteral("edtCustomGreenPerTank"))->setText(Fuel(t->perTank));
    }
}

void TfrmPostPitCar::SetCustomFuelAvailable(QLineEdit* edit) {
  double capacity = 0, used = 0, available = 0;
  const bool hasCapacity = ReadEditNumber(Edit(QStringLiteral("edtCustomFuelCapacity"))->text(), capacity);
  if (edit->objectName() == u"edtCustomFuelAvailable") {
    if (!ReadEditNumber(edit->text(), available) || !hasCapacity) {
      context_.Ui.ShowMessage(QStringLiteral("'") + edit->text() +
                              QStringLiteral("' is not a valid floating point value"));
      return;
    }
    // Only the used figure is rewritten; the available text stays as typed, and the return stops
    // the opposite calculation from running over it.
    Edit(QStringLiteral("edtCustomFuelUsed"))->setText(Fuel(capacity - available));
    return;
  }
  // Leaving capacity or used with an unreadable text is silent here and simply keeps the old
  // available figure.
  if (hasCapacity && ReadEditNumber(Edit(QStringLiteral("edtCustomFuelUsed"))->text(), used))
    Edit(QStringLiteral("edtCustomFuelAvailable"))->setText(Fuel(capacity - used));
}

// Takes whichever of economy, per lap or per tank was typed and fills in the other two for the
// same flag colour. Nothing is written to the car; that is left to btnApplyClick.
void TfrmPostPitCar::setCustomGreenEconomy(QLineEdit* edit) {
  double capacity = 0;
  // Capacity comes first because laps per tank cannot be worked out without it, whichever figure
  // was typed.
  if (!ReadEditNumber(Edit(QStringLiteral("edtCustomFuelCapacity"))->text(), capacity)) {
    context_.Ui.ShowMessage(QStringLiteral("Enter Fuel Capacity."));
    return;
  }
  const QString name = edit->objectName();
  const QString colour =
      name.startsWith(QStringLiteral("edtCustomGreen")) ? QStringLiteral("Green") : QStringLiteral("Yellow");
  // Cuts prefix and colour off the object name: for "edtCustomYellowPerLap" it skips 9 + 6 = 15
  // characters and leaves "PerLap". A name that ends in neither "Economy" nor "PerLap" counts as
  // per tank.
  const QString form = name.mid(QStringLiteral("edtCustom").size() + colour.size());
  const EconomyEntry entry = form == u"Economy"  ? EconomyEntry::Economy
                             : form == u"PerLap" ? EconomyEntry::PerLap
                                                 : EconomyEntry::PerTank;
  double value = 0;
  if (!ReadEditNumber(edit->text(), value)) return;
  const bool metric = context_.Session.LiveSessionInfo.Metric;
  if (metric && entry == EconomyEntry::Economy && colour == u"Green" && value > 0)
    context_.Ui.ShowMessage(edit->text().trimmed() + QStringLiteral("L/100Km=") + Fuel(EconomyFlip(value)) +
                            QStringLiteral("mpg"));
  const auto triple = CompleteEconomy(entry, value, context_.Session.TrackData.TrackLength, capacity, metric);
  // Without a result the other two edits keep their texts.
  if (!triple) return;
  const QString base = QStringLiteral("edtCustom") + colour;
  // The edit that was typed in is left out, so the user's own text is not reformatted.
  if (entry != EconomyEntry::Economy) Edit(base + QStringLiteral("Economy"))->setText(Fuel(triple->economy));
  if (entry != EconomyEntry::PerLap) Edit(base + QStringLiteral("PerLap"))->setText(Fuel(triple->perLap));
  if (entry != EconomyEntry::PerTank) Edit(base + QStringLiteral("PerTank"))->setText(Fuel(triple->perTank));
}

// Works in a fixed order: read the four numbers, find the car, check the economies, then write.
// Each early return comes before the first write, so the car is changed as a whole or not at all.
void TfrmPostPitCar::btnApplyClick() {
  double values[4] = {};
  // The order fixes the meaning of values: 0 capacity, 1 used, 2 green economy, 3 yellow economy.
  const char* names[4] = {"edtCustomFuelCapacity", "edtCustomFuelUsed", "edtCustomGreenEconomy",
                          "edtCustomYellowEconomy"};
  // Every field is read before anything changes: a bad number changes nothing.
  for (int k = 0; k < 4; ++k) {
    QLineEdit* edit = Edit(QString::fromLatin1(names[k]));
    // A blank field is shown as zero and read as zero. For capacity and used fuel that is
    // accepted; for an economy it leads to the refusal further down.
    if (edit->text().trimmed().isEmpty()) edit->setText(FixedText(0, 3, 2));
    if (!ReadEditNumber(edit->text(), values[k])) {
      context_.Ui.ShowMessage(QStringLiteral("'") + edit->text() +
                              QStringLiteral("' is not a valid floating point value"));
      return;
    }
  }
  const QString number = cbxCarNumber_->currentText().trimmed();
  const int32_t index = number.isEmpty() ? -1 : GetCompetitorIndex(context_.Session, number, -1, false);
  if (!context_.Session.LiveCompetitors.InRange(index)) return;
  // An economy of 0 or below would make every later division meaningless (infinite L/100Km).
  if (!(values[2] > 0) || !(values[3] > 0)) {
    // The test is written as "not above 0" so that NaN is refused too; a plain "0 or below" would
    // let it through.
    context_.Ui.ShowMessage(QStringLiteral("Fuel economy must be above 0."));
    return;
  }
  const bool metric = context_.Session.LiveSessionInfo.Metric;
  TCompetitorInfo& car = context_.Session.LiveCompetitors[index];
  // From here the values return to the model's units, the reverse of what SelectCar did for
  // display.
  car.FuelCapacity = metric ? LitresToGallons(values[0]) : values[0];
  // The used fuel belongs to the record of the car's current lap and is dropped when no such
  // record exists.
  if (car.LapTimes.InRange(car.Laps)) car.LapTimes[car.Laps].FuelUsed = metric ? LitresToGallons(values[1]) : values[1];
  car.FuelEconomyG = metric ? EconomyFlip(values[2]) : values[2];
  car.FuelEconomyY = metric ? EconomyFlip(values[3]) : values[3];
  // The peer window may not exist, so it is looked up and tested before use, and a hidden one is
  // not refreshed.
  if (context_.Windows.Find<SetupPeer>() && context_.Windows.Find<SetupPeer>()->Visible())
    context_.Windows.Find<SetupPeer>()->RefreshSettings();
}

// The first marker is shared with the map, so when the map offers its own chooser the choice is
// made there and read back. The second marker, or a map without a chooser, uses the dialog here,
// where cancelling keeps the old colour.
void TfrmPostPitCar::SetColor(int marker) {
  PostPitMapHooks& map = PostPitMap();
  if (marker == 1 && map.ChooseColor) {
    map.ChooseColor();
    if (map.Color) firstColor_ = map.Color();
    ShowShapes();
    return;
  }
  QColor colour = ToQColor(marker == 2 ? secondColor_ : firstColor_);
  if (!context_.Ui.ChooseColor(colour)) return;
  (marker == 2 ? secondColor_ : firstColor_) = FromQColor(colour);
  ShowShapes();
}

// One size applies to both markers. As with the colour, the map's own chooser goes first and its
// result is read back.
void TfrmPostPitCar::SetWidth() {
  PostPitMapHooks& map = PostPitMap();
  if (map.ChooseSize) {
    map.ChooseSize();
    if (map.Size) markerSize_ = map.Size();
    ShowShapes();
    return;
  }
  // Carries the current size into the input box as its starting text and brings the answer back.
  QString text = QString::number(markerSize_);
  if (!context_.Ui.InputBox(QStringLiteral("set Post Pit Car Size"),
                            QStringLiteral("Enter pixels wide to draw Post Pit Car"), text))
    return;
  int32_t size = 0;
  // Takes whole numbers from 1 to 199; anything else keeps the old size without a message.
  if (ReadEditInteger(text, size) && size > 0 && size < 200) markerSize_ = size;
  ShowShapes();
}

void TfrmPostPitCar::LoadSettings(IniFile& ini) {
  LoadFormLayout(*this, ini, context_.Ui);
  const QString section = objectName();
  // The present colour is the default, so a file without this key changes nothing. Only the second
  // colour is read here, as the first comes from the settings or the map.
  secondColor_ = ini.ReadInteger(section, QStringLiteral("PPS2Color"), secondColor_);
  ShowShapes();
}

void TfrmPostPitCar::SaveSettings(IniFile& ini) {
  SaveFormLayoutToIniFile(*this, ini, true);
  // Section and key must match those in LoadSettings, or the colour would not come back.
  ini.WriteInteger(objectName(), QStringLiteral("PPS2Color"), secondColor_);
}
