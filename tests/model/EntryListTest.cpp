/*
 * Checks LoadEntryList, which fills a car's team, make, sponsor and drivers from a file named
 * after its class. Each test writes small files through WriteData, hands the loader a car with a
 * number and a class, and compares the fields it gets back. The fixture points the global
 * DataFolder at a temporary folder and must put the old value back, because that path and the
 * session are shared by the whole process. The files come in three layouts: INI sections, quoted
 * fields split by commas or tabs, and fields split by bars.
 */
#include "model/EntryList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "model/DataFiles.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/SessionReset.h"
#include "platform/Errors.h"
#include "utils/ProgramLocation.h"

namespace {

class EntryLists : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    ResetModelGlobals();
    savedDataFolder_ = DataFolder;
    // The slash is needed: WriteData joins DataFolder and the file name by plain concatenation.
    DataFolder = folder_.path() + u'/';
    ForgetCachedIniFiles();
  }
  void TearDown() override {
    // folder_ is deleted by its destructor, which runs after TearDown, so the files still exist at
    // this point.
    ForgetCachedIniFiles();
    DataFolder = savedDataFolder_;
    // Has to come before the reset: ClearCompetitors leaves one entry in the orders, and
    // ResetModelGlobals then empties them.
    ClearCompetitors(CurrentSession());
    ResetModelGlobals();
  }

  // Truncate replaces an earlier file of the same name, and the QFile destructor closes the file
  // on return, so the loader sees the whole text.
  void WriteData(const QString& name, const QByteArray& text) {
    QFile file(DataFolder + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }

  // Sets Number and RegNr alike, so the result does not depend on which one the loader looks up.
  // All other fields keep their defaults; tests that need earlier values build the car themselves.
  static TCompetitorInfo Loaded(const char* number, const char* className) {
    TCompetitorInfo car;
    car.RegNr = car.Number = QString::fromLatin1(number);
    car.ClassName = QString::fromLatin1(className);
    LoadEntryList(CurrentSession(), car);
    return car;
  }

  QTemporaryDir folder_;
  QString savedDataFolder_;
};

}  // namespace

TEST_F(EntryLists, IniForm) {
  WriteData(QStringLiteral("GTD.ini"),
            "[7]\nTeam=Blue Team\nMake=Brand\nNumDrivers=2\nDriver0_DisplayName=A. One\nDriver0_Hometown=Town\n"
            "Driver0_Nationality=GB\nDriver0_Grade=Gold\nDriver1_DisplayName=B. Two\n[8]\nNumDrivers=-4\n");
  // The class up to its "/" names the file.
  TCompetitorInfo car;
  car.RegNr = car.Number = QStringLiteral("7");
  car.ClassName = QStringLiteral("GTD/Pro");
  // Section [7] has no sponsor key, so the value set here must survive the load.
  car.Sponsor = QStringLiteral("kept");
  LoadEntryList(CurrentSession(), car);
  EXPECT_EQ(car.TeamName, QStringLiteral("Blue Team"));
  EXPECT_EQ(car.Make, QStringLiteral("Brand"));
  EXPECT_EQ(car.Sponsor, QStringLiteral("kept"));
  ASSERT_EQ(car.Drivers.Length(), 2);
  EXPECT_EQ(car.Drivers[0].FullName, QStringLiteral("A. One"));
  EXPECT_EQ(car.Drivers[0].HomeTown, QStringLiteral("Town"));
  EXPECT_EQ(car.Drivers[0].Country, QStringLiteral("GB"));
  EXPECT_EQ(car.Drivers[0].License, QStringLiteral("Gold"));
  EXPECT_EQ(car.Drivers[1].FullName, QStringLiteral("B. Two"));
  EXPECT_TRUE(car.Drivers[1].HomeTown.isEmpty());

  // A damaged count keeps the drivers; a car without a section is left alone.
  TCompetitorInfo eight;
  eight.RegNr = eight.Number = QStringLiteral("8");
  eight.ClassName = QStringLiteral("GTD");
  // One driver is set beforehand so that a kept list (length 1) differs from a cleared one (length
  // 0) after NumDrivers=-4.
  eight.Drivers.SetLength(1);
  LoadEntryList(CurrentSession(), eight);
  EXPECT_EQ(eight.Drivers.Length(), 1);
  EXPECT_TRUE(Loaded("9", "GTD").TeamName.isEmpty());
  // No class, or a class without a file: nothing.
  EXPECT_TRUE(Loaded("7", "").TeamName.isEmpty());
  EXPECT_TRUE(Loaded("7", "LMP2").TeamName.isEmpty());
}

