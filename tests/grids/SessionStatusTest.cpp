// The session status panel's passes, clicks, edits and colours, without the window.

#include <gtest/gtest.h>

#include <QColor>
#include <deque>

#include "grids/cells/SessionStatus.h"
#include "grids/cells/GridOptions.h"
#include "model/FieldBuilder.h"
#include "model/ProgramSettings.h"
#include "model/Session.h"
#include "utils/TimeText.h"

namespace {

// Runs the logic behind the six status cells and the flag image on plain data, with no window. A
// test puts its state into CurrentSession(), sets the options in `in`, and calls Pass, which hands
// the previous result's cells, flag word and flag colour to UpdateSessionInfo and stores the new
// result in `last`. Whatever a pass leaves alone therefore carries over from the one before. The
// session is shared between fixtures, so a fixture's passes must be finished before another
// fixture is built. The later tests call the projection, click, paint, edit and flag image
// functions directly.
struct StatusFixture {
  explicit StatusFixture(const QString& runType = QStringLiteral("R")) : field(runType) {
    CurrentSession().LiveSessionInfo.SessionStatus = QStringLiteral("In Progress");
  }
  // A leader on `laps` laps at entry 1 of RankOrder.
  void Leader(int32_t laps, int64_t elapsed = 1000000) {
    // Entry 0 of RankOrder holds no car, hence length 3 for two cars. The second entry uses `car +
    // 1`, which relies on Add handing out consecutive indexes. The display copies are taken last,
    // so a competitor changed after this call needs copying again before a pass sees it.
    const int32_t car = field.Add(QStringLiteral("7"), laps, elapsed);
    field.Add(QStringLiteral("8"), laps - 1, elapsed);
    CurrentSession().RankOrder.SetLength(3);
    CurrentSession().RankOrder[1].CompetitorIndex = car;
    CurrentSession().RankOrder[2].CompetitorIndex = car + 1;
    CurrentSession().DisplayOrder = CurrentSession().RankOrder;
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  }
  SessionStatusPass Pass() {
    // These three assignments overwrite whatever a test put into `in`, so earlier texts or colours
    // have to be seeded through `last`. DisplayedTotalLaps is not carried over here; a test that
    // needs it copies it itself.
    in.Cells = last.Cells;
    in.FlagWord = last.FlagWord;
    in.FlagColor = last.FlagColor;
    last = UpdateSessionInfo(CurrentSession(), in);
    return last;
  }
  testsupport::FieldBuilder field;
  // Declared after `field`, so the options are read only once the FieldBuilder constructor has
  // run.
  SessionStatusInputs in = SessionStatusGridInputs(CurrentSettings().MainOptions);
  SessionStatusPass last;
};

}  // namespace

TEST(SessionStatus, LapsToGoColumnByFlag) {
  struct Case {
    QString flag;
    bool timed;
    QString title;
    QString want;
    TColor colour;
  };
  // With the leader on lap 57, W counts one more lap (57 + 1 = 58) and K none. Green in a lap race
  // gives 100 - 57 = 43 of 100, and in a timed race the estimate, 12 + 57 = 69. Asterisks mark a
  // projected text, and they are what turns the cell blue. A time loses its fraction: 0:12:34.567
  // shows as 0:12:34.
  const Case cases[] = {
      {QStringLiteral("W"), false, QStringLiteral("Laps To Go"), QStringLiteral("*1 / 58*"), clBlue},
      {QStringLiteral("K"), false, QStringLiteral("Laps To Go"), QStringLiteral("*0 / 57*"), clBlue},
      {QStringLiteral("G"), false, QStringLiteral("Laps To Go"), QStringLiteral("43 / 100"), clSilver},
      {QStringLiteral("G"), true, QStringLiteral("LapsToGo"), QStringLiteral("*12 / 69*"), clBlue},
      {QStringLiteral("G"), false, QStringLiteral("TimeToGo"), QStringLiteral("0:12:34"), clSilver},
      // Titled at a reset before the run type was known: the title names time, so time shows.
      {QStringLiteral("G"), false, QStringLiteral("Time To Go"), QStringLiteral("0:12:34"), clSilver},
      {QStringLiteral("G"), false, QStringLiteral("To Go"), QStringLiteral("43 / 100"), clSilver},
  };
  for (const Case& c : cases) {
    StatusFixture f;
    f.Leader(57);
    CurrentSession().LiveSessionInfo.FlagStatus = c.flag;
    CurrentSession().LiveSessionInfo.TotalLaps = 100;
    CurrentSession().LiveSessionInfo.LeaderLap = 57;
    CurrentSession().LiveSessionInfo.EstimatedLapsToGo = 12;
    CurrentSession().LiveSessionInfo.TimeToGo = 3000;
    CurrentSession().LiveSessionInfo.TimeToGoText = QStringLiteral("0:12:34.567");
    f.in.TimedRace = c.timed;
    f.in.Column2Title = c.title;
    const SessionStatusPass pass = f.Pass();
    EXPECT_EQ(pass.Cells[2], c.want) << c.flag.toStdString();
    EXPECT_EQ(SessionStatusCellColour(2, pass.Cells[2]), c.colour) << c.flag.toStdString();
    // The display copy is the live record again after the pass.
    EXPECT_EQ(CurrentSession().DisplaySessionInfo.TotalLaps, 100);
  }
}

