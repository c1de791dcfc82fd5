#include <QLabel>
#include <QMutexLocker>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/FieldDigests.h"
#include "feeds/DrainListener.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "feeds/SessionHost.h"
#include "feeds/ZidClient.h"
#include "model/DerivedOrders.h"
#include "model/DisplayOptions.h"
#include "model/Lookups.h"
#include "model/ModelNotifier.h"
#include "model/ModelTuning.h"
#include "model/SessionChanges.h"
#include "model/SectionTimes.h"
#include "model/SortedOrders.h"
#include "shell/ShellTestSupport.h"
#include "store/SessionFiles.h"
#include "widgets/WindowRegistry.h"

using shelltest::MainFixture;

namespace {

qsizetype Buffered() {
  QMutexLocker locker(&TheRawFeed().Lock);
  return TheRawFeed().Buffer.size();
}

int NewSessionNews(const QStringList& lines) {
  int count = 0;
  for (const QString& line : lines) count += line.startsWith(QStringLiteral("Clear Data - New Session found. "));
  return count;
}

// The window's steps, each packet's through afterPacket.
class StepsAndAfter : public DrainListener {
 public:
  StepsAndAfter(DrainListener& steps, std::function<bool(const RmonResult&)> afterPacket)
      : steps_(steps), afterPacket_(std::move(afterPacket)) {}
  void DrainStarted() override { steps_.DrainStarted(); }
  bool ConfirmNewSession(bool newRun) override { return steps_.ConfirmNewSession(newRun); }
  void NewSession() override { steps_.NewSession(); }
  bool AfterPacket(const RmonResult& record) override { return afterPacket_(record); }
  void ClassesChanged() override { steps_.ClassesChanged(); }
  void DrainEnded() override { steps_.DrainEnded(); }
  bool ResetDatabase() override { return steps_.ResetDatabase(); }

 private:
  DrainListener& steps_;
  std::function<bool(const RmonResult&)> afterPacket_;
};

// One packet's window steps with the model as the test set it.
void Packet(MainFixture& f, const RmonResult& record) {
  // As the drain calls them: the session follower first, then the window's steps.
  f.window->Drainer().Follower().AfterPacket(record);
  f.window->Drainer().AfterPacket(record);
}

struct ShellReplay {
  std::vector<QByteArray> digests;
  int32_t packets = 0;
  int32_t changedPackets = 0;  // after which the steps said they may have changed a car
};

// Replays the log through the main window's drain and its steps of every packet, the track orders
// and section ranks following the named cars or reading the whole field every time: the orders and
// ranks after every packet. Every 89th packet the steps also take a car off the track (as a hidden
// car is) and say so.
ShellReplay ShellDigests(const QByteArray& log, bool follow) {
  Tuning().FollowTrackOrderCars = follow;
  Tuning().IncrementalSectionRanks = follow;
  MainFixture f;
  f.Show();
  InputDrain& drain = f.window->Drain();
  // The window's steps in place of its own listener, so that what they answer is counted.
  FeedDrainer& steps = f.window->Drainer();
  drain.Leave(steps);
  ShellReplay replay;
  StepsAndAfter listener(steps, [&](const RmonResult& record) {
    bool changed = steps.AfterPacket(record);
    ArrayOfCompetitors& cars = CurrentSession().LiveCompetitors;
    if (++replay.packets % 89 == 0 && !cars.IsEmpty()) {
      TCompetitorInfo& car = cars[(replay.packets / 89 * 5) % cars.Length()];
      if (car.Status == QLatin1String("Active")) car.Status = QStringLiteral("(Active)");
      changed = true;
    }
    replay.changedPackets += changed;
    EnsureDerivedOrders(CurrentSession());
    replay.digests.push_back(testsupport::TrackOrdersDigest() + testsupport::SectionRanksDigest());
    return changed;
  });
  drain.Listen(listener);
  ReplayRawLog(log, f.window->Decoder(), drain);
  drain.Leave(listener);
  drain.Listen(steps);
  Tuning().FollowTrackOrderCars = true;
  Tuning().IncrementalSectionRanks = true;
  return replay;
}

}  // namespace

