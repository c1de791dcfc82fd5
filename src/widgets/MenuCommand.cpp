/*
 * Builds a menu item and, when a shortcut is given, registers the same item with the window too. A
 * std::exception thrown by the handler is logged here and does not reach Qt's event loop.
 */
#include "widgets/MenuCommand.h"
#include "model/DebugLog.h"

#include <exception>

QAction* AddMenuCommand(QWidget& window, QMenu& menu, const char* name, const char* caption, const char* shortcut,
                        std::function<void()> handler) {
  QAction* item = menu.addAction(QString::fromLatin1(caption));
  item->setObjectName(QString::fromLatin1(name));
  if (shortcut && *shortcut) {
    item->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Qt matches this shortcut context against the widgets that hold the action, so without this
    // the keys would not work from the window itself.
    window.addAction(item);
  }
  if (handler)
    QObject::connect(item, &QAction::triggered, &window, [handler = std::move(handler)] {
      try {
        handler();
      } catch (const std::exception&) {
        // A command's failure leaves the window as it was.
        LogCaughtFault(QStringLiteral("a menu command"));
      }
    });
  return item;
}
