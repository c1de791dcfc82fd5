#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <set>
#include <thread>

#include "common/TestSupport.h"
#include "platform/RawLogClaim.h"
#include "platform/Sqlite.h"
#include "platform/SqliteWriter.h"
#include "platform/WriteProblems.h"

namespace {

const std::vector<SqliteFieldDef> kFields = {
    {"IDX", SqliteFieldType::AutoInc, 0},
    {"Number", SqliteFieldType::String, 8},
    {"Laps", SqliteFieldType::Int32, 0},
    {"Status", SqliteFieldType::String, 1},
};
const std::vector<SqliteIndexDef> kIndexes = {{"Primary", {"IDX"}, {}, true}, {"Car", {"Number"}, {}, true}};

void CreateLog(const QString& file) {
  SqliteDatabase db(file);
  SqliteTable(db, "Log").Create(kFields, kIndexes);
}

// "number:laps" of every row, in row id order, read through a connection of its own.
QString RowsOf(const QString& file) {
  SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
  SqliteStatement st(db, "SELECT Number, Laps FROM \"Log\" ORDER BY IDX");
  QStringList rows;
  while (st.Step()) rows << st.Text(0) + u':' + st.Text(1);
  return rows.join(u' ');
}

SqliteRow Car(const QString& number) { return {{"Number", number}}; }

class SqliteWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    file_ = dir_.filePath("writer.abs");
    CreateLog(file_);
    db_.Open(file_);
    table_ = std::make_unique<SqliteTable>(db_, "Log");
    writer_ = std::make_unique<SqliteWriter>(file_);
    db_.SetWriter(writer_.get());
  }
  void TearDown() override {
    writer_->Stop();
    db_.SetWriter(nullptr);
  }

  QTemporaryDir dir_;
  QString file_;
  SqliteDatabase db_;
  std::unique_ptr<SqliteTable> table_;
  std::unique_ptr<SqliteWriter> writer_;
};

TEST_F(SqliteWriterTest, WritesKeepTheirOrderAcrossBatches) {
  // Each batch builds on the one before: an insert, its update, a delete and a new row of the same
  // car, some inside a batch and some outside any.
  {
    SqliteWriteBatch batch(db_);
    table_->Post(Car("7"), {{"Laps", 1}});
    table_->Post(Car("12"), {{"Laps", 1}});
  }
  table_->Post(Car("7"), {{"Laps", 2}});
  {
    SqliteWriteBatch batch(db_);
    table_->DeleteMatching(Car("12"));
    table_->Post(Car("12"), {{"Laps", 5}});
    table_->Post(Car("7"), {{"Laps", 3}});
  }
  {
    SqliteWriteBatch batch(db_);
    table_->Write([](SqliteTable& t) {
      // A read-then-write sees the writes queued before it.
      const auto row = t.Locate(Car("12"));
      t.Update(row.value_or(-1), {{"Laps", 6}});
    });
  }
  EXPECT_TRUE(writer_->Pending() || RowsOf(file_) == "7:3 12:6");
  writer_->Flush();
  EXPECT_FALSE(writer_->Pending());
  EXPECT_EQ(RowsOf(file_), "7:3 12:6");
  EXPECT_TRUE(writer_->TakeFailures().empty());
}

// Batches ended within the commit period wait for one commit, which a flush or the stop makes at
// once; the first end after a quiet period commits at once.
TEST_F(SqliteWriterTest, EndedBatchesWaitForTheirCommitUntilAFlushOrTheStop) {
  writer_->Stop();
  db_.SetWriter(nullptr);
  writer_ = std::make_unique<SqliteWriter>(file_);
  writer_->SetCommitEvery(std::chrono::minutes(1));
  db_.SetWriter(writer_.get());
  {
    SqliteWriteBatch batch(db_);
    table_->Insert({{"Number", "7"}, {"Laps", 1}});
  }
  while (writer_->Commits() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int lap = 2; lap <= 4; ++lap) {
    SqliteWriteBatch batch(db_);
    table_->Insert({{"Number", QString::number(10 + lap)}, {"Laps", lap}});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(writer_->Pending());
  EXPECT_EQ(RowsOf(file_), "7:1");
  writer_->Flush();
  EXPECT_FALSE(writer_->Pending());
  EXPECT_EQ(writer_->Commits(), 2u);
  EXPECT_EQ(RowsOf(file_), "7:1 12:2 13:3 14:4");
  {
    SqliteWriteBatch batch(db_);
    table_->Insert({{"Number", "15"}, {"Laps", 5}});
  }
  writer_->Stop();
  EXPECT_EQ(RowsOf(file_), "7:1 12:2 13:3 14:4 15:5");
}

TEST_F(SqliteWriterTest, ReadersOfTheConnectionSeeAnOpenBatch) {
  SqliteWriteBatch batch(db_);
  for (int i = 1; i <= 30; ++i) table_->Insert({{"Number", QString::number(i)}, {"Laps", i}});
  // The batch is still open: the read on the owner's connection commits what was queued first.
  EXPECT_EQ(table_->RecordCount(), 30);
  EXPECT_EQ(table_->Locate(Car("17")), 17);
  table_->Post(Car("17"), {{"Laps", 99}});
  SqliteStatement st(db_, "SELECT Laps FROM \"Log\" WHERE Number = '17'");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Int32(0), 99);
}

