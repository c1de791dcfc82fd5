/*
 * Packs a log row's values without names, then pairs them with column names by position when the
 * row is inserted.
 */
#include "model/SectionLogRow.h"

#include "platform/SqliteTable.h"

void SectionLogRow::InsertRow(SqliteTable& table, const PackedRow& row) {
  // Static, so the names are built on the first insert and reused by later ones.
  static const QString kColumns[] = {
      QStringLiteral("SessionCode"),   QStringLiteral("Number"),      QStringLiteral("Driver"),
      QStringLiteral("TransponderID"), QStringLiteral("Section"),     QStringLiteral("ElapsedTime"),
      QStringLiteral("TOD"),           QStringLiteral("SectionTime"), QStringLiteral("Lap"),
      QStringLiteral("Status"),        QStringLiteral("TrackStatus"), QStringLiteral("GapOnTrack"),
      QStringLiteral("PriorCar"),      QStringLiteral("LapStatus")};
  table.InsertPacked(kColumns, row);
}

// The order must match kColumns: a value added or moved here alone would put later values under
// the wrong columns.
void SectionLogRow::Fill(PackedRowFill& out) const {
  out.Add(SessionCode);
  out.Add(Number);
  out.Add(Driver);
  out.Add(TransponderID);
  out.Add(Section);
  out.Add(ElapsedTime);
  out.Add(TOD);
  out.Add(SectionTime);
  out.Add(Lap);
  out.Add(Status);
  out.Add(TrackStatus);
  out.Add(GapOnTrack);
  out.Add(PriorCar);
  out.Add(LapStatus);
}
