/*
 * Gives tests a real LineCrossingLog table without a file on disk. The constructor creates the
 * table and then publishes it through the SessionDb() globals; tests add rows and read their
 * TrackStatus back. Keep one instance alive at a time, as the globals hold a single binding.
 */
#pragma once

// A LineCrossingLog table in an in-memory session database, bound to SessionDb().LineCrossingLogTable for the
// life of the object.

#include <cstdint>
#include <memory>

#include <QString>

#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/SessionSchema.h"

namespace testsupport {

class CrossingLogDb {
 public:
  CrossingLogDb() : db_(QStringLiteral(":memory:")), table_(db_, QStringLiteral("LineCrossingLog")) {
    CreateSessionTable(table_, *FindSessionTableSchema(QStringLiteral("LineCrossingLog")));
    SessionDb().TnSDatabase = &db_;
    SessionDb().LineCrossingLogTable = &table_;
  }
  ~CrossingLogDb() {
    // Runs before the members are destroyed, so the globals never point at a dead table or
    // database.
    SessionDb().LineCrossingLogTable = nullptr;
    SessionDb().TnSDatabase = nullptr;
  }
  // A copy's destructor would unbind the globals while the first object still lives.
  CrossingLogDb(const CrossingLogDb&) = delete;
  CrossingLogDb& operator=(const CrossingLogDb&) = delete;

  int64_t Add(const QString& number, const QString& line, int64_t elapsedTime, int32_t lap,
              const QString& trackStatus = QStringLiteral("G")) {
    return table_.Insert({{QStringLiteral("Number"), number},
                          {QStringLiteral("TimeLine"), line},
                          {QStringLiteral("ElapsedTime"), elapsedTime},
                          {QStringLiteral("Lap"), lap},
                          {QStringLiteral("TrackStatus"), trackStatus}});
  }

  // TrackStatus of a row.
  QString Status(int64_t rowId) {
    SqliteStatement st(db_, QStringLiteral("SELECT TrackStatus FROM LineCrossingLog WHERE IDX=?1"));
    st.BindInt64(1, rowId);
    return st.Step() ? st.Text(0) : QStringLiteral("<none>");
  }

  SqliteDatabase& Database() { return db_; }
  SqliteTable& Table() { return table_; }

 private:
  // Must stay declared before table_, which is constructed from it.
  SqliteDatabase db_;
  SqliteTable table_;
};

}  // namespace testsupport
