// make-race: writes a synthetic raw session log of a multi-class endurance race in the results-feed
// format. The same options give the same bytes; the generator itself is WriteRaceLog in the core.

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QStringList>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTime>
#include <cstdio>
#include <optional>

#include "TrackFiles.h"
#include "feeds/RaceGenerator.h"
#include "platform/Errors.h"
#include "platform/Files.h"

namespace {

// An empty name means that this output was not asked for; Run chooses what to write by that.
struct Settings {
  RaceOptions race;
  QString out;
  QString zidOut;
  QString trackOut;
};

// Goes to stderr because standard output may be carrying the log.
void PrintError(const QString& text) { std::fprintf(stderr, "make-race: %s\n", qPrintable(text)); }

// Fills settings from the command line; false (with the reason printed) on a bad command line or
// after the help. Numbers are read with "." whatever the locale.
bool ParseArguments(const QStringList& arguments, Settings& settings) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Writes a synthetic raw session log of an endurance race."));
  parser.addHelpOption();
  const QCommandLineOption cars(QStringLiteral("cars"), QStringLiteral("Cars in the race (default 60)."),
                                QStringLiteral("N"));
  const QCommandLineOption classes(QStringLiteral("classes"), QStringLiteral("Classes (default 4, at most 8)."),
                                   QStringLiteral("N"));
  const QCommandLineOption hours(QStringLiteral("hours"),
                                 QStringLiteral("Race length in hours, fractions allowed (default 24)."),
                                 QStringLiteral("H"));
  const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the random race (default 1)."),
                                QStringLiteral("S"));
  const QCommandLineOption date(QStringLiteral("date"), QStringLiteral("Day of the start (default 2025-06-14)."),
                                QStringLiteral("YYYY-MM-DD"));
  const QCommandLineOption start(QStringLiteral("start"),
                                 QStringLiteral("Time of day of the green flag (default 15:00:00)."),
                                 QStringLiteral("HH:MM:SS"));
  const QCommandLineOption retirements(
      QStringLiteral("retirements"),
      QStringLiteral("Cars that retire at their box, drawn at random (default: a tenth of the field in 24 hours)."),
      QStringLiteral("N"));
  const QCommandLineOption out(QStringLiteral("out"),
                               QStringLiteral("Write the log to FILE (default: standard output)."),
                               QStringLiteral("FILE"));
  const QCommandLineOption zidOut(
      QStringLiteral("zid-out"),
      QStringLiteral("Also write the same race as a raw ZID log (session, analysis, live events, "
                     "weather and race control) to FILE; "
                     "without --out the results-feed log is then not written."),
      QStringLiteral("FILE"));
  const QCommandLineOption zidGps(QStringLiteral("zid-gps"),
                                  QStringLiteral("With --zid-out: add one GPS fix per car per second."));
  const QCommandLineOption trackOut(
      QStringLiteral("track-out"),
      QStringLiteral("Write the circuit's map files (tir.csv, tir_Pit.csv, tir.ini) into DIR; "
                     "without --out or --zid-out no log is written."),
      QStringLiteral("DIR"));
  parser.addOptions({cars, classes, hours, seed, date, start, retirements, out, zidOut, zidGps, trackOut});
  // parse() only reports a failure, where process() would print it and exit by itself. That leaves
  // the exit code to main, but the help option has to be handled by hand below.
  if (!parser.parse(arguments)) {
    PrintError(parser.errorText());
    return false;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    std::fputs(qPrintable(parser.helpText()), stderr);
    return false;
  }
  // Returns false itself, so a check can report the value and leave in one statement.
  const auto bad = [](const QCommandLineOption& option, const QString& value) {
    PrintError(QStringLiteral("bad value for --") + option.names().constFirst() + QStringLiteral(": ") + value);
    return false;
  };
  bool ok = true;
  // The comma stores the number first and then yields !ok as the condition. An option that is not
  // given is skipped and keeps the default from RaceOptions; text such as "12x" fails as a whole.
  if (parser.isSet(cars) && (settings.race.Cars = parser.value(cars).toInt(&ok), !ok))
    return bad(cars, parser.value(cars));
  if (parser.isSet(classes) && (settings.race.Classes = parser.value(classes).toInt(&ok), !ok))
    return bad(classes, parser.value(classes));
  // QString::toDouble reads "." whatever the locale.
  if (parser.isSet(hours) && (settings.race.Hours = parser.value(hours).toDouble(&ok), !ok))
    return bad(hours, parser.value(hours));
  if (parser.isSet(seed) && (settings.race.Seed = parser.value(seed).toULongLong(&ok), !ok))
    return bad(seed, parser.value(seed));
  // 0 is accepted, while -1 is refused although it parses as a number.
  if (parser.isSet(retirements) &&
      (settings.race.Retirements = parser.value(retirements).toInt(&ok), !ok || settings.race.Retirements < 0))
    return bad(retirements, parser.value(retirements));
  if (parser.isSet(date)) {
    settings.race.Date = QDate::fromString(parser.value(date), Qt::ISODate);
    // A day that does not exist, such as 2025-02-30, is refused here as well as text that is no
    // date.
    if (!settings.race.Date.isValid()) return bad(date, parser.value(date));
  }
  if (parser.isSet(start)) {
    // The seconds are required: "15:00" is refused, and "15:00:00" becomes 54000000 ms.
    const QTime time = QTime::fromString(parser.value(start), QStringLiteral("HH:mm:ss"));
    if (!time.isValid()) return bad(start, parser.value(start));
    settings.race.StartTimeOfDayMs = time.msecsSinceStartOfDay();
  }
  // value() is empty for an option that is not given, so an empty name on the command line counts
  // as none.
  settings.out = parser.value(out);
  settings.zidOut = parser.value(zidOut);
  settings.trackOut = parser.value(trackOut);
  // Set in every run, with or without --zid-out, whereas the GPS fixes follow their option.
  settings.race.ZidTiming = true;
  settings.race.ZidGps = parser.isSet(zidGps);
  return true;
}

