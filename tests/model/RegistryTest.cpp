/*
 * Checks how cars, classes and drivers are looked up and registered in a session, and which start
 * values a new car takes from settings, ini files and picture files. The fixture points the global
 * data folder at a temporary one; a test writes its files there first and then registers a car,
 * which reads them. The tables belong to the shared CurrentSession(), so an index expected late in
 * a test depends on the entries added, deleted or cleared before it. Small picture files are built
 * in memory by helper functions, which gives the picture checks both whole and cut-off data.
 */
#include "model/ModelTuning.h"
#include "model/Registry.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <jpeglib.h>
#include <zlib.h>

#include "model/CarDefaults.h"
#include "model/DataFiles.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/MessageHook.h"
#include "model/NumberPictures.h"
#include "model/SessionLimits.h"
#include "model/SessionReset.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include "model/SessionChanges.h"

namespace {

// Encodes an 8 by 8 black RGB picture in memory. The standard libjpeg error handler ends the
// process on a fatal error, so there is no failure value to test for.
QByteArray TinyJpeg() {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the output itself and may replace it as it grows, so
  // buffer and size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it has to be set before this call.
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  unsigned char row[8 * 3] = {};
  // The one zeroed row is handed over for each of the 8 scanlines; jpeg_write_scanlines advances
  // next_scanline, which ends the loop below.
  JSAMPROW rows[1] = {row};
  while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  QByteArray result(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
  jpeg_destroy_compress(&info);
  // jpeg_destroy_compress leaves the memory destination's buffer to the caller. It comes from
  // malloc, hence free, and only after the bytes were copied into result.
  free(buffer);
  return result;
}

// Lays out one PNG chunk: length, type, data, checksum. The length counts the data alone, so an
// empty IEND chunk has length 0 but takes 12 bytes.
QByteArray PngChunk(const char* type, const QByteArray& data) {
  QByteArray chunk(4, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(data.size()), chunk.data());
  // Type and data are joined first because the checksum covers both, but not the length field.
  const QByteArray body = QByteArray(type) + data;
  chunk += body;
  QByteArray crc(4, '\0');
  qToBigEndian<quint32>(
      static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size()))),
      crc.data());
  return chunk + crc;
}

// Builds a PNG of one red pixel. The header bytes left at zero select the standard compression and
// filter methods and no interlacing.
QByteArray TinyPng() {
  QByteArray header(13, '\0');
  qToBigEndian<quint32>(1, header.data());
  qToBigEndian<quint32>(1, header.data() + 4);
  header[8] = 8;  // depth
  header[9] = 2;  // RGB
  // One scanline: filter type 0, then red 255, green 0, blue 0. The explicit length is needed
  // because the text starts with a zero byte and would otherwise be read as empty.
  const QByteArray raw("\0\xff\0\0", 4);
  QByteArray packed(64, '\0');
  // On entry this is the room in packed, on return the bytes used. 64 is well above the worst case
  // for 4 input bytes; the resize below drops the unused tail, which would otherwise count as
  // chunk data.
  uLongf packedSize = 64;
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()), 4);
  packed.resize(static_cast<qsizetype>(packedSize));
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", packed) +
         PngChunk("IEND", {});
}

// Builds an uncompressed BMP of one black pixel: a 14-byte file header, a 40-byte info header and
// one pixel row. The row holds 3 bytes of colour padded to 4, as BMP rows are multiples of 4,
// which makes 58 bytes in all.
QByteArray TinyBmp() {
  QByteArray bmp(14 + 40 + 4, '\0');
  char* p = bmp.data();
  p[0] = 'B';
  p[1] = 'M';
  qToLittleEndian<quint32>(static_cast<quint32>(bmp.size()), p + 2);
  // Offset of the pixel data: 14 + 40, directly after both headers.
  qToLittleEndian<quint32>(54, p + 10);
  qToLittleEndian<quint32>(40, p + 14);
  qToLittleEndian<qint32>(1, p + 18);
  qToLittleEndian<qint32>(1, p + 22);
  qToLittleEndian<quint16>(1, p + 26);
  qToLittleEndian<quint16>(24, p + 28);
  return bmp;
}

