/*
 * Moves a map's options between the ini file and TrackMapState. Reading lays down the defaults of
 * a fresh map, then passes the shared section and, for a map other than the main one, its own
 * section through the same reader, where a missing key mostly keeps the value already held. A few
 * colours and the tow time lines live in CurrentSettings() instead of the map, so reading one map
 * changes them for the others too. Writing puts the values under a single section, with the fonts
 * going through a pair of helpers that share four keys.
 */
#include "trackmap/core/MapOptions.h"

#include <QFileInfo>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "platform/IniFile.h"
#include "platform/SettingsBounds.h"

// Only PassAroundColor is put back here; AlternateTireColor gets its default inside
// ReadMapOptions.
void ResetMapOptionGlobals() { CurrentSettings().PassAroundColor = kDefaultPassAroundColor; }

// Starts from a copy of the defaults, so font attributes that the four keys don't cover are kept,
// and a missing key falls back to the matching part of `defaults`.
MapFont ReadMapFont(const IniFile& ini, const QString& section, const QString& prefix, const MapFont& defaults,
                    int32_t largest) {
  MapFont font = defaults;
  font.Font.setFamily(ini.ReadString(section, prefix + QStringLiteral("FontName"), defaults.Font.family()));
  const int32_t size = ini.ReadInteger(section, prefix + QStringLiteral("FontSize"), defaults.Font.pointSize());
  // setFamily leaves the size alone, so font.Font.pointSize() is still the default's size here and
  // serves as the fallback beside the size just read.
  font.Font.setPointSize(SettingsPointSize(size, font.Font.pointSize(), largest));
  font.Color = ini.ReadInteger(section, prefix + QStringLiteral("FontColor"), defaults.Color);
  SetFontStyleBits(font.Font,
                   ini.ReadInteger(section, prefix + QStringLiteral("FontStyle"), FontStyleBits(defaults.Font)));
  return font;
}

// Takes the font by value, so the caller's own stays as it was. The size is only ever reduced; a
// font sized in pixels reports -1 points and passes through unchanged.
QFont MapLabelFont(QFont font) {
  if (font.pointSize() > kMaxMapLabelPointSize) font.setPointSize(kMaxMapLabelPointSize);
  return font;
}

// Uses the same four keys as ReadMapFont, so a key renamed here must be renamed there. The style
// goes out as the bits that SetFontStyleBits takes back.
void WriteMapFont(IniFile& ini, const QString& section, const QString& prefix, const MapFont& font) {
  ini.WriteString(section, prefix + QStringLiteral("FontName"), font.Font.family());
  ini.WriteInteger(section, prefix + QStringLiteral("FontSize"), font.Font.pointSize());
  ini.WriteInteger(section, prefix + QStringLiteral("FontColor"), font.Color);
  ini.WriteInteger(section, prefix + QStringLiteral("FontStyle"), FontStyleBits(font.Font));
}

namespace {

// The options of one section, each defaulting to the value the map holds.
void ReadOptionSection(const IniFile& ini, const QString& s, TrackMapState& map, bool shared) {
  // The variable's present value is the default of its own key, so a missing key leaves the colour
  // alone. This is what lets a map's own section hold just the keys in which it differs.
  const auto colour = [&](const QString& key, TColor& value) { value = ini.ReadInteger(s, key, value); };
  // Read in the shared pass only, so a map's own section can't override it. A stored 3 becomes 10,
  // a stored 25 stays 25.
  if (shared) map.SmoothFactor = std::max(10, ini.ReadInteger(s, QStringLiteral("SmoothFactor"), 10));
  colour(QStringLiteral("TrackColor"), map.TrackColor);
  colour(QStringLiteral("PitColor"), CurrentSettings().PitCarColor);
  colour(QStringLiteral("LabelColor"), map.LabelColor);
  colour(QStringLiteral("BGColor"), map.BGColor);
  colour(QStringLiteral("LeaderColor"), map.LeaderColor);
  colour(QStringLiteral("SlowColor"), map.SlowColor);
  colour(QStringLiteral("TeamCarColor"), map.TeamCarColor);
  // In the shared pass the default is the TeamCarColor read just above, so that line must come
  // first: a file with only TeamCarColor colours both alike. In the own pass the default is the
  // value held, so a map that overrides just TeamCarColor keeps the shared PostPitCarColor.
  map.PostPitCarColor =
      ini.ReadInteger(s, QStringLiteral("PostPitCarColor"), shared ? map.TeamCarColor : map.PostPitCarColor);
  colour(QStringLiteral("CarColor"), CurrentSettings().DefaultCarColor);
  if (shared) colour(QStringLiteral("AlternateTireColor"), CurrentSettings().AlternateTireColor);
  colour(QStringLiteral("Caution"), map.CautionColor);
  colour(QStringLiteral("Top6"), map.Top6Color);
  colour(QStringLiteral("NonTop6"), map.NonTop6Color);
  colour(QStringLiteral("Bump"), map.BumpColor);
  colour(QStringLiteral("ProjP1"), map.ProjP1Color);
  // Kept within 0 to 255 whatever the file holds: 300 becomes 255 and -1 becomes 0.
  map.CarAlpha = std::clamp(ini.ReadInteger(s, QStringLiteral("CarAlpha"), map.CarAlpha), 0, 255);
  map.PostPitSize = ini.ReadInteger(s, QStringLiteral("PostPitSize"), map.PostPitSize);
  // ReadMapOptions sets no fresh default for the flag's place, so without these keys the map keeps
  // the place it had before the read.
  map.FlagLeft = ini.ReadInteger(s, QStringLiteral("FlagLeft"), map.FlagLeft);
  map.FlagTop = ini.ReadInteger(s, QStringLiteral("FlagTop"), map.FlagTop);
  map.EdgeWidth = ini.ReadInteger(s, QStringLiteral("EdgeWidth"), map.EdgeWidth);
  map.GPSSize = ini.ReadInteger(s, QStringLiteral("GPSSize"), map.GPSSize);
  if (shared) map.GPSSpeedThreshold = ini.ReadFloat(s, QStringLiteral("GPSSpeedThreshold"), 0.0);
  map.Font = ReadMapFont(ini, s, QString(), map.Font);
  // Bounded by the same largest size that MapLabelFont applies to a font from the dialog, so a
  // file can't bring in a bigger label than the dialog can.
  map.CustomFont = ReadMapFont(ini, s, QStringLiteral("Custom"), map.CustomFont, kMaxMapLabelPointSize);
  map.TemperatureFont = ReadMapFont(ini, s, QStringLiteral("Temperature"), map.TemperatureFont);
  map.CarFont = ReadMapFont(ini, s, QStringLiteral("Car"), map.CarFont);
  map.MinSpacing = ini.ReadFloat(s, QStringLiteral("MinSpacing"), map.MinSpacing);
  // The key must stay spelt this way: with another spelling a value stored under it would no
  // longer be found and the threshold would fall back to 1.5.
  if (shared) map.SlowThreshold = ini.ReadFloat(s, QStringLiteral("SlowTheshold"), 1.5);
}

}  // namespace

