#pragma once

// A small field on a track of named sections, for the live sections and fastest splits tests.

#include <QStringList>

#include "grids/cells/LiveSectionColumns.h"
#include "grids/cells/LiveSectionRows.h"
#include "model/FieldBuilder.h"
#include "model/Globals.h"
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

inline void SetTrack(std::initializer_list<TrackSection> sections) {
  TrackData.Sections.SetLength(0);
  for (const TrackSection& s : sections) {
    TSectionData d;
    d.Name = QString::fromUtf8(s.name);
    d.SectionType = QString::fromUtf8(s.type);
    d.StartLine = QString::fromUtf8(s.start);
    d.EndLine = QString::fromUtf8(s.end);
    d.Length = s.miles;
    TrackData.Sections.Append(d);
  }
  TrackData.SectionCount = TrackData.Sections.Length();
  TrackData.TrackSectionCount = 0;
  for (const TSectionData& d : TrackData.Sections)
    if (d.Name != u"LAP") ++TrackData.TrackSectionCount;
  TrackData.LapStartLine = QStringLiteral("T1");
  TrackData.LapEndLine = QStringLiteral("T1");
  TrackData.TrackLength = 3.0;
}

inline int CharWidth(const QString& text) { return 7 * static_cast<int>(text.size()); }

// Titles of the visible and hidden columns, in order.
inline QStringList Titles(const CellTable& grid) { return grid.Row(0); }

class LiveFixture {
 public:
  explicit LiveFixture(const QString& runType = QStringLiteral("R")) : field(runType), grid(table, marks) {
    LiveSectionDigits = 3;
    LiveSessionInfo.TimeDigits = 3;
    field.ShareSession();
  }

  // The three-section track, the grid's titles built and sized.
  void ThreeSections() {
    SetTrack({{"S1", "S", "T1", "I1", 1.0}, {"S2", "S", "I1", "I2", 1.0}, {"S3", "S", "I2", "T1", 1.0}});
    Layout();
  }
  void Layout() {
    options.BasicFieldsOnly = false;
    options.HideDeltas = false;
    SetupLiveSectionColumns(table, options, true);
    SizeLiveSectionColumns(table, options, ColumnSender::Application, CharWidth, 16);
  }
  // Ranks in the order added; the display shares the live tables.
  void RankInOrder() {
    RankOrder.SetLength(LiveCompetitors.Length() + 1);
    for (int i = 0; i < LiveCompetitors.Length(); ++i) {
      LiveCompetitors[i].Rank = i + 1;
      LiveCompetitors[i].RegNr = LiveCompetitors[i].Number;
      RankOrder[i + 1].CompetitorIndex = i;
    }
    BestLapOrder = RankOrder.Copy();
    DisplayOrder = RankOrder;
    DisplayCompetitors = LiveCompetitors;
    CompetitorTableChanged();
    field.ShareSession();
  }
  // Section s of lap `lap` of car `car`: time and the session time it ended.
  TSectionTimes& Section(int32_t car, int32_t lap, int s, int32_t time, int32_t endedAt) {
    TLapTimes& record = field.Lap(car, lap);
    if (record.SectionTimes.Length() < TrackData.Sections.Length())
      record.SectionTimes.SetLength(TrackData.Sections.Length());
    TSectionTimes& entry = record.SectionTimes[s];
    entry.SectionTime = time;
    entry.ElapsedTime = endedAt;
    return entry;
  }
  void Refresh() {
    grid.Options = options;
    field.ShareSession();
    grid.RefreshLiveSections();
    options.ShowAllCars = grid.Options.ShowAllCars;
  }
  QString Cell(const QString& title, int row) const { return table.Cell(table.ColumnByTitle(title), row); }

  FieldBuilder field;
  CellTable table{20, 1};
  LiveSectionMarks marks;
  LiveSectionsGrid grid;
  LiveSectionsOptions options;
};

}  // namespace testsupport
