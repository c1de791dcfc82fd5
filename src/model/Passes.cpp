#include "model/Passes.h"

#include <QElapsedTimer>

#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"

namespace {

constexpr double kSlowCallMs = 100.0;

// A known timing line on the track (not in the pit lane).
bool IsTrackLine(Session& session, const QString& name) {
  const int32_t index = GetTimeLineIndex(session, name, false);
  return index >= 0 && !session.TrackData.TimeLines[index].IsPitLine;
}

// Cars that crossed both lines between the two times; the crossings' lines and times are bound, never
// pasted into the text. Uses the LineCrossingLog indexes on (TimeLine, ElapsedTime) and
// (Number, TimeLine, ElapsedTime).
QString PassingCarsSql(const SqliteTable& table) {
  const QString name = table.QualifiedName();
  return QStringLiteral(
             "SELECT DISTINCT L1.Number, L1.Lap, L1.ElapsedTime, L1.TrackStatus FROM %1 L1 INNER JOIN %1 L2 "
             "ON L2.Number=L1.Number AND L2.TimeLine=?1 AND L2.ElapsedTime<?3 AND L2.ElapsedTime>?4 "
             "WHERE L1.TimeLine=?2 AND L1.ElapsedTime<?3 AND L1.ElapsedTime>?4")
      .arg(name);
}

void CountPass(Session& session, TLapTimes& lap, const QString& line) {
  ++lap.Passes;
  const int32_t sectionCount = session.TrackData.Sections.Length();
  for (int32_t s = 0; s < sectionCount; ++s) {
    if (session.TrackData.Sections[s].EndLine != line) continue;
    if (lap.SectionTimes.Length() <= s) lap.SectionTimes.SetLength(sectionCount);
    ++lap.SectionTimes[s].Passes;
  }
}

void ClearPasses(Session& session) {
  for (TCompetitorInfo& car : session.LiveCompetitors)
    car.LapTimes.ForEachStored([](int32_t, TLapTimes& lap) {
      lap.Passes = 0;
      for (TSectionTimes& section : lap.SectionTimes) section.Passes = 0;
    });
}

// The line a stored crossing was filed under: its own name, or the layout's name for its slot.
QString CrossingLine(Session& session, const TCrossingInfo& crossing, int32_t lineIndex) {
  if (!crossing.TimeLine.isEmpty()) return crossing.TimeLine;
  return session.TrackData.TimeLines.InRange(lineIndex) ? session.TrackData.TimeLines[lineIndex].Name : QString();
}

}  // namespace

void UpdatePasses(Session& session, const TCompetitorInfo& /*Competitor*/, int32_t PrevTime, const QString& PrevLine,
                  const QString& Line, int32_t Time) {
  QElapsedTimer clock;
  clock.start();
  if (!IsTrackLine(session, Line) || PrevTime <= 0 || PrevLine.isEmpty() || !IsTrackLine(session, PrevLine)) return;
  SqliteTable* table = SessionDb().LineCrossingLogTable;
  if (table == nullptr || !table->Database().IsOpen()) return;
  EnsureSessionIndex(table->Database(), table, QStringLiteral("Passes"));

  SqliteStatement& query = table->Database().Cached(PassingCarsSql(*table));
  // The log keeps line names cut to its column's size: compare with the stored form.
  query.Bind(1, table->CutToField(QStringLiteral("TimeLine"), PrevLine));
  query.Bind(2, table->CutToField(QStringLiteral("TimeLine"), Line));
  query.BindInt32(3, Time);
  query.BindInt32(4, PrevTime);
  try {
    while (query.Step()) {
      if (query.Text(3) == u"Y") continue;
      const int32_t car = GetCompetitorIndex(session, query.Text(0), -1, false);
      if (car < 0) continue;
      TCompetitorInfo& passer = session.LiveCompetitors[car];
      // A row naming a lap the car does not have (a log from elsewhere) counts nothing.
      const int64_t lap = query.Int64(1);
      if (lap < 0 || lap >= passer.LapTimes.Length()) continue;
      CountPass(session, passer.LapTimes[static_cast<int32_t>(lap)], Line);
    }
  } catch (...) {
    query.Reset();
    throw;
  }
  query.Reset();

  const double elapsedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  if (elapsedMs > kSlowCallMs)
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** UpdatePasses took ") +
                                             FormatGeneral(elapsedMs, 15, DecimalSeparator()) + QStringLiteral("ms."));
}

int32_t RecalculatePasses(Session& session, const PassesProgress& progress) {
  ClearPasses(session);
  int32_t pairs = 0;
  const int32_t carCount = session.LiveCompetitors.Length();
  for (int32_t c = 0; c < carCount; ++c) {
    // The car's record is copied: UpdatePasses writes other cars' laps, never this car's list shape.
    const TCompetitorInfo car = session.LiveCompetitors[c];
    int64_t prevTime = 0;
    QString prevLine;
    for (int32_t k = 1; k < car.LapTimes.Length(); ++k) {
      if (progress) progress(c + 1, carCount, k);
      const TLapTimes& lap = car.LapTimes[k];
      const bool afterCheckered = car.LapTimes[k - 1].TrackStatus == u"K";
      for (int32_t j = 0; j < lap.Crossings.Length(); ++j) {
        const TCrossingInfo& crossing = lap.Crossings[j];
        // A time past the 32-bit range cannot be looked up in the crossing log: that crossing is
        // left out rather than ending the whole recalculation.
        if (crossing.ElapsedTime <= 0 || crossing.ElapsedTime > INT32_MAX) continue;
        const QString line = CrossingLine(session, crossing, j);
        const QString& status = crossing.TrackStatus;
        if (prevTime > 0 && !afterCheckered && status != u"U" && status != u"C" && status != u"R") {
          UpdatePasses(session, car, CheckedInt32(prevTime), prevLine, line, CheckedInt32(crossing.ElapsedTime));
          ++pairs;
        }
        prevTime = crossing.ElapsedTime;
        prevLine = line;
      }
    }
  }
  return pairs;
}
