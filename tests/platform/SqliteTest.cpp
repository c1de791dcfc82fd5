/*
 * Exercises the SQLite layer on a real database file, from single statements up to whole tables.
 * The fixture opens a new file in a temporary folder and creates the Log table with its indexes.
 * Tests then write through SqliteTable or bound statements and mostly read back with separate SQL,
 * so a mistake in the table component cannot hide itself. Later tests add nested transactions,
 * filters and sort orders, a table in memory, a copy of the database and an attached second file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/Sqlite.h"

namespace {

// A table with one column of every type the session tables use.
const std::vector<SqliteFieldDef> kFields = {
    {"IDX", SqliteFieldType::AutoInc, 0},    {"Code", SqliteFieldType::String, 4},
    {"Number", SqliteFieldType::String, 4},  {"Laps", SqliteFieldType::Int32, 0},
    {"TOD", SqliteFieldType::Int64, 0},      {"Temp", SqliteFieldType::Float, 0},
    {"Stamp", SqliteFieldType::DateTime, 0}, {"Comment", SqliteFieldType::String, 80},
    {"Group", SqliteFieldType::String, 10},
};
// The third member lists the columns that sort descending, so RRank runs by Laps upwards and by
// TOD downwards within equal Laps.
const std::vector<SqliteIndexDef> kIndexes = {
    {"Primary", {"IDX"}, {}, true},
    {"Number", {"Number"}, {}, false},
    {"RRank", {"Laps", "TOD"}, {"TOD"}, false},
};

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_.Open(Path("test.abs"));
    table_ = std::make_unique<SqliteTable>(db_, "Log");
    table_->Create(kFields, kIndexes);
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  int64_t Count(const QString& where = {}) {
    // Plain SQL on the unqualified table name: a filter set on table_ has no effect here, and a
    // temporary table of the same name would be counted instead.
    SqliteStatement st(db_, "SELECT count(*) FROM \"Log\"" + (where.isEmpty() ? QString() : " WHERE " + where));
    st.Step();
    return st.Int64(0);
  }

  // Members are destroyed in reverse order: the table goes before the database it refers to, and
  // the folder goes last, once the file is closed.
  QTemporaryDir dir_;
  SqliteDatabase db_;
  std::unique_ptr<SqliteTable> table_;
};

TEST_F(SqliteTest, BoundValuesComeBackUnchanged) {
  // Quotes and SQL in data must stay data; text beyond the BMP must survive UTF-16 binding.
  const QString hostile = QString::fromUtf8("x'); DROP TABLE \"Log\"; -- \xF0\x9F\x8F\x81 \xC3\xA9");
  // The three parameter styles share one numbering: :code becomes 1, and @comment becomes 5
  // because it follows ?4. That leaves 6 for the last one.
  SqliteStatement insert(db_,
                         "INSERT INTO \"Log\" (\"Code\", \"Laps\", \"TOD\", \"Temp\", \"Comment\", \"Group\") "
                         "VALUES (:code, ?2, ?3, ?4, @comment, ?6)");
  insert.BindText(":code", "R1");
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not give
  // an int constant.
  insert.BindInt32(2, -2147483647 - 1);
  // 9,460,800,000,000, far beyond 32 bits; the range check further down reads this same column.
  insert.BindInt64(3, int64_t(86400000) * 365 * 300);
  insert.BindDouble(4, 21.25);
  insert.BindText("@comment", hostile);
  insert.BindNull(6);
  insert.Execute();
  const int64_t id = db_.LastInsertId();

  SqliteStatement select(db_,
                         "SELECT \"Code\", \"Laps\", \"TOD\", \"Temp\", \"Comment\", \"Group\", \"Stamp\" "
                         "FROM \"Log\" WHERE \"IDX\" = ?1");
  select.BindInt64(1, id);
  ASSERT_TRUE(select.Step());
  EXPECT_EQ(select.Text("code"), "R1");  // column names match without regard to case
  EXPECT_EQ(select.Int32(1), -2147483647 - 1);
  EXPECT_EQ(select.Int64(2), int64_t(86400000) * 365 * 300);
  EXPECT_DOUBLE_EQ(select.Double(3), 21.25);
  EXPECT_EQ(select.Text(4), hostile);
  EXPECT_TRUE(select.IsNull(5));
  EXPECT_TRUE(select.IsNull("Stamp"));
  EXPECT_FALSE(select.IsNull(0));
  // Value hands out a null as monostate, so it stays distinct from zero and from an empty text.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(select.Value(5)));
  EXPECT_FALSE(select.Step());
  EXPECT_EQ(Count(), 1);

  // A 64-bit value read as 32 bits is a range error, not a silent wrap.
  select.Reset();
  // Reset keeps the bound id, so the same row is found again without a new bind.
  ASSERT_TRUE(select.Step());
  EXPECT_THROW(select.Int32(2), ERangeError);
  EXPECT_THROW(select.Int32("NoSuchColumn"), EDatabaseError);
  // Asking for the index of an unknown column gives -1, whereas reading a value by that name
  // raises.
  EXPECT_EQ(select.ColumnIndex("NoSuchColumn"), -1);

  // Integers of every width the records use bind as integers.
  const SqliteValue narrow = uint8_t(200), flag = true, wide = qint64(1) << 40, sized = qsizetype(7);
  // Types narrower than 32 bits, and bool, widen to int32_t; the 64-bit types become int64_t
  // whatever their value, as the 7 shows.
  EXPECT_EQ(std::get<int32_t>(narrow), 200);
  EXPECT_EQ(std::get<int32_t>(flag), 1);
  EXPECT_EQ(std::get<int64_t>(wide), int64_t(1) << 40);
  EXPECT_EQ(std::get<int64_t>(sized), 7);

  // Blobs keep embedded zero bytes.
  db_.Exec("CREATE TABLE b (v BLOB)");
  SqliteStatement blob(db_, "INSERT INTO b VALUES (?1)");
  // The length is passed explicitly because a plain C string would end at the zero byte.
  blob.BindBlob(1, QByteArray("a\0b\xff", 4));
  blob.Execute();
  SqliteStatement readBlob(db_, "SELECT v FROM b");
  ASSERT_TRUE(readBlob.Step());
  EXPECT_EQ(readBlob.Blob(0), QByteArray("a\0b\xff", 4));
}

TEST_F(SqliteTest, ErrorsCarrySqliteMessage) {
  // Caught by hand instead of with EXPECT_THROW, because the message is what matters here.
  try {
    db_.Exec("SELECT * FROM \"Missing\"");
    FAIL() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains("no such table")) << e.Message().toStdString();
  }
  EXPECT_THROW(SqliteStatement(db_, "SELEKT 1"), EDatabaseError);
  // A second statement would be dropped without a word: refused.
  EXPECT_THROW(SqliteStatement(db_, "SELECT 1; DELETE FROM \"Log\""), EDatabaseError);
  SqliteStatement st(db_, "SELECT ?1");
  // The statement has a single parameter, so index 2 is out of range and must raise rather than be
  // ignored.
  EXPECT_THROW(st.BindInt32(2, 1), EDatabaseError);
  EXPECT_THROW(st.BindInt32(":missing", 1), EDatabaseError);
  EXPECT_THROW(table_->Post({{"NoSuchColumn", 1}}, {}), EDatabaseError);

  QFile junk(Path("junk.abs"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // An SQLite file begins with a fixed header, which these bytes lack. Open itself has to notice
  // this and leave the object closed, instead of leaving the error to the first query.
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  SqliteDatabase other;
  EXPECT_THROW(other.Open(Path("junk.abs")), EDatabaseError);
  EXPECT_FALSE(other.IsOpen());
  // Existing does not create a file, unlike the default mode, with which the fixture makes its new
  // database.
  EXPECT_THROW(other.Open(Path("missing.abs"), SqliteDatabase::OpenMode::Existing), EDatabaseError);
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
  {
    SqliteTransaction outer(db_);
    table_->Insert({{"Number", "1"}});
    {
      // A transaction begun inside another is a savepoint, so its rollback leaves the outer write
      // of row 1 in place.
      SqliteTransaction inner(db_);
      table_->Insert({{"Number", "2"}});
      // No Commit: only the inner write goes.
    }
    {
      SqliteTransaction inner(db_);
      table_->Insert({{"Number", "3"}});
      inner.Commit();
    }
    EXPECT_TRUE(db_.InTransaction());
    outer.Commit();
  }
  EXPECT_FALSE(db_.InTransaction());
  // Rows 1 and 3 remain; row 2 went with its own savepoint.
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Count("\"Number\" = '2'"), 0);

  {
    SqliteTransaction outer(db_);
    table_->Insert({{"Number", "4"}});
    // Declared after the outer one and therefore destroyed first, which is the order that nesting
    // requires.
    SqliteTransaction inner(db_);
    table_->Insert({{"Number", "5"}});
    inner.Commit();
    // The outer one is not committed: the committed inner write goes with it.
  }
  EXPECT_EQ(Count(), 2);

  // A committed inner savepoint cannot end after its outer transaction.
  SqliteTransaction outer(db_);
  SqliteTransaction inner(db_);
  // The refused commit must not end the outer transaction: once the inner one is committed, the
  // same call succeeds. A second commit after that raises.
  EXPECT_THROW(outer.Commit(), EDatabaseError);
  inner.Commit();
  outer.Commit();
  EXPECT_THROW(outer.Commit(), EDatabaseError);
}

TEST_F(SqliteTest, PostLeavesOneRowPerKey) {
  // The first argument holds the key columns and the second the other values. Post updates the row
  // that matches the key or inserts one, and returns its row id either way.
  const int64_t first = table_->Post({{"Code", "R1"}, {"Number", "7"}}, {{"Laps", 1}, {"Temp", 20.5}});
  const int64_t second = table_->Post({{"Code", "R1"}, {"Number", "7"}}, {{"Laps", 2}});
  EXPECT_EQ(first, second);
  table_->Post({{"Code", "R2"}, {"Number", "7"}}, {{"Laps", 9}});
  EXPECT_EQ(Count(), 2);
  SqliteStatement st(db_, "SELECT \"Laps\", \"Temp\" FROM \"Log\" WHERE \"IDX\" = ?1");
  st.BindInt64(1, first);
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Int32(0), 2);
  EXPECT_DOUBLE_EQ(st.Double(1), 20.5);  // a column not posted again keeps its value

  // A null key matches null and nothing else; an empty text is not null.
  const int64_t nullRow = table_->Post({{"Code", std::monostate{}}, {"Number", "8"}}, {{"Laps", 1}});
  EXPECT_EQ(table_->Post({{"Code", std::monostate{}}, {"Number", "8"}}, {{"Laps", 2}}), nullRow);
  EXPECT_EQ(table_->Locate({{"Code", std::monostate{}}, {"Number", "8"}}), nullRow);
  EXPECT_FALSE(table_->Locate({{"Code", ""}, {"Number", "8"}}).has_value());
  EXPECT_FALSE(table_->Locate({{"Code", "R1"}, {"Number", "8"}}).has_value());
  EXPECT_EQ(Count(), 3);

  // A filter hides rows from readers, never from keyed writes.
  table_->SetFilter("\"Number\" = ?", {QString("99")});
  EXPECT_EQ(table_->RecordCount(), 0);
  table_->Post({{"Code", "R1"}, {"Number", "7"}}, {{"Laps", 3}});
  table_->ClearFilter();
  EXPECT_EQ(table_->RecordCount(), 3);
  // Only the row with the null Code goes; the two rows with a Code stay.
  EXPECT_EQ(table_->DeleteMatching({{"Code", std::monostate{}}}), 1);
  EXPECT_EQ(table_->RecordCount(), 2);
}

TEST_F(SqliteTest, UpdateWritesOnlyARowWhoseValuesDiffer) {
  // A trigger counts the rows written; a name column that compares without regard to case shows
  // that a change of case is still a change.
  db_.Exec(
      "CREATE TABLE \"Writes\" (\"Count\" INTEGER); INSERT INTO \"Writes\" VALUES (0); "
      "CREATE TRIGGER \"Counted\" AFTER UPDATE ON \"Log\" BEGIN "
      "UPDATE \"Writes\" SET \"Count\" = \"Count\" + 1; END; "
      "ALTER TABLE \"Log\" ADD COLUMN \"Name\" VARCHAR(20) COLLATE NOCASE");
  // Tests compare the counter before and after a call. An AFTER UPDATE trigger fires for each row
  // an UPDATE touches, even when the new value equals the old, so a difference of 0 means that no
  // row was written.
  const auto writes = [this] {
    SqliteStatement st(db_, "SELECT \"Count\" FROM \"Writes\"");
    st.Step();
    return st.Int64(0);
  };
  // Gives the storage type with the value, for example integer:5, because a plain read would not
  // tell 5 from 5.0 or the text 7 from the number 7.
  const auto stored = [this](int64_t id, const QString& column) {
    SqliteStatement st(
        db_, "SELECT typeof(\"" + column + "\") || ':' || quote(\"" + column + "\") FROM \"Log\" WHERE \"IDX\" = ?1");
    st.BindInt64(1, id);
    st.Step();
    return st.Text(0);
  };
  struct Case {
    const char* column;
    SqliteValue was;
    SqliteValue now;
    bool written;
    const char* want;
  };
  // Values are compared as the column would store them: 5.0 equals the integer 5 in Laps, and the
  // number 7 equals the text '7' in Comment. Null to null is no change, but null to an empty text
  // is one. Name ignores case in SQL comparisons, yet abc to ABC must still be written.
  const Case cases[] = {
      {"Laps", int32_t(5), int32_t(5), false, "integer:5"},
      {"Laps", int32_t(5), int64_t(5), false, "integer:5"},
      {"Laps", int32_t(5), 5.0, false, "integer:5"},
      {"Laps", int32_t(5), int32_t(6), true, "integer:6"},
      {"Laps", int32_t(5), std::monostate{}, true, "null:NULL"},
      {"Temp", 21.0, int32_t(21), false, "real:21.0"},
      {"Temp", 21.25, 21.25, false, "real:21.25"},
      {"Temp", 21.25, 21.5, true, "real:21.5"},
      {"Stamp", 46000.5, 46000.5, false, "real:46000.5"},
      {"Comment", QString("Driver"), QString("Driver"), false, "text:'Driver'"},
      {"Comment", QString("Driver"), QString("driver"), true, "text:'driver'"},
      {"Comment", QString("7"), int32_t(7), false, "text:'7'"},
      {"Name", QString("abc"), QString("abc"), false, "text:'abc'"},
      {"Name", QString("abc"), QString("ABC"), true, "text:'ABC'"},
      {"Group", std::monostate{}, std::monostate{}, false, "null:NULL"},
      {"Group", std::monostate{}, QString(""), true, "text:''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " -> " + c.want);
    const int64_t id = table_->Insert({{c.column, c.was}});
    const int64_t before = writes();
    // Whether or not a row is written, the stored value and its type are checked afterwards, so a
    // wrongly skipped write shows up too.
    table_->Update(id, {{c.column, c.now}});
    EXPECT_EQ(writes() - before, c.written ? 1 : 0);
    EXPECT_EQ(stored(id, c.column), c.want);
  }
  // Of several values, one that differs writes them all.
  const int64_t id = table_->Insert({{"Laps", 1}, {"Temp", 20.5}});
  // Laps stays at 1 and only Temp differs; both go out in a single UPDATE, so the counter rises by
  // one.
  const int64_t before = writes();
  table_->Update(id, {{"Laps", 1}, {"Temp", 20.75}});
  EXPECT_EQ(writes() - before, 1);
  EXPECT_EQ(stored(id, "Temp"), "real:20.75");
}

TEST_F(SqliteTest, TextIsStoredWholeAndOneLetterColumnsKeepTheirLetter) {
  // A text longer than its declared column is stored whole: "12345" and "1234" are two car numbers.
  for (const char* text : {"ABCDEFG", "ABCD", "", "AB\xF0\x9F\x8F\x81X"}) {
    const int64_t id = table_->Insert({{"Number", QString::fromUtf8(text)}});
    SqliteStatement st(db_, "SELECT \"Number\" FROM \"Log\" WHERE \"IDX\" = ?1");
    st.BindInt64(1, id);
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Text(0), QString::fromUtf8(text)) << text;
  }
  // The declared size is still reported although it does not cut the text; a column that is not
  // text reports 0.
  EXPECT_EQ(table_->FieldSize("number"), 4);
  EXPECT_EQ(table_->FieldSize("Laps"), 0);
  const int64_t id = table_->Post({{"Code", "SESSION-1"}, {"Number", "12345"}}, {{"Comment", QString(200, 'c')}});
  // Both key texts are longer than their columns. The row is found again only because the key is
  // stored and compared whole; cut to four characters, 12345 and 1234 would be the same car.
  EXPECT_EQ(table_->Post({{"Code", "SESSION-1"}, {"Number", "12345"}}, {{"Laps", 4}}), id);
  EXPECT_NE(table_->Post({{"Code", "SESSION-1"}, {"Number", "1234"}}, {{"Laps", 5}}), id);
  SqliteStatement st(db_, "SELECT \"Code\", \"Number\", length(\"Comment\") FROM \"Log\" WHERE \"IDX\" = ?1");
  st.BindInt64(1, id);
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Text(0), "SESSION-1");
  EXPECT_EQ(st.Text(1), "12345");
  EXPECT_EQ(st.Int32(2), 200);

  // A one-character column holds a status letter: a longer text keeps its first character whole.
  SqliteTable flags(db_, "Flags");
  flags.Create({{"IDX", SqliteFieldType::AutoInc, 0}, {"Flag", SqliteFieldType::String, 1}});
  struct Case {
    const char* utf8;
    const char* want;
  };
  // The flag symbol lies beyond the BMP and takes two UTF-16 units. Keeping one unit would leave
  // half a pair, so nothing is kept, not even the exclamation mark after it.
  const Case cases[] = {{"Green", "G"}, {"Y", "Y"}, {"", ""}, {"\xF0\x9F\x8F\x81!", ""}};
  for (const Case& c : cases) {
    const int64_t row = flags.Insert({{"Flag", QString::fromUtf8(c.utf8)}});
    SqliteStatement flag(db_, "SELECT \"Flag\" FROM \"Flags\" WHERE \"IDX\" = ?1");
    flag.BindInt64(1, row);
    ASSERT_TRUE(flag.Step());
    EXPECT_EQ(flag.Text(0), QString::fromUtf8(c.want)) << c.utf8;
  }
  // TextLimit is the length at which a text is really cut: 1 for the one-letter column, and 0,
  // meaning no cut, for the wider Number column.
  EXPECT_EQ(flags.TextLimit("Flag"), 1);
  EXPECT_EQ(table_->TextLimit("Number"), 0);
}

TEST_F(SqliteTest, ActiveIndexOrdersAndFilterSelects) {
  // Laps ascending, later time first within a lap (the RRank order); equal keys keep insertion order.
  struct Row {
    const char* number;
    int32_t laps;
    int64_t tod;
  };
  // By RRank, lap 1 gives 4 (60) before 2 (50), and lap 2 gives 3 and 5 (both 300) before 1 (100).
  // By TOD alone the order is 2, 4, 1, 3, 5.
  const Row rows[] = {{"1", 2, 100}, {"2", 1, 50}, {"3", 2, 300}, {"4", 1, 60}, {"5", 2, 300}};
  for (const Row& r : rows) table_->Insert({{"Number", r.number}, {"Laps", r.laps}, {"TOD", r.tod}});

  const auto numbers = [&] {
    QStringList out;
    SqliteStatement st = table_->Select({"Number"});
    while (st.Step()) out << st.Text(0);
    return out.join(',');
  };
  table_->SetActiveIndex("RRank");
  EXPECT_EQ(numbers(), "4,2,3,5,1");
  // The Primary order works although HasIndex denies that index below: it is the row id order and
  // needs no index of its own.
  table_->SetActiveIndex("Primary");
  EXPECT_EQ(numbers(), "1,2,3,4,5");
  table_->SetIndexFields({"TOD"});
  EXPECT_EQ(numbers(), "2,4,1,3,5");
  EXPECT_THROW(table_->SetActiveIndex("NoSuchIndex"), EDatabaseError);

  table_->SetActiveIndex("Number");
  // The question marks take the values in the order given. Cars 1, 3 and 5 have two laps, and of
  // these only 3 and 5 reach 200.
  table_->SetFilter("\"Laps\" = ? AND \"TOD\" >= ?", {int32_t(2), int64_t(200)});
  EXPECT_EQ(numbers(), "3,5");
  EXPECT_EQ(table_->RecordCount(), 2);
  EXPECT_TRUE(table_->HasIndex("RRank"));
  EXPECT_FALSE(table_->HasIndex("Primary"));  // the row id itself
}

TEST_F(SqliteTest, EmptyAndMemoryTables) {
  table_->Insert({{"Number", "1"}});
  table_->Insert({{"Number", "2"}});
  table_->Empty();
  EXPECT_EQ(table_->RecordCount(), 0);
  EXPECT_EQ(table_->Insert({{"Number", "3"}}), 1);  // the counter restarts

  // A table in memory has the same name as the file's table and hides it from unqualified SQL.
  SqliteTable memory(db_, "Log", "temp");
  // Exists looks only in the table's own schema; the Log table of the file does not count for the
  // one in temp.
  EXPECT_FALSE(memory.Exists());
  memory.Create(kFields, kIndexes);
  memory.Insert({{"Number", "9"}});
  memory.Insert({{"Number", "8"}});
  EXPECT_EQ(memory.RecordCount(), 2);
  EXPECT_EQ(table_->RecordCount(), 1);
  // The same SQL that counted the file's table before now finds the two rows in memory.
  EXPECT_EQ(Count(), 2);
  EXPECT_TRUE(memory.HasIndex("Number"));
  // Temporary tables belong to the connection and vanish with it. Both table objects stay usable
  // after the database is opened again, and the row in the file is still there.
  db_.Close();
  db_.Open(Path("test.abs"));
  EXPECT_FALSE(memory.Exists());
  EXPECT_EQ(table_->RecordCount(), 1);
}

TEST_F(SqliteTest, CopyToWritesADatabaseThatOpens) {
  for (int i = 0; i < 100; ++i) table_->Insert({{"Number", QString::number(i)}, {"Laps", i}});
  // A write-ahead log left beside the target by a program that never closed it: SQLite would replay
  // it onto the new copy.
  SqliteDatabase crashed(Path("crashed.abs"));
  // With automatic checkpoints off, the new table stays in the log file. The database must also
  // stay open during the copy below, since closing the last connection normally moves the log into
  // the database and deletes it.
  crashed.Exec("PRAGMA wal_autocheckpoint=0; CREATE TABLE \"Stale\" (x); INSERT INTO \"Stale\" VALUES (1)");
  ASSERT_TRUE(QFile::copy(Path("crashed.abs-wal"), Path("copy.abs-wal")));

  db_.CopyTo(Path("copy.abs"));
  // The copy is built under the .part name, which must be gone once CopyTo returns.
  EXPECT_FALSE(QFile::exists(Path("copy.abs.part")));
  SqliteDatabase copy(Path("copy.abs"), SqliteDatabase::OpenMode::Existing);
  SqliteTable copied(copy, "Log");
  EXPECT_EQ(copied.RecordCount(), 100);
  // This table could come only from the stale log, so its absence shows that the log was not
  // replayed into the copy.
  EXPECT_FALSE(copy.TableExists("Stale"));
  EXPECT_TRUE(copied.HasIndex("RRank"));

  EXPECT_THROW(db_.CopyTo(Path("no/such/folder/copy.abs")), EDatabaseError);
}

TEST_F(SqliteTest, AttachReadsAnotherFile) {
  {
    SqliteDatabase other(Path("other.abs"));
    SqliteTable weather(other, "Weather");
    weather.Create({{"IDX", SqliteFieldType::AutoInc, 0}, {"TrackTemp", SqliteFieldType::Float, 0}});
    weather.Insert({{"TrackTemp", 31.5}});
  }
  // The file was closed at the end of the block above, so the row read here comes from disk. The
  // second argument is the schema name, which SqliteTable takes as its third.
  db_.Attach(Path("other.abs"), "Weather");
  SqliteTable attached(db_, "Weather", "Weather");
  EXPECT_TRUE(attached.Exists());
  EXPECT_EQ(attached.RecordCount(), 1);
  db_.Detach("Weather");
  // The table object outlives the detached file and reports the table as missing instead of
  // raising.
  EXPECT_FALSE(attached.Exists());
}

}  // namespace