TEST(SessionStatus, TimeToGoOutsideARaceAndTimedRaceRunOut) {
  StatusFixture f(QStringLiteral("P"));
  CurrentSession().LiveSessionInfo.TimeToGoText = QStringLiteral("0:12:34.567");
  EXPECT_EQ(f.Pass().Cells[2], QStringLiteral("0:12:34"));

  // Writes to the same session as `f`, so the practice pass above has to come first.
  StatusFixture race;
  race.Leader(10);
  CurrentSession().LiveSessionInfo.TimeToGo = 0;
  CurrentSession().LiveSessionInfo.LapsToGo = 3;
  race.in.TimedRace = true;
  // Stands for the text already on screen. With no time left but three laps to go, the pass raises
  // CheckTimeDistanceRace and leaves this cell as it was.
  race.last.Cells = QStringList{{}, {}, QStringLiteral("kept"), {}, {}, {}};
  const SessionStatusPass pass = race.Pass();
  EXPECT_TRUE(pass.CheckTimeDistanceRace);
  EXPECT_EQ(pass.Cells[2], QStringLiteral("kept"));
}

TEST(SessionStatus, FlagColumnsAndWord) {
  struct Case {
    QString runType, flag, last, sessionStatus;
    bool replay;
    QString col3, col4, col5, word;
    TColor colour;
  };
  // The running flag's time since FlagStartTime is added to its stored total: under green 600 +
  // (700 - 650) = 650. Under yellow the practice row gets 100 + 50 - 1 = 149, one second less than
  // the plain sum, while green stays at 600 (10:00). In a race the yellow column counts laps (4 L)
  // under green or yellow, but shows the time (1:40) under K and U.
  const QString t650 = SecondsToTimeText(true, 0, 650);
  const Case cases[] = {
      {"R", "G", "", "In Progress", false, t650, "4 L", "0", "GREEN", clLime},
      {"R", "Y", "", "In Progress", false, "10:00", "4 L", "0", "YELLOW", clYellow},
      {"P", "Y", "", "In Progress", false, "10:00", SecondsToTimeText(true, 0, 100 + 50 - 1), "0", "YELLOW", clYellow},
      {"R", "G", "", "In Progress", true, t650, "4 L", "0", "[REPLAY] GREEN", clLime},
      {"R", "K", "", "Finished", false, "10:00", "1:40", "0", "Finished", clBlack},
      // A feed that sends no session status keeps the flag's word.
      {"R", "K", "", "", false, "10:00", "1:40", "0", "CHECKERED", clBlack},
      {"R", "U", "", "In Progress", false, "10:00", "1:40", "0", "UNFLAGGED", clAqua},
      {"R", "W", "K", "In Progress", false, "x3", "x4", "x5", "CHECKERED", clFuchsia},
      {"R", "", "", "COLD", false, "x3", "x4", "x5", "COLD", clBlue},
  };
  for (const Case& c : cases) {
    StatusFixture f(c.runType);
    CurrentSession().LiveSessionInfo.FlagStatus = c.flag;
    CurrentSession().LiveSessionInfo.LastFlagStatus = c.last;
    CurrentSession().LiveSessionInfo.SessionStatus = c.sessionStatus;
    CurrentSession().LiveSessionInfo.GreenTime = 600;
    CurrentSession().LiveSessionInfo.YellowTime = 100;
    CurrentSession().LiveSessionInfo.YellowLaps = 4;
    CurrentSession().LiveSessionInfo.ElapsedTime = 700;
    CurrentSession().LiveSessionInfo.FlagStartTime = 650;
    CurrentSession().ReplayState.Active = c.replay;
    // Copied after the live fields are filled, so the replay row works from the same numbers and
    // differs from the first row only in its word.
    CurrentSession().ReplayState.SessionInfo = CurrentSession().LiveSessionInfo;
    // Marker texts no pass would produce: where x3 to x5 come back, the pass kept the old cells.
    // That happens for W after K and for a cold session without a flag.
    f.last.Cells = QStringList{{}, {}, {}, QStringLiteral("x3"), QStringLiteral("x4"), QStringLiteral("x5")};
    // The same trick for the colour: W after K takes the word CHECKERED but must keep the earlier
    // colour, while the other rows must replace it.
    f.last.FlagColor = clFuchsia;
    const SessionStatusPass pass = f.Pass();
    const std::string name = (c.flag + u'/' + c.sessionStatus).toStdString();
    EXPECT_EQ(pass.Cells[3], c.col3) << name;
    EXPECT_EQ(pass.Cells[4], c.col4) << name;
    EXPECT_EQ(pass.Cells[5], c.col5) << name;
    EXPECT_TRUE(pass.FlagDrawn) << name;
    EXPECT_EQ(pass.FlagWord, c.word) << name;
    EXPECT_EQ(pass.FlagColor, c.colour) << name;
    // The session outlives the fixture, so the replay mark is taken off by hand. The checks above
    // are EXPECTs, which do not return early, so this line is reached even when one fails.
    CurrentSession().ReplayState.Active = false;
  }
}

