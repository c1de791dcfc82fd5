/*
 * Builds a table's CSV bytes in memory, escaping each cell before its row is joined and encoded as
 * UTF-8.
 */
#include "grids/cells/TableCsv.h"
#include "utils/CsvText.h"

#include <QStringList>

QByteArray CellTableCsv(const CellTable& table) {
  QByteArray out;
  for (int row = 0; row < table.RowCount(); ++row) {
    QStringList fields;
    for (int col = 0; col < table.ColCount(); ++col) fields << CsvField(table.Cell(col, row));
    out += fields.join(u',').toUtf8();
    // The last row is ended too; a table without rows gives an empty array.
    out += "\r\n";
  }
  return out;
}
