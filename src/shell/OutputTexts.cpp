/*
 * Builds the heading and title strings for a printout from fixed text and the caller's values,
 * keeping no state and reading no clock.
 */
#include "shell/OutputTexts.h"

#include "shell/ShellConstants.h"

QString PrintHeaderLine() {
  return QLatin1String(kApplicationTitle) + QStringLiteral(" - ") +
         QStringLiteral("Copyright \u00A9 the Teskaro developers");
}

QString PrintResultsTitle(const QString& eventName, const QString& trackName, const QDateTime& now) {
  return eventName + u'-' + trackName + QStringLiteral(" (Printed at:") +
         now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u')';
}
