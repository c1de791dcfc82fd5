/*
 * Opens time cards through the registered window service and checks what they show, sort, filter
 * and store for cars built in memory. The fixture points the global data paths at a temporary
 * folder, registers the report windows and creates them; tests then add cars to the session, open
 * a card by its car list and read the grid's cells back. Prompts are answered from scripted inputs
 * and messages are read from the same scripted object. Session, settings and window factories are
 * global, so setup and teardown reset them around each test.
 */
#include <QAction>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "TimeCardFixture.h"
#include "common/ScriptedWindowUi.h"
#include "model/GridSettings.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "reports/ReportsWindows.h"
#include "reports/TfrmTimeCard.h"
#include "utils/Colours.h"
#include "utils/ProgramLocation.h"
#include "widgets/DataGrid.h"
#include "widgets/WindowRegistry.h"

namespace {

using namespace timecardfixture;

class TimeCardWindowTest : public ::testing::Test {
 protected:
  // Order matters: the paths are set before the context copies them, and the factories are cleared
  // and registered before CreateWindows works from them.
  void SetUp() override {
    SetUpSession();
    CurrentSettings().MainOptions.ShowMinutes = false;  // the expected times are written in seconds
    // Kept so that TearDown can put back the two globals, which outlive the fixture.
    saved_ = {DataFolder, DataFileBase};
    // The trailing slash is needed because file names are appended to the folder directly, as on
    // the next line.
    DataFolder = dir_.path() + u'/';
    DataFileBase = DataFolder + QStringLiteral("teskaro");
    context_.DataFolder = DataFolder;
    context_.DataFileBase = DataFileBase;
    context_.SettingsFile = DataFileBase + QStringLiteral(".ini");
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterReportsWindows();
    CreateWindows(context_);
  }
  void TearDown() override {
    // Cards go first, while the registry, notifier and session they were opened with still exist.
    // The fixture's members are destroyed only after TearDown returns.
    for (ToolWindow* card : windows_.FindAll<TimeCards>()) delete card;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    ResetModelGlobals();
    std::tie(DataFolder, DataFileBase) = saved_;
  }

  // Relies on SetUp having created the service. The cast holds because the cards this service
  // opens here are time cards of this one class.
  TfrmTimeCard* Open(const QString& cars) {
    return static_cast<TfrmTimeCard*>(windows_.Find<TimeCardService>()->OpenTimeCard(cars));
  }

  // Reads one column from top to bottom as displayed text, so the result reflects the current
  // sort, filter and formatting rather than the stored values.
  static QStringList Texts(TfrmTimeCard& card, const QString& field) {
    QStringList texts;
    const int column = card.dbgResults->ColumnOfField(field);
    for (int r = 0; r < card.dbgResults->RecordCount(); ++r) texts << card.dbgResults->LookOf(r, column).text;
    return texts;
  }

  // Two cars with unequal laps: 12 (fastest lap 3 by its mark) and 7.
  void TwoCars() {
    // Each lap is given as lap time, then elapsed time, in milliseconds, optionally followed by
    // pit mark, flag and sections. Elapsed times add up: 92000 + 90000 = 182000. AddCar returns
    // the competitor's index.
    const int32_t a =
        AddCar("12", "GT",
               {{92000, 92000, "", "G"}, {90000, 182000, "P", "Y"}, {91000, 273000}, {93000, 366000}, {95000, 461000}});
    // Lap 2 at 90.000 is really quicker than lap 3 at 91.000. The mismatch lets a test tell
    // whether the highlight follows this mark or a comparison of times.
    CurrentSession().LiveCompetitors[a].FastLap = 3;
    AddCar("7", "GT", {{89000, 89000}, {99000, 188000}, {88000, 276000}, {87000, 363000}});
  }

