/*
 * Draws a scaled map of the desktop with a thumbnail for each other visible window, and moves,
 * arranges or restores windows from it. RefreshDisplay sets Desktop and Scale, paints the monitors
 * and gives each label in forms an index into lastWindows_. WindowOf turns a label back into its
 * window through that index, so dragging and double-clicking rely on the last refresh. The event
 * filter handles the mouse on the thumbnails and marks cached pictures dirty when their window
 * repaints, so unchanged windows are not rendered again. Timer, activation and showing all lead to
 * RefreshDisplay, which does nothing while the manager is hidden.
 */
#include "views/TfrmWindowManager.h"

#include <QApplication>
#include <algorithm>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "views/core/WindowManagerGeometry.h"
#include "widgets/DataGrid.h"
#include "widgets/FormLayout.h"
#include "widgets/GridUtilities.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"

TfrmWindowManager::TfrmWindowManager(WindowUi& ui, QWidget* parent) : QWidget(parent), ui_(ui) {
  setObjectName(QStringLiteral("frmWindowManager"));
  setWindowTitle(QStringLiteral("Window Manager"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  MenuBar = new QMenuBar(this);
  layout->setMenuBar(MenuBar);
  mnuRefreshDisplay = MenuBar->addAction(QStringLiteral("Refresh Display"));
  mnuRefreshDisplay->setObjectName(QStringLiteral("mnuRefreshDisplay"));
  mnuRefreshDisplay->setCheckable(true);
  connect(mnuRefreshDisplay, &QAction::triggered, this, [this] { mnuRefreshDisplayClick(); });
  mnuWindows = MenuBar->addMenu(QStringLiteral("Windows"));
  mnuWindows->setObjectName(QStringLiteral("mnuWindows"));
  const std::pair<const char*, const char*> arrange[] = {
      {"mnuCascadeWindows", "Cascade"}, {"mnuStackWindows", "Stack"}, {"mnuCenterWindows", "Center"}};
  for (const auto& [name, caption] : arrange) {
    QAction* item = mnuWindows->addAction(QString::fromLatin1(caption));
    item->setObjectName(QString::fromLatin1(name));
  }
  mnuWindows->addSeparator();
  QAction* restore = mnuWindows->addAction(QStringLiteral("Restore Minimized"));
  restore->setObjectName(QStringLiteral("mnuRestoreMinimized"));
  // One handler serves the whole menu, so the window entries RefreshDisplay adds later need no
  // connection of their own. An action with none of these names is taken for a window entry.
  connect(mnuWindows, &QMenu::triggered, this, [this](QAction* item) {
    const QString name = item->objectName();
    if (name == QLatin1String("mnuCascadeWindows"))
      mnuCascadeWindowsClick();
    else if (name == QLatin1String("mnuStackWindows"))
      mnuStackWindowsClick();
    else if (name == QLatin1String("mnuCenterWindows"))
      mnuCenterWindowsClick();
    else if (name == QLatin1String("mnuRestoreMinimized"))
      mnuRestoreMinimizedClick();
    else
      SelectWIndow(item);
  });

  imgDesktop = new QLabel(this);
  imgDesktop->setObjectName(QStringLiteral("imgDesktop"));
  imgDesktop->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  imgDesktop->setMinimumSize(1, 1);
  imgDesktop->installEventFilter(this);
  // The popup handed over by the thumbnail last pressed.
  for (QWidget* map : {static_cast<QWidget*>(this), static_cast<QWidget*>(imgDesktop)}) {
    map->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(map, &QWidget::customContextMenuRequested, this,
            [this, map](const QPoint& at) { ShowPopup(popup_, map->mapToGlobal(at)); });
  }
  layout->addWidget(imgDesktop, 1);
  resize(635, 337 + MenuBar->sizeHint().height());

  // Asked again at each refresh, so a screen added or removed shows on the map without further
  // notice.
  Monitors = [] {
    std::vector<QRect> rects;
    for (QScreen* screen : QGuiApplication::screens()) rects.push_back(screen->geometry());
    return rects;
  };
  // Menus and tooltips are top-level widgets too; left in, an open one would get a thumbnail of
  // its own.
  Windows = [] {
    std::vector<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isWindow() && !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) && !w->inherits("QMenu"))
        windows.push_back(w);
    return windows;
  };
  tmrRefreshDisplay.setInterval(1000);
  connect(&tmrRefreshDisplay, &QTimer::timeout, this, [this] { RefreshDisplay(); });
  tmrRefreshDisplay.start();
}

