// The main window's status panel and grid editing as the user meets them: the display pass fills the
// status grid and flag, clicks and double clicks answer through the window's dialogs, and the check
// files carry the flag.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

#include "common/TestSupport.h"
#include "grids/ResultsGridInteraction.h"
#include "grids/SessionStatusController.h"
#include "model/GridSettings.h"
#include "platform/IniFile.h"
#include "shell/GridEditingWiring.h"
#include "shell/GridWiring.h"
#include "ShellTestSupport.h"
#include "widgets/StringGrid.h"

using shelltest::MainFixture;

TEST(GridWiring, StatusPanelFollowsTheDisplayPassAndAnswersThroughTheWindow) {
  MainFixture f;
  InstallResultsGrids(*f.window);
  f.Show();
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("Y");
  CurrentSession().LiveSessionInfo.SessionStatus = QStringLiteral("In Progress");
  CurrentSession().LiveSessionInfo.YellowLaps = 4;
  CurrentSession().LiveSessionInfo.LeaderLap = 40;
  f.window->triggerUpdateDisplays();
  StringGrid* status = f.window->SessionStatusGrid();
  EXPECT_EQ(status->Cells(4, 1), QStringLiteral("4 L"));
  EXPECT_EQ(status->LookOf(4, 1).background, clYellow);
  EXPECT_EQ(status->LookOf(5, 1).fontColor, clWhite);
  SessionStatusController* panel = SessionStatus(*f.window);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->FlagWord(), QStringLiteral("YELLOW"));
  auto* flag = f.window->findChild<QLabel*>(QStringLiteral("imgPitStatus"));
  ASSERT_NE(flag, nullptr);
  const QImage shown = flag->pixmap().toImage();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.pixelColor(1, 1), QColor(255, 255, 0));

  // A double click on column 4 asks through the window's input box.
  f.ui.inputs = {QStringLiteral("5")};
  panel->SetSessionDuration(4);
  EXPECT_EQ(f.ui.questions.last(), QStringLiteral("[4] Set Yellow Laps: Enter Number of Yellow Laps in race."));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.YellowLaps, 5);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.GreenLaps, 34);

  // Clicks switch the clock column with "Session Time" and the laps column's title.
  const bool sessionTime = f.Item("mnuSessionTime")->isChecked();
  panel->sgdSessionStatusClick(1);
  EXPECT_NE(f.Item("mnuSessionTime")->isChecked(), sessionTime);
  EXPECT_EQ(status->Cells(1, 0), sessionTime ? QStringLiteral("Elapsed") : QStringLiteral("Session"));
  // The first click already changes laps to time (or time to laps).
  const bool showedTime = status->Cells(2, 0) == QStringLiteral("Time To Go");
  panel->sgdSessionStatusClick(2);
  EXPECT_EQ(status->Cells(2, 0), showedTime ? QStringLiteral("LapsToGo") : QStringLiteral("TimeToGo"));
  panel->sgdSessionStatusClick(2);
  EXPECT_EQ(status->Cells(2, 0), showedTime ? QStringLiteral("TimeToGo") : QStringLiteral("LapsToGo"));

  QTemporaryDir dir;
  QString error;
  ASSERT_TRUE(WriteFlagCheckFile(*f.window, dir.path(), &error)) << error.toStdString();
  QFile file(dir.filePath(QStringLiteral("imgPitStatus.txt")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("YELLOW\n#FFFF00\n"));
}

TEST(GridWiring, ResultsPopupCommandsReachTheGrid) {
  MainFixture f;
  InstallResultsGrids(*f.window);
  f.Show();
  f.window->Grids.RefreshResultsGrid();
  StringGrid* results = f.window->SessionResultsGrid();
  ResultsGridInteraction* edit = GridEditing(*f.window);
  ASSERT_NE(edit, nullptr);
  const int columns = results->ColCount();
  const QString second = results->Cells(1, 0);
  edit->PopupCol = 1;
  f.Item("mnuAddColumn")->trigger();
  EXPECT_EQ(results->ColCount(), columns + 1);
  EXPECT_EQ(results->Cells(2, 0), second);
  EXPECT_TRUE(edit->FieldList()->isVisible());
  // A picture of the open editor for a person to look at.
  f.window->triggerUpdateDisplays();
  QCoreApplication::processEvents();
  f.window->grab().save(testsupport::PicturePath(QStringLiteral("GridWiring-editor.png")));
  edit->FieldList()->setEditText(QString());
  edit->changeResultsField();
  EXPECT_EQ(results->ColCount(), columns);
  EXPECT_EQ(results->Cells(1, 0), second);

  // Ctrl+Shift on a row empties the team-car list through setTeamCar.
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("3,5");
  results->SetCells(2, 1, QStringLiteral("3"));
  edit->setPopUpSource(results, 2, 1, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, QString());
}

TEST(GridWiring, AnOptionClickKeepsTheChosenResultColumns) {
  MainFixture f;
  InstallResultsGrids(*f.window);
  f.Show();
  StringGrid* results = f.window->SessionResultsGrid();
  results->SetColCount(3);
  for (int c = 0; c < 3; ++c) results->SetCells(c, 0, QStringList{"Nr", "Laps", "Gap"}.at(c));
  for (const char* item : {"mnuMetric", "mnuTowFilter", "mnuShowMinutes"}) {
    f.window->Item(QString::fromLatin1(item))->trigger();
    ASSERT_EQ(results->ColCount(), 3) << item;
    EXPECT_EQ(results->Cells(2, 0), "Gap") << item;
  }
}

