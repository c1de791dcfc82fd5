/*
 * Fills the lap times grid, one column per shown car, together with a database work table of
 * averages and the ranking rows above the laps. Update gathers the settings that shape a column,
 * picks the cars, works out slow-lap limits per class, rebuilds the columns whose inputs changed,
 * posts changed rows to the work table and then writes the grid. The cache remembers the built
 * columns, the posted rows and what the grid holds, which lets an update skip unchanged cars. It
 * notices only a car's own figures and its last lap, so a change to an earlier lap must be
 * announced through CarsChanged before Update. Build drops the cache first and so does everything
 * afresh.
 */
#include "analysis/core/LapTimesTable.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "model/FlagStatus.h"
#include "model/ModelSettings.h"
#include "model/UnsetValues.h"
#include "utils/TimeText.h"

namespace {

constexpr double kKmPerMile = 1.609344;
// Multiplied by the time scale, this is the time given to a lap that has no time for the chosen
// section, and the bound a session best must stay under to raise the slow-lap limit.
constexpr int64_t kMissing = 3599999;

// In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
int64_t RoundEven(double value) { return int64_t(std::nearbyint(value)); }

// Keeps references to the session and the options, so it must not outlive either of them. Times
// come in as milliseconds multiplied by the session's time scale.
struct Formats {
  const Session& session;
  const LapTimesOptions& options;
  double length;  // miles of the lap or the chosen section

  QString Time(double value) const {
    const double seconds = value / 1000.0 / TimeScaleOf(session.DisplaySessionInfo);
    const int digits = std::max(0, session.DisplaySessionInfo.TimeDigits);
    if (CurrentSettings().MainOptions.ShowMinutes) return SecondsToTimeText(true, digits, seconds);
    return QString::number(seconds, 'f', digits);
  }
  // A value of 90000 over 2.5 miles at scale 1 gives 2.5 * 3600000 / 90000 = 100.000, or 160.934
  // for a metric session. A zero or negative time or length gives an empty text instead of a
  // division by zero.
  QString Speed(double value, double miles) const {
    if (value <= 0 || miles <= 0) return QString();
    double speed = miles * 3600000.0 * TimeScaleOf(session.DisplaySessionInfo) / value;
    if (session.DisplaySessionInfo.Metric) speed *= kKmPerMile;
    return QString::number(speed, 'f', 3);
  }
  QString Value(double value) const { return options.ShowAsSpeed ? Speed(value, length) : Time(value); }
  // The time text losing its last character with "1/100th".
  QString Cut(const QString& text) const {
    return options.Hundredths && !options.ShowAsSpeed && !text.isEmpty() ? text.chopped(1) : text;
  }
};

// A positive gap on the straights decides alone, and the overall gap counts only when there is
// none. With a threshold of 500, an overall gap of 300 is a tow lap when the straights gap is 0,
// but not when it is 700.
bool IsTowLap(const TLapTimes& lap) {
  return lap.MinimumGap > 0 && ((lap.MinGapOnStraights == 0 && lap.MinimumGap < CurrentSettings().TowThreshold) ||
                                (lap.MinGapOnStraights > 0 && lap.MinGapOnStraights < CurrentSettings().TowThreshold));
}

// The letters are appended to the cell text, and LapTimesCellLook reads and strips them, so a new
// letter has to be added there too. k is the lap number tested against the best run: a run
// starting at lap 5 with RunLaps 4 marks laps 5 to 8.
QString Markers(Session& session, const TCompetitorInfo& car, const TLapTimes& lap, const QString& trackStatus,
                int32_t k, const LapTimesOptions& options) {
  QString m;
  if (lap.LapStatus == u"P") m += u'P';
  if (IsRedFlag(trackStatus)) m += u'R';
  if (trackStatus == u"Y") m += u'Y';
  if ((session.TrackData.IsOval || options.HighlightTow) && car.BestRunStartLap > 0 && car.BestRunStartLap <= k &&
      k < car.BestRunStartLap + session.DisplaySessionInfo.RunLaps)
    m += u'A';
  if (options.HighlightTow && IsTowLap(lap)) m += u'T';
  return m;
}

// The slow-lap limits of a car's averages. MaxLapTime fits one class at best (the 120 s default
// often none), so each class takes its own laps: green laps up to half again the class's best lap,
// yellow laps up to half again its fastest lap run under yellow after yellow. Neither limit is
// below MaxLapTime; section times keep MaxLapTime.
struct AverageLimits {
  int64_t green = 0;
  int64_t yellow = 0;
};

// A car's fastest yellow lap run under yellow after yellow (0: none), for its class's yellow limit.
int64_t FastestYellowLap(const TCompetitorInfo& car, int32_t scale) {
  int64_t fastest = 0;
  // Starts at lap 2 because the lap before is tested as well, and the bound covers a Laps count
  // larger than the stored laps.
  for (int32_t k = 2; k <= std::min(car.Laps, car.LapTimes.High()); ++k) {
    const int64_t t = car.LapTimes[k].LapTime;
    if (IsSetTime(t, scale) && car.LapTimes[k].TrackStatus == u"Y" &&
        car.LapTimes[k - 1].TrackStatus.startsWith(u'Y') && (fastest == 0 || t < fastest))
      fastest = t;
  }
  return fastest;
}

// What every column reads besides its own car: a change builds every column again.
struct ColumnInputs {
  bool sectionMode = false;
  bool sectionAnalysis = false;
  int32_t sectionIndex = -1;
  bool sortByLapTimes = false, vsLaps = false, showAsSpeed = false, showAverages = false, towFilter = false;
  bool highlightTow = false, stintAverages = false, hundredths = false, excludeSlowLaps = false;
  bool excludeShortStint = false, showMinutes = false, metric = false, isOval = false;
  int32_t minStintLaps = 0, maxLapTime = 0, scale = 1, liveScale = 1, timeDigits = 0, runLaps = 0, towThreshold = 0;
  int headerRow = 0, firstLapRow = 0;
  // Zero in the two lap layouts, which do not divide by it, so a new session best does not rebuild
  // their columns through the step.
  int64_t step = 0;
  double length = 0;
  // Compares all members. A setting that affects the cells but is not a member here would leave
  // old columns in the grid after it changes.
  bool operator==(const ColumnInputs&) const = default;
};

// What a car's column reads of the car beyond its laps, and how many laps it has.
struct CarKey {
  QString regNr, firstName, lastName;
  int32_t laps = 0, lapTimes = 0, ntf = 0, bestRunStartLap = 0, classNr = 0;
  int64_t fastTime = 0, lastLapTime = 0;
  QString lastLapStatus, lastTrackStatus;
  bool operator==(const CarKey&) const = default;

