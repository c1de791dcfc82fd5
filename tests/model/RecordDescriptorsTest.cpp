/*
 * Checks field descriptors of the lap timing records against layout tables written out by hand,
 * then checks that the same descriptors reach the live C++ members. Two views of a record are kept
 * apart: offset and width describe the packed streamed image, where a string takes 4 bytes, while
 * Address, length, setLength and elementAt work on the object in memory. Two tests find records by
 * name and compare numbers; the others start from a C++ type and read, write or resize through the
 * descriptor. The tests share only constant tables, so their order does not matter.
 */
#include "model/RecordDescriptors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "model/CompetitorRecords.h"
#include "model/SessionRecords.h"

namespace {

using K = FieldKind;

// One row of a layout table: what the descriptor at the same index must report. Offset and width
// are bytes in the streamed image, not in the C++ struct, so neighbouring rows follow without
// alignment: FrozenLapped at 308 is 1 wide, Field309 is 1 wide, and the string TrackStatus then
// starts at 310. The last member is compared only for Record and DynArray rows, so other kinds
// leave it at its default.
struct ExpectedField {
  const char* name;
  int32_t offset;
  int32_t width;
  FieldKind kind;
  const char* of = "";  // record of an embedded record; element of a dynamic array
};

// The record images, field by field, as other stations and saved snapshot files hold them.
// TCompetitorInfo, 6056 bytes.
const ExpectedField kTCompetitorInfoLayout[] = {
    {"RegNr", 0, 4, K::String},
    {"Number", 4, 4, K::String},
    {"TransponderID", 8, 4, K::Int32},
    {"Reserved12", 12, 4, K::Bytes},
    {"Field16", 16, 4, K::String},
    {"FirstName", 20, 4, K::String},
    {"LastName", 24, 4, K::String},
    {"DriverCountry", 28, 4, K::String},
    {"LapStatus", 32, 4, K::String},
    {"Make", 36, 4, K::String},
    {"Driver", 40, 4, K::String},
    {"Drivers", 44, 4, K::DynArray, "TTeamDriver"},
    {"ClassNr", 48, 4, K::Int32},
    {"Rank", 52, 4, K::Int32},
    {"LapRank", 56, 4, K::Int32},
    {"Laps", 60, 4, K::Int32},
    {"FastLap", 64, 4, K::Int32},
    {"SecondBestLap", 68, 4, K::Int32},
    {"TrackAndPitPosition", 72, 4, K::Int32},
    {"GapOnTrack", 76, 4, K::Int32},
    {"MinimumGap", 80, 4, K::Int32},
    {"StandingRound", 84, 4, K::Int32},
    {"Field88", 88, 4, K::Int32},
    {"Reserved92", 92, 8, K::Bytes},
    {"LapsToGo", 100, 4, K::Int32},
    {"ElapsedTime", 104, 8, K::Int64},
    {"LapTime", 112, 8, K::Int64},
    {"FastTime", 120, 8, K::Int64},
    {"SecondBestTime", 128, 8, K::Int64},
    {"TOD", 136, 8, K::Int64},
    {"LapsLed", 144, 8, K::Int64},
    {"StartPosition", 152, 8, K::Int64},
    {"PitStops", 160, 8, K::Int64},
    {"LastPitLap", 168, 8, K::Int64},
    {"TCLLap", 176, 4, K::Int32},
    {"NTFTime", 180, 4, K::Int32},
    {"NTFLap", 184, 4, K::Int32},
    {"NTR", 188, 4, K::Int32},
    {"AverageLapTime", 192, 4, K::Int32},
    {"RollingAverage", 196, 4, K::Int32},
    {"OverrideAverageLapTime", 200, 4, K::Int32},
    {"BehindLeader", 204, 4, K::String},
    {"BehindPrev", 208, 4, K::String},
    {"Status", 212, 4, K::String},
    {"Field216", 216, 4, K::String},
    {"LapsBehindLeader", 220, 4, K::Int32},
    {"LapsBehindPrev", 224, 4, K::Int32},
    {"TimeBehindLeader", 228, 8, K::Int64},
    {"TimeBehindPrev", 236, 8, K::Int64},
    {"TrackGapFirstText", 244, 4, K::String},
    {"GapOnTrackText", 248, 4, K::String},
    {"PriorCar", 252, 4, K::String},
    {"Field256", 256, 4, K::String},
    {"LastSpeed", 260, 8, K::Double},
    {"BestSpeed", 268, 8, K::Double},
    {"Field276", 276, 8, K::Double},
    {"ClassRank", 284, 4, K::Int32},
    {"ClassLapsBehindLeader", 288, 4, K::Int32},
    {"ClassLapsBehindPrev", 292, 4, K::Int32},
    {"ClassTimeBehindLeader", 296, 4, K::Int32},
    {"ClassTimeBehindPrev", 300, 4, K::Int32},
    {"FrozenClassLapsBehind", 304, 4, K::Int32},
    {"FrozenLapped", 308, 1, K::Bool},
    {"Field309", 309, 1, K::UInt8},
    {"TrackStatus", 310, 4, K::String},
    {"Points", 314, 4, K::Int32},
    {"Reserved318", 318, 4, K::Bytes},
    {"EntrantPoints", 322, 4, K::Int32},
    {"ChassisPoints", 326, 4, K::Int32},
    {"EnginePoints", 330, 4, K::Int32},
    {"Field334", 334, 1, K::Bool},
    {"Reserved335", 335, 8, K::Bytes},
    {"Field343", 343, 4, K::String},
    {"HomeTown", 347, 4, K::String},
    {"Chassis", 351, 4, K::String},
    {"Aero", 355, 4, K::String},
    {"Engine", 359, 4, K::String},
    {"Tires", 363, 4, K::String},
    {"Nation", 367, 4, K::String},
    {"Sponsor", 371, 4, K::String},
    {"TeamName", 375, 4, K::String},
    {"ClassName", 379, 4, K::String},
    {"Field383", 383, 4, K::String},
    {"Reserved387", 387, 1, K::Bytes},
    {"Field388", 388, 2, K::UInt16},
    {"Field390", 390, 2, K::UInt16},
    {"Field392", 392, 2, K::UInt16},
    {"Field394", 394, 2, K::UInt16},
    {"Field396", 396, 2, K::UInt16},
    {"OverallBestTime", 398, 8, K::Int64},
    {"QualifyingTime", 406, 8, K::Int64},
    {"PrevBestTime", 414, 8, K::Int64},
    {"Field422", 422, 8, K::Int64},
    {"QualifyingPosition", 430, 4, K::Int32},
    {"OverallRank", 434, 4, K::Int32},
    {"OverallBestLap", 438, 4, K::Int32},
    {"BestRunStartLap", 442, 4, K::Int32},
    {"Field446", 446, 4, K::Int32},
    {"ClassBehindLeader", 450, 4, K::String},
    {"ClassBehindPrev", 454, 4, K::String},
    {"Reserved458", 458, 28, K::Bytes},
    {"DriverIDs", 486, 4, K::DynArray, "string"},
    {"Reserved490", 490, 32, K::Bytes},
    {"Field522", 522, 8, K::Double},
    {"Reserved530", 530, 20, K::Bytes},
    {"GreenFlagStops", 550, 4, K::Int32},
    {"PushToPass", 554, 4, K::Int32},
    {"Marker", 558, 4, K::Int32},
    {"LapTimes", 562, 4, K::DynArray, "TLapTimes"},
    {"BestLaps", 566, 4, K::DynArray, "TLapTimes"},
    {"PitStopTimes", 570, 4, K::DynArray, "TSectionTimes"},
    {"BestLap", 574, 270, K::Record, "TLapTimes"},
    {"BestLapDelta", 844, 270, K::Record, "TLapTimes"},
    {"BestSections", 1114, 270, K::Record, "TLapTimes"},
    {"BestSectionsDelta", 1384, 270, K::Record, "TLapTimes"},
    {"BestSectionsGap", 1654, 270, K::Record, "TLapTimes"},
    {"BestLineLap", 1924, 270, K::Record, "TLapTimes"},
    {"BestLineLapDelta", 2194, 270, K::Record, "TLapTimes"},
    {"AverageSections", 2464, 270, K::Record, "TLapTimes"},
    {"Field2734", 2734, 270, K::Record, "TLapTimes"},
    {"Field3004", 3004, 270, K::Record, "TLapTimes"},
    {"NTFBestLap", 3274, 270, K::Record, "TLapTimes"},
    {"Selected", 3544, 1, K::Bool},
    {"FuelEconomyG", 3545, 8, K::Double},
    {"FuelEconomyY", 3553, 8, K::Double},
    {"FuelCapacity", 3561, 8, K::Double},
    {"FuelWindowLaps", 3569, 4, K::DynArray, "Int32"},
    {"Field3573", 3573, 4, K::Int32},
    {"CurrentLap", 3577, 4, K::Int32},
    {"Reserved3581", 3581, 1, K::Bytes},
    {"CarColor", 3582, 4, K::Int32},
    {"PenColor", 3586, 4, K::Int32},
    {"NumberBitmap", 3590, 4, K::ObjectRef},
    {"GraphColor", 3594, 4, K::Int32},
    {"GraphShape", 3598, 4, K::Int32},
    {"GraphSize", 3602, 4, K::Int32},
    {"GraphWidth", 3606, 4, K::Int32},
    {"StintStartTime", 3610, 4, K::Int32},
    {"Reserved3614", 3614, 8, K::Bytes},
    {"Stints", 3622, 4, K::DynArray, "TStint"},
    {"LapStartTime", 3626, 8, K::Int64},
    {"CrossingElapsedTime", 3634, 8, K::Int64},
    {"TimeToLine", 3642, 8, K::Int64},
    {"LinePosition", 3650, 4, K::Int32},
    {"LastLapRank", 3654, 4, K::Int32},
    {"LastLapClassRank", 3658, 4, K::Int32},
    {"Reserved3662", 3662, 4, K::Bytes},
    {"DeltaToSessionBest", 3666, 4, K::Int32},
    {"SectionDeltaToBest", 3670, 4, K::Int32},
    {"DeltaToBest", 3674, 4, K::Int32},
    {"PredictedLapTime", 3678, 4, K::Int32},
    {"ProvisionalBestTime", 3682, 4, K::Int32},
    {"PredictedRunTime", 3686, 4, K::Int32},
    {"LivePosition", 3690, 4, K::Int32},
    {"TrackPosition", 3694, 4, K::Int32},
    {"TrackClassPosition", 3698, 4, K::Int32},
    {"LineLapTime", 3702, 4, K::Int32},
    {"Field3706", 3706, 4, K::String},
    {"QLaps", 3710, 4, K::Int32},
    {"QualifyingLaps", 3714, 4, K::DynArray, "TLapTimes"},
    {"BestRunTime", 3718, 4, K::Int32},
    {"QStatus", 3722, 4, K::String},
    {"QAttempt", 3726, 4, K::Int32},
    {"Field3730", 3730, 1, K::Bool},
    {"QDay", 3731, 4, K::Int32},
    {"QualID", 3735, 4, K::Int32},
    {"TireType", 3739, 4, K::String},
    {"Field3743", 3743, 4, K::Int32},
    {"Field3747", 3747, 1, K::UInt8},
    {"Reserved3748", 3748, 8, K::Bytes},
    {"BestPosition", 3756, 4, K::Int32},
    {"WorstPosition", 3760, 4, K::Int32},
    {"Field3764", 3764, 4, K::String},
    {"Field3768", 3768, 4, K::Int32},
    {"Telemetry", 3772, 577, K::Record, "TTelemetryData"},
    {"Reserved4349", 4349, 2, K::Bytes},
    {"Field4351", 4351, 577, K::Record, "TTelemetryData"},
    {"Reserved4928", 4928, 4, K::Bytes},
    {"Reserved4932", 4932, 4, K::Bytes},
    {"Field4936", 4936, 270, K::Record, "TLapTimes"},
    {"Field5206", 5206, 270, K::Record, "TLapTimes"},
    {"Field5476", 5476, 270, K::Record, "TLapTimes"},
    {"Field5746", 5746, 270, K::Record, "TLapTimes"},
    {"Reserved6016", 6016, 16, K::Bytes},
    {"Field6032", 6032, 4, K::String},
    {"Reserved6036", 6036, 4, K::Bytes},
    {"CurrentDriverIndex", 6040, 4, K::Int32},
    {"Reserved6044", 6044, 4, K::Bytes},
    {"LastCrossingTOD", 6048, 8, K::Double},
};

// TLapTimes, 270 bytes.
const ExpectedField kTLapTimesLayout[] = {
    {"Rank", 0, 4, K::Int32},
    {"ClassRank", 4, 4, K::Int32},
    {"Lap", 8, 4, K::Int32},
    {"LapTime", 12, 8, K::Int64},
    {"ElapsedTime", 20, 8, K::Int64},
    {"TOD", 28, 8, K::Int64},
    {"BehindLeader", 36, 4, K::String},
    {"BehindPrev", 40, 4, K::String},
    {"Passes", 44, 4, K::Int32},
    {"Field48", 48, 4, K::Int32},
    {"LapStatus", 52, 4, K::String},
    {"TrackStatus", 56, 4, K::String},
    {"Driver", 60, 4, K::String},
    {"GapOnTrack", 64, 4, K::Int32},
    {"MinimumGap", 68, 4, K::Int32},
    {"MinGapOnStraights", 72, 4, K::Int32},
    {"PriorCar", 76, 4, K::String},
    {"TowCar", 80, 4, K::String},
    {"LeaderLap", 84, 4, K::Int32},
    {"ClassLeaderLap", 88, 4, K::Int32},
    {"Reserved92", 92, 20, K::Bytes},
    {"FuelUsed", 112, 8, K::Double},
    {"TotalFuelUsed", 120, 8, K::Double},
    {"TireType", 128, 4, K::String},
    {"Reserved132", 132, 4, K::Bytes},
    {"Field136", 136, 4, K::Int32},
    {"OvertakeUses", 140, 4, K::Int32},
    {"Reserved144", 144, 6, K::Bytes},
    {"TrackTemp", 150, 8, K::Double},
    {"AmbTemp", 158, 8, K::Double},
    {"Humidity", 166, 8, K::Double},
    {"Pressure", 174, 8, K::Double},
    {"WindSpeed", 182, 8, K::Double},
    {"WindDirection", 190, 4, K::String},
    {"EveningBeforeElapsed", 194, 8, K::Int64},
    {"WindChill", 202, 8, K::Double},
    {"RainToday", 210, 8, K::Double},
    {"RainYesterday", 218, 8, K::Double},
    {"RoundStartElapsed", 226, 8, K::Int64},
    {"Reserved234", 234, 16, K::Bytes},
    {"SectionTimes", 250, 4, K::DynArray, "TSectionTimes"},
    {"Crossings", 254, 4, K::DynArray, "TCrossingInfo"},
    {"Reserved258", 258, 4, K::Bytes},
    {"LapDateTime", 262, 8, K::Double},
};

// TSectionTimes, 113 bytes.
const ExpectedField kTSectionTimesLayout[] = {
    {"Lap", 0, 4, K::Int32},           {"Section", 4, 4, K::String},
    {"SectionTime", 8, 4, K::Int32},   {"ElapsedTime", 12, 4, K::Int32},
    {"TOD", 16, 8, K::Int64},          {"StartTOD", 24, 4, K::Int32},
    {"EndTOD", 28, 4, K::Int32},       {"StartDateTime", 32, 8, K::Double},
    {"EndDateTime", 40, 8, K::Double}, {"GapOnTrack", 48, 4, K::Int32},
    {"PriorCar", 52, 4, K::String},    {"Status", 56, 4, K::String},
    {"TrackStatus", 60, 4, K::String}, {"Rank", 64, 4, K::Int32},
    {"Field68", 68, 4, K::Int32},      {"Passes", 72, 4, K::Int32},
    {"Reserved76", 76, 1, K::Bytes},   {"Reserved77", 77, 4, K::Bytes},
    {"Reserved81", 81, 4, K::Bytes},   {"Reserved85", 85, 20, K::Bytes},
    {"TimeStamp", 105, 8, K::Double},
};

// TCrossingInfo, 97 bytes.
const ExpectedField kTCrossingInfoLayout[] = {
    {"Number", 0, 4, K::String},       {"ElapsedTime", 4, 8, K::Int64},      {"TOD", 12, 8, K::Int64},
    {"TrackStatus", 20, 4, K::String}, {"CrossingStatus", 24, 4, K::String}, {"Field28", 28, 4, K::String},
    {"Lap", 32, 4, K::Int32},          {"PriorCar", 36, 4, K::String},       {"GapOnTrack", 40, 8, K::Int64},
    {"Reserved48", 48, 9, K::Bytes},   {"TimeLine", 57, 4, K::String},       {"Reserved61", 61, 28, K::Bytes},
    {"DateTime", 89, 8, K::Double},
};

// TStint, 112 bytes.
const ExpectedField kTStintLayout[] = {
    {"SessionCode", 0, 4, K::String},   {"Number", 4, 4, K::String},         {"TransponderID", 8, 4, K::Int32},
    {"DriverName", 12, 4, K::String},   {"StartLap", 16, 4, K::Int32},       {"EndLap", 20, 4, K::Int32},
    {"StartTOD", 24, 8, K::Double},     {"EndTOD", 32, 8, K::Double},        {"StartTime", 40, 4, K::Int32},
    {"EndTime", 44, 4, K::Int32},       {"DriveTime", 48, 4, K::Int32},      {"TireType", 52, 4, K::String},
    {"StartRank", 56, 4, K::Int32},     {"EndRank", 60, 4, K::Int32},        {"GreenLaps", 64, 4, K::Int32},
    {"YellowLaps", 68, 4, K::Int32},    {"FastLap", 72, 4, K::Int32},        {"AverageLapTime", 76, 8, K::Double},
    {"GreenLapTime", 84, 8, K::Double}, {"YellowLapTime", 92, 8, K::Double}, {"FastLapTime", 100, 8, K::Double},
    {"Field108", 108, 4, K::String},
};

// TTeamDriver, 60 bytes.
const ExpectedField kTTeamDriverLayout[] = {
    {"DriverID", 0, 4, K::Int32},     {"Number", 4, 4, K::Int32},       {"FirstName", 8, 4, K::String},
    {"Field12", 12, 4, K::String},    {"LastName", 16, 4, K::String},   {"ShortName", 20, 4, K::String},
    {"FullName", 24, 4, K::String},   {"HomeTown", 28, 4, K::String},   {"Country", 32, 4, K::String},
    {"License", 36, 4, K::String},    {"BestLapTime", 40, 4, K::Int32}, {"BestLap", 44, 4, K::Int32},
    {"Reserved48", 48, 12, K::Bytes},
};

// TTelemetryData, 577 bytes.
const ExpectedField kTTelemetryDataLayout[] = {
    {"HasGps", 0, 1, K::UInt8},          {"PassingTime", 1, 8, K::Double},
    {"GpsFixCount", 9, 4, K::Int32},     {"GpsFirstFixTime", 13, 8, K::Double},
    {"Field21", 21, 8, K::Double},       {"Field29", 29, 8, K::Double},
    {"Reserved37", 37, 8, K::Bytes},     {"Speed", 45, 8, K::Double},
    {"RPM", 53, 8, K::Double},           {"Gear", 61, 8, K::Double},
    {"Brake", 69, 8, K::Double},         {"Throttle", 77, 8, K::Double},
    {"Steering", 85, 8, K::Double},      {"Reserved93", 93, 72, K::Bytes},
    {"Field165", 165, 4, K::String},     {"Field169", 169, 4, K::String},
    {"Field173", 173, 4, K::String},     {"Field177", 177, 4, K::String},
    {"Field181", 181, 4, K::Int32},      {"Field185", 185, 4, K::Int32},
    {"Field189", 189, 8, K::Double},     {"Reserved197", 197, 8, K::Bytes},
    {"Field205", 205, 8, K::Double},     {"Field213", 213, 8, K::Double},
    {"Reserved221", 221, 8, K::Bytes},   {"Field229", 229, 8, K::Double},
    {"Reserved237", 237, 32, K::Bytes},  {"Field269", 269, 4, K::String},
    {"Reserved273", 273, 9, K::Bytes},   {"GpsStatus", 282, 4, K::Int32},
    {"Reserved286", 286, 16, K::Bytes},  {"Field302", 302, 1, K::UInt8},
    {"Field303", 303, 1, K::UInt8},      {"Reserved304", 304, 9, K::Bytes},
    {"Field313", 313, 8, K::Double},     {"Field321", 321, 8, K::Double},
    {"Reserved329", 329, 24, K::Bytes},  {"SectionIndex", 353, 4, K::Int32},
    {"LineIndex", 357, 4, K::Int32},     {"TrackLineIndex", 361, 4, K::Int32},
    {"LineName", 365, 4, K::String},     {"Field369", 369, 4, K::String},
    {"ElapsedTime", 373, 4, K::Int32},   {"Reserved377", 377, 64, K::Bytes},
    {"GpsTimeOfDay", 441, 8, K::Double}, {"Reserved449", 449, 60, K::Bytes},
    {"GpsSource", 509, 4, K::String},    {"Reserved513", 513, 8, K::Bytes},
    {"Latitude", 521, 8, K::Double},     {"Longitude", 529, 8, K::Double},
    {"Field537", 537, 4, K::Int32},      {"Field541", 541, 4, K::Int32},
    {"RGpsLatitude", 545, 8, K::Double}, {"RGpsLongitude", 553, 8, K::Double},
    {"GpsDateTime", 561, 8, K::Double},  {"RGpsDateTime", 569, 8, K::Double},
};

// ArrayOfTelemetryData, 12 bytes.
const ExpectedField kArrayOfTelemetryDataLayout[] = {
    {"Number", 0, 4, K::String},
    {"Count", 4, 4, K::Int32},
    {"Samples", 8, 4, K::DynArray, "TTelemetryData"},
};

// TSessionInfo, 993 bytes.
const ExpectedField kTSessionInfoLayout[] = {
    {"Description", 0, 4, K::String},
    {"LapsToGo", 4, 4, K::Int32},
    {"SessionCode", 8, 4, K::String},
    {"TimeToGoText", 12, 4, K::String},
    {"TimeOfDayText", 16, 4, K::String},
    {"RaceTimeText", 20, 4, K::String},
    {"FlagStatus", 24, 4, K::String},
    {"LastFlagStatus", 28, 4, K::String},
    {"Field32", 32, 4, K::String},
    {"EventName", 36, 4, K::String},
    {"Field40", 40, 4, K::String},
    {"TrackName", 44, 4, K::String},
    {"Series", 48, 4, K::String},
    {"RunName", 52, 4, K::String},
    {"RunType", 56, 4, K::String},
    {"SessionStatus", 60, 4, K::String},
    {"RunNr", 64, 4, K::Int32},
    {"LeaderLap", 68, 4, K::Int32},
    {"TotalLaps", 72, 4, K::Int32},
    {"NumYellows", 76, 4, K::Int32},
    {"Field80", 80, 4, K::Int32},
    {"LapLeaderCount", 84, 4, K::Int32},
    {"LeadChanges", 88, 4, K::Int32},
    {"UtcOffset", 92, 4, K::Int32},
    {"FeedRunNr", 96, 4, K::Int32},
    {"ElapsedTime", 100, 8, K::Double},
    {"TimeToGo", 108, 8, K::Double},
    {"SessionDuration", 116, 8, K::Double},
    {"TrackLength", 124, 8, K::Double},
    {"AverageSpeed", 132, 8, K::Double},
    {"RunLaps", 140, 4, K::Int32},
    {"StartDate", 144, 4, K::Int32},
    {"StartTime", 148, 4, K::Int32},
    {"StartDateTime", 152, 8, K::Double},
    {"CurrentDateTime", 160, 8, K::Double},
    {"ElapsedTimeOffset", 168, 4, K::Int32},
    {"YellowFlagSeen", 172, 1, K::Bool},
    {"GreenTime", 173, 8, K::Double},
    {"YellowTime", 181, 8, K::Double},
    {"RedTime", 189, 8, K::Double},
    {"GreenLaps", 197, 4, K::Int32},
    {"YellowLaps", 201, 4, K::Int32},
    {"Reserved205", 205, 4, K::Bytes},
    {"FlagStartTime", 209, 8, K::Double},
    {"PitLaps", 217, 4, K::Int32},
    {"SplicedRound", 221, 4, K::Int32},
    {"Leader", 225, 4, K::String},
    {"PitStatus", 229, 2, K::UInt16},
    {"SessionID", 231, 4, K::Int32},
    {"StandingsRoundLapped", 235, 4, K::Int32},
    {"EventID", 239, 4, K::Int32},
    {"StandingsRound", 243, 4, K::Int32},
    {"TimeScale", 247, 4, K::Int32},
    {"TimeDigits", 251, 4, K::Int32},
    {"PaceLaps", 255, 4, K::Int32},
    {"TimeOfDay", 259, 8, K::Int64},
    {"TimeOfDayOffset", 267, 4, K::Int32},
    {"Reserved271", 271, 4, K::Bytes},
    {"EstimatedLapsToGo", 275, 4, K::Int32},
    {"Reserved279", 279, 4, K::Bytes},
    {"AmbTemp", 283, 8, K::Double},
    {"TrackTemp", 291, 8, K::Double},
    {"Humidity", 299, 8, K::Double},
    {"Pressure", 307, 8, K::Double},
    {"WindSpeed", 315, 8, K::Double},
    {"WindDirection", 323, 4, K::String},
    {"Reserved327", 327, 32, K::Bytes},
    {"DewPoint", 359, 8, K::Double},
    {"HeatIndex", 367, 8, K::Double},
    {"WeatherDateTime", 375, 8, K::Double},
    {"BestNTFCompetitor", 383, 4, K::Int32},
    {"BestNTFTime", 387, 4, K::Int32},
    {"Metric", 391, 1, K::Bool},
    {"ProjectedFinishTime", 392, 8, K::Double},
    {"YellowStartTime", 400, 4, K::Int32},
    {"Field404", 404, 270, K::Record, "TLapTimes"},
    {"Field674", 674, 270, K::Record, "TLapTimes"},
    {"CombineQSessions", 944, 1, K::Bool},
    {"Field945", 945, 4, K::Int32},
    {"ManufacturerPoints", 949, 4, K::DynArray, "TValuePair"},
    {"Field953", 953, 4, K::Int32},
    {"Reserved957", 957, 12, K::Bytes},
    {"WarnThresholdLaps", 969, 4, K::Int32},
    {"AlertThresholdLaps", 973, 4, K::Int32},
    {"LastCarOnLap", 977, 4, K::Int32},
    {"FirstCarToTakeChecker", 981, 4, K::Int32},
    {"SplicedFeedBegan", 985, 8, K::Int64},
};

// TTrackData, 151 bytes.
const ExpectedField kTTrackDataLayout[] = {
    {"Reserved0", 0, 10, K::Bytes},
    {"Field10", 10, 4, K::String},
    {"SessionCode", 14, 4, K::String},
    {"TrackName", 18, 4, K::String},
    {"Venue", 22, 4, K::String},
    {"TrackLength", 26, 8, K::Double},
    {"Field34", 34, 8, K::Double},
    {"SectionCount", 42, 4, K::Int32},
    {"TrackSectionCount", 46, 4, K::Int32},
    {"SpeedTrapCount", 50, 4, K::Int32},
    {"SectorCount", 54, 4, K::Int32},
    {"Reserved58", 58, 4, K::Bytes},
    {"LapStartLine", 62, 4, K::String},
    {"LapStartLineIndex", 66, 4, K::Int32},
    {"LapEndLine", 70, 4, K::String},
    {"LapEndLineIndex", 74, 4, K::Int32},
    {"StartFinishLine", 78, 4, K::String},
    {"Field82", 82, 4, K::Int32},
    {"MinLapTime", 86, 4, K::Int32},
    {"OutLapSection", 90, 4, K::String},
    {"InLapSection", 94, 4, K::String},
    {"AccelSection", 98, 4, K::String},
    {"OutLapSectionIndex", 102, 4, K::Int32},
    {"InLapSectionIndex", 106, 4, K::Int32},
    {"AccelSectionIndex", 110, 4, K::Int32},
    {"LayoutLocked", 114, 1, K::Bool},
    {"Reserved115", 115, 1, K::Bytes},
    {"PitLaneSpansStart", 116, 1, K::Bool},
    {"SectionsComplete", 117, 1, K::Bool},
    {"IsOval", 118, 1, K::Bool},
    {"LastTrackRecord", 119, 4, K::String},
    {"Field123", 123, 4, K::String},
    {"Sections", 127, 4, K::DynArray, "TSectionData"},
    {"SpeedTraps", 131, 4, K::DynArray, "TSectionData"},
    {"PitSections", 135, 4, K::DynArray, "TSectionData"},
    {"Sectors", 139, 4, K::DynArray, "TSectionData"},
    {"Field143", 143, 4, K::DynArray, "TSectionData"},
    {"TimeLines", 147, 4, K::DynArray, "TTimeLine"},
};

// TSectionData, 81 bytes.
const ExpectedField kTSectionDataLayout[] = {
    {"Name", 0, 4, K::String},
    {"Alias", 4, 4, K::String},
    {"Length", 8, 8, K::Double},
    {"StartPosition", 16, 8, K::Double},
    {"EndPosition", 24, 8, K::Double},
    {"StartLine", 32, 4, K::String},
    {"EndLine", 36, 4, K::String},
    {"Reserved40", 40, 4, K::Bytes},
    {"X", 44, 4, K::Int32},
    {"Y", 48, 4, K::Int32},
    {"Active", 52, 1, K::Bool},
    {"SectionType", 53, 4, K::String},
    {"SectionFlag", 57, 4, K::String},
    {"Field61", 61, 4, K::String},
    {"Reserved65", 65, 16, K::Bytes},
};

// TTimeLine, 78 bytes.
const ExpectedField kTTimeLineLayout[] = {
    {"Name", 0, 4, K::String},          {"TrackLine", 4, 4, K::String},
    {"Position", 8, 8, K::Double},      {"IsPitLine", 16, 1, K::Bool},
    {"Active", 17, 1, K::Bool},         {"LastElapsedTime", 18, 4, K::Int32},
    {"LastTOD", 22, 8, K::Int64},       {"LastCarNumber", 30, 4, K::String},
    {"Field34", 34, 4, K::Int32},       {"Temperature", 38, 8, K::Double},
    {"Field46", 46, 8, K::Double},      {"TempLocationX", 54, 4, K::Int32},
    {"TempLocationY", 58, 4, K::Int32}, {"ZIDLoopIndex", 62, 4, K::Int32},
    {"Alias", 66, 4, K::String},        {"LastCrossingDateTime", 70, 8, K::Double},
};

// TFlagInfo, 76 bytes.
const ExpectedField kTFlagInfoLayout[] = {
    {"Field0", 0, 4, K::Int32},       {"TrackStatus", 4, 4, K::String},   {"DateTime", 8, 8, K::Double},
    {"ElapsedTime", 16, 4, K::Int32}, {"Leader", 20, 4, K::String},       {"LeaderLap", 24, 4, K::Int32},
    {"GreenTime", 28, 4, K::Int32},   {"GreenLaps", 32, 4, K::Int32},     {"YellowTime", 36, 4, K::Int32},
    {"YellowLaps", 40, 4, K::Int32},  {"RedTime", 44, 4, K::Int32},       {"NumYellows", 48, 4, K::Int32},
    {"LeadChanges", 52, 4, K::Int32}, {"AverageSpeed", 56, 8, K::Double}, {"Reserved64", 64, 8, K::Bytes},
    {"FlagText", 72, 4, K::String},
};
// Ties a record's name and streamed size to its table of rows. The span only views the table,
// which works because the tables are namespace-scope constants that live as long as the program.
// It also carries the row count, so adding or removing a row needs no second edit here.
struct ExpectedLayout {
  const char* record;
  int32_t size;
  std::span<const ExpectedField> fields;
};

// The records checked field by field. A size stated here appears again in the totals of the
// packing test, so a record that grows needs both places changed along with its rows. Records
// listed only in those totals are checked for size and packing, not for individual names and
// kinds.
const ExpectedLayout kLayouts[] = {
    {"TCompetitorInfo", 6056, kTCompetitorInfoLayout},
    {"TLapTimes", 270, kTLapTimesLayout},
    {"TSectionTimes", 113, kTSectionTimesLayout},
    {"TCrossingInfo", 97, kTCrossingInfoLayout},
    {"TStint", 112, kTStintLayout},
    {"TTeamDriver", 60, kTTeamDriverLayout},
    {"TTelemetryData", 577, kTTelemetryDataLayout},
    {"ArrayOfTelemetryData", 12, kArrayOfTelemetryDataLayout},
    {"TSessionInfo", 993, kTSessionInfoLayout},
    {"TTrackData", 151, kTTrackDataLayout},
    {"TSectionData", 81, kTSectionDataLayout},
    {"TTimeLine", 78, kTTimeLineLayout},
    {"TFlagInfo", 76, kTFlagInfoLayout},
};

// Linear search through the registered descriptors that returns the first whose name matches.
// Because the argument is a string_view, the comparison is by characters, case included, and not
// by pointer, so a literal from a table in this test matches a name stored elsewhere.
const RecordDescriptor* FindRecord(std::string_view name) {
  for (const RecordDescriptor* record : AllRecordDescriptors())
    if (name == record->name) return record;
  // An unknown name yields null and no failure of its own, so callers must assert on the result
  // before they dereference it.
  return nullptr;
}

// The name an element or embedded record is known by in the layouts above.
std::string TypeName(const TypeDescriptor& type) {
  // For a record the name comes from the descriptor it points to, so a lap array's element gives
  // "TLapTimes". The next two cases return the exact spellings used in the tables, "string" for
  // DriverIDs and "Int32" for FuelWindowLaps. Any further kind falls back to its kind name, and a
  // table row must then use that text.
  if (type.kind == K::Record) return type.record->name;
  if (type.kind == K::String) return "string";
  if (type.kind == K::Int32) return "Int32";
  return FieldKindName(type.kind);
}

// Every field's accessor lands inside the record and no two fields share an address.
template <class T>
void ExpectAccessorsInside() {
  // A real object is needed because the accessors turn a base pointer into a member address. Its
  // values are never read here; only addresses are compared.
  T record;
  const RecordDescriptor& layout = RecordDescriptorOf<T>();
  const auto* first = reinterpret_cast<const unsigned char*>(&record);
  // Holds the start address of each field visited so far. The walk stays on the record's own
  // fields and does not descend into embedded records, whose first field can start at the same
  // address as the embedded record itself and would count as a duplicate.
  std::set<const void*> seen;
  for (const FieldDescriptor& field : layout.fields) {
    const auto* at = static_cast<const unsigned char*>(field.Address(&record));
    // Together with the next check this forms a half-open range. A field may start exactly at the
    // object's first byte, but an address equal to first + sizeof(T) is one past the end and
    // fails. The bound is the C++ size, not layout.size, since the two views of the record need
    // not be equally large.
    EXPECT_GE(at, first) << layout.name << "." << field.name;
    EXPECT_LT(at, first + sizeof(T)) << layout.name << "." << field.name;
    // insert reports false in second when the address is already present, which is what happens if
    // two descriptors were bound to the same member, for instance after a copied line kept the old
    // member name.
    EXPECT_TRUE(seen.insert(at).second) << layout.name << "." << field.name << " shares an address";
  }
}

}  // namespace

