// The best-lap records of practice and qualifying: $H (position, best lap and best time) and $Q
// (the same with a qualifying status). They keep each car's best laps and overall best, the order by
// best time with its gaps, and the car's Session and SessionLog rows.

#include <array>
#include <utility>

#include "feeds/InputDrain.h"
#include "feeds/RmonCrossingSupport.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RmonRaceSteps.h"
#include "feeds/RmonStandingRows.h"
#include "feeds/RmonSupport.h"
#include "model/BestLaps.h"
#include "model/ClassRanks.h"
#include "model/DerivedOrders.h"
#include "model/LapSpeed.h"
#include "model/FeedErrors.h"
#include "model/GapText.h"
#include "model/LapInvalidation.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/StartRow.h"
#include "model/UnsetValues.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"
#include "model/SessionChanges.h"

namespace {

const QString kNoGapH = QStringLiteral("---");
const QString kNoGapQ = QStringLiteral("0.000");

// The fields both records share.
struct BestLapRecord {
  QString Command;
  int32_t Pos = 0;
  QString Car;
  int32_t BestLap = 0;
  int64_t BestTime = 0;
  int32_t Index = -1;
};

int32_t FeedTimeMs(QStringView field) {
  if (!field.contains(u'"') && DecimalSeparator() == u'.') return TimeTextToMSecs(field);
  QString text = field.toString();
  text.remove(u'"');
  return FeedTimeToMSecs(text);
}

// Positions index the orders, best laps the lap list: values past any session are damage.
void CheckRanges(const BestLapRecord& r) {
  if (r.Pos < 0 || r.Pos > kMaxOrderPosition)
    throw ERangeError(r.Command + QStringLiteral(" position out of range: ") + QString::number(r.Pos));
  if (r.BestLap < 0 || r.BestLap > kMaxRaceLap)
    throw ERangeError(r.Command + QStringLiteral(" best lap out of range: ") + QString::number(r.BestLap));
}

bool IsUnrelated(const TRMON& rmon, const TCompetitorInfo& car) {
  return rmon.Filter(kFilterUnrelated) && IsUnrelatedEntry(car);
}

void FillClassName(Session& session, TCompetitorInfo& car) {
  if (car.ClassName.isEmpty() && session.ClassLeaders.InRange(car.ClassNr))
    car.ClassName = session.ClassLeaders[car.ClassNr].ClassName;
}

void SetBestSpeed(Session& session, TCompetitorInfo& car) {
  car.BestSpeed = LapSpeed(session.LiveSessionInfo.TrackLength, car.FastTime);
}

void SetOverallBest(TCompetitorInfo& car) {
  if (car.PrevBestTime > 0)
    car.OverallBestTime = car.PrevBestTime < car.FastTime ? car.PrevBestTime : car.FastTime;
  else
    car.OverallBestTime = car.FastTime;
}

void RecordBestLap(Session& session, TCompetitorInfo& car) {
  car.BestLap.Lap = car.FastLap;
  car.BestLap.LapTime = car.FastTime;
  car.BestLap.ElapsedTime = car.ElapsedTime;
  car.BestLap.TrackStatus = session.LiveSessionInfo.FlagStatus;
}

// The car takes its place in RankOrder (grown with empty entries when needed).
void PlaceInRankOrder(Session& session, const TCompetitorInfo& car, int32_t index) {
  if (car.Rank < 0) return;
  if (session.RankOrder.IsEmpty() || car.Rank >= session.RankOrder.High()) session.RankOrder.SetLength(car.Rank + 1);
  session.RankOrder[car.Rank].CompetitorIndex = index;
}

// Gap texts by best time to the leader and to the car ahead; `noGap` for the leader or a car without
// a time. An entry that holds no ranked car leaves its text as it was.
template <class GapText>
void SetBestTimeGaps(Session& session, TCompetitorInfo& car, const QString& noGap, GapText gapText) {
  if (car.Rank > 1 && IsSetTime(car.FastTime)) {
    // A car placed ahead without a time of its own (the feed's 59:59.999) gives no gap.
    const auto gapTo = [&](int32_t other) {
      const int64_t time = session.LiveCompetitors[other].FastTime;
      return IsSetTime(time) && time <= car.FastTime ? gapText(car.FastTime - time) : noGap;
    };
    if (const int32_t leader = RankedCarAt(session, 1); leader >= 0) car.BehindLeader = gapTo(leader);
    if (const int32_t prev = RankedCarAt(session, car.Rank - 1); prev >= 0) car.BehindPrev = gapTo(prev);
  } else {
    car.BehindLeader = noGap;
    car.BehindPrev = noGap;
  }
}

// The Session row of the car, keyed by session, car number and class.
void WriteBestLapSessionRow(TRMON& rmon, TCompetitorInfo& car, const QString& number, TDateTime stamp) {
  const StandingGaps gaps = CarStandingGaps(rmon.TheSession(), car);
  const QString trackStatus = TrackStatusColumn(rmon.TheSession(), car.TrackStatus);
  const std::array<RowValue, 3> keys = {
      {{"SessionCode", rmon.TheSession().LiveSessionInfo.SessionCode}, {"Number", number}, {"Class", car.ClassName}}};
  const std::array<RowValue, 12> values = {{{"Rank", car.Rank},
                                            {"FastTime", car.FastTime},
                                            {"FastLap", car.FastLap},
                                            {"TimeBLeader", gaps.TimeLeader},
                                            {"LapsBLeader", gaps.LapsLeader},
                                            {"TimeBPrec", gaps.TimePrev},
                                            {"LapsBPrec", gaps.LapsPrev},
                                            {"TrackStatus", trackStatus},
                                            {"PitStops", car.PitStops},
                                            {"LastPitLap", car.LastPitLap},
                                            {"OverallBestTime", car.OverallBestTime},
                                            {"TimeStamp", stamp}}};
  rmon.Rows().BestSession.Post(*SessionDb().SessionTable, keys, values);
}

// The SessionLog row of the car's current lap count, keyed by session, car number and laps; outside
// races a row without a position takes the car's.
void WriteBestLapLogRow(TRMON& rmon, TCompetitorInfo& car, const QString& number, bool race, TDateTime stamp) {
  const std::array<RowValue, 3> keys = {
      {{"SessionCode", rmon.TheSession().LiveSessionInfo.SessionCode}, {"Number", number}, {"Laps", car.Laps}}};
  const QString trackStatus = TrackStatusColumn(rmon.TheSession(), car.TrackStatus);
  const std::array<RowValue, 12> values = {
      {{"Class", car.ClassName, RowWrite::InsertOnly},
       {"ElapsedTime", car.Laps == 0 ? StartRowTime(car) : car.ElapsedTime, RowWrite::InsertOnly},
       {"LapTime", car.LapTime, RowWrite::InsertOnly},
       {"TrackStatus", trackStatus, RowWrite::InsertOnly},
       {"Driver", car.Driver, RowWrite::InsertOnly},
       {"PitStops", car.PitStops, RowWrite::InsertOnly},
       {"LastPitLap", car.LastPitLap, RowWrite::InsertOnly},
       {"TimeStamp", stamp, RowWrite::InsertOnly},
       {"FastTime", car.FastTime},
       {"FastLap", car.FastLap},
       {"Rank", car.Rank, RowWrite::Always, "Rank"},
       {"ClassRank", car.ClassRank, RowWrite::Always, "Rank"}}};
  if (race)
    rmon.Rows().RaceBestLog.Post(*SessionDb().SessionLogTable, keys,
                                 std::span<const RowValue>(values.data(), values.size() - 2));
  else
    rmon.Rows().OtherBestLog.Post(*SessionDb().SessionLogTable, keys, values);
}

// The Session and SessionLog rows of a best-lap record, each write on its own: a failed write makes
// `result` -1 and the other is still tried.
void WriteBestLapRows(TRMON& rmon, TCompetitorInfo& car, const QString& number, bool race, TDateTime stamp,
                      int32_t& result) {
  try {
    WriteBestLapSessionRow(rmon, car, number, stamp);
  } catch (const std::exception&) {
    result = -1;
  }
  if (!SessionDb().SessionLogTable) return;
  try {
    WriteBestLapLogRow(rmon, car, number, race, stamp);
  } catch (const std::exception&) {
    result = -1;
  }
}

// Cuts command, position, car and best lap; false (with the complaint) when position or best lap is
// not a number, or for a "Tx" car.
bool ReadLeadingFields(Session& session, QStringView& line, QStringView delim, BestLapRecord& r) {
  r.Command = NextFieldView(delim, line).toString();
  const QStringView pos = TrimView(NextFieldView(delim, line));
  r.Car = NextFieldView(delim, line).toString();
  const QStringView bestLap = TrimView(NextFieldView(delim, line));
  if (r.Car.startsWith(QLatin1String("Tx"))) return false;
  if (!TryTextToInt(pos, r.Pos) || !TryTextToInt(bestLap, r.BestLap)) {
    NoteFeedError(session, QStringLiteral("INVALID Message:") + r.Command);
    return false;
  }
  return true;
}

// Outside races a single-car run that has started makes every running car of the order "DONE".
void SingleCarRunRule(Session& session, const TCompetitorInfo& car) {
  if (!session.LiveSessionInfo.RunName.startsWith(u'S') || car.Status != u"Active" || car.Laps != 0 ||
      car.ElapsedTime <= 0)
    return;
  for (int32_t k = 1; k < session.RankOrder.Length(); ++k) {
    const int32_t index = RankedCarAt(session, k);
    if (index >= 0 && session.LiveCompetitors[index].Status == u"Active")
      session.LiveCompetitors[index].Status = QStringLiteral("DONE");
  }
}

// The lap of the car's best time, as the car ran it: a lap entry that still holds that time (a
// lap taken back or struck holds it no more).
int32_t LapRunInTime(const TCompetitorInfo& car, int64_t time) {
  if (!IsSetTime(time)) return -1;
  const auto ranIn = [&car, time](int32_t lap) {
    if (lap < 1 || !car.LapTimes.InRange(lap) || !car.LapTimes.IsStored(lap)) return false;
    const TLapTimes& entry = std::as_const(car.LapTimes)[lap];
    return entry.LapTime == time && entry.LapStatus != u"INVALIDATED";
  };
  if (ranIn(car.FastLap)) return car.FastLap;
  for (int32_t lap = 1; lap < car.LapTimes.Length(); ++lap)
    if (ranIn(lap)) return lap;
  return -1;
}

// The session's chequered flag is out or was: Finish records that keep coming end the session again
// and leave it waiting to begin, and it is still the finished run until another flag than cold.
bool ChequerShown(const Session& s) {
  const TSessionInfo& session = s.LiveSessionInfo;
  if (session.FlagStatus.startsWith(u'K') || session.FlagStatus.startsWith(u'C') ||
      session.SessionStatus == u"Finished")
    return true;
  for (int32_t k = s.FlagPeriods.High(); k >= 0; --k) {
    const QString& status = s.FlagPeriods[k].TrackStatus;
    if (status != u"COLD") return status == u"Checkered";
  }
  return false;
}

}  // namespace

