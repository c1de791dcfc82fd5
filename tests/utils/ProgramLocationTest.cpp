/*
 * Runs the start-up registration of a program copy inside a temporary folder and checks where its
 * data go, what the version record holds and when an older version is replaced. The fixture sets
 * the program identity and hands RegisterProgramLocation a host that notes messages, questions,
 * starts and quits instead of carrying them out. The identity, DataFolder and DataFileBase are
 * shared by the whole process, so they are reset after each test. Clearing the record, the
 * recorded map folder and reading a version out of a program file are checked with the same
 * fixture.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"

namespace {

// Opening a file does not create its folders, so they are made first. An existing file is
// overwritten. The ASSERT leaves only this helper, not the test that called it.
void MakeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A missing file reads as empty, so comparing with a non-empty text also proves that the file
// exists.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program file, an application-data root and a record of versions, all in a temporary folder.
class ProgramLocationTest : public ::testing::Test {
 protected:
  void SetUp() override { Use(Path("install/teskaro")); }
  void TearDown() override {
    // The temporary folder goes away with the fixture; paths into it must not reach the next test.
    SetProgramIdentity({});
    DataFolder.clear();
    DataFileBase.clear();
  }

  QString Path(const QString& relative) const { return dir_.filePath(relative); }

  // May be called again within a test to move the running program. The fixed text "new program"
  // tells its file from one written by RecordOlder.
  void Use(const QString& program, const QString& version = "2.0.0.5") {
    MakeFile(program, "new program");
    SetProgramIdentity({program, version, Path("appdata"), Path("config/Teskaro/registry.ini")});
  }

  // Records an older version whose program file exists.
  void RecordOlder(const QString& version, const QString& location) {
    MakeFile(location, "old program " + version.toUtf8());
    IniFile registry(Path("config/Teskaro/registry.ini"));
    registry.WriteString(version, "FileLocation", location);
    registry.WriteFloat(version, "LastUsed", 45000.5);
  }

  // An answer of false stands for No, so a test that does not set it declines every question.
  struct Answers {
    QStringList messages;
    QStringList questions;
    QStringList started;
    bool answer = false;
    int quits = 0;
  };
  // The functions keep a reference to the Answers, which must outlive the host. Starting a program
  // reports success without launching one, and quitting is only counted, so the test process
  // carries on.
  ProgramLocationHost Host(Answers& a) const {
    return {[&a](const QString& t) { a.messages << t; },
            [&a](const QString& t) {
              a.questions << t;
              return a.answer;
            },
            [&a](const QString& p) {
              a.started << p;
              return true;
            },
            [&a] { ++a.quits; }};
  }

  QTemporaryDir dir_;
};

}  // namespace

TEST_F(ProgramLocationTest, DataStayBesideTheProgram) {
  Answers a;
  ASSERT_TRUE(RegisterProgramLocation(Host(a)));
  EXPECT_EQ(DataFolder, Path("install/"));
  EXPECT_EQ(DataFileBase, Path("install/teskaro"));
  EXPECT_TRUE(a.messages.isEmpty());
  EXPECT_FALSE(QFile::exists(Path("install/testfile.tmp")));
  IniFile registry(Path("config/Teskaro/registry.ini"));
  EXPECT_EQ(registry.ReadString("2.0.0.5", "FileLocation"), Path("install/teskaro"));
  EXPECT_GT(registry.ReadFloat("2.0.0.5", "LastUsed"), 40000.0);
}

TEST_F(ProgramLocationTest, DesktopFolderSendsDataToApplicationData) {
  Use(Path("home/Desktop/teskaro.bin"));
  Answers a;
  ASSERT_TRUE(RegisterProgramLocation(Host(a)));
  EXPECT_EQ(DataFolder, Path("appdata/teskaro/"));
  // The suffix is dropped from the folder, appdata/teskaro/, but stays in the file base,
  // teskaro.bin.
  EXPECT_EQ(DataFileBase, Path("appdata/teskaro/teskaro.bin"));
  EXPECT_TRUE(QDir(DataFolder).exists());
  ASSERT_EQ(a.messages.size(), 1);
  EXPECT_EQ(a.messages[0], "Running " + Path("home/Desktop/teskaro.bin") +
                               " from Desktop is not recommended. Please consider moving " +
                               Path("home/Desktop/teskaro.bin") + " to a different location.\r\nSaving data files to " +
                               Path("appdata/teskaro/"));

  // "Desktop" elsewhere in the path, or in another case, keeps the data beside the program.
  for (const char* elsewhere : {"Desktop/tools/teskaro", "home/desktop/teskaro", "MyDesktopX/teskaro"}) {
    Use(Path(elsewhere));
    ASSERT_TRUE(RegisterProgramLocation(Host(a)));
    EXPECT_EQ(DataFileBase, Path(elsewhere));
  }
  // The same Answers served all four calls, so a count of one shows that the three paths above
  // added no message.
  EXPECT_EQ(a.messages.size(), 1);
}

TEST_F(ProgramLocationTest, UnwritableFolderSendsDataToApplicationDataQuietly) {
  Answers a;
  {
    // The fault names only install/, so the application-data folder can still be created. It ends
    // with the block.
    const testsupport::ScopedFileFault unwritable(testsupport::WriteFault(Path("install/")));
    ASSERT_TRUE(RegisterProgramLocation(Host(a)));
  }
  EXPECT_EQ(DataFolder, Path("appdata/teskaro/"));
  EXPECT_TRUE(QDir(DataFolder).exists());
  EXPECT_TRUE(a.messages.isEmpty());
}

TEST_F(ProgramLocationTest, NewVersionOverTheOldFileRegistersWithoutAsking) {
  RecordOlder("1.0.0.0", Path("install/teskaro"));
  // RecordOlder has just overwritten the program file; this puts the new program back on the path
  // that the record still lists under 1.0.0.0.
  Use(Path("install/teskaro"));
  Answers a;
  // Were a question asked, it would get a Yes and start an update, so the test cannot pass by a
  // default No.
  a.answer = true;
  ASSERT_TRUE(RegisterProgramLocation(Host(a)));
  EXPECT_TRUE(a.questions.isEmpty());
  IniFile registry(Path("config/Teskaro/registry.ini"));
  EXPECT_EQ(registry.ReadString("2.0.0.5", "FileLocation"), Path("install/teskaro"));
}

TEST_F(ProgramLocationTest, NoRegistersHereAndStopsAsking) {
  RecordOlder("1.0.0.0", Path("old1/teskaro"));
  RecordOlder("1.5.0.0", Path("old2/teskaro"));
  Answers a;
  ASSERT_TRUE(RegisterProgramLocation(Host(a)));
  ASSERT_EQ(a.questions.size(), 1);  // newest recorded first, then no more questions
  EXPECT_EQ(a.questions[0],
            "First time running this version (2.0.0.5).\r\nWould you like to replace version 1.5.0.0 found at: " +
                Path("old2/teskaro") + "?\r\nYes to update, No to register software in current location.");
  EXPECT_EQ(Contents(Path("old2/teskaro")), "old program 1.5.0.0");
  IniFile registry(Path("config/Teskaro/registry.ini"));
  EXPECT_EQ(registry.ReadString("2.0.0.5", "FileLocation"), Path("install/teskaro"));

  // This version has run now: no question on its next start.
  ASSERT_TRUE(RegisterProgramLocation(Host(a)));
  // The count covers both calls: still one means that the second start asked nothing.
  EXPECT_EQ(a.questions.size(), 1);
}

TEST_F(ProgramLocationTest, YesTakesTheOlderVersionsPlace) {
  RecordOlder("1.0.0.0", Path("old/teskaro"));
  {
    // The block ends this IniFile before RegisterProgramLocation works on the same file.
    IniFile registry(Path("config/Teskaro/registry.ini"));
    registry.WriteString("Application", "MapPath", "/maps");                // never a version
    registry.WriteString("0.9.0.0", "FileLocation", Path("gone/teskaro"));  // file no longer there
  }
  Answers a;
  a.answer = true;
  // False tells the caller not to go on starting, since the copy in the older version's place is
  // launched instead.
  EXPECT_FALSE(RegisterProgramLocation(Host(a)));
  EXPECT_EQ(a.questions.size(), 1);
  EXPECT_EQ(Contents(Path("old/teskaro")), "new program");
  // The old file is kept under its name plus "_V" and its version, and the new program takes the
  // name it had. Both records must follow, as checked below.
  EXPECT_EQ(Contents(Path("old/teskaro_V1.0.0.0")), "old program 1.0.0.0");
  EXPECT_EQ(a.started, QStringList{Path("old/teskaro")});
  EXPECT_EQ(a.quits, 1);
  EXPECT_EQ(a.messages.last(), "Update complete. The program will close and the updated version will launch.");
  IniFile registry(Path("config/Teskaro/registry.ini"));
  EXPECT_EQ(registry.ReadString("1.0.0.0", "FileLocation"), Path("old/teskaro_V1.0.0.0"));
  EXPECT_EQ(registry.ReadString("2.0.0.5", "FileLocation"), Path("old/teskaro"));
  EXPECT_EQ(registry.ReadString("Application", "MapPath"), "/maps");
}

TEST_F(ProgramLocationTest, FailedBackupLeavesEverythingAsItWas) {
  RecordOlder("1.0.0.0", Path("old/teskaro"));
  MakeFile(Path("old/teskaro_V1.0.0.0"), "in the way");  // the rename cannot replace it
  // Comparing the whole file afterwards catches any change to the record, also a new entry for the
  // running version.
  const QByteArray before = Contents(Path("config/Teskaro/registry.ini"));
  Answers a;
  a.answer = true;
  // False comes back here as well as after a completed update, so the result alone does not tell
  // the two apart.
  EXPECT_FALSE(RegisterProgramLocation(Host(a)));
  ASSERT_EQ(a.messages.size(), 1);
  EXPECT_TRUE(a.messages[0].startsWith("Error backing up old version " + Path("old/teskaro") + "\r\n"));
  EXPECT_EQ(Contents(Path("old/teskaro")), "old program 1.0.0.0");
  EXPECT_EQ(Contents(Path("config/Teskaro/registry.ini")), before);
  EXPECT_TRUE(a.started.isEmpty());
}

TEST_F(ProgramLocationTest, ClearVersionRegistryKeepsTheRunningProgramAndApplication) {
  RecordOlder("1.0.0.0", Path("old/teskaro"));
  {
    IniFile registry(Path("config/Teskaro/registry.ini"));
    registry.WriteString("Application", "MapPath", "/maps");
    // The running program recorded, as it always is after start-up, also under an older version.
    registry.WriteString("2.0.0.5", "FileLocation", Path("install/teskaro"));
    // This entry must go while its file stays, because the path is that of the running program.
    registry.WriteString("1.9.0.0", "FileLocation", Path("install/teskaro"));
  }
  // With true the files of the cleared versions are deleted as well; with false, further down,
  // only their entries go.
  EXPECT_TRUE(ClearVersionRegistry(true));
  EXPECT_FALSE(QFile::exists(Path("old/teskaro")));
  EXPECT_EQ(Contents(Path("install/teskaro")), "new program");
  IniFile registry(Path("config/Teskaro/registry.ini"));
  EXPECT_EQ(registry.Sections(), (QStringList{"Application", "2.0.0.5"}));
  EXPECT_EQ(registry.ReadString("2.0.0.5", "FileLocation"), Path("install/teskaro"));
  EXPECT_EQ(registry.ReadString("Application", "MapPath"), "/maps");

  RecordOlder("1.0.0.0", Path("old/teskaro"));
  EXPECT_TRUE(ClearVersionRegistry(false));
  EXPECT_TRUE(QFile::exists(Path("old/teskaro")));
  EXPECT_FALSE(IniFile(Path("config/Teskaro/registry.ini")).SectionExists("1.0.0.0"));
}

// The map folder the record names, ending in one separator; without one, "Maps" beside the program.
TEST_F(ProgramLocationTest, RecordedMapFolderEndsInASeparator) {
  // Nothing has been recorded yet and RegisterProgramLocation has not run, so this folder follows
  // from the program's path alone.
  EXPECT_EQ(RecordedMapFolder(), Path("install") + "/Maps/");
  struct Case {
    const char* recorded;
    const char* want;
  };
  // Only the first gains a slash. A closing backslash counts as a separator too, so nothing is
  // added to the third.
  const Case cases[] = {{"/maps", "/maps/"}, {"/maps/", "/maps/"}, {"C:\\maps\\", "C:\\maps\\"}};
  for (const Case& c : cases) {
    {
      IniFile registry(Path("config/Teskaro/registry.ini"));
      registry.WriteString("Application", "MapPath", c.recorded);
    }
    EXPECT_EQ(RecordedMapFolder(), c.want) << c.recorded;
  }
}

TEST_F(ProgramLocationTest, VersionTextOfTheRunningProgramAndOfOtherCopies) {
  SetProgramIdentity({});
  const QString saved = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion("3.2");
  EXPECT_EQ(GetFileVersionText(QCoreApplication::applicationFilePath()), "3.2.0.0");
  EXPECT_EQ(GetFileVersionText(Path("install/teskaro")), "");
  // The application version belongs to the whole process, so later tests must find the old one.
  QCoreApplication::setApplicationVersion(saved);

  // Another copy tells the version marked in its file: the first valid mark counts, also one cut
  // by the reader's 1 MiB pieces; a file without one, or a folder, has none.
  const QByteArray mark(kFileVersionPrefix);
  const struct {
    const char* name;
    QByteArray bytes;
    const char* want;
  } cases[] = {
      {"plain", QByteArray(5000, 'x') + mark + "2.7.0.118" + '\0' + QByteArray(100, 'y'), "2.7.0.118"},
      {"split", QByteArray((1 << 20) - 10, '\1') + mark + "1.0.3.4" + '\0', "1.0.3.4"},
      {"bad first", mark + '\0' + mark + "1.2.3" + '\0' + mark + "70000.1.1.1" + '\0' + mark + "4.3.2.1" + '\0',
       "4.3.2.1"},
      {"unended", QByteArray(10, 'z') + mark + "5.5.5.5", ""},
      {"none", QByteArray(3000, 'q'), ""},
  };
  for (const auto& c : cases) {
    const QString file = Path(QStringLiteral("copies/") + QString::fromLatin1(c.name));
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(c.bytes);
    // Closing writes out what is still buffered; otherwise the reader could find the file
    // incomplete.
    out.close();
    EXPECT_EQ(GetFileVersionText(file), c.want) << c.name;
  }
  EXPECT_EQ(GetFileVersionText(Path("copies")), "");
}
