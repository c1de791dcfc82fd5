#include "reports/core/DriveTimes.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/SectionTimes.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include "model/DebugLog.h"

namespace {

double RoundEven(double value) { return std::nearbyint(value); }

}  // namespace

double DriveSeconds(double value, int32_t scale) { return value / 1000.0 / std::max(1, scale); }

DriveTimeFigures ComputeDriveTimes(const std::vector<DriveTimeStint>& group, const DriveTimeParams& p) {
  DriveTimeFigures f;
  if (group.empty()) return f;
  const bool window = p.WindowApplies();
  const double E = p.E;
  const double WS = E - double(p.W);
  const double LS = p.D - double(p.W);
  int64_t openStart = -1;
  if (p.reverse) {
    const DriveTimeStint& head = group.front();
    if (head.hasStatus) {
      f.status = head.status;
      if (head.status == u"RUNNING") {
        if (head.start && *head.start > -1 && !head.end && p.elapsedUsable)
          f.total = int64_t(RoundEven(E)) + f.total - *head.start;
        else
          f.status = QStringLiteral("COMPLETED!");
      }
    }
  }
  for (const DriveTimeStint& s : group) {
    double in = -1, out = -1;
    if (s.start) {
      in = DriveSeconds(double(*s.start), p.scale);
      openStart = *s.start;
    }
    if (s.end) {
      out = DriveSeconds(double(*s.end), p.scale);
      f.total += *s.end - s.start.value_or(0);
      openStart = -1;
    } else if (!s.hasStatus || s.status != u"RUNNING") {
      f.missingEnd = true;
    }
    f.stints.push_back({in, out});
    if (window && s.start) {
      const double start = double(*s.start);
      if (start <= WS) {
        if (s.end && double(*s.end) > WS) {
          f.windowTime = RoundEven(f.windowTime + double(*s.end) - std::max(WS, 0.0));
        } else if (!s.end) {
          // In the car since before the window began: the whole window is driven.
          f.windowTime = RoundEven(f.windowTime + E - std::max(WS, 0.0));
        }
      } else if (s.end) {
        f.windowTime += double(*s.end - *s.start);
        f.windowStarted += double(*s.end - *s.start);
      } else {
        f.windowTime = RoundEven(E + f.windowTime - start);
        f.windowStarted = RoundEven(E + f.windowStarted - start);
      }
    }
    if (window && s.start && E >= LS) {
      const int64_t start = *s.start;
      const int64_t ls = int64_t(LS);
      if (double(start) <= LS) {
        if (!s.end)
          f.lastWindowTime = int64_t(E) + f.lastWindowTime - ls;
        else if (double(*s.end) > LS)
          f.lastWindowTime += *s.end - ls;
      } else {
        if (!s.end)
          f.lastWindowTime = int64_t(E) + f.lastWindowTime - start;
        else if (double(*s.end) > LS)
          f.lastWindowTime += *s.end - start;
      }
    }
    if (!p.reverse) {
      if (s.hasStatus) f.status = s.status;
      if (f.status == u"RUNNING") {
        if (openStart >= 0 && p.elapsedUsable)
          f.total = int64_t(RoundEven(E)) + f.total - openStart;
        else
          f.status = QStringLiteral("COMPLETED!");
      }
    }
  }
  if (p.project && window) {
    const double roundE = RoundEven(E);
    int64_t o = int64_t(RoundEven(E + double(p.M) - f.windowTime));
    int64_t projected = 0;
    // Each round moves o on by what the limit still allows; it stops once the window is full.
    for (int rounds = 0; p.M > projected && double(o) < E + double(p.M) && rounds < 10000; ++rounds) {
      projected = 0;
      for (const DriveTimeStint& s : group) {
        if (!s.start) continue;
        if (*s.start > o - p.W)
          projected += s.end ? *s.end - *s.start : o - *s.start;
        else if (!s.end)
          projected += p.W;  // running since before this window: all of it
      }
      if (f.status != u"RUNNING") projected += o - int64_t(roundE);
      o += std::max<int64_t>(0, p.M - projected);
    }
    f.projected = std::max<int64_t>(0, p.M - (o - int64_t(roundE)));
  }
  return f;
}

