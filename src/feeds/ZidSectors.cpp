// The section data of one lap of one car: sections by name, loop sectors (cumulative times from the
// start of the lap) and sectors (each sector's own time), into the lap entry's section times. Sectors
// the track does not know yet are added to the layout.

#include <algorithm>
#include <utility>
#include <vector>

#include "feeds/FeedBounds.h"
#include "feeds/ZidDecoders.h"
#include "feeds/ZidSessionSupport.h"
#include "feeds/RmonRaceSteps.h"
#include "model/ChangeAnnouncements.h"
#include "model/DefaultLap.h"
#include "model/LapSpeed.h"
#include "model/Session.h"
#include "model/SessionChanges.h"
#include "model/Lookups.h"
#include "model/SessionLimits.h"
#include "model/TrackLayout.h"
#include "platform/Errors.h"
#include "utils/TextRoutines.h"

namespace {

// The entry of the lap for section index, the list grown to reach it, with the lap's number.
TSectionTimes& SectionEntry(TLapTimes& lap, int32_t index) {
  if (lap.SectionTimes.Length() <= index) lap.SectionTimes.SetLength(index + 1);
  TSectionTimes& entry = lap.SectionTimes[index];
  entry.Lap = lap.Lap;
  return entry;
}

// Found or appended section of a sector, with added set when it is new.
int32_t SectorSection(Session& session, const QString& name, const QString& type, bool& added) {
  const int32_t found = FindSection(session, name);
  if (found >= 0) return found;
  const int32_t index = AppendZidSection(session, name, type);
  added = true;
  TSectionData& section = session.TrackData.Sections[index];
  if (section.Length <= 0) section.Length = session.TrackData.TrackLength / 3;
  return index;
}

int32_t MemberPosition(const TJsonObject& object, const char* name) { return object.Find(QLatin1String(name)); }

// The crossing goes into the session's change record with its car (the sectors name no timing
// line); inside a batch it waits for the batch's end, each car once.
void AnnounceCrossing(ZidClient& client, int32_t car) {
  Session& session = client.TheSession();
  ++client.CrossingsAnnounced;
  if (session.LiveCompetitors.InRange(car))
    Changes(session).Crossed(car, -1);
  else
    Changes(session).SessionChanged(ModelChange::Crossing);
}

void NewCrossing(ZidClient& client, int32_t car) {
  if (client.CrossingBatchDepth == 0) {
    AnnounceCrossing(client, car);
    return;
  }
  std::vector<int32_t>& held = client.CrossingsHeldBack;
  if (std::find(held.begin(), held.end(), car) == held.end()) held.push_back(car);
}

}  // namespace

ZidCrossingBatch::ZidCrossingBatch(ZidClient& client) : client_(client) { ++client_.CrossingBatchDepth; }

ZidCrossingBatch::~ZidCrossingBatch() {
  if (--client_.CrossingBatchDepth > 0) return;
  const std::vector<int32_t> held = std::exchange(client_.CrossingsHeldBack, {});
  for (const int32_t car : held) AnnounceCrossing(client_, car);
}

void ZidTakeLapTime(Session& session, TCompetitorInfo& car, int64_t lapMs) {
  car.LapTime = lapMs;
  car.LastSpeed = LapSpeed(session.LiveSessionInfo.TrackLength, lapMs);
}

void ZidLapTimed(Session& session, TCompetitorInfo& car) { RefreshBestLaps(session, car, LiveIndexOf(session, car)); }

QString ZidSectorName(const TJson& number) { return u'S' + PadLeft(ZidRawText(number), 2, QStringLiteral("0")); }

int32_t AppendZidSection(Session& session, const QString& name, const QString& type) {
  CheckSessionLimit(int64_t(session.TrackData.Sections.Length()) + 1, kMaxSectionsWithCustom,
                    QStringLiteral("track sections"));
  TSectionData section;
  section.Name = name;
  section.SectionType = type;
  session.TrackData.Sections.Append(std::move(section));
  return session.TrackData.Sections.High();
}

int64_t ZidLocalTimeOfDay(Session& session, int64_t msecs) {
  // A stamp before 1970 or an offset west of UTC would give a negative time, one east of it a time
  // past midnight: both wrap into the day, as every time of day of the model lies in it.
  const int64_t tod = msecs % MSecsPerDay + int64_t(session.LiveSessionInfo.UtcOffset) * 3600000;
  return ((tod % MSecsPerDay) + MSecsPerDay) % MSecsPerDay;
}

void ZidReloadLayoutUnlessLocked(Session& session) {
  if (!session.TrackData.LayoutLocked || session.TrackData.TimeLines.IsEmpty()) LoadTrackLayout(session);
}

void ProcessSections(ZidClient& client, TLapTimes& lap, const TJsonObject& sections) {
  client.ZIDProcessingChannel = QStringLiteral("sections");
  for (int32_t i = 0; i < sections.MemberCount(); ++i) {
    const TJson& item = *sections.GetMemberValue(i);
    // A live section event carries the car as a plain member beside the sections: passed over.
    if (!item.IsObject()) continue;
    const TJson* nameValue = ZidMember(static_cast<const TJsonObject&>(item), QStringLiteral("name"));
    if (!nameValue) continue;
    const QString name = ZidText(*nameValue);
    const int32_t index = FindSection(client.TheSession(), name);
    if (index < 0 || index >= client.TheSession().TrackData.Sections.Length()) continue;
    if (index >= lap.SectionTimes.Length()) lap.SectionTimes.SetLength(client.TheSession().TrackData.Sections.Length());
    TSectionTimes& entry = lap.SectionTimes[index];
    entry.Lap = lap.Lap;
    entry.Section = name;
  }
}

