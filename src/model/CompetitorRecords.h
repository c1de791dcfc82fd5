#pragma once

// The records of one car. Every field keeps the width it has in the session snapshot stream; the byte
// layout itself lives in RecordDescriptors (never copy these structs' memory). Texts are QString (an
// empty text is the null QString); lists are DynArray, whose copies share elements until resized.

#include <array>
#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QString>

#include "model/BestLapList.h"
#include "model/DynArray.h"
#include "model/SparseArray.h"

// A car-number picture as read from its file; the windows decode it. Owned by the car's record,
// shared by copies of the record, gone when the last copy lets go of it.
struct NumberPicture {
  QString FileName;
  QByteArray Data;
};
using NumberPictureRef = std::shared_ptr<NumberPicture>;

// One driver of a car's team.
struct TTeamDriver {
  int32_t DriverID = 0;
  int32_t Number = 0;
  QString FirstName;
  QString Field12;
  QString LastName;
  QString ShortName;
  QString FullName;
  QString HomeTown;
  QString Country;
  QString License;
  int32_t BestLapTime = 0;
  int32_t BestLap = 0;
  std::array<uint8_t, 12> Reserved48{};
};

// The time of one section in one lap, or one pit stop in a car's PitStopTimes.
struct TSectionTimes {
  // Members lie in an order without padding: the stream's order is RecordDescriptors'.
  QString Section;
  QString PriorCar;
  QString Status;
  QString TrackStatus;
  int64_t TOD = 0;
  double StartDateTime = 0.0;
  double EndDateTime = 0.0;
  double TimeStamp = 0.0;  // local date-time at which the section ended (live timing)
  int32_t Lap = 0;
  int32_t SectionTime = 0;
  int32_t ElapsedTime = 0;
  int32_t StartTOD = 0;
  int32_t EndTOD = 0;
  int32_t GapOnTrack = 0;
  int32_t Rank = 0;
  int32_t Field68 = 0;
  int32_t Passes = 0;
  std::array<uint8_t, 1> Reserved76{};
  std::array<uint8_t, 4> Reserved77{};
  std::array<uint8_t, 4> Reserved81{};
  std::array<uint8_t, 20> Reserved85{};
};
// Every lap holds one per section: a stray member order costs the padding in each.
static_assert(sizeof(TSectionTimes) <= 200);

// Every lap holds a list of these: they come from the record pool.
template <>
struct DynArrayAllocator<TSectionTimes> {
  using type = RecordAllocator<TSectionTimes>;
};

// One timing-line crossing.
struct TCrossingInfo {
  // Members lie in an order without padding: the stream's order is RecordDescriptors'.
  QString Number;
  QString TrackStatus;
  QString CrossingStatus;
  QString Field28;
  QString PriorCar;
  QString TimeLine;
  int64_t ElapsedTime = 0;
  int64_t TOD = 0;
  int64_t GapOnTrack = 0;
  double DateTime = 0.0;
  int32_t Lap = 0;
  std::array<uint8_t, 9> Reserved48{};
  std::array<uint8_t, 28> Reserved61{};
};
// Every lap holds one per timing line.
static_assert(sizeof(TCrossingInfo) <= 224);

template <>
struct DynArrayAllocator<TCrossingInfo> {
  using type = RecordAllocator<TCrossingInfo>;
};

