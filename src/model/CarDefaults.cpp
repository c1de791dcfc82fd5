/*
 * Fills a new car record from ini files in the data folder and writes a car's colours and graph
 * styles back. LoadCarDefaults runs the loaders in turn: colours with the number picture, fuel,
 * practice time, points, then the entry list. Each loader reads through CachedIniFile and gives
 * its own fallback for a missing key, so a car without entries still gets usable figures. The fuel
 * step may also set the session's PaceLaps. SaveCarColors edits the cached ini object first and
 * saves it only once every edit has succeeded.
 */
#include "model/CarDefaults.h"

#include <QDir>
#include <QFileInfo>

#include "model/DataFiles.h"
#include "model/EntryList.h"
#include "model/ModelSettings.h"
#include "model/NumberPictures.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include "utils/TextRoutines.h"

namespace {

// The order matters: GraphStyle and the array in SaveCarColors pair their fields with these keys
// by index.
const QStringList kGraphStyleKeys = {QStringLiteral("GraphColor"), QStringLiteral("GraphShape"),
                                     QStringLiteral("GraphSize"), QStringLiteral("GraphWidth")};

// `which` is an index into kGraphStyleKeys, 0 to 3, and is not checked here.
int32_t* GraphStyle(TCompetitorInfo& car, int which) {
  int32_t* styles[] = {&car.GraphColor, &car.GraphShape, &car.GraphSize, &car.GraphWidth};
  return styles[which];
}

// A file for the run type is used only when the session code has at least three characters and
// that file exists; otherwise the common CarColors.ini serves.
QString CarColorsPath(Session& s) {
  const TSessionInfo& session = s.LiveSessionInfo;
  if (session.SessionCode.size() > 2) {
    // The run type comes from the feed: only a clean name part may join the path.
    const QString perType =
        DataFilePath(QStringLiteral("CarColors") + CleanFileName(session.RunType) + QStringLiteral(".ini"));
    if (QFileInfo::exists(perType)) return perType;
  }
  return DataFilePath(QStringLiteral("CarColors.ini"));
}

// A path named in a data file: Windows separators accepted, a relative path taken from the data folder.
QString PicturePathFromFile(const QString& text) {
  QString path = text.trimmed();
  // Must come before the relative test and the join, so that "pics\7.png" becomes DataFolder +
  // "pics/7.png". No separator is added between the two.
  path.replace(u'\\', u'/');
  if (QFileInfo(path).isRelative()) path = DataFolder + path;
  return path;
}

// Loads the first existing picture of the car number in the order of `extensions`. A picture that
// exists but fails leaves the car without one; a failing ".jpg" gives `message` when `complain`.
void LoadNumberPictureFile(TCompetitorInfo& car, const QStringList& extensions, bool complain, QString& message) {
  const QString base = CarNumbersFolder() + CleanFileName(car.Number);
  for (const QString& extension : extensions) {
    const QString path = base + extension;
    if (!QFileInfo(path).isFile()) continue;
    car.NumberBitmap = LoadNumberPicture(path);
    if (!car.NumberBitmap && complain && extension == QLatin1String(".jpg"))
      message = QStringLiteral("Could not load ") + path;
    return;
  }
}

void LoadColours(Session& session, TCompetitorInfo& car, QString& message) {
  const std::shared_ptr<IniFile> ini = CachedIniFile(CarColorsPath(session));
  const QString& section = car.Number;
  if (ini->SectionExists(section)) {
    car.Selected = ini->ReadBool(section, QStringLiteral("Selected"), false);
    car.CarColor = ini->ReadInteger(section, QStringLiteral("CarColor"), CurrentSettings().DefaultCarColor);
    car.PenColor = ini->ReadInteger(section, QStringLiteral("PenColor"), 0);
    // -1 marks a style as not set; SaveCarColors stores no negative style.
    for (int i = 0; i < kGraphStyleKeys.size(); ++i)
      *GraphStyle(car, i) = ini->ReadInteger(section, kGraphStyleKeys[i], -1);
    const QString bitmap = ini->ReadString(section, QStringLiteral("bitmap"));
    // A picture named in the section replaces the search by car number: if that file is missing,
    // the numbered pictures are not tried.
    if (!bitmap.trimmed().isEmpty()) {
      const QString path = PicturePathFromFile(bitmap);
      if (QFileInfo(path).isFile()) {
        car.NumberBitmap = LoadNumberPicture(path);
        if (!car.NumberBitmap && QFileInfo(path).suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0)
          message = QStringLiteral("Could not load ") + path;
      }
    } else {
      LoadNumberPictureFile(car, {QStringLiteral(".bmp"), QStringLiteral(".png"), QStringLiteral(".jpg")}, true,
                            message);
    }
  } else {
    car.CarColor = CurrentSettings().DefaultCarColor;
    car.Selected = false;
    for (int i = 0; i < kGraphStyleKeys.size(); ++i) *GraphStyle(car, i) = -1;
    // Without a pen colour in the "default" section the pen is 0, except when the default car
    // colour is itself 0: then 0xFFFFFF keeps the two apart.
    car.PenColor = ini->ReadInteger(QStringLiteral("default"), QStringLiteral("PenColor"),
                                    CurrentSettings().DefaultCarColor != 0 ? 0 : 0xFFFFFF);
    LoadNumberPictureFile(car, {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".bmp")}, false,
                          message);
  }
}

