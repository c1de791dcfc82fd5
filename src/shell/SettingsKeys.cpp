/*
 * Binds the keys of the settings file to the variables they fill through a single table, and reads
 * and writes the file by walking it. MainSettingsKeys builds rows that point into the program's
 * settings, the live session or the caller's MainSettingsValues; ReadSettingsKeys and
 * WriteSettingsKeys pick rows by bit mask and let the pointer's type choose the file call. Each
 * read ends in NormalizeSettings, which pulls unusable values back into range. The rows hold plain
 * pointers, so the values object must outlive them. The remaining functions stand alone: template
 * names, points tables, menu item names, the team car list and typed lap times.
 */
#include "shell/SettingsKeys.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

#include "model/DebugLog.h"
#include "model/DisplayOptions.h"
#include "model/GridSettings.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "model/SessionLimits.h"
#include "platform/IniFile.h"
#include "shell/StartupSettings.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"

namespace {

constexpr int32_t kMaxPointsPlaces = kMaxCompetitors;
// Bits that a row joins with | and the walkers test with &, so one row can serve several readers
// and writers. A 0 in either place means that no reader, or no writer, takes the row.
constexpr unsigned R = kReadRegister, I = kReadInit, L = kReadLoad, T = kReadTemplate, TM = kReadMainOnly;
constexpr unsigned W = kWriteSave, S = kWriteTemplate, SF = kWriteShutdownTemplate;

QString Text(const char* s) { return QString::fromLatin1(s); }

// A key whose default is the member's start value: the value a freshly made object holds, kept
// typed beside the key.
template <class O, class V, class C>
SettingsKey StartKeyOf(O& object, const char* section, const char* key, char type, unsigned read, unsigned written,
                       V C::*member) {
  // Made once and never changed, so the default stays the start value however the live object is
  // altered later. The casts to C let the member belong to a base class of O.
  static const O start;
  SettingsKey row{section, key, type, kStartValue, read, written, &(static_cast<C&>(object).*member)};
  // Start must hold the same type as the target of Value: ReadSettingsKeys fetches it with
  // std::get, which throws on a mismatch.
  row.Start = static_cast<const C&>(start).*member;
  return row;
}

// A key of the program's settings.
template <class V, class C>
SettingsKey StartKey(const char* section, const char* key, char type, unsigned read, unsigned written, V C::*member) {
  return StartKeyOf(CurrentSettings(), section, key, type, read, written, member);
}

// A key of the live session's record: the session a reset or headless starts from holds the same.
template <class V>
SettingsKey SessionKey(const char* section, const char* key, char type, unsigned read, unsigned written,
                       V TSessionInfo::*member) {
  return StartKeyOf(CurrentSession().LiveSessionInfo, section, key, type, read, written, member);
}

}  // namespace

