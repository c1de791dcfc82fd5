#pragma once

// A time card: every lap of its cars in a data grid, coloured, sortable by any column, filtered,
// compared around one moment, printed, saved and copied. Cards are made on demand (ShowTimeCard)
// and kept, hidden, when closed.

#include <QDateTime>
#include <QFont>
#include <functional>
#include <memory>

#include "reports/core/TimeCardTable.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/ReportOptionsPort.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class DataGrid;
class HideColumnPick;
class IniFile;
class PrintJob;
class QAction;
class QMenu;
struct WindowContext;

// A time card's own menu options: each member holds its check item's mark once bound.
struct TimeCardMenuOptions {
  // The section columns shown, by section type.
  bool TrackSections = false;
  bool TrackTrapSections = false;
  bool PitSections = false;
  bool LogicalSections = false;
  bool IntermediateSections = false;
  bool CustomSections = false;
  // Further columns.
  bool Weather = false;
  bool Engine = false;
  bool Team = false;
  bool LiveUpdate = false;
  bool ShowAsSpeed = false;
  bool IncludeInvalidatedLaps = false;
  bool ShowAllCars = false;
  bool CarColorRow = false;
  bool IncludeSessionSummary = false;
  // Marked while the card shows a query's rows.
  bool CustomQuery = false;
};

class TfrmTimeCard : public ToolWindow, public TimeCardPeer, public ReportOptionsPort {
  Q_OBJECT

 public:
  // tag: the card's number (from 1); -1 until ShowTimeCard numbers it.
  TfrmTimeCard(WindowContext& context, int32_t tag);

  int32_t Tag() const { return tag_; }
  void SetTag(int32_t tag);

  // TimeCardPeer
  bool HasQuery() const override { return table_.HasTable(); }
  bool Rebuilding() const override { return busy_; }
  bool LiveUpdate() const override;
  void SetLiveUpdate(bool on) override;
  bool ShowAll() const override;
  QStringList Cars() const override { return table_.Cars(); }
  void RefreshCard() override { Refresh(true); }
  void CompareTwoLaps() override { Compare2Laps(); }

  // The exact text the card was last asked for ("" once hidden).
  const QString& CarListText() const { return carListText_; }
  void SetCarListText(const QString& text) { carListText_ = text; }

  void FormShow() override { Refresh(false); }
  // Makes the table when needed; refill: add the new laps of the card's cars.
  void Refresh(bool refill);
  // Adds the laps of the listed cars (empty: all cars) and shows them.
  void RefreshTimeCard(const QString& carList);
  // Adds cars to the card: its own cars and carList.
  void AddCarsToTimeCard(const QString& carList);

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

  // The menu's commands.
  void UpdateCarList();
  void Print();
  void SaveCSV();
  void CopyToClipboard();
  void HideColumn();
  // The column Hide Column hides, -1 when none.
  int ActiveCol() const;
  void ResetColumns();
  void Compare2Laps();
  void AllSections();
  void UpdateMenuItem();
  // The Reports tab's options: its menu's items, its columns and live update applied.
  ToolWindow& OptionsWindow() override { return *this; }
  void RunOptionCommand(ReportCommand command) override {
    if (command == ReportCommand::ResetColumns) ResetColumns();
    if (command == ReportCommand::UpdateMenuItem) UpdateMenuItem();
    ReportOptionsPort::RunOptionCommand(command);
  }
  void CustomQuery();
  void TopLapsFilter();
  void RunFilter(const QString& clause);
  void SaveLayout();
  void LoadLayout();
  void SetFont();
  void Close();
  // A click on a column title: sorts by it, the previous sort second; a second click descends.
  void SelectIndex(int column);
  // The crossing times of the active column's section in the row's lap.
  QString SectionMessage(int record, int column) const;

  QString PrintTitle() const;
  QString LayoutFile() const;
  ReportWorkTable& Table() { return table_.Work(); }
  bool ShowingQuery() const { return showingQuery_; }
  QAction* Item(const QString& name) const;
  const TimeCardMenuOptions& MenuOptions() const { return options_; }
  // Moves the member and its item's mark.
  void SetMenuOption(bool TimeCardMenuOptions::*member, bool value) { binder_.Set(member, value); }
  // The names of the option table that no check item of the menu answers (a misspelt one).
  const QStringList& UnboundOptions() const { return unboundOptions_; }

  DataGrid* dbgResults = nullptr;
  QMenu* ppmMenu = nullptr;
  QFont DialogFont;
  std::function<QDateTime()> Now;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QAction* Add(const char* name, const char* caption, const char* shortcut, std::function<void()> handler);
  HideColumnPick* columnPick_ = nullptr;
  QAction* AddCheck(const char* name, const char* caption, bool checked, std::function<void()> handler);
  TimeCardOptions Options() const;
  void ShowTable();
  void ApplyFont();
  bool SectionTypeShown(const QString& type) const;
  int SampleWidth(const QString& sample) const;
  void ShowRowsKeepingPlace();

  WindowContext& context_;
  TimeCardMenuOptions options_;
  CheckItemBinder<TimeCardMenuOptions> binder_;
  QStringList unboundOptions_;
  int32_t tag_ = -1;
  TimeCardTable table_;
  ReportWorkTable query_;
  QString queryText_;
  bool showingQuery_ = false;
  bool busy_ = false;
  QString carListText_;
  QString sortText_, prevSortText_;
};

// Opens or finds the card for carList (one number or several, "" for all cars) and refreshes it.
TfrmTimeCard* ShowTimeCard(WindowContext& context, const QString& carList);
