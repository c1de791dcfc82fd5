/*
 * Connects the controls of a three-tab export window to two writers: live_, which writes laps as
 * they arrive, and report_, which writes a report on request. Each writer has its own workbook
 * link, book and path edit, and gets a raw Workbook pointer for the length of a call. Controls are
 * copied into the writers just before use, and captions, status and messages come back to the
 * window afterwards. A one-second timer drives the live side; the report buttons drive the other.
 * Control object names double as lookup keys and as ini keys, so renaming one breaks both uses.
 */
#include "export/TfrmExcelInterface.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "export/core/Workbook.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "model/GridSettings.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "utils/CellNames.h"
#include "utils/CsvText.h"
#include "widgets/WindowUi.h"

namespace {

// The live fields in the order the tab shows them, with the option box beside some.
struct LiveRow {
  // Picks the slot in checks_, edits_ and boxes_, and the matching entry of LiveFieldSpecs().
  LiveField field;
  // Object name of the extra check box in the second grid column; null when the row has none.
  const char* option;
  const char* optionCaption;
  // Tick state the option box starts with, before settings are loaded.
  bool optionOn;
};
// The order here sets the rows on the tab and nothing else, because the control arrays are indexed
// by the enum value. Each live field needs a line: ReadOptions walks all kLiveFieldCount slots and
// reads their controls without a null test.
const LiveRow kLiveRows[] = {
    {LiveField::Lap, nullptr, nullptr, false},
    {LiveField::Driver, "ckDriverInitials", "Initials", false},
    {LiveField::LapTime, "ckLapTimeMinutes", "m:ss.nnn", true},
    {LiveField::TrackStatus, "ckColorCells", "Color Code Cells", true},
    {LiveField::ElapsedTime, "ckElapsedTimeMinutes", "m:ss.nnn", true},
    {LiveField::TOD, nullptr, nullptr, false},
    {LiveField::PIC, "ckClass", "By Class", true},
    {LiveField::Diff, nullptr, nullptr, false},
    {LiveField::GapBehind, nullptr, nullptr, false},
    {LiveField::GapAhead, nullptr, nullptr, false},
    {LiveField::TopSpeed, nullptr, nullptr, false},
    {LiveField::Status, nullptr, nullptr, false},
    {LiveField::TeamLapsDown, nullptr, nullptr, false},
    {LiveField::TeamDiffOnTrack, nullptr, nullptr, false},
    {LiveField::P2P, nullptr, nullptr, false},
    {LiveField::Tire, nullptr, nullptr, false},
    {LiveField::PitStatus, nullptr, nullptr, false},
    {LiveField::PitInTime, nullptr, nullptr, false},
    {LiveField::PitOutTime, nullptr, nullptr, false},
};

// The texts that make one summary group: tick, start cell and sheet. The position in kSummary ties
// a group to its LiveCell, so the cells array in ReadOptions must keep the same order.
struct SummarySpec {
  const char* check;
  const char* caption;
  const char* edit;
  const char* box;
};
// In the order of TfrmExcelInterface::summary_.
const SummarySpec kSummary[] = {
    {"ckTeamAverage", "Team Average", "edtTeamAverage", "cbxTeamAverage"},
    {"ckTeamLaps", "Team Laps", "edtTeamLaps", "cbxTeamLaps"},
    {"ckP1Average", "P1 Average", "edtP1Average", "cbxP1Average"},
    {"ckP1Laps", "P1 Laps", "edtP1Laps", "cbxP1Laps"},
};

// One line of the Reports tab. The edit and box names must match those the export methods pass to
// Target, and the button name must match the table in the constructor.
struct ReportSpec {
  const char* label;
  const char* edit;
  // Null for a report that takes no sheet from the user; BuildReportsTab then shows a label in the
  // place of the box.
  const char* box;
  const char* button;
};
const ReportSpec kReports[] = {
    {"Track Map", "edtTrackmapCell", "cbxTrackMapSheet", "btnExportTrackMap"},
    {"Fast Lap Ranking", "edtFastLapCell", "cbxFastLapSheet", "btnExportFastLap"},
    {"Theoretical Ranking", "edtTheoreticalCell", "cbxtheoreticalSheet", "btnExporttheoretical"},
    {"Best Lap Sectors", "edtBestLapSectorsCell", "cbxBestLapSectorsSheet", "btnExportBestLapSectors"},
    {"Best Sectors", "edtBestSectorsCell", "cbxBestSectorsSheet", "btnExportBestSectors"},
    {"Sector Average", "edtSectorAverageCell", "cbxSectorAverageSheet", "btnExportSectorAverages"},
    {"Tow Reports", "edtTowReportsCell", "cbxTowReportsSheet", "btnExportTowReports"},
    {"Stint Lap Times Report", "edtStintReportCell", "cbxStintReportSheet", "btnStintReport"},
    {"Sector Times Log", "edtSectorTimesLogCell", nullptr, "btnExportSectorTimesLog"},
};

// The columns of the Lap Times list.
const char* const kLapTitles[] = {"Car #",   "Sheet", "Car",  "Lap", "Laptime", "Flag", "SF", "Driver",
                                  "Elapsed", "P",     "Diff", "Gap", "S01",     "S02",  "S03"};
// Must equal the number of titles above. Column 0 holds the car with its tick, column 1 a sheet
// box, and columns 2 to 14 cell addresses.
constexpr int kLapColumns = 15;

// Maps a table column to the field of the row that stores it, so that ReadRows and ShowRows share
// one mapping. Column 2 gives carNrCell, column 11 gives gapCell, and column 12 gives
// sectionCells[0]. Columns 0 and 1 give null, as does a section the row has no cell for. The
// pointer leads into row and is good only as long as row stays in place.
QString* RowCell(LapTimeRow& row, int column) {
  QString* cells[] = {&row.carNrCell,  &row.lapCell,         &row.lapTimeCell, &row.flagCell, &row.crossingCell,
                      &row.driverCell, &row.elapsedTimeCell, &row.rankCell,    &row.diffCell, &row.gapCell};
  // The ten entries of cells cover columns 2 to 11; a field added to the array moves both this
  // bound and the first section column.
  if (column >= 2 && column < 12) return cells[column - 2];
  if (column >= 12 && size_t(column - 12) < row.sectionCells.size()) return &row.sectionCells[size_t(column - 12)];
  return nullptr;
}

// A sheet box that can take up its workbook again before its list opens, so the list shows the
// sheets the workbook has now.
class SheetComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Optional hook, tested before the call; SheetBox leaves it empty for the boxes that must not
  // load.
  std::function<void()> beforeList;
  // The hook runs before the base class builds the list, because the popup shows the items the box
  // holds at that moment. The hook may itself open a file choice when the workbook path is empty
  // or does not exist.
  void showPopup() override {
    if (beforeList) beforeList();
    QComboBox::showPopup();
  }
};

// The live boxes whose list shows only what the last fill gave them.
bool ListsWithoutLoading(const QString& box) {
  // Opening one of these does not call LoadWorkbook; they get their sheets when PopulateWorkSheets
  // runs after an attach. The names must match the box names given to SheetBox.
  static const QStringList plain = {"cbxPitStatusSheet", "cbxPitInTimeSheet", "cbxPitOutTimeSheet", "cbxP1Average",
                                    "cbxP1Laps",         "cbxTeamAverage",    "cbxTeamLaps"};
  return plain.contains(box);
}

// Sets the object name that Named looks up and under which SaveSettings stores the tick. Nothing
// is connected yet when setChecked runs, so the starting state triggers no handler.
QCheckBox* Check(const QString& name, const QString& caption, bool on, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setChecked(on);
  return box;
}

// Counterpart of Check for line edits: the name is again both lookup key and ini key, and the
// parent owns the control.
QLineEdit* Edit(const QString& name, const QString& text, QWidget* parent) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(name);
  return edit;
}

}  // namespace

