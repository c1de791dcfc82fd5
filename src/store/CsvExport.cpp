#include "store/CsvExport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>
#include <optional>
#include <utility>

#include "model/Crossings.h"
#include "model/ModelSettings.h"
#include "model/PitLaps.h"
#include "model/StandingsRounds.h"
#include "model/TrackLayout.h"
#include "model/UnsetValues.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/TextEncoding.h"
#include "store/SessionFiles.h"
#include "store/SessionUi.h"
#include "utils/CsvText.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"

namespace {

constexpr int kSignificantDigits = 6;

// Unquoted numbers sit between commas: a decimal comma would split them, so they take a point then.
QChar NumberSeparator() {
  const QChar separator = DecimalSeparator();
  return separator == u',' ? QChar(u'.') : separator;
}

// Fixed notation with `decimals` places after rounding to at most six significant digits; a
// million or more in exponent notation.
QString SixDigitFixed(double value, int decimals) {
  const QChar separator = NumberSeparator();
  if (!std::isfinite(value)) return FormatFixed(value, decimals, separator);
  if (std::fabs(value) >= 1e6) return FormatGeneral(value, kSignificantDigits, separator);
  int places = decimals;
  if (value != 0.0) {
    const int integerDigits = int(std::floor(std::log10(std::fabs(value)))) + 1;
    if (integerDigits > 0) places = std::min(decimals, std::max(0, kSignificantDigits - integerDigits));
  }
  QString text = FormatFixed(value, places, separator);
  if (places < decimals) {
    if (places == 0) text += separator;
    text += QString(decimals - places, u'0');
  }
  return text;
}

QString FlagWord(const QString& trackStatus) {
  if (trackStatus.isEmpty()) return QStringLiteral("Unknown");
  switch (trackStatus.front().unicode()) {
    case u'G': return QStringLiteral("Green");
    case u'K': return QStringLiteral("Finish");
    case u'R': return QStringLiteral("Red");
    case u'U': return QStringLiteral("Unflagged");
    case u'Y': return QStringLiteral("Yellow");
    default: return trackStatus;
  }
}

QString LocationWord(const QString& lapStatus) {
  if (lapStatus.isEmpty()) return QStringLiteral("Unknown");
  switch (lapStatus.front().unicode()) {
    case u'P': return QStringLiteral("Pit");
    case u'T': return QStringLiteral("Track");
    default: return lapStatus;
  }
}

double TimeScale(Session& session) { return TimeScaleOf(session.LiveSessionInfo); }

// A lap that ends in the pit lane is a pit lap, whatever its status letter kept.
QString LapLocation(const TCompetitorInfo& car, int32_t lapNumber, const TLapTimes& lap) {
  return IsPitLap(car, lapNumber) ? QStringLiteral("Pit") : LocationWord(lap.LapStatus);
}

// The flag of a lap: a pit lap whose only visit to the lane was no stop (under a red flag, after the
// chequer) carries that visit's flag, so that a file read back counts no stop there either; a pit
// lap ended under such a flag whose stop began before it carries the stop's.
QString LapFlag(const TCompetitorInfo& car, int32_t lapNumber, const TLapTimes& lap) {
  if (!IsPitLap(car, lapNumber)) return lap.TrackStatus;
  const TSectionTimes* visit = nullptr;
  for (const TSectionTimes& stop : car.PitStopTimes) {
    if (stop.Lap != lapNumber) continue;
    // A stop entered before the lap ended under the chequer or a red flag carries its own flag: it
    // is a stop, read back as one.
    if (!IsUncountedPitVisit(stop)) return IsUncountedPitStatus(lap.TrackStatus) ? stop.TrackStatus : lap.TrackStatus;
    visit = &stop;
  }
  return visit != nullptr && !IsUncountedPitStatus(lap.TrackStatus) ? visit->TrackStatus : lap.TrackStatus;
}

// The session time of a stop's pit entry (ms x TimeScale), -1 when unknown.
int64_t StopEntryTime(Session& session, const TSectionTimes& stop) {
  constexpr int64_t kDayMs = 86400000;
  const TSessionInfo& info = session.LiveSessionInfo;
  const double scale = TimeScale(session);
  int64_t entry = -1;
  if (stop.StartDateTime > 0 && info.StartDateTime > 0) {
    entry = int64_t(std::llround((stop.StartDateTime - info.StartDateTime) * double(kDayMs) * scale));
  } else if (stop.StartTOD > 0) {
    entry = int64_t(stop.StartTOD) - int64_t(info.StartTime);
    if (entry < 0 && info.StartTime > 0) entry += int64_t(double(kDayMs) * scale);
  }
  return entry;
}

// The session time of a stop's pit entry; never before the car's last lap ended.
int64_t PitEntrySessionTime(Session& session, const TCompetitorInfo& car, const TSectionTimes& stop) {
  return std::max<int64_t>(StopEntryTime(session, stop), car.ElapsedTime);
}

// The pit events a row carries in its "IL" and "OL" columns: the pit entry the feed timed within the
// lap, from the lap's start, and the pit exit within it, to the lap's end; and the garage exit that
// started the car's first stint, to the end of the car's first lap. A reader gets every entry and
// exit back from the row alone, whichever lap record the live sections timed them in. Unset when
// the lap holds no timed event: the lap record's own section time stands (an imported file's).
struct RowPitTimes {
  std::optional<int64_t> inLap;
  std::optional<int64_t> outLap;
};

RowPitTimes PitTimesOfLap(Session& session, const TCompetitorInfo& car, int32_t lapNumber) {
  RowPitTimes times;
  const TLapTimes& lap = std::as_const(car.LapTimes)[lapNumber];
  const int64_t end = lap.ElapsedTime;
  const int64_t start = end - lap.LapTime;
  if (lap.LapTime <= 0 || start < 0) return times;
  bool timed = false;
  for (const TSectionTimes& stop : car.PitStopTimes) {
    if (stop.StartDateTime <= 0 && stop.EndDateTime <= 0) continue;  // no crossing timed it
    timed = true;
    const int64_t entry = StopEntryTime(session, stop);
    if (stop.StartDateTime > 0 && entry > start && entry <= end) times.inLap = entry - start;
    if (stop.EndDateTime > 0 && stop.ElapsedTime > start && stop.ElapsedTime < end)
      times.outLap = end - stop.ElapsedTime;
  }
  // Laps of a car whose stops the crossings timed carry those alone.
  if (timed) {
    if (!times.inLap) times.inLap = 0;
    if (!times.outLap) times.outLap = 0;
  }
  // The first lap of a car that left its garage after the start carries that exit.
  if (!car.Stints.IsEmpty() && !times.outLap.value_or(0)) {
    const TStint& first = car.Stints[0];
    int32_t firstLap = 1;
    while (firstLap < lapNumber && car.LapTimes[firstLap].LapTime <= 0) ++firstLap;
    const bool stopBefore = !car.PitStopTimes.IsEmpty() && StopEntryTime(session, car.PitStopTimes[0]) > 0 &&
                            StopEntryTime(session, car.PitStopTimes[0]) < first.StartTime;
    if (firstLap == lapNumber && !stopBefore && first.StartTime > 0 && first.StartTime < end)
      times.outLap = end - first.StartTime;
  }
  return times;
}

// A stop on the lap in progress (the car is in the pit lane as the file is written): a row of its
// own with the pit entry's session time and no lap time, as the lap has none yet. Readers that know
// no such row refuse it alone and keep every lap.
QString StopInProgressLine(Session& session, const TCompetitorInfo& car, const TSectionTimes& stop, bool basicCsv) {
  const int digits = std::clamp(session.LiveSessionInfo.TimeDigits, 0, 9);
  const double seconds = double(PitEntrySessionTime(session, car, stop)) / 1000.0 / TimeScale(session);
  QString line = CsvQuotedField(car.RegNr) + u',' + CsvQuotedField(car.ClassName) + u',' + CsvQuotedField(car.Driver) +
                 u',' + QString::number(stop.Lap) + u',' + CsvQuotedField(QString()) + u',' +
                 CsvQuotedField(SecondsToTimeText(true, digits, seconds)) + u',' +
                 CsvQuotedField(FlagWord(stop.TrackStatus)) + u',' + CsvQuotedField(QStringLiteral("Pit"));
  for (int32_t k = 0; k < session.TrackData.Sections.Length(); ++k)
    if (SessionCsvIncludesSection(session, k, basicCsv)) line += u',' + SixDigitFixed(0.0, digits);
  return line;
}

// The row of a car that completed no lap: lap 0, no times, "Track" for a car out on the track (its
// first stint running), "Garage" for one that never left it.
QString NoLapLine(Session& session, const TCompetitorInfo& car, bool basicCsv) {
  const int digits = std::clamp(session.LiveSessionInfo.TimeDigits, 0, 9);
  const bool running = !car.Stints.IsEmpty();
  QString line = CsvQuotedField(car.RegNr) + u',' + CsvQuotedField(car.ClassName) + u',' + CsvQuotedField(car.Driver) +
                 QStringLiteral(",0,") + CsvQuotedField(QString()) + u',' + CsvQuotedField(QString()) + u',' +
                 CsvQuotedField(FlagWord(car.TrackStatus)) + u',' +
                 CsvQuotedField(running ? QStringLiteral("Track") : QStringLiteral("Garage"));
  for (int32_t k = 0; k < session.TrackData.Sections.Length(); ++k)
    if (SessionCsvIncludesSection(session, k, basicCsv)) line += u',' + SixDigitFixed(0.0, digits);
  return line;
}

// The best lap a reader finds among the car's rows written with a lap time: the first of the
// fastest that count (a struck lap counts on a pit lap only, as the reader keeps its "Pit").
std::pair<int64_t, int32_t> BestLapOfRows(const TCompetitorInfo& car, int32_t lastRow) {
  std::pair<int64_t, int32_t> best{0, 0};
  for (int32_t j = 1; j <= lastRow && j < car.LapTimes.Length(); ++j) {
    const TLapTimes& lap = std::as_const(car.LapTimes)[j];
    if (lap.LapTime <= 0 || (lap.LapStatus == QLatin1String("INVALIDATED") && !IsPitLap(car, j))) continue;
    if (best.first == 0 || lap.LapTime < best.first) best = {lap.LapTime, j};
  }
  return best;
}

// The car's best lap where its rows do not give it (a lap the feed timed before the file's first
// row, or one it timed apart from the lap's own record): a row of its own with the lap's number and
// time and the Location kSessionCsvBestLap; empty when the rows give it, or the car has none.
QString CarriedBestLapLine(Session& session, const TCompetitorInfo& car, int32_t lastRow) {
  if (!IsSetTime(car.FastTime, int64_t(TimeScale(session))) || car.FastLap < 0 || car.FastLap > kMaxCrossingLap)
    return {};
  if (BestLapOfRows(car, lastRow) == std::pair<int64_t, int32_t>{car.FastTime, car.FastLap}) return {};
  const int digits = std::clamp(session.LiveSessionInfo.TimeDigits, 0, 9);
  const double seconds = double(car.FastTime) / 1000.0 / TimeScale(session);
  return CsvQuotedField(car.RegNr) + u',' + CsvQuotedField(car.ClassName) + u',' + CsvQuotedField(car.Driver) + u',' +
         QString::number(car.FastLap) + u',' + CsvQuotedField(SecondsToTimeText(true, digits, seconds)) + u',' +
         CsvQuotedField(QString()) + u',' + CsvQuotedField(QString()) + u',' + CsvQuotedField(kSessionCsvBestLap);
}

// The flag a counted stop on pit lap `lapNumber` began under where the row's Flag (the lap's, at
// its end) says another (a stop begun under yellow on a lap ended under green): a row of its own
// with the lap's number, that flag and the Location kSessionCsvStopFlag; empty otherwise.
QString StopFlagLine(const TCompetitorInfo& car, int32_t lapNumber, const QString& writtenFlag) {
  for (const TSectionTimes& stop : car.PitStopTimes) {
    if (stop.Lap != lapNumber || IsUncountedPitVisit(stop) || stop.TrackStatus.isEmpty()) continue;
    const QString flag = FlagWord(stop.TrackStatus);
    if (flag == writtenFlag) return {};
    return CsvQuotedField(car.RegNr) + u',' + CsvQuotedField(car.ClassName) + u',' + CsvQuotedField(car.Driver) + u',' +
           QString::number(lapNumber) + u',' + CsvQuotedField(QString()) + u',' + CsvQuotedField(QString()) + u',' +
           CsvQuotedField(flag) + u',' + CsvQuotedField(kSessionCsvStopFlag);
  }
  return {};
}

// The car's status where it is not "Active": a row of its own with the car's laps, the status in
// its Flag and the Location kSessionCsvStatus; empty for an active car.
QString StatusLine(const TCompetitorInfo& car) {
  QString status = car.Status;
  status.replace(u'\t', u' ');
  if (status == QLatin1String("Active")) return {};
  return CsvQuotedField(car.RegNr) + u',' + CsvQuotedField(car.ClassName) + u',' + CsvQuotedField(car.Driver) + u',' +
         QString::number(std::max(car.Laps, 0)) + u',' + CsvQuotedField(QString()) + u',' + CsvQuotedField(QString()) +
         u',' + CsvQuotedField(status) + u',' + CsvQuotedField(kSessionCsvStatus);
}

}  // namespace

