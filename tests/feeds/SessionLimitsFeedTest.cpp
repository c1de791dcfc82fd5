// What a session can hold, as the results feed and the track definition file bring it: records past
// a bound are refused and logged with their cause, the rest of the feed goes on.

#include <gtest/gtest.h>

#include <QFile>

#include "feeds/InputDrain.h"
#include "feeds/RmonTestSupport.h"
#include "model/Globals.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/SessionLimits.h"
#include "model/TrackLayout.h"

using rmontest::DecoderFixture;

namespace {

// The diagnostic log of the test, open in its folder while it runs.
class ScopedDebugLog {
 public:
  explicit ScopedDebugLog(const QString& fileName) : fileName_(fileName) { DebugLogFile.Open(fileName); }
  ~ScopedDebugLog() { DebugLogFile.Close(); }
  QStringList Lines() const {
    QFile file(fileName_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
  }

 private:
  QString fileName_;
};

QByteArray EntryLine(int32_t car, const char* name = "Ann") {
  return QStringLiteral("$A,\"%1\",\"%1\",%1,\"%2\",\"Lee\",\"\",1\r\n").arg(car).arg(QLatin1String(name)).toLatin1();
}

TEST(SessionLimitsFeed, CarsPastTheFieldAreRefusedAndTheFeedGoesOn) {
  DecoderFixture f;
  ScopedDebugLog debug(f.Folder() + QStringLiteral("debug.log"));
  InputDrain drain(f.decoder);
  QMutex lock;
  QByteArray buffer;
  const int32_t named = kMaxCompetitors + 201;
  for (int32_t car = 1; car <= named; ++car) buffer += EntryLine(car);
  // A known car after the refusals: the delimiter was not doubted, the record is taken.
  buffer += EntryLine(5, "Bo");
  drain.Drain(buffer, lock);

  EXPECT_EQ(LiveCompetitors.Length(), kMaxCompetitors);
  EXPECT_EQ(f.decoder.ErrorLogEntries, named - kMaxCompetitors);
  EXPECT_EQ(f.decoder.delimiter, ",");
  EXPECT_EQ(f.Car("5").FirstName, "Bo");
  EXPECT_EQ(GetCompetitorIndex(QString::number(kMaxCompetitors), -1, false), kMaxCompetitors - 1);
  EXPECT_EQ(GetCompetitorIndex(QString::number(kMaxCompetitors + 1), -1, false), -1);
  const QStringList causes = debug.Lines();
  ASSERT_EQ(causes.size(), named - kMaxCompetitors);
  EXPECT_EQ(causes.first(), QStringLiteral("Car \"1000\" refused: a session holds at most 999 cars"));

  QFile errors(f.decoder.ErrorLogFileName());
  ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
  EXPECT_TRUE(errors.readAll().startsWith(EntryLine(kMaxCompetitors + 1))) << "the packet is kept as received";
}

TEST(SessionLimitsFeed, TrackRecordsAndLapsPastTheirBoundsAreRefused) {
  const QString sections99 = QStringLiteral("$T,\"T\",\"V\",\"2.5\",%1").arg(kMaxSections);
  const QString sections100 = QStringLiteral("$T,\"T\",\"V\",\"2.5\",%1").arg(kMaxSections + 1);
  const QString laps = QStringLiteral("$G,1,\"7\",%1,\"01:30:00.000\"");
  // The diagnostic line of each record; none when it is taken.
  const struct {
    QString record;
    QString cause;
  } cases[] = {
      {sections99, {}},
      {sections100, QStringLiteral("100 sections in the track record: more than a session holds (99)")},
      {laps.arg(kMaxLapsPerCar), {}},
      {laps.arg(kMaxLapsPerCar + 1), QStringLiteral("$G laps out of range: 10000")},
  };
  for (const auto& c : cases) {
    DecoderFixture f;
    ScopedDebugLog debug(f.Folder() + QStringLiteral("debug.log"));
    f.Feed(c.record);
    EXPECT_EQ(f.decoder.ErrorLogEntries, c.cause.isEmpty() ? 0 : 1) << c.record.toStdString();
    if (!c.cause.isEmpty()) {
      EXPECT_TRUE(debug.Lines().contains(c.cause)) << debug.Lines().join('\n').toStdString();
    }
    EXPECT_LE(TrackData.Sections.Length(), kMaxSectionEntries);
    for (const TCompetitorInfo& car : LiveCompetitors) EXPECT_LE(car.LapTimes.Length(), kMaxLapEntries);
  }
}

// A track definition file naming a section far past the others, and more custom sections than a
// session holds: the names are read up to the bound, the sections added up to it.
TEST(SessionLimitsFeed, TrackDefinitionFileIsReadUpToTheBound) {
  DecoderFixture f;
  ScopedDebugLog debug(f.Folder() + QStringLiteral("debug.log"));
  MapFileName = f.Folder() + QStringLiteral("track.png");
  QByteArray ini = "[Track]\r\nSections=2000000000\r\n[Sections]\r\n";
  const int32_t custom = kMaxSectionsWithCustom + 10;
  for (int32_t i = 0; i < custom; ++i) ini += QStringLiteral("Section_%1=C%1\r\n").arg(i).toLatin1();
  ini += "Section_2000000000=FAR\r\n";
  for (int32_t i = 0; i < custom; ++i) ini += QStringLiteral("[C%1]\r\nType=C\r\nStart=T1\r\nEnd=T2\r\n").arg(i).toLatin1();
  ini += "[FAR]\r\nType=C\r\n";
  QFile file(TrackDefinitionFileName());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(ini);
  file.close();

  LoadCustomSections();
  EXPECT_LE(TrackData.Sections.Length(), kMaxSectionEntries);
  EXPECT_GE(FindSection(QStringLiteral("C0")), 0);
  EXPECT_LT(FindSection(QStringLiteral("FAR")), 0);
  const QStringList lines = debug.Lines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Custom section C"))) << lines.first().toStdString();
  EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" refused: more than 198 sections, the most a session holds")))
      << lines.first().toStdString();
}

}  // namespace
