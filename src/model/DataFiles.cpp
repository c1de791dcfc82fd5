/*
 * Shares one IniFile per path, reusing it while the file's existence, size and modification time
 * match the stamp held with it, and renews that stamp after a save.
 */
#include "model/DataFiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"

namespace {

struct FileStamp {
  bool exists = false;
  qint64 size = 0;
  QDateTime modified;
  bool operator==(const FileStamp&) const = default;
};

struct CachedFile {
  std::shared_ptr<IniFile> ini;
  FileStamp stamp;
};

QHash<QString, CachedFile>& Cache() {
  static QHash<QString, CachedFile> cache;
  return cache;
}

FileStamp StampOf(const QString& path) {
  const QFileInfo info(path);
  FileStamp stamp;
  stamp.exists = info.exists();
  // A missing file keeps the default stamp, so its cached object is reused until the file appears.
  if (stamp.exists) {
    stamp.size = info.size();
    stamp.modified = info.lastModified();
  }
  return stamp;
}

}  // namespace

QString DataFilePath(const QString& fileName) { return DataFolder + fileName; }

std::shared_ptr<IniFile> CachedIniFile(const QString& path) {
  // Stamped before the IniFile is built, so a change in between mismatches at the next call.
  const FileStamp stamp = StampOf(path);
  auto it = Cache().find(path);
  if (it != Cache().end() && it->stamp == stamp) return it->ini;
  auto ini = std::make_shared<IniFile>(path);
  // Replaces an outdated entry; earlier holders keep their old object through the shared pointer.
  Cache().insert(path, CachedFile{ini, stamp});
  return ini;
}

void SaveCachedIniFile(IniFile& ini) {
  try {
    ini.UpdateFile();
  } catch (...) {
    // Never leave changes behind that a later destructor would write over a newer file.
    ini.Reload();
    throw;
  }
  auto it = Cache().find(ini.FileName());
  // An object no longer in the cache must not renew its successor's stamp.
  if (it != Cache().end() && it->ini.get() == &ini) it->stamp = StampOf(ini.FileName());
}

void ForgetCachedIniFiles() { Cache().clear(); }