// Each option of the results popup reaches the grid as its own item: triggering an item turns its
// own saved key and no other (two items bound to each other's member would swap the two keys).
TEST(GridWiring, EachResultsOptionIsSavedUnderItsOwnItemsName) {
  MainFixture f;
  InstallResultsGrids(*f.window);
  f.Show();
  // "Sort by QRank+" is left out: its click asks for a lap, and the lap decides its mark.
  const char* items[] = {"mnuResultsShowAsSpeed", "mnuFullName",  "mnuIncludeTowCar",
                         "mnuSortbyQRank",        "mnuSortByNTR", "mnuSortScoreboard"};
  QTemporaryDir dir;
  const auto saved = [&] {
    IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
    f.window->Grids.SaveResultColumns(ini);
    std::map<std::string, bool> keys;
    for (const char* item : items) keys[item] = ini.ReadBool(f.window->objectName(), QString::fromLatin1(item), false);
    return keys;
  };
  const std::map<std::string, bool> before = saved();
  for (const char* item : items) {
    SCOPED_TRACE(item);
    f.Item(item)->trigger();
    std::map<std::string, bool> want = before;
    want[item] = !before.at(item);
    EXPECT_EQ(saved(), want);
    f.Item(item)->trigger();
  }
}

// At 1920 pixels the results grid used about 40 % of its panel and cut "van Overbeek / Law/ Neima":
// the columns take the width there is, the names first; the widths saved and printed stay as set.
TEST(GridWiring, ResultsColumnsTakeThePanelsWidthNamesFirst) {
  MainFixture f;
  InstallResultsGrids(*f.window);
  f.Show();
  f.window->resize(1920, 1040);
  MainFixture::Feed({"$C,1,\"GT\"", "$A,\"7\",\"7\",1,\"Jan\",\"van Overbeek / Law/ Neima\",\"\",1",
                     "$A,\"8\",\"8\",1,\"Bo\",\"Ek\",\"\",1", "$B,7,\"Race\"", "$G,1,\"8\",3,\"00:05:00.000\"",
                     "$G,2,\"7\",3,\"00:05:01.000\""});
  f.window->ProcessInputTimer();
  f.window->triggerUpdateDisplays();
  QCoreApplication::processEvents();
  StringGrid* grid = f.window->SessionResultsGrid();
  const int name = grid->ColumnByTitle(QStringLiteral("Name"));
  ASSERT_GE(name, 0);
  int row = -1;
  for (int r = 1; r < grid->RowCount(); ++r)
    if (grid->Cells(name, r).contains(QStringLiteral("Overbeek"))) row = r;
  ASSERT_GE(row, 1);
  const auto shownTotal = [grid] {
    int total = 0;
    for (int c = 0; c < grid->ColCount(); ++c)
      if (grid->ShownColWidth(c) > 0) total += grid->ShownColWidth(c) + grid->GridLineWidth();
    return total;
  };
  const QFontMetrics metrics(grid->font());
  // A panel with room for the whole name and more: the offscreen screen lays the window out
  // narrower than a desktop's, so columns are hidden from the right, as a user may, until it has.
  const auto natural = [grid] {
    int total = 0;
    for (int c = 0; c < grid->ColCount(); ++c)
      if (grid->ColWidths(c) > 0) total += grid->ColWidths(c) + grid->GridLineWidth();
    return total;
  };
  const int lack = metrics.horizontalAdvance(grid->Cells(name, row)) + 8 - grid->ColWidths(name);
  std::vector<int> original;
  for (int c = 0; c < grid->ColCount(); ++c) original.push_back(grid->ColWidths(c));
  for (int c = grid->ColCount() - 1; c > name && natural() + lack + 40 > grid->viewport()->width(); --c)
    grid->SetColWidths(c, 0);
  f.window->triggerUpdateDisplays();
  QCoreApplication::processEvents();
  ASSERT_LE(natural() + lack + 40, grid->viewport()->width());
  std::vector<int> set;
  for (int c = 0; c < grid->ColCount(); ++c) set.push_back(grid->ColWidths(c));
  EXPECT_GE(grid->ShownColWidth(name), metrics.horizontalAdvance(grid->Cells(name, row))) << "the name is whole";
  EXPECT_GE(shownTotal(), grid->viewport()->width() - grid->ColCount()) << "the panel's width is used";
  EXPECT_LE(shownTotal(), grid->viewport()->width()) << "and no more";
  for (int c = 0; c < grid->ColCount(); ++c) {
    EXPECT_EQ(grid->ColWidths(c), set[size_t(c)]) << "the width as set stays, column " << c;
    EXPECT_EQ(grid->columnWidth(c), grid->ShownColWidth(c) > 0 ? grid->ShownColWidth(c) + grid->GridLineWidth() : 0)
        << "the view shows it, column " << c;
  }
  // Every column back, wider together than the panel: none widens, the name is cut.
  for (int c = 0; c < grid->ColCount(); ++c) grid->SetColWidths(c, original[size_t(c)]);
  QCoreApplication::processEvents();
  ASSERT_GT(natural(), grid->viewport()->width());
  for (int c = 0; c < grid->ColCount(); ++c) EXPECT_EQ(grid->ShownColWidth(c), grid->ColWidths(c)) << c;
}
