/*
 * Draws the gaps between the cars along a strip and runs its menu, settings, CSV export and
 * printing. The check items are bound to checks_, SyncOptions copies those into options_, and Draw
 * lays out a picture from the session and the options, then repaints only what differs from the
 * previous one. A timer repeats this while something moves and rests when the picture stands
 * still, until Wake or CheckResting starts it again. The zones of the last layout also serve the
 * hit test and the CSV file.
 */
#include "trackmap/TfrmLinearMap.h"

#include <QCoreApplication>

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QTextStream>

#include "model/FeedClock.h"
#include "model/Session.h"
#include "model/GridSettings.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "trackmap/TfrmCarTracker.h"
#include "trackmap/core/MapCanvas.h"
#include "trackmap/core/MapOptions.h"
#include "utils/CsvText.h"
#include "utils/TimeText.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "widgets/WindowUi.h"

namespace {

namespace item {
// These are the object names of the menu items and the keys of items_. The check table below
// repeats many of them as literals, so a changed name must be changed in both places.
const QString Undock = QStringLiteral("mnuUndock");
const QString Horizontal = QStringLiteral("mnuHorizontal");
const QString Vertical = QStringLiteral("mnuVertical");
const QString TimeGap = QStringLiteral("mnuTimeGap");
const QString DistanceGap = QStringLiteral("mnuDistanceGap");
const QString OneLap = QStringLiteral("mnu1Lap");
const QString HalfLap = QStringLiteral("mnuHalfLap");
const QString CustomScale = QStringLiteral("mnuCustomScale");
const QString StayOnTop = QStringLiteral("mnuStayOnTop");
const QString HideBorders = QStringLiteral("mnuHideBorders");
const QString HighlightSlowCars = QStringLiteral("mnuHighlightSlowCars");
const QString SlowCarIgnoreClass = QStringLiteral("mnuSlowCarIgnoreClass");
const QString HighlightSlowCarsInSection = QStringLiteral("mnuHighlightSlowCarsInSection");
const QString HighlightTeamCars = QStringLiteral("mnuHighlightTeamCars");
const QString FlashLeader = QStringLiteral("mnuFlashLeaderunderCaution");
const QString PostPitForMyClass = QStringLiteral("mnuPostPitforMyClass");
const QString PostPitForSelected = QStringLiteral("mnuPostPitforSelected");
const QString PassAround = QStringLiteral("mnuPassAround");
const QString TireType = QStringLiteral("mnuTireType");
const QString Ticks = QStringLiteral("mnuTicks");
const QString LeaderOnTop = QStringLiteral("mnuLeaderOnTop");
const QString ReverseScale = QStringLiteral("mnuReverseScale");
}  // namespace item

// Vertical, TimeGap and HalfLap have no row: each is the choice that remains when the other items
// of its radio group are off, as SyncOptions works it out for the scale.
const CheckItemBinder<LinearMapChecks>::Table kCheckItems = {
    {"mnuHorizontal", &LinearMapChecks::Horizontal},
    {"mnuDistanceGap", &LinearMapChecks::DistanceGap},
    {"mnu1Lap", &LinearMapChecks::OneLap},
    {"mnuCustomScale", &LinearMapChecks::CustomScale},
    {"mnuTicks", &LinearMapChecks::Ticks},
    {"mnuLeaderOnTop", &LinearMapChecks::LeaderOnTop},
    {"mnuReverseScale", &LinearMapChecks::ReverseScale},
    {"mnuPostPitforMyClass", &LinearMapChecks::PostPitForMyClass},
    {"mnuPostPitforSelected", &LinearMapChecks::PostPitForSelected},
    {"mnuHighlightSlowCars", &LinearMapChecks::HighlightSlowCars},
    {"mnuSlowCarIgnoreClass", &LinearMapChecks::SlowCarIgnoreClass},
    {"mnuHighlightSlowCarsInSection", &LinearMapChecks::HighlightSlowCarsInSection},
    {"mnuHighlightTeamCars", &LinearMapChecks::HighlightTeamCars},
    {"mnuFlashLeaderunderCaution", &LinearMapChecks::FlashLeader},
    {"mnuPassAround", &LinearMapChecks::PassAround},
    {"mnuTireType", &LinearMapChecks::TireType},
    {"mnuStayOnTop", &LinearMapChecks::StayOnTop},
    {"mnuHideBorders", &LinearMapChecks::HideBorders},
};

// A whole number typed by the user; false for anything else.
bool ReadWhole(const QString& text, int32_t& value) {
  // The value is written only on success, so callers can pass a live option directly. " 42 " gives
  // 42, "4.5" and an empty text give false, and "-5" passes, since the range is not checked here.
  bool ok = false;
  const int32_t v = text.trimmed().toInt(&ok);
  if (ok) value = v;
  return ok;
}

}  // namespace

