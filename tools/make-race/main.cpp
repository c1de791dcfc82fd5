// make-race: writes a synthetic raw session log of a multi-class endurance race in the results-feed
// format. The same options give the same bytes; the generator itself is WriteRaceLog in the core.

#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "feeds/RaceGenerator.h"
#include "platform/Errors.h"

namespace {

struct Settings {
  RaceOptions race;
  QString out;
};

bool ReadInt(const QString& text, int32_t& value) {
  bool ok = false;
  const int32_t parsed = text.toInt(&ok);
  if (ok) value = parsed;
  return ok;
}

// One row per option: its name, its value's name, its help text and how it is read.
struct Option {
  const char* name;
  const char* value;
  const char* help;
  std::function<bool(Settings&, const QString&)> apply;
};

const std::vector<Option>& Options() {
  static const std::vector<Option> options = {
      {"--cars", "N", "cars in the race (default 60)",
       [](Settings& s, const QString& v) { return ReadInt(v, s.race.Cars); }},
      {"--classes", "N", "classes (default 4, at most 8)",
       [](Settings& s, const QString& v) { return ReadInt(v, s.race.Classes); }},
      {"--hours", "H", "race length in hours, fractions allowed (default 24)",
       [](Settings& s, const QString& v) {
         bool ok = false;
         s.race.Hours = v.toDouble(&ok);  // QString::toDouble reads "." whatever the locale
         return ok;
       }},
      {"--seed", "S", "seed of the random race (default 1)",
       [](Settings& s, const QString& v) {
         bool ok = false;
         s.race.Seed = v.toULongLong(&ok);
         return ok;
       }},
      {"--date", "YYYY-MM-DD", "day of the start (default 2025-06-14)",
       [](Settings& s, const QString& v) {
         s.race.Date = QDate::fromString(v, Qt::ISODate);
         return s.race.Date.isValid();
       }},
      {"--start", "HH:MM:SS", "time of day of the green flag (default 15:00:00)",
       [](Settings& s, const QString& v) {
         const QTime time = QTime::fromString(v, QStringLiteral("HH:mm:ss"));
         if (!time.isValid()) return false;
         s.race.StartTimeOfDayMs = time.msecsSinceStartOfDay();
         return true;
       }},
      {"--out", "FILE", "write the log to FILE (default: standard output)",
       [](Settings& s, const QString& v) {
         s.out = v;
         return !v.isEmpty();
       }},
  };
  return options;
}

void PrintError(const QString& text) { std::fprintf(stderr, "make-race: %s\n", qPrintable(text)); }

void PrintUsage() {
  std::fprintf(stderr, "usage: make-race [options]\n");
  for (const Option& option : Options()) {
    const QString left = QString::fromLatin1(option.name) + u' ' + QString::fromLatin1(option.value);
    std::fprintf(stderr, "  %-22s %s\n", qPrintable(left), option.help);
  }
}

bool ParseArguments(int argc, char* argv[], Settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument == u"--help" || argument == u"-h") {
      PrintUsage();
      return false;
    }
    const Option* found = nullptr;
    for (const Option& option : Options())
      if (argument == QLatin1String(option.name)) found = &option;
    if (!found) {
      PrintError(QStringLiteral("unknown option ") + argument);
      PrintUsage();
      return false;
    }
    if (i + 1 >= argc) {
      PrintError(argument + QStringLiteral(" needs ") + QLatin1String(found->value));
      return false;
    }
    const QString value = QString::fromLocal8Bit(argv[++i]);
    if (!found->apply(settings, value)) {
      PrintError(QStringLiteral("bad value for ") + argument + QStringLiteral(": ") + value);
      return false;
    }
  }
  return true;
}

void PrintStats(const RaceLogStats& stats, double seconds) {
  std::fprintf(stderr, "make-race: %lld lines, %lld bytes, %lld laps, %lld pit stops, checkered at %.3f h, %.3f s\n",
               static_cast<long long>(stats.Lines), static_cast<long long>(stats.Bytes),
               static_cast<long long>(stats.Laps), static_cast<long long>(stats.PitStops),
               static_cast<double>(stats.CheckeredMs) / 3600000.0, seconds);
}

int Run(const Settings& settings) {
  QElapsedTimer timer;
  timer.start();
  RaceLogStats stats;
  if (settings.out.isEmpty()) {
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) throw EInOutError(QStringLiteral("Cannot write to standard output"));
    stats = WriteRaceLog(settings.race, out);
    out.flush();
  } else {
    // Through a temporary, so that a failed run leaves no half log behind.
    QSaveFile out(settings.out);
    if (!out.open(QIODevice::WriteOnly)) throw EInOutError(QStringLiteral("Cannot create ") + settings.out);
    stats = WriteRaceLog(settings.race, out);
    if (!out.commit()) throw EInOutError(QStringLiteral("Cannot write ") + settings.out + QStringLiteral(": ") + out.errorString());
  }
  PrintStats(stats, static_cast<double>(timer.nsecsElapsed()) / 1e9);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  Settings settings;
  if (!ParseArguments(argc, argv, settings)) return 2;
  try {
    return Run(settings);
  } catch (const Exception& error) {
    PrintError(error.Message());
  } catch (const std::exception& error) {
    PrintError(QString::fromUtf8(error.what()));
  }
  return 1;
}
