// A large results font on a large screen: the status panel's rows and columns grow with it and
// shrink again with a small one, so that no clock or title is clipped.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>

#include "common/TestSupport.h"
#include "NullTrackMap.h"
#include "ShellTestSupport.h"
#include "shell/GridWiring.h"
#include "widgets/SetupPorts.h"
#include "widgets/StringGrid.h"
#include "widgets/ToolWindow.h"

using shelltest::MainFixture;

namespace {

// Restores the application's font however the test ends.
class ScopedApplicationFont {
 public:
  ScopedApplicationFont() : saved_(QApplication::font()) {}
  ~ScopedApplicationFont() { QApplication::setFont(saved_); }
  ScopedApplicationFont(const ScopedApplicationFont&) = delete;
  ScopedApplicationFont& operator=(const ScopedApplicationFont&) = delete;

 private:
  QFont saved_;
};

// What the status panel shows while a race runs: its titles and the widest clocks.
void FillRunningRace(StringGrid& status) {
  const QStringList values{"23:59:59.999", "00:09:59.999", "00:09:59", "21:48:12.125", "02:10:33.500", "00:41:07.250"};
  status.SetCells(2, 0, QStringLiteral("Time To Go"));
  for (int c = 0; c < status.ColCount() && c < values.size(); ++c) status.SetCells(c, 1, values[c]);
}

TEST(FontScaling, StatusPanelFollowsTheResultsFont) {
  ScopedApplicationFont restore;
  MainFixture f;
  InstallResultsGrids(*f.window);
  f.Show();
  StringGrid* status = f.window->SessionStatusGrid();
  ASSERT_NE(status, nullptr);

  int previousPoints = 0;
  int previousRowHeight = 0;
  int previousColumn = 0;
  int previousResultsRow = 0;
  // Growing, then shrinking again.
  for (const int points : {9, 16, 22, 8}) {
    QFont font = QApplication::font();
    font.setPointSize(points);
    QApplication::setFont(font);
    f.ui.fonts = {font};
    f.window->Options().ResetFonts();
    FillRunningRace(*status);
    const QFontMetrics metrics(status->Font());
    ASSERT_EQ(status->Font().pointSize(), points);
    EXPECT_GE(status->DefaultRowHeight(), metrics.height()) << points << " pt";
    EXPECT_GE(status->height(), 2 * metrics.height()) << points << " pt";
    for (int c = 0; c < status->ColCount(); ++c)
      for (int r = 0; r < 2; ++r)
        EXPECT_LE(metrics.horizontalAdvance(status->Cells(c, r)), status->ColWidths(c))
            << points << " pt, \"" << status->Cells(c, r).toStdString() << "\"";
    if (previousPoints > 0) {
      const bool grows = points > previousPoints;
      EXPECT_EQ(status->DefaultRowHeight() > previousRowHeight, grows) << points << " pt";
      EXPECT_EQ(status->ColWidths(0) > previousColumn, grows) << points << " pt";
      // The results grid's rows follow the same font.
      EXPECT_EQ(f.window->SessionResultsGrid()->DefaultRowHeight() > previousResultsRow, grows) << points << " pt";
    }
    previousPoints = points;
    previousRowHeight = status->DefaultRowHeight();
    previousColumn = status->ColWidths(0);
    previousResultsRow = f.window->SessionResultsGrid()->DefaultRowHeight();
    status->grab().save(testsupport::PicturePath(QStringLiteral("font-scaling-%1pt.png").arg(points)));
  }
}

// A map whose car labels are set in a font of their own.
class LabelledMap : public NullTrackMap, public SetupMapPort {
 public:
  QAction* MapItem(const QString&) const override { return nullptr; }
  void MapCommand(const QString&) override {}
  double MapNumber(const QString&) const override { return 0; }
  void SetMapNumber(const QString&, double) override {}
  void SetMapOpacity(int, bool) override {}
  TColor MapColour(const QString&) const override { return 0; }
  QFont MapFont(const QString& name) const override {
    QFont font(QStringLiteral("Serif"));
    font.setPointSize(name == u"CarFont" ? 13 : 5);
    return font;
  }
  QString MapFileName() const override { return {}; }
  void SaveTrackDefinition() override {}
};

// "Reset Fonts" asks for the font; the answer reaches every tool window and its grids, the main
// window's grids and list, and the texts over the map take the map's car-label font. Cancelled,
// nothing changes.
TEST(FontScaling, ResetFontsReachesEveryToolWindowAndTheMapTexts) {
  MainFixture f;
  f.Show();
  ToolWindow tool(QStringLiteral("TfrmReset"));
  auto* grid = new StringGrid(&tool);
  f.window->Windows.Forms[QStringLiteral("TfrmReset")] = &tool;
  LabelledMap map;
  TrackMapPeer* const previous = f.window->Windows.Find<TrackMapPeer>();
  f.window->Windows.Provide<TrackMapPeer>(&map);
  QFont chosen = QApplication::font();
  chosen.setPointSize(19);
  f.window->Item(QStringLiteral("mnuResetFonts"))->trigger();  // cancelled
  EXPECT_NE(grid->Font().pointSize(), 19);
  f.ui.fonts = {chosen};
  f.window->Item(QStringLiteral("mnuResetFonts"))->trigger();
  EXPECT_EQ(tool.font().pointSize(), 19);
  EXPECT_EQ(grid->Font().pointSize(), 19);
  EXPECT_EQ(grid->DefaultRowHeight(), QFontMetrics(chosen).height());
  EXPECT_EQ(f.window->SessionStatusGrid()->Font().pointSize(), 19);
  EXPECT_EQ(f.window->findChild<QListWidget*>(QStringLiteral("lstAnnouncements"))->font().pointSize(), 19);
  for (const char* text : {"txtAnnouncements", "txtCarsInPit"})
    EXPECT_EQ(f.window->findChild<QLabel*>(QString::fromLatin1(text))->font().pointSize(), 13) << text;
  f.window->Windows.Forms.erase(QStringLiteral("TfrmReset"));
  f.window->Windows.Provide<TrackMapPeer>(previous);
}

}  // namespace
