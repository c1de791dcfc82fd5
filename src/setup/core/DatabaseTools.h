#pragma once

// The Database page and the General page's Clean buttons without their windows: the session
// database's tables, a typed query, merging another session file into the open one, and which old
// files may be deleted.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class SqliteDatabase;

// A typed statement shows rows when it holds "SELECT" in capitals anywhere; any other text runs as a
// statement without rows.
bool ShowsRows(const QString& sql);

// The tables of a schema ("main", "tmpDB") in the order the database lists them.
QStringList DatabaseTableNames(SqliteDatabase& db, const QString& schema = QStringLiteral("main"));

struct QueryRows {
  bool Ok = false;
  bool HasRows = false;
  QString Message;  // the page's message when the text failed
  QStringList Titles;
  std::vector<QStringList> Rows;
};
// Runs the typed text: rows for a SELECT, else executed. At most maxRows rows are read.
QueryRows RunCustomQuery(SqliteDatabase& db, const QString& sql, int maxRows = 100000);

struct MergeResult {
  QStringList MissingTables;  // tables the open database lacks ("ERROR, could not find table ...")
  QStringList Failures;       // captions of tables whose rows could not be copied
  int64_t Rows = 0;
  QString Caption;  // the dialog's caption at the end
};
// Attaches `file` as "tmpDB" and appends every row of each of its tables to the open database's
// table of that name: the fields both have, except IDX, so the target numbers the rows itself.
// `caption` hears "Processing <table>" while a table is copied. Raises EDatabaseError when the file
// cannot be attached, and refuses a damaged file (SQLite's integrity check) before any row is
// merged; it is detached on every way out.
MergeResult MergeSessionDatabase(SqliteDatabase& db, const QString& file,
                                 const std::function<void(const QString& caption)>& caption = {});

// A folder as typed, with its separator at the end ("" stays "").
QString FolderWithSeparator(const QString& folder);
// The files the program may not delete: the open session database with its -wal, -shm and
// -journal files, and the raw log being written.
QStringList FilesInUse(const QString& databaseFile, const QString& rawLogFile);
// The files of `folder` matching the patterns ("*.log"), in name order, without those in use.
QStringList FilesToClean(const QString& folder, const QStringList& patterns, const QStringList& inUse);
