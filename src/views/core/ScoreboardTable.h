#pragma once

// The scoreboards without their window: each board keeps one record per car in an in-memory table
// of the session database ("<pid>_Scoreboard_<tag>", a temp table), refilled from the display data
// on every display tick, then read in its sort order through its filters into one or two grids by
// column titles. Also here: the column layouts (column files by session code, the manual and the
// built-in layouts) and the session panel's texts.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/CompetitorRecords.h"
#include "model/SessionBound.h"
#include "model/SessionRecords.h"
#include "platform/SqliteTable.h"
#include "views/core/FieldsFiles.h"

class CellTable;
class IniFile;
class SqliteDatabase;

// The menu checks and values the table build and the grid fill read.
struct ScoreboardOptions {
  bool AutoDisplayMode = true;
  bool ShowAllCars = true;
  bool ExcludeOtherClasses = false;
  bool ShowAsSpeed = false;
  int32_t TopRow = 0;
  // A class whose item in the Classes submenu is unchecked (only asked with two classes or more).
  std::function<bool(const QString& className)> ClassHidden;
};

// Run type "Q", series "INDY", a road course: the two-grid knockout qualifying.
bool IndyRoadQualifying(const TSessionInfo& session, bool isOval);

class ScoreboardTable : public SessionBound {
 public:
  ScoreboardTable(Session& session, int32_t tag);
  ~ScoreboardTable();
  ScoreboardTable(const ScoreboardTable&) = delete;
  ScoreboardTable& operator=(const ScoreboardTable&) = delete;

  // The table's fields in order (IDX first) and the chooser's names (the fields, "POS", "LD").
  static const std::vector<SqliteFieldDef>& Fields();
  static QStringList ChooserNames();
  static bool IsField(const QString& title);  // ignoring case
  QString TableName() const;

  // The table build of one display tick: created on first use (a failed creation is tried once
  // more, then raised), emptied first when rebuild is set, then one record per listed car. Turns
  // ShowAllCars on when the board came out empty without it.
  void Build(ScoreboardOptions& options, bool rebuild);
  bool Exists() const { return table_ != nullptr; }
  int64_t RecordCount() const;

  // The sort of a title double click: the same field again turns " DESC" on and off, a new one
  // takes the old sort as its second key. POS sorts by P. Nothing happens when the index fails.
  void SortBy(const QString& title);
  void SetSortField(const QString& field);  // "P" in Auto Display Mode
  const QString& SortField() const { return sortField_; }
  const QString& PreviousSortField() const { return previousSortField_; }

  // The filtered, ordered records: column names and values (of the given fields; every one when
  // none is given).
  struct Records {
    QStringList Columns;
    std::vector<std::vector<SqliteValue>> Rows;
    int ColumnOf(const QString& title) const;  // ignoring case; -1 when none
  };
  // A car's record is written again when a field the last read asked for changed (every field until
  // a read names its fields); a read that asks for more posts what waited first.
  Records Read(const ScoreboardOptions& options, const QStringList& fields = {});

  // The text of a data cell by the column catalogue. position: the record's place from 1.
  QString CellText(const QString& title, const Records& records, size_t row, int position,
                   const ScoreboardOptions& options) const;

  // Fills the grid (and the second grid of the two-grid layout, when given) from the records: row
  // counts, each record's texts in its target row, the rows no record fills emptied (texts and
  // pictures; the pictures of the filled rows are the window's). visibleRows: the first grid's fully
  // visible data rows (-1 when unknown).
  void FillGrids(const ScoreboardOptions& options, CellTable& first, CellTable* second, int visibleRows);

  QString LastCrossingCar;  // trimmed number
  TLapTimes ReferenceLap;

 private:
  void Create();
  SqliteDatabase& Database();
  // CellText with the record's columns of the title and of "Nr" already looked up.
  QString CellTextAt(const QString& title, int col, int nrCol, const std::vector<SqliteValue>& values, int position,
                     const ScoreboardOptions& options) const;
  // Whether the record's car stands better now than at the end of its last lap (the gain mark).
  bool Gains(const std::vector<SqliteValue>& values, int nrCol) const;
  // Read, without the copy.
  const Records& ReadShared(const ScoreboardOptions& options, const QStringList& fields);
  // What the last fill wrote into each row of each grid.
  struct FilledRow {
    bool Valid = false;
    std::vector<SqliteValue> Values;
    int Position = 0;
    bool Gains = false;
  };
  struct FilledGrid {
    uint64_t Identity = 0, Edits = 0;
    QString Format;
    std::vector<FilledRow> Rows;
  };
  FilledGrid filled_[2];

