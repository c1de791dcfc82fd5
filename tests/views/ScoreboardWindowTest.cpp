// Scoreboards made through the registry's numbered maker: the grids filled on a display pass with
// what a user sees (cell texts, colours, the session panel), sorting by title double clicks, column
// editing and the manual layout with its stored columns.

#include <QApplication>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/ServiceStandIns.h"
#include "common/ScriptedWindowUi.h"
#include "model/Session.h"
#include "model/DisplayOptions.h"
#include "model/GridSettings.h"
#include "model/ModelNotifier.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include "views/ClockWindow.h"
#include "views/ScoreboardWindow.h"
#include "views/ViewsFixture.h"
#include "views/ViewsWindows.h"
#include "widgets/DockSite.h"
#include "widgets/MainServices.h"
#include "widgets/WindowRegistry.h"

using testsupport::ViewField;

namespace {

struct Boards {
  Boards() {
    saved = {DataFolder, DataFileBase};
    DataFolder = dir.path() + u'/';
    DataFileBase = DataFolder + QStringLiteral("teskaro");
    context.DataFolder = DataFolder;
    context.DataFileBase = DataFileBase;
    context.SettingsFile = DataFileBase + QStringLiteral(".ini");
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterViewsWindows();
  }
  ~Boards() {
    for (ToolWindow* board : windows.FindAll<TimingWindows>()) delete board;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    std::tie(DataFolder, DataFileBase) = saved;
  }
  ScoreboardWindow& Open(const QString& name) {
    auto* board = qobject_cast<ScoreboardWindow*>(OpenView(context, name));
    EXPECT_NE(board, nullptr) << name.toStdString();
    board->show();
    return *board;
  }
  // A board in the manual layout (Auto Display Mode off).
  ScoreboardWindow& OpenManual(const QString& name) {
    ScoreboardWindow& board = Open(name);
    board.Item(QStringLiteral("mnuAutoDisplayMode"))->setChecked(false);
    board.ToggleMenuItem();
    return board;
  }

  QTemporaryDir dir;
  std::tuple<QString, QString> saved;
  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, &main, CurrentSession()};
};

// The main window's options as the board reaches them.
struct MainOptionsStandIn : SettingsService {
  QString ChosenSettingsFile() const override { return {}; }
  DisplayOptions& MainOptions() override { return options; }
  void Choose(MainChoice) override {}
  void SaveProgramSettings() override {}
  DisplayOptions options;
};

QStringList Column(StringGrid& grid, const QString& title, int rows) {
  QStringList texts;
  for (int r = 1; r <= rows; ++r) texts << grid.LookOf(grid.ColumnByTitle(title), r).text;
  return texts;
}

// A race of four cars at time scale 10, 12 laps and 15 minutes to go.
void Race(ViewField& field) {
  CurrentSession().LiveSessionInfo.TimeToGoText = QStringLiteral("0:15:00");
  CurrentSession().LiveSessionInfo.LapsToGo = 12;
  CurrentSession().LiveSessionInfo.RunName = QStringLiteral("Race");
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  for (const char* nr : {"7", "12", "31", "4"}) field.Car(QString::fromLatin1(nr));
  field[0].Laps = 30;
  field[1].Laps = 30;
  field[2].Laps = 29;
  field[3].Laps = 28;
  field[2].LapsBehindLeader = 1;
  field[3].LapsBehindLeader = 2;
  field.Track({"7", "12", "31", "4"});
  field.ShareSession();
}

}  // namespace

TEST(ScoreboardWindow, DisplayPassFillsTheBoardAndItsSessionPanel) {
  ViewField field("R", 10);
  Race(field);
  Boards boards;
  ScoreboardWindow& board = boards.Open(QStringLiteral("F7_0"));
  ASSERT_EQ(boards.windows.FindAll<TimingWindows>().size(), 1u);
  EXPECT_EQ(board.objectName(), u"F7_0");
  EXPECT_EQ(board.Section(), u"TimingWindow_0");
  EXPECT_EQ(board.windowTitle(), u"F7 - Scoreboard");
  emit boards.notifier.DisplayPass();
  StringGrid& grid = board.Grid();
  EXPECT_EQ(grid.Rows(0).mid(0, 6), (QStringList{"P", "Nr", "Name", "Laps", "Diff", "Gap"}));
  EXPECT_EQ(Column(grid, "Nr", 4), (QStringList{"  7", " 12", " 31", "  4"}));
  EXPECT_EQ(Column(grid, "Laps", 4), (QStringList{"30", "30", "29", "28"}));
  EXPECT_TRUE(board.Panel().isVisible());
  EXPECT_EQ(board.PanelLabel("valTimeToGo")->text(), u"12/0:15:00");
  EXPECT_EQ(board.PanelLabel("labTimeToGo")->text(), u"Laps/Time To Go");
  EXPECT_EQ(board.PanelLabel("valSession")->text(), u"Race");
  EXPECT_TRUE(board.PanelLabel("valTotalLaps")->isVisible());
  EXPECT_TRUE(board.CurrentFlagImage().endsWith(u"flag_green.png"));

  // Switching to practice hides Total Laps.
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  field.ShareSession();
  board.Refresh(true);
  EXPECT_FALSE(board.PanelLabel("valTotalLaps")->isVisible());

  // A hidden board is not refreshed; Refresh empties and rebuilds the table.
  board.hide();
  field[0].Laps = 31;
  emit boards.notifier.DisplayPass();
  EXPECT_EQ(grid.Cells(grid.ColumnByTitle(QStringLiteral("Laps")), 1), u"30");
}

