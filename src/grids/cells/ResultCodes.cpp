/*
 * Turns a column title into what the grid should draw for it. An exact title is found by hash in a
 * fixed table that pairs each code with its renderer; other titles are taken apart into a rule and
 * a number or section index. The exact lookup has to come first, since the rules search for text
 * anywhere in the title and would also claim exact codes: "NTFTime" contains "FTime". The text
 * list and the hash are built on first use from the table and then kept, so the table is the one
 * place to add an exact code.
 */
#include "grids/cells/ResultCodes.h"

#include <QHash>

#include "model/Lookups.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

namespace {
// Several codes may share a renderer, as "LapTime" and "LastTime" do, so a renderer does not
// identify a code; the index does. The position in this table is what FindResultCode returns, so
// moving a row changes the index of the rows around it.
const ResultCode kCodes[] = {
    {"CK", ResultColumn_CK},
    {"P", ResultColumn_P},
    {"Nr", ResultColumn_Nr},
    {"Name", ResultColumn_Name},
    {"FL", ResultColumn_FL},
    {"FastTime", ResultColumn_FastTime},
    {"BestSpeed", ResultColumn_BestSpeed},
    {"LapTime", ResultColumn_LastTime},
    {"LastTime", ResultColumn_LastTime},
    {"Laps", ResultColumn_Laps},
    {"LastSpeed", ResultColumn_LastSpeed},
    {"Pace", ResultColumn_Pace},
    {"\u00B1 FLT", ResultColumn_DeltaFLT},
    {"Gap", ResultColumn_Gap},
    {"CLSGap", ResultColumn_CLSGap},
    {"Gap SPD", ResultColumn_GapSPD},
    {"GapOnTrack", ResultColumn_GapOnTrack},
    {"GapToNext", ResultColumn_GapToNext},
    {"TOD", ResultColumn_TOD},
    {"ElapsedTime", ResultColumn_ElapsedTime},
    {"PTS", ResultColumn_PTS},
    {"PTime", ResultColumn_PTime},
    {"\u00B1 PT", ResultColumn_DeltaPT},
    {"FTwoA", ResultColumn_FTwoA},
    {"FTwOT", ResultColumn_FTwOT},
    {"FTwoOT", ResultColumn_FTwoOT},
    {"PIC", ResultColumn_PIC},
    {"CLASS", ResultColumn_CLASS},
    {"STINT", ResultColumn_STINT},
    {"Diff", ResultColumn_Diff},
    {"CLSDiff", ResultColumn_CLSDiff},
    {"Diff SPD", ResultColumn_DiffSPD},
    {"Gap2Us", ResultColumn_Gap2Us},
    {"TrackGap2Us", ResultColumn_TrackGap2Us},
    {"BehindUs", ResultColumn_BehindUs},
    {"AheadUs", ResultColumn_AheadUs},
    {"L2Pass", ResultColumn_L2Pass},
    {"Pits", ResultColumn_Pits},
    {"LSP", ResultColumn_LSP},
    {"LSP_MAX", ResultColumn_LSP_MAX},
    {"LSP_MAXG", ResultColumn_LSP_MAXG},
    {"LSP_LAST", ResultColumn_LSP_LAST},
    {"GLSP", ResultColumn_GLSP},
    {"TCL", ResultColumn_TCL},
    {"LST", ResultColumn_LST},
    {"TSP", ResultColumn_TSP},
    {"LapsDown", ResultColumn_LD},
    {"LD", ResultColumn_LD},
    {"OR", ResultColumn_OR},
    {"BestTime", ResultColumn_BestTime},
    {"Status", ResultColumn_Status},
    {"Flag", ResultColumn_Flag},
    {"St", ResultColumn_St},
    {"Led", ResultColumn_Led},
    {"MNT", ResultColumn_MNT},
    {"P2P", ResultColumn_P2P},
    {"Tire", ResultColumn_Tire},
    {"TireLaps", ResultColumn_TireLaps},
    {"LPit", ResultColumn_LPit},
    {"Outing Laps", ResultColumn_OutingLaps},
    {"MSP", ResultColumn_MSP},
    {"ThisPit", ResultColumn_ThisPit},
    {"LastPit", ResultColumn_LastPit},
    {"QWU", ResultColumn_QWU},
    {"QL1", ResultColumn_QL1},
    {"QL2", ResultColumn_QL2},
    {"QL3", ResultColumn_QL3},
    {"QL4", ResultColumn_QL4},
    {"QTotal", ResultColumn_QTotal},
    {"QLTime", ResultColumn_QLTime},
    {"QSpeed", ResultColumn_QSpeed},
    {"QStatus", ResultColumn_QStatus},
    {"QLaps", ResultColumn_QLaps},
    {"QRank", ResultColumn_QRank},
    {"QAttempt", ResultColumn_QAttempt},
    {"QDay", ResultColumn_QDay},
    {"QTarget", ResultColumn_QTarget},
    {"QTotal+", ResultColumn_QTotalPlus},
    {"Tow FL", ResultColumn_TowFL},
    {"Tow LL", ResultColumn_TowLL},
    {"Proj.", ResultColumn_Proj},
    {"PIC+", ResultColumn_PICPlus},
    {"P+", ResultColumn_PPlus},
    {"LP+", ResultColumn_LPPlus},
    {"LLR", ResultColumn_LLR},
    {"NTFLap", ResultColumn_NTFLap},
    {"NTFTime", ResultColumn_NTFTime},
    {"NTFSpeed", ResultColumn_NTFSpeed},
    {"NTR", ResultColumn_NTR},
    {"Team", ResultColumn_Team},
    {"Make", ResultColumn_Make},
    {"Engine", ResultColumn_Engine},
    {"Chassis", ResultColumn_Chassis},
    {"Aero", ResultColumn_Aero},
    {"TireSupplier", ResultColumn_TireSupplier},
    {"MaxL", ResultColumn_MaxL},
    {"L2G", ResultColumn_L2G},
    {"RollAvg", ResultColumn_RollAvg},
    {"BRollLap", ResultColumn_BRollLap},
    {"BP", ResultColumn_BP},
    {"Passes", ResultColumn_Passes},
    {"Optimal", ResultColumn_Optimal},
    {"Sponsor", ResultColumn_Sponsor},
    {"TopSpeed", ResultColumn_TopSpeed},
    {"LastTrap", ResultColumn_LastTrap},
    {"2ndFTime", ResultColumn_2ndFTime},
    {"EntrantPTS", ResultColumn_EntrantPTS},
    {"EnginePTS", ResultColumn_EnginePTS},
    {"ChassisPTS", ResultColumn_ChassisPTS},
    {"DriverID", ResultColumn_DriverID},
    {"License", ResultColumn_Rating},
    {"Rating", ResultColumn_Rating},
    {"DriverFL", ResultColumn_DriverFL},
    {"DriverFLTime", ResultColumn_DriverFLTime},
    {"%LED", ResultColumn_PctLED},
    {"%COMP", ResultColumn_PctCOMP},
    {"ARank", ResultColumn_ARank},
    {"\u00B1 LastStop", ResultColumn_DeltaLastStop},
    {"\u00B1 Restart", ResultColumn_DeltaRestart},
    {"\u00B1 Restart+", ResultColumn_DeltaRestartPlus},
    {"TMPG", ResultColumn_TMPG},
    {"LMPG", ResultColumn_LMPG},
    {"MPG", ResultColumn_MPG},
    {"TotalFuel", ResultColumn_TotalFuel},
    {"FuelUsed", ResultColumn_FuelUsed},
    {"LFuelUsed", ResultColumn_LFuelUsed},
    {"CurrentSection", ResultColumn_Sec},
    {"Section", ResultColumn_Sec},
    {"Sec", ResultColumn_Sec},
    {"LastLine", ResultColumn_Line},
    {"Line", ResultColumn_Line},
    {"SectionSpeed", ResultColumn_SecSpd},
    {"SecSpd", ResultColumn_SecSpd},
    {"Hybrid", ResultColumn_Hybrid},
    {"HybridG", ResultColumn_HybridG},
    {"FireBottle", ResultColumn_FireBottle},
    {"LTR", ResultColumn_LTR},
    {"Imp", ResultColumn_Imp},
    {"MKR", ResultColumn_MKR},
    {"PR", ResultColumn_PR},
};
constexpr int kCodeCount = sizeof(kCodes) / sizeof(kCodes[0]);
// Adding or removing a row stops the build until this number is changed too.
static_assert(kCodeCount == 140);

// The codes as QStrings, made once ("±" and "%" are part of them).
const QStringList& CodeTexts() {
  static const QStringList texts = [] {
    QStringList list;
    // The plus-minus sign takes two bytes in UTF-8. Reading the bytes as Latin-1 would make two
    // characters of it, and such a code would never equal a title.
    for (const ResultCode& code : kCodes) list << QString::fromUtf8(code.Code);
    return list;
  }();
  return texts;
}

// The title with every text of `removed` taken out, trimmed, read as an integer.
bool ReadNumber(QString title, const QStringList& removed, int32_t& n) {
  // The title is a copy, so cutting it leaves the caller's text alone. Each text goes wherever it
  // occurs, in the order given: "12thFTime" becomes "12th" and then "12".
  for (const QString& text : removed) title.remove(text);
  return TryTextToInt(title.trimmed(), n);
}
}  // namespace