// The order matters: the three tab pages exist before the Build methods run, because SheetBox
// compares its parent with liveTab_. The Build methods run before the event filters and button
// connections, which use the controls they make.
TfrmExcelInterface::TfrmExcelInterface(WindowContext& context, int32_t number)
    : ToolWindow(QStringLiteral("TfrmExcelInterface"), context.MainWindow),
      context_(context),
      ui_(context.Ui),
      number_(number),
      live_(context.Session),
      report_(context.Session) {
  SetWindowSession(context.Session);
  // Window 0 keeps the plain name, and window 2 becomes frmExcelInterface2.
  setObjectName(number == 0 ? QStringLiteral("frmExcelInterface") : QStringLiteral("frmExcelInterface%1").arg(number));
  setWindowTitle(QStringLiteral("Spreadsheet Export"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  SetDockable(false);
  resize(1013, 570);
  // Created stopped. AttachWorkbook, ToggleLiveUpdate and FormShow are the places that start it.
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("liveupdatetimer"));
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &TfrmExcelInterface::LiveUpdateCheck);

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pgcExcel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pages_);
  lblWorkbookLink_ = new QLabel(this);
  lblWorkbookLink_->setObjectName(QStringLiteral("lblWorkbookLink"));
  lblWorkbookLink_->setWordWrap(true);
  layout->addWidget(lblWorkbookLink_);
  liveTab_ = new QWidget;
  liveTab_->setObjectName(QStringLiteral("tabLiveExport"));
  lapTimesTab_ = new QWidget;
  lapTimesTab_->setObjectName(QStringLiteral("tabLapTimes"));
  reportsTab_ = new QWidget;
  reportsTab_->setObjectName(QStringLiteral("tabReports"));
  pages_->addTab(liveTab_, QStringLiteral("Team Live Export"));
  pages_->addTab(lapTimesTab_, QStringLiteral("Lap Times "));
  pages_->addTab(reportsTab_, QStringLiteral("Reports"));
  BuildLiveTab(liveTab_);
  BuildLapTimesTab(lapTimesTab_);
  BuildReportsTab(reportsTab_);
  // The status text depends on the update car, which may have changed while another tab was in
  // front, so it is rebuilt when the live tab comes back.
  connect(pages_, &QTabWidget::currentChanged, this, [this] {
    if (pages_->currentWidget() == liveTab_) ShowStatus();
  });
  // QLineEdit has no double-click signal, so eventFilter catches the event for the two path edits.
  edtLiveWorkbook_->installEventFilter(this);
  edtReportWorkbook_->installEventFilter(this);
  // The writers do not know the links or the path edits. When they need the workbook taken up
  // again they call back here, and the attach replaces liveBook_ or reportBook_ while they may
  // still be writing.
  live_.reloadWorkbook = [this] { LoadWorkbook(true); };
  report_.reloadWorkbook = [this] { LoadWorkbook(false); };
  // Pairs each report button with its handler by object name. An export added to kReports needs a
  // line here too, or its button does nothing.
  const std::pair<const char*, void (TfrmExcelInterface::*)()> exports[] = {
      {"btnExportFastLap", &TfrmExcelInterface::ExportFastLap},
      {"btnExportAll", &TfrmExcelInterface::ExportAll},
      {"btnStintReport", &TfrmExcelInterface::ExportStints},
      {"btnExporttheoretical", &TfrmExcelInterface::ExportTheoretical},
      {"btnExportTowReports", &TfrmExcelInterface::ExportTowReports},
      {"btnExportBestSectors", &TfrmExcelInterface::ExportBestSectors},
      {"btnExportBestLapSectors", &TfrmExcelInterface::ExportBestLapSectors},
      {"btnExportSectorAverages", &TfrmExcelInterface::ExportSectorAverages},
      {"btnExportSectorTimesLog", &TfrmExcelInterface::ExportSectorTimesLog},
      {"btnExportTrackMap", &TfrmExcelInterface::ExportTrackMap}};
  // A name that finds no button is logged by Named and skipped, so the remaining buttons still get
  // connected.
  for (const auto& [name, handler] : exports)
    if (auto* button = Named<QPushButton>(name)) connect(button, &QPushButton::clicked, this, handler);
}

// Searches all descendants of the window by name and by class, so a name carried by a control of
// another class also gives null. Callers must test the result.
template <typename T>
T* TfrmExcelInterface::Named(const char* name) const {
  T* control = findChild<T*>(QString::fromLatin1(name));
  // A control the window did not make (or lost) leaves its command undone, on record, not a crash.
  if (!control)
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Spreadsheet Export has no control ") +
                                             QString::fromLatin1(name));
  return control;
}

TfrmExcelInterface::~TfrmExcelInterface() = default;

// Makes a sheet box whose list reloads the workbook of its own half before it opens.
QComboBox* TfrmExcelInterface::SheetBox(const QString& name, QWidget* parent) {
  auto* box = new SheetComboBox(parent);
  box->setObjectName(name);
  // The parent decides which workbook the hook loads, so a live box must be created with liveTab_
  // itself as parent, not with a container inside it.
  const bool live = parent == liveTab_;
  if (!(live && ListsWithoutLoading(name))) box->beforeList = [this, live] { LoadWorkbook(live); };
  // Must come before the text is set: a box that is not editable ignores a text missing from its
  // list, and the list is empty here. PopulateWorkSheets also relies on this to keep a name the
  // workbook does not have.
  box->setEditable(true);
  box->setCurrentText(QStringLiteral("Select"));
  box->setMinimumContentsLength(12);
  return box;
}

// Lays out three header rows, then one grid row per entry of kLiveRows, with the summary groups
// beside the first of them in columns 5 to 7.
void TfrmExcelInterface::BuildLiveTab(QWidget* page) {
  auto* grid = new QGridLayout(page);
  int row = 0;
  grid->addWidget(new QLabel(QStringLiteral("Workbook"), page), row, 0);
  edtLiveWorkbook_ = Edit(QStringLiteral("edtLiveWorkbook"), QString(), page);
  edtLiveWorkbook_->setPlaceholderText(QStringLiteral("Double Click to Select Workbook"));
  grid->addWidget(edtLiveWorkbook_, row, 1, 1, 3);
  auto* load = new QPushButton(QStringLiteral("Load"), page);
  load->setObjectName(QStringLiteral("btnLoadLiveWorkbook"));
  // True stands for the live half in LoadWorkbook, SelectWorkbook, AttachWorkbook and
  // PopulateWorkSheets; false stands for the reports half.
  connect(load, &QPushButton::clicked, this, [this] { LoadWorkbook(true); });
  grid->addWidget(load, row, 4);
  ++row;
  grid->addWidget(new QLabel(QStringLiteral("Car"), page), row, 0);
  edtCarNo_ = Edit(QStringLiteral("edtCarNo"), QStringLiteral("1"), page);
  edtCarNo_->setToolTip(QStringLiteral("Car Number"));
  grid->addWidget(edtCarNo_, row, 1);
  ckLiveUpdate_ = Check(QStringLiteral("ckLiveUpdate"), QStringLiteral("Enabled"), false, page);
  // Connected to clicked rather than toggled, so setChecked during a settings load does not start
  // or stop anything, while click() does.
  connect(ckLiveUpdate_, &QCheckBox::clicked, this, &TfrmExcelInterface::ToggleLiveUpdate);
  grid->addWidget(ckLiveUpdate_, row, 2, 1, 2);
  ckTitle_ = Check(QStringLiteral("ckTitle"), QStringLiteral("Title"), true, page);
  grid->addWidget(ckTitle_, row, 4);
  // Through a running LibreOffice Calc (the accept string it listens with), else the file.
  ckCalcLink_ =
      Check(QStringLiteral("ckCalcLink"), QStringLiteral("LibreOffice Calc"),
            qEnvironmentVariable("TESKARO_CALC").compare(QLatin1String("file"), Qt::CaseInsensitive) != 0, page);
  // The box starts ticked unless the environment variable TESKARO_CALC reads "file" in any letter
  // case. An unset variable gives an empty string, which differs from it, so the box is then
  // ticked.
  ckCalcLink_->setToolTip(
      QStringLiteral("Write into the workbook open in LibreOffice Calc; unticked: write the workbook file"));
  grid->addWidget(ckCalcLink_, row, 5);
  // Starts with the accept string calcLink_ already holds; AttachWorkbook reads the edit again at
  // each attach, so a change takes effect then.
  edtCalcAccept_ = Edit(QStringLiteral("edtCalcAccept"), calcLink_.accept, page);
  edtCalcAccept_->setToolTip(QStringLiteral("How LibreOffice Calc listens: soffice --accept=\"...\""));
  grid->addWidget(edtCalcAccept_, row, 6, 1, 2);
  ++row;
  grid->addWidget(new QLabel(QStringLiteral("Laps between updates"), page), row, 0);
  edtUpdateInterval_ = Edit(QStringLiteral("edtUpdateInterval"), QStringLiteral("1"), page);
  edtP1UpdateInterval_ = Edit(QStringLiteral("edtP1UpdateInterval"), QStringLiteral("1"), page);
  for (QLineEdit* edit : {edtUpdateInterval_, edtP1UpdateInterval_})
    edit->setToolTip(QStringLiteral("Number of laps between updates"));
  grid->addWidget(edtUpdateInterval_, row, 1);
  grid->addWidget(edtP1UpdateInterval_, row, 2);
  auto* updateNew = new QPushButton(QStringLiteral("Update New"), page);
  updateNew->setObjectName(QStringLiteral("btnUpdateNew"));
  // The argument is fromFirst: false for this button, true for Update All Laps, which starts again
  // at the first lap.
  connect(updateNew, &QPushButton::clicked, this, [this] { UpdateAllLaps(false); });
  auto* updateAll = new QPushButton(QStringLiteral("Update All Laps"), page);
  updateAll->setObjectName(QStringLiteral("btnUpdateAllLaps"));
  connect(updateAll, &QPushButton::clicked, this, [this] { UpdateAllLaps(true); });
  grid->addWidget(updateNew, row, 3);
  grid->addWidget(updateAll, row, 4);
  ++row;
  // The options of a row, kept as they are made: the live writer reads them at every update.
  const std::pair<const char*, QPointer<QCheckBox> TfrmExcelInterface::*> optionBoxes[] = {
      {"ckDriverInitials", &TfrmExcelInterface::ckDriverInitials_},
      {"ckLapTimeMinutes", &TfrmExcelInterface::ckLapTimeMinutes_},
      {"ckColorCells", &TfrmExcelInterface::ckColorCells_},
      {"ckElapsedTimeMinutes", &TfrmExcelInterface::ckElapsedTimeMinutes_},
      {"ckClass", &TfrmExcelInterface::ckClass_}};
  // Creates tick, start cell and sheet box for one field and files them under its enum value,
  // which is how ReadOptions, ApplySheetToAll and the settings code find them.
  for (const LiveRow& line : kLiveRows) {
    const int f = int(line.field);
    const LiveFieldSpec& spec = LiveFieldSpecs()[size_t(f)];
    checks_[size_t(f)] = Check(QString::fromLatin1(spec.check), QString::fromLatin1(spec.caption), spec.on, page);
    edits_[size_t(f)] = Edit(QString::fromLatin1(spec.edit), QString::fromLatin1(spec.cell), page);
    boxes_[size_t(f)] = SheetBox(QString::fromLatin1(spec.box), page);
    grid->addWidget(checks_[size_t(f)], row, 0);
    if (line.option) {
      QCheckBox* option =
          Check(QString::fromLatin1(line.option), QString::fromLatin1(line.optionCaption), line.optionOn, page);
      grid->addWidget(option, row, 1);
      // Stores the option box in the member with the same name, so the Lap Time row fills
      // ckLapTimeMinutes_. An option without an entry in optionBoxes would be shown and saved but
      // would never reach live_.options.
      for (const auto& [name, member] : optionBoxes)
        if (qstrcmp(name, line.option) == 0) this->*member = option;
    }
    grid->addWidget(edits_[size_t(f)], row, 2);
    grid->addWidget(boxes_[size_t(f)], row, 3);
    // The controls of these two fields are made and then hidden instead of left out, because
    // ReadOptions and the settings code expect a control in each slot.
    if (line.field == LiveField::P2P || line.field == LiveField::Tire) {
      checks_[size_t(f)]->setVisible(false);
      edits_[size_t(f)]->setVisible(false);
      boxes_[size_t(f)]->setVisible(false);
    }
    ++row;
  }
  const QString tips[][2] = {{"ckStatus", "Track or Pit Crossing"},
                             {"ckPitStatus", "0=Track, 1=Pit Lap"},
                             {"ckPitInTime", "Pit In Elapsed Time"},
                             {"ckPitOutTime", "Pit Out ElapsedTime"},
                             {"ckTeamDiffOnTrack", "Time behind (Class) Leader on lap"}};
  // Looked up by name on the page; a name that is not found simply gets no tip.
  for (const auto& tip : tips)
    if (auto* box = page->findChild<QCheckBox*>(tip[0])) box->setToolTip(tip[1]);
  for (size_t i = 0; i < summary_.size(); ++i) {
    const SummarySpec& spec = kSummary[i];
    summary_[i] = {Check(QString::fromLatin1(spec.check), QString::fromLatin1(spec.caption), false, page),
                   Edit(QString::fromLatin1(spec.edit), QStringLiteral("A1"), page),
                   SheetBox(QString::fromLatin1(spec.box), page)};
    // The live rows start at grid row 3, after the three header rows, so group 0 sits beside the
    // first live field and group 3 on row 6. Another header row above would have to move this
    // offset.
    grid->addWidget(summary_[i].check, int(i) + 3, 5);
    grid->addWidget(summary_[i].edit, int(i) + 3, 6);
    grid->addWidget(summary_[i].box, int(i) + 3, 7);
  }
  // The row after the last field takes the spare height, which keeps the controls together at the
  // top.
  grid->setRowStretch(row, 1);
  // The activated signal comes from a choice by the user and not from setCurrentText, so filling
  // the list, loading settings or ApplySheetToAll does not bring up the question.
  connect(boxes_[size_t(LiveField::Lap)], QOverload<int>::of(&QComboBox::activated), this, [this] {
    if (ui_.Confirm(QStringLiteral("Apply Selected Sheet to All Fields?"))) ApplySheetToAll();
  });

  auto* menu = new QMenu(page);
  menu->setObjectName(QStringLiteral("ppmTeamExport"));
  QAction* apply = menu->addAction(QStringLiteral("Apply Sheet to All"));
  connect(apply, &QAction::triggered, this, &TfrmExcelInterface::ApplySheetToAll);
  QAction* populate = menu->addAction(QStringLiteral("Populate CELLS"));
  connect(populate, &QAction::triggered, this, &TfrmExcelInterface::AutoPopulateCells);
  QAction* add = menu->addAction(QStringLiteral("Add Interface"));
  add->setObjectName(QStringLiteral("mnuAddInterface"));
  add->setToolTip(QStringLiteral("Add another instance of Spreadsheet Export"));
  connect(add, &QAction::triggered, this, &TfrmExcelInterface::AddInterface);
  page->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(page, &QWidget::customContextMenuRequested, this,
          [page, menu](const QPoint& at) { menu->popup(page->mapToGlobal(at)); });
}