  explicit CarKey(const TCompetitorInfo& car)
      : regNr(car.RegNr),
        firstName(car.FirstName),
        lastName(car.LastName),
        laps(car.Laps),
        lapTimes(car.LapTimes.Length()),
        ntf(car.NTFTime),
        bestRunStartLap(car.BestRunStartLap),
        classNr(car.ClassNr),
        fastTime(car.FastTime) {
    // Only the last lap is part of the key. A correction to an earlier lap that alters none of
    // these figures goes unseen unless CarsChanged names the car. With no laps stored the index is
    // -1 and the defaults stay.
    const int32_t last = std::min(car.Laps, car.LapTimes.High());
    if (last >= 0) {
      lastLapTime = car.LapTimes[last].LapTime;
      lastLapStatus = car.LapTimes[last].LapStatus;
      lastTrackStatus = car.LapTimes[last].TrackStatus;
    }
  }
  CarKey() = default;
};

}  // namespace

// One car's column as built: its cells from the header row down, and the figures of its row of the
// work table (the top laps as running sums, so that a new count to average costs nothing).
struct CarColumn {
  bool valid = false;
  ColumnInputs inputs;
  AverageLimits limit;
  CarKey key;
  // Taken from a running counter at each rebuild. The grid remembers the number it last wrote, so
  // comparing two numbers replaces comparing all the cells.
  uint64_t generation = 0;
  std::vector<QString> cells;                         // cells[r - headerRow]
  std::vector<std::pair<int64_t, QString>> lapTexts;  // by lap: its time and the time's text
  int highest = 0;                                    // the last lap row written, 0: none
  int64_t greenSum = 0, yellowSum = 0;
  int32_t greenCount = 0, yellowCount = 0;
  // Counted laps of 90000, 91000 and 93000 give 0, 90000, 181000 and 274000, so the average of the
  // best two is topSums[2] / 2. After a build it holds at least the leading zero.
  std::vector<int64_t> topSums;  // topSums[n]: the n fastest counted laps
  int64_t fastestTop = 0;
};

// A car's fastest yellow lap, kept until the car changes.
struct YellowLap {
  bool valid = false;
  CarKey key;
  int64_t fastest = 0;
};

// A row of the work table as last posted.
struct PostedRow {
  QString nr;
  QString name;
  int32_t best = 0, nonTow = 0, average = 0;
  std::optional<int32_t> averageTop;
  int64_t greenSum = 0, yellowSum = 0;
  int32_t greenCount = 0, yellowCount = 0;
  bool operator==(const PostedRow&) const = default;
};

// The parts must stay in step: gridColumns describes the grid only while grid and gridHeaderRow
// match, and posted describes the work table only while tableFilled is true.
struct LapTimesCache {
  std::vector<CarColumn> columns;  // by car index
  std::vector<YellowLap> yellow;   // by car index
  std::vector<char> named;         // by car index: changed since the last build
  // What each grid column holds: car index and the column's generation.
  std::vector<std::pair<int32_t, uint64_t>> gridColumns;
  const CellTable* grid = nullptr;
  int gridHeaderRow = -1;
  std::vector<PostedRow> posted;  // in column order
  bool tableFilled = false;
  uint64_t nextGeneration = 1;
  // First and last grid column written by the last update. A first above the last, as in {1, 0},
  // means none.
  std::pair<int, int> written{1, 0};
};

namespace {

// Returns the limits indexed by class number. In section mode the yellow laps are not searched and
// both limits stay at MaxLapTime, since whole-lap times say nothing about a section.
std::vector<AverageLimits> ClassAverageLimits(Session& session, LapTimesCache& cache, bool sectionMode, int32_t scale) {
  std::vector<AverageLimits> limits(size_t(std::max(0, session.ClassLeaders.Length())));
  std::vector<int64_t> fastestYellow(limits.size(), 0);
  if (!sectionMode) {
    const int32_t count = session.DisplayCompetitors.Length();
    cache.yellow.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
      const TCompetitorInfo& car = session.DisplayCompetitors[i];
      if (!session.ClassLeaders.InRange(car.ClassNr)) continue;
      YellowLap& kept = cache.yellow[size_t(i)];
      // The flag is read here but left set, because the column loop in Update still needs it and
      // clears it. This function therefore has to run before that loop.
      const bool named = size_t(i) < cache.named.size() && cache.named[size_t(i)];
      CarKey key(car);
      if (!kept.valid || named || !(kept.key == key)) {
        kept.fastest = FastestYellowLap(car, scale);
        kept.key = std::move(key);
        kept.valid = true;
      }
      int64_t& fastest = fastestYellow[size_t(car.ClassNr)];
      if (kept.fastest != 0 && (fastest == 0 || kept.fastest < fastest)) fastest = kept.fastest;
    }
  }
  for (size_t c = 0; c < limits.size(); ++c) {
    AverageLimits& l = limits[c];
    l.green = CurrentSettings().MaxLapTime;
    const int64_t best = session.ClassLeaders[int32_t(c)].ClassBestTime;
    // With MaxLapTime 120000 and a class best of 100000 the green limit is 150000. A fastest
    // yellow lap of 160000 then gives a yellow limit of 240000, while a class without one gets the
    // green limit for both.
    if (!sectionMode && IsSetTime(best, scale)) l.green = std::max(l.green, RoundEven(double(best) * 1.5));
    l.yellow = std::max(l.green, RoundEven(double(fastestYellow[c]) * 1.5));
  }
  return limits;
}

}  // namespace