int32_t TRMON::ProcessRecordH(const QString& Line) {
  const TSessionInfo& session = TheSession().LiveSessionInfo;
  const bool race = session.RunType == u"R";
  BestLapRecord r;
  QStringView line(Line);
  const QStringView delim(delimiter);
  if (!ReadLeadingFields(TheSession(), line, delim, r)) return -1;
  r.BestTime = FeedTimeMs(NextFieldView(delim, line));
  CheckRanges(r);
  if (IsSystemEntry(r.Car)) return -1;
  r.Index = ScoredCar(r.Car);
  if (!TheSession().LiveCompetitors.InRange(r.Index)) return -1;
  NoteCrossingCar(TheSession(), r.Index);
  TCompetitorInfo& car = TheSession().LiveCompetitors[r.Index];
  if (IsUnrelated(*this, car)) return r.Index;
  int32_t result = r.Index;

  if (r.BestTime <= 0) {
    // No time yet: only the place.
    if (!race) {
      car.LapRank = car.Rank;
      car.Rank = r.Pos;
      UpdateClassRank(TheSession());
      PlaceInRankOrder(TheSession(), car, r.Index);
    }
    SingleCarRunRule(TheSession(), car);
    return result;
  }

  // An earlier best lap of the car, sent again with the car's other records of that lap (a
  // reconnect's burst, a log started over): slower than its best since, of an earlier lap.
  if (IsSetTime(car.FastTime) && r.BestTime > car.FastTime && r.BestLap >= 0 && r.BestLap < car.FastLap &&
      SentAgain(r.Car)) {
    NotePastSentAgain(Line);
    return r.Index;
  }
  // After the finish, a slower best (a timing system that sends its session again after a reset and
  // scores a best of another lap): the best the car held at the finish stands, whether this model
  // saw the lap run or only the feed's best of it. A best that the car's own lap of that number
  // contradicts, or of less than half the new one (a passing sent twice, taken back since), is no
  // lap the car ran and gives way. Before the finish a slower best is the timing system's word (a
  // lap it struck).
  const bool finished = ChequerShown(TheSession()) || CheckeredTime > 0 || finishSent_;
  const int32_t ran = finished ? LapRunInTime(car, car.FastTime) : -1;
  const bool contradicted = ran < 1 && car.LapTimes.InRange(car.FastLap) && car.LapTimes.IsStored(car.FastLap) &&
                            IsSetTime(std::as_const(car.LapTimes)[car.FastLap].LapTime);
  if (finished && !contradicted && IsSetTime(car.FastTime) && r.BestTime > car.FastTime &&
      car.FastTime * 2 >= r.BestTime) {
    const QString key = r.Car + u'|' + QString::number(r.BestLap) + u'|' + QString::number(r.BestTime);
    if (!keptBests_.contains(key)) {
      keptBests_.insert(key);
      WriteErrorLog(QStringLiteral("*** best lap of car ") + r.Car + QStringLiteral(" kept (") +
                    SecondsToTimeText(true, 3, car.FastTime / 1000.0) + QStringLiteral(" on lap ") +
                    QString::number(ran >= 1 ? ran : car.FastLap) + QStringLiteral("), slower one not taken: ") + Line);
    }
    return r.Index;
  }
  // A slower best taken is the timing system's word: the laps it no longer counts are struck.
  if (IsSetTime(car.FastTime) && r.BestTime > car.FastTime &&
      MarkLapsStruckByBest(TheSession(), r.Index, r.BestTime, r.BestLap) > 0)
    Changes(TheSession()).CarChanged(r.Index, ModelChange::LapCharts);
  car.RegNr = r.Car;
  const bool newBest = r.BestLap != car.FastLap;
  if (newBest) {
    Changes(TheSession()).CarChanged(r.Index, ModelChange::BestLaps);
    car.SecondBestLap = car.FastLap;
    car.SecondBestTime = car.FastTime;
  }
  const bool fastTimeMoved = car.FastTime != r.BestTime;
  car.FastLap = r.BestLap;
  car.FastTime = r.BestTime;
  // A lap is judged against the car's best lap time: the laps judged before it came are judged again.
  if (newBest || fastTimeMoved) JudgeNewLaps(TheSession(), car, r.Index);
  if (car.LapTimes.InRange(car.FastLap)) {
    // Read, not written: the laps' readers then have only the laps written to look at again.
    const TLapTimes& lap = std::as_const(car.LapTimes)[car.FastLap];
    // Pending section ranks belong to the entries the best lap shares with its lap until now.
    if (!car.BestLap.SectionTimes.SharesWith(lap.SectionTimes)) EnsureDerivedOrders(TheSession());
    CopyLap(car.BestLap, lap);
  }
  SetBestSpeed(TheSession(), car);
  if (car.PrevBestTime <= 0 && !race) {
    FillClassName(TheSession(), car);
    if (SessionDb().SessionTable && !car.ClassName.isEmpty()) car.PrevBestTime = PreviousBestTime(car.ClassName, r.Car);
  }
  SetOverallBest(car);
  if (newBest) RecordBestLap(TheSession(), car);
  if (TheSession().BestLapOrder.High() < r.Pos) TheSession().BestLapOrder.SetLength(r.Pos + 1);
  TheSession().BestLapOrder[r.Pos] = TScoreboard{r.Index, car.Laps};

  if (!race) {
    car.LapRank = car.Rank;
    car.Rank = r.Pos;
    const int32_t laps = car.Laps;
    if (laps < 0 || laps > kMaxRaceLap) throw ERangeError(QStringLiteral("$H: the car's laps are out of range"));
    if (car.LapTimes.Length() < laps + 1) car.LapTimes.SetLength(laps + 1);
    if (car.LapTimes[laps].Rank == 0) car.LapTimes[laps].Rank = car.Rank;
    UpdateClassRank(TheSession());
    TLapTimes& lap = car.LapTimes[laps];
    lap.ClassRank = car.ClassRank;
    PlaceInRankOrder(TheSession(), car, r.Index);
    SetBestTimeGaps(TheSession(), car, kNoGapH, [this](int64_t gap) { return SwitchableGapText(TheSession(), gap); });
    lap.BehindLeader = car.BehindLeader;
    lap.BehindPrev = car.BehindPrev;
  }

  if (car.Status == u"***") car.Status = QStringLiteral("IN PIT");
  CheckOwnLaps(TheSession(), car, false);
  FillClassName(TheSession(), car);
  // The model's steps run whether or not a database takes the rows.
  TakeSessionFlagIfNone(TheSession(), car);
  if (SessionDb().SessionTable && CurrentSettings().DatabaseEnabled)
    WriteBestLapRows(*this, car, r.Car, race, Clock(), result);
  SingleCarRunRule(TheSession(), car);
  return result;
}

