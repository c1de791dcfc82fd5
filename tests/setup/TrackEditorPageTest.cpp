/*
 * Drives the track editor page inside a real settings dialog, with a scripted user interface
 * answering its questions and a fake map counting saves. The fixture fills the global session with
 * a 2000 m track of three visible sections and a hidden STOPTIME, then opens the page on it. Tests
 * type into cells, press keys and trigger menu actions, then compare the grids with the session
 * and settings behind them. Because that state is global, it is reset before and after each test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QPushButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "common/ScriptedWindowUi.h"
#include "common/TestSupport.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "model/TrackLayout.h"
#include "setup/SetupFakes.h"
#include "setup/TfrmSetup.h"
#include "setup/TrackEditorPage.h"
#include "widgets/NumericField.h"
#include "widgets/StringGrid.h"

namespace {

// Takes the length in metres but stores it in miles, the unit TSectionData.Length holds.
TSectionData Section(const char* name, const char* start, const char* end, double metres, const char* type) {
  TSectionData section;
  section.Name = QString::fromLatin1(name);
  section.Alias = section.Name;
  section.StartLine = QString::fromLatin1(start);
  section.EndLine = QString::fromLatin1(end);
  section.Length = metres / kMetresPerMile;
  section.SectionType = QString::fromLatin1(type);
  section.Active = true;
  // 0 is a real place on the track, where SF lies, so the positions start at -1 instead.
  section.StartPosition = section.EndPosition = -1;
  return section;
}

// Position stays in metres, unlike a section's Length.
TTimeLine Line(const char* name, double metres) {
  TTimeLine line;
  line.Name = line.Alias = line.TrackLine = QString::fromLatin1(name);
  line.Position = metres;
  line.Active = true;
  return line;
}

class TrackEditorPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    // With this scale one second is stored as 10000 units, which the MaxTrackTime check relies on.
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSession().TrackData.TrackName = QStringLiteral("Test Circuit of the Americas International Raceway");
    // 2000 m is the sum of the visible sections, 800 + 700 + 500.
    CurrentSession().TrackData.TrackLength = 2000.0 / kMetresPerMile;
    CurrentSession().LiveSessionInfo.TrackLength = CurrentSession().TrackData.TrackLength;
    CurrentSession().TrackData.LapStartLine = QStringLiteral("SF");
    // STOPTIME stands second: the grid's rows and the table's positions differ from there on.
    CurrentSession().TrackData.Sections = {Section("S1", "SF", "T1", 800, "S"), Section("STOPTIME", "PI", "PO", 0, "L"),
                                           Section("S2", "T1", "T2", 700, "S"), Section("S3", "T2", "SF", 500, "S")};
    // The count is a separate field and must be kept in step with the table by hand.
    CurrentSession().TrackData.SectionCount = CurrentSession().TrackData.Sections.Length();
    // Each line sits where a section starts: S1 at 0, S2 at 800 and S3 at 800 + 700 = 1500.
    CurrentSession().TrackData.TimeLines = {Line("SF", 0), Line("T1", 800), Line("T2", 1500)};
    main = new FakeMain;
    frame = std::make_unique<TfrmSetup>(context, std::unique_ptr<SetupMainWindow>(main));
    // Hands the dialog the fixture's own map, so a save shows up in map.saves. The dialog doesn't
    // own it, and the map is declared before frame so that it outlives it.
    frame->MapPort = [this]() -> SetupMapPort* { return &map; };
    frame->show();
    frame->FormShow();
    page = qobject_cast<TrackEditorPage*>(frame->Page(QStringLiteral("tabTrackEditor")));
    ASSERT_NE(page, nullptr);
    frame->ShowPage(QStringLiteral("tabTrackEditor"));
  }
  void TearDown() override {
    frame.reset();
    // One test registers a decoder that lives on its own stack; without this the global pointer
    // would outlast it.
    SetProgramDecoder(nullptr);
    ResetModelGlobals();
  }

  // Starts at row 1 because row 0 holds the headings.
  QStringList Column(StringGrid* grid, int col) const {
    QStringList texts;
    for (int r = 1; r < grid->RowCount(); ++r) texts << grid->Cells(col, r);
    return texts;
  }
  // The row showing a section (the layout adds and orders sections at a Save).
  static int RowOf(const StringGrid* grid, const char* name) {
    for (int r = 1; r < grid->RowCount(); ++r)
      if (grid->Cells(0, r) == QLatin1String(name)) return r;
    return -1;
  }
  // Moving the current cell by code isn't a press, so the signal is emitted by hand for the page
  // to learn which row is meant.
  void Press(StringGrid* grid, int col, int row) {
    grid->SetCurrentCell(col, row);
    emit grid->CellPressed(col, row);
  }

  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, nullptr, CurrentSession()};
  FakeMain* main = nullptr;
  FakeMap map;
  std::unique_ptr<TfrmSetup> frame;
  TrackEditorPage* page = nullptr;
};

TEST_F(TrackEditorPageTest, ShowsTheLayoutInTheChosenUnitAndMetricForcesMetres) {
  EXPECT_EQ(frame->windowTitle(), "Settings - Track Editor");
  EXPECT_EQ(page->edtTrackName->text(), "Test Circuit of the Americas International Raceway");
  EXPECT_EQ(page->edtTrackName->cursorPosition(), 0) << "a long name shows its beginning";
  const QFontMetrics metrics(page->sgdTimeLines->font());
  for (int c = 0; c < page->sgdTimeLines->ColCount(); ++c)
    EXPECT_GT(page->sgdTimeLines->ColWidths(c), metrics.horizontalAdvance(page->sgdTimeLines->Cells(c, 0)))
        << page->sgdTimeLines->Cells(c, 0).toStdString();
  EXPECT_EQ(page->lblTrackLength->text(), "Track Length (miles)");
  EXPECT_EQ(page->Unit(), DistanceUnit::Inches);
  EXPECT_EQ(Column(page->sgdSections, 0), (QStringList{"S1", "S2", "S3"}));
  // Inches are metres / 0.0254 without decimals: 800 m gives 31496, 700 m gives 27559 and 500 m
  // gives 19685.
  EXPECT_EQ(Column(page->sgdSections, 4), (QStringList{"31496", "27559", "19685"}));
  EXPECT_EQ(Column(page->sgdTimeLines, 1), (QStringList{"0", "31496", "59055"}));
  EXPECT_EQ(page->sgdSections->Cells(6, 1), "Y");
  EXPECT_TRUE(page->sgdSections->Editing());
  EXPECT_FALSE(page->ckIgnoreT->isVisible());

  // Button 0 is metres, 1 inches and 2 miles.
  page->rdoUnits->button(0)->click();
  EXPECT_EQ(Column(page->sgdSections, 4).first(), "800.0000");
  EXPECT_EQ(page->sgdTimeLines->Cells(1, 3), "1500.0000");

  CurrentSession().LiveSessionInfo.Metric = true;
  page->rdoUnits->button(1)->click();  // inches asked; metric shows metres at once
  EXPECT_EQ(page->Unit(), DistanceUnit::Metres);
  EXPECT_EQ(page->lblTrackLength->text(), "Track Length (km)");
  // The length is held in miles and shown in km here: 2000 m reads 2.000000.
  EXPECT_EQ(page->edtTrackLength->text(), "2.000000");
  EXPECT_EQ(Column(page->sgdSections, 4).first(), "800.0000");
  const QImage grab = frame->grab().toImage();
  grab.save(testsupport::PicturePath(QStringLiteral("setup-track-editor.png")));
  EXPECT_FALSE(grab.isNull());
}

TEST_F(TrackEditorPageTest, RowCommandsActOnTheSectionTheRowNames) {
  // Nothing pressed yet: nothing asked, nothing deleted.
  page->findChild<QAction*>(QStringLiteral("mnuTrackDeleteSection"))->trigger();
  EXPECT_TRUE(ui.questions.isEmpty());
  EXPECT_EQ(CurrentSession().TrackData.Sections.Length(), 4);

  // Row 2 shows S2, the table's third entry (STOPTIME is hidden).
  Press(page->sgdSections, 0, 2);
  // Enter (the questions' default) keeps the section in both questions.
  const TSectionData before = CurrentSession().TrackData.Sections[2];
  // No answers are scripted yet, so both questions get their default.
  page->findChild<QAction*>(QStringLiteral("mnuTrackDeleteSection"))->trigger();
  page->findChild<QAction*>(QStringLiteral("DisableSection"))->trigger();
  ASSERT_EQ(ui.questions.size(), 2);
  EXPECT_EQ(CurrentSession().TrackData.Sections.Length(), 4);
  EXPECT_EQ(CurrentSession().TrackData.Sections[2].Name, "S2");
  EXPECT_EQ(CurrentSession().TrackData.Sections[2].SectionType, before.SectionType);
  EXPECT_EQ(CurrentSession().TrackData.Sections[2].Active, before.Active);
  EXPECT_EQ(map.saves, 0);
  // Emptied so that the next size check counts just the question that follows.
  ui.questions.clear();

  ui.okCancel = {false};
  page->findChild<QAction*>(QStringLiteral("DisableSection"))->trigger();
  ASSERT_EQ(ui.questions.size(), 1);
  EXPECT_EQ(ui.questions.last(), "Deactivate Section S2? This will deactivate the section.");
  ui.okCancel = {true};
  page->findChild<QAction*>(QStringLiteral("mnuTrackDeleteSection"))->trigger();
  EXPECT_EQ(ui.questions.last(),
            "Delete Section S2? This will remove the section from all reports, proceed with caution. Not recommended "
            "during sessions.");
  QStringList names;
  for (const TSectionData& s : CurrentSession().TrackData.Sections) names << s.Name;
  EXPECT_FALSE(names.contains("S2"));
  EXPECT_TRUE(names.contains("STOPTIME"));
  EXPECT_TRUE(names.contains("S3"));
  EXPECT_EQ(map.saves, 1);  // a deleted section is stored at once
  EXPECT_EQ(RowOf(page->sgdSections, "S2"), -1);
  EXPECT_GT(RowOf(page->sgdSections, "S3"), 0);
}

TEST_F(TrackEditorPageTest, TimelineKeysAndMaxTrackTimeTakeTypedValues) {
  page->rdoUnits->button(2)->click();  // miles
  // Row 2 is T1, entry 1 of the time lines. This grid hides nothing, so a row is the index plus
  // one.
  page->sgdTimeLines->SetCells(1, 2, QStringLiteral("0.5"));
  Press(page->sgdTimeLines, 1, 2);
  // Return commits the current cell on key release. The typed 0.5 is read in the chosen unit,
  // miles, and stored in metres.
  QTest::keyRelease(page->sgdTimeLines, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(CurrentSession().TrackData.TimeLines[1].Position, 0.5 * kMetresPerMile);
  EXPECT_EQ(page->sgdTimeLines->Cells(1, 2), "0.500000");

  ui.yesNo = {false};
  QTest::keyRelease(page->sgdTimeLines, Qt::Key_Delete);
  EXPECT_EQ(ui.questions.last(), "Delete Timeline?");
  EXPECT_EQ(CurrentSession().TrackData.TimeLines.Length(), 3);
  ui.yesNo = {true};
  QTest::keyRelease(page->sgdTimeLines, Qt::Key_Delete);
  // Row 2 was still current, so T1 is the line that went, and only after the Yes.
  EXPECT_EQ(Column(page->sgdTimeLines, 0), (QStringList{"SF", "T2"}));

  page->edtMaxTrackTime->setText(QStringLiteral("180.5"));
  QTest::keyClick(page->edtMaxTrackTime, Qt::Key_Return);
  // 180.5 s * 1000 * 10 = 1805000.
  EXPECT_EQ(CurrentSettings().MaxTrackTime, 1805000);  // time scale 10
  page->edtMaxTrackTime->setText(QStringLiteral("soon"));
  QTest::keyClick(page->edtMaxTrackTime, Qt::Key_Return);
  // Text that isn't a time leaves the stored value alone and turns the field red.
  EXPECT_EQ(CurrentSettings().MaxTrackTime, 1805000);
  EXPECT_EQ(page->edtMaxTrackTime->CurrentFeedback(), NumericField::Feedback::Red);
}

TEST_F(TrackEditorPageTest, CustomAndIgnoreTrackRecords) {
  CurrentSession().TrackData.LastTrackRecord = QString(300, u'a') + QString(300, u'b');
  // The record is asked for in two parts, which are joined without a separator; the comma between
  // them comes from the first answer.
  ui.inputs = {QStringLiteral("$T,part1,"), QStringLiteral("part2")};
  page->ckCustomT->click();
  ASSERT_GE(ui.questions.size(), 2);
  // The last two questions are the two parts, so part 1 is the one before last.
  EXPECT_EQ(ui.questions[ui.questions.size() - 2], "Over Ride TrackInfo: Enter replacement $T part 1/2");
  EXPECT_EQ(CurrentSettings().CustomTrackInfo, "$T,part1,part2");
  EXPECT_EQ(main->injected, QStringList{"$T,part1,part2"});

  // Right button: the prompts again without changing the box; cancelled, the offered halves stay.
  ui.inputs.clear();
  CurrentSettings().CustomTrackInfo = QString(300, u'c') + QString(300, u'd');
  QTest::mousePress(page->ckCustomT, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_TRUE(page->ckCustomT->isChecked());
  EXPECT_EQ(main->injected.last().size(), 600);  // not cut at 510
  // A left click does toggle the box, and unticking it clears the custom record.
  page->ckCustomT->click();
  EXPECT_TRUE(CurrentSettings().CustomTrackInfo.isEmpty());

  TRMON decoder{CurrentSession()};
  SetProgramDecoder(&decoder);
  // The box is the inverse of the filter: filter off means the track record is ignored and the box
  // is ticked.
  decoder.SetFilter(kFilterTrackDefinition, false);
  // Shows the page again so that it picks up the decoder registered after it was opened.
  page->tabTrackEditorShow(true);
  EXPECT_TRUE(page->ckIgnoreT->isVisible());
  EXPECT_TRUE(page->ckIgnoreT->isChecked());
  page->ckIgnoreT->click();
  EXPECT_TRUE(decoder.Filter(kFilterTrackDefinition));
}

TEST_F(TrackEditorPageTest, SaveStoresThroughTheMapAndAddSectionAsksForMissingLines) {
  QTemporaryDir dir;
  CurrentSettings().MapFileName = dir.filePath(QStringLiteral("track.bmp"));
  page->sgdSections->SetCells(1, 1, QStringLiteral("Turn One"));
  page->edtTowTimeLines->setText(QStringLiteral("T1,T2"));
  page->btnTrackSave->click();
  EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
  EXPECT_EQ(map.saves, 1);
  // A comma is added at both ends, so every name stands between two commas.
  EXPECT_EQ(CurrentSettings().TowTimeLines, ",T1,T2,");
  EXPECT_EQ(page->edtTowTimeLines->text(), ",T1,T2,");
  ASSERT_GT(RowOf(page->sgdSections, "S1"), 0);
  // The row is looked up by name because saving may reorder the sections.
  EXPECT_EQ(page->sgdSections->Cells(1, RowOf(page->sgdSections, "S1")), "Turn One");

  // A start line that does not exist: Cancel adds nothing, Ignore adds it without distances.
  const int32_t sections = CurrentSession().TrackData.Sections.Length();
  // The answers are used in the order asked: section name, start line, end line. T7 isn't among
  // the time lines, which brings up the question.
  ui.inputs = {QStringLiteral("Chicane"), QStringLiteral("T7"), QStringLiteral("T2")};
  ui.cancelIgnore = {false};
  page->btnAddSection->click();
  EXPECT_TRUE(ui.questions.last().startsWith("Section Start Timeline (T7) not found."));
  EXPECT_EQ(CurrentSession().TrackData.Sections.Length(), sections);
  // The cancelled attempt used up its answers, so the script is filled again.
  ui.inputs = {QStringLiteral("Chicane"), QStringLiteral("T7"), QStringLiteral("T2")};
  ui.cancelIgnore = {true};
  page->btnAddSection->click();
  // One save came from the Save button and one from this added section; the cancelled attempt
  // stored nothing.
  EXPECT_EQ(map.saves, 2);
  EXPECT_TRUE(Column(page->sgdSections, 0).contains("Chicane"));
}

}  // namespace
