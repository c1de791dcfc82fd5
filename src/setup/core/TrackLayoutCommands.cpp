#include "setup/core/TrackLayoutCommands.h"

#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/TrackLayout.h"

namespace {

// A line made by the layout without a partner has no track line; it stands on the track.
bool IsPitTimeline(const TTimeLine& line) { return !line.TrackLine.isEmpty() && line.Name != line.TrackLine; }

TSectionData PhysicalSection(int32_t number, const TTimeLine& from, const TTimeLine& to, double endDistance) {
  TSectionData section;
  section.Name = PhysicalSectionName(number);
  section.StartLine = from.Name;
  section.EndLine = to.Name;
  section.StartPosition = from.Position;
  section.EndPosition = endDistance;
  section.Length = (endDistance - from.Position) / kMetresPerMile;
  section.SectionType = QStringLiteral("S");
  return section;
}

int32_t TimelineNamed(const QString& label) {
  for (int32_t i = 0; i < CurrentSession().TrackData.TimeLines.Length(); ++i)
    if (CurrentSession().TrackData.TimeLines[i].Name == label) return i;
  return GetTimeLineIndex(label, false);
}

}  // namespace

QString PhysicalSectionName(int32_t number) {
  return QStringLiteral("S") + QString::number(number).rightJustified(2, u'0');
}

bool ApplyTimelineToSections() {
  DynArray<TTimeLine>& lines = CurrentSession().TrackData.TimeLines;
  if (lines.IsEmpty()) return false;
  for (int32_t i = 1; i < lines.Length(); ++i)
    for (int32_t j = i; j > 0 && lines[j].Position < lines[j - 1].Position; --j) std::swap(lines[j], lines[j - 1]);

  DynArray<TSectionData> kept;
  for (const TSectionData& section : CurrentSession().TrackData.Sections)
    if (section.SectionType != u"S") kept.Append(section);
  CurrentSession().TrackData.Sections = kept;

  int32_t n = 0;
  int32_t previous = 0;
  for (int32_t i = 1; i < lines.Length(); ++i) {
    if (IsPitTimeline(lines[i])) continue;
    CurrentSession().TrackData.Sections.Append(PhysicalSection(++n, lines[previous], lines[i], lines[i].Position));
    previous = i;
  }
  CurrentSession().TrackData.Sections.Append(
      PhysicalSection(n + 1, lines[previous], lines[0], CurrentSession().TrackData.TrackLength * kMetresPerMile));

  if (FindSection(CurrentSettings().PitLaneSection) < 0) {
    TSectionData pit;
    pit.Name = CurrentSettings().PitLaneSection;
    pit.Alias = CurrentSettings().PitLaneSection;
    pit.Length = 200.0 / kMetresPerMile;
    pit.StartPosition = CurrentSession().TrackData.TrackLength * kMetresPerMile - 100.0;
    pit.EndPosition = 100.0;
    pit.StartLine = QStringLiteral("PI");
    pit.EndLine = QStringLiteral("PO");
    pit.SectionType = QStringLiteral("P");
    pit.Active = true;
    CurrentSession().TrackData.Sections.Append(pit);
  }
  CurrentSession().TrackData.SectionCount = CurrentSession().TrackData.Sections.Length();
  return true;
}

CustomSection MakeCustomSection(const QString& name, const QString& startLine, const QString& endLine) {
  CustomSection custom;
  TSectionData& section = custom.Section;
  section.Name = name;
  section.Alias = name;
  section.StartLine = startLine;
  section.EndLine = endLine;
  section.SectionType = QStringLiteral("C");
  const int32_t start = GetTimeLineIndex(startLine, false);
  const int32_t end = GetTimeLineIndex(endLine, false);
  if (start >= 0 && end >= 0) {
    section.StartPosition = CurrentSession().TrackData.TimeLines[start].Position;
    section.EndPosition = CurrentSession().TrackData.TimeLines[end].Position;
    section.Length = (section.EndPosition - section.StartPosition) / kMetresPerMile;
    if (!(section.EndPosition > section.StartPosition)) section.Length += CurrentSession().LiveSessionInfo.TrackLength;
  } else {
    custom.Lines = start < 0 && end < 0 ? SectionLines::BothMissing
                   : start < 0          ? SectionLines::StartMissing
                                        : SectionLines::EndMissing;
  }
  return custom;
}

