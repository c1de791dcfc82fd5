/*
 * Checks the settings and session state that the model keeps behind CurrentSettings() and
 * CurrentSession(). Most tests write values straight into that state, call one routine such as
 * ResetModelGlobals, ClearCompetitors or ResetSessionInfo, and read the same state back to see
 * what was cleared and what was kept. The rest cover the debug log, the track map name taken from
 * the settings file and the list of team cars. As the state outlives each test, the fixture resets
 * it before and after, and the tests can run in any order.
 */
#include "model/ModelSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <stdexcept>

#include "model/DebugLog.h"
#include "model/ProgramSettings.h"
#include "model/SessionReset.h"
#include "model/SessionChanges.h"
#include "platform/IniFile.h"

namespace {

class ModelGlobals : public ::testing::Test {
 protected:
  void SetUp() override { ResetModelGlobals(); }
  void TearDown() override { ResetModelGlobals(); }
};

}  // namespace

TEST_F(ModelGlobals, SettingsStartValues) {
  // These values are changed first so that the reset has something to undo; PitStopRange, for
  // example, has to go from 1 back to 5000.
  CurrentSettings().PitStopRange = 1;
  CurrentSettings().TowTimeLines.clear();
  CurrentSettings().DatabaseEnabled = false;
  CurrentSession().PitInLineIndex = 3;
  ResetModelGlobals();

  struct IntCase {
    const char* name;
    int32_t value, want;
  };
  // The table copies each value when it is built, so it has to stand after the reset.
  const IntCase ints[] = {
      {"PitStopRange", CurrentSettings().PitStopRange, 5000},
      {"MinimumPitStopTime", CurrentSettings().MinimumPitStopTime, 0},
      {"PitWarnColor", CurrentSettings().PitWarnColor, 0x00A5FF},
      {"PitAlertColor", CurrentSettings().PitAlertColor, 0x0000FF},
      {"MaxLapTime", CurrentSettings().MaxLapTime, 1200000},
      {"MaxTrackTime", CurrentSettings().MaxTrackTime, 0},
      {"ResultsDigits", CurrentSettings().ResultsDigits, 4},
      {"TowThreshold", CurrentSettings().TowThreshold, 70000},
      {"YellowLapsToAverage", CurrentSettings().YellowLapsToAverage, 1},
      {"LiveSectionDigits", CurrentSettings().LiveSectionDigits, 4},
      {"PitStopTime", CurrentSettings().PitStopTime, 15000},
      {"ReportDigits", CurrentSettings().ReportDigits, 4},
      {"PitStopDigits", CurrentSettings().PitStopDigits, 4},
      {"PersonalBestColor", CurrentSettings().PersonalBestColor, 0x00FF00},
      {"RowsToShade", CurrentSettings().RowsToShade, 1},
      {"BrakeThreshold", CurrentSettings().BrakeThreshold, 40},
      {"ThrottleThreshold", CurrentSettings().ThrottleThreshold, 3},
      {"LapsToAverage", CurrentSettings().LapsToAverage, 3},
      {"PitInLineIndex", CurrentSession().PitInLineIndex, -1},
      {"PitOutLineIndex", CurrentSession().PitOutLineIndex, -1},
      {"PitSectionIndex", CurrentSession().PitSectionIndex, -1},
      {"TeamCarIndex", CurrentSession().TeamCarIndex, -1},  // no team car: no car 0 standing in for one
      {"DefaultCarColor", CurrentSettings().DefaultCarColor, 0},
      {"PitCarColor", CurrentSettings().PitCarColor, 0},
      {"MostLapsLed", CurrentSession().MostLapsLed, 0},
      {"LeaderReferenceLapTime", CurrentSession().LeaderReferenceLapTime, 0},
  };
  for (const IntCase& c : ints) EXPECT_EQ(c.value, c.want) << c.name;

  // These are exact comparisons: a start value worked out by arithmetic could miss 0.15 or 1.05 by
  // the last bit.
  EXPECT_EQ(CurrentSettings().FuelCapacity, 18.5);
  EXPECT_EQ(CurrentSettings().SteeringThreshold, 0.15);
  EXPECT_EQ(CurrentSettings().FuelFlowRate, 0.0);
  EXPECT_EQ(CurrentSettings().HoldTime, 5000.0);
  EXPECT_EQ(CurrentSettings().PaceThreshold, 1.05);
  // Every name has a comma on both sides, the first and last included, so a search for ",T1,"
  // finds T1 and not T1T.
  EXPECT_EQ(CurrentSettings().TowTimeLines, QStringLiteral(",SF,SFT,T1,T1T,BS,T3,T3T,FS,"));
  EXPECT_EQ(CurrentSettings().PitLaneSection, QStringLiteral("PIT"));
  // isNull is stricter than isEmpty: a string assigned "" is empty but not null, so this asks for
  // one that was never given a text.
  EXPECT_TRUE(CurrentSettings().PitInLine.isNull());
  EXPECT_TRUE(CurrentSettings().SessionFilter.isNull());
  EXPECT_TRUE(CurrentSettings().DatabaseEnabled);
  EXPECT_FALSE(CurrentSession().AbortSessionRestore);
  EXPECT_FALSE(CurrentSettings().MainOptions.TowFilter);
  EXPECT_TRUE(CurrentSettings().MainOptions.ShowMinutes);
  EXPECT_TRUE(CurrentSettings().MainOptions.ExcludeOtherClasses);
  EXPECT_FALSE(CurrentSettings().MainOptions.HideInactive);
  EXPECT_EQ(CurrentSettings().DriversIni, nullptr);
  EXPECT_EQ(Changes(CurrentSession()).Pending().Flags, 0u);
}

