#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace testsupport {

QString DataDir() {
  const QByteArray env = qgetenv("TESKARO_TEST_DATA");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  return QStringLiteral(TESKARO_TEST_DATA_DIR);
}

QString DataFile(const QString& relative) { return DataDir() + QLatin1Char('/') + relative; }

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return {};
  }
  return f.readAll();
}

}  // namespace testsupport