// Written to stderr to stay out of a log on standard output. The checkered time is turned from
// milliseconds into hours, so 86400000 prints as 24.000.
void PrintStats(const RaceLogStats& stats, double seconds) {
  std::fprintf(stderr, "make-race: %lld lines, %lld bytes, %lld laps, %lld pit stops, checkered at %.3f h, %.3f s\n",
               static_cast<long long>(stats.Lines), static_cast<long long>(stats.Bytes),
               static_cast<long long>(stats.Laps), static_cast<long long>(stats.PitStops),
               static_cast<double>(stats.CheckeredMs) / 3600000.0, seconds);
  if (stats.ZidLines > 0)
    std::fprintf(stderr, "make-race: ZID log %lld lines, %lld bytes\n", static_cast<long long>(stats.ZidLines),
                 static_cast<long long>(stats.ZidBytes));
}

// A file written through a temporary, so that a failed run leaves no half log behind.
class OutputFile {
 public:
  // Opening in the constructor makes a path that cannot be written fail before the race is
  // generated.
  explicit OutputFile(const QString& name) : file_(name) {
    if (!file_.open(QIODevice::WriteOnly)) throw EInOutError(QStringLiteral("Cannot create ") + name);
  }
  QIODevice& Device() { return file_; }
  // Has to be called once everything is written: a QSaveFile destroyed without a commit throws its
  // contents away.
  void Commit() {
    if (!CommitSaveFile(file_))
      throw EInOutError(QStringLiteral("Cannot write ") + file_.fileName() + QStringLiteral(": ") +
                        file_.errorString());
  }

 private:
  QSaveFile file_;
};

// Writes the map files first and stops there if no log was named. Otherwise it takes one of three
// ways: the feed log to its file, with the ZID log if that is wanted too; the ZID log alone; or
// the feed log to standard output when neither has a name. Both logs come from one generator call
// and so from the same race. Failures leave as exceptions for main to report.
int Run(const Settings& settings) {
  if (!settings.trackOut.isEmpty()) {
    WriteTrackFiles(settings.trackOut);
    if (settings.out.isEmpty() && settings.zidOut.isEmpty()) return 0;
  }
  // Started after the map files, so the printed time covers only the logs.
  QElapsedTimer timer;
  timer.start();
  // Lives outside the branches because it is committed after them. emplace builds it in place, as
  // a QSaveFile can be neither copied nor moved.
  std::optional<OutputFile> zid;
  if (!settings.zidOut.isEmpty()) zid.emplace(settings.zidOut);
  // Null when no ZID log is wanted, and handed to the generator like that in the first branch.
  QIODevice* zidDevice = zid ? &zid->Device() : nullptr;
  RaceLogStats stats;
  if (!settings.out.isEmpty()) {
    OutputFile out(settings.out);
    stats = WriteRaceLogs(settings.race, &out.Device(), zidDevice);
    out.Commit();
  } else if (zid) {
    stats = WriteRaceLogs(settings.race, nullptr, zidDevice);
  } else {
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) throw EInOutError(QStringLiteral("Cannot write to standard output"));
    stats = WriteRaceLog(settings.race, out);
    out.flush();
  }
  // Comes last, so an exception from the generator or from the feed log's commit leaves the ZID
  // log uncommitted. If this commit fails, a feed log already committed stays.
  if (zid) zid->Commit();
  PrintStats(stats, static_cast<double>(timer.nsecsElapsed()) / 1e9);
  return 0;
}

}  // namespace

// Returns 0 after a finished run, 1 after an exception and 2 after a bad command line or the help.
int main(int argc, char* argv[]) {
  QStringList arguments;
  // The program name stays in the list because parse() takes the first entry for it and skips it.
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  Settings settings;
  if (!ParseArguments(arguments, settings)) return 2;
  try {
    return Run(settings);
  } catch (const Exception& error) {
    PrintError(error.Message());
  } catch (const std::exception& error) {
    PrintError(QString::fromUtf8(error.what()));
  }
  return 1;
}
