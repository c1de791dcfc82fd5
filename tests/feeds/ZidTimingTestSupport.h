#pragma once

// The timing channels' tests: analysis, live-event and other channel objects fed as received lines
// on the session fixture, a small track with pit lines, and an in-memory session database.

#include <QByteArray>

#include "RmonTestSupport.h"
#include "ZidSessionTestSupport.h"
#include "feeds/ZidMessage.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "store/SessionDatabase.h"

namespace zidtest {

// 2026-03-14 15:00:00 UTC: the session's start.
inline constexpr int64_t kStart = 1773500400000;

inline QByteArray Ms(int64_t ms) { return QByteArray::number(ms); }
// The stamp `seconds` after the start.
inline QByteArray At(double seconds) { return Ms(kStart + int64_t(seconds * 1000)); }

class TimingFixture : public SessionFixture {
 public:
  TimingFixture() {
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
  }

  // {"timing":{"analysis": <analysis>}}
  void Analysis(const QByteArray& analysis) { Json("{\"timing\":{\"analysis\":" + analysis + "}}"); }
  // {"timing":{"liveEvents": <events>}}
  void Live(const QByteArray& events) { Json("{\"timing\":{\"liveEvents\":" + events + "}}"); }
  // {"<channel>": <value>}
  void Channel(const char* channel, const QByteArray& value) {
    Json("{\"" + QByteArray(channel) + "\":" + value + "}");
  }
  // One JSON line through the dispatch pass, as the processing timer runs it.
  void Json(const QByteArray& data) {
    client->inputstream.Append(QByteArray("JSON:1:x:") + data + "\r\n");
    client->tmrProcessZIDTimer();
  }

  // The session started at kStart.
  void Started() {
    CurrentSession().LiveSessionInfo.StartDateTime = msecstodatetime(kStart);
    CurrentSession().LiveSessionInfo.StartDate = int32_t(CurrentSession().LiveSessionInfo.StartDateTime);
    CurrentSession().LiveSessionInfo.StartTime = 15 * 3600000;
  }

  // Lines SF (lap start and end), T1, PI (pit in), PO (pit out); sections S1 from SF and the pit lane.
  void Track() {
    CurrentSession().TrackData.TimeLines.SetLength(4);
    const char* names[] = {"SF", "T1", "PI", "PO"};
    for (int i = 0; i < 4; ++i) {
      CurrentSession().TrackData.TimeLines[i].Name = QLatin1String(names[i]);
      CurrentSession().TrackData.TimeLines[i].Position = i * 1000.0;
    }
    CurrentSession().TrackData.LapStartLine = CurrentSession().TrackData.LapEndLine = QStringLiteral("SF");
    CurrentSession().TrackData.LapStartLineIndex = CurrentSession().TrackData.LapEndLineIndex = 0;
    CurrentSettings().PitInLine = QStringLiteral("PI");
    CurrentSession().PitInLineIndex = 2;
    CurrentSettings().PitOutLine = QStringLiteral("PO");
    CurrentSession().PitOutLineIndex = 3;
    CurrentSession().TrackData.Sections.SetLength(3);
    CurrentSession().TrackData.Sections[0].Name = QStringLiteral("S1");
    CurrentSession().TrackData.Sections[0].SectionType = QStringLiteral("S");
    CurrentSession().TrackData.Sections[0].StartLine = QStringLiteral("SF");
    CurrentSession().TrackData.Sections[1].Name = QStringLiteral("S2");
    CurrentSession().TrackData.Sections[1].SectionType = QStringLiteral("S");
    CurrentSession().TrackData.Sections[1].StartLine = QStringLiteral("T1");
    CurrentSession().TrackData.Sections[2].Name = QStringLiteral("PIT");
    CurrentSession().TrackData.Sections[2].SectionType = QStringLiteral("P");
    CurrentSession().TrackData.Sections[2].StartLine = QStringLiteral("PI");
    CurrentSession().TrackData.Sections[2].EndLine = QStringLiteral("PO");
    CurrentSettings().PitLaneSection = QStringLiteral("PIT");
  }

  void OpenDatabase() {
    SessionDatabaseSetup setup;
    setup.databaseFolder = model.Folder();
    setup.dataFolder = model.Folder();
    setup.programFileName = QStringLiteral("teskaro");
    setup.inMemory = true;
    ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("zid.abs"), true));
    CurrentSettings().DatabaseEnabled = true;
  }

  TCompetitorInfo& Car(const char* number) {
    return CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), QLatin1String(number), -1, true));
  }
};

}  // namespace zidtest
