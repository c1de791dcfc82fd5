/*
 * Shared helpers that filter analysis rows by driver rating, sort them, and turn times, speeds and
 * percentages into cell texts and colours. A rating gets its menu item the first time
 * RatingChecks::Allows meets it, and its check is then read from the driver file under the item's
 * name. A title click passes through SortKeys::Click and SortKeyList into SortedOrder, which
 * returns row numbers and leaves the rows where they are. Stored times are milliseconds multiplied
 * by the session's time scale, so the conversions divide that scale out again. Settings are read
 * through CurrentSettings() at each call, while the session is handed in.
 */
#include "analysis/core/AnalysisSupport.h"

#include <algorithm>
#include <cmath>

#include "grids/cells/ResultCells.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"

QString RatingChecks::RatingOf(const QString& driver) {
  if (!CurrentSettings().DriversIni) return {};
  return CurrentSettings().DriversIni->ReadString(QStringLiteral("Driver Classification"), driver);
}

// The name is also the key under which the check is stored in the driver file, so a change to this
// scheme loses the checks users have saved.
QString RatingChecks::ItemNameFor(const QString& caption) const {
  QString cleaned = caption;
  cleaned.replace(u'-', u'_');
  cleaned.remove(u' ');
  cleaned = CleanFileName(cleaned);
  // Only letters, digits and "_" make a name; anything else becomes "_".
  for (QChar& c : cleaned)
    if (!(c.isLetterOrNumber() || c == u'_')) c = u'_';
  const QString base = QStringLiteral("mnu") + cleaned;
  QString name = base;
  // Captions can clean to the same base: if a second one also gives mnuPro_Am, it becomes
  // mnuPro_Am_2, and a third mnuPro_Am_3.
  for (int n = 2;; ++n) {
    const bool taken = std::any_of(items_.begin(), items_.end(), [&](const Item& item) { return item.name == name; });
    if (!taken) return name;
    name = base + u'_' + QString::number(n);
  }
}

QString RatingChecks::CachedRatingOf(const QString& driver) {
  const auto it = ratingOf_.constFind(driver);
  if (it != ratingOf_.cend()) return it.value();
  const QString rating = RatingOf(driver);
  // An empty rating is kept too, so a driver without one is also looked up just once between two
  // calls of ForgetRatings.
  ratingOf_.insert(driver, rating);
  return rating;
}

bool RatingChecks::Allows(const QString& rating) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& item) { return item.caption == rating; });
  if (it == items_.end()) {
    Item item;
    item.caption = rating;
    item.name = ItemNameFor(rating);
    item.checked =
        CurrentSettings().DriversIni ? CurrentSettings().DriversIni->ReadBool(section_, item.name, true) : true;
    items_.push_back(item);
    // push_back may move the items to new memory, so the iterator has to be taken again before it
    // is read below.
    it = items_.end() - 1;
  }
  // "All" overrides the single checks, but the item has been made by now in either case, so the
  // submenu can list the rating.
  return all || it->checked;
}

// An unknown caption changes nothing, because items are made in Allows. The check in memory is
// updated even when keepsChecks is off; only the write to the driver file is skipped.
void RatingChecks::SetChecked(const QString& caption, bool checked) {
  for (Item& item : items_)
    if (item.caption == caption) {
      item.checked = checked;
      if (CurrentSettings().DriversIni && keepsChecks)
        CurrentSettings().DriversIni->WriteBool(section_, item.name, checked);
    }
}

bool SkippedNumber(const QString& regNr) { return regNr.startsWith(u'P') || regNr.startsWith(QStringLiteral("UN")); }

QString CarRowDriver(const TCompetitorInfo& car) {
  if (car.LastName.isEmpty() || (car.FirstName + car.LastName).contains(u'/'))
    return car.FirstName + u' ' + car.LastName;
  return car.LastName;
}

QString TeamClass(const Session& session) { return session.TeamCarInfo.ClassName; }

int ClassColumnWidth(const Session& session, const std::function<int(const QString&)>& w) {
  int width = w(QStringLiteral("XXXXX"));
  for (const TClassLeader& leader : session.ClassLeaders) width = std::max(width, w(leader.ClassName));
  return width;
}

