#include "model/SortedOrders.h"
#include "model/TrackLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include <QFile>

#include "model/DebugLog.h"
#include "model/DerivedOrders.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/SectionTimes.h"
#include "model/SessionLimits.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "utils/ProgramLocation.h"
#include "utils/TextRoutines.h"

namespace {

const QString kStopTime = QStringLiteral("STOPTIME");

// Upper bounds for counts that come from a track record: a bad count must not spin the loader.
constexpr int32_t kMaxLookupIndex = 4096;
// Rounds of the placing steps before the layout is taken as it stands (a layout settles in two or
// three; a bound keeps a layout that never settles from spinning the loader).
constexpr int32_t kMaxLayoutRounds = 12;

double LapMetres(Session& session) { return session.TrackData.TrackLength * kMetresPerMile; }

bool IsOrdinarySection(const TSectionData& section) { return !section.Name.isEmpty() && section.Name != kStopTime; }

// A time in ms x TimeScale as a section entry holds it; a nonsense length saturates instead of
// failing the whole layout.
int32_t SaturatedTime(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(Round(value));
}

TTimeLine& Line(Session& session, int32_t index) { return session.TrackData.TimeLines.at(index); }

bool LineExists(Session& session, const QString& name) { return GetTimeLineIndex(session, name, false) >= 0; }

// Appends a line the way the layout does (Position unknown); returns its index.
int32_t AppendLine(Session& session, const QString& name) {
  TTimeLine line;
  line.Name = name;
  line.Alias = name;
  line.Position = -1.0;
  session.TrackData.TimeLines.Append(std::move(line));
  return session.TrackData.TimeLines.High();
}

void ClearLastCrossing(TTimeLine& line) {
  line.LastElapsedTime = 0;
  line.LastTOD = 0;
  line.LastCarNumber.clear();
}

// Finds the line (appending it when missing), marks it active beside `trackLine` and forgets its last
// crossing. -1 for an empty name; `appended` tells whether the line is new.
int32_t PlaceLine(Session& session, const QString& name, const QString& trackLine, bool* appended = nullptr) {
  if (appended) *appended = false;
  if (name.isEmpty()) return -1;
  int32_t index = GetTimeLineIndex(session, name, false);
  if (index < 0) {
    index = AppendLine(session, name);
    if (appended) *appended = true;
  }
  TTimeLine& line = Line(session, index);
  line.TrackLine = trackLine;
  line.IsPitLine = line.TrackLine != line.Name;
  line.Active = true;
  ClearLastCrossing(line);
  return index;
}

// Position of an existing line, or `fallback` when the line does not exist.
double LinePosition(Session& session, const QString& name, double fallback) {
  const int32_t index = GetTimeLineIndex(session, name, false);
  return index >= 0 ? Line(session, index).Position : fallback;
}

// Insertion by start position; at equal starts the shorter section goes first.
void SortByStart(DynArray<TSectionData>& list) {
  for (int32_t i = 1; i < list.Length(); ++i)
    for (int32_t j = i; j > 0; --j) {
      const TSectionData& a = list[j];
      const TSectionData& b = list[j - 1];
      if (a.StartPosition < b.StartPosition || (a.StartPosition == b.StartPosition && a.Length < b.Length))
        std::swap(list[j], list[j - 1]);
      else
        break;
    }
}

// Step 2 and 3: the pit lane and the in-lap, out-lap and acceleration sections.
void AddPitSections(Session& session) {
  int32_t pit = FindSection(session, CurrentSettings().PitLaneSection);
  if (pit < 0) {
    TSectionData section;
    section.Name = CurrentSettings().PitLaneSection;
    section.Alias = CurrentSettings().PitLaneSection;
    section.Length = 0.1242742384474668;  // 200 m
    section.StartPosition = 0.0;
    section.EndPosition = 0.0;
    section.StartLine = CurrentSettings().PitInLine;
    section.EndLine = CurrentSettings().PitOutLine;
    section.SectionType = QStringLiteral("LP");
    session.TrackData.Sections.Append(std::move(section));
    pit = session.TrackData.Sections.High();
  }
  session.PitSectionIndex = pit;
  CurrentSettings().PitInLine = session.TrackData.Sections[pit].StartLine;
  CurrentSettings().PitOutLine = session.TrackData.Sections[pit].EndLine;

  session.TrackData.InLapSection = QStringLiteral("IL");
  session.TrackData.OutLapSection = QStringLiteral("OL");
  session.TrackData.AccelSection = QStringLiteral("ACC");
  // The line indexes still belong to the previous layout here; they are only a hint for the ends.
  // Before the feed has told the track length (or with a pit lane longer than the lap) the in-lap
  // and out-lap lengths cannot be known: they stay 0 and their ends unknown, never negative.
  const double half = std::max(session.TrackData.TrackLength - session.TrackData.Sections[pit].Length / 2.0, 0.0);
  const double unknownEnd = half > 0 ? half * kMetresPerMile : -1.0;
  const double pitInPosition = session.TrackData.TimeLines.InRange(session.PitInLineIndex)
                                   ? session.TrackData.TimeLines[session.PitInLineIndex].Position
                                   : unknownEnd;
  const double pitOutPosition = session.TrackData.TimeLines.InRange(session.PitOutLineIndex)
                                    ? session.TrackData.TimeLines[session.PitOutLineIndex].Position
                                    : unknownEnd;
  GiveLapSideSectionsTheirLength(session);
  auto add = [&session](const QString& name, double length, double start, double end, const QString& startLine,
                        const QString& endLine, const char* type) {
    if (FindSection(session, name) >= 0) return;
    TSectionData section;
    section.Name = name;
    section.Alias = name;
    section.Length = length;
    section.StartPosition = start;
    section.EndPosition = end;
    section.StartLine = startLine;
    section.EndLine = endLine;
    section.SectionType = QString::fromLatin1(type);
    session.TrackData.Sections.Append(std::move(section));
  };
  add(session.TrackData.InLapSection, half, 0.0, pitInPosition, session.TrackData.LapStartLine,
      CurrentSettings().PitInLine, "LP");
  add(session.TrackData.OutLapSection, half, pitOutPosition, 0.0, CurrentSettings().PitOutLine,
      session.TrackData.LapStartLine, "LP");
  add(session.TrackData.AccelSection, 0.0, pitOutPosition, 0.0, CurrentSettings().PitOutLine, QString(), "SP");
}

// Step 4: the lap start and end lines stand at 0, the end line beside the start line.
void PlaceLapLines(Session& session) {
  const int32_t lap = FindSection(session, QStringLiteral("LAP"));
  if (lap >= 0) {
    session.TrackData.LapStartLine = session.TrackData.Sections[lap].StartLine;
    session.TrackData.LapEndLine = session.TrackData.Sections[lap].EndLine;
  }
  const int32_t start = PlaceLine(session, session.TrackData.LapStartLine, session.TrackData.LapStartLine);
  if (start >= 0) {
    Line(session, start).Position = 0.0;
    session.TrackData.LapStartLineIndex = start;
  }
  const int32_t end = PlaceLine(session, session.TrackData.LapEndLine, session.TrackData.LapStartLine);
  if (end >= 0) {
    Line(session, end).Position = 0.0;
    session.TrackData.LapEndLineIndex = end;
  }
}

// Step 5: sectors in lap order lay their lines out one after the other.
void WalkSectors(Session& session) {
  double distance = 0.0;
  const int32_t count = std::min(session.TrackData.SectorCount, kMaxLookupIndex);
  for (int32_t n = 1; n <= count; ++n) {
    int32_t s = FindSection(session, QStringLiteral("S") + PadLeft(QString::number(n), 2, QStringLiteral("0")));
    if (s < 0) s = FindSection(session, QStringLiteral("IM") + QString::number(n));
    if (s < 0 || !session.TrackData.Sections[s].SectionType.contains(u'S')) continue;
    const QString startLine = session.TrackData.Sections[s].StartLine;
    const QString endLine = session.TrackData.Sections[s].EndLine;
    const int32_t startIndex = PlaceLine(session, startLine, startLine);
    if (startIndex >= 0) Line(session, startIndex).Position = distance;
    distance += session.TrackData.Sections[s].Length * kMetresPerMile;
    session.TrackData.Sections[s].EndPosition = distance;
    bool appended = false;
    const int32_t endIndex = PlaceLine(session, endLine, endLine, &appended);
    if (endIndex >= 0 && appended) Line(session, endIndex).Position = distance;
  }
}

// Step 6: a speed trap ends where its end line stands.
void PlaceSpeedTrapEnds(Session& session) {
  const int32_t traps = std::min(session.TrackData.SpeedTrapCount, kMaxLookupIndex);
  const int32_t lastIndex = std::min(session.TrackData.SectionCount, kMaxLookupIndex);
  int32_t k = 0;
  for (int32_t t = 0; t < traps; ++t) {
    auto name = [&k] { return QStringLiteral("SP") + QString::number(k, 16).toUpper(); };
    int32_t s = FindSection(session, name());
    while (s < 0 && k < lastIndex) {
      ++k;
      s = FindSection(session, name());
    }
    if (s >= 0) {
      const int32_t end = GetTimeLineIndex(session, session.TrackData.Sections[s].EndLine, false);
      if (end >= 0) session.TrackData.Sections[s].EndPosition = Line(session, end).Position;
    }
    ++k;
  }
}

// Step 7: pit-lane lines stand beside their track lines.
void AddPitLines(Session& session) {
  const int32_t pit = FindSection(session, CurrentSettings().PitLaneSection);
  if (session.TrackData.PitSections.IsEmpty() && pit >= 0)
    session.TrackData.PitSections.Append(session.TrackData.Sections[pit]);
  for (const TSectionData& section : session.TrackData.PitSections.Copy())
    for (const QString& name : {section.StartLine, section.EndLine}) {
      if (name.isEmpty() || LineExists(session, name)) continue;
      const QString trackLine = TrackLineBeside(name);
      const double position = LinePosition(session, trackLine, 0.0);
      TTimeLine& line = Line(session, AppendLine(session, name));
      line.TrackLine = trackLine;
      line.IsPitLine = true;
      line.Position = position;
      line.Active = true;
      ClearLastCrossing(line);
    }
}

// Step 8: every section gets positions from its length and lines, and gives them to new lines.
void PlaceSections(Session& session) {
  const double lap = LapMetres(session);
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    TSectionData& s = session.TrackData.Sections[i];
    const double metres = s.Length * kMetresPerMile;
    // An in-lap or out-lap section whose length is not known yet gives no line a position.
    const bool lengthKnown = s.Length > 0 || !IsLapSideSection(session, s);
    if (s.StartPosition < 0 && s.EndPosition >= 0 && metres <= s.EndPosition) s.StartPosition = s.EndPosition - metres;
    if (s.StartPosition >= 0 && s.Length > 0) {
      s.EndPosition = s.StartPosition + metres;
      // A section across the lap start line ends on the next lap, as the centred pit lane does.
      if (session.TrackData.TrackLength > 0 && s.EndPosition > lap + 1) s.EndPosition = std::fmod(s.EndPosition, lap);
    }
    if (s.StartPosition <= 0) {
      const int32_t start = GetTimeLineIndex(session, s.StartLine, false);
      if (start >= 0 && Line(session, start).Position > -1) s.StartPosition = Line(session, start).Position;
    }
    if (s.StartPosition > 0) {
      const int32_t start = GetTimeLineIndex(session, s.StartLine, true);
      if (start >= 0 && Line(session, start).Position < 0) Line(session, start).Position = s.StartPosition;
    }
    if (s.EndPosition < 0) {
      const int32_t end = GetTimeLineIndex(session, s.EndLine, false);
      if (end >= 0 && Line(session, end).Position > -1) {
        s.EndPosition = end == session.TrackData.LapStartLineIndex ? lap : Line(session, end).Position;
        continue;
      }
      if (s.StartPosition >= 0 && lengthKnown) {
        s.EndPosition = s.StartPosition + metres;
        const int32_t created = GetTimeLineIndex(session, s.EndLine, true);
        if (created >= 0 && Line(session, created).Position < 0) Line(session, created).Position = s.EndPosition;
      }
    } else {
      const int32_t end = GetTimeLineIndex(session, s.EndLine, true);
      if (end >= 0 && Line(session, end).Position < 0) Line(session, end).Position = s.EndPosition;
    }
  }
}

