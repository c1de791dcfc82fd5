/*
 * Keeps a map's track definition, an ini file beside the shape file, in step with the running
 * session, and turns the map outlines when the lap lines move. Loading takes labels and control
 * lines first, then the layout, either in full from the file or from what the model already has,
 * and last the indexes, scale and GPS values that build on it. Saving writes most of the same keys
 * back. Both work on state shared through the session's TrackData and Gps, the window and
 * CurrentSettings(), so the order of the load steps matters. Turning the outlines doesn't touch
 * the file.
 */
#include "trackmap/core/TrackDefinition.h"

#include <QFileInfo>
#include <cmath>
#include <numbers>

#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/TrackLayout.h"
#include "model/TrackLinesMove.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "platform/SettingsBounds.h"
#include "trackmap/core/MapLookups.h"
#include "trackmap/core/MapState.h"
#include "trackmap/core/TrackPoints.h"
#include "utils/ProgramLocation.h"

namespace {

// The largest count taken from the file, since these counts size arrays and bound loops: 999 is
// accepted, 1000 is refused.
constexpr int32_t kMaxDefinitionCount = 999;
const QString kTrack = QStringLiteral("Track");

// A refused count doesn't fall back to a positive default: it becomes 0, or the default itself
// when that is negative. With 1000 in the file, a default of 0 gives 0 and a default of -1 gives
// -1. Negative numbers in the file pass through unchanged, so callers either clamp them or use
// them only as a loop bound.
int32_t BoundedCount(const IniFile& ini, const QString& section, const QString& key, int32_t defaultValue) {
  const int32_t count = ini.ReadInteger(section, key, defaultValue);
  if (count > kMaxDefinitionCount) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Track definition: ") + section + u'/' + key +
                                             QStringLiteral(" = ") + QString::number(count) +
                                             QStringLiteral(" refused"));
    return defaultValue < 0 ? defaultValue : 0;
  }
  return count;
}