// At the default size: a two-word session name wraps below its label, the chequered flag shows the
// chequered picture, and a red flag brings the red total beside the green and yellow ones.
TEST(ScoreboardWindow, ThePanelShowsTheChequeredFlagAWrappedNameAndTheRedTime) {
  ViewField field("R", 10);
  Race(field);
  CurrentSession().LiveSessionInfo.RunName = QStringLiteral("Endurance Race");
  field.ShareSession();
  Boards boards;
  ScoreboardWindow& board = boards.Open(QStringLiteral("F7_0"));
  board.resize(920, 722);
  emit boards.notifier.DisplayPass();
  QLabel* label = board.PanelLabel("labSession");
  QLabel* name = board.PanelLabel("valSession");
  EXPECT_EQ(name->text(), u"Endurance Race");
  EXPECT_GE(name->geometry().top(), label->geometry().bottom()) << "the name starts below its label";
  EXPECT_GE(name->height(), name->heightForWidth(name->width())) << "every line of the name fits";
  EXPECT_GE(board.PanelLabel("labSessionTime")->geometry().top(), name->geometry().bottom());
  EXPECT_FALSE(board.PanelLabel("valRedTime")->isVisible());

  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("K");
  CurrentSession().LiveSessionInfo.RedTime = 198;
  field.ShareSession();
  emit boards.notifier.DisplayPass();
  EXPECT_TRUE(board.CurrentFlagImage().endsWith(u"flag_checker.png")) << board.CurrentFlagImage().toStdString();
  EXPECT_TRUE(board.PanelLabel("valRedTime")->isVisible());
  EXPECT_EQ(board.PanelLabel("valRedTime")->text(), u"3:18");
  EXPECT_EQ(board.PanelLabel("labRedTime")->text(), u"Red Time");
}

// A field longer than the board's height at its default 920x722: the rows scroll, and the vertical
// scroll bar takes its width from the columns, never from the last one ("Activ").
TEST(ScoreboardWindow, ALongFieldKeepsItsLastColumnBesideTheScrollBar) {
  ViewField field("R", 10);
  CurrentSession().LiveSessionInfo.RunName = QStringLiteral("Race");
  QStringList numbers;
  for (int k = 1; k <= 60; ++k) {
    const QString nr = QString::number(100 + k);
    field.Car(nr);
    numbers << nr;
  }
  field.Track(numbers);
  field.ShareSession();
  Boards boards;
  ScoreboardWindow& board = boards.Open(QStringLiteral("F7_0"));
  board.resize(920, 722);
  for (int pass = 0; pass < 2; ++pass) {
    emit boards.notifier.DisplayPass();
    QApplication::processEvents();
  }
  StringGrid& grid = board.Grid();
  ASSERT_GT(grid.verticalScrollBar()->maximum(), 0) << "the rows scroll";
  int width = 0;
  for (int c = 0; c < grid.ColCount(); ++c) width += grid.ColWidths(c) + grid.GridLineWidth();
  EXPECT_LE(width, grid.maximumViewportSize().width() - grid.verticalScrollBar()->sizeHint().width());
  EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0) << "no column is cut";
}