// Step 9: sections sorted by the position of their start lines.
void SortSections(Session& session) {
  const double lap = LapMetres(session);
  DynArray<TSectionData>& sections = session.TrackData.Sections;
  // The first section takes its start from its line too: left with the start of an earlier step,
  // it would change places with the section that follows it from one layout to the next.
  for (int32_t i = 0; i < sections.Length(); ++i) {
    if (!IsOrdinarySection(sections[i])) continue;
    const int32_t start = GetTimeLineIndex(session, sections[i].StartLine, false);
    if (start < 0) {
      sections[i].StartPosition = -1.0;
    } else {
      double& position = Line(session, start).Position;
      if (session.TrackData.TrackLength > 0) {
        if (position > 2 * lap + 1)
          position = 0.0;
        else if (position > lap + 1)
          position = std::fmod(position, lap);
      }
      sections[i].StartPosition = position > -1 ? position : -1.0;
    }
    for (int32_t j = i; j > 0; --j) {
      const TSectionData& a = sections[j];
      const TSectionData& b = sections[j - 1];
      if (a.StartPosition < b.StartPosition || (a.StartPosition == b.StartPosition && a.Length < b.Length))
        std::swap(sections[j], sections[j - 1]);
      else
        break;
    }
  }
}

// Step 10: a pit lane without extent straddles the lap start line.
void CentrePitLane(Session& session) {
  if (!CurrentSettings().CustomTrackInfo.isEmpty()) return;
  const int32_t pit = FindSection(session, CurrentSettings().PitLaneSection);
  if (pit < 0) return;
  TSectionData& s = session.TrackData.Sections[pit];
  if (!(s.Length > 0) || s.EndPosition != s.StartPosition) return;
  s.StartPosition = (session.TrackData.TrackLength - s.Length / 2) * kMetresPerMile;
  s.EndPosition = s.Length / 2 * kMetresPerMile;
  const int32_t start = GetTimeLineIndex(session, s.StartLine, false);
  if (start >= 0) Line(session, start).Position = s.StartPosition;
  const int32_t end = GetTimeLineIndex(session, s.EndLine, false);
  if (end >= 0) Line(session, end).Position = s.EndPosition;
}

