#pragma once

// The flag times window: the session's flag periods as the session database stores them, one row
// per period in time-of-day order, coloured by its track status. Docks like every view, and prints,
// saves and copies its table.

#include <QDateTime>
#include <QFont>
#include <functional>
#include <memory>

#include "widgets/ToolWindow.h"

class DataGrid;
class HideColumnPick;
class PrintJob;
class QAction;
class QMenu;
class SqliteTable;
class WindowUi;
struct WindowContext;

class TfrmFlagTimes : public ToolWindow {
  Q_OBJECT

 public:
  // owner: the window it floats over. settingsFile: the program settings file its own commands
  // read and write (the first name; Load Settings takes the first that exists).
  TfrmFlagTimes(WindowUi& ui, QWidget* owner, std::function<QString()> settingsFile);

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void FormShow() override;
  // The display pass: an open window reads its table again when a flag period began or ended (a
  // new session's table counts too), so a yellow shows while it is out.
  void FollowFlagPeriods();

  // The popup's commands.
  void setActiveCol(int column, Qt::MouseButton button);
  // The column Hide Column hides, -1 when none.
  int ActiveCol() const;
  void HideColumn();
  void ResetColumns(bool withSender = true);
  void SaveLayout();
  void LoadLayout();
  void SaveCSV();
  void CopyToClipboard();
  void CopyImageToClipboard();
  void Print();
  void Close();
  void SetFont();

  // Draws the page: header, the table under its title, the footer. The caller ends the job.
  bool PrintTo(PrintJob& job) override;
  // The table as Save CSV writes it.
  bool SaveCsvTo(const QString& fileName) override;
  // The title of a printed table: caption, event, track and the time it was printed.
  QString PrintTitle() const;
  // "FlagTimes.dbg" in the folder of the settings file.
  QString LayoutFile() const;

  // The table shown; FlagTimesTable by default.
  std::function<SqliteTable*()> Table;
  // Opens the print job after the print dialog; null when cancelled.
  std::function<std::unique_ptr<PrintJob>()> OpenPrintJob;
  // The printing time (tests give a fixed one).
  std::function<QDateTime()> Now;

  DataGrid* dbgResults = nullptr;
  QMenu* ppmMenu = nullptr;
  QFont DialogFont;  // the font dialog's font: the window's and the grid's

 private:
  QAction* Add(const char* name, const char* caption, const char* shortcut, void (TfrmFlagTimes::*handler)());
  void ApplyFont();

  WindowUi& ui_;
  HideColumnPick* columnPick_ = nullptr;
  std::function<QString()> settingsFile_;
  int shownPeriods_ = -1;
  QString shownFlag_;
  const SqliteTable* shownTable_ = nullptr;
  bool spansDays_ = false;  // the rows' times of day lie on more than one day: shown with the day
};

// Makes the window for the main window and puts it into its registry ("TfrmFlagTimes").
void MakeFlagTimesWindow(WindowContext& context);
