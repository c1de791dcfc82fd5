#pragma once

// Session snapshot files (".bin": the snapshot stream as one zlib stream) and telemetry files
// ("_Telemetry.bin": the telemetry log stream, not compressed), with the main window's commands
// "Save Session", "Load Session" and "Load Telemetry". Files are written to a temporary beside the
// target and renamed over it, so a failed save never costs the last good file.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

struct Session;

class QIODevice;
class SessionUi;

inline constexpr const char* kSessionFileFilter = "Session File|*.bin|All Files|*.*";

// The dialogs' proposal: the open session database's file with ".bin" for its extension (the
// automatic name when no database is open).
QString SessionDialogFileName(Session& session);
// Saving without a dialog: in the open session database's folder (DatabaseFolder when none),
// CleanFileName of EventName_ Venue_ and RunName (SessionCode when RunName is empty), then ".bin".
QString AutomaticSessionFileName(Session& session);
// "race.bin" -> "race_Telemetry.bin".
QString TelemetryFileName(const QString& sessionFile);

// Writes fileName through a temporary that replaces it only when write returned normally and every
// byte reached the disk. write raises (Exception) to give up. False with the reason otherwise.
bool WriteFileAtomically(const QString& fileName, const std::function<void(QIODevice&)>& write,
                         QString* error = nullptr);

// The live session's snapshot compressed (what a ".bin" file and the relay's session transfer hold);
// empty with the reason when the snapshot could not be built.
QByteArray CompressedSessionSnapshot(Session& session, QString* error = nullptr);
// Inflates and reads a compressed snapshot into the live model (ReadSessionSnapshot); the live model
// stays as it was unless the whole snapshot decoded. The Get Session loader.
bool LoadCompressedSessionSnapshot(Session& session, const QByteArray& compressed, SessionUi& ui,
                                   QString* error = nullptr);
// The same from a device's position (a ".bin" file): inflated and decoded a piece at a time, on two
// threads, so the stream is never held whole. The device is read to the stream's end.
bool LoadCompressedSessionSnapshot(Session& session, QIODevice& compressed, SessionUi& ui, QString* error = nullptr);

// "Save Session". fromMenu asks for the file and, with logTelemetry (the main window's check item
// "Log Telemetry"), whether to save the telemetry too; otherwise the automatic name is used. Every
// outcome is announced. True when the session was saved: the caller then scrolls the announcement
// list to its top and forgets that the session saw a green or yellow flag.
bool SaveSessionStream(Session& session, SessionUi& ui, bool fromMenu, bool logTelemetry);

// The automatic save of a closing window: the snapshot's encoding, compression (kQuickDeflateLevel)
// and write run on a worker thread, so the window need not wait for them. The worker reads the live
// model through a copy that shares its arrays, whose element writes it would see: nothing may
// change the model until WaitForSessionSnapshots has returned. False when the model could not be
// taken (announced). A save begins once the one before has reached its file: however fast
// sessions end, one save runs at a time. WaitForSessionSaves blocks until every such save has
// reached its file, and
// gives the failures' reasons (empty: all saved); the process calls it before it ends.
bool SaveSessionStreamInBackground(Session& session, SessionUi& ui);
void WaitForSessionSnapshots();
QStringList WaitForSessionSaves();
// The reasons of background saves that have failed since the last call, each given once; saves
// still running stay pending. A live window announces them (a save at the end of a session).
QStringList TakeFinishedSaveFailures();
// Tests: runs on each later save's worker before it reads the model and before it writes the file
// (empty: nothing).
enum class SaveStage { Encode, Write };
void SetSessionSaveWorkerHook(std::function<void(SaveStage)> hook);

enum class SessionLoadResult {
  Cancelled,
  Failed,            // announced and shown; the live model is as it was
  SnapshotLoaded,    // re-apply the team car, then rebuild the class menus
  DatabaseReloaded,  // rebuild the class menus
};
// "Load Session". A ".bin" file is read as a snapshot (with its telemetry file when the user wants
// it); any other choice reloads the session from the open session database.
SessionLoadResult LoadSessionStream(Session& session, SessionUi& ui);

// "Load Telemetry". True when a file was read: the caller re-applies the team car.
bool LoadTelemetryStream(Session& session, SessionUi& ui);

// Reloads the session from the open session database for "Load Session" on a file that is not a
// snapshot; set by the database reload, which lives beside the row writers. Unset: the reload fails.
void SetSessionDatabaseReloader(std::function<void(SessionUi& ui)> reloader);
