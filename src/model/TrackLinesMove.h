#pragma once

// A track record's control lines taken by the session: the lap lines move to them and the layout is
// read again, whichever windows are open. Where each moved line stood on the old layout is kept for
// a map to re-base its outline there.

#include <QString>

struct Session;

struct TrackLinesMove {
  bool Start = false;   // the lap start line moved
  double StartAt = 0;   // the new start line's lap distance on the old layout
  bool Pit = false;     // the lap end line moved
  double PitAt = 0;     // the new end line's lap distance on the old layout
  QString MissingLine;  // a control line the layout lacks: the start line stays
};

// Moves the session's lap lines to controlLine (start and start/finish) and pitControlLine (end),
// where the layout has them, and lays the layout out again; the track record is marked taken ("X").
TrackLinesMove MoveTrackControlLines(Session& session, const QString& controlLine, const QString& pitControlLine);
