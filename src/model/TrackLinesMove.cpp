/*
 * Moves the session's lap lines to new control lines and rebuilds the layout around them,
 * returning where each moved line stood before. A missing start line is reported in MissingLine, a
 * missing pit line is passed over.
 */
#include "model/TrackLinesMove.h"

#include <exception>

#include "model/Lookups.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "model/TrackLayout.h"

TrackLinesMove MoveTrackControlLines(Session& session, const QString& controlLine, const QString& pitControlLine) {
  TrackLinesMove move;
  TTrackData& track = session.TrackData;
  if (controlLine != track.LapStartLine) {
    const int32_t line = GetTimeLineIndex(session, controlLine, false);
    if (line < 0) {
      move.MissingLine = controlLine;
    } else {
      track.LapStartLine = track.StartFinishLine = controlLine;
      move.Start = true;
      move.StartAt = track.TimeLines[line].Position;
    }
  }
  if (pitControlLine != track.LapEndLine) {
    const int32_t line = GetTimeLineIndex(session, pitControlLine, false);
    if (line >= 0) {
      track.LapEndLine = pitControlLine;
      move.Pit = true;
      move.PitAt = track.TimeLines[line].Position;
    }
  }
  // The old positions are read above because this empties the list. LoadTrackLayout runs even when
  // neither line moved, and its failure still leaves the record marked taken.
  if (move.Start || move.Pit) track.TimeLines.Clear();
  try {
    LoadTrackLayout(session);
  } catch (const std::exception&) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Error loading the track layout after a new control line"));
  }
  track.LastTrackRecord = QStringLiteral("X");
  return move;
}
