// Snapshots read and written a piece at a time: the same bytes and the same checks as the whole
// stream in memory, and a loaded session that holds its laps' records once.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <algorithm>

#include "SnapshotTestSupport.h"
#include "model/ModelSettings.h"
#include "platform/SessionDb.h"
#include "store/BlockCodec.h"
#include "store/SessionFiles.h"
#include "store/SnapshotStream.h"
#include "utils/Compression.h"
#include "utils/ParallelDeflate.h"

using namespace snapshottest;

namespace {

// The small session with a field of cars racing laps of four sections and three timing lines; each
// car's best laps are its laps, sharing their lists as the live model's do.
void BuildRaceSession(int32_t cars, int32_t laps) {
  BuildSmallSession();
  CurrentSession().LiveCompetitors.SetLength(cars);
  for (int32_t c = 0; c < cars; ++c) {
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[c];
    car.Number = car.RegNr = QString::number(c + 11);
    car.TeamName = QStringLiteral("Team of car number ") + car.Number;  // longer than a cached text
    car.LapTimes.SetLength(laps + 1);
    int64_t elapsed = 0;
    for (int32_t k = 1; k <= laps; ++k) {
      TLapTimes& lap = car.LapTimes[k];
      lap.Lap = k;
      lap.LapTime = 61000 + (c * 37 + k * 113) % 1900;
      elapsed += lap.LapTime;
      lap.ElapsedTime = elapsed;
      lap.Driver = k % 3 == 0 ? QStringLiteral("Second Driver Of ") + car.Number : QStringLiteral("D1");
      lap.TrackStatus = "G";
      lap.SectionTimes.SetLength(4);
      for (int32_t s = 0; s < 4; ++s) {
        lap.SectionTimes[s].Lap = k;
        lap.SectionTimes[s].Section = QStringLiteral("S%1").arg(s + 1);
        lap.SectionTimes[s].SectionTime = int32_t(lap.LapTime / 4 + s * 3 + c);
      }
      lap.Crossings.SetLength(3);
      for (int32_t l = 0; l < 3; ++l) {
        lap.Crossings[l].Number = car.Number;
        lap.Crossings[l].Lap = k;
        lap.Crossings[l].TimeLine = QStringLiteral("T%1").arg(l + 1);
        lap.Crossings[l].ElapsedTime = elapsed - lap.LapTime + l * 20000;
      }
    }
    car.Laps = laps;
    car.BestLaps = car.LapTimes.Copy();
  }
}

QByteArray Encoded() {
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(EncodeSessionSnapshot(LiveSessionSnapshot(CurrentSession()), bytes, &error)) << error.toStdString();
  return bytes;
}

// Gives a range in pieces of 1 to 13 bytes, whatever room the reader offers, and notes the most
// room it was ever offered (the reader's window).
class PieceSource : public ByteSource {
 public:
  explicit PieceSource(const QByteArray& bytes) : bytes_(bytes) {}
  qsizetype Fill(char* into, qsizetype room) override {
    largestRoom = std::max(largestRoom, room);
    const qsizetype n = std::min({room, bytes_.size() - given_, qsizetype(1 + calls_++ % 13)});
    std::memcpy(into, bytes_.constData() + given_, size_t(n));
    given_ += n;
    return n;
  }
  qsizetype largestRoom = 0;

