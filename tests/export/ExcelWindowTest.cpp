// The export window driven as a user drives it: workbooks chosen, sheets listed, cells filled,
// cars listed, settings kept, windows added, and a capture replayed into a workbook lap by lap.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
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

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <iostream>
#include <map>
#include <set>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

#include "common/ScriptedWindowUi.h"
#include "common/TestSupport.h"
#include "export/ExportWindows.h"
#include "export/HeadlessCalc.h"
#include "export/TfrmExcelInterface.h"
#include "export/core/CalcWorkbook.h"
#include "export/core/Workbook.h"
#include "export/core/XlsxWorkbook.h"
#include "feeds/DrainListener.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "model/SessionChanges.h"
#include "model/ModelSettings.h"
#include "model/ModelNotifier.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "store/SessionDatabase.h"
#include "utils/CellNames.h"
#include "utils/ProgramLocation.h"
#include "widgets/WindowRegistry.h"

namespace {

struct ExcelRoad {
  // atStart: made as the program's start makes its windows, which leaves this one to its first use;
  // settings: the settings file's text, read as the program's.
  explicit ExcelRoad(bool atStart = false, const QByteArray& settings = {}) {
    // These windows write the workbook file; the Calc link has tests of its own.
    qputenv("TESKARO_CALC", "file");
    ResetModelGlobals();
    saved = {DataFolder, DataFileBase, CurrentSettings().DatabaseFolder};
    DataFolder = CurrentSettings().DatabaseFolder = dir.path() + u'/';
    DataFileBase = DataFolder + QStringLiteral("teskaro");
    context.DataFolder = DataFolder;
    context.DataFileBase = DataFileBase;
    if (!settings.isEmpty()) {
      context.SettingsFile = DataFileBase + QStringLiteral(".ini");
      QFile file(context.SettingsFile);
      if (file.open(QIODevice::WriteOnly)) file.write(settings);
    }
    windows.Context = &context;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterExportWindows();
    CreateWindows(context, atStart);
  }
  ~ExcelRoad() {
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    CloseSessionDatabase(CurrentSession());
    ResetModelGlobals();
    std::tie(DataFolder, DataFileBase, CurrentSettings().DatabaseFolder) = saved;
    qunsetenv("TESKARO_CALC");
  }
  TfrmExcelInterface* Window() const {
    return dynamic_cast<TfrmExcelInterface*>(windows.Form(QStringLiteral("TfrmExcelInterface")));
  }
  // The team's template as the report workbook, loaded; its path.
  QString LoadTeamReportBook() {
    const QString team = dir.filePath(QStringLiteral("team.xlsx"));
    QFile::copy(testsupport::DataFile(QStringLiteral("export/team-template.xlsx")), team);
    Find<QLineEdit>("edtReportWorkbook")->setText(team);
    EXPECT_TRUE(Window()->LoadWorkbook(false));
    return team;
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
  WindowContext context{windows, ui, notifier, &main, CurrentSession()};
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
  EXPECT_EQ(road.windows.Find<SpreadsheetPeer>(), window);
  EXPECT_EQ(window->objectName(), "frmExcelInterface");
  EXPECT_EQ(window->windowTitle(), "Spreadsheet Export") << "the spreadsheet program is the user's, not named";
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
  grab.save(testsupport::PicturePath(QStringLiteral("excel-window.png")));
  EXPECT_GT(grab.width(), 600);
}

// The program's start leaves the window to its first use. Until then the drain's question about
// the car ahead is answered from the window's key, and the laps of the team car it hears are kept
// for it; once made, the window answers, and what it saves is what a window made at the start
// saves.
TEST(ExcelWindow, LeftToItsFirstUseItAnswersAndSavesAsOneMadeAtTheStart) {
  const QByteArray settings =
      "[Excel]\nckGapAhead=0\nedtLapCell=C4\ncbxLapSheet=Stint 2\nckPitStatus=1\nWidth=700\n"
      "[Car_0]\nRegNr=31\nEnabled=1\nSheet=Car 31\n[Car_1]\nRegNr=7\nLapTimeCell=F9\n";
  const auto saved = [](TfrmExcelInterface& window, const QString& file) {
    IniFile ini(file);
    window.SaveSettings(ini);
    ini.UpdateFile();
    QFile text(file);
    return text.open(QIODevice::ReadOnly) ? text.readAll() : QByteArray();
  };
  QByteArray atStart;
  {
    ExcelRoad road(false, settings);
    ASSERT_NE(road.Window(), nullptr);
    atStart = saved(*road.Window(), road.dir.filePath(QStringLiteral("saved.ini")));
  }
  ExcelRoad road(true, settings);
  EXPECT_EQ(road.Window(), nullptr);
  EXPECT_EQ(road.windows.Find<SpreadsheetPeer>(), nullptr);
  const SpreadsheetLapsService* laps = road.windows.Find<SpreadsheetLapsService>();
  ASSERT_NE(laps, nullptr);
  EXPECT_FALSE(laps->GapAhead()) << "the window's key, unmade";
  ModelChanges other;
  other.Flags = ModelChange::BestLaps;
  emit road.notifier.Changed(other);
  ASSERT_NE(road.windows.FindOrMake<SpreadsheetPeer>(), nullptr);
  TfrmExcelInterface* window = road.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->Live().updateNewLaps) << "no team car lap came";
  EXPECT_EQ(road.windows.FindOrMake<SpreadsheetPeer>(), window) << "made once";
  EXPECT_EQ(road.Find<QLineEdit>("edtLapCell")->text(), "C4");
  EXPECT_EQ(saved(*window, road.dir.filePath(QStringLiteral("saved.ini"))), atStart);
  road.Find<QCheckBox>("ckGapAhead")->setChecked(true);
  EXPECT_TRUE(laps->GapAhead()) << "the window's box, once made";

  // A team car lap heard before the window is made is its to write.
  ExcelRoad heard(true);
  ASSERT_NE(heard.windows.Find<SpreadsheetLapsService>(), nullptr);
  EXPECT_TRUE(heard.windows.Find<SpreadsheetLapsService>()->GapAhead()) << "no file: the box as designed";
  ModelChanges lap;
  lap.Flags = ModelChange::TeamCarNewLap;
  emit heard.notifier.Changed(lap);
  ASSERT_NE(heard.windows.FindOrMake<SpreadsheetPeer>(), nullptr);
  EXPECT_TRUE(heard.Window()->Live().updateNewLaps);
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
  EXPECT_EQ(road.Find<QLabel>("lblWorkbookLink")->text(), "Live: Writing the workbook file: fresh.xlsx");
  EXPECT_EQ(Items(road.Find<QComboBox>("cbxLapSheet")), QStringList{"Sheet1"});
  EXPECT_EQ(road.Find<QComboBox>("cbxLapSheet")->currentText(), "Select");
  EXPECT_EQ(road.Find<QComboBox>("cbxDriverSheet")->currentText(), "Laps");
  EXPECT_TRUE(Items(road.Find<QComboBox>("cbxFastLapSheet")).isEmpty()) << "the report boxes wait for their book";
  EXPECT_TRUE(window->Timer()->isActive());