// A column file is the user's or anyone's: the automatic layout takes at most 50 of its titles,
// each cut to 100 characters (5,000 titles once made a board of 5,000 columns).
TEST(ScoreboardWindow, AColumnFileOfThousandsOfTitlesGivesFiftyColumns) {
  ViewField field("R", 10);
  Race(field);
  Boards boards;
  QStringList titles = {QStringLiteral("Nr"), QStringLiteral("P"), QString(200, u'x')};
  for (int n = 0; titles.size() < 5000; ++n) titles << QStringLiteral("Laps");
  ASSERT_TRUE(WriteFieldsFile(ScoreboardFieldsFile(DataFolder, CurrentSession().LiveSessionInfo.SessionCode), titles));
  ScoreboardWindow& board = boards.Open(QStringLiteral("F7_0"));
  emit boards.notifier.DisplayPass();
  StringGrid& grid = board.Grid();
  EXPECT_EQ(grid.ColCount(), 50);
  EXPECT_EQ(grid.Rows(0).mid(0, 4), (QStringList{"Nr", "P", QString(100, u'x'), "Laps"}));
  EXPECT_EQ(Column(grid, "Nr", 2), (QStringList{"  7", " 12"}));
}

TEST(ScoreboardWindow, TitleDoubleClicksSortAndAnUnknownFieldDeletesItsColumn) {
  ViewField field("R", 10);
  Race(field);
  Boards boards;
  ScoreboardWindow& board = boards.OpenManual(QStringLiteral("F7_0"));
  board.FormShow();
  StringGrid& grid = board.Grid();
  const int p = grid.ColumnByTitle(QStringLiteral("P"));
  ASSERT_GE(p, 0);
  board.CellDoubleClicked(grid.ColumnByTitle(QStringLiteral("Laps")), 0);
  EXPECT_EQ(board.Table().SortField(), u"Laps");
  board.CellDoubleClicked(p, 0);
  EXPECT_EQ(board.Table().SortField(), u"P");
  EXPECT_EQ(board.Table().PreviousSortField(), u"Laps");
  board.CellDoubleClicked(p, 0);
  EXPECT_EQ(board.Table().SortField(), u"P DESC");
  EXPECT_EQ(Column(grid, "Nr", 4), (QStringList{"  4", " 31", " 12", "  7"}));
  EXPECT_FALSE(grid.Table().Picture(p, 0).isNull());  // the sort triangle
  board.CellDoubleClicked(p, 0);
  EXPECT_EQ(board.Table().SortField(), u"P");

  // Editing a column: a known field renames it, an unknown one deletes it.
  const int columns = grid.ColCount();
  board.EditColumn(p);
  EXPECT_TRUE(board.Chooser().isVisible());
  board.ChangeField(QStringLiteral("PIC"));
  EXPECT_EQ(grid.Cells(p, 0), u"PIC");
  EXPECT_FALSE(board.Chooser().isVisible());
  board.EditColumn(p);
  board.ChangeField(QStringLiteral("Bogus"));
  EXPECT_EQ(grid.ColCount(), columns - 1);
  EXPECT_EQ(grid.ColumnByTitle(QStringLiteral("PIC")), -1);
  // The layout went to the session's column file and the board's section.
  EXPECT_FALSE(ReadFieldsFile(board.FieldsFile()).contains(QStringLiteral("PIC")));
  IniFile ini(boards.context.SettingsFile);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("TimingWindow_0"), QStringLiteral("ColCount")), columns - 1);
}

TEST(ScoreboardWindow, ManualLayoutStartsWithTheResultsColumnsAndDrawsBlankRowsWithoutNr) {
  ViewField field("R", 10);
  Race(field);
  Boards boards;
  {
    IniFile ini(boards.context.SettingsFile);
    ini.WriteBool(QStringLiteral("F7"), QStringLiteral("mnuAutoDisplayMode"), false);
    ini.WriteInteger(QStringLiteral("SessionResults"), QStringLiteral("ColCount"), 3);
    ini.WriteString(QStringLiteral("SessionResults"), QStringLiteral("ColumnTitle_0"), QStringLiteral("P"));
    ini.WriteString(QStringLiteral("SessionResults"), QStringLiteral("ColumnTitle_1"), QStringLiteral("Name"));
    ini.WriteString(QStringLiteral("SessionResults"), QStringLiteral("ColumnTitle_2"), QStringLiteral("LD"));
    ini.UpdateFile();
  }
  ScoreboardWindow& board = boards.Open(QStringLiteral("F7_0"));
  EXPECT_FALSE(board.Item(QStringLiteral("mnuAutoDisplayMode"))->isChecked());
  board.FormShow();
  StringGrid& grid = board.Grid();
  EXPECT_EQ(grid.Rows(0), (QStringList{"P", "Name", "LD"}));
  EXPECT_FALSE(board.Panel().isVisible());
  EXPECT_EQ(board.NrColumn(), -1);
  EXPECT_EQ(grid.Cells(2, 3), u"1");
  EXPECT_FALSE(grid.LookOf(2, 3).drawText);  // no Nr column: the data rows stay blank

  // With an Nr column the laps down show on yellow.
  board.InsertColumn();
  board.ChangeField(QStringLiteral("Nr"));
  board.FormShow();
  EXPECT_EQ(board.NrColumn(), grid.ColumnByTitle(QStringLiteral("Nr")));
  const CellLook down = grid.LookOf(grid.ColumnByTitle(QStringLiteral("LD")), 3);
  EXPECT_EQ(down.text, u"1");
  EXPECT_EQ(down.background, clYellow);
}

