// The line crossing record of the results feed, $L: a car crossing one of the named timing lines.
// It keeps the special lines in step with the feed, calibrates the session start, brings the car's
// lap, pit-lane and stint state up to date, stores the crossing (lap record, LineCrossingLog, the
// line's list) and hands it to the model's crossing processing.

#include <algorithm>
#include <functional>
#include <memory>

#include "feeds/RmonCrossingSupport.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RmonSupport.h"
#include "model/ClassRanks.h"
#include "model/Crossings.h"
#include "model/DebugLog.h"
#include "model/DerivedOrders.h"
#include "model/FeedErrors.h"
#include "model/ModelSettings.h"
#include "model/LinePositions.h"
#include "model/Lookups.h"
#include "model/PitStints.h"
#include "model/Registry.h"
#include "model/SectionTimes.h"
#include "model/SortedOrders.h"
#include "model/Stints.h"
#include "model/TrackLayout.h"
#include "platform/DateTime.h"
#include "platform/DayCount.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "utils/TextRoutines.h"
#include "model/SessionChanges.h"

namespace {

// More timing lines than any circuit has: a feed naming ever new lines must not grow the layout
// (and every lap's crossing list) without bound.
constexpr int32_t kMaxTimeLines = 250;

const QString kActive = QStringLiteral("Active");
const QString kInPit = QStringLiteral("In Pit");
const QString kLetterP = QStringLiteral("P");
const QString kLetterT = QStringLiteral("T");

enum class LineRole { SFT, SFP, POP, PIP, POT, PIT, Other };

LineRole ReadRole(QStringView role) {
  if (role == u"SFT") return LineRole::SFT;
  if (role == u"SFP") return LineRole::SFP;
  if (role == u"POP") return LineRole::POP;
  if (role == u"PIP") return LineRole::PIP;
  if (role == u"POT") return LineRole::POT;
  if (role == u"PIT") return LineRole::PIT;
  return LineRole::Other;
}

int32_t Scale(Session& session) { return TimeScaleOf(session.LiveSessionInfo); }

bool FlagLetterIs(const QString& flag, QLatin1String letters) {
  return !flag.isEmpty() && letters.contains(flag.front());
}

// The newest crossing of the lap with that crossing status, -1 when none.
int32_t LastCrossingWithStatus(const TLapTimes& lap, const QString& status) {
  for (int32_t j = lap.Crossings.Length() - 1; j >= 0; --j)
    if (lap.Crossings[j].CrossingStatus == status) return j;
  return -1;
}

// The LineCrossingLog row of one crossing, keyed by session, car, line and times so that a record
// that arrives twice is stored once. Statements are the connection's cached ones; they run inside
// the drain's transaction. The look-up has no ORDER BY: with one, SQLite walks the line's index
// (every crossing of the line) instead of seeking line, time and car in the pass-count index.
class CrossingLogWriter {
 public:
  // The row's values, in the order of the statements' parameters; the texts are the caller's, read
  // while Write runs.
  struct Row {
    QStringView sessionCode;
    QStringView number;
    QStringView timeLine;
    int64_t elapsedTime;
    int64_t tod;
    int32_t transponderId;
    QStringView driver;
    QStringView trackStatus;
    QStringView crossingStatus;
    int32_t lap;
    int32_t leaderLap;
    int32_t gapOnTrack;
    QStringView priorCar;
    double timeStamp;
  };

  // A queued row that fails is told to report (a callable taking the message) on the drain's
  // thread; one written here throws.
  template <class R = std::nullptr_t>
  void Write(SqliteTable& table, const Row& row, R&& report = nullptr) {
    if (!writerCopy_) writerCopy_ = std::make_shared<CrossingLogWriter>();
    table.WriteRow(
        [&row](PackedRowFill& out) {
          out.Add(row.sessionCode);
          out.Add(row.number);
          out.Add(row.timeLine);
          out.Add(row.elapsedTime);
          out.Add(row.tod);
          out.Add(row.transponderId);
          out.Add(row.driver);
          out.Add(row.trackStatus);
          out.Add(row.crossingStatus);
          out.Add(row.lap);
          out.Add(row.leaderLap);
          out.Add(row.gapOnTrack);
          out.Add(row.priorCar);
          out.Add(row.timeStamp);
        },
        [copy = writerCopy_](SqliteTable& writerTable, const PackedRow& packed) { copy->Run(writerTable, packed); },
        std::forward<R>(report));
  }

 private:
  // The values' places in the packed row; parameter ?n of the statements takes value n - 1.
  enum Value : uint32_t {
    kSessionCodeValue,
    kNumberValue,
    kTimeLineValue,
    kElapsedValue,
    kTodValue,
    kFirstUpdatedValue,  // TransponderID, the first column the update sets
    kValues = 14,
  };

