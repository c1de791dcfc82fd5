#include "grids/cells/TableCsv.h"

#include <QStringList>

namespace {
QString CsvField(const QString& text) {
  if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r')) return text;
  QString quoted = text;
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}
}  // namespace

QByteArray CellTableCsv(const CellTable& table) {
  QByteArray out;
  for (int row = 0; row < table.RowCount(); ++row) {
    QStringList fields;
    for (int col = 0; col < table.ColCount(); ++col) fields << CsvField(table.Cell(col, row));
    out += fields.join(u',').toUtf8();
    out += "\r\n";
  }
  return out;
}
