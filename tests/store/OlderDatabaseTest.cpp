// Session databases made by an older program, or by none we know: migrated whole, or refused with
// a word, never written half.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "model/Session.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "platform/WriteProblems.h"
#include "store/SessionDatabase.h"

namespace {

class OlderDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ResetWriteReports();
    setup_.databaseFolder = dir_.path() + QStringLiteral("/");
    setup_.dataFolder = dir_.path() + QStringLiteral("/");
    setup_.programFileName = "teskaro";
    setup_.backgroundWrites = false;
    setup_.showMessage = [this](const QString& text) { messages_ << text; };
  }
  void TearDown() override {
    CloseSessionDatabase(CurrentSession());
    ResetWriteReports();
  }
  QString Made(const QString& createSql) {
    const QString file = dir_.filePath(QStringLiteral("older.abs"));
    SqliteDatabase db(file, SqliteDatabase::OpenMode::Create);
    db.Exec(createSql);
    db.Exec(QStringLiteral("INSERT INTO SessionLog (SessionCode, Number, Lap) VALUES ('RMON', '7', 1)"));
    return file;
  }

  QTemporaryDir dir_;
  SessionDatabaseSetup setup_;
  QStringList messages_;
};

// SessionLog of an older layout took every lap as a row of the columns it had: the times were lost
// and nothing said so. Its missing columns are added, the rows it held stay, and new rows keep all.
TEST_F(OlderDatabaseTest, MissingColumnsAreAddedAndTheRowsKeepEveryValue) {
  for (const bool emptyTables : {false, true}) {
    const QString file =
        Made(QStringLiteral("CREATE TABLE SessionLog (IDX INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "SessionCode VARCHAR(4), Number VARCHAR(4), Lap INTEGER)"));
    ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup_, file, emptyTables)) << emptyTables;
    SqliteTable& log = *SessionDb().SessionLogTable;
    for (const char* column : {"LapTime", "ElapsedTime", "Driver", "TrackStatus"})
      EXPECT_TRUE(log.HasColumn(QString::fromLatin1(column))) << column;
    log.Insert({{QStringLiteral("SessionCode"), QStringLiteral("RMON")},
                {QStringLiteral("Number"), QStringLiteral("7")},
                {QStringLiteral("Lap"), 2},
                {QStringLiteral("LapTime"), 95123}});
    FlushSessionWrites(CurrentSession());
    {
      SqliteStatement rows(*SessionDb().TnSDatabase,
                           QStringLiteral("SELECT Lap, LapTime FROM SessionLog ORDER BY Lap"));
      QStringList seen;
      while (rows.Step()) seen << QString::number(rows.Int32(0)) + u':' + rows.Text(1);
      const QStringList expected = emptyTables ? QStringList{"2:95123"} : QStringList{"1:", "2:95123"};
      EXPECT_EQ(seen, expected) << emptyTables;
    }
    const std::vector<WriteReport> reports = TakeWriteReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports[0].Failure);
    EXPECT_TRUE(reports[0].Text.contains(QStringLiteral("was made by an older program: columns ")))
        << reports[0].Text.toStdString();
    EXPECT_TRUE(reports[0].Text.contains(QStringLiteral("LapTime"))) << reports[0].Text.toStdString();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'|').toStdString();
    CloseSessionDatabase(CurrentSession());
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
  }
}

// A table without the row id this program writes by takes no row of it: the file is refused with
// a message, and a check run counts it as a failure.
TEST_F(OlderDatabaseTest, ATableThisProgramCannotWriteIsRefusedWithAMessage) {
  const QString file =
      Made(QStringLiteral("CREATE TABLE SessionLog (SessionCode VARCHAR(4), Number VARCHAR(4), Lap INTEGER)"));
  EXPECT_FALSE(OpenSessionDatabase(CurrentSession(), setup_, file, false));
  EXPECT_EQ(SessionDb().SessionLogTable, nullptr);
  EXPECT_TRUE(SessionDatabaseFileName().isEmpty());
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].contains(QStringLiteral("cannot be used: Table SessionLog"))) << messages_[0].toStdString();
  EXPECT_EQ(WriteFailureCount(), 1);
}

}  // namespace