  const QString team = road.LoadTeamReportBook();
  ASSERT_NE(window->ReportBook(), nullptr);
  EXPECT_EQ(Items(road.Find<QComboBox>("cbxFastLapSheet")), (QStringList{"Plan", "Laps"}));
  EXPECT_EQ(Items(road.Find<QComboBox>("cbxLapSheet")), QStringList{"Sheet1"});
  EXPECT_TRUE(road.Find<QPushButton>("btnExportFastLap")->isEnabled());

  // The fast lap ranking into the team's sheet; its buttons are back afterwards.
  const int32_t car = GetCompetitorIndex(CurrentSession(), QStringLiteral("45"), -1, true);
  CurrentSession().LiveCompetitors[car].BestLap.Rank = 1;
  CurrentSession().LiveCompetitors[car].BestLap.LapTime = 92345;
  road.Find<QComboBox>("cbxFastLapSheet")->setCurrentText(QStringLiteral("Laps"));
  road.Find<QLineEdit>("edtFastLapCell")->setText(QStringLiteral("D2"));
  road.Find<QPushButton>("btnExportFastLap")->click();
  EXPECT_EQ(window->windowTitle(), "Spreadsheet Export - Fast Lap Report complete.");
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
  auto rowSheet = [&](int row) { return qobject_cast<QComboBox*>(table->cellWidget(row, 1)); };
  ASSERT_NE(rowSheet(0), nullptr) << "a row's sheet is a box of sheets";
  EXPECT_EQ(rowSheet(0)->currentText(), "Select");
  rowSheet(0)->setCurrentText(QStringLiteral("Car 12"));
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
  EXPECT_EQ(rowSheet(1)->currentText(), "Car 12");

  road.Find<QLineEdit>("edtCarNo")->setText(QStringLiteral("45"));
  road.Find<QCheckBox>("ckPitStatus")->setChecked(true);
  road.Find<QComboBox>("cbxLapSheet")->setCurrentText(QStringLiteral("Live"));
  const QString file = road.dir.filePath(QStringLiteral("excel.ini"));
  {
    IniFile ini(file);
    for (int i = 0; i < 5; ++i)
      ini.WriteString(QStringLiteral("Car_%1").arg(i), QStringLiteral("RegNr"), QString::number(100 + i));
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

// Settings come back from the window's own keys: at start-up a box without its key keeps its
// design state (live update off), "Load Settings" unticks it; a saved live update comes back
// ticked and showing the window starts the timer.
TEST(ExcelWindow, CheckBoxesComeBackFromTheirKeys) {
  ExcelRoad road;
  const QString file = road.dir.filePath(QStringLiteral("boxes.ini"));
  {
    IniFile ini(file);
    ini.WriteBool(QStringLiteral("Excel"), QStringLiteral("ckLiveUpdate"), true);
    ini.WriteBool(QStringLiteral("Excel"), QStringLiteral("ckPitStatus"), true);
    ini.WriteBool(QStringLiteral("Excel"), QStringLiteral("cbxSn"), true);
    ini.WriteBool(QStringLiteral("frmExcelInterface"), QStringLiteral("ckPitInTime"), true);
    ini.UpdateFile();
  }
  TfrmExcelInterface window(road.context, 0);
  auto box = [&](const char* name) { return road.Find<QCheckBox>(name, &window)->isChecked(); };
  IniFile ini(file);
  window.LoadSettings(ini);
  EXPECT_TRUE(box("ckLiveUpdate"));
  EXPECT_TRUE(box("ckPitStatus"));
  EXPECT_TRUE(box("cbxSn"));
  EXPECT_FALSE(box("ckPitInTime")) << "not from a layout section";
  EXPECT_TRUE(box("ckColorCells")) << "no key: its design state";
  EXPECT_FALSE(window.Timer()->isActive());
  window.show();
  window.FormShow();
  EXPECT_TRUE(window.Timer()->isActive());

  window.LoadSettingsFromMenu(ini);
  EXPECT_FALSE(box("ckColorCells")) << "no key: unticked";
  EXPECT_TRUE(box("ckPitStatus"));
  IniFile off(road.dir.filePath(QStringLiteral("none.ini")));
  road.ui.files = {road.dir.filePath(QStringLiteral("live.xlsx"))};
  window.LoadSettingsFromMenu(off);
  EXPECT_FALSE(box("ckLiveUpdate"));
}

// Opening a sheet list takes up the workbook again: a sheet added to the file since shows, in
// every list of that tab and in the rows of the Lap Times tab; the pit boxes wait for the next fill.
TEST(ExcelWindow, SheetListsReloadTheirWorkbookFirst) {
  ExcelRoad road;
  TfrmExcelInterface* window = road.Window();
  window->show();
  const QString path = road.dir.filePath(QStringLiteral("book.xlsx"));
  road.Find<QLineEdit>("edtLiveWorkbook")->setText(path);
  road.ui.files = {path};
  ASSERT_TRUE(window->LoadWorkbook(true));
  road.ui.inputs = {"12"};
  window->AddCar();
  auto* rowSheet = qobject_cast<QComboBox*>(road.Find<QTableWidget>("sgdLapTimes")->cellWidget(0, 1));
  ASSERT_NE(rowSheet, nullptr);
  EXPECT_EQ(Items(rowSheet), QStringList{"Sheet1"});
  {
    // Another program adds a sheet and saves.
    auto other = XlsxWorkbook::Open(path);
    other->AddSheet(QStringLiteral("Laps"));
    other->SaveChanges();
  }
  auto* pit = road.Find<QComboBox>("cbxPitStatusSheet");
  pit->showPopup();
  pit->hidePopup();
  EXPECT_EQ(Items(pit), QStringList{"Sheet1"});
  auto* driver = road.Find<QComboBox>("cbxDriverSheet");
  driver->showPopup();
  driver->hidePopup();
  const QStringList both{"Sheet1", "Laps"};
  EXPECT_EQ(Items(driver), both);
  EXPECT_EQ(Items(pit), both);
  EXPECT_EQ(Items(rowSheet), both);
  EXPECT_EQ(driver->currentText(), "Select");
  EXPECT_TRUE(Items(road.Find<QComboBox>("cbxFastLapSheet")).isEmpty());
}

TEST(ExcelWindow, AddInterfaceKeepsItsOwnWindowAndNumbersTheOthers) {
  ExcelRoad road;
  TfrmExcelInterface* window = road.Window();
  road.ui.inputs = {"2"};  // the proposal: one more
  window->AddInterface();
  ASSERT_EQ(road.windows.FindAll<SpreadsheetPeer>().size(), 1u);
  auto* extra = dynamic_cast<TfrmExcelInterface*>(road.windows.FindAll<SpreadsheetPeer>()[0]);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->SettingsSection(), "Excel1");
  EXPECT_TRUE(extra->isVisible());
  EXPECT_EQ(extra->parentWidget(), &road.main) << "the main window owns every one";
  EXPECT_EQ(road.ui.questions.last(), "Add Spreadsheet Export: Enter # of instances. There are currently 1");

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
  EXPECT_EQ(road.windows.FindAll<SpreadsheetPeer>().size(), 1u);
  // Asked from the extra window itself, and below one: the extras go later, never the caller now.
  road.ui.inputs = {"-3"};
  QPointer<TfrmExcelInterface> gone(extra);
  extra->AddInterface();
  EXPECT_TRUE(road.windows.FindAll<SpreadsheetPeer>().empty());
  EXPECT_FALSE(gone.isNull());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
}

// A capture replayed: each drain in which the followed car completed a lap raises the signal, and
// the next tick writes its rows into a real workbook.
// A log replayed into the window: the first car to complete a lap is followed, and every drain
// that brought it a lap raises the team car's signal before the window's tick, as the main window
// does. `afterTick` runs after each tick.
struct LapReplay {
  LapReplay(ExcelRoad& road, TfrmExcelInterface* window) : road(road), window(window) {
    decoder.CreateFilters();
    hooks.OnPacket = [this](const RmonResult& record) {
      if (record.What != RmonEvent::Standing || !CurrentSession().LiveCompetitors.InRange(record.Car)) return false;
      const TCompetitorInfo& car = CurrentSession().LiveCompetitors[record.Car];
      if (followed.isEmpty() && car.Laps >= 1) {
        followed = car.RegNr;
        this->road.Find<QLineEdit>("edtCarNo")->setText(followed);
      }
      if (car.RegNr == followed) lap = true;
      return false;
    };
    hooks.OnDrainEnd = [this] {
      ModelChanges changes = Changes(CurrentSession()).Take();
      const bool newLap = std::exchange(lap, false);
      if (newLap && signal) changes.Flags |= ModelChange::TeamCarNewLap;
      emit this->road.notifier.Changed(changes);
      this->window->LiveUpdateCheck();
      if (afterTick) afterTick(newLap);
    };
  }
  ~LapReplay() { decoder.ReleaseFilters(); }
  void Play(const QByteArray& log) { ReplayRawLog(log, decoder, drain); }

