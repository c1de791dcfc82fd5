// The time line audit: the copy of each line's crossings into its table (gaps, "U" rows, section
// times, 64-bit times, the team car filter, shared tables, clearing), the cell looks, and the
// window's monitors, jump, scroll-back and layout.

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "model/GridSettings.h"
#include "common/TestSupport.h"
#include "model/Lookups.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "store/SessionDatabase.h"
#include "views/TimeLineAuditWindow.h"
#include "views/ViewsFixture.h"
#include "views/ViewsShell.h"
#include "views/core/TimeLineAuditEngine.h"
#include "widgets/DataGrid.h"

using testsupport::ViewField;
using testsupport::ViewsShell;

namespace {

// Lines SF, T2 and PI; sections L1 (the lap, ending at SF) and S2 (ending at T2).
void Track() {
  CurrentSession().TrackData.TimeLines.SetLength(0);
  for (const char* name : {"SF", "T2", "PI"}) {
    TTimeLine line;
    line.Name = QString::fromLatin1(name);
    CurrentSession().TrackData.TimeLines.Append(line);
  }
  CurrentSession().TrackData.Sections.SetLength(0);
  for (const auto& [name, end] : {std::pair{"S1", "SF"}, std::pair{"L1", "SF"}, std::pair{"S2", "T2"}}) {
    TSectionData section;
    section.Name = QString::fromLatin1(name);
    section.EndLine = QString::fromLatin1(end);
    CurrentSession().TrackData.Sections.Append(section);
  }
  CurrentSession().TrackData.SectionCount = 3;
  CurrentSession().LineCrossings.SetLength(CurrentSession().TrackData.TimeLines.Length());
  for (int32_t i = 0; i < CurrentSession().LineCrossings.Length(); ++i)
    CurrentSession().LineCrossings[i].TimeLine = CurrentSession().TrackData.TimeLines[i].Name;
}

void Cross(const char* line, const QString& number, int64_t elapsed, const char* flag = "G", int32_t lap = 1) {
  TCrossingInfo c = ViewField::Crossing(number, elapsed, QString::fromLatin1(flag), lap, QString::fromLatin1(line));
  CurrentSession().LineCrossings[GetTimeLineIndex(CurrentSession(), c.TimeLine, false)].Crossings.Insert(c);
}

// The rows of a monitor's table, "car lap delta flag", in its order.
QString Rows(TimeLineAuditEngine& audit, int32_t monitor) {
  QStringList out;
  SqliteStatement st = audit.Monitor(monitor).Table->Select(
      {QStringLiteral("Car"), QStringLiteral("Lap"), QStringLiteral("Delta"), QStringLiteral("Flag")});
  while (st.Step())
    out << st.Text(0) + u' ' + QString::number(st.Int64(1)) + u' ' + QString::number(st.Int64(2)) + u' ' + st.Text(3);
  return out.join(QStringLiteral(", "));
}

int64_t Count(TimeLineAuditEngine& audit, int32_t monitor) { return audit.Monitor(monitor).Table->RecordCount(); }

// A session database of its own in dir (the session log the section times come from).
bool OpenAuditDatabase(const QTemporaryDir& dir) {
  SessionDatabaseSetup setup;
  setup.databaseFolder = dir.path() + u'/';
  setup.dataFolder = dir.path() + u'/';
  setup.programFileName = QStringLiteral("teskaro");
  return OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("audit.abs"), true);
}

}  // namespace