TEST(ScoreboardWindow, ManualLayoutWithoutStoredColumnsFollowsTheMainWindowsDeltaPercent) {
  ViewField field("R", 10);
  Race(field);
  for (const bool percent : {true, false}) {
    MainOptionsStandIn settings;
    settings.options.DeltaPercentage = percent;
    Boards boards;
    boards.context.Settings = &settings;
    {
      IniFile ini(boards.context.SettingsFile);
      ini.WriteBool(QStringLiteral("F7"), QStringLiteral("mnuAutoDisplayMode"), false);
      ini.UpdateFile();
    }
    ScoreboardWindow& board = boards.Open(QStringLiteral("F7_0"));
    board.FormShow();
    const QStringList titles = board.Grid().Rows(0);
    ASSERT_EQ(titles.size(), 19) << percent;
    EXPECT_EQ(titles.mid(3, 4), (QStringList{"Name", "FastTime", percent ? "Delta %" : "Gap", "FL"})) << percent;
  }
}

TEST(ScoreboardWindow, ABoardAndAClockComeBackFromATemplate) {
  ViewField field("R", 10);
  Race(field);
  Boards boards;
  ScoreboardWindow& board = boards.OpenManual(QStringLiteral("F7_0"));
  boards.ui.inputs = {QStringLiteral("3")};
  board.SetTopRow();
  auto* clock = qobject_cast<ClockWindow*>(OpenView(boards.context, QStringLiteral("Clock_0")));
  ASSERT_NE(clock, nullptr);
  clock->ChooseType(ClockType::YellowTime);

  // What the shell does with numbered windows: each saves into a scratch file whose sections all go
  // under the window's number; loading hands the numbered keys back under the form name.
  IniFile templ(boards.dir.path() + QStringLiteral("/teskaro_RaceRoad.ini"));
  const QString scratchFile = boards.dir.path() + QStringLiteral("/~numbered-window.ini");
  const auto keep = [&](ToolWindow& window, const QString& section) {
    IniFile scratch(scratchFile);
    window.SaveSettings(scratch);
    for (const QString& name : scratch.Sections())
      for (const QString& key : scratch.Keys(name)) templ.WriteString(section, key, scratch.ReadString(name, key));
    scratch.Reload();
  };
  const auto restore = [&](ToolWindow& window, const QString& section) {
    IniFile scratch(scratchFile);
    for (const QString& key : templ.Keys(section))
      scratch.WriteString(window.FormName(), key, templ.ReadString(section, key));
    window.LoadSettings(scratch);
    scratch.Reload();
  };
  keep(board, QStringLiteral("TimingWindow_0"));
  keep(*clock, QStringLiteral("Clock_0"));
  EXPECT_EQ(templ.ReadInteger(QStringLiteral("TimingWindow_0"), QStringLiteral("TopRow")), 3);
  EXPECT_TRUE(templ.ReadBool(QStringLiteral("Clock_0"), QStringLiteral("mnuYellowTime")));

  ScoreboardWindow& again = boards.Open(QStringLiteral("F7_1"));
  restore(again, QStringLiteral("TimingWindow_0"));
  EXPECT_FALSE(again.Item(QStringLiteral("mnuAutoDisplayMode"))->isChecked());
  EXPECT_EQ(again.TopRow(), 3);
  EXPECT_EQ(again.Item(QStringLiteral("mnuTopRow"))->text(), u"Top Row [3]");
  EXPECT_EQ(again.Grid().Rows(0), board.Grid().Rows(0));
  auto* clockAgain = qobject_cast<ClockWindow*>(OpenView(boards.context, QStringLiteral("Clock_1")));
  restore(*clockAgain, QStringLiteral("Clock_0"));
  EXPECT_EQ(clockAgain->State().Type, ClockType::YellowTime);
  EXPECT_EQ(clockAgain->windowTitle(), u"Yellow");
  delete clock;
  delete clockAgain;
}

