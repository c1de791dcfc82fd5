// The main window's controls, menus and window events.

#include <QAction>
#include <array>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QShortcut>
#include <QGuiApplication>
#include <QSplitter>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "feeds/ZidClient.h"
#include "feeds/GetSessionClient.h"
#include "platform/IniFile.h"
#include "model/ColorPalette.h"
#include "model/Session.h"
#include "model/GridSettings.h"
#include "utils/Colours.h"
#include "feeds/LiveFeed.h"
#include "feeds/RelayServer.h"
#include "feeds/RmonDecoder.h"
#include "platform/Zip.h"
#include "shell/FileExchange.h"
#include "store/SessionDatabase.h"
#include "shell/GridEditingWiring.h"
#include "shell/MainSessionUi.h"
#include "shell/PopupForms.h"
#include "shell/ShellConstants.h"
#include "shell/StartupSettings.h"
#include "shell/TfrmMain.h"
#include "views/TfrmReplayRemote.h"
#include "utils/ProgramLocation.h"
#include "widgets/Controls.h"
#include "widgets/DockSite.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "widgets/StringGrid.h"

namespace {

// One row of the theme table: the index handed to SetSystemColorRGB and the colour that index gets
// in each theme. ApplyTheme unpacks the fields by position, so swapping light and dark here would
// swap the themes without a compile error.
struct ThemeColour {
  int index;
  TColor light;
  TColor dark;
};

// The scheme colours the grids and panels paint with, light and dark.
const std::array<ThemeColour, 6>& ThemeSystemColours() {
  // Built on the first call and kept for the life of the program, which makes the returned
  // reference safe to hold. The array size is part of the type and stands in the signature too: a
  // seventh row needs both changed.
  static const std::array<ThemeColour, 6> colours = {{
      {5, RGBColor(255, 255, 255), RGBColor(0x1E, 0x1E, 0x1E)},   // window
      {8, RGBColor(0, 0, 0), RGBColor(0xF0, 0xF0, 0xF0)},         // window text
      {15, RGBColor(240, 240, 240), RGBColor(0x30, 0x30, 0x30)},  // button face
      {18, RGBColor(0, 0, 0), RGBColor(0xF0, 0xF0, 0xF0)},        // button text
      {4, RGBColor(240, 240, 240), RGBColor(0x30, 0x30, 0x30)},   // menu
      {7, RGBColor(0, 0, 0), RGBColor(0xF0, 0xF0, 0xF0)},         // menu text
  }};
  return colours;
}

// Makes a grid owned by its parent; the caller gets a plain pointer and must not delete it. The
// row count includes the title row, because row 0 is then fixed: asking for 5 rows gives one title
// row and four for data.
StringGrid* MakeGrid(QWidget* parent, const char* name, int rows, int columns) {
  auto* grid = new StringGrid(parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->SetColCount(columns);
  grid->SetRowCount(rows);
  grid->SetFixedRows(1);
  // Measured from the font the grid has at this moment, with 4 pixels to spare. With a font 16
  // pixels high the rows become 20.
  grid->SetDefaultRowHeight(grid->fontMetrics().height() + 4);
  return grid;
}

// A window item of the Windows menu carries this property (the "Reset" item does not).
constexpr char kWindowItemProperty[] = "windowsMenuItem";

// Hands the same pointer back with its own type, so a widget can be created, named and stored in
// one expression. The names are more than labels: SelectWindow and the findChild lookups go by
// object name, so renaming one can break a lookup.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

// The order of the body matters. BuildControls comes before BuildMenus, because WireMenus
// dereferences the grids and panels. The drainer follows both, since it takes the replay runner
// made in WireMenus and the live sections grid. The hooks capture the window and look up its
// members when they are called, so they may name parts that are made later, but must not run
// before those exist.
TfrmMain::TfrmMain(ShellUi& ui, MainStart start, QWidget* parent)
    : QMainWindow(parent), ui_(ui), start_(std::move(start)), host_(session_, ui_) {
  setObjectName(QStringLiteral("frmMain"));
  FeedLink::Hooks feedHooks;
  feedHooks.announce = [this](const QString& text) { AddAnnouncement(lstAnnouncements, text); };
  feedHooks.ended = [this] { emit FeedEnded(); };
  feedHooks.settingsFile = [this] { return SettingsFile; };
  feedHooks.programVersion = [this] { return ProgramVersion; };
  // The replay runner does not exist yet when this hook is set; it is made in WireMenus. The
  // lambda therefore fetches replay_ at the call instead of keeping a reference to it now.
  feedHooks.computerClock = [this] { replay_->StopFollowingClock(); };
  feedLink_ = std::make_unique<FeedLink>(ui_, menus_, host_.Decoder(), host_.Drain(), start_.FeedAddr, start_.FeedPort,
                                         Connection, RelayAddress, RelayPort, *this, std::move(feedHooks));
  // The ZID client is the host's: its laps and crossings reach the display pass through the
  // session's change record; its race control messages are announced here.
  connect(&host_.Zid(), &ZidClient::FOnNewMessage, this,
          [this](const TRCMessage& message) { ShowAnnouncement(message.rcmessage, message.timestamp); });
  BuildControls();
  BuildMenus();
  FeedDrainer::Hooks drainHooks;
  // sessionClose_ is made further down in this constructor, after the drainer is wired. This hook
  // and closeSession can be called only once the constructor has passed that point.
  drainHooks.saveSessionFiles = [this] { sessionClose_->SaveSessionFiles(); };
  drainHooks.clearWindows = [this] { ClearDataWindows(QApplication::instance()); };
  drainHooks.closeSession = [this](bool stampRunName) { sessionClose_->CloseSession(stampRunName); };
  drainHooks.loadTemplate = [this](QAction* item) { LoadTemplate(item); };
  drainHooks.crossing = [this](int32_t car, int32_t line) { AnnounceCrossing(car, line); };
  drainHooks.announce = [this](const QString& text) { AddAnnouncement(lstAnnouncements, text); };
  // Looks for the whole text among the lines in the list, so a message counts as announced only
  // while an identical line is still there. Clearing the list makes the same text new again.
  drainHooks.announced = [this](const QString& text) {
    return !lstAnnouncements->findItems(text, Qt::MatchExactly).isEmpty();
  };
  drainHooks.showBanner = [this](const QString& text) {
    txtAnnouncements->setText(text);
    txtAnnouncements->show();
  };
  drainHooks.setCaption = [this](const QString& text) { SetCaption(text); };
  drainHooks.afterDrain = [this] { AfterDrain(); };
  drainHooks.classesChanged = [this] { ClassesChangedStep(); };
  drainHooks.rawLogFileName = [this] { return RawLogFileName(); };
  // A remote window that is not there counts as hidden, so the drainer gets a plain yes or no and
  // needs no check of its own.
  drainHooks.remoteVisible = [this] { return frmReplayRemote_ && frmReplayRemote_->Visible(); };
  drainHooks.now = [this] { return Now(); };
  drainHooks.feed = [this] { return Feed(); };
  drainer_ = std::make_unique<FeedDrainer>(session_, ui_, menus_, Windows, Grids, notifier_, host_, *replay_,
                                           *sgdLiveSections, std::move(drainHooks));
  drainer_->Wire();
  tmrProcessInput.setObjectName(QStringLiteral("tmrProcessInput"));
  // Qt's default coarse timer may be off by about 5 percent of its interval; the precise type aims
  // at the millisecond. The timers are only set up in this constructor: setting an interval does
  // not start them.
  tmrProcessInput.setTimerType(Qt::PreciseTimer);
  tmrProcessInput.setInterval(kProcessInputIntervalMs);
  connect(&tmrProcessInput, &QTimer::timeout, this, &TfrmMain::ProcessInputTimer);
  tmrDisplay.setObjectName(QStringLiteral("tmrDisplay"));
  // One timeout gives one display pass, and the timer then rests until somebody starts it again. A
  // slow pass therefore cannot have further timeouts piling up behind it. Code that stops a pass
  // halfway has to restart the timer, as the resetPasses hook does.
  tmrDisplay.setSingleShot(true);
  tmrDisplay.setInterval(kDisplayIntervalMs);
  connect(&tmrDisplay, &QTimer::timeout, this, &TfrmMain::triggerUpdateDisplays);
  tmrStatus.setObjectName(QStringLiteral("tmrStatus"));
  tmrStatus.setInterval(kStatusIntervalMs);
  connect(&tmrStatus, &QTimer::timeout, this, &TfrmMain::tmrStatusTimer);
  SessionClose::Hooks closeHooks;
  // Returns a reference, so the drainer must exist whenever this hook runs. The explicit return
  // type is needed: without it the lambda would try to return a copy.
  closeHooks.drainer = [this]() -> FeedDrainer& { return *drainer_; };
  closeHooks.feed = [this] { return Feed(); };
  closeHooks.connected = [this] { return FeedConnected(); };
  closeHooks.sessionUi = [this]() -> SessionUi& { return WindowSessionUi(); };
  closeHooks.announce = [this](const QString& text) { AddAnnouncement(lstAnnouncements, text); };
  closeHooks.programVersion = [this] { return ProgramVersion; };
  closeHooks.now = [this] { return Now(); };
  sessionClose_ = std::make_unique<SessionClose>(session_, menus_, std::move(closeHooks));
  context_ = std::make_unique<WindowContext>(Windows, ui_, notifier_, this, session_);
  context_->Zid = &host_.Zid();
  context_->DockSiteByName = [](const QString& name) { return FindDockSite(name); };
  context_->MenuItem = [this](const QString& name) { return Item(name); };
  // Without a feed there is no input thread, and the windows get null here. The explicit return
  // type gives both branches of the conditional one pointer type.
  context_->FeedInput = [this]() -> TInputThread* { return Feed() ? &Feed()->Input() : nullptr; };
  context_->InjectCommand = [this](const QString& line) { InjectCommand(line); };
  context_->SetInputBusy = [this](bool busy) { inputBusy_ = busy; };
  context_->RefreshAverageLapOverride = [this] { prompts_->mnuOverRideAverageLaptimeClick(nullptr); };
  // OpenPrintJob is itself a replaceable function and may be unset. Calling an empty std::function
  // would throw, so that case gives a null print job instead.
  context_->OpenPrintJob = [this]() -> std::unique_ptr<PrintJob> {
    return output_->OpenPrintJob ? output_->OpenPrintJob() : nullptr;
  };
  // The window itself stands behind these four interfaces. The context holds plain pointers to it
  // and is owned by it, so the two end together.
  context_->Feed = this;
  context_->Replay = this;
  context_->Settings = this;
  context_->Layout = this;
  // The registry only borrows the context, which stays owned by this window. Code that replaces
  // context_ must set this pointer again.
  Windows.Context = context_.get();
  ToolWindow::SetProgramClosing(false);
  // A session database that cannot be made is told to the user, not only logged.
  SetSessionDatabaseMessageHandler([this](const QString& text) { ui_.ShowMessage(text); });
  registerVersion();
}

TfrmMain::~TfrmMain() {
  // Goes first because the handler captures this window: a database message arriving during the
  // teardown below would otherwise call into a half-destroyed object.
  SetSessionDatabaseMessageHandler({});
  FormDestroy();
  // The windows this one owns save themselves as they go, after this body: the shared copy of the
  // settings file stays until the last of them is gone.
  auto held = std::make_shared<std::vector<std::unique_ptr<SharedIniFile>>>(std::move(sharedSettings_));
  // The empty lambda is there for its capture, which keeps the vector alive as long as the
  // connection. Members of this class go before the QWidget base deletes the child windows, so
  // sharedSettings_ itself would be gone too early; the connection is dropped later, in the
  // QObject destructor. The shared pointer makes the capture copyable.
  connect(this, &QObject::destroyed, [held] {});
  // The feed clock must not outlive the replay clock it reads.
  replay_->StopFollowingClock();
}

// Brings the paths up to date and returns the one shared context. Code that needs current file
// names should come through here, because the copy reached through Windows.Context holds the
// values of the last call. With no settings file chosen, the file that settings are saved to is
// used.
WindowContext& TfrmMain::Context() {
  context_->SettingsFile = SettingsFile.isEmpty() ? SaveSettingsFile() : SettingsFile;
  context_->DataFolder = DataFolder;
  context_->DataFileBase = DataFileBase;
  return *context_;
}

QStringList CreateWindows(TfrmMain& main, bool atStart) { return CreateWindows(main.Context(), atStart); }

// Refreshes the views one group at a time and lets Qt handle waiting events in between, so the
// window keeps painting and answering. Those events can include timer ticks and menu clicks, so
// the session may have changed by the time the next group is drawn.
void TfrmMain::RefreshReplayViews() {
  AnnounceCrossing(-1, -1);
  QApplication::processEvents();
  RefreshSplitWindows();
  QApplication::processEvents();
  RefreshBestLapWindows();
  QApplication::processEvents();
  RefreshLapCharts();
  QApplication::processEvents();
}

QString TfrmMain::ChosenSettingsFile() const {
  return ChooseSettingsFile(DataFileBase, QCoreApplication::applicationFilePath());
}

// The background colour belongs to this window and is handled here. OptionsController::Choose does
// nothing for that choice, so sending it there would silently drop the command.
void TfrmMain::Choose(MainChoice choice) {
  if (choice == MainChoice::BackgroundColor)
    SetBackgroundColor();
  else
    options_->Choose(choice);
}

// Gives the two colours that are kept outside the general settings. The names must match exactly,
// case included, and -1 tells the caller that the name is not one of them.
int32_t TfrmMain::SectionColour(const QString& name) const {
  if (name == u"FlashColor") return settings_->FlashColor;
  if (name == u"AnnouncementHighlightColor") return AnnouncementColor;
  return -1;
}

// A section name that is neither Results nor LiveSections gets the font of the announcements list.
// The casts give the branches one common pointer type. If the widget has not been made yet, the
// window's own font is returned.
QFont TfrmMain::SectionFont(const QString& section) const {
  const QWidget* widget = section == u"Results"        ? static_cast<QWidget*>(sgdSessionResults)
                          : section == u"LiveSections" ? static_cast<QWidget*>(sgdLiveSections)
                                                       : static_cast<QWidget*>(lstAnnouncements);
  return widget ? widget->font() : font();
}

// Builds the window from the outside in, as splitters within splitters. The outermost holds the
// master pages beside the running order, the next holds the main area beside the linear map, and a
// vertical one stacks results, section pages and announcements. A widget's parent has to exist
// before it, so blocks cannot be moved freely.
void TfrmMain::BuildControls() {
  // A running order docked to the window stands at its right edge behind a 3-pixel splitter.
  splRunningOrder = Named(new QSplitter(Qt::Horizontal, this), "splRunningOrder");
  splRunningOrder->setHandleWidth(0);
  // Part of the window: what docks on the master pages is docked on the window.
  splRunningOrder->setProperty(kFormFrameProperty, true);
  pgMaster = Named(new SteadyTabWidget(splRunningOrder), "pgMaster");
  tabDefault = Named(new QWidget(pgMaster), "tabDefault");
  pgMaster->addTab(tabDefault, QStringLiteral("Main"));
  // With the main page alone its tab stays hidden.
  pgMaster->tabBar()->setVisible(false);
  pnlRunningOrder = Named(new QWidget(splRunningOrder), "pnlRunningOrder");
  splRunningOrder->addWidget(pgMaster);
  splRunningOrder->addWidget(pnlRunningOrder);
  // Stretch 1 against 0 makes the master pages take up the change when the window is resized,
  // while the running order panel keeps its width.
  splRunningOrder->setStretchFactor(0, 1);
  splRunningOrder->setStretchFactor(1, 0);
  setCentralWidget(splRunningOrder);

  auto* outer = new QHBoxLayout(tabDefault);
  outer->setContentsMargins(0, 0, 0, 0);
  // The right-side panel holds only the linear map; its 3-pixel splitter shows while it does.
  splLinearMap = Named(new QSplitter(Qt::Horizontal, tabDefault), "splLinearMap");
  splLinearMap->setHandleWidth(3);
  // Keeps the user from dragging either side down to nothing, from where it would be hard to find
  // again.
  splLinearMap->setChildrenCollapsible(false);
  outer->addWidget(splLinearMap, 1);
  splLiveSplits = Named(new QSplitter(Qt::Vertical, splLinearMap), "splLiveSplits");
  pnlRightSide = Named(new QWidget(splLinearMap), "pnlRightSide");
  splLinearMap->addWidget(splLiveSplits);
  splLinearMap->addWidget(pnlRightSide);
  splLinearMap->setStretchFactor(0, 1);
  splLinearMap->setStretchFactor(1, 0);

  splResults = Named(new QSplitter(Qt::Horizontal, splLiveSplits), "splResults");
  pnlSessionResults = Named(new QWidget(splResults), "pnlSessionResults");
  auto* results = new QVBoxLayout(pnlSessionResults);
  results->setContentsMargins(0, 0, 0, 0);
  results->setSpacing(2);
  // Two rows: titles above and one line of values below. OptionsController writes the title of
  // column 1 in this grid when the session time option changes.
  sgdSessionStatus = MakeGrid(pnlSessionResults, "sgdSessionStatus", 2, kSessionStatusColumns);
  sgdSessionStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sgdSessionStatus->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  results->addWidget(sgdSessionStatus);
  // A running order docked to the results stands at their right behind a 3-pixel splitter.
  splResultsOrder = Named(new QSplitter(Qt::Horizontal, pnlSessionResults), "splResultsOrder");
  splResultsOrder->setHandleWidth(0);
  sgdSessionResults = MakeGrid(splResultsOrder, "sgdSessionResults", 5, 12);
  // The columns are found by their titles, so the user may size and drag them.
  sgdSessionResults->SetColSizing(true);
  sgdSessionResults->SetColMoving(true);
  pnlTop = Named(new QWidget(splResultsOrder), "pnlTop");
  splResultsOrder->addWidget(sgdSessionResults);
  splResultsOrder->addWidget(pnlTop);
  splResultsOrder->setStretchFactor(0, 1);
  splResultsOrder->setStretchFactor(1, 0);
  results->addWidget(splResultsOrder, 1);

  pnlTrackMap = Named(new QWidget(splResults), "pnlTrackMap");
  pnlTrackMap->setMinimumWidth(100);
  auto* map = new QVBoxLayout(pnlTrackMap);
  map->setContentsMargins(0, 0, 0, 0);
  txtAnnouncements = Named(new QLabel(pnlTrackMap), "txtAnnouncements");
  txtAnnouncements->setWordWrap(true);
  // Starts hidden so that an empty banner takes no room above the map. The drainer's showBanner
  // hook sets the text first and then shows the label.
  txtAnnouncements->hide();
  map->addWidget(txtAnnouncements);
  imgTrackmap = Named(new QLabel(pnlTrackMap), "imgTrackmap");
  imgTrackmap->setAlignment(Qt::AlignCenter);
  imgTrackmap->setMinimumSize(100, 100);
  map->addWidget(imgTrackmap, 1);
  txtCarsInPit = Named(new QLabel(pnlTrackMap), "txtCarsInPit");
  // The list of cars in the pit lane is long and the panel narrow.
  txtCarsInPit->setWordWrap(true);
  map->addWidget(txtCarsInPit);
  splResults->addWidget(pnlSessionResults);
  splResults->addWidget(pnlTrackMap);
  splResults->setStretchFactor(0, 3);
  splResults->setStretchFactor(1, 1);

  pgMain = Named(new SteadyTabWidget(splLiveSplits), "pgMain");
  pnlSplits = Named(new QWidget(pgMain), "pnlSplits");
  auto* splits = new QVBoxLayout(pnlSplits);
  splits->setContentsMargins(0, 0, 0, 0);
  sgdLiveSections = MakeGrid(pnlSplits, "sgdLiveSections", 5, 20);
  splits->addWidget(sgdLiveSections, 1);
  sgdFastestSplits = MakeGrid(pnlSplits, "sgdFastestSplits", 8, 20);
  splits->addWidget(sgdFastestSplits);
  pgMain->addTab(pnlSplits, QStringLiteral("Live Sections"));

  lstAnnouncements = Named(new QListWidget(splLiveSplits), "lstAnnouncements");
  // Makes a right click emit customContextMenuRequested instead of being handled by the list
  // itself. BuildMenus answers that signal with the announcements popup.
  lstAnnouncements->setContextMenuPolicy(Qt::CustomContextMenu);
  // Added from top to bottom: results, section pages, announcements. The stretch factors below go
  // by these positions, so changing the order here means changing them as well.
  splLiveSplits->addWidget(splResults);
  splLiveSplits->addWidget(pgMain);
  splLiveSplits->addWidget(lstAnnouncements);
  splLiveSplits->setStretchFactor(0, 4);
  splLiveSplits->setStretchFactor(1, 2);
  splLiveSplits->setStretchFactor(2, 1);
  // As large as the screen allows; the map panel is given its share before the settings are read.
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen an empty rectangle goes in. If the geometry that comes back is not
  // valid, the window takes the fixed fallback size instead and is not maximized.
  const MainStartGeometry start = StartGeometry(screen ? screen->availableGeometry() : QRect());
  if (start.Normal.isValid()) {
    // Set before the maximized state, so that it becomes the size the window returns to when the
    // user restores it.
    setGeometry(start.Normal);
    mapWidth_ = start.MapWidth;
    setWindowState(Qt::WindowMaximized);
  } else {
    resize(1280, 800);
  }
  BuildDockSites();
}

// Build has to run first: WireMenus finds the items by name and passes over those it cannot find,
// so wiring earlier would leave the menus dead without an error.
void TfrmMain::BuildMenus() {
  menus_.Build(menuBar(), this, DeclaredPopupsItems());
  WireMenus();
  connect(lstAnnouncements, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The list reports the click in viewport coordinates, so the viewport does the mapping to the
    // screen. popup() returns at once, unlike exec(), and the feed timers go on undisturbed.
    if (QMenu* popup = menus_.Menu(QStringLiteral("popAnnouncements")))
      popup->popup(lstAnnouncements->viewport()->mapToGlobal(at));
  });
}

// Makes the controllers behind the menus and connects their items. The order follows what each one
// takes: settings_ comes before options_ and templates_, popups_ before templates_, and replay_
// before sessionFiles_. Moving one above its source would dereference an empty pointer.
void TfrmMain::WireMenus() {
  MainSettingsStore::Hooks settingsHooks;
  settingsHooks.collect = [this] { return CollectSettingsValues(); };
  settingsHooks.apply = [this](const MainSettingsValues& values, unsigned reader) {
    ApplySettingsValues(values, reader);
  };
  settingsHooks.initForm = [this] { InitForm(Item(QStringLiteral("mnuLoadSettings"))); };
  settingsHooks.context = [this]() -> WindowContext& { return Context(); };
  settings_ = std::make_unique<MainSettingsStore>(session_, ui_, menus_, Windows, notifier_, host_.Decoder(), *this,
                                                  *sgdSessionResults, *sgdLiveSections, start_.ProgramFile,
                                                  std::move(settingsHooks));
  // Connects a handler if the menu has the item and otherwise does nothing. A mistyped name
  // therefore shows up as a menu item that does not respond, not as an error. The window is the
  // context object, so the connection ends with it.
  auto on = [this](const char* name, auto handler) {
    if (QAction* item = Item(QString::fromLatin1(name))) connect(item, &QAction::triggered, this, handler);
  };
  on("mnuNewSession", [this] { ClearData(Item(QStringLiteral("mnuNewSession"))); });
  on("mnuExit", [this] { close(); });
  feedLink_->Wire();
  on("mnuRefresh", [this] { refreshGrids(false); });
  on("mnuRefreshAll", [this] { refreshGrids(true); });
  on("mnuFixMap", [this] { FixMap(); });
  on("mnuGetSession", [this] { GetSession(); });
  on("mnuPlay", [this] { replay_->ClickPlay(); });
  on("mnuCloseFile", [this] { replay_->ClickCloseFile(); });
  on("mnuRemoteControl", [this] {
    frmReplayRemote_->show();
    frmReplayRemote_->raise();
  });
  on("mnuInsertMessage", [this] { mnuInsertMessageClick(); });
  on("mnuSaveAnnouncements", [this] { SaveAnnouncements(); });
  on("mnuClearAnnouncements", [this] { mnuClearAnnouncementsClick(); });
  on("mnuHideAnnouncements", [this] { lstAnnouncements->setVisible(!menus_.Options().HideAnnouncements); });
  // Each handler passes its own item on, which is how LoadTemplate learns which of the six was
  // clicked. Capturing the bare name pointer is fine because it points to a string literal.
  for (const char* name :
       {"mnuRaceRoad", "mnuPracticeRoad", "mnuQualifyingRoad", "mnuRaceOval", "mnuPracticeOval", "mnuQualifyingOval"})
    on(name, [this, name] { LoadTemplate(Item(QString::fromLatin1(name))); });
  // The option items share one handler (OptionsController), connected once per item.
  OptionsController::Hooks optionHooks;
  optionHooks.sizeSessionStatus = [this] { SizeSessionStatus(); };
  optionHooks.splitsResize = [this] { pnlSplitsResize(); };
  optionHooks.refreshWindows = [this] {
    RefreshBestLapWindows();
    RefreshSplitWindows();
    RefreshLapCharts();
  };
  optionHooks.updateDisplays = [this] { UpdateDisplays(); };
  optionHooks.refreshGrids = [this](bool all) { refreshGrids(all); };
  optionHooks.applyTheme = [this](bool dark) { ApplyTheme(dark); };
  optionHooks.applicationColor = [this] { return ApplicationColor(); };
  optionHooks.gridEditing = [this] { return GridEditing(*this); };
  // The flash and announcement colours go in as references to the variables themselves, so a
  // colour picked later lands where SectionColour reads it. This is why settings_ must already
  // exist.
  options_ = std::make_unique<OptionsController>(
      session_, ui_, menus_, Windows, Grids, host_, teamCar_, classMenus_, settings_->FlashColor, AnnouncementColor,
      OptionsController::Panels{*this, *sgdSessionResults, *sgdSessionStatus, *sgdLiveSections, *sgdFastestSplits,
                                *lstAnnouncements, txtAnnouncements, txtCarsInPit, splResults, pnlTrackMap},
      std::move(optionHooks));
  options_->Wire(this);
  on("mnuSaveSettings", [this] { SaveProgramSettings(); });
  on("mnuLoadSettings", [this] { settings_->Load(true); });
  // templates_ is made further down in this function. The handler reads the member when the item
  // is clicked, so connecting it here is in order.
  on("mnuLoadTemplate", [this] { templates_->Load(Item(QStringLiteral("mnuLoadTemplate"))); });
  on("mnuSaveTemplate", [this] { templates_->Save(Item(QStringLiteral("mnuSaveTemplate"))); });
  if (splResults)
    connect(splResults, &QSplitter::splitterMoved, this, [this] {
      // "Flip with Track Map" puts the map panel first: the widths follow the panels, not the places.
      const int map = splResults->indexOf(pnlTrackMap);
      // Takes the sizes only while the splitter holds exactly the two panels, one of them the map.
      // With the map at place 1 the results width is the size at place 0; flipped, the map is at 0
      // and the results width is read from 1.
      if (splResults->count() == 2 && map >= 0) {
        resultsWidth_ = splResults->sizes().value(1 - map);
        mapWidth_ = splResults->sizes().value(map);
      }
    });
  ReplayRunner::Hooks replayHooks;
  replayHooks.drain = [this] { ProcessInputBuffer(); };
  replayHooks.announce = [this](const QString& text) { AddAnnouncement(lstAnnouncements, text); };
  replayHooks.setCaption = [this](const QString& text) { SetCaption(text); };
  replayHooks.activate = [this] { activateWindow(); };
  replayHooks.ended = [this] { emit ReplayEnded(); };
  replayHooks.now = [this] { return Now(); };
  replayHooks.feed = [this] { return Feed(); };
  replayHooks.relay = [this] { return Relay(); };
  replayHooks.readOnly = [this] { return ReadOnlyStart; };
  replay_ = std::make_unique<ReplayRunner>(session_, ui_, menus_, Windows, host_, std::move(replayHooks));
  replay_->Wire(this);
  frmReplayRemote_ = new TfrmReplayRemote(ui_, *this, session_, this);
  SessionCommands::Hooks commandHooks;
  commandHooks.setCaption = [this](const QString& text) { SetCaption(text); };
  // Clears both marks for a pass in progress and starts the single-shot display timer again. A
  // mark left standing by an interrupted pass would otherwise hold up the work it guards. Starting
  // a timer that already runs just begins its interval anew.
  commandHooks.resetPasses = [this] {
    inputBusy_ = false;
    displayActive_ = false;
    tmrDisplay.start();
  };
  commandHooks.programVersion = [this] { return ProgramVersion; };
  commandHooks.settingsFile = [this] { return SettingsFile; };
  commands_ = std::make_unique<SessionCommands>(session_, ui_, menus_, Windows, host_.Decoder(), help_, *this,
                                                *txtCarsInPit, tmrProcessInput, std::move(commandHooks));
  commands_->Wire(this);
  PopupWindows::Hooks popupHooks;
  popupHooks.context = [this]() -> WindowContext& { return Context(); };
  popupHooks.hostFont = [this] { return pnlSplits->font(); };
  popupHooks.rowSpace = [this] { return settings_->RowSpace; };
  popupHooks.settingsFile = [this] { return SaveSettingsFile(); };
  popupHooks.templateFile = [this] { return templates_->CurrentFile(); };
  popupHooks.announce = [this](const QString& text) { AddAnnouncement(lstAnnouncements, text); };
  popupHooks.hideReplayRemote = [this] {
    if (frmReplayRemote_) frmReplayRemote_->hide();
  };
  popups_ = std::make_unique<PopupWindows>(session_, ui_, menus_, Windows, Grids, *this, *sgdSessionResults,
                                           std::move(popupHooks));
  popups_->Wire(this);
  // Takes references to the popups and the settings store, so both must have been made above and
  // must stay in place as long as the loader lives.
  templates_ = std::make_unique<TemplateLoader>(
      host_, ui_, menus_, Windows, Grids, notifier_, *popups_, *settings_, start_.ProgramFile,
      TemplateLoader::Panels{*this, *sgdSessionResults, *sgdLiveSections, *lstAnnouncements, *pgMaster});
  on("mnuMain", [this] { mnuMainClick(); });
  // The hidden "Main" item cannot take its key itself.
  auto* home = new QShortcut(QKeySequence(Qt::Key_Home), this);
  connect(home, &QShortcut::activated, this, &TfrmMain::mnuMainClick);
  on("mnuMinimize", [this] { showMinimized(); });
  on("mnuHideTrackmap", [this] { pnlTrackMap->setVisible(!menus_.Options().HideTrackmap); });
  // The list is brought up to date each time the menu is about to open, so windows need not report
  // when they appear or go.
  if (QMenu* windows = menus_.Menu(QStringLiteral("mnuWindows")))
    connect(windows, &QMenu::aboutToShow, this, &TfrmMain::updateWindowsList);
  on("est1", [this] { est1Click(); });
  SettingPrompts::Hooks promptHooks;
  promptHooks.connection = [this]() -> const InputSettings& { return Connection; };
  promptHooks.refreshLapCharts = [this] { RefreshLapCharts(); };
  prompts_ = std::make_unique<SettingPrompts>(session_, ui_, menus_, Windows, *this, std::move(promptHooks));
  prompts_->Wire(this);
  // The context's OpenPrintJob hook, set in the constructor, goes through this object and so works
  // only once it has been made.
  output_ = std::make_unique<GridOutput>(session_, ui_, menus_, Grids, *sgdSessionResults, *sgdLiveSections,
                                         *sgdFastestSplits, [this] { return Now(); });
  output_->Wire(this);
  FileExchangeCommands::Hooks exchangeHooks;
  exchangeHooks.announce = [this](const QString& text) { AddAnnouncement(lstAnnouncements, text); };
  exchangeHooks.now = [this] { return Now(); };
  exchangeHooks.programFile = [this] { return start_.ProgramFile; };
  exchangeHooks.settingsFile = [this] { return SaveSettingsFile(); };
  exchangeHooks.rawLogFileName = [this] { return RawLogFileName(); };
  exchangeHooks.loadSettings = [this] { LoadSettings(this); };
  exchangeHooks.loadTemplate = [this](QAction* item) { LoadTemplate(item); };
  exchangeHooks.closing = [this] { return closing_; };
  exchangeCommands_ = std::make_unique<FileExchangeCommands>(host_, ui_, menus_, Windows, *this, tmrProcessInput,
                                                             tmrDisplay, std::move(exchangeHooks));
  exchangeCommands_->Wire(this);
  SessionFileCommands::Hooks fileHooks;
  fileHooks.sessionUi.setCaption = [this](const QString& caption) { setWindowTitle(caption); };
  fileHooks.sessionUi.announce = [this](const QString& line) { AddAnnouncement(lstAnnouncements, line); };
  fileHooks.sessionUi.setInputBusy = [this](bool busy) { inputBusy_ = busy; };
  // The drainer and the session closer are made in the constructor after BuildMenus has returned.
  // The hooks here that use them fetch the members at the call for that reason.
  fileHooks.sessionUi.updateTrackDefinition = [this] { drainer_->UpdateTrackDefinition(false); };
  fileHooks.drainer = [this]() -> FeedDrainer& { return *drainer_; };
  fileHooks.feed = [this] { return Feed(); };
  fileHooks.displayActive = [this] { return displayActive_; };
  fileHooks.setDisplayActive = [this](bool active) { displayActive_ = active; };
  fileHooks.teamCarChanged = [this] { setTeamCar(this); };
  fileHooks.classesChanged = [this] { ClassesChangedStep(); };
  fileHooks.closeSession = [this](bool stampRunName) { sessionClose_->CloseSession(stampRunName); };
  sessionFiles_ = std::make_unique<SessionFileCommands>(host_, ui_, menus_, Windows, *replay_, *lstAnnouncements,
                                                        std::move(fileHooks));
  sessionFiles_->Wire(this);
  on("mnuBackgroundColor", [this] { Choose(MainChoice::BackgroundColor); });
  // The splits panel's hide items re-lay it.
  for (const char* name : {"mnuHideFastestSplits", "mnuHideTeamCar", "mnuHideDeltaRank", "mnuHideLiveTeam"})
    on(name, [this] { pnlSplitsResize(); });
}

void TfrmMain::SetCaption(const QString& text) { setWindowTitle(text); }

int32_t TfrmMain::ApplicationColor() const { return applicationColor_; }

void TfrmMain::SetApplicationColor(int32_t color) {
  applicationColor_ = color;
  // Kept blue-green-red, red in the low byte.
  QPalette palette = this->palette();
  // Unpacks the stored value byte by byte, lowest first: 0x0000FF gives red 255 with green and
  // blue 0, and 0xFF0000 gives pure blue. Passing the number straight to QColor would swap red and
  // blue.
  palette.setColor(QPalette::Window, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  setPalette(palette);
  setAutoFillBackground(true);
}

// Lets the user choose on a copy. If the copy comes back unchanged, the palette is left alone and
// the window is not repainted for nothing.
void TfrmMain::SetBackgroundColor() {
  int32_t color = applicationColor_;
  ChooseColorSetting(color);
  if (color != applicationColor_) SetApplicationColor(color);
}

// Switches the whole program: first the style, then the application palette, then the scheme
// colours of the grids, and last the settings and this window's own colour. The shade and title
// colours in the settings are replaced by the theme's, including colours the user picked by hand.
void TfrmMain::ApplyTheme(bool dark) {
  // Fusion with the light or dark colours of the two styles.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Read after the style has been set, so the roles not named below come from Fusion and not from
  // the style that was active before.
  QPalette palette = QApplication::style()->standardPalette();
  if (dark) {
    palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::AlternateBase, QColor(0x69, 0x69, 0x69));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x69, 0x69, 0x69));
  } else {
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xC0, 0xC0, 0xC0));
  }
  QApplication::setPalette(palette);
  // The grids paint their plain cells in the scheme's window colours: those follow the theme too.
  for (const auto& [index, light, darkColour] : ThemeSystemColours())
    SetSystemColorRGB(index, dark ? darkColour : light);
  CurrentSettings().ShadeColor = dark ? 0x202020 : 0xC0C0C0;
  CurrentSettings().TitleColor = dark ? 0 : 0x808080;
  // Gives this window its own Window colour, black or white, over the application palette set
  // above. The values here and in the two settings have three equal bytes, so byte order plays no
  // part; any other colour must be written blue-green-red.
  SetApplicationColor(dark ? 0 : 0xFFFFFF);
  BuildProgramPalette(dark);
  update();
}

