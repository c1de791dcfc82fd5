#include "store/SessionDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QtDebug>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <sqlite3.h>

#include "model/ModelSettings.h"
#include "model/Session.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/RawLogClaim.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "platform/SqliteWriter.h"
#include "platform/WriteProblems.h"
#include "store/DatabaseRetry.h"
#include "store/RowWriters.h"
#include "store/SessionDatabaseMemory.h"
#include "store/SessionSchema.h"
#include "utils/ProgramLocation.h"

namespace {

constexpr size_t kTnSTableCount = 9;

// The connections, the locks that tell other program instances a file is taken, and the table
// components. The components stay the same objects for the whole run, so pointers to them stay valid.
struct SessionStore {
  SqliteDatabase tns;
  SqliteDatabase weather;
  std::unique_ptr<SqliteWriter> writer;  // the session file's row writes, off the caller's thread
  bool damageTold = false;               // of the writer's file: told once per file opened
  // The tables of the session file were made for a running session: their closing indexes are
  // built when a reader asks for them.
  bool closingIndexesDue = false;
  // By table: the closing indexes a reader asked for since the open (built, or found unbuildable).
  std::array<QStringList, kTnSTableCount> indexesAsked;
  std::unique_ptr<QLockFile> tnsLock;
  std::unique_ptr<QLockFile> weatherLock;
  // The session files the open under way made: one whose tables the disk refused holds nothing.
  QStringList madeByThisOpen;
  std::array<std::unique_ptr<SqliteTable>, kTnSTableCount> tables;
  std::unique_ptr<SqliteTable> weatherTable;
  // An open the disk refused (full, failing): made again by RetrySessionDatabase.
  struct PendingOpen {
    SessionDatabaseSetup setup;
    QString fileName;
    bool emptyTables = false;
  };
  std::optional<PendingOpen> retry;
  QElapsedTimer lastTry;
  // A weather file whose making or table the disk refused: made again by RetrySessionDatabase.
  struct PendingWeather {
    SessionDatabaseSetup setup;
    int64_t processId = 0;
  };
  std::optional<PendingWeather> weatherRetry;
  // What the disk said while the current open ran; empty when it said nothing.
  QString diskRefusal;
  // The failure told when the disk refused the open that waits for it: made good once the file is
  // made with every row of the session.
  QString refusalTold;
};

std::function<void(const QString&)>& MessageHandler() {
  static std::function<void(const QString&)> handler;
  return handler;
}

SessionStore& Store() {
  static SessionStore store;
  return store;
}

SqliteTable** const kTableGlobals[kTnSTableCount] = {
    &SessionDb().CompetitorsTable,     &SessionDb().SessionTable,     &SessionDb().SessionLogTable,
    &SessionDb().SessionInfoTable,     &SessionDb().SectionInfoTable, &SessionDb().SectionLogTable,
    &SessionDb().LineCrossingLogTable, &SessionDb().StintsTable,      &SessionDb().FlagTimesTable};

void ClearGlobals() {
  SessionDb().TnSDatabase = nullptr;
  SessionDb().WeatherDatabase = nullptr;
  for (SqliteTable** global : kTableGlobals) *global = nullptr;
  SessionDb().WeatherTable = nullptr;
}

void Show(const SessionDatabaseSetup& setup, const QString& text) {
  if (setup.showMessage) {
    setup.showMessage(text);
  } else {
    qWarning().noquote() << text;
  }
}

bool HasFolder(const QString& fileName) {
  return fileName.contains(QLatin1Char('/')) || QDir::fromNativeSeparators(fileName).contains(QLatin1Char('/'));
}

QString FolderOf(const QString& fileName) { return QFileInfo(fileName).absolutePath() + QLatin1Char('/'); }

QString FallbackFile(const SessionDatabaseSetup& setup, const QString& fileName) {
  return QDir(setup.dataFolder).filePath(QStringLiteral("databases/") + QFileInfo(fileName).fileName());
}

QString LockFileName(const QString& databaseFile) { return databaseFile + QStringLiteral(".lock"); }

QString RawLogNote(const QString& databaseFile) { return databaseFile + QStringLiteral(".rawlog"); }

// The "-wal" and "-shm" files of a database in WAL mode.
QStringList Sidecars(const QString& databaseFile) {
  return {databaseFile + QStringLiteral("-wal"), databaseFile + QStringLiteral("-shm")};
}

// Nothing says the file is damaged.
bool DiskProblem(const EDatabaseError& e) { return e.DiskRefused(); }

// What the disk said of a file, without the file's name: the message names the file the open
// waits for, not each one tried on the way.
QString DiskRefusalOf(const EDatabaseError& e, const QString& fileName) {
  const QString named = QStringLiteral("Cannot open database ") + fileName + QStringLiteral(": ");
  return e.Message().startsWith(named) ? e.Message().mid(named.size()) : e.Message();
}

// Creates an empty database file, with its folder. A log left beside a file that is gone belongs
// to no database any more and would be replayed onto the new one: it goes first. A file the disk
// did not take goes again, with the folders made for it: left empty, it would pass for a session
// stored there, and the next open would find it unreadable.
bool CreateDatabaseFile(const QString& fileName) {
  const QFileInfo before(fileName);
  const bool existed = before.exists() || before.isSymLink();
  QStringList madeFolders;  // the deepest first
  for (QString folder = QFileInfo(fileName).absolutePath(); !QFileInfo::exists(folder);) {
    madeFolders << folder;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent == folder) break;  // the root of a drive that is not there
    folder = parent;
  }
  try {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    for (const QString& sidecar : Sidecars(fileName)) QFile::remove(sidecar);
    SqliteDatabase db(fileName, SqliteDatabase::OpenMode::Create);
    if (!existed) Store().madeByThisOpen << QFileInfo(fileName).absoluteFilePath();
    return true;
  } catch (const EDatabaseError& e) {
    // The open that asked tells it once: as the disk, or as a file that could not be made.
    if (DiskProblem(e)) Store().diskRefusal = DiskRefusalOf(e, fileName);
    if (!existed) {
      for (const QString& sidecar : Sidecars(fileName)) QFile::remove(sidecar);
      QFile::remove(fileName);
      for (const QString& folder : madeFolders) QDir().rmdir(folder);
    }
    return false;
  }
}

