// The lap chart graph: its series from the session log, the car list, the clipboard table, and the
// window as the program makes it.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/PassChanges.h"
#include "common/TestSupport.h"
#include "common/ScriptedWindowUi.h"
#include "graphs/ChartWidget.h"
#include "graphs/GraphsWindows.h"
#include "graphs/TfrmLapChartGraph.h"
#include "graphs/chart/ChartLayout.h"
#include "graphs/chart/LapChartGraph.h"
#include "model/FieldBuilder.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"
#include "widgets/WindowRegistry.h"

using chart::LapChartGraph;

namespace {

// A session log in memory, bound to SessionDb().SessionLogTable for the test's life.
struct SessionLog {
  SessionLog() : db(QStringLiteral(":memory:")) {
    db.Exec(
        QStringLiteral("CREATE TABLE SessionLog (IDX INTEGER PRIMARY KEY, Number TEXT, Rank INTEGER, "
                       "ClassRank INTEGER, Laps INTEGER)"));
    table = std::make_unique<SqliteTable>(db, QStringLiteral("SessionLog"));
    SessionDb().SessionLogTable = table.get();
  }
  ~SessionLog() { SessionDb().SessionLogTable = nullptr; }
  // One row per lap from lap `first`: overall and class ranks.
  void Laps(const QString& car, int first, const std::vector<std::pair<int, int>>& ranks) {
    SqliteStatement q(db,
                      QStringLiteral("INSERT INTO SessionLog (Number, Rank, ClassRank, Laps) VALUES (?1, ?2, ?3, ?4)"));
    for (size_t i = 0; i < ranks.size(); ++i) {
      q.BindText(1, car);
      q.BindInt32(2, ranks[i].first);
      q.BindInt32(3, ranks[i].second);
      q.BindInt32(4, first + static_cast<int>(i));
      q.Execute();
    }
  }
  SqliteDatabase db;
  std::unique_ptr<SqliteTable> table;
};

QStringList Points(const chart::ChartSeries& s) {
  QStringList out;
  for (const chart::ChartPoint& p : s.Points) out << QString::number(p.X) + u':' + QString::number(p.Y);
  return out;
}

QStringList Titles(const chart::ChartModel& c) {
  QStringList out;
  for (const chart::ChartSeries& s : c.Series) out << s.Title;
  return out;
}

// A field of four cars in two classes, ranked 12, 3, 44, 7 (car 9 is entered, not ranked).
struct Field {
  Field() : field(QStringLiteral("R")) {
    const char* numbers[] = {"9", "3", "12", "44", "7"};
    const char* classes[] = {"GT", "P1", "GT", "P1", "GT"};
    for (int i = 0; i < 5; ++i) {
      const int32_t car = field.Add(QLatin1String(numbers[i]), 5);
      field.SetClass(car, QLatin1String(classes[i]) == u"P1" ? 0 : 1, QLatin1String(classes[i]));
      field[car].CarColor = CurrentSettings().DefaultCarColor;
    }
    field[1].CarColor = 0x00FF00;
    CurrentSession().RankOrder.SetLength(5);
    const int32_t order[] = {0, 2, 1, 3, 4};  // entry 0 holds no car; its index 0 is car 9
    for (int k = 1; k < 5; ++k) CurrentSession().RankOrder[k].CompetitorIndex = order[k];
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  }
  testsupport::FieldBuilder field;
};

}  // namespace

