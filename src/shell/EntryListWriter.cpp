/*
 * Turns the cars held in memory into entry lists on disk: a main text and ini file, plus a text
 * and ini pair for each class name that yields a file of its own. SaveEntryListFiles drives the
 * work: it makes the backups, settles which class indexes share a pair, then gives each car to the
 * section writer and the line builder. Text lines are gathered in memory until the last car is
 * done, and the main pair is written before the class pairs. One time value serves both the backup
 * names and the closing line.
 */
#include "shell/EntryListWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "utils/TextRoutines.h"

namespace {

// The index counts from 0, so the first driver's name is stored under "Driver0_DisplayName".
QString DriverKey(int index, const char* suffix) {
  return QStringLiteral("Driver") + QString::number(index) + QLatin1String(suffix);
}

// One open text file of the save: lines collected, written whole at the end.
struct TextOut {
  QString path;
  QString text;
  void Line(const QString& line) { text += line + QStringLiteral("\r\n"); }
  void Write() const {
    QSaveFile file(path);
    // The steps stop at the first failure. QSaveFile leaves the target untouched until its commit,
    // so a failed write raises without leaving half a list behind.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !CommitSaveFile(file))
      throw EInOutError(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
  }
};

// Keeps an existing file under its dated backup name; a failure leaves it to be replaced.
void KeepBackup(const QString& path, const QDateTime& now) {
  // QFile::rename does not replace an existing file, so a second save within the same second keeps
  // the first backup and makes none of its own.
  if (QFileInfo::exists(path)) QFile::rename(path, DatedBackupName(path, now));
}

}  // namespace

QString EntryListField(const QString& value) {
  QString out = value;
  out.replace(u'|', QChar(0x00A6));
  // A line break from the feed would split the car's line in two.
  out.replace(u'\r', u' ');
  out.replace(u'\n', u' ');
  return out;
}

QString EntryListClassName(const TCompetitorInfo& car, const DynArray<TClassLeader>& classes) {
  return classes.InRange(car.ClassNr) ? classes[car.ClassNr].ClassName : QString();
}

QString EntryListLine(const TCompetitorInfo& car, const DynArray<TClassLeader>& classes) {
  // "Ann", "Lee" and "Oslo" give "Ann Lee,Oslo". The comma stays when parts are empty: three empty
  // values give ",".
  QString driver = (car.FirstName + u' ' + car.LastName + u',' + car.HomeTown).trimmed();
  // With LastName "Lee/Kim" and HomeTown "Oslo; Rome" the field becomes "Oslo; Rome" alone,
  // without the names.
  if (car.HomeTown.contains(u';') && car.LastName.contains(u'/')) driver = car.HomeTown.trimmed();
  // Seven fixed fields come first and the last of them is the driver count, so a reader knows how
  // many groups of four follow: 2 drivers make 15 fields.
  QStringList fields{car.RegNr,   EntryListClassName(car, classes),     driver, car.TeamName, car.Make,
                     car.Sponsor, QString::number(car.Drivers.Length())};
  for (int32_t i = 0; i < car.Drivers.Length(); ++i) {
    const TTeamDriver& d = car.Drivers[i];
    fields << d.FullName << d.HomeTown << d.Country << d.License;
  }
  // Must run before the join: afterwards a "|" inside a value could not be told from a separator.
  for (QString& field : fields) field = EntryListField(field);
  return fields.join(u'|');
}

void WriteEntryListSection(IniFile& ini, const TCompetitorInfo& car, const QString& className) {
  const QString s = car.RegNr;
  // Without a class name the key is not written, so a ClassName already in the section stays.
  if (!className.isEmpty()) ini.WriteString(s, QStringLiteral("ClassName"), className);
  ini.WriteString(s, QStringLiteral("Residence"), car.HomeTown.trimmed());
  ini.WriteString(s, QStringLiteral("Driver"), (car.FirstName + u' ' + car.LastName).trimmed());
  ini.WriteString(s, QStringLiteral("Team"), car.TeamName);
  ini.WriteString(s, QStringLiteral("Make"), car.Make);
  ini.WriteString(s, QStringLiteral("Sponsor"), car.Sponsor);
  // Driver keys beyond this count are not removed here, so a section kept from an earlier save may
  // still hold them; this number bounds the valid ones.
  ini.WriteInteger(s, QStringLiteral("NumDrivers"), car.Drivers.Length());
  for (int32_t i = 0; i < car.Drivers.Length(); ++i) {
    const TTeamDriver& d = car.Drivers[i];
    ini.WriteString(s, DriverKey(i, "_DisplayName"), d.FullName);
    ini.WriteString(s, DriverKey(i, "_Hometown"), d.HomeTown);
    ini.WriteString(s, DriverKey(i, "_Nationality"), d.Country);
    ini.WriteString(s, DriverKey(i, "_Grade"), d.License);
  }
}

QString EntryListSavedLine(const QDateTime& now) {
  return QStringLiteral("Entry List saved at ") + now.toString(QStringLiteral("yyyy-MM-dd H:mm:ss"));
}

QString DatedBackupName(const QString& path, const QDateTime& now) {
  const QFileInfo info(path);
  // Only the last extension is dropped, so "a.b.txt" becomes "a.b_<time>.bak". The hour is padded
  // here, 9:05:03 giving "090503", while EntryListSavedLine prints it as "9:05:03".
  return info.path() + u'/' + info.completeBaseName() + u'_' + now.toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
         QStringLiteral(".bak");
}

QString ClassEntryListFile(const QString& textFile, const QString& className, const QString& extension) {
  return QFileInfo(textFile).path() + u'/' + SafeFileName(className) + extension;
}

EntryListFiles SaveEntryListFiles(const QString& textFile, const ArrayOfCompetitors& cars,
                                  const DynArray<TClassLeader>& classes, const QDateTime& now) {
  const QFileInfo info(textFile);
  const QString iniFile = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".ini");
  // Only the text file is moved aside; the main ini is updated in place.
  KeepBackup(textFile, now);
  TextOut main{textFile, {}};
  IniFile mainIni(iniFile);
  // Per class index: its files (a class without a name has none).
  struct ClassOut {
    TextOut text;
    std::unique_ptr<IniFile> ini;
  };
  std::vector<ClassOut> perClass(static_cast<size_t>(classes.Length()));
  // Class names come from the feed: two that give one file name share its files, and one that gives
  // the main list's name has none, so that no list overwrites another.
  const auto samePath = [](const QString& a, const QString& b) {
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
  };
  // Maps a class index to the perClass slot that owns its files, -1 for none. Classes "GT", "" and
  // "GT" give 0, -1, 0.
  std::vector<int32_t> outOf(static_cast<size_t>(classes.Length()), -1);
  for (int32_t c = 0; c < classes.Length(); ++c) {
    const QString name = classes[c].ClassName;
    if (name.trimmed().isEmpty()) continue;
    const QString classText = ClassEntryListFile(textFile, name, QStringLiteral(".txt"));
    const QString classIni = ClassEntryListFile(textFile, name, QStringLiteral(".ini"));
    if (samePath(classText, textFile) || samePath(classIni, iniFile)) continue;
    for (int32_t earlier = 0; earlier < c && outOf[size_t(c)] < 0; ++earlier)
      if (perClass[size_t(earlier)].ini && samePath(perClass[size_t(earlier)].text.path, classText))
        outOf[size_t(c)] = earlier;
    if (outOf[size_t(c)] >= 0) continue;
    outOf[size_t(c)] = c;
    // The rename comes before the IniFile is made, so old sections go with the backup instead of
    // into the new class list.
    KeepBackup(classIni, now);
    perClass[size_t(c)].text.path = classText;
    perClass[size_t(c)].ini = std::make_unique<IniFile>(classIni);
  }
  for (int32_t i = 0; i < cars.Length(); ++i) {
    const TCompetitorInfo& car = cars[i];
    // The number names the car's ini section and opens its line, so a car without one is left out
    // of both.
    if (car.RegNr.isEmpty()) continue;
    const QString className = EntryListClassName(car, classes);
    // A non-empty class name proves that ClassNr was in range, which makes the index into outOf
    // valid.
    const int32_t owner = className.isEmpty() ? -1 : outOf[size_t(car.ClassNr)];
    ClassOut* out = owner >= 0 ? &perClass[size_t(owner)] : nullptr;
    try {
      // If this throws, the class section is skipped too, while both text lines are still added.
      WriteEntryListSection(mainIni, car, className);
      if (out) WriteEntryListSection(*out->ini, car, className);
    } catch (const EConvertError&) {
      // A number from the feed that cannot name a section ("7]") keeps its line, not the whole save.
    }
    const QString line = EntryListLine(car, classes);
    main.Line(line);
    if (out) out->text.Line(line);
  }
  const QString saved = EntryListSavedLine(now);
  main.Line(saved);
  // A failure here raises before any class file is written, though the backups have already been
  // renamed.
  main.Write();
  mainIni.UpdateFile();
  EntryListFiles files;
  files.files << textFile << iniFile;
  for (ClassOut& out : perClass) {
    // Slots without an ini belong to nameless classes, sharers and names that clash with the main
    // list. A class that owns files but has no cars still gets a text file holding just the
    // closing line.
    if (!out.ini) continue;
    out.text.Line(saved);
    out.text.Write();
    out.ini->UpdateFile();
    files.files << out.text.path << out.ini->FileName();
  }
  return files;
}
