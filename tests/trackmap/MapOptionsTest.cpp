/*
 * Checks how ReadMapOptions and WriteMapOptions carry a map's options between an ini file and a
 * TrackMapState. The tests cover an empty file, out-of-range numbers, an extra map's own section
 * laid over the shared one, and options written and read back. Reading also reaches past the map:
 * some colours land in CurrentSettings() and can recolour competitors, so the fixture resets the
 * option globals before each test and gives it an ini file in its own temporary directory.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "model/ModelSettings.h"
#include "platform/IniFile.h"
#include "trackmap/core/MapOptions.h"

namespace {

class MapOptionsTest : public testsupport::TrackMapTest {
 protected:
  MapOptionsTest() : ini(dir.filePath(QStringLiteral("teskaro.ini"))) {
    ResetMapOptionGlobals();
    formFont.Font = QFont(QStringLiteral("Sans"), 9);
  }
  // Must stay above ini: members are initialised in declaration order, and the path of ini comes
  // from dir.
  QTemporaryDir dir;
  IniFile ini;
  MapFont formFont;
};

TEST_F(MapOptionsTest, FreshSettingsTakeTheDefaults) {
  ReadMapOptions(ini, QStringLiteral("frmCarTracker"), map, formFont, 0x123456);
  EXPECT_EQ(map.TrackColor, 0xC0C0C0);
  EXPECT_EQ(CurrentSettings().PitCarColor, 0x00A5FF);
  EXPECT_EQ(map.LabelColor, 0x00A5FF);
  EXPECT_EQ(map.BGColor, 0x123456);
  EXPECT_EQ(map.PostPitCarColor, 0xFF00FF);
  EXPECT_EQ(CurrentSettings().DefaultCarColor, 0x008000);
  EXPECT_EQ(map.SmoothFactor, 10);
  EXPECT_EQ(map.TrackWidth, 5);
  EXPECT_EQ(map.CautionSpeed, 50.0);
  EXPECT_EQ(map.CarAlpha, 191);
  EXPECT_EQ(map.PostPitSize, 5);
  EXPECT_EQ(map.GPSSize, 8);
  EXPECT_EQ(map.SlowThreshold, 1.5);
  EXPECT_EQ(map.Font.Font.family(), QStringLiteral("Sans"));
}

TEST_F(MapOptionsTest, OutOfRangeValuesAreClamped) {
  struct Case {
    const char* key;
    const char* value;
  };
  // Two rules apply to bad numbers. SmoothFactor 3, TrackWidth 0 and CautionSpeed 0 come back as
  // 10, 5 and 50, the values an empty file gives, while CarAlpha 900 is cut to its upper limit of
  // 255 instead of returning to 191.
  ini.WriteString(kTrackMapSection, QStringLiteral("SmoothFactor"), QStringLiteral("3"));
  ini.WriteString(kTrackMapSection, QStringLiteral("TrackWidth"), QStringLiteral("0"));
  ini.WriteString(kTrackMapSection, QStringLiteral("CautionSpeed"), QStringLiteral("0"));
  ini.WriteString(kTrackMapSection, QStringLiteral("CarAlpha"), QStringLiteral("900"));
  ReadMapOptions(ini, QString(), map, formFont, clBtnFace);
  EXPECT_EQ(map.SmoothFactor, 10);
  EXPECT_EQ(map.TrackWidth, 5);
  EXPECT_EQ(map.CautionSpeed, 50.0);
  EXPECT_EQ(map.CarAlpha, 255);
  ini.WriteString(kTrackMapSection, QStringLiteral("SmoothFactor"), QStringLiteral("14"));
  ini.WriteString(kTrackMapSection, QStringLiteral("TrackWidth"), QStringLiteral("7"));
  ReadMapOptions(ini, QString(), map, formFont, clBtnFace);
  EXPECT_EQ(map.SmoothFactor, 14);
  EXPECT_EQ(map.TrackWidth, 7);
}

TEST_F(MapOptionsTest, AnExtraMapOverridesOnlyWhatItsSectionHolds) {
  // LabelColor stands only in the shared section, so the extra map inherits it; TrackColor stands
  // only in Map_2, so it must reach that map alone.
  ini.WriteInteger(kTrackMapSection, QStringLiteral("LabelColor"), 0x00FF00);
  ini.WriteInteger(QStringLiteral("Map_2"), QStringLiteral("TrackColor"), 255);
  map.Kind = MapKind::Extra;
  map.Name = QStringLiteral("Map_2");
  ReadMapOptions(ini, QStringLiteral("Map_2"), map, formFont, clBtnFace);
  EXPECT_EQ(map.TrackColor, 255);
  EXPECT_EQ(map.LabelColor, 0x00FF00);
  TrackMapState main{CurrentSession()};
  ReadMapOptions(ini, QString(), main, formFont, clBtnFace);
  EXPECT_EQ(main.TrackColor, 0xC0C0C0);  // the main map never reads an extra map's section
}

TEST_F(MapOptionsTest, WrittenOptionsReadBackTwice) {
  map.Top6Color = 0x00FFFF;
  map.TrackWidth = 9;
  map.CompareCar1 = QStringLiteral("7");
  map.Font.Font = QFont(QStringLiteral("Serif"), 14);
  SetFontStyleBits(map.Font.Font, 3);
  map.Font.Color = 0x0000FF;
  // The second round writes what the first one read, so a value that changes a little on each pass
  // is caught as well.
  for (int round = 0; round < 2; ++round) {
    WriteMapOptions(ini, map, QStringLiteral("/maps/tir.csv"));
    ini.UpdateFile();
    IniFile again(ini.FileName());
    TrackMapState read{CurrentSession()};
    read.Name = map.Name;
    ReadMapOptions(again, QStringLiteral("TrackMap"), read, formFont, clBtnFace);
    EXPECT_EQ(read.Top6Color, 0x00FFFF);
    EXPECT_EQ(read.TrackWidth, 9);
    EXPECT_EQ(read.CompareCar1, QStringLiteral("7"));
    EXPECT_EQ(read.Font.Font.family(), QStringLiteral("Serif"));
    EXPECT_EQ(read.Font.Font.pointSize(), 14);
    EXPECT_EQ(FontStyleBits(read.Font.Font), 3);
    EXPECT_EQ(read.Font.Color, 0x0000FF);
    map = read;
  }
  // Only the file name of the outline is stored, without its folder.
  EXPECT_EQ(ini.ReadString(kTrackMapSection, QStringLiteral("filename")), QStringLiteral("tir.csv"));
}

TEST_F(MapOptionsTest, ANewDefaultCarColourRecoloursTheCarsThatHadTheOldOne) {
  const int32_t green = field.Add(QStringLiteral("1"));
  const int32_t custom = field.Add(QStringLiteral("2"));
  // The old default has to be in place before the read, because cars are matched by colour: the
  // one equal to clGreen turns blue, the one with 0x123456 keeps its colour.
  CurrentSettings().DefaultCarColor = clGreen;
  CurrentSession().LiveCompetitors[green].CarColor = clGreen;
  CurrentSession().LiveCompetitors[custom].CarColor = 0x123456;
  ini.WriteInteger(kTrackMapSection, QStringLiteral("CarColor"), clBlue);
  ReadMapOptions(ini, QString(), map, formFont, clBtnFace);
  EXPECT_EQ(CurrentSettings().DefaultCarColor, clBlue);
  EXPECT_EQ(CurrentSession().LiveCompetitors[green].CarColor, clBlue);
  EXPECT_EQ(CurrentSession().LiveCompetitors[custom].CarColor, 0x123456);
}

}  // namespace
