#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/Sqlite.h"

// The keyed writes of a table component keep one statement per row shape: these tests show that a
// kept statement never carries a value, a cut or a connection over into a later write.

namespace {

const std::vector<SqliteFieldDef> kFields = {
    {"IDX", SqliteFieldType::AutoInc, 0},    {"Code", SqliteFieldType::String, 4},
    {"Number", SqliteFieldType::String, 4},  {"Laps", SqliteFieldType::Int32, 0},
    {"Comment", SqliteFieldType::String, 8},
};

class SqliteRowShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_.Open(dir_.filePath("a.abs"));
    table_ = std::make_unique<SqliteTable>(db_, "Log");
    table_->Create(kFields, {{"Primary", {"IDX"}, {}, true}, {"Number", {"Number"}, {}, false}});
  }

  // The rows as "Number:Laps:Comment", in row id order; null shows as "-".
  QStringList Rows(SqliteDatabase& db) {
    QStringList rows;
    SqliteStatement st(db, "SELECT Number, Laps, Comment FROM \"Log\" ORDER BY rowid");
    while (st.Step()) {
      QStringList cells;
      for (int c = 0; c < 3; ++c) cells << (st.IsNull(c) ? QStringLiteral("-") : st.Text(c));
      rows << cells.join(':');
    }
    return rows;
  }

  QTemporaryDir dir_;
  SqliteDatabase db_;
  std::unique_ptr<SqliteTable> table_;
};

TEST_F(SqliteRowShapeTest, RepeatedShapesKeepNoEarlierValue) {
  // Same shape four times: a text longer than its column stays whole, a short one too, a null stays
  // null, non-ASCII text (bound another way) keeps its characters.
  const QString texts[] = {"0123456789", "ab", QString(), QString::fromUtf8("\xC3\xA9t\xC3\xA9")};
  for (int i = 0; i < 4; ++i) table_->Insert({{"Number", QString::number(i)}, {"Laps", i}, {"Comment", texts[i]}});
  EXPECT_EQ(Rows(db_).join('|'), QString::fromUtf8("0:0:0123456789|1:1:ab|2:2:-|3:3:\xC3\xA9t\xC3\xA9"));

  // Keyed writes find the row by a key longer than its column, and an update of the same shape
  // with a null leaves a null, not the text of the update before.
  table_->Post({{"Number", "11111"}}, {{"Comment", "first"}});
  table_->Post({{"Number", "11111"}}, {{"Comment", "second"}});
  EXPECT_FALSE(table_->Locate({{"Number", "1111"}}).has_value()) << "another car";
  const std::optional<int64_t> row = table_->Locate({{"Number", "11111"}});
  ASSERT_TRUE(row.has_value());
  table_->Update(*row, {{"Comment", QString()}});
  EXPECT_EQ(Rows(db_).last(), "11111:-:-");
  EXPECT_EQ(table_->RecordCount(), 5);
  EXPECT_FALSE(table_->Locate({{"Number", "9"}}).has_value());
}

TEST_F(SqliteRowShapeTest, ManyShapesAndAnotherConnectionWriteWhereTheyShould) {
  // More shapes than the component keeps (the column's name in ever other letter case, which SQLite
  // takes for the same column): each still writes its own row.
  for (int i = 0; i < 40; ++i) {
    QString comment = QStringLiteral("comment");
    for (int k = 0; k < 7; ++k)
      if (i & (1 << k)) comment[k] = comment[k].toUpper();
    SqliteRow row{{"Number", QString::number(i)}, {comment, QStringLiteral("c%1").arg(i)}};
    if (i % 2) std::swap(row.front(), row.back());
    table_->Insert(row);
  }
  EXPECT_EQ(table_->RecordCount(), 40);
  SqliteStatement check(db_, "SELECT count(*) FROM \"Log\" WHERE Comment IS 'c' || Number");
  ASSERT_TRUE(check.Step());
  EXPECT_EQ(check.Int64(0), 40);

  // Closed, the component raises rather than using a statement of the closed connection.
  db_.Close();
  EXPECT_THROW(table_->Insert({{"Number", "x"}}), EDatabaseError);
  EXPECT_THROW(table_->Locate({{"Number", "x"}}), EDatabaseError);

  // Opened on another file, the same shapes write to that file only.
  db_.Open(dir_.filePath("b.abs"));
  table_->Create(kFields);
  table_->Insert({{"Number", "0"}, {"Comment", "b"}});
  table_->Post({{"Number", "0"}}, {{"Laps", 9}});
  EXPECT_EQ(Rows(db_).join('|'), "0:9:b");
  SqliteDatabase first(dir_.filePath("a.abs"), SqliteDatabase::OpenMode::ReadOnly);
  SqliteStatement count(first, "SELECT count(*) FROM \"Log\"");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.Int64(0), 40);
}

TEST_F(SqliteRowShapeTest, TableMadeAgainCutsToItsNewColumns) {
  table_->Insert({{"Number", "1"}, {"Comment", "0123456789"}});
  db_.Exec("DROP TABLE \"Log\"");
  std::vector<SqliteFieldDef> narrower = kFields;
  narrower.back().size = 1;  // a one-letter column keeps the first letter only
  table_->Create(narrower);
  table_->Insert({{"Number", "1"}, {"Comment", "0123456789"}});
  EXPECT_EQ(Rows(db_).join('|'), "1:-:0");
}

TEST_F(SqliteRowShapeTest, PackedRowsWriteWhatInsertWrites) {
  // The same values through Insert and as a packed row, one after the other on the same shape: the
  // same rows, a null apart from an empty text, a one-letter column cut without halving a pair.
  db_.Exec("DROP TABLE \"Log\"");
  std::vector<SqliteFieldDef> fields = kFields;
  fields.back().size = 1;
  table_->Create(fields);
  struct Case {
    QString number;
    SqliteValue laps;
    QString comment;
    const char* row;
  };
  const Case cases[] = {
      {"12345", 12, "xyz", "12345:12:x"},
      {"7", SqliteValue(), QString(), "7:-:-"},
      {"", int64_t{5000000000}, "", ":5000000000:"},
      {"8", -3, QString::fromUtf8("\xF0\x9F\x98\x80z"), "8:-3:"},
      {"9", 2.5, QString::fromUtf8("\xC3\xA9t\xC3\xA9"), "9:2.5:\xC3\xA9"},
  };
  const QString columns[] = {"Number", "Laps", "Comment"};
  QStringList expected;
  for (const Case& c : cases) {
    table_->Insert({{"Number", c.number}, {"Laps", c.laps}, {"Comment", c.comment}});
    table_->WriteRow(
        [&c](PackedRowFill& out) {
          out.Add(c.number);
          out.Add(c.laps);
          out.Add(c.comment);
        },
        [&columns](SqliteTable& table, const PackedRow& row) { table.InsertPacked(columns, row); });
    expected << QString::fromUtf8(c.row) << QString::fromUtf8(c.row);
  }
  EXPECT_EQ(Rows(db_), expected);
}

}  // namespace
