#include "grids/cells/ResultCodes.h"

#include <QHash>

#include "model/Lookups.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

namespace {
const ResultCode kCodes[] = {
    {"CK", ResultColumn_CK, "Check box to select competitor for other reports."},
    {"P", ResultColumn_P, "Position"},
    {"Nr", ResultColumn_Nr, "Car Number"},
    {"Name", ResultColumn_Name, "Driver Name"},
    {"FL", ResultColumn_FL, "Fast Lap"},
    {"FastTime", ResultColumn_FastTime, "Fast Lap Time"},
    {"BestSpeed", ResultColumn_BestSpeed, "Fast Lap Speed"},
    {"LapTime", ResultColumn_LastTime, "Last Lap Time"},
    {"LastTime", ResultColumn_LastTime, "Last Lap Time"},
    {"Laps", ResultColumn_Laps, "Laps Completed"},
    {"LastSpeed", ResultColumn_LastSpeed, "Last Lap Speed"},
    {"Pace", ResultColumn_Pace, "Last Lap Delta to P1"},
    {"\u00B1 FLT", ResultColumn_DeltaFLT, "Delta to Fast Lap Time"},
    {"Gap", ResultColumn_Gap, "Delta to preceding car"},
    {"CLSGap", ResultColumn_CLSGap, "Gap to previous car in class"},
    {"Gap SPD", ResultColumn_GapSPD, "Delta in speed to preceding car"},
    {"GapOnTrack", ResultColumn_GapOnTrack, "Delta to previous car on track, time behind previous car"},
    {"GapToNext", ResultColumn_GapToNext, "Delta to next car on track, time ahead of next car"},
    {"TOD", ResultColumn_TOD, ""},
    {"ElapsedTime", ResultColumn_ElapsedTime, "ElapsedTime of last S/F crossing"},
    {"PTS", ResultColumn_PTS, "Points if race ended with current results"},
    {"PTime", ResultColumn_PTime, "Previous Fast Lap Time"},
    {"\u00B1 PT", ResultColumn_DeltaPT, "Delta to Previous Fast Lap Time"},
    {"FTwoA", ResultColumn_FTwoA, ""},
    {"FTwOT", ResultColumn_FTwOT, ""},
    {"FTwoOT", ResultColumn_FTwoOT, ""},
    {"PIC", ResultColumn_PIC, "Place In Class"},
    {"CLASS", ResultColumn_CLASS, "Class Name"},
    {"STINT", ResultColumn_STINT, "Elapsed Time of Current Stint"},
    {"Diff", ResultColumn_Diff, "Delta to P1"},
    {"CLSDiff", ResultColumn_CLSDiff, "Gap to class leader"},
    {"Diff SPD", ResultColumn_DiffSPD, "Delta to P1 in speed"},
    {"Gap2Us", ResultColumn_Gap2Us, "Gap to Team Car"},
    {"TrackGap2Us", ResultColumn_TrackGap2Us, "Gap to team car on track"},
    {"BehindUs", ResultColumn_BehindUs, "time ahead of team car on track"},
    {"AheadUs", ResultColumn_AheadUs, "time behind of team car on track"},
    {"L2Pass", ResultColumn_L2Pass, ""},
    {"Pits", ResultColumn_Pits, "Number of Pit Stops made"},
    {"LSP", ResultColumn_LSP, "Laps Since Pit"},
    {"LSP_MAX", ResultColumn_LSP_MAX, "Maximum Laps Since Pit"},
    {"LSP_MAXG", ResultColumn_LSP_MAXG, ""},
    {"LSP_LAST", ResultColumn_LSP_LAST, "Previous Laps Since Pit"},
    {"GLSP", ResultColumn_GLSP, "Green Laps Since Pit"},
    {"TCL", ResultColumn_TCL, "Tire Change Lap"},
    {"LST", ResultColumn_LST, "Laps Since Tires"},
    {"TSP", ResultColumn_TSP, "Time Since Pit"},
    {"LapsDown", ResultColumn_LD, "Laps down to P1"},
    {"LD", ResultColumn_LD, ""},
    {"OR", ResultColumn_OR, "Overall Rank"},
    {"BestTime", ResultColumn_BestTime, "Best Overall Lap Time"},
    {"Status", ResultColumn_Status, "Competitor Status"},
    {"Flag", ResultColumn_Flag, ""},
    {"St", ResultColumn_St, "Start Position"},
    {"Led", ResultColumn_Led, "Number of Laps Led"},
    {"MNT", ResultColumn_MNT, "Number of Driving Moments"},
    {"P2P", ResultColumn_P2P, "Push To Pass"},
    {"Tire", ResultColumn_Tire, "Current Tire Type on Car"},
    {"TireLaps", ResultColumn_TireLaps, "Laps Per Tire Type for Primary/Alternate/Wet"},
    {"LPit", ResultColumn_LPit, "Lap of Last Pit Stop"},
    {"Outing Laps", ResultColumn_OutingLaps, "Visual display of laps since last pit"},
    {"MSP", ResultColumn_MSP, "Distance since Pit Stop"},
    {"ThisPit", ResultColumn_ThisPit, "Pit Lane time for current or latest pit stop"},
    {"LastPit", ResultColumn_LastPit, "Pit Lane time for previous pit stop"},
    {"QWU", ResultColumn_QWU, "Oval Qualfying Warm Up Lap Time/Speed"},
    {"QL1", ResultColumn_QL1, "Oval Qualfiying Lap 1 Time/Speed"},
    {"QL2", ResultColumn_QL2, "Oval Qualfiying Lap 2 Time/Speed"},
    {"QL3", ResultColumn_QL3, "Oval Qualfiying Lap 3 Time/Speed"},
    {"QL4", ResultColumn_QL4, "Oval Qualfiying Lap 4 Time/Speed"},
    {"QTotal", ResultColumn_QTotal, "Oval Qualifying Total Lap Times or Average Lap Speed"},
    {"QLTime", ResultColumn_QLTime, "Oval Qualifying Average Lap Time"},
    {"QSpeed", ResultColumn_QSpeed, "Oval Qualifying Average Lap Speed"},
    {"QStatus", ResultColumn_QStatus, "Qualifying Status"},
    {"QLaps", ResultColumn_QLaps, "Number of Qualifying Laps Completed"},
    {"QRank", ResultColumn_QRank, "Qualfying Rank"},
    {"QAttempt", ResultColumn_QAttempt, "Oval Qualifying Attempt Number"},
    {"QDay", ResultColumn_QDay, "Oval Qualifying Day of attempt"},
    {"QTarget", ResultColumn_QTarget, "Lap Time required to match each competitor for current qualifier"},
    {"QTotal+", ResultColumn_QTotalPlus, "Projected Qualifying Total Time or Average Speed"},
    {"Tow FL", ResultColumn_TowFL, "minimum Gap On Track for Fast Lap, used to guage tow factor of Fast Lap"},
    {"Tow LL", ResultColumn_TowLL, "minimum Gap On Track for Last Lap, used to guage tow factor of Last Lap"},
    {"Proj.", ResultColumn_Proj, "Projected Lap Time/Speed"},
    {"PIC+", ResultColumn_PICPlus, ""},
    {"P+", ResultColumn_PPlus, "Projected Rank based on Projected Lap Time/Speed"},
    {"LP+", ResultColumn_LPPlus, "Live Projected Rank, including Projected Lap Times of active competitors"},
    {"LLR", ResultColumn_LLR, "Last Lap Rank"},
    {"NTFLap", ResultColumn_NTFLap, "Non-Tow Fast Lap"},
    {"NTFTime", ResultColumn_NTFTime, "Non-Tow Fast Lap Time"},
    {"NTFSpeed", ResultColumn_NTFSpeed, "Non-Tow Fast Lap Speed"},
    {"NTR", ResultColumn_NTR, "Non-Tow Rank"},
    {"Team", ResultColumn_Team, "Team Name"},
    {"Make", ResultColumn_Make, ""},
    {"Engine", ResultColumn_Engine, "Engine Supplier"},
    {"Chassis", ResultColumn_Chassis, ""},
    {"Aero", ResultColumn_Aero, ""},
    {"TireSupplier", ResultColumn_TireSupplier, ""},
    {"MaxL", ResultColumn_MaxL, "Maximum Laps possible for competitor based on Time Remaining/Leader Laps"},
    {"L2G", ResultColumn_L2G, "Maximum Laps To Go for competitor based on Time Remaining/Leader Laps"},
    {"RollAvg", ResultColumn_RollAvg, "Rolling Lap Average, average of last x number of laps"},
    {"BRollLap", ResultColumn_BRollLap, "Best Rolling Lap Time"},
    {"BP", ResultColumn_BP, "Best Position in session"},
    {"Passes", ResultColumn_Passes, "Passes on track"},
    {"Optimal", ResultColumn_Optimal, "Optimal Lap Time"},
    {"Sponsor", ResultColumn_Sponsor, ""},
    {"TopSpeed", ResultColumn_TopSpeed, "Top Speed of any speed trap in session"},
    {"LastTrap", ResultColumn_LastTrap, "Top Speed of any speed trap on last lap"},
    {"2ndFTime", ResultColumn_2ndFTime, ""},
    {"EntrantPTS", ResultColumn_EntrantPTS, ""},
    {"EnginePTS", ResultColumn_EnginePTS, ""},
    {"ChassisPTS", ResultColumn_ChassisPTS, ""},
    {"DriverID", ResultColumn_DriverID, ""},
    {"License", ResultColumn_Rating, ""},
    {"Rating", ResultColumn_Rating, ""},
    {"DriverFL", ResultColumn_DriverFL, ""},
    {"DriverFLTime", ResultColumn_DriverFLTime, ""},
    {"%LED", ResultColumn_PctLED, "% Laps Led"},
    {"%COMP", ResultColumn_PctCOMP, "% Laps Completed"},
    {"ARank", ResultColumn_ARank, "Average Rank"},
    {"\u00B1 LastStop", ResultColumn_DeltaLastStop, "Change in position since last stop"},
    {"\u00B1 Restart", ResultColumn_DeltaRestart, "Total Change in position on Restarts"},
    {"\u00B1 Restart+", ResultColumn_DeltaRestartPlus, ""},
    {"TMPG", ResultColumn_TMPG, ""},
    {"LMPG", ResultColumn_LMPG, ""},
    {"MPG", ResultColumn_MPG, ""},
    {"TotalFuel", ResultColumn_TotalFuel, ""},
    {"FuelUsed", ResultColumn_FuelUsed, ""},
    {"LFuelUsed", ResultColumn_LFuelUsed, ""},
    {"CurrentSection", ResultColumn_Sec, ""},
    {"Section", ResultColumn_Sec, ""},
    {"Sec", ResultColumn_Sec, ""},
    {"LastLine", ResultColumn_Line, ""},
    {"Line", ResultColumn_Line, ""},
    {"SectionSpeed", ResultColumn_SecSpd, ""},
    {"SecSpd", ResultColumn_SecSpd, ""},
    {"Hybrid", ResultColumn_Hybrid, ""},
    {"HybridG", ResultColumn_HybridG, ""},
    {"FireBottle", ResultColumn_FireBottle, ""},
    {"LTR", ResultColumn_LTR, "Lap Time Remaining, time remaining in current lap compared to selected base lap"},
    {"Imp", ResultColumn_Imp, "Positions improved since start of race"},
    {"MKR", ResultColumn_MKR, ""},
    {"PR", ResultColumn_PR, ""},
};
constexpr int kCodeCount = sizeof(kCodes) / sizeof(kCodes[0]);
static_assert(kCodeCount == 140);

// The codes as QStrings, made once ("±" and "%" are part of them).
const QStringList& CodeTexts() {
  static const QStringList texts = [] {
    QStringList list;
    for (const ResultCode& code : kCodes) list << QString::fromUtf8(code.Code);
    return list;
  }();
  return texts;
}

// The title with every text of `removed` taken out, trimmed, read as an integer.
bool ReadNumber(QString title, const QStringList& removed, int32_t& n) {
  for (const QString& text : removed) title.remove(text);
  return TryTextToInt(title.trimmed(), n);
}
}  // namespace

