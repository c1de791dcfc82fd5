/*
 * Fills the data rows of the live sections grid from the session's cars. RefreshLiveSections has
 * Prepare gather what is common to all rows in a Pass, walks the chosen running order, filters the
 * cars and calls FillRow for each one listed; FillRow picks the reference lap, calls FillSection
 * for the sections and writes the fixed columns. Cells are found by title through the Pass, so the
 * columns must not change during a refresh. The texts carry leading marks such as "*", "**" and
 * "Y", which DrawLiveSectionCell turns into colours. Stored times are milliseconds multiplied by
 * the session's time scale.
 */
#include "grids/cells/LiveSectionRows.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "feeds/RmonCrossingSupport.h"
#include "grids/cells/GridOptions.h"
#include "grids/cells/ResultCells.h"
#include "model/ClassRanks.h"
#include "model/DisplaySource.h"
#include "model/ModelSettings.h"
#include "model/UnsetValues.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "platform/FormatSettings.h"
#include "utils/TimeText.h"

namespace {
// Metres in a mile: track lengths are held in miles, positions along the track are compared in
// metres.
constexpr double kMile = 1609.344;

int Scale(Session& shown) { return TimeScaleOf(shown.DisplaySessionInfo); }
int TimeDecimals(Session& shown) {
  // The coarser of the user's choice and the session's own precision wins, so no digits are shown
  // that the session does not have.
  return std::clamp(std::min(CurrentSettings().LiveSectionDigits, shown.DisplaySessionInfo.TimeDigits), 0, 9);
}
int SpeedDecimals() { return std::clamp(std::min(CurrentSettings().LiveSectionDigits, 3), 0, 3); }
// Miles become kilometres for a metric session, which turns a speed worked out from them into
// km/h.
double MetricMiles(Session& shown, double miles) { return shown.DisplaySessionInfo.Metric ? miles * 1.609344 : miles; }

const TCompetitorInfo* OrderCar(Session& session, const TArrayOfScoreboard& order, int entry) {
  // Two checks, as the order may be shorter than asked for and its entry may point at no car. The
  // result points into DisplayCompetitors.
  if (!order.InRange(entry)) return nullptr;
  const int32_t index = order[entry].CompetitorIndex;
  return session.DisplayCompetitors.InRange(index) ? &session.DisplayCompetitors[index] : nullptr;
}

int32_t SectionTimeOf(const TLapTimes* record, int s) {
  // 0 stands for a missing record, section or time alike, so callers test for more than 0 before
  // they compare or divide.
  return record && record->SectionTimes.InRange(s) ? record->SectionTimes[s].SectionTime : 0;
}

bool OutLap(Session& session, const TCompetitorInfo& car) {
  // With LastPitLap 12, a car with 11 laps is on its out lap. One with 12 laps is too, but only
  // where the pit lane spans the start.
  return car.Laps == 0 || car.Laps < car.LastPitLap ||
         (session.TrackData.PitLaneSpansStart && car.Laps == car.LastPitLap);
}
}  // namespace

namespace {
// FormatResultNumber's text, written directly while the value keeps all its decimals within seven
// significant digits (every lap and section time does): the refresh formats thousands of them.
QString LiveNumber(double value, int decimals) {
  static const double powers[] = {1, 10, 100, 1000, 10000};
  // The negated comparison also sends NaN and infinity to FormatResultNumber. With 3 decimals the
  // fast way covers values below 10000.
  if (decimals < 0 || decimals > 4 || !(std::fabs(value) < 1e7 / powers[decimals]))
    return FormatResultNumber(value, decimals);
  int64_t n = std::llround(value * powers[decimals]);
  // The sign is taken after rounding, so -0.0004 with 3 decimals becomes "0.000" without a minus.
  const bool negative = n < 0;
  if (negative) n = -n;
  char16_t digits[24];
  int at = 24;
  // Writes from the last digit backwards. 83.456 with 3 decimals is 83456: 6, 5 and 4 go in, then
  // the separator with the 3, then the 8. The test on place forces a digit before the separator,
  // so 5 with 2 decimals gives "0.05".
  for (int place = 0; place < decimals || n > 0 || place <= decimals; ++place) {
    if (place == decimals && decimals > 0) digits[--at] = DecimalSeparator().unicode();
    digits[--at] = static_cast<char16_t>(u'0' + n % 10);
    n /= 10;
    if (place >= decimals && n == 0) break;
  }
  if (negative) digits[--at] = u'-';
  return QString(reinterpret_cast<const QChar*>(digits + at), 24 - at);
}
}  // namespace

// Plain seconds even when ShowMinutes is on, as used for differences. With a scale of 10, 954321
// is 95.4321 seconds.
QString LiveFixedText(Session& shown, double ms) { return LiveNumber(ms / 1000.0 / Scale(shown), TimeDecimals(shown)); }