// A database file with its write-ahead log and shared-memory file.
void RemoveDatabaseFile(const QString& fileName) {
  for (const QString& sidecar : Sidecars(fileName)) QFile::remove(sidecar);
  QFile::remove(fileName);
}

// The database file holds no table, view or index at all: none, or its first page alone (which holds
// the schema, each table taking pages of its own) with no write-ahead log frame that may hold one. So
// is a file the disk took the first page of, not its tables. A file of another kind is not judged.
bool HoldsNoSchema(const QString& fileName) {
  QFile file(fileName);
  if (!file.exists()) return false;
  if (file.size() == 0) return true;
  constexpr qint64 kHeader = 100;
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray header = file.read(kHeader);
  if (header.size() < kHeader || !header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return false;
  // Bytes 16 and 17: the page size, big-endian; 1 stands for 65536.
  const int sizeField = (uint8_t(header[16]) << 8) | uint8_t(header[17]);
  const qint64 pageSize = sizeField == 1 ? 65536 : sizeField;
  // A write-ahead log of its 32-byte header alone holds no frame.
  constexpr qint64 kWalHeader = 32;
  return file.size() <= pageSize && QFileInfo(Sidecars(fileName)[0]).size() <= kWalHeader;
}

// A lock no other live process holds. A lock left by a process that died is taken over.
std::unique_ptr<QLockFile> TakeLock(const QString& databaseFile) {
  auto lock = std::make_unique<QLockFile>(LockFileName(databaseFile));
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return nullptr;
  return lock;
}

// The trial open: the file is free for this process when its lock can be taken and SQLite reads it.
// Returns the lock, held, or null when another program instance has the file or it is no database.
// `unreadable` gets SQLite's word when the lock was free but the file could not be read.
std::unique_ptr<QLockFile> TrialOpen(const QString& fileName, QString* unreadable = nullptr) {
  std::unique_ptr<QLockFile> lock = TakeLock(fileName);
  if (!lock) return nullptr;
  // A file that could not be made is not there to read: nothing says it is damaged.
  if (!QFileInfo::exists(fileName)) return nullptr;
  try {
    SqliteDatabase db(fileName, SqliteDatabase::OpenMode::Existing);
  } catch (const EDatabaseError& e) {
    // A file the disk gave no bytes of (or took none into, at its making) is not known damaged; one it
    // left without a table holds nothing and goes (its lock is this open's).
    if (DiskProblem(e)) {
      Store().diskRefusal = DiskRefusalOf(e, fileName);
      if (HoldsNoSchema(fileName)) RemoveDatabaseFile(fileName);
      return nullptr;
    }
    qWarning().noquote() << e.Message();
    if (unreadable) *unreadable = e.Message();
    return nullptr;
  }
  return lock;
}

// The disk took no session file: said as such, not as damage, once, and the open is made again
// (RetrySessionDatabase) until the disk takes it.
bool DiskRefusedOpen(SessionStore& store, const SessionDatabaseSetup& setup, const QString& fileName, bool emptyTables,
                     const QString& file) {
  // A file that took no table holds no session, whichever open made it, when no other copy may be
  // making its tables: this open holds its lock, or no lock was taken on it (a full disk takes none).
  // The file asked for and the last one tried on the way (a per-process or fall-back name).
  for (const QString& name : {HasFolder(fileName) ? fileName : setup.databaseFolder + fileName, file}) {
    const QString tried = QFileInfo(name).absoluteFilePath();
    const bool held = store.tnsLock && QFileInfo(store.tnsLock->fileName()) == QFileInfo(LockFileName(tried));
    if ((held || !QFileInfo::exists(LockFileName(tried))) && HoldsNoSchema(tried) &&
        !store.madeByThisOpen.contains(tried))
      store.madeByThisOpen << tried;
  }
  store.tnsLock.reset();
  // A file this open made holds no session: left behind it would pass for one stored there.
  for (const QString& made : std::as_const(store.madeByThisOpen)) RemoveDatabaseFile(made);
  store.madeByThisOpen.clear();
  const bool told = store.retry.has_value();
  // A retry of the same open keeps the folder it was first asked in: the file it waits for stays
  // the one its callers know (a fall-back folder tried on the way is tried again each time).
  if (!told || store.retry->fileName != fileName) {
    store.retry = SessionStore::PendingOpen{setup, fileName, emptyTables};
    store.retry->setup.showMessage = {};
  }
  store.lastTry.start();
  if (told) return false;
  const QString shortfall = RawLogShortfall();
  // Named as the file its retry makes, not the last name tried on the way.
  const QString waited = SessionDatabaseWaitingFile();
  const QString text = QStringLiteral("The session database ") + (waited.isEmpty() ? file : waited) +
                       QStringLiteral(" cannot be made: the disk does not take it (") + store.diskRefusal +
                       (shortfall.isEmpty() ? QStringLiteral("). The session goes on in memory and in the raw log")
                                            : QStringLiteral("). The session goes on in memory; ") + shortfall) +
                       QStringLiteral("; the database is made as soon as the disk has room again");
  Show(setup, text);
  ReportWriteProblem(text);
  store.refusalTold = text;
  return false;
}

// Reports each failed background write once: by its own report, or in the error log and the feed's
// error text.
// Each failure is also told to the user (WriteProblems): the first at once, then one line per
// kWriteReportGapMs at most with the number of rows since, so a full disk does not flood the list.
constexpr qint64 kWriteReportGapMs = 30000;

void ReportWriteErrors(Session& session, SqliteWriter& writer, bool last = false) {
  static QElapsedTimer lastReport;
  static int64_t unreported = 0;
  static QString firstUnreported;
  bool& damageTold = Store().damageTold;
  for (const SqliteWriter::Failure& failure : writer.TakeFailures()) {
    if (failure.damaged && !damageTold) {
      damageTold = true;
      const QString shortfall = RawLogShortfall();
      const QString wayBack =
          shortfall.isEmpty()
              ? QStringLiteral(
                    "The raw log holds every line received: replay it (File > Load File) to rebuild the "
                    "session")
              : QStringLiteral("Replay the raw log (File > Load File) to rebuild the session; ") + shortfall;
      ReportWriteProblem(QStringLiteral("The session database ") + writer.Connection().FileName() +
                         QStringLiteral(" is damaged (") + failure.message + QStringLiteral("). ") + wayBack);
    }
    if (unreported == 0) firstUnreported = failure.message;
    unreported += int64_t(failure.writes);
    if (failure.report) {
      failure.report(failure.message);
      continue;
    }
    const QString text = QStringLiteral("*** Error writing the session database: ") + failure.message;
    CurrentSettings().DebugLogFile.WriteLine(text);
    session.FeedErrorText += text + QStringLiteral("\r\n");
  }
  if (unreported == 0 || (!last && lastReport.isValid() && !lastReport.hasExpired(kWriteReportGapMs))) return;
  lastReport.start();
  ReportWriteProblem(
      QString::number(unreported) + QStringLiteral(" row") + (unreported == 1 ? QString() : QStringLiteral("s")) +
      QStringLiteral(" not written to the session database: ") + firstUnreported +
      // The raw log may sit on the same full disk: it is named only when it holds them.
      (RawLogShortfall().isEmpty() ? QStringLiteral(". The session in memory and the raw log keep them")
                                   : QStringLiteral(". The session in memory keeps them; ") + RawLogShortfall()));
  unreported = 0;
}

// Commits what the writer holds and ends its thread: the writes after it run on the caller's.
void StopWriter(Session& session, SessionStore& store) {
  if (!store.writer) return;
  store.writer->Stop();
  store.tns.SetWriter(nullptr);
  ReportWriteErrors(session, *store.writer, true);
  store.writer.reset();
}

void BuildClosingIndexes(SessionStore& store) {
  if (!store.closingIndexesDue || !store.tns.IsOpen()) return;
  store.closingIndexesDue = false;
  const std::vector<SessionTableSchema>& schemas = TnSTableSchemas();
  for (size_t i = 0; i < kTnSTableCount; ++i)
    if (store.tables[i] && !schemas[i].closingIndexes.isEmpty())
      AddMissingSessionIndexes(*store.tables[i], schemas[i], SessionIndexes::All);
}

// SessionDb().EnsureIndex: a reader's index of a running session, built once.
void EnsureClosingIndex(SqliteTable& table, const QString& indexName) {
  SessionStore& store = Store();
  for (size_t i = 0; i < kTnSTableCount; ++i) {
    if (store.tables[i].get() != &table) continue;
    if (store.indexesAsked[i].contains(indexName)) return;
    store.indexesAsked[i] << indexName;
    if (table.Database().IsOpen()) AddClosingSessionIndex(table, TnSTableSchemas()[i], indexName);
    return;
  }
}

// The closing indexes a running session did without are not built here: a file opened again for
// its rows gets them then (PrepareTable), and a closed session that nobody reads again never pays
// for them (a day's crossing logs took seconds of every close).
void CloseConnections(Session& session, SessionStore& store) {
  StopWriter(session, store);
  store.tns.Close();
  store.weather.Close();
  store.tnsLock.reset();
  store.weatherLock.reset();
}

// A stored session opened again: damage is told before its rows are trusted, with the way back.
void ReportDamageOf(const QString& fileName, const QString& problem) {
  const QString rawLog = NotedRawLog(fileName);
  ReportWriteProblem(QStringLiteral("The session database ") + fileName + QStringLiteral(" is damaged (") + problem +
                     QStringLiteral("). ") +
                     (rawLog.isEmpty()
                          ? QStringLiteral("The raw log of its session holds every line received")
                          : QStringLiteral("Its raw log ") + rawLog + QStringLiteral(" holds every line received")) +
                     QStringLiteral(": replay it (File > Load File) to rebuild the session"));
}

// True when damage was found (and told).
bool ReportDamage(SqliteDatabase& db) {
  const QString problem = DatabaseDamage(db);
  if (!problem.isEmpty()) ReportDamageOf(db.FileName(), problem);
  return !problem.isEmpty();
}

// The file asked for and the folders it was tried in (its own, then the data folder's fall-back):
// the per-process name tried last is none the user chose.
QString CouldNotCreate(const SessionDatabaseSetup& setup, const QString& asked) {
  QStringList folders{QDir::toNativeSeparators(FolderOf(asked))};
  const QString fallback = QDir::toNativeSeparators(FolderOf(FallbackFile(setup, asked)));
  if (!folders.contains(fallback)) folders << fallback;
  return QStringLiteral("Could not create database ") + QFileInfo(asked).fileName() + QStringLiteral(" in ") +
         folders.join(QStringLiteral(" or ")) + QStringLiteral(". Please check that the ") +
         (folders.size() > 1 ? QStringLiteral("folders") : QStringLiteral("folder")) +
         QStringLiteral(" can be written");
}

// The weather file: beside the session files, once per installation; per process while another
// program instance holds it. False (message shown) when no weather file could be opened.
bool OpenWeatherDatabase(SessionStore& store, const SessionDatabaseSetup& setup, int64_t processId) {
  // A file the disk refused is made again once it takes it (OpenWeather): not told as a bad path.
  const QString asked = setup.databaseFolder + ReplaceExtension(setup.programFileName, QStringLiteral("_Weather.abs"));
  const auto couldNotCreate = [&store, &setup, &asked] {
    if (store.diskRefusal.isEmpty()) Show(setup, CouldNotCreate(setup, asked));
    return false;
  };
  QString file = asked;
  if (!QFileInfo::exists(file) && !CreateDatabaseFile(file)) {
    file = FallbackFile(setup, file);
    if (!QFileInfo::exists(file) && !CreateDatabaseFile(file)) return couldNotCreate();
  }
  store.weatherLock = TrialOpen(file);
  if (!store.weatherLock) {
    // Named in the folder where the weather file was found, which may be the fall-back folder.
    file = PerProcessDatabaseFile(file, processId);
    if (!QFileInfo::exists(file) && !CreateDatabaseFile(file)) return couldNotCreate();
    store.weatherLock = TakeLock(file);
  }
  try {
    store.weather.Open(file, SqliteDatabase::OpenMode::Existing);
  } catch (const EDatabaseError& e) {
    if (DiskProblem(e)) {
      store.diskRefusal = e.Message();
      // A file the disk left without its table (this open or an earlier one) holds no weather.
      if (HoldsNoSchema(file)) RemoveDatabaseFile(file);
    } else {
      Show(setup, e.Message());
    }
    store.weatherLock.reset();
    return false;
  }
  return true;
}

void SetActiveIndexOrWarn(SqliteTable& table, const QString& indexName) {
  try {
    table.SetActiveIndex(indexName);
  } catch (const EDatabaseError& e) {
    // A file made elsewhere may lack the index: its rows are still read, in stored order.
    qWarning().noquote() << e.Message();
    table.SetIndexFields({});
  }
}

// Binds a component to its table, creating the table when it is held in memory or missing.
// `which`: Live for a table that takes a new session's rows.
void PrepareTable(SqliteTable& table, const SessionTableSchema& schema, bool inMemory, SessionIndexes which) {
  table.Rebind(schema.name, inMemory ? QStringLiteral("temp") : QStringLiteral("main"));
  if (inMemory || !table.Exists()) {
    CreateSessionTable(table, schema, which);
  } else {
    // A file of an older program: the columns it lacks are added, else its rows would keep only
    // the values it has columns for.
    const QStringList added = AddMissingSessionColumns(table, schema);
    if (!added.isEmpty())
      ReportWriteProblem(QStringLiteral("The session database ") + table.Database().FileName() +
                             QStringLiteral(" was made by an older program: columns ") +
                             added.join(QStringLiteral(", ")) + QStringLiteral(" added to ") + table.TableName(),
                         false);
    AddMissingSessionIndexes(table, schema, which);
    if (which == SessionIndexes::Live) DropClosingSessionIndexes(table, schema);
  }
  SetActiveIndexOrWarn(table, schema.activeIndex);
}

// Opens the weather file and binds its table; null without one. A file whose table the disk refused
// (full) holds nothing and goes, as does one it did not take at all: the weather waits for the disk
// (weatherRetry) while the session is recorded without it.
SqliteTable* OpenWeather(SessionStore& store, const SessionDatabaseSetup& setup, int64_t processId) {
  store.weatherRetry.reset();
  store.diskRefusal.clear();
  if (OpenWeatherDatabase(store, setup, processId)) {
    try {
      if (!store.weatherTable)
        store.weatherTable = std::make_unique<SqliteTable>(store.weather, WeatherTableSchema().name);
      PrepareTable(*store.weatherTable, WeatherTableSchema(), setup.inMemory, SessionIndexes::All);
      return store.weatherTable.get();
    } catch (const EDatabaseError& e) {
      qWarning().noquote() << e.Message();
      if (!DiskProblem(e)) return nullptr;
      store.diskRefusal = e.Message();
      const QString file = store.weather.FileName();
      store.weather.Close();
      if (HoldsNoSchema(file)) RemoveDatabaseFile(file);
      store.weatherLock.reset();
    }
  }
  if (!store.diskRefusal.isEmpty()) {
    store.weatherRetry = SessionStore::PendingWeather{setup, processId};
    store.weatherRetry->setup.showMessage = {};
  }
  return nullptr;
}

// A session database made after its session began (the disk refused it at first) gets the rows the
// session took meanwhile from the session in memory, so that it holds what it would had the disk
// taken it at once. A row it still refuses is told as a lost write.
void WriteRowsHeldBefore(Session& session, const QString& file) {
  const QString made =
      QStringLiteral("The session database ") + file + QStringLiteral(" is made now that the disk takes it");
  // The file holds what it would had the disk taken it at once: its refusal lost nothing.
  const QString refusal = std::exchange(Store().refusalTold, QString());
  // The feeds write no row while database writing is off: nor does the session in memory.
  if (!CurrentSettings().DatabaseEnabled) {
    WriteFailureMadeGood(refusal);
    ReportWriteProblem(made, false);
    return;
  }
  try {
    const HeldRowsWritten written = SaveHeldSessionRows(session);
    FlushSessionWrites(session);
    WriteFailureMadeGood(refusal);
    if (written.laps + written.crossings == 0)
      ReportWriteProblem(made + QStringLiteral("; nothing came before it"), false);
    else
      ReportWriteProblem(made + QStringLiteral(", with the %1 laps and %2 line crossings that came before it, written "
                                               "from the session in memory")
                                    .arg(written.laps)
                                    .arg(written.crossings),
                         false);
  } catch (const Exception& e) {
    const QString shortfall = RawLogShortfall();
    ReportWriteProblem(made + QStringLiteral(", but the rows that came before it are not written (") + e.Message() +
                       (shortfall.isEmpty() ? QStringLiteral("): the session in memory and its raw log keep them")
                                            : QStringLiteral("): the session in memory keeps them; ") + shortfall));
  }
}

bool DiskRefusedTables(Session& session, SessionStore& store, const SessionDatabaseSetup& setup,
                       const QString& fileName, bool emptyTables, const QString& file, const EDatabaseError& e) {
  // A file that took no table holds no session, whichever open made it: this open held its lock.
  CloseConnections(session, store);
  const QString tried = QFileInfo(file).absoluteFilePath();
  if (HoldsNoSchema(tried) && !store.madeByThisOpen.contains(tried)) store.madeByThisOpen << tried;
  store.diskRefusal = e.Message();
  return DiskRefusedOpen(store, setup, fileName, emptyTables, file);
}

}  // namespace

