#pragma once

// What the report exports share inside src/export/core: the start cell, the header row and its
// look, the row colour of a followed car, the delta formula and the section rules.

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

class Workbook;
struct TCompetitorInfo;
struct TSectionData;
struct ReportOptions;

namespace reportframe {

struct StartCell {
  int headerRow = 0;
  int firstColumn = 0;
};
// "C5" -> column 3, row 5; capital letters then a decimal row, else refused.
StartCell ReadStartCell(const QString& text);

// The message of a failed export, with its cause.
QString FailureMessage(const std::exception& error);

// The fill of a car's row: its own colour when asked for and set, else the team car's or a
// followed car's colour, else none.
std::optional<uint32_t> RowColour(const QString& regNr, int32_t carColor, bool carColors);

// Header texts and widths (a width of 0 is not set) from column `first` on.
void WriteHeader(Workbook& book, int sheet, int row, int first, const std::vector<std::pair<QString, int>>& columns);
// The title colour from `first` to `last`, the whole row bold in the contrasting colour.
void FormatHeader(Workbook& book, int sheet, int row, int first, int last);
void FillRange(Workbook& book, int sheet, int row1, int column1, int row2, int column2, uint32_t bgr);

// "=G8-G$6": the gap of row `row` to the first data row in column `column`.
QString DeltaFormula(int column, int row, int headerRow);

}  // namespace reportframe