void LoadFuel(Session& session, TCompetitorInfo& car) {
  const std::shared_ptr<IniFile> ini = CachedIniFile(DataFilePath(QStringLiteral("FuelEconomy.ini")));
  const QString series = QStringLiteral("FuelEconomy");
  // 0 counts as not set, so the first car loaded fills in the session's value and later cars leave
  // a non-zero one alone.
  if (session.LiveSessionInfo.PaceLaps == 0)
    session.LiveSessionInfo.PaceLaps = ini->ReadInteger(series, QStringLiteral("PaceLaps"), 2);
  const double green = ini->ReadFloat(series, QStringLiteral("Green"), 3.25);
  const double yellow = ini->ReadFloat(series, QStringLiteral("Yellow"), 7.0);
  const double capacity = ini->ReadFloat(series, QStringLiteral("Capacity"), CurrentSettings().FuelCapacity);
  const QString section = QStringLiteral("Car_") + car.Number;
  // Three levels: the car's own section, the common section, the built-in figure. With Green=3.5
  // in the common section and none under Car_7, car 7 gets 3.5; with neither it gets 3.25.
  car.FuelEconomyG = ini->ReadFloat(section, QStringLiteral("Green"), green);
  car.FuelEconomyY = ini->ReadFloat(section, QStringLiteral("Yellow"), yellow);
  car.FuelCapacity = ini->ReadFloat(section, QStringLiteral("Capacity"), capacity);
}

void LoadPracticeTime(TCompetitorInfo& car) {
  const std::shared_ptr<IniFile> ini = CachedIniFile(DataFilePath(QStringLiteral("PracticeTimes.ini")));
  car.PrevBestTime = ini->ReadInteger(car.Number, QStringLiteral("PracticeTime"), 0);
}

void LoadPoints(TCompetitorInfo& car) {
  const std::shared_ptr<IniFile> ini = CachedIniFile(DataFilePath(QStringLiteral("CurrentPoints.Txt")));
  const QString section = QStringLiteral("CurrentPoints");
  // Trimmed so that a single name carries no stray blank, and two empty names give an empty key,
  // which the loop skips.
  const QString fullName = (car.FirstName + u' ' + car.LastName).trimmed();
  // The first key present wins, even when its value is 0; if none is present, Points stays as it
  // was.
  for (const QString& key : {car.Driver, fullName, car.Number}) {
    if (key.isEmpty() || !ini->ValueExists(section, key)) continue;
    car.Points = ini->ReadInteger(section, key, 0);
    return;
  }
}

}  // namespace

QString CarNumbersFolder() {
  const QString program = CurrentProgramIdentity().ProgramFile;
  return QFileInfo(program).absolutePath() + QStringLiteral("/CarNumbers/");
}

void LoadCarDefaults(Session& session, TCompetitorInfo& car, QString& message) {
  LoadColours(session, car, message);
  LoadFuel(session, car);
  LoadPracticeTime(car);
  LoadPoints(car);
  LoadEntryList(session, car);
}

void SaveCarColors(const TCompetitorInfo& Competitor) {
  const QString& section = Competitor.RegNr;
  if (section.isEmpty()) return;
  const std::shared_ptr<IniFile> ini = CachedIniFile(DataFilePath(QStringLiteral("CarColors.ini")));
  try {
    // Erased first because the code below writes only what differs from the defaults: an old
    // CarColor or Selected would otherwise survive a return to the default.
    if (ini->SectionExists(section)) ini->EraseSection(section);
    // A car in the default colour stores neither colour, so on loading it takes whatever default
    // the settings then hold.
    if (Competitor.CarColor != CurrentSettings().DefaultCarColor) {
      ini->WriteInteger(section, QStringLiteral("CarColor"), Competitor.CarColor);
      ini->WriteInteger(section, QStringLiteral("PenColor"), Competitor.PenColor);
    }
    if (Competitor.Selected) ini->WriteBool(section, QStringLiteral("Selected"), true);
    const int32_t styles[] = {Competitor.GraphColor, Competitor.GraphShape, Competitor.GraphSize,
                              Competitor.GraphWidth};
    for (int i = 0; i < kGraphStyleKeys.size(); ++i) {
      if (styles[i] < 0)
        ini->DeleteKey(section, kGraphStyleKeys[i]);
      else
        ini->WriteInteger(section, kGraphStyleKeys[i], styles[i]);
    }
  } catch (...) {
    // A number that cannot name a section: leave nothing half-written for a later save.
    ini->Reload();
    throw;
  }
  SaveCachedIniFile(*ini);
}
