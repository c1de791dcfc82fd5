#include "store/CsvImport.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/ClassRanks.h"
#include "model/Crossings.h"
#include "model/DefaultLap.h"
#include "model/ModelSettings.h"
#include "model/LapClaims.h"
#include "model/LapDetails.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/SectionTimes.h"
#include "model/SessionLimits.h"
#include "model/PitStints.h"
#include "model/Ranking.h"
#include "model/SafetyCar.h"
#include "model/Stints.h"
#include "model/TrackLayout.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "platform/TextEncoding.h"
#include "platform/WriteProblems.h"
#include "store/CsvExport.h"
#include "store/CsvFileReader.h"
#include "store/CsvImportSupport.h"
#include "utils/CsvText.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"

namespace {

const QString kUnknown = QStringLiteral("Unknown");
const QString kInvalidated = QStringLiteral("INVALIDATED");

// The header's start, exactly as the writer puts it.
const QString& FixedHeader() {
  static const QString header = [] {
    QStringList quoted;
    for (const QString& name : SessionCsvFixedColumns()) quoted << u'"' + name + u'"';
    return quoted.join(u',');
  }();
  return header;
}

// A field as the writer put it (quotes, doubled quotes and the formula guard undone), trimmed.
QString FieldText(QStringView& rest) { return NextCsvField(rest).trimmed(); }

// Times in the file may carry a point where the format settings use another separator.
double ReadSeconds(const QString& text) {
  const QChar separator = DecimalSeparator();
  if (separator == u'.' || !text.contains(u'.')) return TimeTextToSeconds(text);
  QString local = text;
  local.replace(u'.', separator);
  return TimeTextToSeconds(local);
}

// TimeTextToSeconds reads nonsense as 0: a zero from text with anything but digits, separators and
// signs is no time.
bool ReadableTime(const QString& text, double seconds) {
  if (seconds != 0.0) return true;
  for (const QChar c : text)
    if (!c.isDigit() && !QStringView(u":.,'- dD").contains(c)) return false;
  return true;
}

bool ReadSpeed(const QString& text, double& speed) {
  return TryTextToFloat(text, DecimalSeparator(), speed) || TryTextToFloat(text, u'.', speed);
}

bool FitsInt32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// A column whose values are speeds.
bool IsTrapSection(const TSectionData& section) { return section.SectionType.contains(u'T'); }

// A lap or session time as the writer puts it: [[h:]m:]s[.fff], digits only, no sign, whole days in
// front past 24 hours ("1d01:00:44.226"). Empty text, empty parts ("::") and more than three parts
// are no time.
bool TimeTextShape(QStringView text) {
  if (const qsizetype d = text.indexOf(u'd'); d >= 0) {
    for (const QChar c : text.left(d))
      if (!c.isDigit() || c.unicode() >= 128) return false;
    if (d == 0) return false;
    text = text.mid(d + 1);
  }
  if (text.isEmpty()) return false;
  qsizetype parts = 1;
  bool digitInPart = false;
  bool decimals = false;
  for (const QChar c : text) {
    if (c.isDigit() && c.unicode() < 128) {
      digitInPart = true;
    } else if (c == u':' && !decimals) {
      if (!digitInPart || ++parts > 3) return false;
      digitInPart = false;
    } else if ((c == u'.' || c == DecimalSeparator()) && !decimals) {
      if (!digitInPart) return false;
      decimals = true;
    } else {
      return false;
    }
  }
  return digitInPart || decimals;
}

double Scale(Session& session) { return TimeScaleOf(session.LiveSessionInfo); }

int32_t DecimalsOf(const QString& timeText) {
  const qsizetype dot = std::max(timeText.lastIndexOf(u'.'), timeText.lastIndexOf(DecimalSeparator()));
  if (dot < 0 || timeText.lastIndexOf(u':') > dot) return 0;
  return int32_t(std::min<qsizetype>(timeText.size() - dot - 1, 9));
}

// The section columns of a header past the fixed ones (named, no weather column, each name once),
// counted up to one past the most a session holds.
int32_t CountSectionColumns(const QString& header) {
  QStringView rest(header);
  for (qsizetype f = 0; f < SessionCsvFixedColumns().size(); ++f) SkipCsvField(rest);
  QSet<QString> names;
  while (!rest.isEmpty() && names.size() <= kMaxSections) {
    const QString name = FieldText(rest);
    if (IsSessionCsvSectionColumn(name)) names.insert(name.toCaseFolded());
  }
  return int32_t(names.size());
}

// Whether section a of the lap is timed and its end reaches the lap's end (give or take the rounding
// of the file's values): then the last sector holds the pit entry. A file of a first sector only
// (or a lap whose later sectors are missing) ends its sections before the lap does.
bool SectionsReachLapEnd(const TLapTimes& lap, int32_t a) {
  if (!lap.SectionTimes.InRange(a) || lap.SectionTimes[a].SectionTime <= 0) return false;
  const int64_t shortBy = int64_t(lap.ElapsedTime) - lap.SectionTimes[a].ElapsedTime;
  return std::abs(shortBy) <= std::max<int64_t>(lap.LapTime / 200, 1);
}

// The value a row gives the section of that name (a time at the session's scale), 0 when none.
int64_t SectionValue(const DynArray<TSectionData>& sections, const std::vector<std::pair<int32_t, int64_t>>& values,
                     const QString& name) {
  for (const auto& [k, time] : values)
    if (sections.InRange(k) && sections[k].Name == name && time > 0) return time;
  return 0;
}

// The in-lap's IL and its pit-lane column (the live session's time in the lane), 0 each when none.
struct InLapTimes {
  int64_t inLap = 0;
  int64_t lane = 0;
};
InLapTimes InLapTimesOf(const TCompetitorInfo& car, int32_t inLap, const DynArray<TSectionData>& sections) {
  InLapTimes times;
  if (!car.LapTimes.InRange(inLap)) return times;
  const TLapTimes& lap = car.LapTimes[inLap];
  for (int32_t k = 0; k < sections.Length() && k < lap.SectionTimes.Length(); ++k) {
    if (sections[k].Name == QLatin1String("IL")) times.inLap = std::max(lap.SectionTimes[k].SectionTime, 0);
    if (sections[k].Name == CurrentSettings().PitLaneSection) times.lane = std::max(lap.SectionTimes[k].SectionTime, 0);
  }
  return times;
}

// The pit entry of a stop whose in-lap has no IL but a time in the pit-lane column (the live
// session's lane time of the stop): that long before the pit exit, when it falls within the in-lap.
std::optional<int32_t> PitEntryFromLaneTime(const TCompetitorInfo& car, int32_t inLap, int32_t pitOut,
                                            const DynArray<TSectionData>& sections) {
  const InLapTimes times = InLapTimesOf(car, inLap, sections);
  if (times.inLap > 0 || times.lane <= 0) return std::nullopt;
  const TLapTimes& lap = car.LapTimes[inLap];
  const int64_t entry = int64_t(pitOut) - times.lane;
  if (entry <= int64_t(lap.ElapsedTime) - lap.LapTime || entry > lap.ElapsedTime) return std::nullopt;
  return int32_t(entry);
}

// The pit exit of a stop whose in-lap timed its entry (IL) and its time in the lane: the entry plus
// that time. Unset when the in-lap does not give both.
std::optional<int64_t> PitExitFromLaneTime(const TCompetitorInfo& car, const TSectionTimes& stop,
                                           const DynArray<TSectionData>& sections) {
  const InLapTimes times = InLapTimesOf(car, stop.Lap, sections);
  if (times.inLap <= 0 || times.lane <= 0) return std::nullopt;
  return int64_t(stop.StartTOD) + times.lane;
}

}  // namespace

// The row statements of Process File, made once per database connection.
struct CsvImportStatements {
  CsvImportStatements()
      : sessionLog(SessionDb().SessionLogTable,
                   {"SessionCode", "Number", "Driver", "Class", "Laps", "ElapsedTime", "LapStatus", "TOD", "LapTime",
                    "FastTime", "FastLap", "TrackStatus", "TimeStamp"},
                   CsvTableStatement::Kind::Insert, kBatchRows),
        section(SessionDb().SectionLogTable, SectionColumns(), CsvTableStatement::Kind::Insert, kBatchRows),
        crossing(SessionDb().LineCrossingLogTable,
                 {"SessionCode", "Number", "TimeLine", "Source", "ElapsedTime", "TOD", "TrackStatus", "CrossingStatus",
                  "Driver", "Lap"},
                 CsvTableStatement::Kind::Insert, kBatchRows),
        tables{SessionDb().SessionLogTable, SessionDb().SectionLogTable, SessionDb().LineCrossingLogTable},
        database(SessionDb().TnSDatabase),
        generation(SessionDb().TnSDatabase ? SessionDb().TnSDatabase->Generation() : 0) {}

  static QStringList SectionColumns() {
    return {"SessionCode", "Number",      "Driver", "Section", "ElapsedTime",
            "TOD",         "SectionTime", "Status", "Lap",     "TrackStatus"};
  }
  // The lap, section (pit lane ones too, so that the table keeps the file's order) and crossing rows
  // go in statements of many rows each, across laps: a statement's own work is paid once per batch.
  static constexpr int kBatchRows = 96;

  bool Current() const {
    return tables[0] == SessionDb().SessionLogTable && tables[1] == SessionDb().SectionLogTable &&
           tables[2] == SessionDb().LineCrossingLogTable && database == SessionDb().TnSDatabase &&
           generation == (SessionDb().TnSDatabase ? SessionDb().TnSDatabase->Generation() : 0);
  }

  CsvTableStatement sessionLog;
  CsvTableStatement section;
  CsvTableStatement crossing;
  SqliteTable* tables[3];
  SqliteDatabase* database;
  uint64_t generation;
};