void ReadMapOptions(const IniFile& ini, const QString& section, TrackMapState& map, const MapFont& formFont,
                    TColor formColour) {
  Session& session = map.BoundSession();
  // Taken before the defaults below overwrite it, because the loop at the end needs the colour the
  // live cars were given until now.
  const TColor previousDefault = CurrentSettings().DefaultCarColor;
  // The shared section's defaults are those of a fresh map.
  map.TrackColor = clSilver;
  // The settings' colours are reset along with the map's; otherwise a colour left by an earlier
  // read would act as the default for a key the file lacks.
  CurrentSettings().PitCarColor = 0x00A5FF;
  map.LabelColor = 0x00A5FF;
  map.BGColor = formColour;
  map.LeaderColor = clLime;
  map.SlowColor = clYellow;
  map.TeamCarColor = clFuchsia;
  CurrentSettings().DefaultCarColor = clGreen;
  CurrentSettings().AlternateTireColor = 255;
  map.CautionColor = clYellow;
  map.Top6Color = clGreen;
  map.NonTop6Color = clYellow;
  map.BumpColor = clLime;
  map.ProjP1Color = clWhite;
  map.CarAlpha = 191;
  map.PostPitSize = 5;
  map.EdgeWidth = 1;
  map.GPSSize = 8;
  map.MinSpacing = 0.0;
  map.Font = map.CustomFont = map.TemperatureFont = map.CarFont = formFont;
  ReadOptionSection(ini, kTrackMapSection, map, true);
  // Must follow the shared pass, whose results are its defaults. With MinSpacing 2 under
  // "TrackMap", a map whose section lacks the key keeps 2, and one that stores 5 gets 5. The main
  // map has no section to lay over the shared one.
  if (map.Kind != MapKind::Main && !section.isEmpty()) ReadOptionSection(ini, section, map, false);

  // From here to TowTimeLines the values come from the shared section for each map, whatever
  // section was passed in.
  map.RefreshInterval = ini.ReadInteger(kTrackMapSection, QStringLiteral("RefreshInterval"), map.RefreshInterval);
  map.Geometry.Angle = ini.ReadFloat(kTrackMapSection, QStringLiteral("Angle"), map.Geometry.Angle);
  map.Options.HidePitCars = ini.ReadBool(kTrackMapSection, QStringLiteral("HidePitCars"), false);
  map.CautionSpeed = ini.ReadFloat(kTrackMapSection, QStringLiteral("CautionSpeed"), 50.0);
  // Only an exact 0 is replaced, whether the file holds it or the text reads as 0; a negative
  // speed passes as it is.
  if (map.CautionSpeed == 0.0) map.CautionSpeed = 50.0;
  map.TrackWidth = ini.ReadInteger(kTrackMapSection, QStringLiteral("TrackWidth"), 5);
  if (map.TrackWidth == 0) map.TrackWidth = 5;
  map.BackgroundImage = ini.ReadString(kTrackMapSection, QStringLiteral("BackgroundImage"));
  CurrentSettings().TowTimeLines =
      ini.ReadString(kTrackMapSection, QStringLiteral("TowTimeLines"), CurrentSettings().TowTimeLines);
  // The compared cars belong to one map, so they are read from its own section with no fallback to
  // "TrackMap". An empty section name stands for the map's name.
  const QString own = section.isEmpty() ? map.Name : section;
  map.CompareCar1 = ini.ReadString(own, QStringLiteral("RegNr1"));
  map.CompareCar2 = ini.ReadString(own, QStringLiteral("RegNr2"));

  // A car is recoloured only if it still wears the old default. When the default goes from green
  // to white, a green car turns white and a red one stays red. A car that was given the default
  // colour on purpose can't be told apart and changes too.
  if (CurrentSettings().DefaultCarColor != previousDefault)
    for (int32_t i = 0; i < session.LiveCompetitors.Length(); ++i)
      if (session.LiveCompetitors[i].CarColor == previousDefault)
        session.LiveCompetitors[i].CarColor = CurrentSettings().DefaultCarColor;
}

