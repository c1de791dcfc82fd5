#include "platform/Files.h"

#include <QFile>

#include "platform/Errors.h"

namespace {

FileFault& PlantedFault() {
  static FileFault fault;
  return fault;
}

}  // namespace

bool OpenFile(QFileDevice& file, QIODevice::OpenMode mode) {
  if (PlantedFault() && PlantedFault()(file.fileName(), mode)) return false;
  return file.open(mode);
}

void SetFileFault(FileFault fault) { PlantedFault() = std::move(fault); }

QByteArray ReadFileBytes(const QString& fileName) {
  QFile file(fileName);
  if (!OpenFile(file, QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
  return bytes;
}
