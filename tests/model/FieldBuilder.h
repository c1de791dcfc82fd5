#pragma once

// A small field of cars in the model's globals, for the tests of the model routines.
//
//   testsupport::FieldBuilder field("R");           // every global reset, a running race
//   const int32_t a = field.Add("7", 3, 300000);    // car "7": 3 laps, elapsed 300 s
//   field.Lap(a, 3).LapTime = 99000;                 // its lap record 3
//   ComputeDisplayRanks();
//   EXPECT_EQ(testsupport::OrderNumbers(DisplayOrder), "7 ...");
//
// The display copies follow the live ones: DisplayCompetitors shares LiveCompetitors after every Add,
// and DisplaySessionInfo is a copy of LiveSessionInfo made by the constructor and by ShareSession().

#include <cstdint>

#include <QString>
#include <QStringList>

#include "model/ModelSettings.h"
#include "model/Registry.h"

namespace testsupport {

class FieldBuilder {
 public:
  // Resets every global and starts a session of `runType`: TimeScale 1, 3 time digits, green flag,
  // times shown in seconds (the field tests write their expected texts so).
  explicit FieldBuilder(const QString& runType = QStringLiteral("R")) {
    ResetModelGlobals();
    CurrentSettings().MainOptions.ShowMinutes = false;
    CurrentSession().LiveSessionInfo.RunType = runType;
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
    CurrentSession().LiveSessionInfo.SessionStatus = QStringLiteral("Running");
    CurrentSession().TeamCarIndex = -1;
    ShareSession();
  }
  ~FieldBuilder() { ResetModelGlobals(); }
  FieldBuilder(const FieldBuilder&) = delete;
  FieldBuilder& operator=(const FieldBuilder&) = delete;

  // Appends an "Active" car numbered `number` (Number and RegNr) with a driver's name, `laps` laps
  // (CurrentLap one more) and `elapsedTime` (-1: not yet timed). Returns its competitor index.
  int32_t Add(const QString& number, int32_t laps = 0, int64_t elapsedTime = -1) {
    TCompetitorInfo car;
    car.Number = number;
    car.RegNr = number;
    car.FirstName = QStringLiteral("Driver");
    car.LastName = number;
    car.Status = QStringLiteral("Active");
    car.ClassNr = -1;
    car.Laps = laps;
    car.CurrentLap = laps + 1;
    car.ElapsedTime = elapsedTime;
    CurrentSession().LiveCompetitors.Append(car);
    CompetitorTableChanged(CurrentSession());  // as the registry's own lookup does when it adds a car
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    return CurrentSession().LiveCompetitors.High();
  }

  TCompetitorInfo& operator[](int32_t index) { return CurrentSession().LiveCompetitors.at(index); }

  // The car's lap record `lap` (its LapTimes grown to reach it), with Lap set.
  TLapTimes& Lap(int32_t car, int32_t lap) {
    TLapTimesArray& laps = CurrentSession().LiveCompetitors.at(car).LapTimes;
    if (laps.Length() < lap + 1) laps.SetLength(lap + 1);
    laps[lap].Lap = lap;
    return laps[lap];
  }

  // Names class `classNr` (ClassLeaders grown to reach it) and puts the car in it.
  void SetClass(int32_t car, int32_t classNr, const QString& className) {
    if (CurrentSession().ClassLeaders.Length() < classNr + 1) CurrentSession().ClassLeaders.SetLength(classNr + 1);
    CurrentSession().ClassLeaders[classNr].ClassName = className;
    CurrentSession().LiveCompetitors.at(car).ClassNr = classNr;
    CurrentSession().LiveCompetitors.at(car).ClassName = className;
  }

  // Copies LiveSessionInfo into DisplaySessionInfo, as the display pass does.
  void ShareSession() { CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo; }
};

// The car numbers at entries 1.. of an order, blank-separated; "?" for an index outside `cars`.
inline QString OrderNumbers(const TArrayOfScoreboard& order,
                            const ArrayOfCompetitors& cars = CurrentSession().DisplayCompetitors) {
  QStringList numbers;
  for (int32_t k = 1; k < order.Length(); ++k) {
    const int32_t index = order[k].CompetitorIndex;
    numbers << (cars.InRange(index) ? cars[index].Number : QStringLiteral("?"));
  }
  return numbers.join(u' ');
}

}  // namespace testsupport