TEST_F(EntryLists, CommaAndTabForms) {
  // Fields 9 to 16: make, country, team, sponsor, home town, chassis, engine, tyres.
  const QByteArray comma =
      "\"Car\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"Make\",\"Country\",\"Team\"\n"
      "\"71\",a,b,c,d,e,f,g,\"Other\",x,y\n"
      "\"7\",a,b,c,d,e,f,g,\" Brand \",USA,\"Team, Inc\",Sponsor,Town,Chassis,Engine,Tyres";  // no final line end
  WriteData(QStringLiteral("GTLM.txt"), comma);
  // The line of "71" stands before that of "7", so matching only the start of the number would
  // give the make "Other".
  TCompetitorInfo car = Loaded("7", "GTLM");
  EXPECT_EQ(car.Make, QStringLiteral("Brand"));
  EXPECT_EQ(car.DriverCountry, QStringLiteral("USA"));
  // The comma inside the quotes belongs to the name. A plain split at commas would move Sponsor
  // and everything after it by one field.
  EXPECT_EQ(car.TeamName, QStringLiteral("Team, Inc"));
  EXPECT_EQ(car.Sponsor, QStringLiteral("Sponsor"));
  EXPECT_EQ(car.HomeTown, QStringLiteral("Town"));
  EXPECT_EQ(car.Chassis, QStringLiteral("Chassis"));
  EXPECT_EQ(car.Engine, QStringLiteral("Engine"));
  EXPECT_EQ(car.Tires, QStringLiteral("Tyres"));
  EXPECT_TRUE(Loaded("1", "GTLM").Make.isEmpty());

  // Here the line has eleven fields and ends in "\r\n": the team must come out as "Crew" without
  // the carriage return, and the missing fields stay empty.
  WriteData(QStringLiteral("ST.txt"), "\"5\"\t1\t2\t3\t4\t5\t6\t7\tMaker\tCAN\tCrew\r\n");
  car = Loaded("5", "ST");
  EXPECT_EQ(car.Make, QStringLiteral("Maker"));
  EXPECT_EQ(car.TeamName, QStringLiteral("Crew"));
  EXPECT_TRUE(car.Tires.isEmpty());
}