CsvImportStatements& CsvImporter::Statements() {
  if (!statements_ || !statements_->Current()) {
    statements_ = std::make_shared<CsvImportStatements>();
    // One lost row of the log costs that row, not the lap's others; the lap stays in the model.
    statements_->sessionLog.OnRowFailed = [this](const Exception& e) { RowNotWritten(e); };
    statements_->section.OnRowFailed = [this](const Exception& e) { RowNotWritten(e); };
    statements_->crossing.OnRowFailed = [this](const Exception& e) { RowNotWritten(e); };
  }
  return *statements_;
}

QStringList LoadSessionCsvLines(const QString& fileName) {
  CsvFileReader reader(fileName);
  QStringList lines;
  QString record;
  int32_t lineNumber = 0;
  while (reader.Next(record, lineNumber)) lines << record;
  // A last blank line is the file's final line end.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

namespace {

// Process File on lines already read.
class CsvLineList : public CsvRecordSource {
 public:
  explicit CsvLineList(const QStringList& lines) : lines_(lines) {}
  bool Next(QString& record, int32_t& lineNumber) override {
    if (next_ >= lines_.size()) return false;
    record = lines_[next_++];
    lineNumber = int32_t(next_);
    return true;
  }
  void Rewind() override { next_ = 0; }

 private:
  const QStringList& lines_;
  qsizetype next_ = 0;
};

// Two digests of a row's text: the repeats of a long file are found without keeping its rows.
struct RowDigest {
  size_t a = 0;
  size_t b = 0;
  bool operator==(const RowDigest&) const = default;
};
struct RowDigestHash {
  size_t operator()(const RowDigest& d) const { return d.a ^ (d.b * 0x9E3779B97F4A7C15ull); }
};
RowDigest DigestOf(QStringView row) { return {qHash(row, 0x5A17u), qHash(row, 0xC0FFEEu)}; }

}  // namespace

void CsvImporter::Caption(const QString& text) const {
  if (Host.Caption) Host.Caption(text);
}

void CsvImporter::Output(const QString& line) const {
  if (Host.Output) Host.Output(line);
}

void CsvImporter::ShowMessage(const QString& text) const {
  if (Host.ShowMessage)
    Host.ShowMessage(text);
  else
    qWarning().noquote() << text;
}

void CsvImporter::ProcessMessages() const {
  if (Host.ProcessMessages) Host.ProcessMessages();
}

int32_t CsvImporter::RowCar(const QString& number, int32_t lineNumber) {
  try {
    const int32_t index = GetCompetitorIndex(BoundSession(), number, -1, true);
    if (index >= 0) {
      rowCars_.insert(BoundSession().LiveCompetitors[index].RegNr);
      return index;
    }
    Problem(lineNumber, QStringLiteral("car %1 could not be created").arg(number));
  } catch (const ESessionLimit& e) {
    Problem(lineNumber, e.Message());
  }
  return -1;
}

void CsvImporter::Problem(int32_t lineNumber, const QString& reason) {
  // A file of bad rows is named by its first ones, then counted.
  if (Problems.size() >= kMaxNamedRepeats) {
    ++problemsNotNamed_;
    return;
  }
  Problems << QStringLiteral("Line %1: %2").arg(lineNumber).arg(reason);
}

void CsvImporter::RowNotWritten(const Exception& e) {
  if (rowsNotWritten_++ == 0) firstNotWritten_ = e.Message();
}

void CsvImporter::FlushHeldRows() {
  if (!statements_) return;
  for (CsvTableStatement* rows : {&statements_->sessionLog, &statements_->section, &statements_->crossing}) {
    try {
      rows->Flush();
    } catch (const Exception& e) {
      RowNotWritten(e);
    }
  }
}

void CsvImporter::TellRowsNotWritten() {
  if (rowsNotWritten_ == 0) return;
  const QString text = QStringLiteral("%1 rows not written to the session database; the first: %2")
                           .arg(rowsNotWritten_)
                           .arg(firstNotWritten_);
  Problems << text;
  ReportWriteProblem(text);
  rowsNotWritten_ = 0;
  firstNotWritten_.clear();
}

bool CsvImporter::ProcessUnicode(const QString& fileName) {
  if (Host.DisconnectFeed) Host.DisconnectFeed();
  std::optional<CsvFileReader> reader;
  try {
    reader.emplace(fileName);
  } catch (const Exception& e) {
    Problems << e.Message();
    ShowMessage(e.Message());
    return false;
  }
  FileSessionType = SessionTypeOfCsvName(fileName);
  CurrentSettings().PlaybackFolder = QFileInfo(fileName).absolutePath() + u'/';
  Output(fileName);
  try {
    return ProcessRecords(*reader);
  } catch (const Exception& e) {
    // The file failed while it was read: the import stops there.
    Problems << e.Message();
    ShowMessage(e.Message());
    return false;
  }
}

QString SessionTypeOfCsvName(const QString& fileName) {
  const QString name = QFileInfo(fileName).completeBaseName();
  static const QRegularExpression kWriterName(QStringLiteral("_([RQPT])_\\d{4}-\\d{2}-\\d{2}$"));
  const QRegularExpressionMatch match = kWriterName.match(name);
  if (match.hasMatch()) return match.captured(1);
  const QString upper = name.toUpper();
  QString type;
  qsizetype last = -1;
  for (const auto& [word, letter] : {std::pair{"TEST", "T"}, {"PRAC", "P"}, {"QUAL", "Q"}, {"RACE", "R"}}) {
    const qsizetype at = upper.lastIndexOf(QLatin1String(word));
    if (at > last) {
      last = at;
      type = QLatin1String(letter);
    }
  }
  return type;
}

namespace {

// The session type a session CSV's rows show, read a row at a time (SessionTypeOfCsvRows).
class RowsTypeReader {
 public:
  void Add(const QString& row) {
    QStringView rest(row);
    if (TrimView(rest).isEmpty()) return;
    QString fields[7];
    for (QString& field : fields) field = FieldText(rest);
    int32_t lap = 0;
    if (fields[0].isEmpty() || !TryTextToInt(fields[3], lap) || lap < 0) return;
    if (!TimeTextShape(fields[4]) || !TimeTextShape(fields[5])) return;
    const double lapTime = ReadSeconds(fields[4]);
    const double session = ReadSeconds(fields[5]);
    if (!std::isfinite(lapTime) || !std::isfinite(session)) return;
    longest_ = std::max(longest_, session);
    if (TrackStatusOfFlagWord(fields[6]) == u"K")
      finishes_.push_back(session);
    else
      lastUnfinished_ = std::max(lastUnfinished_, session);
    FirstLap& first = firsts_[fields[0]];
    if (lap < first.lap) first = {lap, session - lapTime, session};
    ends_[fields[0]].insert(lap, session);
  }

  QString Result() const {
    if (firsts_.size() < 2 || longest_ < kRaceSignMinimumSeconds) return {};
    // Every car starts together: its first lap is lap 1, begun before the first car round had ended
    // its own (a rolling or standing start crosses the line as one field; cars out of the pit lane
    // one by one come round over minutes).
    double firstRound = std::numeric_limits<double>::max(), lastStart = std::numeric_limits<double>::lowest();
    for (const FirstLap& first : firsts_) {
      if (first.lap != 1) return {};
      firstRound = std::min(firstRound, first.end);
      lastStart = std::max(lastStart, first.start);
    }
    if (lastStart >= firstRound) return {};
    // Lap counts from one start: a car's later laps end later.
    for (const QMap<int32_t, double>& laps : ends_) {
      double previous = std::numeric_limits<double>::lowest();
      for (const double end : laps) {
        if (end <= previous) return {};
        previous = end;
      }
    }
    return QStringLiteral("R");
  }

  // The session seconds of the last lap ended under another flag than the chequered one, when laps
  // ended under the chequer after it (-1 otherwise): the flag came out after it, before the next
  // crossing, which a field crosses the line for every few seconds.
  double ChequerAfter() const {
    const bool finished =
        std::any_of(finishes_.begin(), finishes_.end(), [this](double end) { return end > lastUnfinished_; });
    return finished ? std::max(lastUnfinished_, 0.0) : -1.0;
  }

 private:
  // Each car's first lap (its number, lap and session times) and whether its session times grow
  // with its lap numbers; the longest session time.
  struct FirstLap {
    int32_t lap = INT32_MAX;
    double start = 0.0;
    double end = 0.0;
  };
  QHash<QString, FirstLap> firsts_;
  QHash<QString, QMap<int32_t, double>> ends_;
  double longest_ = 0.0;
  std::vector<double> finishes_;
  double lastUnfinished_ = std::numeric_limits<double>::lowest();
};

// A driver the car's rows name joins its drivers, and its name those of the car.
void AddRowDriver(TCompetitorInfo& car, const QString& driver) {
  for (const TTeamDriver& d : car.Drivers)
    if (d.FullName == driver) return;
  TTeamDriver teamDriver;
  teamDriver.FullName = driver;
  car.Drivers.Append(teamDriver);
  car.LastName = car.Drivers.Length() == 1 ? driver : car.LastName + u'/' + driver;
}

}  // namespace

QString SessionTypeOfCsvRows(const QStringList& lines) {
  RowsTypeReader type;
  for (qsizetype i = 1; i < lines.size(); ++i) type.Add(lines[i]);
  return type.Result();
}

void CsvImporter::AskSessionType() {
  TSessionInfo& session = BoundSession().LiveSessionInfo;
  const QString previous = session.RunType;
  // The program's own file tells the type it was saved with; else the file's name; else what its
  // rows show (a race), as a feed tells it; else the session's own.
  const QString offered = !SavedSessionType.isEmpty()  ? SavedSessionType
                          : !FileSessionType.isEmpty() ? FileSessionType
                          : !RowsSessionType.isEmpty() ? RowsSessionType
                                                       : previous;
  const QString answer = Host.AskSessionType ? Host.AskSessionType(offered) : offered;
  session.RunType = answer;
  static const QStringList kTypes{"R", "Q", "P"};
  static const QStringList kNames{"Race", "Qualifying", "Practice"};
  const qsizetype known = kTypes.indexOf(answer);
  if (known >= 0) {
    if (session.RunName.isEmpty() || answer != previous) session.RunName = kNames[known];
  } else {
    session.RunType = QStringLiteral("T");
    if (session.RunName.isEmpty() || previous != QLatin1String("T")) session.RunName = QStringLiteral("Test");
  }
  // A session that no feed has named gets the feed's placeholder code: rows stored without a code
  // would be found by no query of the session.
  if (session.SessionCode.isEmpty()) session.SessionCode = QStringLiteral("Quor");
  if (session.SessionCode.size() >= 2 && !session.RunType.isEmpty()) session.SessionCode[1] = session.RunType[0];
}

QString CsvImporter::Summary() const {
  QString summary = QStringLiteral("%1 rows read, %2 refused, %3 repeated; %4 laps imported.")
                        .arg(RowsRead)
                        .arg(RowsRefused)
                        .arg(RowsRepeated)
                        .arg(RowsImported);
  if (CharactersDropped > 0)
    summary += QStringLiteral(" %1 characters that cannot be part of a row dropped.").arg(CharactersDropped);
  if (MarksDropped > 0) summary += QStringLiteral(" %1 byte order marks dropped.").arg(MarksDropped);
  return summary;
}

bool CsvImporter::ProcessLines(const QStringList& lines) {
  CsvLineList source(lines);
  return ProcessRecords(source);
}

bool CsvImporter::ProcessRecords(CsvRecordSource& source) {
  Problems.clear();
  Repeats.clear();
  RowsImported = 0;
  RowsRead = 0;
  RowsRefused = 0;
  RowsRepeated = 0;
  CharactersDropped = 0;
  MarksDropped = 0;
  problemsNotNamed_ = 0;
  carriedBest_.clear();
  carriedStatus_.clear();
  carsWithoutLaps_.clear();
  flagWithoutLaps_.clear();
  placedBehind_.clear();
  chequerSeconds_ = -1.0;
  rowCars_.clear();
  source.Rewind();
  QString header;
  int32_t lineNumber = 0;
  if (!source.Next(header, lineNumber)) header.clear();
  if (!header.startsWith(FixedHeader())) {
    ShowMessage(QStringLiteral("Could not identify Report Type"));
    // Tell which fixed column is missing or out of place.
    QStringView rest(header);
    for (const QString& name : SessionCsvFixedColumns()) {
      if (FieldText(rest) != name) {
        Problem(1, QStringLiteral("the column \"%1\" is missing or out of place").arg(name));
        break;
      }
    }
    for (const QString& problem : Problems) Output(problem);
    return false;
  }

  // A header with more sections than a session holds is refused before any row sizes a lap by it.
  if (const int32_t sections = CountSectionColumns(header); sections > kMaxSections) {
    Problem(1, QStringLiteral("more than %1 section columns, the most a session holds").arg(kMaxSections));
    ShowMessage(Problems.last());
    for (const QString& problem : Problems) Output(problem);
    return false;
  }

  // A first reading: the type the rows show, the precision of the first row's times and the number
  // of records (for the progress and the database's load), before the question and the rows.
  QString record;
  qsizetype count = 1;
  QString firstLapTime;
  bool firstRow = true;
  SavedSessionType.clear();
  {
    // The session type the program's own file tells on its first row.
    qsizetype typeColumn = -1;
    {
      QStringView rest(header);
      for (qsizetype f = 0; f < SessionCsvFixedColumns().size(); ++f) SkipCsvField(rest);
      for (qsizetype c = 0; !rest.isEmpty() && typeColumn < 0; ++c)
        if (FieldText(rest) == SessionCsvCarriedColumns()[2]) typeColumn = c;
    }
    bool typeRead = typeColumn < 0;
    RowsTypeReader rowsType;
    while (source.Next(record, lineNumber)) {
      ++count;
      rowsType.Add(record);
      if (!typeRead && !TrimView(record).isEmpty()) {
        typeRead = true;
        QStringView rest(record);
        for (qsizetype f = 0; f < SessionCsvFixedColumns().size(); ++f) SkipCsvField(rest);
        for (qsizetype c = 0; !rest.isEmpty() && c <= typeColumn; ++c) {
          const QString cell = FieldText(rest);
          if (c == typeColumn) SavedSessionType = cell;
        }
      }
      if (firstRow && !TrimView(record).isEmpty()) {
        QStringView rest(record);
        for (int f = 0; f < 4; ++f) SkipCsvField(rest);
        firstLapTime = FieldText(rest);
        // A stop on the lap in progress has no lap time to tell the precision.
        firstRow = firstLapTime.isEmpty();
      }
    }
    RowsSessionType = rowsType.Result();
    chequerSeconds_ = rowsType.ChequerAfter();
  }
  AskSessionType();

  // A session that has not been given its precision yet takes the file's.
  if (BoundSession().LiveSessionInfo.TimeDigits <= 0 && !firstRow)
    BoundSession().LiveSessionInfo.TimeDigits = DecimalsOf(firstLapTime);

  // The file syncs stay as they are: a load with none would risk the other sessions' rows when the
  // machine stops during its checkpoint.
  const LoadPageCache cache(SessionDb().TnSDatabase);
  std::optional<SqliteTransaction> transaction;
  std::optional<DeferredIndexes> deferred;
  if (SessionDb().TnSDatabase && SessionDb().TnSDatabase->IsOpen()) {
    transaction.emplace(*SessionDb().TnSDatabase);
    // A long file writes more rows than the tables may hold: their indexes are built afterwards.
    if (count >= DeferredIndexes::kMinimumRows) {
      const int64_t laps = count - 1;
      // Every column past the fixed ones may make a row per lap.
      const int64_t columns = header.count(u',') + 1;
      const int64_t sectionRows = laps * std::max<int64_t>(columns - SessionCsvFixedColumns().size(), 1);
      deferred.emplace(*SessionDb().TnSDatabase,
                       std::vector<DeferredIndexes::Load>{{SessionDb().SectionLogTable, sectionRows},
                                                          {SessionDb().LineCrossingLogTable, sectionRows},
                                                          {SessionDb().SessionLogTable, laps}});
    }
  }

  // Rows still held in their batches when the load stops early go with its transaction.
  struct HeldRows {
    CsvImporter& importer;
    ~HeldRows() { importer.FlushHeldRows(); }
  } heldRows{*this};

  // Only this session's earlier import goes: other sessions in the file keep their rows.
  const SqliteRow sessionKey{{QStringLiteral("SessionCode"), BoundSession().LiveSessionInfo.SessionCode}};
  for (SqliteTable* table : {SessionDb().SessionLogTable, SessionDb().SectionLogTable})
    if (table) table->DeleteMatching(sessionKey);

  ProcessHeader(header);

  auto progress = [count](qsizetype recordNumber) {
    return QStringLiteral("Processing CSV File ") +
           FormatFixed(double(recordNumber) / double(count) * 100.0, 1, DecimalSeparator()) + u'%';
  };
  // Rows by their text, with the line they were first read on: a file that repeats rows (pasted
  // twice, or sent again) would otherwise count their pit stops again.
  std::unordered_map<RowDigest, int32_t, RowDigestHash> seen;
  seen.reserve(size_t(count));
  source.Rewind();
  source.Next(record, lineNumber);
  for (qsizetype i = 1; source.Next(record, lineNumber); ++i) {
    // A blank line (a trailing one, or one between blocks) holds no lap.
    const QStringView row = TrimView(record);
    if (!row.isEmpty()) {
      ++RowsRead;
      const auto [first, added] = seen.try_emplace(DigestOf(row), lineNumber);
      if (!added) {
        ++RowsRepeated;
        // A file of the same rows over and over is named by its first repeats, then counted.
        if (Repeats.size() < kMaxNamedRepeats)
          Repeats << QStringLiteral("Line %1: a repeat of line %2").arg(lineNumber).arg(first->second);
      } else {
        if (!ProcessFileRow(record, lineNumber)) ++RowsRefused;
      }
    }
    if (i % 10 == 0) {
      Caption(progress(i + 1));
      ProcessMessages();
    }
  }
  // What the reading left out of the records, and lines too long to be one.
  for (const QString& problem : source.Problems()) Problems << problem;
  RowsRefused += int32_t(source.SkippedLines());
  RowsRead += int32_t(source.SkippedLines());
  CharactersDropped = source.DroppedChars();
  MarksDropped = source.DroppedMarks();
  if (problemsNotNamed_ > 0) Problems << QStringLiteral("%1 more problems not listed").arg(problemsNotNamed_);
  if (RowsRepeated > Repeats.size())
    Repeats << QStringLiteral("%1 more repeated rows").arg(RowsRepeated - Repeats.size());
  // The file ends every car's last stint at its last lap, as a feed ends it at the flag, at the
  // car's retirement (a car retired into the pits keeps its pit entry's end) or when the car stops
  // coming by. The stint's last lap is the car's last lap (after the flag a car stays on the lap it
  // finished): a stint counts its laps from its first to its last, both included, so the stints of
  // a car add up to its laps.
  //
  // The file gives no time of day: the stints of its cars keep none (the stint routines take the
  // session time for one while the session has no start), and the reports work theirs out from the
  // session's start, as the time cards and the pit stops do. The stored rows follow when the import
  // is applied.
  const auto forgetTimesOfDay = [this](TCompetitorInfo& car) {
    if (!rowCars_.contains(car.RegNr)) return;
    for (TStint& stint : car.Stints) {
      stint.StartTOD = 0;
      stint.EndTOD = 0;
    }
  };
  for (TCompetitorInfo& car : BoundSession().LiveCompetitors) {
    forgetTimesOfDay(car);
    if (car.Stints.IsEmpty() || car.Laps < 1 || car.ElapsedTime <= 0) continue;
    const TStint& last = car.Stints.Last();
    if (last.EndTime >= car.ElapsedTime && last.EndLap >= car.Laps) continue;
    // A car that ran into the pits on its last lap and never left them stopped driving at the pit
    // entry, where its stop ended the stint.
    if (!car.PitStopTimes.IsEmpty() && car.PitStopTimes.Last().Lap == car.Laps &&
        car.PitStopTimes.Last().ElapsedTime <= 0 && last.EndLap == car.Laps && last.EndTime > 0)
      continue;
    // A car that left the pits after the chequered flag stopped driving at its pit entry too.
    const int64_t chequer = chequerSeconds_ >= 0 ? ChequerTime() : -1;
    if (chequer >= 0 && !car.PitStopTimes.IsEmpty() && car.PitStopTimes.Last().ElapsedTime > chequer &&
        last.EndTime > 0 && last.EndTime <= chequer) {
      const std::vector<int32_t> ended = StintsEndedAtStops(car);
      if (!ended.empty() && ended.back() == car.Stints.High()) continue;
    }
    try {
      UpdateStint(BoundSession(), car, int32_t(car.ElapsedTime), car.Laps, -1.0, -1, -1);
      forgetTimesOfDay(car);
      // A stint the pit entry of the car's last lap ended keeps its stored end for the same lap:
      // the rows, which the drive times read, take the model's ends.
      SaveCarStints(BoundSession(), car);
    } catch (const std::exception& e) {
      Problems << QStringLiteral("Car %1: its last stint could not be closed: %2")
                      .arg(car.RegNr, QString::fromUtf8(e.what()));
    }
  }
  FlushHeldRows();
  TellRowsNotWritten();
  // An index that cannot be made again fails the load: its transaction rolls back, indexes and all.
  if (deferred) deferred->Restore();
  if (transaction) transaction->Commit();
  const QString finalCaption = progress(count);
  Caption(finalCaption);
  Output(finalCaption);
  Output(QString());
  Output(QString());
  Output(Summary());
  for (const QString& problem : Problems) Output(problem);
  for (const QString& repeat : Repeats) Output(repeat);

  ApplyCarriedStatuses();
  Options.RaceRank = BoundSession().LiveSessionInfo.RunType == QLatin1String("R");
  UpdateClassRank(BoundSession());
  return true;
}

bool CsvImporter::ProcessHeader(const QString& Line) {
  if (!Line.startsWith(FixedHeader())) return false;
  QStringView rest(Line);
  for (qsizetype f = 0; f < SessionCsvFixedColumns().size(); ++f) SkipCsvField(rest);

  // The columns in file order; weather columns and nameless ones are no sections.
  QStringList columns;
  while (!rest.isEmpty()) columns << FieldText(rest);
  BoundSession().PitTimesEstimated = !columns.contains(QStringLiteral("IL")) && !columns.contains(QStringLiteral("OL"));

  DynArray<TSectionData> sections;
  auto findNew = [&sections](const QString& name) {
    for (int32_t k = 0; k < sections.Length(); ++k)
      if (sections[k].Name.compare(name, Qt::CaseInsensitive) == 0) return k;
    return -1;
  };
  int32_t n = 0;
  for (const QString& name : columns) {
    if (!IsSessionCsvSectionColumn(name) || findNew(name) >= 0) continue;
    // A section the layout already knows keeps its type and length.
    const int32_t old = FindSection(BoundSession(), name);
    TSectionData section = old >= 0 && BoundSession().TrackData.Sections[old].Name == name
                               ? BoundSession().TrackData.Sections[old]
                               : TSectionData{};
    section.Name = name;
    section.Alias = name;
    section.StartLine = QStringLiteral("T%1").arg(n + 1);
    section.EndLine = QStringLiteral("T%1").arg(n + 2);
    section.Active = true;
    // A column of unknown length gets a stand-in one: it keeps the lines apart and times a trap's
    // speed, but no time is ever judged by it. A trap's is long enough that its speed, kept as a time
    // in whole units over it, reads back as the file gives it.
    const bool trap = name.startsWith(QLatin1String("SP"));
    if (section.Length <= 0) {
      section.Length = trap ? kTrapStandInMiles : 10.0;
      BoundSession().SectionsOfUnknownLength.insert(name);
    }
    if (trap) {
      section.SectionType = QStringLiteral("LT");
      ++BoundSession().TrackData.SpeedTrapCount;
    }
    // The layout's own sections come back from our own files: they keep the types the layout gives
    // them, so that they neither sum into optimal laps nor are added a second time.
    if (section.SectionType.isEmpty() &&
        (name == CurrentSettings().PitLaneSection || name == QLatin1String("IL") || name == QLatin1String("OL")))
      section.SectionType = QStringLiteral("LP");
    if (section.SectionType.isEmpty() && name == QLatin1String("ACC")) section.SectionType = QStringLiteral("SP");
    // An intermediate ("I" and its number, as the feed names them) splits a sector: it is no sector
    // of its own and does not add to the theoretical lap.
    if (section.SectionType.isEmpty() && name.size() > 1 && name.front() == u'I' &&
        std::all_of(name.begin() + 1, name.end(), [](QChar c) { return c.isDigit(); }))
      section.SectionType = QStringLiteral("I");
    if (section.SectionType.isEmpty()) {
      section.SectionType = QStringLiteral("S");
      ++BoundSession().TrackData.SectorCount;
    }
    sections.Append(section);
    ++n;
  }
  BoundSession().TrackData.Sections = sections;
  BoundSession().TrackData.SectionCount = n;
  BoundSession().TrackData.TrackSectionCount = n;

  // The chained lines stand one section length apart in column order, so that the layout, which
  // orders sections by where their lines stand, keeps the file's order.
  double position = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    TSectionData& section = BoundSession().TrackData.Sections[k];
    const int32_t start = GetTimeLineIndex(BoundSession(), section.StartLine, true);
    BoundSession().TrackData.TimeLines[start].Position = position;
    BoundSession().TrackData.TimeLines[start].Active = true;
    section.StartPosition = position;
    position += section.Length * kMetresPerMile;
    section.EndPosition = position;
    const int32_t end = GetTimeLineIndex(BoundSession(), section.EndLine, true);
    BoundSession().TrackData.TimeLines[end].Position = position;
    BoundSession().TrackData.TimeLines[end].Active = true;
  }

  LoadTrackLayout(BoundSession());
  SaveSessionTrackInfo(BoundSession());

  // The layout sorts its sections and adds its own: columns find theirs by name.
  columnSections_.clear();
  for (const QString& name : columns)
    columnSections_.push_back(IsSessionCsvSectionColumn(name) ? FindSection(BoundSession(), name) : -1);
  hasPitColumns_ = columns.contains(QStringLiteral("IL")) && columns.contains(QStringLiteral("OL"));
  carriedBefore_ = columns.indexOf(SessionCsvCarriedColumns()[0]);
  carriedAfter_ = columns.indexOf(SessionCsvCarriedColumns()[1]);
  return true;
}