  ExcelRoad& road;
  TfrmExcelInterface* window;
  TRMON decoder{CurrentSession()};
  InputDrain drain{decoder};
  DrainHooks hooks{drain};
  QString followed;
  bool lap = false;
  // false: the followed car is not the team car, its laps raise no signal.
  bool signal = true;
  std::function<void(bool newLap)> afterTick;
};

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

  LapReplay replay(road, window);
  replay.Play(
      testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4_run32.txt"))));
  const QString followed = replay.followed;
  ASSERT_FALSE(followed.isEmpty());
  const TCompetitorInfo& car =
      CurrentSession().LiveCompetitors[GetCompetitorIndex(CurrentSession(), followed, -1, false)];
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

// A short race of a few laps per car, two classes.
QByteArray ShortRace() {
  RaceOptions options;
  options.Cars = 8;
  options.Classes = 2;
  options.Hours = 0.2;
  options.Seed = 7;
  return RaceLog(options);
}

// The window writes into Calc: its box ticked, the office's accept string in its edit.
void AttachThroughCalc(ExcelRoad& road, TfrmExcelInterface* window, const CalcLinkOptions& link, const QString& path) {
  road.Find<QCheckBox>("ckCalcLink")->setChecked(true);
  road.Find<QLineEdit>("edtCalcAccept")->setText(link.accept);
  window->CalcLink() = link;
  road.Find<QLineEdit>("edtLiveWorkbook")->setText(path);
  road.Find<QCheckBox>("ckLiveUpdate")->setChecked(true);
  road.Find<QLineEdit>("edtUpdateInterval")->setText(QStringLiteral("0"));
  ASSERT_TRUE(window->LoadWorkbook(true)) << road.Find<QLabel>("lblWorkbookLink")->text().toStdString();
  road.Find<QComboBox>("cbxLapSheet")->setCurrentText(QStringLiteral("Laps"));
  window->ApplySheetToAll();
  window->Timer()->stop();  // ticks are driven by the replay
}

// Every cell the reference book holds on the sheet reads back the same from the office, text and
// fill (but for column `skip`); returns the rows compared.
int ExpectSameCells(const MemoryWorkbook& want, CalcWorkbook& office, int sheet, int lastRow, int skip = 0) {
  std::set<int> rows;
  for (const auto& [ref, entry] : want.Values(sheet)) {
    const int row = CellRow(ref), column = ColumnNumber(ref);
    if (row > lastRow || column == skip) continue;
    EXPECT_EQ(office.CellText(sheet, row, column), want.CellText(sheet, row, column)) << ref.toStdString();
    EXPECT_EQ(office.Look(sheet, row, column).fill, want.Look(sheet, row, column).fill) << ref.toStdString();
    rows.insert(row);
  }
  return int(rows.size());
}

// An .ods of the team's, open in a headless Calc: a race replayed into it shows every lap row in
// the office's document, values and looks, while the file stays as the team saved it; the team's
// own cells beside ours keep their values and looks, and their formulas count the new laps.
TEST(ExcelWindow, LapsAppearInTheWorkbookOpenInCalc) {
  if (!HeadlessCalc::Installed()) GTEST_SKIP() << "soffice or python3-uno is not installed (scripts/install-deps)";
  ExcelRoad road;
  HeadlessCalc calc(road.dir.path());
  calc.Start();
  auto bridge = std::make_shared<CalcBridge>(calc.Link());
  bridge->Connect(60);
  const QString path = road.dir.filePath(QStringLiteral("team.ods"));
  {
    std::unique_ptr<CalcWorkbook> team = CalcWorkbook::Open(bridge, path, true, false);
    WorkbookBatch batch(team.get());
    const int laps = team->AddSheet(QStringLiteral("Laps"));
    team->SetCell(0, 1, 1, QStringLiteral("Laps written"));
    team->SetFill(0, 1, 1, 0x80FFFF);
    team->SetFont(0, 1, 1, 0xFF0000, true);
    team->SetCell(0, 1, 2, QStringLiteral("=COUNT($Laps.A2:A500)"));
    team->SetCell(laps, 1, 16, QStringLiteral("tyres"));  // the tyre column is never written
    team->SetFill(laps, 1, 16, 0xCCFFCC);
    team->SetCell(laps, 2, 20, QStringLiteral("=A2*10"));
    batch.Finish();
    team->Store();
    team->CloseDocument();
  }
  const QDateTime stored = QFileInfo(path).lastModified();
  const qint64 storedSize = QFileInfo(path).size();

  TfrmExcelInterface* window = road.Window();
  AttachThroughCalc(road, window, calc.Link(), path);
  EXPECT_EQ(road.Find<QLabel>("lblWorkbookLink")->text(), "Live: Writing through LibreOffice Calc: team.ods");
  EXPECT_EQ(window->windowTitle(), "Connected to Spreadsheet Application, team.ods.");

  // The same cycle into a book in memory, tick for tick: what the office must show.
  MemoryWorkbook want(QStringLiteral("team.ods"), {QStringLiteral("Sheet1"), QStringLiteral("Laps")});
  LiveExport mirror{CurrentSession()};
  LapReplay replay(road, window);
  replay.afterTick = [&](bool newLap) {
    mirror.options = window->Live().options;
    mirror.liveUpdate = true;
    mirror.updateNewLaps = mirror.updateNewLaps || newLap;
    mirror.Tick(&want);
  };
  replay.Play(ShortRace());
  ASSERT_FALSE(replay.followed.isEmpty());
  const int32_t written = window->Live().LastLapUpdated;
  ASSERT_GE(written, 3);
  EXPECT_EQ(mirror.LastLapUpdated, written);
  EXPECT_TRUE(window->LiveLink().ThroughCalc());

  std::unique_ptr<CalcWorkbook> office = CalcWorkbook::Open(bridge, path, false, false);
  ASSERT_TRUE(office->WasOpen()) << "read from the document the office holds, not from the file";
  EXPECT_EQ(ExpectSameCells(want, *office, 1, written + 1), written + 1);
  EXPECT_EQ(office->CellText(1, 1, 1), "LAP");
  EXPECT_EQ(office->Look(1, 1, 1).fill, std::optional<uint32_t>(0xC0C0C0));
  EXPECT_EQ(office->Cell(1, 2, 1).type, "VALUE");
  EXPECT_EQ(office->CellText(1, 2, 1), "1");
  const CalcWorkbook::CellState time = office->Cell(1, 2, 3);
  EXPECT_EQ(time.type, "VALUE") << "a lap time is a time the sheet can compute with";
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")).match(time.text).hasMatch())
      << time.text.toStdString();
  EXPECT_TRUE(office->Look(1, 2, 4).fill.has_value()) << "the flag cell is colour coded";

  // The team's cells.
  EXPECT_EQ(office->CellText(0, 1, 1), "Laps written");
  EXPECT_EQ(office->Look(0, 1, 1).fill, std::optional<uint32_t>(0x80FFFF));
  EXPECT_EQ(office->Look(0, 1, 1).fontColor, std::optional<uint32_t>(0xFF0000));
  EXPECT_TRUE(office->Look(0, 1, 1).bold);
  EXPECT_EQ(office->CellText(0, 1, 2), QString::number(written)) << "the team's formula counts the new laps";
  EXPECT_EQ(office->CellText(1, 1, 16), "tyres");
  EXPECT_EQ(office->Look(1, 1, 16).fill, std::optional<uint32_t>(0xCCFFCC));
  EXPECT_EQ(office->CellText(1, 2, 20), "10");
  // Saving stays the team's.
  EXPECT_EQ(QFileInfo(path).lastModified(), stored);
  EXPECT_EQ(QFileInfo(path).size(), storedSize);
}

// Plays the first half of the short race (cut at a line); the rest is returned.
QByteArray PlayFirstHalf(LapReplay& replay) {
  const QByteArray race = ShortRace();
  const qsizetype half = race.indexOf('\n', race.size() / 2) + 1;
  replay.Play(race.left(half));
  return race.mid(half);
}

// Whatever happens in a test, the office its window's link started ends with it.
struct StopsStartedOffice {
  TfrmExcelInterface* window;
  ~StopsStartedOffice() {
    if (auto bridge = window->LiveLink().Bridge()) try {
        bridge->StopStartedOffice();
      } catch (const std::exception&) {}
  }
};

// Calc killed mid-race: the next tick says so and the file stands in with every lap written so
// far; the program starts Calc again itself, attaches the workbook once it answers, and writes
// every lap into it, none lost.
TEST(ExcelWindow, CalcKilledMidRaceTheFileStandsInAndCalcGetsEveryLapBack) {
  if (!HeadlessCalc::Installed()) GTEST_SKIP() << "soffice or python3-uno is not installed (scripts/install-deps)";
  ExcelRoad road;
  HeadlessCalc calc(road.dir.path());
  calc.Start();
  const QString path = road.dir.filePath(QStringLiteral("live.xlsx"));
  {
    auto book = XlsxWorkbook::Create(path);
    book->AddSheet(QStringLiteral("Laps"));
    book->SaveChanges();
  }
  TfrmExcelInterface* window = road.Window();
  CalcLinkOptions link = calc.Link();
  link.startWhenNone = true;  // the program brings the office back itself
  AttachThroughCalc(road, window, link, path);
  const StopsStartedOffice stop{window};

  const QByteArray race = ShortRace();
  const qsizetype half = race.indexOf('\n', race.size() / 2) + 1;
  QStringList statuses;
  LapReplay replay(road, window);
  replay.afterTick = [&](bool) {
    const QString status = road.Find<QLabel>("lblWorkbookLink")->text();
    if (statuses.isEmpty() || statuses.last() != status) statuses << status;
  };
  replay.Play(race.left(half));
  const int32_t beforeKill = window->Live().LastLapUpdated;
  ASSERT_GE(beforeKill, 2);
  calc.Kill();
  replay.Play(race.mid(half));

  const QString standIn = "Live: LibreOffice Calc does not answer (";
  ASSERT_TRUE(std::any_of(statuses.begin(), statuses.end(), [&](const QString& s) {
    return s.startsWith(standIn) && s.endsWith("): writing the workbook file live.xlsx");
  })) << statuses.join(" | ").toStdString();
  {
    // The file stood in with every lap written before the kill, from the first.
    auto file = XlsxWorkbook::Open(path);
    for (int lap = 1; lap <= beforeKill; ++lap) EXPECT_EQ(file->CellText(1, lap + 1, 1), QString::number(lap)) << lap;
  }

  // The office the program started answers in a while: each tick tries it.
  QElapsedTimer waited;
  waited.start();
  while (!window->LiveLink().ThroughCalc() && waited.elapsed() < 240'000) {
    window->LiveUpdateCheck();
    QTest::qWait(500);
  }
  ASSERT_TRUE(window->LiveLink().ThroughCalc()) << road.Find<QLabel>("lblWorkbookLink")->text().toStdString();
  EXPECT_TRUE(road.Find<QLabel>("lblWorkbookLink")
                  ->text()
                  .startsWith("Live: Writing through LibreOffice Calc: live.xlsx (attached again after: "))
      << road.Find<QLabel>("lblWorkbookLink")->text().toStdString();
  const TCompetitorInfo& car =
      CurrentSession().LiveCompetitors[GetCompetitorIndex(CurrentSession(), replay.followed, -1, false)];
  EXPECT_EQ(window->Live().LastLapUpdated, car.Laps);

  // Every lap, as the cycle writes them all at once now, reads back from the office. "Ahead" waits
  // for the car behind, so a lap written while the race ran may hold "-" where this one has a gap.
  MemoryWorkbook want(QStringLiteral("live.xlsx"), {QStringLiteral("Sheet1"), QStringLiteral("Laps")});
  LiveExport reference{CurrentSession()};
  reference.options = window->Live().options;
  reference.liveUpdate = true;
  reference.updateNewLaps = true;
  reference.Tick(&want);
  ASSERT_EQ(reference.LastLapUpdated, car.Laps);
  CalcLinkOptions reader = calc.Link();
  auto bridge = std::make_shared<CalcBridge>(reader);
  bridge->Connect(60);
  std::unique_ptr<CalcWorkbook> office = CalcWorkbook::Open(bridge, path, false, false);
  ASSERT_TRUE(office->WasOpen());
  EXPECT_EQ(ExpectSameCells(want, *office, 1, car.Laps + 1, ColumnNumber(QStringLiteral("J1"))), car.Laps + 1);
  for (int lap = 1; lap < car.Laps; ++lap) EXPECT_FALSE(office->CellText(1, lap + 1, 10).isEmpty()) << lap;
}

// ---- a Calc link whose office and helper die on the test's word

// A stand-in for the Calc helper, run as a child copy of this program in the helper's place: it
// speaks the helper's JSON lines and keeps its office in files of the folder TESKARO_FAKE_CALC
// names: "office" while the office runs, "document" (the lap cells written into it) while the
// document is open, "starting" while a started office comes up (a second), "starts" (one line a start),
// "dead-start" (a started office dies at once), "writes" (every lap cell ever written) and
// "helper.pid".
int FakeCalcHelper() {
  const QString folder = qEnvironmentVariable("TESKARO_FAKE_CALC");
  auto at = [&](const char* name) { return folder + u'/' + QLatin1String(name); };
  auto has = [&](const char* name) { return QFileInfo::exists(at(name)); };
  auto touch = [&](const char* name) {
    QFile file(at(name));
    return file.open(QIODevice::WriteOnly);
  };
  auto append = [&](const char* name, const QByteArray& line) {
    QFile file(at(name));
    if (file.open(QIODevice::Append)) file.write(line + '\n');
  };
  auto say = [](const QJsonObject& answer) {
    std::cout << QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString() << '\n' << std::flush;
  };
  auto refuse = [&](const QString& why, const char* kind, QJsonObject more = {}) {
    more.insert(QStringLiteral("ok"), false);
    more.insert(QStringLiteral("error"), why);
    more.insert(QLatin1String(kind), true);
    say(more);
  };
  const QString gone =
      QStringLiteral("LibreOffice Calc no longer answers (DisposedException: Binary URP bridge disposed)");
  {
    QFile pid(at("helper.pid"));
    if (pid.open(QIODevice::WriteOnly)) pid.write(QByteArray::number(QCoreApplication::applicationPid()));
  }
  say(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("hello"), 1}});
  bool opened = false;  // the document's handle is this helper's own
  std::string text;
  while (std::getline(std::cin, text)) {
    const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    const QString op = request.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("connect")) {
      // A started office answers a second after its start.
      if (has("starting") && QFileInfo(at("starting")).lastModified().msecsTo(QDateTime::currentDateTime()) > 1000)
        QFile::rename(at("starting"), at("office"));
      if (has("office")) {
        say(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("windows"), false}});
        continue;
      }
      const QString refused = QStringLiteral("LibreOffice Calc does not answer at ") +
                              request.value(QStringLiteral("accept")).toString() +
                              QStringLiteral(" (NoConnectException: Connection refused)");
      if (!request.value(QStringLiteral("start")).toBool()) {
        refuse(refused, "lost");
        continue;
      }
      // An office still coming up is not started twice.
      const bool launch = !has("starting");
      if (launch) append("starts", "start");
      const bool dies = has("dead-start");
      if (launch && !dies) touch("starting");
      refuse(refused + QStringLiteral("; it is starting"), "lost",
             {{QStringLiteral("launched"), launch ? 4242 : 0}, {QStringLiteral("office"), dies ? 0 : 4242}});
    } else if (op == QLatin1String("open")) {
      if (!has("office")) {
        refuse(QStringLiteral("LibreOffice Calc is not connected"), "lost");
        continue;
      }
      const bool found = has("document");
      if (!found) touch("document");
      opened = true;
      say(QJsonObject{{QStringLiteral("ok"), true},
                      {QStringLiteral("doc"), 1},
                      {QStringLiteral("found"), found},
                      {QStringLiteral("sheets"), QJsonArray{QStringLiteral("Sheet1"), QStringLiteral("Laps")}},
                      {QStringLiteral("windows"), false}});
    } else if (op == QLatin1String("batch") || op == QLatin1String("ping")) {
      if (!has("office")) {
        refuse(gone, "lost");
        continue;
      }
      if (!opened || !has("document")) {
        refuse(QStringLiteral("the workbook is not attached"), "closed");
        continue;
      }
      QJsonArray reads;
      for (const QJsonValue& value : request.value(QStringLiteral("ops")).toArray()) {
        const QJsonArray write = value.toArray();
        const QString kind = write.at(0).toString();
        // The lap column of the Laps sheet: its row and value.
        if (kind == QLatin1String("v") && write.at(1).toInt() == 1 && write.at(3).toInt() == 1) {
          const QByteArray line =
              QByteArray::number(write.at(2).toInt()) + '\t' + write.at(4).toVariant().toString().toUtf8();
          append("document", line);
          append("writes", line);
        } else if (kind == QLatin1String("read")) {
          reads.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("EMPTY")},
                                   {QStringLiteral("format"), QStringLiteral("General")}});
        } else if (kind == QLatin1String("active")) {
          reads.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("Laps")}});
        } else if (kind == QLatin1String("colwidth")) {
          reads.append(QJsonObject{{QStringLiteral("width"), 0}});
        }
      }
      say(QJsonObject{{QStringLiteral("ok"), true},
                      {QStringLiteral("sheets"), QJsonArray{QStringLiteral("Sheet1"), QStringLiteral("Laps")}},
                      {QStringLiteral("reads"), reads}});
    } else {
      say(QJsonObject{{QStringLiteral("ok"), true}});
    }
  }
  return 0;
}
const bool kFakeCalcRegistered = testsupport::RegisterChildRoutine("FakeCalcHelper", &FakeCalcHelper);

