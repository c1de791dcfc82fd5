// A generated race with a retirement in the pit, a full-course yellow and driver changes: replayed,
// saved as a session CSV file and imported again. What a strategist reads of
// the imported session (stints, drive times, split analysis, the lap times table) is what he reads
// of the replay, value for value.

#include <gtest/gtest.h>

#include <QMap>
#include <algorithm>
#include <cmath>
#include <map>

#include "analysis/core/LapTimesTable.h"
#include "analysis/core/SplitAnalysis.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "model/BestLaps.h"
#include "model/ClassRanks.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Ranking.h"
#include "model/Registry.h"
#include "model/SortedOrders.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "reports/core/StintReport.h"
#include "store/CsvExport.h"
#include "store/CsvImport.h"
#include "widgets/CellTable.h"

namespace {

// Everything compared, as texts: times in seconds whatever the time scale.
struct SessionFigures {
  QMap<QString, QStringList> stints;     // by car: one line per stint with its figures
  QMap<QString, QStringList> stintRows;  // by car: the Stints table rows the drive times read
  QMap<QString, QStringList> report;     // by car: the stint report's rows
  QMap<QString, QString> splits;         // by car: best section times by name and the theoretical lap
  QStringList lapTimes;                  // the lap times table, row by row
};

QString Seconds(double value, int32_t scale) { return QString::number(value / scale / 1000.0, 'f', 3); }

QString StintLine(const TStint& s, int32_t scale) {
  return QStringLiteral("%1 laps %2-%3 time %4-%5 GL %6 YL %7 FL %8 avg %9 green %10 yellow %11 fast %12")
      .arg(s.DriverName)
      .arg(s.StartLap)
      .arg(s.EndLap)
      .arg(Seconds(s.StartTime, scale), Seconds(s.EndTime, scale))
      .arg(s.GreenLaps)
      .arg(s.YellowLaps)
      .arg(s.FastLap)
      .arg(s.AverageLapTime, 0, 'f', 3)
      .arg(s.GreenLapTime, 0, 'f', 3)
      .arg(s.YellowLapTime, 0, 'f', 3)
      .arg(s.FastLap > 0 ? QString::number(s.FastLapTime, 'f', 3) : QStringLiteral("-"));
}

// The window's refresh before it shows a table: ranks, orders and the best laps judged again.
void RefreshAsTheWindow() {
  PointDisplayAtLive(CurrentSession());
  RebuildRankOrders(CurrentSession());
  ComputeDisplayRanks(CurrentSession());
  BuildBestLapOrder(CurrentSession());
  UpdateClassRank(CurrentSession());
  RecalculateBestLaps(CurrentSession());
}

// The replay's last stints stand on the lap a car's last crossing began, one past the car's last
// lap; the file's end on the car's last lap. Both read as the car's last lap here.
int32_t LastLapOf(const QString& number) {
  const int32_t index = GetCompetitorIndex(CurrentSession(), number, -1, false);
  return index >= 0 ? CurrentSession().LiveCompetitors[index].Laps : 0;
}

SessionFigures Figures() {
  SessionFigures f;
  const int32_t scale = TimeScaleOf(CurrentSession().LiveSessionInfo);
  RefreshAsTheWindow();
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    if (car.RegNr.startsWith(QStringLiteral("SC"))) continue;
    for (const TStint& s : car.Stints) {
      TStint stint = s;
      if (&s == &car.Stints.Last()) stint.EndLap = std::min(stint.EndLap, car.Laps);
      f.stints[car.RegNr] << StintLine(stint, scale);
    }
  }

  SqliteStatement rows(*SessionDb().TnSDatabase,
                       QStringLiteral("SELECT Number, DriverName, StartTime, EndTime, StartLap, EndLap, "
                                      "Status FROM Stints WHERE SessionCode = ?1 ORDER BY StartLap"));
  rows.BindText(1, CurrentSession().LiveSessionInfo.SessionCode);
  while (rows.Step()) {
    if (rows.Text(0).startsWith(QStringLiteral("SC"))) continue;
    const auto time = [&](int c) { return rows.IsNull(c) ? QStringLiteral("-") : Seconds(rows.Double(c), scale); };
    const QString endLap =
        rows.IsNull(5) ? rows.Text(5) : QString::number(std::min(rows.Int32(5), LastLapOf(rows.Text(0))));
    f.stintRows[rows.Text(0)] << QStringLiteral("%1 %2-%3 laps %4-%5 %6")
                                     .arg(rows.Text(1), time(2), time(3), rows.Text(4), endLap, rows.Text(6));
  }

  StintReportTable report(CurrentSession(), 7);
  report.Refresh(StintReportCars(CurrentSession(), QString(), false, true), 0);
  SqliteStatement st = report.Work().Query(QString());
  const QStringList fields{"Driver", "Lap_IN",   "Lap_OUT", "Laps",     "Average",    "GL",          "GLapTime",
                           "YL",     "YLapTime", "FL",      "FLapTime", "Elapsed_IN", "Elapsed_OUT", "Duration"};
  const int car = st.ColumnIndex(QStringLiteral("Car"));
  while (st.Step()) {
    QStringList values;
    for (const QString& field : fields) {
      const int c = st.ColumnIndex(field);
      double value = st.IsNull(c) ? 0.0 : st.Double(c);
      // The last lap and its count, read as the car's last lap (above).
      const int lapOut = st.ColumnIndex(QStringLiteral("Lap_OUT"));
      const double past = st.IsNull(lapOut) ? 0.0 : std::max(st.Double(lapOut) - LastLapOf(st.Text(car)), 0.0);
      if (field == QStringLiteral("Lap_OUT") || field == QStringLiteral("Laps")) value -= past;
      values << (st.IsNull(c) ? QStringLiteral("-") : QString::number(value, 'f', 3));
    }
    // A stint without a timed lap has no fast lap, whatever stands for it at the session's time scale.
    if (values[9] == QStringLiteral("0.000")) values[10] = QStringLiteral("-");
    f.report[st.Text(car)] << values.join(u' ');
  }