int32_t TRMON::ProcessRecordQ(const QString& Line) {
  const TSessionInfo& session = TheSession().LiveSessionInfo;
  const bool race = session.RunType == u"R";
  BestLapRecord r;
  QStringView line(Line);
  const QStringView delim(delimiter);
  if (!ReadLeadingFields(TheSession(), line, delim, r)) return -1;
  NextFieldView(delim, line);
  r.BestTime = FeedTimeMs(NextFieldView(delim, line));
  const QStringView statusField = NextFieldView(delim, line);
  NextFieldView(delim, line);
  NextFieldView(delim, line);
  int32_t code = 0;
  if (!TryTextToInt(TrimView(NextFieldView(delim, line)), code)) {
    NoteFeedError(TheSession(), QStringLiteral("error calculating behindleader."));
    code = 0;
  }
  CheckRanges(r);
  if (IsSystemEntry(r.Car)) return -1;
  r.Index = ScoredCar(r.Car);
  if (!TheSession().LiveCompetitors.InRange(r.Index)) return -1;
  NoteCrossingCar(TheSession(), r.Index);
  TCompetitorInfo& car = TheSession().LiveCompetitors[r.Index];
  if (IsUnrelated(*this, car)) return r.Index;
  int32_t result = r.Index;

  // An earlier best lap of the car, sent again with the car's other records of that lap (a
  // reconnect's burst, a log started over): slower than its best since, of an earlier lap.
  if (IsSetTime(car.FastTime) && r.BestTime > car.FastTime && r.BestLap >= 0 && r.BestLap < car.FastLap &&
      SentAgain(r.Car)) {
    NotePastSentAgain(Line);
    return r.Index;
  }
  car.RegNr = r.Car;
  const bool newBest = r.BestLap != car.FastLap;
  const bool fastTimeMoved = car.FastTime != r.BestTime;
  car.FastTime = r.BestTime;
  // The best lap is kept as $H keeps it, so that the next record with the same lap is no news.
  car.FastLap = r.BestLap;
  if (newBest || fastTimeMoved) JudgeNewLaps(TheSession(), car, r.Index);
  QString status;
  switch (code) {
    case 0: status = QStringLiteral("Warmup"); break;
    case 1: status = QStringLiteral("Points"); break;
    case 2: status = QStringLiteral("Qualified"); break;
    case 4: status = QStringLiteral("- ? -"); break;
    case 5: status = QStringLiteral("DNQ"); break;
    default: status = statusField.toString(); break;
  }
  SetBestSpeed(TheSession(), car);
  if (car.PrevBestTime <= 0 && !race) {
    FillClassName(TheSession(), car);
    if (CurrentSettings().DatabaseEnabled && SessionDb().SessionTable && !car.ClassName.isEmpty())
      car.PrevBestTime = PreviousBestTime(car.ClassName, r.Car);
  }
  SetOverallBest(car);
  if (car.OverallBestTime == 0) {
    car.SecondBestTime = 0;
    car.SecondBestLap = car.OverallBestLap;
    car.OverallBestLap = car.FastLap;
  }
  if (newBest) RecordBestLap(TheSession(), car);
  if (r.Pos == 1) {
    TheSession().SessionBestLap.LapTime = car.FastTime;
    TheSession().SessionBestLap.Lap = car.FastLap;
    TheSession().SessionBestLap.ElapsedTime = car.ElapsedTime;
  }

  if (!race) {
    // Moving up from place R to place P moves the cars of places P .. R - 1 down by one.
    for (int32_t k = car.Rank; k > r.Pos; --k) {
      if (k < 2 || k > TheSession().RankOrder.High() ||
          !TheSession().LiveCompetitors.InRange(TheSession().RankOrder[k].CompetitorIndex))
        continue;
      const int32_t moved = RankedCarAt(TheSession(), k - 1);
      if (moved < 0) continue;
      TheSession().RankOrder[k].CompetitorIndex = moved;
      TCompetitorInfo& other = TheSession().LiveCompetitors[moved];
      other.LapRank = other.Rank;
      other.Rank = k;
    }
    car.LapRank = car.Rank;
    car.Rank = r.Pos;
    PlaceInRankOrder(TheSession(), car, r.Index);
    SetBestTimeGaps(TheSession(), car, kNoGapQ,
                    [](int64_t gap) { return SecondsToTimeText(true, 3, static_cast<double>(gap) / 1000.0); });
  }
  car.Status = status;

  FillClassName(TheSession(), car);
  TakeSessionFlagIfNone(TheSession(), car);
  if (!race) UpdateClassRank(TheSession());
  if (SessionDb().SessionTable && CurrentSettings().DatabaseEnabled)
    WriteBestLapRows(*this, car, r.Car, race, Clock(), result);
  return result;
}