TfrmLinearMap::TfrmLinearMap(WindowContext& context)
    : ToolWindow(QStringLiteral("frmLinearMap"), context.MainWindow), context_(context) {
  SetWindowSession(context.Session);
  setObjectName(QStringLiteral("frmLinearMap"));
  setWindowTitle(QStringLiteral("Linear Map"));
  // "teskaro detach ..." gives the strip a top-level window of its own (its own taskbar button).
  if (LinearMapStartsDetached(QCoreApplication::arguments())) setParent(nullptr, windowFlags() | Qt::Window);
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(1120, 397);
  // The menu comes before anything that reads checks_ or looks up an item.
  BuildMenu();
  CopyMapColours();
  timer_.setTimerType(Qt::PreciseTimer);
  // The timer is only prepared here; Wake starts it once the window is shown.
  timer_.setInterval(200);
  connect(&timer_, &QTimer::timeout, this, &TfrmLinearMap::TimerTick);
}

TfrmLinearMap::~TfrmLinearMap() { timer_.stop(); }

QAction* TfrmLinearMap::AddItem(const QString& name, const QString& caption, bool checkable, bool checked,
                                std::function<void()> handler) {
  auto* action = new QAction(caption, menu_);
  action->setObjectName(name);
  action->setCheckable(checkable);
  // Set before the connection is made. The handler hangs on triggered, which setChecked does not
  // emit, so changing a check from code does not run it.
  action->setChecked(checked);
  menu_->addAction(action);
  items_[name] = action;
  connect(action, &QAction::triggered, this, [this, handler] {
    // While LoadSettings sets the items, no handler may act on settings that are only half read.
    if (loading_) return;
    // Runs before the handler, so the handler finds options_ in step with checks_. An item with an
    // empty handler needs no more than this: its new state shows at the next Draw.
    SyncOptions();
    if (handler) handler();
  });
  return action;
}