// One lap of a car: times, status, weather, and its section times and crossings indexed like
// TrackData.Sections and TrackData.TimeLines.
struct TLapTimes {
  // Members lie in an order without padding: the stream's order is RecordDescriptors'.
  QString BehindLeader;
  QString BehindPrev;
  QString LapStatus;
  QString TrackStatus;
  QString Driver;
  QString PriorCar;
  QString TowCar;  // the car that gave the tow in this lap
  QString TireType;
  QString WindDirection;
  DynArray<TSectionTimes> SectionTimes;
  DynArray<TCrossingInfo> Crossings;
  int64_t LapTime = 0;
  int64_t ElapsedTime = 0;
  int64_t TOD = 0;
  double FuelUsed = 0.0;
  double TotalFuelUsed = 0.0;  // litres used in the whole session
  double TrackTemp = 0.0;
  double AmbTemp = 0.0;
  double Humidity = 0.0;
  double Pressure = 0.0;
  double WindSpeed = 0.0;
  double WindChill = 0.0;
  double RainToday = 0.0;
  double RainYesterday = 0.0;
  double LapDateTime = 0.0;
  int32_t Rank = 0;
  int32_t ClassRank = 0;
  int32_t Lap = 0;
  int32_t Passes = 0;
  int32_t Field48 = 0;
  int32_t GapOnTrack = 0;
  int32_t MinimumGap = 0;
  int32_t MinGapOnStraights = 0;
  int32_t LeaderLap = 0;
  int32_t ClassLeaderLap = 0;
  int32_t PushToPass = 0;  // The car's push-to-pass count when it completed the lap.
  int32_t OvertakeUses = 0;
  std::array<uint8_t, 20> Reserved92{};
  std::array<uint8_t, 4> Reserved132{};
  std::array<uint8_t, 6> Reserved144{};
  // In a saved session only: the lap's session time when it is a lap of the evening before a splice
  // of two evenings (0: none). The live model keeps these in Session::EveningBeforeLaps.
  int64_t EveningBeforeElapsed = 0;
  // In a saved session only: the lap's session time when the latest standings round began (0: none).
  // The live model keeps these in Session::RoundStartLaps.
  int64_t RoundStartElapsed = 0;
  std::array<uint8_t, 16> Reserved234{};
  std::array<uint8_t, 4> Reserved258{};
};

// A list of laps indexed by lap number: a lap without records costs no storage.
using TLapTimesArray = SparseArray<TLapTimes>;
// A car's laps by time, each a copy of its lap (model/BestLapList.h).
using BestLapList = SortedSlotList<TLapTimes>;

// One driver stint of a car.
// What the lap figures of a stint were summed from, so that a new lap adds itself: its laps
// first .. settled, with their sums. Held in memory only; `generation` follows LapRecordsEdited().
struct TStintTally {
  int32_t first = -1;
  int32_t settled = -1;
  uint64_t generation = 0;
  int64_t total = 0;
  int64_t cleanSum = 0;
  int64_t yellowSum = 0;
  int32_t green = 0;
  int32_t clean = 0;
  int32_t yellow = 0;
  int64_t best = 2147483647;
  int32_t bestLap = 0;
  // The stint's figures were stored from these sums, covering all its laps, at this time scale (0:
  // not stored): an ended stint whose sums stand needs no new figures.
  double storedScale = 0.0;
};

struct TStint {
  QString SessionCode;
  QString Number;
  int32_t TransponderID = 0;
  QString DriverName;
  int32_t StartLap = 0;
  int32_t EndLap = 0;
  double StartTOD = 0.0;
  double EndTOD = 0.0;
  int32_t StartTime = 0;
  int32_t EndTime = 0;
  int32_t DriveTime = 0;
  QString TireType;
  int32_t StartRank = 0;
  int32_t EndRank = 0;
  int32_t GreenLaps = 0;
  int32_t YellowLaps = 0;
  int32_t FastLap = 0;
  double AverageLapTime = 0.0;
  double GreenLapTime = 0.0;
  double YellowLapTime = 0.0;
  double FastLapTime = 0.0;
  QString Field108;
  TStintTally Tally;  // not stored
};

