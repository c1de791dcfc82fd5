#pragma once

// The records of the session, the track layout, the classes, the sorted orders and the replay state.
// TSessionInfo, TTrackData (with TSectionData, TTimeLine) and TFlagInfo travel in the session snapshot
// stream and keep their field widths; the byte layouts live in RecordDescriptors.

#include <array>
#include <cstdint>

#include <QString>
#include <QVariant>

#include "model/CompetitorRecords.h"
#include "model/DynArray.h"

// One name and value line (the clock window's manufacturer points).
struct TValuePair {
  QString Name;
  std::array<uint8_t, 4> Reserved4{};
  QVariant Value;
};

// The session as a whole: names, type, flag, clocks, counters and weather.
struct TSessionInfo {
  QString Description;
  int32_t LapsToGo = 0;
  QString SessionCode;
  QString TimeToGoText;
  QString TimeOfDayText;
  QString RaceTimeText;
  QString FlagStatus;
  QString LastFlagStatus;
  QString Field32;
  QString EventName;
  QString Field40;
  QString TrackName;
  QString Series;
  QString RunName;
  QString RunType;
  QString SessionStatus;
  int32_t RunNr = 0;
  int32_t LeaderLap = 0;
  int32_t TotalLaps = 0;
  int32_t NumYellows = 0;
  int32_t Field80 = 0;  // Set to 0 on reset.
  int32_t LapLeaderCount = 0;
  int32_t LeadChanges = 0;
  int32_t UtcOffset = 0;
  int32_t FeedRunNr = 0;
  double ElapsedTime = 0.0;
  double TimeToGo = 0.0;
  double SessionDuration = 0.0;
  double TrackLength = 0.0;
  double AverageSpeed = 0.0;
  int32_t RunLaps = 0;
  int32_t StartDate = 0;
  int32_t StartTime = 0;
  double StartDateTime = 0.0;
  double CurrentDateTime = 0.0;
  int32_t ElapsedTimeOffset = 0;
  bool YellowFlagSeen = false;
  double GreenTime = 0.0;
  double YellowTime = 0.0;
  double RedTime = 0.0;
  int32_t GreenLaps = 0;
  int32_t YellowLaps = 0;
  std::array<uint8_t, 4> Reserved205{};
  double FlagStartTime = 0.0;
  int32_t PitLaps = 0;
  // In a saved session only: Session::SplicedRound, StandingsRoundLapped (1) and StandingsRound.
  int32_t SplicedRound = 0;
  QString Leader;
  uint16_t PitStatus = 0;  // a UTF-16 character: u'O' pits open, u'C' closed, 0 not known
  int32_t SessionID = 0;
  int32_t StandingsRoundLapped = 0;
  int32_t EventID = 0;
  int32_t StandingsRound = 0;
  int32_t TimeScale = 0;
  int32_t TimeDigits = 0;
  int32_t PaceLaps = 0;
  int64_t TimeOfDay = 0;
  int32_t TimeOfDayOffset = 0;
  std::array<uint8_t, 4> Reserved271{};
  int32_t EstimatedLapsToGo = 0;
  std::array<uint8_t, 4> Reserved279{};
  double AmbTemp = 0.0;
  double TrackTemp = 0.0;
  double Humidity = 0.0;
  double Pressure = 0.0;
  double WindSpeed = 0.0;
  QString WindDirection;
  std::array<uint8_t, 32> Reserved327{};
  double DewPoint = 0.0;
  double HeatIndex = 0.0;
  double WeatherDateTime = 0.0;
  int32_t BestNTFCompetitor = 0;
  int32_t BestNTFTime = 0;
  bool Metric = false;
  double ProjectedFinishTime = 0.0;
  int32_t YellowStartTime = 0;
  TLapTimes Field404;
  TLapTimes Field674;
  bool CombineQSessions = false;
  int32_t TotalPasses = 0;  // Shown by the clock windows' Total Passes item.
  DynArray<TValuePair> ManufacturerPoints;
  // Largest crossing-log IDX the line chart has read; -1 after clearing the chart, 0 on a full reload.
  int32_t LastLineCrossingIDX = 0;
  std::array<uint8_t, 12> Reserved957{};
  // Laps since the last stop at which the pit columns turn the warn and the alert colour.
  int32_t WarnThresholdLaps = 32;
  int32_t AlertThresholdLaps = 34;
  int32_t LastCarOnLap = 0;
  int32_t FirstCarToTakeChecker = 0;
  // In a saved session only: Session::SplicedFeedBegan.
  int64_t SplicedFeedBegan = 0;
};

