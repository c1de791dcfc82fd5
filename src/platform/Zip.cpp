/*
 * Lists, extracts and creates ZIP archives through libzip, reporting failures as EZipError.
 * Reading opens the archive, finds an entry by name and streams it in chunks to an output device.
 * The guarded extraction first turns the entry name into a path below the folder, then checks
 * links, size and free space, writes a temporary file beside the target and only then takes a
 * final name. Creating checks the names before the archive is opened, queues the files as sources
 * and writes them on closing. Archive and entry handles are freed by smart pointers, also when an
 * exception leaves a function.
 */
#include "platform/Zip.h"
#include "platform/Files.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <memory>

namespace {

// Copy buffer for entry bytes; entries are streamed, never held whole.
constexpr qint64 kChunk = 64 * 1024;
// Names beyond this many numbered variants mean something is wrong with the folder.
constexpr int kMaxNumbered = 9999;

// Discarding closes the archive without writing changes, which suits reading and also an archive
// whose creation was broken off by an exception.
struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using EntryFile = std::unique_ptr<zip_file_t, EntryCloser>;

QString ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

Archive OpenArchive(const QString& zipPath, int flags) {
  int code = 0;
  zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), flags, &code);
  if (!z) throw EZipError(QStringLiteral("Cannot open ZIP archive \"%1\". %2").arg(zipPath, ZipErrorText(code)));
  return Archive(z);
}

// Uses the same encoding flag as the lookups by name, so a name listed here can be passed back to
// find its entry. A name libzip cannot give becomes a null string.
QString EntryName(zip_t* z, zip_uint64_t index) {
  const char* name = zip_get_name(z, index, ZIP_FL_ENC_GUESS);
  return name ? QString::fromUtf8(name) : QString();
}

// Streams one entry into an open device; checks the byte count against the declared size so a
// lying header cannot grow the output without bound.
void CopyEntry(zip_t* z, const QString& zipPath, const QString& entryName, QIODevice& out) {
  const zip_int64_t index = zip_name_locate(z, entryName.toUtf8().constData(), ZIP_FL_ENC_GUESS);
  if (index < 0) throw EZipError(QStringLiteral("ZIP archive \"%1\" has no entry \"%2\".").arg(zipPath, entryName));
  zip_stat_t st;
  zip_stat_init(&st);
  // A size must be known before copying starts, since it is the limit for the loop below. An entry
  // without one is refused.
  if (zip_stat_index(z, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    throw EZipError(QStringLiteral("Cannot read entry \"%1\" of ZIP archive \"%2\". %3")
                        .arg(entryName, zipPath, QString::fromUtf8(zip_strerror(z))));
  EntryFile file(zip_fopen_index(z, zip_uint64_t(index), 0));
  if (!file)
    throw EZipError(QStringLiteral("Cannot read entry \"%1\" of ZIP archive \"%2\". %3")
                        .arg(entryName, zipPath, QString::fromUtf8(zip_strerror(z))));
  QByteArray buffer(kChunk, Qt::Uninitialized);
  quint64 total = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(file.get(), buffer.data(), zip_uint64_t(buffer.size()));
    if (got < 0)
      throw EZipError(QStringLiteral("Cannot read entry \"%1\" of ZIP archive \"%2\". %3")
                          .arg(entryName, zipPath, QString::fromUtf8(zip_file_strerror(file.get()))));
    if (got == 0) break;
    total += zip_uint64_t(got);
    // Tested before the write, so out never receives more than st.size bytes: with 100 declared,
    // and a read that brings the total to 101, that chunk is not written.
    if (total > st.size)
      throw EZipError(
          QStringLiteral("Entry \"%1\" of ZIP archive \"%2\" is larger than it declares.").arg(entryName, zipPath));
    if (out.write(buffer.constData(), got) != got)
      throw EZipError(QStringLiteral("Cannot write entry \"%1\" of ZIP archive \"%2\". %3")
                          .arg(entryName, zipPath, out.errorString()));
  }
}

// Compares sizes first, then both files chunk by chunk in step. A file that cannot be opened
// counts as different, so callers never take it for a copy already there.
bool SameBytes(const QString& a, const QString& b) {
  QFile fa(a), fb(b);
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
  if (fa.size() != fb.size()) return false;
  while (!fa.atEnd()) {
    if (fa.read(kChunk) != fb.read(kChunk)) return false;
  }
  return true;
}

}  // namespace

