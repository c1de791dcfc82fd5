// The main window's side of the updater, the About box, the help pages and the window manager.

#include <QAction>
#include <QListWidget>

#include "platform/IniFile.h"
#include "shell/ShellConstants.h"
#include "utils/CommandLine.h"
#include "setup/TPranelUpdater.h"
#include "shell/TfrmMain.h"
#include "views/TfrmDockHost.h"

// Serves the updater, the About box, the window manager and the help pages from the main window.
// The windows are reached through the shared Windows registry and may be absent: the update check
// and the window manager then do nothing, while About falls back to a message box. Help pages
// depend on the settings file instead.
void TfrmMain::CheckForUpdate() {
  TPranelUpdater* updater = Windows.Updater;
  if (!updater) return;
  if (!updater->checkurl.isEmpty() && !updater->checkurl.contains(QStringLiteral("32.txt"))) {
    const qsizetype dot = updater->checkurl.lastIndexOf(QLatin1Char('.'));
    // Cuts an extension only if the dot is in the last path part: "a.b/check.txt" becomes
    // "a.b/check32.txt", and "a.b/check" keeps its dot.
    if (dot > updater->checkurl.lastIndexOf(QLatin1Char('/'))) updater->checkurl.truncate(dot);
    updater->checkurl += QStringLiteral("32.txt");
  }
  if (!updater->NeedUpdate()) return;
  const QString text = QStringLiteral("New Version Available. Updated ") +
                       QLocale().toString(updater->updatedate, QLocale::ShortFormat) + QStringLiteral(" V") +
                       updater->updateversion + QStringLiteral(" vs Current Version V") + updater->currentversion;
  lstAnnouncements->addItem(text + QLatin1Char('.'));
  setWindowTitle(windowTitle() + QStringLiteral(" ***") + text + QStringLiteral("***"));
}

void TfrmMain::DisplayAbout() {
  if (QWidget* alert = Windows.Find<TfrmAlert>()) alert->hide();
  if (Windows.Updater) {
    Windows.Updater->show();
    Windows.Updater->raise();
    Windows.Updater->activateWindow();
    return;
  }
  QList<QPair<int, bool>> filters;
  ui_.ShowMessage(AboutFallbackText(QLatin1String(kApplicationTitle), ProgramVersion, filters));
}

void TfrmMain::mnuWindowManagerClick() {
  QWidget* manager = Windows.WindowManager;
  if (!manager) return;
  // Changing a window flag hides a Qt widget, so this comes before show() and is skipped once the
  // flag is set.
  if (!(manager->windowFlags() & Qt::WindowStaysOnTopHint)) manager->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  manager->show();
  manager->raise();
}

void TfrmMain::LaunchHelpPage(const QString& path) {
  QString site;
  try {
    const IniFile ini(SettingsFile);
    site = ini.ReadString(QStringLiteral("Help"), QStringLiteral("Site"), QString()).trimmed();
  } catch (const std::exception&) {}
  if (site.isEmpty()) {
    ui_.ShowMessage(QStringLiteral("No help site is set ([Help] Site of the settings file)."));
    return;
  }
  while (site.endsWith(QLatin1Char('/'))) site.chop(1);
  // The parts are joined without a separator, so the path has to bring its own leading slash.
  if (!ui_.OpenUrl(site + path)) ui_.ShowMessage(QStringLiteral("Could not open ") + site + path);
}