// The laps of the lines of a fake office's file, each as often as it was written.
std::map<int, int> LapsIn(const QString& file) {
  std::map<int, int> laps;
  QFile read(file);
  if (!read.open(QIODevice::ReadOnly)) return laps;
  for (const QByteArray& line : read.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split('\t');
    bool number = false;
    const int lap = fields.size() == 2 ? fields[1].toDouble(&number) : 0;
    if (number && lap >= 1 && fields[0].toInt() == lap + 1) ++laps[lap];
  }
  return laps;
}

// What the office does on the test's word: killed with its document, only the helper killed
// (Calc keeps the document open), or killed for good (every start dies, until someone starts it).
enum class Death { Office, Helper, OfficeForGood };

// Calc dies mid-race while the followed car is not the team car, so no lap forces a write: the
// link notices by itself within seconds and says so, starts Calc again within its bound (or says it
// gave up), and writes the laps missed meanwhile: all of them into a document opened again from its
// file, only the missed ones into the document Calc kept open.
TEST(ExcelWindow, ADeadCalcIsNoticedBetweenLapsStartedAgainAndGivenTheLapsItMissed) {
  for (const Death death : {Death::Office, Death::Helper, Death::OfficeForGood}) {
    SCOPED_TRACE(int(death));
    ExcelRoad road;
    const QString office = road.dir.filePath(QStringLiteral("office"));
    QDir().mkpath(office);
    auto mark = [&](const char* name) { QFile(office + u'/' + QLatin1String(name)).open(QIODevice::WriteOnly); };
    mark("office");
    // The helper's place is taken by a copy of this program for the length of this case.
    struct FakeHelper {
      explicit FakeHelper(const QString& folder) {
        qputenv("TESKARO_FAKE_CALC", QFile::encodeName(folder));
        qputenv("TESKARO_TEST_CHILD", "FakeCalcHelper");
      }
      ~FakeHelper() {
        qunsetenv("TESKARO_FAKE_CALC");
        qunsetenv("TESKARO_TEST_CHILD");
      }
    } fake(office);
    const QString path = road.dir.filePath(QStringLiteral("live.ods"));
    QFile(path).open(QIODevice::WriteOnly);  // the file's books cannot stand in for an .ods
    CalcLinkOptions link;
    link.accept = QStringLiteral("socket,host=127.0.0.1,port=9;urp;");
    link.python = QCoreApplication::applicationFilePath();
    link.headless = true;
    TfrmExcelInterface* window = road.Window();
    AttachThroughCalc(road, window, link, path);
    ASSERT_TRUE(window->LiveLink().ThroughCalc());
    window->LiveLink().checkSeconds = 0.5;

    LapReplay replay(road, window);
    const QByteArray rest = PlayFirstHalf(replay);
    const int32_t beforeDeath = window->Live().LastLapUpdated;
    ASSERT_GE(beforeDeath, 2);
    EXPECT_EQ(LapsIn(office + QStringLiteral("/document")).size(), size_t(beforeDeath));

    if (death == Death::Helper) {
      QFile pid(office + QStringLiteral("/helper.pid"));
      ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
      ::kill(pid_t(pid.readAll().toLongLong()), SIGKILL);
    } else {
      if (death == Death::OfficeForGood) mark("dead-start");
      QFile::remove(office + QStringLiteral("/office"));
      QFile::remove(office + QStringLiteral("/document"));
    }
    QStringList statuses;
    auto note = [&] {
      const QString status = road.Find<QLabel>("lblWorkbookLink")->text();
      if (statuses.isEmpty() || statuses.last() != status) statuses << status;
    };
    auto tick = [&] {
      window->LiveUpdateCheck();
      note();
      QTest::qWait(100);
    };
    replay.afterTick = [&](bool) { note(); };
    // The followed car runs on, but it is not the team car: no lap asks for a write.
    replay.signal = false;
    replay.Play(rest);
    const TCompetitorInfo& car =
        CurrentSession().LiveCompetitors[GetCompetitorIndex(CurrentSession(), replay.followed, -1, false)];
    ASSERT_GT(car.Laps, beforeDeath);

    const QString lost = death == Death::Helper
                             ? QStringLiteral("the link to LibreOffice Calc stopped")
                             : QStringLiteral(
                                   "LibreOffice Calc no longer answers (DisposedException: Binary URP "
                                   "bridge disposed)");
    const QString writing = QStringLiteral("Live: Writing through LibreOffice Calc: live.ods");
    QElapsedTimer waited;
    waited.start();
    tick();
    if (death == Death::OfficeForGood) {
      // Every start dies: three tries, then it says it gave up and starts no more.
      while (!statuses.last().contains(" tries in ") && waited.elapsed() < 60'000) tick();
      EXPECT_TRUE(statuses.last().startsWith("Live: LibreOffice Calc does not answer (" + lost + "; now: "))
          << statuses.last().toStdString();
      EXPECT_TRUE(statuses.last().contains("; not started again after 3 tries in "))
          << statuses.join(" | ").toStdString();
      EXPECT_TRUE(
          statuses.last().contains(" s: start it, the laps are written once it answers): the laps wait for it ("))
          << statuses.last().toStdString();
      for (int i = 0; i < 5; ++i) tick();
      EXPECT_EQ(testsupport::ReadFile(office + QStringLiteral("/starts")).count('\n'), 3);
      // Someone starts Calc: the link attaches it at its next try.
      QFile::remove(office + QStringLiteral("/dead-start"));
      mark("office");
    }
    while (!(statuses.last().startsWith(writing) && window->Live().LastLapUpdated == car.Laps) &&
           waited.elapsed() < 60'000)
      tick();
    EXPECT_EQ(statuses.last(), writing + " (attached again after: " + lost + ")") << statuses.join(" | ").toStdString();
    if (death == Death::Office) {
      // It was told, with its start, before it was back.
      EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [&](const QString& s) {
        return s.startsWith("Live: LibreOffice Calc does not answer (" + lost + "; now: ") &&
               s.contains("; it is starting; starting it again, try 1 of 3): the laps wait for it (");
      })) << statuses.join(" | ").toStdString();
      EXPECT_EQ(testsupport::ReadFile(office + QStringLiteral("/starts")).count('\n'), 1);
    }
    if (death == Death::Helper) {
      EXPECT_FALSE(QFileInfo::exists(office + QStringLiteral("/starts")));
    }

    // The document holds every lap; the one Calc kept got only those it missed.
    EXPECT_EQ(window->Live().LastLapUpdated, car.Laps);
    const std::map<int, int> document = LapsIn(office + QStringLiteral("/document"));
    const std::map<int, int> writes = LapsIn(office + QStringLiteral("/writes"));
    for (int lap = 1; lap <= car.Laps; ++lap) {
      EXPECT_EQ(document.count(lap), 1u) << lap;
      const int times = writes.count(lap) ? writes.at(lap) : 0;
      EXPECT_EQ(times, lap <= beforeDeath && death != Death::Helper ? 2 : 1) << lap;
    }
  }
}

}  // namespace