// Step 12: positions wrapped onto one lap, lines sorted by position, pit lines first at a tie.
void SortTimeLines(Session& session) {
  const double lap = LapMetres(session);
  DynArray<TTimeLine>& lines = session.TrackData.TimeLines;
  for (int32_t i = 0; i < lines.Length(); ++i) {
    if (session.TrackData.TrackLength > 0) {
      double& position = lines[i].Position;
      if (!std::isfinite(position)) position = 0.0;
      if (position < 0) {
        position = std::fmod(position, lap);
        if (position < 0) position += lap;
      } else if (position > lap) {
        position = std::fmod(position, lap);
      }
    }
    for (int32_t j = i; j > 0; --j) {
      const TTimeLine& a = lines[j];
      const TTimeLine& b = lines[j - 1];
      // At one position a pit line goes before a track line; two pit lines keep their order, or
      // every layout would swap them again.
      if (a.Position < b.Position || (a.Position == b.Position && a.Name.contains(u'P') && !b.Name.contains(u'P')))
        std::swap(lines[j], lines[j - 1]);
      else
        break;
    }
  }
}

// Step 13: the acceleration section runs from the pit exit to the next track line.
void PlaceAccelSection(Session& session) {
  session.TrackData.AccelSectionIndex = FindSection(session, session.TrackData.AccelSection);
  const int32_t acc = session.TrackData.AccelSectionIndex;
  if (session.TrackData.TimeLines.Length() < 2 || acc < 0) return;
  TSectionData& s = session.TrackData.Sections[acc];
  if (!s.EndLine.isEmpty()) return;
  const int32_t start = GetTimeLineIndex(session, s.StartLine, false);
  if (start < 0) return;
  s.StartPosition = Line(session, start).Position;
  for (const TTimeLine& line : session.TrackData.TimeLines) {
    if (line.IsPitLine || line.Position < s.StartPosition) continue;
    s.EndLine = line.Name;
    s.EndPosition = line.Position;
    s.Length = (s.EndPosition - s.StartPosition) / kMetresPerMile;
    break;
  }
}

