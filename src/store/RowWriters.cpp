#include "store/RowWriters.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <memory>
#include <optional>
#include <variant>

#include "model/Crossings.h"
#include "model/DebugLog.h"
#include "model/PitLaps.h"
#include "model/SectionLogRow.h"
#include "model/Session.h"
#include "model/StartRow.h"
#include "model/Stints.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "platform/SqliteOrderedWrites.h"
#include "store/SessionUi.h"
#include "utils/TimeText.h"

namespace {

// The class name when the class has one, else the class index as text (also for a car without one).
QString ClassText(Session& session, const TCompetitorInfo& car) {
  if (session.ClassLeaders.InRange(car.ClassNr) && !session.ClassLeaders[car.ClassNr].ClassName.isEmpty())
    return session.ClassLeaders[car.ClassNr].ClassName;
  return QString::number(car.ClassNr);
}

// Laps of the car in place `place` of RankOrder; 0 when there is no such entry.
int32_t LapsAtPlace(Session& session, int32_t place) {
  return place >= 1 && session.RankOrder.InRange(place) ? session.RankOrder[place].Laps : 0;
}

// A gap as the Session table keeps it: time in ms and 0 laps, or 0 ms and the laps taken from the
// order (the text's own number may be stale; the order is what ranked the car).
void GapColumns(const QString& gapText, int32_t aheadLaps, int32_t carLaps, int32_t& time, int32_t& laps) {
  if (gapText.contains(u'L')) {
    time = 0;
    laps = aheadLaps - carLaps;
  } else {
    time = TimeTextToMSecs(gapText);
    laps = 0;
  }
}

int64_t OverallBest(const TCompetitorInfo& car) {
  if (car.PrevBestTime <= 0) return car.FastTime;
  if (car.FastTime <= 0) return car.PrevBestTime;
  return std::min(car.PrevBestTime, car.FastTime);
}

SqliteRow CarKey(const QString& sessionCode, const TCompetitorInfo& car) {
  return {{QStringLiteral("SessionCode"), sessionCode}, {QStringLiteral("Number"), car.RegNr}};
}

void WriteCompetitorRow(Session& session, SqliteTable& table, const QString& sessionCode, const TCompetitorInfo& car) {
  const QString shortName = (car.FirstName + QLatin1Char(' ') + car.LastName).trimmed();
  table.Post(CarKey(sessionCode, car), {{QStringLiteral("TransponderID"), car.TransponderID},
                                        {QStringLiteral("ShortName"), shortName},
                                        {QStringLiteral("StartPosition"), car.StartPosition},
                                        {QStringLiteral("ClassNr"), car.ClassNr},
                                        {QStringLiteral("Class"), ClassText(session, car)},
                                        {QStringLiteral("HomeTown"), car.HomeTown},
                                        {QStringLiteral("Nation"), car.Nation},
                                        {QStringLiteral("Sponsor"), car.Sponsor},
                                        {QStringLiteral("Chassis"), car.Chassis},
                                        {QStringLiteral("Engine"), car.Engine},
                                        {QStringLiteral("Tires"), car.Tires},
                                        {QStringLiteral("Points"), car.Points},
                                        {QStringLiteral("PrevBestTime"), car.PrevBestTime},
                                        {QStringLiteral("FullName"), shortName},
                                        {QStringLiteral("TeamName"), car.TeamName},
                                        {QStringLiteral("AbreviatedName"), QStringLiteral("")},
                                        {QStringLiteral("QualifyingPosition"), car.QualifyingPosition}});
}

void WriteSessionInfoRow(Session& session, SqliteTable& table, const QString& sessionCode) {
  const TSessionInfo& s = session.LiveSessionInfo;
  SqliteRow values{{QStringLiteral("EventName"), s.EventName},
                   {QStringLiteral("EventShortName"), s.EventName},
                   {QStringLiteral("RunName"), s.RunName},
                   {QStringLiteral("Series"), s.Series},
                   {QStringLiteral("RunType"), s.RunType}};
  if (table.HasColumn(QStringLiteral("StartDate"))) values.emplace_back(QStringLiteral("StartDate"), s.StartDate);
  values.emplace_back(QStringLiteral("StartTime"), s.StartTime);
  values.emplace_back(QStringLiteral("StartDateTime"), s.StartDateTime);
  values.emplace_back(QStringLiteral("QLaps"), s.PitLaps);
  values.emplace_back(QStringLiteral("PitLaps"), s.PitLaps);
  values.emplace_back(QStringLiteral("TrackName"), session.TrackData.TrackName);
  values.emplace_back(QStringLiteral("Venue"), session.TrackData.Venue);
  values.emplace_back(QStringLiteral("TrackLength"), session.TrackData.TrackLength);
  values.emplace_back(QStringLiteral("Sections"), session.TrackData.SectionCount);
  table.Post({{QStringLiteral("SessionCode"), sessionCode}}, values);
}

// The Session row of a car as the model shows it: the session's flag while the car has none, and
// the better of its best lap and its previous best.
void PostStandingRow(Session& session, SqliteTable& table, const QString& sessionCode, const TCompetitorInfo& car) {
  int32_t timeBLeader = 0, lapsBLeader = 0, timeBPrec = 0, lapsBPrec = 0;
  GapColumns(car.BehindLeader, LapsAtPlace(session, 1), car.Laps, timeBLeader, lapsBLeader);
  GapColumns(car.BehindPrev, LapsAtPlace(session, car.Rank - 1), car.Laps, timeBPrec, lapsBPrec);
  SqliteRow values{{QStringLiteral("TransponderID"), car.TransponderID},
                   {QStringLiteral("Class"), ClassText(session, car)},
                   {QStringLiteral("Laps"), car.Laps},
                   {QStringLiteral("Rank"), car.Rank},
                   {QStringLiteral("ElapsedTime"), car.ElapsedTime},
                   {QStringLiteral("LapTime"), car.LapTime},
                   {QStringLiteral("LapStatus"), car.LapStatus},
                   {QStringLiteral("FastTime"), car.FastTime},
                   {QStringLiteral("FastLap"), car.FastLap},
                   {QStringLiteral("TimeBLeader"), timeBLeader},
                   {QStringLiteral("LapsBLeader"), lapsBLeader},
                   {QStringLiteral("TimeBPrec"), timeBPrec},
                   {QStringLiteral("LapsBPrec"), lapsBPrec}};

  const QString& flag = car.TrackStatus.isEmpty() ? session.LiveSessionInfo.FlagStatus : car.TrackStatus;
  if (!flag.isEmpty()) values.emplace_back(QStringLiteral("TrackStatus"), flag.left(1));
  values.emplace_back(QStringLiteral("TimeStamp"), Now());
  values.emplace_back(QStringLiteral("OverallRank"), car.OverallRank);
  values.emplace_back(QStringLiteral("OverallBestTime"), OverallBest(car));
  values.emplace_back(QStringLiteral("Status"), car.Status);
  values.emplace_back(QStringLiteral("PitStops"), car.PitStops);
  values.emplace_back(QStringLiteral("LastPitLap"), car.LastPitLap);
  values.emplace_back(QStringLiteral("StartPosition"), car.StartPosition);
  values.emplace_back(QStringLiteral("LapsLed"), car.LapsLed);
  // A lap list shorter than Laps (a car the feed announced before its laps) has no leader lap yet.
  values.emplace_back(QStringLiteral("LeaderLap"),
                      car.LapTimes.InRange(car.Laps) ? car.LapTimes[car.Laps].LeaderLap : 0);
  table.Post(CarKey(sessionCode, car), values);
}

// The same, the car taking what its row shows.
void WriteStandingRow(Session& session, SqliteTable& table, const QString& sessionCode, TCompetitorInfo& car) {
  if (car.TrackStatus.isEmpty()) car.TrackStatus = session.LiveSessionInfo.FlagStatus;
  car.OverallBestTime = OverallBest(car);
  PostStandingRow(session, table, sessionCode, car);
}

SqliteDatabase* DatabaseOf(std::initializer_list<SqliteTable*> tables) {
  for (SqliteTable* table : tables)
    if (table) return &table->Database();
  return nullptr;
}

// A LineCrossingLog row's key within one session. Texts compare as stored (null as empty, the way
// the writers bind empty texts); times as the integers they are.
struct CrossingKey {
  QString number;
  QString timeLine;
  SqliteValue elapsed;
  bool operator==(const CrossingKey& other) const {
    return number == other.number && timeLine == other.timeLine && ElapsedKey(elapsed) == ElapsedKey(other.elapsed);
  }
  static QString ElapsedKey(const SqliteValue& value) {
    if (value.IsNull()) return QString();
    if (const auto* i = std::get_if<int64_t>(&value)) return QString::number(*i);
    if (const auto* i = std::get_if<int32_t>(&value)) return QString::number(*i);
    if (const auto* d = std::get_if<double>(&value)) return QString::number(*d, 'g', 17);
    if (const auto* t = std::get_if<QString>(&value)) return QLatin1Char('t') + *t;
    return QStringLiteral("b");
  }
};

size_t qHash(const CrossingKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.number, key.timeLine, CrossingKey::ElapsedKey(key.elapsed));
}

