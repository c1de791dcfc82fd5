/*
 * Edits the timelines and sections in the session's TrackData. ApplyTimelineToSections derives the
 * physical "S" sections from the sorted timelines. The other functions add, replace, disable or
 * delete single entries, first turning a name or label into an index. Timeline edits do not touch
 * the sections, so sections follow a moved or deleted line only once ApplyTimelineToSections runs
 * again. Positions are metres and lengths are miles throughout, and each function here that adds
 * or removes a section also refreshes SectionCount.
 */
#include "setup/core/TrackLayoutCommands.h"

#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/TrackLayout.h"

namespace {

// A line made by the layout without a partner has no track line; it stands on the track.
bool IsPitTimeline(const TTimeLine& line) { return !line.TrackLine.isEmpty() && line.Name != line.TrackLine; }

// The end distance is passed separately because the closing section ends at the lap length, not at
// the position of its end line. From 400 m to 1204.672 m gives a Length of 0.5 miles.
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

// An exact name match wins; GetTimeLineIndex is asked only when no timeline carries precisely this
// label. A negative result means none was found.
int32_t TimelineNamed(Session& session, const QString& label) {
  for (int32_t i = 0; i < session.TrackData.TimeLines.Length(); ++i)
    if (session.TrackData.TimeLines[i].Name == label) return i;
  return GetTimeLineIndex(session, label, false);
}

}  // namespace

QString PhysicalSectionName(int32_t number) {
  return QStringLiteral("S") + QString::number(number).rightJustified(2, u'0');
}

bool ApplyTimelineToSections(Session& session) {
  DynArray<TTimeLine>& lines = session.TrackData.TimeLines;
  if (lines.IsEmpty()) return false;
  // Insertion sort. The strict comparison leaves timelines at the same distance in their existing
  // order.
  for (int32_t i = 1; i < lines.Length(); ++i)
    for (int32_t j = i; j > 0 && lines[j].Position < lines[j - 1].Position; --j) std::swap(lines[j], lines[j - 1]);

  // Only sections typed exactly "S" are dropped. Pit, custom and other sections survive and end up
  // ahead of the newly built ones.
  DynArray<TSectionData> kept;
  for (const TSectionData& section : session.TrackData.Sections)
    if (section.SectionType != u"S") kept.Append(section);
  session.TrackData.Sections = kept;

  int32_t n = 0;
  int32_t previous = 0;
  for (int32_t i = 1; i < lines.Length(); ++i) {
    // A pit line does not split the track: previous stays put, so the next section spans it. Lines
    // at 0 m, 300 m (pit) and 800 m give one section from 0 to 800 before the closing one.
    if (IsPitTimeline(lines[i])) continue;
    session.TrackData.Sections.Append(PhysicalSection(++n, lines[previous], lines[i], lines[i].Position));
    previous = i;
  }
  // The closing section is named as ending at the first timeline but measured to the lap length,
  // since that line's own position would make the length negative. With a single timeline n is
  // still 0, so this becomes S01.
  session.TrackData.Sections.Append(
      PhysicalSection(n + 1, lines[previous], lines[0], session.TrackData.TrackLength * kMetresPerMile));

  // Tested after the rebuild, so a pit section kept above is not added twice. The default
  // straddles the finish line: on a 4000 m lap it runs from 3900 to 100, which is why Length is
  // set directly rather than as end minus start.
  if (FindSection(session, CurrentSettings().PitLaneSection) < 0) {
    TSectionData pit;
    pit.Name = CurrentSettings().PitLaneSection;
    pit.Alias = CurrentSettings().PitLaneSection;
    pit.Length = 200.0 / kMetresPerMile;
    pit.StartPosition = session.TrackData.TrackLength * kMetresPerMile - 100.0;
    pit.EndPosition = 100.0;
    pit.StartLine = QStringLiteral("PI");
    pit.EndLine = QStringLiteral("PO");
    pit.SectionType = QStringLiteral("P");
    pit.Active = true;
    session.TrackData.Sections.Append(pit);
  }
  session.TrackData.SectionCount = session.TrackData.Sections.Length();
  return true;
}

