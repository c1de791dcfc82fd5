/*
 * Docks tool windows into tab widgets or panels and floats them off again, by drag or by call.
 * Each site enters itself in a shared list, watches its container, tab bar and docked windows
 * through one event filter, and marks what it holds with a dynamic property that the lookups read
 * back. A drag begins in the grip strip and carries only the window's object name; HandleDrop
 * finds the window by it and hands it to DockDrop. Undock goes the other way, back to the
 * remembered rectangle, while Release only frees a window that is moving to another site.
 */
#include "widgets/DockSite.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "widgets/ToolWindow.h"

namespace {

bool dockingLocked = false;

// The list sits inside the function so that it exists on first use, whatever order static objects
// are set up in. It owns nothing; the destructor takes each site out.
QList<DockSite*>& Sites() {
  static QList<DockSite*> sites;
  return sites;
}

}  // namespace

bool DockingLocked() { return dockingLocked; }
void SetDockingLocked(bool locked) { dockingLocked = locked; }

QMimeData* ToolWindowMimeData(const QWidget& window) {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kToolWindowMimeType), window.objectName().toUtf8());
  return data;
}

void RememberWindowPosition(QWidget& window) {
  // A docked window's geometry is relative to its parent, so only a floating one is recorded and
  // the last floating rectangle survives docking.
  if (window.isWindow()) window.setProperty(kWindowPositionProperty, window.geometry());
}

QRect RememberedWindowPosition(const QWidget& window) { return window.property(kWindowPositionProperty).toRect(); }

void SetFloatOwner(QWidget& window, QWidget* owner) {
  window.setProperty(kFloatOwnerProperty, QVariant::fromValue(static_cast<QObject*>(owner)));
  // The property holds a bare pointer, so it is cleared when the owner dies; the window as context
  // ends the connection if it goes first.
  if (owner)
    QObject::connect(owner, &QObject::destroyed, &window,
                     [&window] { window.setProperty(kFloatOwnerProperty, QVariant()); });
}

QWidget* FloatOwner(const QWidget& window) {
  return qobject_cast<QWidget*>(window.property(kFloatOwnerProperty).value<QObject*>());
}

DockSite* FindDockSite(const QString& name) {
  for (qsizetype i = Sites().size() - 1; i >= 0; --i)
    if (Sites()[i]->Name() == name) return Sites()[i];
  return nullptr;
}

DockSite* DockSiteHolding(const QWidget& window) {
  if (window.isWindow()) return nullptr;
  for (DockSite* site : Sites())
    if (site->Holds(window)) return site;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------

DockSite::DockSite(QTabWidget& tabs) : QObject(&tabs), container_(&tabs), tabs_(&tabs) { Init(); }

DockSite::DockSite(QWidget& panel) : QObject(&panel), container_(&panel) {
  // DockDrop adds to this layout without checking for one.
  if (!panel.layout()) {
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  Init();
}

DockSite::~DockSite() { Sites().removeAll(this); }

void DockSite::Init() {
  Sites().append(this);
  // A docked tool window refreshes whenever its tab becomes the shown one.
  connect(this, &DockSite::TabShown, this, [](QWidget* window) {
    if (auto* tool = qobject_cast<ToolWindow*>(window)) tool->FormShow();
  });
  container_->setAcceptDrops(true);
  container_->installEventFilter(this);
  if (tabs_) {
    tabBar_ = tabs_->tabBar();
    tabBar_->installEventFilter(this);
    // The index is -1 once the last tab is gone, and a page added by other code carries no mark;
    // neither sends TabShown. DockDrop relies on this handler when it switches to a new tab.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
      QWidget* page = index >= 0 ? tabs_->widget(index) : nullptr;
      if (!page) return;
      if (auto* window = page->property(kDockedWindowProperty).value<QWidget*>()) emit TabShown(window);
    });
  }
}

QString DockSite::Name() const {
  if (!name_.isEmpty()) return name_;
  return container_ ? container_->objectName() : QString();
}

bool DockSite::Accepts(const QWidget& window) const {
  // Docking a window into itself or into a site somewhere inside it would make it its own
  // ancestor.
  if (&window == container_.data() || window.isAncestorOf(container_)) return false;
  return !acceptRule_ || acceptRule_(window);
}

bool DockSite::DockOver(const QWidget& window) const { return !DockingLocked() && Accepts(window); }

