#pragma once

// The spreadsheet export window: the followed car written lap by lap into the live workbook
// ("Team Live Export"), the laps of a list of cars each into its own sheet ("Lap Times "), and
// reports on request into the report workbook ("Reports"). The writing itself is LiveExport's and
// ReportExport's; this window keeps their options in its controls and settings.

#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "export/core/LiveExport.h"
#include "export/core/WorkbookLink.h"
#include "export/core/ReportExport.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class QCheckBox;
class QLabel;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class Workbook;
class WindowUi;
struct WindowContext;

class TfrmExcelInterface : public ToolWindow, public SpreadsheetPeer {
 public:
  // number 0: the first window ("frmExcelInterface", settings section "Excel"); k > 0: extra
  // window k, section "Excel<k>" read with "Excel" as its fallback.
  TfrmExcelInterface(WindowContext& context, int32_t number);
  ~TfrmExcelInterface() override;

  // SpreadsheetPeer
  bool GapAhead() const override;
  void UpdateNewLaps() override;
  void ResetLastLaps() override;

  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  // "Load Settings" of the Lap Times menu: the size but not the place, every box from its key
  // (unticked without one), live update switched as a click switches it.
  void LoadSettingsFromMenu(IniFile& ini);
  void FormShow() override;
  // The live fields ("Field,On,Cell,Sheet") and the car list ("Car,Enabled,Sheet,Last Lap").
  bool SaveCsvTo(const QString& fileName) override;

  // Attaches the live (or report) workbook named in its edit; a missing file opens the file dialog,
  // where a new name makes a workbook holding "Sheet1". False when none was attached.
  bool LoadWorkbook(bool live);
  // A double click on a workbook box: the file dialog, then the chosen workbook attached.
  bool SelectWorkbook(bool live);
  void PopulateWorkSheets(bool live);
  void ApplySheetToAll();
  void AutoPopulateCells();
  void ToggleLiveUpdate();
  void LiveUpdateCheck();
  void UpdateAllLaps(bool fromFirst);
  // The Reports tab's fast lap ranking and "Export All".
  void ExportFastLap();
  void ExportAll();
  void ExportStints();
  void ExportTheoretical();
  void ExportTowReports();
  void ExportBestSectors();
  void ExportBestLapSectors();
  void ExportSectorAverages();
  // "Export" starts the log; while it runs the button reads "Abort" and stops it.
  void ExportSectorTimesLog();
  // The title into its cell and the track map's picture on the clipboard, to paste under it.
  void ExportTrackMap();
  // "Add Interface": asks for the number of windows.
  void AddInterface();

  // Lap Times list commands.
  void AddCarToList(const QString& car);
  void AddCar();
  void AddClass();
  void AddAllCars();
  void EditCarNumber(int row);
  void DeleteCar(int row);
  void ClearList();
  void ApplyLapSheetToAll();
  void RefreshLapTimes();
  void SaveLapTimeSettings(IniFile& ini);
  void LoadLapTimeSettings(IniFile& ini);

  LiveExport& Live() { return live_; }
  std::shared_ptr<Workbook> LiveBook() const { return liveBook_; }
  // How the live and report workbooks are reached: Calc (its accept string is the window's
  // edtCalcAccept) or the file.
  CalcLinkOptions& CalcLink() { return calcLink_; }
  const WorkbookLink& LiveLink() const { return liveLink_; }
  WorkbookLink& LiveLink() { return liveLink_; }
  std::shared_ptr<Workbook> ReportBook() const { return reportBook_; }
  QString SettingsSection() const;
  QTimer* Timer() const { return timer_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Opens the workbook at path (made with "Sheet1" when missing) as the live or report workbook.
  bool AttachWorkbook(bool live, const QString& path);
  void BuildLiveTab(QWidget* page);
  void BuildLapTimesTab(QWidget* page);
  void BuildReportsTab(QWidget* page);
  QComboBox* SheetBox(const QString& name, QWidget* parent);
  // Controls -> the live writer's options and rows; rows -> table.
  void ReadOptions();
  // The window's own control by name, or null (logged) when it has none of that name.
  template <typename T>
  T* Named(const char* name) const;
  ReportTarget Target(const char* box, const char* edit);
  void ReadReportOptions();
  Workbook* ReportInUse();
  void ShowReportMessages();
  void RunReport(const std::function<void()>& exportIt);
  void ReadRows();
  // The sheet box of a Lap Times row, or null.
  QComboBox* RowSheetBox(int row) const;
  void ReadControls(IniFile& ini, const QString& section);
  void ShowRows();
  void ShowStatus();
  // The status line: which of the two (Calc or the file) each workbook is written through.
  void ShowLinkStatus();
  // Keeps the live workbook's link up; true when the writing goes somewhere new.
  bool KeepLiveLink();
  void SetCaption(const QString& text);
  std::vector<QComboBox*> LiveSheetBoxes() const;
  std::vector<QComboBox*> ReportSheetBoxes() const;

  WindowContext& context_;
  WindowUi& ui_;
  int32_t number_;
  LiveExport live_;
  ReportExport report_;
  std::shared_ptr<Workbook> liveBook_;
  std::shared_ptr<Workbook> reportBook_;
  std::shared_ptr<Workbook> reportInUse_;
  CalcLinkOptions calcLink_ = CalcLinkOptions::FromEnvironment();
  WorkbookLink liveLink_;
  WorkbookLink reportLink_;
  QCheckBox* ckCalcLink_ = nullptr;
  QLineEdit* edtCalcAccept_ = nullptr;
  QLabel* lblWorkbookLink_ = nullptr;
  QTimer* timer_ = nullptr;
  QTabWidget* pages_ = nullptr;
  std::array<QCheckBox*, kLiveFieldCount> checks_{};
  std::array<QLineEdit*, kLiveFieldCount> edits_{};
  std::array<QComboBox*, kLiveFieldCount> boxes_{};
  QPointer<QCheckBox> ckDriverInitials_, ckLapTimeMinutes_, ckColorCells_, ckElapsedTimeMinutes_, ckClass_, ckTitle_;
  QCheckBox* ckLiveUpdate_ = nullptr;
  QLineEdit *edtLiveWorkbook_, *edtReportWorkbook_, *edtCarNo_, *edtUpdateInterval_, *edtP1UpdateInterval_;
  struct SummaryControls {
    QCheckBox* check;
    QLineEdit* edit;
    QComboBox* box;
  };
  std::array<SummaryControls, 4> summary_{};  // team average, team laps, P1 average, P1 laps
  QTableWidget* lapTimes_ = nullptr;
  QWidget* liveTab_ = nullptr;
  QWidget* lapTimesTab_ = nullptr;
  QWidget* reportsTab_ = nullptr;
  std::vector<QPushButton*> reportButtons_;
  bool showingRows_ = false;
  bool logRunning_ = false;
  bool stopLog_ = false;
};