TEST_F(SqliteWriterTest, AFailedWriteIsReportedAndTheBatchGoesOn) {
  {
    SqliteWriteBatch batch(db_);
    table_->Insert({{"Number", "3"}, {"Laps", 1}});
    table_->Insert({{"Number", "3"}, {"Laps", 2}});  // the car's index is unique
    table_->Insert({{"Number", "4"}, {"Laps", 1}});
  }
  writer_->Flush();
  EXPECT_EQ(RowsOf(file_), "3:1 4:1");
  const std::vector<SqliteWriter::Failure> failures = writer_->TakeFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].message.contains("UNIQUE", Qt::CaseInsensitive)) << failures[0].message.toStdString();
  EXPECT_FALSE(failures[0].report);
  EXPECT_TRUE(writer_->TakeFailures().empty());
}

TEST_F(SqliteWriterTest, AFailedWriteCarriesItsOwnReportOnce) {
  QStringList told;
  auto report = [&told](const QString& car) {
    return [&told, car](const QString& message) { told << car + u' ' + message.left(6); };
  };
  table_->Insert({{"Number", "3"}, {"Laps", 1}});
  table_->Write([](SqliteTable& t) { t.Insert({{"Number", "3"}, {"Laps", 2}}); }, report("3"));
  table_->Write([](SqliteTable& t) { t.Insert({{"Number", "5"}, {"Laps", 1}}); }, report("5"));
  // Nothing is told on the writer's thread: the owner runs the reports it takes.
  writer_->Flush();
  EXPECT_TRUE(told.isEmpty());
  std::vector<SqliteWriter::Failure> failures = writer_->TakeFailures();
  ASSERT_EQ(failures.size(), 1u);
  ASSERT_TRUE(failures[0].report);
  failures[0].report(failures[0].message);
  EXPECT_EQ(told, QStringList{"3 UNIQUE"});
  EXPECT_TRUE(writer_->TakeFailures().empty());
  EXPECT_EQ(RowsOf(file_), "3:1 5:1");
}

// Another program holds the file's lock longer than the engine waits for it: the rows wait and
// are written once it lets go, none is dropped, and the user hears of the wait and of its end.
TEST_F(SqliteWriterTest, RowsWaitWhileAnotherProgramHoldsTheLock) {
  ResetWriteReports();
  table_->Post(Car("1"), {{"Laps", 1}});
  // The engine's own wait made short, so the lock outlasts it at once.
  table_->Write([](SqliteTable& t) { t.Database().SetBusyTimeout(50); });
  writer_->Flush();
  SqliteDatabase other(file_);
  other.Exec("BEGIN EXCLUSIVE");
  {
    SqliteWriteBatch batch(db_);
    table_->Post(Car("2"), {{"Laps", 1}});
    table_->Post(Car("1"), {{"Laps", 2}});
  }
  table_->Post(Car("3"), {{"Laps", 1}});
  std::thread holder([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    other.Exec("COMMIT");
  });
  writer_->Flush();
  holder.join();
  EXPECT_TRUE(writer_->TakeFailures().empty());
  EXPECT_EQ(RowsOf(file_), "1:2 2:1 3:1");
  QStringList texts;
  for (const WriteReport& report : TakeWriteReports()) {
    EXPECT_FALSE(report.Failure) << report.Text.toStdString();
    texts << report.Text;
  }
  ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
  EXPECT_TRUE(texts[0].contains(QStringLiteral("is locked by another program"))) << texts[0].toStdString();
  EXPECT_TRUE(texts[1].contains(QStringLiteral("is free again"))) << texts[1].toStdString();
  EXPECT_EQ(WriteFailureCount(), 0);
}

