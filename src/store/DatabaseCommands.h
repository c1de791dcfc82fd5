#pragma once

// The main window's commands on the session database file: File > New > "Database", "Copy
// Database" and "Restore Session".

#include <QDateTime>
#include <QString>
#include <functional>

#include "platform/DateTime.h"
#include "store/SessionUi.h"

struct Session;

class ReloadProgress;

// What the commands need of the main window beyond SessionUi: its busy flag, cursor, alert window
// (the restore's progress), replay, track-dependent windows and title. The base class does nothing.
class DatabaseCommandUi : public SessionUi {
 public:
  // InputBusy: the input timer skips its passes while the database is being replaced.
  virtual void SetInputBusy(bool) {}
  virtual void SetBusyCursor(bool) {}
  virtual void HideAlert() {}
  // The replay's "Play" item is enabled (a log file is loaded for replay), and its "Close File".
  virtual bool ReplayFileLoaded() { return false; }
  virtual void CloseReplayFile() {}
  // Shows the alert window white with `message`, unable to close itself; its label is the progress.
  virtual ReloadProgress& ShowAlertProgress(const QString& message);
  // Gives the alert's label back its click handler, which hides the window.
  virtual void AllowAlertDismiss() {}
  // Adapts the track-dependent windows and grids to the restored layout (UpdateTrackDefinition).
  virtual void UpdateTrackDefinition() {}
  // The main track map redraws for the restored track.
  virtual void RedrawTrackMap() {}
  virtual QString ApplicationTitle() { return QStringLiteral("Teskaro"); }
  // The team-car list (car numbers joined by commas).
  virtual QString TeamCars() { return {}; }
};

// "race.abs" at 18 May 2024 14:30:12 -> "race_2024-05-18_143012.abs", with "_2", "_3" ... before the
// extension while such a file exists, so that an archive is never reused.
QString ArchiveDatabaseFileName(const QString& fileName, TDateTime now);
// "race.abs" at the same moment -> "race.abs_2024_05_18_14-30-12.abs".
QString CopyDatabaseFileName(const QString& fileName, TDateTime now);
// The caption after a restore: "<title> - Teskaro <venue> <run name> (<code>)", with " [RIRIVEV] "
// after "- Teskaro" when the session's TimeScale is not 1.
QString RestoredSessionCaption(Session& session, const QString& applicationTitle);

// Opens the session database `file` in place of the open one (its tables emptied when
// `emptyTables`), as OpenSessionDatabase does: the session host's one switch of databases.
using SessionDatabaseOpener = std::function<bool(const QString& file, bool emptyTables)>;

// New > "Database": the open file moves to its archive name and a fresh, empty database takes the
// old name; when it cannot move, the fresh database gets the archive name and the old file stays.
// False when no session database was open or the fresh one could not be opened.
bool NewDatabase(Session& session, DatabaseCommandUi& ui, const SessionDatabaseOpener& open);

// "Copy Database": a copy of the open session database to a file the user chooses, announced.
// False when cancelled or failed (the failure is shown).
bool CopySessionDatabase(DatabaseCommandUi& ui);

// "Restore Session": opens a chosen ".abs" file and reloads the latest session in it, with the feed
// input paused throughout. Whatever happens, the input resumes and the busy flag, cursor and alert
// are reset; an error is shown. True when a session was restored.
// With `file` given, that file is restored without asking for one. A file that holds no session
// (damaged, no database, none in it) is refused with the reason shown, and one that cannot be opened
// leaves the database open before in place.
bool RestoreSession(Session& session, DatabaseCommandUi& ui, const SessionDatabaseOpener& open,
                    const QString& file = QString());

// The newest session database in folder other than `except` (the fresh start-up file) and the
// weather file that holds a session: what the program last wrote before it ended, or crashed.
// Empty when there is none.
QString LastSessionDatabase(const QString& folder, const QString& except);

// What a start offers to restore.
struct LastSessionOffer {
  QString Database;          // the last session's database; empty when there is none
  QString RawLog;            // the raw log its session was received into; empty when none is known
  QString Damage;            // why the database cannot be read; empty when it can
  QString Shortfall;         // why the raw log is not the whole session (then the database is restored)
  bool Interrupted = false;  // the start before was restoring it and ended before the restore did
};
// The last session of the folder: the one a restore left unfinished (NoteRestoreUnderway) before
// any newer file, else LastSessionDatabase's, else the newest database that cannot be read (told,
// never passed over for an older session). Without a raw log noted beside a damaged database, the
// newest raw log of logFolder written before `startedAt` stands for it.
LastSessionOffer FindLastSession(const QString& folder, const QString& except, const QString& logFolder,
                                 const QDateTime& startedAt);

// A restore is no session of its own until it has finished: while it runs, the folder notes the
// database it restores, and the next start offers that one again.
void NoteRestoreUnderway(const QString& folder, const QString& database);
void EndRestoreUnderway(const QString& folder);