QString LiveTimeText(Session& shown, double ms) {
  if (CurrentSettings().MainOptions.ShowMinutes)
    return SecondsToTimeText(true, TimeDecimals(shown), ms / 1000.0 / Scale(shown));
  return LiveFixedText(shown, ms);
}

QString LiveSpeedText(double value) { return LiveNumber(value, SpeedDecimals()); }

double LiveSpeed(Session& shown, double miles, double ms) {
  if (ms == 0) return 0;
  // 2.5 miles in 45000 ms at scale 1 is 2.5 / 45000 * 3600000 = 200 mph, or about 322 km/h in a
  // metric session.
  return MetricMiles(shown, miles) / ms * 3600000.0 * Scale(shown);
}

// Working data of one refresh. The pointers lead into the session's own arrays, so a Pass must not
// outlive the refresh or a change of those arrays; null means there is no such car or lap.
struct LiveSectionsGrid::Pass {
  QHash<QString, int> columns;          // title -> first column
  const TCompetitorInfo* p1 = nullptr;  // the reference car of the P1 lap
  const TLapTimes* p1Best = nullptr;
  const TCompetitorInfo* leader = nullptr;  // DisplayOrder entry 1
  const TCompetitorInfo* sixth = nullptr;   // DisplayOrder entry 6
  const TLapTimes* compareBestSplits = nullptr;
  const TLapTimes* compareBestLap = nullptr;
  double now = 0;    // session time, ms x scale
  int64_t hour = 0;  // one hour, ms x scale, less 1
  bool speedAll = false;
  // The car being filled.
  const TLapTimes* ref = nullptr;
  bool sessionCompare = false;  // "**" against the session best sections
};

void LiveSectionsGrid::Prepare(Pass& pass) const {
  pass.columns.clear();
  // Goes from right to left because a later insert replaces an earlier one: of two columns with
  // the same title the leftmost is kept.
  for (int col = table_.ColCount() - 1; col >= 0; --col) pass.columns.insert(table_.Cell(col, 0), col);
  const bool race = BoundSession().DisplaySessionInfo.RunType == u"R";
  // In a race the P1 lap belongs to the first car by best lap, not to the race leader; in other
  // sessions it is the first in the standings.
  const TArrayOfScoreboard& p1Order = race ? BoundSession().BestLapOrder : BoundSession().DisplayOrder;
  // Cars start at entry 1, so a length above 2 means that at least two are listed; with a single
  // car there is no P1 reference.
  pass.p1 = p1Order.Length() > 2 ? OrderCar(BoundSession(), p1Order, 1) : nullptr;
  pass.p1Best = pass.p1 && !pass.p1->BestLap.SectionTimes.IsEmpty() ? &pass.p1->BestLap : nullptr;
  pass.leader =
      BoundSession().DisplayOrder.Length() > 2 ? OrderCar(BoundSession(), BoundSession().DisplayOrder, 1) : nullptr;
  pass.sixth =
      BoundSession().DisplayOrder.Length() > 7 ? OrderCar(BoundSession(), BoundSession().DisplayOrder, 6) : nullptr;
  // Both stay null when no car is chosen or it is not in the session; ChooseReference then falls
  // back on the car's own laps.
  pass.compareBestSplits = pass.compareBestLap = nullptr;
  if (Options.Reference == DeltaReference::CarBestSplits || Options.Reference == DeltaReference::CarBestLap) {
    const int32_t index =
        Options.CompareCar.isEmpty() ? -1 : GetCompetitorIndex(BoundSession(), Options.CompareCar, -1, false);
    if (BoundSession().DisplayCompetitors.InRange(index)) {
      pass.compareBestSplits = &BoundSession().DisplayCompetitors[index].BestSections;
      pass.compareBestLap = &BoundSession().DisplayCompetitors[index].BestLap;
    }
  }
  pass.now = std::round(BoundSession().DisplaySessionInfo.ElapsedTime * 1000.0 * Scale(BoundSession()));
  // At scale 1 this is 3599999, so a test with < also rejects a placeholder of 59:59.999.
  pass.hour = 3600000LL * Scale(BoundSession()) - 1;
}