// Builds an empty car table and its menu. The rows live in live_.rows; ShowRows puts them into the
// table and ReadRows takes them back.
void TfrmExcelInterface::BuildLapTimesTab(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  lapTimes_ = new QTableWidget(0, kLapColumns, page);
  lapTimes_->setObjectName(QStringLiteral("sgdLapTimes"));
  QStringList titles;
  for (const char* title : kLapTitles) titles << QString::fromLatin1(title);
  lapTimes_->setHorizontalHeaderLabels(titles);
  lapTimes_->verticalHeader()->setVisible(false);
  layout->addWidget(lapTimes_);
  // itemChanged also fires for changes made by code. Without the flag, the first item ShowRows
  // sets would run ReadRows on a half-filled table and overwrite the rows still to be shown.
  connect(lapTimes_, &QTableWidget::itemChanged, this, [this] {
    if (!showingRows_) ReadRows();
  });

  auto* menu = new QMenu(page);
  menu->setObjectName(QStringLiteral("ppmLapTimes"));
  // Returns the action so that the two commands that need a row can be hidden when the menu opens
  // without one.
  auto item = [&](const char* caption, const char* name, const std::function<void()>& run) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, run);
    return action;
  };
  item("Add Car", "mnuAddCar", [this] { AddCar(); });
  item("Add Class", "mnuAddClass", [this] { AddClass(); });
  item("Add All Cars", "mnuAddAllCars", [this] { AddAllCars(); });
  menu->addSeparator();
  // currentRow() is read when the command runs, not when the menu is built. It is -1 without a
  // current cell, which EditCarNumber and DeleteCar turn away.
  QAction* edit = item("Edit Car Number", "mnuEditCarNumber", [this] { EditCarNumber(lapTimes_->currentRow()); });
  QAction* remove = item("Delete Car", "mnuDeleteCar", [this] { DeleteCar(lapTimes_->currentRow()); });
  item("Clear List", "mnuClearCarList", [this] { ClearList(); });
  menu->addSeparator();
  item("Load Settings", "mnuLoadSettings", [this] {
    FileChoice choice;
    choice.title = QStringLiteral("Load Spreadsheet Export Module Settings");
    choice.filter = QStringLiteral("Configuration Files|*.ini|All Files|*.*");
    const QString file = ui_.ChooseFile(choice);
    if (file.isEmpty()) return;
    IniFile ini(file);
    LoadSettingsFromMenu(ini);
  });
  item("Save Settings", "mnuSaveSettings", [this] {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = QStringLiteral("Save Spreadsheet Export Module Settings");
    choice.filter = QStringLiteral("Configuration Files|*.ini|All Files|*.*");
    choice.defaultExtension = QStringLiteral(".ini");
    const QString file = ui_.ChooseFile(choice);
    if (file.isEmpty()) return;
    IniFile ini(file);
    SaveSettings(ini);
    ini.UpdateFile();
  });
  menu->addSeparator();
  item("Apply Sheet to all", "mnuApplySheettoall", [this] { ApplyLapSheetToAll(); });
  item("Auto Populate Cells", "mnuAutoPopulateCells", [this] { AutoPopulateCells(); });
  item("Refresh", "mnuRefresh", [this] { RefreshLapTimes(); });
  lapTimes_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lapTimes_, &QWidget::customContextMenuRequested, this, [this, menu, edit, remove](const QPoint& at) {
    // rowAt gives -1 below the last row. Otherwise the clicked row is made current first, because
    // Edit and Delete act on the current row and a right click alone need not have moved it.
    const int row = lapTimes_->rowAt(at.y());
    if (row >= 0) lapTimes_->setCurrentCell(row, 0);
    edit->setVisible(row >= 0);
    remove->setVisible(row >= 0);
    // The position arrives in viewport coordinates, so it is mapped from the viewport and not from
    // the table, whose header would shift the menu.
    menu->popup(lapTimes_->viewport()->mapToGlobal(at));
  });
}

