/*
 * Shows the race track with its cars, strips and flag picture, either in a window of its own,
 * docked in a page, or drawn into a label of the main window. The menu's checks become options in
 * state_, and a changed option or size goes through FormResize, which fits the outline and ends in
 * DrawFrame. DrawFrame plans a picture, compares it with the last one and paints only what differs
 * when a timer tick asks. The display timer drives that while cars move and rests when nothing
 * changes, so code that changes the picture must wake it or draw. The main map loads the track
 * file; maps of other kinds point at its outlines. The menu has to be built before settings are
 * loaded, because they are restored through its items.
 */
#include "trackmap/TfrmCarTracker.h"

#include <QActionGroup>
#include <QDateTime>
#include <QTime>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <utility>

#include "model/FeedClock.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "model/Session.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "trackmap/core/AnalysisMaps.h"
#include "trackmap/core/FlagImages.h"
#include "trackmap/core/LabelLayout.h"
#include "trackmap/core/MapCanvas.h"
#include "trackmap/core/MapOptions.h"
#include "trackmap/core/MapPage.h"
#include "trackmap/core/MapRefresh.h"
#include "trackmap/core/MapRenderer.h"
#include "trackmap/core/ShapeFiles.h"
#include "trackmap/core/TrackDefinition.h"
#include "utils/ProgramLocation.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "utils/Pictures.h"
#include "widgets/PostPitMarker.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// Ties a menu item's name to the option it checks. Name is a reference, so the string it is bound
// to must live as long as the table.
struct DisplayTypeItem {
  const QString& Name;
  bool TrackMapOptions::*Checked;
};
// The order here is the order in the menu. A type added here also needs its caption in
// DisplayTypeCaption: without one it would read "Default", and SetDisplayType("Default") would
// then check two types at once.
const DisplayTypeItem kDisplayTypes[] = {
    {mnu::DisplayTypeDefault, &TrackMapOptions::DisplayTypeDefault},
    {mnu::DisplayTypeTelemetry, &TrackMapOptions::DisplayTypeTelemetry},
    {mnu::DisplayTypeSummary, &TrackMapOptions::DisplayTypeSummary},
    {mnu::DisplayTypeVsBestLap, &TrackMapOptions::DisplayTypeVsBestLap},
    {mnu::DisplayTypeVsBestSplits, &TrackMapOptions::DisplayTypeVsBestSplits},
    {mnu::DisplayTypeVsBestRollingLap, &TrackMapOptions::DisplayTypeVsBestRollingLap},
    {mnu::Compare2Laps, &TrackMapOptions::Compare2Laps}};

// The caption of a display type item, which the shell names the types by.
QString DisplayTypeCaption(const QString& item) {
  if (item == mnu::DisplayTypeTelemetry) return QStringLiteral("Telemetry");
  if (item == mnu::DisplayTypeSummary) return QStringLiteral("Summary Format");
  if (item == mnu::DisplayTypeVsBestLap) return QStringLiteral("Vs. Best Lap");
  if (item == mnu::DisplayTypeVsBestSplits) return QStringLiteral("Vs. Best Splits");
  if (item == mnu::DisplayTypeVsBestRollingLap) return QStringLiteral("Vs. Best Rolling Lap");
  if (item == mnu::Compare2Laps) return QStringLiteral("Compare 2 Laps");
  // An empty or unknown name ends here too, so a map with no type checked still has a caption.
  return QStringLiteral("Default");
}

QColor ToColour(TColor colour) { return ToQColor(colour); }
// A TColor is built from red, green and blue alone, so any transparency of the chosen colour is
// dropped.
TColor FromQt(const QColor& colour) { return RGBColor(colour.red(), colour.green(), colour.blue()); }

// Writes value only when the whole trimmed text is a number that fits: " 12 " gives 12, while
// "12px", an empty text or one too large returns false and leaves value as it was. Callers rely on
// that to keep the old setting after a bad answer.
bool WholeNumber(const QString& text, int32_t& value) {
  bool ok = false;
  const int32_t number = text.trimmed().toInt(&ok);
  if (ok) value = number;
  return ok;
}

}  // namespace

TfrmCarTracker::TfrmCarTracker(WindowContext& context, const QString& name, MapKind kind)
    : ToolWindow(name, context.MainWindow), context_(context), ui_(context.Ui), state_(context.Session) {
  SetWindowSession(context.Session);
  setObjectName(name);
  setWindowTitle(QStringLiteral("Track Map"));
  state_.Kind = kind;
  state_.Name = name;
  state_.Message = [this](const QString& text) { ui_.ShowMessage(text); };
  imgWTrack_ = new QLabel(this);
  imgWTrack_->setObjectName(QStringLiteral("imgWTrack"));
  imgWTrack_->setAlignment(::Qt::AlignLeft | ::Qt::AlignTop);
  imgWTrack_->setMinimumSize(1, 1);
  imgWTrack_->installEventFilter(this);
  imgWTrack_->setFocusPolicy(::Qt::ClickFocus);
  // The map draws into its own label until DrawInto names another.
  drawImage_ = imgWTrack_;
  // Qt's default timer type may drift by some percent of the interval, which would show as uneven
  // car movement. The timer is only set up here; WakeDisplayTimer starts it once the picture is on
  // screen.
  displayTimer_.setTimerType(::Qt::PreciseTimer);
  displayTimer_.setInterval(100);
  connect(&displayTimer_, &QTimer::timeout, this, &TfrmCarTracker::DisplayTimerTimer);
  txtCarsInPit_ = new QLabel(QStringLiteral("IN PIT: "), this);
  txtCarsInPit_->setObjectName(QStringLiteral("txtCarsInPit"));
  txtCarsInPit_->setAutoFillBackground(true);
  txtLappedCars_ = new QLabel(this);
  txtLappedCars_->setObjectName(QStringLiteral("txtLappedCars"));
  txtLappedCars_->setAutoFillBackground(true);
  txtLappedCars_->hide();
  txtAnnouncements_ = new QLabel(this);
  txtAnnouncements_->setObjectName(QStringLiteral("txtAnnouncements"));
  txtAnnouncements_->setAutoFillBackground(true);
  txtAnnouncements_->hide();
  imgFlag_ = new QLabel(this);
  imgFlag_->setObjectName(QStringLiteral("imgFlag"));
  imgFlag_->setAttribute(::Qt::WA_TranslucentBackground);
  imgFlag_->installEventFilter(this);
  imgFlag_->hide();
  tmrUpdateCarsInPit_.setInterval(1000);
  connect(&tmrUpdateCarsInPit_, &QTimer::timeout, this, &TfrmCarTracker::UpdateCarsInPit);
  // This timer runs for the whole life of the window, apart from the display timer, so the strips
  // stay current while the drawing rests. UpdateCarsInPit returns at once when the map is not
  // visible.
  tmrUpdateCarsInPit_.start();
  // FormCreate: the options of a fresh map; its settings come from the maker.
  state_.GPSSize = 4;
  state_.SmoothFactor = 10;
  state_.EdgeWidth = 1;
  SetDefaultChecks(state_);
  ShareMainOutlines();
  BuildMenu();
  // The three analysis kinds start with their own display type. The texts must equal the captions
  // of DisplayTypeCaption letter for letter; any other text would fall back to Default.
  if (kind == MapKind::BestLap) SetDisplayType(QStringLiteral("Vs. Best Lap"));
  if (kind == MapKind::BestSplits) SetDisplayType(QStringLiteral("Vs. Best Splits"));
  if (kind == MapKind::BestRollingLap) SetDisplayType(QStringLiteral("Vs. Best Rolling Lap"));
  // Filled only when empty, so opening another map does not replace a folder that is already in
  // use.
  if (MapFolder.isEmpty()) MapFolder = RecordedMapFolder();
  if (kind == MapKind::Main) {
    // A data folder without flag pictures gets plain ones; a user's own stay.
    EnsureFlagImages(DataFolder);
    // The post pit car window draws its samples in the main map's colour and size.
    PostPitMapHooks& hooks = PostPitMap();
    // These hooks capture this map, so they must not outlive it; the destructor replaces them with
    // empty ones.
    hooks.Color = [this] { return state_.PostPitCarColor; };
    hooks.Size = [this] { return state_.PostPitSize; };
    hooks.ChooseColor = [this] { ChooseColourOf(state_.PostPitCarColor); };
    hooks.ChooseSize = [this] { setPostPitSize(); };
  }
  resize(640, 480);
}

TfrmCarTracker::~TfrmCarTracker() {
  displayTimer_.stop();
  // Without this the post pit window would call into a destroyed map. Maps of other kinds never
  // set the hooks and must leave the main map's alone.
  if (state_.Kind == MapKind::Main) PostPitMap() = PostPitMapHooks{};
}

void TfrmCarTracker::CheckHideBorders() { binder_.Set(&TrackMapOptions::HideBorders, true); }

void TfrmCarTracker::ShowHideBordersItem(bool shown) {
  if (QAction* hide = binder_.Item(&TrackMapOptions::HideBorders)) hide->setVisible(shown);
}