const ResultCode* ResultCodes() { return kCodes; }
int ResultCodeCount() { return kCodeCount; }

int FindResultCode(const QString& title) {
  // Looked up afresh for every cell; a table of the codes keeps that cheap for wide grids.
  static const QHash<QString, int> indexes = [] {
    QHash<QString, int> table;
    const QStringList& texts = CodeTexts();
    for (int i = texts.size() - 1; i >= 0; --i) table.insert(texts[i], i);  // the first of equal codes wins
    return table;
  }();
  return indexes.value(title, -1);
}

QStringList ResultEditorCodes() {
  return {"P",        "Nr",           "Name",        "Laps",     "LapTime",     "LastSpeed", "Pace",        "FL",
          "FastTime", "BestSpeed",    "ElapsedTime", "Gap",      "Diff",        "Gap2Us",    "LapsDown",    "Status",
          "St",       "Led",          "MaxL",        "L2G",      "TrackGap2Us", "BehindUs",  "AheadUs",     "LLR",
          "Pits",     "LPit",         "LSP",         "LSP_MAX",  "LSP_LAST",    "TSP",       "Outing Laps", "MSP",
          "ThisPit",  "LastPit",      "Line",        "RollAvg",  "GapOnTrack",  "GapToNext", "Proj.",       "P+",
          "LP+",      "Optimal",      "BRollLap",    "LTR",      "CLASS",       "PIC",       "CLSDiff",     "CLSGap",
          "DriverFL", "DriverFLTime", "Rating",      "Team",     "Engine",      "Sponsor",   "Make",        "CK",
          "TopSpeed", "LastTrap",     "2ndFTime",    "3rdFTime", "Imp"};
}