// A row gives section, key, type letter, default, readers, writers and target. TopHeight, for
// example, is read with the init and template bits and written with the save and template ones.
// The table is built anew on each call because its rows point into `v`. Section and key texts are
// the file format: a changed spelling no longer finds values already saved under the old one. The
// walkers below go by the target's type, not by the letter, so a new row needs a target of the
// right type.
std::vector<SettingsKey> MainSettingsKeys(MainSettingsValues& v) {
  // Written in this order; a key read elsewhere by a rule of its own (the folders) has no reader here.
  return {
      {"Application", "Version", 'S', nullptr, 0, W, &v.Version},
      StartKeyOf(CurrentSettings().MainOptions, "Team", "TeamCars", 'S', I, W, &DisplayOptions::TeamCars),
      StartKey("Team", "GrowFont", 'I', I, 0, &ProgramSettings::TeamGrowFont),
      StartKey("Team", "BoldFont", 'B', I, 0, &ProgramSettings::TeamBoldFont),
      StartKey("Options", "FastLapMargin", 'I', I, 0, &ProgramSettings::FastLapMargin),
      {"Layout", "TopHeight", 'I', nullptr, I | T, W | S, &v.TopHeight},
      {"Layout", "ResultsWidth", 'I', nullptr, 0, W | S, &v.ResultsWidth},
      {"Layout", "MapWidth", 'I', nullptr, I | T, W | S, &v.MapWidth},
      {"Layout", "MainPageTabIndex", 'I', "0", I, W | S, &v.MainPageTabIndex},
      StartKey("Layout", "RowsToShade", 'I', I | TM, W | S, &ProgramSettings::RowsToShade),
      StartKey("PitStops", "FuelCapacity", 'F', I, W, &ProgramSettings::FuelCapacity),
      StartKey("PitStops", "Time", 'I', I, W, &ProgramSettings::PitStopTime),
      StartKey("PitStops", "PitStopRange", 'I', I, W, &ProgramSettings::PitStopRange),
      // Read by ReadTemplateModelKeys, as teskaro-headless reads them.
      {"PitStops", "MinimumTime", 'I', nullptr, 0, W | S, &CurrentSettings().MinimumPitStopTime},
      {"PitStops", "MinimumRequiredTime", 'I', nullptr, 0, S, &CurrentSettings().MinimumRequiredPitTime},
      {"PitStops", "PitBoxToPitOutTime", 'I', nullptr, 0, S, &CurrentSettings().PitBoxToPitOutTime},
      StartKey("PitStops", "FuelFlowRate", 'F', I, W, &ProgramSettings::FuelFlowRate),
      {"Application", "WindowState", 'I', nullptr, 0, W, &v.WindowState},
      {"Application", "FontName", 'S', nullptr, TM, W | SF, &v.ResultsFontName},
      {"Application", "FontSize", 'I', nullptr, TM, W | SF, &v.ResultsFontSize},
      {"Application", "FontStyle", 'I', nullptr, TM, W | SF, &v.ResultsFontStyle},
      {"Application", "FontColor", 'C', nullptr, TM, W | SF, &v.ResultsFontColor},
      {"Application", "Doublebuffered", 'B', "1", I, 0, &v.Doublebuffered},
      {"Application", "RowSpace", 'I', "-2", T, 0, &v.RowSpace},
      {"PitStops", "Digits", 'I', nullptr, T, W, &CurrentSettings().PitStopDigits},
      {"LiveSections", "Digits", 'I', nullptr, T, W | S, &CurrentSettings().LiveSectionDigits},
      {"LiveSections", "FontName", 'S', nullptr, TM, W | SF, &v.LiveFontName},
      {"LiveSections", "FontSize", 'I', nullptr, TM, W | SF, &v.LiveFontSize},
      {"LiveSections", "FontStyle", 'I', nullptr, TM, W | SF, &v.LiveFontStyle},
      {"LiveSections", "FontColor", 'C', nullptr, TM, W | SF, &v.LiveFontColor},
      // Read at the start by the session host, as teskaro-headless reads it, and by Load Settings.
      StartKeyOf(CurrentSettings().MainOptions, "QRank", "Lap", 'I', 0, W | S, &DisplayOptions::QRankLap),
      {"Reports", "Digits", 'I', nullptr, T, W | S, &CurrentSettings().ReportDigits},
      {"RelayServer", "Address", 'S', "0.0.0.0", I, W, &v.RelayAddress},
      {"RelayServer", "Port", 'S', "9000", I, W, &v.RelayPort},
      {"SessionResults", "HoldTime", 'F', nullptr, T, W | S, &CurrentSettings().HoldTime},
      {"SessionResults", "MaxLapTime", 'I', nullptr, I | TM, W | S, &CurrentSettings().MaxLapTime},
      {"SessionResults", "MaxTrackTime", 'I', nullptr, I | TM, 0, &CurrentSettings().MaxTrackTime},
      StartKey("SessionResults", "LapFactor", 'I', I, W | S, &ProgramSettings::LapFactor),
      StartKey("SessionResults", "Digits", 'I', I, W | S, &ProgramSettings::ResultsDigits),
      {"SessionResults", "TowThreshold", 'I', nullptr, 0, W | S, &CurrentSettings().TowThreshold},  // as MinimumTime
      // Read by ReadModelSettingsFile (the host's start, Load Settings).
      StartKey("SessionResults", "LapsToAverage", 'I', 0, W | S, &ProgramSettings::LapsToAverage),
      StartKey("SessionResults", "DiffThreshold", 'F', T, W | S, &ProgramSettings::PaceThreshold),
      {"Telemetry", "BrakeThreshold", 'I', nullptr, 0, W | S, &CurrentSettings().BrakeThreshold},
      {"Telemetry", "ThrottleThreshold", 'I', nullptr, 0, W, &CurrentSettings().ThrottleThreshold},
      {"Telemetry", "SteeringThreshold", 'F', nullptr, 0, W, &CurrentSettings().SteeringThreshold},
      {"Playback", "Speed", 'F', "1", I, W, &v.PlaybackSpeed},
      {"Print", "Top Margin", 'F', "0", I, W, &v.PrintMarginTop},
      {"Print", "Bottom Margin", 'F', "0", I, W, &v.PrintMarginBottom},
      {"Print", "Left Margin", 'F', "0", I, W, &v.PrintMarginLeft},
      {"Print", "Righ Margin", 'F', "0", I, W, &v.PrintMarginRight},
      {"Playback", "Path", 'S', nullptr, 0, W, &CurrentSettings().PlaybackFolder},
      {"Log", "Path", 'S', nullptr, 0, W, &CurrentSettings().LogPath},
      {"Database", "Path", 'S', nullptr, 0, W, &CurrentSettings().DatabaseFolder},
      {"Database", "LoadPath", 'S', nullptr, 0, W, &CurrentSettings().DatabaseLoadFolder},
      {"Announcements", "FontName", 'S', nullptr, I, W, &v.AnnouncementFontName},
      {"Announcements", "FontSize", 'I', nullptr, I, W, &v.AnnouncementFontSize},
      {"Announcements", "FontStyle", 'I', nullptr, I, W, &v.AnnouncementFontStyle},
      {"Announcements", "FontColor", 'C', nullptr, 0, W, &v.AnnouncementFontColor},
      {"Announcements", "WindowHeight", 'I', nullptr, I, W, &v.AnnouncementHeight},
      {"Application", "PrintOrientation", 'I', nullptr, I, W, &v.PrintOrientation},
      {"Colors", "Application", 'C', nullptr, I, W | S, &v.ApplicationColor},
      {"Colors", "SessionBest", 'C', nullptr, I, W, &CurrentSettings().SessionBestColor},
      {"Colors", "PersonalBest", 'C', nullptr, I, W, &CurrentSettings().PersonalBestColor},
      StartKey("Colors", "TeamCar", 'C', I | TM, W | S, &ProgramSettings::TeamCarColor),
      StartKey("Colors", "Highlight", 'C', I | TM, W | S, &ProgramSettings::HighlightColor),
      {"Colors", "Announcement", 'C', "16776960", I, W | S, &v.AnnouncementColor},
      StartKey("Colors", "Title", 'C', I | TM, W | S, &ProgramSettings::TitleColor),
      {"Colors", "Flash", 'C', "255", I | TM, W | S, &v.FlashColor},
      StartKey("Colors", "LappedCar", 'C', I | TM, W, &ProgramSettings::LappedCarColor),
      StartKey("Colors", "Shaded", 'C', I | TM, W, &ProgramSettings::ShadeColor),
      {"Colors", "DeltaR1", 'C', nullptr, I, W, &CurrentSettings().DeltaColorR1},
      {"Colors", "DeltaR2", 'C', nullptr, I, W, &CurrentSettings().DeltaColorR2},
      {"Colors", "DeltaR3", 'C', nullptr, I, W, &CurrentSettings().DeltaColorR3},
      {"Colors", "DeltaR", 'C', nullptr, I, W, &CurrentSettings().DeltaColorR},
      {"Colors", "DeltaG", 'C', nullptr, I, W, &CurrentSettings().DeltaColorG},
      SessionKey("PitStops", "WarningTheshold", 'I', I | TM, W | S, &TSessionInfo::WarnThresholdLaps),
      SessionKey("PitStops", "AlertTheshold", 'I', I | TM, W | S, &TSessionInfo::AlertThresholdLaps),
      {"Colors", "Warn", 'C', nullptr, I | TM, W | S, &CurrentSettings().PitWarnColor},
      {"Colors", "Alert", 'C', nullptr, I | TM, W | S, &CurrentSettings().PitAlertColor},
      {"ClientSocket", "Addr", 'S', nullptr, I, W, &v.ClientAddr},
      {"ClientSocket", "Port", 'S', "10030", I, W, &v.ClientPort},
  };
}

