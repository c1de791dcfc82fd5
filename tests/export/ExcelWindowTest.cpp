// The export window driven as a user drives it: workbooks chosen, sheets listed, cells filled,
// cars listed, settings kept, windows added, and a capture replayed into a workbook lap by lap.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "common/ScriptedWindowUi.h"
#include "common/TestSupport.h"
#include "export/ExportWindows.h"
#include "export/TfrmExcelInterface.h"
#include "export/core/Workbook.h"
#include "export/core/XlsxWorkbook.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonDecoder.h"
#include "model/Globals.h"
#include "model/ModelNotifier.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "store/SessionDatabase.h"
#include "utils/ProgramLocation.h"
#include "widgets/WindowRegistry.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

struct ExcelRoad {
  ExcelRoad() {
    ResetModelGlobals();
    CompetitorTableChanged();
    saved = {DataFolder, DataFileBase, DatabaseFolder};
    DataFolder = DatabaseFolder = dir.path() + u'/';
    DataFileBase = DataFolder + QStringLiteral("teskaro");
    context.DataFolder = DataFolder;
    context.DataFileBase = DataFileBase;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterExportWindows();
    CreateWindows(context);
  }
  ~ExcelRoad() {
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    CloseSessionDatabase();
    ResetModelGlobals();
    CompetitorTableChanged();
    std::tie(DataFolder, DataFileBase, DatabaseFolder) = saved;
  }
  TfrmExcelInterface* Window() const {
    return dynamic_cast<TfrmExcelInterface*>(windows.Form(QStringLiteral("TfrmExcelInterface")));
  }
  template <typename T>
  T* Find(const char* name, TfrmExcelInterface* window = nullptr) const {
    return (window ? window : Window())->findChild<T*>(QString::fromLatin1(name));
  }

  QTemporaryDir dir;
  std::tuple<QString, QString, QString> saved;
  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, &main};
};

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

TEST(ExcelWindow, RegistersAsTheSpreadsheetWithItsTabs) {
  ExcelRoad road;
  TfrmExcelInterface* window = road.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(road.windows.Spreadsheet, window);
  EXPECT_EQ(window->objectName(), "frmExcelInterface");
  EXPECT_EQ(window->parentWidget(), &road.main);
  auto* pages = road.Find<QTabWidget>("pgcExcel");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->tabText(0), "Team Live Export");
  EXPECT_EQ(pages->tabText(1), "Lap Times ");
  EXPECT_EQ(pages->tabText(2), "Reports");
  EXPECT_EQ(road.Find<QLineEdit>("edtLapCell")->text(), "A1");
  EXPECT_EQ(road.Find<QLineEdit>("edtPitOutTimeCELL")->text(), "S1");
  EXPECT_FALSE(road.Find<QCheckBox>("ckPitStatus")->isChecked());
  EXPECT_TRUE(road.Find<QCheckBox>("ckColorCells")->isChecked());
  EXPECT_FALSE(road.Find<QPushButton>("btnExportFastLap")->isEnabled());
  EXPECT_TRUE(window->GapAhead());
  road.Find<QCheckBox>("ckGapAhead")->setChecked(false);
  EXPECT_FALSE(window->GapAhead());
  // A lap of the followed car reaches it through the notifier; a new session resets its count.
  window->Live().LastLapUpdated = 9;
  emit road.notifier.SessionCleared();
  EXPECT_EQ(window->Live().LastLapUpdated, 0);
  ModelChanges changes;
  changes.Flags = ModelChange::TeamCarNewLap;
  emit road.notifier.Changed(changes);
  EXPECT_TRUE(window->Live().updateNewLaps);
  window->show();
  QTest::qWait(1);
  const QImage grab = window->grab().toImage();
  grab.save(QCoreApplication::applicationDirPath() + QStringLiteral("/excel-window.png"));
  EXPECT_GT(grab.width(), 600);
}