// A row of the file with the program's own rows its carried columns hold, read before and after its
// lap as rows of their own.
bool CsvImporter::ProcessFileRow(const QString& record, int32_t lineNumber) {
  const auto processRow = [this, lineNumber](const QString& row) {
    try {
      return ProcessLine(row, lineNumber);
    } catch (const std::exception& e) {
      // One row that fails on the way costs that row, not the file.
      Problem(lineNumber, QString::fromUtf8(e.what()));
      return false;
    }
  };
  QString carried[2];
  if (carriedBefore_ >= 0 || carriedAfter_ >= 0) {
    QStringView rest(record);
    for (qsizetype f = 0; f < SessionCsvFixedColumns().size(); ++f) SkipCsvField(rest);
    for (qsizetype c = 0; !rest.isEmpty(); ++c) {
      if (c != carriedBefore_ && c != carriedAfter_) {
        SkipCsvField(rest);
        continue;
      }
      const QString cell = NextCsvField(rest);
      if (c == carriedBefore_) carried[0] = cell;
      if (c == carriedAfter_) carried[1] = cell;
    }
  }
  for (const QString& own : carried[0].split(u'\t', Qt::SkipEmptyParts))
    if (!processRow(own)) ++RowsRefused;
  const bool imported = processRow(record);
  for (const QString& own : carried[1].split(u'\t', Qt::SkipEmptyParts))
    if (!processRow(own)) ++RowsRefused;
  return imported;
}

