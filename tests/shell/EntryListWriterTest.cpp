// The entry list written as text, ini and class files.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/IniFile.h"
#include "shell/EntryListWriter.h"

namespace {

// The arguments come in the order in which a driver's four fields appear in the written line:
// name, town, country, then the grade, which is held in License.
TTeamDriver Driver(const char* name, const char* town, const char* country, const char* grade) {
  TTeamDriver d;
  d.FullName = QString::fromUtf8(name);
  d.HomeTown = QString::fromUtf8(town);
  d.Country = QString::fromUtf8(country);
  d.License = QString::fromUtf8(grade);
  return d;
}

// Number, class and drivers vary and the other values are fixed, so an expected line can be
// written out by hand. classNr is a zero-based index into the class array; 5 or -1 points at no
// class in these tests.
TCompetitorInfo Car(const char* number, int32_t classNr, std::vector<TTeamDriver> drivers = {}) {
  TCompetitorInfo car;
  car.RegNr = QString::fromLatin1(number);
  car.ClassNr = classNr;
  car.FirstName = QStringLiteral("Ann");
  car.LastName = QStringLiteral("Lee");
  car.HomeTown = QStringLiteral("Leeds");
  car.TeamName = QStringLiteral("Team");
  car.Make = QStringLiteral("Make");
  car.Sponsor = QStringLiteral("Sponsor");
  car.Drivers.SetLength(static_cast<int32_t>(drivers.size()));
  for (size_t i = 0; i < drivers.size(); ++i) car.Drivers[int32_t(i)] = drivers[i];
  return car;
}

// The position in the list is the number that a car's ClassNr refers to, so the order of the names
// matters to the callers.
DynArray<TClassLeader> Classes(std::initializer_list<const char*> names) {
  DynArray<TClassLeader> classes;
  classes.SetLength(static_cast<int32_t>(names.size()));
  int32_t i = 0;
  for (const char* name : names) classes[i++].ClassName = QString::fromUtf8(name);
  return classes;
}

// Splits on "\r\n" only, so a lone "\n" would stay inside a line. Empty parts are dropped, which
// keeps the final line end from counting as a line. A file that can't be opened gives an empty
// list.
QStringList Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

}  // namespace

TEST(EntryListWriter, LinesHoldSevenFieldsAndFourPerDriver) {
  const auto classes = Classes({"GTD", "GT/B x"});
  struct Case {
    const char* what;
    TCompetitorInfo car;
    QString line;
  } cases[] = {
      {"a car without a class has an empty second field", Car("7", 5),
       QStringLiteral("7||Ann Lee,Leeds|Team|Make|Sponsor|0")},
      {"two drivers give 15 fields",
       Car("8", 0, {Driver("A One", "X", "GBR", "Gold"), Driver("B Two", "Y", "USA", "Bronze")}),
       QStringLiteral("8|GTD|Ann Lee,Leeds|Team|Make|Sponsor|2|A One|X|GBR|Gold|B Two|Y|USA|Bronze")},
      {"a \"|\" inside a value does not shift the fields", Car("9", 1, {Driver("C|D", "", "", "")}),
       QStringLiteral("9|GT/B x|Ann Lee,Leeds|Team|Make|Sponsor|1|C\u00A6D|||")},
      {"a line break inside a value keeps the car on one line", Car("11", 0, {Driver("E\r\nF", "G\nH", "", "")}),
       QStringLiteral("11|GTD|Ann Lee,Leeds|Team|Make|Sponsor|1|E  F|G H||")},
  };
  for (const Case& c : cases) {
    const QString line = EntryListLine(c.car, classes);
    EXPECT_EQ(line, c.line) << c.what;
    // A value that brought its own "|" would raise this count. Two drivers need 14 separators: 7 +
    // 4 * 2 = 15 fields.
    EXPECT_EQ(line.count(u'|') + 1, 7 + 4 * c.car.Drivers.Length()) << c.what;
  }
  // Home town alone when it holds ";" and the last name a "/".
  TCompetitorInfo shared = Car("10", 0);
  shared.LastName = QStringLiteral("Lee/Kim");
  shared.HomeTown = QStringLiteral(" Leeds; Seoul ");
  // Section 2 is the third field, where the driver's name normally stands before the town. The
  // blanks around the town are trimmed as well.
  EXPECT_EQ(EntryListLine(shared, classes).section(u'|', 2, 2), QStringLiteral("Leeds; Seoul"));
}