// Takes a comma or a point as the decimal sign, so "18,5" and "18.5" both give 18.5. Empty or
// unreadable text gives the default; so does "1,234.5", which turns into "1.234.5".
double ReadSettingsFloat(const IniFile& ini, const QString& section, const QString& key, double defaultValue) {
  QString text = ini.ReadString(section, key).trimmed();
  text.replace(u',', u'.');
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok ? value : defaultValue;
}

// Fills the targets of the rows that carry the reader's bit and leaves the others alone, then
// normalizes the whole set.
void ReadSettingsKeys(const IniFile& ini, unsigned reader, MainSettingsValues& values) {
  for (const SettingsKey& key : MainSettingsKeys(values)) {
    if (!(key.Read & reader)) continue;
    const QString section = Text(key.Section), name = Text(key.Key);
    // Three kinds of default apply when a key is absent. A start value row goes back to its start
    // value, a row with text uses that text ("9000" for the relay port), and a null default hands
    // in the target's present value, so the variable keeps what it had. Reading a second file
    // therefore resets the first two kinds but not the third.
    const bool hasDefault = key.Default != nullptr && key.Default != kStartValue;
    // The branch is chosen at compile time for each pointer type. Whatever is not text, bool or
    // double falls to the integer calls, so a further type in the variant needs a branch of its
    // own here and in WriteSettingsKeys.
    std::visit(
        [&](auto* target) {
          using V = std::remove_pointer_t<decltype(target)>;
          if (key.Default == kStartValue) {
            const V start = std::get<V>(key.Start);
            if constexpr (std::is_same_v<V, QString>)
              *target = ini.ReadString(section, name, start);
            else if constexpr (std::is_same_v<V, bool>)
              *target = ini.ReadBool(section, name, start);
            else if constexpr (std::is_same_v<V, double>)
              *target = ReadSettingsFloat(ini, section, name, start);
            else
              *target = ini.ReadInteger(section, name, start);
          } else if constexpr (std::is_same_v<V, QString>) {
            *target = ini.ReadString(section, name, hasDefault ? Text(key.Default) : *target);
          } else if constexpr (std::is_same_v<V, bool>) {
            *target = ini.ReadBool(section, name, hasDefault ? Text(key.Default) == u"1" : *target);
          } else if constexpr (std::is_same_v<V, double>) {
            *target = ReadSettingsFloat(ini, section, name, hasDefault ? Text(key.Default).toDouble() : *target);
          } else {
            *target = ini.ReadInteger(section, name, hasDefault ? Text(key.Default).toInt() : *target);
          }
        },
        key.Value);
  }
  // Runs whatever the mask was, so the limits also reach values this reader did not touch.
  NormalizeSettings(values);
}