void TfrmLinearMap::BuildMenu() {
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("ppmMenu"));
  const auto step5 = [this] { toggleMenuItem(); };
  // The items must have been added before they are grouped, because items_[name] would insert a
  // null pointer for a name it does not hold. A QActionGroup is exclusive by default, so ticking
  // one item clears the others.
  const auto radio = [this](std::initializer_list<QString> names) {
    auto* group = new QActionGroup(menu_);
    for (const QString& name : names) group->addAction(items_[name]);
  };
  AddItem(item::Undock, QStringLiteral("Undock"), false, false, [this] { UnDock(); })->setVisible(false);
  menu_->addSeparator();
  AddItem(item::Horizontal, QStringLiteral("Horizontal"), true, true, step5);
  AddItem(item::Vertical, QStringLiteral("Vertical"), true, false, step5);
  radio({item::Horizontal, item::Vertical});
  menu_->addSeparator();
  AddItem(item::TimeGap, QStringLiteral("Time Gap"), true, true, step5);
  AddItem(item::DistanceGap, QStringLiteral("Distance Gap"), true, false, step5)->setEnabled(false);
  radio({item::TimeGap, item::DistanceGap});
  menu_->addSeparator();
  AddItem(item::OneLap, QStringLiteral("\u00B1 1 Lap"), true, false, step5)
      ->setToolTip(QStringLiteral("Display \u00B11 Lap instead of \u00B11/2 Lap"));
  AddItem(item::HalfLap, QStringLiteral("\u00B1 1/2 Lap"), true, true, step5);
  AddItem(item::CustomScale, QStringLiteral("Custom Scale"), true, false, [this] { setCustomScale(); });
  radio({item::OneLap, item::HalfLap, item::CustomScale});
  menu_->addSeparator();
  AddItem(item::StayOnTop, QStringLiteral("Stay On Top"), true, true, step5);
  AddItem(item::HideBorders, QStringLiteral("Hide Borders"), true, false, step5);
  AddItem(item::HighlightSlowCars, QStringLiteral("Highlight Slow Cars"), true, false, step5);
  AddItem(item::SlowCarIgnoreClass, QStringLiteral("- Ignore Class (Overall)"), true, false, {});
  AddItem(item::HighlightSlowCarsInSection, QStringLiteral("Highlight Slow Cars In Section"), true, false, step5);
  AddItem(item::HighlightTeamCars, QStringLiteral("Highlight Team Cars"), true, false, step5);
  AddItem(item::FlashLeader, QStringLiteral("Flash Leader under Caution"), true, false, {});
  AddItem(item::PostPitForMyClass, QStringLiteral("Post Pit for My Class"), true, false, {});
  AddItem(item::PostPitForSelected, QStringLiteral("Post Pit for Selected"), true, false, {});
  AddItem(item::PassAround, QStringLiteral("Pass Around Eligible"), true, false, [this] { mnuPassAroundClick(); });
  QAction* tire = AddItem(item::TireType, QStringLiteral("Tire Type"), true, false, [this] { RefreshDisplay(); });
  tire->setVisible(false);
  tire->setEnabled(false);
  AddItem(item::Ticks, QStringLiteral("Ticks"), true, true, [this] { RefreshDisplay(); });
  AddItem(item::LeaderOnTop, QStringLiteral("Leader On Top"), true, false, {});
  AddItem(item::ReverseScale, QStringLiteral("Reverse Direction"), true, false, {});
  menu_->addSeparator();
  AddItem(QStringLiteral("mnuAddTimeRange"), QStringLiteral("Add Time Range"), false, false,
          [this] { AddTimeRange(); });
  AddItem(QStringLiteral("mnuClearCustomRanges"), QStringLiteral("Clear Custom Ranges"), false, false, [this] {
    options_.Ranges.clear();
    RefreshDisplay();
  });
  menu_->addSeparator();
  // ChooseColour takes the colour by reference and writes the choice straight into the member.
  AddItem(QStringLiteral("mnuSetBackgroundColor"), QStringLiteral("Set Background Color"), false, false,
          [this] { ChooseColour(options_.Background); });
  AddItem(QStringLiteral("mnuSetFont"), QStringLiteral("Set Font"), false, false, [this] { SetFontCommand(); });
  AddItem(QStringLiteral("mnuSetLineColor"), QStringLiteral("Set Line Color"), false, false,
          [this] { ChooseColour(options_.Foreground); });
  AddItem(QStringLiteral("mnuSetLeaderColor"), QStringLiteral("Set Leader Color"), false, false,
          [this] { ChooseColour(options_.Leader); });
  // Unlike the other colours of this menu, this one lives in the shared settings and not in
  // options_.
  AddItem(QStringLiteral("mnuSetTeamCarColor"), QStringLiteral("Set Team Car Color"), false, false,
          [this] { ChooseColour(CurrentSettings().TeamCarColor); });
  AddItem(QStringLiteral("mnuSetCarTransparency"), QStringLiteral("Set Car Transparency"), false, false,
          [this] { mnuSetCarTransparencyClick(); });
  // Binding looks each name up through Item(), so it must follow the last AddItem call. Names from
  // the table that have no item come back and are logged, which shows a misspelt row at startup.
  unbound_ = binder_.Bind(checks_, kCheckItems, [this](const QString& name) { return Item(name); });
  if (!unbound_.isEmpty())
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("frmLinearMap: no check item for ") +
                                             unbound_.join(QStringLiteral(", ")));
}

// Holds until the next context menu, which sets the visibility again from Docked().
void TfrmLinearMap::ShowUndockItem() {
  if (QAction* undock = Item(item::Undock)) undock->setVisible(true);
}

