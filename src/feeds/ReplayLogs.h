#pragma once

// Opening a raw log to replay, the same way for the window and the headless tool: a plain log, a
// gzip file (".gz", or a file that begins as gzip does) read as it inflates, or a ZIP archive
// (".zip", or a file that begins as one), of which the first ".log" entry that unpacks safely,
// else the first ".txt", is unpacked into a folder the caller names and played.

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

// Entries of an archive larger than this are not unpacked.
inline constexpr qint64 kMaxReplayEntryBytes = qint64(2) << 30;

struct ReplayLog {
  std::unique_ptr<QIODevice> device;  // the log's bytes from its start, open for reading
  QString fileName;                   // the file played: the archive's entry as unpacked, else the file
  QStringList refused;                // entries of an archive passed over, each with its reason
  // How far the reading has come, of Size in all (for a gzip file: its compressed bytes).
  std::function<qint64()> Position;
  qint64 Size = 0;
};

// Opens fileName; an archive's entry is unpacked into unpackFolder (empty: the archive's folder).
// Raises EInOutError saying why the file cannot be played: it cannot be read, the archive is damaged
// or holds no log, ...
ReplayLog OpenReplayLog(const QString& fileName, const QString& unpackFolder = QString());