void ProcessLoopSectors(ZidClient& client, TLapTimes& lap, const TJsonObject& loopSectors, int32_t car) {
  client.ZIDProcessingChannel = QStringLiteral("loopSectors");
  int32_t previous = 0;
  bool added = false;
  const auto error = [&client](const char* what, int32_t i, int32_t k, const TJson& value) {
    client.WriteError(QStringLiteral("Error processing participant LoopSectors - ") + QLatin1String(what) +
                      QStringLiteral(" (") + QString::number(i) + QStringLiteral(" : ") + QString::number(k) +
                      QStringLiteral(") ") + value.ToString());
  };
  for (int32_t i = 0; i < loopSectors.MemberCount(); ++i) {
    const TJson& item = *loopSectors.GetMemberValue(i);
    if (!item.IsObject()) continue;
    const auto& sector = static_cast<const TJsonObject&>(item);
    const TJson* number = ZidMember(sector, QStringLiteral("number"));
    if (!number) continue;
    int32_t index = -1;
    const QString name = ZidSectorName(*number);
    try {
      index = SectorSection(client.TheSession(), name, QStringLiteral("S"), added);
    } catch (const std::exception&) {
      error("sectorID", i, MemberPosition(sector, "number"), *number);
      continue;
    }
    TSectionTimes& entry = SectionEntry(lap, index);
    // Named, the time follows its sector when the reload below reorders the sections; unnamed it
    // would stay at the old index, under another sector.
    if (entry.Section.isEmpty()) entry.Section = name;
    if (const TJson* time = ZidMember(sector, QStringLiteral("time"))) {
      try {
        const int32_t t = ZidRawInt32(*time);
        entry.SectionTime =
            static_cast<int32_t>(std::clamp(int64_t(t) - previous, int64_t(INT32_MIN), int64_t(INT32_MAX)));
        previous = t;
      } catch (const std::exception&) {
        error("time", i, MemberPosition(sector, "time"), *time);
      }
    }
    if (const TJson* dayTime = ZidMember(sector, QStringLiteral("dayTime"))) {
      try {
        const int64_t ms = ZidRawInt64(*dayTime);
        const TDateTime stamp = ZidLocalStamp(client.TheSession(), ms);
        entry.TimeStamp = stamp;
        entry.TOD = ZidLocalTimeOfDay(client.TheSession(), ms);
        if (stamp > client.TheSession().LiveSessionInfo.CurrentDateTime)
          client.TheSession().LiveSessionInfo.CurrentDateTime = stamp;
      } catch (const std::exception&) {
        error("dayTime", i, MemberPosition(sector, "dayTime"), *dayTime);
      }
    }
  }
  if (added) ZidReloadLayoutUnlessLocked(client.TheSession());
  NewCrossing(client, car);
}

void ProcessSectors(ZidClient& client, TLapTimes& lap, const TJsonObject& sectors, int32_t car) {
  client.ZIDProcessingChannel = QStringLiteral("sectors");
  bool added = false;
  for (int32_t i = 0; i < sectors.MemberCount(); ++i) {
    const TJson& item = *sectors.GetMemberValue(i);
    if (!item.IsObject()) continue;
    const auto& sector = static_cast<const TJsonObject&>(item);
    const TJson* number = ZidMember(sector, QStringLiteral("number"));
    if (!number) continue;
    const QString name = ZidSectorName(*number);
    int32_t index = FindSection(client.TheSession(), name);
    if (index < 0) {
      try {
        index = AppendZidSection(client.TheSession(), name, QStringLiteral("I"));
        added = true;
        const int32_t v = ZidInt32(*number);
        // A sector number past the two-digit names is no sector: the new section keeps no lines.
        if (!InFeedRange(v, 1, kMaxSectorNumber))
          throw EConvertError(u'\'' + ZidRawText(*number) + QStringLiteral("' is not a valid sector number"));
        TSectionData& section = client.TheSession().TrackData.Sections[index];
        section.StartLine =
            v == 1 ? client.TheSession().TrackData.LapStartLine : QStringLiteral("IM") + QString::number(v - 1);
        section.StartPosition = 0;
        section.EndPosition = 0;
        section.EndLine = v == sectors.MemberCount() ? client.TheSession().TrackData.LapStartLine
                                                     : QStringLiteral("IM") + QString::number(v);
        if (section.Length <= 0) section.Length = client.TheSession().TrackData.TrackLength / 3;
      } catch (const std::exception&) {
        continue;
      }
    }
    TSectionTimes& entry = SectionEntry(lap, index);
    if (const TJson* time = ZidMember(sector, QStringLiteral("time"))) {
      int32_t t = 0;
      if (!time->IsString() && TryZidInt32(*time, t)) entry.SectionTime = t;
    }
    if (const TJson* flag = ZidMember(sector, QStringLiteral("flag"))) {
      QString status = ZidText(*flag);
      const qsizetype at = status.indexOf(QLatin1String("FULL_"));
      if (at >= 0) status.remove(at, 5);
      entry.TrackStatus = status;
    }
    if (const TJson* participant = ZidMember(sector, QStringLiteral("participant")))
      entry.Section = ZidRawText(*participant);
    else
      entry.Section = client.TheSession().TrackData.Sections.at(index).Name;
  }
  if (added) {
    ZidReloadLayoutUnlessLocked(client.TheSession());
    SaveSessionTrackInfo(client.TheSession());
  }
  NewCrossing(client, car);
}
