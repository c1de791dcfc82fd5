#include "store/RestoreRows.h"

#include <sqlite3.h>

#include <QStringList>
#include <limits>
#include <span>

#include "platform/Errors.h"
#include "platform/Sqlite.h"

uint32_t ReloadTexts::Read(const SqliteStatement& row, int column) {
  const QByteArrayView utf8 = row.Utf8(column);
  // No bytes: NULL, or (as good as never) an empty blob, which reads as an empty text.
  if (utf8.isNull() && row.ColumnType(column) == SQLITE_NULL) return 0;
  const std::string_view bytes(utf8.isNull() ? "" : utf8.data(), size_t(utf8.size()));
  if (bytes.size() <= 7) {
    uint64_t key = bytes.size() + 1;  // never 0, the empty slot
    for (size_t i = 0; i < bytes.size(); ++i) key |= uint64_t(uint8_t(bytes[i])) << (8 * (i + 1));
    if (const uint32_t id = FindShort(key)) return id;
    const uint32_t id = Add(row, column);
    InsertShort(key, id);
    return id;
  }
  if (const auto found = long_.find(bytes); found != long_.end()) return found->second;
  std::string key(bytes);  // copied first: Add converts the column, which drops these bytes
  const uint32_t id = Add(row, column);
  long_.emplace(std::move(key), id);
  return id;
}

// Made by the same getter as every other text read from the file.
uint32_t ReloadTexts::Add(const SqliteStatement& row, int column) {
  texts_.push_back(row.Text(column));
  return uint32_t(texts_.size() - 1);
}

namespace {
size_t Slot(uint64_t key, size_t mask) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask; }
}  // namespace

uint32_t ReloadTexts::FindShort(uint64_t key) const {
  if (short_.empty()) return 0;
  const size_t mask = short_.size() - 1;
  for (size_t i = Slot(key, mask);; i = (i + 1) & mask) {
    if (short_[i].first == key) return short_[i].second;
    if (short_[i].first == 0) return 0;
  }
}

void ReloadTexts::InsertShort(uint64_t key, uint32_t id) {
  if ((shortCount_ + 1) * 2 > short_.size()) {
    std::vector<std::pair<uint64_t, uint32_t>> old = std::move(short_);
    short_.assign(std::max<size_t>(256, old.size() * 2), {0, 0});
    shortCount_ = 0;
    for (const auto& [k, v] : old)
      if (k != 0) InsertShort(k, v);
  }
  const size_t mask = short_.size() - 1;
  size_t i = Slot(key, mask);
  while (short_[i].first != 0) i = (i + 1) & mask;
  short_[i] = {key, id};
  ++shortCount_;
}

template <class Row>
void RowList<Row>::push_back(const Row& row) {
  if (chunks_.empty() || used_ == ChunkSize(chunks_.size() - 1)) {
    chunks_.push_back(std::make_unique_for_overwrite<Row[]>(ChunkSize(chunks_.size())));
    used_ = 0;
  }
  chunks_.back()[used_++] = row;
  ++count_;
}

template <class Row>
RowList<Row>& CarRows<Row>::Add(std::string_view number) {
  // Rows of one car often come in runs.
  if (last_ && lastKey_ == number) return *last_;
  auto found = rows_.find(number);
  if (found == rows_.end()) found = rows_.emplace(std::string(number), RowList<Row>()).first;
  lastKey_ = number;
  last_ = &found->second;
  return found->second;
}

template <class Row>
const RowList<Row>* CarRows<Row>::Find(const QString& number) const {
  const QByteArray key = number.toUtf8();
  const auto found = rows_.find(std::string_view(key.constData(), size_t(key.size())));
  return found == rows_.end() ? nullptr : &found->second;
}

template <class Row>
RowList<Row> CarRows<Row>::Take(const QString& number) {
  const QByteArray key = number.toUtf8();
  const auto found = rows_.find(std::string_view(key.constData(), size_t(key.size())));
  if (found == rows_.end()) return {};
  RowList<Row> rows = std::move(found->second);
  rows_.erase(found);
  last_ = nullptr;
  return rows;
}

template class RowList<LapRow>;
template class RowList<SectionRow>;
template class RowList<CrossingRow>;
template class CarRows<LapRow>;
template class CarRows<SectionRow>;
template class CarRows<CrossingRow>;

