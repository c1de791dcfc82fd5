// What a session can hold, as files bring it: a snapshot or a CSV past a bound is refused with its
// cause before the list it would size is made.

#include <gtest/gtest.h>

#include <functional>

#include "CsvTestSupport.h"
#include "SnapshotTestSupport.h"
#include "model/Session.h"
#include "model/SessionLimits.h"
#include "store/CsvImport.h"
#include "store/SnapshotStream.h"

namespace {

// A snapshot of the small session with one list grown, encoded and decoded again.
TEST(SessionLimits, SnapshotListsPastTheirBoundsAreRefusedWithTheirCause) {
  const QByteArray good = snapshottest::SmallSessionBytes();
  SessionSnapshot base;
  qsizetype end = 0;
  ASSERT_TRUE(DecodeSessionSnapshot(good, end, base));
  // The cases index the first car and its first lap, so both must exist before any list is grown.
  ASSERT_FALSE(base.Competitors.IsEmpty());
  ASSERT_FALSE(base.Competitors[0].LapTimes.IsEmpty());

  // grow resizes one list to the given length, bound is the longest length that still decodes, and
  // cause is the wording expected in the refusal.
  struct Case {
    const char* name;
    std::function<void(SessionSnapshot&, int32_t)> grow;
    int32_t bound;
    const char* cause;  // empty: decodes
  };
  const Case cases[] = {
      {"cars", [](SessionSnapshot& s, int32_t n) { s.Competitors.SetLength(n); }, kMaxCompetitors, "cars"},
      {"laps", [](SessionSnapshot& s, int32_t n) { s.Competitors[0].LapTimes.SetLength(n); }, kMaxLapEntries,
       "laps of one car"},
      {"sections", [](SessionSnapshot& s, int32_t n) { s.TrackData.Sections.SetLength(n); }, kMaxSectionEntries,
       "sections"},
      {"section times", [](SessionSnapshot& s, int32_t n) { s.Competitors[0].LapTimes[0].SectionTimes.SetLength(n); },
       kMaxSectionEntries, "section times of one lap"},
  };
  for (const Case& c : cases) {
    // Trying the bound and one more pins the limit exactly: a check that is off by one either way
    // fails one of the two turns.
    for (const int32_t length : {c.bound, c.bound + 1}) {
      SessionSnapshot grown = base;
      // Each list that a case resizes is copied first, so growth in one turn can't reach base and
      // the next. The cars come before the laps because the laps are then assigned into car 0 of
      // the copy.
      grown.Competitors = base.Competitors.Copy();
      grown.Competitors[0].LapTimes = base.Competitors[0].LapTimes.Copy();
      grown.TrackData.Sections = base.TrackData.Sections.Copy();
      c.grow(grown, length);
      QByteArray bytes;
      // Encoding must succeed past the bound too, so that the refusal comes from the decoder.
      ASSERT_TRUE(EncodeSessionSnapshot(grown, bytes)) << c.name;

      SessionSnapshot read;
      qsizetype position = 0;
      QString error;
      const bool decoded = DecodeSessionSnapshot(bytes, position, read, &error);
      if (length <= c.bound) {
        EXPECT_TRUE(decoded) << c.name << ": " << error.toStdString();
      } else {
        EXPECT_FALSE(decoded) << c.name;
        EXPECT_EQ(error, QStringLiteral("%1 %2: more than a session holds (%3)").arg(length).arg(c.cause).arg(c.bound))
            << c.name;
      }
    }
  }
}

// Eight fixed columns, then S1 up to the given count: 2 ends the header with "S1","S2".
QString CsvHeader(int32_t sectionColumns) {
  QString header =
      QStringLiteral("\"Car\",\"Class\",\"Driver\",\"Lap\",\"Lap Time\",\"Session Time\",\"Flag\",\"Location\"");
  for (int32_t s = 1; s <= sectionColumns; ++s) header += QStringLiteral(",\"S%1\"").arg(s);
  return header;
}

// Fills only the eight fixed columns and leaves out the section times. A lap of 1:40.000 is 100
// seconds, so lap 3 gets the session time 300.
QString CsvRow(const QString& car, int32_t lap) {
  return QStringLiteral("%1,GT,Ann,%2,1:40.000,%3,Green,Track").arg(car).arg(lap).arg(lap * 100);
}

// 99 section columns import, 100 and 10000 do not. The header fails the whole import with a single
// problem, and the user is shown that same text.
TEST(SessionLimits, CsvHeaderWithTooManySectionsIsRefusedWhole) {
  csvtest::CleanSession session;
  for (const int32_t columns : {kMaxSections, kMaxSections + 1, 10000}) {
    CsvImporter importer{CurrentSession()};
    QStringList shown;
    importer.Host.ShowMessage = [&shown](const QString& text) { shown << text; };
    const bool imported = importer.ProcessLines({CsvHeader(columns), CsvRow("7", 1)});
    if (columns <= kMaxSections) {
      EXPECT_TRUE(imported) << importer.Problems.join('\n').toStdString();
      EXPECT_EQ(importer.RowsImported, 1);
      continue;
    }
    EXPECT_FALSE(imported) << columns;
    EXPECT_EQ(importer.Problems, QStringList{"Line 1: more than 99 section columns, the most a session holds"});
    EXPECT_EQ(shown, importer.Problems);
  }
}

// Unlike a bad header, a bad row costs only itself: the import still returns true and the later
// rows are read.
TEST(SessionLimits, CsvRowsPastTheLapsOrCarsOfASessionAreRefusedWithTheirLine) {
  csvtest::CleanSession session;
  QStringList lines{CsvHeader(2)};
  lines << CsvRow("7", kMaxLapsPerCar) << CsvRow("8", kMaxLapsPerCar + 1);
  for (int32_t car = 1; car <= kMaxCompetitors; ++car) lines << CsvRow(QStringLiteral("c%1").arg(car), 1);
  CsvImporter importer{CurrentSession()};
  ASSERT_TRUE(importer.ProcessLines(lines));
  const QStringList want{
      QStringLiteral("Line 3: the lap %1 is out of range").arg(kMaxLapsPerCar + 1),
      // Car 7 and 997 others make the session full: the 999th of these rows is one car too many.
      QStringLiteral("Line %1: Car \"c%2\" refused: a session holds at most %3 cars")
          .arg(lines.size())
          .arg(kMaxCompetitors)
          .arg(kMaxCompetitors),
  };
  // Exactly two refusals. Car 7 and all the "c" cars but the last fill the session, which gives
  // both the car count and the number of rows imported.
  EXPECT_EQ(importer.Problems, want);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), kMaxCompetitors);
  EXPECT_EQ(importer.RowsImported, kMaxCompetitors);
}

}  // namespace
