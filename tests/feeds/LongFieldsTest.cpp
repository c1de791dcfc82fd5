// Text fields of records are bounded: a 10 MB name is no name to store, show, save and relay.

#include <gtest/gtest.h>

#include "feeds/RecordFields.h"
#include "feeds/RmonTestSupport.h"

using rmontest::DecoderFixture;

TEST(LongFields, EachLongFieldIsCutAndTheOthersStayAsTheyCame) {
  const QString longName(300, u'N');
  const QString kept(kMaxFeedFieldChars, u'N');
  // A surrogate pair across the cut stays whole: the cut comes before it.
  const QString pairAtCut =
      QString(kMaxFeedFieldChars - 1, u'a') + QString::fromUtf16(u"\U0001F3C1") + QString(9, u'b');
  struct Case {
    QString record;
    QString delimiter;
    QString expected;
    int32_t cut;
  };
  const Case cases[] = {
      {"$COMP,\"7\",\"7\",1,\"" + longName + "\",\"Lee\",\"\",\"\"", ",",
       "$COMP,\"7\",\"7\",1,\"" + kept + "\",\"Lee\",\"\",\"\"", 1},
      {"$A,7,7,1," + longName + ",Lee," + longName, ",", "$A,7,7,1," + kept + ",Lee," + kept, 2},
      {"$COMP\t\"7\"\t\"7\"\t1\t\"" + longName + "\"\t\"Lee\"", "\t",
       "$COMP\t\"7\"\t\"7\"\t1\t\"" + kept + "\"\t\"Lee\"", 1},
      {"$E,\"TRACKNAME\",\"" + pairAtCut + "\"", ",",
       "$E,\"TRACKNAME\",\"" + QString(kMaxFeedFieldChars - 1, u'a') + "\"", 1},
      // Long, but no field past the bound: as it came.
      {"$A," + QString(200, u'x') + "," + QString(200, u'y'), ",",
       "$A," + QString(200, u'x') + "," + QString(200, u'y'), 0},
  };
  for (const Case& c : cases) {
    QString record = c.record;
    EXPECT_EQ(BoundRecordFields(record, c.delimiter), c.cut) << c.record.left(40).toStdString();
    EXPECT_EQ(record, c.expected) << c.record.left(40).toStdString();
  }
}

// A 10 MB name in a $COMP record: the car gets the first characters and every other field of
// the record, and the cut is told once.
TEST(LongFields, AHugeNameIsStoredCutAndTold) {
  DecoderFixture f;
  f.Feed("$C,1,\"GT\"");
  const QString huge(10 << 20, u'Z');
  f.Feed("$COMP,\"7\",\"07\",1,\"" + huge + "\",\"Lee\",\"\",\"FRA\"");
  f.Feed("$COMP,\"8\",\"08\",1,\"" + huge + "\",\"Ek\",\"\",\"SWE\"");
  const TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(car.FirstName, QString(kMaxFeedFieldChars, u'Z'));
  EXPECT_EQ(car.LastName, "Lee");
  // The joined name that every lap row takes keeps the bound as well.
  EXPECT_EQ(car.Driver, QString(kMaxFeedFieldChars, u'Z'));
  EXPECT_EQ(car.Number, "07");
  EXPECT_EQ(car.ClassName, "GT");
  EXPECT_EQ(car.DriverCountry, "FRA");
  EXPECT_EQ(f.Car("8").LastName, "Ek");
  const QString& errors = CurrentSession().FeedErrorText;
  EXPECT_EQ(errors.count(QStringLiteral("1 text field(s) longer than 255 characters cut to them: $COMP")), 2)
      << errors.left(300).toStdString();
  EXPECT_LT(errors.size(), 1000);
}