// Looks through the map's popup and its submenus first, then the label popup if there is one. Null
// when neither has the name, so callers test the result. popup_ is used unchecked: call this only
// after BuildMenu.
QAction* TfrmCarTracker::Item(const QString& name) const {
  QAction* item = popup_->findChild<QAction*>(name);
  return item || !labelPopup_ ? item : labelPopup_->findChild<QAction*>(name);
}

// The plain name goes to the action and the menu gets the suffix: "mnuLabels" is the entry that
// Item finds and can hide, "mnuLabelsMenu" is the menu that opens from it.
QMenu* TfrmCarTracker::AddMenu(QMenu* parent, const QString& name, const QString& caption) {
  QMenu* menu = parent->addMenu(caption);
  menu->setObjectName(name + QStringLiteral("Menu"));
  menu->menuAction()->setObjectName(name);
  return menu;
}

// Every item made here runs the same steps when triggered: options brought up to date, its own
// handler, then visibility, layout and drawing. A handler therefore needs to change only its
// setting, and an item without a handler still takes effect through its check.
QAction* TfrmCarTracker::AddItem(QMenu* menu, const QString& name, const QString& caption, bool checkable,
                                 std::function<void()> handler) {
  auto* item = new QAction(caption, menu);
  item->setObjectName(name);
  item->setCheckable(checkable);
  menu->addAction(item);
  connect(item, &QAction::triggered, this, [this, handler] {
    // While LoadSettingsFrom restores the menu, a triggered item must do nothing, or loading could
    // open prompts and lay the map out with half the settings read.
    if (loading_) return;
    // Qt has toggled a checkable item before it emits triggered, but the handlers read
    // state_.Options. Syncing first lets them see the new value.
    SyncChecks();
    if (handler) handler();
    UpdateMenuItems();
    // The timer may be resting because nothing moved; the changed option gives it something to
    // draw again.
    WakeDisplayTimer();
  });
  return item;
}

void TfrmCarTracker::BuildMenu() {
  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("ppmTrackMap"));
  QMenu* types = AddMenu(popup_, QStringLiteral("mnuDisplayType"), QStringLiteral("Display Type"));
  // An action group is exclusive by default, so choosing one display type unchecks the one before.
  // The items below the separator stay outside it and combine with any type.
  auto* group = new QActionGroup(this);
  for (const DisplayTypeItem& item : kDisplayTypes)
    group->addAction(AddItem(types, item.Name, DisplayTypeCaption(item.Name), true));
  types->addSeparator();
  AddItem(types, mnu::Compare2Cars, QStringLiteral("Compare 2 cars"), true, [this] {
    // The handler also runs when the item is unchecked; the cars are asked for only when it was
    // switched on.
    if (!state_.Options.Compare2Cars) return;
    // A cancelled prompt keeps the car asked before.
    ui_.InputBox(QStringLiteral("Compare 2 Cars"), QStringLiteral("Car 1"), state_.CompareCar1);
    ui_.InputBox(QStringLiteral("Compare 2 Cars"), QStringLiteral("Car 2"), state_.CompareCar2);
    // The caption names the pair, for example "Compare 2 Cars [24 vs 48]", so the choice can be
    // read from the menu without opening the prompts.
    if (QAction* item = binder_.Item(&TrackMapOptions::Compare2Cars))
      item->setText(QStringLiteral("Compare 2 Cars [") + state_.CompareCar1 + QStringLiteral(" vs ") +
                    state_.CompareCar2 + u']');
    // The cached layers were drawn for the former pair, so the next frame has to draw them again.
    cache_.Redraw = true;
  });
  AddItem(types, mnu::VsP1, QStringLiteral("vs P1"), true, [this] {
    // The service exists only while a window that offers it is registered. Without one the option
    // still changes on this map and nobody is told.
    if (context_.Windows.Find<OptimalReferenceService>())
      context_.Windows.Find<OptimalReferenceService>()->VsP1OptimalChosen(state_.Options.VsP1);
  });
  AddItem(types, mnu::ShowSpeed, QStringLiteral("Show Speed"), true);
  AddItem(types, mnu::HidePercent, QStringLiteral("Hide %"), true);

  QMenu* labels = AddMenu(popup_, QStringLiteral("mnuLabels"), QStringLiteral("Labels"));
  AddItem(labels, mnu::SectionLabels, QStringLiteral("Sections"), true);
  AddItem(labels, mnu::TimeLineLabels, QStringLiteral("Time Lines"), true);
  AddItem(labels, mnu::ShowCustomLabels, QStringLiteral("Custom Labels"), true);
  AddItem(labels, mnu::FlipTimelineLabels, QStringLiteral("Flip Timeline Labels"), true);
  AddItem(labels, mnu::HideSpeedTraps, QStringLiteral("Hide Speed Traps"), true);
  AddItem(labels, QStringLiteral("mnuClearCustomLabels"), QStringLiteral("Clear Custom Labels"), false,
          [this] { ClearCustomLabels(); });
  AddItem(labels, QStringLiteral("mnuCustomLabelFont"), QStringLiteral("Custom Label Font"), false, [this] {
    // The dialog works on a copy, so a cancelled choice leaves the label font alone.
    QFont font = state_.CustomFont.Font;
    if (ui_.ChooseFont(font)) state_.CustomFont.Font = MapLabelFont(font);
  });
  QMenu* sections = AddMenu(popup_, QStringLiteral("mnuSections"), QStringLiteral("Sections"));
  AddItem(sections, mnu::StandardSections, QStringLiteral("Standard"), true);
  AddItem(sections, mnu::CustomSections, QStringLiteral("Custom"), true);
  AddItem(sections, mnu::IntermediateSections, QStringLiteral("Intermediate"), true);
  QMenu* status = AddMenu(popup_, QStringLiteral("mnuTrackStatus"), QStringLiteral("Track Status"));
  AddItem(status, mnu::EnableTrackStatusFlag, QStringLiteral("Enable"), true);
  AddItem(status, QStringLiteral("mnuCenterTrackStatusFlag"), QStringLiteral("Center"), true);
  AddItem(popup_, mnu::TrackFlag, QStringLiteral("Track Color=Flag"), true);
  AddItem(popup_, mnu::HidePitCars, QStringLiteral("Hide Pit Cars"), true);
  AddItem(popup_, mnu::HighlightLeaderinPQ, QStringLiteral("Highlight Leader in PQ"), true);
  AddItem(popup_, mnu::CircleTrack, QStringLiteral("Circle Track"), true, [this] { setCircleTrack(); });
  AddItem(popup_, mnu::CounterClockwise, QStringLiteral("Counter Clockwise"), true, [this] { setCircleTrack(); });
  AddItem(popup_, mnu::Autoresize, QStringLiteral("Auto resize"), true);

  QMenu* colours = AddMenu(popup_, QStringLiteral("mnuColors"), QStringLiteral("Colors"));
  // Each item keeps the address of its colour, not the value. The colours passed here must
  // therefore stay in place for as long as the menu exists; that holds for members of state_ and
  // for program-wide settings, not for a local copy.
  const auto colourItem = [this, colours](const char* name, const char* caption, TColor* colour) {
    AddItem(colours, QString::fromLatin1(name), QString::fromLatin1(caption), false,
            [this, colour] { ChooseColourOf(*colour); });
  };
  colourItem("setProjP1Color", "- set Projected P1 Color", &state_.ProjP1Color);
  colourItem("mnusetBumpColor", "- set Bump Color", &state_.BumpColor);
  colourItem("mnusetOthersColor", "- set Others Color", &state_.NonTop6Color);
  colourItem("mnuSetTop6Color", "- set Top 6 Color", &state_.Top6Color);
  colourItem("mnuPostPitColor", "Post Pit Color", &state_.PostPitCarColor);
  colourItem("mnuAlternateTireColor", "Alternate Tire Color", &CurrentSettings().AlternateTireColor);
  colourItem("mnuSetTrackColor", "Track Color", &state_.TrackColor);
  colourItem("mnuSetLabelColor", "Label Color", &state_.LabelColor);
  colourItem("mnuCautionColor", "Caution Color", &state_.CautionColor);
  colours->addSeparator();
  colourItem("mnuDeltaR1", "Delta R1", &DeltaR1Color);
  colourItem("mnuDeltaR2", "Delta R2", &DeltaR2Color);
  colourItem("mnuDeltaR3", "Delta R3", &DeltaR3Color);
  colourItem("mnuDeltaR", "Delta R", &DeltaRColor);
  colourItem("mnuDeltaG", "Delta G", &DeltaGColor);
  AddItem(colours, QStringLiteral("mnuSetAllDeltaColors"), QStringLiteral("Set All Delta Colors"), false, [this] {
    // One dialog follows another in this order, and cancelling one keeps that colour and goes on
    // to the next.
    for (TColor* colour : {&DeltaR1Color, &DeltaR2Color, &DeltaR3Color, &DeltaRColor, &DeltaGColor})
      ChooseColourOf(*colour);
  });
  AddItem(popup_, QStringLiteral("mnuRefreshInterval"), QStringLiteral("Refresh Interval"), false,
          [this] { mnuRefreshIntervalClick(); });
  QAction* unstick = AddItem(popup_, QStringLiteral("mnuUnstickCars"), QStringLiteral("Unstick Cars"), false,
                             [this] { UnstickCars(); });
  unstick->setShortcut(QKeySequence(QStringLiteral("Ctrl+U")));
  // The popup is closed most of the time, and a shortcut works only through a widget that is on
  // screen. Adding the action to the window as well keeps Ctrl+U working with the menu closed;
  // Ctrl+C below is handled the same way.
  addAction(unstick);
  AddItem(popup_, mnu::PassAround, QStringLiteral("Pass Around Eligible"), true, [this] { mnuPassAroundClick(); });
  // Starts hidden, as does Hide Borders below, since both concern a map in its own window;
  // LoadSettingsFrom shows them when the map is undocked.
  AddItem(popup_, QStringLiteral("mnuStayOnTop"), QStringLiteral("StayOnTop"), true)->setVisible(false);
  AddItem(popup_, mnu::TireType, QStringLiteral("Tire Type"), true, [this] { SetEdgeWidth(); });
  AddItem(popup_, QStringLiteral("mnuPostPitSize"), QStringLiteral("> Post Pit Size"), false,
          [this] { setPostPitSize(); });
  AddItem(popup_, QStringLiteral("mnuPostPitSettings"), QStringLiteral("> Post Pit Settings"), false, [this] {
    if (ShowPostPitSettings) ShowPostPitSettings();
  });
  AddItem(popup_, QStringLiteral("mnuSetCustomCarColor"), QStringLiteral("Set Custom Car Color"), false,
          [this] { mnuSetCustomCarColorClick(); });
  AddItem(popup_, QStringLiteral("mnuValidateTrackmap"), QStringLiteral("Validate Trackmap"), false,
          [this] { mnuValidateTrackmapClick(); });
  QAction* copy = AddItem(popup_, QStringLiteral("mnuCopytoClipboard"), QStringLiteral("Copy to Clipboard"), false,
                          [this] { CopytoClipboard(); });
  copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
  addAction(copy);
  AddItem(popup_, QStringLiteral("mnuShowLegend"), QStringLiteral("Legend"), false, [this] {
    if (ShowLegend) ShowLegend();
  });
  AddItem(popup_, QStringLiteral("mnuHideBorders"), QStringLiteral("Hide Borders"), true)->setVisible(false);
  QMenu* save = AddMenu(popup_, QStringLiteral("Save1"), QStringLiteral("Save"));
  AddItem(save, QStringLiteral("mnuSaveSettings"), QStringLiteral("Settings"), false,
          [this] { SaveSettingsCommand(); });
  AddItem(save, QStringLiteral("mnuSaveBitmap"), QStringLiteral("Image"), false, [this] { mnuSaveBitmapClick(); });
  AddItem(popup_, QStringLiteral("mnuPrint"), QStringLiteral("Print"), false, [this] {
    if (!context_.OpenPrintJob) return;
    // A null job prints nothing. A job that was opened is ended whether or not PrintTo found
    // something to draw.
    if (std::unique_ptr<PrintJob> job = context_.OpenPrintJob()) {
      PrintTo(*job);
      job->End();
    }
  });
  BuildCommandMenu();
  AddOptionItems();
  ArrangeMenu();
  BindOptions();
}