// Only builds the section and reports which lines were found; nothing is stored until
// StoreCustomSection is called.
CustomSection MakeCustomSection(Session& session, const QString& name, const QString& startLine,
                                const QString& endLine) {
  CustomSection custom;
  TSectionData& section = custom.Section;
  section.Name = name;
  section.Alias = name;
  section.StartLine = startLine;
  section.EndLine = endLine;
  section.SectionType = QStringLiteral("C");
  const int32_t start = GetTimeLineIndex(session, startLine, false);
  const int32_t end = GetTimeLineIndex(session, endLine, false);
  if (start >= 0 && end >= 0) {
    section.StartPosition = session.TrackData.TimeLines[start].Position;
    section.EndPosition = session.TrackData.TimeLines[end].Position;
    section.Length = (section.EndPosition - section.StartPosition) / kMetresPerMile;
    // Equal positions count as a full lap too. On a 2.5 mile lap, 3800 m to 200 m is -3600 m or
    // about -2.237 miles, and adding the lap gives about 0.263. The stored positions keep the end
    // below the start.
    if (!(section.EndPosition > section.StartPosition)) section.Length += session.LiveSessionInfo.TrackLength;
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

// The lookup goes by `name`, not by section.Name, so an existing entry can be replaced by one that
// carries a different name.
void StoreCustomSection(Session& session, const QString& name, const TSectionData& section) {
  const int32_t index = FindSection(session, name);
  if (index >= 0)
    session.TrackData.Sections[index] = section;
  else
    session.TrackData.Sections.Append(section);
  session.TrackData.SectionCount = session.TrackData.Sections.Length();
}

int32_t SectionOfRow(Session& session, const QString& secCell) {
  // An empty cell is turned away before either lookup, so it cannot select a section.
  if (secCell.isEmpty()) return -1;
  for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i)
    if (session.TrackData.Sections[i].Name == secCell) return i;
  return FindSection(session, secCell);
}

bool DeleteSectionAt(Session& session, int32_t index) {
  if (!session.TrackData.Sections.InRange(index)) return false;
  session.TrackData.Sections.Delete(index);
  session.TrackData.SectionCount = session.TrackData.Sections.Length();
  return true;
}

bool DisableSectionAt(Session& session, int32_t index) {
  if (!session.TrackData.Sections.InRange(index)) return false;
  session.TrackData.Sections[index].Active = false;
  // The "C" type is what makes this last: ApplyTimelineToSections drops "S" sections and would
  // otherwise discard the disabled entry.
  session.TrackData.Sections[index].SectionType = QStringLiteral("C");
  return true;
}

void ResetTrack(Session& session) {
  ClearTrackLayout(session);
  session.TrackData.Field123.clear();
}

bool SetTimeline(Session& session, const QString& label, double distanceMetres, const QString& trackLine) {
  // Written as a negated >= so that NaN is refused along with negative distances.
  if (label.isEmpty() || !(distanceMetres >= 0)) return false;
  int32_t index = TimelineNamed(session, label);
  // Passing true lets the lookup create the line, so this runs only after the search for an
  // existing one has failed.
  if (index < 0) index = GetTimeLineIndex(session, label, true);
  TTimeLine& line = session.TrackData.TimeLines.at(index);
  line.Name = label;
  line.TrackLine = trackLine;
  line.Position = distanceMetres;
  line.IsPitLine = line.Name != line.TrackLine;
  return true;
}

bool SetTimelineDistance(Session& session, const QString& label, const QString& trackCell,
                         std::optional<double> metres) {
  if (trackCell.isEmpty() || !metres) return false;
  const int32_t index = TimelineNamed(session, label);
  if (index < 0) return false;
  session.TrackData.TimeLines[index].Position = *metres;
  return true;
}

// Sections that name the deleted line keep that name and their distances until they are rebuilt or
// edited.
bool DeleteTimeline(Session& session, const QString& label) {
  const int32_t index = TimelineNamed(session, label);
  if (index < 0) return false;
  session.TrackData.TimeLines.Delete(index);
  return true;
}

// A 300 character record splits into 255 and 45; with 255 or fewer, Rest is empty.
TrackRecordParts SplitTrackRecord(const QString& record) { return {record.left(255), record.mid(255)}; }
