// The live sections grid at hour 24 of a 60-car race on a 15-section track: one refresh with the
// fastest splits fill, and the cell style over every cell it wrote.

#include <benchmark/benchmark.h>

#include "grids/cells/GridOptions.h"
#include "grids/cells/FastestSplits.h"
#include "grids/cells/LiveSectionColumns.h"
#include "grids/cells/LiveSectionPaint.h"
#include "grids/cells/LiveSectionRows.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"

namespace {
// Measures two costs of the live sections grid: refreshing its cells, and working out the style of
// the cells that have a width. Both benchmarks start from a new LiveGrids, whose constructor
// rebuilds the global session and then sets up, sizes and lays out the columns from it, so the
// field has to be in place before any column work. The style benchmark reads cell texts and row
// marks back, which is why it refreshes once before its loop.
constexpr int kCars = 60;
constexpr int kSections = 15;
constexpr int kLaps = 700;  // two-minute laps for 24 hours

// Every car 700 laps in, the lap being run half done; the last laps carry their section times.
void BuildDayOldField() {
  // Comes first because sections and cars are appended below and this function runs again for
  // every LiveGrids; the appends count on starting from empty lists.
  ResetModelGlobals();
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  CurrentSession().LiveSessionInfo.TrackLength = 3.7;
  CurrentSettings().LiveSectionDigits = 3;
  CurrentSession().TrackData.TrackLength = 3.7;
  CurrentSession().TrackData.LapStartLine = QStringLiteral("T1");
  CurrentSession().TrackData.LapEndLine = QStringLiteral("T1");
  for (int s = 0; s < kSections; ++s) {
    TSectionData section;
    section.Name = QStringLiteral("S%1").arg(s + 1, 2, 10, QLatin1Char('0'));
    section.SectionType = QStringLiteral("S");
    // The sections form a closed loop: S01 runs from T1 to L1, S02 from L1 to L2, and S15 from L14
    // back to T1.
    section.StartLine = s == 0 ? QStringLiteral("T1") : QStringLiteral("L%1").arg(s);
    section.EndLine = s == kSections - 1 ? QStringLiteral("T1") : QStringLiteral("L%1").arg(s + 1);
    section.Length = 3.7 / kSections;
    CurrentSession().TrackData.Sections.Append(section);
  }
  CurrentSession().TrackData.SectionCount = kSections;
  CurrentSession().TrackData.TrackSectionCount = kSections;
  const int64_t lap = 120000;
  const int64_t now = static_cast<int64_t>(kLaps) * lap + lap / 2;
  // The session clock is in seconds while car and lap times are in milliseconds: 84060000 becomes
  // 84060.0.
  CurrentSession().LiveSessionInfo.ElapsedTime = now / 1000.0;
  CurrentSession().SessionBestLap.SectionTimes.SetLength(kSections);
  CurrentSession().RankOrder.SetLength(kCars + 1);
  for (int c = 0; c < kCars; ++c) {
    TCompetitorInfo car;
    car.Number = car.RegNr = QString::number(c + 1);
    car.LastName = QStringLiteral("Driver%1").arg(c + 1);
    car.Status = QStringLiteral("Active");
    car.Rank = c + 1;
    car.Laps = kLaps;
    // Cars finish their last full lap 200 ms apart in rank order, the last at 84011800, so all of
    // them are past the line at the session time of 84060000.
    car.ElapsedTime = static_cast<int64_t>(kLaps) * lap + c * 200;
    car.LapTime = lap + c * 10;
    car.FastTime = lap - 2000 + c * 10;
    car.FastLap = 100;
    car.PredictedLapTime = static_cast<int32_t>(lap + c * 15);
    // Cycles through -1, 0 and 1, so the field holds negative, zero and positive deltas.
    car.DeltaToBest = c % 3 - 1;
    car.LineLapTime = static_cast<int32_t>(lap);
    car.GapOnTrackText = QStringLiteral("1.234");
    // Indices run to kLaps + 1, leaving room for the lap in progress at 701. Only laps 696 to 701
    // are given section times.
    car.LapTimes.SetLength(kLaps + 2);
    for (int l = kLaps - 4; l <= kLaps + 1; ++l) {
      TLapTimes& record = car.LapTimes[l];
      record.Lap = l;
      record.SectionTimes.SetLength(kSections);
      // The lap in progress has 15 / 2 = 7 sections done. The seventh ends at 84056000, just
      // before the session time, and the eighth would end after it.
      const int done = l <= kLaps ? kSections : kSections / 2;
      for (int s = 0; s < done; ++s) {
        // An even share of 8000 plus 0 to 49 that shifts with car, lap and section: car index 3 on
        // lap 700 in section index 4 gets 8007.
        record.SectionTimes[s].SectionTime = static_cast<int32_t>(lap / kSections + (c + l + s) % 50);
        record.SectionTimes[s].ElapsedTime = static_cast<int32_t>((l - 1) * lap + (s + 1) * lap / kSections);
      }
    }
    // The lap records carry no lap time of their own, so BestLap and BestSections each get theirs
    // set after the assignment.
    car.BestLap = car.LapTimes[kLaps - 2];
    car.BestLap.LapTime = car.FastTime;
    car.BestSections = car.LapTimes[kLaps - 3];
    car.BestSections.LapTime = car.FastTime - 500;
    CurrentSession().LiveCompetitors.Append(car);
    CurrentSession().RankOrder[c + 1].CompetitorIndex = c;
  }
  for (int s = 0; s < kSections; ++s)
    CurrentSession().SessionBestLap.SectionTimes[s] = CurrentSession().LiveCompetitors[0].BestSections.SectionTimes[s];
  // The session best is taken from the first car, which has the lowest BestSections lap time:
  // 118000 - 500 = 117500.
  CurrentSession().SessionBestLap.LapTime = CurrentSession().LiveCompetitors[0].BestSections.LapTime;
  // One order serves rank, best lap and display, since both Rank and FastTime rise with the car
  // index.
  CurrentSession().BestLapOrder = CurrentSession().RankOrder.Copy();
  CurrentSession().DisplayOrder = CurrentSession().RankOrder;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  CompetitorTableChanged(CurrentSession());
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("5,9");
  // Index 4 is car number 5, the first of the TeamCars above.
  CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[4];
  CurrentSession().TeamCarIndex = 4;
}

// A fixed 7 per character in place of real font metrics, so column widths don't depend on the
// fonts of the machine.
int CharWidth(const QString& text) { return 7 * static_cast<int>(text.size()); }

// Members are initialised before the constructor body, so options are read from the settings
// before the field is built; the body then sets three flags ahead of the column set-up that uses
// them. The grid works on live and marks and is declared after both.
struct LiveGrids {
  LiveGrids() : grid(CurrentSession(), live, marks) {
    BuildDayOldField();
    options.BasicFieldsOnly = false;
    options.HideDeltas = false;
    options.ClearSectionsOnNewLap = false;
    SetupLiveSectionColumns(CurrentSession(), live, options, true);
    SizeLiveSectionColumns(CurrentSession(), live, options, ColumnSender::Application, CharWidth, 16);
    LayoutFastestSplitsGrid(CurrentSession(), fastest, live, options);
    grid.Options = options;
    // The hook captures this, so a LiveGrids must stay where it was constructed; both benchmarks
    // keep it as a local.
    grid.UpdateFastestSplits = [this] { updateFastestSplits(CurrentSession(), fastest, live, options); };
  }
  CellTable live{20, 1};
  CellTable fastest{20, 8};
  LiveSectionMarks marks;
  LiveSectionsOptions options = LiveSectionsGridOptions(CurrentSettings().MainOptions);
  LiveSectionsGrid grid;
};

void BM_RefreshLiveSections(benchmark::State& state) {
  LiveGrids g;
  for (auto _ : state) {
    g.grid.RefreshLiveSections();
    // A new pass over a model that moved on: every time text changes.
    CurrentSession().DisplaySessionInfo.ElapsedTime += 0.5;
    benchmark::DoNotOptimize(g.live.Cell(1, 1));
  }
  // Row 0 holds the column titles and is left out of the count.
  state.counters["rows"] = g.live.RowCount() - 1;
  state.counters["cols"] = g.live.ColCount();
}
BENCHMARK(BM_RefreshLiveSections)->Unit(benchmark::kMillisecond);

void BM_LiveSectionCellStyle(benchmark::State& state) {
  LiveGrids g;
  g.grid.RefreshLiveSections();
  ColourOptions colours = MainColourOptions();
  colours.ShadeRows = true;
  colours.CarColorRows = true;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int row = 1; row < g.live.RowCount(); ++row) {
      const QString car = g.marks.RowCar(row);
      for (int col = 0; col < g.live.ColCount(); ++col) {
        // Columns without a width would show nothing, so no style is worked out for them.
        if (g.live.ColWidth(col) <= 0) continue;
        LiveCellRequest request;
        request.Title = g.live.Cell(col, 0);
        request.ARow = row;
        // The Pace column is asked for without a car number, whichever car its row holds.
        request.CarNumber = request.Title == u"Pace" ? QString() : car;
        request.Text = g.live.Cell(col, row);
        request.Options = colours;
        // Adding up the backgrounds gives every call a used result, so the compiler can't drop the
        // work.
        sum += DrawLiveSectionCell(CurrentSession(), request).Background;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  // Counts the whole body of the grid, including columns the loop skips for having no width.
  state.counters["cells"] = (g.live.RowCount() - 1) * g.live.ColCount();
}
BENCHMARK(BM_LiveSectionCellStyle)->Unit(benchmark::kMillisecond);

}  // namespace