namespace {

// A track map that draws a known picture.
class PictureMap : public TrackMapPeer {
 public:
  bool Visible() const override { return true; }
  bool HasTrackPoints() const override { return true; }
  void LoadTrackPoints() override {}
  bool LoadTrackFile(const QString&) override { return true; }
  void Relayout() override {}
  void RecomputeSize() override {}
  void LayoutTrackLabels() override {}
  void SuspendDrawing(bool) override {}
  void SetAnnouncement(const QString&) override {}
  QString Announcement() const override { return {}; }
  QString DisplayType() const override { return {}; }
  void SaveTrackDefinition() override {}
  void StopTimers() override {}
  QImage MapPicture() override {
    ++draws;
    QImage picture(48, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    return picture;
  }
  int draws = 0;
};

// The track map row: its title in the chosen cell, its sheet the selected one, the map's picture
// on the clipboard and a message that says where to paste it.
TEST(ExcelWindow, TheTrackMapGoesOnTheClipboardUnderItsTitle) {
  PictureMap map;
  ExcelRoad road;
  TfrmExcelInterface* window = road.Window();
  const QString team = road.LoadTeamReportBook();
  ASSERT_NE(window->ReportBook(), nullptr);
  auto* button = road.Find<QPushButton>("btnExportTrackMap");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(button->isHidden()) << "the window offers it";
  road.Find<QComboBox>("cbxTrackMapSheet")->setCurrentText(QStringLiteral("Laps"));
  road.Find<QLineEdit>("edtTrackmapCell")->setText(QStringLiteral("B2"));

  button->click();
  EXPECT_EQ(road.ui.messages, QStringList{"There is no track map to copy: open the track map and load a track first."});
  road.ui.messages.clear();
  road.windows.Provide<TrackMapPeer>(&map);
  QGuiApplication::clipboard()->clear();
  button->click();
  road.windows.Provide<TrackMapPeer>(nullptr);
  EXPECT_EQ(map.draws, 1);
  EXPECT_EQ(
      road.ui.messages,
      QStringList{
          "The track map is on the clipboard: paste it (Ctrl+V) under cell B2 of sheet Laps in the spreadsheet."});
  const QImage copied = QGuiApplication::clipboard()->image();
  EXPECT_EQ(copied.size(), QSize(48, 30));
  auto written = XlsxWorkbook::Open(team);
  EXPECT_EQ(written->CellText(1, 2, 2), "Track Map");
  EXPECT_EQ(written->ActiveSheet(), 1);
}

// The sector times log from the window: the button reads "Abort" while the log runs and lets
// events run, so a click on it stops the log after the row being written.
TEST(ExcelWindow, TheSectorTimesLogStopsOnAbort) {
  ExcelRoad road;
  TfrmExcelInterface* window = road.Window();
  SessionDatabaseSetup setup;
  setup.databaseFolder = setup.dataFolder = road.dir.path() + u'/';
  setup.programFileName = QStringLiteral("teskaro");
  setup.inMemory = true;
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("log.abs"), true));
  SessionDb().TnSDatabase->Exec(QStringLiteral(
      "INSERT INTO Competitors (SessionCode, Number, Class, Engine) VALUES ('R1', '12', 'GT', 'V8');"
      "INSERT INTO SessionLog (SessionCode, Number, Class, Driver, Laps, LapTime) VALUES "
      "('R1', '12', 'GT', 'Ann', 1, 92000), ('R1', '12', 'GT', 'Ann', 2, 91000), ('R1', '12', 'GT', 'Ann', 3, 93000);"
      "INSERT INTO SectionLog (SessionCode, Number, Driver, Section, SectionTime, Lap, TrackStatus) VALUES "
      "('R1', '12', 'Ann', 'S1', 30100, 1, 'G'), ('R1', '12', 'Ann', 'S1', 29900, 2, 'G'),"
      "('R1', '12', 'Ann', 'S1', 30500, 3, 'G');"));
  TSectionData section;
  section.Name = QStringLiteral("S1");
  section.SectionType = QStringLiteral("S");
  CurrentSession().TrackData.Sections.Append(section);
  const QString path = road.dir.filePath(QStringLiteral("log.xlsx"));
  road.Find<QLineEdit>("edtReportWorkbook")->setText(path);
  road.ui.files = {path};
  ASSERT_TRUE(window->LoadWorkbook(false));
  road.Find<QCheckBox>("cbxSn")->setChecked(true);
  auto* button = road.Find<QPushButton>("btnExportSectorTimesLog");
  QString during;
  QTimer::singleShot(0, window, [&] {
    during = button->text();
    button->click();
  });
  button->click();
  EXPECT_EQ(during, "Abort");
  EXPECT_EQ(button->text(), "Export");
  EXPECT_EQ(window->windowTitle(), "Spreadsheet Export - Sector Times Log Report Complete.");
  auto written = XlsxWorkbook::Open(path);
  ASSERT_EQ(written->SheetNames(), (QStringList{"Sheet1", "S1"}));
  EXPECT_EQ(written->CellText(1, 2, 7), "29.9");
  EXPECT_EQ(written->CellText(1, 3, 1), "") << "stopped after the first pass";
}

