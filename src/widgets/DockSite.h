#pragma once

// Docking of tool windows: a named site (a tab widget or a panel) that tool windows are dropped
// on, taken in as a tab or as the panel's content, and floated off again as tool windows of their
// own at their remembered place. A floating window starts a dock drag from a grip strip on its top
// edge (the title bar belongs to the window manager); a tab dragged off its bar floats at the
// cursor. Whether a site takes a window is its accept rule, and no site takes any while docking is
// locked.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QTabWidget;

// The drag's private type: the payload is the tool window's object name.
inline constexpr char kToolWindowMimeType[] = "application/x-teskaro-tool-window";
// Marks what a site holds: a tab page (the window it holds) or a window docked on a panel (true).
inline constexpr char kDockedWindowProperty[] = "dockedWindow";
// A window's last floating rectangle (QRect), kept as a property on the window.
inline constexpr char kWindowPositionProperty[] = "windowPosition";
// The widget a window floats over when it leaves a site (a QObject* property; none: no parent).
inline constexpr char kFloatOwnerProperty[] = "floatOwner";

// "Docking Locked": no site accepts a window while set.
bool DockingLocked();
void SetDockingLocked(bool locked);

// The mime data of a drag of this window.
QMimeData* ToolWindowMimeData(const QWidget& window);
// Remembers where a floating window stands (what Undock floats it back to).
void RememberWindowPosition(QWidget& window);
QRect RememberedWindowPosition(const QWidget& window);

// Where a window floats (the widget it floats over) when it leaves a site.
void SetFloatOwner(QWidget& window, QWidget* owner);
QWidget* FloatOwner(const QWidget& window);

class DockSite;
// The site of that name (its container's object name), the last made first; null when none.
DockSite* FindDockSite(const QString& name);
// The site that holds the window; null when floating.
DockSite* DockSiteHolding(const QWidget& window);

class DockSite : public QObject {
  Q_OBJECT
 public:
  // Over a tab widget: each docked window gets a tab of its own.
  explicit DockSite(QTabWidget& tabs);
  // Over a panel: docked windows fill the panel (its layout is made when missing).
  explicit DockSite(QWidget& panel);
  ~DockSite() override;

  // The container's object name, or the name given (a site standing for its window: "frmMain").
  QString Name() const;
  void SetName(const QString& name) { name_ = name; }
  QWidget& Container() const { return *container_; }
  QTabWidget* Tabs() const { return tabs_; }

  // Decides whether a window may dock here (besides the lock); all are taken when unset.
  void SetAcceptRule(std::function<bool(const QWidget& window)> rule) { acceptRule_ = std::move(rule); }
  // Decides whether a docked window may leave (besides being held); all may when unset.
  void SetUndockRule(std::function<bool(const QWidget& window)> rule) { undockRule_ = std::move(rule); }
  // Runs while an accepted window is dragged over the site (a site may make room for it).
  void SetDragOverHook(std::function<void(QWidget& window)> hook) { dragOverHook_ = std::move(hook); }
  // Finds a floating window by the name a drag carries; the top-level widgets by default.
  void SetWindowFinder(std::function<QWidget*(const QString& name)> finder) { finder_ = std::move(finder); }

  // Whether the site takes this window at all (its accept rule).
  bool Accepts(const QWidget& window) const;
  // The dock-over test for a window the user drags over the site: refused while docking is locked.
  bool DockOver(const QWidget& window) const;
  // Takes the window in (a new tab holding it, or the panel's content). Refused (false) by the
  // accept rule; the lock stops the user's drags only, so settings and templates still dock.
  bool DockDrop(QWidget& window);
  // Floats a docked window as a tool window at its remembered rectangle, or with its top-left
  // corner at `at` (global) when given. Refused (false) by the undock rule.
  bool Undock(QWidget& window, std::optional<QPoint> at = std::nullopt);
  bool Holds(const QWidget& window) const;
  QList<QWidget*> DockedWindows() const;
  int PageCount() const;

  // Drag and drop handlers (the site's container forwards its events here; tests call them).
  void HandleDragEnter(QDragEnterEvent& event);
  void HandleDragMove(QDragMoveEvent& event);
  void HandleDrop(QDropEvent& event);

 signals:
  void Docked(QWidget* window);
  void Undocked(QWidget* window);
  // A docked window's tab became the shown one (its refresh runs then).
  void TabShown(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* WindowOfDrag(const QMimeData* data) const;
  QWidget* PageOf(const QWidget& window) const;
  // Takes the window off this site without floating it (it moves to another site).
  void Release(QWidget& window);
  void Init();

  QPointer<QWidget> container_;
  QString name_;
  QTabWidget* tabs_ = nullptr;
  // The tab bar as it was when watched: compared by address only, as it may be half destroyed when
  // its last events arrive.
  QObject* tabBar_ = nullptr;
  std::function<bool(const QWidget&)> acceptRule_;
  std::function<bool(const QWidget&)> undockRule_;
  std::function<void(QWidget&)> dragOverHook_;
  std::function<QWidget*(const QString&)> finder_;
  int pressedTab_ = -1;
  QPoint pressPos_;
};

// The strip along a floating tool window's top edge that starts a dock drag.
class DockGrip : public QWidget {
  Q_OBJECT
 public:
  explicit DockGrip(QWidget& window);
  QSize sizeHint() const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget& window_;
  QPoint pressPos_;
  bool pressed_ = false;
};
