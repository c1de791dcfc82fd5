#pragma once

// The reload of a whole session from the open session database: the session record, every car with
// its standing, stints, laps, section times and crossings, then the derived ranks, lap position
// lists and bests. Every row read belongs to the chosen session, so the sessions of one file never
// mix.

#include <QString>
#include <functional>

struct Session;

// Where the reload shows its progress: a label, a status-bar panel, or nothing. The view shows the
// text and lets pending window messages run, so that it repaints and an abort click can arrive.
class ReloadProgress {
 public:
  enum class Kind { None, Label, StatusPanel };
  virtual ~ReloadProgress() = default;
  virtual Kind ProgressKind() const { return Kind::None; }
  // The text, lines joined by "\r\n" for a label and by " - " for a status-bar panel.
  virtual void ShowText(const QString&) {}
  // A label that sits directly on a form: the form the reload hides after its lap times.
  virtual bool OnForm() const { return false; }
  virtual void HideForm() {}
  // A failure the reload reports and then goes on ("Competitor:" and the car); logged by default.
  virtual void ShowMessage(const QString& text);
};

// The progress that shows nothing.
ReloadProgress& NoReloadProgress();

// Rebuilds the live model from the open session database. StartDateTime picks the session whose
// SessionInfo row starts exactly then; 0 (or no such row) takes the latest session. HideProgressForm
// hides the progress label's form after the lap times. TeamCars is the team-car list (the first
// number is the team car, restored before all others). AbortSessionRestore, set while the progress
// is shown, ends every remaining loop; what was read is still derived. False, with nothing changed,
// while another reload runs. Raises EDatabaseError without an open session database, and any engine
// or range failure, which ends the reload.
bool LoadSessionFromDatabase(Session& session, ReloadProgress& Progress, bool HideProgressForm, double StartDateTime,
                             const QString& TeamCars = QString());

// "Load Session" on a file that is not a snapshot reloads from the open database without progress;
// teamCars gives the team-car list at that moment (none when unset).
void InstallSessionDatabaseReloader(std::function<QString()> teamCars = {});
