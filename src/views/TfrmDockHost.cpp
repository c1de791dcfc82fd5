/*
 * Provides two stay-on-top windows and the functions that make and register them. The dock host
 * wraps a tab widget in a dock site, hides itself once nothing in it is shown, and keeps its
 * layout and visibility in a settings file: read once by FormCreate, written on show, on close and
 * at destruction. The alert centres itself over the main window with a text and goes away by a
 * click or its timer, and hiding it restores the plain look for the next caller. Settings faults
 * are logged and do not stop the program.
 */
#include "views/TfrmDockHost.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/IniFile.h"
#include "utils/Colours.h"
#include "utils/ProgramLocation.h"
#include "widgets/DockSite.h"
#include "widgets/FormLayout.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"
#include "model/DebugLog.h"

// settingsFiles is asked again at each use, so its answer may change during the run. It may also
// be an empty function, which counts as no names: nothing is then loaded or saved.
TfrmDockHost::TfrmDockHost(QWidget* owner, std::function<QStringList()> settingsFiles)
    : ToolWindow(QStringLiteral("frmDockHost"), owner), settingsFiles_(std::move(settingsFiles)) {
  SetDockable(false);
  setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
  setWindowTitle(QStringLiteral("Teskaro"));
  resize(635, 337);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pgPageControl = new QTabWidget(this);
  pgPageControl->setObjectName(QStringLiteral("pgPageControl"));
  // Tabs at the bottom in one row that scrolls: Qt's tab bar has no rows.
  pgPageControl->setTabPosition(QTabWidget::South);
  pgPageControl->setUsesScrollButtons(true);
  layout->addWidget(pgPageControl);
  Site = new DockSite(*pgPageControl);
  // The rule is asked through this window, so a change of the docking lock takes effect without
  // setting it again.
  Site->SetUndockRule([this](const QWidget& window) { return pgPageControlUnDock(window); });
  // The host goes when its last window has left or none of its pages is shown.
  connect(Site, &DockSite::Undocked, this, [this](QWidget*) {
    bool anyVisible = false;
    // isHidden() tells a window's own state, whereas isVisible() would be false for each page
    // while the host itself is off screen.
    for (QWidget* window : Site->DockedWindows()) anyVisible = anyVisible || !window->isHidden();
    if (Site->PageCount() == 0 || !anyVisible) hide();
  });
}

TfrmDockHost::~TfrmDockHost() { FormDestroy(); }

QString TfrmDockHost::SettingsFile() const {
  const QStringList names = settingsFiles_ ? settingsFiles_() : QStringList();
  for (const QString& name : names)
    if (QFile::exists(name)) return name;
  // value(0) gives an empty string for an empty list, which the callers take as having no settings
  // file.
  return names.value(0);
}

void TfrmDockHost::FormCreate() {
  const QString file = SettingsFile();
  if (file.isEmpty()) return;
  try {
    IniFile ini(file);
    // Place and size are restored first, then corrected to fit the desktop, and only then is the
    // window shown, so it does not appear at a place that is off the screen.
    LoadFormLayout(*this, ini);
    KeepFormOnDesktop(*this);
    // Without a stored key the present state stays. Showing the host runs showEvent, which opens
    // the first settings file itself, even when this layout came from the second.
    setVisible(ini.ReadBool(objectName(), QStringLiteral("Visible"), isVisible()));
  } catch (const std::exception&) {
    // The host starts as designed when the file cannot be read.
    LogCaughtFault(QStringLiteral("loading a docked window's layout"));
  }
}

void TfrmDockHost::showEvent(QShowEvent* event) {
  ToolWindow::showEvent(event);
  // Visible at the next start; written into the first name only.
  const QStringList names = settingsFiles_ ? settingsFiles_() : QStringList();
  if (!names.isEmpty()) {
    try {
      IniFile ini(names.first());
      ini.WriteBool(objectName(), QStringLiteral("Visible"), true);
      ini.UpdateFile();
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("marking a docked window visible in the settings file"));
    }
  }
  KeepFormOnDesktop(*this);
}