// Expects LayoutLocked to be set already, because it decides how timing lines are placed and
// whether the model's own layout is loaded afterwards. Sections are filled before the timing
// lines, and the pit section is looked up only once the sections have their names.
void FullRead(Session& session, const IniFile& ini) {
  session.TrackData.TrackName = ini.ReadString(kTrack, QStringLiteral("Name"));
  session.TrackData.Venue = ini.ReadString(kTrack, QStringLiteral("Venue"));
  const int32_t sections = std::max(0, BoundedCount(ini, kTrack, QStringLiteral("Sections"), 0));
  session.TrackData.TrackSectionCount = std::max(0, BoundedCount(ini, kTrack, QStringLiteral("LSections"), 0));
  session.TrackData.SectorCount = std::max(0, BoundedCount(ini, kTrack, QStringLiteral("SSections"), 0));
  session.TrackData.SpeedTrapCount = std::max(0, BoundedCount(ini, kTrack, QStringLiteral("SPSections"), 0));
  session.TrackData.TrackLength = ReadDefinitionFloat(ini, kTrack, QStringLiteral("Length"), 0.0);
  session.DisplaySessionInfo.TrackLength = session.TrackData.TrackLength;
  session.TrackData.Sections.SetLength(sections);
  const int32_t scale = TimeScaleOf(session.LiveSessionInfo);
  for (int32_t i = 0; i < sections; ++i) {
    TSectionData& s = session.TrackData.Sections[i];
    const QString name = ini.ReadString(QStringLiteral("Sections"), QStringLiteral("Section_") + QString::number(i));
    // A skipped entry leaves its slot in place, so the index in the file and the index in the
    // array stay the same for the sections after it.
    if (name.isEmpty() || !ini.SectionExists(name)) continue;
    s.Name = name;
    s.X = ini.ReadInteger(name, QStringLiteral("X"), 0);
    s.Y = ini.ReadInteger(name, QStringLiteral("Y"), 0);
    // The ValueExists checks leave the value the section already holds when the file lacks the
    // key, instead of overwriting it with a default.
    if (ini.ValueExists(name, QStringLiteral("Start"))) s.StartLine = ini.ReadString(name, QStringLiteral("Start"));
    if (ini.ValueExists(name, QStringLiteral("End"))) s.EndLine = ini.ReadString(name, QStringLiteral("End"));
    s.SectionType = ini.ReadString(name, QStringLiteral("Type"), s.SectionType);
    if (ini.ValueExists(name, QStringLiteral("LapDistance")))
      s.EndPosition = ReadDefinitionFloat(ini, name, QStringLiteral("LapDistance"), -1.0);
    if (ini.ValueExists(name, QStringLiteral("Length")))
      s.Length = ReadDefinitionFloat(ini, name, QStringLiteral("Length"), 0.0);
    // Without a stored length it is derived from the end positions, which are in metres, while
    // Length is in miles. The first two sections are measured from 0, later ones from the end of
    // the slot before: ends at 1000 and 1800 give 800 metres, divided by kMetresPerMile.
    if (s.Length == 0.0)
      s.Length =
          (i < 2 ? s.EndPosition : s.EndPosition - session.TrackData.Sections[i - 1].EndPosition) / kMetresPerMile;
    // End positions out of order would give a negative length: an end at 300 after one at 900
    // yields -600 metres. Such a section gets length 0 and starts where it ends.
    if (s.Length < 0.0) s.Length = 0.0;
    // The start is always worked back from end and length, so it has to follow every correction of
    // Length above.
    s.StartPosition = s.EndPosition - s.Length * kMetresPerMile;
    s.Active = true;
    // The array only grows here, and entry i belongs to section i, so longer lists keep their
    // remaining entries.
    if (session.MinimumSectionTimes.Length() < i + 1) session.MinimumSectionTimes.SetLength(i + 1);
    session.MinimumSectionTimes[i].Section = name;
    // The shortest believable time is the section driven at 250 miles per hour, in milliseconds
    // times the session's time scale. Half a mile gives 0.5 / (250 / 3600) = 7.2 s, so 7200 *
    // scale.
    session.MinimumSectionTimes[i].SectionTime =
        static_cast<int32_t>(Round(s.Length / (250.0 / 3600.0) * 1000.0 * scale));
  }
  // Counts slots, including those skipped above for want of a name or an ini section.
  session.TrackData.SectionCount = session.TrackData.Sections.Length();

  const int32_t lines = std::max(0, BoundedCount(ini, QStringLiteral("Timelines"), QStringLiteral("number"), 0));
  // With a locked layout the file decides the array: it gets exactly the file's number of lines
  // and line m goes to slot m. Otherwise the array keeps its size here and each line is found by
  // its name.
  if (session.TrackData.LayoutLocked) session.TrackData.TimeLines.SetLength(lines);
  for (int32_t m = 0; m < lines; ++m) {
    const QString name = ini.ReadString(QStringLiteral("Timelines"), QStringLiteral("Line_") + QString::number(m));
    if (name.isEmpty()) continue;
    const int32_t index = session.TrackData.LayoutLocked ? m : GetTimeLineIndex(session, name, true);
    // Covers a name lookup that gives no usable index; the line is then left out.
    if (!session.TrackData.TimeLines.InRange(index)) continue;
    TTimeLine& line = session.TrackData.TimeLines[index];
    line.Name = name;
    // A line without a TrackLine key keeps the one it has, and one that has none uses its own
    // name. The reads below likewise pass the current value as default, so a sparse file changes
    // only what it names.
    line.TrackLine =
        ini.ReadString(name, QStringLiteral("TrackLine"), line.TrackLine.isEmpty() ? name : line.TrackLine);
    line.Position = ReadDefinitionFloat(ini, name, QStringLiteral("LapDistance"), line.Position);
    line.IsPitLine = ini.ReadBool(name, QStringLiteral("Pit"), line.IsPitLine);
    line.ZIDLoopIndex = ini.ReadInteger(name, QStringLiteral("ZIDLoopIndex"), line.ZIDLoopIndex);
    line.Alias = ini.ReadString(name, QStringLiteral("ZIDLoopName"), line.Alias);
    line.Active = true;  // the file's lines are the layout
  }
  session.PitSectionIndex = MapSectionNamed(session, CurrentSettings().PitLaneSection);
  // Even a locked layout goes this way when it brought no timing lines at all.
  if (session.TrackData.TimeLines.IsEmpty() || !session.TrackData.LayoutLocked) {
    try {
      LoadTrackLayout(session);
    } catch (const std::exception&) {
      // The exception stops here, so the caller still goes on to the indexes, scale, offsets and
      // GPS values.
      CurrentSettings().DebugLogFile.WriteLine(
          QStringLiteral("Error loading the track layout of the track definition"));
    }
  } else {
    // The traps are rebuilt from the sections whose type contains a capital T. Clearing first
    // keeps a second load from listing them twice.
    session.TrackData.SpeedTraps.Clear();
    for (const TSectionData& s : session.TrackData.Sections)
      if (s.SectionType.contains(u'T')) session.TrackData.SpeedTraps.Append(s);
  }
}

}  // namespace