// One data row as read and checked: nothing of the model changes before the whole row is known good.
struct CsvImporter::Row {
  QString fields[8];
  int32_t lap = 0;
  int64_t lapTime = 0;
  int64_t elapsedTime = 0;
  double sessionSeconds = 0.0;
  // The section columns' values: section index and time (a trap's speed as its time).
  std::vector<std::pair<int32_t, int64_t>> sectionValues;
  const QString& Number() const { return fields[0]; }
  const QString& ClassName() const { return fields[1]; }
  const QString& Driver() const { return fields[2]; }
  const QString& Flag() const { return fields[6]; }
  const QString& Location() const { return fields[7]; }
};

// What the row's exit of an earlier stop told the pit lap of the same row.
struct CsvImporter::ExitBefore {
  bool seen = false;    // the row's OL is the exit of the stop of an earlier lap
  bool inside = false;  // the row lies wholly inside that stop's time in the lane
};

bool CsvImporter::ProcessLine(const QString& Line, int32_t lineNumber) {
  Row row;
  QStringView rest(Line);
  switch (ReadFixedFields(rest, lineNumber, row)) {
    case RowKind::Refused: return false;
    case RowKind::WithoutLaps: return ProcessCarWithoutLaps(row.fields, lineNumber);
    case RowKind::StopInProgress: return ProcessStopInProgress(row.fields, row.lap, lineNumber);
    case RowKind::BestLap: return ProcessCarriedBestLap(row, lineNumber);
    case RowKind::StopFlag: return ProcessStopFlag(row, lineNumber);
    case RowKind::Status: return ProcessCarriedStatus(row, lineNumber);
    case RowKind::PlacedBehind:
      if (!placedBehind_.contains(row.Number())) placedBehind_ << row.Number();
      return true;
    case RowKind::Lap: break;
  }
  if (!ReadSectionValues(rest, lineNumber, row)) return false;
  const int32_t index = CheckedRowCar(row, lineNumber);
  if (index < 0) return false;
  TCompetitorInfo& car = BoundSession().LiveCompetitors[index];

  ApplyClassAndDriver(car, row);
  TLapTimes& lap = ApplyLapRecord(car, row);
  AdvanceSessionClock(row);
  ApplySectionTimes(car, lap, row);
  // The car passes the pit lines while the lap is still being driven: the stints learn of the lap
  // once it is complete, as they do from a feed.
  car.Laps = std::max(row.lap - 1, 0);
  car.ElapsedTime = std::as_const(car.LapTimes)[car.Laps].ElapsedTime;
  // The out lap after a pit lap closes the stop and opens the next stint. It goes before the pit
  // lap's own entry: a lap both out of and into the pits (a red flag right after a stop) would
  // otherwise stretch the old stint to the new entry and close the stop it just opened.
  const ExitBefore exit = CloseStopBefore(car, lap, row);
  ApplyLocation(car, lap, row, exit);
  car.Laps = row.lap;
  car.ElapsedTime = row.elapsedTime;
  StintsAtLapCompleted(BoundSession(), car, row.lap);
  UpdateStintAverages(BoundSession(), car);
  // The car crossed its lap line on the track: the running stint takes its driver there, as live
  // (a stint its pit entry ended keeps its own; the chequer ended the last one).
  if (lap.LapStatus != QLatin1String("P") && !lap.TrackStatus.startsWith(u'K') &&
      lap.TrackStatus != QLatin1String("C") && !car.Stints.IsEmpty() && car.Stints.Last().DriverName != car.Driver)
    StintAtLapLine(BoundSession(), car);
  ApplyBestLap(car, lap);
  WriteSessionLogRow(car, lap);
  WriteLapCrossings(car, lap, row.Location());
  ++RowsImported;
  return true;
}