void TfrmDockHost::FormClose() {
  // Hidden before the layout is saved, so that the saved state is the closed one; without a
  // settings file the host is still hidden.
  hide();
  const QString file = SettingsFile();
  if (file.isEmpty()) return;
  try {
    IniFile ini(file);
    SaveFormLayout(*this, ini, true);  // writes Visible: hidden now
    ini.WriteBool(objectName(), QStringLiteral("Visible"), false);
    ini.UpdateFile();
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("saving a docked window's layout on hide"));
  }
}

void TfrmDockHost::closeEvent(QCloseEvent* event) {
  // Closing only hides: the host lives for the whole run.
  event->ignore();
  FormClose();
}

// Runs from the destructor but can be called earlier. The flag is set before the save, so a second
// call does nothing, even when the first one failed.
void TfrmDockHost::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  const QStringList names = settingsFiles_ ? settingsFiles_() : QStringList();
  if (names.isEmpty()) return;
  try {
    IniFile ini(names.first());
    SaveFormLayoutToIniFile(*this, ini, true);
    ini.UpdateFile();
  } catch (const std::exception&) {
    // An exception leaving the destructor would end the program, so a failed save is only logged.
    LogCaughtFault(QStringLiteral("saving a docked window's layout"));
  }
}

void TfrmDockHost::hideEvent(QHideEvent* event) {
  ToolWindow::hideEvent(event);
  // Hiding the active window would otherwise leave it to the window system which window gets the
  // focus next.
  if (QWidget* main = FloatOwner(*this)) main->activateWindow();
}

void TfrmDockHost::FormResize() { LimitHeightToWorkArea(*this); }

void TfrmDockHost::resizeEvent(QResizeEvent* event) {
  ToolWindow::resizeEvent(event);
  FormResize();
}

// The answer is the same for each window: tabs may leave unless docking is locked.
bool TfrmDockHost::pgPageControlUnDock(const QWidget&) const { return !DockingLocked(); }

// ---------------------------------------------------------------------------------------------

TfrmAlert::TfrmAlert(QWidget* owner) : ToolWindow(QStringLiteral("frmAlert"), owner) {
  SetDockable(false);
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(QStringLiteral("Alert"));
  // 200 of 255 is about 78 percent opaque. FormHide sets the same value again, and the 36 points
  // below, so these must be changed in both places.
  setWindowOpacity(200 / 255.0);
  setAutoFillBackground(true);
  SetColor(ToQColor(clWindow));
  resize(640, 640);
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  imgAlert = new QLabel(this);
  imgAlert->setObjectName(QStringLiteral("imgAlert"));
  imgAlert->setAlignment(Qt::AlignCenter);
  imgAlert->setAttribute(Qt::WA_TranslucentBackground);
  imgAlert->hide();
  txtAlert = new QLabel(this);
  txtAlert->setObjectName(QStringLiteral("txtAlert"));
  txtAlert->setAlignment(Qt::AlignCenter);
  txtAlert->setWordWrap(true);
  txtAlert->setAttribute(Qt::WA_TranslucentBackground);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(36);
  txtAlert->setFont(font);
  // The label covers the window and gets the clicks, so eventFilter watches it for the one that
  // dismisses the alert.
  txtAlert->installEventFilter(this);
  layout->addWidget(imgAlert, 0, 0);
  // Both labels share one cell, so picture and text lie over each other; the text label was made
  // later and stands on top.
  layout->addWidget(txtAlert, 0, 0);
  Timer.setObjectName(QStringLiteral("Timer"));
  // Only sets the interval and starts nothing: the alert stays up until a caller sets a time and
  // starts the timer.
  Timer.setInterval(0);
  connect(&Timer, &QTimer::timeout, this, &TfrmAlert::HideAlert);
}

void TfrmAlert::SetColor(const QColor& color) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, color);
  setPalette(palette);
}

QColor TfrmAlert::Color() const { return palette().color(QPalette::Window); }

QColor TfrmAlert::TextColor() const { return txtAlert->palette().color(QPalette::WindowText); }