// Has to run for each car before FillSection, which reads ref and sessionCompare. For some modes
// ref is the car's own lap, so a value left from the previous row would be wrong. It stays null
// without a reference or without a P1 lap.
void LiveSectionsGrid::ChooseReference(Pass& pass, const TCompetitorInfo& car) const {
  pass.ref = nullptr;
  switch (Options.Reference) {
    case DeltaReference::BestLap: pass.ref = &car.BestLap; break;
    case DeltaReference::BestSplits: pass.ref = &BoundSession().SessionBestLap; break;
    case DeltaReference::P1Lap: pass.ref = pass.p1Best; break;
    case DeltaReference::CarBestSplits:
      pass.ref = pass.compareBestSplits ? pass.compareBestSplits : &car.BestSections;
      break;
    case DeltaReference::CarBestLap: pass.ref = pass.compareBestLap ? pass.compareBestLap : &car.BestLap; break;
    case DeltaReference::None: break;
  }
  // In the two splits modes "**" is measured against the session's best sections, in the others
  // against the P1 lap.
  pass.sessionCompare =
      Options.Reference == DeltaReference::BestSplits || Options.Reference == DeltaReference::CarBestSplits;
}

// Writes only what differs from the cell, and leaves the marks alone when there is no bar before
// or after. Neither column nor width is checked here; that is up to the caller.
void LiveSectionsGrid::PutCol(int col, int row, const QString& text, bool bar) {
  if (row >= table_.RowCount()) table_.SetRowCount(row + 1);
  if (table_.Cell(col, row) != text) table_.SetCell(col, row, text);
  if (bar || marks_.BlueBar(col, row)) marks_.SetBlueBar(col, row, bar);
}

void LiveSectionsGrid::Put(Pass& pass, const QString& title, int row, const QString& text, bool bar) {
  const auto it = pass.columns.constFind(title);
  // A missing or hidden column is skipped silently. FillRow relies on this when it writes both
  // forms of a title, such as "Proj." and "Proj.*", without asking which one the grid has.
  if (it == pass.columns.constEnd() || table_.ColWidth(*it) <= 0 || row < 1) return;
  PutCol(*it, row, text, bar);
}

void LiveSectionsGrid::ClearLine(int row) {
  // Row 0 holds the titles and is never cleared.
  if (row < 1 || row >= table_.RowCount()) return;
  for (int col = 0; col < table_.ColCount(); ++col)
    if (!table_.Cell(col, row).isEmpty()) table_.SetCell(col, row, QString());
  marks_.ClearRow(row);
}

LiveSectionsGrid::LiveSectionsGrid(Session& session, CellTable& table, LiveSectionMarks& marks)
    : SessionBound(session),
      Options(LiveSectionsGridOptions(CurrentSettings().MainOptions)),
      table_(table),
      marks_(marks) {}

// Returns false, with the table untouched, while the page is not shown.
bool LiveSectionsGrid::RefreshLiveSections() {
  // A track without a definition (no sections) still lists the cars with their fixed columns.
  if (!Options.LiveTabActive) return false;
  const TArrayOfScoreboard& order = Options.ByTrackPosition ? BoundSession().TrackAndPitOrder
                                    : Options.ByProjRank    ? BoundSession().TrackPositionOrder
                                                            : BoundSession().DisplayOrder;
  const bool positionOrder = !Options.ByTrackPosition && !Options.ByProjRank;
  const QString teamClass = BoundSession().TeamCarIndex >= 0 ? BoundSession().TeamCarInfo.ClassName : QString();
  // The class ticks count only when there is more than one class to tell apart.
  const bool classFilter = BoundSession().ClassLeaders.Length() > 2 || Options.ClassItems.size() > 1;
  int row = 0;
  bool listedAny = false;
  Pass pass;
  Prepare(pass);
  // One flag per competitor, set when the running order names the car.
  std::vector<char> held(static_cast<size_t>(BoundSession().DisplayCompetitors.Length()), 0);
  // entry 0: a car the position order holds nowhere.
  const auto list = [&](int32_t index, int entry) {
    TCompetitorInfo& car = BoundSession().DisplayCompetitors[index];
    // This and the rank test below apply to the standings only; the two other orders have
    // conditions of their own further down.
    if (positionOrder && car.RegNr.startsWith(QLatin1String("PPS"))) return;
    if (!(Options.ShowAllCars || car.Selected || CurrentSettings().MainOptions.Listed(car.RegNr))) return;
    if (Options.ExcludeOtherClasses && !teamClass.isEmpty() && car.ClassName != teamClass) return;
    if (classFilter) {
      const auto item = Options.ClassItems.constFind(car.ClassName);
      // A class without an item in the submenu is shown; only an explicit untick hides it.
      if (item != Options.ClassItems.constEnd() && !*item) return;
    }
    if (Options.ByTrackPosition && !(car.Rank >= 1 && car.Telemetry.ElapsedTime > 0)) return;
    if (Options.ByProjRank && car.Rank < 1) return;
    listedAny = true;
    ++row;
    if (positionOrder && entry != 0 && entry != car.Rank) {
      // The order and the ranks disagree for a moment: the row waits for the next pass.
      if (row >= table_.RowCount()) table_.SetRowCount(row + 1);
      ClearLine(row);
      marks_.SetRowCar(row, car.RegNr);
      return;
    }
    FillRow(pass, car, row);
  };
  for (int entry = 1; entry < order.Length(); ++entry) {
    const int32_t index = order[entry].CompetitorIndex;
    if (!BoundSession().DisplayCompetitors.InRange(index)) continue;
    // Set before the filters run, so a car that was filtered out or is waiting for the next pass
    // is not listed a second time by the loop below.
    held[static_cast<size_t>(index)] = 1;
    list(index, entry);
  }
  // Every car of the session has its row: those the standings do not hold (never named, or passed
  // since) follow in table order.
  if (positionOrder)
    for (int32_t index = 0; index < BoundSession().DisplayCompetitors.Length(); ++index)
      if (!held[static_cast<size_t>(index)] && !IsPitLaneEntry(BoundSession().DisplayCompetitors[index]))
        list(index, 0);
  // With no car shown and no team cars named the grid would stay empty, so all cars are switched
  // on. The rows of this pass are already done; the next refresh shows them.
  if (!listedAny && CurrentSettings().MainOptions.TeamCars.isEmpty()) Options.ShowAllCars = true;
  // Rows left from a longer list are emptied, not removed, so the row count does not shrink.
  for (int r = row + 1; r < table_.RowCount(); ++r) ClearLine(r);
  if (UpdateFastestSplits) {
    try {
      UpdateFastestSplits();
    } catch (const std::exception&) {
      if (SetCaption) SetCaption(QStringLiteral("Error updateFastestSplits"));
    }
  }
  return true;
}

