#include <gtest/gtest.h>

#include "model/ModelSettings.h"
#include "model/ChangeAnnouncements.h"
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
  changes.StandingReported(9);
  changes.CarReported(7);
  changes.CarReported(3);
  changes.StandingReported(3);
  changes.StandingReported(9);
  changes.StandingReported(-1);  // no car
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
  EXPECT_EQ(taken.Cars, (QList<int32_t>{3, 9, 7}));
  EXPECT_EQ(taken.StandingCars, (QList<int32_t>{9, 3})) << "a standing names its car among the others too";
  changes.StandingReported(9);
  EXPECT_EQ(changes.Pending().StandingCars, QList<int32_t>{9}) << "after a take a car is new again";
  EXPECT_EQ(changes.Pending().Cars, QList<int32_t>{9});
  changes.Take();
  const ModelChanges again = changes.Take(ModelChanges::Source::Request);
  EXPECT_EQ(again.Flags, 0u);
  EXPECT_TRUE(again.CarFields.isEmpty());
  EXPECT_TRUE(again.Cars.isEmpty());
  EXPECT_TRUE(again.StandingCars.isEmpty());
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

// After a take or a clear a car starts again with the fields announced since, in the new order;
// cars far apart in the table are kept apart.
TEST(SessionChanges, ACarAnnouncedAfterATakeCarriesOnlyItsNewFields) {
  SessionChanges changes;
  changes.CarChanged(250, ModelChange::LapCharts);
  changes.CarChanged(4, ModelChange::Pit);
  changes.CarReported(250);
  changes.Take();
  changes.CarChanged(4, ModelChange::Splits);
  changes.CarChanged(250, ModelChange::Driver);
  changes.CarChanged(4, ModelChange::BestLaps);
  changes.CarReported(250);
  const ModelChanges second = changes.Take();
  ASSERT_EQ(second.CarFields.size(), 2);
  EXPECT_EQ(second.CarFields[0].Car, 4);
  EXPECT_EQ(second.FieldsOf(4), ModelChange::Splits | ModelChange::BestLaps);
  EXPECT_EQ(second.FieldsOf(250), ModelChange::Driver);
  EXPECT_EQ(second.Cars, QList<int32_t>{250});
  changes.CarChanged(4, ModelChange::Pit);
  changes.Clear();
  changes.CarChanged(9, ModelChange::Order);
  const ModelChanges third = changes.Take();
  ASSERT_EQ(third.CarFields.size(), 1);
  EXPECT_EQ(third.FieldsOf(4), 0u);
  EXPECT_EQ(third.FieldsOf(9), ModelChange::Order);
}

// A car is found by its place in the live table; a car of another table (the replay's) is none.
TEST(SessionChanges, LiveIndexOfFindsTheCarsPlaceInTheLiveTable) {
  Session session;
  const SessionScope use(session);
  session.LiveCompetitors.SetLength(5);
  EXPECT_EQ(LiveIndexOf(session, session.LiveCompetitors[3]), 3);
  EXPECT_EQ(LiveIndexOf(session, std::as_const(session.LiveCompetitors)[0]), 0);
  EXPECT_EQ(LiveIndexOf(session, std::as_const(session.LiveCompetitors)[4]), 4);
  ArrayOfCompetitors other;
  other.SetLength(2);
  EXPECT_EQ(LiveIndexOf(session, other[1]), -1);
}

TEST(SessionChanges, AResetForgetsWhatWasPending) {
  Changes(CurrentSession()).CarChanged(1, ModelChange::LapCharts);
  ResetModelGlobals();
  EXPECT_EQ(Changes(CurrentSession()).Pending().Flags, 0u);
  EXPECT_TRUE(Changes(CurrentSession()).Pending().CarFields.isEmpty());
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