// The eight fixed fields, all present, the lap and both times read; which kind of row it is.
CsvImporter::RowKind CsvImporter::ReadFixedFields(QStringView& rest, int32_t lineNumber, Row& row) {
  QString* fields = row.fields;
  for (int f = 0; f < 8; ++f) {
    if (rest.isEmpty() && f > 0) {
      Problem(lineNumber, QStringLiteral("only %1 of the 8 fixed fields").arg(f));
      return RowKind::Refused;
    }
    fields[f] = FieldText(rest);
  }
  const QString& number = fields[0];
  int32_t& n = row.lap;
  if (!TryTextToInt(fields[3], n)) {
    Problem(lineNumber, QStringLiteral("the lap \"%1\" is not a whole number").arg(fields[3]));
    return RowKind::Refused;
  }
  if (n < 0 || n > kMaxCrossingLap) {
    Problem(lineNumber, QStringLiteral("the lap %1 is out of range").arg(n));
    return RowKind::Refused;
  }
  if (number.isEmpty()) {
    Problem(lineNumber, QStringLiteral("no car number"));
    return RowKind::Refused;
  }
  if (fields[7] == kSessionCsvStopFlag) return RowKind::StopFlag;
  if (fields[7] == kSessionCsvStatus) return RowKind::Status;
  if (fields[7] == kSessionCsvPlacedBehind) return RowKind::PlacedBehind;
  // A best lap has its lap time alone.
  const bool bestLap = fields[7] == kSessionCsvBestLap;
  if (!bestLap && n == 0 && fields[4].isEmpty() && fields[5].isEmpty()) return RowKind::WithoutLaps;
  if (!bestLap && fields[4].isEmpty() && fields[7].contains(u'P')) return RowKind::StopInProgress;
  const double scale = Scale(BoundSession());
  row.sessionSeconds = ReadSeconds(fields[5]);
  // Both times become 32-bit counts of ms x TimeScale in the lap record.
  const struct {
    const char* what;
    const QString& text;
    int64_t& time;
  } times[] = {{"lap time", fields[4], row.lapTime}, {"session time", fields[5], row.elapsedTime}};
  for (const auto& t : times) {
    // A lap the feed counted without its time has an empty lap time.
    if (&t.time == &row.lapTime && t.text.isEmpty() && !bestLap) continue;
    if (&t.time == &row.elapsedTime && bestLap) continue;
    if (TrimView(t.text).startsWith(u'-')) {
      Problem(lineNumber, QStringLiteral("the %1 \"%2\" is negative").arg(QLatin1String(t.what), t.text));
      return RowKind::Refused;
    }
    const double seconds = ReadSeconds(t.text);
    if (!TimeTextShape(t.text) || !ReadableTime(t.text, seconds) || !std::isfinite(seconds)) {
      Problem(lineNumber, QStringLiteral("the %1 \"%2\" is not a time").arg(QLatin1String(t.what), t.text));
      return RowKind::Refused;
    }
    const double units = seconds * scale * 1000.0;
    if (!(units <= double(INT32_MAX))) {
      Problem(lineNumber, QStringLiteral("the %1 \"%2\" does not fit in 32 bits").arg(QLatin1String(t.what), t.text));
      return RowKind::Refused;
    }
    t.time = Round(units);
  }
  if (bestLap && row.lapTime <= 0) {
    Problem(lineNumber, QStringLiteral("the best lap \"%1\" is no lap time").arg(fields[4]));
    return RowKind::Refused;
  }
  if (bestLap) return RowKind::BestLap;
  return RowKind::Lap;
}

// The section columns, each a time (or a trap's speed) that fits the lap: a value that does not
// refuses the row with its line, as a bad fixed field does.
bool CsvImporter::ReadSectionValues(QStringView& rest, int32_t lineNumber, Row& row) {
  const DynArray<TSectionData>& sections = BoundSession().TrackData.Sections;
  const double scale = Scale(BoundSession());
  const int64_t start = row.elapsedTime - row.lapTime;
  int64_t sum = 0;
  for (size_t c = 0; c < columnSections_.size() && !rest.isEmpty(); ++c) {
    const QString value = FieldText(rest);
    const int32_t k = columnSections_[c];
    if (value.isEmpty() || !sections.InRange(k)) continue;
    const TSectionData& section = sections[k];
    int64_t time = 0;
    const bool trap = IsTrapSection(section);
    try {
      if (trap) {
        double speed = 0.0;
        if (!ReadSpeed(value, speed) || !std::isfinite(speed)) {
          Problem(lineNumber, QStringLiteral("the speed \"%1\" in %2 is not a number").arg(value, section.Name));
          return false;
        }
        if (speed == 0.0) continue;  // an empty trap
        time = Round(section.Length / speed * 3600.0 * 1000.0 * scale);
      } else {
        const double seconds = ReadSeconds(value);
        if (!ReadableTime(value, seconds) || !std::isfinite(seconds)) {
          Problem(lineNumber, QStringLiteral("the time \"%1\" in %2 is not a time").arg(value, section.Name));
          return false;
        }
        time = Round(seconds * 1000.0 * scale);
      }
    } catch (const ERangeError&) {
      time = int64_t(INT32_MAX) + 1;
    }
    // A trap is passed at a point: only its own time must fit.
    if (!FitsInt32(time) || !FitsInt32(start + sum) || (!trap && !FitsInt32(start + sum + time))) {
      Problem(lineNumber, QStringLiteral("the value \"%1\" in %2 is out of range").arg(value, section.Name));
      return false;
    }
    if (!trap) sum += time;
    row.sectionValues.emplace_back(k, time);
  }
  return true;
}

// The row's car, made when new, whose laps the row may follow and whose class is known; -1 (the
// reason told) otherwise.
int32_t CsvImporter::CheckedRowCar(const Row& row, int32_t lineNumber) {
  const int32_t index = RowCar(row.Number(), lineNumber);
  if (index < 0) return -1;
  if (!LapClaimPlausible(BoundSession(), BoundSession().LiveCompetitors[index], row.lap, row.elapsedTime)) {
    Problem(lineNumber, LapClaimRefusal(BoundSession().LiveCompetitors[index], row.lap));
    return -1;
  }
  return ApplyRowClass(index, row.ClassName(), lineNumber) ? index : -1;
}

// The row's class becomes the car's. A car the feed never entered has none, in the file as live:
// it is imported without one, and a car with a class keeps it.
bool CsvImporter::ApplyRowClass(int32_t index, const QString& className, int32_t lineNumber) {
  TCompetitorInfo& car = BoundSession().LiveCompetitors[index];
  if (className.isEmpty() || car.ClassName == className) return true;
  const int32_t classIndex = GetClassIndex(BoundSession(), className, true);
  if (classIndex < 0) {
    Problem(lineNumber, QStringLiteral("the class \"%1\" of car %2 is unknown").arg(className, car.RegNr));
    return false;
  }
  car.ClassNr = classIndex;
  car.ClassName = className;
  return true;
}

// The row's driver, and the car's first stint when it has none yet.
void CsvImporter::ApplyClassAndDriver(TCompetitorInfo& car, const Row& row) {
  car.Driver = row.Driver();
  // The car's first stint starts at the green flag with the driver of its first row, as the live
  // crossings open it (a stint first made by the pit entry would have no driver); a car that left
  // its garage on the lap (OL) starts it at that exit. The safety car drives no stints.
  if (car.Stints.IsEmpty() && !IsSafetyCar(car) && !OpenStopBeforeFirstLap(car, row)) {
    const int64_t garageExit =
        row.elapsedTime - SectionValue(BoundSession().TrackData.Sections, row.sectionValues, QStringLiteral("OL"));
    if (garageExit > 0 && garageExit < row.elapsedTime)
      StintAtPitExit(BoundSession(), car, int32_t(garageExit), row.lap, QString());
    else
      StintAtGreenFlag(BoundSession(), car);
  }
  AddRowDriver(car, row.Driver());
}