  void Run(SqliteTable& table, const PackedRow& row) {
    Prepare(table);
    // Each statement has every parameter bound again below: a reset is all it needs.
    SqliteStatement& locate = *locate_;
    locate.Reset();
    Bind(locate, row, kSessionCodeValue, kFirstUpdatedValue);
    const bool found = locate.Step();
    const int64_t rowId = found ? locate.Int64(0) : 0;
    locate.Reset();
    if (found) {
      SqliteStatement& update = *update_;
      update.Reset();
      Bind(update, row, kFirstUpdatedValue, kValues);
      update.BindInt64(15, rowId);
      update.Execute();
    } else {
      SqliteStatement& insert = *insert_;
      insert.Reset();
      Bind(insert, row, 0, kValues);
      insert.Execute();
    }
  }

  // The texts are built once per table; the column sizes are read again when the database changes.
  // The connection's statements are kept until it closes (a connection opened again is another
  // generation): found once here, not by their texts at every row.
  void Prepare(SqliteTable& table) {
    SqliteDatabase& db = table.Database();
    db.Handle();  // a closed connection has dropped its statements
    const uint64_t generation = db.Generation();
    if (table_ == &table && generation_ == generation && tableName_ == table.TableName() && schema_ == table.Schema())
      return;
    // Set last: a statement that fails to prepare is tried again at the next row.
    table_ = nullptr;
    generation_ = generation;
    tableName_ = table.TableName();
    schema_ = table.Schema();
    name_ = table.QualifiedName();
    locateSql_ = QStringLiteral("SELECT rowid FROM ") + name_ +
                 QStringLiteral(
                     " WHERE SessionCode IS ?1 AND Number IS ?2 AND TimeLine IS ?3 AND ElapsedTime IS ?4"
                     " AND TOD IS ?5 LIMIT 1");
    insertSql_ = QStringLiteral("INSERT INTO ") + name_ +
                 QStringLiteral(
                     " (SessionCode, Number, TimeLine, ElapsedTime, TOD, TransponderID, Driver, TrackStatus,"
                     " CrossingStatus, Lap, LeaderLap, GapOnTrack, PriorCar, TimeStamp)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
    updateSql_ = QStringLiteral("UPDATE ") + name_ +
                 QStringLiteral(
                     " SET TransponderID = ?6, Driver = ?7, TrackStatus = ?8, CrossingStatus = ?9,"
                     " Lap = ?10, LeaderLap = ?11, GapOnTrack = ?12, PriorCar = ?13, TimeStamp = ?14"
                     " WHERE rowid = ?15");
    for (uint32_t i = 0; i < kValues; ++i) {
      const char* column = kColumns[i];
      widths_[i] = column ? table.TextLimit(QLatin1String(column)) : 0;
    }
    locate_ = &db.Cached(locateSql_);
    insert_ = &db.Cached(insertSql_);
    update_ = &db.Cached(updateSql_);
    table_ = &table;
  }

  // Values from..to-1 to their parameters, texts cut to their columns.
  void Bind(SqliteStatement& st, const PackedRow& row, uint32_t from, uint32_t to) const {
    for (uint32_t i = from; i < to && i < row.Size(); ++i) row.Bind(st, int(i) + 1, i, widths_[i]);
  }

  // The text columns by value (null for a number).
  static constexpr const char* kColumns[kValues] = {"SessionCode", "Number", "TimeLine",    nullptr,          nullptr,
                                                    nullptr,       "Driver", "TrackStatus", "CrossingStatus", nullptr,
                                                    nullptr,       nullptr,  "PriorCar",    nullptr};

  const SqliteTable* table_ = nullptr;
  uint64_t generation_ = 0;
  QString tableName_;
  QString schema_;
  QString name_;
  QString locateSql_;
  QString insertSql_;
  QString updateSql_;
  SqliteStatement* locate_ = nullptr;
  SqliteStatement* insert_ = nullptr;
  SqliteStatement* update_ = nullptr;
  int widths_[kValues] = {};
  std::shared_ptr<CrossingLogWriter> writerCopy_;  // runs the rows (on the writer's thread while it queues)
};

// One $L record on its way through the model.
class LineCrossing {
 public:
  LineCrossing(TRMON& decoder, const QString& line) : decoder_(decoder), packet_(line) {}

  RmonResult Run();

 private:
  Session& TheSession() const { return decoder_.TheSession(); }
  void ApplyLineRole();
  void ComputeTimes();
  void CalibrateStartTime();
  int32_t LateCrossingLap() const;
  void UpdateCarState();
  void LapLineCrossing();
  void PitLapLine();
  void LineState();
  void PitLaneLine();
  void StoreInLap();
  void WriteLogRow();
  bool LineListHoldsCrossing() const;
  TCrossingInfo AddToLineList();
  void NewCrossingFollowUp();
  // The computer's clock, read once per record (reading it costs more than a whole crossing).
  TDateTime Now() {
    if (now_ < 0) now_ = decoder_.Clock();
    return now_;
  }