void WriteMapOptions(IniFile& ini, const TrackMapState& map, const QString& mapFileName) {
  const bool main = map.Kind == MapKind::Main;
  const QString s = main ? kTrackMapSection : map.Name;
  WriteMapFont(ini, s, QString(), map.Font);
  WriteMapFont(ini, s, QStringLiteral("Car"), map.CarFont);
  WriteMapFont(ini, s, QStringLiteral("Custom"), map.CustomFont);
  WriteMapFont(ini, s, QStringLiteral("Temperature"), map.TemperatureFont);
  ini.WriteFloat(s, QStringLiteral("MinSpacing"), map.MinSpacing);
  ini.WriteInteger(s, QStringLiteral("RefreshInterval"), map.RefreshInterval);
  ini.WriteFloat(s, QStringLiteral("Angle"), map.Geometry.Angle);
  // The folder and the file name are stored under separate keys, so the path is cut down to its
  // last part. Both are kept for the main map only.
  if (main) {
    ini.WriteString(s, QStringLiteral("Path"), MapFolder);
    ini.WriteString(s, QStringLiteral("filename"), QFileInfo(mapFileName).fileName());
  }
  ini.WriteInteger(s, QStringLiteral("TrackWidth"), map.TrackWidth);
  ini.WriteInteger(s, QStringLiteral("EdgeWidth"), map.EdgeWidth);
  ini.WriteInteger(s, QStringLiteral("PostPitSize"), map.PostPitSize);
  ini.WriteBool(s, QStringLiteral("Spacing"), map.Options.Spacing);
  ini.WriteBool(s, QStringLiteral("HidePitCars"), map.Options.HidePitCars);
  ini.WriteFloat(s, QStringLiteral("CautionSpeed"), map.CautionSpeed);
  // The keys must match those in ReadOptionSection. PitColor and CarColor come from the settings,
  // so the section of each saved map receives the same two values.
  const std::pair<const char*, TColor> colours[] = {{"TrackColor", map.TrackColor},
                                                    {"PitColor", CurrentSettings().PitCarColor},
                                                    {"LabelColor", map.LabelColor},
                                                    {"BGColor", map.BGColor},
                                                    {"LeaderColor", map.LeaderColor},
                                                    {"SlowColor", map.SlowColor},
                                                    {"TeamCarColor", map.TeamCarColor},
                                                    {"PostPitCarColor", map.PostPitCarColor},
                                                    {"CarColor", CurrentSettings().DefaultCarColor}};
  for (const auto& [key, value] : colours) ini.WriteInteger(s, QString::fromLatin1(key), value);
  // ReadOptionSection takes this key from the shared section only, so just the main map, which
  // writes that section, stores it. GPSSpeedThreshold below follows the same rule.
  if (main) ini.WriteInteger(s, QStringLiteral("AlternateTireColor"), CurrentSettings().AlternateTireColor);
  ini.WriteInteger(s, QStringLiteral("Caution"), map.CautionColor);
  ini.WriteString(s, QStringLiteral("TowTimeLines"), CurrentSettings().TowTimeLines);
  ini.WriteInteger(s, QStringLiteral("Top6"), map.Top6Color);
  ini.WriteInteger(s, QStringLiteral("NonTop6"), map.NonTop6Color);
  ini.WriteInteger(s, QStringLiteral("Bump"), map.BumpColor);
  ini.WriteInteger(s, QStringLiteral("ProjP1"), map.ProjP1Color);
  ini.WriteInteger(s, QStringLiteral("FlagLeft"), map.FlagLeft);
  ini.WriteInteger(s, QStringLiteral("FlagTop"), map.FlagTop);
  ini.WriteString(s, QStringLiteral("RegNr1"), map.CompareCar1);
  ini.WriteString(s, QStringLiteral("RegNr2"), map.CompareCar2);
  ini.WriteInteger(s, QStringLiteral("SmoothFactor"), map.SmoothFactor);
  ini.WriteInteger(s, QStringLiteral("CarAlpha"), map.CarAlpha);
  ini.WriteInteger(s, QStringLiteral("GPSSize"), map.GPSSize);
  if (main) ini.WriteFloat(s, QStringLiteral("GPSSpeedThreshold"), map.GPSSpeedThreshold);
}
