#pragma once

// The pictures of the results grid's cells: the entry's make and engine pictures from the data
// folder, the hybrid gauge and the fire-bottle reading. Drawn on a QImage, no window needed.

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

#include "utils/Colours.h"

// The picture DataFolder/images/<value>.png, the value made safe as a file name, decoded to fit
// kEntryPictureFit (its column widens to the picture); a null image when there is none, it cannot
// be read or it is far larger than a make's logo. Decoded pictures are kept by file, size and time.
inline constexpr QSize kEntryPictureFit(320, 160);
QImage EntryPicture(const QString& value);

// Ten segments of a 0..100 level; the grid colour picks a black or a white background.
QImage DrawHybridGauge(QSize size, double level, bool plus, bool star, TColor gridColor);
// The fire-bottle reading right-aligned, green from 220 up, framed in red while not armed.
QImage DrawFireBottle(QSize size, double level, bool armed, TColor gridColor, const QFont& font);

// The same pictures for the grid's cells: a picture already drawn for the same size and values is
// handed out again, so a pass of 60 cars draws only what changed.
QImage HybridGaugeCell(QSize size, double level, bool plus, bool star, TColor gridColor);
QImage FireBottleCell(QSize size, double level, bool armed, TColor gridColor, const QFont& font);