// Brings the menu and the picture in line with state_.Options: first which items are shown, then
// the flag and the window flags, and last a full layout with a new drawing. It runs after each
// menu command and at the end of loading.
void TfrmCarTracker::UpdateMenuItems() {
  // This is the name of the checked item, not its caption: compare it with the mnu constants. The
  // window's own DisplayType returns the caption instead.
  const QString type = state_.DisplayType();
  using O = TrackMapOptions;
  const auto show = [this](bool O::*option, bool visible) {
    // An option that has no menu item is passed over.
    if (QAction* item = binder_.Item(option)) item->setVisible(visible);
  };
  show(&O::VsP1, type == mnu::DisplayTypeVsBestSplits);
  for (bool O::*option : {&O::HidePercent, &O::ShowSpeed, &O::Compare2Cars})
    show(option, type != mnu::DisplayTypeDefault);
  for (bool O::*option :
       {&O::TelemetryCar, &O::TelemetrySpeed, &O::TelemetryGear, &O::TelemetryThrottle, &O::TelemetryBrake})
    show(option, type == mnu::DisplayTypeTelemetry);
  // The direction matters only for a circle, so the item appears together with Circle Track.
  show(&O::CounterClockwise, state_.Options.CircleTrack);
  // "Track Status": the flag picture on or off, centred or in its corner.
  if (state_.Options.EnableTrackStatusFlag)
    LoadFlagImage();
  else
    imgFlag_->hide();
  if (const bool onTop = state_.Options.StayOnTop; binder_.Item(&TrackMapOptions::StayOnTop) && isWindow() &&
                                                   windowFlags().testFlag(::Qt::WindowStaysOnTopHint) != onTop) {
    // A change of window flags hides the window: show it again as it was.
    const bool shown = isVisible();
    changingFlags_ = true;  // the hide this causes is no close: the drawing stays here
    setWindowFlag(::Qt::WindowStaysOnTopHint, onTop);
    if (shown) QWidget::show();
    changingFlags_ = false;
  }
  if (state_.Options.StayOnTop) BringPopupsToFront();
  // Set even when the map is hidden, so that its next drawing does not reuse a track layer made
  // under the old options.
  state_.TrackChanged = true;
  if (Visible()) {
    try {
      FormResize();
    } catch (const std::exception&) {
      // A drawing that fails here is tried again on the next tick.
      LogCaughtFault(QStringLiteral("redrawing the track map"));
    }
  }
}

QString TfrmCarTracker::DisplayType() const { return DisplayTypeCaption(state_.DisplayType()); }

// Takes a caption such as "Vs. Best Lap", not an item name. Each type is set to whether its
// caption matches, which clears the previous one. A text that matches nothing leaves all of them
// off, and Default is then switched on so that one type is always chosen.
void TfrmCarTracker::SetDisplayType(const QString& type) {
  for (const DisplayTypeItem& item : kDisplayTypes)
    state_.Options.*item.Checked = DisplayTypeCaption(item.Name) == type;
  if (state_.DisplayType().isEmpty()) state_.Options.DisplayTypeDefault = true;
  if (popup_) ShowChecks();
}

// Changes the option alone and draws nothing; the next drawing picks it up. The same goes for
// SetHideInactive.
void TfrmCarTracker::SetHideAllCars(bool hide) { state_.Options.HideAllCars = hide; }

void TfrmCarTracker::SetHideInactive(bool hide) { state_.Options.HideInactive = hide; }

// Sets the option from outside the menu, so the menu handler, which would report the choice to the
// OptimalReferenceService, is not involved. The menu's check is then refreshed from the option.
void TfrmCarTracker::SetVsP1Optimal(bool vsP1) {
  state_.Options.VsP1 = vsP1;
  ShowChecks();
  state_.TrackChanged = true;
  if (Visible()) DrawMap();
}

void TfrmCarTracker::HideMenuItems(const QStringList& captions) {
  // Searches submenus as well and compares the caption as it reads now. An item renamed since,
  // such as Refresh Interval once it shows its milliseconds, is found only by its new text.
  for (QAction* item : popup_->findChildren<QAction*>())
    if (captions.contains(item->text())) item->setVisible(false);
}

// ---- Settings ----

void TfrmCarTracker::LoadSettings(IniFile& ini) { LoadSettingsFrom(ini, FormName()); }