std::vector<ZipEntry> ListZipEntries(const QString& zipPath) {
  Archive z = OpenArchive(zipPath, ZIP_RDONLY);
  const zip_int64_t count = zip_get_num_entries(z.get(), 0);
  std::vector<ZipEntry> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0)
      throw EZipError(QStringLiteral("Cannot read the entries of ZIP archive \"%1\". %2")
                          .arg(zipPath, QString::fromUtf8(zip_strerror(z.get()))));
    // A size of -1 means unknown: the archive gives none, or it does not fit a qint64. The entry
    // is listed all the same.
    const qint64 size = (st.valid & ZIP_STAT_SIZE) && st.size <= quint64(INT64_MAX) ? qint64(st.size) : -1;
    entries.push_back({EntryName(z.get(), zip_uint64_t(i)), size});
  }
  return entries;
}

// Writes to exactly destFile; the entry name only selects the entry and takes no part in the path.
// QSaveFile holds the bytes apart until the commit, so an exception from CopyEntry leaves an
// earlier destFile as it was.
void ExtractZipEntry(const QString& zipPath, const QString& entryName, const QString& destFile) {
  Archive z = OpenArchive(zipPath, ZIP_RDONLY);
  QSaveFile out(destFile);
  if (!out.open(QIODevice::WriteOnly))
    throw EZipError(QStringLiteral("Cannot create file \"%1\". %2").arg(destFile, out.errorString()));
  CopyEntry(z.get(), zipPath, entryName, out);
  if (!CommitSaveFile(out))
    throw EZipError(QStringLiteral("Cannot write file \"%1\". %2").arg(destFile, out.errorString()));
}

// Entries are stored under the bare file name, so files of the same name from two folders collide
// and are refused by CreateZipEntries.
void CreateZip(const QString& zipPath, const QStringList& files) {
  std::vector<std::pair<QString, QString>> entries;
  for (const QString& file : files) entries.emplace_back(QFileInfo(file).fileName(), file);
  CreateZipEntries(zipPath, entries);
}

void CreateZipEntries(const QString& zipPath, const std::vector<std::pair<QString, QString>>& entries) {
  QStringList names;
  for (const auto& [name, file] : entries) {
    // Two files of one name would leave only the last in the archive.
    if (names.contains(name, Qt::CaseInsensitive))
      throw EZipError(QStringLiteral("Cannot add \"%1\" to ZIP archive \"%2\": another file is named \"%3\".")
                          .arg(file, zipPath, name));
    names << name;
  }
  // An existing archive's contents are ignored, but its file is replaced only by zip_close. An
  // exception inside the loop below discards the new archive and leaves the old file.
  Archive z = OpenArchive(zipPath, ZIP_CREATE | ZIP_TRUNCATE);
  for (const auto& [name, file] : entries) {
    const QFileInfo info(file);
    if (!info.isFile())
      throw EZipError(QStringLiteral("Cannot add \"%1\" to ZIP archive \"%2\": not a file.").arg(file, zipPath));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(QFile::encodeName(file).constData(), 0, -1, &error);
    if (!source) {
      const QString text = QString::fromUtf8(zip_error_strerror(&error));
      zip_error_fini(&error);
      throw EZipError(QStringLiteral("Cannot add \"%1\" to ZIP archive \"%2\". %3").arg(file, zipPath, text));
    }
    zip_error_fini(&error);
    const zip_int64_t index = zip_file_add(z.get(), name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // zip_file_add takes ownership of the source only on success; after a failure it is still
      // ours to free.
      zip_source_free(source);
      throw EZipError(QStringLiteral("Cannot add \"%1\" to ZIP archive \"%2\". %3")
                          .arg(file, zipPath, QString::fromUtf8(zip_strerror(z.get()))));
    }
    zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  // zip_close frees the archive when it succeeds, so the smart pointer must let go first or it
  // would discard a freed handle. The queued files are read and compressed during this call, which
  // is why their read errors appear here.
  zip_t* raw = z.release();
  if (zip_close(raw) != 0) {
    // After a failed close the archive is still open. Its error text is copied before the discard
    // frees it, then whatever stands at zipPath is removed.
    const QString text = QString::fromUtf8(zip_strerror(raw));
    zip_discard(raw);
    QFile::remove(zipPath);
    throw EZipError(QStringLiteral("Cannot write ZIP archive \"%1\". %2").arg(zipPath, text));
  }
}

// Works on the text alone, without following links, and returns an empty string for a refused
// name. With folder "/data/in", the entry "a\.\b.txt" gives "/data/in/a/b.txt", while "a/../b.txt"
// is refused although it would stay inside. A name ending in a separator stands for a folder and
// is refused too.
QString ZipEntryTargetPath(const QString& folder, const QString& entryName) {
  if (entryName.isEmpty() || entryName.size() > 1024) return {};
  if (entryName.contains(QChar(0))) return {};
  // Both separators count: archives made elsewhere use either.
  QString name = entryName;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (name.startsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('/'))) return {};
  if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) return {};  // a drive, "C:..."
  QStringList parts;
  for (const QString& part : name.split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) return {};
    parts << part;
  }
  if (parts.isEmpty()) return {};
  const QString base = QDir::cleanPath(QDir(folder).absolutePath());
  const QString target = QDir::cleanPath(base + QLatin1Char('/') + parts.join(QLatin1Char('/')));
  // The slash belongs to the comparison: without it "/data/in2/x" would pass as lying in
  // "/data/in".
  if (!target.startsWith(base + QLatin1Char('/'))) return {};
  return target;
}