  QTemporaryDir dir_;
  std::tuple<QString, QString> saved_;
  QWidget main_;
  WindowRegistry windows_;
  ScriptedWindowUi ui_;
  ModelNotifier notifier_;
  // Declared last because it refers to the members above, and members are initialised in
  // declaration order.
  WindowContext context_{windows_, ui_, notifier_, &main_, CurrentSession()};
};

// The list text is the card's identity: "12" again returns the same card, while "12,7" makes a new
// one even though it includes car 12.
TEST_F(TimeCardWindowTest, CardsAreFoundByTheirExactListNumberedAndCascaded) {
  TwoCars();
  TfrmTimeCard* first = Open("12");
  EXPECT_EQ(Open("12"), first);
  ASSERT_EQ(windows_.FindAll<TimeCards>().size(), 1u);
  TfrmTimeCard* second = Open("12,7");
  ASSERT_EQ(windows_.FindAll<TimeCards>().size(), 2u);
  EXPECT_EQ(second->Tag(), 2);
  EXPECT_EQ(second->WindowPosition().topLeft(), first->WindowPosition().topLeft() + QPoint(10, 10));
  // Five laps of car 12 plus four of car 7. The table name ends in the card's number, which keeps
  // the tables of open cards apart.
  EXPECT_EQ(second->dbgResults->RecordCount(), 9);
  EXPECT_EQ(second->Table().Name().section(u'_', -1), "2");

  // A hidden card loses its list: only the all-cars request finds it again.
  second->Close();
  EXPECT_FALSE(second->HasQuery());
  TfrmTimeCard* third = Open("7");
  // The hidden second card still holds number 2, so the new one takes 3.
  EXPECT_EQ(third->Tag(), 3);
  EXPECT_EQ(Open(""), second);
  EXPECT_TRUE(second->ShowAll());
  EXPECT_EQ(second->dbgResults->RecordCount(), 9);
  EXPECT_TRUE(second->windowTitle().startsWith("Time Card for all cars ["));
}

TEST_F(TimeCardWindowTest, ScreenAndCsvShowARedFlagLapAndTheWholeNameInUtf8) {
  // Lap 2 of car 12 stood under the red flag for over an hour; car 7, another class, ran on.
  AddCar("12", "GT", {{92000, 92000}, {4093618, 4185618, "", "R", {0, 31000 * kScale, 4062618LL * kScale}}});
  // Added second, so it has index 1 in LiveCompetitors and car 12 has index 0. The lines below
  // rely on that, and on LapTimes being indexed by lap number.
  AddCar("7", "P2", {{89000, 89000}});
  const QString name = QString::fromUtf8("Jean-Fran\u00e7ois M\u00fcller-Villeneuve");
  CurrentSession().LiveCompetitors[0].LapTimes[2].Driver = name;
  // The session started at 10:00; car 7's lap carries the feed's own time of day, which wins over
  // the start plus its session time.
  CurrentSession().LiveSessionInfo.StartTime = 36000000 * kScale;
  // 50489 s is 14:01:29. Car 12 has no such value, so its times are derived: 10:00:00 plus 92 s
  // gives 10:01:32, and plus 4185.618 s gives 11:09:45.618.
  CurrentSession().LiveCompetitors[1].LapTimes[1].TOD = 50489000LL * kScale;
  TfrmTimeCard* card = Open("12 7");
  ASSERT_EQ(card->dbgResults->RecordCount(), 3);
  EXPECT_EQ(Texts(*card, "Driver"), (QStringList{"Driver 7", "Driver 12", name}));
  EXPECT_EQ(Texts(*card, "TOD"), (QStringList{"14:01:29.000", "10:01:32.000", "11:09:45.618"}));
  EXPECT_EQ(Texts(*card, "LapTime"), (QStringList{"89.000", "92.000", "4093.618"}));
  // Sections are indexed from 1, with entry 0 left at zero: 31.000 + 4062.618 = 4093.618, the
  // whole lap.
  EXPECT_EQ(Texts(*card, "S2")[2], "4062.618");
  const QString file = dir_.filePath(QStringLiteral("card.csv"));
  ASSERT_TRUE(card->SaveCsvTo(file));
  const QString text = QString::fromUtf8(ReadFileBytes(file));
  // The commas on both sides prove that the field holds the complete name, neither cut short nor
  // quoted.
  EXPECT_TRUE(text.contains(u',' + name + u',')) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral(",4093.618,"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral(",4062.618,"))) << text.toStdString();
}