TEST(TimeLineAudit, CopiesEachCrossingOnceWithItsGapAndSkipsUnknownStatus) {
  ViewField field("R", 10);
  Track();
  TimeLineAuditEngine audit{CurrentSession()};
  ASSERT_EQ(audit.AddMonitor(), 0);
  EXPECT_EQ(audit.AddMonitor(), -1) << "one unconfigured monitor at a time";
  audit.SelectLine(0, QStringLiteral("SF"));
  EXPECT_EQ(audit.Monitor(0).SectionName, QStringLiteral("L1")) << "the lap section before a track section";
  Cross("SF", "7", 12000);
  Cross("SF", "12", 15000, "U");
  Cross("SF", "44", 26000, "Y");
  Cross("T2", "7", 19000);
  EXPECT_EQ(audit.Refresh(), std::vector<int32_t>{0});
  // The first gap is its own time; the "U" row is hidden but the next gap is measured from it.
  EXPECT_EQ(Rows(audit, 0), QStringLiteral("7 1 12000 G, 44 1 11000 Y"));
  EXPECT_TRUE(audit.Refresh().empty()) << "reading again adds nothing";
  Cross("SF", "12", 31000, "Y", 2);
  Cross("SF", "7", 29000, "Y", 2);  // arrives late but is later than the last copied one
  EXPECT_EQ(audit.Refresh(), std::vector<int32_t>{0});
  EXPECT_EQ(Rows(audit, 0), QStringLiteral("7 1 12000 G, 44 1 11000 Y, 7 2 3000 Y, 12 2 2000 Y"));

  // A second monitor on the same line shares its table; one on T2 has its own rows.
  ASSERT_EQ(audit.AddMonitor(), 1);
  audit.SelectLine(1, QStringLiteral("SF"));
  ASSERT_EQ(audit.AddMonitor(), 2);
  audit.SelectLine(2, QStringLiteral("T2"));
  audit.Refresh();
  EXPECT_EQ(Rows(audit, 1), Rows(audit, 0));
  EXPECT_EQ(Rows(audit, 2), QStringLiteral("7 1 19000 G"));

  // Clear Data empties every line's table; the next crossings start a fresh gap chain.
  audit.ClearData();
  EXPECT_EQ(Count(audit, 0), 0);
  EXPECT_EQ(Count(audit, 2), 0);
  CurrentSession().LineCrossings[0].Crossings.Clear();
  Cross("SF", "9", 40000);
  audit.Refresh();
  EXPECT_EQ(Rows(audit, 0), QStringLiteral("9 1 40000 G"));
}

TEST(TimeLineAudit, TimesPastThirtyTwoBitsAndTheBoundTeamCarFilter) {
  ViewField field("R", 10);
  Track();
  CurrentSession().LiveSessionInfo.StartTime = 360000000;  // 10:00 at TimeScale 10
  TimeLineAuditEngine audit{CurrentSession()};
  audit.AddMonitor();
  audit.SelectLine(0, QStringLiteral("T2"));
  // 40 hours at TimeScale 10: past 2^31 for both the session time and the time of day.
  const int64_t late = int64_t(40) * 3600 * 1000 * 10;
  Cross("T2", "7", late);
  Cross("T2", "1\" OR \"1\"=\"1", late + 5000);
  audit.Refresh();
  SqliteStatement st = audit.Monitor(0).Table->Select({QStringLiteral("TOD"), QStringLiteral("ElapsedTime")});
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Int64(0), late + 360000000);
  EXPECT_EQ(st.Int64(1), late);

  const struct {
    bool on;
    QString teamCar;
    int64_t rows;
  } cases[] = {{true, QStringLiteral("7"), 1},
               {true, QString(), 0},
               {true, QStringLiteral("1\" OR \"1\"=\"1"), 1},
               {false, QString(), 2}};
  for (const auto& c : cases) {
    audit.SetTeamCarOnly(c.on, c.teamCar);
    EXPECT_EQ(Count(audit, 0), c.rows) << c.teamCar.toStdString();
  }
}

TEST(TimeLineAudit, SectionTimesComeFromTheSessionLogByCarSectionAndLap) {
  ViewField field("R", 1);
  Track();
  QTemporaryDir dir;
  ASSERT_TRUE(OpenAuditDatabase(dir));
  for (const auto& [number, section, lap, time] :
       {std::tuple{"7", "S2", 2, 41000}, std::tuple{"7", "S2", 3, 39500}, std::tuple{"12", "S1", 2, 50000}})
    SessionDb().SectionLogTable->Insert({{QStringLiteral("Number"), QString::fromLatin1(number)},
                                         {QStringLiteral("Section"), QString::fromLatin1(section)},
                                         {QStringLiteral("Lap"), lap},
                                         {QStringLiteral("SectionTime"), time}});
  {
    TimeLineAuditEngine audit{CurrentSession()};
    audit.AddMonitor();
    audit.SelectLine(0, QStringLiteral("T2"));
    EXPECT_EQ(audit.Monitor(0).SectionName, QStringLiteral("S2"));
    Cross("T2", "7", 90000, "G", 3);
    Cross("T2", "12", 95000, "G", 2);
    audit.Refresh();
    SqliteStatement st = audit.Monitor(0).Table->Select({QStringLiteral("Car"), QStringLiteral("SectionTime")});
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Text(0), QStringLiteral("7"));
    EXPECT_EQ(st.Int64(1), 39500) << "lap 3's time, not lap 2's";
    ASSERT_TRUE(st.Step());
    EXPECT_TRUE(st.IsNull(1)) << "car 12 has no S2 time";
  }
  CloseSessionDatabase(CurrentSession());
}