TEST(ExcelWindow, WorkbooksAreChosenOpenedAndListTheirSheets) {
  ExcelRoad road;
  TfrmExcelInterface* window = road.Window();
  road.Find<QComboBox>("cbxDriverSheet")->setCurrentText(QStringLiteral("Laps"));
  // No path: the file dialog; a new name makes a book holding "Sheet1".
  const QString fresh = road.dir.filePath(QStringLiteral("fresh.xlsx"));
  road.ui.files = {fresh};
  ASSERT_TRUE(window->LoadWorkbook(true));
  EXPECT_TRUE(QFile::exists(fresh));
  EXPECT_EQ(road.Find<QLineEdit>("edtLiveWorkbook")->text(), fresh);
  EXPECT_EQ(window->windowTitle(), "Workbook fresh.xlsx loaded.");
  EXPECT_EQ(Items(road.Find<QComboBox>("cbxLapSheet")), QStringList{"Sheet1"});
  EXPECT_EQ(road.Find<QComboBox>("cbxLapSheet")->currentText(), "Select");
  EXPECT_EQ(road.Find<QComboBox>("cbxDriverSheet")->currentText(), "Laps");
  EXPECT_TRUE(Items(road.Find<QComboBox>("cbxFastLapSheet")).isEmpty()) << "the report boxes wait for their book";
  EXPECT_TRUE(window->Timer()->isActive());

  const QString team = road.dir.filePath(QStringLiteral("team.xlsx"));
  QFile::copy(testsupport::DataFile(QStringLiteral("export/team-template.xlsx")), team);
  road.Find<QLineEdit>("edtReportWorkbook")->setText(team);
  ASSERT_TRUE(window->LoadWorkbook(false));
  EXPECT_EQ(Items(road.Find<QComboBox>("cbxFastLapSheet")), (QStringList{"Plan", "Laps"}));
  EXPECT_EQ(Items(road.Find<QComboBox>("cbxLapSheet")), QStringList{"Sheet1"});
  EXPECT_TRUE(road.Find<QPushButton>("btnExportFastLap")->isEnabled());

  // The fast lap ranking into the team's sheet; its buttons are back afterwards.
  const int32_t car = GetCompetitorIndex(QStringLiteral("45"), -1, true);
  LiveCompetitors[car].BestLap.Rank = 1;
  LiveCompetitors[car].BestLap.LapTime = 92345;
  road.Find<QComboBox>("cbxFastLapSheet")->setCurrentText(QStringLiteral("Laps"));
  road.Find<QLineEdit>("edtFastLapCell")->setText(QStringLiteral("D2"));
  road.Find<QPushButton>("btnExportFastLap")->click();
  EXPECT_EQ(window->windowTitle(), "Excel Interface - Fast Lap Report complete.");
  EXPECT_TRUE(road.Find<QPushButton>("btnExportAll")->isEnabled());
  EXPECT_EQ(XlsxWorkbook::Open(team)->CellText(1, 3, 8), "92.345");
  road.Find<QPushButton>("btnExportAll")->click();
  EXPECT_EQ(road.ui.messages, QStringList{"Export Complete. Continue."});
  road.ui.messages.clear();

  // A damaged file: its cause, and no book attached in its place.
  const QString broken = road.dir.filePath(QStringLiteral("broken.xlsx"));
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a workbook");
  file.close();
  road.Find<QLineEdit>("edtLiveWorkbook")->setText(broken);
  EXPECT_FALSE(window->LoadWorkbook(true));
  ASSERT_EQ(road.ui.messages.size(), 1);
  EXPECT_TRUE(road.ui.messages[0].startsWith("Workbook cannot be opened: not a readable workbook package"))
      << road.ui.messages[0].toStdString();
  EXPECT_EQ(window->LiveBook(), nullptr);

  // A double click on the box chooses again.
  road.ui.files = {fresh};
  QTest::mouseDClick(road.Find<QLineEdit>("edtLiveWorkbook"), Qt::LeftButton);
  EXPECT_EQ(road.Find<QLineEdit>("edtLiveWorkbook")->text(), fresh);
  EXPECT_NE(window->LiveBook(), nullptr);
}