// Two sections are in play: section, which may belong to another map, supplies position, checks
// and drawing options, while name, this map's own, supplies docking and visibility. A map can so
// start with the look of another without taking over its dock. The order matters: the checks must
// reach the options before the layout, and the map file needs MapFolder.
void TfrmCarTracker::LoadSettingsFrom(IniFile& ini, const QString& given) {
  const QString section = given.isEmpty() ? objectName() : given;
  const QString name = objectName();
  const bool main = state_.Kind == MapKind::Main;
  const QRect now = geometry();
  // Each missing key falls back to the present geometry, so an empty section leaves the window
  // where it is.
  QRect place(ini.ReadInteger(section, QStringLiteral("Left"), now.left()),
              ini.ReadInteger(section, QStringLiteral("Top"), now.top()),
              ini.ReadInteger(section, QStringLiteral("Width"), now.width()),
              ini.ReadInteger(section, QStringLiteral("Height"), now.height()));
  SetWindowPosition(place);
  loading_ = true;
  LoadMenuStates(*popup_, ini, section);
  loading_ = false;
  // The lines above changed only the menu items; this carries their checks into state_.Options.
  SyncChecks();
  const QString folder = ini.ReadString(kTrackMapSection, QStringLiteral("Path"));
  // File names are appended to MapFolder directly, so it has to end in a slash: "maps" is kept as
  // "maps/". A folder that is not there any more gives way to the recorded one.
  if (!folder.isEmpty() && QFileInfo(folder).isDir())
    MapFolder = folder.endsWith(u'/') ? folder : folder + u'/';
  else
    MapFolder = RecordedMapFolder();
  ::MapFont form;
  form.Font = font();
  form.Color = clBlack;
  ReadMapOptions(ini, section, state_, form, clBtnFace);
  setFont(state_.Font.Font);
  // A missing file gives a null image, which DrawFrame passes on as no background.
  background_ = QFileInfo::exists(state_.BackgroundImage) ? QImage(state_.BackgroundImage) : QImage();
  QPalette palette = imgWTrack_->palette();
  palette.setColor(QPalette::Window, ToColour(state_.BGColor));
  imgWTrack_->setPalette(palette);
  imgWTrack_->setAutoFillBackground(true);

  // Without saved settings the main map counts as docked in the main window's image, and a map of
  // another kind as a window of its own that is not shown.
  const bool docked = ini.ReadBool(name, QStringLiteral("Docked"), main);
  const QString site =
      ini.ReadString(name, QStringLiteral("DockSite"), main ? QStringLiteral("pnlTrackMap") : QString());
  if (docked && site == u"pnlTrackMap") {
    hide();  // the main window's map image shows it (DrawInto)
  } else if (docked && !site.isEmpty()) {
    // Docked in a page, the map draws its own label, so a label set earlier by DrawInto must be
    // let go.
    drawImage_ = imgWTrack_;
    DockInto(site);
  } else {
    drawImage_ = imgWTrack_;
    UnDock();
    for (const char* item : {"mnuHideBorders", "mnuStayOnTop"})
      if (QAction* action = Item(QString::fromLatin1(item))) action->setVisible(true);
    setVisible(ini.ReadBool(name, QStringLiteral("Visible"), false));
  }
  // A name that is already set wins over the ini file, and "map.csv" is used when neither has one.
  if (::CurrentSettings().MapFileName.isEmpty())
    ::CurrentSettings().MapFileName =
        ini.ReadString(kTrackMapSection, QStringLiteral("filename"), QStringLiteral("map.csv"));
  // A path that no longer exists is looked for by its bare name in the map folder: "old/road.csv"
  // becomes MapFolder followed by "road.csv". The result may be missing too, so the load below
  // tests again.
  if (!QFileInfo::exists(::CurrentSettings().MapFileName))
    CurrentSettings().MapFileName = MapFolder + QFileInfo(::CurrentSettings().MapFileName).fileName();
  // The other maps share the main map's outlines and load nothing themselves.
  if (main && QFileInfo::exists(::CurrentSettings().MapFileName)) LoadTrackFile(::CurrentSettings().MapFileName);
  // Comes last because it lays out and draws with all of the settings read above.
  UpdateMenuItems();
}

// Saves one of three placements: docked in a page, a window of its own, or drawn in the main
// window's image. LoadSettingsFrom reads back the same keys.
void TfrmCarTracker::WriteSettings(IniFile& ini) {
  const bool running = displayTimer_.isActive();
  displayTimer_.stop();
  const QString name = objectName();
  // Clears what an earlier placement left behind, for example a DockSite of a map that now floats.
  // Everything meant to survive must be written again below.
  ini.EraseSection(name);
  if (Docked()) {
    ini.WriteBool(name, QStringLiteral("Docked"), true);
    // A docked map sits in a container inside the site, so the site's name is that of the parent's
    // parent.
    if (QWidget* parent = parentWidget(); parent && parent->parentWidget())
      ini.WriteString(name, QStringLiteral("DockSite"), parent->parentWidget()->objectName());
  } else if (drawImage_ == imgWTrack_) {
    ini.WriteBool(name, QStringLiteral("Docked"), false);
  } else {
    // The main window's image counts as a dock, though this widget is not inside it; the fixed
    // site name is what LoadSettingsFrom tests for.
    ini.WriteBool(name, QStringLiteral("Docked"), true);
    ini.WriteString(name, QStringLiteral("DockSite"), QStringLiteral("pnlTrackMap"));
  }
  // The geometry of a docked map is relative to its container and useless as a screen position, so
  // the position remembered from its time as a window is saved instead.
  const QRect place = isWindow() ? geometry() : WindowPosition();
  ini.WriteBool(name, QStringLiteral("Visible"), isVisible());
  ini.WriteInteger(name, QStringLiteral("Top"), place.top());
  ini.WriteInteger(name, QStringLiteral("Left"), place.left());
  ini.WriteInteger(name, QStringLiteral("Width"), place.width());
  ini.WriteInteger(name, QStringLiteral("Height"), place.height());
  WriteMapOptions(ini, state_, ::CurrentSettings().MapFileName);
  SaveMenuStatesToIniFile(*popup_, ini, name);
  // Started again only if it was running, so saving does not wake a map at rest.
  if (running) displayTimer_.start();
}

void TfrmCarTracker::SaveSettings(IniFile& ini) { WriteSettings(ini); }

void TfrmCarTracker::SaveSettingsCommand() {
  try {
    SaveTrackDefinition();
  } catch (const std::exception&) {
    // The window's settings are saved all the same.
    LogCaughtFault(QStringLiteral("saving the track definition"));
    ui_.ShowMessage(QStringLiteral("The track definition could not be saved."));
  }
  try {
    // A settings file given by the context takes precedence over the one named after the data
    // file.
    IniFile ini(context_.SettingsFile.isEmpty() ? DataFileBase + QStringLiteral(".ini") : context_.SettingsFile);
    WriteSettings(ini);
    IniFile colours(DataFolder + QStringLiteral("CarColors.ini"));
    colours.WriteInteger(QStringLiteral("default"), QStringLiteral("CarColor"), CurrentSettings().DefaultCarColor);
    colours.WriteInteger(QStringLiteral("default"), QStringLiteral("PenColor"), 0);
    colours.UpdateFile();
  } catch (const std::exception& error) {
    ui_.ShowMessage(QString::fromUtf8(error.what()));
  }
}

void TfrmCarTracker::SaveTrackDefinition() { ::SaveTrackDefinition(state_); }

TrackDefinitionHooks TfrmCarTracker::DefinitionHooks() {
  TrackDefinitionHooks hooks;
  hooks.ConfirmTimed = [this](const QString& question) { return ui_.ConfirmTimed(question, 5000, false); };
  hooks.InjectCommand = [this](const QString& line) {
    if (!context_.InjectCommand) return;
    // A failing line is logged and goes no further, so the code that passes the lines can carry on
    // with the rest.
    try {
      context_.InjectCommand(line);
    } catch (const std::exception& error) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Track definition not applied: ") +
                                               QString::fromUtf8(error.what()));
    }
  };
  return hooks;
}

// ---- The outline, the layout and the drawing ----

void TfrmCarTracker::ShareMainOutlines() {
  // Outlines is a pointer, so the assignment makes both maps use one set of points, and a track
  // loaded by the main map shows here without a copy. FormResize repeats this each time, since the
  // main map may appear later than this one. With no main map the present outlines stay.
  if (state_.Kind == MapKind::Main) return;
  auto* main = dynamic_cast<TfrmCarTracker*>(context_.Windows.Find<TrackMapPeer>());
  if (main && main != this) state_.Geometry.Outlines = main->State().Geometry.Outlines;
}

// On a map that is not the main one this answers for the shared outlines.
bool TfrmCarTracker::HasTrackPoints() const { return !state_.Geometry.Outlines->TrackPoints.empty(); }

void TfrmCarTracker::LoadTrackPoints() { LoadTrackFile(::CurrentSettings().MapFileName); }

// Returns whether there is a track to show after the call. Only the main map reads a file; any
// other map lays out the shared outlines again and reports on those.
bool TfrmCarTracker::LoadTrackFile(const QString& given) {
  if (state_.Kind != MapKind::Main) {
    FormResize();
    return HasTrackPoints();
  }
  QString fileName = given;
  // A path that does not exist is replaced only if a file of that name is in the map folder;
  // otherwise the given name is kept for the message about the missing map.
  if (!QFileInfo::exists(fileName) && QFileInfo::exists(MapFolder + QFileInfo(fileName).fileName()))
    fileName = MapFolder + QFileInfo(fileName).fileName();
  ShapeLoadHooks hooks;
  hooks.ShowMessage = [this](const QString& text) { ui_.ShowMessage(text); };
  // A map file that is not there (a new data folder, a track not seen before) stops nothing: the
  // map tells it in its own picture, and "Load Map" of its menu is the user's way to one.
  hooks.OpenLoadMapDialog = [this, fileName] {
    state_.MissingMap = QStringLiteral("No track map: ") + QFileInfo(fileName).fileName() +
                        QStringLiteral(" is not in the map folder.\nChoose one with \"Load Map\" in this map's menu.");
  };
  hooks.LoadTrackDefinition = [this] { LoadDefinition(true); };
  const bool loaded =
      ::LoadTrackPoints(*state_.Geometry.Outlines, context_.Session, fileName, hooks) == ShapeLoadResult::Loaded;
  if (loaded) state_.MissingMap.clear();
  // Runs after a failed load too, so that the text about the missing map gets drawn.
  FormResize();
  return loaded && HasTrackPoints();
}

