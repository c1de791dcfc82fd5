#pragma once

// A field for the analysis tables: a track of three standard sections, a speed trap and a pit
// section, cars with classes, laps, section times and best sections, at TimeScale 10 unless asked.
//
//   AnalysisField field;                         // a race at TimeScale 10
//   const int32_t a = field.Car("7", "GT", 1);  // car 7, class GT, rank 1
//   field.SectionLap(a, 1, {30000, 40000, 50000});  // lap 1's S1..S3 in ms (x scale inside)

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "model/FieldBuilder.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/SectionTimes.h"
#include "widgets/CellTable.h"

namespace analysistest {

// One column of a row as a user reads it: its title in row 0 and the row's text under it.
struct ColumnCell {
  int col;
  const char* title;
  const char* want;
};

template <size_t N>
void ExpectColumns(const CellTable& grid, int row, const ColumnCell (&cells)[N]) {
  for (const ColumnCell& cell : cells) {
    EXPECT_EQ(grid.Cell(cell.col, 0), QLatin1String(cell.title)) << cell.col;
    EXPECT_EQ(grid.Cell(cell.col, row), QLatin1String(cell.want)) << cell.title << " " << cell.col;
  }
}

// Seven pixels a character: widths without a font.
inline int TextWidth(const QString& text) { return static_cast<int>(text.size()) * 7; }

class AnalysisField : public testsupport::FieldBuilder {
 public:
  explicit AnalysisField(const QString& runType = QStringLiteral("R"), int32_t timeScale = 10) : FieldBuilder(runType) {
    CurrentSession().LiveSessionInfo.TimeScale = timeScale;
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
    CurrentSession().LiveSessionInfo.ElapsedTime = 3600.5;
    CurrentSettings().ReportDigits = 3;
    ResetGridSettings();
    CurrentSettings().MainOptions.TeamCars.clear();
    CurrentSession().TeamCarInfo = TCompetitorInfo{};
    CurrentSession().TrackData.Sections.SetLength(5);
    const char* names[] = {"S1", "S2", "S3", "SP1", "PIT"};
    const char* types[] = {"S", "S", "S", "T", "P"};
    const double lengths[] = {1.0, 1.2, 0.8, 0.1, 0.3};
    for (int i = 0; i < 5; ++i) {
      CurrentSession().TrackData.Sections[i].Name = QString::fromLatin1(names[i]);
      CurrentSession().TrackData.Sections[i].SectionType = QString::fromLatin1(types[i]);
      CurrentSession().TrackData.Sections[i].Length = lengths[i];
    }
    CurrentSession().TrackData.SectionCount = 5;
    CurrentSession().TrackData.SpeedTraps.SetLength(1);
    CurrentSession().TrackData.SpeedTraps[0] = CurrentSession().TrackData.Sections[3];
    ShareSession();
  }

  int32_t Scale() const { return CurrentSession().LiveSessionInfo.TimeScale; }

  // A selected car of class className at overall rank `rank` and class rank `classRank` (0: `rank`).
  int32_t Car(const QString& number, const QString& className, int32_t rank, int32_t classRank = 0) {
    const int32_t car = Add(number, 0, 0);
    int32_t classNr = -1;
    for (int32_t k = 0; k < CurrentSession().ClassLeaders.Length(); ++k)
      if (CurrentSession().ClassLeaders[k].ClassName == className) classNr = k;
    if (classNr < 0) classNr = CurrentSession().ClassLeaders.Length();
    SetClass(car, classNr, className);
    (*this)[car].Rank = rank;
    (*this)[car].ClassRank = classRank > 0 ? classRank : rank;
    (*this)[car].Selected = true;
    return car;
  }

  // Two classes whose order is not the overall one: GTP 12 (P1), GTD 7 (P2, first in GTD), GTP 31
  // (P3), GTD 44 (P4). One lap each, its best: 12 120.000, 7 123.000, 31 121.500, 44 125.000 (trap
  // 2.000, 2.100, 2.050, 2.200 s); class leaders, the session's best lap and the order as the model
  // keeps them.
  void TwoClasses() {
    const int32_t p1 = Car(QStringLiteral("12"), QStringLiteral("GTP"), 1, 1);
    const int32_t gtd = Car(QStringLiteral("7"), QStringLiteral("GTD"), 2, 1);
    const int32_t p3 = Car(QStringLiteral("31"), QStringLiteral("GTP"), 3, 2);
    const int32_t p4 = Car(QStringLiteral("44"), QStringLiteral("GTD"), 4, 2);
    SectionLap(p1, 1, {30000, 40000, 50000, 2000});
    SectionLap(gtd, 1, {31000, 41000, 51000, 2100});
    SectionLap(p3, 1, {30500, 40500, 50500, 2050});
    SectionLap(p4, 1, {31500, 41500, 52000, 2200});
    for (int32_t car : {p1, gtd, p3, p4}) Bests(car);
    for (int32_t leader : {p1, gtd}) {
      TClassLeader& entry = CurrentSession().ClassLeaders[(*this)[leader].ClassNr];
      entry.LeaderIndex = leader;
      entry.BestLap = (*this)[leader].BestLap;
    }
    CurrentSession().SessionBestLap = (*this)[p1].BestLap;
    Order({"12", "7", "31", "44"});
  }

