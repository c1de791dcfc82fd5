/*
 * Holds the number, text and list rules behind the settings dialog, each a plain function of its
 * arguments. Typed values pass through a parser that answers nullopt, or the current value, for
 * text it cannot use. Column codes are explained by a fixed table first and by prefixes and
 * suffixes after it; the same prefix table decides which codes RemovedCodePlace keeps out of the
 * available list. NudgeGps is the one function that changes an argument, the others return a new
 * value.
 */
#include "setup/core/SetupRules.h"

#include <QHash>
#include <QLocale>
#include <cmath>
#include <limits>

#include "utils/TimeText.h"

// 1.5 s with a timeScale of 10 is stored as 1.5 x 1000 x 10 = 15000. A timeScale of 0 or less
// counts as 1.
std::optional<int32_t> SecondsToStored(double seconds, int32_t timeScale) {
  const double stored = std::round(seconds * 1000.0 * (timeScale > 0 ? timeScale : 1));
  // NaN compares false with both limits, so isfinite has to catch it before the cast.
  if (!std::isfinite(stored) || stored < std::numeric_limits<int32_t>::min() ||
      stored > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(stored);
}

std::optional<double> ParsePaceThreshold(const QString& text) {
  // A colon wins over a percent sign: text with both is read as a time.
  if (text.contains(u'%') && !text.contains(u':')) {
    QString number = text;
    number.remove(u'%');
    bool ok = false;
    const double percent = QLocale().toDouble(number.trimmed(), &ok);
    double value = percent;
    // The C locale gets its turn here, so "2.5" is read even where the locale rejects the point.
    if (!ok) value = QLocale::c().toDouble(number.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value / 100.0;
  }
  const double seconds = TimeTextToSeconds(text.trimmed());
  // The limit must match the one in PaceThresholdText: a time of 4 s would be shown there as 4 x
  // 100, a percentage of 400.
  if (!std::isfinite(seconds) || seconds < 5.0) return std::nullopt;
  return seconds;
}

QString PaceThresholdText(double value, int32_t timeDigits) {
  if (value < 5.0) return QLocale().toString(value * 100.0, 'f', 1) + QLatin1Char('%');
  return SecondsToTimeText(true, timeDigits, value);
}

int32_t RowsToGroup(const QString& text, int32_t current) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed == u"0") return current;
  bool ok = false;
  const int32_t value = trimmed.toInt(&ok);
  if (!ok) return current;
  // "-3" ends here and gives 1, while "2.5" has already failed toInt and kept current.
  return value < 1 ? 1 : value;
}

// [A, B, C] with B applied becomes [B, A, C]. An address the list lacks has index -1, not 0, and
// so goes on top of the whole history.
QStringList UpdateAddressHistory(const QStringList& history, const QString& address) {
  const int at = static_cast<int>(history.indexOf(address));
  if (at == 0) return history;
  QStringList result{address};
  for (int i = 0; i < history.size(); ++i)
    if (history[i] != address && !history[i].isEmpty()) result << history[i];
  return result;
}