// One track section.
struct TSectionData {
  QString Name;
  QString Alias;
  double Length = 0.0;
  double StartPosition = 0.0;
  double EndPosition = 0.0;
  QString StartLine;
  QString EndLine;
  std::array<uint8_t, 4> Reserved40{};
  int32_t X = 0;
  int32_t Y = 0;
  bool Active = false;
  QString SectionType;
  QString SectionFlag;
  QString Field61;
  std::array<uint8_t, 16> Reserved65{};
};

// One timing line.
struct TTimeLine {
  QString Name;
  QString TrackLine;
  double Position = 0.0;
  bool IsPitLine = false;
  bool Active = false;
  int32_t LastElapsedTime = 0;
  int64_t LastTOD = 0;
  QString LastCarNumber;
  int32_t CrossingCounter = 0;  // The line's crossing counter (reset at every crossing).
  double Temperature = 0.0;
  double TempStamp = 0.0;  // When above 0 the track map shows the line's Temperature.
  int32_t TempLocationX = 0;
  int32_t TempLocationY = 0;
  int32_t ZIDLoopIndex = 0;  // the timing provider's loop index of the line, -1 none
  QString Alias;
  double LastCrossingDateTime = 0.0;
};

// The track layout: sections, speed traps, pit sections, sectors and timing lines.
struct TTrackData {
  std::array<uint8_t, 10> Reserved0{};
  QString Field10;
  QString SessionCode;
  QString TrackName;
  QString Venue;
  double TrackLength = 0.0;
  // Length of the track map's path (the distance of its last point), kept by the track map.
  double MapPathLength = 0.0;
  int32_t SectionCount = 0;
  int32_t TrackSectionCount = 0;
  int32_t SpeedTrapCount = 0;
  int32_t SectorCount = 0;
  std::array<uint8_t, 4> Reserved58{};
  QString LapStartLine;
  int32_t LapStartLineIndex = 0;
  QString LapEndLine;
  int32_t LapEndLineIndex = 0;
  QString StartFinishLine;
  int32_t StartLineIndex = 0;  // Timing-line index read by the running order and the start audit.
  int32_t MinLapTime = 0;
  QString OutLapSection;
  QString InLapSection;
  QString AccelSection;
  int32_t OutLapSectionIndex = 0;
  int32_t InLapSectionIndex = 0;
  int32_t AccelSectionIndex = 0;
  bool LayoutLocked = false;
  std::array<uint8_t, 1> Reserved115{};
  bool PitLaneSpansStart = false;
  bool SectionsComplete = false;
  bool IsOval = false;
  QString LastTrackRecord;
  QString Field123;
  DynArray<TSectionData> Sections;
  DynArray<TSectionData> SpeedTraps;
  DynArray<TSectionData> PitSections;
  DynArray<TSectionData> Sectors;
  DynArray<TSectionData> Field143;
  DynArray<TTimeLine> TimeLines;
};

// One flag period; a new one is appended when the track status changes.
struct TFlagInfo {
  int32_t Field0 = 0;
  QString TrackStatus;
  double DateTime = 0.0;
  int32_t ElapsedTime = 0;
  QString Leader;  // car number of the leader when the period began
  int32_t LeaderLap = 0;
  int32_t GreenTime = 0;
  int32_t GreenLaps = 0;
  int32_t YellowTime = 0;
  int32_t YellowLaps = 0;
  int32_t RedTime = 0;
  int32_t NumYellows = 0;
  int32_t LeadChanges = 0;
  double AverageSpeed = 0.0;
  std::array<uint8_t, 8> Reserved64{};
  QString FlagText;
};

