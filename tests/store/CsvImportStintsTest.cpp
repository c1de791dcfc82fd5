// A generated race replayed live, saved as a session CSV file and imported again: the imported
// stints are the live ones, and they are stored under the session's code.

#include <gtest/gtest.h>

#include <QMap>
#include <sstream>

#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "model/ModelSettings.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/CsvExport.h"
#include "store/CsvImport.h"

namespace {

struct StintView {
  QString driver;
  int32_t startLap = 0;
  int32_t endLap = 0;
  int64_t startTime = 0;
  int64_t endTime = 0;
  bool operator==(const StintView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StintView& s) {
  return out << s.driver.toStdString() << " laps " << s.startLap << "-" << s.endLap << " time " << s.startTime << "-"
             << s.endTime;
}

// Each car's stints; times divided by the session's time scale. The last stint's end is left out:
// the file does not tell whether the car was still running at the flag.
QMap<QString, std::vector<StintView>> StintsByCar() {
  QMap<QString, std::vector<StintView>> stints;
  const int64_t scale = CurrentSession().LiveSessionInfo.TimeScale;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    if (car.RegNr.startsWith(QStringLiteral("SC"))) continue;
    std::vector<StintView>& list = stints[car.RegNr];
    for (const TStint& s : car.Stints)
      list.push_back({s.DriverName, s.StartLap, s.EndLap, s.StartTime / scale, s.EndTime / scale});
    if (!list.empty()) list.back().endLap = list.back().endTime = 0;
  }
  return stints;
}

std::string Text(const std::vector<StintView>& stints) {
  std::ostringstream out;
  for (const StintView& s : stints) out << s << "\n";
  return out.str();
}

// One race: replayed live, saved, imported at another time scale; the stints compared.
void ImportedRaceHasTheLiveStints(const RaceOptions& options) {
  const QByteArray log = RaceLog(options, nullptr);

  rmontest::DecoderFixture f;
  f.OpenDatabase();
  InputDrain drain(f.decoder);
  ReplayRawLog(log, f.decoder, drain);
  const QMap<QString, std::vector<StintView>> live = StintsByCar();
  const QByteArray csv = SessionCsvBytes(CurrentSession());
  CloseSessionDatabase(CurrentSession());

  ResetModelGlobals();
  CurrentSession().LiveSessionInfo.TimeScale = 3;
  f.OpenDatabase();
  CsvImporter importer{CurrentSession()};
  importer.Host.AskSessionType = [](const QString&) { return QStringLiteral("R"); };
  ASSERT_TRUE(importer.ProcessLines(QString::fromLatin1(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)));
  EXPECT_TRUE(importer.Problems.isEmpty()) << importer.Problems.join(u'\n').toStdString();
  importer.ApplyImport();
  const QMap<QString, std::vector<StintView>> imported = StintsByCar();

  // Stints start with the car's driver, end at the pit entry and the next starts at the pit exit,
  // a red flag's visit to the pit lane included, times scaled as the session's.
  ASSERT_EQ(imported.keys(), live.keys());
  int64_t stints = 0;
  for (auto it = live.begin(); it != live.end(); ++it) {
    EXPECT_EQ(Text(imported.value(it.key())), Text(it.value())) << "car " << it.key().toStdString();
    stints += int64_t(it.value().size());
  }
  EXPECT_GT(stints, 2 * int64_t(live.size()));

  // Every stint row is stored under the imported session's code.
  ASSERT_FALSE(CurrentSession().LiveSessionInfo.SessionCode.isEmpty());
  SqliteStatement st(*SessionDb().TnSDatabase, QStringLiteral("SELECT COUNT(*) FROM Stints WHERE SessionCode = ?1"));
  st.BindText(1, CurrentSession().LiveSessionInfo.SessionCode);
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Int64(0), stints);
}

TEST(CsvImportStints, ImportedRaceHasTheLiveStints) {
  // The second race has cars that stop and then enter the pit lane again at the red flag, on the
  // very next lap.
  struct Race {
    int32_t cars, classes;
    double hours;
    uint64_t seed;
  };
  for (const Race& r : {Race{12, 3, 2.0, 5}, Race{10, 2, 1.0, 7}}) {
    SCOPED_TRACE(testing::Message() << "seed " << r.seed);
    RaceOptions options;
    options.Cars = r.cars;
    options.Classes = r.classes;
    options.Hours = r.hours;
    options.Seed = r.seed;
    ImportedRaceHasTheLiveStints(options);
  }
}

}  // namespace