TEST(SessionStatus, OvalQualifyingPitWordsAndNoFlag) {
  StatusFixture q(QStringLiteral("Q"));
  CurrentSession().TrackData.IsOval = true;
  const SessionStatusPass pass = q.Pass();
  // On an oval in qualifying the three flag columns hold placeholders instead of flag times.
  for (int col = 3; col < 6; ++col) EXPECT_EQ(pass.Cells[col], QStringLiteral("--.---"));

  StatusFixture indy;
  indy.Leader(10);
  CurrentSession().LiveSessionInfo.Series = QStringLiteral("INDY");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("Y");
  // The pit words need the series as well as the pit status: with INDY they replace the yellow
  // flag's word. The second pass changes the series alone and must drop the pit words it was
  // handed from the first.
  CurrentSession().LiveSessionInfo.PitStatus = u'M';
  EXPECT_EQ(indy.Pass().FlagWord, QStringLiteral("Pits OPEN -"));
  CurrentSession().LiveSessionInfo.Series = QStringLiteral("IMSA");
  EXPECT_EQ(indy.Pass().FlagWord, QStringLiteral("YELLOW"));

  // No flag yet outside a cold session: the image stays as it is.
  StatusFixture none;
  CurrentSession().LiveSessionInfo.FlagStatus.clear();
  EXPECT_FALSE(none.Pass().FlagDrawn);
}

TEST(SessionStatus, ClockFromTheInjectedNowAndFuelWindowsOnANewTotal) {
  StatusFixture f;
  f.Leader(5);
  const TDateTime start = EncodeDate(2026, 6, 1) + EncodeTime(14, 0, 0, 0);
  CurrentSession().LiveSessionInfo.StartDateTime = start;
  CurrentSession().LiveSessionInfo.SessionDuration = 3600;
  CurrentSession().LiveSessionInfo.TotalLaps = 40;
  f.in.UseSystemClock = true;
  // The start plus 12 min 34.5 s gives both cells, time of day and time since the start, and the
  // half second is dropped in each.
  f.in.Now = start + EncodeTime(0, 12, 34, 500);
  SessionStatusPass pass = f.Pass();
  EXPECT_EQ(pass.Cells[0], QStringLiteral("14:12:34"));
  EXPECT_EQ(pass.Cells[1], QStringLiteral("12:34"));
  EXPECT_TRUE(pass.FuelWindowsRecalculated);
  EXPECT_EQ(pass.DisplayedTotalLaps, 40);
  // The recalculation is triggered by TotalLaps differing from the total last displayed. Without
  // handing the 40 back, the next pass would take it for new again.
  f.in.DisplayedTotalLaps = pass.DisplayedTotalLaps;
  EXPECT_FALSE(f.Pass().FuelWindowsRecalculated);
  // A replay file open: the clock is the feed's.
  f.in.ReplayFileOpen = true;
  CurrentSession().LiveSessionInfo.TimeOfDayText = QStringLiteral("9:00:00");
  EXPECT_EQ(f.Pass().Cells[0], QStringLiteral("9:00:00"));
}