// The table has static storage, so the pointer stays valid; it carries no length and must be used
// with ResultCodeCount.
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
  // Each entry is an exact code except "3rdFTime", which has no row in the table and is resolved
  // by the FTime rule with the number 3. Where codes share a renderer only one of them is offered,
  // such as "LapsDown" but not "LD".
  return {"P",        "Nr",           "Name",        "Laps",     "LapTime",     "LastSpeed", "Pace",        "FL",
          "FastTime", "BestSpeed",    "ElapsedTime", "Gap",      "Diff",        "Gap2Us",    "LapsDown",    "Status",
          "St",       "Led",          "MaxL",        "L2G",      "TrackGap2Us", "BehindUs",  "AheadUs",     "LLR",
          "Pits",     "LPit",         "LSP",         "LSP_MAX",  "LSP_LAST",    "TSP",       "Outing Laps", "MSP",
          "ThisPit",  "LastPit",      "Line",        "RollAvg",  "GapOnTrack",  "GapToNext", "Proj.",       "P+",
          "LP+",      "Optimal",      "BRollLap",    "LTR",      "CLASS",       "PIC",       "CLSDiff",     "CLSGap",
          "DriverFL", "DriverFLTime", "Rating",      "Team",     "Engine",      "Sponsor",   "Make",        "CK",
          "TopSpeed", "LastTrap",     "2ndFTime",    "3rdFTime", "Imp"};
}

