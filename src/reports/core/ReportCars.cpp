/*
 * Builds the list in one pass over the cars: a car gets in as a listed team car, by its class or
 * as a selected one, and a repeated number keeps its first place.
 */
#include "reports/core/ReportCars.h"

#include "model/Session.h"
#include "model/GridSettings.h"

QStringList ReportCars(const Session& session, const ArrayOfCompetitors& cars, const ReportCarChoice& choice) {
  QStringList list;
  const bool teamClass = !session.TeamCarInfo.ClassName.isEmpty() && session.TeamCarInfo.ClassNr >= 0;
  for (int32_t i = 0; i < cars.Length(); ++i) {
    const TCompetitorInfo& car = cars[i];
    if (car.RegNr.isEmpty()) continue;
    const bool team = CurrentSettings().MainOptions.Listed(car.RegNr);
    // Stays false with showAll off, or with classChecked unset, since calling an empty
    // std::function would throw.
    bool shown = false;
    // Without a team car there is no class to keep the others out of: every car stays.
    if (choice.showAll && choice.excludeOtherClasses)
      shown = !teamClass || car.ClassNr == session.TeamCarInfo.ClassNr;
    else if (choice.showAll)
      shown = choice.classChecked && choice.classChecked(car.ClassName);
    if ((team || shown || (choice.withSelected && car.Selected)) && !list.contains(car.RegNr)) list << car.RegNr;
  }
  return list;
}