// The window steps of a packet say when they may have changed a car; otherwise the orders and
// ranks go on from the cars the records named. Either way they are those of a whole-field build
// after every packet of a race of two classes with pit stops, cautions and retirements.
TEST(Drain, TheWindowStepsKeepTheOrdersAndRanksOfAWholeFieldBuildAtEveryPacket) {
  const QByteArray log = RaceLog(RaceOptions{.Cars = 14, .Classes = 2, .Hours = 0.4, .Seed = 12});
  const ShellReplay whole = ShellDigests(log, false);
  const ShellReplay followed = ShellDigests(log, true);
  ASSERT_EQ(whole.digests.size(), followed.digests.size());
  ASSERT_GT(whole.digests.size(), 1000u);
  for (size_t k = 0; k < whole.digests.size(); ++k)
    ASSERT_EQ(whole.digests[k], followed.digests[k]) << "first difference after packet " << k;
  // The crossings, standings and announcements change no car in the window steps.
  EXPECT_LT(followed.changedPackets * 20, followed.packets);
}

// The 7th car's best lap in a race is no "track layout changed", the 3rd's no crossing and the
// 6th's no announcement: a car's index never reaches the window steps as an event.
TEST(Drain, ACarsRecordsAreNoEventsOfTheWindow) {
  MainFixture f;
  f.Show();
  MainFixture::Feed({"$C,1,\"GT\"", "$B,7,\"Race\""});
  for (int car = 1; car <= 8; ++car)
    MainFixture::Feed(
        {QStringLiteral("$A,\"%1\",\"%1\",1,\"Ann\",\"Lee\",\"\",1").arg(car * 11).toLatin1().constData()});
  f.window->ProcessInputTimer();
  QSignalSpy layouts(&f.window->Notifier(), &ModelNotifier::TrackDefinitionChanged);
  QSignalSpy crossings(&f.window->Notifier(), &ModelNotifier::CarCrossed);
  QSignalSpy announced(&f.window->Notifier(), &ModelNotifier::FeedAnnounced);
  for (int car = 1; car <= 8; ++car)
    MainFixture::Feed(
        {QStringLiteral("$H,%1,\"%2\",3,\"00:01:4%1.000\"").arg(car).arg(car * 11).toLatin1().constData()});
  CurrentSession().FeedErrorText = QStringLiteral("Car 44 to the pits");
  f.window->ProcessInputTimer();
  EXPECT_EQ(layouts.count(), 0);
  EXPECT_EQ(crossings.count(), 0);
  EXPECT_EQ(announced.count(), 0);
  EXPECT_EQ(CurrentSession().FeedErrorText, "Car 44 to the pits") << "no car's record clears the feed's text";
}

// A new crossing is told to the windows once, in the display pass after the drain that decoded it,
// with the car and the line the decoder found; at the crossing itself only the running order's
// freeze hears it. The same record sent again is no news.
TEST(Drain, ALineCrossingReachesTheWindowsOnce) {
  MainFixture f;
  f.Show();
  MainFixture::Feed({"$A,\"12\",\"12\",1,\"Ann\",\"Lee\",\"\",1", "$A,\"14\",\"14\",1,\"Bo\",\"Ek\",\"\",1"});
  f.window->ProcessInputTimer();
  TSessionInfo& session = CurrentSession().LiveSessionInfo;
  session.FlagStatus = QStringLiteral("G");
  session.StartDate = static_cast<int32_t>(EncodeDate(2009, 1, 27));
  session.StartTime = 36000000;
  session.StartDateTime = EncodeDate(2009, 1, 27) + EncodeTime(10, 0, 0, 0);
  f.window->UpdateDisplays();
  QList<CrossingChange> told;
  int passesTelling = 0;
  QObject::connect(&f.window->Notifier(), &ModelNotifier::Changed, [&](const ModelChanges& changes) {
    told += changes.Crossings;
    passesTelling += changes.Has(ModelChange::Crossing);
  });
  QSignalSpy atTheCrossing(&f.window->Notifier(), &ModelNotifier::CarCrossed);
  const char* crossing = "$L,\"14\",\"T5\",\"INT\",\"01/27/2009\",\"10:05:00.000\"";
  MainFixture::Feed({crossing});
  f.window->ProcessInputTimer();
  f.window->UpdateDisplays();
  f.window->UpdateDisplays();
  const int32_t car = GetCompetitorIndex(CurrentSession(), QStringLiteral("14"), -1, false);
  const int32_t line = GetTimeLineIndex(CurrentSession(), QStringLiteral("T5"), false);
  ASSERT_GE(line, 0);
  ASSERT_EQ(told.size(), 1);
  EXPECT_EQ(told[0].Car, car);
  EXPECT_EQ(told[0].Line, line);
  EXPECT_EQ(passesTelling, 1);
  ASSERT_EQ(atTheCrossing.count(), 1);
  EXPECT_EQ(atTheCrossing[0][0].toInt(), car);
  EXPECT_EQ(atTheCrossing[0][1].toInt(), line);

  // Sent again: stored as the feed sent it, no crossing at the line for the running order.
  MainFixture::Feed({crossing});
  f.window->ProcessInputTimer();
  f.window->UpdateDisplays();
  EXPECT_EQ(atTheCrossing.count(), 1);
}