TEST_F(SqliteWriterTest, ATransactionOfTheOwnerWritesItselfAfterTheQueue) {
  table_->Post(Car("1"), {{"Laps", 1}});
  {
    SqliteTransaction transaction(db_);
    EXPECT_FALSE(table_->WritesQueued());
    EXPECT_GT(table_->Post(Car("1"), {{"Laps", 2}}), 0);  // a row id: written here
    transaction.Commit();
  }
  table_->Post(Car("1"), {{"Laps", 3}});
  writer_->Flush();
  EXPECT_EQ(RowsOf(file_), "1:3");
}

TEST_F(SqliteWriterTest, AfterStopWritesRunOnTheCallersThread) {
  table_->Post(Car("1"), {{"Laps", 1}});
  writer_->Stop();
  EXPECT_EQ(RowsOf(file_), "1:1");
  db_.SetWriter(nullptr);
  table_->Post(Car("1"), {{"Laps", 2}});
  EXPECT_EQ(RowsOf(file_), "1:2");
}

TEST_F(SqliteWriterTest, ABatchOutlivingItsWriterEndsQuietly) {
  // A new session reopens the file inside a drain: the old writer commits and goes, the drain's
  // batch ends later and must not touch the next writer's batches.
  auto batch = std::make_unique<SqliteWriteBatch>(db_);
  table_->Post(Car("1"), {{"Laps", 1}});
  writer_->Stop();
  db_.SetWriter(nullptr);
  db_.Open(file_);
  writer_ = std::make_unique<SqliteWriter>(file_);
  db_.SetWriter(writer_.get());
  batch.reset();
  table_->Post(Car("2"), {{"Laps", 1}});
  writer_->Flush();
  EXPECT_EQ(RowsOf(file_), "1:1 2:1");
}

TEST_F(SqliteWriterTest, ManyBatchesOfLargeWritesKeepTheirOrder) {
  // Writes of every size: small ones, ones that fill the writer's blocks fast, and ones too large
  // for a block; 120 batches of 25, each car's laps rising, then a last write outside any batch.
  std::array<char, 3000> middle{};
  std::array<char, 10000> large{};
  int32_t laps[4] = {0, 0, 0, 0};
  QStringList expected;
  for (int car = 0; car < 4; ++car) table_->Insert({{"Number", QString::number(car + 1)}, {"Laps", 0}});
  for (int b = 0; b < 120; ++b) {
    SqliteWriteBatch batch(db_);
    for (int i = 0; i < 25; ++i) {
      const int car = (b * 25 + i) % 4;
      const int32_t lap = ++laps[car];
      const QString number = QString::number(car + 1);
      const auto post = [number, lap](SqliteTable& t) { t.Post(Car(number), {{"Laps", lap}}); };
      if (i % 3 == 0)
        table_->Write([post, middle](SqliteTable& t) { post(t); });
      else if (i % 7 == 0)
        table_->Write([post, large](SqliteTable& t) { post(t); });
      else
        table_->Write(post);
    }
  }
  table_->Post(Car("2"), {{"Laps", 1000}});
  writer_->Flush();
  EXPECT_EQ(RowsOf(file_), QStringLiteral("1:%1 2:1000 3:%2 4:%3").arg(laps[0]).arg(laps[2]).arg(laps[3]));
  EXPECT_EQ(laps[0], 750);
  EXPECT_TRUE(writer_->TakeFailures().empty());
}

TEST_F(SqliteWriterTest, QueuedWritesAreDestroyedOnTheThreadThatQueuedThem) {
  // A write freed on the writer's thread would contend with the drain for the allocator.
  struct Witness {
    std::shared_ptr<std::vector<std::thread::id>> ends;
    Witness(std::shared_ptr<std::vector<std::thread::id>> e) : ends(std::move(e)) {}
    Witness(const Witness&) = default;
    Witness(Witness&& other) noexcept : ends(std::move(other.ends)) {}
    ~Witness() {
      if (ends) ends->push_back(std::this_thread::get_id());
    }
  };
  auto ends = std::make_shared<std::vector<std::thread::id>>();
  std::atomic<int> ran{0};
  for (int i = 0; i < 3000; ++i) {
    SqliteWriteBatch batch(db_);
    table_->Write([witness = Witness(ends), &ran, pad = std::array<char, 200>{}](SqliteTable&) { ++ran; });
  }
  writer_->Flush();
  writer_.reset();  // the rest go with the writer
  db_.SetWriter(nullptr);
  writer_ = std::make_unique<SqliteWriter>(file_);
  EXPECT_EQ(ran, 3000);
  ASSERT_EQ(ends->size(), 3000u);
  for (const std::thread::id id : *ends) ASSERT_EQ(id, std::this_thread::get_id());
}

