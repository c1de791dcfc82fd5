#pragma once

// The CSV importer: a session CSV file (the layout of store/CsvExport.h, as the series' timing
// website publishes it per session) becomes a session of the live model and rows of the session
// database. "Process File" reads the file into the model and the SessionLog, SectionLog and
// LineCrossingLog tables; "Apply" derives what the file does not carry and names the database file
// after the session. The importer window binds its check boxes to Options and its caption, memo
// and dialogs to Host; tools and tests run it without a window.

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "model/SessionBound.h"

struct CsvImportStatements;
struct TCompetitorInfo;
struct TLapTimes;
class CsvRecordSource;

// The window's check boxes, read by Apply while its passes run (a pass stops early when its box is
// unchecked meanwhile).
struct CsvImportOptions {
  bool Crossings = false;  // "Crossings": gaps on track at every timing line
  bool Sections = false;   // "Sections": gaps on track in every section, and
  bool PitStops = true;    // "Pit Stops": pit stops seen in the pit-lane section
  bool Laps = true;        // "Laps/PQRank": gaps, best laps and ranks lap by lap
  bool RaceRank = false;   // "Race Rank": positions at the end of every lap; Process File sets it for races
};

// What the importer needs of its window. Unset members: nothing shown, messages logged, the
// session-type question answered with its default.
struct CsvImportHost {
  std::function<void(const QString& text)> Caption;      // the window's caption
  std::function<void(const QString& line)> Output;       // one progress line of the memo
  std::function<void(const QString& text)> ShowMessage;  // a message the user must see
  // The "Session Type" input box: the answer as typed, or `current` when cancelled.
  std::function<QString(const QString& current)> AskSessionType;
  // Disconnects the results feed (the main window's "Connect to Timing & Scoring" item).
  std::function<void()> DisconnectFeed;
  // Lets queued window messages run (repaint, a click on a check box).
  std::function<void()> ProcessMessages;
  // Opens the session database again after its file was renamed; unset: OpenSessionDatabase.
  std::function<bool(const QString& fileName)> ReopenDatabase;
};

// Reads a session CSV file into records (store/CsvFileReader.h: the encoding found, quoted line ends
// kept in their record, characters that cannot be part of a record dropped). Raises EInOutError
// naming the file when it cannot be read. Process File reads the file a record at a time instead.
QStringList LoadSessionCsvLines(const QString& fileName);

// The session type a session CSV's file name gives: the letter of the writer's default name
// ("<event>-<run>_R_2026-12-13.csv"), else the last of the words "Test", "Prac", "Qual", "Race" (any
// case) in it; empty when it gives none.
QString SessionTypeOfCsvName(const QString& fileName);

// The stand-in length of a speed-trap column whose length no layout gives, in miles: a speed of up to
// 500 mph kept as a time in whole milliseconds over it reads back to the thousandth, and one down to
// a fifth of a mph (at time scale 1) still fits the 32-bit time.
inline constexpr double kTrapStandInMiles = 100.0;

// The session type a session CSV's rows show, as a feed shows it: "R" when every car starts together
// (its first row is lap 1, begun before the first car round ended its lap 1), each car's laps end
// later as they count up from that one start, and the session runs at least
// kRaceSignMinimumSeconds; empty otherwise (practice, qualifying and tests look alike).
inline constexpr double kRaceSignMinimumSeconds = 20.0 * 60.0;
QString SessionTypeOfCsvRows(const QStringList& lines);

class CsvImporter : public SessionBound {
 public:
  explicit CsvImporter(Session& session) : SessionBound(session) {}
  // The type the program's own file was saved with (its "Session Type" column): offered first.
  QString SavedSessionType;
  // The type the file's name gives (SessionTypeOfCsvName): the question offers it, the answer decides.
  QString FileSessionType;
  // The type the file's rows show (SessionTypeOfCsvRows), offered when its name gives none.
  QString RowsSessionType;
  CsvImportOptions Options;
  CsvImportHost Host;
  // The team-car list (car numbers joined by commas) that Apply restores.
  QString TeamCars;

