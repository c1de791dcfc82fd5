/*
 * Keeps a view's class submenu, and its threshold submenu if it has one, in step with the
 * session's class table. Rebuild adds items for new classes but merely hides class items whose
 * class has gone, so a check mark survives until the class returns. The file is consulted for a
 * check or threshold when its item is made; after that the menu and the session hold the current
 * values. Checks reads the marks back, and SetLSPThreshold changes and saves one threshold. The
 * OnToggled and Ask callbacks may stay unset.
 */
#include "widgets/ClassMenus.h"

#include "model/DataFiles.h"
#include "model/Session.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "widgets/ToolWindow.h"
#include "model/DebugLog.h"

namespace {

std::shared_ptr<IniFile> ClassMenusFile() { return CachedIniFile(DataFilePath(QStringLiteral("ClassMenus.ini"))); }
const QString kLspSection = QStringLiteral("LSP Threshold");

}  // namespace

// As a child of the classes menu this object is deleted with it, so the classes_ reference stays
// valid. The threshold menu may go earlier, and its QPointer then reads null.
ClassMenus::ClassMenus(QMenu& classes, QMenu* lsp, const QString& windowName, Session& session)
    : QObject(&classes), classes_(classes), lsp_(lsp), windowName_(windowName), session_(session) {
  all_ = classes_.addAction(QStringLiteral("All"));
  all_->setObjectName(QStringLiteral("mnuAllClasses"));
  connect(all_, &QAction::triggered, this, [this] {
    // setChecked raises toggled but not triggered, so the class items' own handlers stay quiet and
    // OnToggled runs once for the whole click.
    for (QAction* item : classes_.actions())
      if (item != all_ && item->isCheckable()) item->setChecked(true);
    all_->setChecked(false);
    if (OnToggled) OnToggled();
  });
}

void ClassMenus::Rebuild() {
  // With fewer than two classes there is nothing to filter; the items and their marks are left
  // untouched for a later rebuild.
  if (session_.ClassLeaders.Length() < 2) {
    classes_.menuAction()->setVisible(false);
    return;
  }
  std::shared_ptr<IniFile> ini = ClassMenusFile();
  classes_.menuAction()->setVisible(true);
  for (QAction* item : classes_.actions())
    if (item != all_ && !item->isSeparator()) item->setVisible(GetClassIndex(session_, item->text(), false) >= 0);
  const QString section = ini->SectionExists(windowName_) ? windowName_ : QStringLiteral("frmMain");
  for (int32_t k = 0; k < session_.ClassLeaders.Length(); ++k) {
    const QString name = session_.ClassLeaders[k].ClassName;
    if (name.isEmpty()) continue;
    QAction* found = nullptr;
    for (QAction* item : classes_.actions())
      if (item != all_ && item->text() == name) found = item;
    // A known item keeps its present mark. Reading the file again here would undo clicks made
    // since.
    if (found) {
      found->setVisible(true);
    } else {
      QAction* item = classes_.addAction(name);
      item->setObjectName(ToolWindow::ClassItemName(name));
      item->setCheckable(true);
      // The object name is the key in the file, so it has to be set before this read. A class
      // without an entry starts checked.
      item->setChecked(ini->ReadBool(section, item->objectName(), true));
      connect(item, &QAction::triggered, this, [this] {
        if (OnToggled) OnToggled();
      });
    }
    if (!lsp_) continue;
    const QString lspName = ToolWindow::LSPItemName(name);
    bool hasLsp = false;
    // Matched by object name, and not hidden when the class goes; SetLSPThreshold copes with a
    // class that is no longer there.
    for (QAction* item : lsp_->actions()) hasLsp = hasLsp || item->objectName() == lspName;
    if (hasLsp) continue;
    QAction* item = lsp_->addAction(name);
    item->setObjectName(lspName);
    // The class's current threshold is the default, so a file without an entry changes nothing.
    session_.ClassLeaders[k].LSPThreshold = ini->ReadInteger(kLspSection, name, session_.ClassLeaders[k].LSPThreshold);
    connect(item, &QAction::triggered, this, [this, item] { SetLSPThreshold(*item); });
  }
}

QHash<QString, bool> ClassMenus::Checks() const {
  QHash<QString, bool> checks;
  // Hidden items are left out, so a class that has gone is absent from the result rather than
  // reported as unchecked.
  for (const QAction* item : classes_.actions())
    if (item != all_ && item->isCheckable() && item->isVisible()) checks.insert(item->text(), item->isChecked());
  return checks;
}

void ClassMenus::SetLSPThreshold(QAction& item) {
  if (session_.ClassLeaders.Length() < 2) return;
  const QString name = item.text();
  const int32_t index = GetClassIndex(session_, name, true);
  // The class may have left the table since its item was made.
  if (!session_.ClassLeaders.InRange(index)) return;
  QString value = QString::number(session_.ClassLeaders[index].LSPThreshold);
  if (Ask && Ask(QStringLiteral("LSP Threshold for ") + name,
                 QStringLiteral(
                     "Enter LSP Threshold. Values less than threshold will be highlighted in red as likely to pit."),
                 value)) {
    bool ok = false;
    // Text that is not a whole number keeps the old threshold: " 12 " sets 12, "12a" changes
    // nothing.
    const int threshold = value.trimmed().toInt(&ok);
    if (ok) session_.ClassLeaders[index].LSPThreshold = threshold;
  }
  // Also reached after a cancelled prompt or when Ask is unset, and then writes the unchanged
  // threshold.
  std::shared_ptr<IniFile> ini = ClassMenusFile();
  try {
    ini->WriteInteger(kLspSection, name, session_.ClassLeaders[index].LSPThreshold);
    SaveCachedIniFile(*ini);
  } catch (const std::exception&) {
    // The threshold stays in force for this run.
    LogCaughtFault(QStringLiteral("saving a class's lapped-car threshold"));
  }
}