TEST(LapChartGraph, CarsOfAnAnswer) {
  struct Case {
    const char* answer;
    QStringList want;
  };
  const Case cases[] = {
      {"3 12 44", {"3", "12", "44"}},
      {" 3,12 , 44 ", {"3", "12"}},  // "12 ," becomes "12,,": the list ends at the empty field
      {"\"7\",5", {"7", "5"}},
      {"", {}},
      {",3", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(LapChartGraph::CarsOfAnswer(QLatin1String(c.answer)), c.want) << c.answer;
}

TEST(LapChartGraph, SeriesReadRanksAboveZeroByLapAndClassRankFromTheMomentItIsChosen) {
  Field f;
  SessionLog log;
  // Lap 3 of car 3 has no rank (0): no point; rows come in any order, the series by lap.
  log.Laps(QStringLiteral("3"), 1, {{2, 1}, {2, 1}, {0, 0}, {1, 1}, {3, 2}});
  log.Laps(QStringLiteral("12"), 1, {{1, 1}, {1, 1}, {4, 2}});
  // A number that would break pasted SQL finds its own rows only.
  log.Laps(QStringLiteral("4\" OR \"1\"=\"1"), 1, {{6, 6}});
  LapChartGraph g{CurrentSession()};
  EXPECT_TRUE(g.AddToLapChart(QStringLiteral(" 3 ")));
  EXPECT_FALSE(g.AddToLapChart(QStringLiteral("3")));  // the series exists already
  g.ExcludeOtherClasses = true;
  EXPECT_TRUE(g.AddToLapChart(QStringLiteral("12")));
  EXPECT_TRUE(g.AddToLapChart(QStringLiteral("4\" OR \"1\"=\"1")));
  EXPECT_FALSE(g.AddToLapChart(QStringLiteral("  ")));
  ASSERT_EQ(Titles(g.Chart), (QStringList{"Car_3", "Car_12", "Car_4\" OR \"1\"=\"1"}));
  EXPECT_EQ(Points(g.Chart.Series[0]), (QStringList{"1:2", "2:2", "4:1", "5:3"}));
  EXPECT_EQ(Points(g.Chart.Series[1]), (QStringList{"1:1", "2:1", "3:2"}));  // class ranks
  EXPECT_EQ(Points(g.Chart.Series[2]), (QStringList{"1:6"}));
  // Pen width 3; the car's own colour, else a colour of the chart's; position 1 at the top.
  EXPECT_EQ(g.Chart.Series[0].PenWidth, 3);
  EXPECT_EQ(g.Chart.Series[0].Color, 0x00FF00);
  EXPECT_NE(g.Chart.Series[1].Color, CurrentSettings().DefaultCarColor);
  EXPECT_NE(g.Chart.Series[1].Color, g.Chart.Series[2].Color);
  EXPECT_TRUE(g.Chart.Left.Inverted);

  // A refresh reads the new rows; a series the editor deleted gives up its car.
  // Lap 3 logged again with another place: one point, the latest place.
  log.Laps(QStringLiteral("12"), 3, {{3, 1}, {3, 1}});
  g.Chart.Series.erase(g.Chart.Series.begin() + 2);
  g.Chart.Left.SetMinMax(0, 3);
  g.RefreshChart();
  EXPECT_EQ(Points(g.Chart.Series[1]), (QStringList{"1:1", "2:1", "3:1", "4:1"}));
  EXPECT_EQ(g.SeriesData.size(), 2u);
  // Adding sets the left axis back to automatic, also when the car is there already.
  g.AddToLapChart(QStringLiteral("3"));
  EXPECT_TRUE(g.Chart.Left.Automatic);
  // Without a session database the series stay empty.
  SessionDb().SessionLogTable = nullptr;
  g.RefreshChart();
  EXPECT_TRUE(g.Chart.Series[0].Points.empty());
}

TEST(LapChartGraph, AddAllCarsFromTheFirstPlaceFilteredByClass) {
  Field f;
  SessionLog log;
  struct Case {
    QHash<QString, bool> checks;
    bool exclude;
    const char* team;
    QStringList want;
  };
  const Case cases[] = {
      {{}, false, "", {"Car_12", "Car_3", "Car_44", "Car_7"}},  // not car 9, the index of entry 0
      {{{"P1", false}, {"GT", true}}, false, "", {"Car_12", "Car_7"}},
      {{}, true, "P1", {"Car_3", "Car_44"}},
      {{}, true, "", {"Car_12", "Car_3", "Car_44", "Car_7"}},
  };
  for (const Case& c : cases) {
    CurrentSession().TeamCarInfo = TCompetitorInfo{};
    CurrentSession().TeamCarInfo.ClassName = QLatin1String(c.team);
    LapChartGraph g{CurrentSession()};
    g.ExcludeOtherClasses = c.exclude;
    g.AddAllCars(c.checks);
    EXPECT_EQ(Titles(g.Chart), c.want) << c.team;
  }
  // Clear All then Add All Cars makes the series again; unchecking a class removes none.
  LapChartGraph g{CurrentSession()};
  g.AddAllCars({});
  g.AddAllCars({{"P1", false}});
  EXPECT_EQ(g.Chart.Series.size(), 4u);
  g.ClearAllCars();
  EXPECT_TRUE(g.Chart.Series.empty());
  EXPECT_TRUE(g.SeriesData.empty());
  g.AddAllCars({{"P1", false}});
  EXPECT_EQ(Titles(g.Chart), (QStringList{"Car_12", "Car_7"}));
}

TEST(LapChartGraph, ClipboardRowsMatchPointsByLap) {
  Field f;
  SessionLog log;
  // Three points from lap 2 and five from lap 1: by index the first series would be one lap early.
  log.Laps(QStringLiteral("3"), 2, {{2, 1}, {3, 1}, {1, 1}});
  log.Laps(QStringLiteral("12"), 1, {{1, 1}, {1, 1}, {2, 1}, {4, 1}, {2, 1}});
  LapChartGraph g{CurrentSession()};
  g.AddToLapChart(QStringLiteral("3"));
  g.AddToLapChart(QStringLiteral("12"));
  EXPECT_EQ(g.ClipboardText(1),
            "#\t\"Car_3\"\t\"Car_12\"\t\r"
            "1\t\t1.0\t\r"
            "2\t2.0\t1.0\t\r"
            "3\t3.0\t2.0\t\r"
            "4\t1.0\t4.0\t\r"
            "5\t\t2.0\t\r");
  EXPECT_EQ(g.CsvText(), "Lap,Car_3,Car_12\r\n1,,1\r\n2,2,1\r\n3,3,2\r\n4,1,4\r\n5,,2\r\n");
  // No points: only the title row.
  g.ClearAllCars();
  EXPECT_EQ(g.ClipboardText(3), "#\t\r");
}

namespace {

struct LapGraphRoad {
  LapGraphRoad() {
    WindowFactories().clear();
    RegisterGraphsWindows();
    WindowFactories().at(QStringLiteral("TfrmLapChartGraph"))(context);
  }
  ~LapGraphRoad() {
    delete windows.Form(QStringLiteral("TfrmLapChartGraph"));
    WindowFactories().clear();
    NumberedWindowMakers().clear();
  }
  TfrmLapChartGraph& Window() {
    return *static_cast<TfrmLapChartGraph*>(windows.Form(QStringLiteral("TfrmLapChartGraph")));
  }
  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, &main, CurrentSession()};
};

}  // namespace

TEST(LapChartGraphWindow, AddCarRefreshClipboardAndWhatTheUserSees) {
  Field f;
  SessionLog log;
  log.Laps(QStringLiteral("3"), 1, {{2, 1}, {0, 0}, {1, 1}});
  log.Laps(QStringLiteral("12"), 1, {{1, 1}, {1, 1}, {3, 2}, {2, 1}, {3, 2}});
  log.Laps(QStringLiteral("44"), 1, {{3, 1}, {3, 1}, {2, 1}, {1, 1}});
  LapGraphRoad road;
  TfrmLapChartGraph& w = road.Window();
  EXPECT_EQ(road.windows.FindWindow<TfrmLapChartGraph>(), &w);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Graph"));
  QStringList captions;
  for (QAction* a : w.Menu().actions()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{"Chart Editor", "Add Car", "Add All Cars", "Clear All", "Exclude Other Classes",
                                   "Classes", "Refresh", "Print", "Save Settings", "Load Settings",
                                   "Copy Image To Clipboard", "Copy To Clipboard"}));

  road.ui.inputs = {QStringLiteral("3 12 44")};
  w.Item(QStringLiteral("mnuAddCar"))->trigger();
  EXPECT_EQ(road.ui.questions.value(0), QStringLiteral("Car to add to Lap Chart: Car to Add to Lap Chart"));
  ASSERT_EQ(Titles(w.Graph.Chart), (QStringList{"Car_3", "Car_12", "Car_44"}));
  EXPECT_EQ(w.Graph.Chart.Series[0].Points.size(), 2u);  // lap 2's rank 0 is not plotted

  // On screen: position 1 above position 3, lap 1 left of lap 4.
  w.resize(700, 450);
  w.show();
  QApplication::processEvents();
  const chart::ChartLayout layout = w.Chart()->Layout();
  EXPECT_LT(layout.YToScreen(1), layout.YToScreen(3));
  EXPECT_LT(layout.XToScreen(1), layout.XToScreen(4));
  const QImage picture = w.Chart()->Picture();
  picture.save(testsupport::PicturePath(QStringLiteral("LapChartGraphWindow.png")));
  // Car 3's line in its car colour (green) from 2nd at lap 1 up to 1st at lap 3.
  const QPoint mid(qRound(layout.XToScreen(2)), qRound(layout.YToScreen(1.5)));
  const QColor seen = picture.pixelColor(mid);
  EXPECT_TRUE(seen.green() > 200 && seen.red() < 60 && seen.blue() < 60) << seen.name().toStdString();

  // The notifier's lap-chart change refreshes it in a race; not in practice.
  log.Laps(QStringLiteral("3"), 4, {{1, 1}});
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  emit road.notifier.Changed(testsupport::PassChanges(ModelChange::LapCharts));
  EXPECT_EQ(w.Graph.Chart.Series[0].Points.size(), 2u);
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  emit road.notifier.Changed(testsupport::PassChanges(ModelChange::LapCharts));
  EXPECT_EQ(w.Graph.Chart.Series[0].Points.size(), 3u);

  w.Item(QStringLiteral("mnuCopyToClipboard"))->trigger();
  const QStringList rows = QApplication::clipboard()->text().split(u'\r');
  EXPECT_EQ(rows.value(0), "#\t\"Car_3\"\t\"Car_12\"\t\"Car_44\"\t");
  EXPECT_EQ(rows.value(2), "2\t\t1.000\t3.000\t");  // three decimals, as the session's times
  EXPECT_EQ(rows.value(5), "5\t\t3.000\t\t");

  // Its option binds whole; a click on "Exclude Other Classes" reaches the chart's rule both ways.
  EXPECT_TRUE(w.UnboundOptions().isEmpty()) << w.UnboundOptions().join(u' ').toStdString();
  EXPECT_FALSE(w.Options().ExcludeOtherClasses);
  w.Item(QStringLiteral("mnuExcludeOtherClasses"))->trigger();
  EXPECT_TRUE(w.Options().ExcludeOtherClasses);
  EXPECT_TRUE(w.Graph.ExcludeOtherClasses);
  w.Item(QStringLiteral("mnuExcludeOtherClasses"))->trigger();
  EXPECT_FALSE(w.Graph.ExcludeOtherClasses);

  // The class items: shown with two classes, "All Classes" stays visible; unchecking adds nothing back.
  w.RebuildClassMenu();
  EXPECT_TRUE(w.ClassesMenu().menuAction()->isVisible());
  QStringList classItems;
  for (QAction* a : w.ClassesMenu().actions())
    if (a->isVisible()) classItems << a->text();
  EXPECT_EQ(classItems, (QStringList{"All Classes", "P1", "GT"}));
  w.Item(QStringLiteral("mnuClearAll"))->trigger();
  EXPECT_TRUE(w.Graph.Chart.Series.empty());
  for (QAction* a : w.ClassesMenu().actions())
    if (a->text() == u"P1") a->trigger();  // unchecks P1 and adds the cars of the checked classes
  EXPECT_EQ(Titles(w.Graph.Chart), (QStringList{"Car_12", "Car_7"}));
}
