#pragma once

// The rows of a report as CSV, for the headless tool: "timecard[/CARS]" (the card's table as Save
// CSV writes it), "laptimes" (the lap times grid), "stints[/CARS]", "drivetimes" and
// "driverperformance" (every car). Options are read from a settings file's
// window sections when one is given.

#include <QByteArray>
#include <QString>

#include "store/ReportWorkTable.h"  // WorkTableCsv

struct Session;

class SqliteTable;

// Empty error when the report was made.
QByteArray ReportCsv(Session& session, const QString& report, const QString& settingsFile, QString& error);