  TRMON& decoder_;
  const QString& packet_;
  QStringView rest_;  // text after the eighth field
  QString regNr_;
  QString lineName_;
  QStringView roleText_;
  QStringView dateText_;
  QStringView timeText_;
  QStringView className_;  // copied only into a class or car that has no name yet
  LineRole role_ = LineRole::Other;
  int32_t classNr_ = -1;
  int32_t index_ = -1;
  TCompetitorInfo* car_ = nullptr;
  int32_t lineIndex_ = -1;
  double feedDate_ = 0;
  int32_t timeMs_ = 0;
  double crossingDateTime_ = 0;
  int64_t dayTimeMs_ = 0;
  int64_t sessionTimeMs_ = 0;
  int32_t crossingLap_ = 0;
  QString priorCar_;
  bool newCrossing_ = false;
  int32_t result_ = -1;
  TDateTime now_ = -1;
};

RmonResult LineCrossing::Run() {
  TSessionInfo& session = TheSession().LiveSessionInfo;
  QStringView line(packet_);
  const QStringView delim(decoder_.delimiter);
  auto next = [&] { return TrimView(NextFieldView(delim, line)); };
  next();
  const QStringView number = next();
  if (IsTransponderTest(number)) return {};
  // The crossings keep the car's own number text and the line's own name: a record adds no copy of
  // either to the lap and the line list. A number or name met for the first time is copied.
  index_ = GetCompetitorIndex(TheSession(), QString::fromRawData(number.data(), number.size()), -1, false);
  if (index_ >= 0) {
    regNr_ = std::as_const(TheSession().LiveCompetitors)[index_].RegNr;
  } else {
    regNr_ = number.toString();
    index_ = GetCompetitorIndex(TheSession(), regNr_, -1, true);
  }
  const QStringView name = next();
  roleText_ = next();
  dateText_ = next();
  timeText_ = next();
  const QStringView classNrText = next();
  const QStringView className = next();
  rest_ = line;
  if (IsSystemEntry(number) || className == u"X2") return {};
  // Without a car or a line there is nothing to record; an empty name must not become a special line.
  if (index_ < 0 || name.isEmpty()) return {};

  // Checked before anything changes: a bad record is logged and skipped as a whole.
  int32_t classNr = -1;
  if (TryTextToInt(classNrText, classNr)) {
    if (classNr < -1 || classNr > kMaxClassNumber)
      throw ERangeError(QStringLiteral("Class number out of range: ") + classNrText.toString());
    classNr_ = classNr;
  }
  const double seconds = FeedViewToSeconds(timeText_);
  if (seconds < 0 || seconds >= 86400.0)
    throw ERangeError(QStringLiteral("Time of day out of range: ") + timeText_.toString());
  lineIndex_ = GetTimeLineIndex(TheSession(), QString::fromRawData(name.data(), name.size()), false);
  if (lineIndex_ >= 0) {
    const TTimeLine& known = std::as_const(TheSession().TrackData.TimeLines)[lineIndex_];
    lineName_ = known.Name == name ? known.Name : known.Alias == name ? known.Alias : name.toString();
  } else {
    lineName_ = name.toString();
    if (TheSession().TrackData.TimeLines.Length() >= kMaxTimeLines)
      throw ERangeError(QStringLiteral("Too many timing lines: ") + lineName_);
    lineIndex_ = GetTimeLineIndex(TheSession(), lineName_, true);
  }
  className_ = className;
  role_ = ReadRole(roleText_);
  car_ = &TheSession().LiveCompetitors[index_];
  NoteCrossingCar(TheSession(), index_);

  ApplyLineRole();

  // A date that does not read belongs to the session's own day.
  const bool dated = ReadFeedMonthDayYear(dateText_, feedDate_);
  if (dated && session.StartDate == 0) TakeSessionDate(TheSession(), static_cast<int32_t>(Trunc(feedDate_)));
  if (!dated) feedDate_ = session.StartDate;
  timeMs_ = static_cast<int32_t>(Round(seconds * 1000.0));
  crossingDateTime_ = feedDate_ + static_cast<double>(timeMs_) / MSecsPerDay;
  ComputeTimes();
  if (lineIndex_ < 0) return {};

  CalibrateStartTime();

  TCompetitorInfo& car = *car_;
  const QString statusBefore = car.Status;
  newCrossing_ = crossingDateTime_ > car.Telemetry.PassingTime;
  if (newCrossing_) {
    UpdateCarState();
  } else {
    crossingLap_ = LateCrossingLap();
  }

  // A crossing the line's list already holds for the car (the race sent again) is one the session
  // has made what it could of: processed again in the lap the car is on now, it would open a stop or
  // a section there a second time.
  // Nor is it stored again: its lap, its row and the line's list hold it already, and a second entry
  // in the list would count the car twice at the line.
  if (!newCrossing_ && LineListHoldsCrossing()) return {};
  StoreInLap();
  WriteLogRow();
  ProcessCrossing(TheSession(), car, AddToLineList());
  if (newCrossing_) NewCrossingFollowUp();
  Changes(TheSession()).Crossed(index_, lineIndex_);
  if (TheSession().LiveCompetitors.InRange(index_) && TheSession().LiveCompetitors[index_].Status != statusBefore)
    Changes(TheSession()).CarChanged(index_, ModelChange::Pit);
  if (result_ < 0) return {};
  return RmonCarResult(RmonEvent::Crossing, result_, lineIndex_);
}

void LineCrossing::ComputeTimes() {
  const TSessionInfo& session = TheSession().LiveSessionInfo;
  dayTimeMs_ = Trunc(feedDate_ - session.StartDate) * MSecsPerDay + timeMs_;
  sessionTimeMs_ = dayTimeMs_ - session.StartTime;
}

void LineCrossing::ApplyLineRole() {
  auto note = [&](const char* what, const char* which, const QString& old) {
    CurrentSettings().DebugLogFile.WriteLine(
        QStringLiteral("SortTrack = getLineCrossing, ") + QLatin1String(what) + QStringLiteral(" Reset @ ") +
        FormatDateTime(u"h:nn:ss.zzz", Now()) + QStringLiteral(" LineName:") + roleText_.toString() + u' ' +
        QLatin1String(which) + u':' + old + QStringLiteral(" LineNr:") + lineName_);
  };
  bool reloaded = false;
  // The layout reloads of the lap lines may fail on a half-known track; the feed goes on regardless.
  auto reloadQuietly = [&] {
    reloaded = true;
    try {
      LoadTrackLayout(TheSession());
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("reloading the track layout at a lap line"));
    }
  };
  if (role_ == LineRole::SFT && TheSession().TrackData.LapStartLine != lineName_) {
    note("SFT", "ControlLine", TheSession().TrackData.LapStartLine);
    TheSession().TrackData.LapStartLine = lineName_;
    TheSession().TrackData.LapStartLineIndex = lineIndex_;
    if (!TheSession().TrackData.LayoutLocked || TheSession().TrackData.TimeLines.IsEmpty()) reloadQuietly();
  } else if (role_ == LineRole::SFP && TheSession().TrackData.LapEndLine != lineName_ &&
             !TheSession().TrackData.LayoutLocked) {
    note("SFP", "PitControlLine", TheSession().TrackData.LapEndLine);
    TheSession().TrackData.LapEndLine = lineName_;
    TheSession().TrackData.LapEndLineIndex = lineIndex_;
    reloadQuietly();
  } else if ((role_ == LineRole::POP && CurrentSettings().PitOutLine != lineName_) ||
             (role_ == LineRole::PIP && CurrentSettings().PitInLine != lineName_)) {
    const bool out = role_ == LineRole::POP;
    note(out ? "POP" : "PIP", out ? "PitOut" : "PitIn",
         out ? CurrentSettings().PitOutLine : CurrentSettings().PitInLine);
    (out ? CurrentSettings().PitOutLine : CurrentSettings().PitInLine) = lineName_;
    (out ? TheSession().PitOutLineIndex : TheSession().PitInLineIndex) = lineIndex_;
    TheSession().PitSectionIndex = FindSection(TheSession(), CurrentSettings().PitLaneSection);
    DynArray<TSectionData>& sections = TheSession().TrackData.Sections;
    const bool pitSection = sections.InRange(TheSession().PitSectionIndex);
    if (pitSection)
      (out ? sections[TheSession().PitSectionIndex].EndLine : sections[TheSession().PitSectionIndex].StartLine) =
          lineName_;
    // The out-lap (in-lap) section begins (ends) at the pit exit (entry). Its index is only good once
    // a layout has that section: before, it points at whatever section sits there, on the default
    // track the lap itself, whose start line must stay the lap start line.
    const int32_t lapSide = out ? TheSession().TrackData.OutLapSectionIndex : TheSession().TrackData.InLapSectionIndex;
    const QString& lapSideName = out ? TheSession().TrackData.OutLapSection : TheSession().TrackData.InLapSection;
    if (sections.InRange(lapSide) && !lapSideName.isEmpty() && sections[lapSide].Name == lapSideName)
      (out ? sections[lapSide].StartLine : sections[lapSide].EndLine) = lineName_;
    if (TheSession().TrackData.LayoutLocked) {
      if (pitSection)
        TheSession().TrackData.TimeLines.at(lineIndex_).Position =
            out ? sections[TheSession().PitSectionIndex].EndPosition
                : sections[TheSession().PitSectionIndex].StartPosition;
    } else {
      reloaded = true;
      LoadTrackLayout(TheSession());
    }
  }
  // A rebuilt layout may have put the lines in another order.
  if (reloaded) lineIndex_ = GetTimeLineIndex(TheSession(), lineName_, false);
}

void LineCrossing::CalibrateStartTime() {
  TSessionInfo& session = TheSession().LiveSessionInfo;
  const TCompetitorInfo& car = *car_;
  const int32_t ts = Scale(TheSession());
  if (role_ != LineRole::SFT || !FlagLetterIs(session.FlagStatus, QLatin1String("GY"))) return;
  // The car passed the control line within the last 5 s of the session clock. A passing far ahead of
  // the clock is none of these: the feed's clock sent again from an earlier time while the car's
  // passing is its latest, measured against which an old crossing would move the start back a day.
  const double passed = static_cast<double>(car.ElapsedTime);
  if (!(car.ElapsedTime > 0 && passed > (session.ElapsedTime - 5) * 1000.0 * ts &&
        passed <= (session.ElapsedTime + 5) * 1000.0 * ts))
    return;
  int64_t candidate = dayTimeMs_ - car.ElapsedTime;
  // A start before the session's day (joined after one or more midnights) moves that day back.
  if (const int64_t days = FloorDays(candidate); days < 0) {
    session.StartDate = ClampedInt32(session.StartDate + days);
    ComputeTimes();
    candidate = dayTimeMs_ - car.ElapsedTime;
  }
  const int32_t start = static_cast<int32_t>(MSecsIntoDay(candidate));
  if (session.StartTime > 0 && start == session.StartTime) return;
  const bool first = session.StartTime <= 0;
  session.StartTime = start;
  session.StartDateTime = session.StartDate + static_cast<double>(start) / MSecsPerDay;
  // Announced: the start, and every session time of the field with it, moved.
  decoder_.StatsMessage = (decoder_.StatsMessage + (first ? QStringLiteral(" UpdateElapsedTime set StartTime $L #")
                                                          : QStringLiteral(" UpdateElapsedTime new StartTime $L #")))
                              .trimmed() +
                          regNr_ + QStringLiteral(" (") + dateText_.toString() + u' ' + timeText_.toString() + u')';
  decoder_.UpdateElapsedTime();
  ComputeTimes();
}

int32_t LineCrossing::LateCrossingLap() const {
  const TCompetitorInfo& car = *car_;
  // Compared in session time: after midnight the time of day alone would put the crossing a day early.
  int32_t lap = car.CurrentLap;
  while (lap > 0 && lap < car.LapTimes.Length() &&
         (car.LapTimes[lap].ElapsedTime == 0 || sessionTimeMs_ < car.LapTimes[lap].ElapsedTime))
    --lap;
  return std::max(lap + 1, 0);
}

void LineCrossing::UpdateCarState() {
  TSessionInfo& session = TheSession().LiveSessionInfo;
  TCompetitorInfo& car = *car_;
  TTelemetryData& telemetry = car.Telemetry;
  const QString& flag = session.FlagStatus;

  telemetry.PassingTime = crossingDateTime_;
  if (sessionTimeMs_ >= INT32_MIN && sessionTimeMs_ <= INT32_MAX)
    telemetry.ElapsedTime = static_cast<int32_t>(sessionTimeMs_);
  car.CrossingElapsedTime = telemetry.ElapsedTime;

  if (TheSession().ClassLeaders.InRange(classNr_) && TheSession().ClassLeaders[classNr_].ClassName.isEmpty())
    TheSession().ClassLeaders[classNr_].ClassName = className_.toString();
  if (car.ClassName.isEmpty() && !className_.isEmpty()) {
    car.ClassNr = classNr_;
    car.ClassName = className_.toString();
  }

  if ((role_ == LineRole::SFT || role_ == LineRole::SFP) && lineName_ != telemetry.LineName)
    LapLineCrossing();
  else
    crossingLap_ = car.CurrentLap;

  if (lineName_.startsWith(u'T')) {
    const bool pitRole = role_ == LineRole::POP || role_ == LineRole::POT || role_ == LineRole::SFT ||
                         role_ == LineRole::SFP || role_ == LineRole::PIT;
    // Back on the track from the pit lane: a new stint starts where the car left the pit lane.
    if (car.Status == kInPit && !pitRole && flag != u"U" && car.TrackStatus != u"K") {
      const TLapTimes& lap = CrossingLapEntry(TheSession(), car, crossingLap_);
      const int32_t j = LastCrossingWithStatus(lap, kLetterP);
      const int64_t start = j >= 0 && lap.Crossings[j].ElapsedTime > 0 ? lap.Crossings[j].ElapsedTime : car.ElapsedTime;
      StintAtPitExit(TheSession(), car, ClampedInt32(start), crossingLap_, car.TrackStatus);
    }
    car.Status = kActive;
  }

  if (lineName_ == TheSession().TrackData.LapStartLine) {
    car.Status = kActive;
    car.LapStatus =
        TheSession().TrackData.LapStartLine == TheSession().TrackData.LapEndLine && car.CurrentLap == car.LastPitLap
            ? kLetterP
            : kLetterT;
    if (car.Laps == 0 && FlagLetterIs(flag, QLatin1String("GY"))) StintAtGreenFlag(TheSession(), car);
  } else if (lineName_ == TheSession().TrackData.LapEndLine) {
    PitLapLine();
  }

  if (session.TrackName == u"VIR" && role_ == LineRole::POP && crossingLap_ > 0) --crossingLap_;
  car.TimeToLine = car.CrossingElapsedTime - car.LapStartTime;
  LineState();
  telemetry.CrossingTrackStatus = flag;
  CrossingLapEntry(TheSession(), car, crossingLap_);
  if (lineName_.startsWith(u'P') && crossingLap_ > 0) PitLaneLine();
}

void LineCrossing::LapLineCrossing() {
  TSessionInfo& session = TheSession().LiveSessionInfo;
  TCompetitorInfo& car = *car_;
  const QString& flag = session.FlagStatus;
  const int32_t ts = Scale(TheSession());
  car.LapStartTime = car.Telemetry.ElapsedTime;
  auto checkered = [&] {
    if ((flag == u"K" || flag.startsWith(u'F')) && session.FirstCarToTakeChecker < 0) {
      session.FirstCarToTakeChecker = index_;
      decoder_.StatsMessage =
          (decoder_.StatsMessage + QStringLiteral(" First Car to take Checker: Car #") + car.RegNr).trimmed() + u' ';
    }
  };
  if (flag.startsWith(u'U')) {
    car.CurrentLap = 0;
    crossingLap_ = 0;
  } else if (car.CurrentLap == 0) {
    car.CurrentLap = 1;
    crossingLap_ = 1;
  } else {
    const double start = session.StartDate + static_cast<double>(session.StartTime) / MSecsPerDay;
    const int64_t crossingMs = Round((crossingDateTime_ - start) * static_cast<double>(MSecsPerDay) * ts);
    if (session.StartTime > 0 && crossingMs > car.ElapsedTime) {
      // A line crossing within 5 s after the control-line passing is that passing: no new lap.
      if ((car.ElapsedTime == 0 || crossingMs - car.ElapsedTime > int64_t{5000} * ts) &&
          car.CurrentLap < kMaxCrossingLap)
        ++car.CurrentLap;
      crossingLap_ = car.CurrentLap;
      if (role_ == LineRole::SFT) checkered();
    } else {
      crossingLap_ = car.CurrentLap;
      checkered();
    }
  }
  if (session.LeaderLap < crossingLap_) session.LeaderLap = crossingLap_;
}

void LineCrossing::PitLapLine() {
  TCompetitorInfo& car = *car_;
  const DynArray<TTimeLine>& lines = TheSession().TrackData.TimeLines;
  // The car reached the pit lap line without passing the pit entry in its last lap.
  if (car.Status == kActive && TheSession().PitOutLineIndex <= TheSession().PitInLineIndex &&
      TheSession().PitInLineIndex >= 0 && crossingLap_ >= 1 && car.LapTimes.InRange(crossingLap_ - 1) &&
      car.LapTimes[crossingLap_ - 1].Crossings.InRange(TheSession().PitInLineIndex) &&
      car.LapTimes[crossingLap_ - 1].Crossings[TheSession().PitInLineIndex].ElapsedTime == 0) {
    crossingLap_ = car.CurrentLap;
    const TLapTimes& lap = CrossingLapEntry(TheSession(), car, crossingLap_);
    const int32_t j = LastCrossingWithStatus(lap, kLetterT);
    const QString pitTrackLine =
        lines.InRange(TheSession().PitInLineIndex) ? lines[TheSession().PitInLineIndex].TrackLine : QString();
    const bool atCrossing = j >= 0 && !(lap.Crossings[j].TimeLine != pitTrackLine && lap.Crossings[j].ElapsedTime > 0);
    StintAtPitLaneLapLine(TheSession(), car, ClampedInt32(atCrossing ? lap.Crossings[j].ElapsedTime : sessionTimeMs_),
                          crossingLap_, car.Rank);
    // No stop is counted here: a stop is a pit entry the feed sent, and a car that reaches the pit
    // lane's lap line without one came out of its garage.
  }
  car.LapStatus = kLetterP;
  if (car.CurrentLap > 0 && car.CurrentLap < car.LapTimes.Length()) {
    car.LapTimes[car.CurrentLap - 1].FuelUsed = 0;
    car.LapTimes[car.CurrentLap].LapStatus = kLetterP;
  }
}

void LineCrossing::LineState() {
  TCompetitorInfo& car = *car_;
  TTelemetryData& telemetry = car.Telemetry;
  lineIndex_ = GetTimeLineIndex(TheSession(), lineName_, false);
  if (lineIndex_ < 0) return;
  const TDateTime now = Now();
  TTimeLine& line = TheSession().TrackData.TimeLines[lineIndex_];
  priorCar_ = line.LastCarNumber;
  car.GapOnTrack = line.LastTOD > 0 ? ClampedInt32(dayTimeMs_ - line.LastTOD) : 0;
  if (car.MinimumGap == 0 || (car.GapOnTrack > 0 && car.GapOnTrack < car.MinimumGap)) car.MinimumGap = car.GapOnTrack;
  car.PriorCar = priorCar_;

  telemetry.LineIndex = lineIndex_;
  telemetry.LineName = lineName_;
  telemetry.LineDistance = line.Position;
  telemetry.TrackDistance = line.Position;
  telemetry.TrackLineIndex =
      lineName_.contains(u'P') ? GetTimeLineIndex(TheSession(), TrackLineBeside(lineName_), false) : lineIndex_;
  telemetry.CrossingTimeOfDay = static_cast<double>(timeMs_) / 1000.0 / Scale(TheSession());
  telemetry.PassingTime = crossingDateTime_;
  telemetry.CrossingClockTime = now;

  line.LastCarNumber = regNr_;
  if (timeMs_ > 0) line.LastTOD = dayTimeMs_;
  line.LastElapsedTime = ClampedInt32(sessionTimeMs_);
  line.LastCrossingDateTime = now;
  line.CrossingCounter = 0;
  line.Active = true;
}

void LineCrossing::PitLaneLine() {
  const TSessionInfo& session = TheSession().LiveSessionInfo;
  TCompetitorInfo& car = *car_;
  const QString& flag = session.FlagStatus;
  if (lineName_ == CurrentSettings().PitOutLine) {
    car.Status = kActive;
    if (TheSession().TrackData.LapStartLine == TheSession().TrackData.LapEndLine) {
      car.LapStatus = kLetterP;
      if (car.LapTimes.InRange(car.CurrentLap)) car.LapTimes[car.CurrentLap].LapStatus = kLetterP;
    } else {
      car.LapStatus = kLetterT;
    }
    if (session.ElapsedTime > 0 && FlagLetterIs(flag, QLatin1String("GKY"))) car.LapTimes[crossingLap_].FuelUsed = 0;
  } else if (TheSession().PitOutLineIndex < TheSession().PitInLineIndex ||
             (lineIndex_ >= TheSession().PitInLineIndex && lineIndex_ < TheSession().PitOutLineIndex)) {
    car.Status = kInPit;
    car.FrozenLapped = false;
  } else {
    car.Status = kActive;
  }
  if (lineName_ == CurrentSettings().PitInCommitLine) {
    car.PitInCommitTime = car.Telemetry.ElapsedTime;
    // The pit-lane state character is there even before any announcement (code 0).
    car.PitInCommitStatus = flag + QChar(session.PitStatus);
    if (flag == u"Y" || flag == u"YELLOW")
      NoteFeedError(TheSession(), QStringLiteral("Car ") + car.RegNr + QStringLiteral(" Crossed PIC under Caution."));
  }
}

void LineCrossing::StoreInLap() {
  TCrossingInfo crossing;
  crossing.Number = regNr_;
  crossing.TimeLine = lineName_;
  crossing.ElapsedTime = sessionTimeMs_;
  crossing.TOD = dayTimeMs_;
  crossing.DateTime = crossingDateTime_;
  crossing.TrackStatus = TheSession().LiveSessionInfo.FlagStatus;
  crossing.CrossingStatus = CrossingStatusOf(lineName_);
  crossing.Lap = crossingLap_;
  crossing.GapOnTrack = car_->GapOnTrack;
  StoreCrossingInLap(TheSession(), *car_, lineIndex_, crossing);
}

void LineCrossing::WriteLogRow() {
  SqliteTable* table = SessionDb().LineCrossingLogTable;
  if (!CurrentSettings().DatabaseEnabled || !table) return;
  const TSessionInfo& session = TheSession().LiveSessionInfo;
  const TCompetitorInfo& car = *car_;
  static thread_local CrossingLogWriter writer;
  // A date far from the session's (a clock set a year off) must not turn into a year of session time.
  const bool farDate = feedDate_ - session.StartDate > 365;
  const QString crossingStatus = CrossingStatusOf(lineName_);
  CrossingLogWriter::Row row{
      session.SessionCode,
      regNr_,
      lineName_,
      farDate ? int64_t{timeMs_} - session.StartTime : (session.StartTime > 0 ? sessionTimeMs_ : 0),
      farDate ? int64_t{timeMs_} : dayTimeMs_,
      car.TransponderID,
      car.Driver,
      session.FlagStatus,
      crossingStatus,
      crossingLap_,
      session.LeaderLap,
      car.GapOnTrack,
      priorCar_,
      Now()};
  // The record's own text goes with the row, shared rather than copied: the rest of it is cut only
  // for a row that fails. A text that owns no characters of its own is copied.
  const bool shared = packet_.capacity() > 0;  // raw or literal data has no room of its own
  const auto report = [text = shared ? packet_ : rest_.toString(),
                       from = shared ? rest_.data() - packet_.constData() : 0, size = rest_.size()](const QString&) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Error in LineCrossingLog: ") +
                                             QStringView(text).mid(from, size).toString());
  };
  try {
    // A row the writer fails is logged when it reports it; the record's result is given by then.
    writer.Write(*table, row, report);
  } catch (const std::exception&) {
    report(QString());
    result_ = -1;
  }
}

