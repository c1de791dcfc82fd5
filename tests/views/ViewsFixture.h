#pragma once

// A field for the view engines: cars with classes, lines, gaps and statuses, the orders the views
// read (track-and-pit, on-track, pit lane, rank) and line crossings kept per lap.
//
//   ViewField field("R", 10);               // a race at TimeScale 10
//   const int32_t a = field.Car("7", "GT"); // car 7 of class GT, on track
//   field.Track({"SC", "7", "12"});         // TrackAndPitOrder (and OnTrackOrder / PitLaneOrder)

#include <QStringList>
#include <initializer_list>
#include <ostream>

#include "model/FieldBuilder.h"
#include "model/Session.h"
#include "model/GridSettings.h"
#include "model/Registry.h"

namespace testsupport {

class ViewField : public FieldBuilder {
 public:
  explicit ViewField(const QString& runType = QStringLiteral("R"), int32_t timeScale = 1) : FieldBuilder(runType) {
    CurrentSession().LiveSessionInfo.TimeScale = timeScale;
    ResetGridSettings();
    CurrentSession().TeamCarInfo = TCompetitorInfo{};
    CurrentSession().TeamCarIndex = -1;
    ShareSession();
  }

  // A car of class className (no class when empty), "Active", on line "SF" under green.
  int32_t Car(const QString& number, const QString& className = {}, int32_t gap = 1000) {
    const int32_t car = Add(number, 10, 600000);
    if (!className.isEmpty()) {
      int32_t classNr = -1;
      for (int32_t k = 0; k < CurrentSession().ClassLeaders.Length(); ++k)
        if (CurrentSession().ClassLeaders[k].ClassName == className) classNr = k;
      if (classNr < 0) classNr = CurrentSession().ClassLeaders.Length();
      SetClass(car, classNr, className);
    }
    TCompetitorInfo& c = (*this)[car];
    c.GapOnTrack = gap;
    c.Telemetry.LineName = QStringLiteral("SF");
    c.Telemetry.CrossingTrackStatus = QStringLiteral("G");
    c.Telemetry.ElapsedTime = 600000;
    c.Rank = car + 1;
    c.TrackPosition = car + 1;
    c.ClassRank = 1;
    c.TrackClassPosition = 1;
    return car;
  }

  // Opt-in: a race at TimeScale 3 whose ranks, class ranks, track places and gaps all differ.
  //   nr  class  Rank  ClassRank  TrackPosition  TrackClassPosition  GapOnTrack
  //   10  GTP    1     1          1              1                   1.5 s
  //   30  GTP    3     2          2              2                   2.2 s
  //   20  GTD    2     1          3              1                   0.9 s
  //   40  GTD    4     2          5              3                   4.1 s
  //   50  GTD    5     3          4              2                   0.4 s
  // Listed on track in this order unless `inPit` names some; RankOrder and DisplayOrder by Rank.
  void TwoClasses(const QStringList& inPit = {}) {
    CurrentSession().LiveSessionInfo.TimeScale = 3;
    ShareSession();
    struct Row {
      const char* nr;
      const char* cls;
      int32_t rank, classRank, trackPosition, trackClassPosition, gap;
    };
    const Row rows[] = {{"10", "GTP", 1, 1, 1, 1, 4500},
                        {"30", "GTP", 3, 2, 2, 2, 6600},
                        {"20", "GTD", 2, 1, 3, 1, 2700},
                        {"40", "GTD", 4, 2, 5, 3, 12300},
                        {"50", "GTD", 5, 3, 4, 2, 1200}};
    QStringList numbers;
    for (const Row& r : rows) {
      const QString nr = QString::fromLatin1(r.nr);
      TCompetitorInfo& c = (*this)[Car(nr, QString::fromLatin1(r.cls), r.gap)];
      c.Rank = r.rank;
      c.ClassRank = r.classRank;
      c.TrackPosition = r.trackPosition;
      c.TrackClassPosition = r.trackClassPosition;
      if (inPit.contains(nr)) InPit(Index(nr));
      numbers << nr;
    }
    Track(numbers);
    CurrentSession().RankOrder.SetLength(1);
    for (const char* nr : {"10", "20", "30", "40", "50"})
      CurrentSession().RankOrder.Append(TScoreboard{
          Index(QString::fromLatin1(nr)), CurrentSession().LiveCompetitors[Index(QString::fromLatin1(nr))].Laps});
    CurrentSession().DisplayOrder = CurrentSession().RankOrder;
  }

