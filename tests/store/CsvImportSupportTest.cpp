#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/Errors.h"
#include "platform/Sqlite.h"
#include "store/CsvImportSupport.h"

namespace {

// A log table of its own file; a trigger refuses the car "BAD", as a full disk would refuse a row.
class CsvRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Open(dir_.filePath(QStringLiteral("rows.abs")));
    table_.Create({{QStringLiteral("IDX"), SqliteFieldType::AutoInc, 0},
                   {QStringLiteral("Number"), SqliteFieldType::String, 4},
                   {QStringLiteral("Lap"), SqliteFieldType::Int32, 0},
                   {QStringLiteral("TOD"), SqliteFieldType::Float, 0}});
    db_.Exec(
        QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON Log WHEN NEW.Number = 'BAD' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }

  // The rows as "rowid:Number:Lap:TOD", in rowid order; NULL shows as "-".
  QStringList Rows() {
    QStringList rows;
    SqliteStatement st(db_, QStringLiteral("SELECT rowid, Number, Lap, TOD FROM Log ORDER BY rowid"));
    while (st.Step())
      rows << QStringLiteral("%1:%2:%3:%4")
                  .arg(st.Int64(0))
                  .arg(st.IsNull(1) ? QStringLiteral("-") : st.Text(1))
                  .arg(st.IsNull(2) ? QStringLiteral("-") : QString::number(st.Int64(2)))
                  .arg(st.IsNull(3) ? QStringLiteral("-") : QString::number(st.Double(3)));
    return rows;
  }

  QTemporaryDir dir_;
  SqliteDatabase db_;
  SqliteTable table_{db_, QStringLiteral("Log")};
};

TEST_F(CsvRowsTest, BatchedRowsKeepTheirOrderValuesAndWidths) {
  CsvTableStatement rows(&table_, {"Number", "Lap", "TOD"}, CsvTableStatement::Kind::Insert, 3);
  rows.Set(0, QStringLiteral("12345")).Set(1, 1).Set(2, 0.5).Run();  // whole beyond its 4 characters
  rows.Set(0, QString()).Set(1, int64_t(2)).Run();                   // null text, unset TOD
  EXPECT_TRUE(Rows().isEmpty()) << "held until the batch is full";
  rows.Set(0, QStringLiteral("Ünï")).Set(1, 3).Run();  // the full batch goes at once
  rows.Set(0, QString(QLatin1String(""))).Set(1, 4).Run();
  rows.Flush();
  rows.Flush();  // nothing held: nothing written
  EXPECT_EQ(Rows(), QStringList({"1:12345:1:0.5", "2:-:2:-", "3:Ünï:3:-", "4::4:-"}));
}

TEST_F(CsvRowsTest, FailingRowOfABatchCostsOnlyItself) {
  CsvTableStatement rows(&table_, {"Number", "Lap"}, CsvTableStatement::Kind::Insert, 8);
  QStringList failures;
  rows.OnRowFailed = [&failures](const Exception& e) { failures << e.Message(); };
  for (const char* number : {"1", "BAD", "2"}) rows.Set(0, number).Set(1, 7).Run();
  rows.Flush();
  EXPECT_EQ(Rows(), QStringList({"1:1:7:-", "2:2:7:-"}));
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures[0].contains(QStringLiteral("refused"))) << failures[0].toStdString();

  // Without a handler the row's failure is raised; the rows before it stay, those after it go.
  CsvTableStatement strict(&table_, {"Number", "Lap"}, CsvTableStatement::Kind::Insert, 8);
  for (const char* number : {"3", "BAD", "4"}) strict.Set(0, number).Set(1, 8).Run();
  EXPECT_THROW(strict.Flush(), EDatabaseError);
  strict.Set(0, "5").Set(1, 9).Run();
  strict.Flush();
  EXPECT_EQ(Rows(), QStringList({"1:1:7:-", "2:2:7:-", "3:3:8:-", "4:5:9:-"}));
}

TEST_F(CsvRowsTest, UpdatesByRowIdAndOutOfRangeColumns) {
  CsvTableStatement insert(&table_, {"Number", "Lap"});
  insert.Set(0, "7").Set(1, 1).Run();  // unbatched: written at once
  EXPECT_EQ(Rows(), QStringList({"1:7:1:-"}));
  CsvTableStatement update(&table_, {"Lap", "TOD"}, CsvTableStatement::Kind::UpdateByRowId, 50);
  update.Set(0, SqliteValue(int32_t(9))).Set(1, SqliteValue()).Run(1);
  EXPECT_EQ(Rows(), QStringList({"1:7:9:-"}));
  EXPECT_THROW(update.Set(2, 1), ERangeError);
  EXPECT_THROW(update.Set(-1, 1), ERangeError);
}