// Once the feed has stopped (a replay that ended, a feed gone quiet) the header keeps the feed's
// session clock: the start worked out from the first records (here an earlier day's, 43:10 late)
// does not move it. Without a clock from the feed, the start and the time of day give it.
TEST(SessionStatus, TheClocksFollowTheFeedOnceItStops) {
  StatusFixture f;
  f.Leader(249);
  // A reference to the live record, so the edits between the two passes below reach the session
  // directly.
  TSessionInfo& s = CurrentSession().LiveSessionInfo;
  s.StartDateTime = EncodeDate(2025, 3, 1) + EncodeTime(9, 43, 10, 0);
  s.CurrentDateTime = EncodeDate(2025, 3, 1) + EncodeTime(17, 0, 18, 0);
  s.SessionDuration = 8 * 3600;
  s.RaceTimeText = QStringLiteral("08:00:18");
  s.ElapsedTime = 8 * 3600 + 18;
  s.TimeToGo = 0;
  s.TimeToGoText = QStringLiteral("0");
  s.FlagStatus = QStringLiteral("K");
  f.in.Column2Title = QStringLiteral("TimeToGo");
  SessionStatusPass pass = f.Pass();
  EXPECT_EQ(pass.Cells[1], QStringLiteral("08:00:18"));
  EXPECT_EQ(pass.Cells[2], QStringLiteral("0"));

  // A clock text of 0 with no elapsed time counts as no clock from the feed. The cells then come
  // from the dates: 17:00:18 - 9:43:10 = 7:17:08 since the start, and 8:00:00 - 7:17:08 = 42:52 to
  // go.
  s.RaceTimeText = QStringLiteral("0");
  s.ElapsedTime = 0;
  pass = f.Pass();
  EXPECT_EQ(pass.Cells[1], QStringLiteral("7:17:08"));
  EXPECT_EQ(pass.Cells[2], QStringLiteral("42:52"));
}

TEST(SessionStatus, ProjectionTable) {
  struct Case {
    QString flag;
    double duration, elapsed, toGo;
    int64_t leader;
    int32_t lapsToGo, total, est, leaderLap;
    QString want;
  };
  // Times in seconds; the leader's elapsed time and the lap time (100 s) in milliseconds.
  const Case cases[] = {
      {"G", 3600, 1800, 1800, 1800000, 18, 40, 19, 18, "*19 / 36*"},
      {"G", 3600, 1800, 1800, 1800000, 18, 30, 19, 18, "18 / 30"},
      {"R", 3600, 1800, 1800, 1800000, 30, 50, 0, 18, "*18 / 35*"},
      {"K", 3600, 1800, 1800, 1800000, 18, 36, 0, 18, "18 / 36"},
      {"G", 3600, 3700, 0, 3600000, 0, 36, 0, 36, "*0*"},
      {"G", 3600, 1800, 1800, 1700000, 5, 36, 19, 18, ""},
      // An absurd planned length from the feed stays a readable count.
      {"R", 1e300, 1800, 1800, 1800000, 0, 50, 0, 18, "*1000000000 / 1000000017*"},
  };
  for (const Case& c : cases) {
    TSessionInfo s;
    s.FlagStatus = c.flag;
    s.TimeScale = 1;
    s.SessionDuration = c.duration;
    s.ElapsedTime = c.elapsed;
    s.TimeToGo = c.toGo;
    s.LapsToGo = c.lapsToGo;
    s.TotalLaps = c.total;
    s.EstimatedLapsToGo = c.est;
    s.LeaderLap = c.leaderLap;
    // In the rows with two starred numbers the total is the laps left plus the leader's lap, less
    // one. Row one takes the estimate: 19 + 18 - 1 = 36, below the planned 40, so time ends the
    // race first. Row two plans only 30 laps, so the plain lap count shows. Row three has no
    // estimate and divides the time left by the lap time: 1800 / 100 = 18, total 35. The absurd
    // length is capped at 1000000000 laps left, which keeps the total within 32 bits.
    EXPECT_EQ(ProjectedLapsToGo(s, c.leader, c.leader + 3000000, 100000), c.want) << c.flag.toStdString() << c.lapsToGo;
  }
}