// Builds one row per entry of kReports, then the option boxes, four to a row.
void TfrmExcelInterface::BuildReportsTab(QWidget* page) {
  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel(QStringLiteral("Workbook"), page), 0, 0);
  edtReportWorkbook_ = Edit(QStringLiteral("edtReportWorkbook"), QString(), page);
  edtReportWorkbook_->setPlaceholderText(QStringLiteral("Double Click to Select Workbook"));
  grid->addWidget(edtReportWorkbook_, 0, 1, 1, 2);
  auto* load = new QPushButton(QStringLiteral("Load"), page);
  load->setObjectName(QStringLiteral("btnLoadReportWorkbook"));
  connect(load, &QPushButton::clicked, this, [this] { LoadWorkbook(false); });
  grid->addWidget(load, 0, 3);
  int row = 1;
  for (const ReportSpec& spec : kReports) {
    auto* label = new QLabel(QString::fromLatin1(spec.label), page);
    grid->addWidget(label, row, 0);
    // These edits and the sheet boxes are kept in no member; the exports find them again by object
    // name through Target.
    grid->addWidget(Edit(QString::fromLatin1(spec.edit), QStringLiteral("A1"), page), row, 1);
    if (spec.box)
      grid->addWidget(SheetBox(QString::fromLatin1(spec.box), page), row, 2);
    else
      grid->addWidget(new QLabel(QStringLiteral("Sheet=Section Name"), page), row, 2);
    auto* button = new QPushButton(QStringLiteral("Export"), page);
    button->setObjectName(QString::fromLatin1(spec.button));
    // No report can be started before a workbook is there: AttachWorkbook enables the buttons
    // after the reports workbook has been attached.
    button->setEnabled(false);
    reportButtons_.push_back(button);
    grid->addWidget(button, row, 3);
    ++row;
  }
  auto* all = new QPushButton(QStringLiteral("Export All"), page);
  all->setObjectName(QStringLiteral("btnExportAll"));
  all->setEnabled(false);
  reportButtons_.push_back(all);
  grid->addWidget(all, row++, 3);
  const char* const options[][2] = {{"mnuClearCells", "Clear Cells"},
                                    {"cbxCarColors", "Use Car Colors"},
                                    {"ckSpeed", "Include Speed"},
                                    {"ckEngine", "Include Engine"},
                                    {"cbxSn", "Physical"},
                                    {"cbxPn", "Pit"},
                                    {"cbxTn", "Track"},
                                    {"cbxLn", "Logical"},
                                    {"cbxIn", "Intermediates"},
                                    {"ckByDriver", "By Driver"},
                                    {"ckIncludeTOD", "Include TOD"}};
  int column = 0;
  for (const auto& option : options) {
    grid->addWidget(Check(QString::fromLatin1(option[0]), QString::fromLatin1(option[1]), false, page), row, column);
    // Starts a new grid row after each fourth box. The eleven options fill rows 11 and 12 and
    // three columns of row 13.
    if (++column == 4) {
      column = 0;
      ++row;
    }
  }
  // The increment moves past the partly filled last option row: row is 13 after the loop, so the
  // label and its edit land on 14.
  grid->addWidget(new QLabel(QStringLiteral("Laps to average"), page), ++row, 0);
  grid->addWidget(Edit(QStringLiteral("edtLapsToAverage"), QStringLiteral("10"), page), row, 1);
  grid->setRowStretch(row + 1, 1);
}

// ---- the peer

bool TfrmExcelInterface::GapAhead() const { return checks_[size_t(LiveField::GapAhead)]->isChecked(); }

// Sets a flag and writes nothing itself; the writer finds it on its next run.
void TfrmExcelInterface::UpdateNewLaps() { live_.updateNewLaps = true; }

void TfrmExcelInterface::ResetLastLaps() { live_.ResetLastLaps(); }

// ---- controls and options

void TfrmExcelInterface::ReadOptions() {
  // Copies the live tab into live_.options. The tick, Update, Refresh and the CSV export each call
  // this first, so an edit in the window takes effect at the next of them without a change signal.
  LiveOptions& options = live_.options;
  for (int f = 0; f < kLiveFieldCount; ++f)
    options.fields[size_t(f)] = LiveCell{checks_[size_t(f)]->isChecked(), edits_[size_t(f)]->text().trimmed(),
                                         boxes_[size_t(f)]->currentText()};
  // The option boxes are held in QPointers, so one that was never made or is already gone counts
  // as not ticked.
  const auto ticked = [](const QPointer<QCheckBox>& box) { return box && box->isChecked(); };
  options.title = ticked(ckTitle_);
  options.colorCells = ticked(ckColorCells_);
  options.byClass = ticked(ckClass_);
  options.driverInitials = ticked(ckDriverInitials_);
  options.lapTimeMinutes = ticked(ckLapTimeMinutes_);
  options.elapsedTimeMinutes = ticked(ckElapsedTimeMinutes_);
  // Keeps the low 24 bits and drops what stands above them, so 0x01FF8040 becomes 0xFF8040.
  options.titleColor = uint32_t(CurrentSettings().TitleColor) & 0xFFFFFF;
  // Same order as kSummary and summary_: the loop below pairs them by index alone.
  LiveCell* cells[] = {&options.teamAverage, &options.teamLaps, &options.p1Average, &options.p1Laps};
  for (size_t i = 0; i < summary_.size(); ++i)
    *cells[i] =
        LiveCell{summary_[i].check->isChecked(), summary_[i].edit->text().trimmed(), summary_[i].box->currentText()};
  options.updateInterval = edtUpdateInterval_->text();
  options.p1UpdateInterval = edtP1UpdateInterval_->text();
  options.carNumber = edtCarNo_->text();
  live_.liveUpdate = ckLiveUpdate_->isChecked();
}

// Copies the table into live_.rows by position. lastLapUpdated is not in the table; it survives
// because resize keeps the existing elements. Rows and table must therefore stand in the same
// order: code that changes live_.rows calls ReadRows before the change, unless it replaces the
// whole list, and ShowRows after it.
void TfrmExcelInterface::ReadRows() {
  std::vector<LapTimeRow>& rows = live_.rows;
  rows.resize(size_t(lapTimes_->rowCount()));
  for (int r = 0; r < lapTimes_->rowCount(); ++r) {
    LapTimeRow& row = rows[size_t(r)];
    auto text = [&](int column) {
      // A cell that was never filled has no item and reads as an empty string.
      const QTableWidgetItem* item = lapTimes_->item(r, column);
      return item ? item->text().trimmed() : QString();
    };
    const QTableWidgetItem* car = lapTimes_->item(r, 0);
    // A row without a car item counts as switched off.
    row.enabled = car && car->checkState() == Qt::Checked;
    row.car = text(0);
    // While a row has no sheet box yet, the sheet stored in the row is left as it is.
    if (const QComboBox* sheet = RowSheetBox(r)) row.sheet = sheet->currentText().trimmed();
    for (int column = 2; column < kLapColumns; ++column)
      if (QString* cell = RowCell(row, column)) *cell = text(column);
  }
}

// Writes live_.rows into the table, the reverse of ReadRows. Existing items and sheet boxes are
// reused, and missing ones are created.
void TfrmExcelInterface::ShowRows() {
  // Set before the first change, since each setText, setCheckState and setCurrentText below can
  // signal and would otherwise run ReadRows in the middle of the fill.
  showingRows_ = true;
  lapTimes_->setRowCount(int(live_.rows.size()));
  for (int r = 0; r < int(live_.rows.size()); ++r) {
    LapTimeRow& row = live_.rows[size_t(r)];
    auto set = [&](int column, const QString& text) {
      QTableWidgetItem* item = lapTimes_->item(r, column);
      if (!item) lapTimes_->setItem(r, column, item = new QTableWidgetItem);
      item->setText(text);
      return item;
    };
    QTableWidgetItem* car = set(0, row.car);
    // The car cell can be ticked but not typed into: a new number has to go through EditCarNumber,
    // which also resets the row's lap count.
    car->setFlags((car->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    car->setCheckState(row.enabled ? Qt::Checked : Qt::Unchecked);
    QComboBox* sheet = RowSheetBox(r);
    if (!sheet) {
      // A new row's box lists the live workbook's sheets, as the lap sheet box does.
      sheet = new QComboBox;
      // All row boxes share this name, which would make them collide on one ini key; Owned leaves
      // out the children of the table for the settings.
      sheet->setObjectName(QStringLiteral("cbxRowSheet"));
      sheet->setEditable(true);
      const QComboBox* master = boxes_[size_t(LiveField::Lap)];
      for (int i = 0; i < master->count(); ++i) sheet->addItem(master->itemText(i));
      connect(sheet, &QComboBox::currentTextChanged, this, [this] {
        if (!showingRows_) ReadRows();
      });
      // The table takes ownership of the box and deletes it together with its row.
      lapTimes_->setCellWidget(r, 1, sheet);
    }
    sheet->setCurrentText(row.sheet);
    for (int column = 2; column < kLapColumns; ++column)
      if (QString* cell = RowCell(row, column)) set(column, *cell);
  }
  // Cleared last, so that edits by the user reach ReadRows again.
  showingRows_ = false;
}

// An empty text means there is no news, and the title stays as it is.
void TfrmExcelInterface::SetCaption(const QString& text) {
  if (!text.isEmpty()) setWindowTitle(text);
}

// Rebuilds the text beside the live update tick from the update car. With 12 laps and 12 lap times
// it ends in "Lap 12"; with 12 laps and 11 lap times it says "No Lap data", since the time of the
// last lap is not there.
void TfrmExcelInterface::ShowStatus() {
  const TCompetitorInfo& car = live_.UpdateCar;
  QString status;
  if (car.RegNr.isEmpty())
    status = QStringLiteral("Enabled (UpdateCar not selected)");
  else if (car.Laps >= 1 && car.LapTimes.Length() >= car.Laps)
    status =
        QStringLiteral("Enabled for UpdateCar #") + car.RegNr + QStringLiteral(" Lap ") + QString::number(car.Laps);
  else
    status = QStringLiteral("Enabled for UpdateCar #") + car.RegNr + QStringLiteral(" No Lap data");
  ckLiveUpdate_->setText(status);
}

// Collects every combo box on the live tab, the summary ones included. PopulateWorkSheets fills
// all of them with sheet names, so a combo box for another purpose must not be placed on this tab
// as it stands.
std::vector<QComboBox*> TfrmExcelInterface::LiveSheetBoxes() const {
  std::vector<QComboBox*> boxes;
  for (QComboBox* box : liveTab_->findChildren<QComboBox*>()) boxes.push_back(box);
  return boxes;
}

// The same collection for the Reports tab, under the same condition.
std::vector<QComboBox*> TfrmExcelInterface::ReportSheetBoxes() const {
  std::vector<QComboBox*> boxes;
  for (QComboBox* box : reportsTab_->findChildren<QComboBox*>()) boxes.push_back(box);
  return boxes;
}

// ---- workbooks

bool TfrmExcelInterface::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && (watched == edtLiveWorkbook_ || watched == edtReportWorkbook_)) {
    // Returning true below ends the event here, so the edit does not also select the word under
    // the pointer.
    SelectWorkbook(watched == edtLiveWorkbook_);
    return true;
  }
  return ToolWindow::eventFilter(watched, event);
}

