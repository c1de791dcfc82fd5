/*
 * Carries a tool window between floating on the desktop and sitting in a dock site, and keeps its
 * place, font, menu states and dock state in an ini section named after its object name. Loading
 * sets the geometry first, then docks or floats the window, and last pulls a floating one back
 * onto the desktop. Move and resize events remember the bounds it floats back to, and a hide that
 * did not come from the window system saves the settings. The detached flag, the closing flag, the
 * cascade count and the hooks are shared by all tool windows of the process.
 */
#include "widgets/ToolWindow.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabWidget>

#include "model/Session.h"
#include "platform/IniFile.h"
#include "platform/SettingsBounds.h"
#include "widgets/DockSite.h"
#include "widgets/FormLayout.h"
#include "widgets/GridPrinting.h"
#include "widgets/WindowPlacement.h"
#include "utils/TextRoutines.h"
#include "model/DebugLog.h"

namespace {

// Read by the constructor to choose parent and window flags, so setting it later does not change
// windows that already exist.
bool detached = false;
bool programClosing = false;
int cascaded = 0;  // windows cascaded so far: each next one steps on
// Kept inside a function so that it is constructed at first use, whatever the order in which other
// static objects start up.
std::function<QString()>& SettingsChooser() {
  static std::function<QString()> chooser;
  return chooser;
}
ToolWindow::DropOntoFloatingHook& DropHook() {
  static ToolWindow::DropOntoFloatingHook hook;
  return hook;
}

// The key press that follows a shortcut override a window claimed: it runs the window's item and
// goes no further, so that neither the focused control nor another window reads the same key. Any
// other key press first ends the claim.
class ClaimedKey : public QObject {
 public:
  // Watches the whole application, because the press may be delivered to some other object than
  // the window that claimed it. It has no parent and removes itself at the next key press.
  ClaimedKey(QAction* item, QKeyCombination key) : item_(item), key_(key) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    // Taken out before the item runs: a dialog opened by the item has its own event loop, whose
    // key presses must not pass through here. The deletion is deferred because this method is
    // still running on the object.
    QCoreApplication::instance()->removeEventFilter(this);
    deleteLater();
    auto* key = static_cast<QKeyEvent*>(event);
    if (Combination(*key) != key_) return false;
    key->accept();
    // The item may have been deleted or disabled since the claim, hence the guarded pointer and
    // the second check. The key is swallowed even then.
    if (item_ && item_->isEnabled()) item_->trigger();
    return true;
  }
  static QKeyCombination Combination(const QKeyEvent& key) {
    // Without the keypad flag, Ctrl and the keypad's plus compare equal to a shortcut set as Ctrl
    // and plus.
    return QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(key.key()));
  }

 private:
  QPointer<QAction> item_;
  QKeyCombination key_;
};

// The window's own item for a key: added to the window, shown and enabled.
QAction* OwnItemFor(const QWidget& window, QKeyCombination key) {
  // A sequence of one key, so a shortcut made of several successive keys does not match. With
  // duplicates, the first item in the window's action order wins.
  const QKeySequence pressed(key);
  for (QAction* item : window.actions()) {
    if (!item->isEnabled() || !item->isVisible()) continue;
    for (const QKeySequence& shortcut : item->shortcuts())
      if (shortcut == pressed) return item;
  }
  return nullptr;
}

QRect Desktop() {
  QRect desktop;
  // The union is one bounding rectangle: with screens of different sizes it also spans areas that
  // no screen shows, which is why PlaceOnScreen works with the separate areas.
  for (const QScreen* screen : QGuiApplication::screens()) desktop = desktop.united(screen->availableGeometry());
  return desktop;
}

}  // namespace

ToolWindow::ToolWindow(const QString& formName, QWidget* owner)
    : QWidget(detached ? nullptr : owner, owner && !detached ? Qt::Tool : Qt::Window),
      formName_(formName),
      session_(&CurrentSession()) {
  setObjectName(formName);
  setProperty(kFormRootProperty, true);
  // Detached, it floats over nothing: a window of its own on the desktop and in the taskbar.
  SetFloatOwner(*this, detached ? nullptr : owner);
  setAcceptDrops(true);
  grip_ = new DockGrip(*this);
  grip_->setObjectName(QString());  // not a control of the saved layout
  UpdateGrip();
}

