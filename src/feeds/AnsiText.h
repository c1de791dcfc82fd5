#pragma once

#include <QByteArray>
#include <QString>

// The feed, its raw logs and the shared feed buffer are single-byte Windows-1252 text, whatever
// the locale of the machine (reading back: DecodeWindows1252 in platform/TextEncoding.h).
// A character the code page lacks becomes "?".
QByteArray AnsiBytes(const QString& text);