// Gives each test its own data folder and an empty session, and puts the replaced globals back
// afterwards. Tests that share this process-wide state must not run at the same time in one
// process.
class Registry : public ::testing::Test {
 protected:
  // The globals are reset before DataFolder is saved and replaced, so the reset cannot undo the
  // temporary path. The program identity is set before the picture folder is asked for and
  // created.
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    ResetModelGlobals();
    savedDataFolder_ = DataFolder;
    DataFolder = folder_.path() + u'/';
    ProgramIdentity identity = CurrentProgramIdentity();
    savedIdentity_ = identity;
    identity.ProgramFile = folder_.path() + QStringLiteral("/program/teskaro");
    SetProgramIdentity(identity);
    QDir().mkpath(CarNumbersFolder());
    ForgetCachedIniFiles();
    // The hook collects messages instead of showing them. It captures this, so it must not outlive
    // the fixture.
    Tuning().ShowMessageHook = [this](const QString& text) { messages_ << text; };
  }
  // Drops the hook before the fixture goes away, forgets ini files cached from the temporary
  // folder, and empties the session so that the next test's first car gets index 0 again.
  void TearDown() override {
    Tuning().ShowMessageHook = nullptr;
    ForgetCachedIniFiles();
    SetProgramIdentity(savedIdentity_);
    DataFolder = savedDataFolder_;
    ClearCompetitors(CurrentSession());
    ResetModelGlobals();
  }

  // The name is appended directly to DataFolder, which SetUp ends with a slash. Existing content
  // is replaced as a whole, so a key left out of the new text is gone.
  void WriteData(const QString& name, const QByteArray& text) { WriteFile(DataFolder + name, text); }
  // The file is closed when the function returns, so code that reads it next finds all the bytes.
  // A failed open is reported, but the assertion leaves only this helper, not the calling test.
  static void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
  }
  static void WritePicture(const QString& number, const QString& extension, const QByteArray& bytes) {
    WriteFile(CarNumbersFolder() + number + extension, bytes);
  }
  // Finds the car in any class (-1) or registers it. Files are therefore read on the first call
  // for a number; later calls return the same entry until the table is cleared. The reference
  // points into the live table, so copy the car if it must survive further registrations.
  static TCompetitorInfo& Car(const char* number) {
    return CurrentSession().LiveCompetitors.at(
        GetCompetitorIndex(CurrentSession(), QString::fromLatin1(number), -1, true));
  }

  QTemporaryDir folder_;
  QString savedDataFolder_;
  ProgramIdentity savedIdentity_;
  QStringList messages_;
};

}  // namespace

// Follows one table through the matching rules. The arguments after the session are the number,
// the class (-1 for any) and whether to add a missing car; the result is the table index or -1.
TEST_F(Registry, LookupRules) {
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, false), -1);
  // A blank or null number is refused even when adding is allowed. Nothing was added, so "7" still
  // gets index 0 below.
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("  "), -1, true), -1);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QString(), -1, true), -1);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, true), 0);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, true), 0);
  // Blanks around a number are part of it.
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral(" 7"), -1, true), 1);
  EXPECT_EQ(CurrentSession().LiveCompetitors[1].RegNr, QStringLiteral(" 7"));
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("7 "), -1, false), -1);

  // Two entries with one number: the later one.
  TCompetitorInfo twin = CurrentSession().LiveCompetitors[0];
  CurrentSession().LiveCompetitors.Append(twin);
  // The twin was appended directly at index 2, without a call to CompetitorTableChanged, and the
  // look-up still has to find it.
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, false), 2);
  DynArray<int32_t> indexes;
  indexes.SetLength(1);
  // Both cars numbered 7 are counted although the array was given one entry, and the first entry
  // is the earliest match, index 0.
  EXPECT_EQ(FindCompetitorsByNumber(CurrentSession(), QStringLiteral("7"), indexes, -1), 2);
  EXPECT_EQ(indexes[0], 0);

  // The class filter: a car of class -1 or of the class asked for.
  CurrentSession().LiveCompetitors[2].ClassNr = 3;
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), 3, false), 2);
  // Car 2 is in class 3 and drops out, which leaves car 0, still of class -1 and so open to any
  // class. Once car 0 moves to class 5, class 4 has no match and class 5 has exactly one.
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), 4, false), 0);
  CurrentSession().LiveCompetitors[0].ClassNr = 5;
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), 4, false), -1);
  EXPECT_EQ(FindCompetitorsByNumber(CurrentSession(), QStringLiteral("7"), indexes, 5), 1);
  EXPECT_EQ(indexes[0], 0);
}