// Serves both Circle Track and Counter Clockwise. A circle is built from the track's length alone,
// so when the length is still zero it is asked for first.
void TfrmCarTracker::setCircleTrack() {
  SyncChecks();
  if (QAction* item = binder_.Item(&TrackMapOptions::CounterClockwise)) item->setVisible(state_.Options.CircleTrack);
  if (context_.Session.TrackData.TrackLength == 0.0) {
    const bool metric = context_.Session.DisplaySessionInfo.Metric;
    QString answer = QStringLiteral("1.000");
    ui_.InputBox(metric ? QStringLiteral("Track length in km") : QStringLiteral("Track length in miles"), QString(),
                 answer);
    bool ok = false;
    double length = answer.trimmed().toDouble(&ok);
    // Text that is no number, zero and negative values all become 1.0; the negated test also
    // catches a NaN, which compares false with everything.
    if (!ok || !(length > 0)) length = 1.0;
    // The session keeps the length in miles: an answer of 5 km is stored as 5 / 1.609344, about
    // 3.107.
    context_.Session.TrackData.TrackLength = metric ? length / 1.609344 : length;
  }
  BuildCircleTrack(*state_.Geometry.Outlines, context_.Session.TrackData.TrackLength);
  if (state_.Options.CircleTrack) {
    for (TSectionData& s : context_.Session.TrackData.Sections) s.X = s.Y = 0;
    const QSize size = LayoutSize();
    state_.Geometry.FitTrackToWindow(size.width(), size.height());
  }
  state_.TrackChanged = true;
}

// The size the picture must have: that of the label of another window if the map is drawn there,
// else its own label's, and the window's own size while that label is still empty.
QSize TfrmCarTracker::LayoutSize() const {
  if (drawImage_ && drawImage_ != imgWTrack_) return drawImage_->size();
  return imgWTrack_->size().isEmpty() ? size() : imgWTrack_->size();
}

int32_t TfrmCarTracker::ScreenTextHeight() const { return QFontMetrics(state_.Font.Font).height(); }

void TfrmCarTracker::LayoutTrackLabels() {
  const QSize size = LayoutSize();
  // The labels are measured with the font of the map itself, so the space reserved for a text fits
  // the text drawn.
  const QFontMetrics metrics(state_.Font.Font);
  ::LayoutTrackLabels(state_, size.width(), size.height() - 20, [&metrics](const QString& text) {
    return QSize(metrics.horizontalAdvance(text), metrics.height());
  });
}

// The one route from a changed size, outline or option to a new picture. It takes the shared
// outlines, sizes the label, places the strips, computes the screen points and then draws; drawing
// earlier would use points made for the old size.
void TfrmCarTracker::FormResize() {
  // A layout asked for while one is under way is dropped.
  if (state_.Resizing) return;
  ShareMainOutlines();
  // Remembered only for a window of its own; WriteSettings falls back on this position while the
  // map is docked.
  if (isWindow()) SetWindowPosition(geometry());
  imgWTrack_->setGeometry(0, 0, width(), height());
  PlaceStrips();
  // A circle has no shape of its own to keep: it fills the picture.
  if (state_.Options.CircleTrack)
    FitCircleTrack();
  else if (state_.Options.Autoresize)
    LayoutTrackLabels();
  else
    state_.Geometry.BuildScreenPoints();
  DrawMap();
  // An interval below 1 would make no usable timer period, so it is mended before the period is
  // computed.
  if (state_.RefreshInterval < 1) state_.RefreshInterval = 100;
  displayTimer_.setInterval(RefreshPeriod(timeFactor_, state_.RefreshInterval));
  WakeDisplayTimer();
}

// The circle has one point per metre, so the number of points tells which length it was built for.
// At 1.5 miles that is 1.5 * 1609.344 = 2414.016, so 2414 points match. A length that is unknown
// or above the limit answers false, and the circle is left as it is.
bool TfrmCarTracker::CircleOfAnotherLength() const {
  const double metres = context_.Session.TrackData.TrackLength * 1609.344;
  return metres > 0 && metres <= kMaxCircleMetres &&
         static_cast<int64_t>(state_.Geometry.Outlines->CircleTrackPoints.size()) != std::llround(metres);
}

// Fits the circle without drawing it. DrawFrame calls this itself, so a drawing started from here
// would enter DrawFrame again.
void TfrmCarTracker::FitCircleTrack() {
  if (CircleOfAnotherLength()) {
    BuildCircleTrack(*state_.Geometry.Outlines, context_.Session.TrackData.TrackLength);
    for (TSectionData& s : context_.Session.TrackData.Sections) s.X = s.Y = 0;
  }
  const QSize size = LayoutSize();
  if (size.isEmpty()) return;
  state_.Geometry.FitTrackToWindow(size.width(), size.height());
  // Needs the fit just made for this size, so the two calls cannot change places.
  state_.Geometry.BuildScreenPoints();
  state_.TrackChanged = true;
}

namespace {

// The shortest time between two layouts of the map for changes the feed reports.
constexpr int32_t kRelayoutGapMs = 500;

}  // namespace

// Limits layouts to one per gap. With reports at 0, 120 and 300 ms the first is laid out at once,
// the second sets a timer for the remaining 380 ms, and the third finds that timer pending and
// returns; the layout at 500 ms covers both.
void TfrmCarTracker::Relayout() {
  if (!Visible()) {
    // A hidden map is not laid out; the mark makes its next drawing renew the track layer.
    state_.TrackChanged = true;
    return;
  }
  // Before the first layout there is no time to measure from; counting it as a full gap lets that
  // one run immediately.
  const qint64 since = lastRelayout_.isValid() ? lastRelayout_.elapsed() : kRelayoutGapMs;
  if (since >= kRelayoutGapMs) {
    RelayoutNow();
    return;
  }
  // A feed that reports layout changes several times a second (a line whose role flips at every
  // crossing) gets them laid out and the track drawn again once per gap, not at every report.
  if (relayoutDue_) return;
  relayoutDue_ = true;
  QTimer::singleShot(static_cast<int>(kRelayoutGapMs - since), this, [this] {
    // The mark is gone if a layout ran in the meantime, and a second one is then not needed. Qt
    // drops the call altogether if the map is destroyed first.
    if (relayoutDue_) RelayoutNow();
  });
}

void TfrmCarTracker::RelayoutNow() {
  // Cleared and timed before the layout, so a report that arrives while it runs is measured
  // against this one.
  relayoutDue_ = false;
  lastRelayout_.start();
  state_.TrackChanged = true;
  if (Visible()) FormResize();
}

// Paints even if the picture would be the same; the timer uses DrawMapWhenMoved, which leaves an
// unchanged picture alone.
void TfrmCarTracker::DrawMap() { DrawFrame(false); }

bool TfrmCarTracker::DrawMapWhenMoved() { return DrawFrame(true); }

// Plans the frame from state_, compares the plan with the last one and paints if needed. True
// means a new picture was set. False covers an unchanged picture as well as a map that is
// suspended, being resized or without room; the timer counts these ticks towards its rest.
bool TfrmCarTracker::DrawFrame(bool onlyWhenMoved) {
  if (suspended_) return false;
  if (!drawImage_) {
    setWindowTitle(QStringLiteral("No where to draw."));
    return false;
  }
  const QSize size = LayoutSize();
  if (size.isEmpty() || state_.Resizing) return false;
  // A circle drawn before the feed named the track's length (or for another track) takes the length
  // the feed gives now.
  if (state_.Options.CircleTrack && CircleOfAnotherLength()) FitCircleTrack();
  // Every drawing (a tick, a show, a picture for elsewhere) follows a new flag.
  if (!context_.Session.DisplaySessionInfo.FlagStatus.isEmpty() &&
      (context_.Session.DisplaySessionInfo.FlagStatus != lastFlagStatus_ ||
       context_.Session.DisplaySessionInfo.PitStatus != lastPitStatus_)) {
    LoadFlagImage();
    lastFlagStatus_ = context_.Session.DisplaySessionInfo.FlagStatus;
    lastPitStatus_ = context_.Session.DisplaySessionInfo.PitStatus;
    cache_.Redraw = true;
  }
  // Moving cars are painted over a cached track, so a changed track has to invalidate that cache
  // before the plan is compared.
  if (state_.TrackChanged) cache_.Redraw = true;
  FrameContext frame;
  // The crossings' own clock: local time live (a UTC clock here put every car hours away from its
  // stamp), the log's time in a replay, which already runs at the replay's speed.
  frame.Positions.Now = FeedNow();
  frame.Positions.TimeFactor = FeedClockFollowsLog() ? 1.0 : timeFactor_;
  frame.MillisecondOfSecond = QTime::currentTime().msec();
  frame.Background = background_.isNull() ? nullptr : &background_;
  frame.Positions.PitEntryOrder = state_.Options.PitEntryOrder;
  // Receives the markers of this frame, which SaveCsvTo writes out later.
  frame.Drawn = &markers_;
  // Two things may be missing: the hook when nobody has set it, and the marker when the hook has
  // none to show.
  if (SecondPostPitMarker()) {
    if (const std::optional<PostPitMarker> second = SecondPostPitMarker()())
      frame.Second = SecondPostPit{second->car, second->start, second->range, second->color};
  }
  MapFramePlan plan = PlanMapFrame(state_, size, frame);
  // Markers are placed on whole pixels: an equal plan over the same layer is the same picture.
  const bool same = onlyWhenMoved && !cache_.Redraw && !state_.TrackChanged && image_.size() == size &&
                    paintedInto_ == drawImage_ && !plan.Animated() && plan == plan_;
  if (!same) {
    // Two frames take turns, 0, 1, 0 and so on, so the one painted now is not the one on screen.
    KeptMapFrame& kept = frames_[nextFrame_];
    nextFrame_ = 1 - nextFrame_;
    // The frame painted two ticks ago is shown no more: only the kept frame holds its pixels.
    PaintMapFrame(state_, cache_, kept, size, plan, frame);
    // Moved only after PaintMapFrame has read the plan; from here on it is what the next tick
    // compares with.
    plan_ = std::move(plan);
    paintedInto_ = drawImage_;
    const QPixmap shown = ShowMapFrame(kept);
    // QImage shares its pixels until one side writes. Holding the newest frame here releases the
    // other one, so the next painting can write into that without a copy.
    image_ = kept.Image;
    drawImage_->setPixmap(shown);
    CoverLabel(*drawImage_);
  }
  // The main map's title follows the session, an analysis map shows its caption if it has one, and
  // an extra map keeps the title it was given.
  if (state_.Kind == MapKind::Main)
    setWindowTitle(MapCaptionText(context_.Session));
  else if (state_.Kind != MapKind::Extra && !state_.Caption.isEmpty())
    setWindowTitle(state_.Caption);
  return !same;
}