TEST(ScoreboardWindow, ClassItemsWithExcludeOtherClassesLeaveOneClassOrAll) {
  ViewField field("R", 10);
  for (const char* nr : {"1", "2"}) field.Car(QString::fromLatin1(nr), "GTD");
  for (const char* nr : {"3", "4"}) field.Car(QString::fromLatin1(nr), "GTP");
  field.Track({"1", "2", "3", "4"});
  Boards boards;
  ScoreboardWindow& board = boards.Open(QStringLiteral("F7_0"));
  board.RebuildClassMenu();
  QAction* gtd = nullptr;
  QAction* gtp = nullptr;
  for (QAction* item : board.ClassesMenu().actions()) {
    if (item->text() == u"GTD") gtd = item;
    if (item->text() == u"GTP") gtp = item;
  }
  ASSERT_TRUE(gtd && gtp);
  EXPECT_TRUE(gtd->isChecked() && gtp->isChecked());
  // Without Exclude Other Classes a class is taken off the board by its item.
  gtp->trigger();
  EXPECT_FALSE(gtp->isChecked());
  EXPECT_EQ(Column(board.Grid(), "Nr", 3), (QStringList{"  1", "  2", ""}));
  // Turning Exclude Other Classes on unchecks every class, and with none left all come back.
  board.Item(QStringLiteral("mnuExcludeOtherClasses"))->trigger();
  EXPECT_TRUE(gtd->isChecked() && gtp->isChecked());
  // With it on, checking a class leaves that class alone.
  gtp->setChecked(false);
  gtp->trigger();
  EXPECT_TRUE(gtp->isChecked());
  EXPECT_FALSE(gtd->isChecked());
}

TEST(ScoreboardWindow, ADockedBoardComesBackDocked) {
  ViewField field("R", 10);
  Race(field);
  QTabWidget host;  // outlives the boards docked in it
  Boards boards;
  host.setObjectName(QStringLiteral("pgPageControl"));
  host.addTab(new QWidget, QStringLiteral("Main"));
  new DockSite(host);
  host.show();
  ScoreboardWindow& board = boards.Open(QStringLiteral("F7_0"));
  ASSERT_TRUE(board.DockInto(QStringLiteral("pgPageControl")));
  board.SaveSettings(boards.context.SettingsFile);
  IniFile ini(boards.context.SettingsFile);
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("F7_0"), QStringLiteral("Docked")));
  EXPECT_EQ(ini.ReadString(QStringLiteral("F7_0"), QStringLiteral("DockSite")), u"pgPageControl");
  delete &board;
  boards.windows.FindAll<TimingWindows>().clear();
  ScoreboardWindow& again = boards.Open(QStringLiteral("F7_0"));
  ASSERT_NE(again.Site(), nullptr);
  EXPECT_EQ(again.Site()->Name(), u"pgPageControl");
  again.FormShow();  // its tab is the shown one: the board fills
  EXPECT_EQ(again.Grid().Cells(again.Grid().ColumnByTitle(QStringLiteral("Nr")), 1), u"  7");
}

