#pragma once

#include <QString>
#include <cstdint>

// The most characters a text field of a record keeps (a name, a class, a track): hundreds of
// times a real one. A record is never longer than the line bound, but a name of a megabyte would
// be stored, shown, saved and relayed as such.
inline constexpr qsizetype kMaxFeedFieldChars = 255;

// Cuts every field of the record longer than kMaxFeedFieldChars to that many characters, keeping
// its quotes and delimiters; returns how many were cut (0: the record is as it was).
int32_t BoundRecordFields(QString& record, const QString& delimiter);