DriveTimeLimits ClassDriveTimeLimits(Session& session, int32_t classNr) {
  DriveTimeLimits limits;
  if (classNr < 0 || classNr >= session.ClassLeaders.Length()) return limits;
  TClassLeader& leader = session.ClassLeaders[classNr];
  if (leader.MaximumDriveTime < 0) {
    try {
      IniFile ini(DataFolder + QStringLiteral("ClassColors.ini"));
      leader.MaximumDriveTime = ini.ReadInteger(QStringLiteral("MaximumDriveTimes"), leader.ClassName, 0);
      leader.MinimumDriveTime = ini.ReadInteger(QStringLiteral("MinimumDriveTimes"), leader.ClassName, 0);
    } catch (const std::exception&) {
      leader.MaximumDriveTime = leader.MinimumDriveTime = 0;
    }
  }
  if (leader.MaximumDriveTime > 0) limits.max = leader.MaximumDriveTime;
  if (leader.MinimumDriveTime > 0) limits.min = leader.MinimumDriveTime;
  return limits;
}

bool StoreClassDriveTimeLimit(Session& session, bool maximum, int64_t limit) {
  const int32_t stored = limit > 0 && limit < INT32_MAX ? int32_t(limit) : 0;
  try {
    IniFile ini(DataFolder + QStringLiteral("ClassColors.ini"));
    const QString section = maximum ? QStringLiteral("MaximumDriveTimes") : QStringLiteral("MinimumDriveTimes");
    for (int32_t i = 0; i < session.ClassLeaders.Length(); ++i) {
      TClassLeader& leader = session.ClassLeaders[i];
      ClassDriveTimeLimits(session, i);  // the other limit loaded before this one is set
      (maximum ? leader.MaximumDriveTime : leader.MinimumDriveTime) = stored;
      ini.WriteInteger(section, leader.ClassName, stored);
    }
    ini.UpdateFile();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

DriveTimesTable::DriveTimesTable(Session& session, int32_t tag, SqliteDatabase& db)
    : SessionBound(session), tag_(tag), table_(db) {}

void DriveTimesTable::Ensure() {
  if (table_.HasName() && table_.Exists()) return;
  using T = SqliteFieldType;
  table_.SetName(QStringLiteral("Stint") + WorkTableProcessId() + QString::number(tag_));
  std::vector<SqliteFieldDef> fields = {
      {"Car", T::String, 4},      {"Driver", T::String, 80},     {"Class", T::String, 20},
      {"Rating", T::String, 10},  {"TotalTime", T::Float, 0},    {"TimeToMax", T::Float, 0},
      {"TimeToMin", T::Float, 0}, {"TimeInWindow", T::Float, 0}, {"LastStint", T::Float, 0},
  };
  for (int i = 1; i <= stintColumns_; ++i) {
    fields.push_back({QStringLiteral("Stint_%1_In").arg(i), T::Float, 0});
    fields.push_back({QStringLiteral("Stint_%1_Out").arg(i), T::Float, 0});
  }
  fields.push_back({"Status", T::String, 10});
  table_.Define(
      fields, {{"Car", {"Car"}, {}, false}, {"Driver", {"Driver"}, {}, false}, {"TotalTime", {"TotalTime"}, {}, false}},
      QStringLiteral("Driver"));
}

namespace {

// The order of the groups: by driver, then by car when by car.
bool GroupBefore(const DriveTimeStint& a, const DriveTimeStint& b, bool byCar) {
  if (a.driver != b.driver) return a.driver < b.driver;
  return byCar && a.number < b.number;
}

// Stints in the groups' order, each group newest first (reverse) or oldest first; no start time
// comes first in time order, as the database sorts it.
void SortStints(std::vector<DriveTimeStint>& stints, const DriveTimesOptions& options) {
  std::stable_sort(stints.begin(), stints.end(), [&](const DriveTimeStint& x, const DriveTimeStint& y) {
    if (GroupBefore(x, y, options.byCar)) return true;
    if (GroupBefore(y, x, options.byCar)) return false;
    const auto earlier = [](const DriveTimeStint& p, const DriveTimeStint& q) {
      return q.start && (!p.start || *p.start < *q.start);
    };
    return options.reverse ? earlier(y, x) : earlier(x, y);
  });
}

// Whether two of the stints, on two cars, overlap in time (a running one runs on).
bool OnTwoCarsAtOnce(const std::vector<DriveTimeStint>& group) {
  constexpr int64_t kOpen = std::numeric_limits<int64_t>::max();
  for (size_t a = 0; a < group.size(); ++a)
    for (size_t b = a + 1; b < group.size(); ++b) {
      const DriveTimeStint& x = group[a];
      const DriveTimeStint& y = group[b];
      if (x.number == y.number || !x.start || !y.start) continue;
      if (*x.start < y.end.value_or(kOpen) && *y.start < x.end.value_or(kOpen)) return true;
    }
  return false;
}

// Sorted stints into groups. One name driving two cars at the same time (a team named as the
// driver) is two drivers: each car's stints are a group of their own; a driver who moved from one
// car to another keeps one.
std::vector<std::vector<DriveTimeStint>> GroupStints(std::vector<DriveTimeStint> stints,
                                                     const DriveTimesOptions& options) {
  SortStints(stints, options);
  std::vector<std::vector<DriveTimeStint>> groups;
  for (DriveTimeStint& stint : stints) {
    if (groups.empty() || GroupBefore(groups.back().front(), stint, options.byCar)) groups.emplace_back();
    groups.back().push_back(std::move(stint));
  }
  if (options.byCar) return groups;
  std::vector<std::vector<DriveTimeStint>> split;
  for (auto& group : groups) {
    if (!OnTwoCarsAtOnce(group)) {
      split.push_back(std::move(group));
      continue;
    }
    DriveTimesOptions perCar = options;
    perCar.byCar = true;
    SortStints(group, perCar);
    for (DriveTimeStint& stint : group) {
      if (split.empty() || split.back().front().driver != stint.driver || split.back().front().number != stint.number)
        split.emplace_back();
      split.back().push_back(std::move(stint));
    }
  }
  return split;
}

}  // namespace

std::vector<std::vector<DriveTimeStint>> DriveTimesTable::ReadGroups(const QStringList& cars,
                                                                     const QStringList& drivers,
                                                                     const DriveTimesOptions& options,
                                                                     SqliteDatabase&) {
  // The cars' own stints, the list the stint report and the pit stop analysis read: one answer
  // for every stint.
  std::vector<DriveTimeStint> stints;
  Session& session = BoundSession();
  for (const QString& number : cars) {
    const int32_t index = GetCompetitorIndex(session, number, -1, false);
    if (index < 0 || index >= session.LiveCompetitors.Length()) continue;
    const TCompetitorInfo& car = session.LiveCompetitors[index];
    for (const TStint& stint : car.Stints) {
      if (stint.DriverName.isEmpty() || (!drivers.isEmpty() && !drivers.contains(stint.DriverName))) continue;
      DriveTimeStint s;
      s.number = car.RegNr;
      s.driver = stint.DriverName;
      s.start = stint.StartTime;
      s.hasStatus = true;
      if (stint.EndTime > 0) {
        s.end = stint.EndTime;
        s.status = QStringLiteral("COMPLETED");
      } else {
        s.status = QStringLiteral("RUNNING");
      }
      s.cls = car.ClassName;
      stints.push_back(std::move(s));
    }
  }
  return GroupStints(std::move(stints), options);
}

namespace {

size_t WidestGroup(const std::vector<std::vector<DriveTimeStint>>& groups) {
  size_t most = 0;
  for (const auto& g : groups) most = std::max(most, g.size());
  return most;
}

// Texts looked up for every kept stint: a pass names a car or two, whose few texts are compared
// directly; more go through a hash.
class TextSet {
 public:
  bool contains(const QString& text) const {
    // Equality tests the length first: most texts differ there.
    if (list_.size() <= kCompared)
      return std::any_of(list_.begin(), list_.end(), [&](const QString& kept) { return kept == text; });
    return set_.contains(text);
  }
  void insert(const QString& text) {
    if (contains(text)) return;
    list_ << text;
    set_.insert(text);
  }

 private:
  static constexpr qsizetype kCompared = 8;
  QStringList list_;
  QSet<QString> set_;
};

// The row of group i: its driver's, or his in its car when by car or when his name drove two cars
// at once (his groups stand side by side).
SqliteRow GroupKeys(const std::vector<std::vector<DriveTimeStint>>& groups, size_t i, bool byCar) {
  const DriveTimeStint& head = groups[i].front();
  const auto sameDriver = [&](size_t k) { return k < groups.size() && groups[k].front().driver == head.driver; };
  SqliteRow keys = {{"Driver", head.driver}};
  if (byCar || (i > 0 && sameDriver(i - 1)) || sameDriver(i + 1)) keys.push_back({"Car", head.number});
  return keys;
}

}  // namespace

bool DriveTimesTable::Refresh(const QStringList& cars, const DriveTimesOptions& options, const DriveTimeParams& params,
                              SqliteDatabase& session, bool* grew) {
  caption_.clear();
  written_.clear();
  writtenRows_.clear();
  kept_ = Kept();
  if (grew) *grew = false;
  if (cars.isEmpty() || !session.IsOpen()) {
    Ensure();
    return false;
  }
  std::vector<std::vector<DriveTimeStint>> groups;
  try {
    groups = ReadGroups(cars, {}, options, session);
  } catch (const std::exception&) {
    Ensure();
    return false;
  }
  // A driver with more stints than the table has columns: the table is made again, wider.
  const size_t most = WidestGroup(groups);
  if (int(most) > stintColumns_) {
    stintColumns_ = int(most);
    table_.Drop();
    if (grew) *grew = true;
  }
  Ensure();
  table_.ClearFilter();
  kept_.cars = cars;
  kept_.cars.sort();
  kept_.sessionCode = BoundSession().LiveSessionInfo.SessionCode;
  kept_.byCar = options.byCar;
  kept_.reverse = options.reverse;
  std::vector<SqliteRow> keys;
  for (size_t g = 0; g < groups.size(); ++g) keys.push_back(GroupKeys(groups, g, options.byCar));
  for (size_t g = 0; g < groups.size(); ++g) {
    for (const DriveTimeStint& stint : groups[g]) {
      QStringList& ofCar = kept_.carDrivers[stint.number];
      if (!ofCar.contains(stint.driver)) ofCar << stint.driver;
    }
    Group kept;
    kept.keys = std::move(keys[g]);
    kept.stints = std::move(groups[g]);
    kept_.groups.push_back(std::move(kept));
  }
  WriteRows(options, params, true);
  kept_.valid = true;
  return true;
}

bool DriveTimesTable::RefreshChanged(const QStringList& changed, const QStringList& cars,
                                     const DriveTimesOptions& options, const DriveTimeParams& params,
                                     SqliteDatabase& session, bool* grew) {
  // The cars in another order (the running order moved) are the same cars.
  QStringList sorted = cars;
  sorted.sort();
  if (!kept_.valid || sorted != kept_.cars || options.byCar != kept_.byCar || options.reverse != kept_.reverse ||
      kept_.sessionCode != BoundSession().LiveSessionInfo.SessionCode || !session.IsOpen() || !table_.HasName() ||
      !table_.Exists())
    return Refresh(cars, options, params, session, grew);
  caption_.clear();
  written_.clear();
  writtenRows_.clear();
  if (grew) *grew = false;
  QStringList named;
  for (const QString& car : changed)
    if (cars.contains(car) && !named.contains(car)) named << car;
  if (!named.isEmpty()) {
    try {
      // The drivers of the named cars, as kept and as the stints have them now; without "by car"
      // their groups take in their stints in the other cars too.
      // Looked up for every kept stint: sets, not lists.
      TextSet namedSet;
      for (const QString& car : named) namedSet.insert(car);
      TextSet drivers;
      for (const QString& car : named)
        if (auto kept = kept_.carDrivers.find(car); kept != kept_.carDrivers.end())
          for (const QString& driver : kept->second) drivers.insert(driver);
      // The named cars' stints are read again (by the car's index); the other cars' stints of
      // their drivers come from those kept, and the groups are put together as the query orders them.
      std::vector<DriveTimeStint> stints;
      std::map<QString, QStringList> namedDrivers;
      for (const QString& car : named) namedDrivers[car];
      for (auto& group : ReadGroups(named, {}, options, session))
        for (DriveTimeStint& stint : group) {
          drivers.insert(stint.driver);
          QStringList& ofCar = namedDrivers[stint.number];
          if (!ofCar.contains(stint.driver)) ofCar << stint.driver;
          stints.push_back(std::move(stint));
        }
      // A group holds one driver's stints: only the groups of these drivers are looked into.
      if (!options.byCar)
        for (const Group& group : kept_.groups) {
          if (!drivers.contains(group.stints.front().driver)) continue;
          for (const DriveTimeStint& stint : group.stints)
            if (!namedSet.contains(stint.number)) stints.push_back(stint);
        }
      std::vector<std::vector<DriveTimeStint>> fresh = GroupStints(std::move(stints), options);
      if (int(WidestGroup(fresh)) > stintColumns_) return Refresh(cars, options, params, session, grew);
      // The affected groups leave; those with stints come back in the query's order. A driver left
      // without stints keeps his row, as a refill would.
      const auto affected = [&](const Group& group) {
        const DriveTimeStint& head = group.stints.front();
        return drivers.contains(head.driver) && (!options.byCar || namedSet.contains(head.number));
      };
      std::vector<Group> rows;
      for (Group& group : kept_.groups)
        if (!affected(group)) rows.push_back(std::move(group));
      std::vector<Group> old;
      for (Group& group : kept_.groups)
        if (!group.stints.empty() && affected(group)) old.push_back(std::move(group));
      std::vector<SqliteRow> keys;
      for (size_t g = 0; g < fresh.size(); ++g) keys.push_back(GroupKeys(fresh, g, options.byCar));
      for (size_t g = 0; g < fresh.size(); ++g) {
        Group group;
        group.keys = std::move(keys[g]);
        for (Group& was : old)
          if (was.keys == group.keys) group.row = std::move(was.row);
        group.stints = std::move(fresh[g]);
        const auto at = std::upper_bound(rows.begin(), rows.end(), group, [&](const Group& a, const Group& b) {
          return GroupBefore(a.stints.front(), b.stints.front(), options.byCar);
        });
        rows.insert(at, std::move(group));
      }
      kept_.groups = std::move(rows);
      for (auto& [car, ofCar] : namedDrivers) kept_.carDrivers[car] = std::move(ofCar);
    } catch (const std::exception&) {
      return Refresh(cars, options, params, session, grew);
    }
  }
  // Rows at the clock they were worked out at change only with their stints.
  WriteRows(options, params, !(params == kept_.params));
  return true;
}

void DriveTimesTable::WriteRows(const DriveTimesOptions& options, const DriveTimeParams& params, bool all) {
  kept_.params = params;
  std::vector<std::pair<QString, QString>> stintNames;
  for (int i = 0; i < stintColumns_; ++i)
    stintNames.push_back({QStringLiteral("Stint_%1_In").arg(i + 1), QStringLiteral("Stint_%1_Out").arg(i + 1)});
  SqliteTransaction transaction(table_.Table().Database());
  for (Group& group : kept_.groups) {
    if (group.missingEnd && !all && !group.read) caption_ = QStringLiteral("Stint has No End Time, Should be RUNNING");
    if (!all && !group.read) continue;
    group.read = false;
    group.missingEnd = false;
    const DriveTimeStint& head = group.stints.front();
    // Find only: a number in the stints never adds a car to the field.
    const int32_t index = GetCompetitorIndex(BoundSession(), head.number, -1, false);
    const TCompetitorInfo* car = index >= 0 && index < BoundSession().LiveCompetitors.Length()
                                     ? &BoundSession().LiveCompetitors[index]
                                     : nullptr;
    // A classification race control assigned wins over the licence grade of the entry: it must
    // not fall back at the next refresh.
    if (!group.rated) {
      group.rating = CurrentSettings().DriversIni ? CurrentSettings().DriversIni->ReadString(
                                                        QStringLiteral("Driver Classification"), head.driver)
                                                  : QString();
      if (group.rating.isEmpty() && car) GetDriverGrade(head.driver, *car, group.rating);
      group.rated = true;
    }
    const QString& rating = group.rating;
    if (!ratings_.contains(rating)) ratings_ << rating;
    if (options.ratingShown && !options.ratingShown(rating)) continue;
    const DriveTimeFigures f = ComputeDriveTimes(group.stints, params);
    group.missingEnd = f.missingEnd;
    if (f.missingEnd) caption_ = QStringLiteral("Stint has No End Time, Should be RUNNING");
    const int32_t scale = params.scale;
    // Each row carries its own class's limits; a car without one shows none.
    const DriveTimeLimits limits = ClassDriveTimeLimits(BoundSession(), car ? car->ClassNr : -1);
    const auto toLimit = [&](const std::optional<int64_t>& limit) {
      return limit ? std::optional<double>(DriveSeconds(double(*limit - f.total), scale)) : std::nullopt;
    };
    SqliteRow row = {
        {"Car", head.number},
        {"Rating", rating},
        {"TotalTime", DriveSeconds(double(f.total), scale)},
        {"TimeToMax", SqliteValue(toLimit(limits.max))},
        {"TimeToMin", SqliteValue(toLimit(limits.min))},
        {"Status", f.status},
    };
    if (!head.cls.isEmpty()) row.push_back({"Class", head.cls});
    if (params.WindowApplies()) {
      row.push_back({"LastStint", DriveSeconds(params.D - double(params.M - f.lastWindowTime), scale)});
      double left = 0;
      if (params.project)
        left = double(params.M - f.projected);
      else
        left = f.windowTime > double(params.M) ? double(params.M) - f.windowTime : double(params.M) - f.windowStarted;
      row.push_back({"TimeInWindow", DriveSeconds(left, scale)});
    } else {
      row.push_back({"TimeInWindow", 0.0});
    }
    for (int i = 0; i < stintColumns_; ++i) {
      // No stint (or no start or end of one) is an empty cell.
      const auto cell = [&](double seconds) { return seconds >= 0 ? SqliteValue(seconds) : SqliteValue(); };
      const bool has = i < int(f.stints.size());
      row.push_back({stintNames[size_t(i)].first, has ? cell(f.stints[size_t(i)].first) : SqliteValue()});
      row.push_back({stintNames[size_t(i)].second, has ? cell(f.stints[size_t(i)].second) : SqliteValue()});
    }
    // A row as it was written last time stays.
    if (row == group.row) continue;
    try {
      writtenRows_.push_back(table_.Post(group.keys, row));
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("writing a drive times row"));
    }
    SqliteRow written = group.keys;
    written.insert(written.end(), row.begin(), row.end());
    written_.push_back(std::move(written));
    group.row = std::move(row);
  }
  transaction.Commit();
}