LapTimesTable::LapTimesTable(Session& session, SqliteDatabase& db)
    : SessionBound(session), table_(db), cache_(std::make_unique<LapTimesCache>()) {}

// Defined here because LapTimesCache is a complete type only in this source, and the cache member
// needs the full type to delete it.
LapTimesTable::~LapTimesTable() = default;

// Also resets tableFilled and the grid pointer, so the next Update checks the work table, empties
// it and writes all car columns again.
void LapTimesTable::Forget() { *cache_ = LapTimesCache(); }

// Marks cars by their index among the displayed cars, not by car number. The marks last until the
// next Update, and marking a car twice changes nothing.
void LapTimesTable::CarsChanged(const std::vector<int32_t>& cars) {
  for (const int32_t car : cars) {
    // The upper bound keeps a stray index from growing the flag list without limit.
    if (car < 0 || car > 100000) continue;
    if (size_t(car) >= cache_->named.size()) cache_->named.resize(size_t(car) + 1, 0);
    cache_->named[size_t(car)] = 1;
  }
}

// Does nothing while the named table still exists. Update calls it only when the table is not
// marked as filled, so a table dropped in between is looked for again only after Forget.
void LapTimesTable::EnsureTable() {
  if (table_.HasName() && table_.Exists()) return;
  using T = SqliteFieldType;
  table_.SetName(WorkTableProcessId() + QStringLiteral("AverageTimes"));
  table_.Define({{"IDX", T::AutoInc, 0},
                 {"Nr", T::String, 4},
                 {"Name", T::String, 80},
                 {"BestTime", T::Int32, 0},
                 {"NonTow", T::Int32, 0},
                 {"AverageTime", T::Int32, 0},
                 {"TotalTime", T::Int64, 0},
                 {"YellowTime", T::Int64, 0},
                 {"ValidLaps", T::Int32, 0},
                 {"YellowLaps", T::Int32, 0},
                 {"AverageTopTimes", T::Int32, 0}},
                {{"Nr", {"Nr"}, {}, false},
                 {"AverageTime", {"AverageTime"}, {}, false},
                 {"BestTime", {"BestTime"}, {}, false},
                 {"AverageTopTimes", {"AverageTopTimes"}, {}, false}});
}

LapTimesLayout LapTimesTable::Build(CellTable& grid, LapTimesOptions& options) {
  Forget();
  return Update(grid, options);
}

