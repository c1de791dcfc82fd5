#pragma once

// The "Classes" and "LSP Thresholds" submenus of a view's popup: one checkable item per class of the
// class table (checks kept in "ClassMenus.ini" under the window's section, else "frmMain"), "All",
// and one threshold item per class whose value lives in the file's "LSP Threshold" section.

#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <functional>

#include "model/Session.h"

class ClassMenus : public QObject {
  Q_OBJECT
 public:
  // classes: the "Classes" submenu (its "All" item is made here); lsp: the "LSP Thresholds" one or null;
  // session: the one whose classes it lists (its window's).
  ClassMenus(QMenu& classes, QMenu* lsp, const QString& windowName, Session& session);

  // Run when the popup opens and when the class list changed.
  void Rebuild();
  // Caption -> checked of every class item shown.
  QHash<QString, bool> Checks() const;
  QAction* AllItem() const { return all_; }

  // A class item or "All" was clicked (the checks are already set).
  std::function<void()> OnToggled;
  // The threshold prompt: title, prompt, value in and out; false when cancelled.
  std::function<bool(const QString& title, const QString& prompt, QString& value)> Ask;

  // The LSP item's command: asks for the class's threshold and keeps it in the file.
  void SetLSPThreshold(QAction& item);

 private:
  QMenu& classes_;
  QPointer<QMenu> lsp_;
  QString windowName_;
  Session& session_;
  QAction* all_ = nullptr;
};
