/*
 * Opens a log for replay and hands back a device standing at the log's first byte, with a function
 * telling how far reading has come. Leading bytes decide the format first, and the extension is a
 * second chance. A ZIP archive is swapped for its unpacked entry, which then passes the same gzip
 * test as a file named directly.
 */
#include "feeds/ReplayLogs.h"

#include <QFile>
#include <QFileInfo>

#include "platform/Errors.h"
#include "platform/Zip.h"
#include "utils/GzipDevice.h"

namespace {

bool MatchesExtension(const QString& name, const char* extension) {
  return !name.endsWith(u'/') && name.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
}

// Both places are filled in one arg call, so a "%2" inside a file name stays as it is.
QString Why(const QString& fileName, const QString& reason) {
  return QStringLiteral("Cannot open \"%1\": %2").arg(fileName, reason);
}

std::unique_ptr<QFile> OpenFile(const QString& fileName) {
  auto file = std::make_unique<QFile>(fileName);
  if (!file->open(QIODevice::ReadOnly)) throw EInOutError(Why(fileName, file->errorString()));
  return file;
}

// The entry to play, unpacked into folder.
QString UnpackLogEntry(const QString& zipPath, const QString& folder, QStringList& refused) {
  std::vector<ZipEntry> entries;
  try {
    entries = ListZipEntries(zipPath);
  } catch (const EZipError& e) {
    throw EInOutError(
        Why(zipPath, QStringLiteral("the archive is damaged or no ZIP archive (") + e.Message() + QLatin1Char(')')));
  }
  // Every ".log" entry in the archive's order, then every ".txt": the first that passes is played.
  QStringList candidates;
  // With a.txt, b.log and c.LOG in the archive the candidates are b.log, c.LOG, a.txt.
  for (const char* extension : {".log", ".txt"})
    for (const ZipEntry& entry : entries)
      if (MatchesExtension(entry.name, extension)) candidates << entry.name;
  if (candidates.isEmpty()) throw EInOutError(Why(zipPath, QStringLiteral("the archive holds no .log or .txt file")));
  // Only the entry to play is unpacked, streamed and within its bound: an archive of twenty thousand
  // entries or one of gigabytes of zeros beside the log writes nothing else.
  const QString log = ExtractFirstSafeEntry(zipPath, candidates, folder, kMaxReplayEntryBytes, refused);
  // An empty name means no candidate was unpacked, so the reasons gathered on the way become the
  // error.
  if (log.isEmpty()) throw EInOutError(Why(zipPath, refused.join(QStringLiteral("; "))));
  return log;
}

}  // namespace

ReplayLog OpenReplayLog(const QString& fileName, const QString& unpackFolder) {
  ReplayLog log;
  std::unique_ptr<QFile> file = OpenFile(fileName);
  // peek leaves the position at 0, so whichever reader takes over still gets these bytes.
  const QByteArray head = file->peek(4);
  // The second signature is the end record that an archive without entries begins with; it fails
  // later for want of a log.
  const bool zip = head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06") ||
                   fileName.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
  if (zip) {
    // The archive is read by its path from here on, so this handle is closed first.
    file.reset();
    const QString folder = unpackFolder.isEmpty() ? QFileInfo(fileName).absolutePath() : unpackFolder;
    log.fileName = UnpackLogEntry(fileName, folder, log.refused);
    file = OpenFile(log.fileName);
  } else {
    log.fileName = fileName;
  }
  // The name counts only outside an archive: a ZIP named "day.gz" may well hold a plain log.
  if (GzipDevice::HasGzipMagic(file->peek(2)) ||
      (!zip && fileName.endsWith(QStringLiteral(".gz"), Qt::CaseInsensitive))) {
    if (!GzipDevice::HasGzipMagic(file->peek(2)))
      throw EInOutError(Why(fileName, QStringLiteral("the file does not begin as gzip data")));
    auto gzip = std::make_unique<GzipDevice>(std::move(file));
    // Moving the unique_ptr leaves the device where it is, so this pointer holds for as long as
    // log.device lives; Position must not be called after that.
    const GzipDevice* reader = gzip.get();
    log.Size = reader->sourceSize();
    log.Position = [reader] { return reader->sourcePos(); };
    log.device = std::move(gzip);
    return log;
  }
  log.Size = file->size();
  const QFile* plain = file.get();
  log.Position = [plain] { return plain->pos(); };
  log.device = std::move(file);
  return log;
}
