// The batch print: which windows and maps it prints, how it groups them into documents, the number
// of copies, and the message at its end.

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/ServiceStandIns.h"
#include "AnalysisFixture.h"
#include "analysis/AnalysisWindows.h"
#include "analysis/QuickPrintWindow.h"
#include "common/ScriptedWindowUi.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "utils/ProgramLocation.h"
#include "widgets/GridPrinting.h"
#include "platform/IniFile.h"
#include "widgets/WindowRegistry.h"

using namespace analysistest;

namespace {

// A map window that prints its page in one colour and notes where it was asked to print it; its
// screen is grey, so a screen grab on the paper would show.
class FakeMap : public ToolWindow, public TrackMapPeer {
 public:
  FakeMap(const QString& name, QColor color) : ToolWindow(name), color_(color) {
    setWindowTitle(name);
    setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::gray);
    setPalette(palette);
    resize(200, 200);
  }
  // These overrides return fixed values or do nothing; the two print methods further down do the
  // recording.
  bool Visible() const override { return isVisible(); }
  bool HasTrackPoints() const override { return true; }
  void LoadTrackPoints() override {}
  bool LoadTrackFile(const QString&) override { return true; }
  void Relayout() override {}
  void RecomputeSize() override {}
  void LayoutTrackLabels() override {}
  void SuspendDrawing(bool) override {}
  void SetAnnouncement(const QString&) override {}
  QString Announcement() const override { return {}; }
  QString DisplayType() const override { return {}; }
  void SaveTrackDefinition() override {}
  void StopTimers() override {}
  // A left, width or height of zero or less means a default: the left margin, then the rest of the
  // page. The left edge is settled first because the default width depends on it. On a page 1100
  // high, top 550 with height 0 gives a height of 550. Returns the position just below the map.
  int ComposeMapPrintPage(PrintJob& job, int left, int top, int width, int height) override {
    if (left <= 0) left = MarginPixels(job, CurrentSettings().PrintMarginLeft);
    if (width <= 0) width = job.PageWidth() - left;
    if (height <= 0) height = job.PageHeight() - top;
    // Stores the rectangle after the defaults are filled in, so tests compare the area really
    // used.
    composed.push_back(QRect(left, top, width, height));
    job.Painter().fillRect(QRect(left, top, width, height).adjusted(0, 0, -1, -1), color_);
    return top + height;
  }
  // Stands for a map printing a page by itself; it is counted apart from the composed ones, so a
  // test can tell which way a map was printed.
  bool PrintMapPage(PrintJob& job) override {
    ++ownPages;
    job.Painter().fillRect(QRect(0, 0, job.PageWidth(), job.PageHeight() / 2), color_);
    return true;
  }
  std::vector<QRect> composed;
  int ownPages = 0;

 private:
  QColor color_;
};

// The main track map: green on paper.
class FakeTrackMap : public FakeMap {
 public:
  FakeTrackMap() : FakeMap(QStringLiteral("Track Map"), Qt::green) {}
};

