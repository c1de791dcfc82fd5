#include <gtest/gtest.h>

#include "model/ModelSettings.h"
#include "model/ModelNotifier.h"
#include "model/SessionChanges.h"

namespace {

// What is announced between two passes comes out of one take: each car once with all its fields,
// the session's bits beside them, the crossings in order; the take empties the record.
TEST(SessionChanges, OneTakeGathersEverythingSinceTheLastPass) {
  SessionChanges changes;
  changes.CarChanged(7, ModelChange::LapCharts);
  changes.Crossed(3, 2);
  changes.CarChanged(3, ModelChange::Pit);
  changes.CarChanged(7, ModelChange::Splits);
  changes.CarChanged(-1, ModelChange::BestLaps);  // no car: the session's bit only
  changes.SessionChanged(ModelChange::Classes | ModelChange::Flag);
  changes.Crossed(7, 0);
  changes.CarReported(3);
  changes.CarReported(7);
  changes.CarReported(3);
  EXPECT_EQ(changes.LapsAnnounced(), 1u);
  const ModelChanges taken = changes.Take();
  EXPECT_EQ(taken.From, ModelChanges::Source::DisplayPass);
  EXPECT_EQ(taken.Flags, ModelChange::LapCharts | ModelChange::Crossing | ModelChange::Pit | ModelChange::Splits |
                             ModelChange::BestLaps | ModelChange::Classes | ModelChange::Flag);
  struct Case {
    int32_t car;
    uint32_t fields;
  };
  const Case cases[] = {{7, ModelChange::LapCharts | ModelChange::Splits | ModelChange::Crossing},
                        {3, ModelChange::Crossing | ModelChange::Pit},
                        {-1, 0},
                        {12, 0}};
  for (const Case& c : cases) EXPECT_EQ(taken.FieldsOf(c.car), c.fields) << c.car;
  ASSERT_EQ(taken.CarFields.size(), 2);
  EXPECT_EQ(taken.CarFields[0].Car, 7) << "in the order first seen";
  ASSERT_EQ(taken.Crossings.size(), 2);
  EXPECT_EQ(taken.Crossings[0].Car, 3);
  EXPECT_EQ(taken.Crossings[0].Line, 2);
  EXPECT_EQ(taken.Crossings[1].Car, 7);
  EXPECT_EQ(taken.Cars, (QList<int32_t>{3, 7}));
  const ModelChanges again = changes.Take(ModelChanges::Source::Request);
  EXPECT_EQ(again.Flags, 0u);
  EXPECT_TRUE(again.CarFields.isEmpty());
  EXPECT_TRUE(again.Cars.isEmpty());
  EXPECT_EQ(changes.LapsAnnounced(), 1u) << "the count runs on";
}

// A replay at full speed draws no pass until it ends: the crossings kept are the latest.
TEST(SessionChanges, CrossingsAreBoundedToTheLatest) {
  SessionChanges changes;
  const int32_t total = static_cast<int32_t>(ModelChanges::kMaxCrossings) + 5;
  for (int32_t i = 0; i < total; ++i) changes.Crossed(i % 3, i);
  const ModelChanges taken = changes.Take();
  ASSERT_EQ(taken.Crossings.size(), ModelChanges::kMaxCrossings);
  EXPECT_EQ(taken.Crossings.first().Line, 5);
  EXPECT_EQ(taken.Crossings.last().Line, total - 1);
  EXPECT_EQ(taken.CarFields.size(), 3);
}

TEST(SessionChanges, AResetForgetsWhatWasPending) {
  Changes().CarChanged(1, ModelChange::LapCharts);
  ResetModelGlobals();
  EXPECT_EQ(Changes().Pending().Flags, 0u);
  EXPECT_TRUE(Changes().Pending().CarFields.isEmpty());
}

TEST(ModelNotifier, CarriesChangesToListeners) {
  ModelNotifier notifier;
  QList<int32_t> heard;
  QObject::connect(&notifier, &ModelNotifier::Changed, [&heard](const ModelChanges& changes) { heard = changes.Cars; });
  int passes = 0;
  QObject::connect(&notifier, &ModelNotifier::DisplayPass, [&passes] { ++passes; });
  ModelChanges changes;
  changes.Flags = ModelChange::LapCharts;
  changes.Cars = {7, 3};
  emit notifier.Changed(changes);
  emit notifier.DisplayPass();
  EXPECT_EQ(heard, (QList<int32_t>{7, 3}));
  EXPECT_EQ(passes, 1);
}

}  // namespace
