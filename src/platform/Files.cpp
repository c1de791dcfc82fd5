#include "platform/Files.h"

#include <QFile>
#include <QSaveFile>

#include "platform/Errors.h"

namespace {

FileFault& PlantedFault() {
  static FileFault fault;
  return fault;
}

WriteFault& PlantedWriteFault() {
  static WriteFault fault;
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

void SetWriteFault(WriteFault fault) { PlantedWriteFault() = std::move(fault); }

qint64 WriteFileBytes(QFileDevice& file, const char* data, qint64 size, QString* error) {
  if (PlantedWriteFault() && PlantedWriteFault()(file.fileName())) {
    if (error) *error = QStringLiteral("No space left on device");
    return 0;
  }
  qint64 written = 0;
  while (written < size) {
    const qint64 n = file.write(data + written, size - written);
    if (n <= 0) break;
    written += n;
  }
  // A buffered file takes the bytes into memory: only its flush tells whether the disk took them.
  if (written == size && !file.flush()) written = 0;
  if (written < size && error) *error = file.errorString();
  return written;
}

bool CommitSaveFile(QSaveFile& file) {
  if (!file.flush()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}