QString TrackStatusOfFlagWord(const QString& word) {
  static const std::pair<const char*, const char*> kWords[] = {{"Green", "G"},     {"Finish", "K"}, {"Red", "R"},
                                                               {"Unflagged", "U"}, {"Yellow", "Y"}, {"Unknown", ""}};
  for (const auto& [name, letter] : kWords)
    if (word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return QString::fromLatin1(letter);
  return word;
}

const QStringList& SessionCsvFixedColumns() {
  static const QStringList columns{"Car", "Class", "Driver", "Lap", "Lap Time", "Session Time", "Flag", "Location"};
  return columns;
}

const QStringList& SessionCsvWeatherColumns() {
  static const QStringList columns{"TrackTemp", "AmbTemp", "Humidity", "AtmPressure", "WindSpeed", "WindDirection"};
  return columns;
}

bool SessionCsvIncludesSection(Session& session, int32_t index, bool basicCsv) {
  if (!session.TrackData.Sections.InRange(index)) return false;
  const TSectionData& section = session.TrackData.Sections[index];
  if (section.Name == QLatin1String("LAP") || !IsSessionCsvSectionColumn(section.Name)) return false;
  if (!basicCsv) return true;
  const QString& type = section.SectionType;
  return (type.contains(u'S') || type.contains(u'T')) && !type.contains(u'P');
}

const QStringList& SessionCsvCarriedColumns() {
  static const QStringList columns{"Rows Before", "Rows After", "Session Type"};
  return columns;
}

bool IsSessionCsvSectionColumn(const QString& name) {
  return !name.isEmpty() && !SessionCsvWeatherColumns().contains(name) && !SessionCsvCarriedColumns().contains(name);
}

QString SessionCsvHeader(Session& session, bool basicCsv) {
  QStringList names;
  for (const QString& column : SessionCsvFixedColumns()) names << CsvQuotedField(column);
  for (int32_t k = 0; k < session.TrackData.Sections.Length(); ++k)
    if (SessionCsvIncludesSection(session, k, basicCsv)) names << CsvQuotedField(session.TrackData.Sections[k].Name);
  for (const QString& column : SessionCsvWeatherColumns() + SessionCsvCarriedColumns()) names << CsvQuotedField(column);
  return names.join(u',');
}

void CSVLine(Session& session, TCompetitorInfo& Competitor, int32_t Lap, QString& Line, bool basicCsv) {
  TLapTimes& lap = Competitor.LapTimes.at(Lap);
  const double scale = TimeScale(session);
  const int digits = std::clamp(session.LiveSessionInfo.TimeDigits, 0, 9);
  Line = CsvQuotedField(Competitor.RegNr) + u',' + CsvQuotedField(Competitor.ClassName) + u',' +
         CsvQuotedField(lap.Driver) + u',' + QString::number(Lap) + u',' +
         CsvQuotedField(lap.LapTime > 0 ? SecondsToTimeText(true, digits, double(lap.LapTime) / 1000.0 / scale)
                                        : QString()) +
         u',' + CsvQuotedField(SecondsToTimeText(true, digits, double(lap.ElapsedTime) / 1000.0 / scale)) + u',' +
         CsvQuotedField(FlagWord(LapFlag(Competitor, Lap, lap))) + u',' +
         CsvQuotedField(LapLocation(Competitor, Lap, lap));

  const int32_t sectionCount = session.TrackData.Sections.Length();
  if (lap.SectionTimes.Length() != sectionCount) lap.SectionTimes.SetLength(sectionCount);
  const RowPitTimes pitTimes = PitTimesOfLap(session, Competitor, Lap);
  for (int32_t k = 0; k < sectionCount; ++k) {
    if (!SessionCsvIncludesSection(session, k, basicCsv)) continue;
    const TSectionData& section = session.TrackData.Sections[k];
    int64_t time = lap.SectionTimes[k].SectionTime;
    if (section.Name == QLatin1String("IL") && pitTimes.inLap) time = *pitTimes.inLap;
    if (section.Name == QLatin1String("OL") && pitTimes.outLap) time = *pitTimes.outLap;
    const double seconds = double(time) / 1000.0 / scale;
    Line += u',';
    if (time == 0 || seconds == 3600.0) {
      Line += SixDigitFixed(0.0, digits);
    } else if (section.SectionType.contains(u'T') && section.Length > 0) {
      const double miles = session.LiveSessionInfo.Metric ? section.Length * kMetresPerMile / 1000.0 : section.Length;
      Line += SixDigitFixed(miles * 3600.0 / seconds, 3);
    } else {
      Line += SixDigitFixed(seconds, digits);
    }
  }
}

QByteArray SessionCsvBytes(Session& session, bool basicCsv) {
  // A row of the series' format is a lap from 1 with its lap time. The program's own rows (a lap the
  // feed counted without its time, a car without a lap, a stop on the lap in progress) ride in the
  // carried columns of the car's next lap row, or of its last one when none follows (another car's
  // when the car has none); a file without a lap row holds them as rows of their own.
  struct FileRow {
    QString text;
    QStringList before;
    QStringList after;
  };
  std::vector<FileRow> rows;
  QStringList pending;
  QString line;
  // The rows of the cars without a lap row, by the live place of each (unplaced ones after, in table
  // order): read back, those cars stand among themselves as live.
  struct CarWithoutLaps {
    int32_t place;
    QStringList rows;
  };
  std::vector<CarWithoutLaps> withoutLaps;
  // The cars the live race order places behind a car with fewer laps, by their live places.
  std::vector<CarWithoutLaps> placedBehind;
  const bool race = session.LiveSessionInfo.RunType == QLatin1String("R");
  const auto behindFewerLaps = [&session](const TCompetitorInfo& car) {
    if (car.Laps <= 0 || car.Rank < 1) return false;
    for (const TCompetitorInfo& other : session.LiveCompetitors)
      if (other.Laps > 0 && other.Laps < car.Laps && other.Rank >= 1 && other.Rank < car.Rank) return true;
    return false;
  };
  for (TCompetitorInfo& car : session.LiveCompetitors) {
    const qsizetype carStart = pending.size();
    // Every lap the car completed, as many as it counts: a record past them (the lap in progress,
    // one a reset took back) is none. A lap the feed counted without its time (standings that
    // jumped over laps never passed) keeps its session time, its lap time empty.
    int32_t lastWritten = 0;
    bool timedRow = false;
    const bool scoredSince = ScoredSinceSplice(session, car.RegNr);
    for (int32_t j = 1; j < car.LapTimes.Length() && j <= car.Laps; ++j) {
      if (car.LapTimes[j].LapTime <= 0 && car.LapTimes[j].ElapsedTime <= 0) continue;
      // A lap of the evening before a capture joined from two evenings is none of this session's, for
      // a car the feed has scored since (one scored only then stands on those laps).
      if (scoredSince && IsLapOfEveningBefore(session, car.RegNr, j, car.LapTimes[j].ElapsedTime)) continue;
      CSVLine(session, car, j, line, basicCsv);
      lastWritten = j;
      if (car.LapTimes[j].LapTime <= 0) {
        pending << line;
        continue;
      }
      rows.push_back({line, pending, {}});
      pending.clear();
      timedRow = true;
      if (IsPitLap(car, j)) {
        if (const QString flag = StopFlagLine(car, j, FlagWord(LapFlag(car, j, car.LapTimes[j]))); !flag.isEmpty())
          pending << flag;
      }
    }
    // A car without a lap has a row of lap 0, so that it reads back as one of the field.
    QString noLap;
    if (lastWritten == 0) {
      noLap = NoLapLine(session, car, basicCsv);
      pending << noLap;
    }
    for (const TSectionTimes& stop : car.PitStopTimes) {
      if (stop.Lap <= lastWritten || stop.Lap > kMaxCrossingLap) continue;
      pending << StopInProgressLine(session, car, stop, basicCsv);
      lastWritten = stop.Lap;
    }
    if (const QString best = CarriedBestLapLine(session, car, std::min(car.Laps, car.LapTimes.High())); !best.isEmpty())
      pending << best;
    if (const QString status = StatusLine(car); !status.isEmpty()) pending << status;
    if (race && behindFewerLaps(car))
      placedBehind.push_back(
          {car.Rank >= 1 ? car.Rank : INT32_MAX,
           {CsvQuotedField(car.RegNr) + u',' + CsvQuotedField(car.ClassName) + u',' + CsvQuotedField(car.Driver) +
            QStringLiteral(",0,\"\",\"\",\"\",") + CsvQuotedField(kSessionCsvPlacedBehind)}});
    if (!noLap.isEmpty()) {
      withoutLaps.push_back({car.Rank >= 1 ? car.Rank : INT32_MAX, pending.mid(carStart)});
      pending.resize(carStart);
    }
    if (timedRow && !pending.isEmpty()) {
      rows.back().after = pending;
      pending.clear();
    }
  }
  for (auto* group : {&placedBehind, &withoutLaps}) {
    std::stable_sort(group->begin(), group->end(),
                     [](const CarWithoutLaps& a, const CarWithoutLaps& b) { return a.place < b.place; });
    for (const CarWithoutLaps& car : *group) pending += car.rows;
  }
  if (!rows.empty()) {
    rows.back().after += pending;
    pending.clear();
  }

  QByteArray bytes = EncodeCsvText(SessionCsvHeader(session, basicCsv));
  bytes += "\r\n";
  const QString weatherCells(SessionCsvWeatherColumns().size(), u',');
  for (const FileRow& row : rows) {
    QString text = row.text;
    // The first row tells the session's type, so that a race reads back as one.
    const bool first = &row == &rows.front();
    if (!row.before.isEmpty() || !row.after.isEmpty() || first)
      text +=
          weatherCells + u',' + CsvQuotedField(row.before.join(u'\t')) + u',' + CsvQuotedField(row.after.join(u'\t'));
    if (first) text += u',' + CsvQuotedField(session.LiveSessionInfo.RunType);
    bytes += EncodeCsvText(text);
    bytes += "\r\n";
  }
  for (const QString& own : pending) {
    bytes += EncodeCsvText(own);
    bytes += "\r\n";
  }
  return bytes;
}

QString SessionCsvDefaultFileName(Session& session) {
  const TSessionInfo& s = session.LiveSessionInfo;
  return CurrentSettings().LogPath + CleanFileName(s.EventName + u'-' + s.RunName + u'_' + s.RunType + u'_' +
                                                   FormatDateTime(u"yyyy-mm-dd", Today()) + QStringLiteral(".csv"));
}

void WriteSessionCsv(Session& session, const QString& fileName, bool basicCsv) {
  const QByteArray bytes = SessionCsvBytes(session, basicCsv);
  QString error;
  if (!WriteFileAtomically(
          fileName,
          [&bytes](QIODevice& device) {
            if (device.write(bytes) != bytes.size()) throw EInOutError(device.errorString());
          },
          &error))
    throw EInOutError(QStringLiteral("Cannot write \"%1\". %2").arg(fileName, error));
}

bool SaveCSV(Session& session, SessionUi& ui, bool fromMenu, bool basicCsv) {
  QString fileName = SessionCsvDefaultFileName(session);
  if (fromMenu) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Save;
    choice.title = QStringLiteral("Save CSV");
    choice.filter = QStringLiteral("CSV Files|*.csv|All Files|*.*");
    choice.defaultExtension = QStringLiteral("csv");
    choice.proposedName = fileName;
    fileName = ui.ChooseFile(choice);
    if (fileName.isEmpty()) return false;
  }
  QElapsedTimer clock;
  clock.start();
  WriteSessionCsv(session, fileName, basicCsv);
  ui.ShowProgress(QStringLiteral("SaveCSV:") + FormatFixed(double(clock.elapsed()) / 1000.0, 3, DecimalSeparator()) +
                  QStringLiteral("s."));
  return true;
}
