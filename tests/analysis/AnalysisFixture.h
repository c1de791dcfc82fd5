#pragma once

// A field for the analysis tables: a track of three standard sections, a speed trap and a pit
// section, cars with classes, laps, section times and best sections, at TimeScale 10 unless asked.
//
//   AnalysisField field;                         // a race at TimeScale 10
//   const int32_t a = field.Car("7", "GT", 1);  // car 7, class GT, rank 1
//   field.SectionLap(a, 1, {30000, 40000, 50000});  // lap 1's S1..S3 in ms (x scale inside)

#include <QString>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "model/FieldBuilder.h"
#include "model/Globals.h"
#include "model/GridSettings.h"
#include "model/SectionTimes.h"
#include "widgets/CellTable.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace analysistest {

// Seven pixels a character: widths without a font.
inline int TextWidth(const QString& text) { return static_cast<int>(text.size()) * 7; }

class AnalysisField : public testsupport::FieldBuilder {
 public:
  explicit AnalysisField(const QString& runType = QStringLiteral("R"), int32_t timeScale = 10) : FieldBuilder(runType) {
    LiveSessionInfo.TimeScale = timeScale;
    LiveSessionInfo.SessionCode = QStringLiteral("R1");
    LiveSessionInfo.ElapsedTime = 3600.5;
    ReportDigits = 3;
    ResetGridSettings();
    TeamCars.clear();
    TeamCarInfo = TCompetitorInfo{};
    TrackData.Sections.SetLength(5);
    const char* names[] = {"S1", "S2", "S3", "SP1", "PIT"};
    const char* types[] = {"S", "S", "S", "T", "P"};
    const double lengths[] = {1.0, 1.2, 0.8, 0.1, 0.3};
    for (int i = 0; i < 5; ++i) {
      TrackData.Sections[i].Name = QString::fromLatin1(names[i]);
      TrackData.Sections[i].SectionType = QString::fromLatin1(types[i]);
      TrackData.Sections[i].Length = lengths[i];
    }
    TrackData.SectionCount = 5;
    TrackData.SpeedTraps.SetLength(1);
    TrackData.SpeedTraps[0] = TrackData.Sections[3];
    ShareSession();
  }

  int32_t Scale() const { return LiveSessionInfo.TimeScale; }

  // A selected car of class className at overall rank `rank`.
  int32_t Car(const QString& number, const QString& className, int32_t rank) {
    const int32_t car = Add(number, 0, 0);
    int32_t classNr = -1;
    for (int32_t k = 0; k < ClassLeaders.Length(); ++k)
      if (ClassLeaders[k].ClassName == className) classNr = k;
    if (classNr < 0) classNr = ClassLeaders.Length();
    SetClass(car, classNr, className);
    (*this)[car].Rank = rank;
    (*this)[car].ClassRank = rank;
    (*this)[car].Selected = true;
    return car;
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
    c.BestSections.LapTime = OptimalLapTime(c.BestSections.SectionTimes);
  }

  // DisplayOrder (and RankOrder) by car numbers.
  void Order(std::initializer_list<const char*> numbers) {
    TArrayOfScoreboard order;
    order.SetLength(1);
    for (const char* n : numbers) order.Append(TScoreboard{GetCompetitorIndex(QLatin1String(n), -1, false), 0});
    RankOrder = order;
    DisplayOrder = order;
  }
};

// The texts of a grid row, from column 0.
inline QStringList RowTexts(const CellTable& grid, int row) { return grid.Row(row); }

}  // namespace analysistest
