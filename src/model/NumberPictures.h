#pragma once

// Car-number pictures: the file's bytes, kept only when they decode as the picture format that the
// file's extension names.

#include <QByteArray>
#include <QString>

#include "model/CompetitorRecords.h"

// The picture in `fileName` (".bmp", ".png", ".jpg" or ".jpeg", any case), or nullptr when the file
// cannot be read, has another extension or does not hold a picture of that format.
NumberPictureRef LoadNumberPicture(const QString& fileName);

// Format checks on bytes. A JPEG is decoded whole; PNG and BMP are checked by signature and header.
bool IsValidJpeg(const QByteArray& data);
bool IsValidPng(const QByteArray& data);
bool IsValidBmp(const QByteArray& data);