TEST(TimeLineAudit, ALineIsFoundByItsIdItsAliasOrItsRole) {
  ViewField field("R", 1);
  Track();
  CurrentSession().TrackData.TimeLines[1].Alias = QStringLiteral("Split");
  CurrentSession().TrackData.LapStartLine = QStringLiteral("SF");
  CurrentSettings().PitInLine = QStringLiteral("PI");
  const struct {
    const char* text;
    int32_t line;
  } cases[] = {{"SF", 0},   {"T2", 1},  {"t2", 1},  {"Split", 1},
               {"SFT", 0},  {"sft", 0}, {"PIP", 2}, {"POP", -1},  // no pit exit line known
               {"XYZ", -1}, {"", -1}};
  const TimeLineAuditEngine engine{CurrentSession()};
  for (const auto& c : cases) EXPECT_EQ(engine.FindLine(QString::fromLatin1(c.text)), c.line) << c.text;

  // A monitor set by the role watches the line under its ID and copies its crossings.
  TimeLineAuditEngine audit{CurrentSession()};
  audit.AddMonitor();
  Cross("SF", "7", 12000);
  audit.SelectLine(0, QStringLiteral("SFT"));
  EXPECT_EQ(audit.Monitor(0).Line, QStringLiteral("SF"));
  EXPECT_EQ(audit.Monitor(0).SectionName, QStringLiteral("L1"));
  audit.Refresh();
  EXPECT_EQ(Count(audit, 0), 1);
  CurrentSettings().PitInLine.clear();
}

TEST(TimeLineAudit, CellLooksCaptionAndNearestRow) {
  const struct {
    const char* field;
    SqliteValue value;
    bool chosen;
    TColor teamColor;
    const char* text;
    TColor brush;
    TColor font;
  } cases[] = {
      {"Flag", "Y", false, 0x00A5FF, "Y", 0x00FFFF, 0x000000},
      {"Flag", "R", false, 0x00A5FF, "R", 0x0000FF, 0xFFFFFF},
      {"Flag", "K", false, 0x00A5FF, "K", 0x000000, 0xFFFFFF},
      {"Line", "PI", false, 0x00A5FF, "PI", 0x0000FF, 0xFFFFFF},
      {"Line", "SF", false, 0x00A5FF, "SF", 0xFFFFFF, 0x000000},
      {"Delta", int64_t(835000), false, 0x00A5FF, "1:23.500", 0xFFFFFF, 0x000000},
      {"Car", "7", true, 0xFF0000, "7", 0xFF0000, 0xFFFFFF},
      {"Car", "7", true, 0x00A5FF, "7", 0x00A5FF, 0x000000},
  };
  for (const auto& c : cases) {
    const TimeLineAuditCell cell =
        TimeLineAuditLook(QString::fromLatin1(c.field), c.value, c.chosen, 0xFFFFFF, 0x000000, c.teamColor, 10);
    EXPECT_EQ(cell.text, QString::fromLatin1(c.text)) << c.field << " " << c.text;
    EXPECT_EQ(cell.brush, c.brush) << c.field << " " << c.text;
    EXPECT_EQ(cell.font, c.font) << c.field << " " << c.text;
  }
  EXPECT_TRUE(
      TimeLineAuditLook(QStringLiteral("SectionTime"), SqliteValue(), true, 0xFFFFFF, 0, 0xFF0000, 1).text.isEmpty());
  EXPECT_EQ(TimeLineAuditCaption(QStringLiteral("7"), 835000, 360000000, 10),
            QStringLiteral("Time Line Audit: #7 at 1:23.500 [TOD: 10:01:23.500]"));
  const std::vector<int64_t> times = {100, 200, 400};
  const struct {
    int64_t at;
    int32_t row;
  } nearest[] = {{0, 0}, {149, 0}, {151, 1}, {300, 1}, {301, 2}, {900, 2}};
  for (const auto& n : nearest) EXPECT_EQ(NearestTimeRow(times, n.at), n.row) << n.at;
  EXPECT_EQ(NearestTimeRow({}, 5), -1);
}

