/*
 * Puts a track and cars into the global CurrentSession() and runs a live sections grid over them,
 * so that a test can read the result by column title. A test sets the track and lays out the
 * columns, adds cars and section times, calls RankInOrder, then Refresh, and reads with Cell. The
 * session and settings are shared state, so a test may also change them directly between two
 * refreshes.
 */
#pragma once

// A small field on a track of named sections, for the live sections and fastest splits tests.

#include <QStringList>

#include "grids/cells/LiveSectionColumns.h"
#include "grids/cells/GridOptions.h"
#include "grids/cells/LiveSectionRows.h"
#include "model/FieldBuilder.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"

namespace testsupport {

struct TrackSection {
  const char* name;
  const char* type;
  const char* start;
  const char* end;
  double miles;
};

// Replaces the whole track. The lap lines are fixed at T1 and the track length at 3.0 whatever the
// sections add up to, so a list passed in should start and end its lap at T1.
inline void SetTrack(std::initializer_list<TrackSection> sections) {
  CurrentSession().TrackData.Sections.SetLength(0);
  for (const TrackSection& s : sections) {
    TSectionData d;
    d.Name = QString::fromUtf8(s.name);
    d.SectionType = QString::fromUtf8(s.type);
    d.StartLine = QString::fromUtf8(s.start);
    d.EndLine = QString::fromUtf8(s.end);
    d.Length = s.miles;
    CurrentSession().TrackData.Sections.Append(d);
  }
  CurrentSession().TrackData.SectionCount = CurrentSession().TrackData.Sections.Length();
  // Counts the sections other than LAP: for LAP, S1, SP1, STOP and PIT, SectionCount is 5 and
  // TrackSectionCount 4.
  CurrentSession().TrackData.TrackSectionCount = 0;
  for (const TSectionData& d : CurrentSession().TrackData.Sections)
    if (d.Name != u"LAP") ++CurrentSession().TrackData.TrackSectionCount;
  CurrentSession().TrackData.LapStartLine = QStringLiteral("T1");
  CurrentSession().TrackData.LapEndLine = QStringLiteral("T1");
  CurrentSession().TrackData.TrackLength = 3.0;
}

// A fixed measure in place of a real font, so expected widths are exact on every machine: "000" is
// 21.
inline int CharWidth(const QString& text) { return 7 * static_cast<int>(text.size()); }

// Titles of the visible and hidden columns, in order.
inline QStringList Titles(const CellTable& grid) { return grid.Row(0); }

class LiveFixture {
 public:
  explicit LiveFixture(const QString& runType = QStringLiteral("R"))
      : field(runType), grid(CurrentSession(), table, marks) {
    CurrentSettings().LiveSectionDigits = 3;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    field.ShareSession();
  }

  // The three-section track, the grid's titles built and sized.
  void ThreeSections() {
    SetTrack({{"S1", "S", "T1", "I1", 1.0}, {"S2", "S", "I1", "I2", 1.0}, {"S3", "S", "I2", "T1", 1.0}});
    Layout();
  }
  // Sets these two options on each call, so a test that wants the basic fields alone or no delta
  // columns has to change them after Layout.
  void Layout() {
    options.BasicFieldsOnly = false;
    options.HideDeltas = false;
    SetupLiveSectionColumns(CurrentSession(), table, options, true);
    SizeLiveSectionColumns(CurrentSession(), table, options, ColumnSender::Application, CharWidth, 16);
  }
  // Ranks in the order added; the display shares the live tables.
  void RankInOrder() {
    // Entry 0 is unused: the car of rank r stands at entry r, so the first car added, index 0,
    // goes to entry 1. Hence one entry more than there are cars.
    CurrentSession().RankOrder.SetLength(CurrentSession().LiveCompetitors.Length() + 1);
    for (int i = 0; i < CurrentSession().LiveCompetitors.Length(); ++i) {
      CurrentSession().LiveCompetitors[i].Rank = i + 1;
      CurrentSession().LiveCompetitors[i].RegNr = CurrentSession().LiveCompetitors[i].Number;
      CurrentSession().RankOrder[i + 1].CompetitorIndex = i;
    }
    CurrentSession().BestLapOrder = CurrentSession().RankOrder.Copy();
    CurrentSession().DisplayOrder = CurrentSession().RankOrder;
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CompetitorTableChanged(CurrentSession());
    field.ShareSession();
  }
  // Section s of lap `lap` of car `car`: time and the session time it ended.
  TSectionTimes& Section(int32_t car, int32_t lap, int s, int32_t time, int32_t endedAt) {
    TLapTimes& record = field.Lap(car, lap);
    // Grows the record to one entry per track section and never shortens it. The track must be set
    // first, or entry s may lie outside the array.
    if (record.SectionTimes.Length() < CurrentSession().TrackData.Sections.Length())
      record.SectionTimes.SetLength(CurrentSession().TrackData.Sections.Length());
    TSectionTimes& entry = record.SectionTimes[s];
    // Both times are in milliseconds: 32900 shows as 32.900, and an end of 395000 is session
    // second 395.
    entry.SectionTime = time;
    entry.ElapsedTime = endedAt;
    return entry;
  }
  void Refresh() {
    grid.Options = options;
    field.ShareSession();
    grid.RefreshLiveSections();
    // The refresh can switch ShowAllCars on again when no car is listed. Without copying it back,
    // the next Refresh would hand the old false to the grid once more.
    options.ShowAllCars = grid.Options.ShowAllCars;
  }
  QString Cell(const QString& title, int row) const { return table.Cell(table.ColumnByTitle(title), row); }

  // The order of the members matters: they are built from top to bottom, and grid is bound to
  // table and marks, so both must stand before it.
  FieldBuilder field;
  CellTable table{20, 1};
  LiveSectionMarks marks;
  LiveSectionsGrid grid;
  LiveSectionsOptions options = LiveSectionsGridOptions(CurrentSettings().MainOptions);
};

}  // namespace testsupport
