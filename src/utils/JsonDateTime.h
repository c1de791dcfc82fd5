#pragma once

// ISO 8601 date-time text as JSON strings carry it. Date-times are day counts since 1899-12-30
// with the time of day as fraction; offsets are minutes east of UTC.

#include <QString>
#include <cstdint>

// "2024-05-01T12:30:00.250-05:00": milliseconds only when not 0, never "Z". Raises EJsonError for
// a value outside the years 1 to 9999.
QString JsonDateTimeText(double value, int32_t offset);

// Reads "yyyy-mm-ddThh:nn:ss[.fff...](Z|+hh:mm|-hh:mm)" ("t" or a blank may separate date and
// time). The date-time comes back as written, not converted by its offset. False when the text is
// not such a date-time or names no valid date and time.
bool TryReadJsonDateTime(const QString& text, double& value, int32_t& offset);