TEST(TimeLineAuditWindow, MonitorsFillJumpKeepTheReadingPlaceAndRoundTripTheLayout) {
  ViewField field("R", 10);
  Track();
  ViewsShell shell;
  auto& window = shell.Window<TimeLineAuditWindow>("TfrmTimeLineAudit");
  window.show();
  window.FormShow();
  ASSERT_EQ(window.MonitorCount(), 1);
  EXPECT_EQ(window.LineLabel(0).text(), QStringLiteral("Tn"));
  // Every column of the first monitor is in view side by side, Lap, Line, Delta and Flag included.
  {
    DataGrid& grid = window.Grid(0);
    int columns = 0;
    for (int c = 0; c < grid.ColumnCount(); ++c) columns += grid.ColumnWidth(c);
    EXPECT_GE(window.Panel(0).width(), 275);
    EXPECT_LE(columns, grid.viewport()->width());
    for (const char* field : {"Lap", "Line", "Delta", "Flag"}) {
      const int c = grid.ColumnOfField(QString::fromLatin1(field));
      EXPECT_LE(grid.columnViewportPosition(c) + grid.ColumnWidth(c), grid.viewport()->width()) << field;
    }
  }
  ASSERT_EQ(window.Buttons(0).size(), 3u);
  EXPECT_EQ(window.Grid(0).RecordCount(), 0);

  for (int lap = 1; lap <= 30; ++lap) {
    Cross("SF", QStringLiteral("7"), lap * 900000, "G", lap);
    Cross("T2", QStringLiteral("12"), lap * 900000 + 300000, "G", lap);
  }
  window.Buttons(0)[0]->click();
  EXPECT_EQ(window.LineLabel(0).text(), QStringLiteral("SF"));
  DataGrid& sf = window.Grid(0);
  ASSERT_EQ(sf.RecordCount(), 30);
  EXPECT_EQ(sf.ColumnWidth(sf.ColumnOfField(QStringLiteral("ElapsedTime"))), 0);
  EXPECT_EQ(sf.DisplayText(0, sf.ColumnOfField(QStringLiteral("Car"))), QStringLiteral("7"));
  EXPECT_EQ(sf.LookOf(1, sf.ColumnOfField(QStringLiteral("Delta"))).text, QStringLiteral("1:30.000"));
  EXPECT_EQ(sf.CurrentRecord(), 29) << "the grid follows the newest row";

  // A second monitor: as wide as the first, at its right edge.
  window.AddMonitor();
  ASSERT_EQ(window.MonitorCount(), 2);
  EXPECT_EQ(window.Panel(1).x(), window.Panel(0).x() + window.Panel(0).width());
  EXPECT_EQ(window.Panel(1).width(), window.Panel(0).width());
  window.Buttons(1)[1]->click();
  window.AddMonitor();
  EXPECT_EQ(window.MonitorCount(), 3);
  window.AddMonitor();
  EXPECT_EQ(window.MonitorCount(), 3) << "monitor 2 is still unconfigured";
  window.Buttons(2)[0]->click();

  // Scrolled back 10 rows or more the row stays; nearer the end the grid follows the newest.
  sf.SetCurrentRecord(20);
  Cross("SF", QStringLiteral("7"), 31 * 900000, "Y", 31);
  window.UpdateTimeLineButtons();
  EXPECT_EQ(sf.CurrentRecord(), 20);
  sf.SetCurrentRecord(22);
  Cross("SF", QStringLiteral("7"), 32 * 900000, "Y", 32);
  window.UpdateTimeLineButtons();
  EXPECT_EQ(sf.RecordCount(), 32);
  EXPECT_EQ(sf.CurrentRecord(), 31);

  // A double click on car 12 at T2 in lap 5 moves the SF monitors to the crossing nearest in time
  // and marks car 12's rows.
  CurrentSettings().TeamCarColor = 0x00A5FF;
  window.SelectCell(1, 4);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Time Line Audit: #12 at 8:00.000 [TOD: 8:00.000]"));
  EXPECT_EQ(sf.CurrentRecord(), 4) << "SF of lap 5 at 7:30 is nearer than lap 6 at 9:00";
  DataGrid& t2 = window.Grid(1);
  EXPECT_EQ(t2.LookOf(0, t2.ColumnOfField(QStringLiteral("Car"))).background, 0x00A5FF);
  EXPECT_NE(sf.LookOf(0, sf.ColumnOfField(QStringLiteral("Car"))).background, 0x00A5FF);

  // Save Layout, then a fresh window loads three monitors on the same lines.
  window.SaveLayout();
  EXPECT_TRUE(QFile::exists(window.LayoutFile()));
  TimeLineAuditWindow again(shell.context);
  again.LoadLayout();
  ASSERT_EQ(again.MonitorCount(), 3);
  EXPECT_EQ(again.LineLabel(0).text(), QStringLiteral("SF"));
  EXPECT_EQ(again.LineLabel(1).text(), QStringLiteral("T2"));
  EXPECT_EQ(again.LineLabel(2).text(), QStringLiteral("SF"));
  EXPECT_EQ(again.Grid(2).RecordCount(), 32);

  // Delete Monitor removes the one last clicked; the later ones move left.
  window.SetLastClicked(1);
  window.DeleteMonitor();
  ASSERT_EQ(window.MonitorCount(), 2);
  EXPECT_EQ(window.LineLabel(1).text(), QStringLiteral("SF"));
  EXPECT_EQ(window.Panel(1).x(), window.Panel(0).width());

  const QString csv = shell.dir.path() + QStringLiteral("/audit.csv");
  ASSERT_TRUE(window.SaveCsvTo(csv));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
  EXPECT_EQ(lines.value(0), QStringLiteral("Line,SF"));
  EXPECT_EQ(lines.value(1), QStringLiteral("TOD,SectionTime,Car,Lap,Line,Delta,Flag"));
  EXPECT_EQ(lines.value(2), QStringLiteral("1:30.000,,7,1,SF,1:30.000,G"));
  window.grab().save(testsupport::PicturePath(QStringLiteral("timelineaudit.png")));
}