 private:
  const QByteArray& bytes_;
  qsizetype given_ = 0;
  int64_t calls_ = 0;
};

class SnapshotChunksTest : public ::testing::Test {
 protected:
  ScopedProgramFolders folders_;
};

// Every saving road (a ".bin" file, the closing window's save, the relay's transfer) deflates while
// it encodes; the file is what deflating the whole stream at once gives, on either side of the
// size where the deflate is cut into blocks.
TEST_F(SnapshotChunksTest, CompressedWriteIsTheWholeStreamDeflated) {
  struct Case {
    const char* what;
    int32_t cars, laps, level;
    bool blocks;  // large enough to be deflated in blocks
  };
  const Case cases[] = {
      {"small, level 9", 1, 3, 9, false},
      {"race, level 9", 9, 260, 9, true},
      {"race, file level", 9, 260, kSnapshotDeflateLevel, true},
      {"race, quick level", 9, 260, kQuickDeflateLevel, true},
  };
  for (const Case& c : cases) {
    BuildRaceSession(c.cars, c.laps);
    const QByteArray whole = Encoded();
    EXPECT_EQ(whole.size() > 2 * kDeflateBlockSize, c.blocks) << c.what << " " << whole.size();
    QByteArray written;
    QBuffer out(&written);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QString error;
    ASSERT_TRUE(WriteCompressedSessionSnapshot(LiveSessionSnapshot(CurrentSession()), out, c.level, &error))
        << error.toStdString();
    EXPECT_TRUE(written == CompressBytes(whole, c.level)) << c.what;
    EXPECT_TRUE(DecompressBytes(written) == whole) << c.what;
  }
}

// The closing window's save frees the model once its last car is encoded, before the last pieces
// are deflated and written.
TEST_F(SnapshotChunksTest, TheSnapshotIsFreeBeforeTheWriteEnds) {
  BuildRaceSession(9, 260);
  QByteArray written;
  QBuffer out(&written);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  qsizetype writtenWhenFree = -1;
  const std::function<void()> encoded = [&] {
    EXPECT_EQ(writtenWhenFree, -1) << "told twice";
    writtenWhenFree = written.size();
  };
  ASSERT_TRUE(WriteCompressedSessionSnapshot(LiveSessionSnapshot(CurrentSession()), out, kQuickDeflateLevel, nullptr,
                                             nullptr, encoded));
  EXPECT_GE(writtenWhenFree, 0);
  EXPECT_LT(writtenWhenFree, written.size());
}

// Read in pieces of a few bytes, a stream decodes, or fails, as the whole stream in memory does,
// and the reader never holds more than a small window of it.
TEST_F(SnapshotChunksTest, PieceByPieceDecodesAsTheWholeStream) {
  BuildRaceSession(5, 250);
  const QByteArray race = Encoded();
  const QByteArray small = SmallSessionBytes();
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  QByteArray carsTooMany = small;
  const qsizetype cars = small.indexOf(QByteArray::fromHex("01090100").append(QByteArray::fromHex("01000000")),
                                       small.indexOf(QByteArray::fromHex("01090100"), 4) + 4);
  ASSERT_GT(cars, 0);
  carsTooMany[cars + 4] = 2;
  const Case cases[] = {
      {"race", race},
      {"small session", small},
      {"small session and more", small + QByteArray("more")},
      {"race cut in a car", race.left(race.size() / 2)},
      {"race without its last byte", race.left(race.size() - 1)},
      {"small session cut in its header", small.left(2)},
      {"one car more than sent", carsTooMany},
      {"empty", QByteArray()},
  };
  for (const Case& c : cases) {
    SessionSnapshot whole;
    qsizetype position = 0;
    QString wholeError;
    const bool wholeRead = DecodeSessionSnapshot(c.bytes, position, whole, &wholeError);

    PieceSource source(c.bytes);
    ByteReader reader(source, c.bytes.size() + 100);
    SessionSnapshot pieces;
    QString piecesError;
    ASSERT_EQ(DecodeSessionSnapshot(reader, pieces, &piecesError), wholeRead) << c.what;
    EXPECT_EQ(piecesError, wholeError) << c.what;
    if (!wholeRead) continue;
    EXPECT_EQ(reader.Position(), position) << c.what;
    QByteArray fromWhole, fromPieces;
    ASSERT_TRUE(EncodeSessionSnapshot(whole, fromWhole)) << c.what;
    ASSERT_TRUE(EncodeSessionSnapshot(pieces, fromPieces)) << c.what;
    EXPECT_TRUE(fromPieces == fromWhole) << c.what;
    EXPECT_LE(source.largestRoom, qsizetype(512) << 10) << c.what << " of " << c.bytes.size() << " bytes";
  }
  EXPECT_GT(race.size(), qsizetype(2) << 20);
}

// The stream writes a car's best laps beside its laps; loaded, the best laps share their laps'
// section times and crossings again, unless the two differ, and the session saves as it was.
TEST_F(SnapshotChunksTest, LoadedBestLapsShareTheirLapsLists) {
  BuildRaceSession(2, 30);
  // A best lap whose sections were taken apart from its lap's keeps its own.
  TLapTimes& own = CurrentSession().LiveCompetitors[1].BestLaps[7];
  ASSERT_EQ(own.Lap, 7);
  own.SectionTimes = own.SectionTimes.Copy();
  own.SectionTimes[2].SectionTime += 5;
  const QByteArray saved = Encoded();
  const QString file = folders_.Path("race.bin");
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(CompressBytes(saved));
  }

  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folders_.Path("db/");
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  ScriptedUi ui;
  QString error;
  ASSERT_TRUE(LoadCompressedSessionSnapshot(CurrentSession(), in, ui, &error)) << error.toStdString();
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Number, "11");

  // The rebuild makes the best laps again from the laps: look at what the stream brought.
  SessionSnapshot loaded;
  ByteReader reader(saved);
  ASSERT_TRUE(DecodeSessionSnapshot(reader, loaded));
  ASSERT_EQ(loaded.Competitors.Length(), 2);
  int32_t shared = 0;
  for (int32_t c = 0; c < 2; ++c) {
    const TCompetitorInfo& car = loaded.Competitors[c];
    ASSERT_EQ(car.BestLaps.Length(), 31);
    for (int32_t i = 1; i <= 30; ++i) {
      const TLapTimes& best = car.BestLaps[i];
      const TLapTimes& lap = car.LapTimes[best.Lap];
      const bool apart = c == 1 && best.Lap == 7;
      EXPECT_EQ(best.SectionTimes.SharesWith(lap.SectionTimes), !apart) << c << " " << i;
      EXPECT_TRUE(best.Crossings.SharesWith(lap.Crossings)) << c << " " << i;
      shared += best.SectionTimes.SharesWith(lap.SectionTimes) ? 1 : 0;
    }
  }
  EXPECT_EQ(shared, 59);
  const TLapTimes& apart = loaded.Competitors[1].BestLaps[7];
  EXPECT_EQ(apart.SectionTimes[2].SectionTime, loaded.Competitors[1].LapTimes[7].SectionTimes[2].SectionTime + 5);
  QByteArray again;
  ASSERT_TRUE(EncodeSessionSnapshot(loaded, again));
  EXPECT_TRUE(again == saved);
}