// Compares descriptors with the tables by position, so the order of fields counts as much as their
// content. Swapping two descriptors of equal width fails on their names even though the record's
// size stays the same.
TEST(RecordDescriptors, StreamedLayoutsMatchTheRecordImages) {
  for (const ExpectedLayout& expected : kLayouts) {
    // Adds the record's name to every failure reported inside this iteration. The messages below
    // can therefore name just the field, which matters for names such as LapTime that occur in
    // several records.
    SCOPED_TRACE(expected.record);
    const RecordDescriptor* record = FindRecord(expected.record);
    // Fatal because the lines below dereference the pointer. A missing record ends the whole test,
    // so layouts later in the table are not compared in that run.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, expected.size);
    // The counts must agree before the loop, which indexes both sequences with a limit taken from
    // the expected rows. With fewer descriptors than rows, record->fields[i] would run past its
    // end.
    ASSERT_EQ(record->fields.size(), expected.fields.size());
    for (size_t i = 0; i < expected.fields.size(); ++i) {
      const ExpectedField& want = expected.fields[i];
      const FieldDescriptor& got = record->fields[i];
      // Compares the characters, as the two pointers come from different literals. The message
      // gives the index instead of a name because the name itself is what is in question here.
      EXPECT_STREQ(got.name, want.name) << "field " << i;
      EXPECT_EQ(got.offset, want.offset) << want.name;
      EXPECT_EQ(got.width, want.width) << want.name;
      EXPECT_EQ(got.kind, want.kind) << want.name;
      // The kind is held twice, on the field and on its type descriptor. Code that switches on one
      // and then follows members of the other relies on the two agreeing.
      EXPECT_EQ(got.type->kind, got.kind) << want.name;
      // The branch follows the expected kind. The width check alone would not be enough, since it
      // cannot tell which record type is embedded: BestLap must be 270 wide and also lead to the
      // TLapTimes descriptor.
      if (want.kind == K::Record) {
        EXPECT_EQ(TypeName(*got.type), want.of) << want.name;
      }
      if (want.kind == K::DynArray) {
        // The array's own width is 4 whatever it holds, so the element type is the only thing that
        // separates LapTimes from PitStopTimes. The pointer is asserted first because the next
        // line dereferences it.
        ASSERT_NE(got.type->element, nullptr) << want.name;
        EXPECT_EQ(TypeName(*got.type->element), want.of) << want.name;
      }
    }
  }
}