QString AnalysisCaption(const Session& session, const QString& stem, bool floating) {
  if (!floating || session.DisplaySessionInfo.ElapsedTime <= 0) return stem;
  return stem + QStringLiteral(" [") + session.DisplaySessionInfo.SessionCode + QStringLiteral(" at ") +
         SecondsToTimeText(true, 3, session.DisplaySessionInfo.ElapsedTime) + u']';
}

int AnalysisDecimals(const Session& session) {
  // The smaller count wins: 3 report digits with 4 live digits give 3. A negative setting ends as
  // 0.
  return std::max(0, std::min(CurrentSettings().ReportDigits, session.LiveSessionInfo.TimeDigits));
}

QString Fixed7(double value, int decimals) { return FormatResultNumber(value, decimals, 7); }

double SpeedDistance(const Session& session, double miles) {
  return session.LiveSessionInfo.Metric ? miles * 1.609344 : miles;
}

double SpeedOf(const Session& session, double miles, double time) {
  if (time <= 0) return 0.0;
  // With a scale of 1, 2.5 miles in 45000 gives 2.5 / 45000 * 3600000 = 200 miles per hour. With a
  // scale of 10 the same lap is stored as 450000 and the factor restores 200.
  return SpeedDistance(session, miles) / time * 3600000.0 * TimeScaleOf(session.LiveSessionInfo);
}

double SecondsOf(const Session& session, double time) { return time / 1000.0 / TimeScaleOf(session.LiveSessionInfo); }

QString AnalysisTimeText(const Session& session, double time, int decimals) {
  if (CurrentSettings().MainOptions.ShowMinutes) return SecondsToTimeText(true, decimals, SecondsOf(session, time));
  return Fixed7(SecondsOf(session, time), decimals);
}

namespace {
QString WithoutDesc(QString key) {
  const int at = key.indexOf(QStringLiteral("DESC"));
  if (at >= 0) key.remove(at, 4);
  return key.trimmed();
}
}  // namespace

void SortKeys::Click(const QString& key) {
  // From "Rank", a click on BestTime sorts by BestTime, then Rank. A second click gives "BestTime
  // DESC" and a third "BestTime" again, with Rank staying second throughout.
  if (WithoutDesc(first) == key) {
    first = first.contains(QStringLiteral("DESC")) ? key : key + QStringLiteral(" DESC");
  } else {
    second = first;
    first = key;
  }
}

QStringList SortKeyList(const SortKeys& keys) {
  QStringList list{keys.first};
  // A second key on the same field could not break a tie left by the first, so it is dropped
  // whatever its direction.
  if (!keys.second.trimmed().isEmpty() && WithoutDesc(keys.second) != WithoutDesc(keys.first)) list << keys.second;
  return list;
}

std::vector<int> SortedOrder(int rowCount, const QStringList& keys,
                             const std::function<std::optional<SortValue>(int row, const QString& field)>& field) {
  std::vector<int> order(static_cast<size_t>(std::max(0, rowCount)));
  for (int i = 0; i < rowCount; ++i) order[static_cast<size_t>(i)] = i;
  struct Key {
    QString name;
    bool desc;
  };
  std::vector<Key> parsed;
  for (const QString& k : keys) {
    const bool desc = k.contains(QStringLiteral("DESC"));
    const QString name = WithoutDesc(k);
    // Row 0 stands for all rows here, so the callback must know the same fields for each row.
    if (name.isEmpty() || rowCount == 0 || !field(0, name)) continue;  // no such field: no order
    parsed.push_back({name, desc});
  }
  if (parsed.empty()) return order;
  // One value per row and key, read once.
  std::vector<std::vector<SortValue>> values(parsed.size());
  for (size_t k = 0; k < parsed.size(); ++k) {
    values[k].reserve(order.size());
    for (int r = 0; r < rowCount; ++r) values[k].push_back(field(r, parsed[k].name).value_or(SortValue{}));
  }
  auto compare = [](const SortValue& a, const SortValue& b) -> int {
    // Values of different kinds compare by their place in SortValue: null, then number, then text.
    // DESC reverses this as well, which puts nulls last.
    if (a.index() != b.index()) return a.index() < b.index() ? -1 : 1;
    if (const double* x = std::get_if<double>(&a)) {
      const double y = std::get<double>(b);
      return *x < y ? -1 : (*x > y ? 1 : 0);
    }
    if (const QString* x = std::get_if<QString>(&a)) return x->compare(std::get<QString>(b), Qt::CaseInsensitive);
    return 0;
  };
  // Later keys are consulted only while the earlier ones tie. The stable sort keeps full ties in
  // row order, with DESC too.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    for (size_t k = 0; k < parsed.size(); ++k) {
      int c = compare(values[k][static_cast<size_t>(a)], values[k][static_cast<size_t>(b)]);
      if (parsed[k].desc) c = -c;
      if (c != 0) return c < 0;
    }
    return false;
  });
  return order;
}