// The Lap column of a crossing of lap entry `index`: an unfilled last entry is the lap being driven.
int32_t CrossingLap(const TCompetitorInfo& car, int32_t index) {
  const int32_t lap = car.LapTimes[index].Lap;
  if (lap == 0 && index == car.LapTimes.High()) return car.CurrentLap;
  if (lap != 0 || index == 0) return lap;
  return index;
}

// The driver of a crossing or section row in lap `index` of the car: the lap's, or, for the lap being
// driven (whose record has not come), the car's.
QString LapDriver(const TCompetitorInfo& car, int32_t index) {
  const QString& driver = car.LapTimes[index].Driver;
  return driver.isEmpty() && index > car.Laps ? car.Driver : driver;
}

}  // namespace

void CarrySessionRows(const QString& from, const QString& to) {
  if (from == to) return;
  const std::initializer_list<SqliteTable*> tables = {
      SessionDb().CompetitorsTable,     SessionDb().SessionTable,     SessionDb().SessionLogTable,
      SessionDb().SessionInfoTable,     SessionDb().SectionInfoTable, SessionDb().SectionLogTable,
      SessionDb().LineCrossingLogTable, SessionDb().StintsTable,      SessionDb().FlagTimesTable};
  SqliteDatabase* db = DatabaseOf(tables);
  if (!db) return;
  // The move is queued behind the rows written before it, which the writer may not have committed
  // yet (it holds them while a raw log waits for the disk): moved at once, they would stay behind
  // under the placeholder.
  SqliteOrderedWrites transaction(*db);
  for (SqliteTable* table : tables) {
    if (!table) continue;
    table->Write([from, to](SqliteTable& t) {
      SqliteStatement& move = t.Database().Cached(QStringLiteral("UPDATE OR IGNORE ") + t.QualifiedName() +
                                                  QStringLiteral(" SET SessionCode = ?1 WHERE SessionCode = ?2"));
      move.BindText(1, to);
      move.BindText(2, from);
      move.Execute();
    });
  }
  transaction.Commit();
}

