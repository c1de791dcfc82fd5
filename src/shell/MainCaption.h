#pragma once

// The texts the main window shows as its status: its caption, the replay menu, the Get Session
// banner and the announcement banner. Pure functions of what they show.

#include <QString>
#include <cstdint>

struct CaptionState {
  QString Title;
  QString Version;
  QString Venue;
  QString RunName;
  QString SessionCode;
  bool Metric = false;
  // "Loading Session" progress while the alert shows it (percent < 0: not loading).
  int32_t LoadingPercent = -1;
  QString RestoringText;    // the hidden alert's text when it begins "Restoring Session"
  bool FeedSocket = false;  // the input thread has a socket
  bool FeedConnected = false;
  QString FeedAddress;
  bool ZidConnected = false;
  QString SessionFilter;
  bool TowFilter = false;
  int32_t TowThreshold = 0;
  int32_t TimeScale = 1;
};

// The caption a display pass writes.
QString DisplayCaption(const CaptionState& state);

// "Replay [>] (pos/size - pct%)" while playing, "[||]" paused; "Replay" without a file.
QString ReplayMenuCaption(bool fileOpen, bool playing, int64_t position, int64_t size);

// "Get Session - Receiving: 12.345/100.000 KB (1.500 s) - 12%".
QString GetSessionBanner(int64_t received, int64_t expected, double seconds);

// The caption after a track change: title "- Teskaro" venue run (code), "[Replay] " first in a replay.
QString TrackCaption(const QString& title, const QString& venue, const QString& runName, const QString& sessionCode,
                     bool replay);

// The text a ZID race-control message shows: "h:mm:ss - " first when the stamp is a time of day
// (greater than 1.0), moved back by the time-of-day offset in hours.
QString AnnouncementText(const QString& message, double timestamp, int32_t timeOfDayOffsetHours);

// Seconds since the close began, three decimals.
QString ElapsedText(double seconds);
