#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>

class QFileDevice;
class QSaveFile;

// The whole file's bytes. Raises EInOutError naming the file when it cannot be opened or read
// to its end, so a half-read file is never taken for a whole one.
QByteArray ReadFileBytes(const QString& fileName);

// Opens the file as QFileDevice::open does, unless a planted fault names it: then the file stays
// closed and the answer is false, as for a file this user may not read or write.
bool OpenFile(QFileDevice& file, QIODevice::OpenMode mode);

// Commits a QSaveFile only once every byte written reached the disk; false (the target as it was)
// otherwise, the file's errorString then the disk's reason. QSaveFile::commit of this Qt misses a
// buffer that a full disk refused at the close and renames an empty or cut file over the target.
bool CommitSaveFile(QSaveFile& file);

// A fault planted by a test: asked with the file's name and the open mode, true makes the open fail.
// Permissions do not bind every user (root reads and writes anything), so the paths that handle a
// refused file are tested through this. Empty: no faults. Set it only while no other thread opens files.
using FileFault = std::function<bool(const QString& fileName, QIODevice::OpenMode mode)>;
void SetFileFault(FileFault fault);

// Writes size bytes at the open file's position; the count written, short (0 included) when the
// disk took no more, with the system's reason in *error. A planted write fault (SetWriteFault)
// refuses every byte for the files it names, as a full disk does.
qint64 WriteFileBytes(QFileDevice& file, const char* data, qint64 size, QString* error);

// A write fault planted by a test: asked with the file's name, true makes the write fail with
// "No space left on device". Empty: no faults. Set it only while no other thread writes files.
using WriteFault = std::function<bool(const QString& fileName)>;
void SetWriteFault(WriteFault fault);
