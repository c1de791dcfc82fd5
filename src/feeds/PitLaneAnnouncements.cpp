/*
 * Searches an announcement for two fixed phrases and stores the matching status; with both
 * present, the open one wins.
 */
#include "feeds/PitLaneAnnouncements.h"

#include "model/SessionRecords.h"

bool NotePitLaneAnnouncement(TSessionInfo& info, const QString& text) {
  const QString upper = text.toUpper();
  if (upper.contains(QStringLiteral("PITS ARE OPEN"))) {
    info.PitStatus = u'O';
    return true;
  }
  if (upper.contains(QStringLiteral("PITS ARE CLOSED"))) {
    info.PitStatus = u'C';
    return true;
  }
  return false;
}
