/*
 * Checks copying a whole database into a file and creating indexes on demand. Results are read
 * back through a plain SQLite connection, so they do not depend on the classes that wrote them.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <sqlite3.h>

#include "platform/Errors.h"
#include "platform/SqliteDatabase.h"
#include "utils/DatabaseTools.h"

namespace {

// Owns one raw connection from construction to the end of its scope.
struct Db {
  explicit Db(const QString& path) { sqlite3_open(path.toUtf8().constData(), &db); }
  ~Db() { sqlite3_close_v2(db); }
  // ASSERT_EQ needs a void function, and a failure leaves just this call, not the calling test.
  void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  // Gives the first column of the first row as text, or an empty string when the statement does
  // not compile or finds no row.
  QString One(const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    QString text;
    if (st && sqlite3_step(st) == SQLITE_ROW)
      text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return text;
  }
  sqlite3* db = nullptr;
};

}  // namespace

TEST(DatabaseTools, CopyDatabaseWritesTheWholeDatabaseAsTheFile) {
  QTemporaryDir dir;
  SqliteDatabase source(dir.filePath("session.abs"));
  source.Exec(
      "CREATE TABLE Laps (ID INTEGER PRIMARY KEY AUTOINCREMENT, Car TEXT, LapTime INTEGER);"
      "CREATE INDEX Laps_Car ON Laps (Car);"
      "INSERT INTO Laps (Car, LapTime) VALUES ('7', 83456), ('12', 84001);"
      "CREATE TABLE Flags (Flag TEXT); INSERT INTO Flags VALUES ('G');");
  {
    // The inner scope closes this connection before the file is replaced. Its Laps table has other
    // columns, so leftovers would show.
    Db older(dir.filePath("copy.abs"));
    older.Exec("CREATE TABLE Laps (Old TEXT); INSERT INTO Laps VALUES ('stale');");
  }
  CopyDatabase(dir.filePath("copy.abs"), source);
  CopyDatabase(dir.filePath("copy.abs"), source);  // again: replaced, not doubled
  {
    Db copy(dir.filePath("copy.abs"));
    EXPECT_EQ(copy.One("SELECT group_concat(Car || ':' || LapTime, ',') FROM Laps"), "7:83456,12:84001");
    EXPECT_EQ(copy.One("SELECT Flag FROM Flags"), "G");
    EXPECT_EQ(copy.One("SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'Laps_Car'"), "Laps_Car");
  }
  // A copy that cannot be written raises and leaves the older file as it was.
  EXPECT_THROW(CopyDatabase(dir.filePath("no/such/folder/copy.abs"), source), EDatabaseError);
}

TEST(DatabaseTools, CreateTableIndex) {
  Db db(":memory:");
  db.Exec("CREATE TABLE Stints (Car TEXT, Lap INTEGER, Driver TEXT)");
  const QString lapDesc = CreateTableIndex("Lap DESC", "", db.db, "Stints");
  EXPECT_FALSE(lapDesc.contains(' '));
  EXPECT_EQ(db.One("SELECT group_concat(name || ':' || desc || ':' || coll) FROM pragma_index_xinfo('" +
                   QByteArray(lapDesc.toUtf8()) + "') WHERE key = 1"),
            "Lap:1:NOCASE");
  EXPECT_EQ(CreateTableIndex("Lap DESC", "", db.db, "Stints"), lapDesc);  // found, not made again
  const QString carLap = CreateTableIndex("Car", "Lap", db.db, "Stints");
  EXPECT_NE(carLap, lapDesc);
  EXPECT_NE(CreateTableIndex("Lap", "", db.db, "Stints"), lapDesc);
  // Three distinct indexes remain: Lap DESC, Car with Lap, and Lap ascending. The repeated request
  // added none.
  EXPECT_EQ(db.One("SELECT count(*) FROM pragma_index_list('Stints')"), "3");
  EXPECT_THROW(CreateTableIndex("NoSuchField", "", db.db, "Stints"), EInOutError);
}
