#pragma once

// The track layout: completes TrackData after any loader has filled its sections, places lines and
// sections along the lap, and reads the reference times of the track's default-lap file.

#include <QSet>
#include <QString>

#include "model/CompetitorRecords.h"
#include "model/Session.h"
#include "model/SessionRecords.h"

// Metres in one mile: lengths are miles, positions along the lap are metres.
inline constexpr double kMetresPerMile = 1609.344;

// The track definition file read: MapFileName with its extension changed to ".ini" (or the copy
// written into the data folder's "Maps" for a map shipped beside the program); empty without a map.
QString TrackDefinitionFileName();
// The track definition file written: beside the map, or the data folder's copy for a map shipped
// beside the program (whose folder takes no files); empty when there is nowhere to write it.
QString TrackDefinitionFileToWrite();

// The default-lap file of the current track: DataFolder, the track name made safe as a file name,
// then "_DefaultLap.lap". A track name from the feed can never point outside the data folder.
QString DefaultLapFileName(Session& session);

// A timing line's track-side partner: the name with its first "P" replaced by "T" (P3 -> T3).
QString TrackLineBeside(const QString& lineName);

// Completes and normalises TrackData (pit, in-lap, out-lap and acceleration sections, positions,
// order, lap and pit lines, reference laps) and re-indexes every car's section times to the new
// section order. Expects TrackData.Sections filled; with none it only resets TimeScale and the
// speed traps. An error re-indexing one car is swallowed for that car; others propagate.
void LoadTrackLayout(Session& session);

// Whether the section is the layout's in-lap or out-lap section ("LP", named by TrackData).
bool IsLapSideSection(Session& session, const TSectionData& section);

// An in-lap or out-lap section made while the track length was unknown (length 0) takes the lap
// less half the pit lane once the length is known; a known length stays.
void GiveLapSideSectionsTheirLength(Session& session);

// The lap and pit control lines and the in-lap and out-lap section names a program starts with
// (T1, P1, IL, OL): the window and the headless tool lay a feed's track out alike.
void SetStartupTrackLines(Session& session);

// Empties the track layout: sections, speed traps, pit sections, sectors, timing lines and their
// counts, and the last track record (the feed's custom text stays).
void ClearTrackLayout(Session& session);

// Adds the custom sections ("C") of the track definition file, then runs LoadTrackLayout unless the
// layout is locked while timing lines exist. A failing LoadTrackLayout is logged, not passed on.
void LoadCustomSections(Session& session);

// Moves each timing line's crossing list (LineCrossings) to the index its line has now in
// TrackData.TimeLines, matched by name: a line that stays keeps its crossings, a new line gets an
// empty list, a removed line's list goes. Every list is named after its line afterwards.
void MatchLineCrossingsToLines(Session& session);

// Tells which timing line (Telemetry.LineIndex) and section (Telemetry.SectionIndex) the car is in.
void UpdateCurrentSection(Session& session, TCompetitorInfo& competitor);
