#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"

namespace testsupport {

// For main: every test suite works on a session of its own, made current before the suite's
// SetUpTestSuite and dropped after its last test, so no suite sees another's cars.
void InstallSessionPerSuite();

// Folder of the committed fixtures (tests/data).
QString DataDir();

// Path of one fixture below tests/data.
QString DataFile(const QString& relative);

// Reads a whole fixture as bytes; fails the running test when it is missing.
QByteArray ReadFile(const QString& path);

// The lines of a CSV file the program wrote (CR LF), empty lines left out.
QStringList CsvLines(const QByteArray& csv);
// One CSV line's fields, unquoted (a quoted field may hold commas and doubled quotes).
QStringList CsvFields(const QString& line);

// Where a test leaves a picture or a print of what it drew, for a person to look at: the folder
// TESKARO_TEST_PICTURES names, else a temporary folder of the test program, removed as it ends (a
// test writes nowhere else). The folders in `name` are made.
QString PicturePath(const QString& name);

// The lines of `expected` and `actual` as a unified diff with three lines of context ("" when
// they are equal), for a failing comparison of a whole output with its expected file.
std::string UnifiedDiff(const QByteArray& expected, const QByteArray& actual, const QString& expectedName,
                        const QString& actualName);

// A routine a test runs in a child copy of its test program (one to be killed half-way, say). The
// child runs it in place of the tests, so it is no test of its own and ctest never lists it.
using ChildRoutine = int (*)();
// Registers `routine` under `name`, at static initialisation: `const bool r = RegisterChildRoutine(...)`.
bool RegisterChildRoutine(const char* name, ChildRoutine routine);
// The opening lines of a generated race of four cars in two classes: the run, the track definition
// (a lap from T1 to P1), the classes and the first entries.
QByteArray RaceOpening();

// For main, before the application object: the user's configuration, data and cache folders and the
// program's data folder lie in one temporary folder for the whole run, shared with the child copies a
// test starts, so that no test writes in the user's folders or beside the binaries.
void IsolateUserFolders();
// For main: the exit code of the routine TESKARO_TEST_CHILD names; nothing when it names none.
std::optional<int> RunChildRoutine();
// This program's environment with the setting that makes a copy of it run the routine `name`.
QProcessEnvironment ChildRoutineEnvironment(const char* name);
// Starts `child` as a copy of this program that runs the routine `name`, with `settings` added to
// its environment (what the routine reads: its folder, its port).
void StartChildRoutine(QProcess& child, const char* name,
                       const std::vector<std::pair<QString, QString>>& settings = {});

// For a child routine: while `full`, no file of this process can grow, as on a disk with no room
// left (a file size limit of 0; the signal it raises is ignored). False when the limit cannot be set.
bool SetDiskFull(bool full);
// The same with room for mostBytes of each file: a disk that takes the first page of a new file and
// no more. SetDiskFull(false) lifts it.
bool SetMostFileBytes(uint64_t mostBytes);

// Opens of the files `fault` names fail until the end of the scope, whoever runs the test: the
// way to reach the code for a file that may not be read or written when permissions bind no one.
class ScopedFileFault {
 public:
  explicit ScopedFileFault(FileFault fault) { SetFileFault(std::move(fault)); }
  ~ScopedFileFault() { SetFileFault({}); }
  ScopedFileFault(const ScopedFileFault&) = delete;
  ScopedFileFault& operator=(const ScopedFileFault&) = delete;
};

// A fault on reading (writing) any file whose name starts with `prefix`.
inline FileFault ReadFault(const QString& prefix) {
  return [prefix](const QString& name, QIODevice::OpenMode mode) {
    return name.startsWith(prefix) && (mode & QIODevice::ReadOnly) && !(mode & QIODevice::WriteOnly);
  };
}
inline FileFault WriteFault(const QString& prefix) {
  return [prefix](const QString& name, QIODevice::OpenMode mode) {
    return name.startsWith(prefix) && (mode & QIODevice::WriteOnly);
  };
}

}  // namespace testsupport
