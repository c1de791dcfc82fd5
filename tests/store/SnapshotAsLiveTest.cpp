// A session loaded from its snapshot is the session it was saved from: every car at the line and
// in the section the crossings left it, in the places the feed gave, in the orders on track and in
// the pit lane the crossings kept.

#include <gtest/gtest.h>

#include <QMap>
#include <algorithm>

#include "RecordDiff.h"
#include "SnapshotTestSupport.h"
#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonFeeds.h"
#include "feeds/RmonTestSupport.h"
#include "model/Ranking.h"
#include "model/Registry.h"
#include "model/StandingsRounds.h"
#include "store/CsvExport.h"
#include "store/SnapshotStream.h"

namespace {

// A car's number, or "-" for an entry that names none.
QString CarAt(const Session& session, const TArrayOfScoreboard& order, int32_t entry) {
  const int32_t c = order[entry].CompetitorIndex;
  return session.LiveCompetitors.InRange(c) ? session.LiveCompetitors[c].Number : QStringLiteral("-");
}

// An order as the cars it lists, entry 1 on.
QStringList Cars(const Session& session, const TArrayOfScoreboard& order) {
  QStringList cars;
  for (int32_t k = 1; k < order.Length(); ++k) cars << CarAt(session, order, k);
  return cars;
}

// Where each car stands, by its number.
QMap<QString, QString> Places(const Session& session) {
  QMap<QString, QString> places;
  for (const TCompetitorInfo& car : session.LiveCompetitors) {
    const TTelemetryData& t = car.Telemetry;
    const auto& sections = session.TrackData.Sections;
    places.insert(car.Number,
                  QStringLiteral("line %1 (%2), section %3, crossed at %4")
                      .arg(t.LineName)
                      .arg(t.LineIndex)
                      .arg(sections.InRange(t.SectionIndex) ? sections[t.SectionIndex].Name : QStringLiteral("none"))
                      .arg(car.CrossingElapsedTime));
  }
  return places;
}

// Each car's places: overall, by best lap, in class, on track and in the pit lane.
QMap<QString, QString> Ranks(const Session& session) {
  QMap<QString, QString> ranks;
  for (const TCompetitorInfo& car : session.LiveCompetitors)
    ranks.insert(car.Number, QStringLiteral("P%1 OR%2 PIC%3 track-and-pit %4")
                                 .arg(car.Rank)
                                 .arg(car.OverallRank)
                                 .arg(car.ClassRank)
                                 .arg(car.TrackAndPitPosition));
  return ranks;
}

QByteArray Save() {
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(WriteSessionSnapshot(CurrentSession(), bytes, &error)) << error.toStdString();
  return bytes;
}

void Load(const QByteArray& snapshot, const QString& folder) {
  QString error;
  ASSERT_TRUE(snapshottest::LoadOnAnotherStation(snapshot, folder, error)) << error.toStdString();
}

// The best-lap order is left out: a race's feed places the best laps in that order alone, which no
// car keeps; the load orders them by best lap.
struct Orders {
  QStringList rank, onTrack, pitLane, trackAndPit;
  bool operator==(const Orders&) const = default;
};

Orders OrdersOf(const Session& s) {
  return {Cars(s, s.RankOrder), Cars(s, s.OnTrackOrder), Cars(s, s.PitLaneOrder), Cars(s, s.TrackAndPitOrder)};
}

void PrintTo(const Orders& o, std::ostream* os) {
  for (const QStringList* list : {&o.rank, &o.onTrack, &o.pitLane, &o.trackAndPit})
    *os << "[" << list->join(u' ').toStdString() << "] ";
}

class SnapshotAsLive : public ::testing::TestWithParam<const char*> {
 protected:
  // The session of the parameter: a generated race of two classes whose field ends spread over the
  // track and the pit lane, or the real capture whose cars without a lap stand in the feed's order.
  void Replay() {
    f_.OpenDatabase();
    InputDrain drain(f_.decoder);
    const QString source = QString::fromLatin1(GetParam());
    if (source == u"race")
      ReplayRawLog(RaceLog(RaceOptions{.Cars = 9, .Classes = 2, .Hours = 0.25, .Seed = 5, .Retirements = 1}, nullptr),
                   f_.decoder, drain);
    else
      ReplayRawLog(testsupport::ReadFile(testsupport::DataFile(source)), f_.decoder, drain);
  }
  QString Folder() const { return f_.Folder(); }