// A car's first row, a "Pit" lap whose exit (OL) less its time in the lane (the pit-lane column) comes
// before the lap began, and no entry in the lap (IL): the car went into the lane before its first lap
// and left it in that lap. Its first stint runs from the green flag to that entry, named by no lap
// line (the file names stints at their laps' lines), and the next starts at the exit.
bool CsvImporter::OpenStopBeforeFirstLap(TCompetitorInfo& car, const Row& row) {
  if (!row.Location().contains(u'P') || PitColumnTime(row, QStringLiteral("IL"))) return false;
  const auto outLap = PitColumnTime(row, QStringLiteral("OL"));
  const auto lane = PitColumnTime(row, CurrentSettings().PitLaneSection);
  if (!outLap || !lane || row.lapTime <= 0) return false;
  const int64_t exit = row.elapsedTime - *outLap;
  const int64_t entry = exit - *lane;
  if (entry <= 0 || entry >= row.elapsedTime - row.lapTime || exit >= row.elapsedTime) return false;
  const QString flag = TrackStatusOfFlagWord(row.Flag());
  const QString driver = car.Driver;
  car.Driver.clear();
  StintAtGreenFlag(BoundSession(), car);
  StintAtPitEntry(BoundSession(), car, int32_t(entry), row.lap, flag);
  car.Driver = driver;
  TSectionTimes& stop = car.PitStopTimes[PitStopOfLap(car, row.lap)];
  stop.Section = QStringLiteral("PT");
  stop.StartTOD = int32_t(entry);
  stop.EndTOD = int32_t(exit);
  stop.SectionTime = stop.EndTOD - stop.StartTOD;
  stop.ElapsedTime = stop.EndTOD;
  stop.Status = QStringLiteral("P");
  stop.TrackStatus = flag;
  StintAtPitExit(BoundSession(), car, int32_t(exit), row.lap, QString());
  return true;
}

// The car's latest lap and its lap record. The flag is kept as the model's letter: every reader
// compares letters.
TLapTimes& CsvImporter::ApplyLapRecord(TCompetitorInfo& car, const Row& row) {
  const QString trackStatus = TrackStatusOfFlagWord(row.Flag());
  const int32_t n = row.lap;
  car.Laps = n;
  car.LapTime = row.lapTime;
  car.ElapsedTime = row.elapsedTime;
  car.TrackStatus = trackStatus;
  // The file has no row for the start line's crossing (lap 0): it was made before any flag the file
  // tells of, so the first lap is judged by its own flag alone.
  if (car.LapTimes.Length() < n + 1) car.LapTimes.SetLength(n + 1);
  if (n > 0 && car.LapTimes[0].TrackStatus.isEmpty() && car.LapTimes[0].LapTime == 0)
    car.LapTimes[0].TrackStatus = QStringLiteral("U");
  TLapTimes& lap = car.LapTimes[n];
  lap.Lap = n;
  lap.LapTime = row.lapTime;
  lap.ElapsedTime = row.elapsedTime;
  lap.TrackStatus = trackStatus;
  lap.Driver = row.Driver();
  // The file gives no time of day: the session's start, when known, gives it.
  lap.TOD = std::max<int64_t>(TimeOfDayAt(BoundSession(), row.elapsedTime), 0);
  return lap;
}

// The session clock follows the latest time seen.
void CsvImporter::AdvanceSessionClock(const Row& row) {
  TSessionInfo& info = BoundSession().LiveSessionInfo;
  if (row.sessionSeconds <= info.ElapsedTime) return;
  info.ElapsedTime = row.sessionSeconds;
  info.RaceTimeText = row.fields[5];
  info.FlagStatus = TrackStatusOfFlagWord(row.Flag());
  info.SessionStatus = QStringLiteral("Finished");
}

// Section lists with one entry per section; the section columns chained from the session time at the
// start of the lap; the car's and the session's best sections.
void CsvImporter::ApplySectionTimes(TCompetitorInfo& car, TLapTimes& lap, const Row& row) {
  const DynArray<TSectionData>& sections = BoundSession().TrackData.Sections;
  const int32_t sectionCount = sections.Length();
  if (lap.SectionTimes.Length() != sectionCount) lap.SectionTimes.SetLength(sectionCount);
  if (car.BestSections.SectionTimes.Length() < sectionCount) car.BestSections.SectionTimes.SetLength(sectionCount);
  if (BoundSession().SessionBestLap.SectionTimes.Length() < sectionCount)
    BoundSession().SessionBestLap.SectionTimes.SetLength(sectionCount);
  const int64_t start = lap.ElapsedTime - lap.LapTime;
  int64_t sum = 0;
  for (const auto& [k, time] : row.sectionValues) {
    const TSectionData& section = sections[k];
    TSectionTimes& entry = lap.SectionTimes[k];
    entry.SectionTime = int32_t(time);
    entry.StartTOD = int32_t(start + sum);
    // A trap's time is its speed over its length, no stretch of the lap: it is passed at a point of
    // the lap, and the sections after it go on from there.
    if (!IsTrapSection(section)) sum += time;
    entry.Lap = row.lap;
    entry.Section = section.Name;
    entry.ElapsedTime = int32_t(start + sum);
    entry.EndTOD = int32_t(start + sum);
    if (time <= 0) continue;
    TSectionTimes& best = car.BestSections.SectionTimes[k];
    if (best.SectionTime > 0 && best.SectionTime <= time) continue;
    best.SectionTime = int32_t(time);
    best.Lap = row.lap;
    best.Section = section.Name;
    TSectionTimes& sessionBest = BoundSession().SessionBestLap.SectionTimes[k];
    if (sessionBest.SectionTime <= 0 || sessionBest.SectionTime > time) {
      sessionBest.SectionTime = int32_t(time);
      sessionBest.Lap = row.lap;
      sessionBest.Section = car.RegNr;
    }
  }
}

// The section of a column for the pit times: the last (pit in) or first (pit out) sector, else the
// last or first column that is no speed trap, else any.
int32_t CsvImporter::PitColumnSection(bool last) const {
  const DynArray<TSectionData>& sections = BoundSession().TrackData.Sections;
  int32_t notTrap = -1;
  int32_t any = -1;
  for (size_t i = 0; i < columnSections_.size(); ++i) {
    const size_t c = last ? columnSections_.size() - 1 - i : i;
    const int32_t k = columnSections_[c];
    if (!sections.InRange(k)) continue;
    if (IsSummingSection(sections[k].SectionType)) return k;
    if (notTrap < 0 && !sections[k].SectionType.contains(u'T')) notTrap = k;
    if (any < 0) any = k;
  }
  return notTrap >= 0 ? notTrap : any;
}

// The pit-lane columns of our own files time the lap line to the pit entry ("IL") and the pit exit
// to the lap line ("OL"): they give the live pit times, where the chained columns (traps and
// intermediates included) would put the entry past the lap's end. Other files keep the sectors.
std::optional<int64_t> CsvImporter::PitColumnTime(const Row& row, const QString& name) const {
  const int64_t time = SectionValue(BoundSession().TrackData.Sections, row.sectionValues, name);
  return time > 0 ? std::optional<int64_t>(time) : std::nullopt;
}

// The out lap after a pit lap closes the stop still open and opens the next stint. A stop closed
// already (its out lap a pit lap too, the lane crossing the lap line) stays as it is.
CsvImporter::ExitBefore CsvImporter::CloseStopBefore(TCompetitorInfo& car, TLapTimes& lap, const Row& row) {
  ExitBefore exit;
  const int32_t n = row.lap;
  if (n <= 1 || std::as_const(car.LapTimes)[n - 1].LapStatus != QLatin1String("P") || car.PitStopTimes.IsEmpty() ||
      car.PitStopTimes.Last().ElapsedTime > 0 || car.PitStopTimes.Last().Lap >= n)
    return exit;
  const DynArray<TSectionData>& sections = BoundSession().TrackData.Sections;
  const auto outLap = PitColumnTime(row, QStringLiteral("OL"));
  const auto inLap = PitColumnTime(row, QStringLiteral("IL"));
  const int64_t lapStart = int64_t(lap.ElapsedTime) - lap.LapTime;
  const auto laneExit = PitExitFromLaneTime(car, car.PitStopTimes.Last(), sections);
  // A pit lap that ends before the stop's time in the lane is over (a car in its garage while the
  // lane's line counts its laps) lies wholly inside the stop: no exit, and no stop of its own.
  if (laneExit && !outLap && !inLap && row.Location().contains(u'P') && *laneExit > lap.ElapsedTime) {
    exit.inside = true;
    return exit;
  }
  // An exit, an entry and an exit in one lap: the stop's time in the lane gives the first exit, before
  // the lap's own entry (IL), and the lap's OL is the exit of its own stop.
  const bool exitBeforeEntry = laneExit && inLap && *laneExit > lapStart && *laneExit <= lapStart + *inLap;
  exit.seen = !exitBeforeEntry;
  const int32_t a = PitColumnSection(false);
  // A first sector's end is the pit exit only where the sectors time the whole lap: a file of a
  // first sector alone (a long one, the exit far before its end) does better with the lap times.
  const bool timed = lap.SectionTimes.InRange(a) && lap.SectionTimes[a].SectionTime > 0 &&
                     SectionsReachLapEnd(lap, PitColumnSection(true));
  // A file without section times (or none on this lap) gives the pit exit from the lap times alone.
  const int32_t pitOut = exitBeforeEntry ? int32_t(*laneExit)
                         : outLap        ? int32_t(lap.ElapsedTime - *outLap)
                         : timed         ? lap.SectionTimes[a].ElapsedTime
                                         : PitExitFromLapTimes(car, n);
  TSectionTimes& stop = car.PitStopTimes.Last();
  // An in-lap without IL whose pit-lane column gives the lane time went in that long before the
  // exit (as the live session writes its stops): its crossing of the line is no pit entry.
  if (const auto entry = PitEntryFromLaneTime(car, stop.Lap, pitOut, sections); entry && *entry != stop.StartTOD) {
    stop.StartTOD = *entry;
    if (!car.Stints.IsEmpty() && car.Stints.Last().EndLap == stop.Lap)
      StintAtPitEntry(BoundSession(), car, stop.StartTOD, stop.Lap, stop.TrackStatus);
  }
  stop.EndTOD = pitOut;
  stop.SectionTime = stop.EndTOD - stop.StartTOD;
  stop.ElapsedTime = stop.EndTOD;
  // No stint starts after the chequered flag: the field's last crossing under another flag came before it.
  const bool afterChequer = chequerSeconds_ >= 0 && pitOut > ChequerTime();
  StintAtPitExit(BoundSession(), car, pitOut, n, afterChequer ? QStringLiteral("K") : QString());
  CsvTableStatement& pitRow = Statements().section;
  if (pitRow.Ready()) {
    pitRow.Set(0, BoundSession().LiveSessionInfo.SessionCode).Set(1, car.RegNr).Set(2, car.Driver);
    pitRow.Set(3, QStringLiteral("PIT"));
    if (timed) {
      const TSectionTimes& out = lap.SectionTimes[a];
      pitRow.Set(4, out.ElapsedTime).Set(5, out.TOD).Set(6, out.SectionTime).Set(7, out.Status);
    } else {
      pitRow.Set(4, pitOut).Set(5, 0).Set(6, stop.SectionTime).Set(7, QString());
    }
    pitRow.Set(8, n).Set(9, lap.TrackStatus).Run();
  }
  return exit;
}

