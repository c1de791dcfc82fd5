/*
 * Runs the refresh pass of one graph: it collects car numbers, picks a builder by the menu options
 * and lets it fill the chart, then cuts off the series left unused. SeriesUsed ties these steps
 * together, since the pass sets it to 0, a builder takes the series at that index and counts it
 * up, and the trim keeps that many. Other methods help the builders with car lookup, axes, sorting
 * and ranges. The rest edit the car list and read or write settings and chart templates, which
 * hold the chart as JSON.
 */
#include "graphs/chart/GraphAnalysis.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "model/Session.h"
#include "model/Registry.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/SqliteStatement.h"
#include "utils/TextRoutines.h"
#include "model/DebugLog.h"

namespace chart {

namespace {

// Restores the pass's painting on every way out of it.
struct PassGuard {
  GraphAnalysis& g;
  bool& refreshing;
  // The guard lives to the end of RefreshChart, so this runs after the surplus series are trimmed,
  // and also when a builder throws. `refreshing` is a reference, so the graph's own flag is
  // cleared.
  ~PassGuard() {
    g.Chart.LegendColorWidth = 100;
    g.Chart.LegendSymbolWidth = 20;
    refreshing = false;
  }
};

// Class number 0 is valid; the upper bound is the last index of ClassLeaders. When this fails, "My
// Class" is passed over in CollectCars and the next choice applies.
bool TeamCarClassValid(Session& session) {
  return !session.TeamCarInfo.RegNr.isEmpty() && session.TeamCarInfo.ClassNr >= 0 &&
         session.TeamCarInfo.ClassNr <= session.ClassLeaders.High();
}

}  // namespace

GraphAnalysis::GraphAnalysis(Session& session, ChartUi* ui) : SessionBound(session), Ui(ui) {
  Chart.Title = QStringLiteral("Lap Times");
  Chart.Look = LookFor(false);
}

// Defaulted here because the header only declares SqliteStatement, and the unique_ptr needs the
// full type to delete it.
GraphAnalysis::~GraphAnalysis() = default;

bool GraphAnalysis::RunsInRace() const { return BoundSession().LiveSessionInfo.RunType == QLatin1String("R"); }

int32_t GraphAnalysis::FindCar(const Session& session, const QString& number) {
  // The last car of that number, as the registry finds it; never a new one.
  if (number.trimmed().isEmpty()) return -1;
  // The registry's lookup takes one step when the display shares the live table. It may fill the
  // session's number cache, never its table: finding stays a reading here.
  if (session.DisplayCompetitors.SharesWith(session.LiveCompetitors))
    return GetCompetitorIndex(const_cast<Session&>(session), number, -1, false);
  // Walks backwards so that of two cars with the same number the later one wins, as in the
  // registry's lookup.
  for (int32_t i = session.DisplayCompetitors.High(); i >= 0; --i)
    if (session.DisplayCompetitors[i].RegNr == number) return i;
  return -1;
}

std::map<QString, GraphAnalysis::Builder>& GraphAnalysis::Builders() {
  // Built on the first call and shared by all graphs, so a row changed through the returned
  // reference changes for each of them. The Telemetry row draws nothing by itself.
  static std::map<QString, Builder> builders = {
      {QStringLiteral("AverageLapTimes"), [](GraphAnalysis& g) { g.BuildAverageLapTimes(); }},
      {QStringLiteral("Section"), [](GraphAnalysis& g) { g.BuildSectionAnalysis(); }},
      {QStringLiteral("LapTimeVsLSP"), [](GraphAnalysis& g) { g.BuildLapTimeVsLSP(); }},
      {QStringLiteral("LapTime"), [](GraphAnalysis& g) { g.BuildLapTimeAnalysis(); }},
      {QStringLiteral("Telemetry"), [](GraphAnalysis&) {}},
      {QStringLiteral("GapAnalysis"), [](GraphAnalysis& g) { g.BuildGapAnalysis(); }},
      {QStringLiteral("GapOnTrack"), [](GraphAnalysis& g) { g.BuildGapOnTrackAnalysis(); }},
      {QStringLiteral("Tow"), [](GraphAnalysis& g) { g.BuildTowAnalysis(); }},
      {QStringLiteral("LapDiff"), [](GraphAnalysis& g) { g.BuildLapAnalysis(false); }},
      {QStringLiteral("LapSection"), [](GraphAnalysis& g) { g.BuildLapAnalysis(true); }},
      {QStringLiteral("P2PRemaining"), [](GraphAnalysis& g) { g.BuildPassesChart(PassesChart::P2PRemaining); }},
      {QStringLiteral("P2PUsed"), [](GraphAnalysis& g) { g.BuildPassesChart(PassesChart::P2PUsed); }},
      {QStringLiteral("P2PUsedPerSection"),
       [](GraphAnalysis& g) { g.BuildPassesChart(PassesChart::P2PUsedPerSection); }},
      {QStringLiteral("PassesPerSection"), [](GraphAnalysis& g) { g.BuildPassesChart(PassesChart::PassesPerSection); }},
      {QStringLiteral("PassesPerLap"), [](GraphAnalysis& g) { g.BuildPassesChart(PassesChart::PassesPerLap); }},
      {QStringLiteral("GapToLeader"), [](GraphAnalysis& g) { g.BuildGapToLeaderAnalysis(); }},
  };
  return builders;
}

// The order of the tests is the priority when several options are checked. Gap analysis counts
// only in a race; in another session the next checked option decides.
QString GraphAnalysis::ChosenBuilder() const {
  const GraphOptions& o = Menu.Options();
  if (o.GapAnalysis && RunsInRace()) return QStringLiteral("GapAnalysis");
  if (o.GapOnTrackAnalysis) return QStringLiteral("GapOnTrack");
  if (o.GapToLeaderAnalysis || o.GapToClassLeaderAnalysis) return QStringLiteral("GapToLeader");
  if (o.LapDiffAnalysis) return QStringLiteral("LapDiff");
  if (o.LapAnalysis) return QStringLiteral("LapSection");
  if (o.AverageLaptimes) return QStringLiteral("AverageLapTimes");
  if (o.TowAnalysis) return QStringLiteral("Tow");
  if (o.SectionAnalysis) return QStringLiteral("Section");
  // Must come before the plain lap time test, which would also match and hide this row.
  if (o.LapTimeAnalysis && o.VsLSP) return QStringLiteral("LapTimeVsLSP");
  if (o.LapTimeAnalysis) return QStringLiteral("LapTime");
  if (o.P2PRemaining) return QStringLiteral("P2PRemaining");
  if (o.P2PUsed) return QStringLiteral("P2PUsed");
  if (o.P2PUsedPerSection) return QStringLiteral("P2PUsedPerSection");
  if (o.PassesPerSection) return QStringLiteral("PassesPerSection");
  if (o.PassesPerLap) return QStringLiteral("PassesPerLap");
  if (o.Telemetry) return QStringLiteral("Telemetry");
  // No builder has an empty name, so the pass then draws no analysis and its trim removes the old
  // series.
  return {};
}

void GraphAnalysis::RefreshChart(const QString& Sender, bool visible) {
  if (!visible) return;
  // Pause holds back only passes without a sender; a menu item or another named sender still
  // redraws. The text test keeps the caption from growing with each pass held back.
  if (Sender.isEmpty() && Menu.Options().Pause) {
    if (!Caption.contains(QLatin1String("PAUSED"))) Caption += QStringLiteral(" (PAUSED)");
    return;
  }
  Refreshing = true;
  PassGuard guard{*this, Refreshing};
  SeriesUsed = 0;
  CollectCars();
  if (CarList.isEmpty()) {
    SetNoCarsTitle();
  } else {
    const QString row = ChosenBuilder();
    const auto it = Builders().find(row);
    if (it != Builders().end()) it->second(*this);
  }
  // Stands outside the branch above, so the overlays are also called when no car was collected,
  // and before the trim, which would otherwise be over before they could add series.
  if (Menu.Options().VsTimeOfDay) WeatherOverlays();
  // A negative count would turn into a huge size_t and nothing would be trimmed, hence the floor
  // of 0.
  const size_t keep = static_cast<size_t>(std::max(0, SeriesUsed));
  if (Chart.Series.size() > keep) Chart.Series.resize(keep);
}

void GraphAnalysis::CollectCars() {
  const GraphOptions& o = Menu.Options();
  // A custom list survives from pass to pass, but an empty one is collected afresh by the options
  // below.
  if (o.CustomCarList && !CarList.isEmpty()) return;
  CarList.clear();
  const bool all = o.SelectAllCars;
  const bool myClass = o.MyClass && TeamCarClassValid(BoundSession());
  const bool onTrack = o.CarsOnTrack;
  const bool sync = o.SynchronizeCarList;
  // With no usable choice the cars marked Selected are taken, and the menu is made to show it.
  // This also happens when "My Class" is checked but the team car has no valid class.
  if (!all && !myClass && !onTrack && !sync) Menu.Set(&GraphOptions::SynchronizeCarList, true);
  const int32_t count = BoundSession().DisplayCompetitors.Length();
  // Counts with the member CarIndex, which therefore ends at `count`, one past the last car.
  for (CarIndex = 0; CarIndex < count; ++CarIndex) {
    const TCompetitorInfo& car = BoundSession().DisplayCompetitors[CarIndex];
    bool take;
    // The choices exclude each other in this order: all cars, team car's class, cars on track,
    // selected cars. Even "all" leaves out the class Safety and cars without a class name.
    if (all)
      take = !car.ClassName.isEmpty() && car.ClassName != QLatin1String("Safety");
    else if (myClass)
      take = car.ClassNr == BoundSession().TeamCarInfo.ClassNr;  // the class of the table walked, not of the live one
    else if (onTrack)
      take = car.Status == QLatin1String("Active");
    else
      take = car.Selected;
    if (take) CarList.append(car.RegNr);
  }
}

void GraphAnalysis::SetNoCarsTitle() {
  static const std::pair<GraphOption, const char*> kTitles[] = {
      {&GraphOptions::GapAnalysis, "Gap Analysis - no cars selected."},
      {&GraphOptions::GapOnTrackAnalysis, "Gap On Track Analysis - no cars selected."},
      {&GraphOptions::GapToLeaderAnalysis, "Gap To Leader Analysis - no cars selected."},
      {&GraphOptions::GapToClassLeaderAnalysis, "Gap To Class Leader Analysis - no cars selected."},
      {&GraphOptions::LapTimeAnalysis, "Lap Time Analysis - no cars selected."},
      {&GraphOptions::LapDiffAnalysis, "Lap Diff Analysis - no cars selected."},
      {&GraphOptions::LapAnalysis, "Lap Analysis - no cars selected."},
      {&GraphOptions::TowAnalysis, "Tow Analysis - no cars selected."},
      {&GraphOptions::Weather, "Weather"},
  };
  // The first checked option in the table's order gives the title, so the rows follow the priority
  // of the gap analyses in ChosenBuilder.
  for (const auto& [option, title] : kTitles)
    if (Menu.Options().*option) {
      Chart.Title = QLatin1String(title);
      return;
    }
  Chart.Title = QStringLiteral("No cars selected.");
}

void GraphAnalysis::SynchronizeCarList(const QString& Sender) {
  // A sender that is no menu item leaves the option alone and only refreshes.
  if (Menu.Find(Sender)) Menu.Set(&GraphOptions::SynchronizeCarList, true);
  RefreshChart(Sender);
}

// The custom option is set before the refresh so that CollectCars keeps the typed list. A
// cancelled prompt returns the offered text, which rebuilds the same list; an answer without
// numbers empties it, and the pass then collects cars itself.
void GraphAnalysis::EditCarList(const QString& Sender) {
  if (Menu.Find(Sender)) Menu.Set(&GraphOptions::CustomCarList, true);
  const QString offered = CarList.join(QLatin1Char(','));
  QString answer = AskText(QStringLiteral("Edit List of Cars to Graph"),
                           QStringLiteral("Enter comma delimited list of cars to graph"), offered);
  // Commas become blanks, so both separate cars. "12, 7" turns into "12", an empty field and "7",
  // and the empty field is dropped below.
  answer.replace(QLatin1Char(','), QLatin1Char(' '));
  CarList.clear();
  QString field;
  while (!answer.isEmpty()) {
    NextField(QStringLiteral(" "), answer, field);
    field = field.trimmed();
    if (!field.isEmpty()) CarList.append(field);
  }
  RefreshChart(Sender);
}

// The series are trimmed to the old number of cars before the new one is appended, so no leftover
// series stands at the new car's place.
void GraphAnalysis::AddCarToGraph(const QString& car) {
  if (CarList.contains(car)) return;
  RemoveSurplusSeries();
  CarList.append(car);
}

void GraphAnalysis::RemoveSurplusSeries() {
  const size_t keep = static_cast<size_t>(CarList.size());
  if (Chart.Series.size() > keep) Chart.Series.resize(keep);
}

void GraphAnalysis::ClearAllCars() { ClickItem(QStringLiteral("mnuClearAllCars")); }

// Without a ChartUi the default counts as the answer, so the handlers also run with no window.
QString GraphAnalysis::AskText(const QString& caption, const QString& prompt, const QString& defaultValue) const {
  return Ui ? Ui->InputBox(caption, prompt, defaultValue) : defaultValue;
}

// With both options on, car 12 becomes its number, last name and Engine field joined by dashes.
// The driver's name also needs the caller's consent through `withDriverName`.
QString GraphAnalysis::CarTitle(const TCompetitorInfo& car, bool withDriverName) const {
  QString title = car.RegNr;
  if (withDriverName && Menu.Options().ChartDriverName) title += QLatin1Char('-') + car.LastName;
  if (Menu.Options().ChartMake) title += QLatin1Char('-') + car.Engine;
  return title;
}

// Does not count SeriesUsed up: the caller does so once the series is filled, or the next car
// would overwrite it. Use the returned reference before the next call, which may add or erase
// series.
ChartSeries& GraphAnalysis::PrepareCarSeries(const TCompetitorInfo& car, const QString& title, SeriesKind kind) {
  const size_t index = static_cast<size_t>(SeriesUsed);
  auto style = [&](ChartSeries* s) {
    if (kind == SeriesKind::Bar)
      StyleBarSeries(car, s);
    else if (kind == SeriesKind::Point)
      StylePointSeries(car, s);
    else
      StyleLineSeries(car, s);
  };
  // A series of another kind at this index makes room for one of the right kind.
  while (Chart.Series.size() > index && Chart.Series[index].Kind != kind)
    Chart.Series.erase(Chart.Series.begin() + long(index));
  // A null series makes the styling append one. One append is enough only while SeriesUsed is no
  // greater than the number of series.
  if (Chart.Series.size() < index + 1) style(nullptr);
  ChartSeries& s = Chart.Series[index];
  // A reused series still has the look and points of the car it showed before, so it is styled
  // again and cleared.
  style(&s);
  s.Clear();
  s.Title = title;
  s.LineVisible = true;
  return s;
}

// Series before SeriesUsed stay as they are. After an erase the next series moves into the same
// index, so the index advances only past a kept one: of Line, Bar, Line with `keep` Line, the two
// lines remain.
void GraphAnalysis::PurgeSeries(SeriesKind keep) {
  const size_t count = Chart.Series.size();
  size_t index = static_cast<size_t>(std::max(0, SeriesUsed));
  for (size_t n = 0; n < count && index < Chart.Series.size(); ++n) {
    if (Chart.Series[index].Kind != keep)
      Chart.Series.erase(Chart.Series.begin() + long(index));
    else
      ++index;
  }
  SeriesUsed = 0;
}

// Each end is tested only when it is fixed, and the bounds themselves are inside. With a fixed
// maximum of 100 and an automatic minimum, 100 passes, 100.5 fails and any lower value passes.
bool GraphAnalysis::InLeftRange(double value) const {
  if (Menu.Options().IncludeOutOfRange || Chart.Left.Automatic) return true;
  if (!Chart.Left.AutomaticMaximum && value > Chart.Left.Maximum) return false;
  if (!Chart.Left.AutomaticMinimum && value < Chart.Left.Minimum) return false;
  return true;
}

bool GraphAnalysis::SetTimeOrLapAxis(double timeIncrement) {
  ChartAxis& bottom = Chart.Bottom;
  // If both x options are set, time of day gives the title.
  const bool time = XIsTimeOfDay() || XIsElapsed();
  bottom.Title = XIsTimeOfDay() ? QStringLiteral("Time Of Day")
                 : XIsElapsed() ? QStringLiteral("Elapsed Time")
                                : QStringLiteral("Lap");
  bottom.DateTimeFormat = time ? QStringLiteral("h:mm:ss") : QString();
  bottom.LabelsAngle = time ? 45 : 0;
  bottom.Increment = time ? timeIncrement : 1;
  return time;
}

// Call it once the series holds its points, since sorting reorders them. It then sets the bottom
// axis, which is shared by all series, so the last call decides its range.
void GraphAnalysis::FinishSeries(ChartSeries& s, bool withTimeRange, bool speeds, bool timeOfDayDates,
                                 bool elapsedDates) {
  ChartAxis& bottom = Chart.Bottom;
  if (Sorted()) {
    s.XDateTime = false;
    // Best first: the smallest time or, with `speeds`, the largest value. Times 92, 90, 91 become
    // 90, 91, 92 at x 0, 1, 2. The stable sort keeps equal values in their earlier order.
    std::stable_sort(s.Points.begin(), s.Points.end(),
                     [speeds](const ChartPoint& a, const ChartPoint& b) { return speeds ? a.Y > b.Y : a.Y < b.Y; });
    for (size_t i = 0; i < s.Points.size(); ++i) s.Points[i].X = double(i);
    if (Menu.Options().MaxLaps)
      bottom.SetMinMax(0, MaxLapsToGraph);
    else if (!LockScale())
      bottom.SetAutomatic();
    return;
  }
  s.XDateTime = (timeOfDayDates && XIsTimeOfDay()) || (elapsedDates && XIsElapsed());
  if (!withTimeRange || (TimeRangeMin <= 0 && TimeRangeMax <= 0)) {
    if (!LockScale()) bottom.SetAutomatic();
    return;
  }
  // StartTime is in milliseconds, the time range in seconds of the day. With a start at 36,000 s
  // and a minimum of 37,800 s, the elapsed axis begins at 1,800 s, or 1,800 / 86,400 of a day.
  const double start = BoundSession().LiveSessionInfo.StartTime / 1000.0;
  auto place = [&](double min, double max) {
    bottom.Automatic = false;
    // An end that is not above 0 counts as unset and stays automatic, so a range may fix one end
    // only.
    bottom.AutomaticMinimum = !(TimeRangeMin > 0);
    bottom.AutomaticMaximum = !(TimeRangeMax > 0);
    if (TimeRangeMin > 0) bottom.Minimum = min;
    if (TimeRangeMax > 0) bottom.Maximum = max;
  };
  // On a lap axis neither branch runs and the bottom axis keeps its settings.
  if (XIsTimeOfDay())
    place(TimeRangeMin / 86400.0, TimeRangeMax / 86400.0);
  else if (XIsElapsed())
    place(std::abs(TimeRangeMin - start) / 86400.0, std::abs(TimeRangeMax - start) / 86400.0);
}

void GraphAnalysis::LoadSettings(const IniFile& ini, const QString& section, const QString& dataFolder) {
  const QString tee = dataFolder + QStringLiteral("PopUpGraph.tee");
  QFile file(tee);
  // SaveSettings writes the name with a small u, which is another file where names are
  // case-sensitive, so the folder is searched without regard to case. If nothing matches, the open
  // below fails and the chart stays as it is.
  if (!QFile::exists(tee)) {
    QDir dir(dataFolder);
    for (const QString& name : dir.entryList(QDir::Files))
      if (name.compare(QLatin1String("PopupGraph.tee"), Qt::CaseInsensitive) == 0) file.setFileName(dir.filePath(name));
  }
  // The size is tested before readAll would bring the whole file into memory.
  if (file.open(QIODevice::ReadOnly) && file.size() < 64 * 1024 * 1024) {
    try {
      ChartFromJson(file.readAll(), Chart);
    } catch (const Exception&) {
      // A template that cannot be read leaves the chart as it was.
      LogCaughtFault(QStringLiteral("reading a chart template"));
    }
  }
  // Told once a line is clicked; until then the hint waits unseen.
  Hint = QStringLiteral("Select Line to highlight.");
  ShowHint = false;
  // A settings file is anyone's: each number within what the chart can draw.
  GraphLineWidth = std::clamp(ini.ReadInteger(section, QStringLiteral("GraphLineWidth"), 1), 0, kMaxGraphLineWidth);
  GraphPointSize = std::clamp(ini.ReadInteger(section, QStringLiteral("GraphPointSize"), 3), 0, kMaxGraphPointSize);
  // A missing key keeps the current MaxLapsToGraph, where the line width and point size fall back
  // to fixed numbers.
  MaxLapsToGraph =
      std::clamp(ini.ReadInteger(section, QStringLiteral("MaxLapsToGraph"), MaxLapsToGraph), 0, kMaxLapsToGraph);
  DisplayDuration = ini.ReadFloat(QStringLiteral("Telemetry"), QStringLiteral("DisplayDuration"), 300000);
  // Written as a negated range so that NaN, which fails every comparison, also falls back to
  // 300000.
  if (!(DisplayDuration >= 1 && DisplayDuration < 1e12)) DisplayDuration = 300000;
  TelemLaps =
      std::clamp(ini.ReadInteger(QStringLiteral("Telemetry"), QStringLiteral("TelemLaps"), 2), 1, kMaxTelemLaps);
  Menu.LoadStates(ini, section);
  BaseLapColor = ini.ReadInteger(QStringLiteral("BaseLap"), QStringLiteral("Color"), 0x808080);
}

void GraphAnalysis::SaveSettings(IniFile& ini, const QString& section, const QString& dataFolder) const {
  ini.WriteInteger(section, QStringLiteral("GraphLineWidth"), GraphLineWidth);
  ini.WriteInteger(section, QStringLiteral("GraphPointSize"), GraphPointSize);
  ini.WriteInteger(section, QStringLiteral("MaxLapsToGraph"), MaxLapsToGraph);
  // These telemetry keys and the base lap colour lie in fixed sections, not in `section`, so
  // graphs saved to the same file share them.
  ini.WriteFloat(QStringLiteral("Telemetry"), QStringLiteral("DisplayDuration"), DisplayDuration);
  ini.WriteInteger(QStringLiteral("Telemetry"), QStringLiteral("TelemLaps"), TelemLaps);
  ini.WriteInteger(QStringLiteral("BaseLap"), QStringLiteral("Color"), BaseLapColor);
  Menu.SaveStates(ini, section);
  // Comes last because it may throw; by then each value has been handed to `ini`.
  if (!dataFolder.isEmpty()) SaveChartTemplate(dataFolder + QStringLiteral("PopupGraph.tee"));
}

void GraphAnalysis::SaveChartTemplate(const QString& fileName) const {
  // QSaveFile replaces the target only on commit, so a failed open or write leaves an earlier
  // template in place.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(ChartToJson(Chart)) < 0 || !CommitSaveFile(file))
    throw EInOutError(QStringLiteral("Cannot write ") + fileName + QStringLiteral(": ") + file.errorString());
}

// Unlike LoadSettings, this lets every failure reach the caller, including one from parsing the
// JSON.
void GraphAnalysis::LoadChartTemplate(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) throw EInOutError(QStringLiteral("Cannot read ") + fileName);
  if (file.size() > 64 * 1024 * 1024) throw EChartFile(QStringLiteral("The chart template is too large"));
  ChartFromJson(file.readAll(), Chart);
}

}  // namespace chart