// Writes the rows that carry the writer's bit, as the variables stand, without normalizing them
// first. Both lists name sections, not keys, and ignore case: `skip` with "colors" leaves out the
// whole Colors section.
void WriteSettingsKeys(IniFile& ini, unsigned writer, MainSettingsValues& values, const QStringList& skip,
                       const QStringList& only) {
  for (const SettingsKey& key : MainSettingsKeys(values)) {
    if (!(key.Written & writer)) continue;
    const QString section = Text(key.Section), name = Text(key.Key);
    if (skip.contains(section, Qt::CaseInsensitive)) continue;
    // An empty `only` admits all sections. A section named in both lists is not written, since
    // `skip` is tested first.
    if (!only.isEmpty() && !only.contains(section, Qt::CaseInsensitive)) continue;
    std::visit(
        [&](auto* target) {
          using V = std::remove_pointer_t<decltype(target)>;
          if constexpr (std::is_same_v<V, QString>)
            ini.WriteString(section, name, *target);
          else if constexpr (std::is_same_v<V, bool>)
            ini.WriteBool(section, name, *target);
          else if constexpr (std::is_same_v<V, double>)
            ini.WriteFloat(section, name, *target);
          else
            ini.WriteInteger(section, name, *target);
        },
        key.Value);
  }
}

// Changes the program's settings as well as `values`, so a call has effect beyond its argument.
void NormalizeSettings(MainSettingsValues& values) {
  // A capacity of 2 or less counts as not set: 2 becomes 18.5, while 2.5 is kept.
  if (CurrentSettings().FuelCapacity <= 2) CurrentSettings().FuelCapacity = 18.5;
  // Zero and negative speeds fall back to normal speed; fractions such as 0.5 stay.
  if (values.PlaybackSpeed <= 0) values.PlaybackSpeed = 1.0;
  if (CurrentSettings().RowsToShade < 1) CurrentSettings().RowsToShade = 1;
  if (values.MapWidth < kMapPanelMinWidth) values.MapWidth = kMapPanelMinWidth;
  // Through the setter: the list read is made plain and the Set Team Car caption shows it.
  CurrentSettings().MainOptions.SetTeamCars(CurrentSettings().MainOptions.TeamCars);
}

// Puts the item's name in place of the file's extension: "data.cfg" with "mnuRace" gives
// "data_Race.ini".
QString TemplateFileName(const QString& dataFileBase, const QString& itemName) {
  const QFileInfo base(dataFileBase);
  QString stem = dataFileBase;
  // Only the last extension goes, with its dot: "a.b.cfg" keeps "a.b". The suffix is taken from
  // the file name alone, so a dot in a folder name does no harm.
  if (!base.suffix().isEmpty()) stem.chop(base.suffix().size() + 1);
  QString suffix = itemName;
  if (suffix.startsWith(QStringLiteral("mnu"))) suffix.remove(0, 3);
  return stem + u'_' + suffix + QStringLiteral(".ini");
}