// Tries the number rules first, then a plain section name, then a section name behind one of four
// prefixes; the first hit returns. A section whose name contains a text such as "LAP_" is
// therefore taken by the number rule and never looked up.
ResultTitleMatch MatchResultTitle(Session& session, const QString& title, int32_t laps) {
  ResultTitleMatch match;
  // The rule is kept even when its number cannot be read, so the caller can tell a known kind of
  // title with a bad number from a title that matches nothing.
  auto prefix = [&](ResultTitleRule rule, const QStringList& removed) {
    match.Rule = rule;
    match.NumberRead = ReadNumber(title, removed, match.N);
    return match;
  };
  // The ordinal endings are cut as well, so "2ndFTime", "3rdFTime" and "21stFTime" give 2, 3 and
  // 21.
  if (title.contains(QLatin1String("FTime"))) return prefix(ResultTitleRule::FTime, {"FTime", "th", "nd", "st", "rd"});
  if (title.contains(QLatin1String("LAP_"))) return prefix(ResultTitleRule::Lap, {"LAP_"});
  if (title.contains(QLatin1String("LRank_"))) return prefix(ResultTitleRule::LRank, {"LRank_"});
  if (title.contains(QLatin1String("QRank_"))) return prefix(ResultTitleRule::QRank, {"QRank_"});
  if (title.contains(QLatin1String("TOP_"))) {
    match.Rule = ResultTitleRule::Top;
    // TOP_ is handled apart from the other number rules because its number may be a share of the
    // laps, in which case a fraction is allowed.
    QString rest = title;
    rest.remove(rest.indexOf(QLatin1String("TOP_")), 4);
    // Without a percent sign the number is a plain count of laps and does not depend on the car's
    // laps.
    if (!rest.contains(u'%')) {
      match.NumberRead = TryTextToInt(rest.trimmed(), match.N);
      return match;
    }
    rest.remove(rest.indexOf(u'%'), 1);
    double percent = 0;
    // The percentage is read with the configured decimal separator, unlike the whole numbers of
    // the other rules.
    match.NumberRead = TryTextToFloat(rest.trimmed(), DecimalSeparator(), percent);
    if (match.NumberRead) {
      // "TOP_10%" with 42 laps is 4.2 and becomes 4. With 3 laps it is 0.3, which rounds to 0 and
      // is raised to 1, so a readable percentage never asks for zero laps. The clamp comes before
      // the value is stored in the 32-bit N.
      const int64_t n = Round(percent / 100.0 * laps);
      match.N = n < 1 ? 1 : ClampToInt32(n);
    }
    return match;
  }
  // FindSection gives a negative number for an unknown name; index 0 is a valid section, hence the
  // test against zero.
  int32_t section = FindSection(session, title);
  if (section >= 0) {
    match.Rule = ResultTitleRule::Section;
    match.N = section;
    return match;
  }
  // "BL_" does not occur inside "BLD_", nor "BS_" inside "BSD_", so the shorter prefix can stand
  // first without taking the longer one's titles.
  const struct {
    const char* prefix;
    ResultTitleRule rule;
  } bests[] = {{"BL_", ResultTitleRule::BestLapSection},
               {"BLD_", ResultTitleRule::BestLapSectionDelta},
               {"BS_", ResultTitleRule::BestSection},
               {"BSD_", ResultTitleRule::BestSectionDelta}};
  for (const auto& best : bests) {
    // Every round starts from the full title again, so a cut made for one prefix does not reach
    // the next. For "BSD_" in front of a section name, only the last round finds its prefix and
    // looks up the bare name.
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
  // Nothing matched: Rule is still None, N is 0 and NumberRead is still true, so callers must look
  // at Rule first.
  return match;
}
