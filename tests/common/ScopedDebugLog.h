#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include "model/ModelSettings.h"

namespace testsupport {

// The diagnostic log of the test, open in its folder while it runs.
class ScopedDebugLog {
 public:
  explicit ScopedDebugLog(const QString& fileName) : fileName_(fileName) {
    CurrentSettings().DebugLogFile.Open(fileName);
  }
  ~ScopedDebugLog() { CurrentSettings().DebugLogFile.Close(); }
  ScopedDebugLog(const ScopedDebugLog&) = delete;
  ScopedDebugLog& operator=(const ScopedDebugLog&) = delete;
  QStringList Lines() const {
    QFile file(fileName_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
  }

 private:
  QString fileName_;
};

}  // namespace testsupport
