#pragma once

// The texts the results print carries.

#include <QDateTime>
#include <QString>

// The header and footer line: the application title, " - " and the copyright line.
QString PrintHeaderLine();
// "<event>-<track> (Printed at:yyyy-mm-dd hh:nn:ss)".
QString PrintResultsTitle(const QString& eventName, const QString& trackName, const QDateTime& now);
