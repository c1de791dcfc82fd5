/*
 * Brings a tool window into view by climbing its chain of parents and opening what encloses it.
 * The toggle decides at each ancestor whether to go on, flip the window or undock it; the docked
 * walk climbs to the top and hides nothing. No state is kept, so Qt's parent links and visibility
 * flags are read afresh on every call.
 */
#include "shell/PopupForms.h"

#include <QFrame>
#include <QStackedWidget>
#include <QTabWidget>

#include "shell/MainHooks.h"
#include "widgets/WindowFront.h"
#include "widgets/WindowRegistry.h"

namespace {

// The page control whose tab page this widget is, null when it is none.
QTabWidget* PageControlOf(QWidget* page) {
  // A QTabWidget keeps its pages in an inner QStackedWidget, so the page control is the page's
  // grandparent.
  QWidget* stack = page->parentWidget();
  if (!qobject_cast<QStackedWidget*>(stack)) return nullptr;
  auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
  return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

void ActivatePage(QTabWidget& tabs, QWidget& page) {
  const int index = tabs.indexOf(&page);
  tabs.setTabVisible(index, true);
  tabs.setCurrentIndex(index);
}

void ShowHost(QWidget& form) {
  // Only a minimised host is restored, so a maximised one keeps its size.
  if (form.isMinimized()) form.showNormal();
  form.show();
  form.raise();
}

// A container that holds a docked window as its content (a panel, a splitter, a frame).
bool IsPanel(const QWidget& widget) {
  return qobject_cast<const QFrame*>(&widget) || QLatin1String(widget.metaObject()->className()) == u"QWidget";
}

}  // namespace

void TogglePopupForm(QWidget* window, QWidget& mainWindow, const QFont& hostFont) {
  if (!window) return;
  // Qt counts a minimised window as visible, so without this case the flip below would hide it.
  if (window->isVisible() && window->isMinimized()) {
    window->showNormal();
    BringWindowForward(*window);
    return;
  }
  if (window->isWindow()) {
    window->setVisible(!window->isVisible());
  } else {
    // Up from the parent
    bool show = false;
    for (QWidget* at = window->parentWidget(); at;) {
      if (QTabWidget* tabs = PageControlOf(at)) {
        ActivatePage(*tabs, *at);
        at = tabs->parentWidget();
      } else if (qobject_cast<QTabWidget*>(at) || at->property(kFormFrameProperty).toBool()) {
        // A frame that belongs to the window itself (its right-edge splitter) leads to the window.
        at = at->parentWidget();
      } else if (at->isWindow()) {
        if (at != &mainWindow) at->setFont(hostFont);
        ShowHost(*at);
        show = true;
        at = at->parentWidget();
      } else if (IsPanel(*at)) {
        // isHidden() reads the window's own flag; isVisible() would also be false when just the
        // panel is hidden.
        window->setVisible(window->isHidden());
        break;
      } else {
        if (auto* tool = qobject_cast<ToolWindow*>(window))
          tool->UnDock();
        else
          window->setParent(nullptr, Qt::Tool);
        break;
      }
    }
    // Reaching a host window means show, never flip.
    if (show) window->setVisible(true);
  }
  if (window->isVisible()) {
    BringWindowForward(*window->window());
    window->setFocus();
  } else {
    mainWindow.activateWindow();
  }
}

void ShowDockedWindow(QWidget& window) {
  for (QWidget* at = window.parentWidget(); at; at = at->parentWidget()) {
    if (QTabWidget* tabs = PageControlOf(at))
      ActivatePage(*tabs, *at);
    else if (at->isWindow())
      ShowHost(*at);
  }
  window.show();
}

QString WindowsMenuCaption(const QString& objectName) {
  return objectName.startsWith(QLatin1String("frm")) ? objectName.mid(3) : objectName;
}
