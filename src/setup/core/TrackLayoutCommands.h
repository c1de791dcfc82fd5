#pragma once

// The commands that change the shape of the track layout: sections built from the timelines,
// custom sections added or redefined, sections deleted or deactivated, the layout emptied, and
// timelines added, moved and deleted. They work on TrackData; the page asks its questions and
// refreshes afterwards.

#include <QString>
#include <cstdint>
#include <optional>

#include "model/SessionRecords.h"

struct Session;

// "S01" ... "S99", "S100": never cut, so section 100 does not become a second "S10".
QString PhysicalSectionName(int32_t number);

// Sorts the timelines by distance (stable), replaces the "S" sections by one per track timeline
// and a closing one back to the first timeline, and adds a 200 m pit section when PitLaneSection
// names none. False, with nothing changed, when there is no timeline to build from.
bool ApplyTimelineToSections(Session& session);

// Add Section: which of the two lines exist.
enum class SectionLines { Found, StartMissing, EndMissing, BothMissing };
struct CustomSection {
  TSectionData Section;
  SectionLines Lines = SectionLines::Found;
};
// The custom section from `startLine` to `endLine`; distances and length from the lines when both
// exist (an end before the start runs across the finish line: plus the lap), else 0.
CustomSection MakeCustomSection(Session& session, const QString& name, const QString& startLine,
                                const QString& endLine);
// The Cancel/Ignore question for missing lines; empty when both exist.
QString MissingLinesQuestion(const CustomSection& custom);
// Replaces the section FindSection finds by `name` (all of its fields) or appends it.
void StoreCustomSection(Session& session, const QString& name, const TSectionData& section);

// The section of a grid row by its SEC name (the grid leaves STOPTIME out, so rows and table
// positions differ); -1 when none.
int32_t SectionOfRow(Session& session, const QString& secCell);
// Removes the section; SectionCount follows. False when the index is out of range.
bool DeleteSectionAt(Session& session, int32_t index);
// Deactivates it and makes it a custom section.
bool DisableSectionAt(Session& session, int32_t index);
// Empties every section list and the timelines, the stored track records and the counts.
void ResetTrack(Session& session);

// Adds or edits a timeline: a negative distance changes nothing (false). The line is found or made
// by `label`; IsPit when its name differs from `trackLine`.
bool SetTimeline(Session& session, const QString& label, double distanceMetres, const QString& trackLine);
// Enter in the grid: the typed distance (metres already) of an existing line whose Track cell is
// not empty.
bool SetTimelineDistance(Session& session, const QString& label, const QString& trackCell,
                         std::optional<double> metres);
bool DeleteTimeline(Session& session, const QString& label);

// The two halves Custom $T offers: the first 255 characters and everything after them (a record
// longer than 510 characters is not cut).
struct TrackRecordParts {
  QString First;
  QString Rest;
};
TrackRecordParts SplitTrackRecord(const QString& record);