// A bulk load drops the indexes that refuse nothing and builds them again at its end, or its rollback
// brings them back; a failed load leaves the file as it was, and a table holding far more rows than
// the load brings keeps its indexes.
TEST_F(CsvRowsTest, DeferredIndexesComeBackAndAFailedLoadRollsBack) {
  db_.Exec(QStringLiteral("CREATE INDEX Log_Lap ON Log (Lap)"));
  db_.Exec(QStringLiteral("CREATE INDEX \"Log Number\" ON Log (Number, TOD DESC)"));
  db_.Exec(QStringLiteral("CREATE UNIQUE INDEX Log_Key ON Log (Number, Lap)"));
  auto indexes = [this] {
    QStringList names;
    SqliteStatement st(db_, QStringLiteral("SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'index' "
                                           "AND tbl_name = 'Log' ORDER BY name"));
    while (st.Step()) names << st.Text(0);
    return names;
  };
  const QStringList before = indexes();
  ASSERT_EQ(before.size(), 3);

  CsvTableStatement rows(&table_, {"Number", "Lap"}, CsvTableStatement::Kind::Insert, 4);
  {
    SqliteTransaction transaction(db_);
    DeferredIndexes deferred(db_, {{&table_, 10}});
    EXPECT_EQ(deferred.Dropped(), QStringList({"Log_Lap", "Log Number"}));
    rows.Set(0, "1").Set(1, 1).Run();
    rows.Set(0, "1").Set(1, 1).Run();  // refused by the unique index, which stays
    rows.OnRowFailed = [](const Exception&) {};
    rows.Flush();
    // The load makes one of its indexes itself: it is not made twice.
    db_.Exec(QStringLiteral("CREATE INDEX Log_Lap ON Log (Lap)"));
    deferred.Restore();
    transaction.Commit();
  }
  EXPECT_EQ(indexes(), before);
  EXPECT_EQ(Rows(), QStringList({"1:1:1:-"}));

  try {
    SqliteTransaction transaction(db_);
    DeferredIndexes deferred(db_, {{&table_, 10}});
    rows.Set(0, "2").Set(1, 2).Run();
    rows.Flush();
    throw EInOutError(QStringLiteral("cut short"));
  } catch (const EInOutError&) {}
  EXPECT_EQ(indexes(), before);
  EXPECT_EQ(Rows(), QStringList({"1:1:1:-"}));
  // Another connection sees the committed rows only.
  SqliteDatabase other(db_.FileName(), SqliteDatabase::OpenMode::ReadOnly);
  SqliteStatement count(other, QStringLiteral("SELECT count(*) FROM Log"));
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.Int64(0), 1);

  // A table of many rows, a load of few: the indexes stay while it runs.
  db_.Exec(
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                     "INSERT INTO Log (Number, Lap) SELECT 'X', i FROM n"));
  SqliteTransaction transaction(db_);
  DeferredIndexes small(db_, {{&table_, 10}, {nullptr, 10}});
  EXPECT_TRUE(small.Dropped().isEmpty());
  EXPECT_EQ(indexes(), before);
}

// An index the load cannot build again (here a row its expression overflows on, as a full disk would
// refuse the build) fails the load, naming the index, after the others were tried; the rollback
// leaves the file with every index and none of the load's rows.
TEST_F(CsvRowsTest, AnIndexThatCannotBeMadeAgainFailsTheLoad) {
  db_.Exec(QStringLiteral("CREATE INDEX Log_Abs ON Log (abs(Lap))"));
  db_.Exec(QStringLiteral("CREATE INDEX Log_Number ON Log (Number)"));
  db_.Exec(QStringLiteral("INSERT INTO Log (Number, Lap) VALUES ('1', 1)"));
  const QString kept = QStringLiteral(
      "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master "
      "WHERE type = 'index' AND tbl_name = 'Log' ORDER BY name)");
  {
    SqliteTransaction transaction(db_);
    DeferredIndexes deferred(db_, {{&table_, 10}});
    ASSERT_EQ(deferred.Dropped(), QStringList({"Log_Abs", "Log_Number"}));
    db_.Exec(QStringLiteral("INSERT INTO Log (Number, Lap) VALUES ('2', -9223372036854775808)"));
    try {
      deferred.Restore();
      ADD_FAILURE() << "the failed index passed";
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("Log_Abs"))) << e.Message().toStdString();
    }
    SqliteStatement st(db_, kept);
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Text(0), QStringLiteral("Log_Number")) << "the index after the failed one is made";
  }
  SqliteStatement st(db_, kept);
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Text(0), QStringLiteral("Log_Abs,Log_Number"));
  EXPECT_EQ(Rows(), QStringList({"1:1:1:-"}));
}

}  // namespace