  int32_t tag_;
  std::unique_ptr<SqliteDatabase> own_;  // when no session database is open
  SqliteDatabase* db_ = nullptr;
  std::unique_ptr<SqliteTable> table_;
  // Each car's keys and values as last posted to the table (by competitor index), with the field
  // literal of each place. Fields no read asks for may be older than the car: a read that asks for
  // them brings every record up to date first.
  struct PostedRecord {
    SqliteRow Keys;
    SqliteRow Values;
    std::vector<const char*> Fields;
  };
  std::vector<std::optional<PostedRecord>> posted_;
  // What a build reads once for all its cars.
  struct Frame {
    bool Race = false, Qualifying = false, Oval = false, ExcludeOtherClasses = false;
    int32_t Scale = 1;
    int32_t LeaderIndex = -1;  // the qualifying leader, else the first of the order
    int32_t LeaderLaps = 0;
    int64_t LeaderTotal = 0;
  };
  Frame frame_;
  // Writes a car's record field by field through put(field, make): make() gives the value, put
  // decides whether it is worked out.
  template <class Put>
  void WriteRecord(int32_t i, TCompetitorInfo& c, Put& put);
  // Whether the car's record reads as posted in every field a read asks for.
  bool SameWhereRead(int32_t i, TCompetitorInfo& c, const PostedRecord& posted);
  // The car's whole record into scratch_, and from there into a posted record.
  void FillScratch(int32_t i, TCompetitorInfo& c);
  void KeepScratch(PostedRecord& into);
  // Whether a read asks for a field, by its literal, until the read fields or the sort change.
  bool Wanted(const char* field);
  std::unordered_map<const char*, bool> wanted_;
  // The same by the place of the field in a record (every record of a build has the same fields).
  bool WantedAt(size_t k, const char* field);
  std::vector<std::pair<const char*, bool>> wantedAt_;
  void ForgetWanted() {
    wanted_.clear();
    wantedAt_.clear();
  }
  // The fields the reads ask for (with the place, number, class and sort fields); empty while unknown.
  QStringList readFields_;
  // Whether a field is one readFields_ or the sort names.
  bool IsRead(const QString& field) const;
  // Brings every listed car's record up to date in every field.
  void PostCurrent();
  QString sortField_;
  QString previousSortField_;
  uint64_t generation_ = 0;  // of the connection the table was made on
  // The last read's records and what it asked for, until a post, an emptying or a new order.
  std::optional<Records> lastRead_;
  QString lastReadKey_;
  std::vector<SqliteValue> lastReadParams_;
  void ForgetRead() { lastRead_.reset(); }
  // Each record's values as last read (of the fields rowColumns_), by row id, until it is written.
  std::unordered_map<int64_t, std::vector<SqliteValue>> rows_;
  QStringList rowColumns_;
  void ForgetRows() { rows_.clear(); }
  // A row id of 0 or less: unknown (a queued write), every record is read again.
  void ForgetRow(int64_t id) {
    if (id > 0)
      rows_.erase(id);
    else
      rows_.clear();
  }
  // The record a build works on, and the field literal of each of its places.
  SqliteRow scratch_;
  std::vector<const char*> scratchFields_;
};

// ---- Column layouts ----

// The manual layout's default titles (19 columns, or 3 x stop-time sections + 6 with two or more).
QStringList ManualLayoutTitles(int32_t stopTimeCount, bool deltaPercent);
// The stored columns of a section (or "SessionResults" when it is missing): every non-empty title in
// order, "TOD" and "LastTime" read as "ElapsedTime" and "LapTime"; defaults when nothing is stored.
QStringList StoredColumnTitles(const IniFile& ini, const QString& section, const QStringList& defaults,
                               std::vector<int>* widths = nullptr);
// The built-in layout of the automatic mode for a session.
QStringList BuiltInLayout(const TSessionInfo& session, bool isOval, int32_t qualifyingLaps = 2);
// The scale of a wall board's font (and with it its rows and columns), for reading across a room:
// the largest scale from 1 (the chosen font) to 8 at which the board `fits` its window, to a
// hundredth; the current one stays while it fits and the gain would be under 4 %, so a board does
// not flicker between two sizes.
double BoardFillScale(double current, const std::function<bool(double)>& fits);
// A title as the title row shows it ("OR" and "QRank" as "P", "QLaps" as "NL", "QTotal" as
// "Avg. SPD" while ShowAsSpeed).
QString ShownTitle(const QString& title, bool showAsSpeed);

// ---- The session panel ----

enum class FlagPicture { Unflagged, Green, Yellow, Red, White, Checkered };
// The picture's file name in the data folder's images folder ("flag_green.png").
QString FlagPictureFile(FlagPicture picture);

struct SessionPanelTexts {
  QString Session, SessionTime, TimeToGo, GreenTime, YellowTime, YellowPeriods, TimeOfDay, TotalLaps;
  // The red-flag total, empty while the session has had no red flag (the pair is then hidden).
  QString RedTime;
  FlagPicture Flag = FlagPicture::Unflagged;
  // Captions of the labels and whether the Total Laps pair shows (by the live session).
  QString TimeToGoCaption, GreenCaption, YellowCaption;
  bool TotalLapsShown = false;
  bool Banner = false;  // the horizontal banner of INDY road qualifying
};
// The panel's values from the displayed session (an empty flag status is set to "U" there) and its
// captions from the live one.
SessionPanelTexts SessionPanel(TSessionInfo& display, const TSessionInfo& live, bool isOval);
