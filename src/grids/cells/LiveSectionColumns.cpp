/*
 * Lays out the columns of the live sections grid, with the title in row 0 as the only key to a
 * column. SetupLiveSectionColumns writes the titles, leaving gaps, and turns them into their speed
 * or time form; SizeLiveSectionColumns then closes the gaps, sets the widths and lets
 * ResetSectionColumns drop the section pairs and append them again at the end. Inserting or
 * removing a column shifts the ones after it, so an index found before such a step is stale and
 * the title has to be looked up again.
 */
#include "grids/cells/LiveSectionColumns.h"

#include <algorithm>

#include "model/ModelSettings.h"
#include "model/Lookups.h"

namespace {
// Thirteen titles, which RebuildTitles puts at columns 0 to 12. "Pace" has to stay last:
// KeepRunTypeColumns places the qualifying columns right after it, and uses column 13 when it is
// gone.
const char* const kFixedTitles[] = {"P",   "Nr", "Name",     "Time", "Proj.",     "P+",  "\u00B1 FLT",
                                    "Gap", "FL", "FastTime", "Lap",  "\u00B1 P1", "Pace"};

QString Title(const char* text) { return QString::fromUtf8(text); }

// SectionType can hold several letters, so one section may be of more than one kind.
bool HasType(const TSectionData& section, QChar kind) {
  return section.SectionType.contains(kind, Qt::CaseInsensitive);
}

// Whether the options show this kind of section.
bool KindShown(const TSectionData& s, const LiveSectionsOptions& o) {
  const bool pit = HasType(s, u'P');
  return (HasType(s, u'S') && !pit && o.TrackSections) || (HasType(s, u'T') && !pit && o.SpeedSections) ||
         (HasType(s, u'L') && !pit && o.LogicalSections) || (pit && o.PitSections) ||
         (HasType(s, u'I') && o.Intermediates) || (HasType(s, u'C') && o.CustomSections);
}

// Whether a kind the section has is switched off.
bool KindSwitchedOff(const TSectionData& s, const LiveSectionsOptions& o) {
  // One kind switched off is enough here, while KindShown is content with one that is on. A
  // section typed "SI" with TrackSections on and Intermediates off meets both, so its value column
  // can show while its delta column is hidden.
  const bool pit = HasType(s, u'P');
  return (HasType(s, u'S') && !pit && !o.TrackSections) || (HasType(s, u'T') && !pit && !o.SpeedSections) ||
         (HasType(s, u'L') && !pit && !o.LogicalSections) || (pit && !o.PitSections) ||
         (HasType(s, u'I') && !o.Intermediates) || (HasType(s, u'C') && !o.CustomSections);
}

// Traps keep their title in both forms, because FillSection writes a section of type T as a speed
// under the plain title too.
bool IsSpeedTrapTitle(Session& session, const QString& title) {
  QString name = title;
  const int star = name.indexOf(u'*');
  if (star >= 0) name.remove(star, 1);
  const int s = FindSection(session, name);
  return s >= 0 && HasType(session.TrackData.Sections[s], u'T');
}

// Converts titles in place, and running it twice gives the same result. To speed, "Proj." becomes
// "Proj.*" and "Time" passes through "Time*" to become "LapSpeed"; an existing "LapSpeed" takes
// the same detour and comes out unchanged. Back to time, "LapSpeed" becomes "Time" and the other
// titles lose their star.
void SpeedOrTimeForm(Session& session, CellTable& grid, bool speed) {
  static const QStringList alwaysSkipped = {"P",        "P+",         "Nr",        "Name",      "FL",    "Lap",
                                            "Gap",      "\u00B1 FLT", "\u00B1 P1", "\u00B1 P6", "Speed", "Gear",
                                            "Throttle", "MaxSpeed",   "MaxRPM",    "RPM",       "Brake"};
  for (int col = 0; col < grid.ColCount(); ++col) {
    QString title = grid.Cell(col, 0);
    if (title.isEmpty() || alwaysSkipped.contains(title) || IsSpeedTrapTitle(session, title)) continue;
    if (speed) {
      // FillSection looks up a delta column by "D" and the bare section name, so a star added here
      // would hide the column from it.
      if (title == u"Pace" || title == u"STOPTIME" || title.startsWith(u'D')) continue;
      if (title == u"LapSpeed")
        title = QStringLiteral("Time*");
      else if (title == u"FastSpeed")
        title = QStringLiteral("FastTime*");
      if (!title.contains(u'*')) title += u'*';
      if (title == u"Time*")
        title = QStringLiteral("LapSpeed");
      else if (title == u"FastTime*")
        title = QStringLiteral("FastSpeed");
    } else {
      if (title == u"LapSpeed")
        title = QStringLiteral("Time");
      else if (title == u"FastSpeed")
        title = QStringLiteral("FastTime");
      const int star = title.indexOf(u'*');
      if (star >= 0) title.remove(star, 1);
    }
    grid.SetCell(col, 0, title);
  }
}

// With three sections, SectionCount 3 and no qualifying column, the fixed titles take columns 0 to
// 12, the pairs 13 to 18 and "Rolling" column 26. The untitled columns between stay until
// SizeLiveSectionColumns removes them.
void RebuildTitles(Session& session, CellTable& grid, const LiveSectionsOptions& o) {
  const int n = std::max(session.TrackData.SectionCount, 0);
  const int sections = session.TrackData.Sections.Length();
  grid.SetColCount(std::max({2 * n + 20, 20, grid.ColCount()}));
  // The old layout's titles past the fixed ones are laid out afresh.
  for (int col = 0; col < grid.ColCount(); ++col) grid.SetCell(col, 0, QString());
  int last = -1;
  for (const char* title : kFixedTitles) grid.SetCell(++last, 0, Title(title));
  const bool qualifying = session.LiveSessionInfo.RunType == u"Q";
  if (o.QualifyingRoad || (!session.TrackData.IsOval && qualifying)) {
    if (grid.ColCount() < last + 2) grid.SetColCount(last + 2);
    grid.SetCell(++last, 0, QStringLiteral("\u00B1 P6"));
  }
  if (o.QualifyingOval || (session.TrackData.IsOval && qualifying)) {
    // One empty title between; the sizing removes it.
    last += 2;
    if (grid.ColCount() < last + 1) grid.SetColCount(last + 1);
    grid.SetCell(last, 0, QStringLiteral("QTotal+"));
  }
  if (o.ResetOnNewSession) grid.SetColCount(std::max(2 * sections + 20, last + 1));
  int lastTitled = last;
  for (int s = 0; s < sections; ++s) {
    const QString& name = session.TrackData.Sections[s].Name;
    // Makes room for both columns of the pair, as the two lines below write without a check.
    if (last + 2 >= grid.ColCount()) grid.SetColCount(last + 3);
    grid.SetCell(++last, 0, name);
    grid.SetCell(++last, 0, u'D' + name);
    lastTitled = last;
  }
  const int rolling = 2 * n + 20;
  // This may also shrink the grid and cut off pairs when there are more sections than SectionCount
  // says. The loop below gives each section whose title was lost a value column again.
  grid.SetColCount(std::max(2 * n + 21, 14));
  int next = std::min(rolling, grid.ColCount() - 1);
  for (int s = 0; s < sections; ++s) {
    const QString& name = session.TrackData.Sections[s].Name;
    if (grid.ColumnByTitle(name) >= 0) continue;
    if (next >= grid.ColCount() - 1) grid.SetColCount(next + 2);
    grid.SetCell(next++, 0, name);
  }
  if (next >= grid.ColCount()) grid.SetColCount(next + 1);
  grid.SetCell(next, 0, QStringLiteral("Rolling"));
  lastTitled = std::max(lastTitled, next);
  if (o.ResetOnNewSession) grid.SetColCount(lastTitled + 1);
}
}  // namespace