TEST_F(TimeCardWindowTest, CellsShowFlagsPitsFastLapsAndTeamColours) {
  TwoCars();
  // Position in this list picks the colour: 7 stands first and gets TeamCarColor, 12 second and
  // gets HighlightColor.
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7,12");
  TfrmTimeCard* card = Open("12 7");
  DataGrid& grid = *card->dbgResults;
  ASSERT_EQ(grid.RecordCount(), 9);
  // Rows in elapsed-time order: 7/1 (89), 12/1 (92), 12/2 (182), ...
  EXPECT_EQ(Texts(*card, "Car").mid(0, 3), (QStringList{"7", "12", "12"}));
  const int flag = grid.ColumnOfField("Flag"), status = grid.ColumnOfField("Status"),
            lapTime = grid.ColumnOfField("LapTime");
  // Row 2 is car 12's lap 2, the one built with both a yellow flag and a pit mark.
  EXPECT_EQ(grid.LookOf(2, flag).background, clYellow);
  const CellLook pit = grid.LookOf(2, status);
  EXPECT_EQ(pit.fontColor, ContrastColor(pit.background, 0x00008B));                // dark red, readable on its row
  // Row 4 is car 12's lap 3, after 89, 92, 182 and 188 s. The fast lap colour takes precedence
  // over the team colour here.
  EXPECT_EQ(grid.LookOf(4, lapTime).background, clLime);                            // car 12's fastest lap
  EXPECT_EQ(grid.LookOf(1, lapTime).background, CurrentSettings().HighlightColor);  // 12 is the second team car
  EXPECT_EQ(grid.LookOf(0, lapTime).background, CurrentSettings().TeamCarColor);
  EXPECT_EQ(grid.LookOf(1, lapTime).text, "92.000");
  EXPECT_EQ(grid.LookOf(1, grid.ColumnOfField("GapOnTrack")).text, "");  // 0 shows nothing
  // The selected row reads as the others, in the selection's colours.
  GridDrawState selected;
  selected.selected = true;
  for (const char* field : {"LapTime", "Speed", "Lap"}) {
    const int column = grid.ColumnOfField(field);
    EXPECT_EQ(grid.LookOf(1, column, {}, selected).text, grid.LookOf(1, column).text) << field;
  }
  EXPECT_NE(grid.LookOf(1, lapTime, {}, selected).background, CurrentSettings().HighlightColor);

  // One car: no team colours.
  TfrmTimeCard* one = Open("12");
  // The column index from the first card is reused, which works as long as both cards lay out
  // their columns alike. Row 0 is now car 12's first lap.
  EXPECT_NE(one->dbgResults->LookOf(0, lapTime).background, CurrentSettings().HighlightColor);
}

TEST_F(TimeCardWindowTest, TitleClicksSortAscendingDescendingAndKeepThePreviousKey) {
  TwoCars();
  TfrmTimeCard* card = Open("12,7");
  const int lapTime = card->dbgResults->ColumnOfField("LapTime");
  // Repeated clicks on one title alternate: ascending, descending, ascending.
  card->SelectIndex(lapTime);
  EXPECT_EQ(Texts(*card, "LapTime").front(), "87.000");
  card->SelectIndex(lapTime);
  EXPECT_EQ(Texts(*card, "LapTime").front(), "99.000");
  card->SelectIndex(lapTime);
  EXPECT_EQ(Texts(*card, "LapTime").front(), "87.000");
  card->SelectIndex(card->dbgResults->ColumnOfField("Car"));
  // Car becomes the main key and lap time stays as the second, ascending within each car. Car 12
  // comes before 7, so the cars are not ordered by numeric value.
  EXPECT_EQ(Texts(*card, "LapTime"),
            (QStringList{"90.000", "91.000", "92.000", "93.000", "95.000", "87.000", "88.000", "89.000", "99.000"}));
}