namespace {

// The map is built once, at the first call, and is looked up by the exact code, case included. The
// texts go through fromUtf8 because some codes hold a plus-minus sign.
const QHash<QString, QString>& FixedHints() {
  static const QHash<QString, QString> hints = [] {
    const char* const table[][2] = {
        {"CK", "Check box to select competitor for other reports."},
        {"P", "Position"},
        {"Nr", "Car Number"},
        {"Name", "Driver Name"},
        {"FL", "Fast Lap"},
        {"FastTime", "Fast Lap Time"},
        {"BestSpeed", "Fast Lap Speed"},
        {"LapTime", "Last Lap Time"},
        {"LastTime", "Last Lap Time"},
        {"Laps", "Laps Completed"},
        {"LastSpeed", "Last Lap Speed"},
        {"Pace", "Last Lap Delta to P1"},
        {"\u00B1 FLT", "Delta to Fast Lap Time"},
        {"Gap", "Delta to preceding car"},
        {"Gap SPD", "Delta in speed to preceding car"},
        {"GapOnTrack", "Delta to previous car on track, time behind previous car"},
        {"GapToNext", "Delta to next car on track, time ahead of next car"},
        {"ElapsedTime", "ElapsedTime of last S/F crossing"},
        {"PTS", "Points if race ended with current results"},
        {"PTime", "Previous Fast Lap Time"},
        {"\u00B1 PT", "Delta to Previous Fast Lap Time"},
        {"PIC", "Place In Class"},
        {"CLASS", "Class Name"},
        {"STINT", "Elapsed Time of Current Stint"},
        {"Diff", "Delta to P1"},
        {"Diff SPD", "Delta to P1 in speed"},
        {"Gap2Us", "Gap to Team Car"},
        {"Pits", "Number of Pit Stops made"},
        {"LSP", "Laps Since Pit"},
        {"LapsDown", "Laps down to P1"},
        {"OR", "Overall Rank"},
        {"BestTime", "Best Overall Lap Time"},
        {"Status", "Competitor Status"},
        {"St", "Start Position"},
        {"Led", "Number of Laps Led"},
        {"MNT", "Number of Driving Moments"},
        {"P2P", "Push To Pass"},
        {"Tire", "Current Tire Type on Car"},
        {"TireLaps", "Laps Per Tire Type for Primary/Alternate/Wet"},
        {"LPit", "Lap of Last Pit Stop"},
        {"Outing Laps", "Visual display of laps since last pit"},
        {"MSP", "Distance since Pit Stop"},
        {"ThisPit", "Pit Lane time for current or latest pit stop"},
        {"LastPit", "Pit Lane time for previous pit stop"},
        {"QWU", "Oval Qualfying Warm Up Lap Time/Speed"},
        {"QL1", "Oval Qualfiying Lap 1 Time/Speed"},
        {"QL2", "Oval Qualfiying Lap 2 Time/Speed"},
        {"QL3", "Oval Qualfiying Lap 3 Time/Speed"},
        {"QL4", "Oval Qualfiying Lap 4 Time/Speed"},
        {"QTotal", "Oval Qualifying Total Lap Times or Average Lap Speed"},
        {"QLTime", "Oval Qualifying Average Lap Time"},
        {"QSpeed", "Oval Qualifying Average Lap Speed"},
        {"QStatus", "Qualifying Status"},
        {"QLaps", "Number of Qualifying Laps Completed"},
        {"QRank", "Qualfying Rank"},
        {"QAttempt", "Oval Qualifying Attempt Number"},
        {"QDay", "Oval Qualifying Day of attempt"},
        {"QTarget", "Lap Time required to match each competitor for current qualifier"},
        {"QTotal+", "Projected Qualifying Total Time or Average Speed"},
        {"Tow FL", "minimum Gap On Track for Fast Lap, used to guage tow factor of Fast Lap"},
        {"Tow LL", "minimum Gap On Track for Last Lap, used to guage tow factor of Last Lap"},
        {"Proj.", "Projected Lap Time/Speed"},
        {"P+", "Projected Rank based on Projected Lap Time/Speed"},
        {"NTFLap", "Non-Tow Fast Lap"},
        {"NTFTime", "Non-Tow Fast Lap Time"},
        {"NTFSpeed", "Non-Tow Fast Lap Speed"},
        {"NTR", "Non-Tow Rank"},
        {"Team", "Team Name"},
        {"Engine", "Engine Supplier"},
        {"MaxL", "Maximum Laps possible for competitor based on Time Remaining/Leader Laps"},
        {"L2G", "Maximum Laps To Go for competitor based on Time Remaining/Leader Laps"},
        {"RollAvg", "Rolling Lap Average, average of last x number of laps"},
        {"BP", "Best Position in session"},
        {"WP", "Worst Position in session"},
        {"CLSDiff", "Gap to class leader"},
        {"CLSGap", "Gap to previous car in class"},
        {"Optimal", "Optimal Lap Time"},
        {"LP+", "Live Projected Rank, including Projected Lap Times of active competitors"},
        {"TrackGap2Us", "Gap to team car on track"},
        {"BehindUs", "time ahead of team car on track"},
        {"AheadUs", "time behind of team car on track"},
        {"LTR", "Lap Time Remaining, time remaining in current lap compared to selected base lap"},
    };
    QHash<QString, QString> map;
    for (const auto& row : table) map.insert(QString::fromUtf8(row[0]), QString::fromUtf8(row[1]));
    return map;
  }();
  return hints;
}

// A null Description marks a prefix whose text ResultCodeHint builds itself. The others begin with
// " - " because they are put straight after the code.
struct Affix {
  const char* Text;
  const char* Description;
};

// Longer prefixes first: "BLD_" must not be read as "BL_".
const Affix kPrefixes[] = {{"TOP_", nullptr},
                           {"BLD_", " - Best Lap Sector time/speed delta to leader for "},
                           {"BL_", " - Best Lap Sector time/speed for "},
                           {"BSD_", " - Best Sector time/speed delta to leader for "},
                           {"BS_", " - Best Sector time/speed for "}};

// Tried before the "FTime" rule in ResultCodeHint, so a code that fits both gets its text from
// here.
const Affix kSuffixes[] = {{"LLR", " - Last Lap Rank"},
                           {"TSP", " - Time Since Pit"},
                           {"BRollLap", " - Best Rolling Lap Time"},
                           {"TopSpeed", " - Top Speed of any speed trap in session"},
                           {"LastTrap", " - Top Speed of any speed trap on last lap"}};

// Tried after the "FTime" rule. The first match wins, so an ending that is itself the tail of a
// longer one has to stand after the longer one.
const Affix kLaterSuffixes[] = {{"Imp", " - Positions improved since start of race"},
                                {"Passes", " - Passes on track"},
                                {"LST", " - Laps Since Tires"},
                                {"TCL", " - Tire Change Lap"},
                                {"GLSP", " - Green Laps Since Pit"},
                                {"LSP_MAX", " - Maximum Laps Since Pit"},
                                {"LSP_LAST", " - Previous Laps Since Pit"},
                                {"%LED", " - % Laps Led"},
                                {"%COMP", " - % Laps Completed"},
                                {"ARank", " - Average Rank"},
                                {"\u00B1 LastStop", " - Change in position since last stop"},
                                {"\u00B1 Restart", " - Total Change in position on Restarts"}};

}  // namespace