// The manager leaves itself out, so arranging does not move it. Qt counts a minimized window as
// visible, so those are included.
std::vector<QWidget*> TfrmWindowManager::ArrangedWindows() const {
  std::vector<QWidget*> windows;
  for (QWidget* w : Windows())
    if (w != this && w->isVisible() && w->isWindow()) windows.push_back(w);
  return windows;
}

void TfrmWindowManager::RefreshDisplay() {
  if (!isVisible()) return;
  Desktop = DesktopRect(Monitors());
  const QSize size = imgDesktop->size();
  Scale = DesktopScale(size, Desktop);
  setWindowTitle(WindowManagerCaption(Desktop));

  // The image has the size of the label, so the rectangles from MapRect serve both for painting
  // and for placing the thumbnails on it.
  DesktopImage = QImage(size, QImage::Format_ARGB32);
  DesktopImage.fill(Qt::transparent);
  QPainter painter(&DesktopImage);
  const std::vector<QRect> monitors = Monitors();
  for (size_t i = 0; i < monitors.size(); ++i) {
    const QRect map = MapRect(monitors[i], Desktop, Scale);
    painter.fillRect(map, QColor(192, 192, 192));
    painter.setPen(Qt::white);
    painter.drawText(map, Qt::AlignCenter, QString::number(i));
    // drawRect paints one pixel beyond the given width and height, so the outline is pulled in by
    // one to stay inside the monitor's area.
    painter.drawRect(map.adjusted(0, 0, -1, -1));
  }

  const std::vector<QWidget*> all = Windows();
  // The thumbnails store positions in this list, so it must come from the same call to Windows()
  // as the loop below, hidden windows included.
  lastWindows_.assign(all.begin(), all.end());
  // slot counts the labels in use and index the place in the window list. They part when a window
  // is skipped: for a list of A, the manager and C, label 1 shows C and carries index 2.
  size_t slot = 0;
  for (size_t index = 0; index < all.size(); ++index) {
    QWidget* window = all[index];
    if (!window->isVisible() || !window->isWindow()) continue;
    const QRect map = MapRect(window->frameGeometry(), Desktop, Scale);
    // The manager is painted straight onto the map and gets no label, so it cannot be dragged
    // through its own picture.
    if (window == this) {
      painter.fillRect(map, QColor(0, 255, 0, 128));
      painter.setPen(Qt::white);
      painter.drawRect(map.adjusted(0, 0, -1, -1));
      painter.setPen(Qt::black);
      painter.drawText(map.topLeft() + QPoint(2, 2 + painter.fontMetrics().ascent()), objectName());
      continue;
    }
    // Labels are made only when there are more windows than before; later refreshes use them
    // again, possibly for other windows.
    if (slot == forms.size()) {
      auto* thumbnail = new QLabel(imgDesktop);
      thumbnail->setScaledContents(true);
      thumbnail->installEventFilter(this);
      thumbnail->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(thumbnail, &QWidget::customContextMenuRequested, this, [this, thumbnail](const QPoint& at) {
        ShowPopup(ThumbnailPopup(thumbnail), thumbnail->mapToGlobal(at));
      });
      forms.push_back(thumbnail);
      const QString caption = window->objectName();
      bool present = false;
      for (QAction* item : mnuWindows->actions()) present = present || item->text() == caption;
      if (!present) mnuWindows->addAction(caption)->setProperty("thumbnail", QVariant::fromValue<void*>(thumbnail));
    }
    QLabel* thumbnail = forms[slot++];
    thumbnail->setProperty("windowIndex", qlonglong(index));
    thumbnail->setGeometry(map);
    QMenu* popup = WindowPopup(window);
    if (!popup && !window->actions().isEmpty()) {
      // A window whose popup is its own actions: they follow its thumbnail.
      auto* own = thumbnail->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
      // As a child of the thumbnail the menu is found again at the next refresh, so one is made
      // per label and not one per tick.
      if (!own) own = new QMenu(thumbnail);
      // QMenu::clear deletes only actions the menu itself owns; the window's actions survive and
      // are added again.
      own->clear();
      own->addActions(window->actions());
      popup = own;
    }
    // Kept as a QPointer, so a popup deleted before the next refresh reads back as null.
    thumbnail->setProperty("popupMenu", QVariant::fromValue(QPointer<QMenu>(popup)));
    thumbnail->setToolTip(QString::number(index) + QLatin1Char('-') + window->objectName());
    // A small window can shrink to nothing on the map. At least one pixel each way keeps the
    // pixmap valid for painting.
    thumbnail->setPixmap(ThumbnailOf(window, map.size().expandedTo(QSize(1, 1))));
    thumbnail->raise();
    thumbnail->show();
  }
  // Windows gone or out of sight leave the cache.
  std::erase_if(thumbnails_, [this](const Thumbnail& entry) {
    // Taking the filter off undoes the one ThumbnailOf installed; a window that shows again gets a
    // new entry and a new filter.
    const bool gone = !entry.Window || !entry.Window->isVisible();
    if (gone && entry.Window) entry.Window->removeEventFilter(this);
    return gone;
  });
  // Labels left over from a refresh with more windows stay for reuse. The index of -1 makes
  // WindowOf return null for them.
  for (; slot < forms.size(); ++slot) {
    forms[slot]->hide();
    forms[slot]->resize(1, 1);
    forms[slot]->setProperty("windowIndex", qlonglong(-1));
  }
  painter.end();
  imgDesktop->setPixmap(QPixmap::fromImage(DesktopImage));
}

