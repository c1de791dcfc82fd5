/*
 * Shows one value of the running session in large type in a small window that can stay on top,
 * dock or follow the track map. A timer drives it: the tick lets ClockTick work out text and
 * colours into state_, ShowState copies state_ to the label and the window, and the font is fitted
 * to the window around that. The menu, the mouse and the settings file change state_ and options_,
 * which the next tick picks up. Because ShowState writes the widgets from state_, a change made to
 * a widget alone does not last. The menu must be built before settings are loaded, since loading
 * checks its items.
 */
#include "views/ClockWindow.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QScreen>
#include <QTextStream>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "model/Session.h"
#include "model/GridSettings.h"
#include "platform/IniFile.h"
#include "utils/Colours.h"
#include "utils/CsvText.h"
#include "utils/TimeText.h"
#include "views/ViewWindowSupport.h"
#include "widgets/FormLayout.h"
#include "widgets/MainServices.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"
#include "model/DebugLog.h"

namespace {

// Upper bound for the stage count read from a settings file, so a damaged number cannot make
// LoadClock allocate a huge list.
constexpr int32_t kMaxClockStages = 99;

const QString kDefaultSection = QStringLiteral("Clock");

// These types are measured against the short sample "0:00" instead of "00:00:00", so their digits
// come out larger in the same window.
bool LapTimerType(ClockType type) {
  return type == ClockType::LapTimer || type == ClockType::LapCountDownTimer ||
         type == ClockType::BestLapCountdownTimer;
}

// The first point size from `from` on at which measure(metrics) reaches limit; sizes grow one by
// one in the classic fit, so the first one found by halving is the same.
int FirstSizeReaching(QFont font, int from, int limit, const std::function<int(const QFontMetrics&)>& measure) {
  // Measures one candidate size. The font was passed by value, so changing its size here leaves
  // the caller's font alone.
  const auto reaches = [&](int size) {
    font.setPointSize(size);
    return measure(QFontMetrics(font)) >= limit;
  };
  // The search starts at `from`, so a limit already met there gives `from` even when a smaller
  // size would reach it too.
  if (reaches(from)) return from;
  // Doubling finds a pair where low fails and high reaches. With from 8 and 21 as the answer, 16
  // fails and 32 reaches, which leaves the range 16 to 32.
  int low = from, high = from * 2;
  while (!reaches(high)) {
    low = high;
    high *= 2;
    // Ends the doubling for a limit that is not reached, such as the width of an empty text, which
    // stays 0 at every size. From 8, the result is then 4096.
    if (high > 4000) return high;
  }
  // Low fails and high reaches throughout, so high is the answer once they are neighbours. From 16
  // and 32 the tries are 24, 20, 22 and 21, and 21 is returned.
  while (high - low > 1) {
    const int mid = (low + high) / 2;
    (reaches(mid) ? high : low) = mid;
  }
  return high;
}

QString Plain(double value) { return QString::number(value, 'g', 15); }

// The menu's check items the clock reads, by the names the settings file keeps them under.
const CheckItemBinder<ClockOptions>::Table kOptionItems = {
    {"mnuHideBorders", &ClockOptions::HideBorders},
    {"mnuLinktoTrackMap", &ClockOptions::LinktoTrackMap},
};

}  // namespace

// Builds a clock that is ready to show but not yet ticking: the timer is set up here and started
// by showEvent. LoadSettings can then replace the size, colours and type given here.
ClockWindow::ClockWindow(WindowContext& context, int32_t number)
    : ToolWindow(QStringLiteral("TfrmCustomWindow"), context.MainWindow), context_(context), number_(number) {
  SetWindowSession(context.Session);
  SetDockable(false);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // The object name keeps the number given at construction, while the settings section follows
  // Tag(), which a property can change later.
  setObjectName(QStringLiteral("Clock_") + QString::number(number));
  setWindowTitle(QStringLiteral("Clock"));
  label_ = new QLabel(QStringLiteral("00:00:00"), this);
  label_->setObjectName(QStringLiteral("labClock"));
  label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label_->setAutoFillBackground(true);
  QFont font(QStringLiteral("Tahoma"));
  // A size in pixels makes pointSize() return -1 until FitFont sets a point size; FitOverflow
  // checks for that.
  font.setPixelSize(200);
  label_->setFont(font);
  // The label covers the whole client area, so mouse events reach it before the window.
  // eventFilter handles them there.
  label_->installEventFilter(this);
  // The font follows the window's size, never the other way round.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // At least one pixel high, so a fittedHeight_ of 0 cannot match the label's height and forces a
  // new fit.
  label_->setMinimumSize(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label_);
  resize(668, 180);
  BuildMenu();
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { menu_.popup(mapToGlobal(at)); });
  // Tick stops the timer and starts it again at its end, so this is the pause between two ticks
  // rather than a fixed rate.
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  // The colours must be set before ShowState, which copies them into the palettes.
  state_.LabelColor = clWhite;
  state_.FontColor = clBlack;
  ShowState();
}

ClockWindow::~ClockWindow() = default;

// A "Tag" property set on the window overrides the number from the constructor. The settings
// section is named after the result, so changing the property moves the clock to another section.
int32_t ClockWindow::Tag() const {
  const QVariant tag = property("Tag");
  return tag.isValid() ? tag.toInt() : number_;
}

QString ClockWindow::Section() const { return QStringLiteral("Clock_") + QString::number(Tag()); }

