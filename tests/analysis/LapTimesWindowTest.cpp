/*
 * Runs the lap times window against cars built by hand and reads back what a user would see: cell
 * texts and colours, hints, a saved CSV, messages, sizes and titles. The fixture resets the shared
 * model, creates the analysis windows and keeps a pointer to the one under test. A test then adds
 * its cars, sets menu items and shows the window, which fills the grid; rows are found through
 * Layout(), as the first lap row depends on the options. The model is global state, so a change
 * made after a build shows up only once the window has built again.
 */
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "analysis/AnalysisWindows.h"
#include "analysis/TF3.h"
#include "common/ScriptedWindowUi.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/ModelNotifier.h"
#include "model/Registry.h"
#include "model/Session.h"
#include "utils/Colours.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"

namespace {

// Model times are milliseconds times this scale: 95.123 s is stored as 951230.
constexpr int32_t kScale = 10;

class LapTimesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    CurrentSettings().MainOptions.ShowMinutes = false;  // the expected times are written in seconds
    for (TSessionInfo* s : {&CurrentSession().LiveSessionInfo, &CurrentSession().DisplaySessionInfo}) {
      s->TimeScale = kScale;
      s->TimeDigits = 3;
      s->RunType = QStringLiteral("R");
    }
    CurrentSettings().MaxLapTime = 200000 * kScale;
    // Both paths lie in the test's temporary folder and are set before CreateWindows receives the
    // context.
    context_.DataFolder = dir_.path() + u'/';
    context_.SettingsFile = dir_.path() + QStringLiteral("/teskaro.ini");
    // The factory list outlives a single test, so it is emptied before the analysis windows are
    // registered again.
    WindowFactories().clear();
    RegisterAnalysisWindows();
    CreateWindows(context_);
    window_ = static_cast<TF3*>(windows_.Form(QStringLiteral("TF3")));
  }
  void TearDown() override {
    // The window goes first, while the model and the context it was created with still exist.
    delete window_;
    WindowFactories().clear();
    ResetModelGlobals();
  }

  // Car number with laps of these seconds and lap/track statuses; lap k is laps[k - 1].
  void AddCar(const char* number, const std::vector<std::tuple<double, const char*, const char*>>& laps) {
    const int32_t index = CurrentSession().LiveCompetitors.Length();
    CurrentSession().LiveCompetitors.SetLength(index + 1);
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[index];
    car.RegNr = QString::fromLatin1(number);
    car.Laps = int32_t(laps.size());
    // Laps are indexed from 1, so there is one slot more than laps and slot 0 stays unused.
    car.LapTimes.SetLength(car.Laps + 1);
    // Starts above any real lap so that lap 1 is taken; a car without laps keeps this value. The
    // strict comparison below leaves the earlier of two equal laps as the fastest.
    car.FastTime = INT32_MAX;
    int64_t elapsed = 0;
    for (int32_t k = 1; k <= car.Laps; ++k) {
      TLapTimes& lap = car.LapTimes[k];
      lap.Lap = k;
      // Rounded, not cut: a product such as 95.123 * 1000 may fall just below the whole
      // millisecond.
      lap.LapTime = std::llround(std::get<0>(laps[size_t(k - 1)]) * 1000) * kScale;
      lap.ElapsedTime = elapsed += lap.LapTime;
      lap.LapStatus = QString::fromLatin1(std::get<1>(laps[size_t(k - 1)]));
      lap.TrackStatus = QString::fromLatin1(std::get<2>(laps[size_t(k - 1)]));
      if (lap.LapTime < car.FastTime) {
        car.FastTime = lap.LapTime;
        car.FastLap = k;
      }
    }
    CompetitorTableChanged(CurrentSession());
    // The display table is set from the live one here, so a test that edits a live car afterwards
    // has to assign it again before the window builds.
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    // Places in the order count from 1: the car at index 0 takes entry 1, the car at index 1 takes
    // entry 2, hence the extra length.
    CurrentSession().DisplayOrder.SetLength(index + 2);
    CurrentSession().DisplayOrder[index + 1].CompetitorIndex = index;
  }

  QTemporaryDir dir_;
  QWidget main_;
  WindowRegistry windows_;
  ScriptedWindowUi ui_;
  ModelNotifier notifier_;
  // Declared after the members it refers to, so they are built before it and destroyed after it.
  WindowContext context_{windows_, ui_, notifier_, &main_, CurrentSession()};
  TF3* window_ = nullptr;
};