// Prints into images instead of a printer. Each document opened adds its number of copies to one
// list and, when it ends, its pages to another; the tests judge grouping by the sizes of these
// lists.
class QuickPrintTest : public ::testing::Test {
 protected:
  AnalysisField field;
  QTemporaryDir dir;
  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, &main, CurrentSession()};
  std::vector<ImagePagesJob*> documents;  // owned by the jobs handed out until they end
  // One entry per finished document, each holding that document's pages.
  std::vector<std::vector<QImage>> pages;
  // One entry per opened document; the tests that clear the pages between runs leave this list
  // growing.
  std::vector<int> copies;
  FakeMap bestLap{QStringLiteral("Best Lap Map"), Qt::red};
  FakeMap bestSplits{QStringLiteral("Best Splits Map"), Qt::blue};
  FakeTrackMap trackMap;

  void SetUp() override {
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterAnalysisWindows();
    CreateWindows(context);
    const int a = field.Car("7", "GT", 1);
    field.SectionLap(a, 1, {30000, 41000, 50500, 2000});
    field.Bests(a);
    // Has to be in place before a map is printed. Any name other than BestLap gets the best splits
    // map, and the same object serves as both window and map.
    testsupport::AnalysisMapsOf(windows).Create = [this](const QString& name) {
      FakeMap* map = name == u"BestLap" ? &bestLap : &bestSplits;
      return AnalysisMap{map, map};
    };
    Print().SetDocumentOpener([this](int n) -> std::unique_ptr<PrintJob> {
      copies.push_back(n);
      struct Recorded : ImagePagesJob {
        Recorded(QuickPrintTest& t) : ImagePagesJob(QSize(850, 1100), 100), test(t) {}
        void End() override {
          // The base class ends the document first; the pages are then kept in the fixture,
          // because the job belongs to the caller and does not outlast the print.
          ImagePagesJob::End();
          test.pages.push_back(Pages());
        }
        QuickPrintTest& test;
      };
      return std::make_unique<Recorded>(*this);
    });
  }
  void TearDown() override {
    for (auto& [name, form] : windows.Forms) delete form;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
  }
  QuickPrintWindow& Print() { return *static_cast<QuickPrintWindow*>(windows.Form(QStringLiteral("TfrmQuickPrint"))); }
  // Unticks all the boxes before ticking the named ones, so a run depends neither on the defaults
  // nor on the run before it. A new box has to join this list to be covered.
  void Only(std::initializer_list<const char*> names) {
    for (const char* box : {"cbxPrintF4", "cbxPrintF1", "cbxPrintF2", "cbxPrintF3", "cbxPrintSF4", "cbxPrintSF1",
                            "cbxPrintGroup", "cbxPrintMaps"})
      Print().Box(QString::fromLatin1(box))->setChecked(false);
    for (const char* name : names) Print().Box(QString::fromLatin1(name))->setChecked(true);
  }
};

TEST_F(QuickPrintTest, NothingCheckedPrintsNothing) {
  Only({});
  EXPECT_EQ(Print().PrintReports(), 0);
  // The closing message appears even when no document was opened.
  EXPECT_EQ(ui.messages, QStringList{"0 Reports Printed."});
  EXPECT_TRUE(pages.empty());
}

TEST_F(QuickPrintTest, GroupedReportsShareOneDocumentUngroupedEachHaveTheirOwn) {
  Only({"cbxPrintF4", "cbxPrintF1", "cbxPrintF2", "cbxPrintGroup"});
  Print().CopiesBox()->setCurrentText(QStringLiteral("3"));
  EXPECT_EQ(Print().PrintReports(), 3);
  EXPECT_EQ(pages.size(), 1u);
  // The copies are passed once, with the shared document, not once per report.
  EXPECT_EQ(copies, std::vector<int>{3});
  EXPECT_EQ(ui.messages.last(), "3 Reports Printed.");
  pages.clear();
  Only({"cbxPrintF4", "cbxPrintF1", "cbxPrintF2"});
  EXPECT_EQ(Print().PrintReports(), 3);
  EXPECT_EQ(pages.size(), 3u);
  // The lap times always start a document of their own.
  pages.clear();
  Only({"cbxPrintF4", "cbxPrintF3", "cbxPrintGroup"});
  EXPECT_EQ(Print().PrintReports(), 2);
  EXPECT_EQ(pages.size(), 2u);
  // The printed windows keep the visibility they had.
  EXPECT_FALSE(windows.Form(QStringLiteral("TF1"))->isVisible());
}

TEST_F(QuickPrintTest, GroupedTrapSpeedsHaveTheTrackMapBesideThem) {
  // Offers the green map to the batch print through the registry, the other windows being created
  // by the factories.
  windows.Provide<TrackMapPeer>(&trackMap);
  Only({"cbxPrintF2", "cbxPrintGroup"});
  EXPECT_EQ(Print().PrintReports(), 1);
  ASSERT_EQ(pages.size(), 1u);
  const QImage& page = pages[0].front();
  bool left = false, right = false;
  // Samples every fifth pixel for pure green. On a page 850 wide the left part is x below 212,
  // where the report stands, and anything further counts as right.
  for (int y = 0; y < page.height(); y += 5)
    for (int x = 0; x < page.width(); x += 5)
      if (page.pixelColor(x, y) == QColor(Qt::green)) (x < page.width() / 4 ? left : right) = true;
  EXPECT_TRUE(right);
  EXPECT_FALSE(left);
}