// Gives null for an unknown name. Using find instead of the index operator keeps a failed lookup
// from adding an empty entry.
QAction* ClockWindow::Item(const QString& name) const {
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

// Fills items_ and typeItems_, through which the other methods reach the menu, then connects the
// commands. The object names must stay as they are, because the type names also serve as keys in
// the settings file.
void ClockWindow::BuildMenu() {
  menu_.setObjectName(QStringLiteral("ppmMenu"));
  QMenu* typeMenu = menu_.addMenu(QStringLiteral("Type"));
  typeMenu->menuAction()->setObjectName(QStringLiteral("mnuType"));
  types_ = new QActionGroup(this);
  types_->setExclusive(true);
  for (const ClockTypeInfo& info : ClockTypeTable()) {
    QAction* item = typeMenu->addAction(QString::fromUtf8(info.Caption));
    item->setObjectName(QString::fromLatin1(info.Item));
    item->setCheckable(true);
    types_->addAction(item);
    items_[item->objectName()] = item;
    typeItems_[info.Type] = item;
    // Copied so that the handler holds the type itself and not a reference to the loop's variable.
    const ClockType type = info.Type;
    // The signal comes from a user's choice or trigger(), not from setChecked, so SyncTypeItems
    // can move the check mark without opening a dialog. The types named in the switch need input
    // first and have their own setters; the others go straight to ChooseType.
    connect(item, &QAction::triggered, this, [this, type] {
      switch (type) {
        case ClockType::CountdownTo: SetCountdownToClock(); break;
        case ClockType::CountDownFrom: SetCountDownFromClock(); break;
        case ClockType::PenaltyClock: SetPenaltyClock(); break;
        case ClockType::GuaranteedGreenTime: SetGuaranteedGreenTime(); break;
        default: ChooseType(type, true); break;
      }
    });
  }
  typeItems_[ClockType::TimeOfDay]->setChecked(true);
  // Three types have no data in this program: hidden from the start.
  for (ClockType hidden : {ClockType::TotalPasses, ClockType::ManufacturerPoints, ClockType::BioMetric}) {
    // A hidden item stays in the group, so a settings file that names its type can still select
    // and check it.
    typeItems_[hidden]->setVisible(false);
    if (hidden != ClockType::BioMetric) typeItems_[hidden]->setEnabled(false);
  }
  for (auto& [name, action] : AddPopupItems(menu_, {{"Title", "mnuTitle", "", false, false},
                                                    {"Font", "mnuFont", "", false, false},
                                                    {"Color", "mnuColor", "", false, false},
                                                    {"Transparency", "mnuTransparency", "", false, false},
                                                    {"Hide Borders", "mnuHideBorders", "Esc", true, false},
                                                    {"Set Default Clock", "mnuSetDefault", "", false, false},
                                                    {"UnDock", "mnuUnDock", "", false, false},
                                                    {"Link to TrackMap", "mnuLinktoTrackMap", "", true, false},
                                                    {"Set Average Laptime", "mnuSetAverageLaptime", "", false, false},
                                                    {"Include Type Label", "mnuIncludeTypeLabel", "", true, false}}))
    items_[name] = action;
  // A shortcut works through the widgets that hold its action. Held by the window too, this one
  // does not need the menu to be open.
  addAction(items_["mnuHideBorders"]);
  QMenu* location = menu_.addMenu(QStringLiteral("Label Location"));
  location->menuAction()->setObjectName(QStringLiteral("mnuLabelLocation"));
  // An action group is exclusive by default, so checking one location clears the one before.
  auto* locations = new QActionGroup(this);
  for (auto& [name, action] : AddPopupItems(*location, {{"Top Left", "mnuLabelTopLeft", "", true, false},
                                                        {"Top Right", "mnuLabelTopRight", "", true, false},
                                                        {"Bottom Left", "mnuLabelBottomLeft", "", true, false},
                                                        {"Bottom Right", "mnuLabelBottomRight", "", true, false},
                                                        {"Left", "mnuLabelLeft", "", true, false},
                                                        {"Right", "mnuLabelRight", "", true, false},
                                                        {"Above", "mnuLabelAbove", "", true, false},
                                                        {"Below", "mnuLabelBelow", "", true, false}})) {
    locations->addAction(action);
    items_[name] = action;
  }
  QMenu* stages = menu_.addMenu(QStringLiteral("Color Stages"));
  stages->menuAction()->setObjectName(QStringLiteral("mnuColorStages"));
  for (auto& [name, action] : AddPopupItems(*stages, {{"Set # of Stages", "mnuSetNumberofStages", "", false, false}}))
    items_[name] = action;
  for (auto& [name, action] : AddPopupItems(
           menu_, {{"Set Follow Car", "mnuSetFollowCar", "", false, false}, {"Exit", "mnuExit", "", false, false}}))
    items_[name] = action;
  // Hidden until they apply: showEvent shows the undock item for a docked clock, and SyncTypeItems
  // shows the average lap time for TeamLapsToGo.
  items_["mnuUnDock"]->setVisible(false);
  items_["mnuSetAverageLaptime"]->setVisible(false);

  connect(items_["mnuTitle"], &QAction::triggered, this, [this] {
    SetTitle();
    SaveToSettingsFile();
  });
  connect(items_["mnuFont"], &QAction::triggered, this, [this] { SetClockFont(); });
  connect(items_["mnuColor"], &QAction::triggered, this, [this] { SetColor(); });
  connect(items_["mnuTransparency"], &QAction::triggered, this, [this] { SetTransparency(); });
  connect(items_["mnuHideBorders"], &QAction::triggered, this, [this] { ToggleHideBorders(); });
  connect(items_["mnuSetDefault"], &QAction::triggered, this, [this] { SetDefaultClock(); });
  connect(items_["mnuUnDock"], &QAction::triggered, this, [this] { UnDockClock(); });
  connect(items_["mnuLinktoTrackMap"], &QAction::triggered, this, [this] { LinkToTrackMap(); });
  connect(items_["mnuSetAverageLaptime"], &QAction::triggered, this, [this] {
    if (QAction* command = context_.Item(QStringLiteral("mnuOverRideAverageLaptime"))) command->trigger();
  });
  connect(items_["mnuSetNumberofStages"], &QAction::triggered, this, [this] { SetNumberOfStages(); });
  connect(items_["mnuSetFollowCar"], &QAction::triggered, this, [this] { SetFollowCar(); });
  connect(items_["mnuExit"], &QAction::triggered, this, [this] {
    timer_.stop();
    close();
  });
  // Must come last, because the binder finds its items by name through Item(), which needs items_
  // to be filled.
  unbound_ = binder_.Bind(options_, kOptionItems, [this](const QString& name) { return Item(name); });
}

// Brings the menu in line with state_.Type, so it has to follow every direct assignment of the
// type. The index operator yields null for a type without a menu item, hence the check.
void ClockWindow::SyncTypeItems() {
  if (QAction* item = typeItems_[state_.Type]) item->setChecked(true);
  items_["mnuSetAverageLaptime"]->setVisible(state_.Type == ClockType::TeamLapsToGo);
}

// These types depend on a target that is not written to the settings file. SaveClock therefore
// erases their section, and LoadClock does not pass them to ChooseType.
bool ClockWindow::CountdownKind() const {
  return state_.Type == ClockType::CountdownTo || state_.Type == ClockType::CountDownFrom ||
         state_.Type == ClockType::PenaltyClock;
}

bool ClockWindow::BordersHidden() const { return options_.HideBorders; }

// Keeps the 0 to 255 scale that the settings file uses and converts it for Qt, which wants 0.0 to
// 1.0: 128 gives about 0.502. Values outside the range are clamped.
void ClockWindow::SetAlpha(int alpha) {
  alpha_ = std::clamp(alpha, 0, 255);
  setWindowOpacity(alpha_ / 255.0);
}

QString ClockWindow::ProgramSettingsFile() const {
  return context_.SettingsFile.isEmpty() ? ToolWindow::SettingsFileFor({}) : context_.SettingsFile;
}

// ---- the tick ----

void ClockWindow::Tick() {
  // Stopped while the tick works, so that ticks cannot overlap or queue up when a step lets events
  // through or takes longer than the interval.
  timer_.stop();
  try {
    // Changes the session's own data, not a copy kept by this clock.
    if (context_.Session.DisplaySessionInfo.TimeScale == 0) context_.Session.DisplaySessionInfo.TimeScale = 1;
    if (options_.LinktoTrackMap)
      if (QWidget* image = MapImage()) {
        // The map counts as shown when neither it nor a parent has been hidden. Checking the image
        // alone would miss a hidden window around it.
        bool shown = true;
        for (QWidget* w = image; w; w = w->parentWidget()) shown = shown && !w->isHidden();
        if (shown != isVisible()) setVisible(shown);
      }
    // The order matters: the font is fitted to the window first, ClockTick then produces the new
    // text, and FitOverflow can measure that text only after ShowState has put it in the label.
    FitFont();
    state_.HideBorders = BordersHidden();
    ClockTick(context_.Session, state_, now_);
    ShowState();
    FitOverflow();
  } catch (const std::exception&) {
    // One failing type leaves the label as it was; the clock keeps ticking.
    LogCaughtFault(QStringLiteral("the clock's tick"));
  }
  // A clock hidden during this tick is not started again here; showEvent does that when it
  // reappears.
  if (isVisible()) timer_.start();
  KeepOnDesktopEdges();
}

// Copies state_ to the widgets. Text and title are compared first, so an unchanged value causes no
// update at ten ticks a second. The window gets the label's background colour as well, so no other
// colour shows around it.
void ClockWindow::ShowState() {
  if (label_->text() != state_.Label) label_->setText(state_.Label);
  QPalette palette = label_->palette();
  palette.setColor(QPalette::Window, ToQColor(state_.LabelColor));
  palette.setColor(QPalette::WindowText, ToQColor(state_.FontColor));
  label_->setPalette(palette);
  QPalette own = this->palette();
  own.setColor(QPalette::Window, ToQColor(state_.LabelColor));
  setPalette(own);
  // Wrapped text is centred; a single line stays at the right, so its last digit keeps its place
  // while the text grows to the left.
  const bool wrap = state_.Type == ClockType::ManufacturerPoints && state_.WordWrap;
  label_->setWordWrap(wrap);
  label_->setAlignment(wrap ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
  if (windowTitle() != state_.Caption) setWindowTitle(state_.Caption);
}

void ClockWindow::FitFont() {
  // Measuring many font sizes is costly, so a height already fitted is skipped. A docked clock is
  // not fitted here.
  if (state_.Type == ClockType::ManufacturerPoints || !isWindow() || label_->height() == fittedHeight_) return;
  const QSize client = label_->contentsRect().size();
  QString sample = QStringLiteral("00:00:00");
  // The sample stands for the widest usual text, so the size does not jump as the digits change.
  // Weather has no fixed shape and is measured by its current text, or by a row of X while it is
  // empty.
  if (state_.Type == ClockType::Weather)
    sample = label_->text().isEmpty() ? QStringLiteral("XXXXXXXXXXXXXXXXXXXX") : label_->text();
  else if (LapTimerType(state_.Type))
    sample = QStringLiteral("0:00");
  const QFont base = label_->font();
  // One below the first size that reaches the height is the largest that stays under it: if 21 is
  // the first to reach it, 20 is used. The width is treated the same way, and the smaller of the
  // two wins.
  const int h = FirstSizeReaching(base, 8, client.height(), [](const QFontMetrics& m) { return m.height(); }) - 1;
  const int w = FirstSizeReaching(base, 8, client.width(),
                                  [&sample](const QFontMetrics& m) { return m.horizontalAdvance(sample); }) -
                1;
  QFont font = base;
  font.setPointSize(std::max(1, std::min(h, w)));
  label_->setFont(font);
  // Remembered so that later ticks return early; resizeEvent clears it.
  fittedHeight_ = label_->height();
}

// Handles text wider than the sample FitFont measured, such as a clock with more digits. It
// measures the real text and leaves a font that already fits unchanged.
void ClockWindow::FitOverflow() {
  // A font set in pixels has the point size -1, as after the constructor. That case is left alone.
  if (state_.Type == ClockType::ManufacturerPoints || label_->font().pointSize() < 1) return;
  const QString text = label_->text();
  // Five pixels are kept free beside the text; the search for the width below counts the same
  // margin.
  if (QFontMetrics(label_->font()).horizontalAdvance(text) + 5 <= label_->width()) return;
  const QSize client = label_->contentsRect().size();
  const QFont base = label_->font();
  const int h = FirstSizeReaching(base, 8, client.height(), [](const QFontMetrics& m) { return m.height(); });
  const int w = FirstSizeReaching(base, 8, client.width(),
                                  [&text](const QFontMetrics& m) { return m.horizontalAdvance(text) + 5; });
  QFont font = base;
  font.setPointSize(std::max(1, std::min(h, w)));
  label_->setFont(font);
}

// Runs after each tick, so a clock left outside by a change of screens comes back. It covers the
// whole virtual desktop, so a clock may sit on a second screen or across two.
void ClockWindow::KeepOnDesktopEdges() {
  if (!isWindow() || !screen()) return;
  const QRect desk = screen()->availableVirtualGeometry();
  QPoint at = pos();
  // QRect::right() is the last pixel inside, hence the + 1. On a desktop 1920 wide starting at 0,
  // a clock 668 wide at x 1500 moves to 1252.
  if (at.x() + width() > desk.right() + 1) at.setX(desk.right() + 1 - width());
  // Checked after the right edge, so a window wider than the desktop keeps its left side in view.
  // Top and bottom follow the same order.
  if (at.x() < desk.left()) at.setX(desk.left());
  if (at.y() + height() > desk.bottom() + 1) at.setY(desk.bottom() + 1 - height());
  if (at.y() < desk.top()) at.setY(desk.top());
  if (at != pos()) move(at);
}

// ---- settings ----

void ClockWindow::LoadSettings(IniFile& ini) { LoadClock(ini, ini.SectionExists(FormName()) ? FormName() : Section()); }

void ClockWindow::SaveSettings(IniFile& ini) { SaveClock(ini, Section()); }

// Loads from section s when it exists; otherwise the look and type come from the default clock.
// Stages are read from s in both cases. The type is set up last, once colours, options and stages
// are in place.
void ClockWindow::LoadClock(IniFile& ini, const QString& s) {
  // Checked first, so that a bad value never leaves a half-loaded clock; a race has a handful of
  // stages, so the file's count is bounded before it sizes anything.
  const int32_t stageCount = std::clamp(ini.ReadInteger(s, QStringLiteral("Stages"), 0), 0, kMaxClockStages);
  // Every read falls back to the current value or to one just read, so a missing key does no harm
  // and the same code serves both sources.
  const auto readLook = [this](IniFile& from, const QString& section) {
    setGeometry(from.ReadInteger(section, QStringLiteral("Left"), x()),
                from.ReadInteger(section, QStringLiteral("Top"), y()),
                from.ReadInteger(section, QStringLiteral("Width"), width()),
                from.ReadInteger(section, QStringLiteral("Height"), height()));
    QFont font = label_->font();
    font.setFamily(from.ReadString(section, QStringLiteral("Font"), font.family()));
    label_->setFont(font);
    // The saved colour is the normal background. LabelColor starts from it but is the colour shown
    // at the moment, so the two are kept apart.
    state_.BackColor = from.ReadInteger(section, QStringLiteral("Color"), state_.LabelColor);
    state_.LabelColor = state_.BackColor;
    // Without a key, a flag colour equals the background. SaveClock relies on this when it deletes
    // the key for an equal colour.
    state_.WhiteFlagColor = from.ReadInteger(section, QStringLiteral("WFNTB"), state_.BackColor);
    state_.CheckeredFlagColor = from.ReadInteger(section, QStringLiteral("CFNTB"), state_.BackColor);
    state_.FontColor = from.ReadInteger(section, QStringLiteral("FontColor"), state_.FontColor);
    SetAlpha(from.ReadInteger(section, QStringLiteral("AlphaValue"), alpha_));
    state_.Caption = from.ReadString(section, QStringLiteral("Title"), windowTitle());
  };
  // The type checked in a section: the first key set true; a section without type keys keeps it.
  const auto typeOf = [](IniFile& from, const QString& section, ClockType current) {
    for (const ClockTypeInfo& info : ClockTypeTable())
      if (from.ValueExists(section, QString::fromLatin1(info.Item)) &&
          from.ReadBool(section, QString::fromLatin1(info.Item)))
        return info.Type;
    return current;
  };
  if (ini.SectionExists(s)) {
    // The offset from the track map, with the clock's own position standing in when none was
    // saved.
    relative_ = QPoint(ini.ReadInteger(s, QStringLiteral("RelativeX"), x()),
                       ini.ReadInteger(s, QStringLiteral("RelativeY"), y()));
    readLook(ini, s);
    // Saved colours may be too close to read; the background gives way and the font colour stays.
    FixBackgroundContrast();
    state_.Type = typeOf(ini, s, state_.Type);
    binder_.Set(&ClockOptions::HideBorders, ini.ReadBool(s, QStringLiteral("HideBorder"), false));
    LoadMenuStates(menu_, ini, s);
  } else {
    // The default clock.
    std::unique_ptr<IniFile> own;
    // The file passed in is used when it has a default section; otherwise the program's settings
    // file is opened. `own` keeps that file open until this branch ends.
    IniFile* defaults = &ini;
    if (!ini.SectionExists(kDefaultSection) && !ProgramSettingsFile().isEmpty()) {
      own = std::make_unique<IniFile>(ProgramSettingsFile());
      defaults = own.get();
    }
    readLook(*defaults, kDefaultSection);
    // Identical colours would make the text invisible, so both are replaced by black on white.
    if (state_.LabelColor == state_.FontColor) {
      state_.LabelColor = state_.BackColor = clWhite;
      state_.FontColor = clBlack;
    }
    state_.Type = typeOf(*defaults, kDefaultSection, state_.Type);
    SyncTypeItems();
    // A default section holds no target, so a new countdown or penalty clock asks for it at once.
    if (state_.Type == ClockType::CountdownTo)
      SetCountdownToClock();
    else if (state_.Type == ClockType::CountDownFrom)
      SetCountDownFromClock();
    else if (state_.Type == ClockType::PenaltyClock)
      SetPenaltyClock();
    binder_.Set(&ClockOptions::HideBorders, defaults->ReadBool(kDefaultSection, QStringLiteral("HideBorder"), false));
    LoadMenuStates(menu_, ini, s);
  }
  // After the menu states are loaded, state_.Type decides once more which type item is checked.
  SyncTypeItems();
  // Stages that are new here start with the defaults of ClockStage, which then serve as the
  // fallback for missing keys.
  state_.Stages.resize(static_cast<size_t>(stageCount));
  for (int32_t i = 0; i < stageCount; ++i) {
    const QString key = QStringLiteral("Stage_") + QString::number(i);
    ClockStage& stage = state_.Stages[static_cast<size_t>(i)];
    stage.Time = ini.ReadFloat(s, key + QStringLiteral("_Time"), stage.Time);
    stage.Color = ini.ReadInteger(s, key + QStringLiteral("_Color"), stage.Color);
  }
  // Must follow the reading of HideBorders, which decides the window's frame.
  ApplyBorders();
  KeepFormOnDesktop(*this);
  const ClockType type = state_.Type;
  // Passing false sets the type up without renaming the window or writing the file that is just
  // being read. Countdown kinds and guaranteed green time are left out, as they depend on entered
  // values.
  if (!CountdownKind() && type != ClockType::GuaranteedGreenTime) ChooseType(type, false);
  ShowState();
}

void ClockWindow::SaveClock(IniFile& ini, const QString& s) {
  try {
    if (CountdownKind()) {
      // A countdown lives only as long as its window.
      ini.EraseSection(s);
    } else {
      ini.WriteBool(s, QStringLiteral("Docked"), Docked());
      ini.WriteBool(s, QStringLiteral("HideBorder"), BordersHidden());
      ini.WriteString(s, QStringLiteral("Font"), label_->font().family());
      ini.WriteInteger(s, QStringLiteral("Color"), state_.BackColor);
      ini.WriteInteger(s, QStringLiteral("FontColor"), state_.FontColor);
      ini.WriteInteger(s, QStringLiteral("Top"), y());
      ini.WriteInteger(s, QStringLiteral("Left"), x());
      ini.WriteInteger(s, QStringLiteral("Width"), width());
      ini.WriteInteger(s, QStringLiteral("Height"), height());
      ini.WriteInteger(s, QStringLiteral("AlphaValue"), alpha_);
      ini.WriteString(s, QStringLiteral("Title"), windowTitle());
      // Measured afresh while there is a map; without one, the last known offset is saved.
      if (QWidget* image = MapImage()) relative_ = image->mapToGlobal(QPoint()) - label_->mapToGlobal(QPoint());
      ini.WriteInteger(s, QStringLiteral("RelativeX"), relative_.x());
      ini.WriteInteger(s, QStringLiteral("RelativeY"), relative_.y());
      for (const auto& [key, colour] : {std::pair{QStringLiteral("WFNTB"), state_.WhiteFlagColor},
                                        std::pair{QStringLiteral("CFNTB"), state_.CheckeredFlagColor}}) {
        // With the key gone, the flag colour follows the background at the next load, even if that
        // has been changed since.
        if (colour == state_.BackColor)
          ini.DeleteKey(s, key);
        else
          ini.WriteInteger(s, key, colour);
      }
      SaveMenuStates(menu_, ini, s);
    }
    if (!state_.Stages.empty()) {
      ini.WriteInteger(s, QStringLiteral("Stages"), static_cast<int64_t>(state_.Stages.size()));
      for (size_t i = 0; i < state_.Stages.size(); ++i) {
        const QString key = QStringLiteral("Stage_") + QString::number(i);
        ini.WriteFloat(s, key + QStringLiteral("_Time"), state_.Stages[i].Time);
        ini.WriteInteger(s, key + QStringLiteral("_Color"), state_.Stages[i].Color);
      }
    } else {
      // LoadClock reads as many stages as this key says, so old Stage_ keys no longer count once
      // it is removed.
      ini.DeleteKey(s, QStringLiteral("Stages"));
    }
  } catch (const std::exception&) {
    // A clock that cannot be saved keeps running.
    LogCaughtFault(QStringLiteral("saving a clock"));
  }
}

// Opens the settings file, lets `write` fill it and saves it with UpdateFile. A failure returns
// false and leaves its text in lastError_.
bool ClockWindow::WriteSettingsFile(const std::function<void(IniFile&)>& write) {
  const QString file = ProgramSettingsFile();
  // Having no settings file counts as success, so the caller reports no error.
  if (file.isEmpty()) return true;
  try {
    IniFile ini(file);
    write(ini);
    ini.UpdateFile();
    return true;
  } catch (const std::exception& error) {
    lastError_ = QString::fromUtf8(error.what());
    return false;
  }
}

// The result is dropped, so a failed write stays silent here; SetDefaultClock is the one that
// tells the user.
void ClockWindow::SaveToSettingsFile() {
  WriteSettingsFile([this](IniFile& ini) { SaveClock(ini, Section()); });
}

// Saves the look and type as the pattern for new clocks. Stages, flag colours and the offset from
// the map belong to a single clock and are left out.
void ClockWindow::SetDefaultClock() {
  const bool written = WriteSettingsFile([this](IniFile& ini) {
    const QString& s = kDefaultSection;
    ini.WriteString(s, QStringLiteral("Font"), label_->font().family());
    ini.WriteInteger(s, QStringLiteral("Color"), state_.BackColor);
    ini.WriteInteger(s, QStringLiteral("FontColor"), state_.FontColor);
    ini.WriteInteger(s, QStringLiteral("Top"), y());
    ini.WriteInteger(s, QStringLiteral("Left"), x());
    ini.WriteInteger(s, QStringLiteral("Width"), width());
    ini.WriteInteger(s, QStringLiteral("Height"), height());
    ini.WriteInteger(s, QStringLiteral("AlphaValue"), alpha_);
    ini.WriteString(s, QStringLiteral("Title"), windowTitle());
    SaveMenuStates(menu_, ini, s);
    ini.WriteBool(s, QStringLiteral("HideBorder"), BordersHidden());
  });
  if (!written) context_.Ui.ShowMessage(lastError_);
}

// Writes a header and one row with the title and the text shown at this moment. An existing file
// is replaced, and false means that it could not be opened.
bool ClockWindow::SaveCsvTo(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QTextStream out(&file);
  const auto quoted = [](const QString& text) { return CsvQuotedField(text); };
  // Title and label go through the CSV quoting because either may hold a comma. The file is not
  // opened in text mode, so the line ends stay "\r\n" on every platform.
  out << "Caption,Label\r\n" << quoted(windowTitle()) << ',' << quoted(label_->text()) << "\r\n";
  return true;
}

// ---- setters ----

void ClockWindow::ChooseType(ClockType type, bool fromMenu) {
  // Pit times are stored as milliseconds times this scale. With a scale of 10, a stored 900000 is
  // shown as "1:30.000", and that answer turns back into 90000 x 10.
  const int32_t ts = TimeScaleOf(context_.Session.DisplaySessionInfo);
  // A clock loaded from settings asks as well when it has no minimum pit time yet.
  if (type == ClockType::PitLaunchTimer && (fromMenu || state_.MinPitTime == 0)) {
    const auto ask = [&](const QString& title, const QString& prompt, int32_t& field) {
      QString answer = SecondsToTimeText(true, 3, field / 1000.0 / ts);
      if (!context_.Ui.InputBox(title, prompt, answer)) return false;
      const int32_t ms = TimeTextToMSecs(answer);
      // Unreadable text also converts to 0, so zero is accepted when exactly "0" was typed and
      // refused otherwise.
      if (ms <= 0 && answer.trimmed() != u"0") return false;
      field = ms * ts;
      return true;
    };
    // The second question follows only an accepted first answer; a cancelled or refused one leaves
    // its field as it was.
    if (ask(QStringLiteral("Minimum REQUIRED Pit Stop Time"), QStringLiteral("Enter Minimum Required Pit Stop Time"),
            state_.MinPitTime))
      ask(QStringLiteral("Pit Box To Pit Out Time"), QStringLiteral("Pit Box To Pit Out Time"), state_.BoxToOutTime);
  } else if (fromMenu && context_.Session.LiveSessionInfo.SessionDuration == 0 &&
             (type == ClockType::TimeToGo || type == ClockType::LapsToGo || type == ClockType::TTGatSF)) {
    // The types named in the condition count towards the end of the session, so its length is
    // asked for when the session gives none.
    SetDuration();
  }
  // Kept because setting the type may put its own name in the caption. Reloading a clock must
  // bring back the title the user gave it; the pit types are excepted.
  const QString caption = state_.Caption;
  const ClockType before = state_.Type;
  ::SetClockType(context_.Session, state_, type);
  // Only a choice from the menu renames the window.
  if (!fromMenu && before == type && type != ClockType::PitTimer && type != ClockType::PitLaunchTimer)
    state_.Caption = caption;
  SyncTypeItems();
  ShowState();
  // Loading passes false and so does not write back to the file.
  if (fromMenu) SaveToSettingsFile();
}

// Sets the state as well as the window, because ShowState would otherwise restore the old title at
// the next tick. Cancelling changes nothing, and saving is left to the callers.
void ClockWindow::SetTitle() {
  QString answer = windowTitle();
  if (!context_.Ui.InputBox(QStringLiteral("Title"), QStringLiteral("Title"), answer)) return;
  state_.Caption = answer;
  setWindowTitle(answer);
}

// Fits the window to the chosen font, the reverse of FitFont. A new window size then clears
// fittedHeight_, so a later tick may choose the point size again; the settings file keeps the
// family alone.
void ClockWindow::SetClockFont() {
  QFont font = label_->font();
  if (!context_.Ui.ChooseFont(font)) return;
  label_->setFont(font);
  // The font dialog leaves the colours alone, but the background is still checked against the font
  // colour.
  FixBackgroundContrast();
  const QFontMetrics metrics(font);
  QString sample = QStringLiteral("00:00:00");
  if (state_.Type == ClockType::Weather)
    sample = label_->text();
  else if (LapTimerType(state_.Type))
    sample = QStringLiteral("0:00");
  const QSize border = frameGeometry().size() - geometry().size();
  const int height = border.height() + metrics.height();
  resize(border.width() + metrics.horizontalAdvance(sample) + 5, height);
  if (screen()) {
    const QRect desk = screen()->availableVirtualGeometry();
    if (x() + width() > desk.right() + 1) move(desk.right() + 1 - width(), y());
  }
  ShowState();
  SaveToSettingsFile();
}

// Keeps the font colour and adjusts the background to it. SetColor works the other way round,
// since there the user has just picked the background.
void ClockWindow::FixBackgroundContrast() {
  state_.LabelColor = ContrastColor(state_.FontColor, state_.LabelColor);
  state_.BackColor = state_.LabelColor;
}

void ClockWindow::SetColor() {
  QColor colour = ToQColor(state_.BackColor);
  if (context_.Ui.ChooseColor(colour)) {
    state_.LabelColor = FromQColor(colour);
    state_.FontColor = ContrastColor(state_.LabelColor, state_.FontColor);
    state_.BackColor = state_.LabelColor;
  }
  // The flag colours belong to clocks that count laps. Time to go is treated as one of them when
  // the session has no duration.
  const bool lapBased =
      state_.Type == ClockType::LapsToGo ||
      (state_.Type == ClockType::TimeToGo && context_.Session.DisplaySessionInfo.SessionDuration == 0);
  if (lapBased) {
    context_.Ui.ShowMessage(QStringLiteral("Set White Flag Next Time By background color."));
    QColor white = ToQColor(state_.WhiteFlagColor);
    // Cancelling a dialog keeps the colour that was set before and goes on to the next question.
    if (context_.Ui.ChooseColor(white)) state_.WhiteFlagColor = FromQColor(white);
    context_.Ui.ShowMessage(QStringLiteral("Set Checkered Flag Next Time By background color."));
    QColor checkered = ToQColor(state_.CheckeredFlagColor);
    if (context_.Ui.ChooseColor(checkered)) state_.CheckeredFlagColor = FromQColor(checkered);
  }
  ShowState();
  SaveToSettingsFile();
}

void ClockWindow::SetTransparency() {
  // Shown as a rounded percentage: 255 gives 100, and 128 gives 50.196, shown as 50. An untouched
  // answer can therefore change the stored value slightly.
  QString answer = QString::number(std::lround(alpha_ * 100.0 / 255.0));
  if (!context_.Ui.InputBox(QStringLiteral("Transparency"), QStringLiteral("Transparency (0-100%)"), answer)) return;
  const std::optional<int> alpha = AlphaFromPercent(answer);
  if (!alpha) {
    context_.Ui.ShowMessage(u'\'' + answer + QStringLiteral("' is not a percentage from 0 to 100"));
    return;
  }
  SetAlpha(*alpha);
  SaveToSettingsFile();
}

void ClockWindow::SetNumberOfStages() {
  QString answer = QString::number(state_.Stages.size());
  if (!context_.Ui.InputBox(QStringLiteral("Set Number of Color Stages"),
                            QStringLiteral("Enter number of color stages to define."), answer))
    return;
  bool ok = false;
  const int count = answer.trimmed().toInt(&ok);
  if (!ok || count < 0) {
    context_.Ui.ShowMessage(u'"' + answer + QStringLiteral("\" is not a valid number of stages. Please try again."));
    return;
  }
  // Existing stages keep their values, so each question below offers the previous answer as its
  // default.
  state_.Stages.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    ClockStage& stage = state_.Stages[static_cast<size_t>(i)];
    QString time = Plain(stage.Time);
    // Leaving here, or at a bad number, keeps the values entered so far in memory and skips the
    // save at the end.
    if (!context_.Ui.InputBox(
            QStringLiteral("Stage ") + QString::number(i + 1),
            QStringLiteral("Enter time to change background color. Enter from lowest to hightest value."), time))
      return;
    bool number = false;
    const double seconds = time.trimmed().toDouble(&number);
    if (!number) {
      context_.Ui.ShowMessage(u'\'' + time.trimmed() + QStringLiteral("' is not a valid floating point value"));
      return;
    }
    stage.Time = seconds;
    QColor colour = ToQColor(stage.Color);
    // A cancelled colour dialog keeps the stage's colour, while its new time stays in force.
    if (context_.Ui.ChooseColor(colour)) stage.Color = FromQColor(colour);
  }
  SaveToSettingsFile();
}

void ClockWindow::SetFollowCar() {
  // An empty FollowCar means the team's car, so its number is offered as the default.
  QString answer = state_.FollowCar.isEmpty() ? context_.Session.TeamCarInfo.RegNr : state_.FollowCar;
  if (!context_.Ui.InputBox(QStringLiteral("Set Follow Car"),
                            QStringLiteral("Enter Car Nr to follow, blank to reset to TeamCar"), answer))
    return;
  answer = answer.trimmed();
  // The team's own number is stored as empty, so the clock goes on following the team's car if its
  // number changes later.
  state_.FollowCar = answer == context_.Session.TeamCarInfo.RegNr ? QString() : answer;
  ::SetClockType(context_.Session, state_, state_.Type);
  ShowState();
}

void ClockWindow::SetDuration() {
  QString answer = SecondsToTimeText(true, 3, context_.Session.LiveSessionInfo.SessionDuration);
  if (!context_.Ui.InputBox(QStringLiteral("Session Duration"), QStringLiteral("Enter Session Duration (h:mm:ss)"),
                            answer))
    return;
  // Unreadable text converts to 0 and is ignored like a zero or negative duration, so the session
  // keeps the one it had.
  const double seconds = TimeTextToSeconds(answer);
  if (seconds > 0) context_.Session.LiveSessionInfo.SessionDuration = seconds;
}

void ClockWindow::SetCountdownToClock() {
  // Set before the question, so cancelling still leaves the clock on this type with its earlier
  // target.
  state_.Type = ClockType::CountdownTo;
  SyncTypeItems();
  // A first target is offered from the session's time of day. A later call offers the target
  // already set.
  if (state_.TargetTime == 0 && !context_.Session.LiveSessionInfo.TimeOfDayText.isEmpty()) {
    QString text = context_.Session.LiveSessionInfo.TimeOfDayText;
    // Without a "*" indexOf gives -1, but the count is then 0 and nothing is removed.
    text.remove(text.indexOf(u'*'), text.contains(u'*') ? 1 : 0);
    // A text that cannot be parsed gives 0, and the question then starts empty.
    state_.TargetTime = ParseDateTime(text).value_or(0.0);
  }
  QString answer = state_.TargetTime > 0 ? TimeOfDayText12(state_.TargetTime) : QString();
  if (!context_.Ui.InputBox(QStringLiteral("Countdown to.."),
                            QStringLiteral("Set Target time. Include AM/PM for TOD versus ElapsedTime."), answer))
    return;
  // The leading colons call the function outside the class that works on the state.
  if (!::SetCountdownTo(state_, answer)) {
    context_.Ui.ShowMessage(QStringLiteral("Error setting Target Time, please re-enter"));
  } else {
    // SetTitle offers the window's title as its default, so the new caption has to be there first.
    setWindowTitle(state_.Caption);
    SetTitle();
  }
  ShowState();
  SaveToSettingsFile();
}

void ClockWindow::SetCountDownFromClock() {
  state_.Type = ClockType::CountDownFrom;
  SyncTypeItems();
  // The current time may be absent; the question then starts empty.
  const std::optional<double> now = now_();
  // With no target yet, the present moment is used, and the question offers a remaining time of
  // zero.
  if (state_.TargetTime == 0 && now) state_.TargetTime = *now;
  // Target and current time are in days, so the difference is multiplied by 86400: 0.53125 - 0.5
  // gives 2700 seconds, shown as "00:45:00.000".
  QString answer = now ? SecondsToTimeText(false, 3, (state_.TargetTime - *now) * 86400.0) : QString();
  if (!context_.Ui.InputBox(QStringLiteral("Countdown from.."), QStringLiteral("h:mm:ss"), answer)) return;
  if (!::SetCountDownFrom(state_, answer, now_)) {
    context_.Ui.ShowMessage(QStringLiteral("Error setting Countdown Clock, please re-enter"));
  } else {
    SetTitle();
  }
  ShowState();
  SaveToSettingsFile();
}

void ClockWindow::SetPenaltyClock() {
  state_.Type = ClockType::PenaltyClock;
  SyncTypeItems();
  state_.Caption = QStringLiteral("Penalty Clock - WAITING FOR GREEN");
  QString answer = PenaltyDefault(context_.Session, state_, now_);
  // Shows the waiting caption before the question opens, so it is visible behind the dialog.
  ShowState();
  if (!context_.Ui.InputBox(QStringLiteral("Penalty Clock"), QStringLiteral("h:mm:ss"), answer)) return;
  // The wait for the green flag is state the tick checks: no loop that could outlive the window.
  if (!::SetPenalty(state_, answer))
    context_.Ui.ShowMessage(QStringLiteral("Error setting Countdown Clock, please re-enter"));
  ShowState();
  // Starting a running timer restarts its interval. A hidden clock is left for showEvent to start.
  if (isVisible()) timer_.start();
}

void ClockWindow::SetGuaranteedGreenTime() {
  const TSessionInfo& live = context_.Session.LiveSessionInfo;
  const int32_t ts = TimeScaleOf(live);
  QString initial;
  // A starting point is asked for only if the session has green time already; otherwise `initial`
  // stays empty.
  if (live.GreenTime != 0) {
    // Under a green flag the running stretch is added to the stored total: 600 + 1000 - 900 gives
    // 700 seconds, offered as "00:11:40.000".
    const double green =
        live.FlagStatus.startsWith(u'G') ? live.GreenTime + live.ElapsedTime - live.FlagStartTime : live.GreenTime;
    initial = SecondsToTimeText(false, 3, green);
    if (!context_.Ui.InputBox(QStringLiteral("Reset Green Time Start Point"),
                              QStringLiteral("Enter the Current Green Time to calculate from."), initial))
      initial.clear();
  }
  // The amount is held in scaled milliseconds, so it is divided by the scale and by 1000 to get
  // seconds. Cancelling either question passes an empty text on rather than ending the method.
  QString amount = SecondsToTimeText(false, 3, state_.GuaranteedGreen / static_cast<double>(ts) / 1000.0);
  if (!context_.Ui.InputBox(QStringLiteral("Guaranteed Green Time"),
                            QStringLiteral("Enter amount of Guaranteed Green Time"), amount))
    amount.clear();
  ::SetGuaranteedGreen(context_.Session, state_, initial, amount);
  SyncTypeItems();
  ShowState();
  if (isVisible()) timer_.start();
}

// Makes the window's frame match the option. Callers must have set HideBorders before.
void ClockWindow::ApplyBorders() {
  const bool hide = BordersHidden();
  // Once the native window exists, a matching flag means there is nothing to do, which avoids
  // needless flicker. Before that, the flag is set in any case.
  if (testAttribute(Qt::WA_WState_Created) && windowFlags().testFlag(Qt::FramelessWindowHint) == hide) return;
  // Read before the flag changes, because setWindowFlag hides a visible window; without show() the
  // clock would vanish.
  const bool shown = isVisible();
  setWindowFlag(Qt::FramelessWindowHint, hide);
  if (shown) show();
}

// Applies the value in options_ and does not flip it, so it relies on the menu item having changed
// the option already.
void ClockWindow::ToggleHideBorders() {
  // Size and label position must be read before ApplyBorders, which changes the frame around the
  // label.
  const QSize client = size();
  const QPoint labelOrigin = label_->mapToGlobal(QPoint());
  ApplyBorders();
  // The label stays where it was on the screen, with or without the border around it.
  resize(client);
  // Moves by the shift the label suffered: if it was at (108, 130) and is now at (100, 100), the
  // window moves by (8, 30).
  move(pos() + labelOrigin - label_->mapToGlobal(QPoint()));
  update();
}

void ClockWindow::UnDockClock() {
  if (!isWindow()) ToolWindow::UnDock();
  // The option is cleared before ApplyBorders reads it, so an undocked clock comes back with a
  // frame to drag it by.
  binder_.Set(&ClockOptions::HideBorders, false);
  items_["mnuUnDock"]->setVisible(false);
  ApplyBorders();
}

// Looked up again at each call and not stored, so no pointer is left to a map that has been
// closed. The result is null without a track map, and callers must check for that.
QWidget* ClockWindow::MapImage() const {
  TrackMapPeer* peer = context_.Windows.Find<TrackMapPeer>();
  if (!peer) return nullptr;
  // The main map draws into the main window's image, or into its own window's.
  if (peer->DrawsIntoMainImage()) return context_.Layout ? context_.Layout->MainMapImage() : nullptr;
  return peer->OwnImage();
}

// Stores the map's origin minus the label's, in screen coordinates. With the map at (500, 300) and
// the label at (450, 250) that is (50, 50).
void ClockWindow::LinkToTrackMap() {
  if (QWidget* image = MapImage()) relative_ = image->mapToGlobal(QPoint()) - label_->mapToGlobal(QPoint());
}

// The reverse of LinkToTrackMap: a map moved to (700, 300) with the offset (50, 50) puts the label
// back at (650, 250).
void ClockWindow::MoveLinked() {
  if (!options_.LinktoTrackMap) return;
  QWidget* image = MapImage();
  if (!image) return;
  // The distance from the label's corner to the window's corner, needed because move() places the
  // frame and the offset refers to the label.
  const QPoint border = pos() - label_->mapToGlobal(QPoint());
  move(image->mapToGlobal(QPoint()) - relative_ + border);
}

// A shortcut to the question behind the current type, with no need for the menu. Types without a
// case here ignore the click.
void ClockWindow::ShiftRelease() {
  switch (state_.Type) {
    case ClockType::CountdownTo: SetCountdownToClock(); break;
    case ClockType::CountDownFrom: SetCountDownFromClock(); break;
    case ClockType::PenaltyClock: SetPenaltyClock(); break;
    case ClockType::TimeToGo:
    case ClockType::TTGatSF:
    case ClockType::LapsToGo: SetDuration(); break;
    default: break;
  }
}

void ClockWindow::showEvent(QShowEvent* event) {
  ToolWindow::showEvent(event);
  // Checked at each showing, because docking turns the clock into a child widget and undocking
  // turns it back into a window.
  items_["mnuUnDock"]->setVisible(!isWindow());
  timer_.start();
}

void ClockWindow::hideEvent(QHideEvent* event) {
  timer_.stop();
  ToolWindow::hideEvent(event);
}

void ClockWindow::moveEvent(QMoveEvent* event) {
  ToolWindow::moveEvent(event);
  // Moved by the user: the link keeps the new offset from the map.
  if (isActiveWindow()) LinkToTrackMap();
}

void ClockWindow::resizeEvent(QResizeEvent* event) {
  ToolWindow::resizeEvent(event);
  // FitFont compares heights alone, so without this a change of width would go unnoticed.
  fittedHeight_ = 0;
}

void ClockWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->modifiers().testFlag(Qt::ShiftModifier)) ShiftRelease();
  ToolWindow::mouseReleaseEvent(event);
}

void ClockWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // Triggering the menu item keeps its check mark, the option and the frame together, just as a
  // choice from the menu does.
  binder_.Item(&ClockOptions::HideBorders)->trigger();
  event->accept();
}

bool ClockWindow::eventFilter(QObject* watched, QEvent* event) {
  // Handled events return true and stop here. Otherwise the label could pass them up to the
  // window, whose own handlers would toggle the border twice or ask a question twice.
  if (watched == label_) {
    if (event->type() == QEvent::MouseButtonDblClick) {
      binder_.Item(&ClockOptions::HideBorders)->trigger();
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ShiftModifier)) {
      ShiftRelease();
      return true;
    }
    if (event->type() == QEvent::ContextMenu) {
      menu_.popup(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
  }
  return ToolWindow::eventFilter(watched, event);
}