  rmontest::DecoderFixture f_;
};

TEST_P(SnapshotAsLive, CarsKeepTheirLineSectionAndPlaces) {
  Replay();
  Session& live = CurrentSession();
  // A car the feed named but that crossed no line and is in no section: so it stays.
  TCompetitorInfo& unplaced = live.LiveCompetitors[live.LiveCompetitors.High()];
  unplaced.Telemetry.LineName.clear();
  unplaced.Telemetry.SectionIndex = -1;
  const QMap<QString, QString> places = Places(live);
  const QMap<QString, QString> ranks = Ranks(live);
  const Orders orders = OrdersOf(live);
  ASSERT_GT(orders.trackAndPit.size(), 2) << "the race should leave cars on track";

  Load(Save(), Folder() + "station");
  EXPECT_EQ(Places(CurrentSession()), places);
  EXPECT_EQ(Ranks(CurrentSession()), ranks);
  EXPECT_EQ(OrdersOf(CurrentSession()), orders);
}

// The cars in the order the session made them, and the standings the grids show: the cars no rank
// separates (those without a lap or a time) tie by their place in that order, so loaded they stand
// where they stood live.
TEST_P(SnapshotAsLive, CarsKeepTheOrderTheSessionMadeThemIn) {
  Replay();
  const auto table = [](const Session& s) {
    QStringList cars;
    for (const TCompetitorInfo& car : s.LiveCompetitors) cars << car.Number;
    return cars;
  };
  const auto shown = [](Session& s) {
    RankByStandings(s);
    return Cars(s, s.DisplayOrder);
  };
  const QStringList made = table(CurrentSession());
  ASSERT_NE(made, [&made] {
    QStringList sorted = made;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return sorted;
  }()) << "the feed should name its cars out of number order";
  const QStringList standings = shown(CurrentSession());

  Load(Save(), Folder() + "station");
  EXPECT_EQ(table(CurrentSession()), made);
  EXPECT_EQ(shown(CurrentSession()), standings);
}

// A feed without a track definition leaves the session its lap line alone, never laid out: loaded,
// it is that, without the pit lane and in and out laps a layout would give it (the time cards would
// gain their columns, the pit stop analysis would time the laps round a stop otherwise).
TEST(SnapshotAsLiveLayout, ALayoutNeverLaidOutStaysAsItWas) {
  rmontest::DecoderFixture f;
  f.OpenDatabase();
  InputDrain drain(f.decoder);
  ReplayRawLog(testsupport::ReadFile(testsupport::DataFile("rmon/orbits_mock_session.txt")), f.decoder, drain);
  const TTrackData track = CurrentSession().TrackData;
  ASSERT_EQ(track.Sections.Length(), 1) << "the feed's lap line alone";

  Load(Save(), f.Folder() + "station");
  EXPECT_EQ(recorddiff::FirstDifferenceOf(track, CurrentSession().TrackData, "TrackData").value_or(QString()),
            QString());
}

// What a session tells of the evening before a splice: each car's laps of then ("car:lap"), the cars
// the feed scored since, and the standings order, which puts the others behind.
QString EveningBefore(Session& session) {
  QStringList laps, scored;
  for (const TCompetitorInfo& car : std::as_const(session.LiveCompetitors)) {
    for (int32_t i = 0; i < car.LapTimes.Length(); ++i)
      if (car.LapTimes.IsStored(i) && IsLapOfEveningBefore(session, car.RegNr, i, car.LapTimes[i].ElapsedTime))
        laps << car.Number + u':' + QString::number(i);
    if (ScoredSinceSplice(session, car.RegNr)) scored << car.Number;
  }
  // The laps each car had when the latest round began that its entries still hold: those a later
  // splice takes as the evening's before.
  // And the laps that ended before today's feed began, which count under no flag.
  QStringList roundStart, beforeFeed;
  for (const TCompetitorInfo& car : std::as_const(session.LiveCompetitors)) {
    for (int32_t i = 1; i < car.LapTimes.Length(); ++i)
      if (car.LapTimes.IsStored(i) && LapEndedBeforeSplicedFeed(session, car.LapTimes[i].ElapsedTime))
        beforeFeed << car.Number + u':' + QString::number(i);
    const std::vector<int64_t> times = session.RoundStartLaps.value(car.RegNr);
    for (int32_t i = 0; i < car.LapTimes.Length() && size_t(i) < times.size(); ++i)
      if (times[size_t(i)] != 0 && car.LapTimes.IsStored(i) && car.LapTimes[i].ElapsedTime == times[size_t(i)])
        roundStart << car.Number + u':' + QString::number(i);
  }
  RankByStandings(session);
  const QStringList order = Cars(session, session.DisplayOrder);
  return QStringLiteral("laps %1; scored %2; order %3; round from %4; before today's feed %5")
      .arg(laps.join(u' '), scored.join(u' '), order.join(u' '), roundStart.join(u' '), beforeFeed.join(u' '));
}

// A capture joined from two evenings: the standings of the evening before of the cars the feed
// never scored again (car 55 on lap 25, car 66 on 136; the others' went as their counts went back)
// are no laps of today's race, which the time cards leave out and the saved file keeps for those two
// cars alone, and those two cars stand behind; the leaders' laps that ended before today's feed began
// count under no flag. Loaded, the session tells them apart as the live one did, keeps the laps its
// round began with, and saves the same file.
TEST(SnapshotAsLiveEvenings, TheLapsAndCarsOfTheEveningBeforeStayThoseOnceLoaded) {
  rmontest::DecoderFixture f;
  f.OpenDatabase();
  InputDrain drain(f.decoder);
  ReplayRawLog(rmontest::TwoEveningFeed().join(QStringLiteral("\r\n")).toLatin1() + "\r\n", f.decoder, drain);
  const QString live = EveningBefore(CurrentSession());
  ASSERT_EQ(live.toStdString(),
            "laps 55:25 66:136; scored 11 22 33 44; order 11 22 33 44 55 66; round from 55:25 66:136; "
            "before today's feed 11:218 22:217 33:213 55:25 66:136");
  const QByteArray csv = SessionCsvBytes(CurrentSession());

  Load(Save(), f.Folder() + "station");
  EXPECT_EQ(EveningBefore(CurrentSession()).toStdString(), live.toStdString());
  EXPECT_EQ(SessionCsvBytes(CurrentSession()).toStdString(), csv.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Sessions, SnapshotAsLive, testing::Values("race", "rmon/2009_Sebring_ALMS_Session_4.txt"));

}  // namespace