QAction* TfrmLinearMap::Item(const QString& name) const {
  // Searched with find, so asking for an unknown name gives null and does not add an entry.
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

// Copies one way, from checks_ to options_, so an option listed here must be changed through its
// menu item: a value written directly into options_ is lost at the next Draw. Colours, ranges,
// widths and the custom scale value are not touched.
void TfrmLinearMap::SyncOptions() {
  const LinearMapChecks& c = checks_;
  options_.Horizontal = c.Horizontal;
  options_.DistanceGap = c.DistanceGap;
  // OneLap is tested first, then CustomScale; with neither ticked the scale is half a lap.
  options_.Scale = c.OneLap ? LinearScale::OneLap : c.CustomScale ? LinearScale::Custom : LinearScale::HalfLap;
  options_.Ticks = c.Ticks;
  options_.LeaderOnTop = c.LeaderOnTop;
  options_.Reverse = c.ReverseScale;
  options_.PostPitForMyClass = c.PostPitForMyClass;
  options_.PostPitForSelected = c.PostPitForSelected;
  options_.HighlightSlowCars = c.HighlightSlowCars;
  options_.IgnoreClass = c.SlowCarIgnoreClass;
  options_.HighlightSlowCarsInSection = c.HighlightSlowCarsInSection;
  options_.HighlightTeamCars = c.HighlightTeamCars;
  options_.FlashLeaderUnderCaution = c.FlashLeader;
  options_.PassAround = c.PassAround;
  options_.TireType = c.TireType;
  options_.FlashRate = 300;
}

void TfrmLinearMap::CopyMapColours() {
  // Without an open track map the lookup gives null, the cast passes that on, and the present
  // colours stay. FormShow calls this again, so while a map is open its leader colour replaces one
  // chosen from this menu.
  if (auto* map = dynamic_cast<TfrmCarTracker*>(context_.Windows.Find<TrackMapPeer>())) {
    options_.Leader = map->State().LeaderColor;
    options_.SlowCar = map->State().SlowColor;
  }
}

void TfrmLinearMap::RefreshDisplay() { Draw(true); }

bool TfrmLinearMap::RefreshChanges() { return Draw(false); }

// Does the work of both refresh methods and tells whether anything was painted. With whole set,
// the full area is painted even if the picture is the same, as needed after a change of options or
// size.
bool TfrmLinearMap::Draw(bool whole) {
  // A hidden strip is not laid out, so picture_, image_ and zones_ keep what the last visible draw
  // left.
  if (!isVisible()) return false;
  SyncOptions();
  const QTime now = QTime::currentTime();
  // One reading of the clock serves the whole layout: the milliseconds within the current second,
  // 0 to 999, and the time of the feed.
  const LinearClock clock{now.msec(), FeedNow()};
  LinearMapPicture next = LayoutLinearMap(context_.Session, carViews_, options_, size(), font(), zones_, clock);
  // Must be worked out before picture_ is replaced, as it compares the old picture with the new.
  // If the image has another size, the two can't be compared piece by piece and everything counts
  // as changed.
  const QRegion changed = whole || image_.size() != next.Size ? QRegion(rect()) : LinearMapChanges(picture_, next);
  picture_ = std::move(next);
  // With nothing drawn, the image and the title stay as they were.
  if (!picture_.Drawn) return false;
  if (windowTitle() != picture_.Caption) setWindowTitle(picture_.Caption);
  if (changed.isEmpty()) return false;
  PaintLinearMap(image_, picture_, changed);
  // Only schedules the paint: paintEvent later copies this part of image_ to the screen, so the
  // image has to be finished first.
  update(changed);
  return true;
}

namespace {

// How long the picture must rest before the timer does, in ticks of 200 ms.
constexpr int32_t kRestAfterTicks = 10;

}  // namespace

void TfrmLinearMap::TimerTick() {
  // A hidden window needs no ticks. FormShow starts the timer again through Wake.
  if (!isVisible()) {
    timer_.stop();
    return;
  }
  const bool changed = RefreshChanges();
  // An animated picture holds the count at 0 even when this tick changed nothing, since it may
  // change at a later one. Otherwise ten still ticks of 200 ms in a row, about two seconds, end
  // the run.
  stillTicks_ = changed || LinearMapAnimated(picture_) ? 0 : stillTicks_ + 1;
  // No session, an idle feed or a paused replay: the gaps stand still until a change is told.
  if (stillTicks_ >= kRestAfterTicks) timer_.stop();
}

void TfrmLinearMap::Wake() {
  // Clearing the count gives a timer that is already running the full ten ticks again.
  stillTicks_ = 0;
  if (isVisible() && !timer_.isActive()) timer_.start();
}

void TfrmLinearMap::CheckResting() {
  // While the timer runs, its own ticks find the changes, so there is nothing to do here.
  if (timer_.isActive() || !isVisible()) return;
  // A resting strip is compared once, and the timer starts only if that one draw found a
  // difference. This makes the call cheap to repeat when nothing has moved.
  if (RefreshChanges()) Wake();
}

void TfrmLinearMap::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Until the first draw there is no image, and the plain background stands in for it.
  if (image_.isNull()) {
    painter.fillRect(rect(), ToQColor(options_.Background));
    return;
  }
  // Only the exposed part is copied. The same rectangle serves as source and target because the
  // image uses the coordinates of the widget.
  const QRect area = event->rect();
  painter.drawImage(area.topLeft(), image_, area);
}

