#include <gtest/gtest.h>

#include "model/Globals.h"
#include "model/ModelNotifier.h"

namespace {

// The five flags become bits and are cleared; those left for a later pass stay set and unreported.
TEST(ModelNotifier, TakeModelChangesTurnsFlagsIntoBits) {
  ResetModelGlobals();
  SplitsChanged = BestLapsChanged = ClassesChanged = true;
  LapChartsChanged = TeamCarNewLap = false;
  ModelChanges changes = TakeModelChanges(ModelChanges::Source::Drain, ModelChange::Classes);
  EXPECT_EQ(changes.Flags, ModelChange::Splits | ModelChange::BestLaps);
  EXPECT_TRUE(changes.Has(ModelChange::BestLaps | ModelChange::LapCharts));
  EXPECT_FALSE(changes.Has(ModelChange::LapCharts));
  EXPECT_FALSE(SplitsChanged);
  EXPECT_FALSE(BestLapsChanged);
  EXPECT_TRUE(ClassesChanged) << "left for the display pass";
  LapChartsChanged = TeamCarNewLap = true;
  changes = TakeModelChanges(ModelChanges::Source::DisplayPass);
  EXPECT_EQ(changes.From, ModelChanges::Source::DisplayPass);
  EXPECT_EQ(changes.Flags, ModelChange::LapCharts | ModelChange::TeamCarNewLap | ModelChange::Classes);
  EXPECT_EQ(TakeModelChanges(ModelChanges::Source::DisplayPass).Flags, 0u);
}

TEST(ModelNotifier, CarriesChangesToListeners) {
  ModelNotifier notifier;
  QList<int32_t> heard;
  QObject::connect(&notifier, &ModelNotifier::Changed, [&heard](const ModelChanges& changes) { heard = changes.Cars; });
  int passes = 0;
  QObject::connect(&notifier, &ModelNotifier::DisplayPass, [&passes] { ++passes; });
  emit notifier.Changed({ModelChanges::Source::Drain, ModelChange::LapCharts, {7, 3}});
  emit notifier.DisplayPass();
  EXPECT_EQ(heard, (QList<int32_t>{7, 3}));
  EXPECT_EQ(passes, 1);
}

}  // namespace
