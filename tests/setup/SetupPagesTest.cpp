/*
 * Exercises the results, live sections, track map, GPS map and graphing pages of the settings
 * dialog, and opens the dialog's pages by view name. The pages work on a real StringGrid and on
 * fake main, map and graph windows, which record what reaches them. SetUp shows the frame, so a
 * test starts with pages that are already filled; values changed afterwards appear through
 * RefreshSettings or ShowPage. From there a test edits or clicks, and compares the grid titles,
 * the items and the recorded calls. Several lists are compared whole, which makes the order of the
 * steps in a test matter.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <cmath>

#include "common/ScriptedWindowUi.h"
#include "common/TestSupport.h"
#include "model/ModelSettings.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "setup/GpsMapPage.h"
#include "setup/GraphingPage.h"
#include "setup/LiveSectionsPage.h"
#include "setup/ResultsPage.h"
#include "setup/SetupControls.h"
#include "setup/SetupFakes.h"
#include "setup/TfrmSetup.h"
#include "setup/TrackMapPage.h"
#include "widgets/Controls.h"
#include "widgets/MirrorBinder.h"
#include "widgets/NumericField.h"
#include "widgets/StringGrid.h"

namespace {

class SetupPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSettings().ResultsDigits = 3;
    CurrentSettings().HoldTime = 50000;
    // 150000 / 10 = 15000 ms, which MapNumbers expects to see as 15.000.
    CurrentSettings().PitStopTime = 150000;
    grid.SetColCount(3);
    grid.SetRowCount(2);
    grid.SetCells(0, 0, "P");
    // A column with an empty title. It is dropped when the dialog is shown, so the tests start
    // with P and Nr.
    grid.SetCells(1, 0, "");
    grid.SetCells(2, 0, "Nr");
    grid.SetCells(0, 1, "1");
    grid.SetCells(2, 1, "45");
    main = new FakeMain;
    // Set before the frame is shown, because the results page builds its lists from the titles of
    // this grid.
    main->grid = &grid;
    for (const char* name :
         {"mnuSnTn", "mnuIn", "mnuLn", "mnuPn", "mnuSpeedSections", "mnuCustomSections", "mnuTelemetry",
          "mnuHideFastestSplits", "mnuHideLiveTeam", "mnuHideDeltaRank", "mnuHideTeamCar", "mnuShowMinutes", "mnuVsBS",
          "mnuVsBL", "mnuVsP1", "mnuvsOptimal", "mnuvsP1Optimal", "mnuFullName", "mnuAllAsSpeed"})
      main->Add(QString::fromLatin1(name), false);
    main->Item("mnuSnTn")->setChecked(true);
    main->Item("mnuVsBL")->setChecked(true);
    main->Item("mnuvsOptimal")->setChecked(true);
    // Checked on purpose for the live sections test, whose Telemetry Fields box has to stay
    // unticked all the same.
    main->Item("mnuTelemetry")->setChecked(true);
    for (const char* name : {"mnuHideInactive", "mnuHidePitCars", "mnuSectionLabels", "mnuTrackDataPoints",
                             "mnuTelemetryLapDistance", "mnuTelemetryCarSpeed"})
      map.Add(QString::fromLatin1(name), true);
    // The one map item that starts off, so that a click on its box turns it on.
    map.MapItem("mnuHidePitCars")->setChecked(false);
    frame = std::make_unique<TfrmSetup>(context, std::unique_ptr<SetupMainWindow>(main));
    // Evaluated at each request, so a test can clear withMap and take the map away in the middle
    // of its run. withGraph does the same for the graph window.
    frame->MapPort = [this]() -> SetupMapPort* { return withMap ? &map : nullptr; };
    frame->GraphPort = [this]() -> SetupGraphPort* { return withGraph ? &graph : nullptr; };
    // Comes after both ports are set, so that the first filling of the pages finds the map and the
    // graph.
    frame->show();
    frame->FormShow();
  }
  void TearDown() override {
    CurrentSession().LiveSessionInfo = TSessionInfo();
    // Some tests resize the sections of the track, which belong to the shared session, so the
    // track goes back to its default for the next test.
    CurrentSession().TrackData = TTrackData();
  }
  template <typename T>
  T* Page(const char* name) const {
    // Gives null when the page is not a T, so a wrong type shows up as a null pointer and not as a
    // bad cast.
    return qobject_cast<T*>(frame->Page(QString::fromLatin1(name)));
  }
  template <typename T = QWidget>
  T* Find(const char* name) const {
    T* widget = frame->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  static void ClickBox(QAbstractButton* box) {
    // The indicator sits at the left edge. A click in the middle of a wide box can fall outside
    // the part that reacts.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  static QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  }
  // Row 0 holds the titles, so this gives the present order of the columns.
  QStringList Titles() const {
    QStringList titles;
    for (int col = 0; col < grid.ColCount(); ++col) titles << grid.Cells(col, 0);
    return titles;
  }

  StringGrid grid;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, nullptr, CurrentSession()};
  FakeMain* main = nullptr;
  FakeMap map;
  FakeGraph graph;
  bool withMap = true;
  bool withGraph = true;
  // Declared last and so destroyed before the grid, map and graph, which it reaches through plain
  // pointers.
  std::unique_ptr<TfrmSetup> frame;
};

TEST_F(SetupPagesTest, FieldListsFollowTheGridAndNeverOfferAShownCode) {
  auto* page = Page<ResultsPage>("tabResults");
  ASSERT_NE(page, nullptr);
  // The empty-titled column went; the rest kept their cells.
  EXPECT_EQ(Titles(), (QStringList{"P", "Nr"}));
  EXPECT_EQ(Texts(page->lbxSelected), (QStringList{"P", "Nr"}));
  // P and Nr are on show and so not offered. The Laps column added below takes one more off: 59 -
  // 1 = 58.
  EXPECT_EQ(page->lbxFields->count(), 59);
  // Name leads the list while P is on show; AddRemoveAndMoveColumns checks that P goes back above
  // it.
  EXPECT_EQ(page->lbxFields->item(0)->text(), "Name");
  // The grid gained a column elsewhere (the main window's own editor): the next refresh does not
  // offer it again.
  grid.SetColCount(3);
  grid.SetCells(2, 0, "Laps");
  frame->RefreshSettings();
  EXPECT_TRUE(page->lbxFields->findItems("Laps", Qt::MatchExactly).isEmpty());
  EXPECT_EQ(page->lbxFields->count(), 58);
  EXPECT_EQ(main->optionCalls, 0);
}

TEST_F(SetupPagesTest, AddRemoveAndMoveColumns) {
  auto* page = Page<ResultsPage>("tabResults");
  // Looked up by its text, because the row of a field depends on which others are on show at the
  // moment.
  page->lbxFields->setCurrentRow(page->lbxFields->row(page->lbxFields->findItems("Laps", Qt::MatchExactly).first()));
  // Takes the current row of lbxFields and appends it to the grid as the last column.
  page->addField();
  EXPECT_EQ(Titles(), (QStringList{"P", "Nr", "Laps"}));
  EXPECT_TRUE(page->lbxFields->findItems("Laps", Qt::MatchExactly).isEmpty());
  // Removing "Laps" puts it back right after "Name".
  page->lbxSelected->setCurrentRow(2);
  page->removeField();
  EXPECT_EQ(Titles(), (QStringList{"P", "Nr"}));
  const QStringList available = Texts(page->lbxFields);
  // A returned field goes to its own place in the order of the fields, not to the end of the list.
  EXPECT_EQ(available.indexOf("Laps"), available.indexOf("Name") + 1);
  // "P" goes on top.
  page->lbxSelected->setCurrentRow(0);
  page->removeField();
  EXPECT_EQ(page->lbxFields->item(0)->text(), "P");
  EXPECT_EQ(Titles(), QStringList{"Nr"});
  // TOP_: empty only moves the focus; 10% adds TOP_10%, which removal does not offer back.
  page->edtTopLaps->clear();
  page->addTopAverageLaptimes();
  EXPECT_EQ(Titles(), QStringList{"Nr"});
  page->edtTopLaps->setText("10%");
  page->addTopAverageLaptimes();
  EXPECT_EQ(Titles(), (QStringList{"Nr", "TOP_10%"}));
  // TOP_ columns are made from typed text and are not among the offered fields, so removing one
  // must leave this count as it is.
  const int before = page->lbxFields->count();
  page->lbxSelected->setCurrentRow(1);
  page->removeField();
  EXPECT_EQ(page->lbxFields->count(), before);
  EXPECT_EQ(Titles(), QStringList{"Nr"});
  // Up on the first and Down on the last change nothing.
  page->edtTopLaps->setText("5");
  page->addTopAverageLaptimes();
  page->lbxSelected->setCurrentRow(0);
  page->MoveSelected(-1);
  EXPECT_EQ(Titles(), (QStringList{"Nr", "TOP_5"}));
  // The selection moves along with its column: Nr goes from 0 to 1. The next call therefore moves
  // Nr again and finds it at the end.
  page->MoveSelected(1);
  EXPECT_EQ(Titles(), (QStringList{"TOP_5", "Nr"}));
  EXPECT_EQ(page->lbxSelected->currentRow(), 1);
  page->MoveSelected(1);
  EXPECT_EQ(Titles(), (QStringList{"TOP_5", "Nr"}));
}

TEST_F(SetupPagesTest, SectionColumnsAndHints) {
  // The section names come from the session's track. SetLength has to make room before the entries
  // can be indexed.
  CurrentSession().TrackData.Sections.SetLength(2);
  CurrentSession().TrackData.Sections[0].Name = "S1";
  CurrentSession().TrackData.Sections[1].Name = "S2";
  auto* page = Page<ResultsPage>("tabResults");
  // With neither part picked, the type is asked for first; once BS_ is entered, the section is
  // asked for. Neither refusal adds a column, or the titles compared below would differ.
  page->AddCustomField();
  page->cbxFieldType->setEditText("BS_");
  page->AddCustomField();
  EXPECT_EQ(ui.messages, (QStringList{"Select Field Type", "Select Section"}));
  page->cbxFieldSection->UpdateSectionsList();
  // The list holds just the two sections. The Select that is shown is the text of the edit and not
  // an entry.
  EXPECT_EQ(page->cbxFieldSection->count(), 2);
  EXPECT_EQ(page->cbxFieldSection->currentText(), "Select");
  // With both parts given, the title is joined from them, BS_ + S1 = BS_S1, and the column is
  // added after Nr.
  page->cbxFieldSection->setEditText("S1");
  page->AddCustomField();
  EXPECT_EQ(Titles(), (QStringList{"P", "Nr", "BS_S1"}));
  page->lbxSelected->setCurrentRow(2);
  page->UpdateHint(page->lbxSelected);
  EXPECT_EQ(page->lbxSelected->toolTip(), "BS_S1 - Best Sector time/speed for S1");
}

TEST_F(SetupPagesTest, LiveSectionsShowWithoutApplyingAndClicksReachTheMainWindow) {
  // SetUp has shown the dialog and filled its boxes by now, so zero means that filling them did
  // not apply them.
  EXPECT_EQ(main->optionCalls, 0);
  EXPECT_TRUE(Find<QCheckBox>("ckTrackSections")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("ckSpeedSections")->isChecked());
  // Telemetry Fields is unchecked and hidden whatever its item says.
  EXPECT_FALSE(Find<QCheckBox>("ckTelemetryFields")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("ckTelemetryFields")->isVisible());
  // mnuVsBL is the second choice, after mnuVsBS and before mnuVsP1, which Button(2) picks further
  // down.
  EXPECT_EQ(Find<RadioGroup>("rdoDeltaCalculation")->ItemIndex(), 1);
  // Inverted: "Hide Fastest Splits" off shows the table's box ticked.
  EXPECT_TRUE(Find<QCheckBox>("ckShowFastestSplits")->isChecked());
  frame->ShowPage("tabLiveSections");
  ClickBox(Find<QCheckBox>("ckSpeedSections"));
  EXPECT_TRUE(main->Item("mnuSpeedSections")->isChecked());
  // The box starts ticked while the Hide item is off. The click unticks it and so turns hiding on.
  ClickBox(Find<QCheckBox>("ckShowFastestSplits"));
  EXPECT_TRUE(main->Item("mnuHideFastestSplits")->isChecked());
  // Its refresh runs from the m:ss.nnn item.
  EXPECT_EQ(main->optionItems, (QList<QAction*>{main->Item("mnuSpeedSections"), main->Item("mnuShowMinutes")}));
  ClickBox(Find<QCheckBox>("ckShowDeltaRank"));
  EXPECT_TRUE(main->Item("mnuHideDeltaRank")->isChecked());
  // The whole list is compared, so it also shows that the two earlier clicks sent no command.
  EXPECT_EQ(main->commands, QStringList{"pnlSplitsResize"});
  ClickBox(Find<RadioGroup>("rdoDeltaCalculation")->Button(2));
  EXPECT_TRUE(main->Item("mnuVsP1")->isChecked());
  EXPECT_EQ(main->optionItems.last(), main->Item("mnuVsP1"));
}

TEST_F(SetupPagesTest, MapOptionsSkipTheDisabledBoxes) {
  frame->ShowPage("tabTrackmap");
  auto* page = Page<TrackMapPage>("tabTrackmap");
  EXPECT_TRUE(page->Boxes["ckHideInactive"]->isChecked());
  EXPECT_FALSE(page->Boxes["ckTrackData"]->isEnabled());
  EXPECT_FALSE(page->Boxes["ckTrackData"]->isChecked());
  // The items of the three disabled boxes are checked while the boxes show unticked. A click that
  // copied the whole page to the map would turn those items off.
  ClickBox(page->Boxes["ckHidePitCars"]);
  EXPECT_TRUE(map.MapItem("mnuHidePitCars")->isChecked());
  // The three disabled boxes left their items alone.
  EXPECT_TRUE(map.MapItem("mnuTrackDataPoints")->isChecked());
  EXPECT_TRUE(map.MapItem("mnuTelemetryLapDistance")->isChecked());
  EXPECT_TRUE(map.MapItem("mnuTelemetryCarSpeed")->isChecked());
  EXPECT_TRUE(map.commands.isEmpty());
  ClickBox(page->Boxes["ckSectionLabels"]);
  EXPECT_FALSE(map.MapItem("mnuSectionLabels")->isChecked());
  // With the list still empty after the pit car click, this redraw belongs to the section labels
  // alone.
  EXPECT_EQ(map.commands, QStringList{"RedrawTrack"});
}

TEST_F(SetupPagesTest, MapNumbers) {
  auto* page = Page<TrackMapPage>("tabTrackmap");
  // The percentage typed, then the alpha and the blending expected from it. 255 * 50 / 100 = 127.5
  // is rounded up to 128. Blending is off at both ends, at 0 as well as at 100.
  struct Case {
    const char* text;
    int alpha;
    bool blend;
  };
  for (const Case& c : {Case{"100", 255, false}, Case{"50", 128, true}, Case{"0", 0, false}}) {
    page->Edits["edtMapTransparency"]->setText(c.text);
    page->LeaveNumber(page->Edits["edtMapTransparency"]);
    EXPECT_EQ(map.opacityAlpha, c.alpha) << c.text;
    EXPECT_EQ(map.opacityBlend, c.blend) << c.text;
  }
  // Over 100 percent: the alpha is still 0, as the last case left it.
  page->Edits["edtMapTransparency"]->setText("140");
  page->LeaveNumber(page->Edits["edtMapTransparency"]);
  EXPECT_EQ(map.opacityAlpha, 0);
  page->Edits["edtCarTransparency"]->setText("75");
  page->LeaveNumber(page->Edits["edtCarTransparency"]);
  // 255 * 75 / 100 = 191.25, stored as 191.
  EXPECT_EQ(map.numbers["CarAlpha"], 191);
  page->Edits["edtCarTransparency"]->setText("250");
  page->LeaveNumber(page->Edits["edtCarTransparency"]);
  // 250 is out of range, so the stored 191 stays.
  EXPECT_EQ(map.numbers["CarAlpha"], 191);
  frame->RefreshSettings();
  // 191 / 255 is 74.9 %, which is rounded back to the 75 first typed. The refresh also overwrites
  // the refused 250.
  EXPECT_EQ(page->Edits["edtCarTransparency"]->text(), "75");
  EXPECT_EQ(page->Edits["edtPitStopTime"]->text(), "15.000");
  page->Edits["edtTrackWidth"]->setText("x");
  page->LeaveNumber(page->Edits["edtTrackWidth"]);
  // An unreadable width asks for no redraw, and the transparency edits above did not ask for one
  // either.
  EXPECT_TRUE(map.commands.isEmpty());
  page->Edits["edtTrackWidth"]->setText("9");
  page->LeaveNumber(page->Edits["edtTrackWidth"]);
  EXPECT_EQ(map.numbers["TrackWidth"], 9);
  EXPECT_EQ(map.commands, QStringList{"RedrawTrack"});
}

TEST_F(SetupPagesTest, DefaultCarColorAsksFirst) {
  auto* page = Page<TrackMapPage>("tabTrackmap");
  // The answers are used up in order: yes for the first double click, no for the second.
  ui.yesNo = {true, false};
  QTest::mouseDClick(page->Labels["labDefaultColor"], Qt::LeftButton);
  QTest::mouseDClick(page->Labels["labDefaultColor"], Qt::LeftButton);
  EXPECT_EQ(ui.questions, (QStringList{"Reset All Car Colors?", "Reset All Car Colors?"}));
  // A no does not cancel. Both answers send the command, each with its own argument.
  EXPECT_EQ(map.commands, (QStringList{"setDefaultCarColor:Reset Car Colors", "setDefaultCarColor:Default Color"}));
}

TEST_F(SetupPagesTest, GpsEditsAndNudging) {
  // Replaces the whole set of numbers, and has to come before ShowPage for the edits to show them.
  map.numbers = {{"GpsSFLongitude", -80.0},      {"GpsSFLatitude", 27.0},        {"GpsLongitudeScale", 98000.0},
                 {"GpsLatitudeScale", 111000.0}, {"GpsRotationAdjustment", 0.0}, {"Angle", 0.0}};
  frame->ShowPage("tabGPSMap");
  auto* page = Page<GpsMapPage>("tabGPSMap");
  EXPECT_EQ(page->Edits[GpsEdit::LongitudeScale]->text(), "98000");
  // A scale of 0 is not accepted: 111320 takes its place, both in the map and in the edit.
  page->Edits[GpsEdit::LatitudeScale]->setText("0");
  page->Edits[GpsEdit::RotationAdjustment]->setText("90");
  page->UpdateGPSSettings();
  EXPECT_EQ(map.numbers["GpsLatitudeScale"], 111320.0);
  EXPECT_EQ(page->Edits[GpsEdit::LatitudeScale]->text(), "111320");
  // Typed in degrees and stored in radians: 90 * pi / 180 = pi / 2.
  EXPECT_NEAR(map.numbers["GpsRotationAdjustment"], M_PI / 2, 1e-12);
  // No map file: nothing to write the definition into.
  EXPECT_EQ(map.saves, 0);
  map.fileName = "sebring.trk";
  page->Edits[GpsEdit::LatitudeScale]->setText("-5");
  page->UpdateGPSSettings();
  // Now that the map has a file name, the same call also saves the track definition, once.
  EXPECT_EQ(map.saves, 1);
  // Ctrl+Shift+Right in Latitude Scale moves the longitude scale by 1000.
  QTest::keyClick(page->Edits[GpsEdit::LatitudeScale], Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  // 98000 + 1000. The arrow key picks the axis, not the edit that has the focus. The latitude
  // scale keeps its 111320, which also shows that the -5 was replaced like the 0 before it.
  EXPECT_EQ(map.numbers["GpsLongitudeScale"], 99000.0);
  EXPECT_EQ(map.numbers["GpsLatitudeScale"], 111320.0);
  EXPECT_EQ(page->Edits[GpsEdit::LongitudeScale]->text(), "99000");
  // Ctrl+Up in Rotation Adjustment: 0.01 rad more, about 0.573 degrees shown more.
  QTest::keyClick(page->Edits[GpsEdit::RotationAdjustment], Qt::Key_Up, Qt::ControlModifier);
  // 0.01 * 180 / pi = 0.5729578. The edit has to show enough decimals to stay within the tolerance
  // of 1e-6.
  EXPECT_NEAR(page->Edits[GpsEdit::RotationAdjustment]->text().toDouble(), 90.0 + 0.5729578, 1e-6);
  // Without a map the page does nothing.
  withMap = false;
  // The edit takes the text, but the map keeps its longitude of -80.
  page->Edits[GpsEdit::SFLongitude]->setText("1");
  page->UpdateGPSSettings();
  EXPECT_EQ(map.numbers["GpsSFLongitude"], -80.0);
}

TEST_F(SetupPagesTest, GraphingShowsTheWindowWithoutRunningItsCommands) {
  // The marks, numbers and sections are set before ShowPage, so that the page is filled from them.
  graph.marks.GapAnalysis = true;
  graph.marks.CompareCurrentLap = true;
  graph.marks.ExcludeTow = true;
  graph.numbers = {{"GraphLineWidth", 2}, {"GraphPointSize", 4}, {"MaxLapsToGraph", 30}};
  graph.sections = {"Turn 1"};
  // The track has three sections of different types. The page lists one, the S section that the
  // graph window also names in its section items.
  CurrentSession().TrackData.Sections.SetLength(3);
  CurrentSession().TrackData.Sections[0].Alias = "Turn 1";
  CurrentSession().TrackData.Sections[0].SectionType = "S";
  CurrentSession().TrackData.Sections[1].Alias = "Pit In";
  CurrentSession().TrackData.Sections[1].SectionType = "P";
  CurrentSession().TrackData.Sections[2].Alias = "Trap";
  CurrentSession().TrackData.Sections[2].SectionType = "SP";
  frame->ShowPage("tabGraphing");
  auto* page = Page<GraphingPage>("tabGraphing");
  EXPECT_TRUE(graph.clicks.isEmpty());
  EXPECT_EQ(page->Groups["rdoGraphType"]->ItemIndex(), 1);
  EXPECT_EQ(page->Groups["rdoCompareLap"]->ItemIndex(), 3);
  // No mark for a base lap was set, which gives the first choice.
  EXPECT_EQ(page->Groups["rdoBaseLap"]->ItemIndex(), 0);
  EXPECT_TRUE(page->Boxes["ckExcludeTow"]->isChecked());
  EXPECT_EQ(page->Edits["edtMaxLaps"]->text(), "30");
  ASSERT_EQ(page->SectionList->count(), 1);
  EXPECT_EQ(page->SectionList->item(0)->text(), "Turn 1");
  EXPECT_TRUE(page->Groups["rdoGapAnalysisBaseLap"]->isVisible());
  // The log was empty up to here, so the list compared below follows these actions one by one.
  ClickBox(page->Groups["rdoGraphType"]->Button(6));
  ClickBox(page->Boxes["ckPitStops"]);
  // Not a number, so leaving the edit adds no entry for the line width to the log.
  page->Edits["edtLineWidth"]->setText("x");
  page->Edits["edtLineWidth"]->OnLeave();
  page->Edits["edtPointSize"]->setText("6");
  page->Edits["edtPointSize"]->OnLeave();
  page->selectSection(0);
  EXPECT_EQ(graph.clicks, (QStringList{"mnuSectionAnalysis", "mnuPitStops", "set:GraphPointSize", "Section:Turn 1"}));
  // The port gives null from here on. The box can still be clicked, but the log stays at its four
  // entries.
  withGraph = false;
  ClickBox(page->Boxes["ckYellowLaps"]);
  EXPECT_EQ(graph.clicks.size(), 4);
}

}  // namespace

namespace {

TEST_F(SetupPagesTest, EveryPageOpensByViewNameAndIsGrabbed) {
  // Hands out the frame the fixture already has instead of building another; the fixture goes on
  // owning it. The lambda captures the fixture, so this entry must not be used once the test is
  // over.
  WindowFactories()[QStringLiteral("TfrmSetup")] = [this](WindowContext& made) {
    made.Windows.Forms[QStringLiteral("TfrmSetup")] = frame.get();
  };
  for (int i = 0; i < frame->Pages()->count(); ++i) {
    // The names come from the pages themselves, so a page added to the dialog is opened here too.
    const QString page = frame->Pages()->widget(i)->objectName();
    ToolWindow* window = OpenView(context, QStringLiteral("frmSetup/") + page);
    ASSERT_EQ(window, frame.get()) << page.toStdString();
    EXPECT_EQ(frame->Pages()->currentWidget()->objectName(), page);
    // Saved for looking at; the test compares nothing in the picture.
    frame->grab().save(testsupport::PicturePath(QStringLiteral("setup-") + page + QStringLiteral(".png")));
  }
  // An unknown page gives null, and not the frame with some other page on top. The same holds for
  // an unknown inner tab below.
  EXPECT_EQ(OpenView(context, QStringLiteral("frmSetup/tabNothing")), nullptr);
  // An inner page: the Reports page's pit stop tab.
  ASSERT_EQ(OpenView(context, QStringLiteral("frmSetup/tabReports/tabSF2")), frame.get());
  auto* reports = frame->Pages()->currentWidget()->findChild<QTabWidget*>(QStringLiteral("pgReports"));
  ASSERT_NE(reports, nullptr);
  EXPECT_EQ(reports->currentWidget()->objectName(), "tabSF2");
  // With an inner tab opened, the title takes the caption of that tab and not the one of the
  // Reports page.
  EXPECT_EQ(frame->windowTitle(), "Settings - SF2 - Pit Stop Report");
  EXPECT_EQ(OpenView(context, QStringLiteral("frmSetup/tabReports/tabNothing")), nullptr);
  // The table of factories is global and outlives the test, while the frame behind this entry does
  // not.
  WindowFactories().erase(QStringLiteral("TfrmSetup"));
}

}  // namespace