// A board enlarged for the wall fills its window with larger text, keeps the chosen font in its
// settings and comes back down when made small again.
TEST(ScoreboardWindow, AnEnlargedBoardScalesItsTextToFillTheWindow) {
  ViewField field("R", 10);
  Race(field);
  Boards boards;
  for (bool manual : {false, true}) {
    ScoreboardWindow& board = manual ? boards.OpenManual(QStringLiteral("F7_1")) : boards.Open(QStringLiteral("F7_0"));
    StringGrid& grid = board.Grid();
    const auto used = [&grid] {
      QSize size;
      for (int c = 0; c < grid.ColCount(); ++c) size.rwidth() += grid.ColWidths(c) + grid.GridLineWidth();
      for (int r = 0; r < grid.RowCount(); ++r) size.rheight() += grid.RowHeights(r) + grid.GridLineWidth();
      return size;
    };
    const double chosen = board.font().pointSizeF();
    for (const QSize window : {QSize(1900, 1040), QSize(700, 420), QSize(1600, 300)}) {
      board.resize(window);
      emit boards.notifier.DisplayPass();
      emit boards.notifier.DisplayPass();
      const QSize area = grid.maximumViewportSize();
      const QSize taken = used();
      EXPECT_LE(taken.width(), area.width()) << window.width() << "x" << window.height() << " manual " << manual;
      EXPECT_LE(taken.height(), area.height()) << window.width() << "x" << window.height() << " manual " << manual;
      EXPECT_TRUE(taken.width() >= area.width() * 0.85 || taken.height() >= area.height() * 0.85 ||
                  grid.font().pointSizeF() == chosen)
          << window.width() << "x" << window.height() << " manual " << manual << ": " << taken.width() << "x"
          << taken.height() << " of " << area.width() << "x" << area.height();
      // The table uses the width it is given, whichever of its height or width set the text's size.
      EXPECT_GE(taken.width(), area.width() - grid.ColCount() * (grid.GridLineWidth() + 1))
          << window.width() << "x" << window.height() << " manual " << manual;
      EXPECT_EQ(board.font().pointSizeF(), chosen) << "the chosen font stays";
      // The columns grow with the text: every cell still fits its column.
      const QFontMetrics metrics(grid.font());
      for (int c = 0; c < grid.ColCount(); ++c)
        for (int r = 0; r < grid.RowCount(); ++r)
          EXPECT_LE(metrics.horizontalAdvance(grid.Cells(c, r)), grid.ColWidths(c))
              << grid.Cells(c, r).toStdString() << " in " << window.width() << "x" << window.height() << " manual "
              << manual;
    }
    board.resize(1900, 1040);
    emit boards.notifier.DisplayPass();
    EXPECT_GE(grid.font().pointSizeF(), chosen * 2.5) << "read across a room, manual " << manual;
    IniFile ini(boards.context.SettingsFile);
    board.SaveSettings(ini);
    EXPECT_EQ(ini.ReadInteger(board.Section(), QStringLiteral("FontSize"), 0), static_cast<int>(chosen));
    board.hide();
  }
}

TEST(ScoreboardWindow, CtrlClickAddsTheCarToTheOpenTimeCardOrOpensOne) {
  ViewField field("R", 10);
  Race(field);
  Boards boards;
  ScoreboardWindow& board = boards.Open(QStringLiteral("F7_0"));
  emit boards.notifier.DisplayPass();
  StringGrid& grid = board.Grid();
  QStringList opened, added;
  bool cardOpen = false;
  testsupport::TimeCardsOf(boards.windows).Open = [&](const QString& car) -> ToolWindow* {
    opened << car;
    return nullptr;
  };
  testsupport::TimeCardsOf(boards.windows).AddCars = [&](const QString& cars) {
    if (cardOpen) added << cars;
    return cardOpen;
  };
  // The Laps cell of the third row (car 31), away from the Nr column's colour dialogs.
  const QPoint at = grid.visualRect(grid.model()->index(3, grid.ColumnByTitle(QStringLiteral("Laps")))).center();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
  EXPECT_EQ(opened, QStringList{"31"}) << "with no card open, Ctrl-click opens one";
  cardOpen = true;
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
  EXPECT_EQ(added, QStringList{"31"});
  EXPECT_EQ(opened, QStringList{"31"}) << "an open card takes the car; no second card";
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(added, QStringList{"31"});
}

namespace {

// Every cell in sight of the board's grid looks as it was last painted.
void ExpectPaintedAsSeen(ScoreboardWindow& board, const char* what) {
  QCoreApplication::processEvents();
  StringGrid& grid = board.Grid();
  const int bottom = std::min(grid.RowCount() - 1, grid.rowAt(grid.viewport()->height() - 1));
  for (int row = 1; row <= (bottom < 0 ? grid.RowCount() - 1 : bottom); ++row)
    for (int col = 0; col < grid.ColCount(); ++col) {
      const std::optional<CellLook> painted = grid.Table().PaintedLook(col, row);
      const CellLook now = grid.LookOf(col, row);
      EXPECT_TRUE(painted && *painted == now)
          << what << ": row " << row << " " << grid.Cells(col, 0).toStdString() << " shows '"
          << (painted ? painted->text.toStdString() : std::string("nothing")) << "' on "
          << (painted ? painted->background : -1) << ", is '" << now.text.toStdString() << "' on " << now.background;
    }
}

// DisplayOrder and RankOrder in this order, each car ranked by its place.
void RankInOrder(ViewField& field, std::initializer_list<const char*> numbers) {
  CurrentSession().DisplayOrder.SetLength(1);
  int32_t rank = 0;
  for (const char* nr : numbers) {
    const int32_t index = field.Index(QString::fromLatin1(nr));
    field[index].Rank = ++rank;
    CurrentSession().DisplayOrder.Append(TScoreboard{index, field[index].Laps});
  }
  CurrentSession().RankOrder = CurrentSession().DisplayOrder;
}

// What a user sees of a board: every cell's text, colours and whether it shows a picture.
QStringList Seen(ScoreboardWindow& board) {
  StringGrid& grid = board.Grid();
  QStringList seen;
  for (int row = 0; row < grid.RowCount(); ++row) {
    QStringList cells;
    for (int col = 0; col < grid.ColCount(); ++col) {
      const CellLook look = grid.LookOf(col, row);
      cells << QStringLiteral("%1|%2|%3|%4")
                   .arg(look.drawText ? look.text : QString())
                   .arg(look.background)
                   .arg(look.fontColor)
                   .arg(grid.Table().Picture(col, row).isNull() ? 0 : 1);
    }
    seen << cells.join(u' ');
  }
  return seen;
}

// The display pass after a change (told with these flags): the board shows what a board opened now
// shows, and every changed cell was painted again.
void PassAndCompare(Boards& boards, ScoreboardWindow& board, int& fresh, uint32_t flags, const char* what) {
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  ModelChanges changes;
  changes.Flags = flags;
  emit boards.notifier.Changed(changes);
  emit boards.notifier.DisplayPass();
  ExpectPaintedAsSeen(board, what);
  ScoreboardWindow& opened = boards.Open(QStringLiteral("F7_%1").arg(fresh++));
  opened.FormShow();
  EXPECT_EQ(Seen(board), Seen(opened)) << what;
  opened.hide();
}

}  // namespace

