#pragma once

// The track definition file beside a track shape file: the layout (sections, timing lines, lengths),
// the control lines, the map's scale and offsets, the custom labels and the GPS calibration.

#include <QString>
#include <functional>

struct TrackMapState;
struct TrackOutlines;
struct TrackLinesMove;
struct Session;

// The GPS calibration of the map is the session's (Session::Gps): read and written with the definition.

// The definition file of MapFileName: its first "_Pit" removed, the extension ".ini".
QString TrackDefinitionFileFor(const QString& mapFileName);

// What the reader asks of the program when the file supplies a track record of its own: feed it to
// the decoder, and the question that answers No by itself after 5 s.
struct TrackDefinitionHooks {
  std::function<void(const QString& line)> InjectCommand;
  std::function<bool(const QString& question)> ConfirmTimed;
};
inline const QString kUseSuppliedDefinition = QStringLiteral("Track Definition found. Use supplied track definition?");

// Reads the definition into TrackData and the window (its custom labels, scale and offsets; the
// control lines on the main map). The layout itself is read when the model has none yet or the file
// locks it; otherwise a supplied [Track] TrackDefinition is applied when the question is answered
// Yes. Counts above 999 are refused with a log line.
void LoadTrackDefinition(TrackMapState& window, bool mainMap, const TrackDefinitionHooks& hooks = {});

// Writes the layout, the window's scale, offsets and custom labels into the definition file of
// MapFileName, keeping every other key; nothing when no such map file exists.
void SaveTrackDefinition(const TrackMapState& window);

// Re-bases the track (and pit-lane) outline on the lap lines the session moved to (move): the outline
// is rotated by the new line's lap distance on the old layout (the last point of a closed outline
// repeats the first) and the distances follow. A control line the layout lacked is reported through
// message.
void RebaseOutlines(Session& session, TrackOutlines& outlines, const TrackLinesMove& move,
                    const std::function<void(const QString&)>& message);

// The map's own "Validate Trackmap": moves the session's lap lines to these control lines (an
// unknown pit control line is ignored, the layout is reloaded either way) and re-bases the outline.
void ValidateTrack(Session& session, TrackOutlines& outlines, const QString& controlLine, const QString& pitControlLine,
                   const std::function<void(const QString&)>& message);

// A floating value of the file, with "." or "," as its decimal separator; the default otherwise.
double ReadDefinitionFloat(const class IniFile& ini, const QString& section, const QString& key, double defaultValue);