double ReadDefinitionFloat(const IniFile& ini, const QString& section, const QString& key, double defaultValue) {
  if (!ini.ValueExists(section, key)) return defaultValue;
  QString text = ini.ReadString(section, key).trimmed();
  text.replace(u',', u'.');
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok && std::isfinite(value) ? value : defaultValue;
}

// For example "Oval_Pit.map" and "Oval.map" both lead to "Oval.ini", so a circuit and its pit file
// share one definition. The search for "_Pit" is case-sensitive.
QString TrackDefinitionFileFor(const QString& mapFileName) {
  QString name = mapFileName;
  if (const qsizetype pit = name.indexOf(QStringLiteral("_Pit")); pit >= 0) name.remove(pit, 4);
  const QFileInfo info(name);
  if (info.suffix().isEmpty()) return name + QStringLiteral(".ini");
  // Only the suffix is cut off and its dot stays, which is why "ini" is added without one here.
  return name.left(name.size() - info.suffix().size()) + QStringLiteral("ini");
}

// The steps depend on each other. Venue and name are compared before a full read replaces them,
// the pit lane name is read before the full read looks it up, and section and line indexes are
// resolved only after the layout is in place. Without a map file name nothing changes.
void LoadTrackDefinition(TrackMapState& window, bool mainMap, const TrackDefinitionHooks& hooks) {
  Session& session = window.BoundSession();
  if (CurrentSettings().MapFileName.isEmpty()) return;
  IniFile ini(FileToReadBeside(TrackDefinitionFileFor(CurrentSettings().MapFileName), QStringLiteral("Maps")));
  const QString venue = ini.ReadString(kTrack, QStringLiteral("Venue"));
  const QString name = ini.ReadString(kTrack, QStringLiteral("Name"));
  // Read ahead of the layout because the choice of reader below and the full read itself both
  // branch on it; a file without the key leaves the layout unlocked.
  session.TrackData.LayoutLocked = ini.ReadBool(kTrack, QStringLiteral("CustomDefined"), false);
  // For the track already in the model only the map positions of its named sections are refreshed.
  // A section the file doesn't place goes to 0, 0.
  if (venue == session.TrackData.Venue && name == session.TrackData.TrackName)
    for (TSectionData& s : session.TrackData.Sections)
      if (!s.Name.isEmpty()) {
        s.X = ini.ReadInteger(s.Name, QStringLiteral("X"), 0);
        s.Y = ini.ReadInteger(s.Name, QStringLiteral("Y"), 0);
      }

  // The file's labels replace those of the window, so loading again doesn't pile them up.
  window.LabelLocations.clear();
  // Without the key the count is -1 and the loop below doesn't run, just as for 0.
  const int32_t labels = BoundedCount(ini, QStringLiteral("CustomLabels"), QStringLiteral("Count"), -1);
  for (int32_t n = 0; n < labels; ++n) {
    const QString s = QStringLiteral("CustomLabel_") + QString::number(n);
    TLabelLocations label;
    label.X = ini.ReadInteger(s, QStringLiteral("X"), 0);
    label.Y = ini.ReadInteger(s, QStringLiteral("Y"), 0);
    // A label without a caption shows its number, so CustomLabel_3 reads "3"; long captions are
    // cut.
    label.Caption = ini.ReadString(s, QStringLiteral("Caption"), QString::number(n)).left(kMaxSettingsCaptionLength);
    label.HasFont = true;
    // The window's font comes first and the reads below use its properties as their defaults, so a
    // label that stores only a size keeps the window's family, colour and style.
    label.Font = window.CustomFont;
    label.Font.Font.setFamily(ini.ReadString(s, QStringLiteral("FontName"), label.Font.Font.family()));
    const int32_t size = ini.ReadInteger(s, QStringLiteral("FontSize"), label.Font.Font.pointSize());
    label.Font.Font.setPointSize(SettingsPointSize(size, label.Font.Font.pointSize(), kMaxMapLabelPointSize));
    label.Font.Color = ini.ReadInteger(s, QStringLiteral("FontColor"), label.Font.Color);
    SetFontStyleBits(label.Font.Font, ini.ReadInteger(s, QStringLiteral("FontStyle"), FontStyleBits(label.Font.Font)));
    label.Opaque = ini.ReadBool(s, QStringLiteral("Opaque"), false);
    // Keeps the low 24 bits, the colour itself: a stored -1 becomes 0xFFFFFF.
    label.BoxColor = ini.ReadInteger(s, QStringLiteral("BoxColor"), clWhite) & 0xFFFFFF;
    window.LabelLocations.push_back(label);
  }

  if (mainMap) {
    // Most of these reads pass the current value as default, so a missing key keeps it. StartLine
    // and BlendTrack become empty instead, and BlendLine becomes "PO".
    session.TrackData.LapStartLine =
        ini.ReadString(kTrack, QStringLiteral("ControlLine"), session.TrackData.LapStartLine);
    session.TrackData.LapEndLine =
        ini.ReadString(kTrack, QStringLiteral("PitControlLine"), session.TrackData.LapEndLine);
    session.TrackData.StartFinishLine = ini.ReadString(kTrack, QStringLiteral("StartLine"));
    CurrentSettings().PitLaneSection =
        ini.ReadString(kTrack, QStringLiteral("PitLane"), CurrentSettings().PitLaneSection);
    session.TrackData.InLapSection = ini.ReadString(kTrack, QStringLiteral("InLap"), session.TrackData.InLapSection);
    session.TrackData.OutLapSection = ini.ReadString(kTrack, QStringLiteral("OutLap"), session.TrackData.OutLapSection);
    CurrentSettings().BlendLine = ini.ReadString(kTrack, QStringLiteral("BlendLine"), QStringLiteral("PO"));
    CurrentSettings().BlendTrackLine = ini.ReadString(kTrack, QStringLiteral("BlendTrack"));
    CurrentSettings().StintStartLine =
        ini.ReadString(kTrack, QStringLiteral("StintStart"), CurrentSettings().StintStartLine);
    CurrentSettings().StintEndLine = ini.ReadString(kTrack, QStringLiteral("StintEnd"), CurrentSettings().StintEndLine);
    CurrentSettings().PitInCommitLine =
        ini.ReadString(kTrack, QStringLiteral("PitInCommit"), CurrentSettings().PitInCommitLine);
    // The order counts: the start/finish line falls back on the lap start line, which must have
    // its own fallback by then. With neither in the file nor in the session, both end up as "T1".
    if (session.TrackData.LapStartLine.isEmpty()) session.TrackData.LapStartLine = QStringLiteral("T1");
    if (session.TrackData.LapEndLine.isEmpty()) session.TrackData.LapEndLine = QStringLiteral("P1");
    if (session.TrackData.StartFinishLine.isEmpty()) session.TrackData.StartFinishLine = session.TrackData.LapStartLine;
  }

  // The full read runs when the model has no sections to keep or when the file claims the layout
  // for itself.
  if (session.TrackData.Sections.IsEmpty() || session.TrackData.LayoutLocked) {
    FullRead(session, ini);
  } else {
    // Only a Yes replaces the feed's layout; No, or nobody at the station, keeps it.
    const QString supplied = ini.ReadString(kTrack, QStringLiteral("TrackDefinition"));
    // The checks run from left to right, so the question is asked only for a record that is
    // present and differs from the one accepted last. Accepting stores it in CustomTrackInfo, and
    // the same record isn't asked about again. Without a ConfirmTimed hook the answer counts as
    // No.
    if (!supplied.isEmpty() && supplied != CurrentSettings().CustomTrackInfo && hooks.ConfirmTimed &&
        hooks.ConfirmTimed(kUseSuppliedDefinition)) {
      CurrentSettings().CustomTrackInfo = supplied;
      // The old sections go before the supplied record is fed in, so the two layouts don't mix.
      session.TrackData.Sections.Clear();
      if (hooks.InjectCommand) hooks.InjectCommand(supplied);
    }
    // Runs after either answer, on whatever sections the model holds by then.
    LoadCustomSections(session);
  }

  if (mainMap) {
    // Only a locked layout keeps the control lines named in its file; otherwise the lap starts at
    // T1 and ends at P1, and the stored indexes are renewed along with the names.
    if (!session.TrackData.LayoutLocked || session.TrackData.LapStartLine.isEmpty()) {
      session.TrackData.LapStartLine = QStringLiteral("T1");
      session.TrackData.LapStartLineIndex = GetTimeLineIndex(session, session.TrackData.LapStartLine, false);
      session.TrackData.LapEndLine = QStringLiteral("P1");
      session.TrackData.LapEndLineIndex = GetTimeLineIndex(session, session.TrackData.LapEndLine, false);
    }
    CurrentSettings().PitLaneSection = QStringLiteral("PIT");
    session.TrackData.InLapSection = QStringLiteral("IL");
    session.TrackData.OutLapSection = QStringLiteral("OL");
    // These lookups need the finished section list and the names set just above.
    session.TrackData.OutLapSectionIndex = MapSectionNamed(session, session.TrackData.OutLapSection);
    session.TrackData.InLapSectionIndex = MapSectionNamed(session, session.TrackData.InLapSection);
  }
  MapGeometry& g = window.Geometry;
  // A window with a fixed, positive scale keeps it: 2.5 with AutoResize off stays 2.5 whatever the
  // file says. The offsets below are taken from the file in either case.
  if (g.Scale <= 0.0 || g.AutoResize) g.Scale = ReadDefinitionFloat(ini, kTrack, QStringLiteral("Scale"), g.Scale);
  g.OffsetX = ini.ReadInteger(kTrack, QStringLiteral("X"), g.OffsetX);
  g.OffsetY = ini.ReadInteger(kTrack, QStringLiteral("Y"), g.OffsetY);
  GpsCalibration& gps = session.Gps;
  gps.SFLongitude = ReadDefinitionFloat(ini, QStringLiteral("GPS"), QStringLiteral("SF_Longitude"), gps.SFLongitude);
  gps.SFLatitude = ReadDefinitionFloat(ini, QStringLiteral("GPS"), QStringLiteral("SF_Latitude"), gps.SFLatitude);
  // Metres per degree of longitude shrink with the cosine of the latitude: 111320 at the equator,
  // 55660 at 60 degrees. It is computed, not read from the file, and so must come after
  // SFLatitude.
  gps.LongitudeScale = 111320.0 * std::cos(gps.SFLatitude * std::numbers::pi / 180.0);
  gps.LatitudeScale = ReadDefinitionFloat(ini, QStringLiteral("GPS"), QStringLiteral("LatitudeScale"), 111320.0);
  // A latitude scale of zero or less is no usable metres-per-degree value, so the usual 111320
  // takes its place.
  if (gps.LatitudeScale <= 0.0) gps.LatitudeScale = 111320.0;
  gps.RotationAdjustment = ReadDefinitionFloat(ini, QStringLiteral("GPS"), QStringLiteral("RotationAdjustment"), 0.0);
  // Starts again at the first point; RebaseOutlines sets another index when the start line moves.
  gps.SFPointIndex = 0;
  session.TrackData.LastTrackRecord.clear();
  session.TrackData.Field123.clear();
}

