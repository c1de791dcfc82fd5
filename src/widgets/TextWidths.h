#pragma once

#include <QFont>
#include <QString>

// A text's width in a font as QFontMetrics(font) measures it, measured once per font and text: the
// grids fit their columns to the same texts at every pass. 0 for an empty text.
int GridTextWidth(const QFont& font, const QString& text);
