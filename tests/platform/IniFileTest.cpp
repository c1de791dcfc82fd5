/*
 * Checks IniFile from raw bytes on disk to typed values and back. Most tests write a file byte by
 * byte, load it, read or change it through section and key names, save with UpdateFile or by
 * letting the object go, and then compare the bytes or load the file again. The rest cover what
 * must not happen: a file that could not be loaded being overwritten, a failed save damaging the
 * last good file, or objects that share a copy losing each other's keys. Files live in a temporary
 * folder made anew for each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include "common/TestSupport.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"

namespace {

// The ASSERT needs a function that returns void, and its failure ends only this helper: the
// calling test runs on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class IniFileTest : public ::testing::Test {
 protected:
  QString Path(const QString& name = QStringLiteral("test.ini")) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

}  // namespace

TEST_F(IniFileTest, UnchangedFileIsWrittenBackByteForByte) {
  // Holds what a plain parse and rewrite would lose: comments, blanks around the equals sign, a
  // trailing space and a line that is no key at all.
  const QByteArray original =
      "; settings of the results window\r\n"
      "[Main Form]\r\n"
      "Left=120\r\n"
      "Caption = Session  Results \r\n"
      "\r\n"
      "[Columns]\r\n"
      "# old comment\r\n"
      "Col/1$=POS\r\n"
      "not a key line\r\n";
  WriteBytes(Path(), original);
  IniFile ini(Path());
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(Path()), original);
  // The value is trimmed at its ends only: the two spaces inside it stay. The file itself keeps
  // the outer blanks, as the byte comparison shows.
  EXPECT_EQ(ini.ReadString("Main Form", "Caption"), "Session  Results");
  // Neither the comment nor the line without an equals sign counts as a key.
  EXPECT_EQ(ini.Keys("Columns"), QStringList{"Col/1$"});
}

TEST_F(IniFileTest, NamesMatchInAnyCaseAndTrimmed) {
  WriteBytes(Path(), "[Car Colors]\r\n  Car 7/B $x  =  12  \r\n");
  IniFile ini(Path());
  EXPECT_EQ(ini.ReadInteger("car colors", "car 7/b $X"), 12);
  EXPECT_EQ(ini.ReadInteger(" CAR COLORS ", " Car 7/B $x "), 12);
  EXPECT_TRUE(ini.SectionExists("CAR COLORS"));
  EXPECT_TRUE(ini.ValueExists("car colors", "CAR 7/B $X"));
  // A name must match as a whole; the beginning of a key is not enough.
  EXPECT_FALSE(ini.ValueExists("car colors", "Car 7"));

  ini.WriteString("CAR colors", "CAR 7/B $X", "13");
  EXPECT_EQ(ini.Keys("Car Colors"), QStringList{"Car 7/B $x"});  // first spelling stays
  ini.UpdateFile();
  // A changed key is written as name=value without the blanks it had, while its name keeps the
  // spelling of the file.
  EXPECT_EQ(ReadBytes(Path()), "[Car Colors]\r\nCar 7/B $x=13\r\n");
}

TEST_F(IniFileTest, MissingFileReadsEmptyWithDefaults) {
  IniFile ini(Path("absent/none.ini"));
  EXPECT_TRUE(ini.Sections().isEmpty());
  // The folder is missing as well as the file; loading still raises nothing, and every typed read
  // gives the default passed in.
  EXPECT_EQ(ini.ReadString("A", "B", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadInteger("A", "B", -4), -4);
  EXPECT_TRUE(ini.ReadBool("A", "B", true));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("A", "B", 2.5), 2.5);
  EXPECT_FALSE(QFile::exists(Path("absent/none.ini")));  // reading never creates it
}

TEST_F(IniFileTest, NumbersAndBooleans) {
  WriteBytes(Path(),
             "[N]\nzero=0\none=1\nminus=-7\nbig=3000000000\nhex=$1F\nhex2=0x10\nallbits=$FFFFFFFF\n"
             "text=abc\nempty=\nfloat=1.25\ncomma=1,25\nspaced=1 2\n");
  IniFile ini(Path());
  struct Case {
    const char* key;
    int32_t integer;
    bool boolean;
  };
  // The defaults are 99 and true, so those results mark a value that was not taken as a number.
  // 3000000000 is above the 32-bit maximum of 2147483647 and gives 99, whereas $FFFFFFFF is taken
  // as a 32-bit pattern and gives -1. Both $ and 0x introduce hexadecimal: $1F is 31 and 0x10 is
  // 16. A number other than zero is true, even -7.
  const Case cases[] = {{"zero", 0, false},  {"one", 1, true},     {"minus", -7, true},   {"big", 99, true},
                        {"hex", 31, true},   {"hex2", 16, true},   {"allbits", -1, true}, {"text", 99, true},
                        {"empty", 99, true}, {"spaced", 99, true}, {"missing", 99, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadInteger("N", c.key, 99), c.integer) << c.key;
    EXPECT_EQ(ini.ReadBool("N", c.key, true), c.boolean) << c.key;
  }
  // Together with the true default in the table this shows that the result for a text is the
  // default itself, not a fixed value.
  EXPECT_FALSE(ini.ReadBool("N", "text", false));
  EXPECT_EQ(ini.ReadInt64("N", "big", 0), 3000000000LL);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "float", 0), 1.25);
  // The file uses a decimal point; 1,25 is no number here and is not cut to 1 either.
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "comma", -1), -1);

  ini.WriteBool("W", "on", true);
  ini.WriteBool("W", "off", false);
  ini.WriteInteger("W", "colour", -16777201);
  ini.WriteFloat("W", "f", 0.1);
  // Values come back in the order they were first written, booleans as 1 and 0, and 0.1 without
  // the digits of its binary approximation.
  EXPECT_EQ(ini.ReadSectionValues("W"), (QStringList{"on=1", "off=0", "colour=-16777201", "f=0.1"}));
}

TEST_F(IniFileTest, OrderOfFirstAppearanceAndRepeatedSectionsMerge) {
  // The third header differs from the first only in case, so z joins section B, and its x=9 comes
  // second to the x=1 already there.
  WriteBytes(Path(), "[B]\r\nx=1\r\n\r\n[A]\r\ny=2\r\n\r\n[b]\r\nz=3\r\nx=9\r\n");
  IniFile ini(Path());
  EXPECT_EQ(ini.Sections(), (QStringList{"B", "A"}));
  EXPECT_EQ(ini.Keys("b"), (QStringList{"x", "z"}));
  EXPECT_EQ(ini.ReadString("B", "x"), "1");  // the first of a repeated key counts

  ini.WriteString("A", "new", "v");
  ini.WriteString("C", "k", "w");
  ini.UpdateFile();
  IniFile again(Path());
  EXPECT_EQ(again.Sections(), (QStringList{"B", "A", "C"}));
  EXPECT_EQ(again.Keys("A"), (QStringList{"y", "new"}));
  EXPECT_EQ(again.ReadString("b", "z"), "3");
  // A new key goes directly after the last key of its section, before the blank line that
  // separates it from the next section.
  EXPECT_TRUE(ReadBytes(Path()).contains("y=2\r\nnew=v\r\n\r\n"));
  // A new section goes to the end of the file, set apart by a blank line.
  EXPECT_TRUE(ReadBytes(Path()).endsWith("\r\n\r\n[C]\r\nk=w\r\n"));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey) {
  IniFile ini(Path());
  ini.WriteString("S1", "a", "1");
  ini.WriteString("S1", "b", "2");
  ini.WriteString("S2", "c", "3");
  ini.DeleteKey("s1", "A");
  ini.EraseSection("s2");
  // Deleting a key or section that does not exist does nothing and raises nothing.
  ini.DeleteKey("nothing", "x");
  ini.EraseSection("nothing");
  ini.WriteString("S3", "d", "4");
  ini.UpdateFile();
  IniFile again(Path());
  EXPECT_EQ(again.Sections(), (QStringList{"S1", "S3"}));
  EXPECT_EQ(again.ReadSectionValues("S1"), QStringList{"b=2"});
  EXPECT_FALSE(again.SectionExists("S2"));
}

TEST_F(IniFileTest, EncodingsAreReadAndUtf8IsWritten) {
  WriteBytes(Path("bom.ini"), "\xEF\xBB\xBF[Drivers]\r\nname=J\xC3\xA9r\xC3\xB4me\r\n");
  // These bytes are not valid UTF-8: E9 would have to be followed by continuation bytes, not by
  // the letter r. The file is then read as Windows-1252, where 80 is the euro sign.
  WriteBytes(Path("ansi.ini"), "[Drivers]\r\nname=J\xE9r\xF4me \x80\r\n");
  EXPECT_EQ(IniFile(Path("bom.ini")).ReadString("drivers", "name"), QString::fromUtf8("Jérôme"));
  {
    IniFile ansi(Path("ansi.ini"));
    EXPECT_EQ(ansi.ReadString("drivers", "name"), QString::fromUtf8("Jérôme €"));
    ansi.UpdateFile();
  }
  // Nothing was set, yet the save rewrites the file: the change of encoding alone is enough. No
  // byte order mark is added.
  EXPECT_EQ(ReadBytes(Path("ansi.ini")), "[Drivers]\r\nname=J\xC3\xA9r\xC3\xB4me \xE2\x82\xAC\r\n");
}

TEST_F(IniFileTest, AtomicSaveLeavesNoTemporaryFiles) {
  {
    IniFile ini(Path());
    for (int i = 0; i < 50; ++i) ini.WriteInteger("S", QStringLiteral("k%1").arg(i), i);
    ini.UpdateFile();
    ini.WriteInteger("S", "k0", 100);
  }  // pending change saved by the destructor
  // Hidden files are listed too, so that a leftover temporary file with a leading dot would show.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"test.ini"});
  EXPECT_EQ(IniFile(Path()).ReadInteger("S", "k0"), 100);
}

TEST_F(IniFileTest, NamesThatCannotBeReadBackAreRefused) {
  IniFile ini(Path());
  // Written out, this would be a=b=x and come back as key a with the value b=x.
  EXPECT_THROW(ini.WriteString("S", "a=b", "x"), EConvertError);
  EXPECT_THROW(ini.WriteString("S", "", "x"), EConvertError);
  EXPECT_THROW(ini.WriteString("S]", "a", "x"), EConvertError);
  ini.WriteString("S", "multi", "line one\r\nline two");
  // A line break in a value would split it over two lines of the file, so CR LF becomes one space.
  EXPECT_EQ(ini.ReadString("S", "multi"), "line one line two");
  EXPECT_FALSE(ini.SectionExists("S]"));
}

TEST_F(IniFileTest, UnreadableFileIsNeverReplaced) {
  WriteBytes(Path(), "[S]\r\nkeep=1\r\n");
  {
    // Declared before the IniFile, the fault outlives it: the load, the explicit save and the
    // destructor all run under it. It ends with the block, before the file is checked.
    const testsupport::ScopedFileFault unreadable(testsupport::ReadFault(Path()));
    IniFile ini(Path());
    ini.WriteString("S", "other", "2");
    EXPECT_THROW(ini.UpdateFile(), EInOutError);
  }  // the destructor does not write it either
  EXPECT_EQ(ReadBytes(Path()), "[S]\r\nkeep=1\r\n");
}

TEST_F(IniFileTest, OversizedFileIsRefusedAndKept) {
  // 200,000 sections took 918 MB and 19 s to start; a 100 MB value was written back whole.
  QByteArray big;
  // Stops at the first size above the limit, so the file is too large by less than one section.
  for (int i = 0; big.size() <= kMaxIniFileBytes; ++i) big += "[S" + QByteArray::number(i) + "]\r\nk=1\r\n";
  WriteBytes(Path(), big);
  {
    IniFile ini(Path());
    // An oversized file does not make the constructor throw. The reason is kept in LoadError, the
    // object behaves as if empty, and the save is what raises.
    EXPECT_TRUE(ini.LoadError().contains(QStringLiteral("larger than 4 MB"))) << ini.LoadError().toStdString();
    EXPECT_TRUE(ini.Sections().isEmpty());
    EXPECT_EQ(ini.ReadInteger("S1", "k", 7), 7) << "the defaults hold";
    ini.WriteString("S", "other", "2");
    EXPECT_THROW(ini.UpdateFile(), EInOutError);
  }
  EXPECT_EQ(ReadBytes(Path()).size(), big.size()) << "never written over";

  // Up to the bound a file is read as before.
  WriteBytes(Path(), "[S]\r\nk=" + QByteArray(1 << 20, 'x') + "\r\n");
  IniFile ini(Path());
  EXPECT_TRUE(ini.LoadError().isEmpty());
  EXPECT_EQ(ini.ReadString("S", "k").size(), 1 << 20);
}

TEST_F(IniFileTest, KeysKeepTheirValuesThroughDeletesClearsAndErases) {
  // One index serves every section: a change in one never moves the keys of another or of itself.
  WriteBytes(Path(), "[A]\r\na=1\r\nb=2\r\n; note\r\nc=3\r\n\r\n[B]\r\na=10\r\nb=20\r\n\r\n[C]\r\nz=9\r\n");
  IniFile ini(Path());
  ini.DeleteKey("A", "a");
  ini.EraseSection("B");
  ini.WriteString("A", "d", "4");
  ini.WriteString("B", "a", "11");  // a new section of an erased name
  // Clearing differs from erasing: C keeps its header and its place in the file, while B was
  // removed and is created anew at the end. That gives the order A, C, B checked below.
  ini.ClearSection("C");
  ini.WriteString("C", "y", "8");
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  };
  // A dash is the default passed to ReadString and stands for a key that must be gone.
  const Case cases[] = {{"A", "a", "-"},  {"A", "b", "2"}, {"A", "c", "3"}, {"A", "d", "4"},
                        {"B", "a", "11"}, {"B", "b", "-"}, {"C", "z", "-"}, {"C", "y", "8"}};
  for (const Case& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "-"), c.want) << c.section << "/" << c.key;
  ini.UpdateFile();
  // The comment between the keys of A survives the deletion of a, and d follows c, the last key
  // left in that section.
  EXPECT_EQ(ReadBytes(Path()), "[A]\r\nb=2\r\n; note\r\nc=3\r\nd=4\r\n\r\n[C]\r\ny=8\r\n\r\n[B]\r\na=11\r\n");
  EXPECT_EQ(IniFile(Path()).Sections(), (QStringList{"A", "C", "B"}));
}

TEST_F(IniFileTest, SectionsAndKeysByTheHundredThousandStayCheap) {
  // 230,000 sections took 1.5 GB and a minute to start (a table per section, read 50 times); 170,000
  // keys of one section cleared one by one never finished.
  QByteArray many;
  for (int i = 0; i < 180000; ++i)
    many += "[S" + QByteArray::number(i) + "]\r\nK=" + QByteArray::number(i % 10) + "\r\n";
  many += "[Wide]\r\n";
  for (int i = 0; i < 40000; ++i) many += "ColumnWidth_" + QByteArray::number(i) + "=40\r\n";
  // Guards the test itself: a file above the limit would be refused, and nothing below would
  // measure a large file.
  ASSERT_LE(many.size(), kMaxIniFileBytes);
  WriteBytes(Path(), many);
  IniFile ini(Path());
  EXPECT_EQ(ini.Sections().size(), 180001);
  // 179997 % 10 is 7. The section sits near the end of the file and is asked for in the other
  // letter case.
  EXPECT_EQ(ini.ReadInteger("s179997", "k"), 7);
  EXPECT_EQ(ini.ReadInteger("wide", "columnwidth_39999"), 40);
  ini.ClearSection("Wide");
  for (int i = 0; i < 200; ++i) ini.WriteInteger("Wide", QStringLiteral("ColumnWidth_%1").arg(i), i);
  EXPECT_EQ(ini.Keys("Wide").size(), 200);
  EXPECT_EQ(ini.ReadInteger("Wide", "ColumnWidth_199"), 199);
  // The file held this key with the value 40 before the clear. Getting the default shows that
  // lookups no longer find cleared keys, not merely that the list of keys is short.
  EXPECT_EQ(ini.ReadInteger("Wide", "ColumnWidth_200", -1), -1);
}

TEST_F(IniFileTest, SharedCopyIsReadOnceAndWrittenOnlyWhenChanged) {
  WriteBytes(Path(), "[Application]\r\nVersion=1\r\n[TfrmRunningOrder]\r\nVisible=1\r\n");
  // A time one day back makes a later write visible, even one made within the same second as the
  // setup.
  const QDateTime old = QDateTime::currentDateTime().addDays(-1);
  {
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
  }
  int opens = 0;
  const QString path = Path();
  // Returning false lets the open go ahead, so this only counts. Opens under another name, such as
  // a temporary file, are not counted, which is why the modification time is checked as well.
  const testsupport::ScopedFileFault counter([&opens, path](const QString& name, QIODevice::OpenMode) {
    if (name == path) ++opens;
    return false;
  });
  // Must stay alive for the rest of the test: while it exists, the IniFile objects made for this
  // path work on one copy instead of loading the file each time.
  const SharedIniFile shared(Path());
  for (int i = 0; i < 50; ++i) {
    IniFile ini(Path());
    EXPECT_TRUE(ini.ReadBool("TfrmRunningOrder", "Visible"));
    ini.WriteString("Application", "Version", "1");  // the same value: no change
    ini.UpdateFile();
  }
  EXPECT_EQ(opens, 1) << "read once, never written while unchanged";
  EXPECT_EQ(QFileInfo(Path()).lastModified(), old);

  // Writers nested in one another share the copy: neither loses the other's keys.
  {
    IniFile outer(Path());
    outer.WriteString("Outer", "k", "1");
    {
      IniFile inner(Path());
      // The outer object has not saved yet, so this value can only come from the shared copy.
      EXPECT_EQ(inner.ReadString("Outer", "k"), "1");
      inner.WriteString("Inner", "k", "2");
    }
    outer.WriteString("Outer", "j", "3");
  }
  const QByteArray written = ReadBytes(Path());
  EXPECT_TRUE(written.contains("[Inner]\r\nk=2") && written.contains("[Outer]\r\nk=1\r\nj=3")) << written.toStdString();

  // Changed by someone else: the copy follows the file.
  WriteBytes(Path(), "[Application]\r\nVersion=22\r\n");
  EXPECT_EQ(IniFile(Path()).ReadInteger("Application", "Version"), 22);
}

namespace {

// In a child (a death test): no file may grow, as on a full disk. 3 when the save failed, naming
// the disk's reason, and left the settings file as it was (and no file at all where there was
// none), 1 otherwise.
int SaveOnAFullDisk(const QString& kept, const QString& fresh) {
  // By default this signal ends the process as soon as a write passes the size limit. Ignored, the
  // write fails with EFBIG instead and the save can report it.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit is lowered, which needs no privilege. Reading is not affected, so the
  // files can still be compared.
  limit.rlim_cur = 0;
  setrlimit(RLIMIT_FSIZE, &limit);
  const QByteArray before = testsupport::ReadFile(kept);
  int failed = 0;
  for (const QString& name : {kept, fresh}) {
    IniFile ini(name);
    ini.WriteString(QStringLiteral("Lap"), QStringLiteral("Time"), QStringLiteral("95123"));
    try {
      ini.UpdateFile();
    } catch (const EInOutError& e) {
      // The disk's own words ("File too large" under the limit, "No space left on device" on a full
      // disk), not those of the cancelled save.
      if (e.Message().contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) ++failed;
      // Without this the destructor would try to save the pending change again.
      ini.Reload();  // nothing left to save as the object goes
    }
  }
  return failed == 2 && testsupport::ReadFile(kept) == before && !QFileInfo::exists(fresh) ? 3 : 1;
}

}  // namespace

// A settings or default-lap file saved on a full disk: the save fails with the disk's reason and the
// last good file stays; a file that was not there is not left behind empty.
TEST(IniFileDeathTest, ASaveTheDiskRefusesLeavesTheFileAsItWas) {
  QTemporaryDir dir;
  const QString kept = dir.filePath(QStringLiteral("teskaro.ini"));
  {
    IniFile ini(kept);
    ini.WriteString(QStringLiteral("Lap"), QStringLiteral("Time"), QStringLiteral("90000"));
    ini.UpdateFile();
  }
  const QString fresh = dir.filePath(QStringLiteral("Track_DefaultLap.lap"));
  // The limit and the ignored signal last as long as their process, so the save runs in a child
  // and the other tests keep normal files. _Exit ends that child without exit handlers or static
  // destructors. The empty pattern accepts whatever it prints.
  EXPECT_EXIT(std::_Exit(SaveOnAFullDisk(kept, fresh)), ::testing::ExitedWithCode(3), "");
}