// Asks for a path, puts it into the edit and attaches it. A cancelled choice returns false and
// leaves the edit and the attached book untouched.
bool TfrmExcelInterface::SelectWorkbook(bool live) {
  QLineEdit* edit = live ? edtLiveWorkbook_ : edtReportWorkbook_;
  FileChoice choice;
  choice.mode = FileChoice::Mode::Save;
  choice.title = QStringLiteral("Select Workbook");
  choice.filter = QStringLiteral("Spreadsheet Files|*.xl*|All Files|*.*");
  choice.defaultExtension = QStringLiteral(".xlsx");
  choice.proposedName = edit->text().trimmed();
  const QString path = ui_.ChooseFile(choice);
  if (path.isEmpty()) return false;
  edit->setText(path);
  // The path is not tested for existence here, unlike in LoadWorkbook, so a name for a workbook
  // still to be made reaches the link as well.
  return AttachWorkbook(live, path);
}

// Attaches the workbook named in the edit, and falls back to the file choice when the edit is
// empty or the file does not exist. Buttons, opening sheet lists, ToggleLiveUpdate and the
// writers' reload callbacks all come through here.
bool TfrmExcelInterface::LoadWorkbook(bool live) {
  const QString path = (live ? edtLiveWorkbook_ : edtReportWorkbook_)->text().trimmed();
  if (path.isEmpty() || !QFileInfo::exists(path)) return SelectWorkbook(live);
  return AttachWorkbook(live, path);
}

// Where both halves get their workbook: it sets up the link from the controls, attaches, takes
// over the link's book, and then fills the sheet lists. False means the attach failed and the user
// has been told.
bool TfrmExcelInterface::AttachWorkbook(bool live, const QString& path) {
  std::shared_ptr<Workbook>& slot = live ? liveBook_ : reportBook_;
  WorkbookLink& link = live ? liveLink_ : reportLink_;
  // Read anew at each attach, so changing the Calc tick or the accept string has no effect on a
  // book until it is loaded again.
  link.useCalc = ckCalcLink_->isChecked();
  link.calc = calcLink_;
  link.calc.accept = edtCalcAccept_->text().trimmed();
  const bool attached = link.Attach(path, true);
  // Each caption replaces the one before, so the last that is not empty remains in the title.
  for (const QString& caption : link.captions) SetCaption(caption);
  // Nothing else is attached in its place: the writing stops rather than going elsewhere.
  slot = link.Book();
  ShowLinkStatus();
  // The way out on failure skips the sheet lists, the report buttons and the timer start, which
  // keep the state they had.
  if (!attached) {
    SetCaption(link.problem);
    ui_.ShowMessage(link.problem);
    return false;
  }
  PopulateWorkSheets(live);
  if (!live)
    for (QPushButton* button : reportButtons_) button->setEnabled(true);
  // Runs for either half. On a timer that is already active, start() begins the interval again, so
  // the next tick comes a full second from now.
  timer_->start();
  return true;
}

void TfrmExcelInterface::ShowLinkStatus() {
  QStringList lines;
  if (!liveLink_.Status().isEmpty()) lines << QStringLiteral("Live: ") + liveLink_.Status();
  if (!reportLink_.Status().isEmpty()) lines << QStringLiteral("Reports: ") + reportLink_.Status();
  lblWorkbookLink_->setText(lines.join(QLatin1Char('\n')));
}

// Lets the link re-establish itself. True means liveBook_ was replaced and the writer was told
// what to write again, which LiveUpdateCheck takes as the reason for a second tick; false leaves
// book and rows alone.
bool TfrmExcelInterface::KeepLiveLink() {
  if (!liveLink_.Keep()) {
    ShowLinkStatus();
    return false;
  }
  liveBook_ = liveLink_.Book();
  // The document Calc kept open gets only the laps it missed; any other gets everything again.
  if (liveLink_.KeptWhatWasWritten())
    live_.updateNewLaps = true;
  else
    live_.RewriteAll();
  // The replaced book may have other sheets, so the lists are filled again; the chosen names stay.
  PopulateWorkSheets(true);
  ShowLinkStatus();
  return true;
}

// Replaces the lists of the sheet boxes of one half by the sheets of its book and keeps the text
// in each box. The live half includes the boxes in the car table.
void TfrmExcelInterface::PopulateWorkSheets(bool live) {
  const std::shared_ptr<Workbook>& book = live ? liveBook_ : reportBook_;
  // Without a book the old lists stay rather than being emptied.
  if (!book) return;
  const QStringList sheets = book->SheetNames();
  std::vector<QComboBox*> boxes = live ? LiveSheetBoxes() : ReportSheetBoxes();
  if (live)
    for (int r = 0; r < lapTimes_->rowCount(); ++r)
      if (QComboBox* row = RowSheetBox(r)) boxes.push_back(row);
  const QSignalBlocker quiet(lapTimes_);
  for (QComboBox* box : boxes) {
    // clear() also empties the text of an editable box. Unblocked, the signal of a row box would
    // run ReadRows at that point and store an empty sheet name for the row.
    const QSignalBlocker still(box);
    const QString kept = box->currentText();
    box->clear();
    box->addItems(sheets);
    // Put back even when the new book has no sheet of that name, so a choice is not lost by
    // loading another workbook.
    box->setCurrentText(kept);
  }
}

// Null when the row has no box in column 1, which is how ShowRows recognises a new row.
QComboBox* TfrmExcelInterface::RowSheetBox(int row) const {
  return qobject_cast<QComboBox*>(lapTimes_->cellWidget(row, 1));
}

// Copies the sheet of the Lap field to the boxes of the live tab, the summary ones included. The
// rows of the Lap Times tab have their own command, ApplyLapSheetToAll.
void TfrmExcelInterface::ApplySheetToAll() {
  const QString sheet = boxes_[size_t(LiveField::Lap)]->currentText();
  for (QComboBox* box : LiveSheetBoxes()) box->setCurrentText(sheet);
}

// PopulatedCells works out the start cells from the Lap cell; a field it does not return keeps its
// text.
void TfrmExcelInterface::AutoPopulateCells() {
  for (const auto& [field, cell] : PopulatedCells(edits_[size_t(LiveField::Lap)]->text()))
    edits_[size_t(field)]->setText(cell);
}

// ---- the live cycle

void TfrmExcelInterface::ToggleLiveUpdate() {
  // A click sent to a hidden window, as LoadSettingsFromMenu could do, changes the tick but
  // touches neither timer nor workbook.
  if (!isVisible()) return;
  // Stopped first, so that no tick can fall into the reload, which may open a dialog.
  timer_->stop();
  timer_->setInterval(1000);
  // The decision below rests on the enabled ticks in live_.rows, so they are taken from the table
  // first.
  ReadRows();
  if (ckLiveUpdate_->isChecked()) {
    LoadWorkbook(true);
    // Asks the writer for the laps that came in while live update was off.
    live_.updateNewLaps = true;
    timer_->start();
  } else {
    // With live update off, the cars in the list can still be enabled, so they keep their workbook
    // and get the timer back.
    if (!live_.rows.empty()) LoadWorkbook(true);
    if (std::any_of(live_.rows.begin(), live_.rows.end(), [](const LapTimeRow& row) { return row.enabled; }))
      timer_->start();
  }
}

