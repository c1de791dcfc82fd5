#pragma once

// The pit stop analysis: one row per pit stop of the followed cars (in lap, pit lane, out lap, what
// the stop cost against a base lap, positions and laps around it, the stint before it), kept in a
// table of a private in-memory database so that the window can filter and sort it with SQL.
// Window-free: the window, the headless tool and the tests drive it alike.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "model/SessionBound.h"
#include "platform/SqliteDatabase.h"
#include "store/ReportWorkTable.h"

struct TCompetitorInfo;

// The window's options that change the rows.
struct PitStopAnalysisOptions {
  bool showAll = false;              // "Show All Cars"
  QString cars;                      // "92,45": only these cars (a view name asked for them)
  bool excludeOtherClasses = false;  // "Exclude Other Classes"
  bool timeLostVsLeader = false;     // "Timelost vs. Leader"
  bool showPrePit = true;            // "Show Pre Pit Laptimes"
  bool showPostPit = true;           // "Show Post Pit Laptimes"
  bool addAtChecker = true;          // "Add Pit Stop At Checker"
  bool excludeNonGreen = false;      // "Exclude non-Green Stops"
  bool customFilterOn = false;       // "Custom Filter"
  QString customFilter;              // one WHERE expression over the fields, times in seconds
  // Whether a class's item is checked; null: every class is.
  std::function<bool(const QString& className)> classChecked;
  // A floating window lists its cars in its caption; a docked one does not.
  bool floating = true;
};

// The fields of the table, in order.
const QStringList& PitStopAnalysisFields();

class PitStopAnalysis : public SessionBound {
 public:
  // tag: the window's number in the table's name.
  explicit PitStopAnalysis(Session& session, int tag = 0);
  ~PitStopAnalysis();

  PitStopAnalysisOptions options;

  // "<pid>_PitStop_<tag>".
  QString TableName() const;
  bool HasTable() const;
  // The table (null until the first refresh).
  SqliteTable* Table();
  const SqliteTable* Table() const;

  // Builds the table when there is none, else refills it in place (rows keyed by Car and Lap), then
  // computes Total, Average and TimeLost. Reads LiveCompetitors and never changes them.
  void RefreshPitStops();
  // Drops the table (the next refresh builds it anew).
  void Drop();

  // "Pit Stops " and, while floating without "Show All Cars", the numbers of the cars listed; a car
  // whose rows failed is named too. On a track without pit lines it ends "- stops estimated from long
  // laps, no pit lines ".
  const QString& Caption() const { return caption_; }
  // Cars skipped because their data could not be read, with why.
  const QStringList& FailedCars() const { return failedCars_; }
  // The error of the last custom filter refused (empty when it applied).
  const QString& FilterError() const { return filterError_; }

  // "Set Base Laptime" for the rows of one lap: answer is time text ("1:45.5") or a number with
  // either decimal separator. Sets BaseLap on every row of that lap and TimeLost with the base laps
  // of the current line geometry. Returns false (nothing changes) when the answer is no time.
  bool SetBaseLaptime(int lap, const QString& answer);
  // The prompt's default for a row's base lap: its number as text, empty when it has none.
  static QString BaseLapDefault(const SqliteValue& baseLap);
  // Reads a typed base lap: time text or a number with "." or ","; nullopt when it is neither.
  static std::optional<double> ParseBaseLap(const QString& answer);

  // Removes every stop entry whose pit-lane time is 0 from the live cars (the one command that
  // changes the model); returns how many went.
  int DeleteEmptyPitStops();

  // Checks a custom filter: one expression over the table's fields, nothing after it. Empty when
  // it is sound, else the engine's message.
  QString CheckFilter(const QString& expression);

  // A title click: the field first, the previous first field second; a second click on the same
  // field descends. False when the table has no such field.
  bool SelectIndex(const QString& field);
  QString SortField, PreviousSortField;

  // The table as Save CSV writes it (every row the filter passes, every field).
  QByteArray Csv() const;

  // Whether "Timelost vs. Leader" and the session make this stop's base lap the leader's; the
  // leader's lap that ended before the car's lap L (nullopt: none found; -1: the leader's lap L
  // ended later than the car's).
  std::optional<double> LeaderBaseLap(const TCompetitorInfo& car, int lap);

 private:
  void Define();
  void ApplyFilter();
  void FillCar(const TCompetitorInfo& car);
  void RunSqlStep();

  int tag_ = 0;
  SqliteDatabase db_;
  std::unique_ptr<ReportWorkTable> work_;
  QString caption_;
  QStringList failedCars_;
  QString filterError_;
  // A stop is read over two laps, its in-lap ending in the lane (found at the last refresh).
  bool lapsEndInLane_ = false;
};

// The section type rule: whether a column of a section of this type is hidden by the options.
struct PitSectionOptions {
  bool logical = false, physical = false, intermediate = false, custom = false;
};
bool SectionTypeHidden(const QString& sectionType, const PitSectionOptions& options);

// Every car's stops with the window's other defaults, one display pass and one refresh over the
// session as it stands: what the headless tool writes. failed: the cars whose stops could not be read.
QByteArray PitStopAnalysisOfEveryCar(Session& session, QStringList& failed);

// The table as CSV: titles, then one line per row; floats rounded to the millisecond, TOD as time of
// day. Lines end with CR LF.
QByteArray PitStopTableCsv(const SqliteTable& table);