bool ToolWindow::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Reached here, no control inside took the key for itself.
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeyCombination pressed = ClaimedKey::Combination(*key);
    if (QAction* item = OwnItemFor(*this, pressed)) {
      // Accepting the override makes Qt deliver the key as an ordinary press instead of running
      // its shortcut handling, and the claim catches that press.
      new ClaimedKey(item, pressed);
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

// These two do nothing here; the overloads taking a file name open the file and hand it to them.
void ToolWindow::LoadSettings(IniFile&) {}
void ToolWindow::SaveSettings(IniFile&) {}

void ToolWindow::LoadSettings(const QString& fileName) {
  try {
    IniFile ini(fileName);
    LoadSettings(ini);
  } catch (const std::exception&) {
    // A window keeps its current settings when the file cannot be read.
    LogCaughtFault(QStringLiteral("loading a tool window's settings"));
  }
}

void ToolWindow::SaveSettings(const QString& fileName) {
  try {
    IniFile ini(fileName);
    SaveSettings(ini);
    // Reached only when SaveSettings returned normally; an exception skips the update and is
    // logged, so the caller gets no sign of the failure.
    ini.UpdateFile();
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("saving a tool window's settings"));
  }
}

DockSite* ToolWindow::Site() const { return DockSiteHolding(*this); }

// False when no site has that name; otherwise the site's own answer.
bool ToolWindow::DockInto(const QString& siteName) {
  DockSite* site = FindDockSite(siteName);
  return site && site->DockDrop(*this);
}

void ToolWindow::UnDock() {
  if (isWindow()) return;
  if (DockSite* site = Site()) {
    site->Undock(*this);
    return;
  }
  // Placed in a widget by hand: floats all the same.
  const QRect place = WindowPosition();
  // The place is read beforehand, while the window is still a child. Changing the parent hides a
  // widget, so it has to be shown again once its geometry is set.
  setParent(FloatOwner(*this), Qt::Tool);
  setGeometry(place);
  show();
}

QRect ToolWindow::WindowPosition() const {
  const QRect place = RememberedWindowPosition(*this);
  // With no valid remembered place the corner is 0, 0; a floating window keeps its size, while a
  // docked one gets 400 by 300, since its present size is the dock's.
  return place.isValid() ? place : QRect(QPoint(0, 0), isWindow() ? size() : QSize(400, 300));
}

void ToolWindow::SetWindowPosition(const QRect& place) { setProperty(kWindowPositionProperty, place); }

void ToolWindow::SaveDockKeys(IniFile& ini) const {
  const QString section = objectName();
  ini.WriteBool(section, QStringLiteral("Docked"), Docked());
  if (Docked()) {
    const DockSite* site = Site();
    // A window placed in a widget by hand has no site: its parent's object name is written
    // instead, and the class below becomes the tab sheet one.
    ini.WriteString(section, QStringLiteral("DockSite"), site ? site->Name() : parentWidget()->objectName());
    ini.WriteString(section, QStringLiteral("DockParentClass"),
                    site && !site->Tabs() ? QStringLiteral("TPanel") : QStringLiteral("TTabSheet"));
  } else {
    // Floating: the bounds it comes back to.
    ini.WriteInteger(section, QStringLiteral("Left"), x());
    ini.WriteInteger(section, QStringLiteral("Top"), y());
    ini.WriteInteger(section, QStringLiteral("Width"), width());
    ini.WriteInteger(section, QStringLiteral("Height"), height());
  }
}

void ToolWindow::LoadDockKeys(const IniFile& ini, bool defaultVisible) {
  const QString section = objectName();
  if (ini.ReadBool(section, QStringLiteral("Docked"), false)) {
    const QString name = ini.ReadString(section, QStringLiteral("DockSite"), QString());
    // A name outside this list, an empty one included, docks into pgMaster.
    const QString siteName = name == u"pgMain" || name == u"pgPageControl" || name == u"pnlRightSide" ||
                                     name == u"frmMain" || name == u"pnlTop"
                                 ? name
                                 : QStringLiteral("pgMaster");
    DockInto(siteName);
    // If docking failed, the window stays as it was, its visibility included.
    if (Docked()) show();
  } else {
    // Undocking comes first because it can show the window, and the stored visibility must have
    // the last word.
    if (Docked()) UnDock();
    setVisible(ini.ReadBool(section, QStringLiteral("Visible"), defaultVisible));
  }
  if (!isWindow()) return;
  // Kept on the desktop: the corner clamped so that the window lies inside it.
  QRect desktop;
  for (const QScreen* screen : QGuiApplication::screens()) desktop = desktop.united(screen->availableGeometry());
  if (desktop.isEmpty()) return;
  QPoint at = pos();
  // With a desktop from 0 to 1920, a window 800 wide at 1500 moves to 1120. The left and top
  // bounds are applied last, so a window larger than the desktop keeps its top left corner in
  // sight. The sum is used because QRect's right() lies one pixel short of left plus width.
  at.setX(std::max(desktop.left(), std::min(at.x(), desktop.left() + desktop.width() - width())));
  at.setY(std::max(desktop.top(), std::min(at.y(), desktop.top() + desktop.height() - height())));
  if (at != pos()) move(at);
}