QWidget* DockSite::PageOf(const QWidget& window) const {
  // Climbs no further than the container, so a page of a site around this one is not mistaken for
  // its own.
  for (QWidget* page = window.parentWidget(); page && page != container_; page = page->parentWidget())
    if (page->property(kDockedWindowProperty).value<QWidget*>() == &window) return page;
  return nullptr;
}

bool DockSite::Holds(const QWidget& window) const {
  // Release takes the page off the tabs while the window is still its child, so finding the page
  // is not enough: it must also still be a tab.
  if (tabs_) return PageOf(window) != nullptr && tabs_->indexOf(PageOf(window)) >= 0;
  return window.parentWidget() == container_;
}

QList<QWidget*> DockSite::DockedWindows() const {
  QList<QWidget*> windows;
  if (tabs_) {
    for (int i = 0; i < tabs_->count(); ++i)
      if (auto* window = tabs_->widget(i)->property(kDockedWindowProperty).value<QWidget*>()) windows << window;
  } else {
    for (QObject* child : container_->children())
      if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->property(kDockedWindowProperty).toBool())
        windows << widget;
  }
  return windows;
}

// Counts each tab, docked or not, but on a panel only the marked windows.
int DockSite::PageCount() const { return tabs_ ? tabs_->count() : int(DockedWindows().size()); }

bool DockSite::DockDrop(QWidget& window) {
  if (!Accepts(window)) return false;
  if (Holds(window)) return true;
  // Must come before any reparenting, while the geometry is still the floating one.
  RememberWindowPosition(window);
  if (DockSite* old = DockSiteHolding(window)) old->Release(window);
  if (tabs_) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The mark has to be set before addTab: the first tab becomes current inside that call and the
    // handler from Init reads it.
    page->setProperty(kDockedWindowProperty, QVariant::fromValue(&window));
    // Qt::Widget strips the window flags, which makes it a plain child; setParent also hides it,
    // hence the show below.
    window.setParent(page, Qt::Widget);
    layout->addWidget(&window);
    window.show();
    const int index = tabs_->addTab(page, window.windowTitle());
    emit Docked(&window);
    // The new tab is shown at once: its window refreshes.
    if (tabs_->currentIndex() == index)
      emit TabShown(&window);
    else
      tabs_->setCurrentIndex(index);
  } else {
    window.setParent(container_, Qt::Widget);
    window.setProperty(kDockedWindowProperty, true);
    container_->layout()->addWidget(&window);
    window.show();
    emit Docked(&window);
  }
  window.installEventFilter(this);
  return true;
}

bool DockSite::Undock(QWidget& window, std::optional<QPoint> at) {
  if (!Holds(window)) return false;
  if (undockRule_ && !undockRule_(window)) return false;
  window.removeEventFilter(this);
  // Looked up before setParent, which cuts the parent chain PageOf climbs.
  QWidget* page = tabs_ ? PageOf(window) : nullptr;
  const QSize size = window.size();
  QRect place = RememberedWindowPosition(window);
  window.setParent(FloatOwner(window), Qt::Tool);
  window.setProperty(kDockedWindowProperty, QVariant());
  if (page) {
    tabs_->removeTab(tabs_->indexOf(page));
    page->deleteLater();
  }
  // Without a remembered rectangle the docked size is used at the origin. An `at` moves the corner
  // only: a window remembered as 300 by 200 at (20, 30) and floated at (500, 400) stays 300 by
  // 200.
  if (!place.isValid()) place = QRect(QPoint(0, 0), size);
  if (at) place.moveTopLeft(*at);
  window.setGeometry(place);
  window.show();
  RememberWindowPosition(window);
  emit Undocked(&window);
  return true;
}

// Asks no undock rule and leaves the parent as it is: the caller must reparent the window before
// the event loop deletes the old page with its children.
void DockSite::Release(QWidget& window) {
  window.removeEventFilter(this);
  QWidget* page = tabs_ ? PageOf(window) : nullptr;
  // The new site reparents the window before the old page goes.
  window.setProperty(kDockedWindowProperty, QVariant());
  if (page) {
    tabs_->removeTab(tabs_->indexOf(page));
    page->deleteLater();
  }
  emit Undocked(&window);
}

QWidget* DockSite::WindowOfDrag(const QMimeData* data) const {
  if (!data || !data->hasFormat(QString::fromLatin1(kToolWindowMimeType))) return nullptr;
  const QString name = QString::fromUtf8(data->data(QString::fromLatin1(kToolWindowMimeType)));
  // An empty name would match the first unnamed top-level widget.
  if (name.isEmpty()) return nullptr;
  if (finder_) return finder_(name);
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == name) return widget;
  return nullptr;
}