// A control an export reads that is gone (or was never made) leaves its report unwritten and
// says so: no export reads through a missing control.
TEST(ExcelWindow, AMissingControlLeavesItsExportUndoneWithAWord) {
  ExcelRoad road;
  TfrmExcelInterface* window = road.Window();
  const QString team = road.LoadTeamReportBook();
  ASSERT_NE(window->ReportBook(), nullptr);
  const int32_t car = GetCompetitorIndex(CurrentSession(), QStringLiteral("45"), -1, true);
  CurrentSession().LiveCompetitors[car].BestLap.Rank = 1;
  CurrentSession().LiveCompetitors[car].BestLap.LapTime = 92345;
  road.Find<QComboBox>("cbxFastLapSheet")->setCurrentText(QStringLiteral("Laps"));
  for (const char* name : {"edtFastLapCell", "ckSpeed", "edtLapsToAverage", "edtSectorTimesLogCell", "ckColorCells"})
    delete road.Find<QWidget>(name);
  road.Find<QPushButton>("btnExportFastLap")->click();
  EXPECT_EQ(road.ui.messages, QStringList{"The report's sheet or start cell cannot be read: nothing was written."});
  EXPECT_EQ(XlsxWorkbook::Open(team)->CellText(1, 3, 8), "") << "nothing written through a missing cell";
  road.Find<QPushButton>("btnExportSectorTimesLog")->click();
  EXPECT_EQ(road.Find<QPushButton>("btnExportSectorTimesLog")->text(), "Export");
  // The live options read a gone box as off.
  window->LiveUpdateCheck();
}

}  // namespace

