// The settings dialog's Pit Stops page over a frame of its own: the defaults shown and saved, the
// CSV export and import, a class's defaults, the calculator, the boxes that mirror the pit windows.

#include <QAction>
#include <QFile>
#include <gtest/gtest.h>

#include "model/DataFiles.h"
#include "model/FieldBuilder.h"
#include "pits/PitStopsPage.h"
#include "pits/PitsFixture.h"
#include "pits/TfrmPitWindows.h"
#include "platform/IniFile.h"
#include "widgets/NumericField.h"
#include "widgets/StringGrid.h"

namespace {

// Stands in for the main window: it offers one checkable action, records commands and counts
// option changes, so a test can see what the page passed on. The grid and the input thread are
// null here.
class MainStandIn : public SetupMainWindow {
 public:
  QObject owner;
  QAction* individual = nullptr;
  QStringList commands;
  int options = 0;
  MainStandIn() {
    individual = new QAction(QStringLiteral("Individual Max Laps"), &owner);
    individual->setObjectName(QStringLiteral("mnuUseIndividualMaxLaps"));
    individual->setCheckable(true);
  }
  // Only the individual max laps item exists; every other name gets null.
  QAction* Item(const QString& name) const override { return name == individual->objectName() ? individual : nullptr; }
  void OptionChanged(QAction*) override { ++options; }
  void Command(const QString& name) override { commands << name; }
  StringGrid* ResultsGrid() const override { return nullptr; }
  TColor Colour(const QString&) const override { return clBtnFace; }
  QFont Font(const QString&) const override { return {}; }
  TInputThread* Input() const override { return nullptr; }
};

class FrameStandIn : public SetupFrame {
 public:
  // The shell is kept by reference and must outlive the frame.
  explicit FrameStandIn(testsupport::PitsShell& shell) : shell_(shell) {}
  void RefreshSettings() override { ++refreshes; }
  void ApplySettings() override {}
  void ShowPage(const QString&) override {}
  void FieldChanged(QWidget*) override {}
  SetupMainWindow* Main() const override { return &main; }
  WindowUi& Ui() const override { return shell_.ui; }
  WindowContext* Context() const override { return &shell_.context; }
  // Mutable because the const Main() hands out a non-const pointer to it.
  mutable MainStandIn main;
  int refreshes = 0;

 private:
  testsupport::PitsShell& shell_;
};

// Member order matters: the page is built last on the frame, which borrows the shell, and
// destruction runs in reverse, so the page goes before both.
struct Page {
  testsupport::FieldBuilder field;
  testsupport::PitsShell shell;
  FrameStandIn frame{shell};
  std::unique_ptr<PitStopsPage> page;
  // Indexes of cars 7 and 12 in LiveCompetitors; the grid shows them in rows 1 and 2.
  int32_t a, b;
  Page() {
    ForgetCachedIniFiles();
    CurrentSession().LiveSessionInfo.TrackLength = 2.0;
    CurrentSession().LiveSessionInfo.TotalLaps = 100;
    CurrentSession().LiveSessionInfo.PaceLaps = 2;
    CurrentSettings().FuelCapacity = 18.5;
    a = field.Add(QStringLiteral("7"), 0);
    b = field.Add(QStringLiteral("12"), 0);
    field[a].ClassName = QStringLiteral("GT");
    field[b].ClassName = QStringLiteral("P2");
    field[a].FuelCapacity = field[b].FuelCapacity = 18.5;
    page = std::make_unique<PitStopsPage>(frame);
  }
  // The body runs before the members are destroyed, so the cache is dropped while the page and
  // shell still exist.
  ~Page() { ForgetCachedIniFiles(); }
  QString Text(const char* edit) const { return page->Edit(QString::fromLatin1(edit))->text(); }
  // Imitates a user typing and leaving the edit. setText alone emits neither textEdited nor
  // editingFinished, so both are sent by hand, in the order Qt would send them.
  void Leave(const char* edit, const QString& text) {
    QLineEdit* e = page->Edit(QString::fromLatin1(edit));
    e->setText(text);
    emit e->textEdited(text);
    emit e->editingFinished();
  }
};

}  // namespace