// Works in two passes: the first compares the set of records and their sizes with fixed totals,
// the second walks each descriptor and derives the size again from its fields. A wrong width
// therefore shows up either as a gap inside the record or as a wrong end.
TEST(RecordDescriptors, EveryLayoutIsPackedToItsSize) {
  struct Total {
    const char* record;
    int32_t size;
  };
  // Each registered record needs a line here with its streamed size. These are packed sizes, so
  // they must not be replaced by sizeof, which follows the compiler's alignment and the size of
  // the string and array classes in memory.
  const Total totals[] = {
      {"TCompetitorInfo", 6056}, {"TTeamDriver", 60},    {"TLapTimes", 270},      {"TSectionTimes", 113},
      {"TCrossingInfo", 97},     {"TStint", 112},        {"TTelemetryData", 577}, {"ArrayOfTelemetryData", 12},
      {"TSessionInfo", 993},     {"TTrackData", 151},    {"TSectionData", 81},    {"TTimeLine", 78},
      {"TFlagInfo", 76},         {"TValuePair", 24},     {"TClassLeader", 866},   {"TScoreboard", 8},
      {"TReplayState", 7908},    {"TLapInfo", 32},       {"TLineCrossings", 28},  {"TLapDetails", 12},
      {"THeatMap", 16},          {"TAnnouncements", 12},
  };
  // The equal count closes the check in the other direction. The loop shows that each listed name
  // is registered; with distinct names and the same number of entries, nothing is left over in the
  // registry. It is not fatal, so after a mismatch the loop still runs and can name a record that
  // was not found.
  EXPECT_EQ(AllRecordDescriptors().size(), std::size(totals));
  for (const Total& total : totals) {
    const RecordDescriptor* record = FindRecord(total.record);
    ASSERT_NE(record, nullptr) << total.record;
    EXPECT_EQ(record->size, total.size) << total.record;
  }

  for (const RecordDescriptor* record : AllRecordDescriptors()) {
    SCOPED_TRACE(record->name);
    // Streamed offset at which the next field has to start, which is also the number of bytes
    // covered so far. It begins at 0, so the first field of each record must sit at offset 0.
    int32_t next = 0;
    std::set<std::string_view> names;
    for (const FieldDescriptor& field : record->fields) {
      // Catches gaps and overlaps alike. Unused stretches therefore have to be declared as fields
      // of their own: in TCompetitorInfo, Reserved92 covers bytes 92 to 99 so that LapsToGo can
      // start at 100.
      EXPECT_EQ(field.offset, next) << field.name;
      // Names must be unique within a record because Find looks a field up by name alone and could
      // reach only one of two equal ones. The same name in different records is fine, since the
      // set is created anew for each record.
      EXPECT_TRUE(names.insert(field.name).second) << field.name << " twice";
      // Compares addresses, so Find must return the entry held in record->fields and not a copy.
      // For the same reason the loop variable has to stay a reference.
      EXPECT_EQ(record->Find(field.name), &field);
      // Checks the widths that follow from the type. Kinds that reach the default branch are held
      // to their width only through the packing: a Bytes field, for example, has a length of its
      // own, 4 for Reserved12 and 72 for Reserved93 in TTelemetryData.
      switch (field.kind) {
        // An embedded record lies in the image in full, so its width is the size of its own
        // layout. BestLap starts at 574 and is 270 wide, which puts BestLapDelta at 844. Changing
        // TLapTimes therefore moves the later fields of each record that embeds it.
        case K::Record: EXPECT_EQ(field.width, field.type->record->size) << field.name; break;
        // These kinds take a fixed slot of 4 bytes in the image, however long the text or array is
        // and however large the C++ member is. FuelWindowLaps at 3569 is thus followed directly by
        // Field3573.
        case K::String:
        case K::DynArray:
        case K::ObjectRef: EXPECT_EQ(field.width, 4) << field.name; break;
        // A static array is stored in place, element after element, so its width is the count
        // times the streamed width of one element, with no length field and no padding between
        // elements.
        case K::StaticArray:
          EXPECT_EQ(field.width, field.type->count * field.type->element->width) << field.name;
          break;
        default: break;
      }
      // Restarts from the field's actual offset and not from the expected one. If every field
      // after some point is shifted by the same amount, only the first of them is reported instead
      // of the whole rest of the record.
      next = field.offset + field.width;
    }
    // The last field must end exactly at the declared size, so no bytes may trail behind it. In
    // TCompetitorInfo the final field starts at 6048 and is 8 wide, giving 6056.
    EXPECT_EQ(next, record->size);
    // An unknown name has to give null. The tests use that result to tell a renamed or missing
    // field from a present one.
    EXPECT_EQ(record->Find("NoSuchField"), nullptr);
  }
}