// The thresholds must ascend, since the walk stops at the first one not below the percentage. If
// steps 1 to 3 start at 1, 2 and 3, then 2.5 gives step 2 and exactly 2 gives step 1. An empty map
// also gives 0.
int HeatMapStep(const Session& session, double percent) {
  int k = 0;
  while (k + 1 < session.HeatMap.Length() && session.HeatMap[k + 1].Threshold < percent) ++k;
  return k;
}

TColor HeatMapColor(const Session& session, double percent) {
  // HeatMapStep answers 0 for an empty map as well, so the length must be tested before indexing.
  if (session.HeatMap.Length() == 0) return clWindow;
  return session.HeatMap[HeatMapStep(session, percent)].Color;
}

AnalysisCellStyle AnalysisTitleStyle(TColor fontColor) {
  AnalysisCellStyle style;
  style.background = CurrentSettings().TitleColor;
  style.fontColor = ContrastColor(CurrentSettings().TitleColor, fontColor);
  style.alignment = Qt::AlignCenter;
  return style;
}

AnalysisCellStyle AnalysisCellStyleOf(Session& session, const AnalysisCellInput& in) {
  AnalysisCellStyle style;
  // Data rows start at 1. With RowsToShade 2, rows 1 and 2 are plain, 3 and 4 shaded, 5 and 6
  // plain again. The lower bound of 1 prevents a division by zero.
  style.background = ((in.row - 1) / std::max(1, CurrentSettings().RowsToShade)) % 2 == 1 ? CurrentSettings().ShadeColor
                                                                                          : in.windowColor;
  style.fontColor = in.fontColor;
  auto teamColors = [&](const QString& number, bool fontToo) {
    const TeamCarPlace place = CurrentSettings().MainOptions.PlaceOf(number);
    if (place == TeamCarPlace::First) {
      style.background = CurrentSettings().TeamCarColor;
      if (fontToo) {
        style.fontGrow = CurrentSettings().TeamGrowFont;
        style.bold = CurrentSettings().TeamBoldFont;
      }
    } else if (place == TeamCarPlace::Other) {
      style.background = CurrentSettings().HighlightColor;
    }
  };
  teamColors(in.carNumber, true);
  if (in.car) {
    if (in.carColorRows && (in.car->CarColor != CurrentSettings().DefaultCarColor || in.car->PenColor != 0)) {
      style.background = in.car->CarColor;
      style.fontColor = in.car->PenColor;
    }
    if (in.identityColumn) {
      style.background = LoadClassColors(session, in.car->ClassName);
      // The class colour has just covered the team colour, so the team background is laid on
      // again. The font was already set by the first call.
      teamColors(in.car->RegNr, false);
    }
  }
  style.fontColor = ContrastColor(style.background, style.fontColor);
  style.alignment = in.alignment;
  // The heat colour comes last and so wins over session best. The contrast is worked out again
  // because the background has changed.
  if (in.sessionBest || in.heat) {
    if (in.sessionBest) style.background = CurrentSettings().SessionBestColor;
    if (in.heat) style.background = *in.heat;
    style.fontColor = ContrastColor(style.background, style.fontColor);
  }
  return style;
}