// One timer tick: controls into the writer, link checked, laps written, link checked again, and
// the outcome shown. Options and rows must be read before Tick, which works from those copies.
void TfrmExcelInterface::LiveUpdateCheck() {
  ReadOptions();
  ReadRows();
  // Cleared so that whatever stands in it afterwards comes from this tick and not from an earlier
  // one.
  live_.caption.clear();
  KeepLiveLink();
  // A reload within the tick attaches another book; the one in use lives until the tick ends.
  std::shared_ptr<Workbook> inUse = liveBook_;
  live_.Tick(inUse.get());
  // Calc lost in this tick: the laps go where the link leads now (Calc again, or the file).
  if (KeepLiveLink()) {
    // The second run may say nothing of its own; the caption of the first is then put back, so the
    // user still sees what happened.
    const QString failure = live_.caption;
    inUse = liveBook_;
    live_.Tick(inUse.get());
    if (live_.caption.isEmpty()) live_.caption = failure;
  }
  SetCaption(live_.caption);
  // The writer leaves status empty when it has nothing to report, and the text from before stays.
  if (!live_.status.isEmpty()) ckLiveUpdate_->setText(live_.status);
  // A failed tick turns the window red; the next tick without a failure sets an empty style sheet
  // and takes the colour away.
  setStyleSheet(live_.failed ? QStringLiteral("TfrmExcelInterface { background: #FF0000; }") : QString());
}

// Runs the writer at once instead of waiting for the timer. fromFirst is handed on and tells new
// laps from a full rewrite.
void TfrmExcelInterface::UpdateAllLaps(bool fromFirst) {
  ReadOptions();
  ReadRows();
  // Held for the whole call, because a reload through reloadWorkbook replaces liveBook_ while the
  // writer still uses the raw pointer.
  const std::shared_ptr<Workbook> inUse = liveBook_;
  live_.UpdateAllLaps(inUse.get(), fromFirst);
  SetCaption(live_.caption);
  ShowStatus();
}

// LoadSettings ticks live update with its signals blocked, so nothing has started the timer by
// then; showing the window does.
void TfrmExcelInterface::FormShow() {
  ShowStatus();
  if (!timer_->isActive() && ckLiveUpdate_->isChecked()) timer_->start();
}

// Writes two tables one after the other into a single UTF-8 file with CRLF line ends: first the
// live fields, then the car list with the last lap written for each car. Controls are read first,
// so the file shows what the window shows.
bool TfrmExcelInterface::SaveCsvTo(const QString& fileName) {
  ReadOptions();
  ReadRows();
  QString text = QStringLiteral("Field,On,Cell,Sheet\r\n");
  for (int f = 0; f < kLiveFieldCount; ++f) {
    const LiveCell& cell = live_.options.fields[size_t(f)];
    // CsvField handles the texts that users can type, while the 0 and 1 flags go in as they are.
    text += CsvField(QString::fromLatin1(LiveFieldSpecs()[size_t(f)].caption)) + QLatin1Char(',') +
            (cell.on ? u'1' : u'0') + QLatin1Char(',') + CsvField(cell.cell) + QLatin1Char(',') + CsvField(cell.sheet) +
            QStringLiteral("\r\n");
  }
  text += QStringLiteral("Car,Enabled,Sheet,Last Lap\r\n");
  for (const LapTimeRow& row : live_.rows)
    text += CsvField(row.car) + QLatin1Char(',') + (row.enabled ? u'1' : u'0') + QLatin1Char(',') +
            CsvField(row.sheet) + QLatin1Char(',') + QString::number(row.lastLapUpdated) + QStringLiteral("\r\n");
  QFile file(fileName);
  // Opening for writing empties an existing file. A failure to open is thrown, not returned, so
  // callers must be ready for EInOutError.
  if (!file.open(QIODevice::WriteOnly)) throw EInOutError(QStringLiteral("Cannot write ") + fileName);
  file.write(text.toUtf8());
  return true;
}

void TfrmExcelInterface::closeEvent(QCloseEvent* event) {
  // An empty settings path means there is nowhere to save, and the window just closes. Closing
  // window 0 also saves the other export windows, through SaveSettings.
  if (!context_.SettingsFile.isEmpty()) {
    IniFile ini(context_.SettingsFile);
    SaveSettings(ini);
    ini.UpdateFile();
  }
  ToolWindow::closeEvent(event);
}

// ---- reports

ReportTarget TfrmExcelInterface::Target(const char* box, const char* edit) {
  // Turns the two control names of a report into a sheet and start cell, read at the moment of the
  // export.
  const QComboBox* sheet = Named<QComboBox>(box);
  const QLineEdit* cell = Named<QLineEdit>(edit);
  if (!sheet || !cell) {
    // No sheet: the report writes nothing, and says so.
    report_.messages << QStringLiteral("The report's sheet or start cell cannot be read: nothing was written.");
    return ReportTarget{};
  }
  return ReportTarget{sheet->currentText(), cell->text().trimmed()};
}

// Gives the writer a raw pointer, or null when no reports workbook is attached. reportInUse_ keeps
// that book alive until the next export asks for one, even if reportBook_ is replaced meanwhile.
Workbook* TfrmExcelInterface::ReportInUse() {
  // An export that loads the workbook again keeps writing into the one it began with.
  reportInUse_ = reportBook_;
  return reportInUse_.get();
}

// Prepares report_ for one export: link, options, and empty messages and caption. It must run
// before Target, whose complaint about a missing control would otherwise be cleared away.
void TfrmExcelInterface::ReadReportOptions() {
  // A report workbook whose Calc went away is reached again (or its file stands in) first.
  if (reportLink_.Keep()) {
    reportBook_ = reportLink_.Book();
    PopulateWorkSheets(false);
  }
  ShowLinkStatus();
  auto ticked = [this](const char* name) {
    const QCheckBox* box = Named<QCheckBox>(name);
    return box && box->isChecked();
  };
  ReportOptions& options = report_.options;
  // Starts from the defaults, so a control that cannot be found leaves a default and not the value
  // of the export before.
  options = ReportOptions{};
  options.clearCells = ticked("mnuClearCells");
  options.carColors = ticked("cbxCarColors");
  options.speed = ticked("ckSpeed");
  options.engine = ticked("ckEngine");
  options.includeTOD = ticked("ckIncludeTOD");
  options.byDriver = ticked("ckByDriver");
  // Filled by position: the order of the names must follow the order of the members of
  // SectionChoice.
  options.sections = SectionChoice{ticked("cbxSn"), ticked("cbxPn"), ticked("cbxTn"), ticked("cbxLn"), ticked("cbxIn")};
  if (const QLineEdit* laps = Named<QLineEdit>("edtLapsToAverage")) options.lapsToAverage = laps->text();
  report_.messages.clear();
  report_.caption.clear();
}

// The list is emptied by the exchange before the first message opens, so each message is shown
// once, and one added meanwhile waits for the next call.
void TfrmExcelInterface::ShowReportMessages() {
  SetCaption(report_.caption);
  for (const QString& message : std::exchange(report_.messages, {})) ui_.ShowMessage(message);
}

// Follows the steps of RunReport but also disables the report buttons and shows a caption during
// the export, so a change to those steps has to be made here as well.
void TfrmExcelInterface::ExportFastLap() {
  if (logRunning_) return;
  ReadReportOptions();
  // The buttons come back on every way out, a failure included.
  for (QPushButton* button : reportButtons_) button->setEnabled(false);
  SetCaption(QStringLiteral("Spreadsheet Export - Exporting Fast Lap Report."));
  report_.FastLap(ReportInUse(), Target("cbxFastLapSheet", "edtFastLapCell"));
  for (QPushButton* button : reportButtons_) button->setEnabled(true);
  ShowReportMessages();
}

// The common frame of the exports: options first, since that clears the old messages, then the
// export, then what it had to say. exportIt runs before this returns, so it may capture locals by
// reference.
void TfrmExcelInterface::RunReport(const std::function<void()>& exportIt) {
  // The sector times log lets events run while it writes: other exports wait for its end.
  if (logRunning_) return;
  ReadReportOptions();
  exportIt();
  ShowReportMessages();
}

void TfrmExcelInterface::ExportStints() {
  RunReport([this] { report_.Stints(ReportInUse(), Target("cbxStintReportSheet", "edtStintReportCell")); });
}

void TfrmExcelInterface::ExportTheoretical() {
  RunReport([this] { report_.Theoretical(ReportInUse(), Target("cbxtheoreticalSheet", "edtTheoreticalCell")); });
}

void TfrmExcelInterface::ExportTowReports() {
  RunReport([this] { report_.TowReport(ReportInUse(), Target("cbxTowReportsSheet", "edtTowReportsCell")); });
}

void TfrmExcelInterface::ExportBestSectors() {
  RunReport([this] { report_.BestSectors(ReportInUse(), Target("cbxBestSectorsSheet", "edtBestSectorsCell")); });
}

void TfrmExcelInterface::ExportBestLapSectors() {
  RunReport(
      [this] { report_.BestLapSectors(ReportInUse(), Target("cbxBestLapSectorsSheet", "edtBestLapSectorsCell")); });
}

void TfrmExcelInterface::ExportSectorAverages() {
  RunReport([this] {
    report_.SectorAverages(ReportInUse(), Target("cbxSectorAverageSheet", "edtSectorAverageCell"),
                           SessionDb().TnSDatabase);
  });
}

