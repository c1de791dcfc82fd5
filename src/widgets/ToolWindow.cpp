#include "widgets/ToolWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include "platform/IniFile.h"
#include "widgets/DockSite.h"
#include "widgets/FormLayout.h"

ToolWindow::ToolWindow(const QString& formName, QWidget* owner)
    : QWidget(owner, owner ? Qt::Tool : Qt::Window), formName_(formName) {
  setObjectName(formName);
  setProperty(kFormRootProperty, true);
  SetFloatOwner(*this, owner);
  grip_ = new DockGrip(*this);
  grip_->setObjectName(QString());  // not a control of the saved layout
  UpdateGrip();
}

void ToolWindow::LoadSettings(IniFile&) {}
void ToolWindow::SaveSettings(IniFile&) {}

void ToolWindow::LoadSettings(const QString& fileName) {
  try {
    IniFile ini(fileName);
    LoadSettings(ini);
  } catch (const std::exception&) {
    // A window keeps its current settings when the file cannot be read.
  }
}

void ToolWindow::SaveSettings(const QString& fileName) {
  try {
    IniFile ini(fileName);
    SaveSettings(ini);
    ini.UpdateFile();
  } catch (const std::exception&) {
  }
}

DockSite* ToolWindow::Site() const { return DockSiteHolding(*this); }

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
  setParent(FloatOwner(*this), Qt::Tool);
  setGeometry(place);
  show();
}

QRect ToolWindow::WindowPosition() const {
  const QRect place = RememberedWindowPosition(*this);
  return place.isValid() ? place : QRect(QPoint(0, 0), isWindow() ? size() : QSize(400, 300));
}

void ToolWindow::SetWindowPosition(const QRect& place) { setProperty(kWindowPositionProperty, place); }

void ToolWindow::SetUndockedSize(const QSize& size) {
  QRect place = WindowPosition();
  place.setSize(size);
  SetWindowPosition(place);
}

void ToolWindow::SaveDockKeys(IniFile& ini) const {
  const QString section = objectName();
  ini.WriteBool(section, QStringLiteral("Docked"), Docked());
  if (Docked()) {
    const DockSite* site = Site();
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
    const QString siteName =
        name == u"pgMain" || name == u"pgPageControl" || name == u"pnlRightSide" || name == u"frmMain" ||
                name == u"pnlTop"
            ? name
            : QStringLiteral("pgMaster");
    DockInto(siteName);
    if (Docked()) show();
  } else {
    if (Docked()) UnDock();
    setVisible(ini.ReadBool(section, QStringLiteral("Visible"), defaultVisible));
  }
  if (!isWindow()) return;
  // Kept on the desktop: the corner clamped so that the window lies inside it.
  QRect desktop;
  for (const QScreen* screen : QGuiApplication::screens()) desktop = desktop.united(screen->availableGeometry());
  if (desktop.isEmpty()) return;
  QPoint at = pos();
  at.setX(std::max(desktop.left(), std::min(at.x(), desktop.left() + desktop.width() - width())));
  at.setY(std::max(desktop.top(), std::min(at.y(), desktop.top() + desktop.height() - height())));
  if (at != pos()) move(at);
}

void ToolWindow::SetDockable(bool dockable) {
  dockable_ = dockable;
  UpdateGrip();
}

void ToolWindow::UpdateGrip() {
  if (!grip_) return;
  const bool floating = isWindow() && dockable_;
  const int top = floating ? grip_->sizeHint().height() : 0;
  const QMargins margins = contentsMargins();
  if (margins.top() != std::max(top, margins.left())) setContentsMargins(margins.left(), std::max(top, margins.left()),
                                                                       margins.right(), margins.bottom());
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
  if (event->type() == QEvent::ParentChange) UpdateGrip();
}

void ToolWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateGrip();
  // A floating window refreshes as it shows; a docked one when its tab shows.
  if (isWindow() && !event->spontaneous()) FormShow();
}