// The first rule that fits gives the text, from exact codes to looser patterns. "NTFTime" shows
// why the fixed table comes first: the "FTime" rule further down would call it the "NT" fastest
// lap time. A code that fits no rule comes back unchanged.
QString ResultCodeHint(const QString& code) {
  if (const auto it = FixedHints().constFind(code); it != FixedHints().constEnd())
    return code + QStringLiteral(" - ") + it.value();
  for (const Affix& prefix : kPrefixes) {
    const QString text = QString::fromUtf8(prefix.Text);
    if (!code.startsWith(text)) continue;
    const QString rest = code.mid(text.size());
    // "TOP_5" gives "TOP_5 - Average of top 5 lap"; "BS_S1" takes the next line and gives "BS_S1 -
    // Best Sector time/speed for S1".
    if (!prefix.Description) return code + QStringLiteral(" - Average of top ") + rest + QStringLiteral(" lap");
    return code + QString::fromUtf8(prefix.Description) + rest;
  }
  for (const Affix& suffix : kSuffixes)
    if (code.endsWith(QString::fromUtf8(suffix.Text))) return code + QString::fromUtf8(suffix.Description);
  // Searching from index 1 asks for at least one character before "FTime", since that part goes
  // into the text: "S1FTime" gives "S1FTime - S1 fastest lap time".
  if (code.indexOf(QStringLiteral("FTime"), 1) >= 1) {
    QString base = code;
    base.remove(QStringLiteral("FTime"));
    return code + QStringLiteral(" - ") + base + QStringLiteral(" fastest lap time");
  }
  for (const Affix& suffix : kLaterSuffixes)
    if (code.endsWith(QString::fromUtf8(suffix.Text))) return code + QString::fromUtf8(suffix.Description);
  return code;
}

bool IsParameterisedCode(const QString& code) {
  for (const Affix& prefix : kPrefixes)
    if (code.startsWith(QString::fromUtf8(prefix.Text))) return true;
  return false;
}

// With codeList [P, Nr, Name, FL] and available [P, FL], removing Name walks back over Nr, which
// is not available, to P at 0 and answers 1, the place between P and FL.
std::optional<int> RemovedCodePlace(const QStringList& available, const QString& code, const QStringList& codeList) {
  if (IsParameterisedCode(code)) return std::nullopt;
  const int at = static_cast<int>(codeList.indexOf(code));
  if (at < 0) return std::nullopt;
  for (int i = at - 1; i >= 0; --i)
    if (const int place = static_cast<int>(available.indexOf(codeList[i])); place >= 0) return place + 1;
  return 0;
}