  SplitAnalysis splits{CurrentSession()};
  splits.options.showAll = true;
  CellTable grid;
  splits.Refresh(true, grid, [](const QString& text) { return int(text.size()) * 7; });
  for (const SplitRow& row : splits.Rows()) {
    QStringList values{QStringLiteral("theoretical %1").arg(row.lapTime ? Seconds(double(*row.lapTime), scale) : "-")};
    for (size_t k = 0; k < row.sections.size() && k < size_t(splits.FieldSections().size()); ++k) {
      const QString& name = splits.FieldSections()[qsizetype(k)];
      // The file has no column of the lap section, which holds no time of its own.
      if (name == QStringLiteral("LAP")) continue;
      const OptInt& time = row.sections[k].time;
      const bool timed = time && *time > 0 && *time != SplitAnalysis::kNoTime;
      const int32_t s = FindSection(CurrentSession(), name);
      if (timed && s >= 0 && CurrentSession().TrackData.Sections[s].SectionType.contains(u'T')) {
        // A trap's time comes of its length, which the file does not carry: its speed is compared.
        const double mph = CurrentSession().TrackData.Sections[s].Length / (double(*time) / scale / 3600000.0);
        values << name + QStringLiteral(" %1 mph").arg(mph, 0, 'f', 1);
        continue;
      }
      values << name + u' ' + (timed ? Seconds(double(*time), scale) : "-");
    }
    values.sort();
    f.splits[row.no] = values.join(u' ');
  }

  LapTimesTable lapTimes{CurrentSession()};
  LapTimesOptions options;
  CellTable table;
  lapTimes.Build(table, options);
  for (int r = 0; r < table.RowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < table.ColCount(); ++c) cells << table.Cell(c, r);
    f.lapTimes << cells.join(u'|');
  }
  return f;
}

std::string Text(const QStringList& lines) { return lines.join(u'\n').toStdString(); }
std::string Text(const QString& line) { return line.toStdString(); }

template <typename Map>
void ExpectSameByCar(const Map& imported, const Map& live, const char* what) {
  EXPECT_EQ(Text(imported.keys()), Text(live.keys())) << what;
  for (auto it = live.begin(); it != live.end(); ++it)
    EXPECT_EQ(Text(imported.value(it.key())), Text(it.value())) << what << " of car " << it.key().toStdString();
}

TEST(ImportedRace, ReadsAsTheReplayOfTheSameRace) {
  RaceOptions options;
  options.Cars = 20;
  options.Classes = 2;
  options.Hours = 1.5;
  options.Seed = 11;
  options.Retirements = 3;
  RaceLogStats stats;
  const QByteArray log = RaceLog(options, &stats);
  // The race holds what the comparison is about.
  int retired = 0, changes = 0;
  for (const RaceCarStats& car : stats.Cars) {
    retired += car.Retired;
    changes += car.DriverChanges;
  }
  ASSERT_GE(retired, 1);
  ASSERT_GE(changes, 5);
  ASSERT_TRUE(log.contains("\"Yellow"));

  rmontest::DecoderFixture f;
  f.OpenDatabase();
  InputDrain drain(f.decoder);
  ReplayRawLog(log, f.decoder, drain);
  SessionFigures live = Figures();
  // The lap times table averages in the session's units, rounding its halves by them: the import
  // takes the replay's time scale (CsvImportStints imports at another one).
  const int32_t liveScale = TimeScaleOf(CurrentSession().LiveSessionInfo);
  const QByteArray csv = SessionCsvBytes(CurrentSession());
  const double plannedSeconds = CurrentSession().LiveSessionInfo.SessionDuration;
  CloseSessionDatabase(CurrentSession());

  ResetModelGlobals();
  CurrentSession().LiveSessionInfo.TimeScale = liveScale;
  // The file has no planned length: the session it is imported into knows it, and stints end no
  // later, as the feed's do.
  CurrentSession().LiveSessionInfo.SessionDuration = plannedSeconds;
  f.OpenDatabase();
  CsvImporter importer{CurrentSession()};
  importer.Host.AskSessionType = [](const QString&) { return QStringLiteral("R"); };
  ASSERT_TRUE(importer.ProcessLines(QString::fromLatin1(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)));
  EXPECT_TRUE(importer.Problems.isEmpty()) << importer.Problems.join(u'\n').toStdString();
  importer.ApplyImport();
  SessionFigures imported = Figures();

  ExpectSameByCar(imported.stints, live.stints, "stints");
  ExpectSameByCar(imported.stintRows, live.stintRows, "Stints rows");
  ExpectSameByCar(imported.report, live.report, "stint report");
  ExpectSameByCar(imported.splits, live.splits, "split analysis");
  ASSERT_EQ(imported.lapTimes.size(), live.lapTimes.size());
  for (qsizetype r = 0; r < live.lapTimes.size(); ++r)
    EXPECT_EQ(imported.lapTimes[r].toStdString(), live.lapTimes[r].toStdString()) << "lap times row " << r;
  // Yellow laps are marked and averaged apart.
  EXPECT_TRUE(imported.lapTimes.join(u'\n').contains(u'Y'));
}

}  // namespace