// Gives the cached picture of a window, rendering it only when it is dirty or the size has
// changed. The reference points into thumbnails_ and holds only until that vector changes, so the
// caller uses it at once.
const QPixmap& TfrmWindowManager::ThumbnailOf(QWidget* window, const QSize& size) {
  auto entry = std::find_if(thumbnails_.begin(), thumbnails_.end(),
                            [window](const Thumbnail& cached) { return cached.Window == window; });
  if (entry == thumbnails_.end()) {
    window->installEventFilter(this);
    // Starts dirty, so the empty picture is filled in below on this same call.
    thumbnails_.push_back({window, {}, {}, true});
    entry = thumbnails_.end() - 1;
  }
  if (entry->Dirty || entry->Size != size) {
    // Drawn at the thumbnail's size: a grab at full size fills every pixel of the window first.
    QPixmap picture(size);
    picture.fill(window->palette().color(window->backgroundRole()));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // An 800 by 600 window in a 100 by 75 thumbnail is scaled by 0.125 both ways. The lower bound
    // of 1 prevents a division by zero.
    painter.scale(double(size.width()) / std::max(1, window->width()),
                  double(size.height()) / std::max(1, window->height()));
    window->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    entry->Picture = std::move(picture);
    entry->Size = size;
    entry->Dirty = false;
  }
  return entry->Picture;
}

QMenu* TfrmWindowManager::WindowPopup(QWidget* window) {
  if (!window) return nullptr;
  if (QMenu* own = PopupMenuOf(*window)) return own;
  // Windows that keep their popup on a grid or an image: the first of those that has one.
  for (QWidget* child : window->findChildren<QWidget*>()) {
    // Other kinds of children are passed over, so a popup on, say, an edit field is not taken for
    // the window's.
    if (!qobject_cast<StringGrid*>(child) && !qobject_cast<DataGrid*>(child) && !qobject_cast<QLabel*>(child)) continue;
    if (QMenu* menu = PopupMenuOf(*child)) return menu;
  }
  return nullptr;
}

QMenu* TfrmWindowManager::ThumbnailPopup(QLabel* thumbnail) const {
  return thumbnail ? thumbnail->property("popupMenu").value<QPointer<QMenu>>() : nullptr;
}

QMenu* TfrmWindowManager::CurrentPopup() const { return popup_; }

void TfrmWindowManager::ShowPopup(QMenu* menu, const QPoint& global) {
  if (menu && !menu->isEmpty()) menu->popup(global);
}

// Returns null for a missing label, an unused one with index -1, an index beyond the list and the
// manager itself, so callers have one check to make.
QWidget* TfrmWindowManager::WindowOf(QLabel* thumbnail) const {
  const qlonglong index = thumbnail ? thumbnail->property("windowIndex").toLongLong() : -1;
  if (index < 0 || index >= qlonglong(lastWindows_.size())) return nullptr;
  QWidget* window = lastWindows_[size_t(index)];
  return window == this ? nullptr : window;
}