// CustomDefined, ControlLine, PitControlLine, StartLine and the Timelines list aren't written
// here, so a change to them in memory doesn't reach the file through this method. They keep
// whatever the file already says.
void SaveTrackDefinition(const TrackMapState& window) {
  Session& session = window.BoundSession();
  if (CurrentSettings().MapFileName.isEmpty() || !QFileInfo::exists(CurrentSettings().MapFileName)) return;
  // A map shipped beside the program keeps its definition there; the program's own goes to the data folder.
  const QString definition =
      WrittenFileBeside(TrackDefinitionFileFor(CurrentSettings().MapFileName), QStringLiteral("Maps"));
  if (definition.isEmpty()) return;
  IniFile ini(definition);
  ini.WriteString(kTrack, QStringLiteral("Venue"), session.TrackData.Venue);
  ini.WriteString(kTrack, QStringLiteral("Name"), session.TrackData.TrackName);
  ini.WriteString(kTrack, QStringLiteral("BlendLine"), CurrentSettings().BlendLine);
  ini.WriteString(kTrack, QStringLiteral("BlendTrack"), CurrentSettings().BlendTrackLine);
  ini.WriteString(kTrack, QStringLiteral("StintStart"), CurrentSettings().StintStartLine);
  ini.WriteString(kTrack, QStringLiteral("StintEnd"), CurrentSettings().StintEndLine);
  ini.WriteString(kTrack, QStringLiteral("PitInCommit"), CurrentSettings().PitInCommitLine);
  ini.WriteString(kTrack, QStringLiteral("PitLane"), CurrentSettings().PitLaneSection);
  ini.WriteString(kTrack, QStringLiteral("InLap"), session.TrackData.InLapSection);
  ini.WriteString(kTrack, QStringLiteral("OutLap"), session.TrackData.OutLapSection);
  ini.WriteInteger(kTrack, QStringLiteral("Sections"), session.TrackData.SectionCount);
  ini.WriteInteger(kTrack, QStringLiteral("LSections"), session.TrackData.TrackSectionCount);
  ini.WriteInteger(kTrack, QStringLiteral("SSections"), session.TrackData.SectorCount);
  ini.WriteInteger(kTrack, QStringLiteral("SPSections"), session.TrackData.SpeedTrapCount);
  ini.WriteFloat(kTrack, QStringLiteral("Length"), session.TrackData.TrackLength);
  ini.WriteFloat(kTrack, QStringLiteral("Scale"), window.Geometry.Scale);
  ini.WriteInteger(kTrack, QStringLiteral("X"), window.Geometry.OffsetX);
  ini.WriteInteger(kTrack, QStringLiteral("Y"), window.Geometry.OffsetY);
  const QString gps = QStringLiteral("GPS");
  ini.WriteFloat(gps, QStringLiteral("SF_Longitude"), session.Gps.SFLongitude);
  ini.WriteFloat(gps, QStringLiteral("SF_Latitude"), session.Gps.SFLatitude);
  ini.WriteFloat(gps, QStringLiteral("LongitudeScale"), session.Gps.LongitudeScale);
  ini.WriteFloat(gps, QStringLiteral("LatitudeScale"), session.Gps.LatitudeScale);
  ini.WriteFloat(gps, QStringLiteral("RotationAdjustment"), session.Gps.RotationAdjustment);
  const QString custom = QStringLiteral("CustomSections");
  // Emptied first, so a section that is no longer custom doesn't stay listed. The count is 0 until
  // the loop has found the real one.
  ini.EraseSection(custom);
  ini.WriteInteger(custom, QStringLiteral("Count"), 0);
  int32_t customCount = 0;
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    const TSectionData& s = session.TrackData.Sections[i];
    if (s.Name.isEmpty()) continue;
    // The number is the array index, gaps included, so a full read puts each section back into the
    // same slot. This matches the Sections count above, which covers unnamed slots too.
    ini.WriteString(QStringLiteral("Sections"), QStringLiteral("Section_") + QString::number(i), s.Name);
    // The load gives 0, 0 to a section without a position, so a zero in either coordinate counts
    // as not placed and leaves the stored keys alone.
    if (s.X != 0 && s.Y != 0) {
      ini.WriteInteger(s.Name, QStringLiteral("X"), s.X);
      ini.WriteInteger(s.Name, QStringLiteral("Y"), s.Y);
    }
    // Ends and lengths of zero or less aren't written. A full read then derives a missing length
    // from the end positions.
    if (s.EndPosition > 0) ini.WriteFloat(s.Name, QStringLiteral("LapDistance"), s.EndPosition);
    if (s.Length > 0) ini.WriteFloat(s.Name, QStringLiteral("Length"), s.Length);
    if (!s.StartLine.isEmpty()) ini.WriteString(s.Name, QStringLiteral("Start"), s.StartLine);
    if (!s.EndLine.isEmpty()) ini.WriteString(s.Name, QStringLiteral("End"), s.EndLine);
    ini.WriteString(s.Name, QStringLiteral("Type"), s.SectionType);
    ini.WriteString(QStringLiteral("Alias"), s.Name, s.Alias);
    // The letter C in the type marks a custom section, which is listed a second time with its
    // alias and counted.
    if (s.SectionType.contains(u'C')) {
      ++customCount;
      ini.WriteString(custom, s.Name, s.Alias);
    }
  }
  for (const TTimeLine& line : session.TrackData.TimeLines) {
    if (line.Name.isEmpty()) continue;
    ini.WriteInteger(line.Name, QStringLiteral("TempLocation_X"), line.TempLocationX);
    ini.WriteInteger(line.Name, QStringLiteral("TempLocation_Y"), line.TempLocationY);
  }
  ini.WriteInteger(custom, QStringLiteral("Count"), customCount);
  // Labels without a caption are neither written nor counted: they came back numbered at 0, 0.
  int32_t written = 0;
  for (const TLabelLocations& label : window.LabelLocations) {
    if (label.Caption.isEmpty()) continue;
    // The number advances only for labels that are written: captions "A", "" and "B" become
    // CustomLabel_0 and CustomLabel_1 with a count of 2.
    const QString s = QStringLiteral("CustomLabel_") + QString::number(written++);
    // Font and box keys are written only in some cases, so without erasing, those of an earlier
    // label with the same number would show up on this one.
    ini.EraseSection(s);
    ini.WriteInteger(s, QStringLiteral("X"), label.X);
    ini.WriteInteger(s, QStringLiteral("Y"), label.Y);
    ini.WriteString(s, QStringLiteral("Caption"), label.Caption);
    if (label.HasFont) {
      ini.WriteString(s, QStringLiteral("FontName"), label.Font.Font.family());
      ini.WriteInteger(s, QStringLiteral("FontSize"), label.Font.Font.pointSize());
      ini.WriteInteger(s, QStringLiteral("FontColor"), label.Font.Color);
      ini.WriteInteger(s, QStringLiteral("FontStyle"), FontStyleBits(label.Font.Font));
    }
    if (label.Opaque) {
      // Left out for a transparent label, since the load takes a missing key as false.
      ini.WriteBool(s, QStringLiteral("Opaque"), true);
      ini.WriteInteger(s, QStringLiteral("BoxColor"), label.BoxColor);
    }
  }
  // Sections of a longer earlier list may still stand in the file; the load stops at this count
  // and doesn't read them.
  ini.WriteInteger(QStringLiteral("CustomLabels"), QStringLiteral("Count"), written);
  ini.UpdateFile();
}

