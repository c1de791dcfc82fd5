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

namespace {

// QIODevice::setErrorString is protected; a pointer to it taken through a derived class may be
// applied to any device.
struct ErrorStringSetter : QSaveFile {
  static void Set(QSaveFile& file, const QString& text) { (file.*&ErrorStringSetter::setErrorString)(text); }
};

}  // namespace

bool CommitSaveFile(QSaveFile& file) {
  if (!file.flush()) {
    // Cancelling overwrites the disk's reason ("No space left on device") with its own.
    const QString reason = file.errorString();
    file.cancelWriting();
    ErrorStringSetter::Set(file, reason);
    return false;
  }
  return file.commit();
}