// The ZID client is the host's: its lap and its sectors' crossing reach the windows in the display
// pass with their car, as the results feed's do, with no ZID window made and nothing at the
// crossing itself.
TEST(Drain, AZidLapAndCrossingReachTheWindowsWithTheirCar) {
  MainFixture f;
  f.Show();
  ASSERT_EQ(f.window->Windows.Find<ZidPeer>(), nullptr);
  ZidClient& zid = f.window->Host().Zid();
  zid.ManualTimers = true;
  const auto json = [&zid](const QByteArray& data) {
    zid.inputstream.Append("JSON:1:x:" + data + "\r\n");
    zid.tmrProcessZIDTimer();
  };
  json(R"({"timing":{"analysis":{"laps":{"a":{"participant":"3","laps":{"x":{"lapNum":0}}}}}}})");
  f.window->UpdateDisplays();
  QList<CarChange> cars;
  QList<CrossingChange> crossings;
  QObject::connect(&f.window->Notifier(), &ModelNotifier::Changed, [&](const ModelChanges& changes) {
    cars += changes.CarFields;
    crossings += changes.Crossings;
  });
  QSignalSpy atTheCrossing(&f.window->Notifier(), &ModelNotifier::CarCrossed);
  json(R"({"timing":{"analysis":{"laps":{"a":{"participant":"7","laps":{"x":{"lapNum":1,"time":91000,)"
       R"("loopSectors":{"a":{"number":1,"time":30000}}}}}}}}})");
  const int32_t car = GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, false);
  ASSERT_EQ(car, 1);
  EXPECT_TRUE(cars.isEmpty()) << "told in the display pass, not at once";
  f.window->UpdateDisplays();
  ASSERT_EQ(crossings.size(), 1);
  EXPECT_EQ(crossings[0].Car, car);
  const auto lap = std::find_if(cars.begin(), cars.end(), [car](const CarChange& c) { return c.Car == car; });
  ASSERT_NE(lap, cars.end());
  EXPECT_TRUE(lap->Fields & ModelChange::LapCharts);
  EXPECT_TRUE(lap->Fields & ModelChange::Crossing);
  EXPECT_EQ(atTheCrossing.count(), 0);
}