TEST(ExcelWindow, CellsArePopulatedAndSheetsAppliedToAll) {
  ExcelRoad road;
  TfrmExcelInterface* window = road.Window();
  road.Find<QLineEdit>("edtLapCell")->setText(QStringLiteral("C5"));
  window->AutoPopulateCells();
  EXPECT_EQ(road.Find<QLineEdit>("edtDriverCell")->text(), "D5");
  EXPECT_EQ(road.Find<QLineEdit>("edtTeamGapOnTrackCell")->text(), "P5");
  EXPECT_EQ(road.Find<QLineEdit>("edtPitOutTimeCELL")->text(), "S5");
  EXPECT_EQ(road.Find<QLineEdit>("edtTeamAverage")->text(), "A1") << "summary cells stay";
  road.Find<QLineEdit>("edtLapCell")->setText(QStringLiteral("A1"));
  window->AutoPopulateCells();
  EXPECT_EQ(road.Find<QLineEdit>("edtPitStatusCELL")->text(), "O1");
  EXPECT_EQ(road.Find<QLineEdit>("edtPitInTimeCELL")->text(), "P1");
  EXPECT_EQ(road.Find<QLineEdit>("edtPitOutTimeCELL")->text(), "Q1");

  road.Find<QComboBox>("cbxLapSheet")->setCurrentText(QStringLiteral("Live"));
  window->ApplySheetToAll();
  for (const char* name : {"cbxDriverSheet", "cbxPitOutTimeSheet", "cbxP1Laps", "cbxTireSheet"})
    EXPECT_EQ(road.Find<QComboBox>(name)->currentText(), "Live") << name;
  EXPECT_EQ(road.Find<QComboBox>("cbxFastLapSheet")->currentText(), "Select");
}

TEST(ExcelWindow, CarListCommandsAndSettingsRoundTrip) {
  ExcelRoad road;
  TfrmExcelInterface* window = road.Window();
  auto* table = road.Find<QTableWidget>("sgdLapTimes");
  road.ui.inputs = {"12", "12", "12 ", "7"};
  window->AddCar();
  window->AddCar();
  window->AddCar();
  window->AddCar();
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->item(2, 0)->text(), "7");
  table->item(0, 0)->setCheckState(Qt::Checked);
  table->item(0, 1)->setText(QStringLiteral("Car 12"));
  table->item(0, 4)->setText(QStringLiteral("D3"));
  window->Live().rows[2].lastLapUpdated = 40;
  window->DeleteCar(1);
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(1, 0)->text(), "7");
  EXPECT_EQ(window->Live().rows[1].lastLapUpdated, 40) << "the count moves with its car";
  road.ui.inputs = {"8"};
  window->EditCarNumber(1);
  EXPECT_EQ(table->item(1, 0)->text(), "8");
  EXPECT_EQ(window->Live().rows[1].lastLapUpdated, 0) << "another car starts again";
  window->ApplyLapSheetToAll();
  EXPECT_EQ(table->item(1, 1)->text(), "Car 12");

  road.Find<QLineEdit>("edtCarNo")->setText(QStringLiteral("45"));
  road.Find<QCheckBox>("ckPitStatus")->setChecked(true);
  road.Find<QComboBox>("cbxLapSheet")->setCurrentText(QStringLiteral("Live"));
  const QString file = road.dir.filePath(QStringLiteral("excel.ini"));
  {
    IniFile ini(file);
    for (int i = 0; i < 5; ++i) ini.WriteString(QStringLiteral("Car_%1").arg(i), QStringLiteral("RegNr"), QString::number(100 + i));
    window->SaveSettings(ini);
    ini.UpdateFile();
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Car_2")));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("Car_3"))) << "beyond the first gap, unread";
  }
  TfrmExcelInterface other(road.context, 0);
  IniFile ini(file);
  other.LoadSettings(ini);
  EXPECT_EQ(road.Find<QLineEdit>("edtCarNo", &other)->text(), "45");
  EXPECT_TRUE(road.Find<QCheckBox>("ckPitStatus", &other)->isChecked());
  EXPECT_EQ(road.Find<QComboBox>("cbxLapSheet", &other)->currentText(), "Live");
  ASSERT_EQ(other.Live().rows.size(), 2u);
  EXPECT_TRUE(other.Live().rows[0].enabled);
  EXPECT_EQ(other.Live().rows[0].sheet, "Car 12");
  EXPECT_EQ(other.Live().rows[0].lapTimeCell, "D3");
  EXPECT_EQ(other.Live().rows[1].car, "8");

  window->ClearList();
  EXPECT_EQ(table->rowCount(), 0);
}