// One button starts and stops the log. The first click stays inside SectorTimesLog until the log
// ends; a second click arrives through processEvents, enters this method again, finds logRunning_
// set and only raises stopLog_. The outer call then sees it through keepGoing.
void TfrmExcelInterface::ExportSectorTimesLog() {
  QPushButton* button = Named<QPushButton>("btnExportSectorTimesLog");
  const QLineEdit* cell = Named<QLineEdit>("edtSectorTimesLogCell");
  if (!button || !cell) return;
  if (logRunning_) {
    // "Abort": the log stops after the row it is writing.
    stopLog_ = true;
    button->setText(QStringLiteral("Export"));
    return;
  }
  ReadReportOptions();
  // Set before the writer starts, because the other exports and the second click test it while
  // events run.
  logRunning_ = true;
  stopLog_ = false;
  button->setText(QStringLiteral("Abort"));
  // Called by the writer as it goes: it shows the progress, lets waiting clicks through and
  // answers whether to continue. processEvents must come before the test, or an Abort would be
  // noticed one call later.
  report_.keepGoing = [this] {
    SetCaption(report_.caption);
    QCoreApplication::processEvents();
    return !stopLog_;
  };
  // Takes a start cell but no sheet box: on the tab this report says that the sheet is the section
  // name.
  report_.SectorTimesLog(ReportInUse(), cell->text().trimmed(), SessionDb().TnSDatabase);
  // Removed once the log is over, so that no later report calls into it.
  report_.keepGoing = nullptr;
  logRunning_ = false;
  button->setText(QStringLiteral("Export"));
  ShowReportMessages();
}

void TfrmExcelInterface::ExportTrackMap() {
  RunReport([this] {
    const ReportTarget target = Target("cbxTrackMapSheet", "edtTrackmapCell");
    // The title goes into the workbook first; if that does not succeed there is no cell to paste
    // under, and the picture is not fetched.
    if (!report_.TrackMapTitle(ReportInUse(), target)) return;
    const QImage picture =
        context_.Windows.Find<TrackMapPeer>() ? context_.Windows.Find<TrackMapPeer>()->MapPicture() : QImage();
    // Covers both cases: no track map window is there, or it has no picture to give.
    if (picture.isNull()) {
      report_.messages << QStringLiteral("There is no track map to copy: open the track map and load a track first.");
      return;
    }
    QGuiApplication::clipboard()->setImage(picture);
    // The workbook is a file: the user pastes the picture when the spreadsheet shows it.
    report_.messages << QStringLiteral("The track map is on the clipboard: paste it (Ctrl+V) under cell ") +
                            target.cell + QStringLiteral(" of sheet ") + target.sheet +
                            QStringLiteral(" in the spreadsheet.");
  });
}

void TfrmExcelInterface::ExportAll() {
  // Runs four of the reports, each with its own sheet and start cell; the others have to be
  // exported with their own buttons.
  RunReport([this] {
    report_.ExportAll(ReportInUse(),
                      {Target("cbxFastLapSheet", "edtFastLapCell"), Target("cbxtheoreticalSheet", "edtTheoreticalCell"),
                       Target("cbxBestLapSectorsSheet", "edtBestLapSectorsCell"),
                       Target("cbxBestSectorsSheet", "edtBestSectorsCell")});
  });
}

// ---- more windows

void TfrmExcelInterface::AddInterface() {
  // A reference to the program's own list, changed in place below. It holds the windows beyond the
  // first, so the number of windows is n + 1.
  std::vector<SpreadsheetPeer*>& list = context_.Windows.FindAll<SpreadsheetPeer>();
  const int n = int(list.size());
  // Proposes one more than there are now: with one extra window n is 1, the text says 2 and the
  // answer is preset to 3.
  QString answer = QString::number(n + 2);
  if (!ui_.InputBox(QStringLiteral("Add Spreadsheet Export"),
                    QStringLiteral("Enter # of instances. There are currently ") + QString::number(n + 1), answer))
    return;
  bool ok = false;
  int count = answer.trimmed().toInt(&ok);
  // An answer that is not a whole number changes nothing.
  if (!ok) return;
  // This window stays, whatever the answer; the others go after this command has returned.
  count = std::clamp(count, 1, 33);
  // With four windows n is 3; an answer of 2 closes the entries at 1 and 2 and leaves the first
  // window and entry 0.
  for (int j = count - 1; j < n; ++j)
    if (auto* window = dynamic_cast<ToolWindow*>(list[size_t(j)])) {
      // Hidden at once, because deleteLater waits for the event loop and the window would stay on
      // screen until then.
      window->hide();
      window->deleteLater();
    }
  // Cuts off the entries just closed, or adds null entries that the loop below fills with new
  // windows.
  list.resize(size_t(count - 1), nullptr);
  for (size_t j = 0; j < list.size(); ++j) {
    // Null entries are the new ones, and the windows already there are kept with their settings.
    if (!list[j])
      list[j] = dynamic_cast<SpreadsheetPeer*>(context_.Windows.CreateNumbered(QStringLiteral("Excel"), int32_t(j)));
    if (auto* window = dynamic_cast<QWidget*>(list[j])) window->show();
  }
}

// ---- the car list

void TfrmExcelInterface::AddCarToList(const QString& car) {
  // Adds a car once: an empty number and one already in the list are ignored, so AddClass and
  // AddAllCars can be repeated without doubling rows.
  if (car.isEmpty()) return;
  // Takes in the current table before the row is added, since ShowRows then writes the whole list
  // back over it.
  ReadRows();
  for (const LapTimeRow& row : live_.rows)
    if (row.car == car) return;
  LapTimeRow row;
  row.car = car;
  live_.rows.push_back(row);
  ShowRows();
}

void TfrmExcelInterface::AddCar() {
  QString car;
  ui_.InputBox(QStringLiteral("Add Car to Lap Times Export List"),
               QStringLiteral("Enter Car Number to add to Lap Times Export List"), car);
  AddCarToList(car);
}

void TfrmExcelInterface::AddClass() {
  // The class of the update car is offered as the answer.
  QString className = live_.UpdateCar.ClassName;
  ui_.InputBox(QStringLiteral("Add Cars in Class to Lap Times Export List"),
               QStringLiteral("Enter Class Name to add to Lap Times Export List"), className);
  for (int32_t i = 0; i < context_.Session.LiveCompetitors.Length(); ++i)
    if (context_.Session.LiveCompetitors[i].ClassName == className)
      AddCarToList(context_.Session.LiveCompetitors[i].RegNr);
}

void TfrmExcelInterface::AddAllCars() {
  // New rows follow the order of LiveCompetitors, after those already in the list.
  for (int32_t i = 0; i < context_.Session.LiveCompetitors.Length(); ++i)
    AddCarToList(context_.Session.LiveCompetitors[i].RegNr);
}

void TfrmExcelInterface::EditCarNumber(int row) {
  ReadRows();
  // Also turns away -1, the row number when the table has no current cell.
  if (row < 0 || row >= int(live_.rows.size())) return;
  QString car = live_.rows[size_t(row)].car;
  if (!ui_.InputBox(QStringLiteral("Edit Car Number"), QStringLiteral("Enter New Car Number"), car)) return;
  live_.rows[size_t(row)].car = car;
  // Another car: its laps start again from the first.
  live_.rows[size_t(row)].lastLapUpdated = 0;
  ShowRows();
}

void TfrmExcelInterface::DeleteCar(int row) {
  ReadRows();
  if (row < 0 || row >= int(live_.rows.size())) return;
  // The written lap count goes with its car.
  live_.rows.erase(live_.rows.begin() + row);
  // Must follow the erase directly: a ReadRows in between would size the list by the old table and
  // bring the deleted row back.
  ShowRows();
}

void TfrmExcelInterface::ClearList() {
  // No ReadRows is needed here, as nothing of the table is kept.
  live_.rows.clear();
  ShowRows();
}

void TfrmExcelInterface::ApplyLapSheetToAll() {
  ReadRows();
  // Starts at the second row, so an empty list is never asked for its first row and a single row
  // stays unchanged.
  for (size_t r = 1; r < live_.rows.size(); ++r) live_.rows[r].sheet = live_.rows[0].sheet;
  ShowRows();
}

void TfrmExcelInterface::RefreshLapTimes() {
  // The writer works from live_.options and live_.rows, so both are brought up to date before it
  // is called.
  ReadOptions();
  ReadRows();
  const std::shared_ptr<Workbook> inUse = liveBook_;
  live_.RefreshLapTimes(inUse.get());
  SetCaption(live_.caption);
}

// ---- settings

QString TfrmExcelInterface::SettingsSection() const {
  // Window 0 uses Excel and window 2 uses Excel2; the car sections of the numbered windows build
  // on this name as well.
  return number_ == 0 ? QStringLiteral("Excel") : QStringLiteral("Excel%1").arg(number_);
}

namespace {

// The window's own settings controls: named, and not part of the car list.
template <typename Control>
QList<Control*> Owned(QWidget* window, QWidget* excluded) {
  // Gathers the controls whose object name can serve as an ini key. Unnamed ones and Qt's internal
  // ones, with the qt_ prefix, are left out, and so is whatever lies inside excluded.
  QList<Control*> owned;
  for (Control* control : window->findChildren<Control*>())
    if (!control->objectName().isEmpty() && !excluded->isAncestorOf(control) &&
        !control->objectName().startsWith(QLatin1String("qt_")))
      owned << control;
  return owned;
}

}  // namespace