void ToolWindow::SetDockable(bool dockable) {
  dockable_ = dockable;
  UpdateGrip();
}

// Must run after each change of size, parent or dockability, as the grip is placed by hand and not
// by a layout.
void ToolWindow::UpdateGrip() {
  if (!grip_) return;
  const bool floating = isWindow() && dockable_;
  // The left margin stands for the plain margin, since the top one may already include room for
  // the grip. With a left margin of 4 and a grip 18 high, the top is 18 while floating and 4 once
  // docked.
  const int top = floating ? grip_->sizeHint().height() : 0;
  const QMargins margins = contentsMargins();
  if (margins.top() != std::max(top, margins.left()))
    setContentsMargins(margins.left(), std::max(top, margins.left()), margins.right(), margins.bottom());
  grip_->setVisible(floating);
  grip_->setGeometry(0, 0, width(), grip_->sizeHint().height());
  grip_->raise();
}

void ToolWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateGrip();
  RememberWindowPosition(*this);
}

void ToolWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  RememberWindowPosition(*this);
}

void ToolWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Docking and undocking change the parent, and with it whether this is a window that needs a
  // grip.
  if (event->type() == QEvent::ParentChange) UpdateGrip();
}

void ToolWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, such as a restore from minimised: the window
  // then keeps its place and FormShow is not run.
  if (!event->spontaneous()) PlaceOnScreen();
  UpdateGrip();
  // A floating window refreshes as it shows; a docked one when its tab shows.
  if (isWindow() && !event->spontaneous()) FormShow();
}

// ---- What every view window shares ----

bool ToolWindow::DetachRequested(const QStringList& arguments) {
  // Only the first argument counts, and the word may be part of it, as in "--detach".
  return !arguments.isEmpty() && arguments.first().contains(QLatin1String("detach"), Qt::CaseSensitive);
}
void ToolWindow::SetDetached(bool on) { detached = on; }
bool ToolWindow::Detached() { return detached; }

void ToolWindow::SetSettingsFileChooser(std::function<QString()> chooser) { SettingsChooser() = std::move(chooser); }

QString ToolWindow::SettingsFileFor(const QString& fileName) {
  if (!fileName.isEmpty()) return fileName;
  // The first call fetches the stored function, the second runs it. With no chooser the name is
  // empty, and CloseWindow then saves nothing.
  return SettingsChooser() ? SettingsChooser()() : QString();
}

// On a desktop from 0 to 1920, a window 800 wide moves from -50 to 0 and from 1500 to 1120. The
// right and bottom bounds are applied last, so they decide when the window is larger than the
// desktop. An empty desktop leaves the point alone.
QPoint ToolWindow::ClampToDesktop(QPoint at, QSize size, const QRect& desktop) {
  if (desktop.isEmpty()) return at;
  int x = std::max(at.x(), desktop.left());
  x = std::min(x, desktop.left() + desktop.width() - size.width());
  int y = std::max(at.y(), desktop.top());
  y = std::min(y, desktop.top() + desktop.height() - size.height());
  return {x, y};
}

void ToolWindow::KeepOnDesktop() {
  if (!isWindow()) return;
  const QPoint at = ClampToDesktop(pos(), size(), Desktop());
  if (at != pos()) move(at);
  // A hidden window is placed as it shows.
  if (isVisible()) PlaceOnScreen();
}

