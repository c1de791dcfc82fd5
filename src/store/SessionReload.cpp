/*
 * Rebuilds a live Session from the rows of the open session database. LoadSessionFromDatabase
 * opens table objects of its own, SelectSession picks the SessionInfo row, and Phase1 turns each
 * Competitors row into a car with its standing and stints. Lap times follow, then section times,
 * and DeriveCarBests works out each car's bests from them. A SessionReloadState carries the
 * tables, the session code, the progress and the clock from step to step. The order is binding:
 * speeds and gaps need the session record, lap lists need the lap times, and the display source is
 * chosen again whenever the cars behind it have changed.
 */
#include "store/SessionReload.h"

#include "model/DisplaySource.h"
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>
#include <type_traits>

#include "model/BestLaps.h"
#include "model/ClassRanks.h"
#include "model/ModelSettings.h"
#include "model/LapDetails.h"
#include "model/LapPositionLists.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/SessionLimits.h"
#include "model/DefaultLap.h"
#include "model/TeamCar.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/Restore.h"
#include "store/SessionFiles.h"
#include "utils/DatabaseTools.h"

namespace {

// More classes than any series runs; a damaged ClassNr may not grow the class table without bound.
constexpr int32_t kMaxClassNr = 1000;
// Likewise for a position in RankOrder.
constexpr int32_t kMaxRank = 100000;

// Showing progress may run pending window messages, so a second reload can be asked for from
// inside the first; this flag turns it away. It is a plain bool, no lock between threads.
bool reloadRunning = false;

// A negative index stands for a column the table lacks; Has treats that like a NULL, so files with
// fewer columns can still be read.
int Column(const SqliteStatement& row, const char* name) { return row.ColumnIndex(QLatin1String(name)); }
bool Has(const SqliteStatement& row, int column) { return column >= 0 && !row.IsNull(column); }
bool Has(const SqliteStatement& row, const char* name) { return Has(row, Column(row, name)); }

// A missing column or a NULL leaves the field as it was, so values set earlier survive. Only an
// int64_t field is read at 64 bits; every other type goes through Int32.
template <class T>
void ReadInt(const SqliteStatement& row, const char* name, T& field) {
  const int c = Column(row, name);
  if (Has(row, c)) field = T(std::is_same_v<T, int64_t> ? row.Int64(c) : row.Int32(c));
}
void ReadText(const SqliteStatement& row, const char* name, QString& field) {
  const int c = Column(row, name);
  if (Has(row, c)) field = row.Text(c);
}

// Clears the flag on every way out of the reload, an exception included; otherwise one failed
// reload would block all later ones.
class ReloadGuard {
 public:
  ReloadGuard() { reloadRunning = true; }
  ~ReloadGuard() { reloadRunning = false; }
};

// A second table object on the same database, name and schema, so the reload sets its filters and
// orders there and not on the shared object it was given.
std::unique_ptr<SqliteTable> LocalTable(SqliteTable* global, const char* name) {
  if (!global) throw EDatabaseError(QStringLiteral("No session database is open (table %1)").arg(QLatin1String(name)));
  return std::make_unique<SqliteTable>(global->Database(), global->TableName(), global->Schema());
}

void OrderBy(SqliteTable& table, const QString& indexName, const QStringList& fields) {
  try {
    table.SetActiveIndex(indexName);
  } catch (const EDatabaseError&) {
    // A file made elsewhere may lack the index: the same order from the fields.
    table.SetIndexFields(fields);
  }
}

// Divisor that, after the one by 1000, brings stored times to seconds: 90000 is 90 seconds at a
// scale of 1 and 9 seconds at a scale of 10.
double Scale(Session& session) { return TimeScaleOf(session.LiveSessionInfo); }

// Miles per hour over one lap; 0 without a track length or a lap time.
double LapSpeed(Session& session, int64_t lapTime) {
  if (session.LiveSessionInfo.TrackLength <= 0 || lapTime <= 0) return 0.0;
  // For a length of 2.5 and a lap of 45000 at scale 1: 2.5 / 45 * 3600 = 200.
  return session.LiveSessionInfo.TrackLength / (double(lapTime) / 1000.0 / Scale(session)) * 3600.0;
}

// A gap text from the stored figures: laps in a race, else seconds.
void ReadGap(Session& session, const SqliteStatement& row, const char* lapsColumn, const char* timeColumn,
             QString& text) {
  const int laps = Column(row, lapsColumn);
  // A race gap of zero laps falls through to the time, so a car on the same lap shows seconds.
  // With neither figure stored, the text stays as it was.
  if (session.LiveSessionInfo.RunType == QLatin1String("R") && Has(row, laps) && row.Int64(laps) > 0) {
    text = QString::number(row.Int64(laps)) + QStringLiteral(" L");
    return;
  }
  const int time = Column(row, timeColumn);
  if (!Has(row, time)) return;
  // The coarser of the two settings wins: 3 and 4 digits give 3, so 1234 at scale 1 becomes 1.234
  // with the local decimal separator.
  const int decimals = std::clamp(std::min(CurrentSettings().ResultsDigits, session.LiveSessionInfo.TimeDigits), 0, 9);
  text = FormatFixed(double(row.Int64(time)) / 1000.0 / Scale(session), decimals, DecimalSeparator());
}

// Step 2: the session's SessionInfo row; its row id, or -1 when the file holds none.
int64_t SelectSession(Session& session, SessionReloadState& state, double startDateTime) {
  SqliteTable& table = *state.SessionInfo;
  if (!table.Exists()) return -1;
  // The index is only built in the main schema. A failure is logged and the reload goes on,
  // because the order set next is given by field and not by index name.
  if (table.Schema() == QLatin1String("main")) {
    try {
      CreateTableIndex(QStringLiteral("StartDateTime"), QString(), table.Database().Handle(), table.TableName());
    } catch (const Exception& e) {
      qWarning().noquote() << e.Message();
    }
  }
  table.SetIndexFields({QStringLiteral("StartDateTime")});
  int64_t rowId = -1;
  if (startDateTime > 0) {
    table.SetFilter(QStringLiteral("StartDateTime = ?"), {startDateTime});
    SqliteStatement row = table.Select({QStringLiteral("rowid")});
    if (row.Step()) rowId = row.Int64(0);
    // The filter must go before the search for the latest session, which would otherwise look only
    // among rows with the start time that was just not found.
    table.ClearFilter();
  }
  if (rowId < 0) {
    // The latest session: the last row in start order.
    SqliteStatement row = table.Select({QStringLiteral("rowid")});
    while (row.Step()) rowId = row.Int64(0);
  }
  if (rowId < 0) return -1;

  // This filter is still set on the table when the function returns.
  table.SetFilter(QStringLiteral("rowid = ?"), {rowId});
  SqliteStatement row = table.Select();
  if (!row.Step()) return -1;
  // The code is kept in the state too, with BySession, for the tables read later; a row without a
  // code leaves both as they were.
  if (Has(row, "SessionCode")) {
    session.LiveSessionInfo.SessionCode = row.Text(Column(row, "SessionCode"));
    state.SessionCode = session.LiveSessionInfo.SessionCode;
    state.BySession = true;
  }
  ReadText(row, "EventName", session.LiveSessionInfo.EventName);
  ReadText(row, "RunName", session.LiveSessionInfo.RunName);
  ReadText(row, "RunType", session.LiveSessionInfo.RunType);
  ReadText(row, "Series", session.LiveSessionInfo.Series);
  return rowId;
}

// Phase 1: the Competitors columns into the car.
void ReadCompetitorRow(Session& session, const SqliteStatement& row, TCompetitorInfo& car) {
  ReadText(row, "FirstName", car.FirstName);
  ReadText(row, "LastName", car.LastName);
  QString shortName;
  ReadText(row, "ShortName", shortName);
  if (car.FirstName.isEmpty() && car.LastName.isEmpty()) car.LastName = shortName;

  const int start = Column(row, "StartPosition");
  if (Has(row, start)) {
    // Best and worst position both begin at the start position. CheckedInt32 guards the narrowing
    // from the 64-bit value.
    car.StartPosition = row.Int64(start);
    car.BestPosition = CheckedInt32(car.StartPosition);
    car.WorstPosition = CheckedInt32(car.StartPosition);
  }
  // Must be read before Class, whose text is compared with this number: class 3 with the text "3"
  // has no name, with "GT" it has one.
  ReadInt(row, "ClassNr", car.ClassNr);
  const int classColumn = Column(row, "Class");
  if (Has(row, classColumn)) {
    const QString className = row.Text(classColumn);
    // The writers put the class index as text for a class without a name: that is no name.
    const bool named = className != QString::number(car.ClassNr);
    if (named) car.ClassName = className;
    // A number outside 0 to kMaxClassNr is not used as an index. A named class is looked up, or
    // added, by its name; an unnamed one gets -1, which the InRange test then passes over.
    if (car.ClassNr < 0 || car.ClassNr > kMaxClassNr) {
      car.ClassNr = named ? GetClassIndex(session, className, true) : -1;
      if (session.ClassLeaders.InRange(car.ClassNr)) session.ClassLeaders[car.ClassNr].ClassName = className;
    } else {
      // The table only grows: class 4 needs a length of 5. An unnamed class gets its slot as well,
      // so the car's ClassNr is a valid index.
      if (session.ClassLeaders.Length() < car.ClassNr + 1) session.ClassLeaders.SetLength(car.ClassNr + 1);
      if (named) session.ClassLeaders[car.ClassNr].ClassName = className;
    }
  }
  ReadText(row, "HomeTown", car.HomeTown);
  ReadText(row, "Nation", car.Nation);
  ReadText(row, "Sponsor", car.Sponsor);
  ReadText(row, "Chassis", car.Chassis);
  ReadText(row, "Engine", car.Engine);
  ReadText(row, "Tires", car.Tires);
  ReadInt(row, "Points", car.Points);
  ReadInt(row, "PrevBestTime", car.PrevBestTime);
  ReadText(row, "TeamName", car.TeamName);
  ReadInt(row, "QualifyingPosition", car.QualifyingPosition);
  car.Make = (car.Engine + QLatin1Char(' ') + car.Chassis).trimmed();
  // Zero or less means no time, so the minimum is taken only when both exist: 61000 and 60500 give
  // 60500. ReadStanding runs later and replaces the result when the Session row has its own
  // OverallBestTime.
  if (car.PrevBestTime <= 0) {
    car.OverallBestTime = car.FastTime;
  } else if (car.FastTime <= 0) {
    car.OverallBestTime = car.PrevBestTime;
  } else {
    car.OverallBestTime = std::min(car.FastTime, car.PrevBestTime);
  }

  const int fullName = Column(row, "FullName");
  if (Has(row, fullName)) {
    const QString name = row.Text(fullName);
    // Split at the first blank, which stays on the first name: "First Middle Last" gives "First "
    // and "Middle Last". A single word is a last name.
    const qsizetype blank = name.indexOf(u' ');
    if (blank < 0) {
      car.FirstName.clear();
      car.LastName = name;
    } else {
      car.FirstName = name.left(blank + 1);
      car.LastName = name.mid(blank + 1).trimmed();
    }
  }
  // Names of their own win over the split full name.
  ReadText(row, "FirstName", car.FirstName);
  ReadText(row, "LastName", car.LastName);
  // Needed a second time: name columns that hold empty text rather than NULL have just overwritten
  // both the split name and the earlier fallback.
  if (car.FirstName.isEmpty() && car.LastName.isEmpty() && !shortName.isEmpty()) car.LastName = shortName;
}

// Phase 1: the car's standing from its Session row.
void ReadStanding(Session& session, SessionReloadState& state, int32_t carIndex) {
  SqliteTable& table = *state.Session;
  state.Filter(table, QStringLiteral("Number = ?"), {session.LiveCompetitors[carIndex].RegNr});
  // The row is keyed by class too: a car whose class was named or changed during the session has
  // a row for each, and the one with the most laps is where it stands.
  const QString order = table.ActiveIndex();
  table.SetOrderClause(QStringLiteral("\"Laps\" DESC, rowid DESC"), QStringLiteral("MostLaps"));
  SqliteStatement row = table.Select();
  const bool found = row.Step();
  // Filter and order are put back before the early return below, so the next car finds the table
  // as this one did. The values still come from row, a statement of its own.
  table.ClearFilter();
  table.SetActiveIndex(order);
  if (!found || !Has(row, "Rank")) return;

  TCompetitorInfo& car = session.LiveCompetitors[carIndex];
  car.Rank = row.Int32(Column(row, "Rank"));
  // A rank outside the limits stays on the car but makes no RankOrder entry.
  const bool ranked = car.Rank >= 1 && car.Rank <= kMaxRank;
  if (ranked) {
    // RankOrder is indexed by the rank itself, so rank 5 needs a length of 6. When two cars carry
    // the same rank, the one read later holds the slot.
    if (session.RankOrder.Length() < car.Rank + 1) session.RankOrder.SetLength(car.Rank + 1);
    session.RankOrder[car.Rank].CompetitorIndex = carIndex;
  }
  const int laps = Column(row, "Laps");
  if (Has(row, laps)) {
    car.Laps = row.Int32(laps);
    if (ranked) session.RankOrder[car.Rank].Laps = car.Laps;
  }
  ReadInt(row, "ElapsedTime", car.ElapsedTime);
  ReadText(row, "TrackStatus", car.TrackStatus);
  ReadInt(row, "TOD", car.TOD);
  if (Has(row, "LapTime")) {
    car.LapTime = row.Int64(Column(row, "LapTime"));
    car.LastSpeed = LapSpeed(session, car.LapTime);
  }
  if (Has(row, "FastTime")) {
    car.FastTime = row.Int64(Column(row, "FastTime"));
    car.BestSpeed = LapSpeed(session, car.FastTime);
  }
  if (Has(row, "FastLap")) {
    car.FastLap = row.Int32(Column(row, "FastLap"));
    if (car.FastLap >= 1 && car.FastLap <= kMaxRestoredLap) {
      RestoreLapSectionTimes(session, state, carIndex, car.FastLap);
      // The car is looked up again, so that nothing relies on a reference taken before
      // RestoreLapSectionTimes worked on the session. The InRange test covers a fastest lap that
      // has no entry in LapTimes.
      TCompetitorInfo& restored = session.LiveCompetitors[carIndex];
      if (restored.LapTimes.InRange(restored.FastLap)) restored.BestLap = restored.LapTimes[restored.FastLap];
    }
  }
  TCompetitorInfo& c = session.LiveCompetitors[carIndex];
  ReadInt(row, "OverallRank", c.OverallRank);
  ReadInt(row, "OverallBestTime", c.OverallBestTime);
  ReadText(row, "Status", c.Status);
  ReadInt(row, "PitStops", c.PitStops);
  ReadInt(row, "LastPitLap", c.LastPitLap);
  // When present, this replaces the start position read from the Competitors row.
  ReadInt(row, "StartPosition", c.StartPosition);
  ReadInt(row, "LapsLed", c.LapsLed);
  ReadGap(session, row, "LapsBLeader", "TimeBLeader", c.BehindLeader);
  ReadGap(session, row, "LapsBPrec", "TimeBPrec", c.BehindPrev);

  const double elapsed = double(c.ElapsedTime) / 1000.0 / Scale(session);
  // Over all cars this leaves the session with the greatest elapsed time and that car's flag:
  // 1800000 at scale 1 is 1800 seconds and replaces anything lower. Cars with fewer than two laps
  // are not asked.
  if (c.Laps >= 2 && elapsed > session.LiveSessionInfo.ElapsedTime) {
    session.LiveSessionInfo.ElapsedTime = elapsed;
    session.LiveSessionInfo.FlagStatus = c.TrackStatus;
  }
}

// Phase 1: the car's stints, found by its race number.
void ReadStints(Session& session, SessionReloadState& state, int32_t carIndex) {
  SqliteTable& table = *state.Stints;
  state.Filter(table, QStringLiteral("Number = ?"), {session.LiveCompetitors[carIndex].Number});
  OrderBy(table, QStringLiteral("Car"),
          {QStringLiteral("Number"), QStringLiteral("StartTime"), QStringLiteral("EndTime")});
  const int64_t count = table.RecordCount();
  TCompetitorInfo& car = session.LiveCompetitors[carIndex];
  // Sized once from the count; the loop below stops at the array's end or at the last row,
  // whichever comes first, so a differing count cannot write past the array.
  car.Stints.SetLength(CheckedInt32(count));
  SqliteStatement row = table.Select();
  for (int32_t k = 0; k < car.Stints.Length() && row.Step(); ++k) {
    TStint& stint = car.Stints[k];
    ReadText(row, "SessionCode", stint.SessionCode);
    ReadText(row, "Number", stint.Number);
    ReadInt(row, "TransponderID", stint.TransponderID);
    ReadText(row, "DriverName", stint.DriverName);
    ReadInt(row, "StartLap", stint.StartLap);
    ReadInt(row, "EndLap", stint.EndLap);
    ReadInt(row, "StartTime", stint.StartTime);
    ReadInt(row, "EndTime", stint.EndTime);
    if (Has(row, "StartTOD")) stint.StartTOD = row.Double(Column(row, "StartTOD"));
    if (Has(row, "EndTOD")) stint.EndTOD = row.Double(Column(row, "EndTOD"));
    ReadInt(row, "StartRank", stint.StartRank);
    ReadInt(row, "EndRank", stint.EndRank);
    // Derived, not stored: 60000 to 3660000 gives 3600000. A stint whose end is not after its
    // start counts as 0, never negative.
    stint.DriveTime = stint.StartTime < stint.EndTime ? stint.EndTime - stint.StartTime : 0;
  }
  table.ClearFilter();
}

// Each row makes or finds its car, which must exist before ReadStanding and ReadStints can look up
// their rows by its number. An abort takes effect between cars, so a car begun is finished.
void Phase1(Session& session, SessionReloadState& state) {
  SqliteTable& table = *state.Competitors;
  state.Filter(table, QString(), {});
  OrderBy(table, QStringLiteral("Number"), {QStringLiteral("Number")});
  const int64_t rowCount = table.RecordCount();
  SqliteStatement row = table.Select();
  const int number = Column(row, "Number");
  int64_t rowNumber = 0;
  while (!session.AbortSessionRestore && row.Step()) {
    ++rowNumber;
    if (state.ShowsProgress()) {
      // Counts the rows already done, not the one in hand: row 26 of 50 shows 50 percent, the
      // first row 0.
      const double p = rowCount > 0 ? double(rowNumber - 1) / double(rowCount) * 100.0 : 0.0;
      // The estimate divides by p, so 0 percent gets a text without one. At 50 percent and an
      // elapsed time of 4 the estimate is 8.
      if (p > 0) {
        const double now = state.Elapsed();
        state.Show(QStringLiteral("Loading Session\r\n") + state.Name + QStringLiteral("\r\n") + ReloadPercentText(p) +
                   QStringLiteral("%\r\nPhase 1: Elapsed: ") + ReloadTimeText(now) +
                   QStringLiteral("\r\n Estimated: ") + ReloadTimeText(now * 100.0 / p));
      } else {
        state.Show(QStringLiteral("Loading Session \r\n") + state.Name + QStringLiteral("\r\n") +
                   FormatGeneral(p, 15, DecimalSeparator()) + QLatin1Char('%'));
      }
    }
    if (!Has(row, number)) continue;
    int32_t carIndex = -1;
    try {
      carIndex = GetCompetitorIndex(session, row.Text(number), -1, true);
    } catch (const ESessionLimit& e) {
      // A file with more cars than a session holds keeps the first of them.
      CurrentSettings().DebugLogFile.WriteLine(e.Message());
      continue;
    }
    if (carIndex < 0) continue;  // an all-blank number names no car
    ReadCompetitorRow(session, row, session.LiveCompetitors[carIndex]);
    ReadStanding(session, state, carIndex);
    ReadStints(session, state, carIndex);
  }
  table.ClearFilter();
}

// Phase 3 steps 2 to 4 for one car: best lap, optimal lap, sorted laps, average and second best.
void DeriveCarBests(Session& session, SessionReloadState& state, TCompetitorInfo& car) {
  if (car.LapTimes.InRange(car.FastLap)) car.BestLap = car.LapTimes[car.FastLap];

  try {
    // The optimal lap is the sum of the best times of the sections whose type contains S but not
    // P. It needs all of them: 20100, 31400 and 28500 give 80000, but if one is missing the total
    // is 0, not a partial sum that would look like a very fast lap.
    car.BestSections.LapTime = 0;
    for (int32_t i = 0; i < session.TrackData.Sections.Length(); ++i) {
      const QString& type = session.TrackData.Sections[i].SectionType;
      if (!type.contains(u'S') || type.contains(u'P')) continue;
      const int32_t s = FindSection(session, session.TrackData.Sections[i].Name);
      if (car.BestSections.SectionTimes.InRange(s) && car.BestSections.SectionTimes[s].SectionTime >= 1) {
        car.BestSections.LapTime += car.BestSections.SectionTimes[s].SectionTime;
      } else {
        car.BestSections.LapTime = 0;
        break;
      }
    }
  } catch (const Exception&) {
    // A failure here is reported with the car's number and does not end the reload; the bests
    // below are still derived.
    if (state.Progress) state.Progress->ShowMessage(QStringLiteral("Competitor:") + car.RegNr);
  }

  if (car.LapTimes.IsEmpty()) return;
  // Sorted as a copy, because LapTimes is indexed by lap number and must keep its order.
  car.BestLaps = car.LapTimes.Copy();
  SortLapsByTime(car.BestLaps);
  car.AverageLapTime = CalcAverageLapTime(car.LapTimes, 0);
  // Passes every entry below FastTime, such as laps without a time, then the fastest lap itself.
  // With 0, 60100, 60400 and a FastTime of 60100 it stops at index 1 and takes index 2, 60400. An
  // equal second lap counts as second best; with no entry left, the fields stay as they were.
  int32_t i = 0;
  while (i < car.BestLaps.Length() && car.BestLaps[i].LapTime < car.FastTime) ++i;
  ++i;
  if (i < car.BestLaps.Length()) {
    car.SecondBestLap = car.BestLaps[i].Lap;
    car.SecondBestTime = car.BestLaps[i].LapTime;
  }
}

}  // namespace