// Show events also come when the window is shown again later, so the start work is tied to the
// first one. The mark is set before FormShow runs: a further show event raised from inside it must
// not start the work a second time.
void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmMain::changeEvent(QEvent* event) {
  // The event comes for gaining and for losing the focus, and isActiveWindow picks out the gain.
  // Activation before the first show or during closing is ignored, as the window is not ready then
  // or already on its way out.
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && shown_ && !closing_) FormActivate();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // A window that has already gone through its closing accepts a further close event at once, so
  // the user is not asked again and FormClose does not run twice. Below, a refusal from
  // FormCloseQuery keeps the window open with nothing torn down.
  if (closed_) {
    event->accept();
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

// ---- The Windows menu ----

void TfrmMain::updateWindowsList() {
  QMenu* menu = menus_.Menu(QStringLiteral("mnuWindows"));
  if (!menu) return;
  // Works in two passes: collect the windows that qualify, then bring the menu in line with them.
  // Items that still fit are kept, and only what is missing is added, so the menu is not rebuilt
  // at every opening.
  QList<QWidget*> windows;
  const QWidgetList all = QApplication::topLevelWidgets();
  for (QWidget* window : all) {
    const Qt::WindowType type = window->windowType();
    // The object name supplies the menu caption, so a window without one cannot be listed. Menus,
    // popups and tooltips are top-level widgets too in Qt and have to be sorted out here.
    if (window == this || !window->isVisible() || window->objectName().isEmpty() || qobject_cast<QMenu*>(window) ||
        type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
      continue;
    windows << window;
  }
  // Items of windows that no longer qualify go; "Reset" stays first.
  QStringList listed;
  // actions() returns a copy of the list, so removing items from the menu inside the loop does not
  // upset the iteration.
  for (QAction* item : menu->actions()) {
    if (!item->property(kWindowItemProperty).toBool()) continue;
    const bool stays = std::any_of(windows.begin(), windows.end(), [item](const QWidget* w) {
      return WindowsMenuCaption(w->objectName()) == item->text();
    });
    if (stays) {
      listed << item->text();
    } else {
      menu->removeAction(item);
      // removeAction only takes the item out of the menu and does not delete it. Deletion waits
      // for the event loop, in case the action is still in use further up the call chain.
      item->deleteLater();
    }
  }
  for (QWidget* window : windows) {
    const QString caption = WindowsMenuCaption(window->objectName());
    if (listed.contains(caption)) continue;
    QAction* item = menu->addAction(caption);
    item->setProperty(kWindowItemProperty, true);
    item->setData(static_cast<int>(all.indexOf(window)));
    connect(item, &QAction::triggered, this, [this, item] { SelectWindow(item); });
  }
}

void TfrmMain::SelectWindow(QAction* item) {
  if (!item) return;
  // The text of an item may carry an ampersand that marks its shortcut letter; object names have
  // none, so it is taken out before comparing.
  const QString caption = QString(item->text()).remove(u'&');
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // A window matches by its plain name or by that name with "frm" in front: the caption "Main"
    // would fit an object called "Main" or "frmMain". The first match is brought forward and the
    // search ends there.
    if (window->objectName() != caption && window->objectName() != QStringLiteral("frm") + caption) continue;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    KeepFormOnDesktop(*window);
    if (window->isVisible()) {
      window->activateWindow();
      window->setFocus();
    }
    return;
  }
}

// Returns to the main page from wherever the user is; the menu item and the Home key both end
// here. Two page controls have to be set, because the section pages are nested inside the main
// one.
void TfrmMain::mnuMainClick() {
  pgMaster->setCurrentWidget(tabDefault);
  pgMain->setCurrentWidget(pnlSplits);
  if (isMinimized()) showNormal();
}