// The record type is a template argument, fixed at compile time, so the runtime list of
// descriptors cannot drive this test. A new record needs its own line here; the count check in the
// packing test compares the registry with the totals and does not notice an omission from this
// list.
TEST(RecordDescriptors, AccessorsReachTheirOwnMembers) {
  ExpectAccessorsInside<TCompetitorInfo>();
  ExpectAccessorsInside<TTeamDriver>();
  ExpectAccessorsInside<TLapTimes>();
  ExpectAccessorsInside<TSectionTimes>();
  ExpectAccessorsInside<TCrossingInfo>();
  ExpectAccessorsInside<TStint>();
  ExpectAccessorsInside<TTelemetryData>();
  ExpectAccessorsInside<ArrayOfTelemetryData>();
  ExpectAccessorsInside<TSessionInfo>();
  ExpectAccessorsInside<TTrackData>();
  ExpectAccessorsInside<TSectionData>();
  ExpectAccessorsInside<TTimeLine>();
  ExpectAccessorsInside<TFlagInfo>();
  ExpectAccessorsInside<TValuePair>();
  ExpectAccessorsInside<TClassLeader>();
  ExpectAccessorsInside<TScoreboard>();
  ExpectAccessorsInside<TReplayState>();
  ExpectAccessorsInside<TLapInfo>();
  ExpectAccessorsInside<TLineCrossings>();
  ExpectAccessorsInside<TLapDetails>();
  ExpectAccessorsInside<THeatMap>();
  ExpectAccessorsInside<TAnnouncements>();
}