  // Sends a car to the pit lane.
  void InPit(int32_t car) {
    (*this)[car].Status = QStringLiteral("In Pit");
    (*this)[car].Telemetry.LineName = QStringLiteral("PI");
  }

  // TrackAndPitOrder in this order (by number); OnTrackOrder gets the "Active" ones, PitLaneOrder
  // the others, and each car its TrackAndPitPosition.
  void Track(const QStringList& numbers) {
    CurrentSession().TrackAndPitOrder.SetLength(1);
    CurrentSession().OnTrackOrder.SetLength(1);
    CurrentSession().PitLaneOrder.SetLength(1);
    for (const QString& nr : numbers) {
      const int32_t index = Index(nr);
      CurrentSession().TrackAndPitOrder.Append(TScoreboard{index, CurrentSession().LiveCompetitors[index].Laps});
      CurrentSession().LiveCompetitors[index].TrackAndPitPosition = CurrentSession().TrackAndPitOrder.High();
      if (CurrentSession().LiveCompetitors[index].Status == u"Active")
        CurrentSession().OnTrackOrder.Append(TScoreboard{index, CurrentSession().LiveCompetitors[index].Laps});
      else
        CurrentSession().PitLaneOrder.Append(TScoreboard{index, CurrentSession().LiveCompetitors[index].Laps});
    }
    CurrentSession().RankOrder = CurrentSession().TrackAndPitOrder;
    CurrentSession().DisplayOrder = CurrentSession().RankOrder;
  }

  int32_t Index(const QString& number) const {
    for (int32_t i = 0; i < CurrentSession().LiveCompetitors.Length(); ++i)
      if (CurrentSession().LiveCompetitors[i].RegNr == number) return i;
    return -1;
  }

  void Flag(const QString& status) {
    CurrentSession().LiveSessionInfo.FlagStatus = status;
    ShareSession();
  }

  void TeamCar(const QString& number) {
    CurrentSession().TeamCarIndex = Index(number);
    CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[CurrentSession().TeamCarIndex];
    CurrentSettings().MainOptions.TeamCars = number;
  }

  // Appends lap entries of LapDetails up to lap, each with `lines` lines, and returns the line record.
  TLineCrossings& LapLine(int32_t lap, int32_t line, int32_t lines = 2) {
    if (CurrentSession().LapDetails.Length() < lap + 1) CurrentSession().LapDetails.SetLength(lap + 1);
    TLapDetails& details = CurrentSession().LapDetails[lap];
    if (details.Lines.Length() < lines) details.Lines.SetLength(lines);
    return details.Lines[line];
  }

  static TCrossingInfo Crossing(const QString& number, int64_t elapsed, const QString& flag, int32_t lap,
                                const QString& line = QStringLiteral("SF"),
                                const QString& status = QStringLiteral("T")) {
    TCrossingInfo c;
    c.Number = number;
    c.ElapsedTime = elapsed;
    c.TrackStatus = flag;
    c.Lap = lap;
    c.TimeLine = line;
    c.CrossingStatus = status;
    c.GapOnTrack = 700;
    return c;
  }
};

// The texts of one grid column from row 1, blank-separated (empty cells as "_").
template <typename Table>
QString ColumnText(const Table& grid, const QString& title, int rows = -1) {
  const int col = grid.ColumnByTitle(title);
  if (col < 0) return QStringLiteral("<no column>");
  QStringList texts;
  const int last = rows < 0 ? grid.RowCount() : std::min(grid.RowCount(), rows + 1);
  for (int r = 1; r < last; ++r) {
    const QString text = grid.Cell(col, r);
    texts << (text.isEmpty() ? QStringLiteral("_") : text);
  }
  return texts.join(u' ');
}

}  // namespace testsupport