// A code that codeList holds twice is offered once.
QStringList AvailableCodes(const QStringList& shown, const QStringList& codeList) {
  QStringList available;
  for (const QString& code : codeList)
    if (!shown.contains(code) && !available.contains(code)) available << code;
  return available;
}

// 50 gives 127.5, rounded to alpha 128 with blending on; 101 gives 258 and is refused. The range
// is tested on the double, before the cast.
std::optional<MapOpacity> WindowOpacity(int32_t percent) {
  const double value = std::round(static_cast<double>(percent) * 255.0 / 100.0);
  if (value < 0 || value > 255) return std::nullopt;
  const auto alpha = static_cast<int32_t>(value);
  return MapOpacity{alpha, alpha != 0 && alpha != 255};
}

// Integer division cuts the fraction: 128 x 100 / 255 is 50.2 and gives 50.
int32_t WindowOpacityPercent(int32_t alpha) { return alpha * 100 / 255; }

// 33 gives 84.15 and so alpha 84, which CarOpacityPercent turns into 32.9 and rounds back to 33.
// One percent spans 2.55 alpha steps, so whole percentages survive the trip.
std::optional<int32_t> CarAlpha(double percent) {
  if (!std::isfinite(percent) || percent < 0.0 || percent > 100.0) return std::nullopt;
  return static_cast<int32_t>(std::round(percent / 100.0 * 255.0));
}

int32_t CarOpacityPercent(int32_t alpha) { return static_cast<int32_t>(std::round(alpha / 255.0 * 100.0)); }

// The arrow picks the axis and edit only picks the pair: Up in the longitude box changes the
// latitude. The caller must therefore refresh the field named by the result, which need not be the
// one that had the key.
std::optional<GpsEdit> NudgeGps(GpsValues& values, GpsEdit edit, GpsKey key, bool shift) {
  const double factor = shift ? 10.0 : 1.0;
  const bool horizontal = key == GpsKey::Left || key == GpsKey::Right;
  const double sign = key == GpsKey::Right || key == GpsKey::Up ? 1.0 : -1.0;
  switch (edit) {
    case GpsEdit::RotationAdjustment:
      // Rotation has a single axis, so Left and Right change nothing; Up adds 0.01 radians, or 0.1
      // with shift.
      if (horizontal) return std::nullopt;
      values.RotationAdjustment += sign * 0.01 * factor;
      return GpsEdit::RotationAdjustment;
    case GpsEdit::LongitudeScale:
    case GpsEdit::LatitudeScale:
      if (horizontal) {
        // Scales move by 100 a press, 1000 with shift; the SF coordinates below move by 0.000001,
        // or 0.00001 with shift.
        values.LongitudeScale += sign * 100.0 * factor;
        return GpsEdit::LongitudeScale;
      }
      values.LatitudeScale += sign * 100.0 * factor;
      return GpsEdit::LatitudeScale;
    case GpsEdit::SFLongitude:
    case GpsEdit::SFLatitude:
      if (horizontal) {
        values.SFLongitude += sign * 0.000001 * factor;
        return GpsEdit::SFLongitude;
      }
      values.SFLatitude += sign * 0.000001 * factor;
      return GpsEdit::SFLatitude;
    case GpsEdit::MapRotation: break;
  }
  return std::nullopt;
}

// Fifteen significant digits hide the binary tail that repeated nudges leave, as in 0.1 + 0.2,
// which shows as 0.3. Without group separators 111320 keeps its digits together.
QString GpsNumberText(double value) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'g', 15);
}

// On a background of lightness 30 a font of 60 is only 30 away and is replaced by white, while one
// of 81 is just far enough and stays. A background of exactly 50 counts as light.
TColor LabelFontColor(TColor background, TColor font) {
  const double back = ColorLightness(background);
  if (std::fabs(back - ColorLightness(font)) >= 51.0) return font;
  return back < 50.0 ? clWhite : clBlack;
}

// No font colour comes in, so the choice rests on the background alone, with the same limit of 50
// as in LabelFontColor.
TColor MapFontLabelColor(TColor background) { return ColorLightness(background) < 50.0 ? clWhite : clBlack; }
