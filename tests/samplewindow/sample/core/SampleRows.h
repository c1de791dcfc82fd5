#pragma once

// The sample window's window-free part: the rows it shows, the table they fill and the CSV its
// Save CSV writes. Tests call these directly; the window only binds them to its grid.

#include <QString>
#include <cstdint>
#include <vector>

class CellTable;

struct SampleCar {
  QString Number;
  int32_t Laps = 0;
};

// Most laps first; equal laps by car number as a number ("9" before "12"), then as text. A car
// without a number is left out.
std::vector<SampleCar> SampleRows(std::vector<SampleCar> cars);

// A title row ("Car", "Laps") and one row per car.
void FillSampleTable(const std::vector<SampleCar>& rows, CellTable& table);

// The title line, the column titles, then one "number,laps" line per car; CR LF after each.
QString SampleCsv(const QString& title, const std::vector<SampleCar>& rows);
