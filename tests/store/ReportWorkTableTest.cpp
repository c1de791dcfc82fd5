/*
 * Checks the tables that reports use as scratch space: how a free name is found, how rows are
 * posted, found and removed, and how sorting, filters and queries behave. Each test names a table
 * with SetName, creates it with Define and only then posts rows. The tables live in a shared
 * WorkTableDatabase(), so a name defined by one object is taken for the next.
 */
#include <gtest/gtest.h>

#include "store/ReportWorkTable.h"

namespace {

// The number after a String is its greatest length, to which Post cuts longer texts.
const std::vector<SqliteFieldDef> kFields = {
    {"Car", SqliteFieldType::String, 4},
    {"Driver", SqliteFieldType::String, 8},
    {"Lap", SqliteFieldType::Int32},
    {"ElapsedTime", SqliteFieldType::Float},
};

// A fixed process id makes the generated names predictable; TearDown sets it back to 0.
class ReportWorkTableTest : public ::testing::Test {
 protected:
  void SetUp() override { SetWorkTableProcessId(4242); }
  void TearDown() override { SetWorkTableProcessId(0); }

  // Reads one field of every row as text, in the sort order and under the filter then in force, so
  // numbers are compared as "2" and not 2.
  static QStringList Column(ReportWorkTable& table, const QString& field) {
    QStringList values;
    SqliteStatement st = table.Table().Select({field});
    while (st.Step()) values << st.Text(0);
    return values;
  }
};

TEST_F(ReportWorkTableTest, NamesCarryTheProcessIdAndSearchAFreeSuffix) {
  const QString base = QStringLiteral("TimeCard_") + WorkTableProcessId() + QStringLiteral("_");
  ReportWorkTable first, second, third;
  first.SetName(base + "1", true);
  EXPECT_EQ(first.Name(), "TimeCard_4242_1");
  EXPECT_TRUE(first.Define(kFields));
  second.SetName(base + "2", true);
  // Define has created the first table by now, but this base name is still free and is used
  // unchanged.
  EXPECT_EQ(second.Name(), "TimeCard_4242_2");
  second.Define(kFields);
  // The name is taken: suffixes from _0, built from the base each time (never _1_0_1).
  third.SetName(base + "1", true);
  EXPECT_EQ(third.Name(), "TimeCard_4242_1_0");
  third.Define(kFields);
  ReportWorkTable fourth;
  fourth.SetName(base + "1", true);
  // Both _1 and _1_0 are defined by now, so the search goes on to the next suffix.
  EXPECT_EQ(fourth.Name(), "TimeCard_4242_1_1");
}

TEST_F(ReportWorkTableTest, AllSuffixesTakenOpensTheLastWithItsFields) {
  std::vector<std::unique_ptr<ReportWorkTable>> taken;
  // The plain name and the suffixes _0 to _99 make 101 names, so this loop uses up all of them.
  for (int i = 0; i < 101; ++i) {
    taken.push_back(std::make_unique<ReportWorkTable>());
    taken.back()->SetName(QStringLiteral("Busy"), true);
    taken.back()->Define({{"A", SqliteFieldType::Int32}});
  }
  EXPECT_EQ(taken.back()->Name(), "Busy_99");
  ReportWorkTable last;
  last.SetName(QStringLiteral("Busy"), true);
  EXPECT_EQ(last.Name(), "Busy_99");
  EXPECT_FALSE(last.Define(kFields));  // opened as it is
  // The fields passed to Define had no effect: the table keeps the single column it was created
  // with.
  EXPECT_EQ(last.Table().ColumnNames(), QStringList{"A"});
}

TEST_F(ReportWorkTableTest, PostCutsTextsFindsRowsByKeyAndEmptiesAndDrops) {
  ReportWorkTable table;
  table.SetName(WorkTableProcessId() + "Post");
  table.Define(kFields, {{"ElapsedTime", {"ElapsedTime"}, {}}}, "ElapsedTime");
  // The first list holds the key fields, the second the other values. Both cars share the time
  // 83.5, so only the two keys together tell the rows apart.
  table.Post({{"Car", "12"}, {"ElapsedTime", 83.5}}, {{"Driver", "Alexander Long"}, {"Lap", 1}});
  table.Post({{"Car", "7"}, {"ElapsedTime", 83.5}}, {{"Driver", "Bo"}, {"Lap", 1}});
  // Same keys: the row is updated, not doubled.
  table.Post({{"Car", "12"}, {"ElapsedTime", 83.5}}, {{"Lap", 2}});
  EXPECT_EQ(table.RecordCount(), 2);
  ASSERT_TRUE(table.Locate({{"Car", "12"}, {"ElapsedTime", 83.5}}).has_value());
  EXPECT_FALSE(table.Locate({{"Car", "12"}, {"ElapsedTime", 90.0}}).has_value());
  // "Alexander Long" is cut to eight characters, and the later post, which gave only Lap, left the
  // driver as it was.
  EXPECT_EQ(Column(table, "Driver"), (QStringList{"Alexande", "Bo"}));
  EXPECT_EQ(Column(table, "Lap"), (QStringList{"2", "1"}));

  table.Empty();
  EXPECT_TRUE(table.Exists());
  EXPECT_EQ(table.RecordCount(), 0);
  // Kept before the drop, after which the object has no name to ask for.
  const QString name = table.Name();
  table.Drop();
  EXPECT_FALSE(WorkTableDatabase().TableExists(name));
  EXPECT_FALSE(table.HasName());
}

TEST_F(ReportWorkTableTest, SortsAscendingDescendingIgnoringCaseWithTiesInWrittenOrder) {
  ReportWorkTable table;
  table.SetName(WorkTableProcessId() + "Sort");
  table.Define(kFields);
  // Written order: b(1), A(2), a(3), C(4); Lap keeps b/a apart as second key.
  const struct {
    const char* car;
    const char* driver;
    int lap;
  } rows[] = {{"1", "b", 5}, {"2", "A", 9}, {"3", "a", 9}, {"4", "C", 1}};
  for (const auto& r : rows) table.Post({{"Car", r.car}}, {{"Driver", r.driver}, {"Lap", r.lap}});

  table.SortBy("Driver");
  // With case counted, C would come before a and the order would be 2, 4, 3, 1.
  EXPECT_EQ(Column(table, "Car"), (QStringList{"2", "3", "1", "4"}));  // A and a tie: written order
  table.SortBy("Driver DESC", "Car DESC");
  // A and a still tie when descending, so the second key decides and car 3 comes before car 2.
  EXPECT_EQ(Column(table, "Car"), (QStringList{"4", "1", "3", "2"}));
  table.SortBy("Lap DESC", "Driver");
  // Cars 2 and 3 tie on lap 9 and, with case ignored, on the driver too, so written order decides
  // again.
  EXPECT_EQ(Column(table, "Car"), (QStringList{"2", "3", "1", "4"}));
  EXPECT_EQ(table.SortKeys(), "Lap DESC;Driver");
  EXPECT_ANY_THROW(table.SortBy("NoSuchField"));
}

TEST_F(ReportWorkTableTest, FiltersAndQueriesBindTheirValues) {
  ReportWorkTable table;
  table.SetName(WorkTableProcessId() + "Filter");
  table.Define(kFields);
  table.Post({{"Car", "12"}}, {{"Driver", "O'Neil"}, {"Lap", 3}});
  table.Post({{"Car", "7"}}, {{"Driver", "Smith"}, {"Lap", 4}});
  // The quote in the name needs no escaping, since the values are bound to the question marks in
  // order.
  table.SetFilter(QStringLiteral("Driver = ? AND Lap >= ?"), {QStringLiteral("O'Neil"), 3});
  EXPECT_EQ(table.RecordCount(), 1);
  EXPECT_EQ(Column(table, "Car"), QStringList{"12"});
  table.ClearFilter();
  EXPECT_EQ(table.RecordCount(), 2);

  // The text goes on from the table's alias T1, and column 0 of the result is Car, the first field
  // defined.
  SqliteStatement st = table.Query(QStringLiteral("T1 WHERE T1.Car IN (?, ?) ORDER BY Lap DESC"),
                                   {QStringLiteral("7"), QStringLiteral("1' OR '1'='1")});
  QStringList cars;
  while (st.Step()) cars << st.Text(0);
  // The second value is compared as one whole text, quotes included, and equals no car number.
  EXPECT_EQ(cars, QStringList{"7"});
}

}  // namespace