namespace {

// SaveSessionRows; with keepModel the cars are left as they are.
void WriteSessionRows(Session& session, bool keepModel) {
  if (session.LiveCompetitors.IsEmpty()) return;
  SqliteDatabase* db =
      DatabaseOf({SessionDb().CompetitorsTable, SessionDb().SessionInfoTable, SessionDb().SessionTable});
  if (!db) return;
  const QString sessionCode = session.LiveSessionInfo.SessionCode;
  // Behind the rows the writer holds, which would overtake keyed writes made at once.
  SqliteOrderedWrites transaction(*db);

  if (SessionDb().CompetitorsTable)
    for (int32_t i = 0; i < session.LiveCompetitors.Length(); ++i)
      WriteCompetitorRow(session, *SessionDb().CompetitorsTable, sessionCode, session.LiveCompetitors[i]);

  if (SessionDb().SessionInfoTable) {
    try {
      WriteSessionInfoRow(session, *SessionDb().SessionInfoTable, sessionCode);
    } catch (const Exception&) {
      // The cars' rows matter more than the session's names; the track rows are written again later.
      LogCaughtFault(QStringLiteral("writing the session's row"));
    }
  }

  if (SessionDb().SessionTable)
    for (int32_t i = 0; i < session.LiveCompetitors.Length(); ++i) {
      const TCompetitorInfo& car = std::as_const(session.LiveCompetitors)[i];
      if (car.RegNr.isEmpty() || car.Rank <= 0) continue;
      if (keepModel)
        PostStandingRow(session, *SessionDb().SessionTable, sessionCode, car);
      else
        WriteStandingRow(session, *SessionDb().SessionTable, sessionCode, session.LiveCompetitors[i]);
    }
  transaction.Commit();
}

}  // namespace