// Changes the table behind the look-up's back in several ways. Replacing, deleting and appending
// are followed by themselves here; a number edited in place, or a delete and append that leave the
// length the same, are announced through CompetitorTableChanged.
TEST_F(Registry, LookupFollowsTableChangesMadeElsewhere) {
  for (const char* number : {"1", "2", "3"}) Car(number);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("3"), -1, false), 2);

  // A number changed in place, and told.
  CurrentSession().LiveCompetitors[2].RegNr = QStringLiteral("33");
  CompetitorTableChanged(CurrentSession());
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("3"), -1, false), -1);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("33"), -1, false), 2);

  // A table replaced by one of the same length (a snapshot read).
  ArrayOfCompetitors other;
  for (const char* number : {"9", "8", "7"}) {
    TCompetitorInfo car;
    car.RegNr = car.Number = QString::fromLatin1(number);
    other.Append(car);
  }
  // The new table also has 3 entries, so length alone cannot reveal the change: "1" must vanish
  // and "7" must be found at 2.
  CurrentSession().LiveCompetitors = other;
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("1"), -1, false), -1);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, false), 2);

  // Entries deleted and appended elsewhere.
  CurrentSession().LiveCompetitors.Delete(0);
  // With "9" deleted the table is 8, 7. Appending another "8" makes it 8, 7, 8, and the later one,
  // index 2, wins.
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, false), 1);
  TCompetitorInfo appended;
  appended.RegNr = QStringLiteral("8");
  CurrentSession().LiveCompetitors.Append(appended);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("8"), -1, false), 2);

  // One car removed and another appended with no lookup between (same length, maybe same
  // storage), and told.
  CurrentSession().LiveCompetitors.Delete(0);
  TCompetitorInfo late;
  late.RegNr = QStringLiteral("6");
  CurrentSession().LiveCompetitors.Append(late);
  CompetitorTableChanged(CurrentSession());
  // Deleting the first "8" and appending "6" turned 8, 7, 8 into 7, 8, 6, so every index has moved
  // while the length is still 3.
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, false), 0);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("8"), -1, false), 1);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("6"), -1, false), 2);

  // A shared display copy keeps the old elements when the live table grows.
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("5"), -1, true), 3);
  EXPECT_EQ(CurrentSession().DisplayCompetitors.Length(), 3);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("5"), -1, false), 3);

  ClearCompetitors(CurrentSession());
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("5"), -1, false), -1);
  // Clearing removes the cars but leaves RankOrder with one entry, so its length is not the car
  // count.
  EXPECT_EQ(CurrentSession().RankOrder.Length(), 1);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("5"), -1, true), 0);
}

// The field is bounded: the car past it is refused with its number, and the look-ups of a full field
// stay in step with the table (no scan: the cars of a number are counted beside their last index).
TEST_F(Registry, FieldIsBoundedAndLookupsStayInStep) {
  for (int32_t n = 1; n <= kMaxCompetitors; ++n)
    ASSERT_EQ(GetCompetitorIndex(CurrentSession(), QString::number(n), -1, true), n - 1);
  // Caught by hand rather than with EXPECT_THROW because the message text is checked too.
  // ADD_FAILURE is reached only if nothing was thrown.
  try {
    GetCompetitorIndex(CurrentSession(), QStringLiteral("1000"), -1, true);
    ADD_FAILURE() << "car 1000 was taken";
  } catch (const ESessionLimit& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Car \"1000\" refused: a session holds at most 999 cars"));
  }
  // The refusal leaves no trace: the length is unchanged and the number cannot be found
  // afterwards.
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), kMaxCompetitors);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("1000"), -1, false), -1);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("999"), -1, true), 998) << "a known car is still found";

  // Class look-ups: one car of a number, then two (one per class).
  CurrentSession().LiveCompetitors[6].ClassNr = 2;
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), 2, false), 6);
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), 3, false), -1);
  ClearCompetitors(CurrentSession());
  // Appended directly, giving index 0 = 7 in class 1, index 1 = 8 in class 1, index 2 = 7 in class
  // 2. No car is of class -1, so a class must match exactly.
  for (const auto& [number, classNr] : {std::pair{"7", 1}, std::pair{"8", 1}, std::pair{"7", 2}}) {
    TCompetitorInfo car;
    car.RegNr = QString::fromLatin1(number);
    car.ClassNr = classNr;
    CurrentSession().LiveCompetitors.Append(car);
  }
  struct Case {
    const char* number;
    int32_t classNr;
    int32_t want;
  };
  // Number, class asked for, expected index. "7" in any class gives 2, the later car; in class 1
  // it gives 0, although a later 7 exists in another class.
  const Case cases[] = {{"7", -1, 2}, {"7", 1, 0}, {"7", 2, 2}, {"7", 3, -1}, {"8", 1, 1}, {"8", 2, -1}, {"9", -1, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QString::fromLatin1(c.number), c.classNr, false), c.want)
        << c.number << " " << c.classNr;
}