QString LiveSectionTimeTemplate() {
  switch (CurrentSettings().LiveSectionDigits) {
    case 0: return QStringLiteral("0:00");
    case 1: return QStringLiteral("0:00.0");
    case 2: return QStringLiteral("0:00.00");
    case 3: return QStringLiteral("0:00.000");
    default: return QStringLiteral("0:00.0000");
  }
}

int LiveSectionTimeWidth(const TextWidthFn& textWidth) { return textWidth(LiveSectionTimeTemplate()) + 5; }

// The whole name is tried before the "D" is taken off, so a section whose own name begins with D
// is found as well. "S1", "S1*" and "DS1" all match a section S1; a lone "D" matches only a
// section of that name.
bool IsSectionTitle(Session& session, const QString& title) {
  QString name = title;
  const int star = name.indexOf(u'*');
  if (star >= 0) name.remove(star, 1);
  if (name.isEmpty()) return false;
  if (FindSection(session, name) >= 0) return true;
  return name.startsWith(u'D') && name.size() > 1 && FindSection(session, name.mid(1)) >= 0;
}

void SetupLiveSectionColumns(Session& session, CellTable& grid, const LiveSectionsOptions& options, bool rebuild) {
  if (rebuild) RebuildTitles(session, grid, options);
  // Runs after the rebuild, which writes plain time titles, and also without one, so that a change
  // of AllAsSpeed alone reaches the titles.
  SpeedOrTimeForm(session, grid, options.AllAsSpeed);
}

