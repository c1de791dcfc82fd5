#pragma once

#include <QString>

// Writes the race's circuit as map files into folder: "tir.csv" (the outline, a point per metre of
// the 3.7-mile lap), "tir_Pit.csv" (the pit lane from beside T7 to beside T2) and "tir.ini" (the
// track definition with the sections and timing lines of the race's track record, layout locked).
// Throws EInOutError when a file cannot be written.
void WriteTrackFiles(const QString& folder);