// Registers a car with no data files present, so the values come from settings, track data and
// built-in defaults.
TEST_F(Registry, NewCarStartValues) {
  CurrentSettings().PitInLine = QStringLiteral("PI");
  GetTimeLineIndex(CurrentSession(), QStringLiteral("SF"), true);
  GetTimeLineIndex(CurrentSession(), QStringLiteral("PI"), true);
  TSectionData pit;
  pit.Name = QStringLiteral("PIT");
  // An unnamed section takes index 0 and "PIT" index 1, just as "SF" comes before "PI" among the
  // lines. The expected 1 can then not be mistaken for a field left at zero.
  CurrentSession().TrackData.Sections.SetLength(1);
  CurrentSession().TrackData.Sections.Append(pit);
  const int32_t index = GetCompetitorIndex(CurrentSession(), QStringLiteral("12"), -1, true, 4711);
  const TCompetitorInfo& car = CurrentSession().LiveCompetitors.at(index);
  EXPECT_EQ(car.Number, QStringLiteral("12"));
  EXPECT_EQ(car.TransponderID, 4711);
  EXPECT_EQ(car.ClassNr, -1);
  EXPECT_EQ(car.Marker, -1);
  EXPECT_EQ(car.ElapsedTime, -1);
  EXPECT_EQ(car.StintStartTime, -1);
  EXPECT_EQ(car.Status, QStringLiteral("IN PIT"));
  EXPECT_EQ(car.Telemetry.LineIndex, 1);
  EXPECT_EQ(car.Telemetry.SectionIndex, 1);
  // Defaults of missing files.
  EXPECT_EQ(car.FuelEconomyG, 3.25);
  EXPECT_EQ(car.FuelEconomyY, 7.0);
  EXPECT_EQ(car.FuelCapacity, CurrentSettings().FuelCapacity);
  // Registering a car also fills this session-wide value, not only fields of the car.
  EXPECT_EQ(CurrentSession().LiveSessionInfo.PaceLaps, 2);
  EXPECT_EQ(car.GraphColor, -1);
  EXPECT_EQ(car.PenColor, 0xFFFFFF);  // DefaultCarColor is 0
  EXPECT_FALSE(car.NumberBitmap);

  CurrentSettings().PitInLine = QStringLiteral("none");
  CurrentSettings().PitLaneSection = QStringLiteral("none");
  const TCompetitorInfo& other = Car("13");
  // When the configured names match nothing, the line falls back to index 0 but the section to -1.
  EXPECT_EQ(other.Telemetry.LineIndex, 0);
  EXPECT_EQ(other.Telemetry.SectionIndex, -1);
}

