#pragma once

// A view window of the program: it docks into a DockSite (a tab of the main window or the dock
// host, or a panel), or floats as a tool window of its own at the rectangle it last had while
// floating. A floating window carries a grip strip on its top edge that starts a dock drag. It keeps
// its own section of the settings file.

#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class DockGrip;
class DockSite;
class IniFile;
class PrintJob;
class StringGrid;
struct Session;

class ToolWindow : public QWidget {
  Q_OBJECT

 public:
  // owner: the window it floats over (Qt::Tool windows stay in front of it); may be null.
  explicit ToolWindow(const QString& formName, QWidget* owner = nullptr);

  QString FormName() const { return formName_; }
  // The session it shows: its context's (set by the registry when it makes the window), else the
  // session that was current when it was made.
  Session& WindowSession() const { return *session_; }
  void SetWindowSession(Session& session) { session_ = &session; }
  virtual void LoadSettings(IniFile& ini);
  virtual void SaveSettings(IniFile& ini);
  // The same with a settings file opened (and saved) for the call; failures are ignored.
  void LoadSettings(const QString& fileName);
  void SaveSettings(const QString& fileName);
  // Leaves its dock and floats at its remembered rectangle; nothing when floating already.
  virtual void UnDock();
  // Its refresh: runs when it is shown floating and whenever its tab becomes the shown one.
  Q_INVOKABLE virtual void FormShow() {}
  // Completes at once a refresh it spreads over turns of the event loop, so that what is written
  // or pictured next is the whole of it.
  virtual void FinishRefresh() {}
  // Rebuilds the "Classes" items of its popup menu after the class list changed.
  virtual void RebuildClassMenu() {}
  // What its Save CSV writes, into this file (errors raised); false: the window has no such command.
  virtual bool SaveCsvTo(const QString& /*fileName*/) { return false; }
  // What its Print puts on the pages of an open job; false: the window does not print.
  virtual bool PrintTo(PrintJob& /*job*/) { return false; }
  // Brings a part of itself to the front for a view name "<form>/<part>" (a settings page); false:
  // it has no such part.
  virtual bool ShowPart(const QString& /*part*/) { return false; }

  bool Docked() const { return !isWindow() && parentWidget() != nullptr; }
  bool Shown() const { return isVisible(); }
  // The site holding it; null when floating (or placed by hand in another widget).
  DockSite* Site() const;
  // Docks into the site of that name; false when there is none or it refuses.
  bool DockInto(const QString& siteName);

  // The last floating rectangle.
  QRect WindowPosition() const;
  void SetWindowPosition(const QRect& place);
  QSize UndockedSize() const { return WindowPosition().size(); }

  // The docking keys of its section: Docked, DockSite and DockParentClass, or the floating bounds.
  void SaveDockKeys(IniFile& ini) const;
  // Docks as the keys say ("pgMain", "pgPageControl", "pnlRightSide", "frmMain", "pnlTop"; any
  // other name: "pgMaster") or floats;
  // a floating window takes Visible (default defaultVisible) and is kept on the desktop.
  void LoadDockKeys(const IniFile& ini, bool defaultVisible);

  DockGrip* Grip() const { return grip_; }
  // A window that never docks (a message or host window) carries no grip.
  void SetDockable(bool dockable);
  bool Dockable() const { return dockable_; }

  // ---- What every view window shares ----

  // "detach" anywhere in the first argument (case-sensitive) makes every tool window made later a
  // top-level window of its own, with its own taskbar entry, moving apart from the main window.
  static bool DetachRequested(const QStringList& arguments);
  static void SetDetached(bool detached);
  static bool Detached();

  // The settings file a load or save without an open ini uses: fileName when given, else the file
  // the installed chooser names (the shell's program settings file), else none.
  static void SetSettingsFileChooser(std::function<QString()> chooser);
  static QString SettingsFileFor(const QString& fileName);

  // The common keys of its section in their load order: Left/Top (default 0) and Width/Height
  // (default: its size), kept on the desktop; Font and FontSize onto fontTarget; the check marks of
  // menu; then ownKeys (the window's own keys); then the docking (Docked, DockSite, Visible); then
  // afterDock (columns, which may change the width); then the desktop clamp once more.
  void LoadCommonKeys(IniFile& ini, QWidget* fontTarget, QObject* menu, const std::function<void()>& ownKeys = {},
                      const std::function<void()>& afterDock = {});
  // Docked (with DockSite) or Left/Top; Width/Height (also when docked with sizeWhenDocked); Font,
  // FontSize, the menu checks and Visible.
  void SaveCommonKeys(IniFile& ini, QWidget* fontTarget, QObject* menu, bool sizeWhenDocked);
  // A window's corner kept inside the desktop: left = max(left, desktop left), then at most the
  // desktop's right edge less the width; the top likewise.
  static QPoint ClampToDesktop(QPoint at, QSize size, const QRect& desktop);
  void KeepOnDesktop();
  // A floating window without a place of its own cascades on its owner's screen; one whose title
  // bar lies on no screen comes back onto it (runs as it shows).
  void PlaceOnScreen();

  // The docked-visibility check run before a refresh: false when the window sits in a tab that is
  // not the shown one, or in a page control that is hidden.
  bool ShowingInItsDock() const;

  // Hiding it saves its section (not while it is being destroyed) when the window asks for it.
  void SetSaveOnHide(bool on) { saveOnHide_ = on; }
  // From the program's close on, a hide saves nothing (see CloseWindow).
  static void SetProgramClosing(bool closing);
  virtual void CloseWindow();

  // The title printed over a view's grid: caption, " ", event, "-", track, " (Printed at:", the
  // time as yyyy-mm-dd hh:nn:ss, ")".
  static QString PrintTitle(const QString& caption, const QString& event, const QString& track, const QDateTime& at);
  // The header line printed at the top and at the bottom of a view's print.
  static QString PrintHeader();
  // A view's print: the header at the margins' corner, the grid under title below it, the header
  // again at the page's foot.
  static void PrintGridWithHeader(PrintJob& job, StringGrid& grid, const QString& title);

  // A class's item names in the "Classes" and "LSP Thresholds" submenus.
  static QString ClassItemName(const QString& className);
  static QString LSPItemName(const QString& className);
  // A popup on a work area this high is laid out in three columns.
  static bool PopupInColumns(int workAreaHeight) { return workAreaHeight <= 1023; }

  // What happens when another tool window's grip is dropped onto this floating one (the shell makes
  // both tabs of the dock host); none installed: nothing.
  using DropOntoFloatingHook = std::function<void(ToolWindow& target, QWidget& dropped)>;
  static void SetDropOntoFloatingHook(DropOntoFloatingHook hook);

 protected:
  // A key one of its own items answers is its own while it has the focus: the main window's item
  // of the same key (Ctrl+P, F5) does not make the key ambiguous and dead.
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateGrip();

  QString formName_;
  Session* session_;
  DockGrip* grip_ = nullptr;
  bool dockable_ = true;
  bool saveOnHide_ = false;
};