// Fills the value and delta cell of one section for one car. It prefers the time of the lap that L
// names, then the time of the lap before, and otherwise blanks both cells.
void LiveSectionsGrid::FillSection(Pass& pass, const TCompetitorInfo& car, int s, int row) {
  if (!BoundSession().TrackData.Sections.InRange(s)) return;
  const TSectionData& section = BoundSession().TrackData.Sections[s];
  const QString& name = section.Name;
  if (name.isEmpty() || name.compare(QLatin1String("LAP"), Qt::CaseInsensitive) == 0) return;
  const auto visibleCol = [&](const QString& title) {
    const auto it = pass.columns.constFind(title);
    return it != pass.columns.constEnd() && table_.ColWidth(*it) > 0 ? *it : -1;
  };
  bool speed = section.SectionType.contains(u'T', Qt::CaseInsensitive);
  int valueCol = visibleCol(name);
  if (valueCol < 0) {
    // The starred title is the speed form of the column, so its value is written as a speed.
    valueCol = visibleCol(name + u'*');
    speed = true;
  }
  const int deltaCol = visibleCol(u'D' + name);
  if (valueCol < 0 && deltaCol < 0) return;
  const auto put = [&](const QString& value, const QString& delta, bool bar) {
    if (valueCol >= 0) PutCol(valueCol, row, value, bar);
    if (deltaCol >= 0) PutCol(deltaCol, row, delta, bar);
  };
  const auto blank = [&] { put(QString(), QString(), false); };

  // Laps counts finished laps, so Laps + 1 is the one being driven. A section ending on the start
  // or finish line is completed as the lap ends and is read from the lap just finished: with 10
  // laps done, lap 10 instead of 11.
  int32_t L = car.Laps + 1;
  if (!section.EndLine.isEmpty() && (section.EndLine == BoundSession().TrackData.LapStartLine ||
                                     section.EndLine == BoundSession().TrackData.LapEndLine))
    --L;
  // For a section ending in the last quarter of the track, the previous lap's record is used until
  // the current lap has a time for it.
  if (L > 0 && section.EndPosition > 0.75 * BoundSession().TrackData.TrackLength * kMile && car.LapTimes.InRange(L) &&
      car.LapTimes[L].SectionTimes.InRange(s) && car.LapTimes[L].SectionTimes[s].SectionTime == 0)
    --L;
  // Without a record for the lap, the cells keep what they show; a record that lacks only this
  // section blanks them.
  if (!car.LapTimes.InRange(L) || car.LapTimes[L].SectionTimes.IsEmpty()) return;
  if (!car.LapTimes[L].SectionTimes.InRange(s)) return blank();
  const TSectionTimes& entry = car.LapTimes[L].SectionTimes[s];
  const double half = car.FastTime / 2.0;
  // Once the car has begun a new lap, an old time goes blank half a fastest lap after it was set:
  // with a FastTime of 90000, 45000 after the section was passed. Without a FastTime there is no
  // such limit, so the time stays.
  if (Options.ClearSectionsOnNewLap && entry.ElapsedTime <= car.ElapsedTime && !(car.Laps > L) && car.FastTime != 0 &&
      pass.now >= entry.ElapsedTime + half)
    return blank();
  // The lap records can reach beyond the replay clock, so a passing that has not happened yet in
  // the replay is left blank.
  if (BoundSession().ReplayState.Active && !(entry.ElapsedTime < pass.now)) return blank();

  const int32_t refTime = SectionTimeOf(pass.ref, s);
  const double miles = section.Length;
  const auto deltaText = [&](double d, double t, double ref) {
    if (Options.DeltaPercentage) return LiveSpeedText(d / ref * 100.0);
    // A gain in time is negative but a gain in speed positive: half a mile in 9000 against 10000
    // ms is 200 against 180 mph, thus 20. The same pair gives -1 second as a time and -10 as a
    // percentage.
    if (speed)
      return LiveSpeedText((1.0 / t - 1.0 / ref) * MetricMiles(BoundSession(), miles) * 3600000.0 *
                           Scale(BoundSession()));
    return LiveFixedText(BoundSession(), d);
  };
  const auto valueText = [&](double t) {
    return speed ? LiveSpeedText(LiveSpeed(BoundSession(), miles, t)) : LiveTimeText(BoundSession(), t);
  };
  const int32_t T = entry.SectionTime;
  if (T > 0) {
    const bool inHour = T < pass.hour;
    // Stays 0 unless both times are usable, which also keeps deltaText from dividing by a zero
    // reference. An equal time gives 0 as well, and its delta cell is left empty.
    const double D = inHour && refTime > 0 && refTime < pass.hour ? T - refTime : 0;
    QString marker;
    if (refTime > 0 && refTime < 3600000 && refTime >= T) marker = QStringLiteral("*");
    const int32_t best = SectionTimeOf(pass.sessionCompare ? &BoundSession().SessionBestLap : pass.p1Best, s);
    // Tested after "*" and replaces it, so the stronger mark wins. A time equal to the best counts
    // as well.
    if (best > 0 && best < 3600000 && best >= T) marker = QStringLiteral("**");
    if (entry.TrackStatus == u"Y") marker.prepend(u'Y');
    if (!inHour) return blank();
    // A time set in this lap, or so recently that the car is still near the section.
    const bool bar = !Options.ClearSectionsOnNewLap && (car.Laps < L || entry.ElapsedTime + T + half > pass.now);
    put(marker + valueText(T), D == 0 ? QString() : marker + deltaText(D, T, refTime), bar);
    return;
  }
  if (Options.ClearSectionsOnNewLap && pass.now > entry.ElapsedTime + half) return blank();
  // Until the section is timed in this lap, the previous lap's time stands there without marker or
  // bar. Its delta reads "-.---" if there is no reference time.
  if (car.LapTimes.InRange(L - 1) && car.LapTimes[L - 1].SectionTimes.InRange(s)) {
    const int32_t previous = car.LapTimes[L - 1].SectionTimes[s].SectionTime;
    if (previous > 0 && previous < pass.hour) {
      QString delta = QStringLiteral("-.---");
      if (refTime > 0)
        delta = Options.DeltaPercentage ? LiveSpeedText((refTime - previous) / double(refTime) * 100.0)
                                        : LiveFixedText(BoundSession(), refTime - previous);
      put(valueText(previous), delta, false);
      return;
    }
  }
  blank();
}