// The row's location: a pit lap (its stop made when new), a struck lap, or a lap on the track.
void CsvImporter::ApplyLocation(TCompetitorInfo& car, TLapTimes& lap, const Row& row, const ExitBefore& exit) {
  const QString& location = row.Location();
  const int32_t n = row.lap;
  if (location.contains(u'P')) {
    lap.LapStatus = QStringLiteral("P");
    lap.FuelUsed = 0.0;
    car.Status = QStringLiteral("In Pit");
    bool known = exit.inside || !PitRowEnters(row);
    for (const TSectionTimes& stop : car.PitStopTimes)
      if (stop.Lap == n) known = true;
    if (!known) OpenStopOfPitLap(car, lap, row, exit);
    // A visit under a red flag or after the chequer is listed and not counted, as in the live session.
    car.PitStops = CountPitStops(car.PitStopTimes);
    car.LastPitLap = n;
  } else if (location.compare(kInvalidated, Qt::CaseInsensitive) == 0) {
    // A lap race control or the timing system struck: run on the track, counted in no best lap.
    lap.LapStatus = kInvalidated;
    car.Status = QStringLiteral("Active");
  } else {
    lap.LapStatus = location == kUnknown ? QString() : QStringLiteral("T");
    car.Status = QStringLiteral("Active");
  }
  car.LapStatus = lap.LapStatus == kInvalidated ? QStringLiteral("T") : lap.LapStatus;
}

// Whether a "Pit" row opens a stop of its own. In a file with the pit columns (IL, OL), a row that
// leaves the lane (OL) without entering it (no IL) is the out lap of a lane across the lap line,
// and one with none of IL, OL and the pit lane's time tells of no visit the feed timed: neither is a
// stop. A file without those columns has its "Pit" rows alone to tell of its stops.
bool CsvImporter::PitRowEnters(const Row& row) const {
  if (PitColumnTime(row, QStringLiteral("IL"))) return true;
  if (PitColumnTime(row, QStringLiteral("OL"))) return false;
  return !hasPitColumns_ || PitColumnTime(row, CurrentSettings().PitLaneSection).has_value();
}

// The stop of a pit lap: its entry from the IL column, the last sector or the lap's crossing; the
// stint running ends there, and an exit within the lap starts the next.
void CsvImporter::OpenStopOfPitLap(TCompetitorInfo& car, TLapTimes& lap, const Row& row, const ExitBefore& exit) {
  const int32_t n = row.lap;
  const int64_t start = lap.ElapsedTime - lap.LapTime;
  const int32_t a = PitColumnSection(true);
  const auto inLap = PitColumnTime(row, QStringLiteral("IL"));
  const auto outLap = PitColumnTime(row, QStringLiteral("OL"));
  TSectionTimes& stop = car.PitStopTimes[PitStopOfLap(car, n)];
  stop.Section = QStringLiteral("PT");
  if (inLap)
    stop.StartTOD = int32_t(start + *inLap);
  else if (SectionsReachLapEnd(lap, a))
    stop.StartTOD = lap.SectionTimes[a].StartTOD;
  else
    // Without sections that time the lap to its end, the stop begins at the in-lap's crossing.
    stop.StartTOD = int32_t(lap.ElapsedTime);
  stop.Status = QStringLiteral("P");
  stop.TrackStatus = lap.TrackStatus;
  StintAtPitEntry(BoundSession(), car, stop.StartTOD, n, lap.TrackStatus);
  // An exit (OL) after the entry (IL) within the lap: the car left the lane before the lap ended,
  // and its next stint starts there, on that lap.
  if (inLap && outLap && !exit.seen && lap.ElapsedTime - *outLap > stop.StartTOD) {
    stop.EndTOD = int32_t(lap.ElapsedTime - *outLap);
    stop.SectionTime = stop.EndTOD - stop.StartTOD;
    stop.ElapsedTime = stop.EndTOD;
    StintAtPitExit(BoundSession(), car, stop.EndTOD, n, QString());
  }
}

// The car's best lap, of the laps that count.
void CsvImporter::ApplyBestLap(TCompetitorInfo& car, const TLapTimes& lap) {
  if (carriedBest_.contains(car.RegNr)) return;
  if (car.LapTime > 0 && lap.LapStatus != kInvalidated && (car.FastTime <= 0 || car.FastTime > car.LapTime)) {
    car.FastTime = car.LapTime;
    car.FastLap = lap.Lap;
    car.BestLap = lap;
  }
}

// The lap's SessionLog row.
void CsvImporter::WriteSessionLogRow(const TCompetitorInfo& car, const TLapTimes& lap) {
  CsvTableStatement& sessionRow = Statements().sessionLog;
  if (!sessionRow.Ready()) return;
  sessionRow.Set(0, BoundSession().LiveSessionInfo.SessionCode).Set(1, car.RegNr).Set(2, car.Driver);
  sessionRow.Set(3, car.ClassName).Set(4, car.Laps);
  sessionRow.Set(5, car.ElapsedTime).Set(6, lap.LapStatus == QLatin1String("P") ? "P" : "T").Set(7, car.TOD);
  sessionRow.Set(8, car.LapTime)
      .Set(9, car.FastTime)
      .Set(10, car.FastLap)
      .Set(11, lap.TrackStatus)
      .Set(12, Now())
      .Run();
}

// The crossings at the end of every timed section of the lap, in the model and the logs.
void CsvImporter::WriteLapCrossings(const TCompetitorInfo& car, TLapTimes& lap, const QString& location) {
  const DynArray<TSectionData>& sections = BoundSession().TrackData.Sections;
  const QString sessionCode = BoundSession().LiveSessionInfo.SessionCode;
  if (lap.Crossings.Length() != BoundSession().TrackData.TimeLines.Length())
    lap.Crossings.SetLength(BoundSession().TrackData.TimeLines.Length());
  CsvTableStatement& sectionRow = Statements().section;
  CsvTableStatement& crossingRow = Statements().crossing;
  for (int32_t k = 0; k < sections.Length() && k < lap.SectionTimes.Length(); ++k) {
    const TSectionTimes& entry = lap.SectionTimes[k];
    if (entry.ElapsedTime < 1) continue;
    const TSectionData& section = sections[k];
    try {
      if (sectionRow.Ready()) {
        sectionRow.Set(0, sessionCode).Set(1, car.RegNr).Set(2, car.Driver).Set(3, section.Name);
        sectionRow.Set(4, entry.ElapsedTime).Set(5, entry.TOD).Set(6, entry.SectionTime).Set(7, entry.Status);
        sectionRow.Set(8, lap.Lap).Set(9, lap.TrackStatus).Run();
      }
    } catch (const Exception& e) {
      RowNotWritten(e);
    }
    const int32_t line = GetTimeLineIndex(BoundSession(), section.EndLine, false);
    if (lap.Crossings.InRange(line)) {
      TCrossingInfo& crossing = lap.Crossings[line];
      crossing.Number = car.RegNr;
      crossing.ElapsedTime = entry.ElapsedTime;
      crossing.TOD = entry.TOD;
      crossing.TrackStatus = lap.TrackStatus;
      crossing.CrossingStatus = location;
      crossing.Lap = lap.Lap;
      crossing.TimeLine = section.EndLine;
    }
    try {
      if (crossingRow.Ready()) {
        crossingRow.Set(0, sessionCode).Set(1, car.RegNr).Set(2, section.EndLine).Set(3, "C");
        crossingRow.Set(4, entry.ElapsedTime).Set(5, entry.TOD).Set(6, lap.TrackStatus).Set(7, location);
        crossingRow.Set(8, car.Driver).Set(9, lap.Lap).Run();
      }
    } catch (const Exception& e) {
      RowNotWritten(e);
    }
  }
}