namespace {

// Builds one car's column: its lap cells, its averages and the sums of its fastest laps.
// reuse: the column's texts of lap times from its last build, made with the same inputs.
void BuildColumn(Session& session, const TCompetitorInfo& car, const ColumnInputs& in, const AverageLimits& limit,
                 const LapTimesOptions& options, const Formats& f, bool reuse, CarColumn& out) {
  // The text of a lap's time is the longest step of a build: a lap whose time is as it was keeps it.
  std::vector<std::pair<int64_t, QString>> earlier;
  // The old texts are moved out first because the list is refilled below, with one entry per lap
  // index including entry 0. Without reuse they are ignored, since they may have been formatted
  // under other settings.
  if (reuse) earlier.swap(out.lapTexts);
  out.lapTexts.assign(size_t(std::max(0, std::min(car.Laps, car.LapTimes.Length() - 1) + 1)), {-1, QString()});
  const auto timeText = [&](int32_t k, int64_t t) {
    // A text is reused only when the lap's time is the same. The null test tells an entry that was
    // never formatted from one that was, as unformatted entries hold a null text.
    if (k >= 0 && size_t(k) < earlier.size() && earlier[size_t(k)].first == t && !earlier[size_t(k)].second.isNull()) {
      out.lapTexts[size_t(k)] = earlier[size_t(k)];
      return earlier[size_t(k)].second;
    }
    QString text = f.Value(double(t));
    // Leaves two decimals: three time digits lose one character and four lose two.
    if (in.hundredths && !in.showAsSpeed && in.timeDigits > 2) text.chop(in.timeDigits - 2);
    if (k >= 0 && size_t(k) < out.lapTexts.size()) out.lapTexts[size_t(k)] = {t, text};
    return text;
  };
  // The header row and the two average rows below it, which are present even for a car without any
  // shown lap.
  out.cells.assign(3, QString());
  out.highest = 0;
  const int base = in.headerRow;
  // Rows above the header row are dropped, as they belong to the ranking block that Update writes.
  // The list grows as needed, and writing a row twice keeps the later text.
  const auto cell = [&](int row, const QString& text) {
    if (row < base) return;
    if (size_t(row - base) >= out.cells.size()) out.cells.resize(size_t(row - base) + 1);
    out.cells[size_t(row - base)] = text;
  };
  const auto cellText = [&](int row) {
    return row >= base && size_t(row - base) < out.cells.size() ? out.cells[size_t(row - base)] : QString();
  };
  cell(in.headerRow, car.RegNr);

  // The laps as the table reads them (section mode: the section's time and status), and their
  // order by time (ties in lap order).
  const int32_t last = std::min(car.Laps, car.LapTimes.Length() - 1);
  struct LapView {
    const TLapTimes* lap;
    int64_t time;
    QString status;
    bool missing = false;  // no time for the section: an empty cell, sorted last
  };
  std::vector<LapView> laps;
  laps.reserve(size_t(std::max(0, last + 1)));
  for (int32_t k = 0; k <= last; ++k) {
    // Entry 0 is taken along so that laps[k] is the entry with index k. The loop over the laps
    // starts at 1.
    const TLapTimes& lap = car.LapTimes[k];
    LapView view{&lap, lap.LapTime, lap.TrackStatus};
    if (in.sectionMode) {
      if (in.sectionIndex >= lap.SectionTimes.Length()) {
        view.time = int64_t(in.scale) * kMissing;
        view.status = QStringLiteral("U");
        view.missing = true;
      } else {
        const TSectionTimes& s = lap.SectionTimes[in.sectionIndex];
        view.missing = s.SectionTime <= 0;
        view.time = view.missing ? int64_t(in.scale) * kMissing : s.SectionTime;
        view.status = s.TrackStatus;
      }
    }
    laps.push_back(std::move(view));
  }
  std::vector<int32_t> sorted(laps.size());
  for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = int32_t(i);
  std::stable_sort(sorted.begin(), sorted.end(), [&](int32_t a, int32_t b) {
    const LapView& x = laps[size_t(a)];
    const LapView& y = laps[size_t(b)];
    return x.missing != y.missing ? y.missing : x.time < y.time;
  });
  // A time is shown whatever its length (a red-flag lap runs past the hour); only a missing one
  // or a "no time" marker is an empty cell.
  const auto shown = [&](const LapView& view) { return !view.missing && IsShownTime(view.time, in.liveScale); };

  int64_t greenSum = 0, yellowSum = 0, stintSum = 0;
  int32_t greenCount = 0, yellowCount = 0, stintCount = 0;
  // Starting at U means the first lap tested has neither a green nor a yellow predecessor, so it
  // enters neither average.
  QChar prevTrack = u'U', prevStatus = u'U';
  int carHighest = 0;
  // Does not run in the sorted layout, so there the green and yellow sums stay zero and both
  // average cells stay empty.
  for (int32_t k = 1; k <= last && !in.sortByLapTimes; ++k) {
    const TLapTimes& lap = *laps[size_t(k)].lap;
    const QString& track = laps[size_t(k)].status;
    // By laps, lap 3 with the first lap row 8 goes to row 10. By time, an elapsed time of 270000
    // with a step of 90000 goes to row 8 + 1 + 3 = 12. Two laps within the same step share a row,
    // and the later one is kept.
    const int row = in.vsLaps ? in.firstLapRow + k - 1 : in.firstLapRow + 1 + int(lap.ElapsedTime / in.step);
    // Bounds how far an odd elapsed time can stretch the column. A skipped lap also stays out of
    // the averages and the stint.
    if (row < 0 || row > 200000) continue;
    carHighest = std::max(carHighest, row);
    // Comes before the sums, so a filtered lap counts in neither the averages nor the stint, and
    // the next lap is still compared with the last unfiltered one.
    if (in.towFilter && lap.MinGapOnStraights < in.towThreshold) {
      cell(row, QString());
      continue;
    }
    const int64_t t = laps[size_t(k)].time;
    // A green lap counts only after a lap that was green and had status T, which keeps out the lap
    // following a pit stop and the first lap after a caution. The pit lap itself is left out by
    // its own status.
    if (t > 0 && t < limit.green && lap.LapStatus != u"P" && track != u"Y" && track != u"R" && prevTrack == u'G' &&
        prevStatus == u'T') {
      ++greenCount;
      greenSum += t;
    } else if (t > 0 && t < limit.yellow && track == u"Y" && prevTrack == u'Y') {
      ++yellowCount;
      yellowSum += t;
    }
    // Updated before the test for a shown time, so a lap with an empty cell still serves as the
    // predecessor of the next one. An empty status leaves the earlier letter in place.
    if (!track.isEmpty()) prevTrack = track.front();
    if (!lap.LapStatus.isEmpty()) prevStatus = lap.LapStatus.front();
    if (!shown(laps[size_t(k)])) {
      cell(row, QString());
      continue;
    }
    QString text;
    // A slow lap loses only its text. It still counts in the stint below and can still receive
    // marker letters.
    if (!(in.excludeSlowLaps && in.maxLapTime > 0 && t >= in.maxLapTime)) text = timeText(k, t);
    cell(row, text);
    // The stint: each lap once, the pit lap included.
    ++stintCount;
    stintSum += t;
    if (lap.LapStatus == u"P") {
      // With a minimum of 5 and a stint of 3 laps ending in row 19, rows 19, 18 and 17 are
      // blanked. The test on k - m stops at lap 1.
      if (in.excludeShortStint && in.minStintLaps > 0 && in.minStintLaps > stintCount)
        for (int m = 0; m <= stintCount - 1 && k - m > 0; ++m) cell(row - m, QString());
      // The average replaces the pit lap's own time, also in a stint just blanked as too short. It
      // is shown as a time even when laps are shown as speeds.
      if (in.stintAverages && stintCount > 0 && stintSum > 0) cell(row, f.Time(double(stintSum) / stintCount));
      stintCount = 0;
      stintSum = 0;
    }
    // Added last so that the letters follow whichever text the cell ended up with, including a
    // stint average or a blank.
    const QString markers = Markers(session, car, lap, track, k, options);
    if (!markers.isEmpty()) cell(row, cellText(row) + markers);
  }
  if (in.sortByLapTimes) {
    for (int32_t i = 0; i < int32_t(sorted.size()); ++i) {
      const LapView& view = laps[size_t(sorted[size_t(i)])];
      const TLapTimes& lap = *view.lap;
      const int row = in.firstLapRow + i;
      carHighest = std::max(carHighest, row);
      if (in.towFilter && lap.MinGapOnStraights < in.towThreshold) {
        cell(row, QString());
        continue;
      }
      const int64_t t = view.time;
      QString text;
      if (shown(view)) {
        // The text is kept under the lap's index, not its row, so it can be reused when a new fast
        // lap shifts the order.
        text = timeText(sorted[size_t(i)], t);
        // The best run is tested with the lap's own number.
        text += Markers(session, car, lap, view.status, lap.Lap, options);
      }
      cell(row, text);
    }
  }
  out.highest = carHighest;
  // A column holds nothing below its last lap.
  const int end = std::max(carHighest + 1, in.firstLapRow);
  // The text of rows below the last lap goes, but the header and the two average rows always keep
  // their places.
  if (int(out.cells.size()) > end - base) out.cells.resize(size_t(std::max(3, end - base)));

  out.greenSum = greenSum;
  out.greenCount = greenCount;
  out.yellowSum = yellowSum;
  out.yellowCount = yellowCount;
  out.topSums.assign(1, 0);
  out.fastestTop = 0;
  if (in.showAverages) {
    // The fastest laps that may count, fastest first: the count to average takes the first ones.
    for (int32_t i = 0; i < int32_t(sorted.size()) - 1; ++i) {
      const TLapTimes& lap = *laps[size_t(sorted[size_t(i)])].lap;
      const int64_t time = laps[size_t(sorted[size_t(i)])].time;
      // A lap quicker than the car's recorded fast time is not taken as valid for the average.
      // Section analysis skips this test because section times are shorter than a lap.
      if (!in.sectionAnalysis && time < car.FastTime) continue;
      if (!shown(laps[size_t(sorted[size_t(i)])])) continue;
      // The next test uses the lap's own number as an index, so it has to lie within the stored
      // laps.
      if (!(lap.Lap >= 1 && lap.Lap < car.LapTimes.Length())) continue;
      if (car.LapTimes[lap.Lap].LapStatus == u"INVALIDATED") continue;
      // The laps come in ascending order, so the first one accepted is the fastest.
      if (out.topSums.size() == 1) out.fastestTop = time;
      out.topSums.push_back(out.topSums.back() + time);
    }
    cell(in.headerRow + 2, yellowCount < 1
                               ? QString()
                               : (in.showAsSpeed && yellowSum > 0 ? f.Speed(double(yellowSum) / yellowCount, f.length)
                                                                  : f.Cut(f.Time(double(yellowSum) / yellowCount))));
    cell(in.headerRow + 1, greenCount < 1 ? QString() : f.Cut(f.Value(double(greenSum) / greenCount)));
  }
}

}  // namespace

