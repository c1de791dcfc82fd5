/*
 * Turns a list of cars into ordered rows and renders them as a grid table or as CSV text.
 * SampleRows settles which cars appear and in what order; the two renderers keep the order they
 * are given.
 */
#include "sample/core/SampleRows.h"

#include <algorithm>

#include "widgets/CellTable.h"

namespace {

bool NumberBefore(const QString& a, const QString& b) {
  bool aNumeric = false, bNumeric = false;
  const qlonglong x = a.toLongLong(&aNumeric), y = b.toLongLong(&bNumeric);
  // Equal values fall through to the text comparison: "07" and "7" are both 7, and "07" comes
  // first.
  if (aNumeric && bNumeric && x != y) return x < y;
  // A plain number before one with letters ("9" before "9A"); otherwise by text.
  if (aNumeric != bNumeric) return aNumeric;
  return a < b;
}

}  // namespace

std::vector<SampleCar> SampleRows(std::vector<SampleCar> cars) {
  // A number made of spaces alone counts as missing too.
  std::erase_if(cars, [](const SampleCar& car) { return car.Number.trimmed().isEmpty(); });
  std::stable_sort(cars.begin(), cars.end(), [](const SampleCar& a, const SampleCar& b) {
    if (a.Laps != b.Laps) return a.Laps > b.Laps;
    return NumberBefore(a.Number, b.Number);
  });
  return cars;
}

void FillSampleTable(const std::vector<SampleCar>& rows, CellTable& table) {
  table.SetColCount(2);
  // The extra row holds the titles, so an empty list still leaves one row.
  table.SetRowCount(static_cast<int>(rows.size()) + 1);
  table.SetFixedRows(1);
  table.SetRow(0, {QStringLiteral("Car"), QStringLiteral("Laps")});
  for (size_t i = 0; i < rows.size(); ++i)
    table.SetRow(static_cast<int>(i) + 1, {rows[i].Number, QString::number(rows[i].Laps)});
}

QString SampleCsv(const QString& title, const std::vector<SampleCar>& rows) {
  QString text = title + QStringLiteral("\r\nCar,Laps\r\n");
  for (const SampleCar& car : rows) text += car.Number + u',' + QString::number(car.Laps) + QStringLiteral("\r\n");
  return text;
}