// One entry of a sorted order.
struct TScoreboard {
  int32_t CompetitorIndex = 0;
  int32_t Laps = 0;  // the car's laps, or the run length in BestRunOrder
};

// One sorted order of the field. Entries count from 1: entry k is the car in place k; entry 0 holds
// no car, so an order of n cars has length n + 1 (length 1 when empty).
using TArrayOfScoreboard = DynArray<TScoreboard>;

// One class. Its index in ClassLeaders is the ClassNr of its cars.
struct TClassLeader {
  QString ClassName;
  int32_t LeaderIndex = 0;
  int32_t ClassBestTime = 0;
  int32_t ClassOrder = 0;
  int32_t Color = 0;
  int32_t ForegroundColor = 0;
  int32_t LightForegroundColor = 0;
  int32_t LightBackgroundColor = 0;
  TLapTimes BestLap;  // SectionTimes are the class best sections, LapTime their sum
  TLapTimes Field10;
  TLapTimes ClassDefaultLap;
  int32_t LeaderLaps = 0;
  int32_t LSPThreshold = 0;
  int32_t MinimumDriveTime = 0;
  int32_t MaximumDriveTime = 0;
  DynArray<TScoreboard> ClassPositionOrder;  // the class's cars by class position, slots from 1
  DynArray<TScoreboard> TrackClassOrder;     // the class's cars by position on track, slots from 1
};
using ArrayOfLeaders = DynArray<TClassLeader>;

// The complete state of one replay moment. While Active the display globals refer to it.
struct TReplayState {
  bool Active = false;
  TSessionInfo SessionInfo;
  ArrayOfCompetitors Competitors;
  TCompetitorInfo Field4;
  std::array<TArrayOfScoreboard, 9> Orders;  // in the order of the order globals; the first is RankOrder's
  ArrayOfLeaders Classes;
  ArrayOfLeaders Field7;
  TLapTimes Field8;
  TLapTimes Field9;
  TLapTimes Field10;
};

// One car in the position list of one lap (the lap chart).
struct TLapInfo {
  QString Number;
  QString TrackStatus;
  QString LapStatus;
  int32_t ElapsedTime = 0;  // low 32 bits of the lap's session time
  std::array<uint8_t, 8> Reserved16{};
  double LapDateTime = 0.0;
};

// One lap's order of the field, indexed by position: a slot per car, storage only for the blocks
// of positions some car took, so a lap that few cars reached costs a few slots, not the field.
using LapPositionList = SparseArray<TLapInfo>;

// The crossings of one timing line, in arrival order.
struct TLineCrossings {
  QString TimeLine;
  QString LastCarNumber;
  int64_t LastCrossingTime = 0;
  std::array<uint8_t, 8> Reserved16{};
  DynArray<TCrossingInfo> Crossings;
};

// The line-chart data of one lap; Lines is indexed like TrackData.TimeLines.
struct TLapDetails {
  // The local date-time at which the entry was added, its eight bytes kept as two words, low first.
  int32_t CreatedLow = 0;
  int32_t CreatedHigh = 0;
  DynArray<TLineCrossings> Lines;
};

// One step of the colour scale for time differences.
struct THeatMap {
  double Threshold = 0.0;  // upper bound of a time difference, seconds
  int32_t Color = 0;
  std::array<uint8_t, 4> Reserved12{};
};

// Declared with three texts; nothing creates or reads one.
struct TAnnouncements {
  QString Field1;
  QString Field2;
  QString Field3;
};

using ArrayOfFlagInfo = DynArray<TFlagInfo>;
using ArrayOfHeatMap = DynArray<THeatMap>;