// Hide Column as a user reaches it: any press on a cell picks its column, only a right press
// enables the item; a press below the rows picks nothing.
TEST_F(TimeCardWindowTest, ARightPressOnACellPicksTheColumnHideColumnHides) {
  TwoCars();
  TfrmTimeCard* card = Open("12,7");
  card->resize(900, 500);
  // The card must be shown at a known size, since the pixel positions below come from the laid-out
  // grid.
  card->show();
  DataGrid& grid = *card->dbgResults;
  QAction* hide = card->findChild<QAction*>(QStringLiteral("mnuHideColumn"));
  ASSERT_NE(hide, nullptr);
  const int car = grid.ColumnOfField("Car");
  // Three pixels inside the cell's top left corner, in viewport coordinates, which is why the
  // clicks go to the viewport and not to the grid.
  const QPoint onCell(grid.columnViewportPosition(car) + 3, grid.rowViewportPosition(1) + 3);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, onCell);
  EXPECT_EQ(card->ActiveCol(), car);
  EXPECT_FALSE(hide->isEnabled());
  // Near the bottom edge. This needs free space under the nine rows, so a much smaller card would
  // put the press on a cell.
  const QPoint below(onCell.x(), grid.viewport()->height() - 3);
  QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, below);
  EXPECT_EQ(card->ActiveCol(), -1);
  EXPECT_FALSE(hide->isEnabled());
  QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, onCell);
  ASSERT_TRUE(hide->isEnabled());
  hide->trigger();
  EXPECT_EQ(grid.ColumnWidth(car), 0);
}

TEST_F(TimeCardWindowTest, FiltersReadOnlyAndTopLapsPerCar) {
  TwoCars();
  TfrmTimeCard* card = Open("12,7");
  ui_.inputs = {QStringLiteral("3")};
  card->TopLapsFilter();
  ASSERT_TRUE(card->ShowingQuery());
  // Three laps for each of the two cars, not three in total.
  EXPECT_EQ(card->dbgResults->RecordCount(), 6);

  ui_.inputs = {QStringLiteral("DELETE FROM ") + card->Table().Name()};
  card->CustomQuery();
  EXPECT_EQ(ui_.messages.back(), "Only a query that reads can run here.");
  EXPECT_EQ(card->Table().RecordCount(), 9);
  // Starts with a harmless SELECT, so looking at the first word alone would let the second
  // statement through.
  ui_.inputs = {QStringLiteral("SELECT 1; DROP TABLE ") + card->Table().Name()};
  card->CustomQuery();
  EXPECT_EQ(ui_.messages.back(), "Only one statement can run at a time.");
  EXPECT_TRUE(card->Table().Exists());

  ui_.inputs = {QString()};  // cleared: the table again
  card->CustomQuery();
  EXPECT_FALSE(card->ShowingQuery());
  EXPECT_EQ(card->dbgResults->RecordCount(), 9);
}

TEST_F(TimeCardWindowTest, CompareTwoLapsFiltersAroundTheMomentAndFindsOnly) {
  TwoCars();
  TfrmTimeCard* card = Open("12,7");
  // Taken before the lookup to prove that asking for an unknown car does not add a competitor.
  const int cars = CurrentSession().LiveCompetitors.Length();
  ui_.inputs = {QStringLiteral("99")};
  card->Compare2Laps();
  EXPECT_EQ(ui_.messages.back(), "Could not find Car 99");
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), cars);
  // At 200 s: car 12 is in its lap 3 (ends 273), car 7 in its lap 3 (ends 276).
  ui_.inputs = {QStringLiteral("12,7,3:20")};
  card->Compare2Laps();
  // 3:20 is 200 s, inside 182 to 273 for car 12 and 188 to 276 for car 7. Elapsed times keep their
  // minutes although ShowMinutes is off.
  EXPECT_EQ(Texts(*card, "ElapsedTime"), (QStringList{"4:33.000", "4:36.000"}));
}