// Each part registers a car after its files are written, since the values are taken over at
// registration.
TEST_F(Registry, DefaultsFromTheDataFiles) {
  CurrentSettings().DefaultCarColor = 0x123456;
  WriteData(QStringLiteral("CarColors.ini"),
            "[7]\nSelected=1\nCarColor=255\nGraphShape=3\n[default]\nPenColor=65280\n[PPS]\nCarColor=1\n");
  WriteData(QStringLiteral("FuelEconomy.ini"),
            "[FuelEconomy]\nPaceLaps=4\nGreen=3.5\nCapacity=20\n[Car_7]\nYellow=8.5\n");
  WriteData(QStringLiteral("PracticeTimes.ini"), "[7]\nPracticeTime=83456\n");
  WriteData(QStringLiteral("CurrentPoints.Txt"), "[CurrentPoints]\n7=120\n9=30\n");

  const TCompetitorInfo seven = Car("7");
  EXPECT_TRUE(seven.Selected);
  EXPECT_EQ(seven.CarColor, 255);
  // Car 7 has its own section without a PenColor and gets 0, not the 65280 of [default]: that
  // section stands in for a missing one and does not fill gaps key by key.
  EXPECT_EQ(seven.PenColor, 0);
  EXPECT_EQ(seven.GraphShape, 3);
  EXPECT_EQ(seven.GraphColor, -1);
  // Green comes from the general [FuelEconomy] section, while the yellow value below comes from
  // the car's own [Car_7] section.
  EXPECT_EQ(seven.FuelEconomyG, 3.5);
  EXPECT_EQ(seven.FuelEconomyY, 8.5);
  EXPECT_EQ(seven.FuelCapacity, 20.0);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.PaceLaps, 4);
  EXPECT_EQ(seven.PrevBestTime, 83456);
  EXPECT_EQ(seven.Points, 120);

  const TCompetitorInfo nine = Car("9");
  // Car 9 has no section and [default] names no CarColor, so the colour from the settings applies.
  EXPECT_EQ(nine.CarColor, 0x123456);
  EXPECT_EQ(nine.PenColor, 65280);  // from [default]
  EXPECT_FALSE(nine.Selected);
  EXPECT_EQ(nine.Points, 30);
  EXPECT_EQ(nine.PrevBestTime, 0);

  // "PPS" takes nothing from the files.
  const TCompetitorInfo pps = Car("PPS");
  EXPECT_EQ(pps.CarColor, 0);
  EXPECT_EQ(pps.FuelEconomyG, 0.0);

  // A per-session-type file is used when the session code is long enough and the file exists.
  WriteData(QStringLiteral("CarColorsR.ini"), "[11]\nCarColor=77\n");
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("12");
  // The two-character session code is too short, so CarColorsR.ini is passed over and car 11,
  // which has no section in CarColors.ini, gets the settings' colour.
  EXPECT_EQ(Car("11").CarColor, 0x123456);
  // Car 11 must go before it can take new values; a registered car would simply be found again
  // with its old colour. With a code of three characters the R file is then used.
  ClearCompetitors(CurrentSession());
  CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("123");
  EXPECT_EQ(Car("11").CarColor, 77);

  // A changed file is read again.
  WriteData(QStringLiteral("PracticeTimes.ini"), "[7]\nPracticeTime=90000\n[7b]\nPracticeTime=1\n");
  ClearCompetitors(CurrentSession());
  // The cached file is not dropped by hand here, so 90000 instead of 83456 shows that the
  // rewritten file was noticed.
  EXPECT_EQ(Car("7").PrevBestTime, 90000);
}