QString ResultCodeMeaning(const QString& code) {
  const int index = FindResultCode(code);
  if (index < 0) return code == QLatin1String("WP") ? QStringLiteral("Worst Position in session") : QString();
  return QString::fromUtf8(kCodes[index].Meaning);
}

ResultTitleMatch MatchResultTitle(Session& session, const QString& title, int32_t laps) {
  ResultTitleMatch match;
  auto prefix = [&](ResultTitleRule rule, const QStringList& removed) {
    match.Rule = rule;
    match.NumberRead = ReadNumber(title, removed, match.N);
    return match;
  };
  if (title.contains(QLatin1String("FTime"))) return prefix(ResultTitleRule::FTime, {"FTime", "th", "nd", "st", "rd"});
  if (title.contains(QLatin1String("LAP_"))) return prefix(ResultTitleRule::Lap, {"LAP_"});
  if (title.contains(QLatin1String("LRank_"))) return prefix(ResultTitleRule::LRank, {"LRank_"});
  if (title.contains(QLatin1String("QRank_"))) return prefix(ResultTitleRule::QRank, {"QRank_"});
  if (title.contains(QLatin1String("TOP_"))) {
    match.Rule = ResultTitleRule::Top;
    QString rest = title;
    rest.remove(rest.indexOf(QLatin1String("TOP_")), 4);
    if (!rest.contains(u'%')) {
      match.NumberRead = TryTextToInt(rest.trimmed(), match.N);
      return match;
    }
    rest.remove(rest.indexOf(u'%'), 1);
    double percent = 0;
    match.NumberRead = TryTextToFloat(rest.trimmed(), DecimalSeparator(), percent);
    if (match.NumberRead) {
      const int64_t n = Round(percent / 100.0 * laps);
      match.N = n < 1 ? 1 : ClampToInt32(n);
    }
    return match;
  }
  int32_t section = FindSection(session, title);
  if (section >= 0) {
    match.Rule = ResultTitleRule::Section;
    match.N = section;
    return match;
  }
  const struct {
    const char* prefix;
    ResultTitleRule rule;
  } bests[] = {{"BL_", ResultTitleRule::BestLapSection},
               {"BLD_", ResultTitleRule::BestLapSectionDelta},
               {"BS_", ResultTitleRule::BestSection},
               {"BSD_", ResultTitleRule::BestSectionDelta}};
  for (const auto& best : bests) {
    QString rest = title;
    const int at = rest.indexOf(QLatin1String(best.prefix));
    if (at >= 0) rest.remove(at, static_cast<int>(qstrlen(best.prefix)));
    section = FindSection(session, rest);
    // The prefix must have been there: a bare section name was matched above.
    if (at >= 0 && section >= 0) {
      match.Rule = best.rule;
      match.N = section;
      return match;
    }
  }
  return match;
}