  // Every row or value that could not be imported, as "Line <n>: <reason>" (n counts from 1, the
  // header being line 1), and the number of rows that were.
  QStringList Problems;
  int32_t RowsImported = 0;
  // Data rows read (blank lines aside), rows refused whole, and exact repeats of a row read before,
  // which are skipped ("Line <n>: a repeat of line <m>" in Repeats).
  int32_t RowsRead = 0;
  int32_t RowsRefused = 0;
  int32_t RowsRepeated = 0;
  // The first kMaxNamedRepeats repeats (and refused rows in Problems), then one line counting the rest.
  static constexpr qsizetype kMaxNamedRepeats = 1000;
  QStringList Repeats;
  // Characters the reading dropped from the rows (a NUL, a byte order mark inside the file).
  qint64 CharactersDropped = 0;
  // Byte order marks dropped from inside the file (two files joined): no row is refused for them.
  qint64 MarksDropped = 0;

  // The closing line of Process File: rows read, refused and repeated, laps imported.
  QString Summary() const;

  // "Process File" on fileName. False, with the reason shown, when the file cannot be read or is no
  // session CSV (nothing imported then); true otherwise, also when some rows were skipped (Problems).
  bool ProcessUnicode(const QString& fileName);
  // Process File on lines already read (the first being the header).
  bool ProcessLines(const QStringList& lines);
  // Process File on records read twice from their source: the type the rows show is asked for
  // before the first row is imported; memory stays that of one record.
  bool ProcessRecords(CsvRecordSource& source);

  // The header line's section columns become TrackData's sections. False when the line does not
  // begin with the eight fixed columns (nothing changed then).
  bool ProcessHeader(const QString& Line);
  // One data row; false, with the reason in Problems, when the row was skipped. lineNumber only
  // labels the problem.
  bool ProcessLine(const QString& Line, int32_t lineNumber = 0);

  // "Apply".
  void ApplyImport();

 private:
  void Caption(const QString& text) const;
  void Output(const QString& line) const;
  void ShowMessage(const QString& text) const;
  void ProcessMessages() const;
  void Problem(int32_t lineNumber, const QString& reason);
  // A lap, section or crossing row the session database refused: counted, the first one named.
  void RowNotWritten(const Exception& e);
  // The rows not written, as one problem of the file and a failed write of the run.
  void TellRowsNotWritten();
  // Writes the lap, section and crossing rows still held in their batches.
  void FlushHeldRows();
  // The row's car, made when new; -1 (the reason told) when it cannot be.
  int32_t RowCar(const QString& number, int32_t lineNumber);
  void AskSessionType();
  CsvImportStatements& Statements();
  // A row of the file with the rows its carried columns hold (store/CsvExport.h).
  bool ProcessFileRow(const QString& record, int32_t lineNumber);
  // The steps of one data row (ProcessLine).
  struct Row;
  struct ExitBefore;
  enum class RowKind { Refused, Lap, WithoutLaps, StopInProgress, BestLap, StopFlag, Status, PlacedBehind };
  RowKind ReadFixedFields(QStringView& rest, int32_t lineNumber, Row& row);
  bool ReadSectionValues(QStringView& rest, int32_t lineNumber, Row& row);
  int32_t CheckedRowCar(const Row& row, int32_t lineNumber);
  bool ApplyRowClass(int32_t index, const QString& className, int32_t lineNumber);
  void ApplyClassAndDriver(TCompetitorInfo& car, const Row& row);
  bool OpenStopBeforeFirstLap(TCompetitorInfo& car, const Row& row);
  TLapTimes& ApplyLapRecord(TCompetitorInfo& car, const Row& row);
  void AdvanceSessionClock(const Row& row);
  void ApplySectionTimes(TCompetitorInfo& car, TLapTimes& lap, const Row& row);
  int32_t PitColumnSection(bool last) const;
  std::optional<int64_t> PitColumnTime(const Row& row, const QString& name) const;
  ExitBefore CloseStopBefore(TCompetitorInfo& car, TLapTimes& lap, const Row& row);
  void ApplyLocation(TCompetitorInfo& car, TLapTimes& lap, const Row& row, const ExitBefore& exit);
  bool PitRowEnters(const Row& row) const;
  void OpenStopOfPitLap(TCompetitorInfo& car, TLapTimes& lap, const Row& row, const ExitBefore& exit);
  void ApplyBestLap(TCompetitorInfo& car, const TLapTimes& lap);
  void WriteSessionLogRow(const TCompetitorInfo& car, const TLapTimes& lap);
  void WriteLapCrossings(const TCompetitorInfo& car, TLapTimes& lap, const QString& location);
  // A row of lap 0 without times: a car that completed no lap.
  bool ProcessCarWithoutLaps(const QString (&fields)[8], int32_t lineNumber);
  // A row of a stop on the lap in progress (no lap time, the pit entry's session time).
  bool ProcessStopInProgress(const QString (&fields)[8], int32_t lap, int32_t lineNumber);
  // A row of the flag a stop began under where its lap's row says another (Location kSessionCsvStopFlag).
  bool ProcessStopFlag(const Row& row, int32_t lineNumber);
  // chequerSeconds_ in ms x TimeScale.
  int64_t ChequerTime() const;
  // A row of the car's best lap where its rows do not give it (Location kSessionCsvBestLap).
  bool ProcessCarriedBestLap(const Row& row, int32_t lineNumber);
  // The car's best lap as such a row gave it: its FastTime and FastLap, which no lap replaces.
  void ApplyCarriedBestLap(TCompetitorInfo& car) const;
  // A row of the car's status (Location kSessionCsvStatus).
  bool ProcessCarriedStatus(const Row& row, int32_t lineNumber);
  // Whether the file carries the program's own rows, and so every car's status.
  bool CarriesStatuses() const { return carriedAfter_ >= 0; }
  // Each car of the file takes the status it carries ("Active" without a row of its own).
  void ApplyCarriedStatuses();
  // The cars without a lap stand among themselves in the order the file lists them.
  void PlaceCarsWithoutLaps();
  // A car without a lap keeps the flag its row gives (the session's rows give one where it has none).
  void KeepFlagsWithoutLaps();

