/*
 * Checks that a timing session survives its trip through the binary snapshot stream, and that bad
 * input is refused without side effects. One small session exists both as a live model and as
 * hand-typed hex, so writer and reader are each held against fixed bytes and not only against each
 * other. Further tests vary the header flags, compare the one-thread walk with the parallel one,
 * and cut or patch the good bytes before reading them. The model is global state, so a test that
 * uses it first rebuilds or resets it. Where a ByteWriter fills a buffer, the bytes are looked at
 * only after its scope has closed.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <cstring>
#include <functional>

#include "SnapshotTestSupport.h"
#include "model/ModelSettings.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/BlockCodec.h"
#include "store/SnapshotRebuild.h"
#include "store/SnapshotStream.h"

using namespace snapshottest;

namespace {

// Offset of the first difference, or -1; a readable failure for thousands of bytes.
qsizetype FirstDifference(const QByteArray& a, const QByteArray& b) {
  // Only the common length is compared byte by byte. If one array is a prefix of the other, the
  // answer is the shorter length: "abc" against "ab" gives 2.
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  return a.size() == b.size() ? -1 : n;
}

// Copies through memcpy because a count in the stream can stand at any offset, aligned or not. The
// caller must make sure that four bytes follow `at`; nothing is checked here.
int32_t Int32At(const QByteArray& bytes, qsizetype at) {
  int32_t value = 0;
  std::memcpy(&value, bytes.constData() + at, 4);
  return value;
}

// Overwrites four bytes in place, so the length of the stream and all later offsets stay as they
// were. The non-const data() gives `bytes` its own buffer first if it is shared with another
// QByteArray.
void PutInt32(QByteArray& bytes, qsizetype at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

TEST(SnapshotStream, SmallSessionMatchesTheHandTypedBytes) {
  BuildSmallSession();
  // A round trip alone would not show an error that writer and reader make alike; bytes typed by
  // hand do.
  const QByteArray expected = SmallSessionBytes();
  QByteArray written;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), written));
  EXPECT_EQ(FirstDifference(written, expected), -1)
      << "written " << written.size() << " bytes, fixture " << expected.size();
  // The points are left out of the stream, not out of the live session.
  EXPECT_EQ(CurrentSession().LiveSessionInfo.ManufacturerPoints.Length(), 1);
  // BuildSmallSession gives the car a picture. Writing must not drop it from the live car,
  // although the decoded car has none.
  EXPECT_TRUE(CurrentSession().LiveCompetitors[0].NumberBitmap);
}

TEST(SnapshotStream, SmallSessionDecodesFieldByFieldAndEncodesBack) {
  const QByteArray bytes = SmallSessionBytes();
  SessionSnapshot s;
  qsizetype position = 0;
  QString error;
  ASSERT_TRUE(DecodeSessionSnapshot(bytes, position, s, &error)) << error.toStdString();
  // The decoder moves `position` past what it has read, so ending at the size means that no byte
  // of the fixture was left over.
  EXPECT_EQ(position, bytes.size());

  EXPECT_EQ(s.TrackData.TrackName, QStringLiteral("R\u00e9"));
  EXPECT_EQ(s.TrackData.Venue, "RA");
  EXPECT_EQ(s.TrackData.TrackLength, 2.5);
  EXPECT_EQ(s.TrackData.MinLapTime, 30000);
  EXPECT_TRUE(s.TrackData.LayoutLocked);
  ASSERT_EQ(s.TrackData.TimeLines.Length(), 1);
  // 4294967298 is 2^32 + 2, so a value cut to 32 bits would come back as 2.
  EXPECT_EQ(s.TrackData.TimeLines[0].LastTOD, 4294967298);
  EXPECT_EQ(s.TrackData.TimeLines[0].TempLocationX, -2);
  EXPECT_TRUE(s.TrackData.Sections.IsEmpty());

  EXPECT_EQ(s.SessionInfo.SessionCode, "Q1");
  EXPECT_EQ(s.SessionInfo.PitStatus, u'O');
  EXPECT_EQ(s.SessionInfo.Reserved205, (std::array<uint8_t, 4>{0xA5, 0xA5, 0xA5, 0xA5}));
  EXPECT_EQ(s.SessionInfo.Field674.Lap, 2);
  EXPECT_EQ(s.SessionInfo.FirstCarToTakeChecker, -1);
  // The live session has one entry here; the stream carries none, and the decoded list is
  // therefore empty.
  EXPECT_TRUE(s.SessionInfo.ManufacturerPoints.IsEmpty());

  ASSERT_EQ(s.Competitors.Length(), 1);
  const TCompetitorInfo& car = s.Competitors[0];
  EXPECT_EQ(car.Number, "7");
  EXPECT_EQ(car.TransponderID, 1234);
  EXPECT_EQ(car.ElapsedTime, -1);
  EXPECT_TRUE(car.Italics);
  EXPECT_EQ(car.Rank, 2);
  EXPECT_EQ(car.LapRank, 4);
  ASSERT_EQ(car.LapTimes.Length(), 1);
  EXPECT_EQ(car.LapTimes[0].Rank, 3);
  EXPECT_EQ(car.LapTimes[0].ClassRank, 1);
  EXPECT_EQ(car.LapTimes[0].LapTime, 90000);
  EXPECT_EQ(car.LapTimes[0].ElapsedTime, 95000);
  EXPECT_EQ(car.LapTimes[0].TOD, 28895000);
  ASSERT_EQ(car.Stints.Length(), 1);
  EXPECT_EQ(car.Stints[0].StartLap, 1);
  EXPECT_EQ(car.Stints[0].EndLap, 4);
  EXPECT_EQ(car.Stints[0].StartTOD, 0.25);
  EXPECT_EQ(car.Stints[0].EndTOD, 0.375);
  EXPECT_EQ(car.Stints[0].StartTime, 60000);
  EXPECT_EQ(car.Stints[0].EndTime, 420000);
  EXPECT_EQ(car.Stints[0].StartRank, 3);
  EXPECT_EQ(car.Stints[0].EndRank, 1);
  ASSERT_EQ(car.LapTimes[0].SectionTimes.Length(), 1);
  EXPECT_EQ(car.LapTimes[0].SectionTimes[0].Section, "S1");
  EXPECT_EQ(car.LapTimes[0].SectionTimes[0].SectionTime, 30000);
  EXPECT_EQ(car.FuelWindowLaps.Length(), 2);
  EXPECT_EQ(car.FuelWindowLaps[1], 5);
  EXPECT_EQ(car.CarColor, 0x0000FF);
  EXPECT_FALSE(car.NumberBitmap);
  EXPECT_EQ(car.LastCrossingTOD, 1.5);

  ASSERT_EQ(s.FlagPeriods.Length(), 1);
  EXPECT_EQ(s.FlagPeriods[0].FlagText, "Green");
  EXPECT_EQ(s.FlagPeriods[0].ElapsedTime, 1000);

  // Encoding the decoded snapshot again also covers the fields that have no check of their own
  // above: one lost or moved value would change the bytes.
  QByteArray again;
  ASSERT_TRUE(EncodeSessionSnapshot(s, again));
  EXPECT_EQ(FirstDifference(again, bytes), -1);
}

// A car without texts or lists has its record image as its encoding, so every field must stand at
// the offset of the layout; the values are chosen so that no two fields look alike.
TEST(SnapshotStream, CompetitorFieldsStandAtTheirImageOffsets) {
  TCompetitorInfo car;
  car.TransponderID = 0x11223344;
  car.ElapsedTime = 0x0102030405060708;
  car.FrozenLapped = true;
  // A value other than 0 or 1 shows that this byte travels as it is and is not reduced to a truth
  // value.
  car.PassAroundEligible = 0x5A;
  car.Field388 = 0xBEEF;
  car.OverallBestTime = 0x0A0B0C0D0E0F1011;
  car.Selected = true;
  car.FuelEconomyG = 1.25;
  car.Reserved3581[0] = 0x77;
  car.CarColor = 0x00C0FFEE;
  car.GraphColor = -2;
  car.LapStartTime = 0x7FFFFFFF01;
  car.Field3747 = 0x3C;
  car.Telemetry.HasGps = 0x42;
  car.Telemetry.Speed = 201.5;
  car.Reserved4349 = {0x12, 0x34};
  car.Field4351.HasGps = 0x43;
  car.Field4936.Lap = 0x4936;
  car.Field5746.LapTime = 0x5746;
  car.CurrentDriverIndex = 0x6040;
  car.LastCrossingTOD = -3.5;
  // The picture is set on purpose. With an empty handle, the four zero bytes expected at offset
  // 3590 would prove nothing.
  car.NumberBitmap = std::make_shared<NumberPicture>();

  QByteArray out;
  {
    ByteWriter writer(out);
    ASSERT_TRUE(WriteBlockOf(writer, ArrayOfCompetitors{car}));
  }
  // Four bytes of header, four of the list's count, then the single car's image of 6056 bytes.
  // Dropping the first eight makes offsets in `image` equal to offsets in the record.
  ASSERT_EQ(out.size(), 4 + 4 + 6056);
  const QByteArray image = out.mid(8);

  // Takes the value's bytes as they lie in memory, so the width of the type given in each case
  // decides how many bytes are compared.
  auto bytesOf = [](const auto& value) { return QByteArray(reinterpret_cast<const char*>(&value), sizeof(value)); };
  struct Case {
    int offset;
    QByteArray want;
  };
  // A sum is the start of an embedded record plus the field's offset within it: Speed stands at
  // 3772 + 45 = 3817. The case at 308 covers two neighbouring one-byte fields at once,
  // FrozenLapped and then PassAroundEligible.
  const Case cases[] = {
      {8, bytesOf(int32_t{0x11223344})},
      {104, bytesOf(int64_t{0x0102030405060708})},
      {308, QByteArray("\x01\x5A", 2)},
      {388, bytesOf(uint16_t{0xBEEF})},
      {398, bytesOf(int64_t{0x0A0B0C0D0E0F1011})},
      {3544, QByteArray("\x01", 1)},
      {3545, bytesOf(1.25)},
      {3581, QByteArray("\x77", 1)},
      {3582, bytesOf(int32_t{0x00C0FFEE})},
      {3590, QByteArray(4, '\0')},  // the picture's handle never travels
      {3594, bytesOf(int32_t{-2})},
      {3626, bytesOf(int64_t{0x7FFFFFFF01})},
      {3747, QByteArray("\x3C", 1)},
      {3772, QByteArray("\x42", 1)},
      {3772 + 45, bytesOf(201.5)},
      {4349, QByteArray("\x12\x34", 2)},
      {4351, QByteArray("\x43", 1)},
      {4936 + 8, bytesOf(int32_t{0x4936})},
      {5746 + 12, bytesOf(int64_t{0x5746})},
      {6040, bytesOf(int32_t{0x6040})},
      {6048, bytesOf(-3.5)},
  };
  for (const Case& c : cases) EXPECT_EQ(image.mid(c.offset, c.want.size()).toHex(), c.want.toHex()) << c.offset;
}

// ---- Reserved stretches ----

// Calls visit(bytes, width) for every reserved stretch of a record, its embedded records and the
// elements of its lists.
void ForEachReserved(const RecordDescriptor& record, void* at, const std::function<void(uint8_t*, int)>& visit) {
  // Walks the same field descriptions for any record type, so a new reserved stretch is visited
  // without a change here. Embedded records are entered in place, lists element by element; fields
  // of other kinds, and lists whose elements are not records, are passed over.
  for (const FieldDescriptor& field : record.fields) {
    void* value = field.Address(at);
    const TypeDescriptor& type = *field.type;
    if (type.kind == FieldKind::Bytes) {
      visit(static_cast<uint8_t*>(value), type.width);
    } else if (type.kind == FieldKind::Record) {
      ForEachReserved(*type.record, value, visit);
    } else if (type.kind == FieldKind::DynArray && type.element->kind == FieldKind::Record) {
      // An empty list yields no visits, so reserved bytes inside list elements are reached only if
      // the caller has put an element there.
      for (int32_t i = 0; i < type.length(value); ++i)
        ForEachReserved(*type.element->record, type.elementAt(value, i), visit);
    }
  }
}

// Takes the value by non-const reference because the visitor may write through the pointer it
// gets, as the filling pass below does.
template <class T>
void ForEachReservedOf(T& value, const std::function<void(uint8_t*, int)>& visit) {
  ForEachReserved(RecordDescriptorOf<T>(), &value, visit);
}

TEST(SnapshotStream, ReservedBytesSurviveWriteAndRead) {
  // Each list gets one element before the fill, since the walk can only reach reserved bytes of
  // elements that exist.
  SessionSnapshot s;
  TSectionData section;
  s.TrackData.Sections = {section};
  TCompetitorInfo car;
  TLapTimes lap;
  lap.SectionTimes = {TSectionTimes{}};
  lap.Crossings = {TCrossingInfo{}};
  car.LapTimes = {lap};
  car.Drivers = {TTeamDriver{}};
  car.PitStopTimes = {TSectionTimes{}};
  s.Competitors = {car};
  s.FlagPeriods = {TFlagInfo{}};

  int filled = 0;
  auto fill = [&](uint8_t* bytes, int width) {
    std::memset(bytes, 0xA5, size_t(width));
    filled += width;
  };
  ForEachReservedOf(s.TrackData, fill);
  ForEachReservedOf(s.SessionInfo, fill);
  ForEachReservedOf(s.Competitors[0], fill);
  ForEachReservedOf(s.FlagPeriods[0], fill);
  // Guards the comparison at the end: had the walk found nothing, `kept` and `filled` would both
  // be 0 and the test would pass without testing anything.
  ASSERT_GT(filled, 1000);

  QByteArray bytes;
  ASSERT_TRUE(EncodeSessionSnapshot(s, bytes));
  SessionSnapshot back;
  qsizetype position = 0;
  ASSERT_TRUE(DecodeSessionSnapshot(bytes, position, back));

  int kept = 0;
  auto check = [&](uint8_t* bytes, int width) {
    // Counts the surviving bytes one by one. A lost list element lowers the sum just as a changed
    // byte does, so equality with `filled` covers both.
    for (int i = 0; i < width; ++i) kept += bytes[i] == 0xA5;
  };
  ForEachReservedOf(back.TrackData, check);
  ForEachReservedOf(back.SessionInfo, check);
  ForEachReservedOf(back.Competitors[0], check);
  ForEachReservedOf(back.FlagPeriods[0], check);
  EXPECT_EQ(kept, filled);
}

// ---- Header options and encoding errors ----

TEST(SnapshotStream, ReaderTakesTheHeaderOptions) {
  // One flag period with flags 0x07: Word counts and lengths, texts as UTF-8.
  const QByteArray shortUtf8 = ParseHex(
      "01 07 01 00  0100"
      "  00000000  0200 C3A9  00*8  E8030000  0000  00*32  00*8  A5*8  0300 474F21");
  ArrayOfFlagInfo flags;
  ByteReader reader(shortUtf8);
  QString error;
  ASSERT_TRUE(ReadBlockOf(reader, flags, &error)) << error.toStdString();
  EXPECT_TRUE(reader.AtEnd());
  ASSERT_EQ(flags.Length(), 1);
  EXPECT_EQ(flags[0].TrackStatus, QStringLiteral("\u00e9"));
  EXPECT_EQ(flags[0].ElapsedTime, 1000);
  EXPECT_EQ(flags[0].FlagText, "GO!");

  // The code-page and compatibility marks change nothing for UTF-16 texts.
  for (uint8_t options : {uint8_t(0x01), uint8_t(0x09), uint8_t(0x19)}) {
    QByteArray block;
    {
      ByteWriter writer(block);
      ASSERT_TRUE(WriteBlockOf(writer, flags, options));
    }
    // The second header byte carries the options exactly as they were passed, which is how the
    // reader learns the form without being told.
    EXPECT_EQ(uint8_t(block[1]), options);
    ArrayOfFlagInfo back;
    ByteReader again(block);
    ASSERT_TRUE(ReadBlockOf(again, back));
    EXPECT_EQ(back[0].FlagText, "GO!");
  }

  // And the writer's own short and UTF-8 forms come back whole.
  SessionSnapshot s;
  BuildSmallSession();
  s = LiveSessionSnapshot(CurrentSession());
  QByteArray block;
  {
    ByteWriter writer(block);
    // 0x07 joins the bit for UTF-8 texts (0x02) with the one for Word counts (0x04).
    ASSERT_TRUE(WriteBlockOf(writer, s.Competitors, uint8_t(0x07)));
  }
  ArrayOfCompetitors cars;
  ByteReader carsReader(block);
  ASSERT_TRUE(ReadBlockOf(carsReader, cars));
  // This text lies three lists deep, so one count or length read with the wrong width on the way
  // would have shifted it.
  EXPECT_EQ(cars[0].LapTimes[0].SectionTimes[0].Section, "S1");
}

// The writer takes its buffer from the size pass: exact for UTF-16 texts, never short for UTF-8.
TEST(SnapshotStream, SizePassMatchesTheBytesWritten) {
  BuildSmallSession();
  const SessionSnapshot s = LiveSessionSnapshot(CurrentSession());
  // Covers Int32 and Word counts, each with UTF-16 and with UTF-8 texts.
  for (uint8_t options : {kBlockWriteFlags, uint8_t(0x05), uint8_t(0x03), uint8_t(0x07)}) {
    QByteArray block;
    {
      ByteWriter writer(block);
      ASSERT_TRUE(WriteBlockOf(writer, s.Competitors, options));
    }
    const int64_t sized = BlockSizeOf(s.Competitors, options);
    // For UTF-8 the size pass gives an upper bound, so the block may turn out shorter than `sized`
    // but must not be longer.
    if (options & kBlockFlagUtf8Texts)
      EXPECT_GE(sized, block.size()) << int(options);
    else
      EXPECT_EQ(sized, block.size()) << int(options);
  }
  QByteArray whole;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), whole));
  // The sizes of the four blocks add up to the whole snapshot, so nothing stands before, between
  // or after them.
  EXPECT_EQ(
      BlockSizeOf(s.TrackData) + BlockSizeOf(s.SessionInfo) + BlockSizeOf(s.Competitors) + BlockSizeOf(s.FlagPeriods),
      whole.size());
  // A value the stream cannot hold sizes as its header; the write reports the failure.
  TSessionInfo withPoints;
  withPoints.ManufacturerPoints = {TValuePair{}};
  EXPECT_EQ(BlockSizeOf(withPoints), kBlockHeaderSize);
}

TEST(SnapshotStream, EncodingErrorsAreReportedWithTheirTexts) {
  QString error;
  QByteArray out;
  // One writer takes all three failing writes in this test, so a failure must leave it usable for
  // the next block.
  ByteWriter writer(out);

  TSessionInfo withPoints;
  withPoints.ManufacturerPoints = {TValuePair{}};
  EXPECT_FALSE(WriteBlockOf(writer, withPoints, kBlockWriteFlags, &error));
  EXPECT_EQ(error, "Unsupported field type Variant");
  EXPECT_EQ(writer.Size(), 0);  // the failed block is taken back

  TCompetitorInfo car;
  // 70000 elements exceed what a Word count can hold. The limit applies because the flags 0x05
  // below ask for Word counts.
  car.FuelWindowLaps.SetLength(70000);
  EXPECT_FALSE(WriteBlockOf(writer, car, uint8_t(0x05), &error));
  EXPECT_EQ(error, "Invalid dynamic array size 70000 (max 65535)");

  TFlagInfo loneSurrogate;
  // U+D800 is one half of a surrogate pair and has no UTF-8 form on its own. The flags 0x03 choose
  // UTF-8, so the conversion has to fail.
  loneSurrogate.FlagText = QString(QChar(0xD800));
  EXPECT_FALSE(WriteBlockOf(writer, loneSurrogate, uint8_t(0x03), &error));
  EXPECT_EQ(error, "UnicodeToUtf8 failed!");

  // C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte, so the two-byte text
  // C328 cannot be decoded.
  const QByteArray badUtf8 = ParseHex(
      "01 03 01 00  00000000  02000000 C328  00*8  00000000  00000000  00*32  00*8 "
      " 00*8  00000000");
  TFlagInfo flag;
  ByteReader reader(badUtf8);
  EXPECT_FALSE(ReadBlockOf(reader, flag, &error));
  EXPECT_EQ(error, "Utf8ToUnicode failed!");
  // The header and the fields before the bad text had already been read; the failed read puts the
  // reader back to where the block began.
  EXPECT_EQ(reader.Position(), 0);
}

// With the flag that makes counts Words, a list of 65,535 elements is the largest that fits: it is
// written and read back whole; one more element is refused, never written as a count of 0.
TEST(SnapshotStream, ShortCountsHoldUpTo65535Elements) {
  const uint8_t shortCounts = kBlockWriteFlags | kBlockFlagShortCounts;
  QString error;
  TCompetitorInfo car;
  car.FuelWindowLaps.SetLength(65535);
  // Marks the last element, so the check after reading shows that the tail of the list arrived and
  // not merely its length.
  car.FuelWindowLaps[65534] = 7;
  QByteArray bytes;
  {
    ByteWriter writer(bytes);
    ASSERT_TRUE(WriteBlockOf(writer, car, shortCounts, &error)) << error.toStdString();
  }
  EXPECT_EQ(bytes.size(), BlockSizeOf(car, shortCounts));
  TCompetitorInfo back;
  ByteReader reader(bytes);
  ASSERT_TRUE(ReadBlockOf(reader, back, &error)) << error.toStdString();
  EXPECT_EQ(back.FuelWindowLaps.Length(), 65535);
  EXPECT_EQ(back.FuelWindowLaps[65534], 7);
  EXPECT_TRUE(reader.AtEnd());

  // 65536 has only zeros in its low 16 bits, so it is the first length that would pass for an
  // empty list if it were cut to a Word.
  car.FuelWindowLaps.SetLength(65536);
  QByteArray refused;
  ByteWriter writer(refused);
  EXPECT_FALSE(WriteBlockOf(writer, car, shortCounts, &error));
  EXPECT_EQ(error, "Invalid dynamic array size 65536 (max 65535)");
  EXPECT_EQ(writer.Size(), 0);
}

// The cars of a snapshot are encoded on several threads, each straight to its place: the bytes are
// those of the one-thread walk whatever the threads, the flags and the cars' unequal sizes.
TEST(SnapshotStream, CarsEncodedOnSeveralThreadsGiveTheSameBytes) {
  // Builds the same list on every call for a given count, with sizes that differ from car to car.
  // A place worked out wrongly for one car would then shift or overwrite its neighbours.
  const auto cars = [](int32_t count) {
    ArrayOfCompetitors list;
    list.SetLength(count);
    for (int32_t c = 0; c < count; ++c) {
      TCompetitorInfo& car = list[c];
      car.Number = QString::number(c * 7 + 3);
      car.Driver = QString(c % 5 + 1, QChar(u'\u00e9' + c));  // texts of unequal lengths, one not Latin-1
      // Car 0 gets no laps, car 3 gets 111 % 90 = 21 and car 12 gets 444 % 90 = 84.
      car.LapTimes.SetLength((c * 37) % 90);                  // some cars without laps
      for (int32_t k = 0; k < car.LapTimes.Length(); ++k) {
        car.LapTimes[k].LapTime = 90000 + c * 100 + k;
        car.LapTimes[k].Driver = car.Driver.left(k % 3);
        car.LapTimes[k].SectionTimes.SetLength(k % 4);
      }
      car.Laps = car.LapTimes.Length();
    }
    return list;
  };
  // Five bytes already stand in the buffer, so the block starts neither at 0 nor at an even
  // offset. Places counted from the start of the buffer instead of the start of the block would
  // show.
  const QByteArray before = QByteArray::fromHex("0109010001");
  // Together with the thread counts below, this gives an empty list, fewer cars than threads, as
  // many, and more.
  for (int32_t count : {0, 1, 2, 13}) {
    const ArrayOfCompetitors list = cars(count);
    for (uint8_t options : {kBlockWriteFlags, uint8_t(0x05), uint8_t(0x03)}) {
      // The one-thread result serves as the reference and begins with the same five bytes, so the
      // whole buffers can be compared.
      QByteArray one = before;
      {
        ByteWriter writer(one);
        ASSERT_TRUE(WriteBlockOf(writer, list, options));
      }
      for (int threads : {1, 2, 3, 8}) {
        QByteArray many = before;
        {
          ByteWriter writer(many);
          ASSERT_TRUE(WriteBlockInParallelOf(writer, list, threads, options));
        }
        EXPECT_EQ(FirstDifference(many, one), -1)
            << count << " cars, flags " << int(options) << ", " << threads << " threads";
      }
    }
  }
  // A car the stream cannot hold fails the block as the one-thread walk does, and only the block.
  ArrayOfCompetitors list = cars(9);
  // The car that cannot be written is neither first nor last, so other cars may already have been
  // encoded when the failure is met.
  list[6].FuelWindowLaps.SetLength(70000);
  QByteArray out = before;
  ByteWriter writer(out);
  QString error;
  EXPECT_FALSE(WriteBlockInParallelOf(writer, list, 4, uint8_t(0x05), &error));
  EXPECT_EQ(error, "Invalid dynamic array size 70000 (max 65535)");
  // The size falls back to the five bytes that were there before, not to 0.
  EXPECT_EQ(writer.Size(), before.size());
}

// The close encodes the live model on workers while other workers read it: encoding writes
// nothing into it, not even a literal text's own copy.
TEST(SnapshotStream, EncodingLeavesTheModelsTextsWhereTheyAre) {
  // fromRawData does not copy the characters, so the array has to outlive the strings that point
  // at it; being static, it does.
  static const char16_t raw[] = u"Raw Driver";
  ArrayOfCompetitors list;
  list.SetLength(3);
  list[0].Status = QStringLiteral("Active");
  list[1].Driver = QString::fromRawData(reinterpret_cast<const QChar*>(raw), 10);
  list[2].Status = list[0].Status;
  // constData() never detaches a QString, so these pointers are the buffers in use now. If
  // encoding made a text take its own copy, the same call afterwards would give another address.
  const QChar* literal = list[0].Status.constData();
  const QChar* shared = list[2].Status.constData();
  const QChar* rawText = list[1].Driver.constData();
  QByteArray one, many;
  {
    ByteWriter writer(one);
    ASSERT_TRUE(WriteBlockOf(writer, list));
  }
  {
    ByteWriter writer(many);
    ASSERT_TRUE(WriteBlockInParallelOf(writer, list, 3));
  }
  EXPECT_EQ(FirstDifference(many, one), -1);
  EXPECT_EQ(list[0].Status.constData(), literal);
  EXPECT_EQ(list[2].Status.constData(), shared);
  EXPECT_EQ(list[1].Driver.constData(), rawText);
  // Ten UTF-16 units make 20 bytes. Finding them in the block shows that the raw text was really
  // encoded, not merely left alone.
  EXPECT_NE(one.indexOf(QByteArray(reinterpret_cast<const char*>(raw), 20)), -1);
}

TEST(SnapshotStream, EmptyCompetitorTableIsTheCountAlone) {
  BuildSmallSession();
  CurrentSession().LiveCompetitors.Clear();
  QByteArray bytes;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), bytes));
  SessionSnapshot s;
  qsizetype position = 0;
  ASSERT_TRUE(DecodeSessionSnapshot(bytes, position, s));
  EXPECT_TRUE(s.Competitors.IsEmpty());
  // The empty table is its header 01090100 and a count of 0, and the header of the flag periods
  // follows at once.
  EXPECT_NE(bytes.indexOf(QByteArray::fromHex("0109010000000000"
                                              "01090100")),
            -1);
}

// A block whose header is not format 1, version 1 or 2 is not consumed and leaves its target alone.
TEST(SnapshotStream, ForeignHeaderIsNotConsumed) {
  // The third header byte is the version. 3 is one above the highest version the reader takes,
  // while the rest of the block stays valid.
  QByteArray bytes = SmallSessionBytes();
  bytes[2] = 3;
  ByteReader reader(bytes);
  TTrackData track;
  track.Venue = "kept";
  QString error;
  EXPECT_FALSE(ReadBlockOf(reader, track, &error));
  EXPECT_EQ(reader.Position(), 0);
  EXPECT_EQ(track.Venue, "kept");
  EXPECT_FALSE(error.isEmpty());
}

// ---- Damaged streams: the read fails and the live session stays as it was ----

class SnapshotReadTest : public ::testing::Test {
 protected:
  // `folders_` is constructed before SetUp runs, so the temporary database folder is already set,
  // and BuildSmallSession keeps it across its reset.
  void SetUp() override { BuildSmallSession(); }

  // A session unlike the fixture's, to tell whether anything was replaced.
  void MakeLiveSentinel() {
    // The reset also clears DatabaseFolder, so it must be set again right after; otherwise the
    // session database would not be placed in the test's folder.
    ResetModelGlobals();
    CurrentSettings().DatabaseFolder = folders_.Path("db/");
    CurrentSession().TrackData.Venue = "LV";
    CurrentSession().LiveSessionInfo.EventName = "Live";
    CurrentSession().LiveCompetitors.SetLength(2);
    CurrentSession().LiveCompetitors[0].Number = "11";
    CurrentSession().FlagPeriods.SetLength(3);
    // These copies share their buffers with the live lists. SharesWith then notices a list that
    // was replaced, even by one with equal contents.
    competitors_ = CurrentSession().LiveCompetitors;
    flags_ = CurrentSession().FlagPeriods;
  }
  void ExpectSentinel(const char* what) {
    EXPECT_EQ(CurrentSession().TrackData.Venue, "LV") << what;
    EXPECT_EQ(CurrentSession().LiveSessionInfo.EventName, "Live") << what;
    EXPECT_TRUE(CurrentSession().LiveCompetitors.SharesWith(competitors_)) << what;
    EXPECT_EQ(CurrentSession().LiveCompetitors[0].Number, "11") << what;
    EXPECT_TRUE(CurrentSession().FlagPeriods.SharesWith(flags_)) << what;
  }

  ScopedProgramFolders folders_;
  ArrayOfCompetitors competitors_;
  ArrayOfFlagInfo flags_;
};

TEST_F(SnapshotReadTest, DamagedStreamsFailAndLeaveTheLiveSession) {
  const QByteArray good = SmallSessionBytes();
  // Finds the first occurrence of a byte pattern, so the pattern must be long enough not to match
  // earlier in the fixture. The check is EXPECT because a fatal ASSERT may not stand in a function
  // that returns a value.
  auto at = [&](const char* hex) {
    const qsizetype found = good.indexOf(QByteArray::fromHex(hex));
    EXPECT_GE(found, 0) << hex;
    return found;
  };
  // A length of 2 followed by "RA". The offset found is that of the length, which is what the
  // cases below overwrite.
  const qsizetype venue =
      at("020000005200"
         "4100");
  const qsizetype timeLines =
      at("01000000"
         "0200000054003100"
         "0200000054003100");
  const qsizetype block2 =
      at("01090100"
         "00000000"
         "00000000"
         "02000000");
  // The pattern starts at the header of the competitors block; adding 4 steps over that header to
  // the count of cars.
  const qsizetype cars = at("01090100"
                            "01000000"
                            "010000003700") +
                         4;
  // A count of 1, then the first lap's Rank 3, ClassRank 1, Lap 1 and LapTime 90000, which is
  // 0x15F90 and so stands as 905F0100.
  const qsizetype laps =
      at("01000000"
         "03000000"
         "01000000"
         "01000000"
         "905F0100");
  const qsizetype sections =
      at("01000000"
         "01000000"
         "0200000053003100");
  const qsizetype flagText =
      at("05000000"
         "4700");

  struct Case {
    const char* what;
    std::function<void(QByteArray&)> damage;
  };
  // Counts are little-endian, so offset + 3 is the highest byte: flipping 0x40 there turns 1 into
  // 1073741825, and flipping 0x80 makes it negative. The flag text has 5 units, 10 bytes, up to
  // the end of the stream; a length of 6 would need 12.
  const Case cases[] = {
      {"empty", [](QByteArray& b) { b.clear(); }},
      {"header only", [](QByteArray& b) { b.truncate(4); }},
      {"cut in block 1", [](QByteArray& b) { b.truncate(100); }},
      {"cut in the car", [&](QByteArray& b) { b.truncate(cars + 3000); }},
      {"last byte missing", [](QByteArray& b) { b.chop(1); }},
      {"block 1 version 3", [](QByteArray& b) { b[2] = 3; }},
      {"block 2 format mark 0", [&](QByteArray& b) { b[block2] = 0; }},
      {"text length negative", [&](QByteArray& b) { PutInt32(b, venue, -1); }},
      {"text longer than the stream", [&](QByteArray& b) { PutInt32(b, venue, 0x40000000); }},
      {"time lines 2^31-1", [&](QByteArray& b) { PutInt32(b, timeLines, 0x7FFFFFFF); }},
      {"cars 2^28", [&](QByteArray& b) { PutInt32(b, cars, 0x10000000); }},
      {"cars one more than sent", [&](QByteArray& b) { PutInt32(b, cars, 2); }},
      {"laps bit 30 flipped", [&](QByteArray& b) { b[laps + 3] = char(b[laps + 3] ^ 0x40); }},
      {"sections sign bit flipped", [&](QByteArray& b) { b[sections + 3] = char(b[sections + 3] ^ 0x80); }},
      {"last text one unit too long", [&](QByteArray& b) { PutInt32(b, flagText, 6); }},
  };
  for (const Case& c : cases) {
    // The sentinel is built anew for each case, so a session changed by one case cannot make the
    // following ones fail too.
    MakeLiveSentinel();
    QByteArray damaged = good;
    c.damage(damaged);
    QBuffer buffer(&damaged);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ScriptedUi ui;
    QString error;
    EXPECT_FALSE(ReadSessionSnapshot(CurrentSession(), buffer, ui, &error)) << c.what;
    EXPECT_FALSE(error.isEmpty()) << c.what;
    // After a failure the device stands where the read began, and as the next check shows, the
    // user has not been asked anything by then.
    EXPECT_EQ(buffer.pos(), 0) << c.what;
    EXPECT_TRUE(ui.questions.isEmpty()) << c.what;
    ExpectSentinel(c.what);
  }
  // The untouched stream still has one car: the damage went into copies, and `cars` does point at
  // the count.
  EXPECT_EQ(Int32At(good, cars), 1);
}

TEST_F(SnapshotReadTest, GoodStreamReplacesTheLiveSessionAndOpensItsDatabase) {
  MakeLiveSentinel();
  QByteArray bytes = SmallSessionBytes();
  const qsizetype size = bytes.size();
  // Bytes after the snapshot belong to whatever follows in the device. The read must stop at
  // `size`, which was taken before they were appended.
  bytes.append("next");
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  ScriptedUi ui;
  QString error;
  ASSERT_TRUE(ReadSessionSnapshot(CurrentSession(), buffer, ui, &error)) << error.toStdString();
  EXPECT_EQ(buffer.pos(), size);

  EXPECT_EQ(CurrentSession().TrackData.Venue, "RA");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.EventName, "E");
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Number, "7");
  EXPECT_FALSE(CurrentSession().LiveCompetitors[0].NumberBitmap);
  EXPECT_TRUE(CurrentSession().DisplayCompetitors.SharesWith(CurrentSession().LiveCompetitors));
  EXPECT_EQ(CurrentSession().FlagPeriods[0].FlagText, "Green");
  // The opened file is named after the snapshot's venue, event, run and session code, not after
  // the live session that was replaced.
  EXPECT_EQ(SessionDatabaseFileName(), folders_.Path("db/RA_E_R_Q1.abs"));
  EXPECT_EQ(ui.questions, QStringList{"Save Line Crossing Log? Used with Line Chart"});
}

// Yes to the question stores the snapshot's line crossings in the session database it opened.
TEST_F(SnapshotReadTest, YesStoresTheLineCrossings) {
  TCrossingInfo crossing;
  crossing.Number = "7";
  crossing.TimeLine = "T1";
  crossing.ElapsedTime = 90000;
  crossing.TOD = 36090000;
  crossing.TrackStatus = "G";
  crossing.CrossingStatus = "T";
  crossing.Lap = 1;
  CurrentSession().LiveCompetitors[0].LapTimes[0].Crossings = {crossing};
  QByteArray bytes;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), bytes));
  // The answer "no" comes first. Both reads use the same database file name, so a row stored by
  // "yes" could still be there to spoil the expected count of 0.
  for (const bool answer : {false, true}) {
    ScriptedUi ui;
    ui.answer = answer;
    QString error;
    ASSERT_TRUE(ReadSessionSnapshot(CurrentSession(), bytes, ui, &error)) << error.toStdString();
    ASSERT_NE(SessionDb().LineCrossingLogTable, nullptr);
    SqliteStatement& count = SessionDb().TnSDatabase->Cached(
        "SELECT COUNT(*) FROM LineCrossingLog WHERE SessionCode = 'Q1' AND Number = '7' AND TimeLine = 'T1' "
        "AND ElapsedTime = 90000");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.Int32(0), answer ? 1 : 0) << answer;
    // A stepped SELECT stays active in SQLite and can hold its read lock until it is reset. The
    // cached statement must be released before the database is used again.
    count.Reset();
  }
}

// The second-best lap comes from the laps after the read; without a lap after the best one the
// stream's values stand.
TEST_F(SnapshotReadTest, SecondBestLapIsTakenFromTheSortedLaps) {
  struct Case {
    int64_t fastTime;
    int32_t wantLap;
    int64_t wantTime;
  };
  // The laps take 90000 (lap 1) and 85000 (lap 2), so they sort as lap 2, lap 1. With a best time
  // of 85000, the lap after it is lap 1. With 90000 the best is already last in order, and the 99
  // and 99999 set below must remain.
  const Case cases[] = {{85000, 1, 90000}, {90000, 99, 99999}};
  for (const Case& c : cases) {
    BuildSmallSession();
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
    // Inserting at 0 moves the fixture's lap to index 1. SetLength then adds index 2, so each
    // index agrees with its lap number.
    car.LapTimes.Insert(0, TLapTimes{});  // laps are indexed by lap number: [0] is no lap
    car.LapTimes.SetLength(3);
    car.LapTimes[2].Lap = 2;
    car.LapTimes[2].LapTime = 85000;
    car.FastTime = c.fastTime;
    car.SecondBestLap = 99;
    car.SecondBestTime = 99999;
    QByteArray bytes;
    ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), bytes));
    ScriptedUi ui;
    QString error;
    ASSERT_TRUE(ReadSessionSnapshot(CurrentSession(), bytes, ui, &error)) << error.toStdString();
    // The sorted list keeps a place 0 that is no lap, just as LapTimes does, so the fastest lap
    // stands at index 1.
    ASSERT_EQ(CurrentSession().LiveCompetitors[0].BestLaps.Length(), 3);
    EXPECT_EQ(CurrentSession().LiveCompetitors[0].BestLaps[1].Lap, 2);
    EXPECT_EQ(CurrentSession().LiveCompetitors[0].SecondBestLap, c.wantLap) << c.fastTime;
    EXPECT_EQ(CurrentSession().LiveCompetitors[0].SecondBestTime, c.wantTime) << c.fastTime;
  }
}

TEST(SnapshotStream, DatabaseFileNameOfTheSnapshot) {
  TTrackData track;
  TSessionInfo session;
  session.EventName = "Spring 12h";
  session.RunName = "Race";
  session.SessionCode = "R1";
  // An empty venue is left out together with its underscore, and the space in the event name
  // stays.
  EXPECT_EQ(SnapshotDatabaseFileName(track, session), "Spring 12h_Race_R1.abs");
  track.Venue = "SEB";
  session.EventName = "../a:b";
  // The slash and the colon each become an underscore while the dots stay, so the event name
  // cannot add a folder to the path.
  EXPECT_EQ(SnapshotDatabaseFileName(track, session), "SEB_.._a_b_Race_R1.abs");
}

// ---- Telemetry log ----

TEST(SnapshotStream, TelemetryLogIsCutToItsCountAndReadIntoTheCars) {
  ResetModelGlobals();
  CurrentSession().TelemetryLog.SetLength(2);
  CurrentSession().TelemetryLog[0].Number = "7";
  // One sample is in use although the buffer holds three. The write goes by Count, so a single
  // sample is expected back.
  CurrentSession().TelemetryLog[0].Count = 1;
  CurrentSession().TelemetryLog[0].Samples.SetLength(3);
  CurrentSession().TelemetryLog[0].Samples[0].Speed = 150.5;
  CurrentSession().TelemetryLog[0].Samples[0].Field165 = "x";
  CurrentSession().TelemetryLog[1].Number = "8";
  QByteArray bytes;
  ASSERT_TRUE(WriteTelemetryLog(CurrentSession(), bytes));
  EXPECT_EQ(CurrentSession().TelemetryLog[0].Samples.Length(), 3);  // the live log keeps its buffer

  CurrentSession().LiveCompetitors.SetLength(3);
  CurrentSession().TelemetryLog.Clear();
  CurrentSession().TelemetryLog.SetLength(3);
  // The stream holds two entries. The third is marked here to show that the read leaves entries
  // beyond those it received as they were.
  CurrentSession().TelemetryLog[2].Number = "before";
  qsizetype position = 0;
  EXPECT_EQ(ReadTelemetryLog(CurrentSession(), bytes, position), 2);
  EXPECT_EQ(position, bytes.size());
  ASSERT_EQ(CurrentSession().TelemetryLog.Length(), 3);
  EXPECT_EQ(CurrentSession().TelemetryLog[0].Number, "7");
  ASSERT_EQ(CurrentSession().TelemetryLog[0].Samples.Length(), 1);
  EXPECT_EQ(CurrentSession().TelemetryLog[0].Samples[0].Speed, 150.5);
  EXPECT_EQ(CurrentSession().TelemetryLog[0].Samples[0].Field165, "x");
  EXPECT_EQ(CurrentSession().TelemetryLog[1].Number, "8");
  EXPECT_EQ(CurrentSession().TelemetryLog[2].Number, "before");

  // A damaged second block stops the read there; the first stays read.
  QByteArray damaged = bytes;
  damaged.chop(2);
  CurrentSession().TelemetryLog.Clear();
  // The earlier read moved `position` to the end of the bytes, so it has to go back to 0 before
  // the next one.
  position = 0;
  EXPECT_EQ(ReadTelemetryLog(CurrentSession(), damaged, position), 1);
  // The log was cleared before, yet index 1 exists: the read makes the places itself, and the
  // entry that failed stays empty.
  EXPECT_TRUE(CurrentSession().TelemetryLog[1].Number.isEmpty());
}

TEST(SnapshotStream, TelemetryCountFromAFileIsBoundByItsSamples) {
  ResetModelGlobals();
  CurrentSession().LiveCompetitors.SetLength(1);
  // A damaged or hostile file: the Count says far more (or less) than the two samples it holds.
  for (const int32_t count : {int32_t(2000000000), int32_t(-5)}) {
    ArrayOfTelemetryData entry;
    // WriteBlockOf puts the entry out as it is, with a Count that disagrees with its samples.
    // WriteTelemetryLog would cut the samples to the Count.
    entry.Count = count;
    entry.Samples.SetLength(2);
    QByteArray bytes;
    {
      ByteWriter writer(bytes);
      ASSERT_TRUE(WriteBlockOf(writer, entry));
    }
    qsizetype position = 0;
    ASSERT_EQ(ReadTelemetryLog(CurrentSession(), bytes, position), 1);
    // Count is brought into the range from 0 to the number of samples: 2000000000 becomes 2, and
    // -5 becomes 0.
    EXPECT_EQ(CurrentSession().TelemetryLog[0].Count, count < 0 ? 0 : 2) << count;
    QByteArray out;
    // Writing the log again relies on that bound, because the writer cuts the samples to Count.
    EXPECT_TRUE(WriteTelemetryLog(CurrentSession(), out));
  }
}

}  // namespace
