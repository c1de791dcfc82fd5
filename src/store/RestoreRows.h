#pragma once

// The lap, section and crossing rows of the session being reloaded. Each table is read once, in
// row order, and its rows kept per car in a compact form until that car's laps are rebuilt: one
// pass over the file instead of a query per car and lap, and each distinct text made once and
// shared by every row that holds it.

#include <QString>
#include <array>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class SqliteDatabase;
class SqliteStatement;

// The distinct texts of the rows; id 0 stands for NULL.
class ReloadTexts {
 public:
  ReloadTexts() : texts_(1) {}
  // The id of the row's text in column, which holds a value (not NULL).
  uint32_t Read(const SqliteStatement& row, int column);
  const QString& operator[](uint32_t id) const { return texts_[id]; }
  uint32_t Count() const { return uint32_t(texts_.size()); }

 private:
  uint32_t Add(const SqliteStatement& row, int column);
  uint32_t FindShort(uint64_t key) const;
  void InsertShort(uint64_t key, uint32_t id);

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // Texts of up to 7 bytes, nearly all of them ("G", "S01", car numbers), packed into their key in
  // an open table; the longer ones by their bytes.
  std::vector<std::pair<uint64_t, uint32_t>> short_;
  size_t shortCount_ = 0;
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> long_;
  std::vector<QString> texts_;
};

// Rows appended in chunks that never move, so that growing a car's list copies nothing.
template <class Row>
class RowList {
 public:
  void push_back(const Row& row);
  size_t size() const { return count_; }
  template <class Visit>
  void ForEach(Visit visit) const {
    size_t left = count_;
    for (size_t c = 0; c < chunks_.size() && left > 0; ++c) {
      const size_t n = std::min(left, ChunkSize(c));
      for (size_t i = 0; i < n; ++i) visit(chunks_[c][i]);
      left -= n;
    }
  }

 private:
  // A few rows for a number met once, up to 1024 for a car of a long race.
  static size_t ChunkSize(size_t chunk) { return size_t(16) << std::min<size_t>(chunk, 6); }
  std::vector<std::unique_ptr<Row[]>> chunks_;
  size_t count_ = 0;
  size_t used_ = 0;  // of the last chunk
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
enum LapInt { kLapLaps, kLapRank, kLapTime, kLapElapsed, kLapTod, kLapGapOnTrack, kLapLeaderLap, kLapMinimumGap,
              kLapMinGapOnStraights, kLapInts };
enum LapReal { kLapTrackTemp, kLapAmbTemp, kLapHumidity, kLapPressure, kLapWindSpeed, kLapWindChill, kLapRainToday,
               kLapRainYesterday, kLapReals };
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

// Reads every row of the table (of the session when sessionCode is given) in row order. Lap rows
// without Laps, and section and crossing rows whose Lap is not a number, can match no lap and are
// left out.
void ReadLapRows(SqliteDatabase& db, const QString& table, const QString* sessionCode, ReloadTexts& texts,
                 CarRows<LapRow>& out);
void ReadSectionRows(SqliteDatabase& db, const QString& table, const QString* sessionCode, ReloadTexts& texts,
                     CarRows<SectionRow>& out);
void ReadCrossingRows(SqliteDatabase& db, const QString& table, const QString* sessionCode, ReloadTexts& texts,
                      CarRows<CrossingRow>& out);