TEST_F(ModelGlobals, SessionGlobalsStartEmpty) {
  CurrentSession().LiveCompetitors.SetLength(3);
  CurrentSession().RankOrder.SetLength(4);
  CurrentSession().FlagPeriods.SetLength(1);
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  CurrentSession().TrackData.LapStartLine = QStringLiteral("T1");
  CurrentSession().ReplayState.Active = true;
  ResetModelGlobals();

  EXPECT_TRUE(CurrentSession().LiveCompetitors.IsEmpty());
  EXPECT_TRUE(CurrentSession().DisplayCompetitors.IsEmpty());
  EXPECT_TRUE(CurrentSession().DisplayOrder.IsEmpty());
  // The orders have length 0 after this reset, unlike after ClearCompetitors, which leaves one
  // entry in RankOrder and BestLapOrder.
  for (const TArrayOfScoreboard* order :
       {&CurrentSession().RankOrder, &CurrentSession().BestLapOrder, &CurrentSession().BestRunOrder,
        &CurrentSession().ValidLapOrder, &CurrentSession().TrackPositionOrder, &CurrentSession().TimeLimitOrder,
        &CurrentSession().OnTrackOrder, &CurrentSession().PitLaneOrder, &CurrentSession().TrackAndPitOrder})
    EXPECT_TRUE(order->IsEmpty());
  EXPECT_TRUE(CurrentSession().FlagPeriods.IsEmpty());
  // Zero here means not yet set; ResetSessionInfo is the step that turns it into 1.
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TimeScale, 0);
  EXPECT_TRUE(CurrentSession().TrackData.LapStartLine.isNull());
  EXPECT_FALSE(CurrentSession().ReplayState.Active);
  EXPECT_FALSE(CurrentSettings().DebugLogFile.IsOpen());
}

TEST_F(ModelGlobals, DisplayTableIsTheLiveTable) {
  CurrentSession().LiveCompetitors.SetLength(2);
  // The assignment shares the elements, so Laps written on the live side and Rank written on the
  // display side each show up in the other table. Changing the length of one table would end the
  // sharing.
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().LiveCompetitors[1].Laps = 17;
  CurrentSession().DisplayCompetitors[0].Rank = 2;
  EXPECT_EQ(CurrentSession().DisplayCompetitors[1].Laps, 17);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Rank, 2);
}

