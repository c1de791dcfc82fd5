// The circuit from the session channel: names and length, the sectors as track sections, the
// provider's timing loops as timing lines, and the track sections; then the layout is completed.

#include <QStringList>
#include <cmath>

#include "feeds/FeedBounds.h"
#include "feeds/ZidDecoders.h"
#include "feeds/ZidSessionSupport.h"
#include "model/DefaultLap.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/SessionLimits.h"
#include "model/TrackLayout.h"
#include "platform/Errors.h"

namespace {

constexpr double kKilometresPerMile = 1.609344;
// Longer than any circuit: a bigger length is a damaged value, not a track.
constexpr double kMaxLengthKm = 1000.0;

QString TwoDigitSector(int32_t i) { return QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')).left(3); }

// An integer of the raw text within low .. high; false (the step ends) for anything else.
bool RawIntIn(const TJson& value, int32_t low, int32_t high, int32_t& out) {
  int32_t n = 0;
  if (value.IsString() || !TryZidInt32(value, n) || !InFeedRange(n, low, high)) return false;
  out = n;
  return true;
}

double DecimalIn(double value, const TJson& source, double high) {
  if (!std::isfinite(value) || value < 0 || value > high)
    throw EConvertError(u'\'' + ZidRawText(source) + QStringLiteral("' is not a valid length"));
  return value;
}

// After the line list was cut: a stored index past its end would name a line that is gone.
void ForgetLinesPastEnd(Session& session) {
  const int32_t count = session.TrackData.TimeLines.Length();
  const auto forget = [count](int32_t& index) {
    if (index >= count) index = -1;
  };
  forget(session.TrackData.LapStartLineIndex);
  forget(session.TrackData.LapEndLineIndex);
  forget(session.TrackData.StartLineIndex);
  forget(session.PitInLineIndex);
  forget(session.PitOutLineIndex);
  for (TCompetitorInfo& car : session.LiveCompetitors) {
    forget(car.Telemetry.LineIndex);
    forget(car.Telemetry.TrackLineIndex);
  }
}

// Sector i, unless a section of its name exists: from startLine to endLine, with the length when it
// has none.
void AddSector(Session& session, int32_t i, const QString& type, const QString& startLine, const QString& endLine,
               double length) {
  const QString name = TwoDigitSector(i);
  if (FindSection(session, name) >= 0) return;
  TSectionData& section = session.TrackData.Sections[AppendZidSection(session, name, type)];
  section.StartLine = startLine;
  if (i == 1) {
    section.StartPosition = 0;
    section.EndPosition = 0;
  }
  section.EndLine = endLine;
  if (section.Length <= 0) section.Length = length;
}

// The sectors of "numberOfSectors", running from the lap line through the lines IM1, IM2 ...
void MakeNumberedSectors(Session& session, int32_t count) {
  session.TrackData.TrackSectionCount = count;
  const auto im = [](int32_t n) { return QStringLiteral("IM") + QString::number(n); };
  for (int32_t i = 1; i <= count; ++i)
    AddSector(
        session, i, QStringLiteral("L"), i == 1 ? session.TrackData.LapStartLine : im(i - 1),
        i == session.TrackData.SectorCount ? session.TrackData.LapStartLine : im(i),
        session.TrackData.SectorCount > 0 ? session.TrackData.TrackLength / session.TrackData.TrackSectionCount : 0.0);
}

// A loop in the pit lane is named as the track loop beside it with its "P" for that loop's "T" (P2
// beside T2), the naming the layout itself uses for pit lines.
bool IsPitLoop(Session& session, const QString& name) {
  const QString beside = TrackLineBeside(name);
  if (beside == name) return false;
  for (const TTimeLine& line : session.TrackData.TimeLines)
    if (line.Alias == beside) return true;
  return false;
}

// Without sections from the provider: one sector between each two neighbouring loops of the track;
// the pit lane's loops are no sector ends.
void MakeLoopSectors(Session& session) {
  QStringList loops;
  for (const TTimeLine& line : session.TrackData.TimeLines)
    if (!IsPitLoop(session, line.Alias)) loops << line.Alias;
  const int32_t count = static_cast<int32_t>(loops.size());
  if (count <= 2) return;
  session.TrackData.SectorCount = count;
  session.TrackData.LapStartLine = QStringLiteral("FL");
  for (int32_t i = 1; i <= count; ++i)
    AddSector(session, i, QStringLiteral("S"), i == 1 ? session.TrackData.LapStartLine : loops.at(i - 1),
              i == count ? session.TrackData.LapStartLine : loops.at(i), session.TrackData.TrackLength / count);
}

// A session known only from the provider has no pit lane from a results-feed track record; the pit
// loops give it one: the first of them in the provider's order is the pit entry, the last the exit.
// A pit lane already known (results feed, track file) stays as it is.
void PitLaneFromLoops(Session& session) {
  const int32_t pit = FindSection(session, CurrentSettings().PitLaneSection);
  if (!CurrentSettings().PitInLine.isEmpty() || (pit >= 0 && !session.TrackData.Sections[pit].StartLine.isEmpty()))
    return;
  QString first, last;
  for (TTimeLine& line : session.TrackData.TimeLines) {
    if (!IsPitLoop(session, line.Alias)) continue;
    line.TrackLine = TrackLineBeside(line.Alias);
    line.IsPitLine = true;
    if (first.isEmpty()) first = line.Alias;
    last = line.Alias;
  }
  if (first.isEmpty() || first == last) return;
  CurrentSettings().PitInLine = first;
  CurrentSettings().PitOutLine = last;
  if (pit >= 0) {
    session.TrackData.Sections[pit].StartLine = first;
    session.TrackData.Sections[pit].EndLine = last;
  }
}

void ProcessTimingLoops(ZidClient& client, const TJson& value) {
  if (!value.IsObject()) return;
  client.ZIDProcessingChannel = QStringLiteral("timingLoops");
  const auto& loops = static_cast<const TJsonObject&>(value);
  for (int32_t i = 0; i < loops.MemberCount(); ++i) {
    const TJson& item = *loops.GetMemberValue(i);
    if (!item.IsObject()) continue;
    const auto& loop = static_cast<const TJsonObject&>(item);
    const TJson* nameValue = ZidMember(loop, QStringLiteral("name"));
    if (!nameValue) continue;
    const QString name = ZidText(*nameValue);
    int32_t idx = -1;
    if (const TJson* index = ZidMember(loop, QStringLiteral("index"))) {
      idx = ZidInt32(*index);
      if (idx >= kMaxTimingLoops)
        throw EConvertError(u'\'' + ZidRawText(*index) + QStringLiteral("' is not a valid loop index"));
    }
    int32_t k = -1;
    if ((client.TheSession().TrackData.LastTrackRecord.isEmpty() ||
         client.TheSession().TrackData.LastTrackRecord == u"X") &&
        idx >= 0) {
      if (idx >= client.TheSession().TrackData.TimeLines.Length())
        client.TheSession().TrackData.TimeLines.SetLength(idx + 1);
      TTimeLine& line = client.TheSession().TrackData.TimeLines[idx];
      line.TrackLine = name;
      line.Name = name;
      line.Position = 0;
      k = idx;
    } else if (name == u"FL") {
      k = client.TheSession().TrackData.LapStartLineIndex;
    } else {
      if (GetTimeLineIndex(client.TheSession(), name, false) < 0)
        CheckSessionLimit(int64_t(client.TheSession().TrackData.TimeLines.Length()) + 1, kMaxTimingLoops,
                          QStringLiteral("timing lines"));
      k = GetTimeLineIndex(client.TheSession(), name, true);
    }
    TTimeLine& line = client.TheSession().TrackData.TimeLines.at(k);
    line.Alias = name;
    line.ZIDLoopIndex = idx;
  }
}

void ProcessTrackSections(ZidClient& client, const TJson& value) {
  if (!value.IsObject()) return;
  client.ZIDProcessingChannel = QStringLiteral("trackSections");
  const auto& sections = static_cast<const TJsonObject&>(value);
  for (int32_t i = 0; i < sections.MemberCount(); ++i) {
    const TJson& item = *sections.GetMemberValue(i);
    if (!item.IsObject()) continue;
    const auto& object = static_cast<const TJsonObject&>(item);
    const TJson* nameValue = ZidMember(object, QStringLiteral("name"));
    if (!nameValue) continue;
    const QString name = ZidText(*nameValue);
    int32_t k = FindSection(client.TheSession(), name);
    if (k < 0) k = AppendZidSection(client.TheSession(), QString(), QString());
    TSectionData& section = client.TheSession().TrackData.Sections[k];
    section.Name = name;
    section.SectionType = QStringLiteral("L");
    // Stored as sent: the provider gives section lengths in the layout's own unit.
    if (const TJson* length = ZidMember(object, QStringLiteral("length")))
      section.Length = DecimalIn(ZidDouble(*length), *length, kMaxLengthKm);
  }
}

}  // namespace

void ProcessTrack(ZidClient& client, const TJson& value) {
  if (!value.IsObject()) {
    client.WriteJsonPaths(QStringLiteral("Track Object NOT TJSONObject. >"), value);
    return;
  }
  if (client.trackcache.isEmpty()) client.trackcache = client.CurrentData();
  const TJson* infoValue = ZidMember(static_cast<const TJsonObject&>(value), QStringLiteral("info"));
  if (infoValue && infoValue->IsObject()) {
    const auto& info = static_cast<const TJsonObject&>(*infoValue);
    if (const TJson* v = ZidMember(info, QStringLiteral("name"))) client.TheSession().TrackData.TrackName = ZidText(*v);
    if (const TJson* v = ZidMember(info, QStringLiteral("shortName")))
      client.TheSession().TrackData.Venue = ZidText(*v);
    if (const TJson* v = ZidMember(info, QStringLiteral("length"))) {
      if (v->IsString()) throw EConvertError(u'\'' + ZidRawText(*v) + QStringLiteral("' is not a valid length"));
      const double miles = DecimalIn(ZidDouble(*v), *v, kMaxLengthKm) / kKilometresPerMile;
      client.TheSession().TrackData.TrackLength = miles;
      client.TheSession().LiveSessionInfo.TrackLength = miles;
    }
    // The box "ZID Priority" builds the sectors the same way: a sector always has its name.
    int32_t count = 0;
    if (const TJson* v = ZidMember(info, QStringLiteral("numberOfSectors"));
        v && RawIntIn(*v, 0, kMaxSectorNumber, count))
      MakeNumberedSectors(client.TheSession(), count);
    if (client.Options().ckTimingLoops) {
      if (const TJson* v = ZidMember(info, QStringLiteral("numberOfTimingLoops"));
          v && RawIntIn(*v, 0, kMaxTimingLoops, count)) {
        client.TheSession().TrackData.TimeLines.SetLength(count);
        for (TTimeLine& line : client.TheSession().TrackData.TimeLines) line.Position = -1;
        ForgetLinesPastEnd(client.TheSession());
      }
      if (const TJson* v = ZidMember(info, QStringLiteral("timingLoops"))) ProcessTimingLoops(client, *v);
    }
    if (const TJson* v = ZidMember(info, QStringLiteral("sections")))
      ProcessTrackSections(client, *v);
    else if (client.TheSession().TrackData.TimeLines.Length() > 2)
      MakeLoopSectors(client.TheSession());
    PitLaneFromLoops(client.TheSession());
  }
  if (!client.TheSession().TrackData.LayoutLocked || client.TheSession().TrackData.TimeLines.IsEmpty()) {
    LoadTrackLayout(client.TheSession());
    SaveSessionTrackInfo(client.TheSession());
  }
  ++client.TracksLaidOut;
}
