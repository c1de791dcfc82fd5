// The stint report and teskaro-headless --report stints over a small race written by hand
// (tests/data/csv/imported-field.csv) and imported at time scale 2: the stints of a car add up to its
// laps, and the times of day are written as the window writes them.

#include <gtest/gtest.h>

#include <QMap>

#include "common/TestSupport.h"
#include "model/Registry.h"
#include "platform/FormatSettings.h"
#include "platform/SessionDb.h"
#include "reports/core/HeadlessReports.h"
#include "reports/core/StintReport.h"
#include "store/CsvImport.h"
#include "store/CsvTestSupport.h"
#include "widgets/GridUtilities.h"

namespace {

class ImportedRaceReports : public testing::Test {
 protected:
  void SetUp() override { csvtest::ImportHandWrittenField(); }
  // The CSV's rows as field name -> value, one map per row.
  static std::vector<QMap<QString, QString>> Rows(const QByteArray& csv) {
    const QStringList lines = QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    std::vector<QMap<QString, QString>> rows;
    if (lines.isEmpty()) return rows;
    const QStringList names = lines[0].split(u',');
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QStringList values = lines[i].split(u',');
      QMap<QString, QString> row;
      for (qsizetype c = 0; c < names.size() && c < values.size(); ++c) row[names[c]] = values[c];
      rows.push_back(row);
    }
    return rows;
  }

  csvtest::CleanSession session_;
  ScopedDecimalSeparator dot_{u'.'};
};

TEST_F(ImportedRaceReports, StintLapsAddUpToEachCarsLaps) {
  StintReportTable report(CurrentSession(), 5);
  report.Refresh(StintReportCars(CurrentSession(), QString(), false, true), 0);
  const std::vector<QMap<QString, QString>> rows = Rows(WorkTableCsv(report.Work().Table()));
  QMap<QString, QStringList> laps;
  QMap<QString, int> sums;
  for (const auto& row : rows) {
    laps[row["Car"]] << row["Laps"];
    sums[row["Car"]] += row["Laps"].toInt();
  }
  // Car 22's middle stint is its lap between two stops; car 1's last runs laps 6 to 8.
  EXPECT_EQ(laps["1"], QStringList({"5", "3"}));
  EXPECT_EQ(laps["22"], QStringList({"3", "1", "3"}));
  EXPECT_EQ(laps["91"], QStringList({"4", "2"}));
  EXPECT_EQ(laps["92"], QStringList({"4", "3"}));
  for (const QString car : {"1", "22", "91", "92"})
    EXPECT_EQ(sums[car], CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), car, -1, false)).Laps)
        << car.toStdString();
}