void TfrmAlert::FormShow() {
  if (QWidget* main = FloatOwner(*this)) {
    const QRect over = main->frameGeometry();
    // Centred on the main window's frame. For a 1000 by 800 frame at 100, 50 and the alert at 640
    // by 640, left is 100 + 360 / 2 = 280 and top is 50 + 160 / 2 = 130. Without an owner the
    // alert stays where it was.
    move(over.left() + (over.width() - width()) / 2, over.top() + (over.height() - height()) / 2);
  }
  txtAlert->setText(AlertText);
  // Readable on the label and then on the window behind it (the label is transparent).
  const TColor window = FromQColor(Color());
  const TColor text = ContrastColor(window, ContrastColor(window, FromQColor(FontColor)));
  QPalette palette = txtAlert->palette();
  palette.setColor(QPalette::WindowText, ToQColor(text));
  txtAlert->setPalette(palette);
  // Lets the alert be painted before the caller goes on with work that blocks the event loop.
  // Other events run here as well, so a click or a tick may have hidden the window again by the
  // time this returns.
  QCoreApplication::processEvents();
}

void TfrmAlert::HideAlert() {
  try {
    FormHide();
    Timer.setInterval(0);
    // The timer repeats, so without this it would keep firing on a hidden window and would cut
    // short the next alert.
    Timer.stop();
    hide();
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("hiding a docked window"));
  }
}

// Reached from HideAlert and from hideEvent, so a plain hide() resets the look too. It often runs
// twice for one hide, which is harmless because it sets fixed values.
void TfrmAlert::FormHide() {
  try {
    // The next caller finds the plain look: no picture, the text filling the window at 36 points.
    imgAlert->hide();
    txtAlert->show();
    QFont font = txtAlert->font();
    font.setPointSize(36);
    txtAlert->setFont(font);
    setWindowOpacity(200 / 255.0);
  } catch (const std::exception&) {
    // A later tick hides the window.
    Timer.setInterval(10000);
    Timer.start();
  }
}

void TfrmAlert::hideEvent(QHideEvent* event) {
  ToolWindow::hideEvent(event);
  FormHide();
}

bool TfrmAlert::eventFilter(QObject* watched, QEvent* event) {
  // Acts on the release and not the press. The event is not swallowed: it goes on to the base
  // class whether or not the window was hidden.
  if (watched == txtAlert && event->type() == QEvent::MouseButtonRelease && DismissOnClick) HideAlert();
  return ToolWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

void MakeDockHost(WindowContext& context) {
  auto* host = new TfrmDockHost(context.MainWindow, [] {
    // The second candidate is the program's full file name with .ini added, so prog.exe gives
    // prog.exe.ini and not prog.ini.
    QStringList names{DataFileBase + QStringLiteral(".ini")};
    if (SettingsBesideProgramAllowed()) names << QCoreApplication::applicationFilePath() + QStringLiteral(".ini");
    return names;
  });
  context.Windows.Register<TfrmDockHost>(QStringLiteral("TfrmDockHost"), host);
  context.Windows.Provide<TfrmDockHost>(host);
  // Comes after the registration because it may already show the host.
  host->FormCreate();
  // A tool window loading or saving without a file named takes the program settings file.
  ToolWindow::SetSettingsFileChooser([] {
    const QString first = DataFileBase + QStringLiteral(".ini");
    const QString beside = QCoreApplication::applicationFilePath() + QStringLiteral(".ini");
    // The file beside the program is taken only when the first is missing, that place is allowed
    // and the file exists there. When neither exists the first name is given, so a save creates it
    // there.
    return QFile::exists(first) || !SettingsBesideProgramAllowed() || !QFile::exists(beside) ? first : beside;
  });
  // A grip dropped onto a floating window: both become tabs of the dock host.
  ToolWindow::SetDropOntoFloatingHook([host = QPointer<TfrmDockHost>(host)](ToolWindow& target, QWidget& dropped) {
    // The hook is kept outside the host and may outlive it; the QPointer is null by then. The host
    // is also refused as target or dropped window, since it cannot become a tab of itself.
    if (!host || host->Site == nullptr || &dropped == host || &target == host) return;
    host->Site->DockDrop(target);
    host->Site->DockDrop(dropped);
    host->show();
    host->raise();
  });
}

void MakeAlertWindow(WindowContext& context) {
  // Nothing is shown yet: a caller finds the window through the registry, sets AlertText and shows
  // it.
  auto* alert = new TfrmAlert(context.MainWindow);
  context.Windows.Register<TfrmAlert>(QStringLiteral("TfrmAlert"), alert);
  context.Windows.Provide<TfrmAlert>(alert);
}