// The tests are case-sensitive and the first match wins, so a name holding both "Race" and
// "Practice" gives "R". A name with none of the three gives a null string.
QString TemplateRunType(const QString& itemName) {
  if (itemName.contains(QStringLiteral("Race"))) return QStringLiteral("R");
  if (itemName.contains(QStringLiteral("Practice"))) return QStringLiteral("P");
  if (itemName.contains(QStringLiteral("Qualifying"))) return QStringLiteral("Q");
  return {};
}

// Reads the points for each place from P1 upwards and stops at the first gap: with P1, P2 and P4
// in the file, only two places score.
PointsSettings ReadPointsFile(const QString& fileName) {
  PointsSettings points;
  // The index is the place itself, so slot 0 is a filler and a length of 1 means that no place
  // scores.
  points.Table.SetLength(1);
  try {
    IniFile ini(fileName);
    // No field scores more places than the program takes cars.
    for (int32_t p = 1;
         p <= kMaxPointsPlaces && ini.ValueExists(QStringLiteral("Points"), QStringLiteral("P") + QString::number(p));
         ++p) {
      // Place p needs p + 1 slots, so the table grows before the value is stored.
      points.Table.SetLength(p + 1);
      points.Table[p] = ini.ReadInteger(QStringLiteral("Points"), QStringLiteral("P") + QString::number(p), 0);
    }
    // Read after the places: a fault among those skips both bonuses, which then keep the values a
    // new PointsSettings has.
    points.LapLed = ini.ReadInteger(QStringLiteral("Points"), QStringLiteral("LapLed"), 0);
    points.MostLed = ini.ReadInteger(QStringLiteral("Points"), QStringLiteral("MostLed"), 0);
  } catch (const std::exception&) {
    // The places read so far score; the rest score nothing.
    LogCaughtFault(QStringLiteral("reading the points table ") + fileName);
  }
  return points;
}

// The class "GT-3 Pro" reaches MakeValidIdent as "mnuGT_3_Pro". The prefix goes on first, so a
// class name that begins with a digit already has a letter in front.
QString ClassItemName(const QString& className) {
  // Blanks and "-" become "_", then anything else an item name may not hold.
  QString name = className;
  name.replace(u'-', u'_').replace(u' ', u'_');
  return MakeValidIdent(QStringLiteral("mnu") + name);
}

// Edits the list by a typed answer: "x" alone empties it, "x12" takes car 12 out, and a car number
// moves or adds that car to the front. An answer that normalizes to nothing returns the list
// itself, normalized.
QString FindCarList(const QString& list, const QString& answer) {
  if (answer == u"x" || answer == u"X") return {};
  // With a comma at both ends each entry stands between commas, the first and last included, so
  // removing "1" cannot cut into "12". Entries match only if the list has no blanks around its
  // commas.
  QString padded = u',' + list + u',';
  if (answer.startsWith(u'x')) {
    padded.replace(u',' + answer.mid(1).trimmed() + u',', QStringLiteral(","));
    return NormalizeTeamCars(padded);
  }
  const QString wanted = NormalizeTeamCars(answer);
  if (wanted.isEmpty()) return NormalizeTeamCars(list);
  // Taken out of its old place before it goes in front, so the car is not listed twice: "7" on
  // "12,7,3" passes "7,,12,3," to NormalizeTeamCars.
  padded.replace(u',' + wanted + u',', QStringLiteral(","));
  return NormalizeTeamCars(wanted + u',' + padded);
}

// An answer with ":" is a time, any other a number of seconds ("." or ","); nullopt when unreadable.
std::optional<int64_t> OverrideAnswerMs(const QString& answer) {
  const QString text = answer.trimmed();
  if (text.contains(u':')) {
    const int32_t ms = TimeTextToMSecs(text);
    QString rest = text;
    // A result of 0 can mean a real zero or text that could not be read. Stripping zeros,
    // separators and blanks tells them apart: "0:00.000" leaves nothing and counts as 0, which
    // clears the override, while leftover characters make the answer unreadable.
    rest.remove(QRegularExpression(QStringLiteral("[0:.,\\s]")));
    if (ms == 0 && !rest.isEmpty()) return std::nullopt;
    return ms;
  }
  bool ok = false;
  const double seconds = QString(text).replace(u',', u'.').toDouble(&ok);
  if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 24 * 3600.0) return std::nullopt;
  // Rounded rather than cut, since a decimal fraction times 1000 can land just below the whole
  // millisecond. The result is plain milliseconds, "92.5" giving 92500; the caller applies the
  // time scale.
  return std::llround(seconds * 1000.0);
}
