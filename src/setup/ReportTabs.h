#pragma once

// The Reports page: one tab per report window, each a remote control built from a table of
// (control, window item, notes). A tab mirrors its window's menu items into its controls and a
// control's change clicks the window's item; the window stays the only keeper of its options. A
// tab reaches its window through the window's ReportOptionsPort, which the registry gives by the
// window's class; a tab whose window gives none stays idle.

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "setup/core/ReportRules.h"
#include "widgets/ReportOptionsPort.h"
#include "widgets/SetupPage.h"

class MirrorBinder;
class NumericField;
class QAbstractButton;
class QCheckBox;
class QListWidget;
class QPushButton;
class QTabWidget;
class ToolWindow;
struct WindowRegistry;

enum class ReportControlKind { Box, List, Edit };

// Notes of a table row.
enum ReportNote : unsigned {
  kNoteNone = 0,
  kFollowEnabled = 1u << 0,    // the box takes its item's enabled state too
  kNotMirrored = 1u << 1,      // the box keeps its own state (F6 Car Color Rows, Show As Speed)
  kSetAndReset = 1u << 2,      // every time card: set the item, then ResetColumns
  kSetAndUpdate = 1u << 3,     // every time card: set the item, then UpdateMenuItem
  kSetAndToggle = 1u << 4,     // set the item, then the window's toggleMenuItem
  kGlobalTowFilter = 1u << 5,  // mirrors TowFilter; writes the main window's Tow Filter option
  kSectionAnalysis = 1u << 6,  // after the click the sections list is refilled
  kOneAtATime = 1u << 7,       // a list whose click checks only the item clicked
  kCheckChange = 1u << 8,      // a list that reacts to a check mark's change, not a click
};

struct ReportControlRow {
  ReportControlKind Kind;
  const char* Control;
  const char* Caption;
  const char* Item;  // menu item or submenu of the window
  unsigned Notes = kNoteNone;
  ReportList List = ReportList::Plain;
  ReportNumber Number = ReportNumber::LapsToAverage;  // the window's number an edit shows
};

enum class ReportEnableRule { None, Lists, F4, ShowAllDisables };

// A tab's report window: its registered name (its maker's) and its options as the registry gives
// the window of its class (null: not made); empty for the time cards' tab, whose windows are the
// numbered time cards.
struct ReportWindowRef {
  const char* Name = "";
  ReportOptionsPort* (*Of)(const WindowRegistry& windows) = nullptr;
};

struct ReportTabSpec {
  const char* Name;            // "tabF1"
  const char* Caption;         // "F1 - Best Splits"
  ReportWindowRef Form;        // the options window; none for the time cards
  ReportWindowRef ButtonForm;  // the window of the buttons (the stint report's), else Form
  const char* ToggleItem;      // the main window's item that toggles the window; "" none
  const char* CsvItem;
  const char* CopyItem;
  const char* PrintItem;
  const char* FontItem;
  ReportEnableRule Rule = ReportEnableRule::None;
  bool OpenButtonFollowsWindow = false;  // "Open Window" shown only while the window is hidden
  std::vector<ReportControlRow> Rows;
};

// The ten tabs in their order.
const std::vector<ReportTabSpec>& ReportTabSpecs();

// How a tab finds its window; null: the window does not exist (the tab stays idle).
using ReportPortLookup = std::function<ReportOptionsPort*(const ReportWindowRef& window)>;
using TimeCardPorts = std::function<std::vector<ReportOptionsPort*>()>;

class ReportTab : public QWidget {
  Q_OBJECT

 public:
  ReportTab(SetupFrame& frame, const ReportTabSpec& spec, ReportPortLookup ports, TimeCardPorts cards,
            QWidget* parent = nullptr);
  ~ReportTab() override;

  const ReportTabSpec& Spec() const { return spec_; }
  // Copies the window's state into the controls; never runs a write-back.
  void Mirror();

  QCheckBox* Box(const QString& name) const;
  QListWidget* List(const QString& name) const;
  NumericField* Edit(const QString& name) const;
  QPushButton* Button(const QString& name) const;

  // The buttons.
  void OpenWindow();
  void SaveReportToCSV();
  void copyReportToClipboard();
  void PrintReport();
  void setFont();
  void ApplyToAllTimeCards();

 private:
  ReportOptionsPort* Port() const;
  ReportOptionsPort* ButtonPort() const;
  std::vector<ReportOptionsPort*> Cards() const;
  void BoxClicked(const ReportControlRow& row, bool checked);
  void ListWrite(const ReportControlRow& row, QListWidget* list);
  void FillList(const ReportControlRow& row, QListWidget* list);
  void EditLeft(const ReportControlRow& row, NumericField* edit);
  void MirrorEdit(const ReportControlRow& row, NumericField* edit);
  void ApplyEnableRules();
  // Listens to the tab's windows; a change made in a window's own menu mirrors the shown tab.
  void WatchWindows();
  void WindowChanged();
  void ExportThroughMain(const char* windowItem, bool refreshPitStops);

  SetupFrame& frame_;
  const ReportTabSpec& spec_;
  ReportPortLookup ports_;
  TimeCardPorts cards_;
  MirrorBinder* binder_ = nullptr;
  std::map<QString, QWidget*> controls_;
  bool mirroring_ = false;
  bool mirrorPending_ = false;
};

// The Reports page with its inner page control pgReports.
class ReportsPage : public SetupPage {
  Q_OBJECT

 public:
  ReportsPage(SetupFrame& frame, ReportPortLookup ports, TimeCardPorts cards, QWidget* parent = nullptr);
  void Refresh() override;
  void PageShown() override;
  ReportTab* Tab(const QString& name) const;
  QTabWidget* pgReports = nullptr;

 private:
  void pgReportsChange(int index);
  std::vector<ReportTab*> tabs_;
};