// "--export-view TfrmTimeLineAudit/<line>": the line by its role or ID; an unknown one is refused.
TEST(TimeLineAuditWindow, APartNamesTheLineByRoleOrIdAndAnUnknownOneIsRefused) {
  ViewField field("R", 1);
  Track();
  CurrentSession().TrackData.LapStartLine = QStringLiteral("SF");
  ViewsShell shell;
  auto& window = shell.Window<TimeLineAuditWindow>("TfrmTimeLineAudit");
  window.show();
  Cross("SF", QStringLiteral("7"), 90000, "G", 1);
  Cross("SF", QStringLiteral("12"), 95000, "G", 1);
  for (const char* part : {"SFT", "SF"}) {
    ASSERT_TRUE(window.ShowPart(QString::fromLatin1(part))) << part;
    EXPECT_EQ(window.LineLabel(0).text(), QStringLiteral("SF")) << part;
    EXPECT_EQ(window.Grid(0).RecordCount(), 2) << part;
  }
  EXPECT_FALSE(window.ShowPart(QStringLiteral("XYZ")));
  ASSERT_FALSE(shell.ui.messages.isEmpty());
  EXPECT_TRUE(shell.ui.messages.last().contains(QStringLiteral("XYZ"))) << shell.ui.messages.last().toStdString();
  EXPECT_EQ(window.LineLabel(0).text(), QStringLiteral("SF")) << "the monitor keeps its line";
}