// A load decodes the blocks before the stream has been inflated to its end; a stream that turns out
// not to be one whole zlib stream after them is still no snapshot.
TEST_F(SnapshotChunksTest, AStreamFaultAfterTheBlocksFailsTheLoad) {
  const QByteArray compressed = CompressBytes(SmallSessionBytes());
  QByteArray badCheck = compressed;
  badCheck[badCheck.size() - 1] = char(badCheck[badCheck.size() - 1] ^ 1);
  const QByteArray longer = CompressBytes(SmallSessionBytes() + QByteArray(5000, 'x'));
  struct Case {
    const char* what;
    QByteArray bytes;
    const char* error;
  };
  const Case cases[] = {
      {"check sum wrong", badCheck, "Decompression error: incorrect data check"},
      {"bytes after the stream", compressed + "x", "Decompression error: data after the end of the compressed stream"},
      {"cut after the blocks", longer.left(longer.size() - 6),
       "Decompression error: the compressed stream is truncated"},
  };
  for (const Case& c : cases) {
    ResetModelGlobals();
    CurrentSettings().DatabaseFolder = folders_.Path("db/");
    CurrentSession().LiveSessionInfo.EventName = "Live";
    ScriptedUi ui;
    QString error;
    EXPECT_FALSE(LoadCompressedSessionSnapshot(CurrentSession(), c.bytes, ui, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(CurrentSession().LiveSessionInfo.EventName, "Live") << c.what;
    EXPECT_TRUE(ui.questions.isEmpty()) << c.what;
  }
  // The good stream loads.
  ScriptedUi ui;
  QString error;
  EXPECT_TRUE(LoadCompressedSessionSnapshot(CurrentSession(), compressed, ui, &error)) << error.toStdString();
  EXPECT_EQ(CurrentSession().LiveSessionInfo.EventName, "E");
}

}  // namespace