void TfrmWindowManager::DragThumbnail(QLabel* thumbnail, const QPoint& start, const QPoint& end,
                                      Qt::MouseButton button) {
  if (button != Qt::LeftButton) return;
  QWidget* window = WindowOf(thumbnail);
  if (!window) return;  // closed since the last refresh
  // Both points are relative to the thumbnail, which stays put until the release, so their
  // difference is the distance dragged: from (10, 10) to (30, 15) moves it by (20, 5). The window
  // then gets the desktop position that matches.
  thumbnail->move(thumbnail->pos() + end - start);
  window->move(WindowPosForThumbnail(thumbnail->pos(), Desktop, Scale));
}

// The frameless flag is itself the record of the mode; no other state is kept.
void TfrmWindowManager::ToggleFullScreenMode(QLabel* thumbnail) {
  QWidget* window = WindowOf(thumbnail);
  if (!window) return;
  if (!(window->windowFlags() & Qt::FramelessWindowHint)) {
    QScreen* screen = window->screen();
    const QRect monitor = screen ? screen->geometry() : Desktop;
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setGeometry(monitor);
    // Qt hides a window when its flags change, so it has to be shown again in both branches.
    window->show();
  } else {
    // Changing the flag can move or resize the window, so its geometry is taken before and set
    // again after.
    const QRect kept = window->geometry();
    window->setWindowFlag(Qt::FramelessWindowHint, false);
    window->setGeometry(kept);
    window->show();
  }
  // The delay gives the window time to settle in its new form before it is drawn.
  QTimer::singleShot(100, this, [this] { RefreshDisplay(); });
}

void TfrmWindowManager::SelectWIndow(QAction* item) {
  // An ampersand in an action's text marks its shortcut letter and is no part of the object name
  // compared below.
  const QString name = item->text().remove(QLatin1Char('&'));
  for (QWidget* window : Windows()) {
    if (window->objectName() != name) continue;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    KeepFormOnDesktop(*window);
    if (window->isVisible()) window->activateWindow();
    break;
  }
  // The stored pointer is only compared with the labels in forms, not followed. An entry without
  // one gives null and matches none.
  auto* thumbnail = static_cast<QLabel*>(item->property("thumbnail").value<void*>());
  for (QLabel* slot : forms)
    if (slot == thumbnail) {
      slot->raise();
      Blink(slot, 8);
    }
}

void TfrmWindowManager::Blink(QLabel* thumbnail, int remaining) {
  // Four times hidden and shown, 250 ms each; ends visible.
  thumbnail->setVisible(remaining % 2 == 0 ? false : true);
  // Even counts hide and odd ones show: from 8 it hides at 8, 6, 4 and 2, shows at 7, 5 and 3, and
  // ends here at 1.
  if (remaining <= 1) {
    thumbnail->setVisible(true);
    return;
  }
  // The label may be deleted during the wait; the guard then reads null and the blinking ends.
  QPointer<QLabel> guard(thumbnail);
  QTimer::singleShot(250, this, [this, guard, remaining] {
    if (guard) Blink(guard, remaining - 1);
  });
}

void TfrmWindowManager::mnuCascadeWindowsClick() {
  const std::vector<QWidget*> windows = ArrangedWindows();
  const std::vector<QPoint> positions = CascadePositions(int(windows.size()), DesktopRect(Monitors()));
  // Needs a position for each window. Raising them in the same order puts each later window on top
  // of the earlier ones.
  for (size_t k = 0; k < windows.size(); ++k) {
    windows[k]->move(positions[k]);
    windows[k]->raise();
  }
}

void TfrmWindowManager::mnuStackWindowsClick() {
  const std::vector<QWidget*> windows = ArrangedWindows();
  std::vector<QRect> rects;
  // The frame is included because move() places the frame, not the inner area, of a top-level
  // window.
  for (QWidget* w : windows) rects.push_back(w->frameGeometry());
  const std::vector<QPoint> positions = StackPositions(rects, DesktopRect(Monitors()));
  // The loop runs over the positions, so fewer than there are windows leaves the rest in place;
  // there must not be more.
  for (size_t k = 0; k < positions.size(); ++k) windows[k]->move(positions[k]);
}

