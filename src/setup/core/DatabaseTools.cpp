/*
 * Runs a typed SQL query, merges another session file into the open database and lists files for a
 * clean-up. The merge attaches the file as a second schema, checks it for damage and then copies
 * table by table, using the columns both sides share. A merge refused as a whole throws, while the
 * failure of a single table is noted in the result and the rest go on. Query errors come back as a
 * message. FilesInUse and FilesToClean both pass paths through Canonical, so that their comparison
 * holds.
 */
#include "setup/core/DatabaseTools.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <optional>

#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "model/DebugLog.h"
#include "store/SessionDatabase.h"

namespace {

const QString kMergeSchema = QStringLiteral("tmpDB");

QStringList ColumnNames(SqliteDatabase& db, const QString& schema, const QString& table) {
  QStringList names;
  SqliteStatement st(db, QStringLiteral("PRAGMA ") + SqliteQuote(schema) + QStringLiteral(".table_info(") +
                             SqliteQuote(table) + QStringLiteral(")"));
  const int nameColumn = st.ColumnIndex(QStringLiteral("name"));
  while (st.Step())
    if (nameColumn >= 0) names << st.Text(nameColumn);
  return names;
}

// Detaches the merged file on every way out.
class Attached {
 public:
  // If Attach throws, the object was never built and the destructor does not run, so nothing is
  // detached that was not attached.
  Attached(SqliteDatabase& db, const QString& file) : db_(db) { db_.Attach(file, kMergeSchema); }
  ~Attached() {
    // An exception leaving a destructor would end the program, so a failed detach is only logged.
    try {
      db_.Detach(kMergeSchema);
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("detaching a merged database"));
    }
  }
  // A copy would detach the same schema a second time.
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  SqliteDatabase& db_;
};

[[noreturn]] void RefuseDamaged(const QString& file, const QString& problem) {
  throw EDatabaseError(QStringLiteral("The database ") + file + QStringLiteral(" is damaged (") + problem +
                       QStringLiteral("): nothing was merged. Merge a sound copy of it."));
}