// Writes all cells of one car. The car is not const because a missing gap text is worked out and
// stored in it on the way.
void LiveSectionsGrid::FillRow(Pass& pass, TCompetitorInfo& car, int row) {
  if (row < 1) return;
  if (row >= table_.RowCount()) table_.SetRowCount(row + 1);
  marks_.SetRowCar(row, car.RegNr);
  ChooseReference(pass, car);
  const int32_t L = car.Laps + 1;
  const bool active = car.Status == u"Active";
  const bool race = BoundSession().DisplaySessionInfo.RunType == u"R";
  const bool ovalQualifying = BoundSession().TrackData.IsOval && BoundSession().DisplaySessionInfo.RunType == u"Q";
  const int sections = BoundSession().TrackData.Sections.Length();
  const QString pace = QStringLiteral("Pace");
  const auto outLapText = [&] {
    // Before the clock has reached 1000 a race is still on its pace lap; after that the same state
    // is an out lap.
    return race && pass.now < 1000 ? QStringLiteral("Pace Lap") : QStringLiteral("Out Lap");
  };
  const auto blankLive = [&] {
    for (const char* title : {"Proj.", "Proj.*", "\u00B1 FLT", "\u00B1 P1", "\u00B1 P6"})
      Put(pass, QString::fromUtf8(title), row, QString());
  };
  const auto eachSectionCells = [&](auto action) {
    for (int s = 0; s < sections; ++s) {
      const QString& name = BoundSession().TrackData.Sections[s].Name;
      if (name.isEmpty()) continue;
      action(s, name);
    }
  };
  const auto blankSection = [&](const QString& name) {
    Put(pass, name, row, QString());
    Put(pass, name + u'*', row, QString());
    Put(pass, u'D' + name, row, QString());
  };

  // A track with two sections or fewer gets no live values, only the fixed columns further down.
  if (sections > 2) {
    if (Options.HideSections) eachSectionCells([&](int, const QString& name) { blankSection(name); });
    const bool hasLap = car.LapTimes.InRange(L) && !car.LapTimes[L].SectionTimes.IsEmpty();
    if (hasLap) {
      if (!Options.HideSections) eachSectionCells([&](int s, const QString&) { FillSection(pass, car, s, row); });
      const bool outLap = OutLap(BoundSession(), car);
      // Live values need an active car and something to base them on: a best lap with at least one
      // lap done, or a projection. Oval qualifying goes without either.
      if (active && (ovalQualifying || (car.BestLap.LapTime > 0 && car.Laps > 0) || car.PredictedLapTime > 0)) {
        // On an oval the rolling lap is shown even on the out lap.
        const bool lapOut = outLap && !BoundSession().TrackData.IsOval;
        const QString rolling =
            pass.columns.contains(QStringLiteral("Rolling*")) ? QStringLiteral("Rolling*") : QStringLiteral("Rolling");
        if (lapOut)
          Put(pass, rolling, row, outLapText());
        else if (car.LineLapTime > 0)
          Put(pass, rolling, row,
              rolling.endsWith(u'*')
                  ? LiveSpeedText(
                        LiveSpeed(BoundSession(), BoundSession().DisplaySessionInfo.TrackLength, car.LineLapTime))
                  : LiveTimeText(BoundSession(), car.LineLapTime));
        else
          Put(pass, rolling, row, QStringLiteral("-"));
        if (outLap)
          Put(pass, QStringLiteral("\u00B1 P1"), row, QString());
        else if (Options.UseProjTimeForP1 && pass.leader &&
                 LapTimeShown(pass.leader->FastTime, BoundSession().DisplaySessionInfo))
          Put(pass, QStringLiteral("\u00B1 P1"), row,
              LiveTimeText(BoundSession(), double(car.PredictedLapTime) - pass.leader->FastTime));
        else
          Put(pass, QStringLiteral("\u00B1 P1"), row, LiveTimeText(BoundSession(), car.DeltaToSessionBest));
        // The scheduled value is compared in the same scaled milliseconds as the laps it is set
        // against.
        const int64_t projected = car.PredictedLapTime;
        if (projected > 0) {
          // The best-lap marks compare with best laps that exist: a leader still on the feed's
          // 59:59.999 makes no projection a session best.
          QString marker;
          const bool hasBest = LapTimeShown(car.BestLap.LapTime, BoundSession().DisplaySessionInfo);
          const bool leaderBest = pass.leader && LapTimeShown(pass.leader->FastTime, BoundSession().DisplaySessionInfo);
          if (hasBest && car.DeltaToBest < 0) marker = QStringLiteral("*");
          // Replaces the single star, as beating the leader's fastest lap outranks beating the
          // car's own.
          if (leaderBest && hasBest && projected < pass.leader->FastTime) marker = QStringLiteral("**");
          const double distance = car.Telemetry.TrackDistance;
          // With a leader's lap of 91500 and a margin of 200, a projection of 91600 earns a "+"
          // but no "**". The first third of the lap is left out. The mark is added to the stars,
          // so "*+" and "**+" occur.
          if (leaderBest && hasBest && projected < pass.leader->FastTime + CurrentSettings().FastLapMargin &&
              distance > BoundSession().DisplaySessionInfo.TrackLength * kMile / 3.0)
            marker += u'+';
          const bool speedProj = pass.columns.contains(QStringLiteral("Proj.*"));
          const QString proj = speedProj ? QStringLiteral("Proj.*") : QStringLiteral("Proj.");
          // For HoldTime after the car's ElapsedTime the finished lap stays in the projection
          // column, so it can be read before the new projection replaces it.
          const bool hold = CurrentSettings().HoldTime > 0 && pass.now > CurrentSettings().HoldTime &&
                            pass.now < car.ElapsedTime + CurrentSettings().HoldTime;
          if (hold)
            Put(pass, proj, row,
                marker + (speedProj && car.LapTime > 0
                              ? LiveSpeedText(LiveSpeed(BoundSession(), BoundSession().DisplaySessionInfo.TrackLength,
                                                        car.LapTime))
                              : LiveTimeText(BoundSession(), car.LapTime)));
          else if (projected < pass.hour)
            Put(pass, proj, row,
                marker + (speedProj ? LiveSpeedText(LiveSpeed(BoundSession(),
                                                              BoundSession().DisplaySessionInfo.TrackLength, projected))
                                    : LiveTimeText(BoundSession(), projected)));
          else
            Put(pass, proj, row, QStringLiteral("/"));
          Put(pass, QStringLiteral("\u00B1 FLT"), row,
              outLap ? QString() : marker + LiveFixedText(BoundSession(), car.DeltaToBest));
          QString p6;
          if (!outLap && pass.sixth && pass.sixth->FastTime > 0) {
            const double d = double(projected) - pass.sixth->FastTime;
            // The star marks a projection quicker than the fastest lap of the sixth car.
            p6 = d < 0 ? u'*' + LiveFixedText(BoundSession(), d) : LiveFixedText(BoundSession(), d);
          }
          Put(pass, QStringLiteral("\u00B1 P6"), row, p6);
        } else {
          // A single space is stored, which DrawLiveSectionCell treats as an empty cell.
          const QString text = outLap ? outLapText() : QStringLiteral(" ");
          Put(pass, QStringLiteral("Proj."), row, text);
          Put(pass, QStringLiteral("Proj.*"), row, text);
          for (const char* title : {"\u00B1 FLT", "\u00B1 P1", "\u00B1 P6"})
            Put(pass, QString::fromUtf8(title), row, QString());
        }
      } else {
        const QString text = active && outLap ? outLapText() : QString();
        Put(pass, QStringLiteral("Proj."), row, text);
        Put(pass, QStringLiteral("Proj.*"), row, text);
        for (const char* title : {"\u00B1 P1", "\u00B1 P6", "\u00B1 FLT", "Rolling", "Rolling*"})
          Put(pass, QString::fromUtf8(title), row, QString());
      }
    } else if (Options.ClearSectionsOnNewLap) {
      if (!Options.HideSections)
        eachSectionCells([&](int s, const QString& name) {
          const TSectionData& section = BoundSession().TrackData.Sections[s];
          const auto visible = [&](const QString& title) {
            const auto it = pass.columns.constFind(title);
            return it != pass.columns.constEnd() && table_.ColWidth(*it) > 0;
          };
          const bool valueShown = visible(name) || visible(name + u'*');
          if (!valueShown && !visible(u'D' + name)) return;
          if (!valueShown && name.compare(QLatin1String("LAP"), Qt::CaseInsensitive) == 0) return;
          if (!section.EndLine.isEmpty() && section.EndLine == BoundSession().TrackData.LapStartLine)
            FillSection(pass, car, s, row);
          else
            blankSection(name);
        });
      blankLive();
    } else {
      // From lap 1 on, the projection cells keep their last text until the new lap has a record;
      // only the section cells are cleared.
      if (L <= 0) blankLive();
      if (!Options.HideSections) eachSectionCells([&](int, const QString& name) { blankSection(name); });
    }
  }

  // Fixed columns.
  Put(pass, QStringLiteral("P"), row, QString::number(car.Rank));
  QString number = car.RegNr;
  const auto closed = [](const QString& status) { return status.startsWith(u'C') || status.startsWith(u'K'); };
  // Both the session and the car must be closed. Car 24 with a status beginning with C becomes
  // "24C", and DrawLiveSectionCell turns the letter back into a colour.
  if (closed(BoundSession().DisplaySessionInfo.FlagStatus) && closed(car.TrackStatus))
    number += car.TrackStatus.left(1);
  Put(pass, QStringLiteral("Nr"), row, number);
  Put(pass, QStringLiteral("Name"), row,
      !car.LastName.trimmed().isEmpty() && !car.LastName.contains(u'/') ? car.LastName : car.Driver);
  {
    const int32_t place = Options.IncludeProjTimes ? car.LivePosition : car.TrackPosition;
    QString text;
    if (place >= 1) {
      // A place better than the current rank is starred. Rank 5, line position 4 and place 3 give
      // "*4-3" when the line position is shown, otherwise "*3".
      if (place < car.Rank) text = QStringLiteral("*");
      if (car.LinePosition >= 1 && car.QLaps < BoundSession().DisplaySessionInfo.RunLaps &&
          BoundSession().TrackData.Venue != u"I" && car.Telemetry.LineIndex >= 1)
        text += QString::number(car.LinePosition) + u'-';
      text += QString::number(place);
    }
    Put(pass, QStringLiteral("P+"), row, text);
  }
  if (car.PredictedRunTime < 1) {
    Put(pass, QStringLiteral("QTotal+"), row, QStringLiteral("-"));
    Put(pass, QStringLiteral("QTotal+*"), row, QStringLiteral("-"));
  } else {
    Put(pass, QStringLiteral("QTotal+"), row, LiveFixedText(BoundSession(), car.PredictedRunTime));
    // The whole run is one distance: 4 laps of 2.5 miles in 160000 ms at scale 1 are 10 miles at
    // 225 mph.
    Put(pass, QStringLiteral("QTotal+*"), row,
        LiveSpeedText(LiveSpeed(BoundSession(),
                                BoundSession().DisplaySessionInfo.RunLaps * BoundSession().TrackData.TrackLength,
                                car.PredictedRunTime)));
  }
  Put(pass, QStringLiteral("Time"), row, LiveTimeText(BoundSession(), car.LapTime));
  Put(pass, QStringLiteral("LapSpeed"), row,
      car.LapTime != 0
          ? LiveSpeedText(LiveSpeed(BoundSession(), BoundSession().DisplaySessionInfo.TrackLength, car.LapTime))
          : LiveTimeText(BoundSession(), car.LapTime));
  QString prefix;
  // Shared by the "Gap" and "Lap" cells. The leader's "**" replaces a star set on the line above.
  if (car.BehindLeader.contains(u'L')) prefix = QStringLiteral("*");
  if (car.Rank == 1) prefix = QStringLiteral("**");
  if (active && car.Rank == 1) {
    // The leader has no car ahead to measure from: its marker only.
    Put(pass, QStringLiteral("Gap"), row, prefix);
  } else if (active) {
    // Worked out only when the car has no text yet, then read back from the same field.
    if (car.GapOnTrackText.isEmpty()) SetGapMarkerText(BoundSession(), car);
    QString gap = car.GapOnTrackText;
    // The gap text may bring stars of its own; they are dropped so that the prefix alone decides
    // the colour.
    gap.remove(u'*');
    Put(pass, QStringLiteral("Gap"), row, prefix + gap);
  } else {
    Put(pass, QStringLiteral("Gap"), row, car.Status);
  }
  const QString flag = BoundSession().DisplaySessionInfo.FlagStatus.left(1);
  const bool running = !flag.isEmpty() && QStringLiteral("CGKRWY").contains(flag);
  // Under one of the flags listed above the lap being driven is shown, 13 for a car with 12 laps
  // done; otherwise the finished laps.
  Put(pass, QStringLiteral("Lap"), row, prefix + QString::number(running ? car.Laps + 1 : car.Laps));
  Put(pass, QStringLiteral("FL"), row, IsSetLap(car.FastLap) ? QString::number(car.FastLap) : QString());
  Put(pass, QStringLiteral("FastTime"), row,
      LapTimeShown(car.FastTime, BoundSession().DisplaySessionInfo) ? LiveTimeText(BoundSession(), car.FastTime)
                                                                    : QString());
  Put(pass, QStringLiteral("FastSpeed"), row,
      car.FastTime != 0
          ? LiveSpeedText(LiveSpeed(BoundSession(), BoundSession().DisplaySessionInfo.TrackLength, car.FastTime))
          : LiveTimeText(BoundSession(), car.FastTime));
  // Pace against the leader's last lap: both cars need a lap of their own to compare, and without
  // them the cell stays empty.
  QString paceText;
  if (pass.leader && PaceLapsSet(car, *pass.leader, BoundSession().DisplaySessionInfo)) {
    QString marker;
    const double lap = double(car.LapTime);
    // The threshold has two meanings. Below 5 it is a factor of the leader's last lap: 1.07 with a
    // lap of 90000 marks laps over 96300. From 5 up it is a lap time in seconds. Zero or less
    // marks nothing.
    if ((CurrentSettings().PaceThreshold > 0 && CurrentSettings().PaceThreshold < 5 &&
         lap > pass.leader->LapTime * CurrentSettings().PaceThreshold) ||
        (CurrentSettings().PaceThreshold >= 5 &&
         lap > CurrentSettings().PaceThreshold * 1000.0 * TimeScaleOf(BoundSession().LiveSessionInfo)))
      marker = QStringLiteral("*");
    if (Options.AllAsSpeed) {
      // Nothing fills a pace speed of its own: the car's last speed stands for it.
      paceText = car.Rank == 1 ? LiveSpeedText(car.LastSpeed) : marker + LiveSpeedText(car.LastSpeed);
    } else {
      // The leader's cell shows the lap itself, the others the difference from it: 91200 against
      // 90000 at scale 1 is 1.2 seconds.
      paceText = car.Rank == 1 ? LiveTimeText(BoundSession(), lap)
                               : marker + LiveFixedText(BoundSession(), lap - double(pass.leader->LapTime));
    }
  }
  // Written even when empty, so that an old pace does not stay in the row.
  Put(pass, pace, row, paceText);
}