TEST_F(EntryLists, BarForm) {
  // Number, two unused fields, team, make, sponsor and driver count come first, then four fields
  // per driver: name, home town, country, licence.
  WriteData(QStringLiteral("LMP2.txt"),
            "3|x|y|Team Three|Maker|Sponsor|2|\" A. One \"| Home |GB|Gold|B. Two|Town|FR|Silver\r\n"
            "4|x|y|Team Four|Maker|S|3|C. Three|H|US|Bronze|D. Four|H2|CA|Gold\r\n"
            "5|x|y|Team Five||S|10|E|H|US|B\r\n"
            "6|x|y|Team Six|Make|S|x|E|H|US|B\r\n");
  TCompetitorInfo car;
  car.RegNr = car.Number = QStringLiteral("3");
  car.ClassName = QStringLiteral("LMP2");
  // The file says "Maker", which this longer text contains, so the longer one is kept; car "4",
  // with no make of its own, takes the file's.
  car.Make = QStringLiteral("Maker Special");
  LoadEntryList(CurrentSession(), car);
  EXPECT_EQ(car.TeamName, QStringLiteral("Team Three"));
  EXPECT_EQ(car.Make, QStringLiteral("Maker Special"));  // already holds it
  ASSERT_EQ(car.Drivers.Length(), 2);
  EXPECT_EQ(car.Drivers[0].FullName, QStringLiteral(" A. One "));  // quotes go, blanks stay
  EXPECT_EQ(car.Drivers[0].HomeTown, QStringLiteral("Home"));
  EXPECT_EQ(car.Drivers[1].License, QStringLiteral("Silver"));

  // The count said three, the line held two.
  EXPECT_EQ(Loaded("4", "LMP2").Drivers.Length(), 2);
  EXPECT_EQ(Loaded("4", "LMP2").Make, QStringLiteral("Maker"));
  // "10" and "x" are no counts: the drivers stay as they were.
  TCompetitorInfo five;
  five.RegNr = five.Number = QStringLiteral("5");
  five.ClassName = QStringLiteral("LMP2");
  five.Drivers.SetLength(1);
  LoadEntryList(CurrentSession(), five);
  EXPECT_EQ(five.Drivers.Length(), 1);
  // A refused driver count does not stop the other fields of the line from being taken.
  EXPECT_EQ(five.TeamName, QStringLiteral("Team Five"));
  EXPECT_EQ(Loaded("6", "LMP2").Drivers.Length(), 0);
}

TEST_F(EntryLists, ClassFromTheTableAndNewCars) {
  WriteData(QStringLiteral("GTD.ini"), "[7]\nTeam=Blue Team\n");
  // The car has no class name, so the loader must find it through ClassNr in this table: entry 0
  // gives "GTD" and so GTD.ini.
  CurrentSession().ClassLeaders.SetLength(1);
  CurrentSession().ClassLeaders[0].ClassName = QStringLiteral("GTD");
  TCompetitorInfo car;
  car.RegNr = car.Number = QStringLiteral("7");
  car.ClassNr = 0;
  LoadEntryList(CurrentSession(), car);
  EXPECT_EQ(car.ClassName, QStringLiteral("GTD"));
  EXPECT_EQ(car.TeamName, QStringLiteral("Blue Team"));
  // The first load wrote the name into the car. Left there, it would name the file and ClassNr 5
  // would not be tried.
  car.ClassName.clear();
  car.ClassNr = 5;  // outside the table: no class
  car.TeamName.clear();
  LoadEntryList(CurrentSession(), car);
  EXPECT_TRUE(car.TeamName.isEmpty());
}

TEST_F(EntryLists, ClassNamesNeverLeaveTheDataFolder) {
  // A real subfolder with a matching file makes the difference visible: following the backslash
  // would give "Escaped", replacing it with an underscore gives "Cleaned".
  QDir(folder_.path()).mkpath(QStringLiteral("sub"));
  WriteData(QStringLiteral("sub/x.ini"), "[7]\nTeam=Escaped\n");
  WriteData(QStringLiteral("sub_x.ini"), "[7]\nTeam=Cleaned\n");
  EXPECT_EQ(Loaded("7", "sub\\x").TeamName, QStringLiteral("Cleaned"));
  EXPECT_TRUE(Loaded("7", "../sub").TeamName.isEmpty());
}

TEST_F(EntryLists, UnreadableTextFileRaises) {
  WriteData(QStringLiteral("GT.txt"), "x");
  // The file exists but cannot be read, which must raise; a class that has no file is passed over
  // silently.
  const testsupport::ScopedFileFault unreadable(testsupport::ReadFault(DataFolder + QStringLiteral("GT.txt")));
  TCompetitorInfo car;
  car.RegNr = car.Number = QStringLiteral("7");
  car.ClassName = QStringLiteral("GT");
  EXPECT_THROW(LoadEntryList(CurrentSession(), car), EInOutError);
}
