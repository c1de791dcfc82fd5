#pragma once

// A graph window's window-free part over a small field, with scripted prompt answers.

#include <QStringList>
#include <deque>
#include <gtest/gtest.h>

#include "graphs/chart/GraphAnalysis.h"
#include "model/FieldBuilder.h"
#include "model/Session.h"
#include "model/Registry.h"

namespace testsupport {

class ScriptedChartUi : public chart::ChartUi {
 public:
  std::deque<QString> answers;  // next answers; none left: the default
  QStringList asked;            // captions asked, in order
  QStringList prompts;          // prompt texts asked
  QStringList defaults;         // defaults offered
  QStringList messages;
  QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue) override {
    asked << caption;
    prompts << prompt;
    defaults << defaultValue;
    if (answers.empty()) return defaultValue;
    QString a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowMessage(const QString& text) override { messages << text; }
};

class ChartFixture {
 public:
  explicit ChartFixture(const QString& runType = QStringLiteral("R")) : field(runType), graph(CurrentSession(), &ui) {}

  // A car with laps of the given times (ms), lap n ending at TOD 10:00:00 + sum of laps.
  int32_t AddCar(const QString& number, const std::vector<int64_t>& laps, int32_t transponder = 0) {
    const int32_t car = field.Add(number, static_cast<int32_t>(laps.size()));
    TCompetitorInfo& c = field[car];
    c.TransponderID = transponder;
    c.GraphColor = -1;
    c.GraphShape = -1;
    c.GraphSize = -1;
    c.GraphWidth = -1;
    int64_t elapsed = 0;
    for (size_t i = 0; i < laps.size(); ++i) {
      TLapTimes& lap = field.Lap(car, static_cast<int32_t>(i + 1));
      elapsed += laps[i];
      lap.LapTime = laps[i];
      lap.ElapsedTime = elapsed;
      lap.TOD = 36000000 * int64_t(TimeScaleOf(CurrentSession().LiveSessionInfo)) + elapsed;
      lap.GapOnTrack = 5000;
    }
    c.ElapsedTime = elapsed;
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CompetitorTableChanged(CurrentSession());
    return car;
  }

  // The points of series `s` as "x:y" texts (y with 3 decimals).
  QStringList Points(size_t s) const {
    QStringList out;
    for (const chart::ChartPoint& p : graph.Chart.Series.at(s).Points)
      out << QString::number(p.X, 'g', 10) + QLatin1Char(':') + QString::number(p.Y, 'f', 3);
    return out;
  }
  QStringList Titles() const {
    QStringList out;
    for (const chart::ChartSeries& s : graph.Chart.Series) out << s.Title;
    return out;
  }
  void Custom(const QStringList& cars) {
    graph.Menu.SetChecked(QStringLiteral("mnuCustomCarList"), true);
    graph.CarList = cars;
  }

  FieldBuilder field;
  ScriptedChartUi ui;
  chart::GraphAnalysis graph;
};

}  // namespace testsupport