// Step 15: custom sections take their extent from their two lines.
void PlaceCustomSections(Session& session) {
  const double lap = LapMetres(session);
  for (TSectionData& s : session.TrackData.Sections) {
    if (!IsOrdinarySection(s) || !s.SectionType.contains(u'C')) continue;
    const int32_t start = GetTimeLineIndex(session, s.StartLine, false);
    const int32_t end = GetTimeLineIndex(session, s.EndLine, false);
    if (start < 0 || end < 0) continue;
    s.StartPosition = Line(session, start).Position;
    s.EndPosition = Line(session, end).Position == 0 ? lap : Line(session, end).Position;
    s.Length = (s.EndPosition - s.StartPosition) / kMetresPerMile;
    if (s.Length < 0 || s.Length > session.TrackData.TrackLength) s.Length = 0.0;
  }
}

// Step 16 and 17: minimum, yellow and default reference laps, aliases and map positions.
void LoadReferenceLaps(Session& session) {
  const int32_t count = session.TrackData.Sections.Length();
  const int32_t timeScale = session.LiveSessionInfo.TimeScale;
  // Fresh lists: a previous layout's entries must not stay at the indexes of other sections.
  session.MinimumSectionTimes = DynArray<TSectionTimes>();
  session.MinimumSectionTimes.SetLength(count);
  session.YellowLap.SectionTimes = DynArray<TSectionTimes>();
  session.YellowLap.SectionTimes.SetLength(count);
  session.DefaultLap.SectionTimes = DynArray<TSectionTimes>();
  session.DefaultLap.SectionTimes.SetLength(count);

  const IniFile trackIni(TrackDefinitionFileName());
  const IniFile lapIni(DefaultLapFileName(session));
  session.DefaultLap.LapTime = 0;
  for (int32_t i = 0; i < count; ++i) {
    TSectionData& s = session.TrackData.Sections[i];
    if (!IsOrdinarySection(s)) continue;
    TSectionTimes& minimum = session.MinimumSectionTimes[i];
    minimum.Section = s.Name;
    minimum.SectionTime = session.SectionsOfUnknownLength.contains(s.Name)
                              ? 0
                              : SaturatedTime(s.Length / (250.0 / 3600.0) * 1000.0 * timeScale);
    if (s.Alias.isEmpty() || s.Alias == s.Name) s.Alias = trackIni.ReadString(QStringLiteral("Alias"), s.Name, s.Name);
    s.X = trackIni.ReadInteger(s.Name, QStringLiteral("X"), 0);
    s.Y = trackIni.ReadInteger(s.Name, QStringLiteral("Y"), 0);

    const int32_t fiftyMph = SaturatedTime(s.Length / (50.0 / (3600000.0 * timeScale)));
    TSectionTimes& yellow = session.YellowLap.SectionTimes[i];
    yellow.Lap = -1;
    yellow.Section = s.Name;
    yellow.SectionTime = fiftyMph;
    TSectionTimes& reference = session.DefaultLap.SectionTimes[i];
    reference.Lap = -1;
    reference.Section = s.Name;
    reference.SectionTime = lapIni.ReadInteger(s.Name, QStringLiteral("SectionTime"), fiftyMph);
    if (s.SectionType == QLatin1String("S")) {
      session.DefaultLap.LapTime += reference.SectionTime;
      reference.ElapsedTime = SaturatedTime(static_cast<double>(session.DefaultLap.LapTime));
    }
  }

  session.DefaultLap.Crossings = DynArray<TCrossingInfo>();
  session.DefaultLap.Crossings.SetLength(session.TrackData.TimeLines.Length());
  for (int32_t j = 0; j < session.TrackData.TimeLines.Length(); ++j) {
    TTimeLine& line = session.TrackData.TimeLines[j];
    line.TempLocationX = trackIni.ReadInteger(line.Name, QStringLiteral("TempLocation_X"), line.TempLocationX);
    line.TempLocationY = trackIni.ReadInteger(line.Name, QStringLiteral("TempLocation_Y"), line.TempLocationY);
    session.DefaultLap.Crossings[j].ElapsedTime = lapIni.ReadInt64(line.Name, QStringLiteral("TimeToLine"), 0);
  }
}

