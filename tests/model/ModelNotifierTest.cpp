/*
 * Checks that taking the session's change flags reports a pending change once, as a bit mask, and
 * that the notifier's signals reach connected lambdas with their data.
 */
#include <gtest/gtest.h>

#include "model/ModelSettings.h"
#include "model/ModelNotifier.h"

namespace {

// The five flags become bits and are cleared; those left for a later pass stay set and unreported.
TEST(ModelNotifier, TakeModelChangesTurnsFlagsIntoBits) {
  ResetModelGlobals();
  CurrentSession().SplitsChanged = CurrentSession().BestLapsChanged = CurrentSession().ClassesChanged = true;
  CurrentSession().LapChartsChanged = CurrentSession().TeamCarNewLap = false;
  ModelChanges changes = TakeModelChanges(ModelChanges::Source::Drain, ModelChange::Classes);
  EXPECT_EQ(changes.Flags, ModelChange::Splits | ModelChange::BestLaps);
  // Has is true when at least one of the given bits is set: here BestLaps is, LapCharts is not.
  EXPECT_TRUE(changes.Has(ModelChange::BestLaps | ModelChange::LapCharts));
  EXPECT_FALSE(changes.Has(ModelChange::LapCharts));
  EXPECT_FALSE(CurrentSession().SplitsChanged);
  EXPECT_FALSE(CurrentSession().BestLapsChanged);
  EXPECT_TRUE(CurrentSession().ClassesChanged) << "left for the display pass";
  CurrentSession().LapChartsChanged = CurrentSession().TeamCarNewLap = true;
  changes = TakeModelChanges(ModelChanges::Source::DisplayPass);
  EXPECT_EQ(changes.From, ModelChanges::Source::DisplayPass);
  // Classes was held back by the first take, so it arrives here with the two flags just raised.
  EXPECT_EQ(changes.Flags, ModelChange::LapCharts | ModelChange::TeamCarNewLap | ModelChange::Classes);
  EXPECT_EQ(TakeModelChanges(ModelChanges::Source::DisplayPass).Flags, 0u);
}

TEST(ModelNotifier, CarriesChangesToListeners) {
  ModelNotifier notifier;
  QList<int32_t> heard;
  // With no receiver object the lambda runs directly inside emit, so heard is filled before the
  // checks.
  QObject::connect(&notifier, &ModelNotifier::Changed, [&heard](const ModelChanges& changes) { heard = changes.Cars; });
  int passes = 0;
  QObject::connect(&notifier, &ModelNotifier::DisplayPass, [&passes] { ++passes; });
  emit notifier.Changed({ModelChanges::Source::Drain, ModelChange::LapCharts, {7, 3}});
  emit notifier.DisplayPass();
  // The parentheses keep the macro from splitting the list at its comma.
  EXPECT_EQ(heard, (QList<int32_t>{7, 3}));
  EXPECT_EQ(passes, 1);
}

}  // namespace
