#pragma once

// The column set of the live sections grid: which titles exist, in which order and how wide. A
// column is known only by its title in row 0; width 0 hides it. Window-free: the text measure
// comes in as a function.

#include <QString>
#include <QStringList>
#include <functional>

#include "grids/cells/LiveSectionOptions.h"
#include "widgets/CellTable.h"

struct Session;

using TextWidthFn = std::function<int(const QString&)>;

// The "0:00.000"-like template of LiveSectionDigits.
QString LiveSectionTimeTemplate();
int LiveSectionTimeWidth(const TextWidthFn& textWidth);

// Rebuilds the title set for the track and session when rebuild is set, then puts every time title
// into its speed or time form.
void SetupLiveSectionColumns(Session& session, CellTable& grid, const LiveSectionsOptions& options, bool rebuild);
// Row height, empty titles removed, the width table, then ResetSectionColumns.
void SizeLiveSectionColumns(Session& session, CellTable& grid, const LiveSectionsOptions& options, ColumnSender sender,
                            const TextWidthFn& textWidth, int textHeight);
// The widths that follow the session's run type: "P+" shows in races only. The sizing sets them;
// a grid sized before the session said what it is sets them again when the run type changes.
void SizeRunTypeColumns(Session& session, CellTable& grid, const TextWidthFn& textWidth);
// The qualifying columns a rebuild places after "Pace": "± P6" in a road qualifying, "QTotal+" in an
// oval one (or when the template asks for them); a grid laid out for another session gains or loses
// them without being laid out again.
void KeepRunTypeColumns(Session& session, CellTable& grid, const LiveSectionsOptions& options);
// What of the session the sizing reads besides the options: its run type, whether its track is an
// oval and its sections' names.
QString LiveSectionLayoutKey(Session& session);
// The names of the session's sections, in track order.
QStringList LiveSectionNames(Session& session);
// Removes the columns of the sections named (a section's own title, with or without its "*", and its
// "D" title): those of a track the session no longer has, which the sizing does not know.
void RemoveSectionColumns(CellTable& grid, const QStringList& sections);
// Moves the section pairs to the end of the grid in track order, widths by the section options.
void ResetSectionColumns(Session& session, CellTable& grid, const LiveSectionsOptions& options,
                         const TextWidthFn& textWidth);
// Removes a column: the later ones move one to the left, widths included.
void RemoveGridColumn(CellTable& grid, int col);
// Inserts a column with this title at col (the grid's default width): the later ones move one right.
void InsertGridColumn(CellTable& grid, int col, const QString& title);
// True when the title (first "*" and a leading "D" taken off) names a track section.
bool IsSectionTitle(Session& session, const QString& title);