// Step 18: lap and pit line indexes, the minimum lap time and whether the pit lane spans the start.
void ResolveLineIndexes(Session& session) {
  if (GetTimeLineIndex(session, session.TrackData.LapStartLine, false) < 0)
    session.TrackData.LapStartLine = QStringLiteral("T1");
  if (GetTimeLineIndex(session, session.TrackData.LapEndLine, false) < 0)
    session.TrackData.LapEndLine = QStringLiteral("P1");
  if (FindSection(session, CurrentSettings().PitLaneSection) < 0)
    CurrentSettings().PitLaneSection = QStringLiteral("PIT");
  session.TrackData.LapStartLineIndex = std::max(GetTimeLineIndex(session, session.TrackData.LapStartLine, false), 0);
  session.TrackData.LapEndLineIndex = std::max(GetTimeLineIndex(session, session.TrackData.LapEndLine, false), 0);
  session.PitInLineIndex = GetTimeLineIndex(session, CurrentSettings().PitInLine, false);
  session.PitOutLineIndex = GetTimeLineIndex(session, CurrentSettings().PitOutLine, false);
  session.PitSectionIndex = FindSection(session, CurrentSettings().PitLaneSection);
  if (!CurrentSettings().StintStartLine.isEmpty()) GetTimeLineIndex(session, CurrentSettings().StintStartLine, true);
  if (!CurrentSettings().StintEndLine.isEmpty()) GetTimeLineIndex(session, CurrentSettings().StintEndLine, true);
  session.TrackData.OutLapSectionIndex = FindSection(session, session.TrackData.OutLapSection);
  session.TrackData.InLapSectionIndex = FindSection(session, session.TrackData.InLapSection);
  session.TrackData.MinLapTime =
      SaturatedTime(session.TrackData.TrackLength / 250.0 * 3600000.0 * session.LiveSessionInfo.TimeScale);

  const DynArray<TTimeLine>& lines = session.TrackData.TimeLines;
  if (session.PitSectionIndex < 0 || !lines.InRange(session.PitInLineIndex) || !lines.InRange(session.PitOutLineIndex))
    return;
  const double pitIn = lines[session.PitInLineIndex].Position;
  const double pitOut = lines[session.PitOutLineIndex].Position;
  session.TrackData.PitLaneSpansStart = pitOut <= pitIn;
  // The final answer compares the track lines beside the pit lines; without a track line beside the
  // pit entry, the pit-in line itself stands in (pit lines take their track line's position).
  const int32_t outBeside = GetTimeLineIndex(session, TrackLineBeside(CurrentSettings().PitOutLine), false);
  const int32_t inBeside = GetTimeLineIndex(session, TrackLineBeside(CurrentSettings().PitInLine), false);
  if (outBeside < 0)
    session.TrackData.PitLaneSpansStart = true;
  else
    session.TrackData.PitLaneSpansStart =
        lines[outBeside].Position <= (inBeside >= 0 ? lines[inBeside].Position : pitIn);
}

// Steps 2 to 15: sections and lines placed along the lap and sorted.
void PlaceLayoutOnce(Session& session) {
  AddPitSections(session);
  PlaceLapLines(session);
  WalkSectors(session);
  PlaceSpeedTrapEnds(session);
  AddPitLines(session);
  PlaceSections(session);
  SortSections(session);
  CentrePitLane(session);

  for (const TSectionData& s : session.TrackData.Sections)
    if (s.SectionType.contains(u'T')) session.TrackData.SpeedTraps.Append(s);
  SortByStart(session.TrackData.SpeedTraps);

  SortTimeLines(session);
  PlaceAccelSection(session);

  if (session.TrackData.TrackSectionCount < 1)
    session.TrackData.TrackSectionCount = session.TrackData.Sections.Length();
  if (session.TrackData.SpeedTrapCount == 0) session.TrackData.SpeedTrapCount = session.TrackData.SpeedTraps.Length();
  if (session.TrackData.SectorCount == 0) session.TrackData.SectorCount = session.TrackData.Sections.Length();

  PlaceCustomSections(session);
}

// What the placing steps decide: order, lines, positions and lengths of sections and lines.
struct LayoutPlaces {
  std::vector<QString> texts;
  std::vector<double> numbers;
  bool operator==(const LayoutPlaces&) const = default;
};

LayoutPlaces PlacesOfLayout(Session& session) {
  LayoutPlaces places;
  for (const TSectionData& s : session.TrackData.Sections) {
    places.texts.insert(places.texts.end(), {s.Name, s.StartLine, s.EndLine, s.SectionType});
    places.numbers.insert(places.numbers.end(), {s.StartPosition, s.EndPosition, s.Length});
  }
  for (const TTimeLine& line : session.TrackData.TimeLines) {
    places.texts.insert(places.texts.end(), {line.Name, line.TrackLine});
    places.numbers.insert(places.numbers.end(), {line.Position, line.IsPitLine ? 1.0 : 0.0});
  }
  places.numbers.insert(places.numbers.end(),
                        {double(session.TrackData.TrackSectionCount), double(session.TrackData.SpeedTrapCount),
                         double(session.TrackData.SectorCount), double(session.TrackData.SpeedTraps.Length())});
  return places;
}

