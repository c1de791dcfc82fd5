#pragma once

// The text forms of JSON scalars, shared by the value writers (TJson::ToString and friends).

#include <QString>

// The shortest text of at most 15 significant digits, "." as decimal separator whatever the
// locale, exponent form ("1.5E-7", "1E15") for very large and very small magnitudes. NaN and the
// infinities, which JSON cannot hold, are written as null.
void AppendJsonNumber(QString& builder, double value);

// The text quoted, with ", \ and the control characters escaped; everything else, "/" and
// non-ASCII characters included, unchanged.
void AppendJsonString(QString& builder, const QString& text);