void ToolWindow::PlaceOnScreen() {
  if (!isWindow() || isMaximized() || isFullScreen()) return;
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
  QWidget* owner = FloatOwner(*this);
  // The screen of the owner, else of the parent, else the primary one is handed on as the
  // preferred one.
  if (!owner) owner = parentWidget();
  const QScreen* screen = owner ? owner->window()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // Taken before the geometry changes. Only a window without a place uses the cascade count and
  // advances it, so restored windows leave no gaps in the cascade.
  const bool none = WindowHasNoPlace(geometry(), frameGeometry());
  const QRect place = PlaceFloatingWindow(geometry(), none, areas, screen->availableGeometry(), none ? cascaded : 0);
  if (none) ++cascaded;
  if (place != geometry()) setGeometry(place);
}

// The order matters: ownKeys runs with geometry, font and menu states loaded but before docking,
// afterDock once the dock state is settled, and the desktop check last, since it concerns only a
// window that ended up floating.
void ToolWindow::LoadCommonKeys(IniFile& ini, QWidget* fontTarget, QObject* menu, const std::function<void()>& ownKeys,
                                const std::function<void()>& afterDock) {
  const QString section = objectName();
  const int left = ini.ReadInteger(section, QStringLiteral("Left"), 0);
  const int top = ini.ReadInteger(section, QStringLiteral("Top"), 0);
  const int w = std::max(1, ini.ReadInteger(section, QStringLiteral("Width"), width()));
  const int h = std::max(1, ini.ReadInteger(section, QStringLiteral("Height"), height()));
  if (isWindow()) {
    setGeometry(QRect(ClampToDesktop({left, top}, {w, h}, Desktop()), QSize(w, h)));
  } else {
    resize(w, h);
    // A docked window's stored corner means nothing inside its dock, so it is set aside as the
    // place to float back to.
    SetWindowPosition(QRect(QPoint(left, top), QSize(w, h)));
  }
  if (fontTarget) {
    QFont font = fontTarget->font();
    font.setFamily(ini.ReadString(section, QStringLiteral("Font"), font.family()));
    const int size = ini.ReadInteger(section, QStringLiteral("FontSize"), font.pointSize());
    font.setPointSize(SettingsPointSize(size, font.pointSize()));
    fontTarget->setFont(font);
  }
  if (menu) LoadMenuStates(*menu, ini, section);
  if (ownKeys) ownKeys();
  // The present visibility is the default, so a file without that key neither shows nor hides a
  // floating window.
  LoadDockKeys(ini, isVisible());
  if (afterDock) afterDock();
  KeepOnDesktop();
}

void ToolWindow::SaveCommonKeys(IniFile& ini, QWidget* fontTarget, QObject* menu, bool sizeWhenDocked) {
  const QString section = objectName();
  SaveDockKeys(ini);
  // SaveDockKeys writes a size only for a floating window, so a docked one's size is stored here
  // on request; otherwise the size keys are not written.
  if (Docked() && sizeWhenDocked) {
    ini.WriteInteger(section, QStringLiteral("Width"), width());
    ini.WriteInteger(section, QStringLiteral("Height"), height());
  }
  if (fontTarget) {
    ini.WriteString(section, QStringLiteral("Font"), fontTarget->font().family());
    ini.WriteInteger(section, QStringLiteral("FontSize"), fontTarget->font().pointSize());
  }
  if (menu) SaveMenuStates(*menu, ini, section);
  // Written for docked windows too, although LoadDockKeys reads it only for floating ones.
  ini.WriteBool(section, QStringLiteral("Visible"), isVisible());
}

bool ToolWindow::ShowingInItsDock() const {
  // A floating window counts as showing, even when it is hidden.
  if (isWindow() || !parentWidget()) return true;
  // Walk up to the tab widget holding it: its page must be the current one and shown.
  const QWidget* page = this;
  // The page trails one step behind the walk, so at a stack it is the direct child through which
  // this window hangs.
  for (const QWidget* w = parentWidget(); w; page = w, w = w->parentWidget()) {
    if (const auto* stack = qobject_cast<const QStackedWidget*>(w)) {
      // A QTabWidget keeps its pages in an inner stacked widget; a stack that belongs to no tab
      // widget is passed over.
      const auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget());
      if (!tabs) continue;
      if (stack->currentWidget() != page) return false;
      // The first test asks whether the tab widget would show if its window did; the second asks
      // for real visibility of its parent, which also covers outer tabs. The nearest tab widget
      // gives the answer.
      if (!tabs->isVisibleTo(tabs->window()) && !tabs->isWindow()) return false;
      if (tabs->parentWidget() && !tabs->parentWidget()->isVisible()) return false;
      return true;
    }
    if (w->isWindow()) break;
  }
  return true;
}

