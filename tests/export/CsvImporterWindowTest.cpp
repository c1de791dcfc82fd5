// The CSV importer window over the importer (File > Import opens it: tests/shell/MainFileExchangeTest).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "common/ScriptedWindowUi.h"
#include "common/TestSupport.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "utils/ProgramLocation.h"
#include "store/SessionDatabase.h"
#include "export/TfrmCSVImporter.h"

namespace {

// Drives the CSV importer window with scripted answers and checks its controls, texts and effect
// on the session. A case queues file and input answers in a ScriptedWindowUi, presses the process
// button and then the apply button, and reads the outcome from the widgets, the recorded questions
// and messages, and the current session. That session and the data folder names are shared by the
// whole program, so the importing cases run inside a CleanSession, which resets the model and puts
// the folders back.
QStringList MemoLines(const TfrmCSVImporter& window) { return window.mmoOutput->toPlainText().split(u'\n'); }

// A clean model with its data in a folder of its own, and a scripted user.
struct CleanSession {
  CleanSession() {
    ResetModelGlobals();
    // Restored by position in the destructor: 0 is DataFolder, 1 is DataFileBase.
    saved = {DataFolder, DataFileBase};
    // The slash is needed because DataFileBase is joined by plain concatenation: folder /tmp/x
    // gives /tmp/x/teskaro.
    DataFolder = dir.path() + u'/';
    DataFileBase = DataFolder + QStringLiteral("teskaro");
  }
  // Runs before the members are destroyed, so the database is closed while `dir` still exists.
  ~CleanSession() {
    CloseSessionDatabase(CurrentSession());
    ResetModelGlobals();
    DataFolder = saved[0];
    DataFileBase = saved[1];
  }
  QTemporaryDir dir;
  QStringList saved;
  ScriptedWindowUi ui;
};

}  // namespace

TEST(CsvImporterWindow, OpensWithItsHelpAndOnlyProcessFileEnabled) {
  ScriptedWindowUi ui;
  CsvImporter importer{CurrentSession()};
  TfrmCSVImporter window(importer, ui);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("CSV Importer"));
  // Set before show(), since the help lines checked below carry this address.
  window.TimingWebsite = QStringLiteral("https://timing.example");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Import CSV files"));
  const QStringList lines = MemoLines(window);
  // An ASSERT, so that a shorter memo ends the test before lines[1] and lines[4] are indexed.
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[1], QStringLiteral("A. Download CSV from https://timing.example for each session."));
  EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Make sure you clear the session")));
  EXPECT_TRUE(window.btnProcess->isEnabled());
  EXPECT_FALSE(window.btnApply->isEnabled());
  struct Box {
    QCheckBox* box;
    bool checked;
  } boxes[] = {{window.cbxCrossings, false},
               {window.cbxSections, false},
               {window.cbxPitStops, true},
               {window.cbxLaps, true},
               {window.cbxRaceRank, false}};
  for (const Box& b : boxes) EXPECT_EQ(b.box->isChecked(), b.checked) << b.box->text().toStdString();
  // The boxes are the importer's options.
  window.cbxSections->setChecked(true);
  EXPECT_TRUE(window.Importer().Options.Sections);
  // The memo follows the window's height, 15 pixels above its bottom.
  window.resize(800, 500);
  // QRect::bottom() is top + height - 1, hence the + 1: the memo's last pixel row is 484 and its
  // edge 485.
  EXPECT_EQ(window.mmoOutput->geometry().bottom() + 1, 500 - 15);
  // Without a website the help falls back to general wording.
  EXPECT_EQ(CsvImporterHelpLines({}).value(1),
            QStringLiteral("A. Download CSV from the series' timing website for each session."));
  window.grab().save(testsupport::PicturePath(QStringLiteral("csv-importer.png")));
}

TEST(CsvImporterWindow, ApplyIsOfferedOnlyAfterRowsWereImported) {
  struct Case {
    const char* file;
    QString answer;  // the "Session Type" input box; empty: cancelled
    bool apply;
    bool raceRank;
    QString message;
  } cases[] = {
      {"csv/round-trip.csv", "R", true, true, {}},
      {"csv/round-trip.csv", {}, true, false, {}},
      {"csv/missing-column.csv", {}, false, false, "Could not identify Report Type"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so neither rows nor queued answers carry over from the one before.
    CleanSession f;
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("AP");
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
    CsvImporter importer{CurrentSession()};
    TfrmCSVImporter window(importer, f.ui);
    f.ui.files = {testsupport::DataFile(QString::fromLatin1(c.file))};
    // With no input queued the question counts as cancelled.
    if (!c.answer.isEmpty()) f.ui.inputs = {c.answer};
    window.show();
    QTest::mouseClick(window.btnProcess, Qt::LeftButton);
    EXPECT_EQ(f.ui.questions.value(0), QStringLiteral("Load CSV file")) << c.file;
    // The chosen path must show even when the import then fails, as with missing-column.csv.
    EXPECT_EQ(window.edtFilename->text(),
              f.ui.questions.isEmpty() ? QString() : testsupport::DataFile(QString::fromLatin1(c.file)));
    EXPECT_EQ(window.btnApply->isEnabled(), c.apply) << c.file;
    EXPECT_TRUE(window.btnProcess->isEnabled());
    EXPECT_EQ(window.cbxRaceRank->isChecked(), c.raceRank) << c.file;
    // value(0) is an empty string when no message was shown, which matches the {} of the first two
    // cases.
    EXPECT_EQ(f.ui.messages.value(0), c.message) << c.file;
    if (!c.apply) continue;
    // A cancelled question keeps its default: the type the file was saved with (T), not the session's.
    EXPECT_EQ(window.labSessionCode->text(), c.answer == u"R" ? QStringLiteral("AR") : QStringLiteral("AT"));
    EXPECT_TRUE(MemoLines(window).contains(QStringLiteral("Processing CSV File 100.0%")));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Processing CSV File 100.0%"));
    QTest::mouseClick(window.btnApply, Qt::LeftButton);
    // One click uses up the offer: Apply goes grey again while Process File stays available.
    EXPECT_FALSE(window.btnApply->isEnabled());
    EXPECT_TRUE(window.btnProcess->isEnabled());
    EXPECT_GT(CurrentSession().LiveCompetitors.Length(), 0);
  }
  // A cancelled file dialog leaves everything as it was.
  CleanSession f;
  CsvImporter importer{CurrentSession()};
  TfrmCSVImporter window(importer, f.ui);
  // No file is queued in f.ui, so the dialog returns nothing; the method is called directly,
  // without showing the window.
  window.ProcessUnicode();
  EXPECT_TRUE(window.btnProcess->isEnabled());
  EXPECT_TRUE(window.edtFilename->text().isEmpty());
}