namespace {

// The team closes the workbook in Calc mid-race: the next tick says so, opens it again and writes
// every lap into it. A new workbook is made by Calc itself.
TEST(ExcelWindow, AWorkbookClosedInCalcIsOpenedAgainWithEveryLap) {
  if (!HeadlessCalc::Installed()) GTEST_SKIP() << "soffice or python3-uno is not installed (scripts/install-deps)";
  ExcelRoad road;
  HeadlessCalc calc(road.dir.path());
  calc.Start();
  const QString path = road.dir.filePath(QStringLiteral("new.ods"));
  road.ui.files = {path};
  TfrmExcelInterface* window = road.Window();
  AttachThroughCalc(road, window, calc.Link(), path);
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_EQ(road.Find<QLabel>("lblWorkbookLink")->text(), "Live: Writing through LibreOffice Calc: new.ods");
  road.Find<QComboBox>("cbxLapSheet")->setCurrentText(QStringLiteral("Sheet1"));
  window->ApplySheetToAll();

  const QByteArray race = ShortRace();
  const qsizetype half = race.indexOf('\n', race.size() / 2) + 1;
  LapReplay replay(road, window);
  replay.Play(race.left(half));
  ASSERT_GE(window->Live().LastLapUpdated, 2);
  auto bridge = std::make_shared<CalcBridge>(calc.Link());
  bridge->Connect(60);
  CalcWorkbook::Open(bridge, path, false, false)->CloseDocument();
  QStringList statuses;
  replay.afterTick = [&](bool) { statuses << road.Find<QLabel>("lblWorkbookLink")->text(); };
  replay.Play(race.mid(half));
  ASSERT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const QString& s) {
    return s ==
           "Live: Writing through LibreOffice Calc: new.ods (attached again after: the workbook new.ods was closed in "
           "LibreOffice Calc)";
  })) << statuses.join(" | ").toStdString();

  const TCompetitorInfo& car =
      CurrentSession().LiveCompetitors[GetCompetitorIndex(CurrentSession(), replay.followed, -1, false)];
  EXPECT_EQ(window->Live().LastLapUpdated, car.Laps);
  std::unique_ptr<CalcWorkbook> office = CalcWorkbook::Open(bridge, path, false, false);
  ASSERT_TRUE(office->WasOpen());
  EXPECT_EQ(office->CellText(0, 1, 1), "LAP");
  for (int lap = 1; lap <= car.Laps; ++lap) {
    if (car.LapTimes[lap].LapTime <= 0) continue;
    EXPECT_EQ(office->CellText(0, lap + 1, 1), QString::number(lap)) << lap;
  }
}

