// Car numbers and class names longer than their declared columns: two cars whose numbers share
// their first characters stay two cars, in the model and in every row of the session tables.

#include <gtest/gtest.h>

#include "feeds/RmonTestSupport.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"

using rmontest::Count;
using rmontest::DecoderFixture;

TEST(LongCarNumbers, TwoCarsStayTwoAndEveryRowIsWhole) {
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed("$B,5,\"Race\"");
  f.GoGreen();
  const QString longClass = QStringLiteral("GT Le Mans Production Prototype");  // 31 characters
  f.Feed(QStringLiteral("$C,1,\"%1\"").arg(longClass));
  f.Feed("$COMP,\"45abc\",\"45abc\",1,\"Ann\",\"Lee\",\"\",\"\"");
  f.Feed("$COMP,\"45ab\",\"45ab\",1,\"Bo\",\"Ek\",\"\",\"\"");
  for (const char* record : {"$G,1,\"45abc\",1,\"00:01:30.000\"", "$G,2,\"45ab\",1,\"00:01:31.000\"",
                             "$G,1,\"45abc\",2,\"00:03:00.000\"", "$G,2,\"45ab\",2,\"00:03:02.000\""})
    f.Feed(record);

  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
  EXPECT_EQ(f.Car("45abc").Laps, 2);
  EXPECT_EQ(f.Car("45ab").Laps, 2);
  EXPECT_EQ(f.Car("45ab").ClassName, longClass);

  EXPECT_EQ(Count("SELECT count(*) FROM Session"), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM Session WHERE Number = '45abc'"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM Session WHERE Number = '45ab'"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE Number = '45abc'"), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE Number = '45ab'"), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM SessionLog WHERE length(Number) < 4"), 0) << "a number was cut";
  SqliteStatement& st = SessionDb().TnSDatabase->Cached("SELECT DISTINCT Class FROM Session");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Text(0), longClass);
  EXPECT_FALSE(st.Step());
  st.Reset();
}