TEST_F(ModelGlobals, ClearCompetitorsLeavesEmptyOrders) {
  CurrentSession().LiveCompetitors.SetLength(2);
  // A picture on a record that both tables share, to see whether the display side loses it as
  // well.
  CurrentSession().LiveCompetitors[0].NumberBitmap = std::make_shared<NumberPicture>();
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().RankOrder.SetLength(3);
  // Merely cutting the order down to one entry would keep this 5; the test wants entry 0 back at
  // zero.
  CurrentSession().RankOrder[0].CompetitorIndex = 5;
  CurrentSession().BestLapOrder.SetLength(3);
  CurrentSession().ClassLeaders.SetLength(2);

  ClearCompetitors(CurrentSession());
  EXPECT_TRUE(CurrentSession().LiveCompetitors.IsEmpty());
  // Ranked cars are read from entry 1 on, as OrderNumbers in FieldBuilder.h does, so an order of
  // length 1 holds no cars.
  EXPECT_EQ(CurrentSession().RankOrder.Length(), 1);
  EXPECT_EQ(CurrentSession().RankOrder[0].CompetitorIndex, 0);
  EXPECT_EQ(CurrentSession().BestLapOrder.Length(), 1);
  EXPECT_TRUE(CurrentSession().ClassLeaders.IsEmpty());
  // The display copy still holds the old cars until the next display pass, but no picture.
  ASSERT_EQ(CurrentSession().DisplayCompetitors.Length(), 2);
  // The picture can be dropped through the live table only while both tables share their records.
  // Once LiveCompetitors has been emptied, a write to it no longer reaches the old records that
  // the display holds.
  EXPECT_EQ(CurrentSession().DisplayCompetitors[0].NumberBitmap, nullptr);

  ClearCompetitors(CurrentSession());  // an empty field too has one entry in its orders
  EXPECT_EQ(CurrentSession().RankOrder.Length(), 1);
  EXPECT_EQ(CurrentSession().BestLapOrder.Length(), 1);
}

TEST_F(ModelGlobals, ResetSessionInfoTypesTheRun) {
  struct Case {
    const char* runName;
    const char* wantName;
    const char* wantType;
  };
  // The comparison is case-sensitive: "Race" gives "R", but "race" falls through to "U". An empty
  // run name is also replaced by "Unknown".
  const Case cases[] = {
      {"Race", "Race", "R"},
      {"Qualifying", "Qualifying", "Q"},
      {"Indy Qualifying", "Indy Qualifying", "Q"},
      {"Practice", "Practice", "P"},
      {"race", "race", "U"},
      {"Warm Up", "Warm Up", "U"},
      {"", "Unknown", "U"},
  };
  for (const Case& c : cases) {
    CurrentSession().LiveSessionInfo.RunName = QString::fromUtf8(c.runName);
    // "X" is none of the expected types, so a type that was left untouched fails the case.
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("X");
    ResetSessionInfo(CurrentSession());
    EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, QString::fromUtf8(c.wantName)) << c.runName;
    EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, QString::fromUtf8(c.wantType)) << c.runName;
  }
}

