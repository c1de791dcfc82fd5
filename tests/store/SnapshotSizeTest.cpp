// What a snapshot weighs: an imported field whose cars claim their one lap far ahead saves the laps
// it holds, and no writer makes a stream its own load would refuse.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include "SnapshotTestSupport.h"
#include "model/Registry.h"
#include "model/Session.h"
#include "platform/FormatSettings.h"
#include "store/CsvImport.h"
#include "store/SessionFiles.h"
#include "store/SnapshotStream.h"

using namespace snapshottest;

namespace {

// Puts the program's bound back however the test ends.
struct ScopedStreamLimit {
  explicit ScopedStreamLimit(int64_t bytes) { SetSnapshotStreamLimit(bytes); }
  ~ScopedStreamLimit() { SetSnapshotStreamLimit(0); }
};

const TCompetitorInfo& Car(const QString& number) {
  return CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), number, -1, false));
}

QString SessionTime(int64_t ms) {
  return QString::asprintf("%d:%02d:%02d.%03d", int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                           int(ms % 1000));
}

// Car "1" runs laps 1 to 3; cars "7", "42" and "301" bring one lap each, numbered 2,000, which
// their session time of some 33 hours vouches for. Time scale 2.
void ImportFieldWithLapsFarAhead() {
  CurrentSession().LiveSessionInfo.TimeScale = 2;
  const QString row = QStringLiteral(R"("%1","GT","Dr %1",%2,"1:00.000","%3","Green","Track",30.000,30.000,301.250,,)");
  QStringList lines{QStringLiteral(
      R"("Car","Class","Driver","Lap","Lap Time","Session Time","Flag","Location","S1","S2","SP1","IL","OL")")};
  for (int32_t lap = 1; lap <= 3; ++lap) lines << row.arg(1).arg(lap).arg(SessionTime(lap * 60000));
  for (const int32_t car : {7, 42, 301}) lines << row.arg(car).arg(2000).arg(SessionTime(2000 * 60000 + car * 10));
  CsvImporter importer{CurrentSession()};
  ASSERT_TRUE(importer.ProcessLines(lines));
  ASSERT_TRUE(importer.Problems.isEmpty()) << importer.Problems.join(u'\n').toStdString();
  importer.ApplyImport();
}

class SnapshotSizeTest : public ::testing::Test {
 protected:
  // The suite's session starts empty for each test, before the folders are set.
  const bool reset_ = (ResetModelGlobals(), true);
  ScopedProgramFolders folders_;
  ScopedDecimalSeparator dot_{u'.'};
  ScriptedUi ui_;
};

// Was: the import's leader-lap pass stored every lap up to 2,000 of each car, and the snapshot
// carried them all (999 cars with a lap 9,999: 5 GB to import, a file its own load refused).
TEST_F(SnapshotSizeTest, AnImportedFieldWithLapsFarAheadSavesTheLapsItHolds) {
  ImportFieldWithLapsFarAhead();
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 4);
  for (const char* number : {"7", "42", "301"}) {
    const TCompetitorInfo& car = Car(QString::fromLatin1(number));
    ASSERT_EQ(car.LapTimes.Length(), 2001) << number;
    EXPECT_EQ(car.LapTimes[2000].Lap, 2000) << number;
    EXPECT_EQ(car.LapTimes[2000].LapTime, 120000) << number;
    EXPECT_LE(car.LapTimes.StoredCount(), 32) << number << ": lap 0 and lap 2,000, a block each";
  }

  QByteArray stream;
  QString error;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), stream, &error)) << error.toStdString();
  EXPECT_LT(stream.size(), 256 * 1024) << "the laps held (3.3 MB with 2,000 a car)";

  // Saved and loaded with the bound at the stream's own size: nothing the writer made is refused.
  const ScopedStreamLimit limit(stream.size());
  const QByteArray compressed = CompressedSessionSnapshot(CurrentSession(), &error);
  ASSERT_FALSE(compressed.isEmpty()) << error.toStdString();
  ASSERT_TRUE(LoadCompressedSessionSnapshot(CurrentSession(), compressed, ui_, &error)) << error.toStdString();
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 4);
  EXPECT_EQ(Car(QStringLiteral("1")).Laps, 3);
  EXPECT_EQ(Car(QStringLiteral("1")).LapTimes[2].LapTime, 120000);
  for (const char* number : {"7", "42", "301"}) {
    const TCompetitorInfo& car = Car(QString::fromLatin1(number));
    EXPECT_EQ(car.LapTimes[2000].LapTime, 120000) << number;
    EXPECT_EQ(car.FastLap, 2000) << number;
    EXPECT_LE(car.LapTimes.StoredCount(), 32) << number;
  }
}

// Every writer keeps to the bound the loaders inflate to: a session past it is not saved, nor sent
// to a station, with the reason; the last good file stays. At the bound it saves and loads.
TEST_F(SnapshotSizeTest, NoWriterMakesAStreamItsLoadWouldRefuse) {
  BuildSmallSession();
  QByteArray stream;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), stream));
  const QString file = folders_.Path("db/race.bin");
  ui_.file = file;
  {
    QFile last(file);
    ASSERT_TRUE(last.open(QIODevice::WriteOnly));
    last.write("last good session");
  }
  {
    const ScopedStreamLimit limit(stream.size() - 1);
    QString error;
    QByteArray refused;
    EXPECT_FALSE(WriteSessionSnapshot(CurrentSession(), refused, &error));
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_TRUE(error.contains(QString::number(stream.size()))) << error.toStdString();
    error.clear();
    EXPECT_TRUE(CompressedSessionSnapshot(CurrentSession(), &error).isEmpty()) << "the relay's";
    EXPECT_TRUE(error.contains(QString::number(stream.size() - 1))) << error.toStdString();

    EXPECT_FALSE(SaveSessionStream(CurrentSession(), ui_, true, false));
    ASSERT_EQ(ui_.announcements.size(), 1);
    EXPECT_TRUE(ui_.announcements[0].startsWith("ERROR: Session NOT Saved " + file))
        << ui_.announcements[0].toStdString();
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "last good session");
    EXPECT_EQ(QDir(folders_.Path("db")).entryList(QDir::Files), QStringList{"race.bin"});

    // The closing window's save, behind.
    ASSERT_TRUE(SaveSessionStreamInBackground(CurrentSession(), ui_));
    const QStringList failures = WaitForSessionSaves();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("ERROR: Session NOT Saved ")) << failures[0].toStdString();
  }
  {
    const ScopedStreamLimit limit(stream.size());
    ui_.announcements.clear();
    ASSERT_TRUE(SaveSessionStream(CurrentSession(), ui_, true, false));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QString error;
    ASSERT_TRUE(LoadCompressedSessionSnapshot(CurrentSession(), saved, ui_, &error)) << error.toStdString();
  }
}

}  // namespace