void TfrmLinearMap::resizeEvent(QResizeEvent* event) {
  ToolWindow::resizeEvent(event);
  // The old image has the wrong size now, so the whole strip is drawn again.
  RefreshDisplay();
}

void TfrmLinearMap::showEvent(QShowEvent* event) {
  ToolWindow::showEvent(event);
  FormShow();
}

void TfrmLinearMap::FormShow() {
  if (Docked()) {
    // A docked strip fills its parent, once the page that holds it is on screen.
    QWidget* parent = parentWidget();
    QWidget* outer = parent->parentWidget();
    // Leaving here also skips the colours, the drawing and Wake below; they wait for the next call
    // of FormShow. The outer widget may be missing and is tested only if it exists.
    if (!parent->isVisible() || (outer && !outer->isVisible())) return;
    setGeometry(parent->rect());
  } else {
    // Orientation, desktop, borders and stay-on-top as the options say.
    toggleMenuItem();
  }
  CopyMapColours();
  RefreshDisplay();
  // Comes last, with the picture already drawn, so the ticks only have to look for changes.
  Wake();
}

bool LinearMapStartsDetached(const QStringList& arguments) {
  // The first argument is the program itself, so the word is looked for in the second, and at
  // least one more must follow: "teskaro detach 1" passes, "teskaro detach" does not. Part of a
  // word is enough, but case counts.
  return arguments.size() >= 3 && arguments[1].contains(QStringLiteral("detach"));
}

void TfrmLinearMap::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    imgGapMapMouseDown(event->position().toPoint().x(), event->position().toPoint().y());
  // The base class gets the press as well, whether or not it hit a car.
  ToolWindow::mousePressEvent(event);
}

void TfrmLinearMap::contextMenuEvent(QContextMenuEvent* event) {
  // Undocking makes sense only for a docked strip, and that can change between two popups, so it
  // is decided each time.
  Item(item::Undock)->setVisible(Docked());
  menu_->popup(event->globalPos());
}

void TfrmLinearMap::imgGapMapMouseDown(int32_t x, int32_t y) {
  const int32_t hit = HitCarAt(zones_, x, y, size(), options_.Horizontal);
  // A negative result means that no car lies under the point. The index is still checked against
  // the table below, which may have changed since the last draw.
  if (hit < 0) return;
  // The zones are indexed like the table the picture was drawn from.
  context_.Ui.ShowMessage(context_.Session.DisplayCompetitors.InRange(hit)
                              ? QStringLiteral("Hit Car ") + context_.Session.DisplayCompetitors[hit].RegNr
                              : QStringLiteral("Error"));
}

// The common handler of the view items: it brings the shape and the window flags in line with the
// options and redraws. It can be called at any time, as it changes only what differs.
void TfrmLinearMap::toggleMenuItem() {
  SyncOptions();
  const bool horizontal = options_.Horizontal;
  // Width and height are swapped if the longer side runs the wrong way: a horizontal strip of 400
  // by 1100 becomes 1100 by 400. A square one stays as it is.
  if ((horizontal && width() < height()) || (!horizontal && height() < width())) resize(height(), width());
  // A docked strip has no frame or stacking order of its own, so the rest is for top-level
  // windows.
  if (isWindow()) {
    KeepOnDesktop();
    const bool frameless = checks_.HideBorders;
    const bool onTop = checks_.StayOnTop;
    // Setting a flag hides the window, so it is done only if one of the two really differs.
    if (bool(windowFlags() & Qt::FramelessWindowHint) != frameless ||
        bool(windowFlags() & Qt::WindowStaysOnTopHint) != onTop) {
      const bool shown = isVisible();
      setWindowFlag(Qt::FramelessWindowHint, frameless);
      setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
      // Showing leads through showEvent and FormShow back into this method. The flags match by
      // then, so the second pass does not show again and the recursion ends.
      if (shown) show();
    }
  }
  RefreshDisplay();
}

