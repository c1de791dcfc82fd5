// Driver stints of the analysis channel: one stint entry per track stint of a car, found again by
// its start (in any form the crossings keep it), and its row of the Stints table.

#include <cmath>

#include "feeds/ZidDecoders.h"
#include "feeds/ZidSessionSupport.h"
#include "feeds/ZidTimingSupport.h"
#include "model/Session.h"
#include "model/SessionLimits.h"
#include "model/Stints.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "utils/JsonValue.h"

namespace {

const QString kRunning = QStringLiteral("RUNNING");

// The local date-time of a stamp text; -1 when the text is no stamp.
TDateTime StampOrMinusOne(Session& session, const QString& text) {
  bool ok = false;
  const qint64 ms = text.toLongLong(&ok);
  if (!ok) return -1.0;
  try {
    return ZidLocalStamp(session, ms);
  } catch (const std::exception&) {
    return -1.0;
  }
}

int32_t TrimmedInt(const TJson& value) {
  bool ok = false;
  const int32_t n = ZidText(value).trimmed().toInt(&ok);
  if (!ok) throw EConvertError(u'\'' + ZidText(value) + QStringLiteral("' is not a valid integer value"));
  return n;
}

// Columns both kinds of row carry; the end columns only when they describe an ended stint.
void AddStintColumns(SqliteRow& values, const TStint& stint) {
  values.insert(values.end(), {{QStringLiteral("DriverName"), stint.DriverName},
                               {QStringLiteral("StartTime"), stint.StartTime},
                               {QStringLiteral("StartLap"), stint.StartLap},
                               {QStringLiteral("StartTOD"), stint.StartTOD},
                               {QStringLiteral("StartRank"), stint.StartRank}});
  if (stint.EndTime > stint.StartTime) values.push_back({QStringLiteral("EndTime"), stint.EndTime});
  if (stint.EndLap >= stint.StartLap) values.push_back({QStringLiteral("EndLap"), stint.EndLap});
  if (stint.EndTOD > stint.StartTOD) values.push_back({QStringLiteral("EndTOD"), stint.EndTOD});
  if (stint.EndRank > 0) values.push_back({QStringLiteral("EndRank"), stint.EndRank});
  values.push_back({QStringLiteral("Status"), kRunning});
}

void WriteStintRow(Session& session, TCompetitorInfo& car, TStint& stint) {
  if (!SessionDb().StintsTable) return;
  SqliteTable& table = *SessionDb().StintsTable;
  const QString number = QStringLiteral("Number");
  auto row = table.Locate(
      {{number, car.RegNr}, {QStringLiteral("StartLap"), stint.StartLap}, {QStringLiteral("EndLap"), stint.EndLap}});
  // The stint of the same start that has not ended yet (the key's NULL is matched with IS).
  if (!row)
    row = table.Locate(
        {{number, car.RegNr}, {QStringLiteral("StartLap"), stint.StartLap}, {QStringLiteral("EndLap"), SqliteValue()}});
  if (row) {
    SqliteRow values = {
        {QStringLiteral("Class"), car.ClassName},
        {QStringLiteral("TransponderID"), stint.TransponderID >= 1 ? stint.TransponderID : car.TransponderID}};
    AddStintColumns(values, stint);
    table.Update(*row, values);
    return;
  }
  if (car.TrackStatus == u"K") return;
  if (car.Status != u"In Pit") {
    if (const auto before = table.Locate({{number, car.RegNr}, {QStringLiteral("StartLap"), stint.StartLap}})) {
      SqliteStatement& st = table.Database().Cached(QStringLiteral("SELECT EndLap, EndTime FROM ") +
                                                    table.QualifiedName() + QStringLiteral(" WHERE rowid = ?1"));
      st.BindInt64(1, *before);
      if (st.Step()) {
        if (!st.IsNull(0) && st.Int64(0) < car.CurrentLap) stint.StartLap = ClampToInt32(st.Int64(0) + 1);
        if (!st.IsNull(1)) stint.StartTime = ClampToInt32(st.Int64(1));
      }
      st.Reset();
    }
  }
  SqliteRow values = {{QStringLiteral("SessionCode"), session.LiveSessionInfo.SessionCode},
                      {number, car.RegNr},
                      {QStringLiteral("Class"), car.ClassName},
                      {QStringLiteral("TransponderID"), car.TransponderID}};
  AddStintColumns(values, stint);
  table.Insert(values);
}

// A stint is known by its start. The pit-exit crossing keeps its own form of it in StartTOD: the
// time of day alone, in whole seconds. A stream sent again after a reconnect must find the stint in
// either form instead of adding it again (two stints of a car never start within a second).
bool SameStintStart(TDateTime kept, TDateTime start) {
  constexpr double kSecond = 1000.0 / MSecsPerDay;
  if (std::abs(kept - start) < kSecond) return true;
  return kept >= 0 && kept < 1 && start >= 1 && std::abs(kept - (start - std::floor(start))) < kSecond;
}

}  // namespace

