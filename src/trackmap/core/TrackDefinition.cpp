#include "trackmap/core/TrackDefinition.h"

#include <QFileInfo>
#include <cmath>
#include <numbers>

#include "model/Globals.h"
#include "model/Lookups.h"
#include "model/TrackLayout.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "platform/SettingsBounds.h"
#include "trackmap/core/MapState.h"
#include "trackmap/core/TrackPoints.h"

double GpsSFLongitude = 0.0;
double GpsSFLatitude = 0.0;
double GpsLongitudeScale = 111320.0;
double GpsLatitudeScale = 111320.0;
double GpsRotationAdjustment = 0.0;
int32_t GpsSFPointIndex = 0;

void ResetGpsCalibration() {
  GpsSFLongitude = GpsSFLatitude = GpsRotationAdjustment = 0.0;
  GpsLongitudeScale = GpsLatitudeScale = 111320.0;
  GpsSFPointIndex = 0;
}

namespace {

constexpr int32_t kMaxDefinitionCount = 999;
const QString kTrack = QStringLiteral("Track");

int32_t BoundedCount(const IniFile& ini, const QString& section, const QString& key, int32_t defaultValue) {
  const int32_t count = ini.ReadInteger(section, key, defaultValue);
  if (count > kMaxDefinitionCount) {
    DebugLogFile.WriteLine(QStringLiteral("Track definition: ") + section + u'/' + key + QStringLiteral(" = ") +
                           QString::number(count) + QStringLiteral(" refused"));
    return defaultValue < 0 ? defaultValue : 0;
  }
  return count;
}

void FullRead(const IniFile& ini) {
  TrackData.TrackName = ini.ReadString(kTrack, QStringLiteral("Name"));
  TrackData.Venue = ini.ReadString(kTrack, QStringLiteral("Venue"));
  const int32_t sections = std::max(0, BoundedCount(ini, kTrack, QStringLiteral("Sections"), 0));
  TrackData.TrackSectionCount = std::max(0, BoundedCount(ini, kTrack, QStringLiteral("LSections"), 0));
  TrackData.SectorCount = std::max(0, BoundedCount(ini, kTrack, QStringLiteral("SSections"), 0));
  TrackData.SpeedTrapCount = std::max(0, BoundedCount(ini, kTrack, QStringLiteral("SPSections"), 0));
  TrackData.TrackLength = ReadDefinitionFloat(ini, kTrack, QStringLiteral("Length"), 0.0);
  DisplaySessionInfo.TrackLength = TrackData.TrackLength;
  TrackData.Sections.SetLength(sections);
  const int32_t scale = TimeScaleOf(LiveSessionInfo);
  for (int32_t i = 0; i < sections; ++i) {
    TSectionData& s = TrackData.Sections[i];
    const QString name = ini.ReadString(QStringLiteral("Sections"), QStringLiteral("Section_") + QString::number(i));
    if (name.isEmpty() || !ini.SectionExists(name)) continue;
    s.Name = name;
    s.X = ini.ReadInteger(name, QStringLiteral("X"), 0);
    s.Y = ini.ReadInteger(name, QStringLiteral("Y"), 0);
    if (ini.ValueExists(name, QStringLiteral("Start"))) s.StartLine = ini.ReadString(name, QStringLiteral("Start"));
    if (ini.ValueExists(name, QStringLiteral("End"))) s.EndLine = ini.ReadString(name, QStringLiteral("End"));
    s.SectionType = ini.ReadString(name, QStringLiteral("Type"), s.SectionType);
    if (ini.ValueExists(name, QStringLiteral("LapDistance")))
      s.EndPosition = ReadDefinitionFloat(ini, name, QStringLiteral("LapDistance"), -1.0);
    if (ini.ValueExists(name, QStringLiteral("Length")))
      s.Length = ReadDefinitionFloat(ini, name, QStringLiteral("Length"), 0.0);
    if (s.Length == 0.0)
      s.Length = (i < 2 ? s.EndPosition : s.EndPosition - TrackData.Sections[i - 1].EndPosition) / kMetresPerMile;
    if (s.Length < 0.0) s.Length = 0.0;
    s.StartPosition = s.EndPosition - s.Length * kMetresPerMile;
    s.Active = true;
    if (MinimumSectionTimes.Length() < i + 1) MinimumSectionTimes.SetLength(i + 1);
    MinimumSectionTimes[i].Section = name;
    MinimumSectionTimes[i].SectionTime = static_cast<int32_t>(Round(s.Length / (250.0 / 3600.0) * 1000.0 * scale));
  }
  TrackData.SectionCount = TrackData.Sections.Length();

  const int32_t lines = std::max(0, BoundedCount(ini, QStringLiteral("Timelines"), QStringLiteral("number"), 0));
  if (TrackData.LayoutLocked) TrackData.TimeLines.SetLength(lines);
  for (int32_t m = 0; m < lines; ++m) {
    const QString name = ini.ReadString(QStringLiteral("Timelines"), QStringLiteral("Line_") + QString::number(m));
    if (name.isEmpty()) continue;
    const int32_t index = TrackData.LayoutLocked ? m : GetTimeLineIndex(name, true);
    if (!TrackData.TimeLines.InRange(index)) continue;
    TTimeLine& line = TrackData.TimeLines[index];
    line.Name = name;
    line.TrackLine =
        ini.ReadString(name, QStringLiteral("TrackLine"), line.TrackLine.isEmpty() ? name : line.TrackLine);
    line.Position = ReadDefinitionFloat(ini, name, QStringLiteral("LapDistance"), line.Position);
    line.IsPitLine = ini.ReadBool(name, QStringLiteral("Pit"), line.IsPitLine);
    line.ZIDLoopIndex = ini.ReadInteger(name, QStringLiteral("ZIDLoopIndex"), line.ZIDLoopIndex);
    line.Alias = ini.ReadString(name, QStringLiteral("ZIDLoopName"), line.Alias);
    line.Active = true;  // the file's lines are the layout
  }
  PitSectionIndex = FindSection(PitLaneSection);
  if (TrackData.TimeLines.IsEmpty() || !TrackData.LayoutLocked) {
    try {
      LoadTrackLayout();
    } catch (const std::exception&) {
      DebugLogFile.WriteLine(QStringLiteral("Error loading the track layout of the track definition"));
    }
  } else {
    TrackData.SpeedTraps.Clear();
    for (const TSectionData& s : TrackData.Sections)
      if (s.SectionType.contains(u'T')) TrackData.SpeedTraps.Append(s);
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

QString TrackDefinitionFileFor(const QString& mapFileName) {
  QString name = mapFileName;
  if (const qsizetype pit = name.indexOf(QStringLiteral("_Pit")); pit >= 0) name.remove(pit, 4);
  const QFileInfo info(name);
  if (info.suffix().isEmpty()) return name + QStringLiteral(".ini");
  return name.left(name.size() - info.suffix().size()) + QStringLiteral("ini");
}

void LoadTrackDefinition(TrackMapState& window, bool mainMap, const TrackDefinitionHooks& hooks) {
  if (MapFileName.isEmpty()) return;
  IniFile ini(TrackDefinitionFileFor(MapFileName));
  const QString venue = ini.ReadString(kTrack, QStringLiteral("Venue"));
  const QString name = ini.ReadString(kTrack, QStringLiteral("Name"));
  TrackData.LayoutLocked = ini.ReadBool(kTrack, QStringLiteral("CustomDefined"), false);
  if (venue == TrackData.Venue && name == TrackData.TrackName)
    for (TSectionData& s : TrackData.Sections)
      if (!s.Name.isEmpty()) {
        s.X = ini.ReadInteger(s.Name, QStringLiteral("X"), 0);
        s.Y = ini.ReadInteger(s.Name, QStringLiteral("Y"), 0);
      }

  window.LabelLocations.clear();
  const int32_t labels = BoundedCount(ini, QStringLiteral("CustomLabels"), QStringLiteral("Count"), -1);
  for (int32_t n = 0; n < labels; ++n) {
    const QString s = QStringLiteral("CustomLabel_") + QString::number(n);
    TLabelLocations label;
    label.X = ini.ReadInteger(s, QStringLiteral("X"), 0);
    label.Y = ini.ReadInteger(s, QStringLiteral("Y"), 0);
    label.Caption = ini.ReadString(s, QStringLiteral("Caption"), QString::number(n)).left(kMaxSettingsCaptionLength);
    label.HasFont = true;
    label.Font = window.CustomFont;
    label.Font.Font.setFamily(ini.ReadString(s, QStringLiteral("FontName"), label.Font.Font.family()));
    const int32_t size = ini.ReadInteger(s, QStringLiteral("FontSize"), label.Font.Font.pointSize());
    label.Font.Font.setPointSize(SettingsPointSize(size, label.Font.Font.pointSize(), kMaxMapLabelPointSize));
    label.Font.Color = ini.ReadInteger(s, QStringLiteral("FontColor"), label.Font.Color);
    SetFontStyleBits(label.Font.Font, ini.ReadInteger(s, QStringLiteral("FontStyle"), FontStyleBits(label.Font.Font)));
    label.Opaque = ini.ReadBool(s, QStringLiteral("Opaque"), false);
    label.BoxColor = ini.ReadInteger(s, QStringLiteral("BoxColor"), clWhite) & 0xFFFFFF;
    window.LabelLocations.push_back(label);
  }

  if (mainMap) {
    TrackData.LapStartLine = ini.ReadString(kTrack, QStringLiteral("ControlLine"), TrackData.LapStartLine);
    TrackData.LapEndLine = ini.ReadString(kTrack, QStringLiteral("PitControlLine"), TrackData.LapEndLine);
    TrackData.StartFinishLine = ini.ReadString(kTrack, QStringLiteral("StartLine"));
    PitLaneSection = ini.ReadString(kTrack, QStringLiteral("PitLane"), PitLaneSection);
    TrackData.InLapSection = ini.ReadString(kTrack, QStringLiteral("InLap"), TrackData.InLapSection);
    TrackData.OutLapSection = ini.ReadString(kTrack, QStringLiteral("OutLap"), TrackData.OutLapSection);
    BlendLine = ini.ReadString(kTrack, QStringLiteral("BlendLine"), QStringLiteral("PO"));
    BlendTrackLine = ini.ReadString(kTrack, QStringLiteral("BlendTrack"));
    StintStartLine = ini.ReadString(kTrack, QStringLiteral("StintStart"), StintStartLine);
    StintEndLine = ini.ReadString(kTrack, QStringLiteral("StintEnd"), StintEndLine);
    PitInCommitLine = ini.ReadString(kTrack, QStringLiteral("PitInCommit"), PitInCommitLine);
    if (TrackData.LapStartLine.isEmpty()) TrackData.LapStartLine = QStringLiteral("T1");
    if (TrackData.LapEndLine.isEmpty()) TrackData.LapEndLine = QStringLiteral("P1");
    if (TrackData.StartFinishLine.isEmpty()) TrackData.StartFinishLine = TrackData.LapStartLine;
  }

  if (TrackData.Sections.IsEmpty() || TrackData.LayoutLocked) {
    FullRead(ini);
  } else {
    // Only a Yes replaces the feed's layout; No, or nobody at the station, keeps it.
    const QString supplied = ini.ReadString(kTrack, QStringLiteral("TrackDefinition"));
    if (!supplied.isEmpty() && supplied != CustomTrackInfo && hooks.ConfirmTimed &&
        hooks.ConfirmTimed(kUseSuppliedDefinition)) {
      CustomTrackInfo = supplied;
      TrackData.Sections.Clear();
      if (hooks.InjectCommand) hooks.InjectCommand(supplied);
    }
    LoadCustomSections();
  }

  if (mainMap) {
    if (!TrackData.LayoutLocked || TrackData.LapStartLine.isEmpty()) {
      TrackData.LapStartLine = QStringLiteral("T1");
      TrackData.LapStartLineIndex = GetTimeLineIndex(TrackData.LapStartLine, false);
      TrackData.LapEndLine = QStringLiteral("P1");
      TrackData.LapEndLineIndex = GetTimeLineIndex(TrackData.LapEndLine, false);
    }
    PitLaneSection = QStringLiteral("PIT");
    TrackData.InLapSection = QStringLiteral("IL");
    TrackData.OutLapSection = QStringLiteral("OL");
    TrackData.OutLapSectionIndex = FindSection(TrackData.OutLapSection);
    TrackData.InLapSectionIndex = FindSection(TrackData.InLapSection);
  }
  MapGeometry& g = window.Geometry;
  if (g.Scale <= 0.0 || g.AutoResize) g.Scale = ReadDefinitionFloat(ini, kTrack, QStringLiteral("Scale"), g.Scale);
  g.OffsetX = ini.ReadInteger(kTrack, QStringLiteral("X"), g.OffsetX);
  g.OffsetY = ini.ReadInteger(kTrack, QStringLiteral("Y"), g.OffsetY);
  GpsSFLongitude = ReadDefinitionFloat(ini, QStringLiteral("GPS"), QStringLiteral("SF_Longitude"), GpsSFLongitude);
  GpsSFLatitude = ReadDefinitionFloat(ini, QStringLiteral("GPS"), QStringLiteral("SF_Latitude"), GpsSFLatitude);
  GpsLongitudeScale = 111320.0 * std::cos(GpsSFLatitude * std::numbers::pi / 180.0);
  GpsLatitudeScale = ReadDefinitionFloat(ini, QStringLiteral("GPS"), QStringLiteral("LatitudeScale"), 111320.0);
  if (GpsLatitudeScale <= 0.0) GpsLatitudeScale = 111320.0;
  GpsRotationAdjustment = ReadDefinitionFloat(ini, QStringLiteral("GPS"), QStringLiteral("RotationAdjustment"), 0.0);
  GpsSFPointIndex = 0;
  TrackData.LastTrackRecord.clear();
  TrackData.Field123.clear();
}

void SaveTrackDefinition(const TrackMapState& window) {
  if (MapFileName.isEmpty() || !QFileInfo::exists(MapFileName)) return;
  IniFile ini(TrackDefinitionFileFor(MapFileName));
  ini.WriteString(kTrack, QStringLiteral("Venue"), TrackData.Venue);
  ini.WriteString(kTrack, QStringLiteral("Name"), TrackData.TrackName);
  ini.WriteString(kTrack, QStringLiteral("BlendLine"), BlendLine);
  ini.WriteString(kTrack, QStringLiteral("BlendTrack"), BlendTrackLine);
  ini.WriteString(kTrack, QStringLiteral("StintStart"), StintStartLine);
  ini.WriteString(kTrack, QStringLiteral("StintEnd"), StintEndLine);
  ini.WriteString(kTrack, QStringLiteral("PitInCommit"), PitInCommitLine);
  ini.WriteString(kTrack, QStringLiteral("PitLane"), PitLaneSection);
  ini.WriteString(kTrack, QStringLiteral("InLap"), TrackData.InLapSection);
  ini.WriteString(kTrack, QStringLiteral("OutLap"), TrackData.OutLapSection);
  ini.WriteInteger(kTrack, QStringLiteral("Sections"), TrackData.SectionCount);
  ini.WriteInteger(kTrack, QStringLiteral("LSections"), TrackData.TrackSectionCount);
  ini.WriteInteger(kTrack, QStringLiteral("SSections"), TrackData.SectorCount);
  ini.WriteInteger(kTrack, QStringLiteral("SPSections"), TrackData.SpeedTrapCount);
  ini.WriteFloat(kTrack, QStringLiteral("Length"), TrackData.TrackLength);
  ini.WriteFloat(kTrack, QStringLiteral("Scale"), window.Geometry.Scale);
  ini.WriteInteger(kTrack, QStringLiteral("X"), window.Geometry.OffsetX);
  ini.WriteInteger(kTrack, QStringLiteral("Y"), window.Geometry.OffsetY);
  const QString gps = QStringLiteral("GPS");
  ini.WriteFloat(gps, QStringLiteral("SF_Longitude"), GpsSFLongitude);
  ini.WriteFloat(gps, QStringLiteral("SF_Latitude"), GpsSFLatitude);
  ini.WriteFloat(gps, QStringLiteral("LongitudeScale"), GpsLongitudeScale);
  ini.WriteFloat(gps, QStringLiteral("LatitudeScale"), GpsLatitudeScale);
  ini.WriteFloat(gps, QStringLiteral("RotationAdjustment"), GpsRotationAdjustment);
  const QString custom = QStringLiteral("CustomSections");
  ini.EraseSection(custom);
  ini.WriteInteger(custom, QStringLiteral("Count"), 0);
  int32_t customCount = 0;
  for (int32_t i = 0; i < TrackData.Sections.Length(); ++i) {
    const TSectionData& s = TrackData.Sections[i];
    if (s.Name.isEmpty()) continue;
    ini.WriteString(QStringLiteral("Sections"), QStringLiteral("Section_") + QString::number(i), s.Name);
    if (s.X != 0 && s.Y != 0) {
      ini.WriteInteger(s.Name, QStringLiteral("X"), s.X);
      ini.WriteInteger(s.Name, QStringLiteral("Y"), s.Y);
    }
    if (s.EndPosition > 0) ini.WriteFloat(s.Name, QStringLiteral("LapDistance"), s.EndPosition);
    if (s.Length > 0) ini.WriteFloat(s.Name, QStringLiteral("Length"), s.Length);
    if (!s.StartLine.isEmpty()) ini.WriteString(s.Name, QStringLiteral("Start"), s.StartLine);
    if (!s.EndLine.isEmpty()) ini.WriteString(s.Name, QStringLiteral("End"), s.EndLine);
    ini.WriteString(s.Name, QStringLiteral("Type"), s.SectionType);
    ini.WriteString(QStringLiteral("Alias"), s.Name, s.Alias);
    if (s.SectionType.contains(u'C')) {
      ++customCount;
      ini.WriteString(custom, s.Name, s.Alias);
    }
  }
  for (const TTimeLine& line : TrackData.TimeLines) {
    if (line.Name.isEmpty()) continue;
    ini.WriteInteger(line.Name, QStringLiteral("TempLocation_X"), line.TempLocationX);
    ini.WriteInteger(line.Name, QStringLiteral("TempLocation_Y"), line.TempLocationY);
  }
  ini.WriteInteger(custom, QStringLiteral("Count"), customCount);
  // Labels without a caption are neither written nor counted: they came back numbered at 0, 0.
  int32_t written = 0;
  for (const TLabelLocations& label : window.LabelLocations) {
    if (label.Caption.isEmpty()) continue;
    const QString s = QStringLiteral("CustomLabel_") + QString::number(written++);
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
      ini.WriteBool(s, QStringLiteral("Opaque"), true);
      ini.WriteInteger(s, QStringLiteral("BoxColor"), label.BoxColor);
    }
  }
  ini.WriteInteger(QStringLiteral("CustomLabels"), QStringLiteral("Count"), written);
  ini.UpdateFile();
}

namespace {

// The outline starting at point `shift`: point k takes point k + shift, wrapped by n - 1 (the last
// point repeats the first); a point that still falls outside stays zero.
bool Rebase(TrackPointList& points, int64_t shift) {
  const auto n = static_cast<int64_t>(points.size());
  if (n == 0) return true;
  bool whole = true;
  TrackPointList rebased(points.size());
  for (int64_t k = 0; k < n; ++k) {
    int64_t j = k + shift;
    if (j > n - 1) j -= n - 1;
    if (j > n - 1) j -= n - 1;
    if (j < 0) j += n - 1;
    if (j < 0 || j > n - 1) {
      whole = false;
      continue;
    }
    rebased[size_t(k)] = points[size_t(j)];
  }
  points = std::move(rebased);
  return whole;
}

}  // namespace

void ValidateTrack(const QString& controlLine, const QString& pitControlLine,
                   const std::function<void(const QString&)>& message) {
  const auto tell = [&message](const QString& text) {
    if (message) message(text);
  };
  if (TrackData.Field34 <= 0.0 && !TrackPoints.empty()) TrackData.Field34 = TrackPoints.back().Distance;
  bool changed = false;
  const auto n = static_cast<int64_t>(TrackPoints.size());
  if (controlLine != TrackData.LapStartLine) {
    const int32_t line = GetTimeLineIndex(controlLine, false);
    if (line < 0) {
      tell(QStringLiteral("Track Control Line (") + controlLine + QStringLiteral(") not found."));
    } else {
      TrackData.LapStartLine = TrackData.StartFinishLine = controlLine;
      changed = true;
      const double at = TrackData.TimeLines[line].Position;
      const int64_t shift = Trunc(at);
      int64_t sf = n - shift;
      while (sf < 0 && n > 0) sf += n;
      GpsSFPointIndex = static_cast<int32_t>(std::clamp<int64_t>(sf, 0, std::max<int64_t>(n - 1, 0)));
      if (!Rebase(TrackPoints, shift)) tell(QStringLiteral("Error validating track"));
      for (TTrackArray& p : TrackPoints) {
        p.Distance -= at;
        if (p.Distance < 0) p.Distance += TrackData.Field34;
      }
    }
  }
  if (pitControlLine != TrackData.LapEndLine) {
    const int32_t line = GetTimeLineIndex(pitControlLine, false);
    if (line >= 0) {
      TrackData.LapEndLine = pitControlLine;
      changed = true;
      if (!Rebase(PitPoints, Trunc(TrackData.TimeLines[line].Position))) tell(QStringLiteral("Error validating track"));
      for (size_t k = 0; k < PitPoints.size(); ++k) {
        if (TrackPoints.empty()) break;
        double d = TrackPoints[std::min(k, TrackPoints.size() - 1)].Distance;
        if (d < 0) d += TrackData.Field34;
        PitPoints[k].Distance = d;
      }
    }
  }
  if (changed) TrackData.TimeLines.Clear();
  try {
    LoadTrackLayout();
  } catch (const std::exception&) {
    DebugLogFile.WriteLine(QStringLiteral("Error loading the track layout after a new control line"));
  }
  TrackData.LastTrackRecord = QStringLiteral("X");
}