void TfrmLinearMap::setCustomScale() {
  // Ticked before the question, so a cancelled box leaves the custom scale on with its previous
  // value.
  binder_.Set(&LinearMapChecks::CustomScale, true);
  QString text = QString::number(options_.CustomScale, 'f', 0);
  if (context_.Ui.InputBox(QStringLiteral("Set Custom Scale"), QStringLiteral("\u00B1 Time Interval to display"),
                           text)) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Text that is not a number leaves the previous scale.
    if (ok) options_.CustomScale = value;
  }
  // Needed again: the sync in AddItem ran before the check was set here.
  SyncOptions();
  RefreshDisplay();
}

void TfrmLinearMap::mnuPassAroundClick() {
  // Switching the item off asks nothing. The option is already synced, and the next Draw shows it.
  if (!checks_.PassAround) return;
  QColor colour = ToQColor(CurrentSettings().PassAroundColor);
  // The two questions are independent: cancelling the colour still asks for the width. The colour
  // goes into the shared settings, the width into the options of this strip.
  if (context_.Ui.ChooseColor(colour))
    CurrentSettings().PassAroundColor = RGBColor(colour.red(), colour.green(), colour.blue());
  QString text = QString::number(options_.EdgeWidth);
  if (context_.Ui.InputBox(QStringLiteral("Set Outline Width"),
                           QStringLiteral("Enter thickness of outline to highlight"), text))
    ReadWhole(text, options_.EdgeWidth);
  RefreshDisplay();
}

void TfrmLinearMap::AddTimeRange() {
  // The range exists before the first question, so cancelling every box still leaves one with its
  // default values.
  options_.Ranges.emplace_back();
  TTimeRange& range = options_.Ranges.back();
  const double t = TimeScaleOf(context_.Session.LiveSessionInfo);
  const int digits = context_.Session.LiveSessionInfo.TimeDigits;
  // Stored times are milliseconds multiplied by the time scale t, while the user sees unscaled
  // time. With t at 2, a stored 90000 is offered as 45 seconds, and 45 seconds entered becomes
  // 45000 * 2 = 90000 again.
  const auto askTime = [&](const QString& title, const QString& prompt, int32_t& value) {
    QString text = SecondsToTimeText(true, digits, value / 1000.0 / t);
    context_.Ui.InputBox(title, prompt, text);  // a cancelled box keeps the offered time
    value = static_cast<int32_t>(TimeTextToMSecs(text) * t);
  };
  askTime(QStringLiteral("Start Time"), QStringLiteral("Enter Start of Time Range to display"), range.StartTime);
  askTime(QStringLiteral("End Time"), QStringLiteral("Enter End of Time Range to display"), range.EndTime);
  QString description = range.Description;
  context_.Ui.InputBox(QStringLiteral("Description"), QStringLiteral("Enter description of time range."), description);
  range.Description = description;
  QColor colour = ToQColor(range.Color);
  if (context_.Ui.ChooseColor(colour)) range.Color = RGBColor(colour.red(), colour.green(), colour.blue());
  // Times entered in the wrong order are swapped: 90000 and 30000 are kept as 30000 to 90000.
  if (range.EndTime < range.StartTime) std::swap(range.StartTime, range.EndTime);
  RefreshDisplay();
}

void TfrmLinearMap::mnuSetCarTransparencyClick() {
  // The opacity is kept as 0 to 255 but asked for in percent, rounded both ways: 200 is offered as
  // 78, and accepting 78 stores 199.
  QString text = QString::number(Round(options_.CarAlpha * 100.0 / 255.0));
  int32_t percent = 0;
  // The 25 to 100 of the prompt is advice: the glyphs clamp the opacity anyway.
  if (context_.Ui.InputBox(QStringLiteral("Set Car Transparency"), QStringLiteral("Enter 100% Opaque 25-100"), text) &&
      ReadWhole(text, percent))
    options_.CarAlpha = static_cast<int32_t>(Round(percent * 255.0 / 100.0));
  RefreshDisplay();
}

void TfrmLinearMap::ChooseColour(TColor& colour) {
  QColor chosen = ToQColor(colour);
  // A cancelled dialog leaves the colour alone; the redraw that follows then shows the same
  // picture.
  if (context_.Ui.ChooseColor(chosen)) colour = RGBColor(chosen.red(), chosen.green(), chosen.blue());
  RefreshDisplay();
}

