#pragma once

// The lap, section and crossing rows of the session being reloaded. Each table is read once, in
// runs of rows side by side, and its rows kept per car, in row order, in a compact form until that
// car's laps are rebuilt: one pass over the file instead of a query per car and lap, and each
// distinct text made once and shared by every row that holds it.

#include <QString>
#include <array>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class SqliteDatabase;
struct sqlite3_stmt;

// The distinct texts of the rows; id 0 stands for NULL. Shared by the readers of one reload: each
// reader finds the texts it met before in a TextCache of its own and comes here, under the lock, only
// for a text new to it. The texts are read once every reader has finished.
class ReloadTexts {
 public:
  ReloadTexts() : texts_(1) {}
  ReloadTexts(const ReloadTexts&) = delete;
  ReloadTexts& operator=(const ReloadTexts&) = delete;
  const QString& operator[](uint32_t id) const { return texts_[id]; }
  uint32_t Count() const { return uint32_t(texts_.size()); }

 private:
  friend class TextCache;
  // The id of the text with these UTF-8 bytes; make() gives the text when it is new.
  uint32_t Intern(std::string_view bytes, const std::function<QString()>& make);

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::mutex mutex_;
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> ids_;
  std::vector<QString> texts_;
};

// One reader's texts by their bytes, found without a lock.
class TextCache {
 public:
  explicit TextCache(ReloadTexts& texts) : texts_(texts) {}
  // The id of the row's text in column (0 for NULL).
  uint32_t Read(sqlite3_stmt* row, int column);

 private:
  uint32_t FindShort(uint64_t key) const;
  void InsertShort(uint64_t key, uint32_t id);

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  ReloadTexts& texts_;
  // Texts of up to 7 bytes, nearly all of them ("G", "S01", car numbers), packed into their key in
  // an open table; the longer ones by their bytes.
  std::vector<std::pair<uint64_t, uint32_t>> short_;
  size_t shortCount_ = 0;
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> long_;
};

// Rows appended in chunks that never move, so that growing a car's list copies nothing, and two
// lists join by handing over their chunks.
template <class Row>
class RowList {
 public:
  void push_back(const Row& row);
  // other's rows after these.
  void Append(RowList&& other);
  size_t size() const { return count_; }
  template <class Visit>
  void ForEach(Visit visit) const {
    for (const Chunk& chunk : chunks_)
      for (uint32_t i = 0; i < chunk.used; ++i) visit(chunk.rows[i]);
  }

 private:
  // A few rows for a number met once, up to 1024 for a car of a long race.
  static uint32_t ChunkSize(size_t chunk) { return uint32_t(16) << std::min<size_t>(chunk, 6); }
  struct Chunk {
    std::unique_ptr<Row[]> rows;
    uint32_t used = 0, capacity = 0;
  };
  std::vector<Chunk> chunks_;
  size_t count_ = 0;
};

// One row's values: numbers with a bit each for "not NULL", texts as ReloadTexts ids. No member
// initialisers, so that list chunks are not cleared in vain; a row is made as Row{}.
template <int Ints, int Reals, int Texts>
struct RowImage {
  static constexpr int kInts = Ints, kReals = Reals, kTexts = Texts;
  double lap;  // section and crossing rows: the stored Lap, which orders them
  std::array<int64_t, Ints> ints;
  std::array<double, Reals> reals;
  std::array<uint32_t, Texts> texts;
  uint32_t present;  // bit i: ints[i] is set; bit 16 + i: reals[i] is set

  bool HasInt(int i) const { return present & (1u << i); }
  bool HasReal(int i) const { return present & (1u << (16 + i)); }
};

// SessionLog columns.
enum LapInt {
  kLapLaps,
  kLapRank,
  kLapTime,
  kLapElapsed,
  kLapTod,
  kLapGapOnTrack,
  kLapLeaderLap,
  kLapMinimumGap,
  kLapMinGapOnStraights,
  kLapInts
};
enum LapReal {
  kLapTrackTemp,
  kLapAmbTemp,
  kLapHumidity,
  kLapPressure,
  kLapWindSpeed,
  kLapWindChill,
  kLapRainToday,
  kLapRainYesterday,
  kLapReals
};
enum LapText { kLapDriver, kLapStatus, kLapTrackStatus, kLapPriorCar, kLapWindDirection, kLapTexts };
using LapRow = RowImage<kLapInts, kLapReals, kLapTexts>;

// SectionLog columns.
enum SectionInt { kSecTime, kSecElapsed, kSecGapOnTrack, kSecTod, kSecInts };
enum SectionText { kSecName, kSecStatus, kSecTrackStatus, kSecPriorCar, kSecTexts };
using SectionRow = RowImage<kSecInts, 0, kSecTexts>;

// LineCrossingLog columns.
enum CrossingInt { kXElapsed, kXTod, kXGapOnTrack, kXInts };
enum CrossingText { kXTimeLine, kXTrackStatus, kXCrossingStatus, kXTexts };
using CrossingRow = RowImage<kXInts, 0, kXTexts>;

// The names the values came from, for the range error of a number too large for its field.
template <class Row>
struct RowColumns {
  std::array<QString, Row::kInts> ints;
};

// A table's rows by car number (a stored text), each car's in row order.
template <class Row>
class CarRows {
 public:
  RowList<Row>& Add(std::string_view number);
  // The car's rows, or none; Take hands them over and forgets them.
  const RowList<Row>* Find(const QString& number) const;
  RowList<Row> Take(const QString& number);
  // other's rows after these, car by car.
  void Append(CarRows&& other);
  RowColumns<Row> columns;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, RowList<Row>, Hash, std::equal_to<>> rows_;
  std::string lastKey_;
  RowList<Row>* last_ = nullptr;
};

// The lap (SessionLog), section (SectionLog) and crossing (LineCrossingLog) rows of the session
// (every session when sessionCode is null), each table's in row order. The tables are read at once
// on worker threads with read-only connections of their own, cut into runs of rows; the calling
// thread reads runs too while it waits. A database in memory, or one with a transaction open on
// db, is read on db alone. Lap rows without Laps, and section and crossing rows whose Lap is not a
// number, can match no lap and are left out; a crossingTable that is empty reads no crossings.
class LogRowsReader {
 public:
  LogRowsReader(SqliteDatabase& db, const QString& lapTable, const QString& sectionTable, const QString& crossingTable,
                const QString* sessionCode, ReloadTexts& texts);
  // Stops the runs not yet begun and waits for the others.
  ~LogRowsReader();
  LogRowsReader(const LogRowsReader&) = delete;
  LogRowsReader& operator=(const LogRowsReader&) = delete;

  // Waits for every run and hands the rows over; raises the first failure of a run (in table and
  // row order). Once only.
  void Finish(CarRows<LapRow>& laps, CarRows<SectionRow>& sections, CarRows<CrossingRow>& crossings);

  // How many threads read at most, the caller's included.
  static int ReaderCount();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};