// Puts the number before the last suffix: "report.csv" with 2 becomes "report (2).csv", and
// "a.tar.gz" with 1 becomes "a.tar (1).gz". Without a suffix the number follows the whole file
// name.
QString NumberedFileName(const QString& path, int n) {
  const QFileInfo info(path);
  const QString suffix = info.suffix();
  const QString stem = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
  QString name = stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
  if (!suffix.isEmpty()) name += QLatin1Char('.') + suffix;
  return info.dir().filePath(name);
}

// Tries the candidates in order and returns the path of the first one extracted, or an empty
// string when none succeeds. Each failure, a missing entry included, adds its message to refused,
// which is not cleared first and may hold messages even after a success.
QString ExtractFirstSafeEntry(const QString& zipPath, const QStringList& candidates, const QString& folder,
                              qint64 maxBytes, QStringList& refused) {
  for (const QString& name : candidates) {
    try {
      return ExtractZipEntrySafely(zipPath, name, folder, maxBytes);
    } catch (const EZipError& error) {
      refused << error.Message();
    }
  }
  return {};
}

// Returns the path that holds the entry's bytes, which may be a file that was already there or a
// numbered variant, so callers must use the result and not assume the name. A targetName replaces
// the entry name for the path only; the entry is still looked up by entryName.
QString ExtractZipEntrySafely(const QString& zipPath, const QString& entryName, const QString& folder, qint64 maxBytes,
                              bool replaceExisting, const QString& targetName) {
  const QString target = ZipEntryTargetPath(folder, targetName.isEmpty() ? entryName : targetName);
  if (target.isEmpty())
    throw EZipError(
        QStringLiteral("Entry \"%1\" of ZIP archive \"%2\" would be written outside \"%3\" and was refused.")
            .arg(entryName, zipPath, folder));
  const QString dir = QFileInfo(target).absolutePath();
  if (!QDir().mkpath(dir)) throw EZipError(QStringLiteral("Cannot create folder \"%1\".").arg(dir));
  // A folder on the way that is a link elsewhere would carry the entry out as surely as "..".
  const QString realBase = QFileInfo(folder).canonicalFilePath();
  // canonicalFilePath resolves links but is empty for a path that does not exist, so this must
  // come after mkpath.
  const QString realDir = QFileInfo(dir).canonicalFilePath();
  if (realBase.isEmpty() || (realDir != realBase && !realDir.startsWith(realBase + QLatin1Char('/'))))
    throw EZipError(
        QStringLiteral("Entry \"%1\" of ZIP archive \"%2\" would be written outside \"%3\" and was refused.")
            .arg(entryName, zipPath, folder));

  // Extract beside the target first, so the bytes can be compared before any name is taken.
  Archive z = OpenArchive(zipPath, ZIP_RDONLY);
  // A negative maxBytes means no limit, and then the free space is not checked either. With a
  // limit of 10485760 bytes (10 MB), an entry declaring 20971520 is refused before a temporary
  // file is made.
  if (maxBytes >= 0) {
    const zip_int64_t index = zip_name_locate(z.get(), entryName.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(z.get(), zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      throw EZipError(QStringLiteral("Cannot read entry \"%1\" of ZIP archive \"%2\".").arg(entryName, zipPath));
    if (st.size > quint64(maxBytes))
      throw EZipError(QStringLiteral("Entry \"%1\" of ZIP archive \"%2\" holds %3 MB, more than the %4 MB taken.")
                          .arg(entryName, zipPath)
                          .arg(qulonglong(st.size >> 20))
                          .arg(maxBytes >> 20));
    const qint64 free = QStorageInfo(dir).bytesAvailable();
    // A negative value means the volume could not be asked; the copy is then tried anyway.
    if (free >= 0 && st.size > quint64(free))
      throw EZipError(QStringLiteral("Entry \"%1\" of ZIP archive \"%2\" holds %3 MB; \"%4\" has %5 MB free.")
                          .arg(entryName, zipPath)
                          .arg(qulonglong(st.size >> 20))
                          .arg(dir)
                          .arg(free >> 20));
  }
  // Made in the target's own folder so that the later rename stays on one volume. Until
  // setAutoRemove(false), leaving the function by any path deletes it.
  QTemporaryFile temp(dir + QStringLiteral("/.unzip-XXXXXX"));
  if (!temp.open()) throw EZipError(QStringLiteral("Cannot create a file in \"%1\". %2").arg(dir, temp.errorString()));
  CopyEntry(z.get(), zipPath, entryName, temp);
  // Buffered bytes may fail to reach the disk only now, so this is checked before the file is
  // compared or renamed.
  if (!temp.flush()) throw EZipError(QStringLiteral("Cannot write a file in \"%1\". %2").arg(dir, temp.errorString()));
  temp.close();

  if (replaceExisting) {
    const QFileInfo info(target);
    if (info.isSymLink() || (info.exists() && !info.isFile()))
      throw EZipError(QStringLiteral("Entry \"%1\" of ZIP archive \"%2\" would replace \"%3\", which is no plain file.")
                          .arg(entryName, zipPath, target));
    // The same bytes are already in place: the target stays untouched and the temporary file goes.
    if (info.exists() && SameBytes(target, temp.fileName())) return target;
    QFile::remove(target);
    if (!temp.rename(target))
      throw EZipError(QStringLiteral("Cannot write file \"%1\". %2").arg(target, temp.errorString()));
    // After the rename the object refers to the target itself, so its automatic removal would
    // delete the finished file.
    temp.setAutoRemove(false);
    return target;
  }
  // Tries the plain name, then " (1)" up to " (9999)". If "report.csv" holds other bytes and
  // "report (1).csv" the same ones, the latter is returned, so extracting again adds no further
  // copy.
  for (int n = 0; n <= kMaxNumbered; ++n) {
    const QString candidate = n == 0 ? target : NumberedFileName(target, n);
    const QFileInfo info(candidate);
    // exists() follows links and is false for a dangling one, hence the separate link test. A link
    // counts as a taken name and is never compared.
    if (info.exists() || info.isSymLink()) {
      if (info.isFile() && !info.isSymLink() && SameBytes(candidate, temp.fileName())) return candidate;
      continue;
    }
    // rename never replaces an existing file, so a file that appeared meanwhile stays as it is.
    if (temp.rename(candidate)) {
      temp.setAutoRemove(false);
      return candidate;
    }
    // If the name is taken now, another file came first and the next number is tried. If it is
    // still free, the rename failed for another reason and more numbers would not help.
    if (!QFileInfo::exists(candidate))
      throw EZipError(QStringLiteral("Cannot write file \"%1\". %2").arg(candidate, temp.errorString()));
  }
  throw EZipError(QStringLiteral("No free name for entry \"%1\" in \"%2\".").arg(entryName, dir));
}