TEST(ExcelWindow, AddInterfaceKeepsItsOwnWindowAndNumbersTheOthers) {
  ExcelRoad road;
  TfrmExcelInterface* window = road.Window();
  road.ui.inputs = {"2"};  // the proposal: one more
  window->AddInterface();
  ASSERT_EQ(road.windows.Spreadsheets.size(), 1u);
  auto* extra = dynamic_cast<TfrmExcelInterface*>(road.windows.Spreadsheets[0]);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->SettingsSection(), "Excel1");
  EXPECT_TRUE(extra->isVisible());
  EXPECT_EQ(extra->parentWidget(), &road.main) << "the main window owns every one";
  EXPECT_EQ(road.ui.questions.last(), "Add Excel Interface: Enter # of instances. There are currently 1");

  // An extra window's settings go under its own names and do not overwrite the first's.
  road.Find<QLineEdit>("edtCarNo", extra)->setText(QStringLiteral("77"));
  road.Find<QLineEdit>("edtCarNo")->setText(QStringLiteral("45"));
  const QString file = road.dir.filePath(QStringLiteral("two.ini"));
  {
    IniFile ini(file);
    window->SaveSettings(ini);
    ini.UpdateFile();
    EXPECT_EQ(ini.ReadString(QStringLiteral("Excel"), QStringLiteral("edtCarNo")), "45");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Excel1"), QStringLiteral("edtCarNo")), "77");
  }

  road.ui.inputs = {"x"};
  extra->AddInterface();
  EXPECT_EQ(road.windows.Spreadsheets.size(), 1u);
  // Asked from the extra window itself, and below one: the extras go later, never the caller now.
  road.ui.inputs = {"-3"};
  QPointer<TfrmExcelInterface> gone(extra);
  extra->AddInterface();
  EXPECT_TRUE(road.windows.Spreadsheets.empty());
  EXPECT_FALSE(gone.isNull());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
}

// A capture replayed: each drain in which the followed car completed a lap raises the signal, and
// the next tick writes its rows into a real workbook.
TEST(ExcelWindow, AReplayWritesTheFollowedCarLapByLap) {
  ExcelRoad road;
  TfrmExcelInterface* window = road.Window();
  const QString book = road.dir.filePath(QStringLiteral("live.xlsx"));
  road.ui.files = {book};
  road.Find<QCheckBox>("ckLiveUpdate")->setChecked(true);
  road.Find<QLineEdit>("edtUpdateInterval")->setText(QStringLiteral("0"));
  ASSERT_TRUE(window->LoadWorkbook(true));
  road.Find<QComboBox>("cbxLapSheet")->setCurrentText(QStringLiteral("Sheet1"));
  window->ApplySheetToAll();
  window->Timer()->stop();  // ticks are driven by hand below

  TRMON decoder;
  decoder.CreateFilters();
  InputDrain drain(decoder);
  QString followed;
  bool lap = false;
  drain.OnPacket = [&](int32_t rc) {
    if (rc < 100 || rc > 999 || !LiveCompetitors.InRange(rc - 100)) return;
    const TCompetitorInfo& car = LiveCompetitors[rc - 100];
    if (followed.isEmpty() && car.Laps >= 1) {
      followed = car.RegNr;
      road.Find<QLineEdit>("edtCarNo")->setText(followed);
    }
    if (car.RegNr == followed) lap = true;
  };
  drain.OnDrainEnd = [&] {
    ModelChanges changes = TakeModelChanges(ModelChanges::Source::Drain);
    if (std::exchange(lap, false)) changes.Flags |= ModelChange::TeamCarNewLap;
    emit road.notifier.Changed(changes);
    window->LiveUpdateCheck();
  };
  ReplayRawLog(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4.txt"))),
               decoder, drain);
  decoder.ReleaseFilters();
  ASSERT_FALSE(followed.isEmpty());
  const TCompetitorInfo& car = LiveCompetitors[GetCompetitorIndex(followed, -1, false)];
  ASSERT_GT(car.Laps, 3);
  EXPECT_GE(window->Live().LastLapUpdated, car.Laps - 1);

  auto written = XlsxWorkbook::Open(book);
  EXPECT_EQ(written->CellText(0, 1, 1), "LAP");
  EXPECT_EQ(written->CellText(0, 1, 3), "Time");
  int rows = 0;
  for (int lapNumber = 1; lapNumber <= window->Live().LastLapUpdated; ++lapNumber) {
    if (car.LapTimes.InRange(lapNumber) && car.LapTimes[lapNumber].LapTime > 0) {
      EXPECT_EQ(written->CellText(0, lapNumber + 1, 1), QString::number(lapNumber));
      EXPECT_FALSE(written->CellText(0, lapNumber + 1, 3).isEmpty()) << lapNumber;
      ++rows;
    }
  }
  EXPECT_GT(rows, 3);
  EXPECT_TRUE(road.Find<QCheckBox>("ckLiveUpdate")->text().startsWith("Enabled for UpdateCar #" + followed));
}

}  // namespace