TEST(SessionStatus, ClicksAndColumnColours) {
  EXPECT_EQ(SessionStatusClick(1, "Elapsed", false, "R").Title, QStringLiteral("Session"));
  EXPECT_TRUE(SessionStatusClick(1, "Session", true, "R").FlipSessionTime);
  EXPECT_EQ(SessionStatusClick(1, "Session", true, "R").Title, QStringLiteral("Elapsed"));
  // In a race each click changes what the cell shows, the first one included.
  EXPECT_EQ(SessionStatusClick(2, "Laps To Go", false, "R").Title, QStringLiteral("TimeToGo"));
  EXPECT_EQ(SessionStatusClick(2, "To Go", false, "R").Title, QStringLiteral("TimeToGo"));
  EXPECT_EQ(SessionStatusClick(2, "Time To Go", false, "R").Title, QStringLiteral("LapsToGo"));
  EXPECT_EQ(SessionStatusClick(2, "TimeToGo", false, "R").Title, QStringLiteral("LapsToGo"));
  EXPECT_EQ(SessionStatusClick(2, "LapsToGo", false, "R").Title, QStringLiteral("TimeToGo"));
  EXPECT_EQ(SessionStatusClick(2, "LapsToGo", false, "P").Title, QStringLiteral("TimeToGo"));
  // A column that does not toggle returns no title, which tells the caller to leave the heading
  // alone.
  EXPECT_FALSE(SessionStatusClick(3, "Green", false, "R").Title);

  // Only column 2 is shown here to depend on its text: silver for a plain value, red for N/A, blue
  // for a starred projection.
  const TColor want[] = {clSilver, clWhite, clSilver, clLime, clYellow, clRed};
  for (int col = 0; col < 6; ++col) EXPECT_EQ(SessionStatusCellColour(col, QStringLiteral("1:00")), want[col]) << col;
  EXPECT_EQ(SessionStatusCellColour(2, QStringLiteral("N/A")), clRed);
  EXPECT_EQ(PaintSessionStatusCell(5, 1, "", QRect(0, 0, 50, 20), 50, 20).FontColor, clWhite);
  EXPECT_EQ(PaintSessionStatusCell(3, 1, "", QRect(0, 0, 50, 20), 50, 20).FontColor, clBlack);
  // The rectangle is 30 high where the row is 20, and a cell whose rectangle does not match the
  // given size is not painted.
  EXPECT_FALSE(PaintSessionStatusCell(3, 1, "", QRect(0, 0, 50, 30), 50, 20).Painted);
  // Column 6 lies past the last column, 5. The message gives left, top, right and bottom with the
  // far edges exclusive: 10 + 50 = 60 and 20 + 20 = 40. QRect::right() and bottom() would give 59
  // and 39.
  EXPECT_EQ(PaintSessionStatusCell(6, 1, "", QRect(10, 20, 50, 20), 50, 20).Error,
            QStringLiteral("DrawCell error: [6,1 RECT(10,20,60,40)"));
}