// Writes position, size, controls and car list into the window's sections. It fills ini but does
// not write it to disk; the callers do that with UpdateFile.
void TfrmExcelInterface::SaveSettings(IniFile& ini) {
  ReadRows();
  const QString section = SettingsSection();
  ini.WriteInteger(section, QStringLiteral("Top"), y());
  ini.WriteInteger(section, QStringLiteral("Left"), x());
  ini.WriteInteger(section, QStringLiteral("Width"), width());
  ini.WriteInteger(section, QStringLiteral("Height"), height());
  for (QCheckBox* box : Owned<QCheckBox>(this, lapTimes_)) ini.WriteBool(section, box->objectName(), box->isChecked());
  for (QComboBox* box : Owned<QComboBox>(this, lapTimes_))
    ini.WriteString(section, box->objectName(), box->currentText());
  // An editable combo box contains a line edit of its own, whose text is already saved with the
  // box, so edits inside a combo box are passed over.
  for (QLineEdit* edit : Owned<QLineEdit>(this, lapTimes_))
    if (!qobject_cast<QComboBox*>(edit->parentWidget())) ini.WriteString(section, edit->objectName(), edit->text());
  SaveLapTimeSettings(ini);
  // The first window saves the others: the program saves only their count.
  if (number_ == 0)
    for (SpreadsheetPeer* peer : context_.Windows.FindAll<SpreadsheetPeer>())
      if (auto* window = dynamic_cast<TfrmExcelInterface*>(peer); window && window != this) window->SaveSettings(ini);
}

// Loads at program level, unlike the menu command: it also restores the position, keeps the
// present state where a key is missing, and runs no click handler.
void TfrmExcelInterface::LoadSettings(IniFile& ini) {
  // A numbered window without a section of its own starts from the settings of the first window.
  const QString section = ini.SectionExists(SettingsSection()) ? SettingsSection() : QStringLiteral("Excel");
  live_.LastLapUpdated = 0;
  live_.updateNewLaps = false;
  resize(ini.ReadInteger(section, QStringLiteral("Width"), width()),
         ini.ReadInteger(section, QStringLiteral("Height"), height()));
  move(ini.ReadInteger(section, QStringLiteral("Left"), x()), ini.ReadInteger(section, QStringLiteral("Top"), y()));
  // Comes after the size and position are set, because saved values may stem from another screen
  // arrangement.
  KeepOnDesktop();
  // Fills combo boxes and edits only; the check boxes follow below under their own rules.
  ReadControls(ini, section);
  // The window starts with live update off unless its key says otherwise; P2P and the tyre stay
  // off, their rows are hidden.
  {
    // The blocker ends with this block, so it covers just the one setChecked.
    const QSignalBlocker quiet(ckLiveUpdate_);
    ckLiveUpdate_->setChecked(false);
  }
  pages_->setCurrentWidget(liveTab_);
  for (LiveField hidden : {LiveField::P2P, LiveField::Tire}) checks_[size_t(hidden)]->setChecked(false);
  // Every box, live update and the hidden two included, ends as its key holds it; a missing key
  // keeps the state above. Nothing runs as a click would.
  for (QCheckBox* box : Owned<QCheckBox>(this, lapTimes_)) {
    const QSignalBlocker quiet(box);
    box->setChecked(ini.ReadBool(section, box->objectName(), box->isChecked()));
  }
  LoadLapTimeSettings(ini);
}

// Loads a file the user picked while the window is in use. The window stays where it is and only
// its size is read, and live update is switched last among the controls so that it starts with the
// new workbook path and cells.
void TfrmExcelInterface::LoadSettingsFromMenu(IniFile& ini) {
  const QString section = ini.SectionExists(SettingsSection()) ? SettingsSection() : QStringLiteral("Excel");
  resize(ini.ReadInteger(section, QStringLiteral("Width"), width()),
         ini.ReadInteger(section, QStringLiteral("Height"), height()));
  KeepOnDesktop();
  ReadControls(ini, section);
  // A box without its key is unticked; a change of live update starts or stops it as a click does.
  for (QCheckBox* box : Owned<QCheckBox>(this, lapTimes_)) {
    const bool on = ini.ReadBool(section, box->objectName(), false);
    // Left for the end, since its change has to run ToggleLiveUpdate.
    if (box == ckLiveUpdate_) continue;
    const QSignalBlocker quiet(box);
    box->setChecked(on);
  }
  const bool live = ini.ReadBool(section, ckLiveUpdate_->objectName(), false);
  // click() flips the tick and emits clicked, which setChecked would not do. The comparison before
  // it keeps a state that is already right from being flipped.
  if (live != ckLiveUpdate_->isChecked()) ckLiveUpdate_->click();
  LoadLapTimeSettings(ini);
}

// Restores the texts, where a missing key keeps the present one. Check boxes are left to the two
// callers because they treat a missing key differently. Setting a path edit here attaches no
// workbook.
void TfrmExcelInterface::ReadControls(IniFile& ini, const QString& section) {
  for (QComboBox* box : Owned<QComboBox>(this, lapTimes_))
    box->setCurrentText(ini.ReadString(section, box->objectName(), box->currentText()));
  for (QLineEdit* edit : Owned<QLineEdit>(this, lapTimes_))
    if (!qobject_cast<QComboBox*>(edit->parentWidget()))
      edit->setText(ini.ReadString(section, edit->objectName(), edit->text()));
}

void TfrmExcelInterface::SaveLapTimeSettings(IniFile& ini) {
  // Window 0 writes Car_0, Car_1 and so on; window 2 writes Excel2_Car_0, so several windows can
  // share one file.
  const QString prefix = number_ == 0 ? QStringLiteral("Car_") : SettingsSection() + QStringLiteral("_Car_");
  // Sections are numbered by position without gaps, which the reader depends on. The count of laps
  // written is not stored, so a loaded car starts with the default of LapTimeRow.
  for (size_t i = 0; i < live_.rows.size(); ++i) {
    const LapTimeRow& row = live_.rows[i];
    const QString section = prefix + QString::number(i);
    ini.WriteString(section, QStringLiteral("RegNr"), row.car);
    ini.WriteBool(section, QStringLiteral("Enabled"), row.enabled);
    ini.WriteString(section, QStringLiteral("Sheet"), row.sheet);
    ini.WriteString(section, QStringLiteral("CarNrCell"), row.carNrCell);
    ini.WriteString(section, QStringLiteral("LapCell"), row.lapCell);
    ini.WriteString(section, QStringLiteral("LapTimeCell"), row.lapTimeCell);
    ini.WriteString(section, QStringLiteral("FlagCell"), row.flagCell);
    ini.WriteString(section, QStringLiteral("CrossingCell"), row.crossingCell);
  }
  // A reader stops at the first missing row.
  const QString after = prefix + QString::number(live_.rows.size());
  // Removing one section is enough: if five cars were saved before and three now, Car_3 goes, and
  // the Car_4 left behind is never reached.
  if (ini.SectionExists(after)) ini.EraseSection(after);
}

void TfrmExcelInterface::LoadLapTimeSettings(IniFile& ini) {
  QString prefix = number_ == 0 ? QStringLiteral("Car_") : SettingsSection() + QStringLiteral("_Car_");
  // Follows the same fallback as LoadSettings, so a window that takes the controls of the first
  // one also takes its car list.
  if (number_ != 0 && !ini.SectionExists(SettingsSection())) prefix = QStringLiteral("Car_");
  // The file replaces the list and is not merged into it, so cars added since are dropped.
  live_.rows.clear();
  // A damaged file must not build rows without end.
  for (int i = 0; i < 1000 && ini.SectionExists(prefix + QString::number(i)); ++i) {
    const QString section = prefix + QString::number(i);
    const QString car = ini.ReadString(section, QStringLiteral("RegNr"));
    // An empty or repeated number adds no row; its keys are dropped.
    if (car.isEmpty() ||
        std::any_of(live_.rows.begin(), live_.rows.end(), [&](const LapTimeRow& row) { return row.car == car; }))
      continue;
    // A fresh row supplies the default for each key the file does not have.
    LapTimeRow row;
    row.car = car;
    row.enabled = ini.ReadBool(section, QStringLiteral("Enabled"), false);
    row.sheet = ini.ReadString(section, QStringLiteral("Sheet"), row.sheet);
    row.carNrCell = ini.ReadString(section, QStringLiteral("CarNrCell"), row.carNrCell);
    row.lapCell = ini.ReadString(section, QStringLiteral("LapCell"), row.lapCell);
    row.lapTimeCell = ini.ReadString(section, QStringLiteral("LapTimeCell"), row.lapTimeCell);
    row.flagCell = ini.ReadString(section, QStringLiteral("FlagCell"), row.flagCell);
    row.crossingCell = ini.ReadString(section, QStringLiteral("CrossingCell"), row.crossingCell);
    live_.rows.push_back(row);
  }
  // Puts the new list into the table before anything can call ReadRows, which would otherwise copy
  // the old table back over it.
  ShowRows();
}
