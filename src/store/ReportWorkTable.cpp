/*
 * Holds the computed rows of report windows in tables of a private in-memory SQLite database and
 * writes such a table out as CSV. A ReportWorkTable is named with SetName, then built with Define;
 * after that rows go in through Post, Insert and Update, with texts cut to their field's size, and
 * are read back through Query or the table component, whose order SortBy sets. The table lives in
 * the engine and can vanish under the object, so Exists asks the engine anew. Drop, which the
 * destructor also runs, removes the table and leaves the object nameless.
 */
#include "store/ReportWorkTable.h"

#include <QCoreApplication>
#include <QSet>
#include <QTime>
#include <cmath>
#include <variant>

#include "model/UnsetValues.h"
#include "platform/DateTime.h"
#include "platform/SqliteStatement.h"
#include "platform/TextEncoding.h"
#include "utils/CsvText.h"
#include "utils/DatabaseTools.h"

namespace {

int64_t& ProcessIdOverride() {
  static int64_t pid = 0;
  return pid;
}

// "Lap DESC" -> the field and its direction.
std::pair<QString, bool> SortKey(const QString& field) {
  const QString trimmed = field.trimmed();
  // The five characters chopped are the space and DESC, so "Lap desc" gives {"Lap", true}, while a
  // field that is itself called DESC stays a field name and gives {"DESC", false}.
  if (trimmed.endsWith(QStringLiteral(" DESC"), Qt::CaseInsensitive)) return {trimmed.chopped(5).trimmed(), true};
  return {trimmed, false};
}

}  // namespace

SqliteDatabase& WorkTableDatabase() {
  // Never destroyed: windows that drop their tables on the way out may outlive static objects.
  static SqliteDatabase* db = new SqliteDatabase(QStringLiteral(":memory:"));
  return *db;
}

QString WorkTableProcessId() {
  const int64_t pid = ProcessIdOverride() ? ProcessIdOverride() : QCoreApplication::applicationPid();
  return QString::number(pid);
}

void SetWorkTableProcessId(int64_t pid) { ProcessIdOverride() = pid; }

ReportWorkTable::ReportWorkTable(SqliteDatabase& db) : db_(db) {}

ReportWorkTable::~ReportWorkTable() { Drop(); }

void ReportWorkTable::SetName(const QString& name, bool searchFree) {
  QString chosen = name;
  // Each try is built from the given name: the suffixes never stack.
  for (int j = 0; searchFree && db_.TableExists(chosen) && j < 100; ++j)
    chosen = name + QLatin1Char('_') + QString::number(j);
  name_ = chosen;
  sortKeys_.clear();
  // The component is bound to one name, so a new name needs a new one. A table made under the
  // former name is not dropped here.
  table_ = std::make_unique<SqliteTable>(db_, name_);
}