bool LineCrossing::LineListHoldsCrossing() const {
  return TheSession().LineCrossings.InRange(lineIndex_) &&
         TheSession().LineCrossings[lineIndex_].TimeLine == lineName_ &&
         TheSession().LineCrossings[lineIndex_].Crossings.Holds(sessionTimeMs_, regNr_);
}

TCrossingInfo LineCrossing::AddToLineList() {
  const TSessionInfo& session = TheSession().LiveSessionInfo;
  const QString& flag = session.FlagStatus;
  if (!TheSession().TrackData.TimeLines.InRange(lineIndex_) || flag == u"U" || flag == u"UNFLAGGED")
    return TCrossingInfo{};
  TCrossingInfo crossing;
  crossing.Number = regNr_;
  crossing.ElapsedTime = sessionTimeMs_;
  crossing.TOD = timeMs_;
  crossing.TrackStatus = flag;
  crossing.CrossingStatus = TheSession().TrackData.TimeLines[lineIndex_].IsPitLine ? kLetterP : kLetterT;
  crossing.Lap = crossingLap_;
  crossing.PriorCar = priorCar_;
  crossing.GapOnTrack = car_->GapOnTrack;
  crossing.TimeLine = lineName_;
  crossing.DateTime = crossingDateTime_;

  ::AddToLineList(TheSession(), lineIndex_, crossing);
  return crossing;
}