// Brings the grid and the work table up to date and returns the layout the painting needs. The
// options are not only read: with an average fraction set, AverageLaps is written back. When
// ShowAllNeeded comes back true the grid has not been written, and the caller has to deal with
// that.
LapTimesLayout LapTimesTable::Update(CellTable& grid, LapTimesOptions& options) {
  LapTimesCache& cache = *cache_;
  LapTimesLayout layout;
  const int32_t liveScale = TimeScaleOf(BoundSession().LiveSessionInfo);
  const int32_t scale = TimeScaleOf(BoundSession().DisplaySessionInfo);
  const int64_t displayLimit = int64_t(liveScale) * kMissing;
  // An index outside the track's sections falls back to whole-lap times, and the caption then asks
  // for a section.
  const bool sectionMode = options.SectionAnalysis && options.SectionIndex >= 0 &&
                           options.SectionIndex < BoundSession().TrackData.Sections.Length();
  // Speeds use the section's length when it has one, and otherwise the length of the track.
  double length = BoundSession().DisplaySessionInfo.TrackLength;
  if (sectionMode && BoundSession().TrackData.Sections[options.SectionIndex].Length > 0)
    length = BoundSession().TrackData.Sections[options.SectionIndex].Length;
  const Formats f{BoundSession(), options, length};
  const Formats& rankFormat = f;

  // Slow-lap limit: only ever raised.
  if (BoundSession().SessionBestLap.LapTime > 0 && BoundSession().SessionBestLap.LapTime < displayLimit &&
      CurrentSettings().MaxLapTime < BoundSession().SessionBestLap.LapTime)
    CurrentSettings().MaxLapTime = int32_t(RoundEven(double(BoundSession().SessionBestLap.LapTime) * 1.5));

  // The non-tow and tow delta rows take two more lines, which moves the header row from 5 to 7 and
  // the first lap row from 8 to 10.
  const bool towRows =
      BoundSession().TrackData.SectionCount > 5 && (BoundSession().TrackData.IsOval || options.HighlightTow);
  if (options.ShowAverages) {
    layout.HeaderRow = towRows ? 7 : 5;
    layout.FirstLapRow = layout.HeaderRow + 3;
  }

  // Time step of the time layouts.
  int64_t step = BoundSession().SessionBestLap.LapTime;
  if (step <= 0 && BoundSession().DisplayOrder.Length() > 1) {
    const int32_t first = BoundSession().DisplayOrder[1].CompetitorIndex;
    if (first >= 0 && first < BoundSession().DisplayCompetitors.Length())
      step = BoundSession().DisplayCompetitors[first].BestLap.LapTime;
  }
  if (step <= 0) step = int64_t(scale) * 60000;
  layout.TimeStep = step;

  ColumnInputs in;
  in.sectionMode = sectionMode;
  in.sectionAnalysis = options.SectionAnalysis;
  in.sectionIndex = options.SectionIndex;
  in.sortByLapTimes = options.SortByLapTimes;
  in.vsLaps = options.VsLaps;
  in.showAsSpeed = options.ShowAsSpeed;
  in.showAverages = options.ShowAverages;
  in.towFilter = options.TowFilter;
  in.highlightTow = options.HighlightTow;
  in.stintAverages = options.StintAverages;
  in.hundredths = options.Hundredths;
  in.excludeSlowLaps = options.ExcludeSlowLaps;
  in.excludeShortStint = options.ExcludeShortStint;
  in.showMinutes = CurrentSettings().MainOptions.ShowMinutes;
  in.metric = BoundSession().DisplaySessionInfo.Metric;
  in.isOval = BoundSession().TrackData.IsOval;
  in.minStintLaps = options.MinStintLaps;
  // Has to be read after the limit was raised above, or the columns would be built and remembered
  // with the old one.
  in.maxLapTime = CurrentSettings().MaxLapTime;
  in.scale = scale;
  in.liveScale = liveScale;
  in.timeDigits = BoundSession().DisplaySessionInfo.TimeDigits;
  in.runLaps = BoundSession().DisplaySessionInfo.RunLaps;
  in.towThreshold = CurrentSettings().TowThreshold;
  in.headerRow = layout.HeaderRow;
  in.firstLapRow = layout.FirstLapRow;
  in.step = options.VsLaps || options.SortByLapTimes ? 0 : step;
  in.length = length;

  // The work table is looked for in the database only when the table is filled afresh.
  if (!cache.tableFilled) {
    EnsureTable();
    table_.ClearFilter();
  }
  // A grid that is not the one the cached columns were written to, or laid out otherwise, is
  // written in full.
  if (cache.grid != &grid || cache.gridHeaderRow != layout.HeaderRow) cache.gridColumns.clear();
  cache.grid = &grid;
  cache.gridHeaderRow = layout.HeaderRow;
  cache.written = {1, 0};

  // The shown cars first, so that the grid takes its columns and rows once: a grid that grows a
  // column at a time copies every cell each time.
  std::vector<int32_t> shown;
  // The display order is read from entry 1 on, and its order becomes the order of the grid
  // columns.
  for (int32_t entry = 1; entry < BoundSession().DisplayOrder.Length(); ++entry) {
    const int32_t index = BoundSession().DisplayOrder[entry].CompetitorIndex;
    if (index < 0 || index >= BoundSession().DisplayCompetitors.Length()) continue;
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[index];
    if (car.RegNr.startsWith(u'P') || car.RegNr.startsWith(QStringLiteral("UN"))) continue;
    if (car.Laps == 0) continue;
    if (!options.ShowAll && !car.Selected) continue;
    // The class filter applies only with two or more classes and a filter set. The team class
    // filter below is off while the team car has no class name.
    if (BoundSession().ClassLeaders.Length() >= 2 && options.ClassShown && !options.ClassShown(car.ClassName)) continue;
    if (options.ExcludeOtherClasses && !BoundSession().TeamCarInfo.ClassName.isEmpty() &&
        car.ClassName != BoundSession().TeamCarInfo.ClassName)
      continue;
    shown.push_back(index);
  }

  // Needs the change marks still set, so it runs before the loop that clears them.
  const std::vector<AverageLimits> classLimits = ClassAverageLimits(BoundSession(), cache, sectionMode, scale);
  cache.columns.resize(size_t(BoundSession().DisplayCompetitors.Length()));
  int highestRow = layout.FirstLapRow;
  for (const int32_t index : shown) {
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[index];
    CarColumn& column = cache.columns[size_t(index)];
    // A car whose class number has no entry gets the general limit for green and yellow laps
    // alike.
    const AverageLimits limit = BoundSession().ClassLeaders.InRange(car.ClassNr)
                                    ? classLimits[size_t(car.ClassNr)]
                                    : AverageLimits{CurrentSettings().MaxLapTime, CurrentSettings().MaxLapTime};
    const bool named = size_t(index) < cache.named.size() && cache.named[size_t(index)];
    CarKey key(car);
    if (named) cache.named[size_t(index)] = 0;
    if (!column.valid || named || !(column.inputs == in) || column.limit.green != limit.green ||
        column.limit.yellow != limit.yellow || !(column.key == key)) {
      // Texts may be reused even for a car named as changed, since BuildColumn checks them lap by
      // lap. The comparison with the old inputs must come before they are replaced below.
      BuildColumn(BoundSession(), car, in, limit, options, f, column.valid && column.inputs == in, column);
      column.valid = true;
      column.inputs = in;
      column.limit = limit;
      column.key = std::move(key);
      // Starts at 1, so the 0 given to a grid column not yet written can never match a built
      // column.
      column.generation = cache.nextGeneration++;
    }
    highestRow = std::max(highestRow, column.highest);
  }
  // A named car not shown now is built afresh when it shows again.
  for (size_t i = 0; i < cache.named.size(); ++i)
    if (cache.named[i] && i < cache.columns.size()) cache.columns[i].valid = false;
  cache.named.assign(cache.named.size(), 0);
  const int column = int(shown.size());

  if (options.ShowAverages && !shown.empty()) {
    if (options.AverageFraction > 0) {
      int64_t count = 0;
      const int32_t cls = BoundSession().TeamCarInfo.ClassNr;
      // With a team car whose class has a valid leader, the count is that leader's laps times the
      // fraction: 40 laps at 0.5 give 20. Otherwise the session leader's lap is used with one
      // taken off, giving 19.
      if (!BoundSession().TeamCarInfo.RegNr.isEmpty() && cls >= 0 && cls < BoundSession().ClassLeaders.Length() &&
          BoundSession().ClassLeaders[cls].LeaderIndex >= 0 &&
          BoundSession().ClassLeaders[cls].LeaderIndex < BoundSession().DisplayCompetitors.Length())
        count = RoundEven(BoundSession().DisplayCompetitors[BoundSession().ClassLeaders[cls].LeaderIndex].Laps *
                          options.AverageFraction);
      else
        count = RoundEven(BoundSession().DisplaySessionInfo.LeaderLap * options.AverageFraction - 1);
      // A negative count, as at leader lap 0, becomes 9999. That in effect means all laps, because
      // the count is later cut to the laps a car has. It must be set before the rows below are
      // built.
      options.AverageLaps = count < 0 ? 9999 : int32_t(count);
      layout.AverageCaption = options.AverageFraction == 1.0
                                  ? QStringLiteral("# Laps To Average (%1Laps, 100%)").arg(options.AverageLaps)
                                  : QStringLiteral("# Laps To Average (%1Laps, %2%)")
                                        .arg(options.AverageLaps)
                                        .arg(RoundEven(options.AverageFraction * 100));
    } else {
      layout.AverageCaption = QStringLiteral("# Laps To Average (%1Laps)").arg(options.AverageLaps);
    }
  }

  // The work table: one row per shown car, written where it changed.
  std::vector<PostedRow> rows;
  if (options.ShowAverages) {
    rows.reserve(shown.size());
    for (const int32_t index : shown) {
      const TCompetitorInfo& car = BoundSession().DisplayCompetitors[index];
      const CarColumn& c = cache.columns[size_t(index)];
      // A car with six counted laps averages six even when ten are asked for. At zero no top
      // average is set, and the ranking uses the green average or leaves the car out.
      const int32_t topCount =
          options.AverageLaps > 0 ? std::min<int32_t>(options.AverageLaps, int32_t(c.topSums.size()) - 1) : 0;
      PostedRow row;
      row.nr = car.RegNr;
      row.name = (car.FirstName + u' ' + car.LastName).trimmed();
      row.best = int32_t(sectionMode ? (topCount > 0 ? c.fastestTop : 0) : car.FastTime);
      row.nonTow = car.NTFTime;
      row.greenSum = c.greenSum;
      row.greenCount = c.greenCount;
      row.yellowSum = c.yellowSum;
      row.yellowCount = c.yellowCount;
      if (topCount > 0) row.averageTop = int32_t(RoundEven(double(c.topSums[size_t(topCount)]) / topCount));
      row.average = c.greenCount < 1 ? 0 : int32_t(RoundEven(double(c.greenSum) / c.greenCount));
      rows.push_back(std::move(row));
    }
  }
  {
    // The same cars in the same order allow row by row updates. Otherwise the table is emptied and
    // refilled, which keeps its rows in column order.
    bool sameCars = cache.tableFilled && rows.size() == cache.posted.size();
    for (size_t i = 0; sameCars && i < rows.size(); ++i) sameCars = rows[i].nr == cache.posted[i].nr;
    // One transaction spans the emptying and all the posts, so they take effect together at the
    // commit.
    SqliteTransaction transaction(table_.Table().Database());
    if (!sameCars) {
      table_.Empty();
      cache.posted.clear();
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      const PostedRow& row = rows[i];
      if (sameCars && row == cache.posted[i]) continue;
      table_.Post({{"Nr", row.nr}}, {
                                        {"TotalTime", row.greenSum},
                                        {"ValidLaps", row.greenCount},
                                        {"YellowTime", row.yellowSum},
                                        {"YellowLaps", row.yellowCount},
                                        {"Name", row.name},
                                        {"BestTime", row.best},
                                        {"NonTow", row.nonTow},
                                        {"AverageTopTimes", SqliteValue(row.averageTop)},
                                        {"AverageTime", row.average},
                                    });
    }
    transaction.Commit();
    // Taken over only after the commit, as the next update relies on it to decide which rows can
    // be skipped.
    cache.posted = rows;
    cache.tableFilled = true;
  }

  // Cars are in the order but the filters left none. The work table is already up to date here,
  // while forgetting the grid columns makes the next update that reaches the grid write them in
  // full.
  if (column == 0 && BoundSession().DisplayOrder.Length() > 1 && !options.ShowAll) {
    layout.ShowAllNeeded = true;
    cache.gridColumns.clear();
    return layout;
  }
  int listed = 0;
  if (options.ShowAverages) {
    listed = 0;
    // Counts the cars that would appear in the average ranking, by the green average or by the top
    // laps, whichever is in use. With none the caller is asked to show all cars.
    for (const PostedRow& row : rows)
      if (options.AverageLaps < 1 ? row.average > 0 : row.averageTop && *row.averageTop > 0) ++listed;
    if (!options.ShowAll && listed == 0) {
      layout.ShowAllNeeded = true;
      cache.gridColumns.clear();
      return layout;
    }
  }

  // The grid: its size, then the columns whose car or cells differ from what it holds.
  const int rowCount = std::max(highestRow + 1, layout.FirstLapRow);
  grid.SetColCount(column + 1);
  grid.SetRowCount(rowCount);
  // Entry 0 stands for the label column and is not used. New entries get car index -1, which
  // matches no car and forces a write.
  cache.gridColumns.resize(size_t(column) + 1, {-1, 0});
  int firstWritten = column + 1, lastWritten = 0;
  for (int c = 1; c <= column; ++c) {
    const int32_t index = shown[size_t(c - 1)];
    const CarColumn& kept = cache.columns[size_t(index)];
    auto& holds = cache.gridColumns[size_t(c)];
    if (holds.first == index && holds.second == kept.generation) continue;
    holds = {index, kept.generation};
    // Runs to the last grid row and not just to the end of the car's cells, so that text left by
    // another car or a longer column is cleared.
    for (int r = layout.HeaderRow; r < rowCount; ++r) {
      const size_t at = size_t(r - layout.HeaderRow);
      grid.SetCell(c, r, at < kept.cells.size() ? kept.cells[at] : QString());
    }
    firstWritten = std::min(firstWritten, c);
    lastWritten = std::max(lastWritten, c);
  }

  // Header block.
  grid.SetCell(0, 0, QStringLiteral("RANK"));
  for (int c = 1; c < grid.ColCount(); ++c) grid.SetCell(c, 0, QString::number(c));
  // The ranking rows are cleared on each pass because a ranking can have fewer entries than
  // before. They are not part of the written range kept in the cache.
  for (int r = 1; r < layout.HeaderRow; ++r)
    for (int c = 0; c < grid.ColCount(); ++c) grid.SetCell(c, r, QString());
  if (options.ShowAverages) {
    const char* titles[] = {"Car #", "AVERAGE", "CAR #", "FASTTIME", "NON-TOW", "TOW DELTA"};
    for (int r = 1; r <= (towRows ? 6 : 4); ++r) grid.SetCell(0, r, QString::fromLatin1(titles[r - 1]));
    // The rows in the order the work table lists them: by the figure, ties as the cars were added.
    const auto ranked = [&](auto value) {
      std::vector<const PostedRow*> order;
      for (const PostedRow& row : rows)
        if (value(row) > 0) order.push_back(&row);
      std::stable_sort(order.begin(), order.end(),
                       [&](const PostedRow* a, const PostedRow* b) { return value(*a) < value(*b); });
      return order;
    };
    // Fastest times.
    int k = 1;
    for (const PostedRow* row : ranked([](const PostedRow& r) { return int64_t(r.best); })) {
      const int64_t best = row->best;
      grid.SetCell(k, 3, row->nr);
      // A best time at the missing-time marker is no time.
      grid.SetCell(k, 4, IsShownTime(best, liveScale) ? rankFormat.Cut(rankFormat.Value(double(best))) : QString());
      const int64_t nonTow = row->nonTow;
      // Both figures must be set, otherwise the two cells stay blank from the clearing above.
      if (towRows && nonTow > 0 && best > 0) {
        const bool plain = options.Hundredths && !options.ShowAsSpeed;
        const auto seconds = [&](double v) {
          return QString::number(v / 1000.0 / scale, 'f', std::max(0, CurrentSettings().ReportDigits));
        };
        grid.SetCell(k, 5, plain ? seconds(double(nonTow)) : rankFormat.Value(double(nonTow)));
        if (options.ShowAsSpeed) {
          // Subtracts the speeds as formatted, so the delta agrees with the two speeds at three
          // decimals.
          const double d = rankFormat.Speed(double(best), rankFormat.length).toDouble() -
                           rankFormat.Speed(double(nonTow), rankFormat.length).toDouble();
          grid.SetCell(k, 6, QString::number(d, 'f', 3));
        } else {
          // Best minus non-tow: 90000 against 90500 gives -0.5 seconds, the gain from the tow.
          grid.SetCell(k, 6, plain ? seconds(double(best - nonTow)) : rankFormat.Time(double(best - nonTow)));
        }
      }
      ++k;
    }
    // Below one lap to average, the ranking uses the average of all counted green laps.
    if (options.AverageLaps < 1) {
      k = 1;
      for (const PostedRow* row : ranked([](const PostedRow& r) { return int64_t(r.average); })) {
        grid.SetCell(k, 1, row->nr);
        grid.SetCell(k, 2, rankFormat.Cut(rankFormat.Value(double(row->average))));
        ++k;
      }
    } else {
      k = 1;
      double reference = 0;
      // A missing average counts as 0 and is dropped by the ranking, which is why the value can be
      // read below without a test.
      for (const PostedRow* row : ranked([](const PostedRow& r) { return int64_t(r.averageTop.value_or(0)); })) {
        const double v = *row->averageTop;
        if (k == 1) {
          reference = v;
          grid.SetCell(k, 1, row->nr);
        } else {
          // The gap to the fastest average as a share of the car's own: 90900 against 90000 gives
          // 900 / 90900, shown as "12 (0.99)". Readers of this cell have to cut the number at the
          // bracket.
          grid.SetCell(k, 1,
                       row->nr + QStringLiteral(" (") + QString::number((v - reference) / v * 100, 'f', 2) + u')');
        }
        grid.SetCell(k, 2,
                     options.Hundredths && !options.ShowAsSpeed ? QString::number(v / 1000.0 / scale, 'f', 2)
                                                                : rankFormat.Value(v));
        ++k;
      }
    }
    grid.SetCell(0, layout.HeaderRow + 1, QStringLiteral("G Avg"));
    grid.SetCell(0, layout.HeaderRow + 2, QStringLiteral("Y Avg"));
  }
  layout.CarColumns = column;
  // Leaves at least one row that is not fixed when the grid has no lap rows.
  grid.SetFixedRows(std::min(layout.FirstLapRow, grid.RowCount() - 1));
  grid.SetCell(0, layout.HeaderRow,
               options.VsLaps || options.SortByLapTimes ? QStringLiteral("Lap/Car") : QStringLiteral("Time/Car"));

  for (int r = layout.FirstLapRow; r < grid.RowCount(); ++r) {
    const int n = r - layout.FirstLapRow + 1;
    if (options.SortByLapTimes || options.VsLaps) {
      grid.SetCell(0, r, QString::number(n));
    } else {
      // The second lap row with a step of 90000 at scale 1 stands for 180 seconds, with the
      // session's start time added when the time of day is wanted.
      const double base = options.TimeOfDay ? double(BoundSession().DisplaySessionInfo.StartTime) : 0.0;
      const int64_t v = RoundEven((double(n) * double(step) + base) / 1000.0 / scale);
      // The value is already rounded to whole seconds, so the decimals are always zeros and can be
      // dropped from the label.
      grid.SetCell(0, r, SecondsToTimeText(false, 3, double(v)).remove(QStringLiteral(".000")));
    }
  }
  // When no car column was written the first stays one past the last column and the last stays 0,
  // which reads as an empty range.
  cache.written = {firstWritten, lastWritten};

  const QString stamp = QStringLiteral(" [") + BoundSession().DisplaySessionInfo.SessionCode + QStringLiteral(" at ") +
                        SecondsToTimeText(true, 3, BoundSession().DisplaySessionInfo.ElapsedTime) + u']';
  if (options.SectionAnalysis) {
    const QString name = sectionMode ? BoundSession().TrackData.Sections[options.SectionIndex].Name
                                     : QStringLiteral("Please Select Section");
    layout.Caption = QStringLiteral("F3 - Section Analysis (") + name + u')' + stamp;
  } else {
    layout.Caption = QStringLiteral("F3 - Lap Times per Driver") + stamp;
  }
  if (BoundSession().DisplaySessionInfo.Metric) layout.Caption += QStringLiteral(" METRIC");
  return layout;
}
