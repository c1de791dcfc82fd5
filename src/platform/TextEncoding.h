#pragma once

#include <QByteArray>
#include <QString>

// Text files from older installations are single-byte Windows-1252; newer ones are UTF-8, with or
// without a byte order mark. Readers take either without being told which.

// Decodes bytes as UTF-8 (a leading BOM is dropped); bytes that are not valid UTF-8 are read as
// Windows-1252 instead, whole file at once, so no character is lost or replaced. A UTF-16 LE/BE
// BOM selects UTF-16.
QString DecodeUtf8OrWindows1252(const QByteArray& bytes);

// Windows-1252 to text: every byte gives one character (the five unassigned bytes keep their code).
QString DecodeWindows1252(const QByteArray& bytes);

// Text to Windows-1252, the inverse of DecodeWindows1252 on every byte; a character the code page
// lacks becomes "?". The feed's raw logs and the error log are written so.
QByteArray EncodeWindows1252(const QString& text);

// The bytes of a CSV file the program writes: UTF-8 without a byte-order mark, every CSV alike, so a
// name with accents (or in any script) reads back as it was.
QByteArray EncodeCsvText(const QString& text);