// The base class logs, so failures are recorded even when a reload shows no progress.
void ReloadProgress::ShowMessage(const QString& text) { qWarning().noquote() << text; }

// One object serves every caller; it is the plain base class, whose kind is None.
ReloadProgress& NoReloadProgress() {
  static ReloadProgress progress;
  return progress;
}

bool LoadSessionFromDatabase(Session& session, ReloadProgress& Progress, bool HideProgressForm, double StartDateTime,
                             const QString& TeamCars) {
  // Tested before anything is touched, so a refused call leaves the running reload and the model
  // alone.
  if (reloadRunning) return false;
  if (!SessionDb().TnSDatabase || !SessionDb().TnSDatabase->IsOpen())
    throw EDatabaseError(QStringLiteral("No session database is open"));
  // Taken after both checks; from here on every exit releases the flag.
  const ReloadGuard guard;

  SessionReloadState state;
  state.Progress = &Progress;
  state.Clock.start();
  state.T1 = 0.0;
  // An abort left over from an earlier reload would end this one at its first row.
  session.AbortSessionRestore = false;
  // The name shown to the user: "Spring_Race.db" becomes "Spring Race".
  state.Name = QFileInfo(SessionDb().TnSDatabase->FileName()).completeBaseName().replace(u'_', u' ');
  state.Competitors = LocalTable(SessionDb().CompetitorsTable, "Competitors");
  state.Session = LocalTable(SessionDb().SessionTable, "Session");
  state.SessionLog = LocalTable(SessionDb().SessionLogTable, "SessionLog");
  state.SessionInfo = LocalTable(SessionDb().SessionInfoTable, "SessionInfo");
  state.SectionInfo = LocalTable(SessionDb().SectionInfoTable, "SectionInfo");
  state.SectionLog = LocalTable(SessionDb().SectionLogTable, "SectionLog");
  state.Stints = LocalTable(SessionDb().StintsTable, "Stints");
  state.LineCrossingLog = LocalTable(SessionDb().LineCrossingLogTable, "LineCrossingLog");

  // The session and its track.
  const int64_t sessionRow = SelectSession(session, state, StartDateTime);
  // Must come before Phase1, whose speeds and gaps use the track length, run type, time digits and
  // scale of LiveSessionInfo.
  LoadSessionInfoFromDatabase(session, *state.SessionInfo, sessionRow);
  // The logs are read meanwhile; the cars' standings wait for them.
  state.StartReadingLogs();

  // Phase 1: cars, standings and stints.
  Phase1(session, state);
  // Class ranks read the run type of the display record, which a fresh run has not set yet.
  SelectDisplaySource(session);

  UpdateClassRank(session);
  // Counted after Phase1, which fills in each car's Laps; a negative count adds nothing.
  state.Total = 0;
  for (int32_t i = 0; i < session.LiveCompetitors.Length(); ++i)
    state.Total += std::max(session.LiveCompetitors[i].Laps, 0);

  // The team car is complete before all others; a number that is not in the session makes no car.
  ForgetTeamCar(session);
  FollowTeamCar(session, TeamCars);
  // With no team car in the session this is skipped, and the loops below then treat every car
  // alike.
  if (session.LiveCompetitors.InRange(session.TeamCarIndex)) {
    RestoreLapTimes(session, state, session.TeamCarIndex);
    RestoreCarSectionTimes(session, state, session.TeamCarIndex);
    // The copy takes the laps just restored.
    RefreshTeamCarCopy(session, session.LiveCompetitors);
  }

  // Phase 2: lap times.
  state.Done = 0;
  // No percentage equals -1, so the first one of this phase differs from it. T1 marks the phase's
  // own start, apart from the time phase 1 took.
  state.ShownPercent = -1;
  state.T1 = state.Elapsed();
  for (int32_t i = 0; i < session.LiveCompetitors.Length() && !session.AbortSessionRestore; ++i)
    if (i != session.TeamCarIndex) RestoreLapTimes(session, state, i);

  if (HideProgressForm && Progress.ProgressKind() == ReloadProgress::Kind::Label && Progress.OnForm())
    Progress.HideForm();

  SelectDisplaySource(session);
  // The lists must be rebuilt from the restored laps before the class positions of each lap are
  // worked out on them.
  RebuildLapPositionLists(session, false);
  for (int32_t lap = 0; lap < session.LapPositionLists.Length(); ++lap) UpdateLapClassPositions(session, lap);

  // Phase 3: section times and crossings, then each car's bests. The display copy lets go of the
  // cars first: shared, every car's laps would be copied whole at its first section time, and the
  // laps they were copied from freed at the next display choice (step 10 makes that choice anew).
  session.DisplayCompetitors = ArrayOfCompetitors();
  state.Done = 0;
  state.ShownPercent = -1;
  state.T1 = state.Elapsed();
  for (int32_t i = 0; i < session.LiveCompetitors.Length(); ++i) {
    // The team car already has its section times and only needs its bests. An abort stops the
    // reading, but bests are still derived for every car from what was read.
    if (i != session.TeamCarIndex && !session.AbortSessionRestore) RestoreCarSectionTimes(session, state, i);
    DeriveCarBests(session, state, session.LiveCompetitors[i]);
  }

  // The display cars were emptied before this phase, so they must be chosen again before the best
  // laps are recalculated and the function returns.
  SelectDisplaySource(session);
  RecalculateBestLaps(session);
  // The earlier copy was taken before DeriveCarBests ran, so it lacks the team car's bests.
  RefreshTeamCarCopy(session, session.LiveCompetitors);

  state.Show(QStringLiteral("Loaded Session \r\n") + state.Name + QStringLiteral("\r\n Load Time: ") +
             ReloadTimeText(state.Elapsed()));
  // Also reached after an abort: true says that a reload ran, not that every row was read.
  return true;
}

// The reload runs later, on the session current then.
void InstallSessionDatabaseReloader(std::function<QString()> teamCars) {
  // The team-car list is asked for at the moment of the reload. The start time 0 picks the latest
  // session, and the request to hide the form has no effect because NoReloadProgress is not a
  // label.
  SetSessionDatabaseReloader([teamCars](SessionUi&) {
    LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0, teamCars ? teamCars() : QString());
  });
}