TEST_F(QuickPrintTest, GroupedMapsShareAPageOnItsHalves) {
  // Maps are put together by their own box; the one that groups reports stays unticked.
  Only({"cbxPrintSF4", "cbxPrintSF1", "cbxPrintMaps"});
  EXPECT_EQ(Print().PrintReports(), 2);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 1u);
  const QImage& page = pages[0][0];
  // Looks for the exact colour from top up to but not including bottom, so the halves of a page
  // 1100 high are rows 0 to 549 and 550 to 1099.
  auto has = [&](QColor color, int top, int bottom) {
    for (int y = top; y < bottom; y += 5)
      for (int x = 0; x < page.width(); x += 5)
        if (page.pixelColor(x, y) == color) return true;
    return false;
  };
  EXPECT_TRUE(has(Qt::red, 0, page.height() / 2));
  EXPECT_FALSE(has(Qt::red, page.height() / 2, page.height()));
  EXPECT_TRUE(has(Qt::blue, page.height() / 2, page.height()));
  EXPECT_FALSE(has(Qt::blue, 0, page.height() / 2));
  // Each map drew its own page into the half it was given, the second from the middle down.
  ASSERT_EQ(bestLap.composed.size(), 1u);
  ASSERT_EQ(bestSplits.composed.size(), 1u);
  // QRect::bottom() is the last row inside: a half starting at 0 and 550 high ends at 549.
  EXPECT_LT(bestLap.composed[0].bottom(), page.height() / 2);
  EXPECT_EQ(bestSplits.composed[0].top(), page.height() / 2);
  EXPECT_EQ(bestLap.ownPages + bestSplits.ownPages, 0);
  pages.clear();
  Only({"cbxPrintSF4", "cbxPrintSF1"});
  Print().CopiesBox()->setCurrentText(QStringLiteral("2"));
  EXPECT_EQ(Print().PrintReports(), 2);
  EXPECT_EQ(pages.size(), 2u);
  // Ungrouped, each map prints its own page, as its Print item does, in the copies asked for.
  EXPECT_EQ(bestLap.ownPages, 1);
  EXPECT_EQ(bestSplits.ownPages, 1);
  // The list spans both runs: one shared document with a single copy, then one document per map
  // with two copies each.
  EXPECT_EQ(copies, (std::vector<int>{1, 2, 2}));
  // Still the one composed page of the grouped run, so the second run did not compose any.
  EXPECT_EQ(bestLap.composed.size(), 1u);
  EXPECT_FALSE(bestLap.isVisible());  // shown for the print, hidden again
}

TEST_F(QuickPrintTest, CopiesThatAreNoNumberPrintNothing) {
  // A report is ticked, so it is the copies text alone that stops the print.
  Only({"cbxPrintF4"});
  Print().CopiesBox()->setCurrentText(QStringLiteral("x"));
  EXPECT_EQ(Print().PrintReports(), 0);
  EXPECT_TRUE(pages.empty());
}

TEST_F(QuickPrintTest, CheckBoxesLiveInTheQuickPrintSection) {
  Only({"cbxPrintF2"});
  const QString file = dir.path() + QStringLiteral("/settings.ini");
  Print().SaveSettings(file);
  IniFile ini(file);
  // The fallback is the opposite of the expected value in both reads, so a key absent from the
  // file fails the test.
  EXPECT_FALSE(ini.ReadBool(QStringLiteral("QuickPrint"), QStringLiteral("cbxPrintF1"), true));
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("QuickPrint"), QStringLiteral("cbxPrintF2"), false));
  // Unticks the box first, so the tick found after loading can come only from the file.
  Only({});
  Print().LoadSettings(file);
  EXPECT_TRUE(Print().Box(QStringLiteral("cbxPrintF2"))->isChecked());
}

}  // namespace
