/*
 * Fills a car's descriptive fields from the data-folder file of its class. The class name gives
 * the file's base path; an ini file is taken if there is one, else a text file. The ini form looks
 * values up by key, while the text form finds the car's line and cuts its fields strictly from
 * left to right, so the order of the reads is the file's column order.
 */
#include "model/EntryList.h"

#include <QFile>
#include <QFileInfo>

#include "model/DataFiles.h"
#include "model/Session.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"
#include "platform/TextEncoding.h"
#include "utils/TextRoutines.h"

namespace {

// An entry list is a few hundred lines; a file far bigger than that is not one.
constexpr qint64 kMaxEntryListBytes = 16 * 1024 * 1024;
// Counts in an ini entry list beyond this are damage, not drivers.
constexpr int32_t kMaxIniDrivers = 64;

// "GT3/Am" gives the path for "GT3". An empty result means that no usable file name was left, and
// the caller then loads nothing.
QString ClassFileBase(const QString& className) {
  QString part = className;
  if (part.contains(u'/')) {
    QString line = className;
    NextField(QStringLiteral("/"), line, part);
    part = part.trimmed();
  }
  // The class name comes from the feed: it only ever names a file of the data folder.
  const QString clean = CleanFileName(part);
  return clean.isEmpty() ? QString() : DataFilePath(clean);
}

void ReadIniForm(const QString& path, TCompetitorInfo& car) {
  const std::shared_ptr<IniFile> ini = CachedIniFile(path);
  if (!ini->SectionExists(car.Number)) return;
  const QString& section = car.RegNr;
  // The car's present value is passed as the default, so a key the file lacks leaves the field as
  // it was.
  car.TeamName = ini->ReadString(section, QStringLiteral("Team"), car.TeamName);
  car.Make = ini->ReadString(section, QStringLiteral("Make"), car.Make);
  car.Sponsor = ini->ReadString(section, QStringLiteral("Sponsor"), car.Sponsor);
  const int32_t count = ini->ReadInteger(section, QStringLiteral("NumDrivers"), car.Drivers.Length());
  // A count outside 0 to 64 is ignored and the present list stays; 0 empties it. Added drivers
  // start out blank.
  if (count >= 0 && count <= kMaxIniDrivers) car.Drivers.SetLength(count);
  // Runs over the list's actual length, not the count read, so a refused count cannot lead past
  // the end. Keys count from 0: "Driver0_DisplayName" is the first.
  for (int32_t i = 0; i < car.Drivers.Length(); ++i) {
    TTeamDriver& driver = car.Drivers[i];
    const QString prefix = QStringLiteral("Driver") + QString::number(i);
    driver.FullName = ini->ReadString(section, prefix + QStringLiteral("_DisplayName"), driver.FullName);
    driver.HomeTown = ini->ReadString(section, prefix + QStringLiteral("_Hometown"), driver.HomeTown);
    driver.Country = ini->ReadString(section, prefix + QStringLiteral("_Nationality"), driver.Country);
    driver.License = ini->ReadString(section, prefix + QStringLiteral("_Grade"), driver.License);
  }
}

QStringList ReadTextLines(const QString& path) {
  QFile file(path);
  // The size is checked before reading, so an oversized file is never loaded into memory.
  if (!OpenFile(file, QIODevice::ReadOnly) || file.size() > kMaxEntryListBytes)
    throw EInOutError(QStringLiteral("Cannot read file ") + path);
  const QByteArray bytes = file.readAll();
  // readAll reports no failure itself and may return only part of the file, hence the separate
  // error check.
  if (file.error() != QFileDevice::NoError) throw EInOutError(QStringLiteral("Cannot read file ") + path);
  QStringList lines = DecodeUtf8OrWindows1252(bytes).split(u'\n');
  for (QString& line : lines)
    if (line.endsWith(u'\r')) line.chop(1);
  return lines;
}

// Fields of one entry-list line, cut one after the other; quotes are removed from each.
class FieldCutter {
 public:
  FieldCutter(QString line, QString separator) : line_(std::move(line)), separator_(std::move(separator)) {}
  // Each call uses up one field of line_, so a field passed over cannot be read again.
  QString Raw() {
    QString field;
    NextField(separator_, line_, field);
    field.remove(u'"');
    return field;
  }
  // Quotes go before the trim, so blanks just inside them are removed too.
  QString Trimmed() { return Raw().trimmed(); }
  void Skip(int count) {
    for (int i = 0; i < count; ++i) Raw();
  }
  bool HasText() const { return !line_.isEmpty(); }

