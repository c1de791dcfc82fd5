/*
 * Draws the times or speeds of the section ticked in the menu, lap by lap for the listed cars. The
 * ticked text is resolved to a section index, which gives the length for speeds and the name used
 * in the log. By driver, rows come from the section log and pass through the shared lap rules;
 * otherwise the section times are read from the laps in memory and the points are built here. Both
 * ways read laps in ascending order, so the points need no reversing.
 */
#include <algorithm>

#include "graphs/chart/LapCharts.h"
#include "model/Session.h"
#include "model/Lookups.h"
#include "platform/SessionDb.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"
#include "utils/TimeText.h"

namespace chart {

// Returns the caption of the first ticked item without its first ampersand, the menu's shortcut
// mark, so "T&urn 1" gives "Turn 1" and can match an alias. With nothing ticked the result is
// empty, which the section chart answers with a prompt and the tow chart by using whole laps.
QString CheckedSectionText(const ChartMenu& menu) {
  for (const ChartMenuItem* item : menu.Children(QStringLiteral("mnuSelectSection")))
    if (item->Checked) {
      QString text = item->Caption;
      const qsizetype amp = text.indexOf(QLatin1Char('&'));
      if (amp >= 0) text.remove(amp, 1);
      return text;
    }
  return {};
}

void GraphAnalysis::BuildSectionAnalysis() {
  const QString section = CheckedSectionText(Menu);
  if (section.isEmpty()) {
    Chart.Title = QStringLiteral("Section Analysis - please select section");
    return;
  }
  SectionIndex = FindSectionByAlias(BoundSession(), section);
  const bool speed = Menu.Options().GraphAsSpeed;
  const QString unit = BoundSession().LiveSessionInfo.Metric ? QStringLiteral("(Kph)") : QStringLiteral("(mph)");
  Chart.Title = section + (speed ? QStringLiteral(" Section Speed ") + unit : QStringLiteral(" Section Times (s)"));
  Chart.Left.Title = speed ? QStringLiteral("Section Average Speed ") + unit : QStringLiteral("Section Time (s)");
  ChartAxis& bottom = Chart.Bottom;
  bottom.Title = XIsTimeOfDay() ? QStringLiteral("TOD")
                 : XIsElapsed() ? QStringLiteral("ElapsedTime")
                                : QStringLiteral("Lap");
  // The clock format suits x values that are day fractions; lap numbers and sorted points get
  // none.
  bottom.DateTimeFormat = (XIsTimeOfDay() || XIsElapsed()) && !Sorted() ? QStringLiteral("h:mm:ss") : QString();
  bottom.LabelsFromPoints = !Sorted();
  if (Sorted()) Chart.Title += QStringLiteral(" (Sorted)");
  bottom.Increment = 1;
  PurgeSeries(SeriesKind::Line);
  const bool speeds = speed && BoundSession().LiveSessionInfo.TrackLength > 0;
  // Checked once here, because the index is used below to read the layout's section list.
  const bool known = SectionIndex >= 0 && SectionIndex <= BoundSession().TrackData.Sections.High();
  // Speeds need the section's length; without a known section times are drawn.
  const double length = known ? BoundSession().TrackData.Sections[SectionIndex].Length : 0.0;
  // The log stores the section's name; the menu shows its alias.
  const QString logName = known ? BoundSession().TrackData.Sections[SectionIndex].Name : section;

  for (const QString& number : CarList) {
    CarIndex = FindCar(number);
    if (CarIndex < 0) continue;
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[CarIndex];
    if (Menu.Options().ByDriver) {
      if (!SessionDb().SectionLogTable) continue;
      // Done before the query is opened, so the index can already serve this car-and-section
      // lookup.
      EnsureSessionIndex(SessionDb().SectionLogTable->Database(), SessionDb().SectionLogTable,
                         QStringLiteral("CarSection"));
      // Rows are grouped by driver, so a new name closes the running series, and laps ascend
      // within a driver.
      const QString sql = QStringLiteral("SELECT * FROM ") + SessionDb().SectionLogTable->QualifiedName() +
                          QStringLiteral(
                              " WHERE (Number=?1) AND (Driver<>'') AND ([Section]=?2) AND (SectionTime>0) ORDER BY "
                              "Number, Driver, Lap");
      auto q = OpenCarQuery(*SessionDb().SectionLogTable, sql, number, logName);
      // The section time is mapped to the row's LapTime, which lets AddLapPoint draw it like a lap
      // time, with the section's length in place of the track's.
      const QueryColumns columns = ColumnsOf(*q, QStringLiteral("SectionTime"), QStringLiteral("Lap"));
      QByteArray driver;
      ChartSeries* s = nullptr;
      while (q->Step()) {
        const LapRow row = LapRowFromQuery(*q, columns, true);
        if (!s || row.Driver != driver) {
          // There is nothing to close on the car's first row.
          if (s) {
            FinishSeries(*s, false, speeds, true, true);
            ++SeriesUsed;
          }
          driver = row.Driver.toByteArray();
          QString title = car.RegNr + QLatin1Char('-') + QString::fromUtf8(driver);
          if (Menu.Options().ChartMake) title += QLatin1Char('-') + car.Engine;
          s = &PrepareCarSeries(car, title);
        }
        // A "no time" marker (an hour) is no section time.
        if (IsShownTime(row.LapTime, TimeScaleOf(BoundSession().LiveSessionInfo)))
          AddLapPoint(*this, *s, row, length, TimeLabels::Compact);
      }
      // Closes the last driver's series; a car without matching rows gets none.
      if (s) {
        FinishSeries(*s, false, speeds, true, true);
        ++SeriesUsed;
      }
      continue;
    }
    ChartSeries& s = PrepareCarSeries(car, CarTitle(car, true));
    const int32_t last = std::min(car.LapTimes.High(), car.Laps);
    // With a negative section index no lap is read, but the empty series is still finished and
    // counted.
    for (int32_t n = 1; n <= last && SectionIndex >= 0; ++n) {
      const TLapTimes& lap = car.LapTimes[n];
      if (lap.LapTime <= 0) continue;
      LapRow row = LapRowFromMemory(lap, n);
      PointColor = LapColor(*this, row);
      if (Towed(*this, row)) continue;
      // The lap's own section list can be shorter than the layout, so its length is tested before
      // the entry is read.
      if (!(SectionIndex < lap.SectionTimes.Length() &&
            IsShownTime(lap.SectionTimes[SectionIndex].SectionTime, TimeScaleOf(BoundSession().LiveSessionInfo))))
        continue;
      bool isSpeed = false;
      const double value = SpeedOrSeconds(*this, lap.SectionTimes[SectionIndex].SectionTime, length, isSpeed);
      const double scale = TimeScaleOf(BoundSession().LiveSessionInfo);
      double x = n;
      QString label = QString::number(n);
      if (XIsTimeOfDay() || XIsElapsed()) {
        const int64_t t = XIsTimeOfDay() ? lap.TOD : lap.ElapsedTime;
        // Day fraction, as in the shared lap rules: 21600000 units at a scale of 1 are 21600 s, or
        // 0.25. The label is in the full form with three decimals.
        x = double(t) / 1000.0 / scale / 86400.0;
        label = SecondsToTimeText(false, 3, double(t) / 1000.0 / scale);
      }
      s.Add(x, value, label, PointColor);
    }
    FinishSeries(s, false, speeds, true, false);
    ++SeriesUsed;
  }
}

}  // namespace chart