TEST_F(TimeCardWindowTest, TheSelectedLapStaysSelectedWhereverRefreshesMoveItsRow) {
  // Eight laps each, lap times all unequal: 12 runs 90.1 .. 90.8 s, 7 runs 91.1 .. 91.8 s.
  std::vector<LapSpec> twelve, seven;
  for (int k = 1; k <= 8; ++k) {
    twelve.push_back({90000 + 100 * k, 91000 * k});
    seven.push_back({91000 + 100 * k, 92000 * k});
  }
  AddCar("12", "GT", twelve);
  const int32_t b = AddCar("7", "GT", seven);
  TfrmTimeCard* card = Open("12,7");
  DataGrid& grid = *card->dbgResults;
  card->SelectIndex(grid.ColumnOfField("LapTime"));
  ASSERT_EQ(grid.RecordCount(), 16);
  // Identifies the selection by car and lap, because the row number is exactly what changes
  // between refreshes.
  const auto selected = [&] {
    const int r = grid.CurrentRecord();
    return std::make_pair(DataGridDefaultText({}, grid.Value(r, "Car")), int(ValueAsDouble(grid.Value(r, "Lap"))));
  };
  // Sorted by lap time, all of 12's laps (90.1 to 90.8) come before 7's, so row 3 is its lap 4.
  grid.SetCurrentRecord(3);  // 12's lap 4, far from the end
  ASSERT_EQ(selected(), std::make_pair(QString("12"), 4));

  // A new fastest lap of 7 comes first: the selection moves down with 12's lap 4.
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[b];
  // Ten entries are needed for index 9, as entry 0 is not a lap.
  car.LapTimes.SetLength(10);
  car.LapTimes[9].Lap = 9;
  car.LapTimes[9].LapTime = 85000 * kScale;
  car.LapTimes[9].ElapsedTime = 820000 * kScale;
  card->RefreshCard();
  ASSERT_EQ(grid.RecordCount(), 17);
  // 85.000 sorts to row 0 and pushes every other row down by one, so 3 becomes 4.
  EXPECT_EQ(grid.CurrentRecord(), 4);
  EXPECT_EQ(selected(), std::make_pair(QString("12"), 4));

  // Fewer rows: with only 12 left, its lap 4 is the fourth row again.
  ui_.inputs = {QStringLiteral("12")};
  // Row 4 of 17 lay outside the last ten before this update, so the lap is kept even though the
  // shorter list has just eight rows.
  card->UpdateCarList();
  ASSERT_EQ(grid.RecordCount(), 8);
  EXPECT_EQ(selected(), std::make_pair(QString("12"), 4));
  EXPECT_EQ(grid.CurrentRecord(), 3);

  // Within the last ten rows the card follows the newest lap.
  grid.SetCurrentRecord(5);
  card->RefreshCard();
  // Row 5 of 8 is within the last ten, so the selection jumps to the final row, 12's lap 8.
  EXPECT_EQ(grid.CurrentRecord(), 7);
}

}  // namespace

// With no card open the request is refused and creates nothing. With one open, its list is
// extended in place: 5 rows become 9 and the number of cards stays 1.
TEST_F(TimeCardWindowTest, AddingCarsGoesToTheLastOpenedCard) {
  TwoCars();
  ASSERT_TRUE(windows_.Find<TimeCardService>());
  EXPECT_FALSE(windows_.Find<TimeCardService>()->AddCarsToTimeCard("7")) << "no card open";
  EXPECT_TRUE(windows_.FindAll<TimeCards>().empty());
  TfrmTimeCard* card = Open("12");
  ASSERT_EQ(card->dbgResults->RecordCount(), 5);
  EXPECT_TRUE(windows_.Find<TimeCardService>()->AddCarsToTimeCard("7"));
  EXPECT_EQ(windows_.FindAll<TimeCards>().size(), 1u);
  EXPECT_EQ(card->dbgResults->RecordCount(), 9);
  EXPECT_TRUE(card->isVisible());
}