void SaveSessionRows(Session& session) { WriteSessionRows(session, false); }

namespace {

// What a crossing row of a lap takes from the lap and its crossing.
struct LapCrossingRow {
  QString timeLine;
  QString trackStatus;
  QString crossingStatus;
  QString priorCar;
  QString driver;
  int64_t elapsed = 0;
  int64_t tod = 0;
  int64_t gapOnTrack = 0;
  int32_t lap = 0;
  int32_t leaderLap = 0;
};

struct CarCrossingRows {
  QString number;
  int32_t transponderId = 0;
  std::vector<LapCrossingRow> rows;
};

// The crossings of one session as copies, written by the table's writer behind the rows it holds: a
// read of the session's rows and writes of its own, which rows still waiting in the writer would
// overtake if made at once. Runs again whole when the disk refused it.
struct CrossingRowsToSave {
  QString sessionCode;
  std::vector<CarCrossingRows> cars;
  std::vector<std::pair<CrossingKey, SqliteRow>> listed;

  void operator()(SqliteTable& table) const {
    // The session's rows by key, read once: a keyed lookup per crossing would read the car's rows
    // again for each of the hundreds of thousands of crossings of a long race. The first row of a
    // key is the one updated, as a keyed write does.
    QHash<CrossingKey, int64_t> rows;
    table.SetFilter(QStringLiteral("SessionCode IS ?"), {sessionCode});
    table.SetIndexFields({});
    {
      SqliteStatement row = table.Select({QStringLiteral("rowid"), QStringLiteral("Number"), QStringLiteral("TimeLine"),
                                          QStringLiteral("ElapsedTime")});
      while (row.Step()) {
        const CrossingKey key{row.IsNull(1) ? QString() : row.Text(1), row.IsNull(2) ? QString() : row.Text(2),
                              row.IsNull(3) ? SqliteValue() : row.Value(3)};
        if (!rows.contains(key)) rows.insert(key, row.Int64(0));
      }
    }
    table.ClearFilter();
    for (const CarCrossingRows& car : cars)
      for (const LapCrossingRow& x : car.rows) {
        const SqliteRow values{{QStringLiteral("TransponderID"), car.transponderId},
                               {QStringLiteral("TOD"), x.tod},
                               {QStringLiteral("TrackStatus"), x.trackStatus},
                               {QStringLiteral("CrossingStatus"), x.crossingStatus},
                               {QStringLiteral("GapOnTrack"), x.gapOnTrack},
                               {QStringLiteral("PriorCar"), x.priorCar},
                               {QStringLiteral("Driver"), x.driver},
                               {QStringLiteral("Lap"), x.lap},
                               {QStringLiteral("LeaderLap"), x.leaderLap}};
        // The session belongs to the key: the same car, line and time in another session of the
        // file is another crossing, whose row must stay.
        const CrossingKey key{car.number, x.timeLine, SqliteValue(x.elapsed)};
        if (const auto found = rows.constFind(key); found != rows.constEnd()) {
          table.Update(*found, values);
          continue;
        }
        SqliteRow row{{QStringLiteral("SessionCode"), sessionCode},
                      {QStringLiteral("Number"), car.number},
                      {QStringLiteral("TimeLine"), x.timeLine},
                      {QStringLiteral("ElapsedTime"), x.elapsed}};
        row.insert(row.end(), values.begin(), values.end());
        rows.insert(key, table.Insert(row));
      }
    for (const auto& [key, row] : listed)
      if (!rows.contains(key)) rows.insert(key, table.Insert(row));
  }
};

// The crossings of the lines' lists that no lap holds: a lap keeps one crossing per line, so a car's
// earlier crossing of a line in the same lap entry (a start behind the line, a car that drives no
// lap) is in its line's list only. Its row has what the list keeps, the car's and its lap's.
void ListedCrossings(Session& session, const QSet<CrossingKey>& inLaps, CrossingRowsToSave& save) {
  const TSessionInfo& info = session.LiveSessionInfo;
  QHash<QString, const TCompetitorInfo*> cars;
  for (const TCompetitorInfo& car : std::as_const(session.LiveCompetitors))
    if (!cars.contains(car.RegNr)) cars.insert(car.RegNr, &car);
  for (const TLineCrossingList& line : std::as_const(session.LineCrossings)) {
    for (const TLineCrossing& x : line.Crossings) {
      CrossingKey key{x.Number, x.TimeLine, SqliteValue(x.ElapsedTime)};
      if (x.TimeLine.isEmpty() || inLaps.contains(key)) continue;
      SqliteRow row{{QStringLiteral("SessionCode"), info.SessionCode},
                    {QStringLiteral("Number"), x.Number},
                    {QStringLiteral("TimeLine"), x.TimeLine},
                    {QStringLiteral("ElapsedTime"), x.ElapsedTime},
                    {QStringLiteral("TrackStatus"), x.TrackStatus},
                    {QStringLiteral("Lap"), x.Lap},
                    {QStringLiteral("CrossingStatus"), CrossingStatusOf(x.TimeLine)}};
      // The feed's time of day is the session's start and the crossing's session time.
      if (info.StartTime > 0) row.emplace_back(QStringLiteral("TOD"), int64_t(info.StartTime) + x.ElapsedTime);
      if (const TCompetitorInfo* car = cars.value(x.Number)) {
        row.emplace_back(QStringLiteral("TransponderID"), car->TransponderID);
        if (car->LapTimes.InRange(x.Lap)) {
          row.emplace_back(QStringLiteral("Driver"), LapDriver(*car, x.Lap));
          row.emplace_back(QStringLiteral("LeaderLap"), car->LapTimes[x.Lap].LeaderLap);
        }
      }
      save.listed.emplace_back(std::move(key), std::move(row));
    }
  }
}

}  // namespace

