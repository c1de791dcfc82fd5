#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

// Times as the user reads and writes them. Every routine here uses the decimal separator of the
// format settings (DecimalSeparator()).

// Seconds as time text: "1:23.456" (compact) or "00:01:23.456"; rounded once to `decimals` places
// (half to even) before it is split, so 59.96 with one decimal gives "1:00.0". Whole years are
// dropped, more than 24 hours get a day prefix ("1d01:00:00"), and a negative value keeps its "-"
// even when it rounds to zero. Decimals beyond 9 are written as zeros.
QString SecondsToTimeText(bool compact, int decimals, double seconds);

// Whole seconds as a clock reads them, "h:mm:ss" always with its hours ("0:00:11"); past a day the
// hours go on counting. Negative seconds count as 0.
QString ClockText(int64_t seconds);

// h:m:s, m:s or s with an optional fraction (tenths, hundredths, or cut after milliseconds), "'" for
// ":", blanks ignored, a "-" anywhere makes it negative. 0 for anything unreadable or out of range.
int32_t TimeTextToMSecs(QStringView text);

// As TimeTextToMSecs plus the suffix forms "1H 30M 15.5S", "90M", "1.5H"; 0 when unreadable.
double TimeTextToSeconds(QStringView text);

// Any readable time text in compact form with milliseconds: "00:01:23.4" -> "1:23.400".
QString NormalizeTimeText(QStringView text);
