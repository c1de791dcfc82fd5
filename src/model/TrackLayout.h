#pragma once

// The track layout: completes TrackData after any loader has filled its sections, places lines and
// sections along the lap, and reads the reference times of the track's default-lap file.

#include <QString>

#include "model/CompetitorRecords.h"

// Metres in one mile: lengths are miles, positions along the lap are metres.
inline constexpr double kMetresPerMile = 1609.344;

// The track definition file: MapFileName with its extension changed to ".ini"; empty without a map.
QString TrackDefinitionFileName();

// The default-lap file of the current track: DataFolder, the track name made safe as a file name,
// then "_DefaultLap.lap". A track name from the feed can never point outside the data folder.
QString DefaultLapFileName();

// A timing line's track-side partner: the name with its first "P" replaced by "T" (P3 -> T3).
QString TrackLineBeside(const QString& lineName);

// Completes and normalises TrackData (pit, in-lap, out-lap and acceleration sections, positions,
// order, lap and pit lines, reference laps) and re-indexes every car's section times to the new
// section order. Expects TrackData.Sections filled; with none it only resets TimeScale and the
// speed traps. An error re-indexing one car is swallowed for that car; others propagate.
void LoadTrackLayout();

// Empties the track layout: sections, speed traps, pit sections, sectors, timing lines and their
// counts, and the last track record (the feed's custom text stays).
void ClearTrackLayout();

// Adds the custom sections ("C") of the track definition file, then runs LoadTrackLayout unless the
// layout is locked while timing lines exist. A failing LoadTrackLayout is logged, not passed on.
void LoadCustomSections();

// Moves each timing line's crossing list (LineCrossings) to the index its line has now in
// TrackData.TimeLines, matched by name: a line that stays keeps its crossings, a new line gets an
// empty list, a removed line's list goes. Every list is named after its line afterwards.
void MatchLineCrossingsToLines();

// Tells which timing line (Telemetry.LineIndex) and section (Telemetry.SectionIndex) the car is in.
void UpdateCurrentSection(TCompetitorInfo& competitor);