// Returns the last picture painted. If drawing is not possible at the moment, that is the earlier
// one, or a null image when there was none.
QImage TfrmCarTracker::MapPicture() {
  // Every layer drawn again, not only the cars over the cached track.
  cache_.Redraw = true;
  DrawMap();
  return image_;
}

namespace {

// How long the cars must rest before the display timer does: long enough for a car crawling
// along a large map to cross a pixel.
constexpr int32_t kRestAfterMs = 2000;

bool IsAnalysisMap(MapKind kind) {
  return kind == MapKind::BestLap || kind == MapKind::BestSplits || kind == MapKind::BestRollingLap;
}

}  // namespace

// One tick: stop, draw, and start again only if there is reason to. As the timer is stopped during
// the drawing, a frame slower than the interval delays the next tick rather than letting ticks
// pile up.
void TfrmCarTracker::DisplayTimerTimer() {
  if (refreshBusy_) return;
  displayTimer_.stop();
  // A map nobody sees, or an analysis map (drawn when its laps change), has nothing to animate.
  if (!drawImage_ || !drawImage_->isVisible() || IsAnalysisMap(state_.Kind)) return;
  refreshBusy_ = true;
  // An exception leaves this true, so a failed drawing counts as movement and is tried again at
  // the next tick.
  bool drew = true;
  try {
    drew = DrawMapWhenMoved();
  } catch (const std::exception&) {
    setWindowTitle(QStringLiteral("Error on RefreshMap"));
  }
  refreshBusy_ = false;
  const int32_t period = RefreshPeriod(timeFactor_, state_.RefreshInterval);
  // One new picture resets the count. With a period of 100 ms the twentieth tick in a row without
  // one reaches 20 * 100 = 2000 ms, and the timer stays stopped.
  stillTicks_ = drew ? 0 : stillTicks_ + 1;
  // No session, an idle feed or a paused replay: the timer rests until a change is told.
  if (stillTicks_ * period >= kRestAfterMs) return;
  displayTimer_.setInterval(period);
  displayTimer_.start();
}

// Call this after any change that may move the picture. The count is reset even if the timer runs,
// which gives it the full rest time again, but a running timer is not restarted, so frequent calls
// cannot hold back its tick.
void TfrmCarTracker::WakeDisplayTimer() {
  stillTicks_ = 0;
  if (displayTimer_.isActive() || IsAnalysisMap(state_.Kind) || !drawImage_ || !drawImage_->isVisible()) return;
  displayTimer_.setInterval(RefreshPeriod(timeFactor_, state_.RefreshInterval));
  displayTimer_.start();
}

// Tries a single drawing on a resting map and resumes the timer only if the picture changed.
// Unlike in a tick, a failed drawing counts as no change here, so a fault does not start the
// timer.
void TfrmCarTracker::CheckResting() {
  if (displayTimer_.isActive() || refreshBusy_ || IsAnalysisMap(state_.Kind) || !drawImage_ || !drawImage_->isVisible())
    return;
  bool drew = false;
  try {
    drew = DrawMapWhenMoved();
  } catch (const std::exception&) {
    setWindowTitle(QStringLiteral("Error on RefreshMap"));
  }
  if (drew) WakeDisplayTimer();
}

// Renews the texts and colours of the strips, decides which of them show, and only then places
// them, because the placing skips hidden strips and closes the gap.
void TfrmCarTracker::UpdateCarsInPit() {
  if (!Visible()) return;
  const auto style = [this](QLabel* strip, TColor fill) {
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, ToColour(fill));
    palette.setColor(QPalette::WindowText, ToColour(ContrastColor(fill, state_.CarFont.Color)));
    strip->setPalette(palette);
    strip->setFont(state_.CarFont.Font);
  };
  txtCarsInPit_->setText(CarsInPitText(context_.Session));
  style(txtCarsInPit_, CurrentSettings().PitCarColor);
  // The entries of textsHidden_ are 0 for the announcement, 1 for the cars in the pit and 2 for
  // the lapped cars, as HideTexts sets them.
  txtCarsInPit_->setVisible(!textsHidden_[1]);
  // The analysis maps hide "Display Type": they show neither lapped cars nor announcements.
  const QAction* displayType = Item(QStringLiteral("mnuDisplayType"));
  // Hiding the "Display Type" item therefore also empties these two strips; the analysis kinds are
  // excluded by their kind as well.
  const bool ownStrips = displayType && displayType->isVisible() && state_.Kind != MapKind::BestLap &&
                         state_.Kind != MapKind::BestSplits && state_.Kind != MapKind::BestRollingLap;
  const QString lapped = ownStrips ? LappedCarsText(context_.Session) : QString();
  txtLappedCars_->setText(lapped);
  style(txtLappedCars_, CurrentSettings().LappedCarColor);
  txtLappedCars_->setVisible(!lapped.isEmpty() && !textsHidden_[2]);
  const QString announcement = ownStrips ? announcement_ : QString();
  txtAnnouncements_->setText(announcement);
  // The announcement stands on the map's own background.
  style(txtAnnouncements_, state_.BGColor);
  txtAnnouncements_->setVisible(!announcement.isEmpty() && !textsHidden_[0]);
  PlaceStrips();
}

// Hiding works at once. A strip allowed again comes back at the next UpdateCarsInPit, which knows
// whether it has a text to show.
void TfrmCarTracker::HideTexts(bool announcement, bool carsInPit, bool lappedCars) {
  textsHidden_[0] = announcement;
  textsHidden_[1] = carsInPit;
  textsHidden_[2] = lappedCars;
  if (announcement) txtAnnouncements_->hide();
  if (carsInPit) txtCarsInPit_->hide();
  if (lappedCars) txtLappedCars_->hide();
}

void TfrmCarTracker::PlaceStrips() {
  // One height serves all the strips, since they are given the same font; it is taken from the
  // strip of the cars in the pit.
  const int32_t high = QFontMetrics(txtCarsInPit_->font()).height() + 4;
  int32_t top = 0;
  for (QLabel* strip : {txtCarsInPit_, txtLappedCars_}) {
    // isHidden rather than !isVisible: the latter is also true while the whole window is not yet
    // shown, and the strips would then be left unplaced. A hidden strip takes no room, so the
    // lapped cars move to the top when the pit strip is off.
    if (strip->isHidden()) continue;
    strip->setGeometry(0, top, width(), high);
    strip->raise();
    top += high;
  }
  if (!txtAnnouncements_->isHidden()) {
    txtAnnouncements_->setGeometry(0, height() - high, width(), high);
    txtAnnouncements_->raise();
  }
  // The corner position of the flag depends on the strips above it, so it is placed after them.
  PlaceFlag();
}

