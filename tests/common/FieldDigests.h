#pragma once

// What readers see of the orders and ranks derived from the field, as bytes to compare between a
// replay that follows the named cars and one that reads the whole field every time.

#include <QByteArray>
#include <QCryptographicHash>
#include <cstdint>

#include "model/Session.h"

namespace testsupport {

inline void AppendOrder(QByteArray& out, const TArrayOfScoreboard& order) {
  out += "|order";
  for (const TScoreboard& entry : order)
    out += QByteArray::number(entry.CompetitorIndex) + ':' + QByteArray::number(entry.Laps) + ',';
}

// The track orders as a reader sees them: the orders, every car's places in them and the words
// they correct, and the class leaders on track.
inline QByteArray TrackOrdersDigest(const Session& session = CurrentSession()) {
  QByteArray bytes;
  for (const TArrayOfScoreboard* order :
       {&session.OnTrackOrder, &session.PitLaneOrder, &session.TrackAndPitOrder, &session.TrackPositionOrder})
    AppendOrder(bytes, *order);
  for (const TCompetitorInfo& car : session.LiveCompetitors)
    for (const int64_t word : {int64_t{car.TrackAndPitPosition}, int64_t{car.TrackPosition}, int64_t{car.LivePosition},
                               int64_t{car.TrackClassPosition}, int64_t{car.CurrentLap}, int64_t{car.LapsBehindLeader}})
      bytes += QByteArray::number(word) + ',';
  for (const TClassLeader& leader : session.TrackClassLeaders)
    bytes += '|' + QByteArray::number(leader.LeaderIndex) + ':' + QByteArray::number(leader.LeaderLaps);
  return bytes;
}

// The section ranks and comparisons as a reader sees them: every car's ranked records and
// comparisons, their ranks and times by section.
inline QByteArray SectionRanksDigest(const Session& session = CurrentSession()) {
  QByteArray bytes;
  for (const TCompetitorInfo& car : session.LiveCompetitors) {
    for (const TLapTimes* lap : {&car.BestLap, &car.BestSections, &car.BestLineLap, &car.BestSectionsGap,
                                 &car.BestLapDelta, &car.BestSectionsDelta, &car.BestLineLapDelta}) {
      bytes += QByteArray::number(lap->Rank) + ':' + QByteArray::number(lap->LapTime) + '[';
      for (const TSectionTimes& entry : lap->SectionTimes)
        bytes += QByteArray::number(entry.Rank) + ':' + QByteArray::number(entry.SectionTime) + ',';
      bytes += ']';
    }
    bytes += '|';
  }
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

}  // namespace testsupport