TEST_F(ModelGlobals, ResetSessionInfoClearsTheClocksAndKeepsTheNames) {
  // A reference to the live record, so the checks after each reset read what ResetSessionInfo
  // wrote there.
  TSessionInfo& s = CurrentSession().LiveSessionInfo;
  s.RunName = QStringLiteral("Race");
  s.EventName = QStringLiteral("Rolex 24");
  s.SessionCode = QStringLiteral("R1");
  s.RunNr = 3;
  s.LeaderLap = 50;
  s.StartTime = 1000;
  s.StartDate = 45000;
  s.StartDateTime = 45000.5;
  s.ElapsedTime = 3600.0;
  s.TimeToGo = 60.0;
  s.LeadChanges = 4;
  s.TotalLaps = 100;
  s.LapsToGo = 50;
  s.NumYellows = 2;
  s.Field80 = 9;
  s.RedTime = s.YellowTime = s.GreenTime = 10.0;
  s.SessionDuration = 7200.0;
  s.CurrentDateTime = 45000.6;
  s.FlagStartTime = 30.0;
  s.LapLeaderCount = 5;
  s.FirstCarToTakeChecker = 3;
  s.LastCarOnLap = 6;
  s.TimeDigits = 3;
  s.Series = QStringLiteral("IMSA");
  CurrentSession().MostLapsLed = 40;
  CurrentSession().ClassLeaders.SetLength(2);

  ResetSessionInfo(CurrentSession());
  EXPECT_TRUE(s.SessionCode.isEmpty());
  EXPECT_EQ(s.TimeToGoText, QStringLiteral("0"));
  EXPECT_EQ(s.TimeOfDayText, QStringLiteral("0:00:00"));
  EXPECT_EQ(s.RaceTimeText, QStringLiteral("0:00:00"));
  EXPECT_EQ(s.FlagStatus, QStringLiteral("U"));
  EXPECT_EQ(s.LastFlagStatus, QStringLiteral("U"));
  EXPECT_EQ(s.SessionStatus, QStringLiteral("Waiting to Begin"));
  EXPECT_EQ(s.Series, QStringLiteral("IMSA"));
  EXPECT_EQ(s.EventName, QStringLiteral("Rolex 24"));
  for (int32_t zero : {s.RunNr, s.LeaderLap, s.StartTime, s.StartDate, s.LeadChanges, s.TotalLaps, s.LapsToGo,
                       s.NumYellows, s.Field80})
    EXPECT_EQ(zero, 0);
  for (double zero : {s.StartDateTime, s.ElapsedTime, s.TimeToGo, s.RedTime, s.YellowTime, s.GreenTime,
                      s.SessionDuration, s.CurrentDateTime, s.FlagStartTime})
    EXPECT_EQ(zero, 0.0);
  // Some fields do not start at zero: LapLeaderCount goes from 5 to 1 and FirstCarToTakeChecker
  // from 3 to -1. Filling the record with zeros would break both.
  EXPECT_EQ(s.LapLeaderCount, 1);
  EXPECT_EQ(s.FirstCarToTakeChecker, -1);
  EXPECT_EQ(s.LastCarOnLap, 6);  // not a reset field
  EXPECT_EQ(s.TimeDigits, 3);
  EXPECT_EQ(CurrentSession().MostLapsLed, 0);
  EXPECT_TRUE(CurrentSession().ClassLeaders.IsEmpty());

  s.Series.clear();
  ResetSessionInfo(CurrentSession());
  EXPECT_EQ(s.Series, QStringLiteral("Series"));
}

TEST_F(ModelGlobals, ResetSessionInfoNeverLeavesTimeScaleZero) {
  // Code that divides by TimeScale needs it to be nonzero, so a 0 is raised to 1, while a scale
  // already set, such as 10, is kept.
  CurrentSession().LiveSessionInfo.TimeScale = 0;
  ResetSessionInfo(CurrentSession());
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TimeScale, 1);
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  ResetSessionInfo(CurrentSession());
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TimeScale, 10);
}

TEST_F(ModelGlobals, DebugLogIgnoresWritesWhileClosed) {
  // The log has not been opened yet. This line must be dropped and not held back, as the file
  // compared below begins with the UpdatePasses line.
  CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("nobody listens"));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("debug.log"));
  ASSERT_TRUE(CurrentSettings().DebugLogFile.Open(path));
  CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** UpdatePasses took 120ms."));
  // A handler that goes on after a fault leaves what it caught, standard exception or not.
  try {
    throw std::runtime_error("bad lap index");
  } catch (...) {
    // The call passes only the place, so the message has to come from the exception being handled.
    // LogCaughtFault therefore belongs inside a catch block.
    LogCaughtFault(QStringLiteral("the passes"));
  }
  try {
    // An int carries no message, so the log line falls back to a fixed text.
    throw 7;
  } catch (...) {
    LogCaughtFault(QStringLiteral("the ranks"));
  }
  // Closing first puts all the lines into the file before it is read back, and makes the next
  // write one to a closed log.
  CurrentSettings().DebugLogFile.Close();
  CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("after close"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file is opened without the Text flag, so the bytes are compared as stored: each line ends
  // in "\n" alone.
  EXPECT_EQ(file.readAll(), QByteArray("*** UpdatePasses took 120ms.\n"
                                       "*** Error in the passes: bad lap index\n"
                                       "*** Error in the ranks: not a standard exception\n"));
  // The folders in this path do not exist and Open does not create them. It reports failure and
  // the log stays closed, so later writes are ignored.
  EXPECT_FALSE(CurrentSettings().DebugLogFile.Open(dir.filePath(QStringLiteral("missing/dir/debug.log"))));
  EXPECT_FALSE(CurrentSettings().DebugLogFile.IsOpen());
}