void SaveLineCrossings(Session& session, SessionUi& ui) {
  SqliteTable* table = SessionDb().LineCrossingLogTable;
  if (!table) return;
  CrossingRowsToSave save{session.LiveSessionInfo.SessionCode, {}, {}};
  QSet<CrossingKey> inLaps;
  const int32_t count = session.LiveCompetitors.Length();
  save.cars.reserve(size_t(count));
  for (int32_t c = 0; c < count; ++c) {
    const TCompetitorInfo& car = session.LiveCompetitors[c];
    ui.ShowProgress(QStringLiteral("Saving Line Crossings for Car #") + car.RegNr + QStringLiteral(" (") +
                    FormatFixed(double(c) / count * 100.0, 1, DecimalSeparator()) + QStringLiteral("%)"));
    CarCrossingRows& rows = save.cars.emplace_back(CarCrossingRows{car.RegNr, car.TransponderID, {}});
    for (int32_t i = 0; i < car.LapTimes.Length(); ++i) {
      const TLapTimes& lap = car.LapTimes[i];
      const int32_t lapNumber = CrossingLap(car, i);
      for (int32_t j = 0; j < lap.Crossings.Length(); ++j) {
        const TCrossingInfo& x = lap.Crossings[j];
        // A line the car has not crossed in this lap keeps its place empty: no crossing.
        if (x.TimeLine.isEmpty()) continue;
        rows.rows.push_back({x.TimeLine, x.TrackStatus, x.CrossingStatus, x.PriorCar, LapDriver(car, i), x.ElapsedTime,
                             x.TOD, x.GapOnTrack, lapNumber, lap.LeaderLap});
        inLaps.insert(CrossingKey{car.RegNr, x.TimeLine, SqliteValue(x.ElapsedTime)});
      }
    }
  }
  ListedCrossings(session, inLaps, save);
  SqliteOrderedWrites transaction(table->Database());
  table->Write(std::move(save));
  transaction.Commit();
}