namespace {

// The outline starting at point `shift`: point k takes point k + shift, wrapped by n - 1 (the last
// point repeats the first); a point that still falls outside stays zero.
bool Rebase(TrackPointList& points, int64_t shift) {
  const auto n = static_cast<int64_t>(points.size());
  // An empty outline counts as whole, so a map without a pit lane gives no error message.
  if (n == 0) return true;
  bool whole = true;
  // A separate list is needed because source points are still read after their own position would
  // have been overwritten.
  TrackPointList rebased(points.size());
  for (int64_t k = 0; k < n; ++k) {
    int64_t j = k + shift;
    // With n = 5 and shift = 3 the sources are 3, 4, 1, 2, 3. Index 5 wraps to 1 and not to 0,
    // because point 4 already is point 0 again, and the result is closed in its turn.
    if (j > n - 1) j -= n - 1;
    // The second step allows for shifts of up to two laps, the step below for negative ones of up
    // to one lap. With n = 5 and shift = 8, k = 4 goes from 12 to 8 to 4.
    if (j > n - 1) j -= n - 1;
    if (j < 0) j += n - 1;
    if (j < 0 || j > n - 1) {
      // The remaining points are still moved; the caller learns from the result that the outline
      // has gaps.
      whole = false;
      continue;
    }
    // The point brings its old distance along, which RebaseOutlines corrects afterwards.
    rebased[size_t(k)] = points[size_t(j)];
  }
  points = std::move(rebased);
  return whole;
}

}  // namespace

