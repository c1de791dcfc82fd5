#include "store/RestoreRows.h"

#include <sqlite3.h>

#include <QStringList>
#include <limits>
#include <span>

#include "platform/Errors.h"
#include "platform/Sqlite.h"

uint32_t ReloadTexts::Read(const SqliteStatement& row, int column) {
  if (column < 0 || row.ColumnType(column) == SQLITE_NULL) return 0;
  const QByteArrayView utf8 = row.Utf8(column);
  const std::string_view bytes(utf8.data(), size_t(utf8.size()));
  if (const auto found = ids_.find(bytes); found != ids_.end()) return found->second;
  // Copied before the text is asked for: that converts the column and drops these bytes. Made
  // by the same getter as every other text read from the file.
  std::string key(bytes);
  texts_.push_back(row.Text(column));
  const uint32_t id = uint32_t(texts_.size() - 1);
  ids_.emplace(std::move(key), id);
  return id;
}

template <class Row>
std::vector<Row>& CarRows<Row>::Add(std::string_view number) {
  // Rows of one car often come in runs.
  if (last_ && lastKey_ == number) return *last_;
  auto found = rows_.find(number);
  if (found == rows_.end()) found = rows_.emplace(std::string(number), std::vector<Row>()).first;
  lastKey_ = number;
  last_ = &found->second;
  return found->second;
}

template <class Row>
const std::vector<Row>* CarRows<Row>::Find(const QString& number) const {
  const QByteArray key = number.toUtf8();
  const auto found = rows_.find(std::string_view(key.constData(), size_t(key.size())));
  return found == rows_.end() ? nullptr : &found->second;
}

template <class Row>
std::vector<Row> CarRows<Row>::Take(const QString& number) {
  const QByteArray key = number.toUtf8();
  const auto found = rows_.find(std::string_view(key.constData(), size_t(key.size())));
  if (found == rows_.end()) return {};
  std::vector<Row> rows = std::move(found->second);
  rows_.erase(found);
  last_ = nullptr;
  return rows;
}

template class CarRows<LapRow>;
template class CarRows<SectionRow>;
template class CarRows<CrossingRow>;

int32_t RowInt32(int64_t value, const QString& column) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw ERangeError(QStringLiteral("Value %1 of column %2 is out of range").arg(value).arg(column));
  return int32_t(value);
}

namespace {

struct TableColumns {
  std::span<const char* const> ints, reals, texts;
  const char* lap;  // the lap column, first of ints for SessionLog
  bool lapIsFirstInt;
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
  const int lap = columns.lapIsFirstInt ? -1 : plan.Add(columns.lap);
  std::array<int, Row::kInts> ints{};
  std::array<int, Row::kReals> reals{};
  std::array<int, Row::kTexts> textColumns{};
  for (int i = 0; i < Row::kInts; ++i) {
    ints[size_t(i)] = plan.Add(columns.ints[size_t(i)]);
    out.columns.ints[size_t(i)] = plan.Name(ints[size_t(i)]);
  }
  for (int i = 0; i < Row::kReals; ++i) reals[size_t(i)] = plan.Add(columns.reals[size_t(i)]);
  for (int i = 0; i < Row::kTexts; ++i) textColumns[size_t(i)] = plan.Add(columns.texts[size_t(i)]);
  const int lapColumn = columns.lapIsFirstInt ? ints[0] : lap;
  if (lapColumn < 0) return;  // no row has a lap

  QString sql = QStringLiteral("SELECT ") + plan.SelectList() + QStringLiteral(" FROM ") + table;
  if (sessionCode) sql += QStringLiteral(" WHERE SessionCode IS ?1");
  sql += QStringLiteral(" ORDER BY rowid");
  SqliteStatement row(db, sql);
  if (sessionCode) row.BindText(1, *sessionCode);
  while (row.Step()) {
    // Only a text equals the number a car is looked up by.
    if (row.ColumnType(number) != SQLITE_TEXT) continue;
    Row image;
    const int lapType = row.ColumnType(lapColumn);
    if (columns.lapIsFirstInt) {
      if (lapType == SQLITE_NULL) continue;
    } else if (lapType == SQLITE_INTEGER) {
      image.lap = double(row.Int64(lapColumn));
    } else if (lapType == SQLITE_FLOAT) {
      image.lap = row.Double(lapColumn);
    } else {
      continue;  // NULL, a text or a blob lies outside every range of laps
    }
    for (int i = 0; i < Row::kInts; ++i) {
      const int c = ints[size_t(i)];
      if (c < 0 || row.ColumnType(c) == SQLITE_NULL) continue;
      image.ints[size_t(i)] = row.Int64(c);
      image.present |= 1u << i;
    }
    for (int i = 0; i < Row::kReals; ++i) {
      const int c = reals[size_t(i)];
      if (c < 0 || row.ColumnType(c) == SQLITE_NULL) continue;
      image.reals[size_t(i)] = row.Double(c);
      image.present |= 1u << (16 + i);
    }
    for (int i = 0; i < Row::kTexts; ++i) image.texts[size_t(i)] = texts.Read(row, textColumns[size_t(i)]);
    const QByteArrayView key = row.Utf8(number);
    out.Add(std::string_view(key.data(), size_t(key.size()))).push_back(image);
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
  ReadRows(db, table, sessionCode, texts, out, {kLapIntNames, kLapRealNames, kLapTextNames, "Laps", true});
}

void ReadSectionRows(SqliteDatabase& db, const QString& table, const QString* sessionCode, ReloadTexts& texts,
                     CarRows<SectionRow>& out) {
  ReadRows(db, table, sessionCode, texts, out, {kSectionIntNames, {}, kSectionTextNames, "Lap", false});
}

void ReadCrossingRows(SqliteDatabase& db, const QString& table, const QString* sessionCode, ReloadTexts& texts,
                      CarRows<CrossingRow>& out) {
  ReadRows(db, table, sessionCode, texts, out, {kCrossingIntNames, {}, kCrossingTextNames, "Lap", false});
}
