/*
 * Answers the Help commands by finding the window concerned in the registry and falling back to a
 * message, an empty notice or nothing when it is not there. The version check returns its texts
 * instead of showing them, so the caller decides where they appear. Help pages are opened from a
 * site address read from the settings file at each call, so a changed setting works without a
 * restart.
 */
#include "shell/HelpAndUpdates.h"

#include <QLocale>

#include "model/DebugLog.h"
#include "platform/IniFile.h"
#include "setup/TPranelUpdater.h"
#include "shell/ShellConstants.h"
#include "views/TfrmDockHost.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"

HelpAndUpdates::UpdateNotice HelpAndUpdates::CheckForUpdate() {
  TPranelUpdater* updater = windows_.Find<TPranelUpdater>();
  if (!updater) return {};
  // The check address is changed in place, and the test for "32.txt" keeps a second call from
  // adding it again. The dot must come after the last slash to count as an extension:
  // "a.b/panel.txt" becomes "a.b/panel32.txt", and "a.b/panel" becomes the same.
  if (!updater->checkurl.isEmpty() && !updater->checkurl.contains(QStringLiteral("32.txt"))) {
    const qsizetype dot = updater->checkurl.lastIndexOf(QLatin1Char('.'));
    if (dot > updater->checkurl.lastIndexOf(QLatin1Char('/'))) updater->checkurl.truncate(dot);
    updater->checkurl += QStringLiteral("32.txt");
  }
  if (!updater->NeedUpdate()) return {};
  const QString text = QStringLiteral("New Version Available. Updated ") +
                       QLocale().toString(updater->updatedate, QLocale::ShortFormat) + QStringLiteral(" V") +
                       updater->updateversion + QStringLiteral(" vs Current Version V") + updater->currentversion;
  return {text + QLatin1Char('.'), QStringLiteral(" ***") + text + QStringLiteral("***")};
}

void HelpAndUpdates::DisplayAbout(const QString& programVersion) {
  if (QWidget* alert = windows_.Find<TfrmAlert>()) alert->hide();
  if (TPranelUpdater* updater = windows_.Find<TPranelUpdater>()) {
    updater->show();
    updater->raise();
    updater->activateWindow();
    return;
  }
  QList<QPair<int, bool>> filters;
  ui_.ShowMessage(AboutFallbackText(QLatin1String(kApplicationTitle), programVersion, filters));
}

void HelpAndUpdates::ShowWindowManager() {
  QWidget* manager = windows_.Find<WindowManager>();
  if (!manager) return;
  // Changing a window flag hides a visible window in Qt, so it is done only when the flag is
  // missing, and before show().
  if (!(manager->windowFlags() & Qt::WindowStaysOnTopHint)) manager->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  manager->show();
  manager->raise();
}

void HelpAndUpdates::LaunchHelpPage(const QString& settingsFile, const QString& path) {
  QString site;
  try {
    const IniFile ini(settingsFile);
    site = ini.ReadString(QStringLiteral("Help"), QStringLiteral("Site"), QString()).trimmed();
  } catch (const std::exception&) {
    // Told below as a site that is not set.
    LogCaughtFault(QStringLiteral("reading the help site"));
  }
  // A missing entry, a blank one and a file that could not be read all end here.
  if (site.isEmpty()) {
    ui_.ShowMessage(QStringLiteral("No help site is set ([Help] Site of the settings file)."));
    return;
  }
  while (site.endsWith(QLatin1Char('/'))) site.chop(1);
  // Trailing slashes were cut from the site and none is added, so path must bring its own leading
  // slash.
  if (!ui_.OpenUrl(site + path)) ui_.ShowMessage(QStringLiteral("Could not open ") + site + path);
}
