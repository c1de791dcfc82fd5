// The hand-written race of tests/data/csv/imported-field.csv imported with and without a session
// database: the laps are ranked and find their leaders either way, as teskaro-headless --no-db
// imports them.

#include <gtest/gtest.h>

#include "model/Session.h"
#include "platform/FormatSettings.h"
#include "store/CsvImport.h"
#include "store/CsvTestSupport.h"

namespace {

// Every car's laps: place, class place and the leader's lap, lap by lap.
QStringList LapPlaces() {
  QStringList places;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    QStringList laps;
    for (int32_t k = 1; k <= car.Laps && k < car.LapTimes.Length(); ++k) {
      const TLapTimes& lap = car.LapTimes[k];
      laps << QStringLiteral("%1/%2/%3").arg(lap.Rank).arg(lap.ClassRank).arg(lap.LeaderLap);
    }
    places << car.RegNr + u' ' + laps.join(u' ');
  }
  return places;
}

QStringList ImportedPlaces(bool withDatabase) {
  csvtest::CleanSession session(withDatabase);
  ScopedDecimalSeparator dot{u'.'};
  CurrentSession().LiveSessionInfo.TimeScale = 2;
  CsvImporter importer{CurrentSession()};
  importer.Host.AskSessionType = [](const QString&) { return QStringLiteral("R"); };
  EXPECT_TRUE(importer.ProcessUnicode(testsupport::DataFile(QStringLiteral("csv/imported-field.csv"))));
  importer.ApplyImport();
  return LapPlaces();
}

TEST(CsvImportWithoutDatabase, LapsFindTheirLeadersAsWithTheDatabase) {
  const QStringList withDatabase = ImportedPlaces(true);
  const QStringList without = ImportedPlaces(false);
  EXPECT_EQ(without.join(u'\n').toStdString(), withDatabase.join(u'\n').toStdString());
  // Car 1 leads its first lap, overall and in its class.
  ASSERT_FALSE(without.isEmpty());
  EXPECT_TRUE(without[0].startsWith(QStringLiteral("1 1/1/"))) << without[0].toStdString();
}

}  // namespace
