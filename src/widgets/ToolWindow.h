#pragma once

// A view window of the program: it docks into a DockSite (a tab of the main window or the dock
// host, or a panel), or floats as a tool window of its own at the rectangle it last had while
// floating. A floating window carries a grip strip on its top edge that starts a dock drag. It keeps
// its own section of the settings file.

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class DockGrip;
class DockSite;
class IniFile;
class PrintJob;

class ToolWindow : public QWidget {
  Q_OBJECT

 public:
  // owner: the window it floats over (Qt::Tool windows stay in front of it); may be null.
  explicit ToolWindow(const QString& formName, QWidget* owner = nullptr);

  QString FormName() const { return formName_; }
  virtual void LoadSettings(IniFile& ini);
  virtual void SaveSettings(IniFile& ini);
  // The same with a settings file opened (and saved) for the call; failures are ignored.
  void LoadSettings(const QString& fileName);
  void SaveSettings(const QString& fileName);
  // Leaves its dock and floats at its remembered rectangle; nothing when floating already.
  virtual void UnDock();
  // Its refresh: runs when it is shown floating and whenever its tab becomes the shown one.
  virtual void FormShow() {}
  // Rebuilds the "Classes" items of its popup menu after the class list changed.
  virtual void RebuildClassMenu() {}
  // What its Save CSV writes, into this file (errors raised); false: the window has no such command.
  virtual bool SaveCsvTo(const QString& /*fileName*/) { return false; }
  // What its Print puts on the pages of an open job; false: the window does not print.
  virtual bool PrintTo(PrintJob& /*job*/) { return false; }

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
  void SetUndockedSize(const QSize& size);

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

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateGrip();

  QString formName_;
  DockGrip* grip_ = nullptr;
  bool dockable_ = true;
};