void ClearEntry(TSectionTimes& entry) {
  entry.SectionTime = 0;
  entry.Section.clear();
}

// Step 21.3: moves a lap's section entries to the indexes of their sections in the new order. An
// entry whose section is gone is cleared, as is a second entry for a section whose own entry is
// already in place. The list first grows to the new section count, so that no time is lost only
// because its new index lies beyond a list sized for the old layout; an entry swapped in is looked at
// again, so that none stays at another section's index.
void ReindexLapSections(Session& session, TLapTimes& lap) {
  DynArray<TSectionTimes>& entries = lap.SectionTimes;
  const int32_t sectionCount = session.TrackData.Sections.Length();
  if (entries.IsEmpty()) return;
  if (entries.Length() < sectionCount) entries.SetLength(sectionCount);
  auto inPlace = [&session, &entries](int32_t k) {
    return !entries[k].Section.isEmpty() && FindSection(session, entries[k].Section) == k;
  };
  for (int32_t j = 0; j < sectionCount; ++j) {
    // Every exchange puts one entry where it belongs for good, so the list bounds the rounds.
    for (int32_t round = 0; round <= entries.Length(); ++round) {
      const QString& own = session.TrackData.Sections[j].Name;
      if (entries[j].Section.isEmpty() || own.isEmpty() || own == entries[j].Section) break;
      const int32_t k = FindSection(session, entries[j].Section);
      if (k == j) break;  // the same section under another case or its alias
      if (!entries.InRange(k) || inPlace(k)) {
        ClearEntry(entries[j]);
        break;
      }
      std::swap(entries[j], entries[k]);
    }
  }
}

// The car's section averages stand at the indexes of the old order, as its laps' entries do, and
// move with their sections. Left where they were, a section's average would be another section's:
// every later lap of it would be an outlier against that, so its average would never be taken
// again, and each crossing would walk all the car's laps looking for one that counts.
void ReindexAverageSections(Session& session, TCompetitorInfo& car) {
  DynArray<TSectionTimes>& averages = car.AverageSections.SectionTimes;
  if (averages.IsEmpty()) return;
  const TLapTimesArray& laps = std::as_const(car.LapTimes);
  // An average keeps no section name: it takes the one its index holds in the newest lap naming it
  // (the laps are not moved yet). One no lap names has no section to go with.
  int32_t unnamed = 0;
  for (TSectionTimes& average : averages) {
    average.Section.clear();
    if (average.SectionTime != 0) ++unnamed;
  }
  for (int32_t l = laps.High(); l >= 0 && unnamed > 0; --l) {
    if (!laps.IsStored(l)) continue;
    const DynArray<TSectionTimes>& entries = laps[l].SectionTimes;
    for (int32_t k = 0; k < averages.Length() && k < entries.Length(); ++k)
      if (averages[k].SectionTime != 0 && averages[k].Section.isEmpty() && !entries[k].Section.isEmpty()) {
        averages[k].Section = entries[k].Section;
        --unnamed;
      }
  }
  for (TSectionTimes& average : averages)
    if (average.Section.isEmpty()) average.SectionTime = 0;
  ReindexLapSections(session, car.AverageSections);
  for (TSectionTimes& average : averages) average.Section.clear();
}

void ReindexCompetitor(Session& session, TCompetitorInfo& car) {
  // The car's line and its bests may move: the track orders and the section ranks take the whole
  // field again.
  ForgetTrackOrderCars(session);
  ForgetPreparedField(session);
  UpdateCurrentSection(session, car);
  for (TSectionTimes& best : car.BestSections.SectionTimes) best.SectionTime = 0;
  ReindexAverageSections(session, car);
  // Only laps with records: a list sized by a lap claimed far ahead stays as sparse as it came.
  car.LapTimes.ForEachStored([&session](int32_t, TLapTimes& lap) { ReindexLapSections(session, lap); });
  UpdateLapSectionTimes(session, car, -1);
}

}  // namespace

namespace {

// MapFileName with its extension changed to ".ini".
QString DefinitionBesideMap() {
  const QString& map = CurrentSettings().MapFileName;
  const qsizetype slash = std::max(map.lastIndexOf(u'/'), map.lastIndexOf(u'\\'));
  const qsizetype dot = map.lastIndexOf(u'.');
  return (dot > slash ? map.left(dot) : map) + QStringLiteral(".ini");
}

}  // namespace

QString TrackDefinitionFileName() {
  if (CurrentSettings().MapFileName.isEmpty()) return {};
  return FileToReadBeside(DefinitionBesideMap(), QStringLiteral("Maps"));
}

QString TrackDefinitionFileToWrite() {
  if (CurrentSettings().MapFileName.isEmpty()) return {};
  return WrittenFileBeside(DefinitionBesideMap(), QStringLiteral("Maps"));
}

QString DefaultLapFileName(Session& session) {
  return DataFolder + CleanFileName(session.TrackData.TrackName) + QStringLiteral("_DefaultLap.lap");
}

QString TrackLineBeside(const QString& lineName) {
  QString result = lineName;
  const qsizetype p = result.indexOf(u'P');
  if (p >= 0) result[p] = u'T';
  return result;
}

