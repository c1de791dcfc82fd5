#pragma once

// Pictures from the data folder or chosen by the user (flags, logos, car pictures), read within
// bounds: the file's size and the picture's own size are checked before anything is decoded, and a
// large picture is decoded straight at the size it is drawn, once.

#include <QImage>
#include <QSize>
#include <QString>

inline constexpr qint64 kMaxPictureFileBytes = 16 * 1024 * 1024;
// Larger sides than this are refused: no window draws a picture that large.
inline constexpr int kMaxPictureSide = 20000;
// What a picture is decoded at most to when no size is asked for.
inline constexpr int kPictureFitSide = 1024;

// The picture of `file` decoded to fit `fitInto` (its aspect kept, never enlarged; an empty size
// fits kPictureFitSide square). A null image when the file is missing, too large or not a picture;
// `why` then says which.
QImage LoadPicture(const QString& file, QSize fitInto = QSize(), QString* why = nullptr);