void RemoveGridColumn(CellTable& grid, int col) {
  if (col < 0 || col >= grid.ColCount()) return;
  // Goes left to right, so each column is read before it is overwritten; the last one is then a
  // duplicate and is cut off.
  for (int c = col; c + 1 < grid.ColCount(); ++c) {
    for (int row = 0; row < grid.RowCount(); ++row) grid.SetCell(c, row, grid.Cell(c + 1, row));
    grid.SetColWidth(c, grid.ColWidth(c + 1));
  }
  grid.SetColCount(grid.ColCount() - 1);
}

void InsertGridColumn(CellTable& grid, int col, const QString& title) {
  // A col equal to the column count appends.
  col = std::clamp(col, 0, grid.ColCount());
  grid.SetColCount(grid.ColCount() + 1);
  // Goes right to left, since the other direction would copy the first moved column over all the
  // later ones.
  for (int c = grid.ColCount() - 1; c > col; --c) {
    for (int row = 0; row < grid.RowCount(); ++row) grid.SetCell(c, row, grid.Cell(c - 1, row));
    grid.SetColWidth(c, grid.ColWidth(c - 1));
  }
  for (int row = 0; row < grid.RowCount(); ++row) grid.SetCell(col, row, QString());
  grid.SetCell(col, 0, title);
  grid.SetColWidth(col, grid.DefaultColWidth());
}

void KeepRunTypeColumns(Session& session, CellTable& grid, const LiveSectionsOptions& o) {
  const bool qualifying = session.LiveSessionInfo.RunType == u"Q";
  const bool oval = session.TrackData.IsOval;
  const struct {
    QString title;
    bool wanted;
  } columns[] = {{QStringLiteral("\u00B1 P6"), o.QualifyingRoad || (!oval && qualifying)},
                 {o.AllAsSpeed ? QStringLiteral("QTotal+*") : QStringLiteral("QTotal+"),
                  o.QualifyingOval || (oval && qualifying)}};
  // Where the next wanted column goes if it is missing. It moves on to each wanted column in turn,
  // so with both present "QTotal+" is placed after "± P6".
  int after = grid.ColumnByTitle(QStringLiteral("Pace"));
  for (const auto& column : columns) {
    // Either form of the title: the speed form may have been given to it since.
    const auto find = [&grid, &column] {
      const int col = grid.ColumnByTitle(column.title);
      if (col >= 0) return col;
      return grid.ColumnByTitle(column.title.endsWith(u'*') ? column.title.chopped(1) : column.title + u'*');
    };
    int col = find();
    if (!column.wanted) {
      // Searches again after each removal, because the indexes have shifted and the title may
      // occur in both forms.
      for (; col >= 0; col = find()) RemoveGridColumn(grid, col);
      after = grid.ColumnByTitle(QStringLiteral("Pace"));
      continue;
    }
    if (col < 0) {
      // Without "Pace" the column goes to 13, just past the places of the fixed titles, or to the
      // end of a narrower grid.
      col = after >= 0 ? after + 1 : std::min(13, grid.ColCount());
      InsertGridColumn(grid, col, column.title);
    }
    after = col;
  }
}

