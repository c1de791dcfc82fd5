#include "views/core/FieldsFiles.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>

QString ScoreboardFieldsFile(const QString& dataFolder, const QString& sessionCode) {
  QString code = sessionCode;
  while (!code.isEmpty() && !QFile::exists(dataFolder + code + QStringLiteral(".fields"))) code.chop(1);
  return dataFolder + code + QStringLiteral(".fields");
}

namespace {

// At most the bound: a file of a few titles takes a buffer of its own size, not one of the bound's.
QByteArray ReadBounded(QFile& file) {
  const qint64 size = file.isSequential() ? kMaxFieldsFileBytes : std::min(file.size(), kMaxFieldsFileBytes);
  return size > 0 ? file.read(size) : QByteArray();
}

}  // namespace

QStringList ReadFieldsFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = ReadBounded(file);
  QString text;
  if (const auto encoding = QStringConverter::encodingForData(bytes)) {
    QStringDecoder decode(*encoding);
    text = decode(bytes);
  } else {
    text = QString::fromLocal8Bit(bytes);
  }
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QStringList lines = text.split(u'\n');
  for (QString& line : lines)
    if (line.endsWith(u'\r')) line.chop(1);
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool WriteFieldsFile(const QString& fileName, const QStringList& titles) {
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray bytes;
  for (const QString& title : titles) bytes += title.toLocal8Bit() + "\r\n";
  return file.write(bytes) == bytes.size();
}

QStringList FieldsFileLayout(const QStringList& fileTitles) {
  QStringList titles;
  for (const QString& title : fileTitles) {
    if (title.isEmpty() || titles.size() >= kMaxFieldsColumns) break;
    titles << title.left(kMaxFieldsTitleLength);
  }
  return titles;
}

bool LoadColumnTitles(const QString& path, QStringList& titles) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = ReadBounded(file);
  if (file.error() != QFileDevice::NoError) return false;
  // A file of titles is text: a NUL or a broken UTF-8 sequence means it is something else.
  if (bytes.contains('\0')) return false;
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return false;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  titles = lines;
  return true;
}

void SaveColumnTitles(const QString& path, const QStringList& titles) {
  if (path.isEmpty()) return;
  QByteArray bytes;
  for (const QString& title : titles) bytes += title.toUtf8() + "\r\n";
  // The windows save their titles at every start and close: a file that holds them already is left
  // as it is, without the wait for the disk a safe rewrite costs.
  if (QFile current(path);
      current.size() == bytes.size() && current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
    return;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(bytes);
  CommitSaveFile(file);
}

void MoveColumnFileAside(const QString& path, const QString& base, const QDate& day) {
  const QFileInfo info(path);
  const QString target =
      info.absolutePath() + u'/' + base + u'_' + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".fields");
  QFile::remove(target);
  QFile::rename(path, target);
}