QString MissingLinesQuestion(const CustomSection& custom) {
  const QString& start = custom.Section.StartLine;
  const QString& end = custom.Section.EndLine;
  switch (custom.Lines) {
    case SectionLines::Found: break;
    case SectionLines::EndMissing:
      return QStringLiteral("Section End Timeline (") + end +
             QStringLiteral(
                 ") not found. Please use a valid timeline for the end of the section. Cancel to Abort, "
                 "Ignore to Add anyways.");
    case SectionLines::StartMissing:
      return QStringLiteral("Section Start Timeline (") + start +
             QStringLiteral(
                 ") not found. Please use a valid timeline for the start of the section. Cancel to Abort, "
                 "Ignore to Add anyways.");
    case SectionLines::BothMissing:
      return QStringLiteral("Section Timelines (") + start + QStringLiteral(", ") + end +
             QStringLiteral(
                 ") not found. Please use valid timelines for the start and end of the section. Cancel "
                 "to Abort, Ignore to Add anyways.");
  }
  return {};
}

void StoreCustomSection(const QString& name, const TSectionData& section) {
  const int32_t index = FindSection(name);
  if (index >= 0)
    CurrentSession().TrackData.Sections[index] = section;
  else
    CurrentSession().TrackData.Sections.Append(section);
  CurrentSession().TrackData.SectionCount = CurrentSession().TrackData.Sections.Length();
}

int32_t SectionOfRow(const QString& secCell) {
  if (secCell.isEmpty()) return -1;
  for (int32_t i = 0; i < CurrentSession().TrackData.Sections.Length(); ++i)
    if (CurrentSession().TrackData.Sections[i].Name == secCell) return i;
  return FindSection(secCell);
}

bool DeleteSectionAt(int32_t index) {
  if (!CurrentSession().TrackData.Sections.InRange(index)) return false;
  CurrentSession().TrackData.Sections.Delete(index);
  CurrentSession().TrackData.SectionCount = CurrentSession().TrackData.Sections.Length();
  return true;
}

bool DisableSectionAt(int32_t index) {
  if (!CurrentSession().TrackData.Sections.InRange(index)) return false;
  CurrentSession().TrackData.Sections[index].Active = false;
  CurrentSession().TrackData.Sections[index].SectionType = QStringLiteral("C");
  return true;
}

void ResetTrack() {
  ClearTrackLayout();
  CurrentSession().TrackData.Field123.clear();
}

bool SetTimeline(const QString& label, double distanceMetres, const QString& trackLine) {
  if (label.isEmpty() || !(distanceMetres >= 0)) return false;
  int32_t index = TimelineNamed(label);
  if (index < 0) index = GetTimeLineIndex(label, true);
  TTimeLine& line = CurrentSession().TrackData.TimeLines.at(index);
  line.Name = label;
  line.TrackLine = trackLine;
  line.Position = distanceMetres;
  line.IsPitLine = line.Name != line.TrackLine;
  return true;
}

bool SetTimelineDistance(const QString& label, const QString& trackCell, std::optional<double> metres) {
  if (trackCell.isEmpty() || !metres) return false;
  const int32_t index = TimelineNamed(label);
  if (index < 0) return false;
  CurrentSession().TrackData.TimeLines[index].Position = *metres;
  return true;
}

bool DeleteTimeline(const QString& label) {
  const int32_t index = TimelineNamed(label);
  if (index < 0) return false;
  CurrentSession().TrackData.TimeLines.Delete(index);
  return true;
}

TrackRecordParts SplitTrackRecord(const QString& record) { return {record.left(255), record.mid(255)}; }