  // Only the team car's class, as "Exclude Other Classes" reads it.
  void TeamCar(const QString& number) {
    CurrentSession().TeamCarIndex = GetCompetitorIndex(CurrentSession(), number, -1, false);
    CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[CurrentSession().TeamCarIndex];
    CurrentSettings().MainOptions.TeamCars = number;
  }

  // Lap `lap` of a car: its section times (ms at scale 1; 0 = no time) for S1, S2, S3, SP1, PIT, the
  // lap time their sum of S1..S3, driver and flag; the car's Laps and best records follow.
  TLapTimes& SectionLap(int32_t car, int32_t lap, std::vector<int64_t> times, const QString& driver = {},
                        const QString& flag = QStringLiteral("G")) {
    TLapTimes& record = Lap(car, lap);
    record.SectionTimes.SetLength(5);
    int64_t total = 0;
    for (int i = 0; i < 5; ++i) {
      const int64_t t = i < static_cast<int>(times.size()) ? times[static_cast<size_t>(i)] * Scale() : 0;
      record.SectionTimes[i].SectionTime = static_cast<int32_t>(t);
      record.SectionTimes[i].Lap = lap;
      record.SectionTimes[i].ElapsedTime = static_cast<int32_t>(lap * 100000 * Scale());
      record.SectionTimes[i].TOD = static_cast<int64_t>(lap) * 100000 * Scale() + 36000000LL * Scale();
      record.SectionTimes[i].TrackStatus = flag;
      if (i < 3) total += t;
    }
    record.LapTime = total;
    record.Driver = driver;
    record.TrackStatus = flag;
    record.ElapsedTime = lap * 100000LL * Scale();
    record.TOD = 36000000LL * Scale() + record.ElapsedTime;
    TCompetitorInfo& c = (*this)[car];
    c.Laps = std::max(c.Laps, lap);
    return record;
  }

  // The car's best lap and best sections from its laps, as the model keeps them.
  void Bests(int32_t car) {
    TCompetitorInfo& c = (*this)[car];
    c.BestSections = TLapTimes{};
    c.BestSections.SectionTimes.SetLength(5);
    c.FastLap = 0;
    c.FastTime = 0;
    for (int k = 1; k < c.LapTimes.Length(); ++k) {
      const TLapTimes& lap = c.LapTimes[k];
      if (lap.LapTime > 0 && (c.FastTime == 0 || lap.LapTime < c.FastTime)) {
        c.FastTime = lap.LapTime;
        c.FastLap = k;
      }
      for (int i = 0; i < lap.SectionTimes.Length() && i < 5; ++i) {
        const TSectionTimes& s = lap.SectionTimes[i];
        TSectionTimes& best = c.BestSections.SectionTimes[i];
        if (s.SectionTime > 0 && (best.SectionTime <= 0 || s.SectionTime < best.SectionTime)) best = s;
      }
    }
    c.BestLap = c.FastLap > 0 ? c.LapTimes[c.FastLap] : TLapTimes{};
    c.NTFBestLap = c.BestLap;
    c.NTFLap = c.FastLap;
    c.BestSections.LapTime = OptimalLapTime(CurrentSession(), c.BestSections.SectionTimes);
  }

  // DisplayOrder (and RankOrder) by car numbers.
  void Order(std::initializer_list<const char*> numbers) {
    TArrayOfScoreboard order;
    order.SetLength(1);
    for (const char* n : numbers)
      order.Append(TScoreboard{GetCompetitorIndex(CurrentSession(), QLatin1String(n), -1, false), 0});
    CurrentSession().RankOrder = order;
    CurrentSession().DisplayOrder = order;
  }
};

// The texts of a grid column from row 1, blank-separated.
inline QString ColumnTexts(const CellTable& grid, int col) {
  QStringList texts;
  for (int r = 1; r < grid.RowCount(); ++r) texts << grid.Cell(col, r);
  return texts.join(u' ');
}

// The texts of a grid row, from column 0.
inline QStringList RowTexts(const CellTable& grid, int row) { return grid.Row(row); }

}  // namespace analysistest