 private:
  QString line_;
  QString separator_;
};

void FillFromCommaLine(FieldCutter& fields, TCompetitorInfo& car) {
  // The caller has already cut the car number, so make is the ninth field. Tab-separated lines
  // come here as well. The fields are assigned unconditionally: a blank one clears what the car
  // had.
  fields.Skip(7);
  car.Make = fields.Trimmed();
  car.DriverCountry = fields.Trimmed();
  car.TeamName = fields.Trimmed();
  car.Sponsor = fields.Trimmed();
  car.HomeTown = fields.Trimmed();
  car.Chassis = fields.Trimmed();
  car.Engine = fields.Trimmed();
  car.Tires = fields.Trimmed();
}

void FillFromBarLine(FieldCutter& fields, TCompetitorInfo& car) {
  fields.Skip(2);
  car.TeamName = fields.Trimmed();
  const QString make = fields.Trimmed();
  // A make already contained in the car's is not taken: "Porsche" leaves "Porsche 911" alone.
  if (!make.isEmpty() && !car.Make.contains(make)) car.Make = make;
  car.Sponsor = fields.Trimmed();
  const QString countText = fields.Trimmed();
  int32_t count = 0;
  // Without a count from 1 to 9 the drivers stay as they were, but team, make and sponsor have
  // already been set.
  if (countText.size() > 2 || !TryTextToInt(countText, count) || count < 1 || count > 9) return;
  car.Drivers.SetLength(count);
  int32_t filled = 0;
  while (filled < count && fields.HasText()) {
    TTeamDriver& driver = car.Drivers[filled];
    driver.FullName = fields.Raw();
    driver.HomeTown = fields.Trimmed();
    driver.Country = fields.Trimmed();
    driver.License = fields.Trimmed();
    ++filled;
  }
  // Drops the places the line had no text for: a count of 3 with text for two drivers leaves a
  // list of two.
  car.Drivers.SetLength(filled);
}

void ReadTextForm(const QString& path, TCompetitorInfo& car) {
  const QStringList lines = ReadTextLines(path);
  if (lines.isEmpty()) return;
  const QString& first = lines.first();
  const QString separator = first.contains(u'|')    ? QStringLiteral("|")
                            : first.contains(u'\t') ? QStringLiteral("\t")
                                                    : QStringLiteral(",");
  const bool bars = separator == QLatin1String("|");
  // The closing bar or quote keeps car 1 from matching the line of car 12. In tab and comma files
  // only a quoted number matches.
  const QString prefix = bars ? car.Number + u'|' : u'"' + car.Number + u'"';
  for (const QString& line : lines) {
    if (!line.startsWith(prefix)) continue;
    FieldCutter fields(line, separator);
    if (fields.Raw() != car.Number) return;
    if (bars)
      FillFromBarLine(fields, car);
    else
      FillFromCommaLine(fields, car);
    // The first matching line settles it; later lines for the same number are not looked at.
    return;
  }
}

}  // namespace

void LoadEntryList(Session& session, TCompetitorInfo& Competitor) {
  // A name taken from the class table stays in the car even if no file is found for it.
  if (Competitor.ClassName.isEmpty() && session.ClassLeaders.InRange(Competitor.ClassNr))
    Competitor.ClassName = session.ClassLeaders[Competitor.ClassNr].ClassName;
  if (Competitor.ClassName.isEmpty()) return;

  const QString base = ClassFileBase(Competitor.ClassName);
  if (base.isEmpty()) return;
  const QString iniPath = base + QStringLiteral(".ini");
  const QString textPath = base + QStringLiteral(".txt");
  if (QFileInfo(iniPath).isFile())
    ReadIniForm(iniPath, Competitor);
  else if (QFileInfo(textPath).isFile())
    ReadTextForm(textPath, Competitor);
}