TEST_F(LapTimesWindowTest, MarkersPaintTheCellAndLeaveTheText) {
  ASSERT_NE(window_, nullptr);
  EXPECT_EQ(windows_.FindWindow<TF3>(), window_);
  AddCar("7", {{95.123, "P", "Y"}, {95.123, "T", "G"}, {90.0, "T", "G"}});
  window_->Item(QStringLiteral("mnuHighlightTow"))->setChecked(true);
  // A gap of 100 under the threshold of 500 makes lap 2 a tow lap; its time equals lap 1's, so the
  // two cells differ just by their markers.
  CurrentSession().LiveCompetitors[0].LapTimes[2].MinimumGap = 100;
  CurrentSettings().TowThreshold = 500;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  window_->show();
  const LapTimesLayout& layout = window_->Layout();
  StringGrid& grid = *window_->sgdResults;
  EXPECT_EQ(grid.Cells(1, layout.FirstLapRow), "95.123PY");
  const CellLook pitYellow = grid.LookOf(1, layout.FirstLapRow);
  EXPECT_EQ(pitYellow.background, clRed);
  EXPECT_EQ(pitYellow.text, "95.123");
  const CellLook tow = grid.LookOf(1, layout.FirstLapRow + 1);
  EXPECT_EQ(tow.text, "95.123");
  EXPECT_EQ(tow.fontColor, ContrastColor(tow.background, 0x808080));
  EXPECT_EQ(grid.LookOf(0, 0).background, CurrentSettings().TitleColor);
  // Two rows below the first lap row is lap 3.
  EXPECT_EQ(window_->Hint(1, layout.FirstLapRow + 2), "#7 (Lap 3) - ");

  // Save CSV writes the cells as they stand, the marker letters with them.
  const QString file = dir_.filePath(QStringLiteral("laps.csv"));
  ASSERT_TRUE(window_->SaveCsvTo(file));
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = saved.readAll().split('\n');
  // Guards the two reads below; a line of the file has the same index as its grid row.
  ASSERT_GT(lines.size(), layout.FirstLapRow + 1);
  EXPECT_EQ(lines[layout.FirstLapRow].split(',').value(1).trimmed(), "95.123PY");
  EXPECT_EQ(lines[layout.FirstLapRow + 1].split(',').value(1).trimmed(),
            grid.Cells(1, layout.FirstLapRow + 1).toLatin1());
}

TEST_F(LapTimesWindowTest, InvalidateLapTwelveOfCarSevenFindsTheNextFastLap) {
  // Lap k is laps[k - 1], so index 11 is lap 12 and index 4 is lap 5.
  std::vector<std::tuple<double, const char*, const char*>> laps(14, {92.0, "T", "G"});
  laps[11] = {85.0, "T", "G"};  // lap 12, the fastest
  laps[4] = {88.0, "T", "G"};   // lap 5, the next
  AddCar("12", {{91.0, "T", "G"}});
  AddCar("7", laps);
  window_->Item(QStringLiteral("mnuShowAverages"))->setChecked(false);
  window_->show();
  const LapTimesLayout& layout = window_->Layout();
  ASSERT_EQ(window_->sgdResults->Cells(2, layout.HeaderRow), "7");
  // The header row itself does nothing.
  window_->MouseCol = 2;
  window_->MouseRow = layout.HeaderRow;
  window_->InvalidateLap();
  EXPECT_TRUE(ui_.questions.empty());

  // Eleven rows below lap 1 is lap 12; the scripted yes answers the question that the header row
  // did not raise.
  window_->MouseRow = layout.FirstLapRow + 11;
  ui_.yesNo = {true};
  window_->InvalidateLap();
  const TCompetitorInfo& car = CurrentSession().LiveCompetitors[1];
  EXPECT_EQ(car.LapTimes[12].LapStatus, "INVALIDATED");
  EXPECT_EQ(car.FastLap, 5);
  // The fastest lap is searched anew among the remaining laps: 88 s on lap 5 beats the 92 s of the
  // others.
  EXPECT_EQ(car.FastTime, 88000 * kScale);
  EXPECT_EQ(ui_.messages.back(), "Refresh displays for updated Fast Lap for Car #7. Changed from 12 to 5.");
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].LapTimes[1].LapStatus, "T");
}

