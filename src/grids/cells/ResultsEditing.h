#pragma once

// The user's work on the results grid without its window: a row's car number, the team-car list
// edited by a click, columns inserted, deleted and retitled, the check mark of a car, a live
// column switched between time and speed, and the wheel's top row.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct Session;

class CellTable;

// The first column whose title equals `title` without regard to case; -1 when none.
int ColumnByTitleNoCase(const CellTable& table, const QString& title);
// The car number of a row: the "Nr" column (column 2 when there is none) with the first "K" and the
// first "C" removed and blanks trimmed.
QString RowCarNumber(const CellTable& table, int row);

// Shift-click on car `number`: added in front (at the end with Alt) or removed when already listed.
QString ToggleTeamCar(const QString& teamCars, const QString& number, bool alt);

// One column more at the end; titles and widths from `pressedCol` on move one right and the pressed
// title is emptied. Returns the column the editor opens on (the new last one when none was pressed).
int InsertResultColumn(CellTable& table, int pressedCol);
// Titles and widths right of `col` move one left and the last column goes.
void DeleteResultColumn(CellTable& table, int col);
// The edited title: a code of the list in its own spelling when it matches without regard to case,
// else the text as typed. An empty result deletes the column.
QString EditedColumnTitle(const QString& text, const QStringList& codes);

// Flips the car's check mark and writes it to "CarColors.ini" at once. False when no car has that
// number.
bool ToggleCompetitorCheckmark(Session& session, const QString& number);

// A live sections title switched between time and speed; nullopt when that column has no other
// form (`isSpeedTrap` says whether a title names a speed trap section).
std::optional<QString> ShowAsSpeedTitle(const QString& title, const std::function<bool(const QString&)>& isSpeedTrap);
// The caption of "Show Column as Speed" for the pressed live column.
QString ShowAsSpeedCaption(const QString& title);
// True when the title names a track section whose type holds "T".
bool IsSpeedTrapSection(Session& session, const QString& title);

// The class whose colour a Ctrl-click sets: the cell's text, or "LM" + it when only that class exists.
QString ClassForColour(Session& session, const QString& cellText);
// The caption after a class colour was set.
QString SessionCaption(Session& session, const QString& applicationTitle);

// The top row after one wheel step.
int WheelTopRow(int topRow, int rowCount, int visibleRows, bool down);
