// The result records of the results feed: $D (a car's standing) and $E (a named session setting).

#include <cmath>

#include "feeds/RmonDecoder.h"
#include "feeds/RmonSupport.h"
#include "model/BestLaps.h"
#include "model/Crossings.h"
#include "model/FeedErrors.h"
#include "model/ModelSettings.h"
#include "model/LapClaims.h"
#include "model/Registry.h"
#include "model/TrackLayout.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "utils/TextRoutines.h"

namespace {

// A track length: miles with "." whatever the locale, or whole thousandths of a mile.
bool ReadTrackLength(const QString& text, double& miles) {
  // A value with a point is read as miles, one without as thousandths: "2.54" and "2540" both give
  // 2.54. A point in the text settles the choice, so "2540." would be 2540 miles. Zero passes;
  // negative, infinite and non-numeric values are refused.
  const QStringView value = TrimView(text);
  if (value.contains(u'.')) return TryTextToFloat(value, u'.', miles) && std::isfinite(miles) && miles >= 0;
  int32_t thousandths = 0;
  if (!TryTextToInt(value, thousandths) || thousandths < 0) return false;
  miles = thousandths / 1000.0;
  return true;
}

}  // namespace

// Takes one $D record into its car and returns the car's index, or -1 when the record is refused
// or its database row fails. The refusals come before the first write to the car's fields, so a
// refused record leaves no half-taken standing behind.
int32_t TRMON::ProcessRecordD(const QString& Line) {
  int32_t result = -1;
  QString line = Line;
  QString command, regNr, number;
  NextField(delimiter, line, command);
  NextField(delimiter, line, regNr);
  if (regNr.startsWith(QLatin1String("Tx"))) return result;
  NextField(delimiter, line, number);
  if (regNr.isEmpty()) return result;
  QString fields[8];
  // In order: class number, laps, total time, lap status, best lap, best time, second best lap,
  // second best time. Only the last one has its quotes removed here.
  for (QString& field : fields) NextField(delimiter, line, field);
  fields[7].remove(u'"');
  int32_t classNr = 0, laps = 0, bestLap = 0, secondLap = 0;
  // The laps index the car's lap entries: a value past any session is refused like a non-number.
  if (!ReadFeedInt(fields[0], classNr) || !ReadFeedInt(fields[1], laps) || !ReadFeedInt(fields[4], bestLap) ||
      !ReadFeedInt(fields[6], secondLap) || laps < 0 || laps > kMaxCrossingLap) {
    // The car has not been looked up yet, so one bad number drops the whole record and not just
    // its field.
    NoteFeedError(TheSession(), QStringLiteral("INVALID Message:") + command);
    return result;
  }
  // Needs four characters or more: "9X12" and "9x12" are skipped, while "9X1" goes on as an
  // ordinary car.
  if (regNr.size() >= 4 && regNr.startsWith(QLatin1String("9X"), Qt::CaseInsensitive)) return result;
  QString className;
  GetClassName(TheSession(), classNr, className);
  if (className == u"X2") return result;

  result = GetCompetitorIndex(TheSession(), regNr, -1, true, -1);
  if (result < 0) return result;
  TCompetitorInfo& car = TheSession().LiveCompetitors.at(result);
  // This tests the names and numbers the car already holds, not those of the record. The index is
  // still returned, so the caller gets a car whose standing this record did not change.
  if (Filter(kFilterUnrelated) && (car.FirstName + car.LastName).trimmed().isEmpty() && car.Number.size() > 3 &&
      car.RegNr.size() > 4)
    return result;

  const TSessionInfo& session = TheSession().LiveSessionInfo;
  // An empty total counts as 0 for the plausibility check only; further down the car then keeps
  // the elapsed time it had.
  const int64_t totalMs = fields[2].trimmed().isEmpty() ? 0 : FeedTimeToMSecs(fields[2]) - session.UtcOffset;
  if (!LapClaimPlausible(TheSession(), car, laps, totalMs)) {
    NoteFeedError(TheSession(),
                  QStringLiteral("INVALID Message:") + command + QStringLiteral(": ") + LapClaimRefusal(car, laps));
    return -1;
  }
  car.RegNr = regNr;
  car.Number = number;
  car.ClassNr = classNr;
  car.LapStatus = fields[3];
  // Kept before the overwrite, because the laps are judged again only when the best time or the
  // best lap number differs from these.
  const int64_t fastTimeWas = car.FastTime;
  const int32_t fastLapWas = car.FastLap;
  car.FastTime = FeedTimeToMSecs(fields[5]);
  car.SecondBestTime = FeedTimeToMSecs(fields[7]);
  if (!fields[2].trimmed().isEmpty()) car.ElapsedTime = FeedTimeToMSecs(fields[2]) - session.UtcOffset;
  // A car with no laps that still has kNoTime gets -1 as its elapsed time, and the row posted
  // below carries that value.
  if (laps == 0 && car.ElapsedTime == kNoTime) car.ElapsedTime = -1;
  car.Laps = laps;
  car.FastLap = bestLap;
  car.SecondBestLap = secondLap;
  // The laps are judged against the car's best lap time.
  if (car.FastTime != fastTimeWas || car.FastLap != fastLapWas) JudgeNewLaps(TheSession(), car, result);
  if (car.ClassName.isEmpty() && TheSession().ClassLeaders.InRange(car.ClassNr))
    car.ClassName = TheSession().ClassLeaders[car.ClassNr].ClassName;

  // Asked only outside a race and while the car has no positive earlier best. A best once found
  // stays with the car, so later records skip the lookup; one not found is looked up again at the
  // next $D.
  if (CurrentSettings().DatabaseEnabled && car.PrevBestTime <= 0 && session.RunType != u"R" &&
      SessionDb().SessionTable && !car.ClassName.isEmpty())
    car.PrevBestTime = PreviousBestTime(car.ClassName, regNr);
  if (car.PrevBestTime > 0)
    car.OverallBestTime = car.PrevBestTime < car.FastTime ? car.PrevBestTime : car.FastTime;
  else
    car.OverallBestTime = car.FastTime;

  if (SessionDb().SessionTable && CurrentSettings().DatabaseEnabled) {
    try {
      // A car without a lap entry yet still gets its row; its leader lap is then unknown (0).
      const int32_t leaderLap = car.LapTimes.InRange(car.Laps) ? car.LapTimes[car.Laps].LeaderLap : 0;
      // The row is named by session code, number and transponder, with the number cut to its
      // column first. TOD is the start time plus the elapsed time, summed in 64 bits and not
      // wrapped at midnight.
      PostSessionRow(
          *SessionDb().SessionTable,
          {{QStringLiteral("SessionCode"), session.SessionCode},
           {QStringLiteral("Number"), SessionDb().SessionTable->CutToField(QStringLiteral("Number"), number)},
           {QStringLiteral("TransponderID"), car.TransponderID}},
          {{QStringLiteral("Rank"), car.Rank},
           {QStringLiteral("Class"), car.ClassName},
           {QStringLiteral("Laps"), car.Laps},
           {QStringLiteral("ElapsedTime"), car.ElapsedTime},
           {QStringLiteral("TOD"), int64_t{session.StartTime} + car.ElapsedTime},
           {QStringLiteral("LapTime"), car.LapTime},
           {QStringLiteral("LapStatus"), car.LapStatus},
           {QStringLiteral("FastTime"), car.FastTime},
           {QStringLiteral("FastLap"), car.FastLap},
           {QStringLiteral("OverallRank"), car.OverallRank},
           {QStringLiteral("OverallBestTime"), car.OverallBestTime},
           {QStringLiteral("Status"), car.Status},
           {QStringLiteral("TrackStatus"), session.FlagStatus},
           {QStringLiteral("PitStops"), car.PitStops},
           {QStringLiteral("LastPitLap"), car.LastPitLap},
           {QStringLiteral("StartPosition"), car.StartPosition},
           {QStringLiteral("LapsLed"), car.LapsLed},
           {QStringLiteral("GreenFlagStops"), car.GreenFlagStops},
           {QStringLiteral("PushToPass"), car.PushToPass},
           {QStringLiteral("TireType"), car.TireType},
           {QStringLiteral("TimeStamp"), Clock()},
           {QStringLiteral("GapOnTrack"), car.GapOnTrack},
           {QStringLiteral("PriorCar"), car.PriorCar},
           {QStringLiteral("LeaderLap"), leaderLap}});
    } catch (const std::exception&) {
      // The car keeps the values taken above; only the returned index says that the row was not
      // stored.
      result = -1;
    }
  }
  return result;
}

