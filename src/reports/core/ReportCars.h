#pragma once

// Which cars the drive-time and driver-performance reports list: the team cars, the selected cars
// when asked, and with "Show All Cars" the team car's class ("Exclude Other Classes") or the classes
// ticked in the class menu. Window-free.

#include <QString>
#include <QStringList>
#include <functional>

#include "model/CompetitorRecords.h"

struct Session;

struct ReportCarChoice {
  bool showAll = false;
  bool excludeOtherClasses = false;
  bool withSelected = false;
  // The class menu's tick of a class (false for a class it has no item for).
  std::function<bool(const QString& className)> classChecked;
};

// The car numbers in array order, each once. "Exclude Other Classes" keeps the team car's class
// while a team car with a class is set, and every car while none is.
QStringList ReportCars(const Session& session, const ArrayOfCompetitors& cars, const ReportCarChoice& choice);