TEST_F(LapTimesWindowTest, AutoSizeFitsColumnsToTheirTextsAndTheWindowToTheTableWithinTheScreen) {
  AddCar("7", {{95.123, "T", "G"}, {101.5, "T", "G"}});
  AddCar("123", {{88.25, "T", "G"}});
  window_->Item(QStringLiteral("mnuAutoSize"))->setChecked(true);
  window_->show();
  StringGrid& grid = *window_->sgdResults;
  const QFontMetrics metrics(grid.Font());
  // Each column: its widest text + 5; the window: the columns + 50 and the rows + 100.
  const auto check = [&] {
    // A failed ASSERT leaves just this lambda, not the test, and needs it to return void.
    ASSERT_EQ(grid.ColCount(), 3);
    int widths = 0, heights = 0;
    for (int c = 0; c < grid.ColCount(); ++c) {
      int widest = 0;
      for (int r = 0; r < grid.RowCount(); ++r) widest = std::max(widest, metrics.horizontalAdvance(grid.Cells(c, r)));
      EXPECT_EQ(grid.ColWidths(c), widest + 5) << c;
      widths += grid.ColWidths(c);
    }
    for (int r = 0; r < grid.RowCount(); ++r) heights += grid.RowHeights(r);
    EXPECT_EQ(window_->width(), widths + 50);
    EXPECT_EQ(window_->height(), heights + 100);
  };
  check();
  const int wide = grid.ColWidths(1);
  // Times cut to hundredths: the columns shrink.
  window_->Item(QStringLiteral("mnusnn"))->setChecked(true);
  window_->ToggleItem(window_->Item(QStringLiteral("mnusnn")));
  check();
  // A time such as 95.123 loses its last digit, so the column has to be narrower than before.
  EXPECT_LT(grid.ColWidths(1), wide);

  // A table taller than the screen: the window stops at the screen's height.
  std::vector<std::tuple<double, const char*, const char*>> many(200, {92.0, "T", "G"});
  AddCar("9", many);
  // The window is already visible, so show() would not bring another show event; the handler is
  // called directly to build again. check() is not used here, as it expects two cars.
  window_->FormShow();
  EXPECT_EQ(window_->height(), window_->screen()->availableGeometry().height());
}

}  // namespace

// A floating window names what it is working on while it tabulates, then its finished caption.
TEST_F(LapTimesWindowTest, FloatingWindowSaysItIsCalculatingWhileItBuilds) {
  AddCar("7", {{95.123, "T", "G"}, {101.5, "T", "G"}});
  window_->show();
  ASSERT_FALSE(window_->Docked());
  QStringList titles;
  // Connected after the first show, so the list holds just the titles of the second build.
  QObject::connect(window_, &QWidget::windowTitleChanged, [&titles](const QString& title) { titles << title; });
  window_->FormShow();
  // With two titles or more, the first and the last are different entries.
  ASSERT_GE(titles.size(), 2);
  EXPECT_EQ(titles.front(), "F3 - Lap Times per Driver calculating...");
  EXPECT_TRUE(titles.back().startsWith(QStringLiteral("F3 - Lap Times per Driver"))) << titles.back().toStdString();
  EXPECT_FALSE(titles.back().contains(QStringLiteral("calculating")));
}