// Takes a named setting, whatever the case of its name; names other than the two below are
// ignored. The model is changed before the database is tried, so a failed post leaves the new
// setting in force.
void TRMON::ProcessRecordE(const QString& Line) {
  QString line = Line;
  QString command, name, value;
  NextField(delimiter, line, command);
  NextField(delimiter, line, name);
  NextField(delimiter, line, value);
  const QString upper = name.toUpper();
  TSessionInfo& session = TheSession().LiveSessionInfo;
  if (upper == u"TRACKLENGTH") {
    double miles = 0;
    if (!ReadTrackLength(value, miles)) {
      NoteFeedError(TheSession(), QStringLiteral("INVALID TrackLength:") + value);
      return;
    }
    session.TrackLength = miles;
    // The session takes each valid length sent, but the track takes one only while it has none.
    // Sections likewise keep a length they already have.
    if (TheSession().TrackData.TrackLength == 0) TheSession().TrackData.TrackLength = miles;
    // The in-lap and out-lap sections are a lap less half the pit lane: the layout gives them that.
    for (TSectionData& section : TheSession().TrackData.Sections)
      if (section.Length == 0 && !IsLapSideSection(TheSession(), section)) section.Length = miles;
    GiveLapSideSectionsTheirLength(TheSession());
    if (!CurrentSettings().DatabaseEnabled || !SessionDb().SessionInfoTable) return;
    try {
      // The row gets the track's length, not the record's: with 2.5 already on the track, a record
      // of 2.54 still posts 2.5.
      PostSessionRow(*SessionDb().SessionInfoTable, {{QStringLiteral("SessionCode"), session.SessionCode}},
                     {{QStringLiteral("TrackLength"), TheSession().TrackData.TrackLength},
                      {QStringLiteral("Sections"), TheSession().TrackData.SectionCount}});
    } catch (const std::exception&) {
      NoteFeedError(TheSession(), QStringLiteral("Error Posting Track"));
    }
  } else if (upper == u"TRACKNAME") {
    session.TrackName = value;
    TheSession().TrackData.TrackName = value;
    TheSession().TrackData.Venue = value;
    if (!CurrentSettings().DatabaseEnabled || !SessionDb().SessionInfoTable) return;
    try {
      // The track name fills the event columns as well. The run's description, held in the
      // session's EventName, is not what goes into the EventName column here.
      PostSessionRow(*SessionDb().SessionInfoTable, {{QStringLiteral("SessionCode"), session.SessionCode}},
                     {{QStringLiteral("EventName"), TheSession().TrackData.TrackName},
                      {QStringLiteral("EventShortName"), TheSession().TrackData.TrackName},
                      {QStringLiteral("TrackName"), TheSession().TrackData.TrackName},
                      {QStringLiteral("Venue"), TheSession().TrackData.Venue}});
    } catch (const std::exception&) {
      NoteFeedError(TheSession(), QStringLiteral("Error posting SessionInfo"));
    }
  }
}