TEST(TimeLineAuditWindow, FollowsTheCrossingsTheNotifierTellsOfOnATrackOfSections) {
  ViewField field("R", 1);
  Track();
  ViewsShell shell;
  auto& window = shell.Window<TimeLineAuditWindow>("TfrmTimeLineAudit");
  window.show();
  window.FormShow();
  window.Buttons(0)[1]->click();
  Cross("T2", QStringLiteral("7"), 60000);
  CurrentSession().TrackData.SectionCount = 1;  // a track of one section: nothing to audit
  shell.TellCrossing(1);
  emit shell.notifier.DisplayPass();
  EXPECT_EQ(window.Grid(0).RecordCount(), 0);
  CurrentSession().TrackData.SectionCount = 3;
  shell.TellCrossing(1);
  emit shell.notifier.DisplayPass();
  EXPECT_EQ(window.Grid(0).RecordCount(), 1);
  // A new track definition with another line: every monitor gets its button.
  TTimeLine line;
  line.Name = QStringLiteral("T4");
  CurrentSession().TrackData.TimeLines.Append(line);
  emit shell.notifier.TrackDefinitionChanged();
  ASSERT_EQ(window.Buttons(0).size(), 4u);
  EXPECT_EQ(window.Buttons(0)[3]->text(), QStringLiteral("T4"));
  // A cleared session empties the tables.
  emit shell.notifier.SessionCleared();
  EXPECT_EQ(window.Engine().Monitor(0).Table->RecordCount(), 0);
}

namespace {

// The audit shown, its first monitor on line SF.
TimeLineAuditWindow& ShownOnSF(ViewsShell& shell) {
  auto& window = shell.Window<TimeLineAuditWindow>("TfrmTimeLineAudit");
  window.show();
  window.FormShow();
  window.Buttons(0)[0]->click();
  return window;
}

// A monitor's cells as the user reads them: "car lap delta flag" per row.
QString Shown(TimeLineAuditWindow& window, int monitor) {
  DataGrid& grid = window.Grid(monitor);
  QStringList rows;
  for (int r = 0; r < grid.RecordCount(); ++r) {
    QStringList cells;
    for (const char* name : {"Car", "Lap", "Delta", "Flag"})
      cells << grid.LookOf(r, grid.ColumnOfField(QString::fromLatin1(name))).text;
    rows << cells.join(u' ');
  }
  return rows.join(QStringLiteral(", "));
}

}  // namespace