QString DatabaseDamage(SqliteDatabase& db, const QString& schema) {
  try {
    SqliteStatement check(db, QStringLiteral("PRAGMA ") + SqliteQuote(schema) + QStringLiteral(".integrity_check(1)"));
    if (check.Step() && check.Text(0) != QLatin1String("ok")) return check.Text(0);
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return {};
}

QString ReplaceExtension(const QString& fileName, const QString& extension) {
  const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return (dot > slash ? fileName.left(dot) : fileName) + extension;
}

QString DefaultSessionDatabaseFile(const QString& databaseFolder, const QString& programFileName) {
  return databaseFolder + ReplaceExtension(QFileInfo(programFileName).fileName(), QStringLiteral(".abs"));
}

QString PerProcessDatabaseFile(const QString& fileName, int64_t processId) {
  return ReplaceExtension(fileName, QStringLiteral("_%1.abs").arg(processId));
}

bool OpenSessionDatabase(Session& session, SessionDatabaseSetup& setup, const QString& FileName, bool EmptyTables) {
  SessionStore& store = Store();
  ClearGlobals();
  CloseConnections(session, store);
  store.diskRefusal.clear();
  store.madeByThisOpen.clear();
  const int64_t processId = setup.processId != 0 ? setup.processId : QCoreApplication::applicationPid();

  const QString asked = HasFolder(FileName) ? FileName : setup.databaseFolder + FileName;
  QString file = asked;
  // Neither folder took the file asked for: told once the file of its own is made, or with the
  // last one tried when no file could be made at all.
  bool askedRefused = false;
  if (!QFileInfo::exists(file) && !CreateDatabaseFile(file)) {
    file = FallbackFile(setup, file);
    if (!QFileInfo::exists(file)) {
      if (CreateDatabaseFile(file))
        setup.databaseFolder = FolderOf(file);
      else
        askedRefused = store.diskRefusal.isEmpty();
    }
  }

  QString unreadable;
  store.tnsLock = TrialOpen(file, &unreadable);
  // A stored session SQLite cannot read is told with the way back; the session goes on in a file of its own.
  if (!EmptyTables && !unreadable.isEmpty()) ReportDamageOf(file, unreadable);
  if (!store.tnsLock) file = PerProcessDatabaseFile(file, processId);

  if (!QFileInfo::exists(file) && !CreateDatabaseFile(file)) {
    file = FallbackFile(setup, file);
    if (!QFileInfo::exists(file) && !CreateDatabaseFile(file)) {
      if (!store.diskRefusal.isEmpty()) return DiskRefusedOpen(store, setup, FileName, EmptyTables, file);
      Show(setup, CouldNotCreate(setup, asked));
      return false;
    }
  }
  if (askedRefused) Show(setup, QStringLiteral("Could not create database. Please check database path."));
  // A per-process or fall-back file is taken too, so no later instance shares it.
  if (!store.tnsLock) store.tnsLock = TakeLock(file);
  try {
    store.tns.Open(file, SqliteDatabase::OpenMode::Existing);
  } catch (const EDatabaseError& e) {
    if (DiskProblem(e)) {
      store.diskRefusal = DiskRefusalOf(e, file);
      return DiskRefusedOpen(store, setup, FileName, EmptyTables, file);
    }
    if (EmptyTables) throw;
    // A stored session so damaged that it cannot even be opened is told the same way, not thrown.
    ReportDamageOf(file, e.Message());
    store.tnsLock.reset();
    return false;
  }
  // An open the disk refused before, made now by its retry or by the session's own file: the rows
  // of the session so far are written into it once its tables are bound.
  const bool madeLate = store.retry.has_value();
  store.retry.reset();
  // Damage told here is not told again by the writer that finds it on its first row.
  const bool damageTold = !EmptyTables && ReportDamage(store.tns);
  // A drain rewrites the same index pages again and again: a longer log between checkpoints copies
  // each of them into the file once per checkpoint, not every second drain (up to 64 MiB of log at
  // 4 KiB pages). A 16 MiB page cache holds the pages of the log indexes that every crossing adds to
  // at scattered places (section times, ranks), which a day's race outgrows in the default 2 MiB.
  store.tns.Exec(QStringLiteral("PRAGMA wal_autocheckpoint=16000; PRAGMA cache_size=-16384"));

  const std::vector<SessionTableSchema>& schemas = TnSTableSchemas();
  // A file made for the session that opens it (emptied, or without any of the tables) goes without
  // the closing indexes until a reader asks for them or the file is opened again for its rows: kept
  // live, they cost a day's drain about twice the CPU time their building once does.
  const bool fresh = !setup.inMemory &&
                     std::none_of(schemas.begin(), schemas.end(),
                                  [&](const SessionTableSchema& schema) { return store.tns.TableExists(schema.name); });
  const bool live = EmptyTables || fresh;
  for (size_t i = 0; i < kTnSTableCount; ++i) {
    std::unique_ptr<SqliteTable>& table = store.tables[i];
    if (!table) table = std::make_unique<SqliteTable>(store.tns, schemas[i].name);
    try {
      PrepareTable(*table, schemas[i], setup.inMemory, live ? SessionIndexes::Live : SessionIndexes::All);
    } catch (const EDatabaseError& e) {
      // A file the disk took at its making but not its tables (full): told as the disk, and made
      // usable again once the disk takes it.
      if (DiskProblem(e)) return DiskRefusedTables(session, store, setup, FileName, EmptyTables, file, e);
      // A table this program cannot write whole takes no row: the file is refused, not half used.
      const QString text =
          QStringLiteral("The session database ") + file + QStringLiteral(" cannot be used: ") + e.Message();
      Show(setup, text);
      ReportWriteProblem(text);
      CloseConnections(session, store);
      return false;
    }
    if (EmptyTables) {
      try {
        table->Empty();
      } catch (const EDatabaseError& e) {
        // Another program may be writing the table: it keeps its rows.
        qWarning().noquote() << e.Message();
      }
    }
  }

  // Without a weather file the session is still recorded: only the weather graphs go without.
  SqliteTable* weatherTable = OpenWeather(store, setup, processId);

  if (setup.backgroundWrites && !setup.inMemory) {
    try {
      store.writer = std::make_unique<SqliteWriter>(file);
      store.damageTold = damageTold;
      store.tns.SetWriter(store.writer.get());
    } catch (const EDatabaseError& e) {
      // The rows are then written on the caller's thread, as without the writer.
      qWarning().noquote() << e.Message();
    }
  }

  // Tables held in memory go with the session: nothing to build for a later reader.
  store.closingIndexesDue = live && !setup.inMemory;
  for (QStringList& asked : store.indexesAsked) asked.clear();
  SessionDb().EnsureIndex = &EnsureClosingIndex;
  SessionDb().TnSDatabase = &store.tns;
  SessionDb().WeatherDatabase = store.weather.IsOpen() ? &store.weather : nullptr;
  for (size_t i = 0; i < kTnSTableCount; ++i) *kTableGlobals[i] = store.tables[i].get();
  SessionDb().WeatherTable = weatherTable;
  if (madeLate) WriteRowsHeldBefore(session, file);
  return true;
}

bool RetrySessionDatabase(Session& session, int afterMs) {
  SessionStore& store = Store();
  if (afterMs > 0 && store.lastTry.isValid() && !store.lastTry.hasExpired(afterMs)) return false;
  if (RawLogWaiting()) return false;
  if (store.tns.IsOpen() && store.weatherRetry && !store.weather.IsOpen()) {
    store.lastTry.start();
    const SessionStore::PendingWeather pending = *store.weatherRetry;
    SessionDb().WeatherTable = OpenWeather(store, pending.setup, pending.processId);
    SessionDb().WeatherDatabase = store.weather.IsOpen() ? &store.weather : nullptr;
    return false;
  }
  if (!store.retry || store.tns.IsOpen()) return false;
  SessionStore::PendingOpen pending = *store.retry;
  return OpenSessionDatabase(session, pending.setup, pending.fileName, pending.emptyTables);
}

bool SessionDatabaseWaitsForDisk() { return Store().retry.has_value(); }

QString SessionDatabaseWaitingFile() {
  const SessionStore& store = Store();
  if (!store.retry) return {};
  const QString& file = store.retry->fileName;
  return QFileInfo(file).isAbsolute() ? file : store.retry->setup.databaseFolder + file;
}

void CloseSessionDatabase(Session& session) {
  Store().retry.reset();
  Store().weatherRetry.reset();
  ClearGlobals();
  CloseConnections(session, Store());
}

void BuildClosingSessionIndexes() { BuildClosingIndexes(Store()); }

void FlushSessionWrites(Session& session) {
  SessionStore& store = Store();
  if (!store.writer) return;
  store.writer->Flush();
  ReportWriteErrors(session, *store.writer);
}

void ReleaseSessionDatabaseMemory(Session& session) {
  SessionStore& store = Store();
  if (!store.tns.IsOpen()) return;
  if (store.writer) {
    // Pages of an open transaction stay in the cache: what the writer holds is committed first.
    FlushSessionWrites(session);
    store.writer->Queue([](SqliteWriter& writer) { sqlite3_db_release_memory(writer.Connection().Handle()); });
    FlushSessionWrites(session);
  }
  sqlite3_db_release_memory(store.tns.Handle());
}

void ReportSessionWriteErrors(Session& session) {
  if (SqliteWriter* writer = Store().writer.get()) ReportWriteErrors(session, *writer);
}

int64_t MoveSessionRowsFrom(Session& session, const QString& from) {
  SessionStore& store = Store();
  if (!store.tns.IsOpen() || store.tns.InTransaction() || from.isEmpty() || !QFileInfo::exists(from) ||
      QFileInfo(from) == QFileInfo(store.tns.FileName()))
    return 0;
  // The writer's rows so far go first: the moved rows come before them in no order that matters,
  // but the two connections must not write at once.
  FlushSessionWrites(session);
  int64_t moved = 0;
  try {
    SqliteStatement attach(store.tns, QStringLiteral("ATTACH DATABASE ?1 AS startup"));
    attach.BindText(1, from);
    attach.Execute();
  } catch (const EDatabaseError& e) {
    ReportWriteProblem(QStringLiteral("The rows of the start-up file ") + from +
                       QStringLiteral(" cannot be moved to the session database: ") + e.Message());
    return 0;
  }
  try {
    SqliteTransaction transaction(store.tns);
    for (const SessionTableSchema& schema : TnSTableSchemas()) {
      const QString table = SqliteQuote(schema.name);
      {
        SqliteStatement exists(store.tns, QStringLiteral("SELECT 1 FROM startup.sqlite_master WHERE type = 'table' "
                                                         "AND name = ?1 COLLATE NOCASE"));
        exists.BindText(1, schema.name);
        if (!exists.Step()) continue;
      }
      // Every column but the row's own number, which the session file gives anew.
      QStringList columns;
      for (const SqliteFieldDef& field : schema.fields)
        if (field.type != SqliteFieldType::AutoInc) columns << SqliteQuote(field.name);
      const QString list = columns.join(u',');
      store.tns.Exec(QStringLiteral("INSERT INTO main.") + table + u'(' + list + QStringLiteral(") SELECT ") + list +
                     QStringLiteral(" FROM startup.") + table);
      moved += sqlite3_changes64(store.tns.Handle());
      store.tns.Exec(QStringLiteral("DELETE FROM startup.") + table);
    }
    transaction.Commit();
  } catch (const EDatabaseError& e) {
    moved = 0;
    ReportWriteProblem(QStringLiteral("The rows of the start-up file ") + from +
                       QStringLiteral(" cannot be moved to the session database: ") + e.Message());
  }
  try {
    store.tns.Exec(QStringLiteral("DETACH DATABASE startup"));
  } catch (const EDatabaseError& e) {
    qWarning().noquote() << e.Message();
  }
  return moved;
}

QString SessionDatabaseFileName() {
  const SessionStore& store = Store();
  return store.tns.IsOpen() ? store.tns.FileName() : QString();
}

QString WeatherDatabaseFileName() {
  const SessionStore& store = Store();
  return store.weather.IsOpen() ? store.weather.FileName() : QString();
}

void NoteRawLog(const QString& databaseFile, const QString& rawLog, const QString& shortfall) {
  if (databaseFile.isEmpty()) return;
  QSaveFile note(RawLogNote(databaseFile));
  if (!note.open(QIODevice::WriteOnly)) return;
  note.write(QFileInfo(rawLog).absoluteFilePath().toUtf8());
  // The second line says the log is not the whole session: the database is the way back then.
  if (!shortfall.isEmpty()) note.write("\n" + shortfall.simplified().toUtf8());
  // A note that cannot be written leaves the database as the only way back, as before.
  CommitSaveFile(note);
}

namespace {

// The note's lines: the raw log's path, then what the log lacks (when it lacks anything).
QStringList RawLogNoteLines(const QString& databaseFile) {
  QFile note(RawLogNote(databaseFile));
  // A path, not a file's contents: anything longer is no note of ours.
  if (note.size() > 4096 || !note.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(note.readAll()).split(u'\n');
}

}  // namespace

QString NotedRawLog(const QString& databaseFile) {
  const QStringList lines = RawLogNoteLines(databaseFile);
  const QString rawLog = lines.isEmpty() ? QString() : lines.first().trimmed();
  return !rawLog.isEmpty() && QFileInfo(rawLog).isFile() ? rawLog : QString();
}

QString NotedRawLogShortfall(const QString& databaseFile) {
  const QStringList lines = RawLogNoteLines(databaseFile);
  return lines.size() > 1 ? lines[1].trimmed() : QString();
}

bool MoveDatabaseFile(const QString& from, const QString& to) {
  if (!QFileInfo::exists(from)) return false;
  // On this platform a file another instance has open can still be renamed: the lock says it is in use.
  const std::unique_ptr<QLockFile> fromLock = TakeLock(from);
  if (!fromLock) return false;
  const std::unique_ptr<QLockFile> toLock = TakeLock(to);
  if (!toLock) return false;
  if (QFileInfo::exists(to) && !QFile::remove(to)) return false;
  for (const QString& sidecar : Sidecars(to)) QFile::remove(sidecar);
  QFile::remove(RawLogNote(to));
  if (!QFile::rename(from, to)) return false;
  QFile::rename(RawLogNote(from), RawLogNote(to));
  // The log holds the last writes of a program that did not close the file: it travels with it.
  const QStringList fromSidecars = Sidecars(from);
  const QStringList toSidecars = Sidecars(to);
  if (QFileInfo::exists(fromSidecars[0])) QFile::rename(fromSidecars[0], toSidecars[0]);
  QFile::remove(fromSidecars[1]);
  return true;
}

void SetSessionDatabaseMessageHandler(std::function<void(const QString& text)> handler) {
  MessageHandler() = std::move(handler);
}

// The program settings file: beside the data files, else beside the program, else (missing, so
// all defaults) beside the data files again.
static QString ProgramSettingsFile(const QString& programFile) {
  const QString dataIni = ReplaceExtension(DataFileBase, QStringLiteral(".ini"));
  if (QFileInfo::exists(dataIni) || !SettingsBesideProgramAllowed()) return dataIni;
  const QString programIni = ReplaceExtension(programFile, QStringLiteral(".ini"));
  if (QFileInfo::exists(programIni)) return programIni;
  return dataIni;
}

bool OpenSessionDatabase(Session& session, const QString& FileName, bool EmptyTables) {
  const QString programFile = CurrentProgramIdentity().ProgramFile;
  SessionDatabaseSetup setup;
  setup.databaseFolder = CurrentSettings().DatabaseFolder;
  setup.dataFolder = DataFolder;
  setup.programFileName = QFileInfo(programFile).fileName();
  {
    const IniFile settings(ProgramSettingsFile(programFile));
    setup.inMemory = settings.ReadBool(QStringLiteral("Database"), QStringLiteral("InMemory"), false);
    setup.backgroundWrites = settings.ReadBool(QStringLiteral("Database"), QStringLiteral("BackgroundWrites"), true);
  }
  setup.showMessage = MessageHandler();
  const bool opened = OpenSessionDatabase(session, setup, FileName, EmptyTables);
  CurrentSettings().DatabaseFolder = setup.databaseFolder;
  if (opened) session.TrackData.SectionsComplete = false;
  return opened;
}