void TfrmWindowManager::mnuCenterWindowsClick() {
  const std::vector<QWidget*> windows = ArrangedWindows();
  std::vector<QRect> rects;
  for (QWidget* w : windows) rects.push_back(w->frameGeometry());
  // The measured frame sizes go in and positions in the same order come back, as for stacking.
  const std::vector<QPoint> positions = CenterPositions(rects, DesktopRect(Monitors()));
  for (size_t k = 0; k < positions.size(); ++k) windows[k]->move(positions[k]);
}

void TfrmWindowManager::mnuRestoreMinimizedClick() {
  // Only the minimized bit is cleared, so a window that was maximized before comes back maximized.
  for (QWidget* window : Windows())
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}

void TfrmWindowManager::mnuRefreshDisplayClick() {
  // The action has already toggled when this runs, so unchecked means the user has just turned
  // refreshing off.
  if (!mnuRefreshDisplay->isChecked()) {
    tmrRefreshDisplay.stop();
    return;
  }
  QString value = QString::number(tmrRefreshDisplay.interval());
  if (ui_.InputBox(QStringLiteral("Refresh Rate"), QStringLiteral("ms between updates"), value)) {
    bool ok = false;
    const int interval = value.trimmed().toInt(&ok);
    // Text that is no number, or a negative one, keeps the old interval, and so does cancelling;
    // the timer starts either way. At 0 it fires whenever the event loop is idle.
    if (ok && interval >= 0) tmrRefreshDisplay.setInterval(interval);
  }
  tmrRefreshDisplay.start();
}

bool TfrmWindowManager::eventFilter(QObject* watched, QEvent* event) {
  // A repaint anywhere in a window reaches its top level as an update request.
  const auto cached = std::find_if(thumbnails_.begin(), thumbnails_.end(),
                                   [watched](const Thumbnail& entry) { return entry.Window == watched; });
  // A cached window is only watched: its events mark the picture dirty and pass on, since false
  // leaves them for the window to handle.
  if (cached != thumbnails_.end()) {
    const QEvent::Type type = event->type();
    if (type == QEvent::UpdateRequest || type == QEvent::Resize || type == QEvent::Show ||
        type == QEvent::LayoutRequest || type == QEvent::WindowActivate)
      cached->Dirty = true;
    // A window brought to the front shows as it is now.
    if (type == QEvent::WindowActivate) QTimer::singleShot(0, this, [this] { RefreshDisplay(); });
    return false;
  }
  if (watched == imgDesktop) {
    if (event->type() == QEvent::MouseButtonRelease) RefreshDisplay();
    return false;
  }
  auto* thumbnail = qobject_cast<QLabel*>(watched);
  // Labels that are not thumbnails keep their normal behaviour.
  if (!thumbnail || std::find(forms.begin(), forms.end(), thumbnail) == forms.end()) return false;
  if (event->type() == QEvent::MouseButtonPress) {
    // Kept in the thumbnail's own coordinates, the same as the release position, so DragThumbnail
    // can subtract the two.
    startPosition_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    // The thumbnail's popup becomes the map's too.
    popup_ = ThumbnailPopup(thumbnail);
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    DragThumbnail(thumbnail, startPosition_, mouse->position().toPoint(), mouse->button());
    return true;
  }
  if (event->type() == QEvent::MouseButtonDblClick) {
    ToggleFullScreenMode(thumbnail);
    return true;
  }
  return false;
}

bool TfrmWindowManager::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) RefreshDisplay();
  return QWidget::event(event);
}

void TfrmWindowManager::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  KeepFormOnDesktop(*this);
  // Put off until the event loop runs again, when the layout has had its chance to give imgDesktop
  // its size; the map is scaled to that size.
  QTimer::singleShot(0, this, [this] { RefreshDisplay(); });
}

void TfrmWindowManager::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The focus goes back to the window the manager belongs to; without a parent nothing is
  // activated.
  if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) owner->activateWindow();
}

void MakeWindowManager(WindowContext& context) {
  auto* manager = new TfrmWindowManager(context.Ui, context.MainWindow);
  // The main window is the parent and owns the manager, which would otherwise be embedded in it;
  // this flag makes it a window of its own.
  manager->setWindowFlag(Qt::Window, true);
  context.Windows.Provide<WindowManager>(manager);
}