// A car that completed no lap: one of the field all the same, with its class and driver; out on the
// track ("Track") it drives its first stint (the safety car drives none).
bool CsvImporter::ProcessCarWithoutLaps(const QString (&fields)[8], int32_t lineNumber) {
  const int32_t index = RowCar(fields[0], lineNumber);
  if (index < 0) return false;
  if (!ApplyRowClass(index, fields[1], lineNumber)) return false;
  TCompetitorInfo& car = BoundSession().LiveCompetitors[index];
  if (car.Driver.isEmpty()) car.Driver = fields[2];
  if (!fields[2].isEmpty()) AddRowDriver(car, fields[2]);
  // The file scored the car, named or not: its lap list (the start line's record alone) tells so.
  if (car.LapTimes.IsEmpty()) car.LapTimes.SetLength(1);
  if (!carsWithoutLaps_.contains(car.RegNr)) carsWithoutLaps_ << car.RegNr;
  // The flag the car last saw, as the row tells it.
  if (car.Laps == 0) {
    car.TrackStatus = TrackStatusOfFlagWord(fields[6]);
    flagWithoutLaps_.insert(car.RegNr, car.TrackStatus);
  }
  if (car.Laps == 0 && fields[7].compare(QLatin1String("Track"), Qt::CaseInsensitive) == 0 && !IsSafetyCar(car))
    StintAtDriverSeen(BoundSession(), car);
  ++RowsImported;
  return true;
}

bool CsvImporter::ProcessCarriedStatus(const Row& row, int32_t lineNumber) {
  const int32_t index = RowCar(row.Number(), lineNumber);
  if (index < 0 || !ApplyRowClass(index, row.ClassName(), lineNumber)) return false;
  carriedStatus_.insert(BoundSession().LiveCompetitors[index].RegNr, row.Flag());
  return true;
}

void CsvImporter::ApplyCarriedStatuses() {
  if (!CarriesStatuses()) return;
  for (TCompetitorInfo& car : BoundSession().LiveCompetitors)
    if (rowCars_.contains(car.RegNr)) car.Status = carriedStatus_.value(car.RegNr, QStringLiteral("Active"));
}

void CsvImporter::PlaceCarsWithoutLaps() {
  Session& session = BoundSession();
  const ArrayOfCompetitors& cars = session.DisplayCompetitors;
  // The cars the live order placed behind a car with fewer laps stand behind the others with laps, in
  // the file's order, and before the cars without a lap.
  if (!placedBehind_.isEmpty() && session.DisplayOrder.Length() > 1) {
    std::vector<std::tuple<int, qsizetype, int32_t>> order;
    for (int32_t k = 1; k < session.DisplayOrder.Length(); ++k) {
      const int32_t c = session.DisplayOrder[k].CompetitorIndex;
      const qsizetype at = cars.InRange(c) ? placedBehind_.indexOf(cars[c].RegNr) : -1;
      const int group = at >= 0 ? 1 : cars.InRange(c) && cars[c].Laps > 0 ? 0 : 2;
      order.emplace_back(group, group == 1 ? at : 0, c);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
      return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    for (size_t i = 0; i < order.size(); ++i)
      session.DisplayOrder[int32_t(i) + 1].CompetitorIndex = std::get<2>(order[i]);
  }
  // The places the cars without a lap hold, and those cars in the file's order.
  std::vector<int32_t> places;
  std::vector<std::pair<qsizetype, int32_t>> listed;
  for (int32_t k = 1; k < session.DisplayOrder.Length(); ++k) {
    const int32_t c = session.DisplayOrder[k].CompetitorIndex;
    if (!cars.InRange(c) || cars[c].Laps > 0) continue;
    const qsizetype at = carsWithoutLaps_.indexOf(cars[c].RegNr);
    if (at < 0) continue;
    places.push_back(k);
    listed.emplace_back(at, c);
  }
  std::sort(listed.begin(), listed.end());
  for (size_t i = 0; i < places.size(); ++i) session.DisplayOrder[places[i]].CompetitorIndex = listed[i].second;
  if (places.size() >= 2 || !placedBehind_.isEmpty()) FinishDisplayRanks(session);
}

void CsvImporter::KeepFlagsWithoutLaps() {
  for (TCompetitorInfo& car : BoundSession().LiveCompetitors)
    if (car.Laps == 0 && flagWithoutLaps_.contains(car.RegNr)) car.TrackStatus = flagWithoutLaps_.value(car.RegNr);
}

bool CsvImporter::ProcessStopFlag(const Row& row, int32_t lineNumber) {
  const int32_t index = GetCompetitorIndex(BoundSession(), row.Number(), -1, false);
  const QString flag = TrackStatusOfFlagWord(row.Flag());
  if (BoundSession().LiveCompetitors.InRange(index)) {
    // The flag tells the stop's own; whether it counts stays as its lap's row said.
    for (TSectionTimes& stop : BoundSession().LiveCompetitors[index].PitStopTimes)
      if (stop.Lap == row.lap && !IsUncountedPitVisit(stop) && !IsUncountedPitStatus(flag)) {
        stop.TrackStatus = flag;
        return true;
      }
  }
  Problem(lineNumber, QStringLiteral("no stop of car %1 on lap %2 for its flag").arg(row.Number()).arg(row.lap));
  return false;
}

int64_t CsvImporter::ChequerTime() const { return Round(chequerSeconds_ * 1000.0 * Scale(BoundSession())); }

bool CsvImporter::ProcessCarriedBestLap(const Row& row, int32_t lineNumber) {
  const int32_t index = RowCar(row.Number(), lineNumber);
  if (index < 0 || !ApplyRowClass(index, row.ClassName(), lineNumber)) return false;
  TCompetitorInfo& car = BoundSession().LiveCompetitors[index];
  carriedBest_.insert(car.RegNr, {row.lapTime, row.lap});
  ApplyCarriedBestLap(car);
  return true;
}

void CsvImporter::ApplyCarriedBestLap(TCompetitorInfo& car) const {
  const auto best = carriedBest_.constFind(car.RegNr);
  if (best == carriedBest_.cend()) return;
  car.FastTime = best->first;
  car.FastLap = best->second;
  car.BestLap = car.LapTimes.InRange(car.FastLap) ? std::as_const(car.LapTimes)[car.FastLap] : TLapTimes{};
}

bool CsvImporter::ProcessStopInProgress(const QString (&fields)[8], int32_t lap, int32_t lineNumber) {
  const QString& number = fields[0];
  const QString& className = fields[1];
  const QString& sessionText = fields[5];
  const double seconds = ReadSeconds(sessionText);
  if (TrimView(sessionText).startsWith(u'-') || !TimeTextShape(sessionText) || !ReadableTime(sessionText, seconds) ||
      !std::isfinite(seconds)) {
    Problem(lineNumber, QStringLiteral("the session time \"%1\" is not a time").arg(sessionText));
    return false;
  }
  const double units = seconds * Scale(BoundSession()) * 1000.0;
  if (!(units <= double(INT32_MAX))) {
    Problem(lineNumber, QStringLiteral("the session time \"%1\" does not fit in 32 bits").arg(sessionText));
    return false;
  }
  const int32_t entry = int32_t(Round(units));
  const int32_t index = RowCar(number, lineNumber);
  if (index < 0) return false;
  // The lap in progress follows the car's completed laps, and its pit entry their end.
  const TCompetitorInfo& known = BoundSession().LiveCompetitors[index];
  if (lap <= known.Laps || entry < known.ElapsedTime) {
    Problem(
        lineNumber,
        QStringLiteral("a stop on lap %1 of car %2 before the end of its lap %3").arg(lap).arg(number).arg(known.Laps));
    return false;
  }
  if (!ApplyRowClass(index, className, lineNumber)) return false;
  TCompetitorInfo& car = BoundSession().LiveCompetitors[index];
  if (car.Driver.isEmpty()) car.Driver = fields[2];
  for (const TSectionTimes& stop : car.PitStopTimes)
    if (stop.Lap == lap) return true;
  // The car's last lap a pit lap whose IL runs past its end: the feed timed the pit entry from that
  // lap's end, on the lap in progress (a car that takes the chequer and goes in on its slow-down
  // lap). This row is that stop: it moves here with the row's entry and flag, and so does the end
  // of the stint it closed.
  if (!car.PitStopTimes.IsEmpty() && car.PitStopTimes.Last().Lap == known.Laps &&
      car.PitStopTimes.Last().ElapsedTime <= 0 && known.LapTimes.InRange(known.Laps) &&
      car.PitStopTimes.Last().StartTOD > known.LapTimes[known.Laps].ElapsedTime) {
    TSectionTimes& stop = car.PitStopTimes.Last();
    const int32_t inLap = stop.Lap;
    stop.Lap = lap;
    stop.StartTOD = entry;
    stop.TrackStatus = TrackStatusOfFlagWord(fields[6]);
    // After the chequer the flag ended the stint, at the car's last lap; before it, the stop does.
    if (!car.Stints.IsEmpty() && car.Stints.Last().EndLap == inLap)
      StintAtPitEntry(BoundSession(), car, entry, lap, stop.TrackStatus);
    car.PitStops = CountPitStops(car.PitStopTimes);
    car.LastPitLap = lap;
    ++RowsImported;
    return true;
  }
  TSectionTimes& stop = car.PitStopTimes[PitStopOfLap(car, lap)];
  stop.Section = QStringLiteral("PT");
  stop.StartTOD = entry;
  stop.Status = QStringLiteral("P");
  stop.TrackStatus = TrackStatusOfFlagWord(fields[6]);
  // A car's first stint starts at the green flag with the driver of its first row; the safety car
  // drives none.
  if (car.Stints.IsEmpty() && !stop.TrackStatus.startsWith(u'K') && !IsSafetyCar(car))
    StintAtGreenFlag(BoundSession(), car);
  StintAtPitEntry(BoundSession(), car, entry, lap, stop.TrackStatus);
  car.PitStops = CountPitStops(car.PitStopTimes);
  car.LastPitLap = lap;
  car.Status = QStringLiteral("In Pit");
  ++RowsImported;
  return true;
}