void DockSite::HandleDragEnter(QDragEnterEvent& event) { HandleDragMove(event); }

// A tool window refused here goes nowhere: the event is taken with no action, so that the site
// around this one (a panel inside a page) does not take the window instead.
static void Refuse(QDropEvent& event, const QWidget* window) {
  if (window) {
    event.setDropAction(Qt::IgnoreAction);
    event.accept();
  } else {
    event.ignore();
  }
}

void DockSite::HandleDragMove(QDragMoveEvent& event) {
  QWidget* window = WindowOfDrag(event.mimeData());
  if (window && DockOver(*window)) {
    event.acceptProposedAction();
    if (dragOverHook_) dragOverHook_(*window);
  } else {
    Refuse(event, window);
  }
}

void DockSite::HandleDrop(QDropEvent& event) {
  QWidget* window = WindowOfDrag(event.mimeData());
  // Checked anew at the drop, as the lock or the rule's answer may have changed since the last
  // move.
  if (window && DockOver(*window) && DockDrop(*window))
    event.acceptProposedAction();
  else
    Refuse(event, window);
}

bool DockSite::eventFilter(QObject* watched, QEvent* event) {
  if (watched == container_) {
    switch (event->type()) {
      case QEvent::DragEnter: HandleDragEnter(*static_cast<QDragEnterEvent*>(event)); return true;
      case QEvent::DragMove: HandleDragMove(*static_cast<QDragMoveEvent*>(event)); return true;
      case QEvent::Drop: HandleDrop(*static_cast<QDropEvent*>(event)); return true;
      default: break;
    }
  } else if (tabs_ && tabBar_ && watched == tabBar_ && container_) {
    // A tab pulled well off its bar floats its window at the cursor.
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        // tabAt gives -1 beside the tabs, so a press there starts no pull.
        pressedTab_ = tabs_->tabBar()->tabAt(mouse->position().toPoint());
        pressPos_ = mouse->position().toPoint();
      } else if (type == QEvent::MouseButtonRelease) {
        pressedTab_ = -1;
      } else if (type == QEvent::MouseMove && pressedTab_ >= 0 && (mouse->buttons() & Qt::LeftButton) &&
                 !DockingLocked()) {
        // With a drag distance of 10 the cursor must be more than 40 pixels outside the bar, which
        // leaves sliding along it alone.
        const int margin = QApplication::startDragDistance() * 4;
        if (!tabs_->tabBar()->rect().adjusted(-margin, -margin, margin, margin).contains(mouse->position().toPoint())) {
          QWidget* page = tabs_->widget(pressedTab_);
          // Cleared first, as the index is stale once Undock removes the tab.
          pressedTab_ = -1;
          if (auto* window = page ? page->property(kDockedWindowProperty).value<QWidget*>() : nullptr) {
            Undock(*window, mouse->globalPosition().toPoint());
            return true;
          }
        }
      }
    }
  } else if (auto* window = qobject_cast<QWidget*>(watched); window && event->type() == QEvent::WindowTitleChange) {
    if (QWidget* page = tabs_ ? PageOf(*window) : nullptr)
      tabs_->setTabText(tabs_->indexOf(page), window->windowTitle());
  }
  return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

DockGrip::DockGrip(QWidget& window) : QWidget(&window), window_(window) {
  setCursor(Qt::SizeAllCursor);
  setToolTip(tr("Drag to dock"));
  setFixedHeight(8);
}

QSize DockGrip::sizeHint() const { return QSize(40, 8); }

void DockGrip::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  pressPos_ = event->position().toPoint();
}

void DockGrip::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
  // One press starts at most one drag; exec below runs its own event loop until the drop.
  pressed_ = false;
  if (!window_.isWindow() || DockingLocked()) return;
  RememberWindowPosition(window_);
  auto* drag = new QDrag(this);
  drag->setMimeData(ToolWindowMimeData(window_));
  drag->exec(Qt::MoveAction);
}

void DockGrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Mid));
  painter.setPen(palette().color(QPalette::Dark));
  // Seven dots centred on the strip: at width 40 they run from x 8 to 32.
  for (int x = width() / 2 - 12; x <= width() / 2 + 12; x += 4) painter.drawPoint(x, height() / 2);
}
