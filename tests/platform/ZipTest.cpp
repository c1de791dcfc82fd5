/*
 * Tests the zip helpers against real archives on disk, from packing and listing to extraction
 * under a folder. Archives come either from CreateZip or from WriteRawZip, which goes straight to
 * libzip so that entry names can hold folders and "..". The tests that touch files share the
 * ZipTest fixture, whose temporary directory holds inputs, archives and output. Two table tests
 * check the path rules alone, without any archive. Refusals are expected as EZipError, and the
 * tests then look at the disk for what must not have been left there.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Zip.h"

namespace {

// A failed ASSERT leaves only this helper, not the calling test, so the caller would run on
// without the file. The destructor closes the file, so the bytes are flushed by the time this
// returns.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A file that can't be opened reads as empty, the same as an empty file, so compare the result
// with non-empty bytes only.
QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An archive with entry names as a hostile tool would store them (CreateZip only stores file names).
void WriteRawZip(const QString& zipPath, const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
  int code = 0;
  zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : entries) {
    // The last argument 0 leaves the buffer with the caller, and libzip doesn't copy it. The bytes
    // are read only in zip_close, so entries must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    ASSERT_NE(source, nullptr);
    // On success the archive owns the source. Flags 0 doesn't allow overwriting, so a name given
    // twice fails here.
    ASSERT_GE(zip_file_add(z, name.constData(), source, 0), 0) << name.constData();
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Each test gets its own directory, removed with the fixture, so fixed names such as "into" can't
// clash between tests.
class ZipTest : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

}  // namespace

TEST_F(ZipTest, RoundTripKeepsNamesSizesAndBytes) {
  QByteArray big;
  // 51 bytes a line, so 1,020,000 bytes in all.
  for (int i = 0; i < 20000; ++i) big += "$F,9999,\"00:00:00\",\"14:05:00\",\"00:00:00\",\"Green \"\r\n";
  WriteBytes(Path("race.log"), big);
  WriteBytes(Path("notes.txt"), "pit lane closed\r\n");
  QDir().mkpath(Path("sub"));
  WriteBytes(Path("sub/empty.txt"), {});

  CreateZip(Path("out.zip"), {Path("race.log"), Path("notes.txt"), Path("sub/empty.txt")});
  const std::vector<ZipEntry> entries = ListZipEntries(Path("out.zip"));
  // Fatal, because the checks below index the entries.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "race.log");
  EXPECT_EQ(entries[0].size, big.size());
  EXPECT_EQ(entries[1].name, "notes.txt");
  // The "sub/" folder is dropped from the stored name.
  EXPECT_EQ(entries[2].name, "empty.txt");
  EXPECT_EQ(entries[2].size, 0);

  ExtractZipEntry(Path("out.zip"), "race.log", Path("back.log"));
  EXPECT_EQ(ReadBytes(Path("back.log")), big);
}

TEST_F(ZipTest, FailuresNameTheArchiveAndCause) {
  WriteBytes(Path("not-a-zip.zip"), "plain text, not an archive");
  WriteBytes(Path("a.txt"), "a");
  QDir().mkpath(Path("sub"));
  WriteBytes(Path("sub/a.txt"), "another a");
  CreateZip(Path("ok.zip"), {Path("a.txt")});
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"missing archive", [&] { ListZipEntries(Path("missing.zip")); }},
      {"not an archive", [&] { ListZipEntries(Path("not-a-zip.zip")); }},
      {"missing entry", [&] { ExtractZipEntry(Path("ok.zip"), "b.txt", Path("b.txt")); }},
      {"missing input file", [&] { CreateZip(Path("new.zip"), {Path("nothing.txt")}); }},
      {"two files of one name",
       [&] {
         // Different files in different folders, but both would be stored as "a.txt".
         CreateZip(Path("twice.zip"), {Path("a.txt"), Path("sub/a.txt")});
       }},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // Reached only when the call returned without throwing.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EZipError& e) {
      EXPECT_FALSE(e.Message().isEmpty()) << c.what;
    }
  }
  EXPECT_FALSE(QFile::exists(Path("b.txt")));
  EXPECT_FALSE(QFile::exists(Path("twice.zip")));
}

TEST(ZipEntryTargetPath, NamesThatLeaveTheFolderAreRefused) {
  struct Case {
    const char* name;
    const char* want;  // relative to the folder, "" = refused
  };
  const Case cases[] = {
      {"race.log", "race.log"},
      {"logs/race.log", "logs/race.log"},
      {"logs\\race.log", "logs/race.log"},
      {"./race.log", "race.log"},
      {"a//b.log", "a/b.log"},
      {"../race.log", ""},
      {"logs/../../race.log", ""},
      {"logs/../race.log", ""},  // no ".." at all, even one that stays inside
      {"..\\race.log", ""},
      {"/etc/passwd", ""},
      {"\\windows\\race.log", ""},
      {"C:/race.log", ""},
      {"c:race.log", ""},
      {"logs/", ""},
      {"", ""},
      {".", ""},
  };
  const QString folder = QStringLiteral("/tmp/replay");
  for (const Case& c : cases) {
    // A refusal is an empty path; otherwise "a//b.log" must give "/tmp/replay/a/b.log".
    const QString want = *c.want ? folder + QLatin1Char('/') + QString::fromUtf8(c.want) : QString();
    EXPECT_EQ(ZipEntryTargetPath(folder, QString::fromUtf8(c.name)), want) << c.name;
  }
}

TEST_F(ZipTest, UnsafeEntriesAreRefusedAndNothingIsWrittenOutside) {
  WriteRawZip(Path("evil.zip"), {{"../escape.log", "x"}, {"/abs.log", "y"}, {"ok/../../up.log", "z"}});
  QDir().mkpath(Path("into"));
  for (const char* name : {"../escape.log", "/abs.log", "ok/../../up.log"}) {
    try {
      ExtractZipEntrySafely(Path("evil.zip"), QString::fromUtf8(name), Path("into"));
      ADD_FAILURE() << name << " was extracted";
    } catch (const EZipError& e) {
      EXPECT_TRUE(e.Message().contains("refused")) << e.what();
    }
  }
  // Both names climb one level above "into": "ok/.." comes back to it and the next ".." leaves it,
  // so a file written there would land in the fixture's directory.
  EXPECT_FALSE(QFile::exists(Path("escape.log")));
  EXPECT_FALSE(QFile::exists(Path("up.log")));

  // A folder inside that links outside is no way out either.
  QDir().mkpath(Path("outside"));
  // The entry name "logs/race.log" is acceptable as text, so only a look at the folders on disk
  // can refuse it.
  ASSERT_TRUE(QFile::link(Path("outside"), Path("into/logs")));
  WriteRawZip(Path("linked.zip"), {{"logs/race.log", "x"}});
  EXPECT_THROW(ExtractZipEntrySafely(Path("linked.zip"), "logs/race.log", Path("into")), EZipError);
  EXPECT_TRUE(QDir(Path("outside")).isEmpty());
  // Removes the link, not the folder it points to, so that the listing below can be empty.
  QFile::remove(Path("into/logs"));
  EXPECT_EQ(QDir(Path("into")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(ZipTest, ExistingFilesThatDifferAreKeptAndTheEntryGetsANumberedName) {
  WriteRawZip(Path("r.zip"), {{"race.log", "new bytes"}, {"logs/day.txt", "day"}});
  QDir().mkpath(Path("into"));
  WriteBytes(Path("into/race.log"), "old bytes");
  WriteBytes(Path("into/race (1).log"), "older bytes");

  // Differs from both: the first free number.
  EXPECT_EQ(ExtractZipEntrySafely(Path("r.zip"), "race.log", Path("into")), Path("into/race (2).log"));
  EXPECT_EQ(ReadBytes(Path("into/race.log")), "old bytes");
  EXPECT_EQ(ReadBytes(Path("into/race (1).log")), "older bytes");
  EXPECT_EQ(ReadBytes(Path("into/race (2).log")), "new bytes");
  // The same bytes again reuse the file written before rather than adding "(3)".
  EXPECT_EQ(ExtractZipEntrySafely(Path("r.zip"), "race.log", Path("into")), Path("into/race (2).log"));
  EXPECT_FALSE(QFile::exists(Path("into/race (3).log")));
  // A sub-folder inside the archive's folder is made.
  EXPECT_EQ(ExtractZipEntrySafely(Path("r.zip"), "logs/day.txt", Path("into")), Path("into/logs/day.txt"));
  EXPECT_EQ(ReadBytes(Path("into/logs/day.txt")), "day");
  // No temporaries left behind.
  EXPECT_EQ(QDir(Path("into")).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(NumberedFileName, Table) {
  struct Case {
    const char* path;
    int n;
    const char* want;
  };
  // The number goes before the last extension only, or at the end of a name without one.
  const Case cases[] = {
      {"/a/race.log", 1, "/a/race (1).log"},
      {"/a/race.2009.log", 2, "/a/race.2009 (2).log"},
      {"/a/README", 3, "/a/README (3)"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberedFileName(c.path, c.n), c.want) << c.path;
}

TEST_F(ZipTest, EntryPastTheBoundIsRefusedBeforeAnythingIsWritten) {
  // A 4 MB archive held a log and a 4 GiB entry of zeros, unpacked beside it.
  const QByteArray zeros(3 << 20, '\0');
  WriteRawZip(Path("big.zip"), {{"zeros.log", zeros}, {"race.log", "$A\r\n"}});
  QDir().mkpath(Path("out"));
  try {
    // The bound is 1,048,576 bytes against an entry of 3,145,728. Zeros compress to very little,
    // so it is the unpacked size that must be compared, not the size of the archive.
    ExtractZipEntrySafely(Path("big.zip"), "zeros.log", Path("out"), qint64(1) << 20);
    ADD_FAILURE() << "no refusal";
  } catch (const EZipError& error) {
    EXPECT_TRUE(error.Message().contains("holds 3 MB, more than the 1 MB taken")) << error.Message().toStdString();
  }
  EXPECT_TRUE(QDir(Path("out")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  // Under the same bound the 4-byte entry still comes out: the limit is for the entry asked for,
  // not for the archive's total.
  EXPECT_EQ(ReadBytes(ExtractZipEntrySafely(Path("big.zip"), "race.log", Path("out"), qint64(1) << 20)), "$A\r\n");
}
