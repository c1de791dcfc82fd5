#pragma once

// One graph window without its window: the chart, the popup menu's states, the car list and the
// window's fields, the refresh pass with its builder table, the option handlers, the styling, the
// axis scaling and the data table. The window (TfrmGraphAnalysis) shows the chart and the menu and
// hands clicks, prompts and files to this class; tests and the headless tool drive it directly.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "graphs/chart/ChartMenu.h"
#include "graphs/chart/GapAnalysis.h"
#include "graphs/chart/ChartModel.h"
#include "model/CompetitorRecords.h"
#include "model/SessionBound.h"

class IniFile;
class SqliteStatement;

namespace chart {

// The questions the option handlers ask; the window answers through WindowUi, tests script them.
class ChartUi {
 public:
  virtual ~ChartUi() = default;
  // The user's answer; the default when the prompt is cancelled.
  virtual QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue) = 0;
  virtual void ShowMessage(const QString& text) = 0;
};

// Senders of a refresh pass or option handler other than menu items (those pass their names).
namespace sender {
inline const QString None;
inline const QString Timer = QStringLiteral("tmrUpdate");
inline const QString Grid = QStringLiteral("grdResults");
inline const QString Show = QStringLiteral("FormShow");
}  // namespace sender

// What a settings file or a prompt may set: a highlighted line is four times the width and its
// points twice the size, within what a chart template keeps (100).
constexpr int32_t kMaxGraphLineWidth = 25;
constexpr int32_t kMaxGraphPointSize = 50;
constexpr int32_t kMaxLapsToGraph = 100000;
constexpr int32_t kMaxTelemLaps = 1000;

class GraphAnalysis : public SessionBound {
 public:
  explicit GraphAnalysis(Session& session, ChartUi* ui = nullptr);
  ~GraphAnalysis();

  ChartModel Chart;
  ChartMenu Menu;
  QString Caption = QStringLiteral("Graphing Analysis");
  ChartUi* Ui = nullptr;

  // Window fields.
  QStringList CarList;
  QStringList VirtualCars;
  QString HighlightedSeries;
  QString CompareCar;
  int32_t AverageLapTime = 0;
  double TimeRangeMin = 0;
  double TimeRangeMax = 0;
  QString BaseLapCar;
  int32_t BaseLapNumber = 0;
  int32_t CompareLapNumber = 0;
  int32_t GraphLineWidth = 1;
  int32_t GraphPointSize = 3;
  int32_t MaxLapsToGraph = 0;
  int32_t ExtrapolateLaps = 0;
  TColor BaseLapColor = 0x808080;
  double DisplayDuration = 300000;
  int32_t TelemLaps = 2;
  bool TimerEnabled = false;
  bool Refreshing =
      false;  // inside a pass: the chart is not painted  // the 30-second timer, enabled once "Weather" was chosen

  // Pass variables.
  int32_t SeriesUsed = 0;
  int32_t CarIndex = -1;
  TColor PointColor = kSeriesColor;
  int32_t SectionIndex = -1;
  double MaxY = 0;
  double MinY = 0;

  // ---- Refresh pass and car selection ----
  // One pass: collects the cars, runs the chosen analysis's builder, the weather overlays, and
  // removes the series the pass did not use. `visible`: the window (and its page) can be seen.
  void RefreshChart(const QString& Sender, bool visible = true);
  void SynchronizeCarList(const QString& Sender);
  void EditCarList(const QString& Sender);
  void AddCarToGraph(const QString& car);
  void RemoveSurplusSeries();
  // The "Clear All Cars" command (also run when the main window clears the session).
  void ClearAllCars();
  // Which analysis a pass would draw: the builder table's row name, empty when none runs.
  QString ChosenBuilder() const;
  // Builders by row name; Graphs II adds the gap analyses and the others here.
  using Builder = std::function<void(GraphAnalysis&)>;
  static std::map<QString, Builder>& Builders();

  // ---- Options ----
  // A click on a menu item: its own check mark as the menu moves it, then its handler.
  void ClickItem(const QString& name);
  void toggleChartMenuItem(const QString& Sender);
  void mnuTimeRangeClick(const QString& Sender);
  void SetExtrapolateLaps(const QString& Sender);
  void AddVirtualCar(const QString& Sender);
  void dbcLapTimesClickTitle();
  // Before the menu opens: the section items and the "My Class" caption.
  void ppmChartPopup();

  // ---- Styling ----
  static PointerStyle PointerStyleForIndex(int32_t n);
  static TColor SeriesColorOf(Session& session, const TCompetitorInfo& car);
  // With `series` null a new series of that kind is appended; then the car's style is applied.
  void StyleLineSeries(const TCompetitorInfo& car, ChartSeries* series);
  void StyleBarSeries(const TCompetitorInfo& car, ChartSeries* series);
  void StylePointSeries(const TCompetitorInfo& car, ChartSeries* series);
  void setLineWidth(const QString& Sender);
  void setPointSize(const QString& Sender);
  void SetDarkMode(bool dark);
  // The car style items of the legend's menu; false when no car is highlighted or it is unknown.
  bool EditCarStyle(const QString& item);
  // Fills Chart.Bands and Chart.PresentMarker for a bottom axis showing `axisMin` .. `axisMax`.
  void LapStatusColor(double axisMin, double axisMax);