void SaveLineCrossings(Session& session) { SaveLineCrossings(session, HeadlessSessionUi()); }

namespace {

constexpr int64_t kDayMs = 86400000;

// A lap's gap as the SessionLog columns keep it: time in ms and 0 laps, or 0 ms and the laps its
// text counts ("2L"). An empty text is no gap: both cells stay empty.
void LapGapColumns(SqliteRow& row, const QString& gapText, const char* timeColumn, const char* lapsColumn) {
  const QString text = gapText.trimmed();
  if (text.isEmpty()) return;
  if (text.endsWith(u'L')) {
    bool number = false;
    const int laps = text.chopped(1).toInt(&number);
    if (!number) return;
    row.emplace_back(QLatin1String(timeColumn), 0);
    row.emplace_back(QLatin1String(lapsColumn), laps);
    return;
  }
  row.emplace_back(QLatin1String(timeColumn), TimeTextToMSecs(text));
  row.emplace_back(QLatin1String(lapsColumn), 0);
}

// The fastest lap of a car so far and its time, followed lap by lap as the feed named them; none
// before the first timed lap.
struct FastestSoFar {
  int32_t lap = 0;
  int64_t time = 0;
  void Take(int32_t index, int64_t lapTime) {
    if (index >= 1 && lapTime > 0 && (time == 0 || lapTime < time)) *this = {index, lapTime};
  }
};

// A SessionLog row of lap `index` of the car, found by session, car, lap and its time (lap 0 by
// session, car and lap), as the feeds find theirs. What a lap does not keep (the car's status, stops
// and laps led when it ended) is the car's own on its last completed lap and empty before; its
// fastest lap is `fastest`, the car's up to this lap.
void PostHeldLap(const Session& session, SqliteTable& table, const TCompetitorInfo& car, int32_t index,
                 const FastestSoFar& fastest) {
  const TLapTimes& lap = car.LapTimes[index];
  const QString& sessionCode = session.LiveSessionInfo.SessionCode;
  const bool race = session.LiveSessionInfo.RunType == u"R";
  SqliteRow keys{{QStringLiteral("SessionCode"), sessionCode},
                 {QStringLiteral("Number"), car.RegNr},
                 {QStringLiteral("Laps"), index}};
  SqliteRow values{{QStringLiteral("Driver"), lap.Driver},
                   {QStringLiteral("TOD"), lap.TOD},
                   {QStringLiteral("GapOnTrack"), lap.GapOnTrack},
                   {QStringLiteral("PriorCar"), lap.PriorCar},
                   {QStringLiteral("MinimumGap"), lap.MinimumGap},
                   {QStringLiteral("TransponderID"), car.TransponderID},
                   {QStringLiteral("Class"), car.ClassName},
                   {QStringLiteral("LapTime"), lap.LapTime},
                   {QStringLiteral("LapStatus"), LapStatusOfLap(car, index)},
                   {QStringLiteral("LeaderLap"), lap.LeaderLap},
                   {QStringLiteral("ClassLeaderLap"), lap.ClassLeaderLap}};
  (index == 0 ? values : keys)
      .emplace_back(QStringLiteral("ElapsedTime"), index == 0 ? StartRowTime(car) : lap.ElapsedTime);
  if (race) {
    values.emplace_back(QStringLiteral("Rank"), lap.Rank);
    values.emplace_back(QStringLiteral("ClassRank"), lap.ClassRank);
  }
  if (fastest.time > 0) {
    values.emplace_back(QStringLiteral("FastTime"), fastest.time);
    values.emplace_back(QStringLiteral("FastLap"), fastest.lap);
  }
  LapGapColumns(values, lap.BehindLeader, "TimeBLeader", "LapsBLeader");
  LapGapColumns(values, lap.BehindPrev, "TimeBPrec", "LapsBPrec");
  const QString flag = lap.TrackStatus.isEmpty() ? session.LiveSessionInfo.FlagStatus : lap.TrackStatus;
  if (!flag.isEmpty()) values.emplace_back(QStringLiteral("TrackStatus"), flag.left(1));
  if (lap.LapDateTime > 0) values.emplace_back(QStringLiteral("TimeStamp"), lap.LapDateTime);
  if (index == car.Laps) {
    values.emplace_back(QStringLiteral("Status"), car.Status);
    values.emplace_back(QStringLiteral("PitStops"), car.PitStops);
    values.emplace_back(QStringLiteral("LastPitLap"), car.LastPitLap);
    values.emplace_back(QStringLiteral("OverallBestTime"), car.OverallBestTime);
    if (race) values.emplace_back(QStringLiteral("LapsLed"), car.LapsLed);
  }
  for (auto& value : values) value.second = table.CutToField(value.first, value.second);
  table.Post(keys, values);
}

// The SectionLog rows of the completed section times of the car's lap `index` that the table does
// not hold yet (found by car, section and time). Their columns are those a crossing writes.
void InsertHeldSections(const Session& session, SqliteTable& table, const TCompetitorInfo& car, int32_t index,
                        QSet<QString>& held) {
  const TLapTimes& lap = car.LapTimes[index];
  const QString driver = LapDriver(car, index);
  // The lap's own status; the lap being driven has the car's.
  const QString lapStatus = index > car.Laps ? car.LapStatus : LapStatusOfLap(car, index);
  for (const TSectionTimes& entry : lap.SectionTimes) {
    if (entry.StartTOD <= 0 || entry.EndTOD == 0 || entry.Section.isEmpty()) continue;
    // The session time of the end crossing, as the feed wrote it then: the session's start may
    // have moved since (a clock the feed set again).
    int64_t elapsed = entry.ElapsedTime > 0 ? int64_t(entry.ElapsedTime)
                                            : int64_t(entry.EndTOD) - int64_t(session.LiveSessionInfo.StartTime);
    if (elapsed < 0) elapsed += kDayMs * TimeScaleOf(session.LiveSessionInfo);
    const QString key = car.RegNr + u'\n' + entry.Section + u'\n' + QString::number(elapsed);
    if (held.contains(key)) continue;
    held.insert(key);
    const SectionLogRow row{session.LiveSessionInfo.SessionCode,
                            car.RegNr,
                            driver,
                            car.TransponderID,
                            entry.Section,
                            elapsed,
                            entry.EndTOD,
                            entry.SectionTime,
                            entry.Lap,
                            entry.Status,
                            entry.TrackStatus,
                            entry.GapOnTrack,
                            entry.PriorCar,
                            lapStatus};
    row.Write(table, nullptr);
  }
}

// The section rows of the session the table holds, by car, section and time.
QSet<QString> HeldSectionKeys(SqliteTable& table, const QString& sessionCode) {
  QSet<QString> keys;
  table.SetFilter(QStringLiteral("SessionCode IS ?"), {sessionCode});
  table.SetIndexFields({});
  SqliteStatement row =
      table.Select({QStringLiteral("Number"), QStringLiteral("Section"), QStringLiteral("ElapsedTime")});
  while (row.Step()) keys.insert(row.Text(0) + u'\n' + row.Text(1) + u'\n' + QString::number(row.Int64(2)));
  table.ClearFilter();
  return keys;
}

// A FlagTimes row per flag period, each ended by the next one with the session's totals as they stood
// then, as the feed writes them; only into a table without rows, whose periods the feed never wrote.
void InsertHeldFlagPeriods(const Session& session, SqliteTable& table) {
  if (table.RecordCount() > 0) return;
  const double scale = TimeScaleOf(session.LiveSessionInfo);
  const DynArray<TFlagInfo>& periods = session.FlagPeriods;
  for (int32_t i = 0; i < periods.Length(); ++i) {
    const TFlagInfo& period = periods[i];
    SqliteRow row;
    if (period.DateTime > 0) row.emplace_back(QStringLiteral("TOD"), period.DateTime);
    row.emplace_back(QStringLiteral("ElapsedTime"), period.ElapsedTime / 1000.0 / scale);
    row.emplace_back(QStringLiteral("TrackStatus"), period.TrackStatus);
    const SqliteRow named = FlagPeriodLeader(period.Leader, period.LeaderLap);
    row.insert(row.end(), named.begin(), named.end());
    if (i < periods.High()) {
      const TFlagInfo& next = periods[i + 1];
      row.emplace_back(QStringLiteral("Duration"), (int64_t(next.ElapsedTime) - period.ElapsedTime) / 1000.0 / scale);
      const SqliteRow totals = FlagPeriodTotals(next);
      row.insert(row.end(), totals.begin(), totals.end());
    }
    for (auto& value : row) value.second = table.CutToField(value.first, value.second);
    table.Insert(row);
  }
}

}  // namespace