TEST(PitStopsPage, ShowValidatesAndSavesTheDefaults) {
  Page p;
  p.page->tabPitStopsShow();
  EXPECT_EQ(p.Text("edtFuelEconomy_G"), "3.2000");
  EXPECT_EQ(p.Text("edtFuelEconomy_Y"), "8.0000");
  // 100 laps of 2 miles at 3.2 take 62.5 gallons, or 3.38 tanks of 18.5. The first tank is aboard
  // at the start, which leaves 2.4 stops; counting the two pace laps rounds to the same.
  EXPECT_EQ(p.page->Label(QStringLiteral("txtStopsRequired"))->text(), "2.4 stops");
  EXPECT_EQ(p.page->Grid().Cells(1, 2), "12");
  // Read back from the file: showing the page is enough to store the defaults, before any edit.
  IniFile saved(DataFilePath(QStringLiteral("FuelEconomy.ini")));
  EXPECT_EQ(saved.ReadString(QStringLiteral("FuelEconomy"), QStringLiteral("Green")), "3.2000");
  // Per tank 30 sets the green economy.
  p.Leave("edtPerTank_G", QStringLiteral("30"));
  // 30 laps of 2 miles on 18.5 gallons: 60 / 18.5 = 3.2432.
  EXPECT_EQ(p.Text("edtFuelEconomy_G"), "3.2432");
  // Not a number: the message, nothing saved.
  p.Leave("edtFuelEconomy_Y", QStringLiteral("abc"));
  EXPECT_EQ(p.shell.ui.messages.last(), "Value must be numeric");
}

TEST(PitStopsPage, CsvExportThenImportReproducesTheGrid) {
  Page p;
  p.page->tabPitStopsShow();
  StringGrid& grid = p.page->Grid();
  grid.SetCells(3, 1, QStringLiteral("4.10"));
  const QStringList row1 = grid.Rows(1), row2 = grid.Rows(2);
  const QString csv = p.shell.dir.filePath(QStringLiteral("fuel.csv"));
  p.shell.ui.files = {csv};
  p.page->ExportFuelEconomy();
  ASSERT_TRUE(QFile::exists(csv));
  // With the ini file gone and the car's economy zeroed, the 4.1 checked below has to be put back
  // by the import.
  QFile::remove(DataFilePath(QStringLiteral("FuelEconomy.ini")));
  CurrentSession().LiveCompetitors[p.a].FuelEconomyG = 0;
  p.shell.ui.files = {csv};
  p.page->ImportFuelEconomy();
  EXPECT_EQ(grid.Rows(1), row1);
  EXPECT_EQ(grid.Rows(2), row2);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[p.a].FuelEconomyG, 4.1);

  // A class cell's double click gives that class the defaults.
  grid.SetCells(3, 2, QStringLiteral("5.00"));
  // Column 0, row 2 is car 12's class cell. Only P2 is reset, so the GT car in row 1 keeps its
  // 4.10.
  p.page->setCarColor(0, 2);
  EXPECT_EQ(grid.Cells(3, 2), p.Text("edtFuelEconomy_G"));
  EXPECT_EQ(grid.Cells(3, 1), "4.10");
}

// The economies and the tank of each car are typed into the grid; names and numbers are not.
TEST(PitStopsPage, TypedEconomiesAreSaved) {
  Page p;
  p.page->tabPitStopsShow();
  // Model indexes take row then column, the reverse of Cells(column, row).
  StringGridModel& model = p.page->Grid().Model();
  EXPECT_FALSE(model.flags(model.index(1, 2)) & Qt::ItemIsEditable);     // the driver
  EXPECT_FALSE(model.setData(model.index(2, 1), QStringLiteral("99")));  // car 12's number
  EXPECT_TRUE(model.setData(model.index(1, 3), QStringLiteral("4.5")));
  EXPECT_TRUE(model.setData(model.index(2, 5), QStringLiteral("22")));
  // Carries the typed cells into the competitors, where the next checks look.
  p.page->SaveFuelEconomy();
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[p.a].FuelEconomyG, 4.5);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[p.b].FuelCapacity, 22);
  EXPECT_EQ(p.page->Grid().Cells(1, 2), "12");
}