TEST_F(SqliteWriterTest, AnIdleWriterSleepsUntilABatchEnds) {
  // Nothing queued: the writer's thread does not wake to look.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(writer_->WakeUps(), 1u);
  // The writes of an open batch wait for its end (or for the queue to grow long); its end wakes
  // the writer once, not once per write.
  const uint64_t before = writer_->WakeUps();
  {
    SqliteWriteBatch batch(db_);
    for (int i = 1; i <= 200; ++i) table_->Insert({{"Number", QString::number(i)}, {"Laps", i}});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(writer_->WakeUps(), before);
  }
  writer_->Flush();
  EXPECT_LE(writer_->WakeUps(), before + 2);
  EXPECT_EQ(RowsOf(file_).count(u' '), 199);
}

// Batches that come fast share ever fewer commits, the gap growing to its bound; when they come
// slowly again it goes back to the one set. Every row is written either way.
TEST_F(SqliteWriterTest, TheCommitGapGrowsWhileWritesComeFastAndShrinksWhenTheyComeSlowly) {
  writer_->Stop();
  db_.SetWriter(nullptr);
  writer_ = std::make_unique<SqliteWriter>(file_);
  const std::chrono::milliseconds every(20);
  const std::chrono::milliseconds widest = every * SqliteWriter::kMaxCommitGapFactor;
  writer_->SetCommitEvery(every);
  db_.SetWriter(writer_.get());
  EXPECT_EQ(writer_->CommitGap(), every);

  // Batches of 500 rows every few milliseconds: the writer keeps up, and commits by its gap.
  int rows = 0;
  for (int i = 0; i < 400 && writer_->CommitGap() < widest; ++i) {
    {
      SqliteWriteBatch batch(db_);
      for (int k = 0; k < 500; ++k, ++rows) table_->Insert({{"Number", QString::number(rows + 1)}, {"Laps", rows}});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(writer_->CommitGap(), widest);

  // One batch each time the gap has passed: a commit of one row per gap, and the gap halves.
  for (int i = 0; i < 12 && writer_->CommitGap() > every; ++i) {
    ++rows;
    table_->Insert({{"Number", QString::number(rows)}, {"Laps", rows}});
    std::this_thread::sleep_for(widest + std::chrono::milliseconds(40));
  }
  EXPECT_EQ(writer_->CommitGap(), every);
  writer_->Flush();
  EXPECT_EQ(RowsOf(file_).count(u' '), rows - 1);
  EXPECT_TRUE(writer_->TakeFailures().empty());
}

// An owner that stays ahead of the writer (a replay) keeps it behind for the whole run: the batches
// it catches up on still commit at the commit's rows, so the blocks kept uncommitted for a run again
// stay few instead of filling up to their bound.
TEST_F(SqliteWriterTest, AWriterKeptBehindCommitsAtItsRowsAndHoldsFewBlocks) {
  const int batches = 3000;
  for (int i = 0; i < batches; ++i) {
    SqliteWriteBatch batch(db_);
    for (int k = 0; k < 100; ++k) table_->Insert({{"Number", QString::number(i * 100 + k + 1)}, {"Laps", k}});
  }

  writer_->Flush();
  EXPECT_EQ(RowsOf(file_).count(u' '), batches * 100 - 1);
  EXPECT_GE(writer_->Commits(),
            uint64_t(batches * 100) / (SqliteWriter::kCommitRows * SqliteWriter::kMaxCommitGapFactor));
  // Uncommitted until the flush, the 300,000 rows took over 500 blocks of memory.
  EXPECT_LT(writer_->BlocksMade(), 200u);
  EXPECT_TRUE(writer_->TakeFailures().empty());
}

TEST_F(SqliteWriterTest, PackedRowsKeepEveryValueAsGiven) {
  // Each row is written through the queue and read back as stored: null and empty texts stay
  // apart, numbers keep their type, a text is cut to the width given without splitting a pair, and
  // a row too large for the queue's blocks takes the same way.
  SqliteDatabase& db = db_;
  db.Exec("CREATE TABLE Packed (A, B, C, D, E, F, G)");
  const QString big(20000, u'x');
  const QString pair = QStringLiteral("ab") + QChar(0xD83C) + QChar(0xDFC1);  // "ab" and a flag
  struct Case {
    std::vector<SqliteValue> values;
    int width;
    QString stored;
  };
  const std::vector<Case> cases = {
      {{SqliteValue(), QString(), QStringLiteral(""), int32_t(-7), int64_t(1) << 40, 2.5, QByteArray("\0z", 2)},
       0,
       "null|null|text:|integer:-7|integer:1099511627776|real:2.5|blob:2"},
      {{pair, pair, QStringLiteral("abcdef"), int32_t(0), int64_t(0), 0.0, QByteArray()},
       3,
       "text:ab|text:ab|text:abc|integer:0|integer:0|real:0.0|blob:0"},
      {{big, QStringLiteral("\u00e9t\u00e9"), SqliteValue(), SqliteValue(), SqliteValue(), SqliteValue(),
        SqliteValue()},
       0,
       "text:20000|text:\u00e9t\u00e9|null|null|null|null|null"},
      // Larger than a row written in one pass, smaller than the largest held in a block.
      {{QString(1500, u'y'), QByteArray(700, 'q'), SqliteValue(), int32_t(5), SqliteValue(), SqliteValue(), pair},
       0,
       "text:1500|blob:700|null|integer:5|null|null|text:ab\U0001F3C1"},
  };
  for (const Case& c : cases) {
    SqliteTable table(db, "Packed");
    table.WriteRow(
        [&c](PackedRowFill& out) {
          for (const SqliteValue& v : c.values) out.Add(v);
        },
        [width = c.width](SqliteTable& t, const PackedRow& row) {
          SqliteStatement& st = t.Database().Cached("INSERT INTO Packed VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
          for (uint32_t i = 0; i < row.Size(); ++i) st.Bind(int(i) + 1, row.Value(i));
          if (width > 0)
            for (uint32_t i = 0; i < 3; ++i) row.Bind(st, int(i) + 1, i, width);
          st.Execute();
        });
  }
  writer_->Flush();
  EXPECT_TRUE(writer_->TakeFailures().empty());
  SqliteDatabase reader(file_, SqliteDatabase::OpenMode::ReadOnly);
  SqliteStatement st(reader, "SELECT * FROM Packed ORDER BY rowid");
  for (const Case& c : cases) {
    ASSERT_TRUE(st.Step());
    QStringList cells;
    for (int i = 0; i < 7; ++i) {
      switch (st.ColumnType(i)) {
        case SQLITE_NULL: cells << "null"; break;
        case SQLITE_INTEGER: cells << "integer:" + QString::number(st.Int64(i)); break;
        case SQLITE_FLOAT: cells << "real:" + QString::number(st.Double(i), 'f', 1); break;
        case SQLITE_BLOB: cells << "blob:" + QString::number(st.Blob(i).size()); break;
        default: {
          const QString text = st.Text(i);
          cells << "text:" + (text.size() > 100 ? QString::number(text.size()) : text);
        }
      }
    }
    EXPECT_EQ(cells.join(u'|'), c.stored);
  }
  EXPECT_FALSE(st.Step());
}

TEST_F(SqliteWriterTest, PackedRowsOfEverySizeKeepTheirOrderOverManyBlocks) {
  // Rows from empty to larger than a one-pass row, queued in batches over many blocks: each row is
  // stored whole and in order, its length and last letter as written.
  db_.Exec("CREATE TABLE Sized (N, T, B)");
  SqliteTable table(db_, "Sized");
  constexpr int kRows = 3000;
  const auto textOf = [](int n) { return QString((n * 37) % 1700, QChar(u'a' + n % 26)); };
  for (int batch = 0; batch < kRows / 100; ++batch) {
    SqliteWriteBatch open(db_);
    for (int n = batch * 100; n < (batch + 1) * 100; ++n) {
      const QString text = textOf(n);
      table.WriteRow(
          [&](PackedRowFill& out) {
            out.Add(int32_t(n));
            out.Add(text);
            out.Add(SqliteValue(QByteArray(n % 5, 'b')));
          },
          [](SqliteTable& t, const PackedRow& row) {
            SqliteStatement& st = t.Database().Cached("INSERT INTO Sized VALUES (?1, ?2, ?3)");
            for (uint32_t i = 0; i < row.Size(); ++i) row.Bind(st, int(i) + 1, i);
            st.Execute();
          });
    }
  }
  writer_->Flush();
  EXPECT_TRUE(writer_->TakeFailures().empty());
  SqliteDatabase reader(file_, SqliteDatabase::OpenMode::ReadOnly);
  SqliteStatement st(reader, "SELECT N, T, length(B) FROM Sized ORDER BY rowid");
  int n = 0;
  for (; st.Step(); ++n) {
    ASSERT_EQ(st.Int32(0), n);
    ASSERT_EQ(st.Text(1), textOf(n)) << n;
    ASSERT_EQ(st.Int32(2), n % 5) << n;
  }
  EXPECT_EQ(n, kRows);
}

// The child half of the kill test: commits one batch, runs the writes of a second one without its
// end, and is killed. It runs in a copy of this program, not as a test.
int WriteBatchesAndDie() {
  const QString file = qEnvironmentVariable("TESKARO_WRITER_KILL_FILE");
  if (file.isEmpty()) return 2;
  SqliteDatabase db(file);
  SqliteTable table(db, "Log");
  SqliteWriter writer(file);
  db.SetWriter(&writer);
  {
    SqliteWriteBatch batch(db);
    table.Insert({{"Number", "1"}, {"Laps", 1}});
    table.Insert({{"Number", "2"}, {"Laps", 1}});
  }
  writer.Flush();
  std::atomic<bool> ran{false};
  SqliteWriteBatch open(db);
  table.Insert({{"Number", "3"}, {"Laps", 1}});
  table.Post(Car("1"), {{"Laps", 2}});
  // The writer takes up a batch held open once it is far enough behind.
  while (!ran) table.Write([&ran](SqliteTable&) { ran = true; });
  ::raise(SIGKILL);  // killed outright, the batch run but not committed
  return 4;
}
const bool kChildRegistered = testsupport::RegisterChildRoutine("WriteBatchesAndDie", &WriteBatchesAndDie);

TEST(SqliteWriterKillTest, AKillLosesTheOpenBatchWholeAndKeepsTheCommittedOnes) {
  ASSERT_TRUE(kChildRegistered);
  QTemporaryDir dir;
  const QString file = dir.filePath("killed.abs");
  CreateLog(file);
  QProcess child;
  testsupport::StartChildRoutine(child, "WriteBatchesAndDie", {{"TESKARO_WRITER_KILL_FILE", file}});
  ASSERT_TRUE(child.waitForFinished(60000));
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child was not killed; it ended with " << child.exitCode();
  EXPECT_EQ(RowsOf(file), "1:1 2:1");
}

// Notes a raw log waiting for the disk for the scope.
struct RawLogWaitingScope {
  RawLogWaitingScope() { NoteRawLogWaiting(true); }
  ~RawLogWaitingScope() { NoteRawLogWaiting(false); }
  RawLogWaitingScope(const RawLogWaitingScope&) = delete;
  RawLogWaitingScope& operator=(const RawLogWaitingScope&) = delete;
};

// Waits (up to 10 s) for the rows the writer follows the raw log with.
QString RowsOnceWritten(const QString& file, const QString& expected) {
  QElapsedTimer waited;
  waited.start();
  QString rows = RowsOf(file);
  while (rows != expected && !waited.hasExpired(10000)) {
    QThread::msleep(20);
    rows = RowsOf(file);
  }
  return rows;
}

// A raw log waiting for the disk has the first claim on the space that frees: the writer holds its
// rows in memory, commits nothing and gives the write-ahead log's space back, for as long as the log
// waits (a disk that stays full holds them that long), then writes them once it took its bytes.
TEST_F(SqliteWriterTest, RowsWaitInMemoryWhileARawLogWaitsForTheDisk) {
  ResetWriteReports();
  table_->Post(Car("3"), {{"Laps", 4}});
  writer_->Flush();
  ASSERT_GT(QFileInfo(file_ + "-wal").size(), 0);
  {
    RawLogWaitingScope waiting;
    table_->Post(Car("7"), {{"Laps", 1}});
    {
      SqliteWriteBatch batch(db_);
      for (int laps = 1; laps <= 5; ++laps) table_->Post(Car("12"), {{"Laps", laps}});
    }
    writer_->Flush();
    EXPECT_EQ(RowsOf(file_), QStringLiteral("3:4"));
    // Past the writer's retry of rows held for a disk.
    QThread::msleep(SqliteWriter::kDiskRetryMs + 300);
    table_->Post(Car("7"), {{"Laps", 2}});
    writer_->Flush();
    EXPECT_EQ(RowsOf(file_), QStringLiteral("3:4"));
    EXPECT_EQ(QFileInfo(file_ + "-wal").size(), 0);
  }
  EXPECT_EQ(RowsOnceWritten(file_, QStringLiteral("3:4 7:2 12:5")), QStringLiteral("3:4 7:2 12:5"));
  writer_->Stop();
  QStringList told;
  for (const WriteReport& report : TakeWriteReports())
    if (!report.Failure) told << report.Text;
  EXPECT_EQ(told.filter("wait in memory while the disk is short of space").size(), 1) << told.join('\n').toStdString();
  EXPECT_EQ(told.filter("the 7 rows that waited are written").size(), 1) << told.join('\n').toStdString();
  EXPECT_TRUE(writer_->TakeFailures().empty());
}

// Rows held for a raw log past the writer's bound are given up, every one of them counted; those
// after them wait again, and the rest reach the file once the log took its bytes.
TEST_F(SqliteWriterTest, RowsHeldForARawLogPastTheBoundAreCountedLost) {
  writer_->SetMostHeldBlocks(2);
  constexpr int kRows = 3000;
  {
    RawLogWaitingScope waiting;
    for (int car = 1; car <= kRows; ++car) table_->Insert({{"Number", QString::number(car)}, {"Laps", car % 7}});
    writer_->Flush();
  }
  uint64_t lost = 0;
  for (const SqliteWriter::Failure& failure : writer_->TakeFailures()) {
    EXPECT_EQ(failure.message,
              QStringLiteral("more rows waited for the raw log to take the disk's space than the writer keeps"));
    lost += failure.writes;
  }
  EXPECT_GT(lost, 0u);
  EXPECT_LT(lost, uint64_t(kRows));
  QElapsedTimer waited;
  waited.start();
  auto written = [this] {
    SqliteDatabase db(file_, SqliteDatabase::OpenMode::ReadOnly);
    SqliteStatement st(db, "SELECT count(*), min(CAST(Number AS INTEGER)) FROM \"Log\"");
    return st.Step() ? std::pair(st.Int64(0), st.Int64(1)) : std::pair<int64_t, int64_t>(0, 0);
  };
  while (written().first + int64_t(lost) != kRows && !waited.hasExpired(10000)) QThread::msleep(20);
  // The rows given up are the first ones, in order.
  EXPECT_EQ(written(), std::pair(int64_t(kRows) - int64_t(lost), int64_t(lost) + 1));
}

}  // namespace

namespace {

// A fast feed's commits, megabytes of them: the write-ahead log beside the database stays within a
// few megabytes (a checkpoint cuts it back), and every row is in the file.
TEST_F(SqliteWriterTest, TheWriteAheadLogStaysWithinAFewMegabytes) {
  db_.Exec("CREATE TABLE Big (Bytes BLOB)");
  qint64 largestLog = 0;
  for (int commit = 0; commit < 40; ++commit) {
    writer_->Queue([](SqliteWriter& w) { w.Connection().Exec("INSERT INTO Big VALUES (randomblob(600000))"); });
    writer_->Flush();
    largestLog = std::max(largestLog, QFileInfo(file_ + "-wal").size());
  }
  EXPECT_LT(largestLog, qint64(6) << 20);
  SqliteStatement st(db_, "SELECT count(*) FROM Big");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Int64(0), 40);
  EXPECT_TRUE(writer_->TakeFailures().empty());
}

// Writes that land all over a large index (a key of random bytes) change a page each: commits of
// thousands of them, as a fast replay makes, would each leave megabytes in the write-ahead log.
// The writer keeps its commits to what the log may take, and the log within a few megabytes.
TEST_F(SqliteWriterTest, CommitsOfScatteredRowsKeepTheWriteAheadLogWithinAFewMegabytes) {
  constexpr int kRows = 60000;
  db_.Exec(QStringLiteral("CREATE TABLE Scattered (Key BLOB, Lap INTEGER); "
                          "WITH n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO Scattered SELECT randomblob(120), 0 FROM n; "
                          "CREATE INDEX Scattered_Key ON Scattered (Key); PRAGMA wal_checkpoint(TRUNCATE)")
               .arg(kRows));
  // Commits come by their rows alone.
  writer_->SetCommitEvery(std::chrono::milliseconds(600000));
  std::atomic<bool> done{false};
  qint64 largestLog = 0;
  std::thread sampler([&] {
    while (!done) {
      largestLog = std::max(largestLog, QFileInfo(file_ + "-wal").size());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  constexpr int kBatches = 300;
  constexpr int kRowsEach = 100;
  std::set<int> changed;
  for (int batch = 0; batch < kBatches; ++batch) {
    SqliteWriteBatch rows(db_);
    for (int row = 0; row < kRowsEach; ++row) {
      const int id = int((int64_t(batch) * kRowsEach + row) * 7919 % kRows) + 1;
      changed.insert(id);
      writer_->Queue([id](SqliteWriter& w) {
        SqliteStatement& update =
            w.Connection().Cached("UPDATE Scattered SET Key = randomblob(120), Lap = 1 WHERE rowid = ?1");
        update.BindInt32(1, id);
        update.Execute();
      });
    }
  }
  writer_->Flush();
  done = true;
  sampler.join();
  largestLog = std::max(largestLog, QFileInfo(file_ + "-wal").size());
  EXPECT_LT(largestLog, qint64(8) << 20);
  SqliteStatement st(db_, "SELECT count(*), sum(Lap) FROM Scattered");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Int64(0), kRows);
  EXPECT_EQ(st.Int64(1), int64_t(changed.size()));
  EXPECT_TRUE(writer_->TakeFailures().empty());
}

}  // namespace

namespace {

// The child half of the full-disk test: a batch of 30 rows whose commit the disk refuses, then 5
// rows of their own while it still does. With TESKARO_WRITER_DISK_FREES=1 the disk takes files
// again before the stop (after TESKARO_WRITER_FULL_MS more, if given), and the rows must reach the
// file before it (the writer tries them again by itself) and be told written. Ends with the number
// of writes its failures say were lost.
int CommitOnAFullDisk() {
  const QString file = qEnvironmentVariable("TESKARO_WRITER_FULL_FILE");
  if (file.isEmpty()) return 200;
  const bool frees = qEnvironmentVariable("TESKARO_WRITER_DISK_FREES") == QStringLiteral("1");
  ResetWriteReports();
  SqliteDatabase db(file);
  SqliteTable table(db, "Log");
  SqliteWriter writer(file);
  db.SetWriter(&writer);
  if (!testsupport::SetDiskFull(true)) return 201;
  {
    SqliteWriteBatch batch(db);
    for (int car = 1; car <= 30; ++car) table.Insert({{"Number", QString::number(car)}, {"Laps", 1}});
  }
  writer.Flush();
  for (int car = 31; car <= 35; ++car) table.Insert({{"Number", QString::number(car)}, {"Laps", 2}});
  writer.Flush();
  uint64_t lost = 0;
  for (const SqliteWriter::Failure& failure : writer.TakeFailures()) lost += failure.writes;
  if (lost != 0) return 202;
  if (frees) {
    // The writer's tries meanwhile find the disk still full.
    QThread::msleep(qEnvironmentVariableIntValue("TESKARO_WRITER_FULL_MS"));
    testsupport::SetDiskFull(false);
    QElapsedTimer waited;
    waited.start();
    while (RowsOf(file).count(u' ') != 34 && !waited.hasExpired(10000)) QThread::msleep(50);
    if (RowsOf(file).count(u' ') != 34) return 203;
  }
  writer.Stop();
  testsupport::SetDiskFull(false);
  db.SetWriter(nullptr);
  for (const SqliteWriter::Failure& failure : writer.TakeFailures()) lost += failure.writes;
  bool toldWritten = false;
  for (const WriteReport& report : TakeWriteReports())
    toldWritten = toldWritten || (!report.Failure && report.Text.contains("the 35 rows that waited are written"));
  if (frees && !toldWritten) return 204;
  return int(std::min<uint64_t>(lost, 199));
}
const bool kFullChildRegistered = testsupport::RegisterChildRoutine("CommitOnAFullDisk", &CommitOnAFullDisk);

// Rows whose commit the disk refuses wait in memory, with the rows queued after them, and are
// written once the disk takes them again, also when it stays full through several of the writer's
// tries: nothing is told lost. Only a stop while the disk still refuses them loses them, and then
// every one of them is counted, not one row.
TEST(SqliteWriterFullDiskTest, RowsTheDiskRefusedAreWrittenOnceItTakesThemOrAllCountedLost) {
  ASSERT_TRUE(kFullChildRegistered);
  QStringList written;
  for (int car = 1; car <= 35; ++car) written << QString::number(car) + (car <= 30 ? ":1" : ":2");
  struct Case {
    const char* frees;
    const char* fullMs;  // how long the disk stays full after the rows were refused
    int lost;
    QString rows;
  };
  for (const Case& c : {Case{"1", "0", 0, written.join(u' ')}, Case{"1", "2600", 0, written.join(u' ')},
                        Case{"0", "0", 35, QString()}}) {
    SCOPED_TRACE(std::string(c.frees) + " after " + c.fullMs + " ms");
    QTemporaryDir dir;
    const QString file = dir.filePath("full.abs");
    CreateLog(file);
    QProcess child;
    testsupport::StartChildRoutine(child, "CommitOnAFullDisk",
                                   {{"TESKARO_WRITER_FULL_FILE", file},
                                    {"TESKARO_WRITER_DISK_FREES", c.frees},
                                    {"TESKARO_WRITER_FULL_MS", c.fullMs}});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), c.lost) << child.readAllStandardError().toStdString();
    EXPECT_EQ(RowsOf(file), c.rows);
  }
}

}  // namespace