HeldRowsWritten SaveHeldSessionRows(Session& session) {
  HeldRowsWritten written;
  SqliteDatabase* db =
      DatabaseOf({SessionDb().CompetitorsTable, SessionDb().SessionTable, SessionDb().SessionLogTable,
                  SessionDb().SessionInfoTable, SessionDb().SectionLogTable, SessionDb().LineCrossingLogTable,
                  SessionDb().StintsTable, SessionDb().FlagTimesTable});
  if (!db) return written;
  SqliteTransaction transaction(*db);
  WriteSessionRows(session, true);
  QSet<QString> sections;
  if (SqliteTable* table = SessionDb().SectionLogTable)
    sections = HeldSectionKeys(*table, session.LiveSessionInfo.SessionCode);
  for (const TCompetitorInfo& car : std::as_const(session.LiveCompetitors)) {
    FastestSoFar fastest;
    for (int32_t i = 0; i <= std::min(car.Laps, car.LapTimes.High()); ++i) {
      if (!car.LapTimes.IsStored(i)) continue;
      const TLapTimes& lap = car.LapTimes[i];
      fastest.Take(i, lap.LapTime);
      // A lap without a time is none, nor is a start without a time or a place (a car the feed
      // never placed on the grid, as the safety car).
      if (lap.LapTime <= 0 && lap.ElapsedTime <= 0 && (i > 0 || (lap.TOD <= 0 && lap.Rank <= 0))) continue;
      if (SqliteTable* table = SessionDb().SessionLogTable) PostHeldLap(session, *table, car, i, fastest);
      if (lap.LapTime > 0) ++written.laps;
    }
    if (SqliteTable* table = SessionDb().SectionLogTable)
      for (int32_t i = 0; i < car.LapTimes.Length(); ++i)
        if (car.LapTimes.IsStored(i)) InsertHeldSections(session, *table, car, i, sections);
    for (int32_t i = 0; i < car.LapTimes.Length(); ++i)
      if (car.LapTimes.IsStored(i))
        for (const TCrossingInfo& crossing : car.LapTimes[i].Crossings)
          if (!crossing.TimeLine.isEmpty()) ++written.crossings;
  }
  SaveLineCrossings(session);
  SaveAllStints(session, false);
  if (SqliteTable* table = SessionDb().FlagTimesTable) InsertHeldFlagPeriods(session, *table);
  transaction.Commit();
  return written;
}

SqliteRow FlagPeriodLeader(const QString& leader, int32_t leaderLap) {
  SqliteRow row{{QStringLiteral("Leader"), SqliteValue()}, {QStringLiteral("LeaderLap"), SqliteValue()}};
  const QString named = leader.trimmed();
  if (named.isEmpty()) return row;
  row[0].second = named;
  if (leaderLap >= 1) row[1].second = int64_t{leaderLap};
  return row;
}

SqliteRow FlagPeriodTotals(const TFlagInfo& period) {
  return {{QStringLiteral("GreenTime"), period.GreenTime},     {QStringLiteral("GreenLaps"), period.GreenLaps},
          {QStringLiteral("YellowTime"), period.YellowTime},   {QStringLiteral("YellowLaps"), period.YellowLaps},
          {QStringLiteral("RedTime"), period.RedTime},         {QStringLiteral("NumYellows"), period.NumYellows},
          {QStringLiteral("LeadChanges"), period.LeadChanges}, {QStringLiteral("AverageSpeed"), period.AverageSpeed}};
}