bool ReportWorkTable::Exists() const {
  if (!table_ || name_.isEmpty() || !db_.IsOpen()) return false;
  // Asked at every pass of every open report: prepared once. A user's query may drop the table, so
  // the answer is not kept.
  SqliteStatement& st =
      db_.Cached(QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
  // The cached statement is shared, and a SELECT left standing on its row would make a later DROP
  // TABLE fail as locked. The guard resets it on every way out, also when Step throws.
  const std::unique_ptr<SqliteStatement, void (*)(SqliteStatement*)> done(&st, [](SqliteStatement* s) { s->Reset(); });
  st.BindText(1, name_);
  return st.Step();
}

SqliteTable& ReportWorkTable::Table() {
  if (!table_) table_ = std::make_unique<SqliteTable>(db_, name_);
  return *table_;
}

const SqliteTable& ReportWorkTable::Table() const { return const_cast<ReportWorkTable*>(this)->Table(); }

bool ReportWorkTable::Define(const std::vector<SqliteFieldDef>& fields, const std::vector<SqliteIndexDef>& indexes,
                             const QString& defaultIndex) {
  if (name_.isEmpty()) throw EDatabaseError(QStringLiteral("A work table needs a name"));
  // Exists answers false while there is no component, so table_ is set on both paths below. A
  // table found in place keeps its rows and columns; the given fields and indexes are not compared
  // with it.
  const bool created = !Exists();
  if (created) {
    // A fresh component: nothing cached about an earlier table of the same name survives.
    table_ = std::make_unique<SqliteTable>(db_, name_);
    table_->Create(fields, indexes);
  }
  // The order is set for a table found in place too. A first field the table lacks is passed over
  // here, where SortBy would throw.
  if (!defaultIndex.isEmpty() && table_->HasColumn(SortKey(defaultIndex).first)) {
    SortBy(defaultIndex);
  }
  return created;
}

QString ReportWorkTable::SortBy(const QString& field1, const QString& field2) {
  // The index comes first: when a field is unknown this throws, and the order and sort keys in
  // force stay as they were.
  const QString index = CreateTableIndex(field1, field2, db_.Handle(), name_);
  QStringList order;
  for (const QString& field : {field1, field2}) {
    if (field.trimmed().isEmpty()) continue;
    const auto [name, descending] = SortKey(field);
    order << SqliteQuote(name) + QStringLiteral(" COLLATE NOCASE") + (descending ? QStringLiteral(" DESC") : QString());
  }
  Table().SetOrderClause(order.join(QStringLiteral(", ")), index);
  // SortBy("Lap DESC", "Car") orders by Lap descending, then by Car, and keeps the keys as "Lap
  // DESC;Car".
  sortKeys_ = field2.trimmed().isEmpty() ? field1.trimmed() : field1.trimmed() + QLatin1Char(';') + field2.trimmed();
  return index;
}

void ReportWorkTable::SetFilter(const QString& where, std::vector<SqliteValue> params) {
  Table().SetFilter(where, std::move(params));
}

void ReportWorkTable::ClearFilter() { Table().ClearFilter(); }

SqliteStatement ReportWorkTable::Query(const QString& clause, const std::vector<SqliteValue>& params) {
  SqliteStatement st(db_, QStringLiteral("SELECT * FROM ") + SqliteQuote(name_) + QLatin1Char(' ') + clause);
  // SQLite numbers its parameters from 1, the vector from 0.
  for (size_t i = 0; i < params.size(); ++i) st.Bind(int(i) + 1, params[i]);
  return st;
}

SqliteRow ReportWorkTable::CutRow(const SqliteRow& row) const {
  SqliteRow cut = row;
  for (auto& [column, value] : cut) {
    const QString* text = std::get_if<QString>(&value);
    if (!text) continue;
    const int size = Table().FieldSize(column);
    // A size of 0 or less means no limit. Lengths count UTF-16 units, so a cut can fall inside a
    // surrogate pair; the lone first half is then dropped too, and a field of size 10 gets 9
    // units.
    if (size <= 0 || text->size() <= size) continue;
    QString shorter = text->left(size);
    if (shorter.back().isHighSurrogate()) shorter.chop(1);
    value = shorter;
  }
  return cut;
}

int64_t ReportWorkTable::Post(const SqliteRow& keys, const SqliteRow& values) {
  // The keys are cut as well: the table holds cut texts, so an overlong key would match no row and
  // each Post would add another.
  return Table().Post(CutRow(keys), CutRow(values));
}

int64_t ReportWorkTable::Insert(const SqliteRow& row) { return Table().Insert(CutRow(row)); }

void ReportWorkTable::Update(int64_t rowId, const SqliteRow& values) { Table().Update(rowId, CutRow(values)); }

std::optional<int64_t> ReportWorkTable::Locate(const SqliteRow& keys) const { return Table().Locate(CutRow(keys)); }

int64_t ReportWorkTable::RecordCount() const { return Exists() ? Table().RecordCount() : 0; }

void ReportWorkTable::Empty() {
  if (Exists()) Table().Empty();
}

void ReportWorkTable::Drop() {
  if (name_.isEmpty()) return;
  // The destructor ends up here, and an exception leaving it would end the program. The members
  // are cleared even when the DROP fails, so SetName has to come before the next Define.
  try {
    if (db_.IsOpen()) db_.Exec(QStringLiteral("DROP TABLE IF EXISTS ") + SqliteQuote(name_));
  } catch (const std::exception&) {
    // The component goes all the same.
  }
  table_.reset();
  name_.clear();
  sortKeys_.clear();
}

namespace {

QString CsvValueText(const SqliteValue& value) {
  if (value.IsNull()) return {};
  // 12.34567 becomes 12346 / 1000 = 12.346; fifteen significant digits hide the binary remainder
  // and write 5.0 as "5".
  if (const auto* d = std::get_if<double>(&value)) return QString::number(std::round(*d * 1000.0) / 1000.0, 'g', 15);
  if (const auto* i = std::get_if<int32_t>(&value)) return QString::number(*i);
  if (const auto* l = std::get_if<int64_t>(&value)) return QString::number(*l);
  if (const auto* s = std::get_if<QString>(&value)) return *s;
  return {};
}

}  // namespace

QByteArray WorkTableCsv(const SqliteTable& table) {
  const QStringList names = table.ColumnNames();
  // The columns declared as date-times hold them as days (the time of day as the fraction).
  QSet<QString> dateTimes;
  {
    SqliteStatement types(table.Database(),
                          QStringLiteral("SELECT name, type FROM pragma_table_info(?1, ?2) ORDER BY cid"));
    types.BindText(1, table.TableName());
    types.BindText(2, table.Schema());
    while (types.Step())
      if (types.Text(1).trimmed().toUpper().startsWith(QLatin1String("DATETIME"))) dateTimes.insert(types.Text(0));
  }
  QString text = CsvRecord(names) + QStringLiteral(",\r\n");
  // Cells are read by position, so names[c] relies on SELECT * giving the columns in the order of
  // ColumnNames.
  SqliteStatement st = table.Select({QStringLiteral("*")});
  while (st.Step()) {
    for (int c = 0; c < names.size(); ++c) {
      const SqliteValue value = st.Value(c);
      if (names[c].compare(QLatin1String("TOD"), Qt::CaseInsensitive) == 0 && !value.IsNull() &&
          !std::holds_alternative<QString>(value) && !dateTimes.contains(names[c])) {
        // The number is in seconds and is wrapped into one day: 90061.5 gives 90061500 ms, and
        // less 86400000 that leaves 3661500, written 01:01:01.500. The remainder keeps its sign in
        // C++, so -1 gives -1000 and has a day added: 23:59:59.000.
        const int64_t ms = std::llround(st.Double(c) * 1000.0) % 86400000;
        text +=
            QTime::fromMSecsSinceStartOfDay(int(ms < 0 ? ms + 86400000 : ms)).toString(QStringLiteral("hh:mm:ss.zzz"));
      } else if (dateTimes.contains(names[c]) && !value.IsNull() && !std::holds_alternative<QString>(value)) {
        // As the report windows write them: a time of day alone, a date with its time; none at 0.
        const double days = st.Double(c);
        if (days > 0)
          text += IsSessionDayTime(days) ? FormatDateTime(u"hh:nn:ss.zzz", days - std::floor(days))
                                         : FormatDateTime(u"yyyy-mm-dd hh:nn:ss", days);
      } else {
        text += CsvField(CsvValueText(value));
      }
      text += u',';
    }
    text += QStringLiteral("\r\n");
  }
  return EncodeCsvText(text);
}