void RebaseOutlines(Session& session, TrackOutlines& outlines, const TrackLinesMove& move,
                    const std::function<void(const QString&)>& message) {
  // Calling an empty std::function throws, so a caller without a message handler is covered here.
  const auto tell = [&message](const QString& text) {
    if (message) message(text);
  };
  // Has to happen before the rotation, while the last point still carries the length of the whole
  // path.
  if (session.TrackData.MapPathLength <= 0.0 && !outlines.TrackPoints.empty())
    session.TrackData.MapPathLength = outlines.TrackPoints.back().Distance;
  if (!move.MissingLine.isEmpty())
    tell(QStringLiteral("Track Control Line (") + move.MissingLine + QStringLiteral(") not found."));
  const auto n = static_cast<int64_t>(outlines.TrackPoints.size());
  if (move.Start) {
    const double at = move.StartAt;
    // The whole part of the distance is used as a number of points, which fits an outline with one
    // point per metre.
    const int64_t shift = Trunc(at);
    int64_t sf = n - shift;
    while (sf < 0 && n > 0) sf += n;
    // The clamp matters for a shift of 0: sf is then n, one past the end, and becomes n - 1, the
    // closing point that repeats the first.
    session.Gps.SFPointIndex = static_cast<int32_t>(std::clamp<int64_t>(sf, 0, std::max<int64_t>(n - 1, 0)));
    if (!Rebase(outlines.TrackPoints, shift)) tell(QStringLiteral("Error validating track"));
    for (TTrackArray& p : outlines.TrackPoints) {
      // Distances now count from the new line and wrap at the path length. On a path of 1000 with
      // the line at 250, a point at 600 becomes 350 and one at 100 becomes 850.
      p.Distance -= at;
      if (p.Distance < 0) p.Distance += session.TrackData.MapPathLength;
    }
  }
  if (move.Pit) {
    // The pit outline turns by its own amount, independent of the track's shift.
    if (!Rebase(outlines.PitPoints, Trunc(move.PitAt))) tell(QStringLiteral("Error validating track"));
    for (size_t k = 0; k < outlines.PitPoints.size(); ++k) {
      if (outlines.TrackPoints.empty()) break;
      // Pit point k takes the distance of track point k, or of the last track point when the pit
      // outline is longer. This has to follow the correction of the track distances above; without
      // track points the pit distances stay as they are.
      double d = outlines.TrackPoints[std::min(k, outlines.TrackPoints.size() - 1)].Distance;
      if (d < 0) d += session.TrackData.MapPathLength;
      outlines.PitPoints[k].Distance = d;
    }
  }
}

// The session moves first, because the result of that move says how far the outlines have to turn.
void ValidateTrack(Session& session, TrackOutlines& outlines, const QString& controlLine, const QString& pitControlLine,
                   const std::function<void(const QString&)>& message) {
  RebaseOutlines(session, outlines, MoveTrackControlLines(session, controlLine, pitControlLine), message);
}
