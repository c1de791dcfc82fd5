/*
 * Decides where the program keeps its data and maintains a record, in an ini file, of which
 * program versions were installed where. RegisterProgramLocation or UseChosenDataFolder sets
 * DataFolder and DataFileBase, and the functions that redirect files beside the program to the
 * data folder rely on that. CurrentProgramIdentity supplies the paths and the version the others
 * work with, including overrides from SetProgramIdentity. On the first start of a version
 * RegisterProgramLocation may offer to replace a recorded one; if that succeeds, the copy is
 * started and this process is told to quit.
 */
#include "utils/ProgramLocation.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtDebug>
#include <cerrno>

#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"

// Empty until a folder is set; from then on it ends in "/", so names can be appended directly.
QString DataFolder;
QString DataFileBase;

namespace {

// Set by RegisterProgramLocation, cleared by a chosen folder: a folder the caller chose is the
// settings' only place, so two ways of starting the program never read each other's settings.
bool settingsBesideProgram = false;

// An empty field means no override; CurrentProgramIdentity then fills in its default.
ProgramIdentity& IdentityOverride() {
  static ProgramIdentity identity;
  return identity;
}

// "1.2" -> "1.2.0.0": four numbers of 0..65535, as a version resource holds them.
QString FourPartVersion(const QString& text) {
  const QStringList parts = text.split(u'.');
  if (text.isEmpty() || parts.size() > 4) return {};
  QStringList numbers;
  for (const QString& part : parts) {
    bool ok = false;
    const uint value = part.toUInt(&ok);
    if (!ok || value > 65535) return {};
    numbers.append(QString::number(value));
  }
  while (numbers.size() < 4) numbers.append(QStringLiteral("0"));
  return numbers.join(u'.');
}

QString WithDelimiter(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

// Links are resolved before comparing. A missing file has an empty canonical path and equals
// nothing, not even itself.
bool SameFile(const QString& a, const QString& b) {
  const QString ca = QFileInfo(a).canonicalFilePath();
  return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

void UseAppDataFolder(const ProgramIdentity& id) {
  const QFileInfo program(id.ProgramFile);
  // For a program prog.exe the folder is prog/ below the app data folder, and DataFileBase is
  // prog.exe inside it. Nothing is created here.
  DataFolder = WithDelimiter(id.AppDataFolder) + program.completeBaseName() + u'/';
  DataFileBase = DataFolder + program.fileName();
}

// Creates, writes, closes and deletes "testfile.tmp"; any failing step means no.
bool CanWriteDataFolder() {
  QFile file(DataFolder + QStringLiteral("testfile.tmp"));
  if (!OpenFile(file, QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray line =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8() + " Test file.\r\n";
  const bool written = file.write(line) == line.size();
  file.close();
  // remove comes first in the condition so that deleting the test file is tried even after a short
  // write.
  return file.remove() && written && file.error() == QFileDevice::NoError;
}

void RecordVersion(IniFile& registry, const QString& version, const QString& location) {
  registry.WriteString(version, QStringLiteral("FileLocation"), location);
  registry.WriteFloat(version, QStringLiteral("LastUsed"), Now());
  registry.UpdateFile();
}

// The older version's file renamed beside itself: "prog.exe" -> "prog_V1.2.0.3.exe".
QString BackupName(const QString& location, const QString& olderVersion) {
  const QFileInfo info(location);
  const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
  return info.dir().filePath(info.completeBaseName() + QStringLiteral("_V") + olderVersion + suffix);
}

void Show(const ProgramLocationHost& host, const QString& text) {
  if (host.ShowMessage)
    host.ShowMessage(text);
  else
    qInfo().noquote() << text;
}

// What follows for the search in RegisterProgramLocation: Next goes on to the next recorded
// version, Register ends the search and records the program where it is, Stop returns at once with
// result.
enum class Visit { Next, Register, Stop };

// One older version recorded elsewhere: ask, and on Yes put this program in its place.
Visit OfferReplace(const ProgramLocationHost& host, IniFile& registry, const ProgramIdentity& id,
                   const QString& olderVersion, const QString& location, bool& result) {
  const QString crlf = QStringLiteral("\r\n");
  // Without a Confirm callback the answer is No, so no file is replaced unasked.
  const bool yes =
      host.Confirm && host.Confirm(QStringLiteral("First time running this version (") + id.Version + u')' + u'.' +
                                   crlf + QStringLiteral("Would you like to replace version ") + olderVersion +
                                   QStringLiteral(" found at: ") + location + u'?' + crlf +
                                   QStringLiteral("Yes to update, No to register software in current location."));
  if (!yes) return Visit::Register;

  const QString backup = BackupName(location, olderVersion);
  // QFile::rename does not overwrite, so a backup of the same name already there stops the update
  // too, with the old program still in place.
  if (!QFile::rename(location, backup)) {
    Show(host, QStringLiteral("Error backing up old version ") + location + crlf +
                   QStringLiteral("Make sure you are not running the old copy of the software. Please try again."));
    result = false;
    return Visit::Stop;
  }
  // Recorded before the copy is tried, so that the record points at the backup even if the copy
  // fails.
  registry.WriteString(olderVersion, QStringLiteral("FileLocation"), backup);
  registry.UpdateFile();
  QFile::remove(location);
  if (!QFile::copy(id.ProgramFile, location)) {
    Show(host, QStringLiteral("Error copying new version to ") + location + crlf +
                   QStringLiteral("Make sure you are not running the old copy of the software. Please try again."));
    result = false;
    return Visit::Stop;
  }
  // The copy about to start finds its version recorded and therefore does not ask again.
  RecordVersion(registry, id.Version, location);
  Show(host, QStringLiteral("Update complete. The program will close and the updated version will launch."));
  if (host.StartProgram)
    host.StartProgram(location);
  else
    QProcess::startDetached(location, {});
  if (host.Quit)
    host.Quit();
  else
    QCoreApplication::quit();
  // False although the update worked, because this process is to end and the copy takes over.
  result = false;
  return Visit::Stop;
}

}  // namespace

namespace {

bool Within(const QString& path, const QString& folder) {
  QString root = QDir::cleanPath(folder);
  // With the slash added, "/opt/prog2/a" does not count as inside "/opt/prog". An empty folder
  // holds nothing; its root would otherwise be "/" and match every absolute path.
  if (!root.endsWith(u'/')) root += u'/';
  return !folder.isEmpty() && QDir::cleanPath(path).startsWith(root);
}

// The data folder's copy of a file that lies in the program's folder; empty for any other file.
QString DataFolderCopy(const QString& besideRead, const QString& subfolder) {
  const QString path = QFileInfo(besideRead).absoluteFilePath();
  const QString program = QFileInfo(CurrentProgramIdentity().ProgramFile).absolutePath();
  // When the data folder is the program's own folder, the second test applies and the file is used
  // where it lies.
  if (!Within(path, program) || Within(path, DataFolder)) return {};
  // Only the file name is kept, so files of the same name need different subfolders to have
  // separate copies.
  return DataFolder + subfolder + u'/' + QFileInfo(path).fileName();
}

}  // namespace

// Gives the path to write to: the file itself when it lies outside the program's folder or inside
// the data folder, otherwise its copy in the data folder. A copy that already exists is not
// overwritten. Empty means there is nowhere to write.
QString WrittenFileBeside(const QString& besideRead, const QString& subfolder) {
  if (besideRead.isEmpty()) return {};
  const QString copy = DataFolderCopy(besideRead, subfolder);
  if (copy.isEmpty()) return besideRead;
  if (DataFolder.isEmpty()) return {};
  // The copy starts from the shipped file, so what the program does not change is kept.
  if (!QFileInfo::exists(copy) && QFileInfo(besideRead).isFile() && QDir().mkpath(QFileInfo(copy).absolutePath()))
    QFile::copy(besideRead, copy);
  return copy;
}

// The reading side of WrittenFileBeside, which must get the same subfolder. It creates nothing and
// falls back to the shipped file until a copy exists.
QString FileToReadBeside(const QString& besideRead, const QString& subfolder) {
  if (besideRead.isEmpty() || DataFolder.isEmpty()) return besideRead;
  const QString copy = DataFolderCopy(besideRead, subfolder);
  return !copy.isEmpty() && QFileInfo::exists(copy) ? copy : besideRead;
}

ProgramIdentity CurrentProgramIdentity() {
  ProgramIdentity id = IdentityOverride();
  if (id.ProgramFile.isEmpty()) id.ProgramFile = QCoreApplication::applicationFilePath();
  // An application version that does not fit four numbers leaves Version empty, and
  // RegisterProgramLocation then records nothing.
  if (id.Version.isEmpty()) id.Version = FourPartVersion(QCoreApplication::applicationVersion());
  if (id.AppDataFolder.isEmpty()) id.AppDataFolder = qEnvironmentVariable("APPDATA");
  if (id.AppDataFolder.isEmpty())
    id.AppDataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (id.RegistryFile.isEmpty())
    id.RegistryFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/Teskaro/registry.ini");
  return id;
}

void SetProgramIdentity(const ProgramIdentity& identity) { IdentityOverride() = identity; }

namespace {

// "a.b.c.d" with four numbers of 0..65535, as a version resource holds them; empty otherwise.
QString FourNumbers(const QByteArray& text) {
  const QList<QByteArray> parts = text.split('.');
  if (parts.size() != 4) return {};
  for (const QByteArray& part : parts) {
    bool ok = false;
    const int value = part.toInt(&ok);
    if (!ok || part.isEmpty() || part.size() > 5 || value < 0 || value > 65535 || part.startsWith('+')) return {};
  }
  return QString::fromLatin1(text);
}

// The first valid version mark in the file, read in bounded pieces; empty when there is none.
QString FindVersionMark(const QString& fileName) {
  QFile file(fileName);
  if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) return {};
  const QByteArray prefix(kFileVersionPrefix);
  constexpr qint64 kPiece = 1 << 20;
  constexpr qint64 kMostRead = qint64(1) << 30;  // a program file is far smaller
  constexpr int kLongestVersion = 23;            // "65535.65535.65535.65535"
  QByteArray window;
  qint64 read = 0;
  while (read < kMostRead) {
    const QByteArray piece = file.read(kPiece);
    if (piece.isEmpty()) break;
    read += piece.size();
    window += piece;
    const bool last = file.atEnd();
    qsizetype at = 0;
    // A mark is the prefix, a version and a zero byte. Each hit is judged by that zero byte:
    // within 23 characters the text is checked, further off it is no mark, and if none has come
    // yet the search waits for more data.
    while ((at = window.indexOf(prefix, at)) >= 0) {
      const qsizetype start = at + prefix.size();
      const qsizetype end = window.indexOf('\0', start);
      if (end < 0 || end - start > kLongestVersion) {
        // The mark may run on into the next piece.
        if (end < 0 && window.size() - start <= kLongestVersion && !last) break;
        at = start;
        continue;
      }
      const QString version = FourNumbers(window.mid(start, end - start));
      if (!version.isEmpty()) return version;
      at = start;
    }
    // Keep enough of the tail for a mark cut by the piece's end.
    const qsizetype keep = prefix.size() + kLongestVersion + 1;
    if (window.size() > keep) window = window.right(keep);
  }
  return {};
}

}  // namespace

QString GetFileVersionText(const QString& FileName) {
  const ProgramIdentity id = CurrentProgramIdentity();
  if (SameFile(FileName, id.ProgramFile)) return id.Version;
  return FindVersionMark(FileName);
}

// The folder is neither created nor tested here; DataFolderWriteProblem does both. A later
// RegisterProgramLocation would set the folder and the flag anew.
void UseChosenDataFolder(const QString& folder, const QString& programName) {
  DataFolder = WithDelimiter(folder);
  DataFileBase = DataFolder + programName;
  settingsBesideProgram = false;
}

bool SettingsBesideProgramAllowed() { return settingsBesideProgram; }

QString DataFolderWriteProblem(const QString& folder, bool* diskFull) {
  if (diskFull) *diskFull = false;
  if (!QDir().mkpath(folder)) return QStringLiteral("the folder cannot be created");
  QFile file(QDir(folder).filePath(QStringLiteral("testfile.tmp")));
  // A disk without room refuses the test file's bytes, or its making when it has no entry left (a
  // quota, or a file size limit, holds the same way). Read before anything else sets errno.
  const auto full = [diskFull](int error) {
    if (diskFull) *diskFull = error == ENOSPC || error == EDQUOT || error == EFBIG;
  };
  errno = 0;
  if (!OpenFile(file, QIODevice::WriteOnly | QIODevice::Truncate)) {
    full(errno);
    return QStringLiteral("no file can be created there (") + file.errorString() + u')';
  }
  // 13 is the length of the text. flush hands the buffered bytes to the system now, so a full disk
  // shows while errno can still be read.
  const bool written = file.write(" Test file.\r\n") == 13 && file.flush();
  if (!written) full(errno);
  // Copied before close and remove, which can change the error.
  const QString error = file.errorString();
  file.close();
  file.remove();
  return written ? QString() : error;
}

bool RegisterProgramLocation(const ProgramLocationHost& host) {
  settingsBesideProgram = true;
  const ProgramIdentity id = CurrentProgramIdentity();
  const QFileInfo program(id.ProgramFile);
  DataFolder = WithDelimiter(program.absolutePath());
  DataFileBase = program.absoluteFilePath();

  if (DataFolder.endsWith(QStringLiteral("Desktop/"))) {
    UseAppDataFolder(id);
    Show(host, QStringLiteral("Running ") + program.absoluteFilePath() +
                   QStringLiteral(" from Desktop is not recommended. Please consider moving ") +
                   program.absoluteFilePath() + QStringLiteral(" to a different location.") +
                   QStringLiteral("\r\nSaving data files to ") + DataFolder);
  }
  // After a desktop start the test runs on the app data folder chosen above; if it fails there,
  // the same folder is set again and created.
  if (!CanWriteDataFolder()) {
    UseAppDataFolder(id);
    QDir().mkpath(DataFolder);
  }

  const QString version = GetFileVersionText(id.ProgramFile);
  if (version.isEmpty()) {
    qWarning() << "Program version unknown: the record of installed versions is left alone";
    return true;
  }
  bool result = true;
  try {
    IniFile registry(id.RegistryFile);
    // A version already recorded skips the search, so the question does not come back at later
    // starts; its location and time are still refreshed below.
    if (registry.ReadString(version, QStringLiteral("FileLocation")).isEmpty()) {
      const QStringList subkeys = registry.Sections();
      for (qsizetype i = subkeys.size() - 1; i >= 0; --i) {
        const QString& older = subkeys[i];
        const QString location = registry.ReadString(older, QStringLiteral("FileLocation"));
        if (older.compare(QLatin1String(kApplicationSubkey), Qt::CaseInsensitive) == 0 || location.isEmpty()) continue;
        // The recorded version lay at this very path, so the program has already been replaced in
        // place and only needs recording.
        if (QDir::cleanPath(location) == QDir::cleanPath(program.absoluteFilePath())) break;
        if (!QFileInfo(location).isFile()) continue;
        try {
          const Visit visit = OfferReplace(host, registry, id, older, location, result);
          if (visit == Visit::Stop) return result;
          if (visit == Visit::Register) break;
        } catch (const std::exception& e) {
          qWarning() << "Skipping recorded version" << older << e.what();
        }
      }
    }
    RecordVersion(registry, version, program.absoluteFilePath());
  } catch (const std::exception& e) {
    // The record only serves later updates; the program runs without it.
    qWarning() << "Cannot record the program's location:" << e.what();
  }
  return result;
}

bool ClearVersionRegistry(bool DeleteFiles) {
  const ProgramIdentity id = CurrentProgramIdentity();
  const QString version = GetFileVersionText(id.ProgramFile);
  try {
    IniFile registry(id.RegistryFile);
    const QStringList subkeys = registry.Sections();
    for (qsizetype i = subkeys.size() - 1; i >= 0; --i) {
      const QString& subkey = subkeys[i];
      if (subkey.compare(QLatin1String(kApplicationSubkey), Qt::CaseInsensitive) == 0) continue;
      const QString location = registry.ReadString(subkey, QStringLiteral("FileLocation"));
      // The running program is recorded too; deleting it would leave nothing to start next time.
      if (DeleteFiles && QFileInfo(location).isFile() && !SameFile(location, id.ProgramFile)) QFile::remove(location);
      registry.EraseSection(subkey);
    }
    // The loop also erased the running version's section, so it is written anew; without a known
    // version there is nothing to add.
    if (!version.isEmpty())
      RecordVersion(registry, version, QFileInfo(id.ProgramFile).absoluteFilePath());
    else
      registry.UpdateFile();
  } catch (const std::exception& e) {
    qWarning() << "Cannot clear the record of versions:" << e.what();
  }
  // True even after a failure, which is only logged.
  return true;
}

QString RecordedMapFolder() {
  const ProgramIdentity identity = CurrentProgramIdentity();
  const QString beside = QFileInfo(identity.ProgramFile).absolutePath() + QStringLiteral("/Maps/");
  QString folder;
  try {
    const IniFile record(identity.RegistryFile);
    folder = record.ReadString(QString::fromLatin1(kApplicationSubkey), QStringLiteral("MapPath"));
  } catch (const std::exception& e) {
    // The maps are then looked for beside the program.
    qWarning() << "Cannot read the map folder of the record of versions:" << e.what();
  }
  if (folder.isEmpty()) return beside;
  // A recorded Windows path may end in a backslash, which is left as it is.
  return folder.endsWith(u'/') || folder.endsWith(u'\\') ? folder : folder + u'/';
}