bool IsLapSideSection(Session& session, const TSectionData& section) {
  if (section.SectionType != QLatin1String("LP") || section.Name.isEmpty()) return false;
  return section.Name.compare(session.TrackData.InLapSection, Qt::CaseInsensitive) == 0 ||
         section.Name.compare(session.TrackData.OutLapSection, Qt::CaseInsensitive) == 0;
}

void GiveLapSideSectionsTheirLength(Session& session) {
  const int32_t pit = FindSection(session, CurrentSettings().PitLaneSection);
  const double pitLength = pit >= 0 ? session.TrackData.Sections[pit].Length : 0.0;
  const double half = session.TrackData.TrackLength - pitLength / 2.0;
  if (!(half > 0)) return;
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
    TSectionData& section = session.TrackData.Sections[i];
    if (i != pit && IsLapSideSection(session, section) && !(section.Length > 0)) section.Length = half;
  }
}

void SetStartupTrackLines(Session& session) {
  session.TrackData.LapStartLine = QStringLiteral("T1");
  session.TrackData.LapEndLine = QStringLiteral("P1");
  session.TrackData.InLapSection = QStringLiteral("IL");
  session.TrackData.OutLapSection = QStringLiteral("OL");
}

void LoadTrackLayout(Session& session) {
  // Pending ranks belong to the layout and the bests as they stood before this reload.
  EnsureDerivedOrders(session);
  // Every car's line index and section times may move with the lines and sections.
  ForgetTrackOrderCars(session);
  ForgetPreparedField(session);
  if (session.LiveSessionInfo.TimeScale == 0) session.LiveSessionInfo.TimeScale = 1;
  session.TrackData.SpeedTraps.Clear();
  if (session.TrackData.Sections.IsEmpty()) return;

  // One round of the placing steps learns positions that a later step of the same round gives
  // (an end from its line, a start from the line a sort or the pit lane moved), which the next
  // round reads again. The rounds run until the layout stands still, so that a layout laid out
  // from its own saved form, as a snapshot or a reload gives it, stays what it was.
  for (int32_t round = 0; round < kMaxLayoutRounds; ++round) {
    const LayoutPlaces before = PlacesOfLayout(session);
    session.TrackData.SpeedTraps.Clear();
    PlaceLayoutOnce(session);
    if (PlacesOfLayout(session) == before) break;
  }

  LoadReferenceLaps(session);
  ResolveLineIndexes(session);

  if (session.TrackData.TimeLines.InRange(session.TrackData.LapEndLineIndex)) {
    TTimeLine& end = session.TrackData.TimeLines[session.TrackData.LapEndLineIndex];
    end.TrackLine = session.TrackData.LapStartLine;
    end.Position = 0.0;
  }

  // Every best below is rebuilt from the cars' laps in the new section order; class bests too, as
  // their entries would otherwise keep the times of the sections that stood at their indexes.
  session.SessionBestLap.SectionTimes.Clear();
  session.SessionBestLap.LapTime = 0;
  for (TClassLeader& leader : session.ClassLeaders) {
    leader.BestLap.SectionTimes.Clear();
    leader.BestLap.LapTime = 0;
  }

  for (int32_t c = 0; c < session.LiveCompetitors.Length(); ++c) {
    try {
      ReindexCompetitor(session, session.LiveCompetitors[c]);
    } catch (const std::exception&) {
      // This car keeps what was done so far; the others still get re-indexed.
      LogCaughtFault(QStringLiteral("re-indexing car ") + session.LiveCompetitors[c].RegNr);
    }
  }

  MatchLineCrossingsToLines(session);
  session.TrackData.SectionsComplete = false;
}

void ClearTrackLayout(Session& session) {
  session.SectionsOfUnknownLength.clear();
  session.TrackData.Sections.Clear();
  session.TrackData.SpeedTraps.Clear();
  session.TrackData.PitSections.Clear();
  session.TrackData.Sectors.Clear();
  session.TrackData.Field143.Clear();
  session.TrackData.TimeLines.Clear();
  session.TrackData.LastTrackRecord.clear();
  session.TrackData.SectionCount = 0;
  session.TrackData.TrackSectionCount = 0;
  session.TrackData.SpeedTrapCount = 0;
}

void MatchLineCrossingsToLines(Session& session) {
  const DynArray<TTimeLine>& lines = session.TrackData.TimeLines;
  bool same = session.LineCrossings.Length() == lines.Length();
  for (int32_t i = 0; same && i < lines.Length(); ++i) same = session.LineCrossings[i].TimeLine == lines[i].Name;
  if (same) return;
  DynArray<TLineCrossingList> matched;
  matched.SetLength(lines.Length());
  std::vector<bool> taken(static_cast<size_t>(session.LineCrossings.Length()), false);
  for (int32_t i = 0; i < lines.Length(); ++i) {
    for (int32_t k = 0; k < session.LineCrossings.Length(); ++k) {
      // An unnamed list cannot be told apart from another line's, so it is not carried over.
      if (taken[static_cast<size_t>(k)] || session.LineCrossings[k].TimeLine.isEmpty() ||
          session.LineCrossings[k].TimeLine != lines[i].Name)
        continue;
      matched[i] = std::move(session.LineCrossings[k]);
      taken[static_cast<size_t>(k)] = true;
      break;
    }
    matched[i].TimeLine = lines[i].Name;
  }
  session.LineCrossings = std::move(matched);
}