TEST_F(ImportedRaceReports, HeadlessStintsWriteTimesOfDayAsTheWindowDoes) {
  QString error;
  const QByteArray headless = ReportCsv(CurrentSession(), QStringLiteral("stints/1"), QString(), error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  const std::vector<QMap<QString, QString>> rows = Rows(headless);
  ASSERT_EQ(rows.size(), 2u);
  // The file gives no start: no time of day, never the session time read as one.
  for (const auto& row : rows) {
    EXPECT_EQ(row["TOD_IN"], "");
    EXPECT_EQ(row["TOD_OUT"], "");
  }
  EXPECT_EQ(rows[1]["Elapsed_IN"], "593.5");

  // The window's Save CSV writes the same table the same way.
  StintReportTable report(CurrentSession(), 6);
  report.Refresh({QStringLiteral("1")}, int64_t(6) * 3600000 * 2);
  EXPECT_EQ(QString::fromUtf8(TableCsvBytes(report.Work().Table())).toStdString(),
            QString::fromUtf8(headless).toStdString());
}

// The race past 24 hours of tests/data/csv/retired-field.csv at time scale 2; expected figures
// counted over the file by hand.
class RetiredRaceReports : public ImportedRaceReports {
 protected:
  void SetUp() override { csvtest::ImportRetiredField(); }
};

TEST_F(RetiredRaceReports, StintsStartOnLapOneAndCarryThePlacesTheyBeganAndEndedWith) {
  StintReportTable report(CurrentSession(), 7);
  report.Refresh({QStringLiteral("31"), QStringLiteral("20"), QStringLiteral("8")}, 0);
  const std::vector<QMap<QString, QString>> rows = Rows(WorkTableCsv(report.Work().Table()));
  // In: the place after the stint's first lap; out: before the in-lap of a stop, else after the
  // car's last lap. Car 20 retired in the pit lane on lap 14, car 8 on track after lap 6.
  // Car, Lap_IN, Lap_OUT, InRank, OutRank, Laps; the table keeps its rows in Lap_IN order.
  QStringList got;
  for (const auto& row : rows)
    got << QStringList{row["Car"], row["Lap_IN"], row["Lap_OUT"], row["InRank"], row["OutRank"], row["Laps"]}.join(
        u'|');
  EXPECT_EQ(got.join(u' ').toStdString(), "31|1|12|3|2|12 20|1|7|4|4|7 8|1|6|2|2|6 20|8|14|3|3|7 31|13|30|2|2|18");
}

TEST_F(RetiredRaceReports, TimesOfDayPastMidnightAreTimesOfDayWithTheirMilliseconds) {
  // A session started at 13:00:00 (time scale 2).
  CurrentSession().LiveSessionInfo.StartTime = 13 * 3600 * 1000 * 2;
  QString error;
  const std::vector<QMap<QString, QString>> rows =
      Rows(ReportCsv(CurrentSession(), QStringLiteral("stints/7"), QString(), error));
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_EQ(rows.size(), 3u);
  // The pit exits at 7:09:11.165 and 15:51:25.770 of the session; the flag at 24:27:38.452.
  EXPECT_EQ(rows[0]["TOD_IN"], "13:00:00.000");
  EXPECT_EQ(rows[1]["TOD_IN"], "20:09:11.165");
  EXPECT_EQ(rows[2]["TOD_IN"], "04:51:25.770");
  EXPECT_EQ(rows[2]["TOD_OUT"], "13:27:38.452");
  EXPECT_EQ(rows[2]["Elapsed_OUT"], "88058.452");
}

TEST_F(RetiredRaceReports, TheTimeCardShowsATrapSpeedOfOneHundred) {
  QString error;
  const std::vector<QMap<QString, QString>> rows =
      Rows(ReportCsv(CurrentSession(), QStringLiteral("timecard/31"), QString(), error));
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  QMap<QString, QString> speeds;
  for (const auto& row : rows) speeds[row["Lap"]] = row["SPT"];
  EXPECT_EQ(speeds["3"], "289.1");
  EXPECT_EQ(speeds["4"], "100");
  EXPECT_EQ(speeds["5"], "287.5");
}

// Car 22's lap 4 between its two stops is a stint of its own: it counts that lap, green, its fastest.
TEST_F(ImportedRaceReports, AOneLapStintCountsItsLap) {
  const TStint& stint = CurrentSession()
                            .LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), QStringLiteral("22"), -1, false))
                            .Stints[1];
  EXPECT_EQ(stint.DriverName, "Cid Cole");
  EXPECT_EQ(stint.GreenLaps, 1);
  EXPECT_EQ(stint.YellowLaps, 0);
  EXPECT_EQ(stint.FastLap, 4);
  EXPECT_DOUBLE_EQ(stint.FastLapTime, 140.0);
  EXPECT_DOUBLE_EQ(stint.AverageLapTime, 140.0);

  StintReportTable report(CurrentSession(), 8);
  report.Refresh({QStringLiteral("22")}, 0);
  const std::vector<QMap<QString, QString>> rows = Rows(WorkTableCsv(report.Work().Table()));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1]["Laps"], "1");
  EXPECT_EQ(rows[1]["GL"], "1");
  EXPECT_EQ(rows[1]["YL"], "0");
  EXPECT_EQ(rows[1]["FL"], "4");
  EXPECT_EQ(rows[1]["FLapTime"], "140");
}

// The time cards give a lap's time of day by the stints' rule: the session's start plus the lap's
// session time, none without a start.
TEST_F(RetiredRaceReports, TimeCardsGiveTimesOfDayFromTheSessionsStart) {
  const auto todOfLap3 = [] {
    QString error;
    for (const auto& row : Rows(ReportCsv(CurrentSession(), QStringLiteral("timecard/31"), QString(), error)))
      if (row["Lap"] == "3") return row["TOD"];
    return QStringLiteral("no row");
  };
  EXPECT_EQ(todOfLap3(), "");
  CurrentSession().LiveSessionInfo.StartTime = 13 * 3600 * 1000 * 2;
  EXPECT_EQ(todOfLap3(), "15:31:33.822");
}

}  // namespace