// The latest position and telemetry sample of a car.
struct TTelemetryData {
  uint8_t HasGps = 0;  // a GPS fix of the car was received
  double PassingTime = 0.0;
  int32_t GpsFixCount = 0;         // fixes since GpsFirstFixTime
  double GpsFirstFixTime = 0.0;    // local clock of the first fix counted
  double CrossingTimeOfDay = 0.0;  // Time of day in seconds of the car's latest timing-line crossing.
  double LineDistance = 0.0;       // Lap distance (metres) of the timing line the car crossed last.
  std::array<uint8_t, 8> Reserved37{};
  double Speed = 0.0;
  double RPM = 0.0;
  double Gear = 0.0;
  double Brake = 0.0;
  double Throttle = 0.0;
  double Steering = 0.0;
  std::array<uint8_t, 72> Reserved93{};
  QString Field165;
  QString Field169;
  QString Field173;
  QString Field177;
  int32_t Field181 = 0;   // Written by the results feed's crossing handlers.
  int32_t Field185 = 0;   // Written by the results feed's crossing handlers.
  double Field189 = 0.0;  // Read by the scoreboard window's drawing.
  std::array<uint8_t, 8> Reserved197{};
  double HeartRate = 0.0;        // Biometric sample: heart rate.
  double RespirationRate = 0.0;  // Biometric sample: respiration rate.
  std::array<uint8_t, 8> Reserved221{};
  double SkinTemperature = 0.0;  // Biometric sample: skin temperature.
  std::array<uint8_t, 32> Reserved237{};
  QString Field269;
  std::array<uint8_t, 9> Reserved273{};
  int32_t GpsStatus = 0;
  std::array<uint8_t, 16> Reserved286{};
  uint8_t Field302 = 0;
  uint8_t Field303 = 0;
  std::array<uint8_t, 9> Reserved304{};
  // The car's distance along the lap; set to the line's distance at a crossing, moved on by the maps.
  double TrackDistance = 0.0;
  double CrossingClockTime = 0.0;  // Local clock time at which the latest crossing arrived.
  std::array<uint8_t, 24> Reserved329{};
  int32_t SectionIndex = 0;
  int32_t LineIndex = 0;
  int32_t TrackLineIndex = 0;
  QString LineName;
  QString CrossingTrackStatus;  // Track status at the car's latest timing-line crossing.
  int32_t ElapsedTime = 0;
  std::array<uint8_t, 64> Reserved377{};
  double GpsTimeOfDay = 0.0;  // local time of day in ms of the latest fix
  std::array<uint8_t, 60> Reserved449{};
  QString GpsSource;  // "X2" for the provider's position channels
  std::array<uint8_t, 8> Reserved513{};
  double Latitude = 0.0;
  double Longitude = 0.0;
  int32_t Field537 = 0;  // Kept by the live-timing position decoders.
  int32_t Field541 = 0;  // Kept by the live-timing position decoders.
  double RGpsLatitude = 0.0;
  double RGpsLongitude = 0.0;
  double GpsDateTime = 0.0;   // local clock of the latest fix
  double RGpsDateTime = 0.0;  // local clock of the latest second-source fix
};

// The telemetry log of one car; only the first Count samples are in use.
struct ArrayOfTelemetryData {
  QString Number;
  int32_t Count = 0;
  DynArray<TTelemetryData> Samples;
};