TEST_F(TimeCardWindowTest, TrackTrapSectionsKeepsItsStateUnderItsNameAndReadsTheFormerOne) {
  TwoCars();
  TfrmTimeCard* card = Open("12");
  IniFile ini(dir_.path() + QStringLiteral("/cards.ini"));
  // Written under the former key alone, so the option can become true only if loading falls back
  // to it.
  ini.WriteBool(card->objectName(), QStringLiteral("mnuTrapSections"), true);
  card->LoadSettings(ini);
  EXPECT_TRUE(card->MenuOptions().TrackTrapSections);
  card->SaveSettings(ini);
  EXPECT_TRUE(ini.ReadBool(card->objectName(), QStringLiteral("mnuTrackTrapSections"), false));
  // Once saved under its own name, that key wins.
  ini.WriteBool(card->objectName(), QStringLiteral("mnuTrackTrapSections"), false);
  card->LoadSettings(ini);
  EXPECT_FALSE(card->MenuOptions().TrackTrapSections);
}

TEST_F(TimeCardWindowTest, IncludeInvalidKeepsItsStateUnderItsNameAndReadsTheFormerOne) {
  TwoCars();
  TfrmTimeCard* card = Open("12");
  ASSERT_NE(card->Item(QStringLiteral("mnuIncludeInvalid")), nullptr);
  // The former name survives as a settings key, not as a menu item.
  EXPECT_EQ(card->Item(QStringLiteral("mnuIncludeInvalidatedLaps")), nullptr);
  IniFile ini(dir_.path() + QStringLiteral("/cards.ini"));
  ini.WriteBool(card->objectName(), QStringLiteral("mnuIncludeInvalidatedLaps"), true);
  card->LoadSettings(ini);
  EXPECT_TRUE(card->MenuOptions().IncludeInvalidatedLaps);
  // Loading has to update the menu's check mark as well as the option, or the two would disagree.
  EXPECT_TRUE(card->Item(QStringLiteral("mnuIncludeInvalid"))->isChecked());
  card->SaveSettings(ini);
  EXPECT_TRUE(ini.ReadBool(card->objectName(), QStringLiteral("mnuIncludeInvalid"), false));
  ini.WriteBool(card->objectName(), QStringLiteral("mnuIncludeInvalid"), false);
  card->LoadSettings(ini);
  EXPECT_FALSE(card->MenuOptions().IncludeInvalidatedLaps);
}

// Car Color Rows and Show Speed carry the names the settings page and the other windows use; a
// file of an earlier version holds them under their former names, read until they are saved.
TEST_F(TimeCardWindowTest, RenamedItemsReadTheirFormerKeysOnce) {
  TwoCars();
  TfrmTimeCard* card = Open("12");
  struct Case {
    const char* item;
    const char* former;
    // A pointer to member lets one loop read a different option for each case.
    bool TimeCardMenuOptions::*option;
  };
  const Case cases[] = {{"mnuCarColorRows", "mnuCarColorRow", &TimeCardMenuOptions::CarColorRow},
                        {"mnuShowSpeed", "mnuShowasSpeed", &TimeCardMenuOptions::ShowAsSpeed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_NE(card->Item(QString::fromLatin1(c.item)), nullptr);
    EXPECT_EQ(card->Item(QString::fromLatin1(c.former)), nullptr);
    // A separate file for each case keeps the keys saved by one from influencing the next.
    IniFile ini(dir_.path() + QStringLiteral("/renamed-") + QString::fromLatin1(c.item) + QStringLiteral(".ini"));
    ini.WriteBool(card->objectName(), QString::fromLatin1(c.former), true);
    card->LoadSettings(ini);
    EXPECT_TRUE(card->MenuOptions().*c.option);
    card->SaveSettings(ini);
    EXPECT_TRUE(ini.ReadBool(card->objectName(), QString::fromLatin1(c.item), false));
    ini.WriteBool(card->objectName(), QString::fromLatin1(c.item), false);
    card->LoadSettings(ini);
    EXPECT_FALSE(card->MenuOptions().*c.option) << "the own key wins once saved";
  }
}
