#pragma once

#include <QString>
#include <cstdint>
#include <functional>

struct Session;
class SqliteDatabase;

// What opening the session databases needs to know of the program; the globals of the running
// program fill it in OpenSessionDatabase(FileName, EmptyTables), tests fill it themselves.
struct SessionDatabaseSetup {
  QString databaseFolder;   // DatabaseFolder, ending in "/"; moves to the fall-back folder when used
  QString dataFolder;       // DataFolder; the fall-back folder is its "databases" folder
  QString programFileName;  // the program file's name ("teskaro"): names "<name>_Weather.abs"
  bool inMemory = false;    // [Database] InMemory: the tables live in memory, not in the files
  // [Database] BackgroundWrites: the rows of a session file are written by a thread of its own
  // (platform/SqliteWriter.h); false writes them on the caller's thread.
  bool backgroundWrites = true;
  int64_t processId = 0;  // names per-process files; 0 for this process
  // Tells the user what went wrong; the message is logged when not set.
  std::function<void(const QString& text)> showMessage;
};

// Opens (creating when missing) the session database "TnS" from fileName and the weather database,
// creates missing tables, sets their active indexes and binds the globals of platform/SessionDb.h.
// A bare fileName is taken relative to databaseFolder. A file another process holds gives way to
// a per-process name ("race.abs" -> "race_4242.abs"). emptyTables empties the nine session tables.
// False, with the message shown and no table bound, when no session file could be created; an
// engine error on the final open is raised (EDatabaseError).
bool OpenSessionDatabase(Session& session, SessionDatabaseSetup& setup, const QString& FileName, bool EmptyTables);

// The same with the program's globals: DatabaseFolder (updated when the fall-back folder is used),
// DataFolder, the program file and "InMemory" of section "Database" of the program settings; marks
// the track layout for writing into the new database (TrackData.SectionsComplete := false).
bool OpenSessionDatabase(Session& session, const QString& FileName, bool EmptyTables);

// Where the one-argument OpenSessionDatabase shows its messages (a dialog of the shell); logged when unset.
void SetSessionDatabaseMessageHandler(std::function<void(const QString& text)> handler);

// Closes both databases and clears the globals; safe to call when nothing is open. What the
// session file's writer holds is committed first.
void CloseSessionDatabase(Session& session);

// Builds the indexes the session file's tables were made without while the session runs (each
// crossing's rows would update them); the close leaves them to the file's next open. For a reader
// that finds rows by one of them (a sort by section time, by lap) in a running session; once built,
// rows keep them.
void BuildClosingSessionIndexes();

// Commits what the session file's writer holds and waits for it, then reports its failures. A read
// through SessionDb().TnSDatabase does the waiting by itself; a reader of another connection calls this first.
void FlushSessionWrites(Session& session);
// Writes of the session file's writer that failed since the last report go to the error log
// (DebugLogFile) and FeedErrorText, one line each.
void ReportSessionWriteErrors(Session& session);

// Moves every row of the session tables of `from` (the start-up file, which holds only the rows of
// the session not yet given its own file) into the open session database, and empties them there.
// The number of rows moved; a failure is told as a failed write.
int64_t MoveSessionRowsFrom(Session& session, const QString& from);

// The files open now; empty when closed.
QString SessionDatabaseFileName();
QString WeatherDatabaseFileName();

// What SQLite's whole integrity check finds wrong with a database of the connection ("main", or an
// attached one); empty when it is sound. A quick check would pass an index that lost rows, and a
// read through such an index misses them without a word.
QString DatabaseDamage(SqliteDatabase& db, const QString& schema = QStringLiteral("main"));

// "<databaseFolder><program name with the extension replaced by .abs>": the file of the current session.
QString DefaultSessionDatabaseFile(const QString& databaseFolder, const QString& programFileName);
// "race.abs" + "_x.bin" -> "race_x.bin"; a name without an extension just gets it. Either slash
// ends the folder part, so a dot in a folder name is no extension.
QString ReplaceExtension(const QString& fileName, const QString& extension);

// "race.abs" -> "race_4242.abs".
QString PerProcessDatabaseFile(const QString& fileName, int64_t processId);

// The raw log a database's session was received into, noted beside the file ("<file>.rawlog"): a
// program killed in the middle of a session leaves rows in flight that only its raw log holds.
// A `shortfall` says the log is not the whole session (it could not keep bytes of the feed): the
// database, not the log, is then the way back.
void NoteRawLog(const QString& databaseFile, const QString& rawLog, const QString& shortfall = QString());
// The raw log noted for the database when that log still exists; empty otherwise.
QString NotedRawLog(const QString& databaseFile);
// What the noted raw log lacks of the session ("the raw log could not keep N bytes of the feed");
// empty when it is whole.
QString NotedRawLogShortfall(const QString& databaseFile);

// Moves a closed database file with its write-ahead log and its raw log's note, replacing whatever
// database was at `to`.
// Refuses (false) when another program instance holds `from` open, or when the rename fails.
bool MoveDatabaseFile(const QString& from, const QString& to);
