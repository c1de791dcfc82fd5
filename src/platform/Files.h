#pragma once

#include <QByteArray>
#include <QString>

// The whole file's bytes. Raises EInOutError naming the file when it cannot be opened or read
// to its end, so a half-read file is never taken for a whole one.
QByteArray ReadFileBytes(const QString& fileName);