// Crossings of several cars and lines come in drains; each marks the window, which adds them in the
// next display pass: every monitor then shows its line's rows as a whole read of its table would,
// in the table's order (insertion, then by session time after a jump) and through its filter.
TEST(TimeLineAuditWindow, CrossingsMarkTheWindowAndThePassAddsTheirRowsAsAWholeReadWould) {
  ViewField field("R", 3);
  Track();
  ViewsShell shell;
  TimeLineAuditWindow& window = ShownOnSF(shell);
  window.AddMonitor();
  window.Buttons(1)[1]->click();  // T2
  window.AddMonitor();
  window.Buttons(2)[0]->click();  // SF again: the table is shared
  ASSERT_EQ(window.MonitorCount(), 3);
  struct Crossing {
    const char* line;
    const char* car;
    int64_t elapsed;
    const char* flag;
    int32_t lap;
  };
  struct Drain {
    std::vector<Crossing> crossings;
    // Before the drain: a jump to the first row (session-time order), the team car only.
    bool jump = false;
    bool teamOnly = false;
    const char* sf;  // monitor 0 after the pass
    const char* t2;  // monitor 1 after the pass
  };
  const Drain drains[] = {
      {{{"SF", "7", 90000, "G", 1}, {"T2", "12", 95000, "G", 1}, {"SF", "12", 96000, "G", 1}},
       false,
       false,
       "7 1 30.000 G, 12 1 2.000 G",
       "12 1 31.667 G"},
      {{{"T2", "7", 120000, "G", 1},
        {"SF", "3", 129000, "Y", 1},
        {"T2", "3", 131000, "U", 1},
        {"SF", "7", 180000, "G", 2}},
       false,
       false,
       "7 1 30.000 G, 12 1 2.000 G, 3 1 11.000 Y, 7 2 17.000 G",
       "12 1 31.667 G, 7 1 8.333 G"},
      {{{"SF", "12", 186000, "G", 2}, {"T2", "12", 190000, "G", 2}},
       true,
       false,
       "7 1 30.000 G, 12 1 2.000 G, 3 1 11.000 Y, 7 2 17.000 G, 12 2 2.000 G",
       "12 1 31.667 G, 7 1 8.333 G, 12 2 19.667 G"},
      {{{"SF", "3", 200000, "G", 2}, {"SF", "12", 270000, "G", 3}, {"T2", "7", 275000, "G", 2}},
       false,
       true,
       "12 1 2.000 G, 12 2 2.000 G, 12 3 23.333 G",
       "12 1 31.667 G, 12 2 19.667 G"},
  };
  CurrentSession().TeamCarInfo.RegNr = QStringLiteral("12");
  for (size_t d = 0; d < std::size(drains); ++d) {
    const Drain& drain = drains[d];
    if (drain.jump) window.SelectCell(0, 0);
    if (drain.teamOnly) {
      window.Item(QStringLiteral("mnuTeamCarOnly"))->setChecked(true);
      window.ToggleMenuItem();
    }
    std::vector<int> before;
    for (int m = 0; m < window.MonitorCount(); ++m) before.push_back(window.Grid(m).RecordCount());
    for (const Crossing& c : drain.crossings) {
      Cross(c.line, QString::fromLatin1(c.car), c.elapsed, c.flag, c.lap);
      shell.TellCrossing(GetTimeLineIndex(CurrentSession(), QString::fromLatin1(c.line), false));
    }
    for (int m = 0; m < window.MonitorCount(); ++m)
      EXPECT_EQ(window.Grid(m).RecordCount(), before[size_t(m)]) << "drain " << d << ": drawn in the pass";
    emit shell.notifier.DisplayPass();
    EXPECT_EQ(Shown(window, 0), QString::fromLatin1(drain.sf)) << "drain " << d;
    EXPECT_EQ(Shown(window, 1), QString::fromLatin1(drain.t2)) << "drain " << d;
    EXPECT_EQ(Shown(window, 2), Shown(window, 0)) << "drain " << d;
    for (int m = 0; m < window.MonitorCount(); ++m) {
      DataGrid whole;
      whole.SetTable(window.Engine().Monitor(m).Table.get());
      EXPECT_EQ(window.Grid(m).Records().rows, whole.Records().rows) << "drain " << d << " monitor " << m;
      EXPECT_EQ(window.Grid(m).CurrentRecord(), window.Grid(m).RecordCount() - 1) << "follows the newest";
    }
  }
  EXPECT_EQ(window.windowTitle().left(22), QStringLiteral("Time Line Audit: #7 at"));
}

// A session database opened while the audit follows its lines: the monitors start again on the new
// connection and each grid reads its line's rows whole, each crossing once.
TEST(TimeLineAuditWindow, ANewConnectionReadsEachLineWholeOnce) {
  ViewField field("R", 3);
  Track();
  ViewsShell shell;
  TimeLineAuditWindow& window = ShownOnSF(shell);
  for (const auto& [car, elapsed] : {std::pair{"7", 90000}, std::pair{"12", 96000}}) {
    Cross("SF", QString::fromLatin1(car), elapsed);
    shell.TellCrossing(0);
    emit shell.notifier.DisplayPass();
  }
  ASSERT_EQ(Shown(window, 0), QStringLiteral("7 1 30.000 G, 12 1 2.000 G"));
  QTemporaryDir dir;
  ASSERT_TRUE(OpenAuditDatabase(dir));
  Cross("SF", QStringLiteral("3"), 105000);
  shell.TellCrossing(0);
  emit shell.notifier.DisplayPass();
  EXPECT_EQ(Shown(window, 0), QStringLiteral("7 1 30.000 G, 12 1 2.000 G, 3 1 3.000 G"));
  Cross("SF", QStringLiteral("7"), 210000, "G", 2);
  shell.TellCrossing(0);
  emit shell.notifier.DisplayPass();
  EXPECT_EQ(Shown(window, 0), QStringLiteral("7 1 30.000 G, 12 1 2.000 G, 3 1 3.000 G, 7 2 35.000 G"));
  CloseSessionDatabase(CurrentSession());
}