void LoadCustomSections(Session& session) {
  const QString fileName = TrackDefinitionFileName();
  if (!fileName.isEmpty() && QFile::exists(fileName)) {
    const IniFile ini(fileName);
    int32_t last = ini.ReadInteger(QStringLiteral("Track"), QStringLiteral("Sections"), -1);
    // Only names that are present can name a section: the loop stops at the highest one written.
    int32_t highestKey = -1;
    for (const QString& key : ini.Keys(QStringLiteral("Sections"))) {
      if (!key.startsWith(QLatin1String("Section_"), Qt::CaseInsensitive)) continue;
      int32_t n = 0;
      if (TryTextToInt(QStringView(key).mid(8), n)) highestKey = std::max(highestKey, n);
    }
    // Names past the most a session holds are not read: a key "Section_2000000000" would walk
    // two billion names.
    last = std::min({last, highestKey, kMaxSectionsWithCustom});
    for (int32_t i = 0; i <= last; ++i) {
      const QString name =
          ini.ReadString(QStringLiteral("Sections"), QStringLiteral("Section_") + QString::number(i)).trimmed();
      if (name.isEmpty()) continue;
      const QString type = ini.ReadString(name, QStringLiteral("Type"));
      if (!type.contains(u'C')) continue;
      const int32_t existing = FindSection(session, name);
      if (existing >= 0) {
        if (session.TrackData.Sections[existing].SectionType.contains(u'L'))
          session.TrackData.Sections[existing].SectionType = QStringLiteral("C");
        continue;
      }
      if (session.TrackData.Sections.Length() >= kMaxSectionsWithCustom) {
        CurrentSettings().DebugLogFile.WriteLine(
            QStringLiteral("Custom section %1 refused: more than %2 sections, the most a session holds")
                .arg(name)
                .arg(kMaxSectionsWithCustom));
        break;
      }
      TSectionData s;
      s.Name = name;
      s.Alias = ini.ReadString(QStringLiteral("Alias"), name, name);
      s.StartLine = ini.ReadString(name, QStringLiteral("Start"));
      s.EndLine = ini.ReadString(name, QStringLiteral("End"));
      s.SectionType = QStringLiteral("C");
      // A line that is not known yet leaves its end unknown (-1); the layout resolves it later.
      s.StartPosition = LinePosition(session, s.StartLine, -1.0);
      s.EndPosition = LinePosition(session, s.EndLine, -1.0);
      if (s.StartPosition >= 0 && s.EndPosition >= 0) {
        s.Length = (s.EndPosition - s.StartPosition) / kMetresPerMile;
        // Ending before its start, the section runs across the lap start line.
        if (!(s.EndPosition > s.StartPosition)) s.Length += session.TrackData.TrackLength;
        if (s.Length < 0 || s.Length > session.TrackData.TrackLength) s.Length = 0.0;
      }
      session.TrackData.Sections.Append(std::move(s));
      session.TrackData.SectionCount = session.TrackData.Sections.Length();
    }
  }

  if (session.TrackData.LayoutLocked && !session.TrackData.TimeLines.IsEmpty()) return;
  try {
    LoadTrackLayout(session);
  } catch (const std::exception&) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Error sort track in LoadCustomSections"));
  }
}

void UpdateCurrentSection(Session& session, TCompetitorInfo& competitor) {
  TTelemetryData& telemetry = competitor.Telemetry;
  if (telemetry.LineName.isEmpty()) {
    telemetry.SectionIndex = FindSection(session, CurrentSettings().PitLaneSection);
    return;
  }
  telemetry.LineIndex = GetTimeLineIndex(session, telemetry.LineName, false);

  const DynArray<TSectionData>& sections = session.TrackData.Sections;
  for (int32_t i = 0; i < sections.Length(); ++i)
    if (sections[i].Active && sections[i].StartLine == telemetry.LineName) {
      telemetry.SectionIndex = i;
      return;
    }

  int32_t ended = -1;
  for (int32_t i = 0; i < sections.Length() && ended < 0; ++i)
    if (sections[i].Active && sections[i].EndLine == telemetry.LineName) ended = i;
  if (ended < 0) return;

  // The car is taken back to the start of the section it is in, and its crossing time with it.
  const QString oldLine = telemetry.LineName;
  telemetry.LineName = sections[ended].StartLine;
  // The index follows the name: a car left with the old line's index would be placed at another
  // line than it is, and the next layout would move it again.
  telemetry.LineIndex = GetTimeLineIndex(session, telemetry.LineName, false);
  if (competitor.LapTimes.InRange(competitor.CurrentLap)) {
    const DynArray<TSectionTimes>& entries = competitor.LapTimes[competitor.CurrentLap].SectionTimes;
    if (entries.InRange(ended))
      competitor.CrossingElapsedTime =
          static_cast<int64_t>(entries[ended].ElapsedTime) - static_cast<int64_t>(entries[ended].SectionTime);
  }
  for (int32_t i = 0; i < sections.Length(); ++i)
    if (sections[i].Active && sections[i].StartLine == telemetry.LineName && sections[i].EndLine != oldLine) {
      telemetry.SectionIndex = i;
      return;
    }
}