// Checks the format tests on whole and cut-off data, then which file becomes a car's picture. All
// picture files are in place before the first Car() call for their number, because the picture is
// loaded at registration.
TEST_F(Registry, NumberPictures) {
  const QByteArray png = TinyPng();
  const QByteArray bmp = TinyBmp();
  const QByteArray jpeg = TinyJpeg();
  EXPECT_TRUE(IsValidPng(png));
  EXPECT_TRUE(IsValidBmp(bmp));
  EXPECT_TRUE(IsValidJpeg(jpeg));
  EXPECT_FALSE(IsValidJpeg(jpeg.left(jpeg.size() / 2)));
  EXPECT_FALSE(IsValidJpeg(png));
  // 20 bytes end inside the IHDR data: 8 of signature, 8 of length and type, 4 of 13 data bytes.
  // The 30 bytes of the BMP end inside its info header.
  EXPECT_FALSE(IsValidPng(png.left(20)));
  EXPECT_FALSE(IsValidBmp(bmp.left(30)));

  WriteData(QStringLiteral("CarColors.ini"),
            "[1]\nCarColor=5\n[2]\nCarColor=5\n[3]\nCarColor=5\nbitmap=pics\\own.png\n");
  // Without a colour section: .png before .jpg before .bmp.
  WritePicture(QStringLiteral("10"), QStringLiteral(".png"), png);
  WritePicture(QStringLiteral("10"), QStringLiteral(".bmp"), bmp);
  // With a colour section: .bmp first.
  WritePicture(QStringLiteral("1"), QStringLiteral(".png"), png);
  WritePicture(QStringLiteral("1"), QStringLiteral(".bmp"), bmp);
  // A damaged .jpg: no picture; the message only for a car with a colour section.
  WritePicture(QStringLiteral("2"), QStringLiteral(".jpg"), "not a picture");
  WritePicture(QStringLiteral("20"), QStringLiteral(".jpg"), "not a picture");
  WritePicture(QStringLiteral("21"), QStringLiteral(".jpg"), jpeg);
  // The "bitmap" key names the file, relative to the data folder.
  QDir().mkpath(DataFolder + QStringLiteral("pics"));
  WriteFile(DataFolder + QStringLiteral("pics/own.png"), png);

  ASSERT_TRUE(Car("10").NumberBitmap);
  EXPECT_TRUE(Car("10").NumberBitmap->FileName.endsWith(QStringLiteral("/CarNumbers/10.png")));
  // The picture keeps the file's bytes unchanged, so comparing them tells which of the candidate
  // files was chosen.
  EXPECT_EQ(Car("10").NumberBitmap->Data, png);
  ASSERT_TRUE(Car("1").NumberBitmap);
  EXPECT_EQ(Car("1").NumberBitmap->Data, bmp);
  ASSERT_TRUE(Car("3").NumberBitmap);
  // The ini file writes this path with a backslash, while the file was created with a forward
  // slash; both must lead to the same file.
  EXPECT_EQ(Car("3").NumberBitmap->Data, png);
  EXPECT_TRUE(messages_.isEmpty());

  EXPECT_FALSE(Car("20").NumberBitmap);
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_FALSE(Car("2").NumberBitmap);
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0], QStringLiteral("Could not load ") + CarNumbersFolder() + QStringLiteral("2.jpg"));
  // The car is registered before the message is shown.
  EXPECT_GE(GetCompetitorIndex(CurrentSession(), QStringLiteral("2"), -1, false), 0);
  ASSERT_TRUE(Car("21").NumberBitmap);
  EXPECT_EQ(Car("21").NumberBitmap->Data, jpeg);

  // A number never leaves the picture folder.
  QDir().mkpath(DataFolder + QStringLiteral("program/x"));
  // The PNG itself is valid, so a missing picture below means the path was turned down and not
  // that the data was damaged.
  WriteFile(DataFolder + QStringLiteral("program/x/y.png"), png);
  EXPECT_FALSE(Car("../x/y").NumberBitmap);
}

// Saves one car twice and reads the file through a separate IniFile each time, so the check covers
// what reached the disk.
TEST_F(Registry, SaveCarColors) {
  CurrentSettings().DefaultCarColor = 0x00FF00;
  WriteData(QStringLiteral("CarColors.ini"), "[7]\nCarColor=255\nPenColor=1\nGraphSize=4\nbitmap=x.png\n");
  TCompetitorInfo car = Car("7");
  // -1 stands for "not set": the GraphSize=4 already in the file has to disappear, not become -1.
  car.GraphSize = -1;
  car.GraphWidth = 2;
  car.Selected = true;
  SaveCarColors(car);
  {
    IniFile ini(DataFolder + QStringLiteral("CarColors.ini"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("7"), QStringLiteral("CarColor")), 255);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("7"), QStringLiteral("Selected")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("7"), QStringLiteral("GraphSize")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("7"), QStringLiteral("GraphWidth")), 2);
    // The bitmap key was in the section before the save and is gone after it, so saving does not
    // preserve keys it does not write itself.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("7"), QStringLiteral("bitmap")));
  }
  // The default colour: no colour keys.
  car.CarColor = CurrentSettings().DefaultCarColor;
  car.Selected = false;
  SaveCarColors(car);
  IniFile ini(DataFolder + QStringLiteral("CarColors.ini"));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("7"), QStringLiteral("CarColor")));
  // PenColor is still 1 in the car, yet it is left out together with CarColor once the car has the
  // default colour. A false Selected is likewise stored as no key.
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("7"), QStringLiteral("PenColor")));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("7"), QStringLiteral("Selected")));

  // A number that cannot name a section fails without leaving changes behind.
  TCompetitorInfo bad;
  // The bracket would end the section header early, so this number cannot be written as a section
  // name.
  bad.RegNr = QStringLiteral("7]");
  bad.CarColor = 1;
  EXPECT_ANY_THROW(SaveCarColors(bad));
  // The cached file must not count as modified, or a later save could carry along part of the
  // failed entry.
  EXPECT_FALSE(CachedIniFile(DataFolder + QStringLiteral("CarColors.ini"))->Modified());
}