void ToolWindow::SetProgramClosing(bool closing) { programClosing = closing; }

void ToolWindow::CloseWindow() {
  // The program's close saved each window as it was (or was told not to save): the windows it
  // hides on the way out are no user's close.
  if (!saveOnHide_ || programClosing) return;
  const QString file = SettingsFileFor(QString());
  if (!file.isEmpty()) SaveSettings(file);
}

void ToolWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A window being destroyed no longer dispatches here: only a hide the user or a command made saves.
  if (!event->spontaneous()) CloseWindow();
}

QString ToolWindow::PrintTitle(const QString& caption, const QString& event, const QString& track,
                               const QDateTime& at) {
  // Caption "Laps", event "Cup" and track "Oval" give "Laps Cup-Oval (Printed at:" followed by the
  // time and a closing bracket.
  return caption + u' ' + event + u'-' + track + QStringLiteral(" (Printed at:") +
         at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u')';
}

QString ToolWindow::PrintHeader() {
  return QGuiApplication::applicationDisplayName() + QStringLiteral(" - race control timing");
}

void ToolWindow::PrintGridWithHeader(PrintJob& job, StringGrid& grid, const QString& title) {
  QPainter& painter = job.Painter();
  const int left = MarginPixels(job, CurrentSettings().PrintMarginLeft);
  const int top = MarginPixels(job, CurrentSettings().PrintMarginTop);
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(10);
  // The painter's state is restored before the grid is printed, so the header's font and pen do
  // not carry over into it.
  painter.save();
  painter.setFont(font);
  painter.setPen(Qt::black);
  const QString header = PrintHeader();
  const int textHeight = painter.fontMetrics().height();
  // drawText takes the baseline, so the ascent is added to put the top of the text at the margin.
  // The grid then starts one text height lower.
  painter.drawText(left, top + painter.fontMetrics().ascent(), header);
  painter.restore();
  PrintStringGrid(job, grid, title, top + textHeight, 0);
  painter.save();
  painter.setFont(font);
  painter.setPen(Qt::black);
  // The same line again at the foot, drawn after the grid on the page the job then stands at. With
  // a page height of 3000, an offset of 50, a text height of 40 and an ascent of 32, the baseline
  // is 2942.
  painter.drawText(left, job.PageHeight() - GetPrinterOffsetY(job) - textHeight + painter.fontMetrics().ascent(),
                   header);
  painter.restore();
}

// "GT-3 Pro" becomes "GT_3Pro" before CleanFileName sees it. Names differing only in spaces, or in
// hyphen against underscore, give the same item name.
QString ToolWindow::ClassItemName(const QString& className) {
  QString name = className;
  name.replace(u'-', u'_');
  name.remove(u' ');
  return QStringLiteral("mnu") + CleanFileName(name);
}

QString ToolWindow::LSPItemName(const QString& className) {
  // Drops the three letters "mnu" that ClassItemName puts in front, so the two prefixes must
  // change together.
  return QStringLiteral("mnuLSP_") + ClassItemName(className).mid(3);
}

void ToolWindow::SetDropOntoFloatingHook(DropOntoFloatingHook hook) { DropHook() = std::move(hook); }

// The drag carries the object name of the dragged window, which is how a window refuses its own
// grip.
void ToolWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Another tool window's grip over this floating one: the two may share a dock host.
  if (isWindow() && DropHook() && !DockingLocked() && event->mimeData()->hasFormat(kToolWindowMimeType) &&
      QString::fromUtf8(event->mimeData()->data(kToolWindowMimeType)) != objectName())
    event->acceptProposedAction();
  else
    QWidget::dragEnterEvent(event);
}

void ToolWindow::dropEvent(QDropEvent* event) {
  if (!isWindow() || !DropHook() || DockingLocked()) return QWidget::dropEvent(event);
  const QString name = QString::fromUtf8(event->mimeData()->data(kToolWindowMimeType));
  // Only top-level windows are searched, so the name of a docked window finds nothing and the drop
  // is not accepted. The hook gets the window dropped onto first and the dragged one second.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != this && w->objectName() == name) {
      event->acceptProposedAction();
      DropHook()(*this, *w);
      return;
    }
  }
}