// Centring comes first, then a place the user dragged the flag to, then the corner. A dragged flag
// keeps its position and only takes the size of the new picture.
void TfrmCarTracker::PlaceFlag() {
  if (imgFlag_->isHidden()) return;
  const QSize flag = imgFlag_->sizeHint();
  if (state_.Options.CenterTrackStatusFlag) {
    imgFlag_->setGeometry((width() - flag.width()) / 2, (height() - flag.height()) / 2, flag.width(), flag.height());
  } else if (flagDragged_) {
    imgFlag_->resize(flag);
  } else {
    // The top right corner, below the strips.
    int32_t top = 4;
    // The bottom of a Qt rectangle is its last row: a strip 20 pixels high at 0 ends at 19, which
    // puts the flag at 23. A second strip below it ends at 39 and moves the flag to 43.
    for (const QLabel* strip : {txtCarsInPit_, txtLappedCars_})
      if (!strip->isHidden()) top = std::max(top, strip->geometry().bottom() + 4);
    imgFlag_->setGeometry(width() - flag.width() - 4, top, flag.width(), flag.height());
  }
  imgFlag_->raise();
}

void TfrmCarTracker::LoadFlagImage() {
  if (!state_.Options.EnableTrackStatusFlag) {
    imgFlag_->hide();
    return;
  }
  // The status is filled in the session itself, not in a copy, so whoever reads it next finds "U"
  // as well, and DrawFrame no longer sees an empty status.
  if (context_.Session.DisplaySessionInfo.FlagStatus.isEmpty())
    context_.Session.DisplaySessionInfo.FlagStatus = QStringLiteral("U");
  const QString file = DataFolder + FlagImageFile(context_.Session.DisplaySessionInfo.FlagStatus);
  const QImage picture = LoadPicture(file, QSize(256, 256));
  // Without a picture for this status the flag is hidden; leaving it would go on showing the
  // previous status.
  if (picture.isNull()) {
    imgFlag_->hide();
    return;
  }
  imgFlag_->setPixmap(QPixmap::fromImage(picture));
  imgFlag_->show();
  PlaceFlag();
}

// A frame is drawn on the map's background colour, so it is opaque; as large as its label it
// covers the label whole, and a new frame repaints the label alone, not the panels and pages
// beneath it. A label of another size shows what lies beneath around its picture.
void TfrmCarTracker::CoverLabel(QLabel& label) {
  const QPixmap picture = label.pixmap();
  // All conditions are needed, because the attribute promises Qt that every pixel gets painted: a
  // picture, no margins or frame around it, and the label's exact size. Sizes are compared in
  // device-independent pixels, so a 1280 by 720 picture at ratio 2 fits a 640 by 360 label.
  label.setAttribute(::Qt::WA_OpaquePaintEvent, !picture.isNull() && label.contentsRect() == label.rect() &&
                                                    picture.deviceIndependentSize().toSize() == label.size());
}

// Sends the drawing to the given label, or back to the map's own for null. Nothing is drawn here;
// the mark at the end makes the next drawing a full one.
void TfrmCarTracker::DrawInto(QLabel* image) {
  if (image) mainImage_ = image;
  drawImage_ = image ? image : imgWTrack_;
  // Dropped before a new connection is made, or a second call for the same label would open the
  // popup twice for one click.
  disconnect(imageMenu_);
  if (image) {
    image->installEventFilter(this);
    // The main window's image passes its popup to the map drawn in it.
    image->setContextMenuPolicy(::Qt::CustomContextMenu);
    imageMenu_ = connect(image, &QWidget::customContextMenuRequested, this,
                         [this, image](const QPoint& at) { OpenPopup(at, image->mapToGlobal(at)); });
  }
  state_.TrackChanged = true;
}

// Prints the map with its title at the foot of the page. False when there is no title, in which
// case the page is not touched, or when no map was drawn; the title is printed even then.
bool TfrmCarTracker::PrintTo(PrintJob& job) {
  const QString title = PrintJobTitle(state_);
  if (title.isEmpty()) return false;
  job.SetTitle(title);
  QPainter& painter = job.Painter();
  PainterCanvas canvas(painter);
  QFont font = state_.Font.Font;
  font.setPointSize(10);
  canvas.SetFont(font, clBlack);
  const int32_t line = canvas.TextExtent(QStringLiteral("X")).height();
  // Margins are in inches: 0.5 at 600 dots per inch gives 300.
  const int32_t x = static_cast<int32_t>(Round(job.DpiX() * CurrentSettings().PrintMarginLeft));
  const int32_t y = static_cast<int32_t>(Round(job.DpiY() * CurrentSettings().PrintMarginTop));
  const bool drawn = ComposeMapPrintPage(job, x, y + line, job.PageWidth() - x, job.PageHeight() - y - line) >= 0;
  // The map was drawn with the same painter and may have left another font in it, so the title's
  // font is set again.
  canvas.SetFont(font, clBlack);
  canvas.SetBrush(clWhite, true);
  canvas.TextOut(x, job.PageHeight() - 2 * line, title);
  return drawn;
}

// Draws the map into a part of the page and returns the row below it, or -1 if nothing was drawn:
// top 300 and height 4000 give 4300. A left or top of 0 or less stands for the page margin, a
// width or height of 0 or less for the rest of the page.
int TfrmCarTracker::ComposeMapPrintPage(PrintJob& job, int left, int top, int width, int height) {
  if (left <= 0) left = static_cast<int32_t>(Round(job.DpiX() * CurrentSettings().PrintMarginLeft));
  if (top <= 0) top = static_cast<int32_t>(Round(job.DpiY() * CurrentSettings().PrintMarginTop));
  if (width <= 0) width = job.PageWidth() - left;
  if (height <= 0) height = job.PageHeight() - top;
  PainterCanvas canvas(job.Painter());
  bool drawn = false;
  try {
    drawn = ComposeMapPage(state_, canvas, QRect(left, top, width, height), ScreenTextHeight());
  } catch (...) {
    // The page goes out as far as it was drawn; the screen layout comes back below.
    FormResize();
    throw;
  }
  // Composing the page fits the geometry in state_ to the paper. This brings back the fit for the
  // screen; without it the window would go on drawing with the page's points.
  FormResize();
  return drawn ? top + height : -1;
}

bool TfrmCarTracker::SaveCsvTo(const QString& fileName) {
  // The markers come from the last frame painted, so a map that has not drawn yet does so first.
  if (markers_.empty()) DrawMap();
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(MarkersCsv(markers_).toUtf8());
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves
  // an existing file as it was.
  return CommitSaveFile(file);
}

void TfrmCarTracker::mnuSaveBitmapClick() {
  FileChoice choice;
  choice.mode = FileChoice::Mode::Save;
  choice.title = QStringLiteral("Save");
  choice.filter = QStringLiteral("Bitmap|*.bmp;*.png|All Files|*.*");
  choice.defaultExtension = QStringLiteral(".bmp");
  const QString file = context_.Ui.ChooseFile(choice);
  if (file.isEmpty()) return;
  // A visible window is grabbed with its strips and flag. When the map is drawn elsewhere there is
  // nothing to grab, and the last frame, which has neither, is used.
  const QImage picture = isVisible() ? grab().toImage() : image_;
  if (!SaveMapImage(picture, file)) context_.Ui.ShowMessage(QStringLiteral("Cannot write ") + file);
}

void TfrmCarTracker::FormShow() {
  if (Docked()) {
    // A docked map fills its page, once that page is on screen.
    QWidget* container = parentWidget();
    QWidget* outer = container ? container->parentWidget() : nullptr;
    // On a page that is not showing, the container has no final size yet, so nothing is laid out
    // until the map is shown again.
    if (!container->isVisible() || (outer && !outer->isVisible())) return;
    setGeometry(container->rect());
  }
  // The main map shown as a window of its own draws there (a hide hands the drawing back).
  if (state_.Kind == MapKind::Main && isWindow() && isVisible() && DrawsIntoMainImage()) {
    // Taken before DrawInto(nullptr) resets drawImage_, or the main window's label would be
    // forgotten and the map could not go back to it.
    mainImage_ = drawImage_;
    DrawInto(nullptr);
    if (QAction* dock = Item(QStringLiteral("mnuDockMap"))) dock->setText(QStringLiteral("Dock"));
    state_.TrackChanged = true;
    FormResize();  // fitted to its own picture, not the main window's
  }
  if (QAction* vsP1 = binder_.Item(&TrackMapOptions::VsP1))
    vsP1->setVisible(state_.DisplayType() == mnu::DisplayTypeVsBestSplits);
  state_.TrackChanged = true;
  // Makes the kept flag and pit status differ from the session's, so the next drawing loads the
  // flag picture anew.
  lastFlagStatus_ = QStringLiteral("X");
  lastPitStatus_ = u'X';
  if (binder_.Item(&TrackMapOptions::HideInactive))
    binder_.Set(&TrackMapOptions::HideInactive, CurrentSettings().MainOptions.HideInactive);
  // Clocks kept in a container of the main window sit on the main map.
  if (state_.Kind == MapKind::Main && context_.Windows.Find<NumberedWindowService>())
    for (ToolWindow* clock : context_.Windows.FindAll<ClockWindows>())
      if (clock && clock->parentWidget()) context_.Windows.Find<NumberedWindowService>()->MoveLinkedWindows(*clock);
  // Loads the track if settings were read without a usable file but a name has been set since.
  if (state_.Kind == MapKind::Main && !HasTrackPoints() && !::CurrentSettings().MapFileName.isEmpty())
    LoadTrackFile(::CurrentSettings().MapFileName);
  // There is one screen point per point of the outline. A different number means the points belong
  // to another track or were never made, and a full layout is needed; otherwise a drawing is
  // enough.
  if (state_.Geometry.TrackScreenPoints.size() != state_.Geometry.TrackOutline().size())
    FormResize();
  else
    DrawMap();
  // The strips as they stand now, not at the strip timer's next second.
  UpdateCarsInPit();
}