void LineCrossing::NewCrossingFollowUp() {
  TCompetitorInfo& car = *car_;
  TTelemetryData& telemetry = car.Telemetry;
  const DynArray<TSectionData>& sections = TheSession().TrackData.Sections;
  SetGapMarkerText(TheSession(), car);

  int32_t section = -1;
  int32_t accel = -1;
  if ((role_ == LineRole::SFP || role_ == LineRole::PIP) && TheSession().PitSectionIndex > -1) {
    section = TheSession().PitSectionIndex;
  } else if (role_ == LineRole::POP && !TheSession().TrackData.AccelSection.isEmpty() &&
             (accel = FindSection(TheSession(), TheSession().TrackData.AccelSection)) > -1) {
    section = accel;
  } else {
    for (int32_t i = 0; i < sections.Length(); ++i)
      if (sections[i].StartLine == lineName_ && sections[i].SectionType.contains(u'S')) {
        section = i;
        break;
      }
    if (section < 0) section = telemetry.SectionIndex + 1;
  }
  telemetry.SectionIndex = section > sections.High() || section < 0 ? 0 : section;

  BuildTrackOrders(TheSession(), CurrentSettings().MainOptions.MergePitLane);
  result_ = index_;
  UpdateAllSectionRanks(TheSession());
  // What the crossing changes after its ranking is prepared at the next one.
  NoteCrossingCar(TheSession(), index_);
  try {
    UpdatePositionAtLine(TheSession(), car);
  } catch (const std::exception&) {
    // The crossing stands; only the car's place at the line is left as it was.
    LogCaughtFault(QStringLiteral("the place at the line of a crossing"));
  }
  if (lineName_ == TheSession().TrackData.LapEndLine || lineName_ == TheSession().TrackData.LapStartLine)
    car.MinimumGap = 0;
}

}  // namespace

RmonResult TRMON::ProcessRecordL(const QString& Line) { return LineCrossing(*this, Line).Run(); }