TEST(SessionStatus, DoubleClickEdits) {
  StatusFixture f;
  f.Leader(40);
  std::deque<QString> answers;
  QStringList titles;
  StatusPrompts prompts;
  // Plays the user from a queue: each call logs the title, the prompt and the value offered, then
  // answers with the next text. An empty queue means Cancel.
  prompts.InputBox = [&](const QString& title, const QString& prompt, QString& value) {
    titles << title + u'|' + prompt + u'|' + value;
    if (answers.empty()) return false;
    value = answers.front();
    answers.pop_front();
    return true;
  };
  std::deque<bool> yes;
  // An empty queue answers no, so an unexpected question changes nothing.
  prompts.Confirm = [&](const QString&) {
    const bool answer = !yes.empty() && yes.front();
    if (!yes.empty()) yes.pop_front();
    return answer;
  };
  prompts.Now = EncodeDate(2026, 6, 1) + EncodeTime(18, 0, 0, 0);

  CurrentSession().LiveSessionInfo.LeaderLap = 40;
  answers = {QStringLiteral("5")};
  SetSessionDuration(CurrentSession(), 4, prompts);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.YellowLaps, 5);
  // Green laps are what the leader's lap leaves after the yellow ones, less one: 40 - 5 - 1 = 34.
  EXPECT_EQ(CurrentSession().LiveSessionInfo.GreenLaps, 34);
  EXPECT_EQ(titles.last(), QStringLiteral("[4] Set Yellow Laps|Enter Number of Yellow Laps in race.|0"));
  answers = {QStringLiteral("five")};
  SetSessionDuration(CurrentSession(), 4, prompts);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.YellowLaps, 5);
  // The lowest 32-bit number would make the green count 40 + 2147483648 - 1, too large for the
  // field, so it stops at the highest value.
  answers = {QStringLiteral("-2147483648")};
  SetSessionDuration(CurrentSession(), 4, prompts);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.GreenLaps, 2147483647);
  answers = {QStringLiteral("5")};
  SetSessionDuration(CurrentSession(), 4, prompts);

  // Two questions in turn, duration and laps: 2:30:00 becomes 9000 seconds, and the text that is
  // no number leaves the 90 laps as they were.
  answers = {QStringLiteral("2:30:00"), QStringLiteral("x")};
  CurrentSession().LiveSessionInfo.TotalLaps = 90;
  SetSessionDuration(CurrentSession(), 2, prompts);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionDuration, 9000);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TotalLaps, 90);

  answers = {QStringLiteral("14:05:00")};
  SetSessionDuration(CurrentSession(), 1, prompts);
  // The start is kept twice, as milliseconds into the day and as a full date and time whose day
  // comes from prompts.Now.
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, (14 * 3600 + 5 * 60) * 1000);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.StartDateTime, EncodeDate(2026, 6, 1) + EncodeTime(14, 5, 0, 0));
  // Cancelled: the start keeps its day.
  CurrentSession().LiveSessionInfo.StartDateTime -= 1;
  // No answer is queued, so this is the cancelled edit. A start rebuilt from prompts.Now would
  // fall on 1 June again.
  SetSessionDuration(CurrentSession(), 1, prompts);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.StartDateTime, EncodeDate(2026, 5, 31) + EncodeTime(14, 5, 0, 0));

  // Reset Lap Counts walks the list of every lap the leader completed, lap 1 to the last; list 0 is
  // the grid.
  CurrentSession().LapPositionLists.SetLength(4);
  // The first state belongs to list 0 and is never written. Laps 1 to 3 are Y, G, Y, which gives
  // one green and two yellow laps.
  const char* states[] = {"G", "Y", "G", "Y"};
  for (int lap = 0; lap < 4; ++lap) {
    CurrentSession().LapPositionLists[lap].SetLength(lap == 0 ? 1 : 3);
    if (lap > 0) CurrentSession().LapPositionLists[lap][1].TrackStatus = QString::fromLatin1(states[lap]);
  }
  CurrentSession().LiveSessionInfo.GreenTime = 10;
  // Column 3 asks two questions. Declining the first leaves GreenTime at 10, and accepting the
  // second recounts the laps.
  yes = {false, true};
  SetSessionDuration(CurrentSession(), 3, prompts);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.GreenTime, 10);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.GreenLaps, 1);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.YellowLaps, 2);

  CurrentSession().LiveSessionInfo.ElapsedTime = 1000;
  CurrentSession().LiveSessionInfo.FlagStartTime = 0;
  // Yellow and red take the second and third answers. Green ends as the rest of the elapsed time,
  // 1000 - 180 - 60 = 760, not the 600 seconds entered first, and the flag start moves to one
  // second before the elapsed time.
  answers = {QStringLiteral("0:10:00"), QStringLiteral("0:03:00"), QStringLiteral("0:01:00")};
  SetSessionDuration(CurrentSession(), 5, prompts);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.YellowTime, 180);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RedTime, 60);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStartTime, 999);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.GreenTime, 760);
}

TEST(SessionStatus, FlagImageColoursAndText) {
  const QImage lime = DrawFlagImage(QStringLiteral("GREEN"), clLime, QSize(120, 30));
  // A pixel near the corner is clear of the centred word, so it shows the bare background.
  EXPECT_EQ(lime.pixelColor(2, 2), QColor(0, 255, 0));
  bool dark = false;
  // Pure lime has a lightness of 127, so a pixel below 100 can only come from the text.
  for (int x = 0; x < lime.width(); ++x)
    for (int y = 0; y < lime.height(); ++y) dark = dark || lime.pixelColor(x, y).lightness() < 100;
  EXPECT_TRUE(dark) << "black text on lime";
  const QImage blue = DrawFlagImage(QStringLiteral("COLD"), clBlue, QSize(120, 30));
  EXPECT_EQ(blue.pixelColor(2, 2), QColor(0, 0, 255));
}