void TfrmCarTracker::resizeEvent(QResizeEvent* event) {
  ToolWindow::resizeEvent(event);
  // FormResize changes the geometry of child widgets only, so it does not cause another resize
  // event for this window.
  FormResize();
}

void TfrmCarTracker::moveEvent(QMoveEvent* event) {
  ToolWindow::moveEvent(event);
  if (!context_.Windows.Find<NumberedWindowService>()) return;
  // Clocks linked to the map have to follow it whenever it moves.
  for (ToolWindow* clock : context_.Windows.FindAll<ClockWindows>())
    if (clock) context_.Windows.Find<NumberedWindowService>()->MoveLinkedWindows(*clock);
}

void TfrmCarTracker::contextMenuEvent(QContextMenuEvent* event) {
  // The popup expects a position within the picture, as DrawInto's connection passes it, so the
  // window's position is converted to the label's.
  OpenPopup(imgWTrack_->mapFrom(this, event->pos()), event->globalPos());
}

// ---- Option handlers ----

void TfrmCarTracker::ChooseColourOf(TColor& colour) {
  // The dialog edits a copy; a cancelled choice leaves the caller's colour untouched.
  QColor chosen = ToColour(colour);
  if (ui_.ChooseColor(chosen)) colour = FromQt(chosen);
}

void TfrmCarTracker::mnuPassAroundClick() {
  // Unchecking the item triggers this too, and then there is nothing to ask.
  if (!state_.Options.PassAround) return;
  ChooseColourOf(CurrentSettings().PassAroundColor);
  SetEdgeWidth();
}

void TfrmCarTracker::SetEdgeWidth() {
  // The outline width is shared by Tire Type and Pass Around, so it is asked for when either is on
  // and not when the last of them is switched off.
  if (!state_.Options.TireType && !state_.Options.PassAround) return;
  QString answer = QString::number(state_.EdgeWidth);
  if (ui_.InputBox(QStringLiteral("Set Outline Width"), QStringLiteral("Enter thickness of outline to highlight"),
                   answer))
    WholeNumber(answer, state_.EdgeWidth);
}

// Also reached through the hooks the main map gives the post pit window, so the size set here
// applies in both places.
void TfrmCarTracker::setPostPitSize() {
  QString answer = QString::number(state_.PostPitSize);
  if (ui_.InputBox(QStringLiteral("set Post Pit Car Size"), QStringLiteral("Enter pixels wide to draw Post Pit Car"),
                   answer))
    WholeNumber(answer, state_.PostPitSize);
}

void TfrmCarTracker::mnuSetCustomCarColorClick() {
  QString number;
  if (!ui_.InputBox(QStringLiteral("Set Custom Car Color"), QStringLiteral("Enter Car Number to set Car Color:"),
                    number))
    return;
  // A blank answer becomes -1 without a search, and an unknown number gives -1 from the search;
  // the range test below ends the command for both.
  const int32_t car =
      number.trimmed().isEmpty() ? -1 : GetCompetitorIndex(context_.Session, number.trimmed(), -1, false);
  if (!context_.Session.LiveCompetitors.InRange(car)) return;
  TCompetitorInfo& competitor = context_.Session.LiveCompetitors[car];
  QColor colour = ToColour(competitor.CarColor);
  // The two dialogs are independent: cancelling the car colour still offers the pen colour, and
  // the pair is saved as it then stands.
  if (ui_.ChooseColor(colour)) competitor.CarColor = FromQt(colour);
  QColor pen = ToColour(competitor.PenColor);
  if (ui_.ChooseColor(pen)) competitor.PenColor = FromQt(pen);
  SaveCarColors(competitor);
}

void TfrmCarTracker::mnuValidateTrackmapClick() {
  // The prompts start with the session's current lines. Cancelling either one ends the command
  // before anything is validated.
  QString control = context_.Session.TrackData.LapStartLine;
  QString pit = context_.Session.TrackData.LapEndLine;
  if (!ui_.InputBox(QStringLiteral("Set New SFT"), QStringLiteral("Enter label for new Track Control Line"), control))
    return;
  if (!ui_.InputBox(QStringLiteral("Set New SFP"), QStringLiteral("Enter label for new Pit Control Line"), pit)) return;
  ValidateTrack(control.trimmed(), pit.trimmed());
}

void TfrmCarTracker::ValidateTrack(const QString& controlLine, const QString& pitControlLine) {
  if (ValidateTrackHook) ValidateTrackHook(controlLine, pitControlLine);
}

void TfrmCarTracker::RebaseOutlines(const TrackLinesMove& move) {
  if (RebaseOutlinesHook) RebaseOutlinesHook(move);
}

void TfrmCarTracker::CopytoClipboard() {
  QGuiApplication::clipboard()->setImage(isVisible() ? grab().toImage() : image_);
}

void TfrmCarTracker::SetIndividualCustomFont(int32_t label) {
  if (label < 0 || label >= static_cast<int32_t>(state_.LabelLocations.size())) return;
  TLabelLocations& entry = state_.LabelLocations[size_t(label)];
  // The dialog opens with the label's own font, or with the common custom font if it has none yet.
  // Confirming gives the label its own, so later changes of the common font no longer reach it.
  QFont font = entry.HasFont ? entry.Font.Font : state_.CustomFont.Font;
  if (!ui_.ChooseFont(font)) return;
  entry.HasFont = true;
  entry.Font.Font = MapLabelFont(font);
  state_.TrackChanged = true;
  DrawMap();
}

void TfrmCarTracker::ClearCustomLabels() {
  // Stays 0 when the user confirms, which deletes all of the labels below. After a No it becomes
  // the wanted number, and a cancelled or unreadable answer keeps the present one.
  int32_t count = 0;
  if (!ui_.ConfirmDefault(
          QStringLiteral("Clear all custom labels? This will delete all custom labels. No to change the "
                         "number of custom labels without deleting all existing labels."),
          false)) {
    count = static_cast<int32_t>(state_.LabelLocations.size());
    QString answer = QString::number(count);
    if (ui_.InputBox(QStringLiteral("Set Number of Custom Labels"), QStringLiteral("Enter number of custom labels"),
                     answer))
      WholeNumber(answer, count);
    count = std::clamp(count, 0, 999);
  }
  // Too many labels are cut from the end, too few are filled up with a prompt for each: going from
  // 3 to 5 asks for the captions of 4 and 5. A cancelled prompt leaves the number as the caption.
  if (static_cast<int32_t>(state_.LabelLocations.size()) > count) state_.LabelLocations.resize(size_t(count));
  while (static_cast<int32_t>(state_.LabelLocations.size()) < count) {
    const QString number = QString::number(state_.LabelLocations.size() + 1);
    TLabelLocations label;
    label.Caption = number;
    ui_.InputBox(QStringLiteral("Custom Label ") + number, QStringLiteral("Label"), label.Caption);
    label.HasFont = true;
    label.Font = state_.CustomFont;
    state_.LabelLocations.push_back(label);
  }
  SaveTrackDefinition();
  FormResize();
}

void TfrmCarTracker::mnuRefreshIntervalClick() {
  QString answer = QString::number(state_.RefreshInterval);
  if (ui_.InputBox(QStringLiteral("Refresh Rate"), QStringLiteral("Refresh Rate (ms)"), answer)) {
    // Text, 0 or a negative number would stop or break the timer: the interval stays.
    int32_t value = 0;
    if (WholeNumber(answer, value) && value > 0) state_.RefreshInterval = value;
  }
  // The item shows the interval in force, for example "Refresh (100 ms)", also after a rejected
  // answer.
  if (QAction* item = Item(QStringLiteral("mnuRefreshInterval")))
    item->setText(QStringLiteral("Refresh (") + QString::number(state_.RefreshInterval) + QStringLiteral(" ms)"));
  // On a running timer the new period applies at once; a resting one is not started by this.
  displayTimer_.setInterval(RefreshPeriod(timeFactor_, state_.RefreshInterval));
}

// Resets the elapsed times kept for the displayed cars and for the time lines and starts the
// drawing again. The live competitor table is not touched.
void TfrmCarTracker::UnstickCars() {
  for (int32_t i = 0; i < context_.Session.DisplayCompetitors.Length(); ++i)
    context_.Session.DisplayCompetitors[i].Telemetry.ElapsedTime = 0;
  for (int32_t i = 0; i < context_.Session.TrackData.TimeLines.Length(); ++i)
    context_.Session.TrackData.TimeLines[i].LastElapsedTime = 0;
  cache_.Drawing = false;
  // Started without the checks of WakeDisplayTimer; if the map is not on screen or is an analysis
  // map, the first tick stops the timer again.
  displayTimer_.start();
}
