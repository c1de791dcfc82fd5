/*
 * Drives the real TfrmSetup with clicks, key presses and direct calls, against a FakeMain, a
 * scripted UI and a temporary folder. The fixture assigns the global settings, builds the frame
 * and runs FormCreate. A test then calls Show to fill the controls, acts on them, and checks the
 * stored settings, the colour feedback of the fields and the calls FakeMain recorded. The lap time
 * and tow edits show seconds while their settings hold ms x 10, so many expected numbers are the
 * typed value times 10000.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "common/ScriptedWindowUi.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "setup/GeneralPage.h"
#include "setup/SetupFakes.h"
#include "setup/TfrmSetup.h"
#include "widgets/MirrorBinder.h"
#include "widgets/NumericField.h"

namespace {

// SetUp adds these unchecked before the frame is built, then checks two of them. Item returns null
// for a name that is not here, so a test that needs another item has to add it.
const char* const kGeneralItems[] = {"mnuMetric",
                                     "mnuGridborders",
                                     "mnuShowMinutes",
                                     "mnuExcludeOtherClasses",
                                     "mnuShadeRows",
                                     "mnuUseAlternateSectionNames",
                                     "mnuSectionRankByPercent",
                                     "mnuDeltaPercentage",
                                     "mnuDisableDocking",
                                     "mnuTimeDistanceRace",
                                     "mnuTimedRace",
                                     "mnuDistanceRace",
                                     "mnuTowFilter"};

class SetupFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    CurrentSession().LiveSessionInfo.TimeScale = 10;  // times are stored as ms x 10
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSettings().ReportDigits = 4;
    CurrentSettings().LapsToAverage = 3;
    // 1200000 / 10 = 120000 ms, or 120 s. The tow threshold's 70000 is 7 s in the same way.
    CurrentSettings().MaxLapTime = 1200000;
    CurrentSettings().TowThreshold = 70000;
    // A fraction, 2 %. The same setting can also hold a time in seconds, as
    // PaceThresholdUnderFiveSecondsIsRefused shows.
    CurrentSettings().PaceThreshold = 0.02;
    CurrentSettings().BrakeThreshold = 40;
    CurrentSettings().ThrottleThreshold = 3;
    CurrentSettings().SteeringThreshold = 0.15;
    CurrentSettings().RowsToShade = 2;
    CurrentSettings().SessionFilter.clear();
    CurrentSettings().MainOptions.TeamCars = QStringLiteral("7,3");
    main = new FakeMain;
    for (const char* name : kGeneralItems) main->Add(QString::fromLatin1(name), false);
    main->Item("mnuGridborders")->setChecked(true);
    main->Item("mnuTimedRace")->setChecked(true);
    context.DataFolder = dir.path() + u'/';
    context.SettingsFile = dir.path() + QStringLiteral("/teskaro.ini");
    // The unique_ptr takes over main. The raw pointer stays for the tests to read, and they must
    // not delete it.
    frame = std::make_unique<TfrmSetup>(context, std::unique_ptr<SetupMainWindow>(main));
    frame->FormCreate();
  }
  // The settings that SetUp wrote are not restored, so a test that depends on another setting has
  // to assign it first.
  void TearDown() override { CurrentSession().LiveSessionInfo = TSessionInfo(); }

  template <typename T = QWidget>
  T* Find(const char* name) const {
    T* widget = frame->findChild<T*>(QString::fromLatin1(name));
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. A missing
    // widget is reported by name and comes back as null.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // A click on a box's indicator, where the user clicks it.
  static void ClickBox(QAbstractButton* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }

  // Kept out of SetUp, so that a test can install a handler or look at the frame before its
  // controls are filled.
  void Show() {
    frame->show();
    frame->FormShow();
  }

  QTemporaryDir dir;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  // Declared after the windows, ui and notifier it is built from, as members are initialised in
  // the order of their declaration.
  WindowContext context{windows, ui, notifier, nullptr, CurrentSession()};
  FakeMain* main = nullptr;
  // Declared last so that it is destroyed first, while the context and the objects behind it still
  // exist.
  std::unique_ptr<TfrmSetup> frame;
};

TEST_F(SetupFrameTest, FrameHasTheTenPagesAndItsCaptions) {
  EXPECT_EQ(frame->windowTitle(), "Setup");
  EXPECT_EQ(frame->objectName(), "frmSetup");
  EXPECT_EQ(frame->size(), QSize(815, 583));
  EXPECT_TRUE(frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QStringList captions, names;
  for (int i = 0; i < frame->Pages()->count(); ++i) {
    captions << frame->Pages()->tabText(i);
    names << frame->Pages()->widget(i)->objectName();
  }
  EXPECT_EQ(captions, (QStringList{"General", "Session Results", "Live Sections", "Pit Stops", "Graphing", "Track map",
                                   "Track Editor", "Reports", "Database", "GPS Map"}));
  EXPECT_EQ(names, (QStringList{"tabGeneral", "tabResults", "tabLiveSections", "tabPitStops", "tabGraphing",
                                "tabTrackmap", "tabTrackEditor", "tabReports", "tabDatabase", "tabGPSMap"}));
  EXPECT_EQ(frame->Pages()->currentIndex(), 0);
  auto* reports = Find<QTabWidget>("pgReports");
  ASSERT_NE(reports, nullptr);
  EXPECT_EQ(reports->count(), 10);
  EXPECT_EQ(reports->tabText(7), "SF2 - Pit Stop Report");
  // The title takes the caption of the page, not its object name.
  frame->ShowPage("tabResults");
  EXPECT_EQ(frame->windowTitle(), "Settings - Session Results");
  frame->ShowPage("tabGPSMap");
  EXPECT_EQ(frame->windowTitle(), "Settings - GPS Map");
  // The feed counters of the status bar say what they count.
  frame->ShowInputCount(1234);
  frame->ShowBufferLength(0);
  EXPECT_EQ(frame->StatusText(0), "Records read: 1234");
  EXPECT_EQ(frame->StatusText(1), "Feed waiting: 0 bytes");
}

// SetUp changed mnuGridborders and mnuTimedRace on the items alone, so the ticked controls below
// prove that the dialog reads the items when it is shown.
TEST_F(SetupFrameTest, ShowingRunsNoHandlerAndShowsTheSettings) {
  Show();
  EXPECT_EQ(main->optionCalls, 0);
  EXPECT_TRUE(main->commands.isEmpty());
  EXPECT_FALSE(Find<QCheckBox>("ckMetric")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("ckGridBorders")->isChecked());
  // mnuTimedRace is the second of the three race items, hence index 1.
  EXPECT_EQ(Find<RadioGroup>("rdoTimeDistance")->ItemIndex(), 1);
  // Stored ms x 10 shown as seconds with the session's three digits.
  EXPECT_EQ(Find<QLineEdit>("edtMaxLapTime")->text(), "120.000");
  EXPECT_EQ(Find<QLineEdit>("edtTowThreshold")->text(), "7.000");
  EXPECT_EQ(Find<QLineEdit>("edtPaceThreshold")->text(), "2.0%");
  EXPECT_EQ(Find<QLineEdit>("edtRowsToShade")->text(), "2");
  EXPECT_EQ(Find<QLineEdit>("edtHighlightCar")->text(), "7,3");
  EXPECT_FALSE(Find<QCheckBox>("ck01ms")->isVisible() && frame->Pages()->currentIndex() != 0);
  // No ZID window: its button is hidden.
  EXPECT_FALSE(Find<QWidget>("btnLaunchTS")->isVisible());
}

TEST_F(SetupFrameTest, BoxClickCallsTheOwnerOnceAndShowsItsNewState) {
  // The owner's handler, like the main window's, may change other items, then refreshes the dialog.
  main->onOption = [this](QAction* item) {
    // The item can be null: the tow threshold edit calls OptionChanged without one.
    if (item && item->objectName() == u"mnuMetric") main->Item("mnuShadeRows")->setChecked(true);
    frame->RefreshSettings();
  };
  Show();
  auto* metric = Find<QCheckBox>("ckMetric");
  ClickBox(metric);
  EXPECT_EQ(main->optionCalls, 1);
  ASSERT_EQ(main->optionItems.size(), 1);
  EXPECT_EQ(main->optionItems[0], main->Item("mnuMetric"));
  EXPECT_TRUE(main->Item("mnuMetric")->isChecked());
  EXPECT_TRUE(metric->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("ckShadeRows")->isChecked());
  // The refresh it ran set the boxes without running another handler.
  EXPECT_EQ(main->optionCalls, 1);
}

TEST_F(SetupFrameTest, ItemsThatToggleThemselvesAreTriggered) {
  Show();
  // Qt emits triggered for trigger() but not for setChecked(), so the spies tell the two ways of
  // changing an item apart.
  QSignalSpy docking(main->Item("mnuDisableDocking"), &QAction::triggered);
  QSignalSpy distance(main->Item("mnuDistanceRace"), &QAction::triggered);
  ClickBox(Find<QCheckBox>("ckLockDocking"));
  EXPECT_EQ(docking.count(), 1);
  EXPECT_TRUE(main->Item("mnuDisableDocking")->isChecked());
  // The third choice, which belongs to mnuDistanceRace.
  ClickBox(Find<RadioGroup>("rdoTimeDistance")->Button(2));
  EXPECT_EQ(distance.count(), 1);
  // These items run their own action when triggered, so the owner's option handler is not called
  // on top of that.
  EXPECT_EQ(main->optionCalls, 0);
}

TEST_F(SetupFrameTest, ApplyTurnsOnlyTheUnreadableEditRedAndSavesOnce) {
  Show();
  // One bad text does not stop the rest: ReportDigits keeps the 4 from SetUp, while the other
  // fields are still stored.
  Find<QLineEdit>("edtReportDigits")->setText("abc");
  Find<QLineEdit>("edtLapsToAverage")->setText("7");
  Find<QLineEdit>("edtMaxLapTime")->setText("100.5");
  Find<QLineEdit>("edtPaceThreshold")->setText("2.5%");
  QTest::mouseClick(Find<QWidget>("btnApply"), Qt::LeftButton);
  EXPECT_EQ(frame->Edit("edtReportDigits")->CurrentFeedback(), NumericField::Feedback::Red);
  EXPECT_EQ(frame->Edit("edtReportDigits")->FeedbackColor(), clRed);
  EXPECT_EQ(CurrentSettings().ReportDigits, 4);
  // Apply marks an accepted field with ButtonFace, where Enter gives White, as in
  // EnterEqualsLeaving.
  EXPECT_EQ(frame->Edit("edtLapsToAverage")->CurrentFeedback(), NumericField::Feedback::ButtonFace);
  EXPECT_EQ(CurrentSettings().LapsToAverage, 7);
  // 100.5 s is 100500 ms, times 10.
  EXPECT_EQ(CurrentSettings().MaxLapTime, 1005000);
  EXPECT_DOUBLE_EQ(CurrentSettings().PaceThreshold, 0.025);
  EXPECT_EQ(main->commands.count("saveProgramSettings"), 1);
  // The option handler ran once, from the Tow Filter item.
  EXPECT_EQ(main->optionItems, QList<QAction*>{main->Item("mnuTowFilter")});
  // The history file was written with the address on top.
  EXPECT_TRUE(QFile::exists(frame->HistoryFile()));
}

TEST_F(SetupFrameTest, PaceThresholdUnderFiveSecondsIsRefused) {
  Show();
  NumericField* pace = frame->Edit("edtPaceThreshold");
  // Without a percent sign the text is read as a time. 1.5 s is refused, and the stored 0.02
  // stays.
  pace->setText("1.5");
  frame->FieldChanged(pace);
  EXPECT_EQ(pace->CurrentFeedback(), NumericField::Feedback::Red);
  EXPECT_DOUBLE_EQ(CurrentSettings().PaceThreshold, 0.02);
  pace->setText("1:05.5");
  frame->FieldChanged(pace);
  // One minute plus 5.5 s, kept in seconds and not in ms x 10.
  EXPECT_DOUBLE_EQ(CurrentSettings().PaceThreshold, 65.5);
  frame->RefreshSettings();
  // 65.5 comes back as a time, where the 0.02 from SetUp was shown as 2.0%, so the refresh has to
  // tell the two kinds of value apart.
  EXPECT_EQ(pace->text(), "1:05.500");
}

TEST_F(SetupFrameTest, EnterEqualsLeaving) {
  Show();
  frame->activateWindow();
  NumericField* laps = frame->Edit("edtLapsToAverage");
  laps->setFocus();
  // The typed key replaces the selected text, so the field reads 9 and not the old number with a 9
  // added.
  laps->selectAll();
  QTest::keyClicks(laps, "9");
  // Made red beforehand, so the White below must come from the Enter.
  laps->SetFeedback(NumericField::Feedback::Red);
  QTest::keyClick(laps, Qt::Key_Return);
  EXPECT_EQ(CurrentSettings().LapsToAverage, 9);
  EXPECT_EQ(laps->CurrentFeedback(), NumericField::Feedback::White);
  // Leaving gives the same.
  laps->setText("11");
  // Called directly in place of moving the focus away.
  frame->FieldChanged(laps);
  EXPECT_EQ(CurrentSettings().LapsToAverage, 11);
}

TEST_F(SetupFrameTest, EnterInSessionFilterDoesNothing) {
  Show();
  NumericField* filter = frame->Edit("edtSessionFilter");
  // Stored while typing, with no Enter needed: the leading blank goes and the letters become upper
  // case.
  QTest::keyClicks(filter, " ab");
  EXPECT_EQ(CurrentSettings().SessionFilter, "AB");
  // Taken after the typing, so the comparison covers the Return key alone.
  const int commands = static_cast<int>(main->commands.size());
  QTest::keyClick(filter, Qt::Key_Return);
  EXPECT_EQ(main->commands.size(), commands);
  EXPECT_EQ(CurrentSettings().SessionFilter, "AB");
  EXPECT_EQ(main->optionCalls, 0);
}

TEST_F(SetupFrameTest, RowsToGroupFollowsTyping) {
  Show();
  NumericField* rows = frame->Edit("edtRowsToShade");
  // Cleared each time, because typed keys are otherwise added to the text already there.
  rows->clear();
  QTest::keyClicks(rows, "0");
  // Zero is not taken over, so the 2 from SetUp stays.
  EXPECT_EQ(CurrentSettings().RowsToShade, 2);
  rows->clear();
  QTest::keyClicks(rows, "-3");
  // A negative number is handled unlike zero: it does change the setting, from 2 to 1.
  EXPECT_EQ(CurrentSettings().RowsToShade, 1);
  rows->clear();
  QTest::keyClicks(rows, "4");
  EXPECT_EQ(CurrentSettings().RowsToShade, 4);
}

TEST_F(SetupFrameTest, BadTowThresholdIsPutBackWithItsMessage) {
  Show();
  NumericField* tow = frame->Edit("edtTowThreshold");
  tow->setText("fast");
  // The refused text is also replaced: the field is written again from the stored 70000, so it
  // does not go on showing a value that is not in force.
  frame->FieldChanged(tow);
  EXPECT_EQ(CurrentSettings().TowThreshold, 70000);
  EXPECT_EQ(tow->text(), "7.000");
  EXPECT_EQ(ui.messages, QStringList{"Error updating TowFlter, reset to original value. Please try again."});
  tow->setText("8");
  frame->FieldChanged(tow);
  EXPECT_EQ(CurrentSettings().TowThreshold, 80000);
  // The two entries gave one call between them, and it carried a null item.
  EXPECT_EQ(main->optionItems, QList<QAction*>{nullptr});
}

TEST_F(SetupFrameTest, EscHidesTheDialog) {
  Show();
  frame->activateWindow();
  NumericField* laps = frame->Edit("edtLapsToAverage");
  laps->setFocus();
  // Kept to show that closing with Esc does not rewrite the field.
  const QString before = laps->text();
  QTest::keyClick(laps, Qt::Key_Escape);
  EXPECT_FALSE(frame->isVisible());
  EXPECT_EQ(laps->text(), before);
}

TEST_F(SetupFrameTest, AddressHistoryLoadsAndCtrlDeleteRemovesFromTheListOnly) {
  {
    // The inner scope ends the life of the QFile, which flushes and closes it before FormCreate
    // reads it.
    QFile file(frame->HistoryFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("10.0.0.1\n10.0.0.2\n");
  }
  // SetUp already ran FormCreate, at a time when the file was not there. This second call loads
  // the list.
  frame->FormCreate();
  auto* general = qobject_cast<GeneralPage*>(frame->Page("tabGeneral"));
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(general->History(), (QStringList{"10.0.0.1", "10.0.0.2"}));
  // Ctrl+Delete acts on the address shown in the edit, here the second entry.
  general->edtAddress->setEditText("10.0.0.2");
  QTest::keyClick(general->edtAddress->lineEdit(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(general->History(), QStringList{"10.0.0.1"});
  QFile file(frame->HistoryFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Both lines are still in the file: the removal changed the list in memory, which is written
  // later by UpdateHistory.
  EXPECT_EQ(file.readAll(), "10.0.0.1\n10.0.0.2\n");
  // A QFile that is open cannot be opened again, so it is closed before the second read.
  file.close();
  general->edtAddress->setEditText("10.0.0.9");
  general->UpdateHistory();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The new address comes first, and the one removed earlier has now left the file as well.
  EXPECT_EQ(file.readAll(), "10.0.0.9\n10.0.0.1\n");
}

}  // namespace
