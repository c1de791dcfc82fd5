#pragma once

// The pages of the settings dialog and what they reach of it. The dialog's frame lives in the setup
// library; other window libraries add their own page (the Pit Stops page) through SetupPageMakers()
// without knowing the frame, and read the main window through SetupMainWindow.

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>

#include "utils/Colours.h"

class QAction;
class StringGrid;
class TInputThread;
class WindowUi;
class MirrorBinder;
struct DisplayOptions;
struct WindowContext;

// The main window as the settings dialog sees it: its option items and options, its option
// handler, its named commands and its results grid.
class SetupMainWindow {
 public:
  virtual ~SetupMainWindow() = default;
  // An item of its menus by object name; null when none.
  virtual QAction* Item(const QString& name) const = 0;
  // Its options (model/DisplayOptions.h), read and set by member; null without a main window.
  virtual DisplayOptions* Options() const { return nullptr; }
  // The option handler after `item` was set (toggleMenuItem); null: without an originating item.
  virtual void OptionChanged(QAction* item) = 0;
  // A command by name: "setTitleColor", "SetTeamCarColor", "setHighlightColor", "SetLappedCarColor",
  // "setShadeColor", "SetSessionBestColor", "SetPersonalBestColor", "SetAnnouncementHightlightColor",
  // "SetAnnouncementFont", "SetBackgroundColor", "SetFlashColor", "setFont", "SetLiveSectionsFont",
  // "setTeamCar", "SessionFilter", "UpdateFastestSplitsMenus", "pnlSplitsResize",
  // "saveProgramSettings", "UpdateAllSectionRanks", "mnuOverRideAverageLaptimeClick" (no prompt).
  // Unknown names do nothing.
  virtual void Command(const QString& name) = 0;
  // The results grid (its row-0 titles are the column codes); null when there is none.
  virtual StringGrid* ResultsGrid() const = 0;
  // "Color" (its background), "FlashColor", "AnnouncementHighlightColor".
  virtual TColor Colour(const QString& name) const = 0;
  // "Results", "LiveSections", "Announcements".
  virtual QFont Font(const QString& name) const = 0;
  // The feed's input thread; null when the program follows no live feed.
  virtual TInputThread* Input() const = 0;
  // Feeds one record to the decoder as if the feed had sent it, its $T filter on for that record.
  virtual void InjectCommand(const QString& /*line*/) {}
};

// What a page reaches of the dialog.
struct Session;

class SetupFrame {
 public:
  virtual ~SetupFrame() = default;
  virtual void RefreshSettings() = 0;
  virtual void ApplySettings() = 0;
  // Makes the page of that object name ("tabTrackmap") the active one.
  virtual void ShowPage(const QString& objectName) = 0;
  // Leaving one of the numeric edits that re-read the pace threshold (FieldChanged).
  virtual void FieldChanged(QWidget* edit) = 0;
  virtual SetupMainWindow* Main() const = 0;
  virtual WindowUi& Ui() const = 0;
  // The context the dialog was made in; every dialog has one.
  virtual WindowContext* Context() const = 0;
  // A panel of the dialog's status bar (0 or 1; a restore's progress goes to the last).
  virtual void ShowStatus(int /*panel*/, const QString& /*text*/) {}
};

// One page of the dialog. Its object name is the page's ("tabGeneral"), its caption the tab's.
class SetupPage : public QWidget {
  Q_OBJECT

 public:
  SetupPage(SetupFrame& frame, const QString& objectName, const QString& caption, QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  SetupFrame& Frame() const { return frame_; }
  // The session its dialog shows (its context's).
  Session& PageSession() const;

  // Its part of RefreshSettings: every control from the current settings, running no handler.
  virtual void Refresh() {}
  // Its part of ApplySettings: each edit parsed in its own guard (red when it does not parse).
  virtual void Apply() {}
  // A binder of controls to the main window's items and options (widgets/MirrorBinder.h), owned by
  // the page; it binds nothing while the dialog has no main window.
  MirrorBinder* MainMirrors();
  // Runs each time the page becomes the shown one.
  virtual void PageShown() {}
  // Stretches its tall lists to the bottom (the dialog's resize).
  virtual void Stretch() {}

 private:
  SetupFrame& frame_;
  QString caption_;
};

// Makers of pages that come from other libraries, by page object name ("tabPitStops"); the frame
// asks for them when it is made and shows an empty page where none is registered.
using SetupPageMaker = std::function<SetupPage*(SetupFrame& frame, QWidget* parent)>;
std::map<QString, SetupPageMaker>& SetupPageMakers();