  // ---- Interaction and output ----
  void HighlightSeries(int32_t series, int32_t pointIndex, bool shift);
  // A click on legend row `row` (right button: the car style menu opens). False: nothing to do.
  bool ClickLegend(int32_t row, bool shift, bool rightButton);
  QString Hint;
  bool ShowHint = false;  // the chart shows Hint (while a line is highlighted)
  bool PopupIsCarMenu = false;
  // The data table as the clipboard's text (tabs, CR) or the CSV file's (commas, LF).
  QString DataTableText() const;
  QString DataTableCsv() const;
  // The hidden "test" item: with series, the refresh pass reads them again; without, a line series
  // "Telemetry Test" of the session database's "Telemetry" table (LapDistance by row, labelled by
  // TOD), empty when there is no such table.
  void TestItem();

  // ---- Axis scaling ----
  void SetMinMax(const QString& Sender);
  // A click on the bottom axis: asks for the minimum and maximum lap or time.
  void BottomAxisClick();
  // Shift + wheel over the left axis: `fromTop` pixels below its top, `length` its length.
  void WheelZoom(double fromTop, double length, int delta);

  // ---- Settings ----
  void LoadSettings(const IniFile& ini, const QString& section, const QString& dataFolder);
  // Also writes "PopupGraph.tee" in `dataFolder` (when not empty); a failing write raises.
  void SaveSettings(IniFile& ini, const QString& section, const QString& dataFolder) const;
  // "Save Settings" and "Load Settings": the chart with its data as a template file.
  void SaveChartTemplate(const QString& fileName) const;
  void LoadChartTemplate(const QString& fileName);

  // ---- Builders of Graphs I ----
  void BuildLapTimeAnalysis();
  void BuildLapTimeVsLSP();
  void BuildSectionAnalysis();
  void BuildAverageLapTimes();
  // ---- Builders of Graphs II ----
  void BuildGapAnalysis();
  void GapCarSeries(GapPass& pass);
  void GapVirtualLines(const GapPass& pass);
  void BuildGapOnTrackAnalysis();
  void BuildTowAnalysis();
  // "Lap Analysis (Accumulative)" (at each timing line) or "Lap Analysis (Section)".
  void BuildLapAnalysis(bool sections);
  enum class PassesChart { P2PRemaining, P2PUsed, P2PUsedPerSection, PassesPerSection, PassesPerLap };
  void BuildPassesChart(PassesChart which);
  // The checked weather channels over a time-of-day chart.
  void WeatherOverlays();
  void BuildGapToLeaderAnalysis();

  // Helpers for builders.
  // Index of `number` in DisplayCompetitors without creating a car; -1 when none carries it.
  static int32_t FindCar(const Session& session, const QString& number);
  int32_t FindCar(const QString& number) const { return FindCar(BoundSession(), number); }
  // The series at SeriesUsed, made (through the styling) when missing, styled, cleared and titled.
  ChartSeries& PrepareCarSeries(const TCompetitorInfo& car, const QString& title, SeriesKind kind = SeriesKind::Line);
  // Deletes series of another kind from SeriesUsed on (the builders' purge); SeriesUsed := 0.
  void PurgeSeries(SeriesKind keep);
  // A car's series title: number, "-" last name with "Driver Name", "-" make with "Make".
  QString CarTitle(const TCompetitorInfo& car, bool withDriverName) const;
  // The left-axis range rule: false when the value lies outside a fixed left axis range.
  bool InLeftRange(double value) const;
  bool XIsTimeOfDay() const { return Menu.Options().VsTimeOfDay; }
  bool XIsElapsed() const { return Menu.Options().VsElapsedTime; }
  bool Sorted() const { return Menu.Options().SortByLapTimes; }
  bool LockScale() const { return Menu.Options().LockScale; }
  // The bottom axis of the x option: "Time Of Day" or "Elapsed Time" as "h:mm:ss" at 45 degrees
  // labelled every `timeIncrement` day (true), else "Lap" at 0 degrees with increment 1 (false).
  bool SetTimeOrLapAxis(double timeIncrement);
  // Finishing a series as the lap time chart does.
  void FinishSeries(ChartSeries& s, bool withTimeRange, bool speeds, bool timeOfDayDates, bool elapsedDates);

  bool RunsInRace() const;

 private:
  void CollectCars();
  void SetNoCarsTitle();
  void ResetSeriesWidths();
  QString AskText(const QString& caption, const QString& prompt, const QString& defaultValue) const;
  std::unique_ptr<SqliteStatement> query_;
};

// Numbers of the data table: fixed notation with `digits` places, never fewer than 3, so that every
// time keeps its milliseconds whatever its length (a lap of 1493.618 s stays 1493.618).
QString FixedValueText(double value, int digits);

}  // namespace chart