namespace {

struct TableColumns {
  std::span<const char* const> ints, reals, texts;
  const char* lap;  // the lap column; nullptr: the first of ints (SessionLog's Laps)
};

// Each wanted column that the table has, by its stored name, and where it lands in the query.
class ColumnPlan {
 public:
  ColumnPlan(SqliteDatabase& db, const QString& table) : probe_(db, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT 0")) {}
  // The column's place in the query, -1 when the table lacks it.
  int Add(const char* name) {
    const int index = probe_.ColumnIndex(QLatin1String(name));
    if (index < 0) return -1;
    names_ << probe_.ColumnName(index);
    return int(names_.size() - 1);
  }
  QString Name(int place) const { return place < 0 ? QString::fromLatin1("?") : names_[place]; }
  QString Quoted(int place) const { return SqliteQuote(names_[place]); }
  int Count() const { return int(names_.size()); }
  QString SelectList() const {
    QStringList quoted;
    for (const QString& name : names_) quoted << SqliteQuote(name);
    return quoted.join(QStringLiteral(", "));
  }

 private:
  SqliteStatement probe_;
  QStringList names_;
};

template <class Row>
void ReadRows(SqliteDatabase& db, const QString& table, const QString* sessionCode, ReloadTexts& texts,
              CarRows<Row>& out, const TableColumns& columns) {
  ColumnPlan plan(db, table);
  const int number = plan.Add("Number");
  if (number < 0) return;  // no car to match a row to
  const bool lapIsFirstInt = !columns.lap;
  const int lap = lapIsFirstInt ? -1 : plan.Add(columns.lap);
  std::array<int, Row::kInts> ints{};
  std::array<int, Row::kReals> reals{};
  std::array<int, Row::kTexts> textColumns{};
  for (int i = 0; i < Row::kInts; ++i) {
    ints[size_t(i)] = plan.Add(columns.ints[size_t(i)]);
    out.columns.ints[size_t(i)] = plan.Name(ints[size_t(i)]);
  }
  for (int i = 0; i < Row::kReals; ++i) reals[size_t(i)] = plan.Add(columns.reals[size_t(i)]);
  for (int i = 0; i < Row::kTexts; ++i) textColumns[size_t(i)] = plan.Add(columns.texts[size_t(i)]);
  const int lapColumn = lapIsFirstInt ? ints[0] : lap;
  if (lapColumn < 0) return;  // no row has a lap

  // Only a text equals the number a car is looked up by; a lap that is no number (NULL, a text or
  // a blob) lies outside every range of laps, and a lap row without its lap is no lap.
  QString sql = QStringLiteral("SELECT ") + plan.SelectList() + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE typeof(") + plan.Quoted(number) +
                QStringLiteral(") = 'text' AND ");
  sql += lapIsFirstInt ? plan.Quoted(lapColumn) + QStringLiteral(" IS NOT NULL")
                               : QStringLiteral("typeof(") + plan.Quoted(lapColumn) + QStringLiteral(") IN ('integer', 'real')");
  if (sessionCode) sql += QStringLiteral(" AND SessionCode IS ?1");
  sql += QStringLiteral(" ORDER BY rowid");
  SqliteStatement row(db, sql);
  if (sessionCode) row.BindText(1, *sessionCode);
  // A value of 0 may be NULL: only then is its type asked, as every getter call costs a lock.
  const auto isNull = [&](int column) { return row.ColumnType(column) == SQLITE_NULL; };
  while (row.Step()) {
    Row image{};
    if (!lapIsFirstInt) image.lap = row.Double(lapColumn);  // a whole number stays exact
    for (int i = 0; i < Row::kInts; ++i) {
      const int c = ints[size_t(i)];
      if (c < 0) continue;
      const int64_t value = row.Int64(c);
      if (value == 0 && isNull(c)) continue;
      image.ints[size_t(i)] = value;
      image.present |= 1u << i;
    }
    for (int i = 0; i < Row::kReals; ++i) {
      const int c = reals[size_t(i)];
      if (c < 0) continue;
      const double value = row.Double(c);
      if (value == 0.0 && isNull(c)) continue;
      image.reals[size_t(i)] = value;
      image.present |= 1u << (16 + i);
    }
    for (int i = 0; i < Row::kTexts; ++i)
      if (textColumns[size_t(i)] >= 0) image.texts[size_t(i)] = texts.Read(row, textColumns[size_t(i)]);
    const QByteArrayView key = row.Utf8(number);
    out.Add(std::string_view(key.isNull() ? "" : key.data(), size_t(key.size()))).push_back(image);
  }
}

constexpr const char* kLapIntNames[] = {"Laps", "Rank", "LapTime", "ElapsedTime", "TOD", "GapOnTrack",
                                        "LeaderLap", "MinimumGap", "MinGapOnStraights"};
constexpr const char* kLapRealNames[] = {"TrackTemp", "AmbTemp", "Humidity", "Pressure", "WindSpeed", "WindChill",
                                         "RainToday", "RainYesterday"};
constexpr const char* kLapTextNames[] = {"Driver", "LapStatus", "TrackStatus", "PriorCar", "WindDirection"};
static_assert(std::size(kLapIntNames) == kLapInts && std::size(kLapRealNames) == kLapReals &&
              std::size(kLapTextNames) == kLapTexts);

constexpr const char* kSectionIntNames[] = {"SectionTime", "ElapsedTime", "GapOnTrack", "TOD"};
constexpr const char* kSectionTextNames[] = {"Section", "Status", "TrackStatus", "PriorCar"};
static_assert(std::size(kSectionIntNames) == kSecInts && std::size(kSectionTextNames) == kSecTexts);

constexpr const char* kCrossingIntNames[] = {"ElapsedTime", "TOD", "GapOnTrack"};
constexpr const char* kCrossingTextNames[] = {"TimeLine", "TrackStatus", "CrossingStatus"};
static_assert(std::size(kCrossingIntNames) == kXInts && std::size(kCrossingTextNames) == kXTexts);

}  // namespace

void ReadLapRows(SqliteDatabase& db, const QString& table, const QString* sessionCode, ReloadTexts& texts,
                 CarRows<LapRow>& out) {
  ReadRows(db, table, sessionCode, texts, out, {kLapIntNames, kLapRealNames, kLapTextNames, nullptr});
}

void ReadSectionRows(SqliteDatabase& db, const QString& table, const QString* sessionCode, ReloadTexts& texts,
                     CarRows<SectionRow>& out) {
  ReadRows(db, table, sessionCode, texts, out, {kSectionIntNames, {}, kSectionTextNames, "Lap"});
}

void ReadCrossingRows(SqliteDatabase& db, const QString& table, const QString* sessionCode, ReloadTexts& texts,
                      CarRows<CrossingRow>& out) {
  ReadRows(db, table, sessionCode, texts, out, {kCrossingIntNames, {}, kCrossingTextNames, "Lap"});
}