// Classes are numbered in the order first seen: GTD 0, LMP2 1, dpi 2. Names are matched without
// regard to outer blanks or case.
TEST_F(Registry, Classes) {
  WriteData(QStringLiteral("ClassColors.ini"),
            "[ClassColors]\nGTD=123\n[MinimumDriveTimes]\nGTD=60\n[MaximumDriveTimes]\nGTD=240\n");
  WriteData(QStringLiteral("ClassMenus.ini"), "[LSP Threshold]\nGTD=3\n");
  EXPECT_EQ(GetClassIndex(CurrentSession(), QStringLiteral("  "), true), -1);
  EXPECT_EQ(GetClassIndex(CurrentSession(), QStringLiteral("GTD"), false), -1);
  EXPECT_EQ(GetClassIndex(CurrentSession(), QStringLiteral(" GTD "), true), 0);
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::Classes));
  EXPECT_EQ(CurrentSession().ClassLeaders[0].ClassName, QStringLiteral("GTD"));
  EXPECT_EQ(CurrentSession().ClassLeaders[0].Color, 123);
  EXPECT_EQ(CurrentSession().ClassLeaders[0].MinimumDriveTime, 60);
  EXPECT_EQ(CurrentSession().ClassLeaders[0].MaximumDriveTime, 240);
  EXPECT_EQ(CurrentSession().ClassLeaders[0].LSPThreshold, 3);
  EXPECT_EQ(GetClassIndex(CurrentSession(), QStringLiteral("gtd"), false), 0);

  // The built-in colours compare exactly: a lower-case name with blanks is the same class but white.
  EXPECT_EQ(LoadClassColors(CurrentSession(), QStringLiteral("LMP2")), 0x008000);
  EXPECT_EQ(LoadClassColors(CurrentSession(), QStringLiteral(" dpi ")), 0xFFFFFF);
  EXPECT_EQ(GetClassIndex(CurrentSession(), QStringLiteral("DPI"), false), 2);
  EXPECT_EQ(LoadClassColors(CurrentSession(), QString()), 0xFFFFFF);
  // Earlier calls already set the flag, so it is cleared to show that adding "Proto" sets it
  // again.
  Changes(CurrentSession()).Clear();
  EXPECT_EQ(LoadClassColors(CurrentSession(), QStringLiteral("Proto")), 0xFFFFFF);
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::Classes));

  QString name;
  GetClassName(CurrentSession(), 1, name);
  EXPECT_EQ(name, QStringLiteral("LMP2"));
  // name still holds "LMP2" here, so an empty result shows that an index out of range clears it
  // instead of leaving the old text.
  GetClassName(CurrentSession(), -1, name);
  EXPECT_TRUE(name.isEmpty());
  GetClassName(CurrentSession(), 99, name);
  EXPECT_TRUE(name.isEmpty());

  // A black class reads its colour again on every call.
  CurrentSession().ClassLeaders[1].Color = 0;
  WriteData(QStringLiteral("ClassColors.ini"), "[ClassColors]\nLMP2=42\n");
  EXPECT_EQ(LoadClassColors(CurrentSession(), QStringLiteral("LMP2")), 42);

  // Changes the class in the session and the file alike. The file was rewritten above without a
  // GTD key, so the 999 read back can only come from this call.
  SetClassColor(CurrentSession(), QStringLiteral("GTD"), 999);
  EXPECT_EQ(CurrentSession().ClassLeaders[0].Color, 999);
  EXPECT_EQ(IniFile(DataFolder + QStringLiteral("ClassColors.ini"))
                .ReadInteger(QStringLiteral("ClassColors"), QStringLiteral("GTD")),
            999);
}

// An unknown driver is appended and the new index returned; a known one keeps its index. Unlike
// class names, driver names are case-sensitive, so "a. driver" becomes a third entry.
TEST_F(Registry, TeamDrivers) {
  TCompetitorInfo car;
  EXPECT_EQ(FindTeamDriver(QStringLiteral("A. Driver"), car), 0);
  EXPECT_EQ(FindTeamDriver(QStringLiteral("B. Driver"), car), 1);
  EXPECT_EQ(FindTeamDriver(QStringLiteral("A. Driver"), car), 0);
  EXPECT_EQ(FindTeamDriver(QStringLiteral("a. driver"), car), 2);
  EXPECT_EQ(car.Drivers.Length(), 3);
}