QString Canonical(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  // The canonical path is empty for a file that does not exist, such as an absent journal, so the
  // absolute path stands in.
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

// A plain text search for SELECT in capitals anywhere in the query, not a parse.
bool ShowsRows(const QString& sql) { return sql.contains(QLatin1String("SELECT"), Qt::CaseSensitive); }

QStringList DatabaseTableNames(SqliteDatabase& db, const QString& schema) {
  QStringList names;
  if (!db.IsOpen()) return names;
  // An underscore in LIKE matches any character, so it is escaped to hide only names that begin
  // with "sqlite_", such as sqlite_sequence.
  SqliteStatement st(db, QStringLiteral("SELECT name FROM ") + SqliteQuote(schema) +
                             QStringLiteral(".sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                            "ESCAPE '\\' ORDER BY rowid"));
  while (st.Step()) names << st.Text(0);
  return names;
}

QueryRows RunCustomQuery(SqliteDatabase& db, const QString& sql, int maxRows) {
  QueryRows result;
  result.HasRows = ShowsRows(sql);
  try {
    if (!result.HasRows) {
      db.Exec(sql);
      result.Ok = true;
      return result;
    }
    SqliteStatement st(db, sql);
    for (int c = 0; c < st.ColumnCount(); ++c) result.Titles << st.ColumnName(c);
    // The row limit is tested before Step, so no row beyond it is fetched; a limit of 0 still
    // yields the titles.
    while (static_cast<int>(result.Rows.size()) < maxRows && st.Step()) {
      QStringList row;
      for (int c = 0; c < st.ColumnCount(); ++c) row << (st.IsNull(c) ? QString() : st.Text(c));
      result.Rows.push_back(row);
    }
    result.Ok = true;
  } catch (const std::exception&) {
    // An error part way through drops the rows already read, so a failed result never carries half
    // a table.
    result.Titles.clear();
    result.Rows.clear();
    result.Message = result.HasRows ? QStringLiteral("Error opening SQL Query. Please confirm Query.")
                                    : QStringLiteral("Error executing SQL Query. Please confirm Query.");
  }
  return result;
}

MergeResult MergeSessionDatabase(SqliteDatabase& db, const QString& file,
                                 const std::function<void(const QString& caption)>& caption) {
  MergeResult result;
  // The open database read into itself waits on its own lock table by table and copies nothing.
  const QString own = Canonical(db.FileName());
  // Comparing canonical paths also catches the open file when it is reached through a link or a
  // relative path.
  if (!own.isEmpty() && Canonical(file) == own)
    throw EDatabaseError(QStringLiteral("Database ") + file +
                         QStringLiteral(" is the open session database: choose another database to merge."));
  // Declared outside the try so that the file stays attached until the function ends, by return or
  // by exception.
  std::optional<Attached> attached;
  try {
    attached.emplace(db, file);
  } catch (const EDatabaseError& error) {
    if (error.Damaged()) RefuseDamaged(file, error.Message());
    throw;
  }
  // The check a restore runs: a damaged file would fail some tables half way or hand over what its
  // broken pages say.
  const QString damage = DatabaseDamage(db, kMergeSchema);
  if (!damage.isEmpty()) RefuseDamaged(file, damage);
  const QStringList targets = DatabaseTableNames(db);
  for (const QString& table : DatabaseTableNames(db, kMergeSchema)) {
    // SQLite ignores case in table names, so "LAPS" in the file finds "Laps" here.
    QString target;
    for (const QString& name : targets)
      if (name.compare(table, Qt::CaseInsensitive) == 0) target = name;
    if (target.isEmpty()) {
      result.MissingTables << table;
      continue;
    }
    if (caption) caption(QStringLiteral("Processing ") + table);
    const QStringList targetColumns = ColumnNames(db, QStringLiteral("main"), target);
    QStringList shared;
    for (const QString& column : ColumnNames(db, kMergeSchema, table)) {
      // IDX is left out so that the open database fills it for the new rows instead of taking over
      // numbers that may already be in use.
      if (column.compare(QLatin1String("IDX"), Qt::CaseInsensitive) == 0) continue;
      // With Car and Lap here and car and Speed in the file, only "car" is shared. One spelling
      // serves both sides of the insert because SQLite ignores case in column names.
      for (const QString& own : targetColumns)
        if (own.compare(column, Qt::CaseInsensitive) == 0) shared << SqliteQuote(column);
    }
    if (shared.isEmpty()) continue;
    const QString columns = shared.join(QStringLiteral(", "));
    try {
      // One transaction for each table: an error skips its Commit, while tables committed earlier
      // stay merged.
      SqliteTransaction transaction(db);
      db.Exec(QStringLiteral("INSERT INTO main.") + SqliteQuote(target) + QStringLiteral(" (") + columns +
              QStringLiteral(") SELECT ") + columns + QStringLiteral(" FROM ") + SqliteQuote(kMergeSchema) +
              QStringLiteral(".") + SqliteQuote(table));
      result.Rows += db.Changes();
      transaction.Commit();
    } catch (const std::exception& error) {
      result.Failures << QStringLiteral("Error Processing Table:") + table + QStringLiteral("->") + target +
                             QStringLiteral(" ") + QString::fromUtf8(error.what());
      if (caption) caption(result.Failures.last());
    }
  }
  result.Caption =
      QStringLiteral("Database ") + file + QStringLiteral(" merged with current database ") + db.FileName();
  return result;
}

QString FolderWithSeparator(const QString& folder) {
  // An empty folder stays empty; adding a separator would turn it into the root folder.
  if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
  return folder + u'/';
}

QStringList FilesInUse(const QString& databaseFile, const QString& rawLogFile) {
  QStringList files;
  if (!databaseFile.isEmpty())
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      files << Canonical(databaseFile + QLatin1String(suffix));
  if (!rawLogFile.isEmpty()) files << Canonical(rawLogFile);
  return files;
}

// Matches files directly in the folder, without descending. A file that fits two patterns is
// listed twice.
QStringList FilesToClean(const QString& folder, const QStringList& patterns, const QStringList& inUse) {
  QStringList files;
  if (folder.isEmpty()) return files;
  const QDir dir(folder);
  if (!dir.exists()) return files;
  for (const QString& pattern : patterns)
    for (const QString& name : dir.entryList({pattern}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
      const QString path = dir.filePath(name);
      if (!inUse.contains(Canonical(path))) files << path;
    }
  return files;
}