// The Calc the link started itself is killed between laps: the status says so within seconds
// without a lap to write, the link starts Calc again, and the document it opens again from its
// file gets every lap, those run while Calc was away among them.
TEST(ExcelWindow, TheCalcTheLinkStartedIsKilledBetweenLapsAndStartedAgainWithEveryLap) {
  if (!HeadlessCalc::Installed()) GTEST_SKIP() << "soffice or python3-uno is not installed (scripts/install-deps)";
  ExcelRoad road;
  const HeadlessCalc where(road.dir.path());  // its port and profile; the link starts the office
  CalcLinkOptions link = where.Link();
  link.startWhenNone = true;
  const QString path = road.dir.filePath(QStringLiteral("live.ods"));
  road.ui.files = {path};
  TfrmExcelInterface* window = road.Window();
  window->LiveLink().startWaitSeconds = 240;  // a loaded machine starts Calc slowly
  const StopsStartedOffice stop{window};
  AttachThroughCalc(road, window, link, path);
  road.Find<QComboBox>("cbxLapSheet")->setCurrentText(QStringLiteral("Sheet1"));
  window->ApplySheetToAll();
  ASSERT_EQ(window->LiveLink().Bridge()->OfficeStarts(), 1);

  LapReplay replay(road, window);
  const QByteArray rest = PlayFirstHalf(replay);
  const int32_t beforeKill = window->Live().LastLapUpdated;
  ASSERT_GE(beforeKill, 2);
  const qint64 pid = window->LiveLink()
                         .Bridge()
                         ->Request(QJsonObject{{QStringLiteral("op"), QStringLiteral("office")}})
                         .value(QStringLiteral("pid"))
                         .toInteger();
  ASSERT_GT(pid, 0);
  ::kill(-pid_t(pid), SIGKILL);  // the office and its whole group
  QLabel* status = road.Find<QLabel>("lblWorkbookLink");
  QStringList statuses;
  auto note = [&] {
    if (statuses.isEmpty() || statuses.last() != status->text()) statuses << status->text();
  };
  replay.afterTick = [&](bool) { note(); };
  replay.signal = false;  // the followed car is not the team car: no lap asks for a write
  replay.Play(rest);
  const TCompetitorInfo& car =
      CurrentSession().LiveCompetitors[GetCompetitorIndex(CurrentSession(), replay.followed, -1, false)];
  ASSERT_GT(car.Laps, beforeKill);

  const QString gone = QStringLiteral("LibreOffice Calc no longer answers (");
  QElapsedTimer waited;
  waited.start();
  while (!(window->LiveLink().ThroughCalc() && window->Live().LastLapUpdated == car.Laps) &&
         waited.elapsed() < 300'000) {
    window->LiveUpdateCheck();
    note();
    QTest::qWait(250);
  }
  // Told, with its start, before it was back.
  EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [&](const QString& s) {
    return s.startsWith("Live: LibreOffice Calc does not answer (" + gone) &&
           s.contains("; starting it again, try 1 of 3)");
  })) << statuses.join(" | ").toStdString();
  ASSERT_TRUE(window->LiveLink().ThroughCalc()) << status->text().toStdString();
  EXPECT_TRUE(
      status->text().startsWith("Live: Writing through LibreOffice Calc: live.ods (attached again after: " + gone))
      << status->text().toStdString();
  EXPECT_EQ(window->LiveLink().Bridge()->OfficeStarts(), 2);
  EXPECT_EQ(window->Live().LastLapUpdated, car.Laps);

  CalcLinkOptions reader = link;
  reader.startWhenNone = false;
  auto bridge = std::make_shared<CalcBridge>(reader);
  bridge->Connect(60);
  std::unique_ptr<CalcWorkbook> office = CalcWorkbook::Open(bridge, path, false, false);
  ASSERT_TRUE(office->WasOpen());
  EXPECT_EQ(office->CellText(0, 1, 1), "LAP");
  for (int lap = 1; lap <= car.Laps; ++lap)
    if (car.LapTimes[lap].LapTime > 0) {
      EXPECT_EQ(office->CellText(0, lap + 1, 1), QString::number(lap)) << lap;
    }
}

}  // namespace

namespace {

// Calc chosen but not answering, and not to be started: the file is written, and the status line
// and the captions say so.
TEST(ExcelWindow, WithoutAnAnsweringCalcTheFileIsWrittenAndTheStatusSaysWhy) {
  if (!HeadlessCalc::Installed()) GTEST_SKIP() << "soffice or python3-uno is not installed (scripts/install-deps)";
  ExcelRoad road;
  HeadlessCalc calc(road.dir.path());  // never started
  TfrmExcelInterface* window = road.Window();
  const QString path = road.dir.filePath(QStringLiteral("plain.xlsx"));
  road.ui.files = {path};
  QStringList captions;
  QObject::connect(window, &QWidget::windowTitleChanged, window, [&](const QString& title) { captions << title; });
  AttachThroughCalc(road, window, calc.Link(), path);
  EXPECT_EQ(captions.mid(0, 2), (QStringList{"Try connecting to Spreadsheet Application.",
                                             "Failed connection to Spreadsheet Application."}));
  EXPECT_EQ(window->windowTitle(), "Workbook plain.xlsx loaded.");
  const QString status = road.Find<QLabel>("lblWorkbookLink")->text();
  EXPECT_TRUE(
      status.startsWith("Live: LibreOffice Calc cannot be used (LibreOffice Calc does not answer at " + calc.accept))
      << status.toStdString();
  EXPECT_TRUE(status.endsWith("): writing the workbook file plain.xlsx")) << status.toStdString();
  EXPECT_TRUE(road.ui.messages.isEmpty());
  EXPECT_FALSE(window->LiveLink().ThroughCalc());
}

}  // namespace

// The program drives a spreadsheet program of any make: what the window shows says "Spreadsheet",
// never the name of one make (captions, labels, buttons, items, hints, dialogs).
TEST(ExcelWindow, ItsTextsSaySpreadsheet) {
  ExcelRoad road;
  TfrmExcelInterface* window = road.Window();
  ASSERT_NE(window, nullptr);
  road.Find<QAction>("mnuLoadSettings")->trigger();
  road.Find<QAction>("mnuSaveSettings")->trigger();
  EXPECT_TRUE(road.ui.questions.contains(QStringLiteral("Load Spreadsheet Export Module Settings")));
  EXPECT_TRUE(road.ui.questions.contains(QStringLiteral("Save Spreadsheet Export Module Settings")));
  QStringList texts{window->windowTitle()};
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    texts << widget->toolTip() << widget->windowTitle();
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) texts << edit->placeholderText();
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
      for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
  }
  for (QAction* action : window->findChildren<QAction*>()) texts << action->text() << action->toolTip();
  texts << road.ui.questions;
  const QStringList named = texts.filter(QStringLiteral("Excel"), Qt::CaseInsensitive);
  EXPECT_TRUE(named.isEmpty()) << named.join(u'\n').toStdString();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Spreadsheet Export"));
}