TEST(Drain, FiveCharactersStartNoDrainSixDo) {
  MainFixture f;
  f.Show();
  AppendRawFeed("$F,1\n");
  const int32_t before = f.window->Decoder().incount;
  f.window->ProcessInputTimer();
  EXPECT_EQ(Buffered(), 5) << "5 characters wait";
  EXPECT_EQ(f.window->Decoder().incount, before);
  AppendRawFeed("\n");
  f.window->ProcessInputTimer();
  EXPECT_GT(f.window->Decoder().incount, before) << "6 characters are drained";
  // The drain stops with 4 characters or fewer left.
  ClearRawFeed();
  MainFixture::Feed({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1"});
  AppendRawFeed("$A,\"");
  f.window->ProcessInputTimer();
  EXPECT_EQ(Buffered(), 4);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
}

TEST(Drain, RunNumberChangesTable) {
  MainFixture f;
  f.Show();
  // 0 -> 3 is the first run, 3 -> 95 a repeat; only 3 -> 4 starts a new session.
  MainFixture::Feed({"$B,3,\"Practice 1\"", "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1", "$B,95,\"Practice 1\""});
  f.window->ProcessInputTimer();
  EXPECT_EQ(NewSessionNews(f.Announcements()), 0);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  MainFixture::Feed({"$B,4,\"Qualifying\"", "$A,\"9\",\"9\",2,\"Bo\",\"Ek\",\"\",1"});
  f.window->ProcessInputTimer();
  EXPECT_EQ(NewSessionNews(f.Announcements()), 1) << "announced once, after the list was emptied";
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].RegNr, "9");
}

// The next session's run record clears the model as it is decoded: the session that ended is saved
// first, under its own name and with its cars, whether a new run number announces it or, after the
// timing system's reset that followed the chequered flag, run 95.
TEST(Drain, ANewRunSavesTheSessionThatEndedAsItEnded) {
  for (const char* next : {"$B,4,\"Lites Race\"", "$B,95,\"Lites Race\""}) {
    MainFixture f;
    f.Show();
    MainFixture::Feed({"$B,3,\"Endurance Race\"", "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1",
                       "$F,9999,\"00:00:00\",\"10:01:44\",\"02:01:45\",\"Green \"", "$G,1,\"7\",1,\"00:01:30.000\"",
                       "$F,9999,\"00:00:00\",\"10:01:45\",\"02:01:46\",\"Finish\""});
    f.window->ProcessInputTimer();
    int32_t carsWhenSaved = -1;
    const std::function<void()> save = f.window->Decoder().BeforeNewRun;
    f.window->Decoder().BeforeNewRun = [&] {
      carsWhenSaved = CurrentSession().LiveCompetitors.Length();
      save();
    };
    f.ui.announced.clear();
    MainFixture::Feed({"$I,\"10:03:08\",\"27 Jan 09\"", next, "$A,\"9\",\"9\",2,\"Bo\",\"Ek\",\"\",1"});
    f.window->ProcessInputTimer();
    EXPECT_EQ(carsWhenSaved, 1) << next;
    const QString saved = f.ui.announced.join(u'\n');
    EXPECT_TRUE(saved.contains(QStringLiteral("Session Saving Endurance Race"))) << saved.toStdString();
    EXPECT_FALSE(saved.contains(QStringLiteral("Session Saving Lites"))) << saved.toStdString();
    EXPECT_EQ(NewSessionNews(f.Announcements()), 1) << next;
    ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 1) << next;
    EXPECT_EQ(CurrentSession().LiveCompetitors[0].RegNr, "9");
    EXPECT_TRUE(WaitForSessionSaves().isEmpty());
  }
}

TEST(Drain, DecliningTheNewSessionDuringAReplayKeepsTheSession) {
  MainFixture f;
  f.Show();
  f.Item("mnuPlay")->setEnabled(true);
  f.Item("mnuPlay")->setText(QStringLiteral("Pause"));
  MainFixture::Feed({"$B,3,\"Practice 1\"", "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1"});
  f.window->ProcessInputTimer();
  const QString code = CurrentSession().LiveSessionInfo.SessionCode;
  f.ui.yesNo = {false};
  MainFixture::Feed(
      {"$B,4,\"Qualifying\"", "$A,\"9\",\"9\",2,\"Bo\",\"Ek\",\"\",1", "$A,\"8\",\"8\",2,\"Cy\",\"Po\",\"\",1"});
  f.window->ProcessInputTimer();
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("9"), -1, false), -1)
      << "no line after the declined one is decoded";
  ASSERT_FALSE(f.ui.questions.isEmpty());
  EXPECT_TRUE(f.ui.questions.last().startsWith(QStringLiteral("New Session Starting (")));
  EXPECT_TRUE(f.ui.questions.last().endsWith(QStringLiteral("), okay to clear previous session (") + code +
                                             QStringLiteral(")?")))
      << f.ui.questions.last().toStdString();
  EXPECT_EQ(Buffered(), 0) << "what was buffered is dropped";
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionCode, code);
  EXPECT_EQ(f.Item("mnuPlay")->text(), "Play") << "the replay stays paused";
  EXPECT_EQ(NewSessionNews(f.Announcements()), 0);
}