void ProcessStints(ZidClient& client, const TJsonObject& stints) {
  client.ZIDProcessingChannel = QStringLiteral("stints");
  client.timingStintsTimestamp = client.NowTime();
  for (int32_t i = 0; i < stints.MemberCount(); ++i) {
    const TJson& item = *stints.GetMemberValue(i);
    if (!item.IsObject()) continue;
    TCompetitorInfo& car = ZidCar(client.TheSession(), QString(stints.GetMemberName(i)).remove(u'"'));
    const TJson* list = ZidMember(static_cast<const TJsonObject&>(item), QStringLiteral("stints"));
    if (!list) continue;
    if (!list->IsObject()) {
      emit client.CaptionChanged(QStringLiteral("ERROR: Parse Stints JSONObject.MemberValue NOT JSONObject."));
      continue;
    }
    const auto& carStints = static_cast<const TJsonObject&>(*list);
    for (int32_t j = 0; j < carStints.MemberCount(); ++j) {
      const TJson& stint = *carStints.GetMemberValue(j);
      if (!stint.IsObject()) {
        emit client.CaptionChanged(QStringLiteral("ERROR: Parse Stints StintsObject.MemberValue NOT JSONObject."));
        continue;
      }
      const TDateTime start = StampOrMinusOne(client.TheSession(), QString(carStints.GetMemberName(j)).remove(u'"'));
      ProcessStint(client, car, static_cast<const TJsonObject&>(stint), start);
    }
  }
}

void ProcessStint(ZidClient& client, TCompetitorInfo& car, const TJsonObject& object, TDateTime stintStart) {
  client.ZIDProcessingChannel = QStringLiteral("stint");
  TSessionInfo& s = client.TheSession().LiveSessionInfo;
  TDateTime start = stintStart;
  if (const TJson* startTime = ZidMember(object, QStringLiteral("startTime"))) {
    start = StampOrMinusOne(client.TheSession(), ZidText(*startTime));
    if (start > s.CurrentDateTime) s.CurrentDateTime = start;
  }
  const TJson* type = ZidMember(object, QStringLiteral("type"));
  if (type && ZidText(*type) != u"TRACK") return;

  int32_t index = -1;
  for (int32_t i = 0; i < car.Stints.Length(); ++i)
    if (SameStintStart(car.Stints[i].StartTOD, start)) {
      index = i;
      break;
    }
  if (index < 0) {
    if (!type) {
      emit client.CaptionChanged(QStringLiteral("non-Track stint"));
      return;
    }
    // A car has one stint per driver change; the feed's stints are bounded like its laps.
    if (car.Stints.Length() > kMaxLapsPerCar) throw ERangeError(QStringLiteral("Too many stints for car ") + car.RegNr);
    car.Stints.Append(TStint{});
    index = car.Stints.High();
  }
  TStint& stint = car.Stints[index];
  stint.StartTOD = start;
  if (const TJson* finish = ZidMember(object, QStringLiteral("finishTime"))) {
    const QString text = ZidText(*finish);
    if (text == u"0") {
      stint.EndTOD = 0;
    } else {
      const TDateTime end = StampOrMinusOne(client.TheSession(), text);
      stint.EndTOD = end < 0 ? 0 : end;
      if (stint.EndTOD > s.CurrentDateTime) s.CurrentDateTime = stint.EndTOD;
    }
  }
  if (const TJson* open = ZidMember(object, QStringLiteral("openLapNumber"))) {
    stint.StartLap = TrimmedInt(*open);
    if (stint.StartLap > 0 && stint.StartLap <= car.LapTimes.Length())
      stint.StartRank = car.LapTimes[stint.StartLap - 1].Rank;
  }
  if (const TJson* close = ZidMember(object, QStringLiteral("closeLapNumber"))) {
    stint.EndLap = TrimmedInt(*close);
    if (stint.EndLap > 0 && stint.EndLap <= car.LapTimes.Length()) stint.EndRank = car.LapTimes[stint.EndLap - 1].Rank;
  }
  if (stint.StartTOD > 0 && s.StartDateTime > 0) stint.StartTime = ZidSessionMs(client.TheSession(), stint.StartTOD);
  if (s.StartDateTime > 0 && stint.EndTOD > s.StartDateTime)
    stint.EndTime = ZidSessionMs(client.TheSession(), stint.EndTOD);
  if (stint.EndTime > stint.StartTime) stint.DriveTime = stint.EndTime - stint.StartTime;
  if (const TJson* driver = ZidMember(object, QStringLiteral("driver"))) {
    bool ok = false;
    const int32_t d = ZidText(*driver).toInt(&ok);
    if (ok && d > 0) {
      if (car.Drivers.Length() < d) {
        stint.DriverName = QString::number(d);
      } else {
        const QString name = ZidDriverName(car.Drivers[d - 1]);
        if (!name.isEmpty()) stint.DriverName = name;
      }
    }
  }
  UpdateStintAverages(client.TheSession(), car);
  // The averages may have rebuilt the list: the row is written from the entry as it stands now.
  WriteStintRow(client.TheSession(), car, car.Stints.at(index));
}