void TfrmLinearMap::SetFontCommand() {
  QFont chosen = font();
  // The font belongs to the widget and not to options_: Draw passes font() to the layout.
  if (context_.Ui.ChooseFont(chosen)) setFont(chosen);
  RefreshDisplay();
}

void TfrmLinearMap::LoadSettings(IniFile& ini) {
  const QString s = objectName();
  // Keeps the menu handlers quiet while the checks are being loaded, so nothing is redrawn from a
  // mix of old and new settings.
  loading_ = true;
  LoadFormLayout(*this, ini);
  LoadCommonKeys(ini, this, menu_, [&] {
    // A missing colour key keeps the present colour, whereas width, opacity and threshold fall
    // back to the fixed numbers given here.
    options_.Background = ini.ReadInteger(s, QStringLiteral("BGColor"), options_.Background);
    options_.Foreground = ini.ReadInteger(s, QStringLiteral("FGColor"), options_.Foreground);
    options_.EdgeWidth = ini.ReadInteger(s, QStringLiteral("EdgeWidth"), 2);
    options_.CarAlpha = ini.ReadInteger(s, QStringLiteral("CarAlpha"), 200);
    options_.SlowThreshold = ini.ReadFloat(s, QStringLiteral("SlowThreshold"), 1.5);
    options_.Leader = ini.ReadInteger(s, QStringLiteral("LeaderColor"), options_.Leader);
  });
  loading_ = false;
  // The handlers were held back during loading, so the loaded checks are taken over now, and then
  // the window takes on the shape they ask for.
  SyncOptions();
  toggleMenuItem();
}

void TfrmLinearMap::SaveSettings(IniFile& ini) {
  const QString s = objectName();
  SaveFormLayoutToIniFile(*this, ini, !Docked());
  SaveCommonKeys(ini, this, menu_, true);
  // Each key must be spelled as in LoadSettings, or the value is not found at the next start.
  ini.WriteInteger(s, QStringLiteral("BGColor"), options_.Background);
  ini.WriteInteger(s, QStringLiteral("FGColor"), options_.Foreground);
  ini.WriteInteger(s, QStringLiteral("EdgeWidth"), options_.EdgeWidth);
  ini.WriteInteger(s, QStringLiteral("CarAlpha"), options_.CarAlpha);
  ini.WriteFloat(s, QStringLiteral("SlowThreshold"), options_.SlowThreshold);
  ini.WriteInteger(s, QStringLiteral("LeaderColor"), options_.Leader);
}

bool TfrmLinearMap::SaveCsvTo(const QString& fileName) {
  // Brings the zones up to date before they are written. A hidden strip is not laid out, so its
  // file holds the zones of the last visible draw.
  RefreshDisplay();
  QFile file(fileName);
  // An existing file is emptied. If it can't be opened, false is returned and nothing is written.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
  QTextStream out(&file);
  out << "Car,TrackGap,Left,Top,Right,Bottom\n";
  for (int32_t k = 0; k < context_.Session.DisplayCompetitors.Length(); ++k) {
    const TCompetitorInfo& car = context_.Session.DisplayCompetitors[k];
    // There is one row per car even if the layout gave fewer zones; such a car gets a default
    // zone.
    const ZoneRect zone = static_cast<size_t>(k) < zones_.size() ? zones_[size_t(k)].Zone : ZoneRect{};
    out << CsvField(car.Number) << ',' << car.TrackGap << ',' << zone.Left << ',' << zone.Top << ',' << zone.Right
        << ',' << zone.Bottom << '\n';
  }
  return true;
}

bool TfrmLinearMap::PrintTo(PrintJob& job) {
  RefreshDisplay();
  // The image is null if the strip was never drawn, and then there is nothing to print.
  if (image_.isNull()) return false;
  job.SetTitle(windowTitle());
  QPainter& painter = job.Painter();
  // The picture is enlarged or reduced to fit the page with its proportions kept: 1120 by 397 on a
  // page of 2000 by 3000 becomes 2000 by 708, placed at the top left.
  const QSize fitted = image_.size().scaled(QSize(job.PageWidth(), job.PageHeight()), Qt::KeepAspectRatio);
  painter.drawImage(QRect(QPoint(0, 0), fitted), image_);
  return true;
}