// The track map the settings file names, read by both programs (the follower asks its name with no
// map window open): a name that is no file is looked for in the map folder; a chosen one stays.
TEST_F(ModelGlobals, TheSettingsFileNamesTheTrackMap) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/");
  const QString existing = folder + QStringLiteral("Sebring_PQ.csv");
  {
    // An empty file is enough, since only its existence matters; the enclosing block closes it
    // before the cases run.
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  struct Case {
    QString written, chosen, want;
  };
  // For the second case the folder part "C:/gone/" is dropped and the bare name joined to the map
  // folder, giving "/maps/Daytona.csv". An empty entry stays empty and does not turn into the
  // folder itself.
  const Case cases[] = {
      {existing, QString(), existing},
      {QStringLiteral("C:/gone/Daytona.csv"), QString(), QStringLiteral("/maps/Daytona.csv")},
      {QString(), QString(), QString()},
      {existing, QStringLiteral("chosen.csv"), QStringLiteral("chosen.csv")},
  };
  for (const Case& c : cases) {
    IniFile ini(folder + QStringLiteral("teskaro.ini"));
    ini.WriteString(QStringLiteral("TrackMap"), QStringLiteral("filename"), c.written);
    // Has to be set in every round: the name found in the round before is still there and would
    // count as a chosen one.
    CurrentSettings().MapFileName = c.chosen;
    ReadMapFileName(ini, QStringLiteral("/maps/"));
    EXPECT_EQ(CurrentSettings().MapFileName, c.want) << c.written.toStdString();
  }
}

// Every window asks the one list where a car stands; a spaced list, a car whose number ends or
// begins another's and an empty number all stand where a reader of the caption expects.
TEST_F(ModelGlobals, TheTeamCarListPlacesWholeEntriesOnly) {
  // The two colours differ so that the background shows whether a car was taken as the first entry
  // or as another one.
  CurrentSettings().TeamCarColor = 0x0000FF;
  CurrentSettings().HighlightColor = 0x00FFFF;
  DisplayOptions& options = CurrentSettings().MainOptions;
  // The blanks around the entries and the empty entry between the two commas must go, leaving
  // "12,7,112". The first entry then serves as the team car.
  options.SetTeamCars(QStringLiteral(" 12, 7 ,,112"));
  EXPECT_EQ(options.TeamCars, "12,7,112");
  EXPECT_EQ(options.TeamCar(), "12");
  // "1" and "11" are parts of "12" and "112", so a plain text search in the list would wrongly
  // find them. An absent background means the car gets no colour of its own, which differs from
  // colour 0, a valid value.
  const struct {
    const char16_t* number;
    TeamCarPlace place;
    std::optional<TColor> background;
  } cases[] = {{u"12", TeamCarPlace::First, 0x0000FF},    {u"7", TeamCarPlace::Other, 0x00FFFF},
               {u"112", TeamCarPlace::Other, 0x00FFFF},   {u"1", TeamCarPlace::None, std::nullopt},
               {u"11", TeamCarPlace::None, std::nullopt}, {u"", TeamCarPlace::None, std::nullopt}};
  for (const auto& c : cases) {
    const QString number = QString::fromUtf16(c.number);
    SCOPED_TRACE(number.toStdString());
    EXPECT_EQ(options.PlaceOf(number), c.place);
    // Only the number is passed in; the list and both colours come from CurrentSettings(), so they
    // have to be set before the loop.
    EXPECT_EQ(TeamCarBackground(number), c.background);
  }
  options.SetTeamCars({});
  EXPECT_EQ(options.PlaceOf(u"12"), TeamCarPlace::None);
  EXPECT_TRUE(options.TeamCar().isEmpty());
  // A chosen list as typed; no number is in an empty list.
  EXPECT_TRUE(InCarList(u"7", u"12, 7"));
  // "2" is the end of "12", but only a whole entry counts.
  EXPECT_FALSE(InCarList(u"2", u"12"));
  // QString::split turns an empty text into one empty entry, which would equal the empty number;
  // the answer must still be false.
  EXPECT_FALSE(InCarList(u"", u""));
}