// A board refreshed pass after pass shows at every step what a board opened then shows: cars
// gaining and dropping back, a lap taken away, a class change, a car leaving the board and coming
// back, at time scale 3 with two classes.
TEST(ScoreboardWindow, PassAfterPassShowsWhatANewBoardShows) {
  ViewField field("R", 3);
  field.TwoClasses();
  const auto car = [&](const char* nr) -> TCompetitorInfo& { return field[field.Index(QString::fromLatin1(nr))]; };
  for (const char* nr : {"10", "30", "20", "40", "50"}) {
    TCompetitorInfo& c = car(nr);
    c.LapTime = 95000 + 700 * c.Rank;
    c.FastTime = 93000 + 500 * c.Rank;
    c.FastLap = 4;
    c.BehindLeader = c.Rank == 1 ? QString() : QStringLiteral("%1.000").arg(c.Rank * 2);
  }
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  Boards boards;
  ScoreboardWindow& board = boards.Open(QStringLiteral("F7_0"));
  emit boards.notifier.DisplayPass();
  const auto order = [&](std::initializer_list<const char*> numbers) { RankInOrder(field, numbers); };
  struct Step {
    const char* what;
    std::function<void()> change;
    uint32_t flags;
  };
  const Step steps[] = {
      {"30 passes 20 on its lap",
       [&] {
         car("30").Laps = 11;
         car("30").LapTime = 94100;
         car("30").BehindPrev = QStringLiteral("0.400");
         order({"10", "30", "20", "40", "50"});
       },
       ModelChange::LapCharts | ModelChange::Order},
      {"30 drops back behind 20",
       [&] {
         car("20").Laps = 11;
         car("20").LapTime = 93900;
         car("30").BehindPrev.clear();
         order({"10", "20", "30", "40", "50"});
       },
       ModelChange::LapCharts | ModelChange::Order},
      {"40's last lap taken away",
       [&] {
         car("40").Laps = 9;
         car("40").LapTime = 0;
         car("40").FastTime = 99000;
       },
       ModelChange::LapCharts | ModelChange::BestLaps},
      {"50 moves to the other class",
       [&] {
         field.SetClass(field.Index(QStringLiteral("50")), 0, QStringLiteral("GTP"));
         car("50").ClassRank = 3;
       },
       ModelChange::CarClass},
      // The last car written leaves: its record's place is the next record's.
      {"50 leaves the board", [&] { car("50").Rank = 0; }, ModelChange::Order},
      {"50 comes back last a lap on",
       [&] {
         car("50").Laps = 11;
         order({"10", "20", "30", "40", "50"});
       },
       ModelChange::Order | ModelChange::LapCharts},
      {"20 goes out of the order",
       [&] {
         order({"10", "30", "40", "50"});
         car("20").Rank = 0;
       },
       ModelChange::Order},
  };
  int fresh = 1;
  for (const Step& step : steps) {
    step.change();
    PassAndCompare(boards, board, fresh, step.flags, step.what);
  }
  EXPECT_EQ(Column(board.Grid(), "Nr", 5), (QStringList{" 10", " 30", " 40", " 50", ""}));
}

