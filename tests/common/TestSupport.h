#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Folder of the committed fixtures (tests/data).
QString DataDir();

// Path of one fixture below tests/data.
QString DataFile(const QString& relative);

// Reads a whole fixture as bytes; fails the running test when it is missing.
QByteArray ReadFile(const QString& path);

}  // namespace testsupport
