#pragma once

// Pictures from the data folder, a feed's names or chosen by the user (flags, logos, makes, car
// pictures), read within bounds: the file's size and the picture's own size are checked before
// anything is decoded, a large picture is decoded straight at the size it is drawn, and each file
// is decoded once for each size it is drawn at, however many windows ask.
//
// Built apart from the core libraries (teskaro_pictures, QtGui): the windows and the results grid's
// cells link it, the headless core does not.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

inline constexpr qint64 kMaxPictureFileBytes = 16 * 1024 * 1024;
// A picture is decoded whole before it is scaled (but a JPEG), so its pixels are bounded: no flag,
// logo or make needs more than a large photo holds. A JPEG is decoded at a fraction of its size,
// so only its sides are bounded.
inline constexpr int64_t kMaxPicturePixels = int64_t(4096) * 4096;
inline constexpr int kMaxPictureSide = 20000;
// What a picture is decoded at most to when no size is asked for.
inline constexpr int kPictureFitSide = 1024;

// The picture of `file` decoded to fit `fitInto` (its aspect kept, never enlarged; an empty size
// fits kPictureFitSide square). A null image when the file is missing, too large or not a picture;
// `why` then says which. Kept while the file keeps its time and size.
QImage LoadPicture(const QString& file, QSize fitInto = QSize(), QString* why = nullptr);

// The picture held in `bytes`, with the same bounds and no cache.
QImage DecodePicture(const QByteArray& bytes, QSize fitInto = QSize(), QString* why = nullptr);

// How many pictures were decoded since the program started (tests count them); forgetting the
// kept ones makes the next load read its file again.
int64_t PictureDecodes();
void ForgetPictures();
