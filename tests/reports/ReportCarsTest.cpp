/*
 * Runs ReportCars over one small field of four cars and compares the exact list of numbers it
 * returns, order included. Each table row sets a team car and the choice flags, and the loop loads
 * them into the global settings and session before the call, so the rows share that state.
 */
#include <gtest/gtest.h>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "reports/core/ReportCars.h"

namespace {

// Four cars in two classes: 7 and 12 run GTD, 3 and 44 run P2; 44 is selected.
ArrayOfCompetitors Field() {
  ArrayOfCompetitors cars;
  const struct {
    const char* number;
    int32_t classNr;
    const char* className;
    bool selected;
  } rows[] = {{"7", 1, "GTD", false}, {"3", 0, "P2", false}, {"12", 1, "GTD", false}, {"44", 0, "P2", true}};
  for (const auto& r : rows) {
    TCompetitorInfo car;
    car.RegNr = QString::fromLatin1(r.number);
    car.ClassNr = r.classNr;
    car.ClassName = QString::fromLatin1(r.className);
    car.Selected = r.selected;
    cars.Append(car);
  }
  return cars;
}

}  // namespace

TEST(ReportCars, ExcludeOtherClassesWithoutATeamCarListsEveryCar) {
  struct Case {
    const char* what;
    const char* teamCars;  // the first is the team car; "" none
    bool showAll, exclude, withSelected;
    QStringList want;
  };
  // Expected numbers stand in field order, not sorted: 7 comes before 3. With team car 12 and
  // every car shown, only the GTD cars 7 and 12 remain.
  const Case cases[] = {
      {"no team car, defaults", "", true, true, false, {"7", "3", "12", "44"}},
      {"no team car, nothing shown", "", false, true, false, {}},
      {"no team car, selected", "", false, true, true, {"44"}},
      {"team car keeps its class", "12", true, true, false, {"7", "12"}},
      {"team car alone", "12", false, true, false, {"12"}},
      {"class menu: P2 unticked", "", true, false, false, {"7", "12"}},
  };
  const ArrayOfCompetitors cars = Field();
  for (const Case& c : cases) {
    ResetModelGlobals();
    CurrentSettings().MainOptions.TeamCars = QString::fromLatin1(c.teamCars);
    // The setting holds just a number, so the matching record, which carries the class, is copied
    // from the field.
    if (!CurrentSettings().MainOptions.TeamCars.isEmpty())
      for (const TCompetitorInfo& car : cars)
        if (car.RegNr == CurrentSettings().MainOptions.TeamCars) CurrentSession().TeamCarInfo = car;
    ReportCarChoice choice;
    choice.showAll = c.showAll;
    choice.excludeOtherClasses = c.exclude;
    choice.withSelected = c.withSelected;
    // Every case ticks GTD alone, yet the first still expects 3 and 44: the ticks count only when
    // excludeOtherClasses is false.
    choice.classChecked = [](const QString& name) { return name == u"GTD"; };
    EXPECT_EQ(ReportCars(CurrentSession(), cars, choice), c.want) << c.what;
  }
  ResetModelGlobals();
  CurrentSettings().MainOptions.TeamCars.clear();
}