// The same for the columns a car's row reads from other cars (the gap on track of the car behind,
// the place in the time-limit order, the points of the place) and from the session's clock (the
// stint), and every changed cell is painted again.
TEST(ScoreboardWindow, PassAfterPassShowsWhatANewBoardShowsInColumnsReadFromOtherCarsAndTheClock) {
  ViewField field("R", 3);
  field.TwoClasses();
  const auto car = [&](const char* nr) -> TCompetitorInfo& { return field[field.Index(QString::fromLatin1(nr))]; };
  const int32_t stintStarts[] = {3 * 60000, 3 * 1200000, 3 * 345000, 3 * 2000000, 3 * 5000};
  int n = 0;
  for (const char* nr : {"10", "30", "20", "40", "50"}) {
    TCompetitorInfo& c = car(nr);
    c.LapTime = 95000 + 700 * c.Rank;
    c.FastTime = 93000 + 500 * c.Rank;
    c.StintStartTime = stintStarts[n++];
    c.Points = 10 * c.Rank + 3;
  }
  CurrentSettings().PointsTable = DynArray<int32_t>{0, 25, 18, 15, 12, 10};
  const auto timeLimit = [&](std::initializer_list<const char*> numbers) {
    CurrentSession().TimeLimitOrder.SetLength(1);
    for (const char* nr : numbers)
      CurrentSession().TimeLimitOrder.Append(TScoreboard{field.Index(QString::fromLatin1(nr)), 0});
  };
  timeLimit({"20", "10", "50", "30", "40"});
  CurrentSession().LiveSessionInfo.ElapsedTime = 3000.0;
  field.ShareSession();
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  Boards boards;
  ASSERT_TRUE(WriteFieldsFile(ScoreboardFieldsFile(DataFolder, CurrentSession().LiveSessionInfo.SessionCode),
                              {"P", "Nr", "Laps", "GapOnTrack", "GapToNext", "LLR", "PTS", "STINT", "PIC", "CLSGap"}));
  ScoreboardWindow& board = boards.Open(QStringLiteral("F7_0"));
  board.resize(900, 500);
  emit boards.notifier.DisplayPass();
  const auto order = [&](std::initializer_list<const char*> numbers) { RankInOrder(field, numbers); };
  const auto tick = [&](double seconds) {
    CurrentSession().LiveSessionInfo.ElapsedTime += seconds;
    field.ShareSession();
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"the clock ticks with no lap", [&] { tick(1.0); }},
      {"the clock ticks again", [&] { tick(2.5); }},
      {"40 closes on 20 on track: 20's gap to the next car shrinks",
       [&] {
         car("40").GapOnTrack = 3 * 800;
         tick(1.0);
       }},
      {"40 drops back on track again", [&] { car("40").GapOnTrack = 3 * 9100; }},
      {"30 passes 20: points of both places, 30's stint starts again",
       [&] {
         car("30").Laps = 11;
         car("30").StintStartTime = 3 * 3000000;
         order({"10", "30", "20", "40", "50"});
         tick(2.0);
       }},
      {"the time-limit order turns",
       [&] {
         timeLimit({"50", "40", "30", "20", "10"});
       }},
      {"50 leaves the time-limit order",
       [&] {
         timeLimit({"40", "30", "20", "10"});
       }},
      {"20 passes 30 back",
       [&] {
         order({"10", "20", "30", "40", "50"});
       }},
      {"50 goes to the pits: no gap on track, 40 reads the first car's",
       [&] {
         field.InPit(field.Index(QStringLiteral("50")));
         tick(1.0);
       }},
  };
  int fresh = 1;
  ExpectPaintedAsSeen(board, "first pass");
  for (const Step& step : steps) {
    step.change();
    PassAndCompare(boards, board, fresh, 0, step.what);
  }
  // At 3000 + 1 + 2.5 + 1 + 2 + 1 = 3007.5 s: stints from 60 s (10), 345 s (20), 3000 s (30),
  // 2000 s (40) and 5 s (50), rounded.
  EXPECT_EQ(Column(board.Grid(), "STINT", 5), (QStringList{"49:08", "44:23", "8", "16:48", "50:03"}));
  // 50 in the pits has no gaps; 40, last on track, reads the first car's (3 x 1.5 s).
  EXPECT_EQ(Column(board.Grid(), "GapToNext", 5), (QStringList{"2.200", "9.100", "0.900", "1.500", ""}));
  EXPECT_EQ(Column(board.Grid(), "GapOnTrack", 5), (QStringList{"1.500", "0.900", "2.200", "9.100", ""}));
}