// Sets members directly and reads them through descriptors, then does the reverse. Using both
// directions shows that the accessor refers to the member itself and not to a copy of it.
TEST(RecordDescriptors, AccessorsReadAndWriteEachKind) {
  const RecordDescriptor& layout = RecordDescriptorOf<TCompetitorInfo>();
  // Shortens the lookups below. A fatal ASSERT cannot be used because it returns void, while this
  // lambda returns a reference; the check only records the failure. Names passed in must therefore
  // exist in the layout, as the pointer is dereferenced either way.
  auto field = [&](const char* name) -> const FieldDescriptor& {
    const FieldDescriptor* found = layout.Find(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
  };
  TCompetitorInfo car;
  car.RegNr = QStringLiteral("77");
  // Negative values show that the sign survives at both widths: -1 is stored in a 32-bit field
  // here and in a 64-bit field on the next line. Read as unsigned 32 bits it would come back as
  // 4294967295.
  car.Marker = -1;
  car.ElapsedTime = -1;
  car.Reserved12 = {1, 2, 3, 4};
  // This member is reached below under the layout name Field3573. The descriptor's name and the
  // C++ member's name are separate, so renaming the member does not by itself change the name that
  // Find accepts.
  car.LineChartColumn = 42;
  car.Selected = true;
  car.LastCrossingTOD = 45000.5;

  // The template argument names the C++ type of the member, not its streamed form: QString for
  // String, int32_t for Int32, int64_t for Int64. It has to match the field's kind, because the
  // caller alone chooses it.
  EXPECT_EQ(FieldValue<QString>(field("RegNr"), &car), QStringLiteral("77"));
  EXPECT_EQ(FieldValue<int32_t>(field("Marker"), &car), -1);
  EXPECT_EQ(FieldValue<int64_t>(field("ElapsedTime"), &car), -1);
  EXPECT_EQ(FieldValue<int32_t>(field("Field3573"), &car), 42);
  EXPECT_TRUE(FieldValue<bool>(field("Selected"), &car));
  EXPECT_EQ(FieldValue<double>(field("LastCrossingTOD"), &car), 45000.5);
  // A Bytes field is read as raw bytes from its address. The four bytes were set to different
  // values, so finding 4 at index 3 also shows that they are in order.
  const auto* reserved = static_cast<const uint8_t*>(field("Reserved12").Address(&car));
  EXPECT_EQ(reserved[3], 4);

  // FieldValue yields a reference, so it can stand on the left of an assignment and change the
  // record in place.
  FieldValue<int64_t>(field("LapsLed"), &car) = 12;
  // The value is above 32767 on purpose for an unsigned field: 0xBEEF is 48879, but a signed
  // 16-bit reading would give -16657 and fail the comparison below.
  FieldValue<uint16_t>(field("Field390"), &car) = 0xBEEF;
  // Index 15 is the last byte of this field, which is 16 wide, so the write tests the far end of
  // the block and not just its start.
  static_cast<uint8_t*>(field("Reserved6016").Address(&car))[15] = 9;
  EXPECT_EQ(car.LapsLed, 12);
  EXPECT_EQ(car.Field390, 0xBEEF);
  EXPECT_EQ(car.Reserved6016[15], 9);

  // An embedded lap is walked through its own layout.
  const FieldDescriptor& bestLap = field("BestLap");
  // Compares pointers: the embedded field must lead to the very descriptor that RecordDescriptorOf
  // returns, not to an equal copy. The assertion is fatal because the record is dereferenced
  // below.
  ASSERT_EQ(bestLap.type->record, &RecordDescriptorOf<TLapTimes>());
  // The address of the embedded lap serves as the base for fields of the inner layout, whose
  // descriptors know nothing of the outer record. In the streamed image the matching sum is 574
  // for BestLap plus 12 for LapTime, which is 586.
  void* lap = bestLap.Address(&car);
  FieldValue<int64_t>(*bestLap.type->record->Find("LapTime"), lap) = 83456;
  EXPECT_EQ(car.BestLap.LapTime, 83456);

  // A dynamic array is sized and filled through its type.
  const FieldDescriptor& lapTimes = field("LapTimes");
  // Points at the array object inside the car, not at its first element. That is why the same
  // pointer can be passed to setLength, length and elementAt, before and after the array is
  // resized.
  void* laps = lapTimes.Address(&car);
  lapTimes.type->setLength(laps, 3);
  EXPECT_EQ(car.LapTimes.Length(), 3);
  EXPECT_EQ(lapTimes.type->length(laps), 3);
  // Index 2 is the last valid one after setting the length to 3. It tests the step between
  // elements, which must be the size of the C++ element; index 0 would match with any step.
  EXPECT_EQ(lapTimes.type->elementAt(laps, 2), &car.LapTimes[2]);
  EXPECT_EQ(lapTimes.type->element->record, &RecordDescriptorOf<TLapTimes>());

  // The same calls on an array of plain integers. Its element type has a kind but is not a record,
  // so the element address is cast to int32_t and written directly. The length must be set first,
  // since index 1 exists only from length 2 upwards.
  const FieldDescriptor& fuelLaps = field("FuelWindowLaps");
  fuelLaps.type->setLength(fuelLaps.Address(&car), 2);
  *static_cast<int32_t*>(fuelLaps.type->elementAt(fuelLaps.Address(&car), 1)) = 31;
  EXPECT_EQ(car.FuelWindowLaps[1], 31);
  EXPECT_EQ(fuelLaps.type->element->kind, K::Int32);

  // An object reference is held as a shared pointer in memory. Comparing two of them compares the
  // objects they point to by address, so the accessor must give the same picture, not one that
  // merely looks alike.
  car.NumberBitmap = std::make_shared<NumberPicture>();
  EXPECT_EQ(FieldValue<NumberPictureRef>(field("NumberBitmap"), &car), car.NumberBitmap);
}

// Covers values that are described without an enclosing field. TypeDescriptorOf starts from the
// C++ type itself, so the caller passes the address of the whole value where the earlier test
// passed field.Address.
TEST(RecordDescriptors, WholeValuesOfTheStreamBlocks) {
  const TypeDescriptor& competitors = TypeDescriptorOf<ArrayOfCompetitors>();
  EXPECT_EQ(competitors.kind, K::DynArray);
  EXPECT_EQ(competitors.element->record, &RecordDescriptorOf<TCompetitorInfo>());
  EXPECT_EQ(TypeDescriptorOf<ArrayOfFlagInfo>().element->record, &RecordDescriptorOf<TFlagInfo>());
  EXPECT_EQ(TypeDescriptorOf<TTrackData>().record, &RecordDescriptorOf<TTrackData>());
  // For a whole record, the type's width is the streamed size of its layout, the same 993 that the
  // tables give for TSessionInfo.
  EXPECT_EQ(TypeDescriptorOf<TSessionInfo>().width, 993);

  // A free-standing array is resized and filled through its type alone. Writing to index 1 and
  // reading table[1] back shows that elementAt returns the live element.
  ArrayOfCompetitors table;
  competitors.setLength(&table, 2);
  static_cast<TCompetitorInfo*>(competitors.elementAt(&table, 1))->RegNr = QStringLiteral("5");
  EXPECT_EQ(table[1].RegNr, QStringLiteral("5"));

  // The replay state's nine orders sit in place.
  TReplayState replay;
  const FieldDescriptor* orders = RecordDescriptorOf<TReplayState>().Find("Orders");
  ASSERT_NE(orders, nullptr);
  // The count is part of the type because the length is fixed. The check on the next line uses
  // index 8, the last of the nine, so that a wrong step between elements would show.
  EXPECT_EQ(orders->type->count, 9);
  EXPECT_EQ(orders->type->elementAt(orders->Address(&replay), 8), &replay.Orders[8]);

  // The manufacturer points hold variants, which a stream cannot carry.
  const FieldDescriptor* points = RecordDescriptorOf<TSessionInfo>().Find("ManufacturerPoints");
  ASSERT_NE(points, nullptr);
  // Follows the chain from the array field to its element type, on to the record TValuePair and to
  // the field in it. The variant is thus found only by looking into the element, as the outer
  // field itself just reports a DynArray.
  EXPECT_EQ(points->type->element->record->Find("Value")->kind, K::Variant);
  EXPECT_STREQ(FieldKindName(K::Variant), "Variant");
}
