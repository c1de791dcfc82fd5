#include "store/CsvImportSupport.h"

#include <QtDebug>

CsvTableStatement::CsvTableStatement(SqliteTable* table, const QStringList& columns, Kind kind)
    : table_(table), widths_(columns.size(), 0), values_(columns.size()) {
  if (!table_) return;
  QStringList names;
  QStringList marks;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    widths_[i] = table_->FieldSize(columns[i]);
    names << SqliteQuote(columns[i]);
    marks << QStringLiteral("?%1").arg(i + 1);
  }
  if (kind == Kind::Insert) {
    sql_ = QStringLiteral("INSERT INTO ") + table_->QualifiedName() + QStringLiteral(" (") +
           names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
           QLatin1Char(')');
  } else {
    update_ = true;
    QStringList sets;
    for (qsizetype i = 0; i < names.size(); ++i) sets << names[i] + QStringLiteral(" = ") + marks[i];
    sql_ = QStringLiteral("UPDATE ") + table_->QualifiedName() + QStringLiteral(" SET ") +
           sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?%1").arg(columns.size() + 1);
  }
}

CsvTableStatement& CsvTableStatement::Set(int column, const SqliteValue& value) {
  SqliteValue& slot = values_.at(size_t(column));
  const QString* text = std::get_if<QString>(&value);
  const int width = widths_[size_t(column)];
  if (text && width > 0 && text->size() > width) {
    QString cut = text->left(width);
    if (cut.back().isHighSurrogate()) cut.chop(1);
    slot = cut;
  } else {
    slot = value;
  }
  return *this;
}

void CsvTableStatement::Run(int64_t rowId) {
  if (!table_) return;
  SqliteDatabase& db = table_->Database();
  if (!statement_ || generation_ != db.Generation()) {
    statement_ = &db.Cached(sql_);
    generation_ = db.Generation();
  }
  SqliteStatement& st = *statement_;
  st.Reset();  // after a row that failed
  for (size_t i = 0; i < values_.size(); ++i) st.Bind(int(i) + 1, values_[i]);
  if (update_) st.BindInt64(int(values_.size()) + 1, rowId);
  // The values go before the statement runs, so that a failing row leaves none behind for the next.
  for (SqliteValue& value : values_) value = SqliteValue();
  st.Execute();
}

DeferredIndexes::DeferredIndexes(SqliteDatabase& db, const std::vector<SqliteTable*>& tables) : db_(db) {
  for (SqliteTable* table : tables) {
    if (!table) continue;
    QStringList names;
    {
      SqliteStatement st(db_, QStringLiteral("SELECT name, sql FROM ") + SqliteQuote(table->Schema()) +
                                  QStringLiteral(".sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                                                 "COLLATE NOCASE AND sql IS NOT NULL"));
      st.BindText(1, table->TableName());
      while (st.Step()) {
        names << st.Text(0);
        definitions_ << st.Text(1);
      }
    }
    for (const QString& name : names)
      db_.Exec(QStringLiteral("DROP INDEX ") + SqliteQuote(table->Schema()) + u'.' + SqliteQuote(name));
  }
}

DeferredIndexes::~DeferredIndexes() {
  for (const QString& definition : definitions_) {
    try {
      db_.Exec(definition);
    } catch (const Exception& e) {
      // The rows stay readable without the index, only slower.
      qWarning().noquote() << e.Message();
    }
  }
}