// One car of the session and everything recorded about it. The index of a car in its table is its
// competitor index. Names FieldNNN / ReservedNNN give the byte offset of a field without a name of
// its own; the reserved stretches travel through the snapshot stream unchanged.
struct TCompetitorInfo {
  QString RegNr;
  QString Number;
  int32_t TransponderID = 0;
  std::array<uint8_t, 4> Reserved12{};
  QString Field16;
  QString FirstName;
  QString LastName;
  QString DriverCountry;
  QString LapStatus;
  QString Make;
  QString Driver;
  DynArray<TTeamDriver> Drivers;
  int32_t ClassNr = 0;
  int32_t Rank = 0;
  int32_t LapRank = 0;
  int32_t Laps = 0;
  int32_t FastLap = 0;
  int32_t SecondBestLap = 0;
  int32_t TrackAndPitPosition = 0;
  int32_t GapOnTrack = 0;
  int32_t MinimumGap = 0;
  // In a saved session only: the standings round that last scored the car (Session::StandingRounds).
  int32_t StandingRound = 0;
  // Gap on track behind the followed car, rounded; written by the linear gap map (0 for that car and cars left out).
  int32_t TrackGap = 0;
  std::array<uint8_t, 8> Reserved92{};
  int32_t LapsToGo = 0;
  int64_t ElapsedTime = 0;
  int64_t LapTime = 0;
  int64_t FastTime = 0;
  int64_t SecondBestTime = 0;
  int64_t TOD = 0;
  int64_t LapsLed = 0;
  int64_t StartPosition = 0;
  int64_t PitStops = 0;
  int64_t LastPitLap = 0;
  int32_t TCLLap = 0;  // lap of the last tyre change (results columns "TCL", "LST")
  int32_t NTFTime = 0;
  int32_t NTFLap = 0;
  int32_t NTR = 0;
  int32_t AverageLapTime = 0;
  int32_t RollingAverage = 0;
  int32_t OverrideAverageLapTime = 0;
  QString BehindLeader;
  QString BehindPrev;
  QString Status;
  QString Field216;
  int32_t LapsBehindLeader = 0;
  int32_t LapsBehindPrev = 0;
  int64_t TimeBehindLeader = 0;
  int64_t TimeBehindPrev = 0;
  QString TrackGapFirstText;  // gap to the first car on track, as the live timing sends it
  QString GapOnTrackText;
  QString PriorCar;
  QString Field256;
  double LastSpeed = 0.0;
  double BestSpeed = 0.0;
  double Field276 = 0.0;  // Read by the scoreboard window.
  int32_t ClassRank = 0;
  int32_t ClassLapsBehindLeader = 0;
  int32_t ClassLapsBehindPrev = 0;
  int32_t ClassTimeBehindLeader = 0;
  int32_t ClassTimeBehindPrev = 0;
  int32_t FrozenClassLapsBehind = 0;
  bool FrozenLapped = false;
  uint8_t PassAroundEligible = 0;  // The wave-around flag of the car.
  QString TrackStatus;
  int32_t Points = 0;
  std::array<uint8_t, 4> Reserved318{};
  int32_t EntrantPoints = 0;
  int32_t ChassisPoints = 0;
  int32_t EnginePoints = 0;
  bool Italics = false;  // Car shown in italics (results grid, pit windows, track map); the replay remote clears it.
  std::array<uint8_t, 8> Reserved335{};
  QString Field343;
  QString HomeTown;
  QString Chassis;
  QString Aero;
  QString Engine;
  QString Tires;
  QString Nation;
  QString Sponsor;
  QString TeamName;
  QString ClassName;
  QString Field383;
  std::array<uint8_t, 1> Reserved387{};
  uint16_t Field388 = 0;  // Written by the results feed decoder.
  uint16_t Field390 = 0;  // Written by the results feed decoder.
  uint16_t Field392 = 0;  // Written by the results feed decoder.
  uint16_t Field394 = 0;  // Written by the results feed decoder.
  uint16_t Field396 = 0;  // Written by the results feed decoder.
  int64_t OverallBestTime = 0;
  int64_t QualifyingTime = 0;  // ms of the starting grid's qualifying time
  int64_t PrevBestTime = 0;
  int64_t Field422 = 0;
  int32_t QualifyingPosition = 0;
  int32_t OverallRank = 0;
  int32_t OverallBestLap = 0;
  int32_t BestRunStartLap = 0;
  int32_t ProcessedLaps = 0;  // Laps of the car the results feed's race steps have processed.
  QString ClassBehindLeader;
  QString ClassBehindPrev;
  std::array<uint8_t, 28> Reserved458{};
  DynArray<QString> DriverIDs;
  std::array<uint8_t, 32> Reserved490{};
  double Field522 = 0.0;
  std::array<uint8_t, 20> Reserved530{};
  int32_t GreenFlagStops = 0;
  int32_t PushToPass = 0;
  int32_t Marker = 0;
  TLapTimesArray LapTimes;
  BestLapList BestLaps;
  DynArray<TSectionTimes> PitStopTimes;
  TLapTimes BestLap;
  TLapTimes BestLapDelta;
  TLapTimes BestSections;
  TLapTimes BestSectionsDelta;
  TLapTimes BestSectionsGap;
  TLapTimes BestLineLap;
  TLapTimes BestLineLapDelta;
  TLapTimes AverageSections;
  TLapTimes ReferenceLap;  // Its out-lap section time is what the clock windows' laps possible add for the team car.
  TLapTimes Field3004;
  TLapTimes NTFBestLap;
  bool Selected = false;
  double FuelEconomyG = 0.0;
  double FuelEconomyY = 0.0;
  double FuelCapacity = 0.0;
  DynArray<int32_t> FuelWindowLaps;
  // The line chart's column of the car's latest placed crossing; 0 when the entry is created.
  int32_t LineChartColumn = 0;
  int32_t CurrentLap = 0;
  std::array<uint8_t, 1> Reserved3581{};
  int32_t CarColor = 0;
  int32_t PenColor = 0;
  NumberPictureRef NumberBitmap;
  int32_t GraphColor = 0;
  int32_t GraphShape = 0;
  int32_t GraphSize = 0;
  int32_t GraphWidth = 0;
  int32_t StintStartTime = 0;
  std::array<uint8_t, 8> Reserved3614{};
  DynArray<TStint> Stints;
  int64_t LapStartTime = 0;
  int64_t CrossingElapsedTime = 0;
  int64_t TimeToLine = 0;
  int32_t LinePosition = 0;
  int32_t LastLapRank = 0;
  int32_t LastLapClassRank = 0;
  std::array<uint8_t, 4> Reserved3662{};
  int32_t DeltaToSessionBest = 0;
  int32_t SectionDeltaToBest = 0;
  int32_t DeltaToBest = 0;
  int32_t PredictedLapTime = 0;
  int32_t ProvisionalBestTime = 0;
  int32_t PredictedRunTime = 0;
  int32_t LivePosition = 0;
  int32_t TrackPosition = 0;
  int32_t TrackClassPosition = 0;
  int32_t LineLapTime = 0;
  QString Field3706;
  int32_t QLaps = 0;
  TLapTimesArray QualifyingLaps;
  int32_t BestRunTime = 0;
  QString QStatus;
  int32_t QAttempt = 0;
  bool Field3730 = false;  // When set, the results grid paints the car's cell $FFFF00.
  int32_t QDay = 0;
  int32_t QualID = 0;  // the starting grid's qualifying driver; read by the scoreboard window
  QString TireType;
  int32_t Field3743 = 0;  // Read by the scoreboard window's drawing.
  uint8_t Field3747 = 0;  // Read by the scoreboard window's drawing.
  std::array<uint8_t, 8> Reserved3748{};
  int32_t BestPosition = 0;
  int32_t WorstPosition = 0;
  QString PitInCommitStatus;    // Track status and pit-lane state when the car crossed the pit-in commit line.
  int32_t PitInCommitTime = 0;  // Session time at which the car crossed the pit-in commit line.
  TTelemetryData Telemetry;
  std::array<uint8_t, 2> Reserved4349{};
  TTelemetryData Field4351;
  std::array<uint8_t, 4> Reserved4928{};
  std::array<uint8_t, 4> Reserved4932{};
  TLapTimes Field4936;
  TLapTimes Field5206;  // Read by a results-grid column.
  TLapTimes Field5476;
  TLapTimes Field5746;
  std::array<uint8_t, 16> Reserved6016{};
  QString Field6032;
  std::array<uint8_t, 4> Reserved6036{};
  int32_t CurrentDriverIndex = 0;
  std::array<uint8_t, 4> Reserved6044{};
  double LastCrossingTOD = 0.0;
};

using ArrayOfCompetitors = DynArray<TCompetitorInfo>;
using ArrayOfTelemLog = DynArray<ArrayOfTelemetryData>;