TEST(Drain, AcceptingTheNewSessionDuringAReplayClearsAndResumes) {
  MainFixture f;
  f.Show();
  f.Item("mnuPlay")->setEnabled(true);
  f.Item("mnuPlay")->setText(QStringLiteral("Pause"));
  MainFixture::Feed({"$B,3,\"Practice 1\"", "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1"});
  f.window->ProcessInputTimer();
  f.ui.yesNo = {true};
  MainFixture::Feed({"$B,4,\"Qualifying\"", "$A,\"9\",\"9\",2,\"Bo\",\"Ek\",\"\",1"});
  f.window->ProcessInputTimer();
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].RegNr, "9");
  // Play is clicked again; without a log behind it the loop ends at once (ReplayTest plays a real one).
  EXPECT_EQ(f.Item("mnuPlay")->text(), "Play");
  EXPECT_TRUE(f.Item("mnuPlay")->isEnabled());
  EXPECT_EQ(NewSessionNews(f.Announcements()), 1);
}

TEST(Drain, SessionEndsTable) {
  struct Case {
    const char* before;
    const char* after;
    bool saved;  // the session's files were closed (the snapshot saved)
  };
  const Case cases[] = {{"K", "C", true},
                        {"G", "COLD", true},
                        {"K", "G", false} /* not between sessions */,
                        {"", "COLD", false},
                        {"Y", "G", false}};
  for (const Case& c : cases) {
    MainFixture f;
    f.Show();
    MainFixture::Feed({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1"});
    f.window->ProcessInputTimer();
    CurrentSession().LiveSessionInfo.FlagStatus = QString::fromLatin1(c.before);
    f.window->Drainer().Follower().DrainStarted();
    f.window->Drainer().DrainStarted();
    CurrentSession().LiveSessionInfo.FlagStatus = QString::fromLatin1(c.after);
    f.ui.announced.clear();
    Packet(f, {RmonEvent::Entry});
    const bool saved = f.ui.announced.join(u'\n').contains(QStringLiteral("Session Saving"));
    EXPECT_EQ(saved, c.saved) << c.before << "->" << c.after;
    EXPECT_TRUE(WaitForSessionSaves().isEmpty());
  }
}

TEST(Drain, AutomaticTemplateTable) {
  struct Case {
    const char* runType;
    bool oval;
    const char* checked;  // "" none
  };
  const Case cases[] = {
      {"Q", false, "mnuQualifyingRoad"}, {"R", false, "mnuRaceRoad"}, {"P", true, "mnuPracticeOval"}, {"", true, ""}};
  for (const Case& c : cases) {
    MainFixture f;
    f.Show();
    f.Item("mnuAutoTemplate")->setChecked(true);
    for (const char* name :
         {"mnuRaceRoad", "mnuPracticeRoad", "mnuQualifyingRoad", "mnuRaceOval", "mnuPracticeOval", "mnuQualifyingOval"})
      f.Item(name)->setChecked(false);
    f.window->Drainer().Follower().DrainStarted();
    f.window->Drainer().DrainStarted();
    CurrentSession().LiveSessionInfo.RunType = QString::fromLatin1(c.runType);
    CurrentSession().TrackData.IsOval = c.oval;
    Packet(f, {RmonEvent::Entry});
    for (const char* name :
         {"mnuRaceRoad", "mnuPracticeRoad", "mnuQualifyingRoad", "mnuRaceOval", "mnuPracticeOval", "mnuQualifyingOval"})
      EXPECT_EQ(f.Item(name)->isChecked(), QString::fromLatin1(name) == QLatin1String(c.checked))
          << c.runType << " " << name;
  }
}

TEST(Drain, LapsWaitForTheTimeCards) {
  MainFixture f;
  f.Show();
  MainFixture::Feed({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1", "$A,\"8\",\"8\",1,\"Bo\",\"Ek\",\"\",1"});
  f.window->ProcessInputTimer();
  const int32_t index = GetCompetitorIndex(CurrentSession(), QStringLiteral("8"), -1, false);
  Packet(f, RmonCarResult(RmonEvent::Standing, index));
  Packet(f, RmonCarResult(RmonEvent::Standing, index));
  Packet(f, RmonCarResult(RmonEvent::Standing, 899));  // no such car
  EXPECT_EQ(Changes(CurrentSession()).Pending().StandingCars, QList<int32_t>{index});
  // The display pass hands them to the time cards, which keep them until a card of theirs refreshed.
  f.window->triggerUpdateDisplays();
  EXPECT_TRUE(Changes(CurrentSession()).Pending().StandingCars.isEmpty());
  EXPECT_EQ(f.window->Popups().NewLapCars(), QStringList{QStringLiteral("8")});
}

// The team car's lap and the lap of the car a class place behind it are told whether or not the
// spreadsheet export (its laps service) exists; another car's lap is not.
TEST(Drain, TheTeamCarsLapIsToldWithoutTheSpreadsheet) {
  MainFixture f;
  f.Show();
  ASSERT_EQ(f.window->Windows.Find<SpreadsheetLapsService>(), nullptr);
  MainFixture::Feed({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1", "$A,\"8\",\"8\",1,\"Bo\",\"Ek\",\"\",1",
                     "$A,\"9\",\"9\",1,\"Cy\",\"Po\",\"\",1"});
  f.window->ProcessInputTimer();
  Session& session = CurrentSession();
  const auto index = [&](const char* car) { return GetCompetitorIndex(session, QLatin1String(car), -1, false); };
  session.LiveCompetitors[index("7")].ClassRank = 2;
  session.LiveCompetitors[index("8")].ClassRank = 3;
  session.LiveCompetitors[index("9")].ClassRank = 1;
  session.TeamCarIndex = index("7");
  session.TeamCarInfo = session.LiveCompetitors[index("7")];
  Changes(session).Clear();
  for (const char* car : {"7", "8", "9"}) Packet(f, RmonCarResult(RmonEvent::Standing, index(car)));
  const ModelChanges& pending = Changes(session).Pending();
  EXPECT_NE(pending.FieldsOf(index("7")) & ModelChange::TeamCarNewLap, 0u);
  EXPECT_NE(pending.FieldsOf(index("8")) & ModelChange::TeamCarNewLap, 0u);
  EXPECT_EQ(pending.FieldsOf(index("9")) & ModelChange::TeamCarNewLap, 0u);
}

// The steps read the options, not the check marks of the menus: a member set without its mark
// moving is what they follow.
TEST(Drain, TheStepsReadTheOptionsNotTheMarks) {
  MainFixture f;
  f.Show();
  MainFixture::Feed({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1"});
  f.window->ProcessInputTimer();
  f.Item("mnuMonitorSteering")->setChecked(false);
  f.window->Display().MonitorSteering = true;
  // A crossing drained as the feed sends it: the host takes the complaint at the crossing.
  CurrentSession().FeedErrorText = QStringLiteral("Steering -> car 7 over the limit");
  MainFixture::Feed({"$L,\"7\",\"T5\",\"INT\",\"01/27/2009\",\"10:05:00.000\""});
  f.window->ProcessInputTimer();
  EXPECT_TRUE(f.Announcements().contains(QStringLiteral("Steering -> car 7 over the limit")));
  EXPECT_TRUE(CurrentSession().FeedErrorText.isEmpty());

  f.Item("mnuAutoTemplate")->setChecked(false);
  f.window->Display().AutoTemplate = true;
  for (const auto kind : kTemplateKinds) f.window->Display().Set(kind, false);
  f.window->Drainer().Follower().DrainStarted();
  f.window->Drainer().DrainStarted();
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  Packet(f, {RmonEvent::Entry});
  EXPECT_TRUE(f.window->Display().RaceRoad);
}
