#include "model/SectionLogRow.h"

#include "platform/SqliteTable.h"

void SectionLogRow::Insert(SqliteTable& table) const {
  table.Insert({{QStringLiteral("SessionCode"), SessionCode},
                {QStringLiteral("Number"), Number},
                {QStringLiteral("Driver"), Driver},
                {QStringLiteral("TransponderID"), TransponderID},
                {QStringLiteral("Section"), Section},
                {QStringLiteral("ElapsedTime"), ElapsedTime},
                {QStringLiteral("TOD"), TOD},
                {QStringLiteral("SectionTime"), SectionTime},
                {QStringLiteral("Lap"), Lap},
                {QStringLiteral("Status"), Status},
                {QStringLiteral("TrackStatus"), TrackStatus},
                {QStringLiteral("GapOnTrack"), GapOnTrack},
                {QStringLiteral("PriorCar"), PriorCar},
                {QStringLiteral("LapStatus"), LapStatus}});
}
