// The stint report and the drive times as the windows show them, against the headless tool's
// `--report stints` and `--report drivetimes` over the same replayed session: the same rows, cell by
// cell, in the same order; and the grid shows each row's car and driver as the file has them.

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <map>
#include <string>
#include <gtest/gtest.h>

#include "common/FedSession.h"
#include "common/ScriptedWindowUi.h"
#include "common/TestSupport.h"
#include "model/DisplaySource.h"
#include "model/ModelNotifier.h"
#include "model/ModelSettings.h"
#include "model/Ranking.h"
#include "model/Session.h"
#include "platform/Files.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "reports/ReportsWindows.h"
#include "reports/TfrmDriveTimesReport.h"
#include "reports/TfrmStintReport.h"
#include "reports/core/HeadlessReports.h"
#include "store/ReportWorkTable.h"
#include "utils/ProgramLocation.h"
#include "widgets/DataGrid.h"
#include "widgets/WindowRegistry.h"

namespace {

class ReportWindowsHeadless : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWorkTableProcessId(4545);
    saved_ = DataFolder;
  }
  void TearDown() override {
    SessionDb().TnSDatabase = nullptr;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    ResetModelGlobals();
    SetWorkTableProcessId(0);
    DataFolder = saved_;
  }

  // Each program replays the log on its own: the headless tool prints its reports at the end; the
  // window's are made after the display pass that ranks the field by the standings.
  void Replay(const QByteArray& log) {
    SessionDb().TnSDatabase = &db_;
    ASSERT_GT(ReplayIntoCurrentSession(log), 0);
    for (const char* report : {"stints", "drivetimes"}) {
      QString error;
      headless_[report] = ReportCsv(CurrentSession(), QString::fromLatin1(report), QString(), error);
      ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    ASSERT_GT(ReplayIntoCurrentSession(log), 0);
    SelectDisplaySource(CurrentSession());
    RankByStandings(CurrentSession());
    DataFolder = dir_.path() + u'/';
    context_.DataFolder = DataFolder;
    context_.SettingsFile = DataFolder + QStringLiteral("teskaro.ini");
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterReportsWindows();
    CreateWindows(context_);
    // The display pass that read the session's classes rebuilds every window's class menu.
    for (ToolWindow* window : windows_.AllWindows()) window->RebuildClassMenu();
  }

  // The window's saved file against the headless report, line by line; the grid's rows against it.
  void ExpectSameAsHeadless(ToolWindow& window, DataGrid& grid, const char* report) {
    SCOPED_TRACE(report);
    const QString file = dir_.filePath(QString::fromLatin1(report) + QStringLiteral(".csv"));
    ASSERT_TRUE(window.SaveCsvTo(file));
    const QStringList got = testsupport::CsvLines(testsupport::ReadFile(file));
    std::vector<QStringList> shown;
    for (int r = 0; r < grid.RecordCount(); ++r) {
      QStringList texts;
      for (const char* field : {"Car", "Driver"})
        texts << grid.LookOf(r, grid.ColumnOfField(QString::fromLatin1(field))).text;
      shown.push_back(texts);
    }
    const QStringList want = testsupport::CsvLines(headless_[report]);
    ASSERT_GT(want.size(), 1) << report;
    // Every cell of every row, in the same order.
    EXPECT_TRUE(got == want) << testsupport::UnifiedDiff(want.join(QStringLiteral("\n")).toUtf8(),
                                                         got.join(QStringLiteral("\n")).toUtf8(), "headless", "window");

    const QStringList names = testsupport::CsvFields(want[0]);
    ASSERT_EQ(qsizetype(shown.size()), want.size() - 1) << report;
    const qsizetype car = names.indexOf(QStringLiteral("Car")), driver = names.indexOf(QStringLiteral("Driver"));
    ASSERT_GE(car, 0);
    ASSERT_GE(driver, 0);
    for (size_t r = 0; r < shown.size(); ++r) {
      const QStringList cells = testsupport::CsvFields(want[qsizetype(r) + 1]);
      EXPECT_EQ(shown[r], (QStringList{cells.value(car), cells.value(driver)})) << report << " row " << r;
    }
  }

  // Both reports as an official opens them with every car listed.
  void ExpectBothWindowsAsHeadless() {
    auto* stints = static_cast<TfrmStintReport*>(windows_.Form(QStringLiteral("TfrmStintReport")));
    auto* drive = static_cast<TfrmDriveTimesReport*>(windows_.Form(QStringLiteral("TfrmDriveTimesReport")));
    ASSERT_NE(stints, nullptr);
    ASSERT_NE(drive, nullptr);
    stints->Item(QStringLiteral("mnuIncludeAllCars"))->setChecked(true);
    stints->show();
    stints->FormShow();
    ExpectSameAsHeadless(*stints, *stints->dbgResults, "stints");
    drive->Item(QStringLiteral("mnuShowAll"))->setChecked(true);
    drive->show();
    drive->FormShow();
    ExpectSameAsHeadless(*drive, *drive->dbgResults, "drivetimes");
    delete stints;
    delete drive;
  }

  QTemporaryDir dir_;
  QString saved_;
  std::map<std::string, QByteArray> headless_;
  SqliteDatabase db_{QStringLiteral(":memory:")};
  QWidget main_;
  WindowRegistry windows_;
  ScriptedWindowUi ui_;
  ModelNotifier notifier_;
  WindowContext context_{windows_, ui_, notifier_, &main_, CurrentSession()};
};

TEST_F(ReportWindowsHeadless, TheEightHourFinishShowsTheHeadlessReports) {
  Replay(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/2025_8hour_finish_reset.txt"))));
  ExpectBothWindowsAsHeadless();
}

TEST_F(ReportWindowsHeadless, ARaceWithRedFlagsShowsTheHeadlessReports) {
  Replay(RedFlagRaceLog());
  ExpectBothWindowsAsHeadless();
}

// The view part "all" (as `--export-view TfrmStintReport/all` names it) lists every car, as the
// headless report without a car list does, where it once listed a car named "all".
TEST_F(ReportWindowsHeadless, TheStintReportsPartAllListsEveryCar) {
  Replay(RedFlagRaceLog());
  auto* stints = static_cast<TfrmStintReport*>(windows_.Form(QStringLiteral("TfrmStintReport")));
  ASSERT_NE(stints, nullptr);
  stints->show();
  ASSERT_TRUE(stints->ShowPart(QStringLiteral("All")));
  EXPECT_TRUE(stints->Item(QStringLiteral("mnuIncludeAllCars"))->isChecked());
  ExpectSameAsHeadless(*stints, *stints->dbgResults, "stints");
  // A later part of one car starts from the window's own options, not from the "all" before it:
  // the rows of that car alone, as the headless report of that car has them.
  const QStringList all = testsupport::CsvLines(headless_["stints"]);
  ASSERT_GT(all.size(), 2);
  const QString car = testsupport::CsvFields(all[1]).value(0);
  QStringList one{all[0]};
  for (qsizetype r = 1; r < all.size(); ++r)
    if (testsupport::CsvFields(all[r]).value(0) == car) one << all[r];
  ASSERT_LT(one.size(), all.size());
  headless_["stints-car"] = one.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
  ASSERT_TRUE(stints->ShowPart(car));
  EXPECT_FALSE(stints->Item(QStringLiteral("mnuIncludeAllCars"))->isChecked());
  ExpectSameAsHeadless(*stints, *stints->dbgResults, "stints-car");
  delete stints;
}

}  // namespace