TEST(PitStopsPage, CalculatorAndPitSettings) {
  Page p;
  p.page->tabPitStopsShow();
  // These edits are filled without the signals of leaving them; calculatePitWindows then works
  // from all of them together.
  p.page->Edit(QStringLiteral("edtFuelEconomy_G"))->setText(QStringLiteral("3.25"));
  p.page->Edit(QStringLiteral("edtFuelEconomy_Y"))->setText(QStringLiteral("7.0"));
  p.page->Edit(QStringLiteral("edtRaceDuration"))->setText(QStringLiteral("2:45:00"));
  p.page->Edit(QStringLiteral("edtGreenLapTime"))->setText(QStringLiteral("1:40.000"));
  p.page->Edit(QStringLiteral("edtYellowLapTime"))->setText(QStringLiteral("2:30.000"));
  p.page->Edit(QStringLiteral("edtYellowLaps"))->setText(QStringLiteral("10"));
  p.page->Edit(QStringLiteral("edtTotalLaps"))->setText(QStringLiteral("0"));
  p.page->Edit(QStringLiteral("edtPitTime"))->setText(QStringLiteral("60"));
  p.page->calculatePitWindows();
  // 9900 s less three 60 s stops leaves 9720 s, or 97.2 laps of 100 s, rounded up to 98.
  EXPECT_EQ(p.Text("edtTotalLaps"), "98");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TotalLaps, 98);
  // 98 laps of 100 s plus three 60 s stops make 9980 s.
  EXPECT_EQ(p.page->Label(QStringLiteral("labETAGreen"))->text(), "2:46:20.000");
  // 83 green laps and 10 yellow ones burn 51.08 + 2.86 gallons, or 2.9 tanks, hence 1.9 stops
  // after the first tank.
  EXPECT_EQ(p.page->Label(QStringLiteral("labTotalLapswYellow"))->text(), "93L (1.9 PS)");

  // Pit time at time scale 10; a bad range turns that edit red.
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  p.Leave("edtPitTime", QStringLiteral("15.5"));
  // 15.5 s is 15500 ms, times the scale of 10.
  EXPECT_EQ(CurrentSettings().PitStopTime, 155000);
  p.Leave("edtPitStopRange", QStringLiteral("x"));
  EXPECT_EQ(qobject_cast<NumericField*>(p.page->Edit(QStringLiteral("edtPitStopRange")))->CurrentFeedback(),
            NumericField::Feedback::Red);
  p.Leave("edtWarnThreshold", QStringLiteral("abc"));
  EXPECT_EQ(p.shell.ui.messages.last(), "Error setting Threshold :abc not a valid lap count.");

  // The drawing boxes set the pit windows' items.
  auto& pits = p.shell.Form<TfrmPitWindows>("TfrmPitWindows");
  // Brings the boxes in line with the window's items, so the click below goes from unchecked to
  // checked.
  p.page->Refresh();
  EXPECT_FALSE(p.page->Box(QStringLiteral("ckZoomInPitWindows"))->isChecked());
  p.page->Box(QStringLiteral("ckZoomInPitWindows"))->click();
  EXPECT_TRUE(pits.Item(QStringLiteral("mnuZoomInPitWindows"))->isChecked());
  p.page->Box(QStringLiteral("ckUseIndividualMaxLaps"))->click();
  EXPECT_TRUE(p.frame.main.individual->isChecked());
  // Counts both clicks: the zoom box changed its item without reporting to the main window, the
  // max laps box reported once.
  EXPECT_EQ(p.frame.main.options, 1);
}