void SizeLiveSectionColumns(Session& session, CellTable& grid, const LiveSectionsOptions& o, ColumnSender sender,
                            const TextWidthFn& textWidth, int textHeight) {
  grid.SetDefaultRowHeight(textHeight);
  for (int row = 0; row < grid.RowCount(); ++row) grid.SetRowHeight(row, textHeight);
  const int timeWidth = LiveSectionTimeWidth(textWidth);
  // The index moves on only when a column is kept, as a removal brings the next one to the same
  // index. The count test leaves at least one column standing.
  for (int col = 0; col < grid.ColCount() && grid.ColCount() > 1;) {
    const QString title = grid.Cell(col, 0);
    // Only a reset starts all widths afresh; for other senders, a column not treated below keeps
    // the width it has.
    if (sender == ColumnSender::ResetColumns) grid.SetColWidth(col, std::max(textWidth(title) + 5, timeWidth));
    if (title.isEmpty()) {
      RemoveGridColumn(grid, col);
      continue;
    }
    if (title == u"STOPTIME" || title == u"LAP") {
      grid.SetColWidth(col, 0);
    } else if (title == u"Pace") {
      grid.SetColWidth(col, textWidth(QStringLiteral("000.000")) + 10);
    } else if (title == u"FL" || title == u"Lap") {
      grid.SetColWidth(col, o.BasicFieldsOnly ? 0 : textWidth(QStringLiteral("000")) + 10);
    } else if (title == u"LapSpeed" || title == u"Time" || title == u"FastTime" || title == u"FastSpeed" ||
               title == u"QTotal+") {
      // Hiding works for each sender, but only the sender BasicFieldsOnly brings the width back.
      // Otherwise a column hidden by other means would reappear at each sizing.
      if (o.BasicFieldsOnly)
        grid.SetColWidth(col, 0);
      else if (sender == ColumnSender::BasicFieldsOnly)
        grid.SetColWidth(col, timeWidth);
    }
    ++col;
  }
  const auto width = [&grid](const char* title, int w) {
    const int col = grid.ColumnByTitle(QString::fromUtf8(title));
    if (col >= 0) grid.SetColWidth(col, w);
  };
  width("P", textWidth(QStringLiteral("00")) + 10);
  SizeRunTypeColumns(session, grid, textWidth);
  width("Nr", textWidth(QStringLiteral("00X")) + 5);
  width("Name", textWidth(QString(20, u'X')) + 5);
  // Comes last because it removes and appends columns, which changes the indexes.
  ResetSectionColumns(session, grid, o, textWidth);
}

void SizeRunTypeColumns(Session& session, CellTable& grid, const TextWidthFn& textWidth) {
  const int col = grid.ColumnByTitle(QStringLiteral("P+"));
  if (col >= 0)
    grid.SetColWidth(col, session.LiveSessionInfo.RunType == u"R" ? textWidth(QStringLiteral("00")) + 10 : 0);
}

QString LiveSectionLayoutKey(Session& session) {
  // An oval qualifying with sections S1 and S2 gives "Q\noval\nS1\nS2". The names are joined in
  // track order, so a mere change of order gives another key too.
  return session.LiveSessionInfo.RunType +
         (session.TrackData.IsOval ? QStringLiteral("\noval\n") : QStringLiteral("\nroad\n")) +
         LiveSectionNames(session).join(u'\n');
}

QStringList LiveSectionNames(Session& session) {
  QStringList names;
  for (const TSectionData& section : session.TrackData.Sections) names << section.Name;
  return names;
}

void RemoveSectionColumns(CellTable& grid, const QStringList& sections) {
  const auto named = [&sections](const QString& name) { return sections.contains(name, Qt::CaseInsensitive); };
  for (int col = 0; col < grid.ColCount();) {
    const QString title = grid.Cell(col, 0);
    QString name = title;
    if (const int star = name.indexOf(u'*'); star >= 0) name.remove(star, 1);
    // Names are compared without regard to case, so a section called "LAP" would otherwise take
    // the fixed "Lap" column with it.
    const bool section = !name.isEmpty() && title != u"Lap" &&
                         (named(name) || (name.startsWith(u'D') && name.size() > 1 && named(name.mid(1))));
    if (section)
      RemoveGridColumn(grid, col);
    else
      ++col;
  }
}

void ResetSectionColumns(Session& session, CellTable& grid, const LiveSectionsOptions& o,
                         const TextWidthFn& textWidth) {
  for (int col = 0; col < grid.ColCount();) {
    const QString title = grid.Cell(col, 0);
    // "Lap" is kept for the same reason as in RemoveSectionColumns: it is a fixed column even if
    // it matches a section.
    if (title != u"Lap" && IsSectionTitle(session, title))
      RemoveGridColumn(grid, col);
    else
      ++col;
  }
  const int w = LiveSectionTimeWidth(textWidth) + 5;
  for (int s = 0; s < session.TrackData.Sections.Length(); ++s) {
    const TSectionData& section = session.TrackData.Sections[s];
    const int col = grid.ColCount();
    grid.SetColCount(col + 2);
    grid.SetCell(col, 0, o.AllAsSpeed ? section.Name + u'*' : section.Name);
    const bool named = section.Name != u"STOP" && section.Name != u"LAP";
    // The columns exist even when hidden, so that the titles stay complete; width 0 also makes the
    // row filling skip them. The values of STOP and LAP are hidden under all options.
    grid.SetColWidth(col, !o.OnlyDeltas && named && KindShown(section, o) ? w : 0);
    grid.SetCell(col + 1, 0, u'D' + section.Name);
    grid.SetColWidth(col + 1, o.HideDeltas || KindSwitchedOff(section, o) ? 0 : w);
  }
}