TEST(EntryListWriter, SaveWritesMainAndClassFilesAndKeepsABackup) {
  QTemporaryDir dir;
  const QString text = dir.filePath(QStringLiteral("EntryList.txt"));
  const auto classes = Classes({"GTD", "GT/B x"});
  ArrayOfCompetitors cars;
  cars.SetLength(4);
  cars[0] = Car("3", 1, {Driver("A One", "X", "GBR", "Gold"), Driver("B Two", "Y", "USA", "Bronze")});
  cars[1] = Car("", 0);  // no number: not written
  // Without a class the car still belongs in the main list, but in no class file.
  cars[2] = Car("5", -1);
  cars[3] = Car("6", 0);
  {
    // The inner scope closes the file, and so flushes it, before the save has to turn it into the
    // backup.
    QFile old(text);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old\r\n");
  }
  // A one-digit hour shows both formats: "090507" in the backup's name, "9:05:07" in the saved
  // line.
  const QDateTime now(QDate(2026, 5, 30), QTime(9, 5, 7));
  const EntryListFiles files = SaveEntryListFiles(text, cars, classes, now);

  // The main pair comes first, then a pair per class in class order, text before ini. In file
  // names "/" becomes "_" and a blank becomes "-". The backup is not reported.
  EXPECT_EQ(files.files,
            (QStringList{text, dir.filePath("EntryList.ini"), dir.filePath("GTD.txt"), dir.filePath("GTD.ini"),
                         dir.filePath("GT_B-x.txt"), dir.filePath("GT_B-x.ini")}));
  EXPECT_EQ(Lines(dir.filePath("EntryList_2026-05-30_090507.bak")), QStringList{"old"});
  const QStringList main = Lines(text);
  // Three numbered cars and the saved line; the car without a number leaves no empty row.
  ASSERT_EQ(main.size(), 4);
  EXPECT_TRUE(main[0].startsWith(QStringLiteral("3|GT/B x|")));
  EXPECT_TRUE(main[1].startsWith(QStringLiteral("5||")));
  EXPECT_EQ(main.last(), QStringLiteral("Entry List saved at 2026-05-30 9:05:07"));
  EXPECT_EQ(Lines(dir.filePath("GTD.txt")).size(), 2);  // car 6 and the saved line
  EXPECT_EQ(Lines(dir.filePath("GT_B-x.txt")).value(1), QStringLiteral("Entry List saved at 2026-05-30 9:05:07"));

  IniFile ini(dir.filePath("EntryList.ini"));
  EXPECT_EQ(ini.ReadString("3", "ClassName"), QStringLiteral("GT/B x"));
  EXPECT_EQ(ini.ReadInteger("3", "NumDrivers"), 2);
  // Driver keys count from 0, so Driver1 is the second driver, B Two.
  EXPECT_EQ(ini.ReadString("3", "Driver1_Grade"), QStringLiteral("Bronze"));
  EXPECT_EQ(ini.ReadString("3", "Driver"), QStringLiteral("Ann Lee"));
  EXPECT_FALSE(ini.ValueExists("5", "ClassName"));
  EXPECT_EQ(ini.ReadString("5", "Residence"), QStringLiteral("Leeds"));
  IniFile classIni(dir.filePath("GT_B-x.ini"));
  EXPECT_TRUE(classIni.SectionExists("3"));
  EXPECT_FALSE(classIni.SectionExists("6"));
}

TEST(EntryListWriter, ClassNamesThatGiveOneFileNameNeverOverwriteAList) {
  QTemporaryDir dir;
  const QString text = dir.filePath(QStringLiteral("EntryList.txt"));
  // "EntryList" is the main list's own name; "A/B" and "A_B" both give "A_B".
  const auto classes = Classes({"EntryList", "A/B", "A_B"});
  ArrayOfCompetitors cars;
  cars.SetLength(3);
  cars[0] = Car("1", 0);
  cars[1] = Car("2", 1);
  cars[2] = Car("3", 2);
  const EntryListFiles files = SaveEntryListFiles(text, cars, classes, QDateTime(QDate(2026, 5, 30), QTime(9, 0)));

  // The class called "EntryList" gets no pair of its own, and the two classes that share "A_B" are
  // written into one pair.
  EXPECT_EQ(files.files,
            (QStringList{text, dir.filePath("EntryList.ini"), dir.filePath("A_B.txt"), dir.filePath("A_B.ini")}));
  // Had that class replaced the main list, only car 1 and the saved line would be left here.
  EXPECT_EQ(Lines(text).size(), 4);  // three cars and the saved line
  IniFile ini(dir.filePath("EntryList.ini"));
  for (const char* car : {"1", "2", "3"}) EXPECT_TRUE(ini.SectionExists(car)) << car;
  const QStringList shared = Lines(dir.filePath("A_B.txt"));
  ASSERT_EQ(shared.size(), 3);
  EXPECT_TRUE(shared[0].startsWith(QStringLiteral("2|A/B|")));
  EXPECT_TRUE(shared[1].startsWith(QStringLiteral("3|A_B|")));
  IniFile classIni(dir.filePath("A_B.ini"));
  EXPECT_TRUE(classIni.SectionExists("2"));
  EXPECT_TRUE(classIni.SectionExists("3"));
}

TEST(EntryListWriter, ACarNumberThatCannotNameASectionDoesNotStopTheSave) {
  QTemporaryDir dir;
  const QString text = dir.filePath(QStringLiteral("EntryList.txt"));
  const auto classes = Classes({"GTD"});
  ArrayOfCompetitors cars;
  cars.SetLength(3);
  cars[0] = Car("7]", 0);
  // Copied unchanged into an ini file, this number would start a new line with "[x", which could
  // read as another section.
  cars[1] = Car("8\n[x", 0);
  cars[2] = Car("9", 0);
  EntryListFiles files;
  ASSERT_NO_THROW(files = SaveEntryListFiles(text, cars, classes, QDateTime(QDate(2026, 5, 30), QTime(9, 0))));
  EXPECT_EQ(files.files.size(), 4);
  const QStringList main = Lines(text);
  // Three cars and the saved line: the line break in the second number does not split its row, so
  // car 9 stays at index 2.
  ASSERT_EQ(main.size(), 4);
  EXPECT_TRUE(main[2].startsWith(QStringLiteral("9|GTD|")));
  IniFile ini(dir.filePath("EntryList.ini"));
  EXPECT_EQ(ini.ReadString("9", "ClassName"), QStringLiteral("GTD"));
  EXPECT_FALSE(ini.SectionExists("x"));
  IniFile classIni(dir.filePath("GTD.ini"));
  EXPECT_TRUE(classIni.SectionExists("9"));
}