  // Derivation passes of Apply (CsvImportDerivations.cpp).
  void ApplyCalculations();
  void BestSectionsPass();
  int64_t GapAtTimeLinesPass();
  int64_t GapInSectionsPass(const std::function<QString()>& elapsed);
  // The laps pass's values of each lap row, by row id, while the race rank pass that follows it has
  // not written them with its own.
  struct HeldLapRows;
  int64_t LapsPass(HeldLapRows* held);
  int64_t RaceRankPass(HeldLapRows* held);
  void WriteHeldLapRows(HeldLapRows& held);
  // The race ranks of every lap from the model alone, when there is no database to rank in.
  int64_t RaceRankFromLaps();
  void RenameDatabase();
  double Elapsed() const;

  // Section index of every section column of the header (-1 for a column without a section).
  std::vector<int32_t> columnSections_;
  // The header has the pit columns of the program's own files (IL and OL).
  bool hasPitColumns_ = false;
  // The carried columns' places among the columns after the fixed ones (-1: none).
  qsizetype carriedBefore_ = -1;
  qsizetype carriedAfter_ = -1;
  std::shared_ptr<CsvImportStatements> statements_;
  int64_t problemsNotNamed_ = 0;
  int64_t rowsNotWritten_ = 0;
  QString firstNotWritten_;
  // The chequered flag came out after this many session seconds (-1: no lap ended under it).
  double chequerSeconds_ = -1.0;
  // The best laps (time in ms x TimeScale, lap) the file gave by car number, apart from its laps.
  QHash<QString, std::pair<int64_t, int32_t>> carriedBest_;
  // The statuses the file carries, by car number.
  QHash<QString, QString> carriedStatus_;
  // The cars of the rows of lap 0 (cars without a lap), in file order, and the flag each row gives.
  QStringList carsWithoutLaps_;
  QHash<QString, QString> flagWithoutLaps_;
  // The cars the live race order placed behind a car with fewer laps, in file order.
  QStringList placedBehind_;
  // The cars the file's rows named: what the import derives is theirs alone.
  QSet<QString> rowCars_;
  QElapsedTimer clock_;
};
