// The grids' copy, picture, print and hide-column commands as a user reaches them from the popups.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QFile>
#include <QMenu>
#include <QPrinter>

#include "common/TestSupport.h"
#include "ShellTestSupport.h"
#include "model/Session.h"
#include "shell/OutputTexts.h"
#include "widgets/GridPrinting.h"
#include "widgets/GridUtilities.h"
#include "widgets/StringGrid.h"

namespace {

// Pages of images that stay with the test after the command ends its job.
class KeptPagesJob : public ImagePagesJob {
 public:
  // A page of 850 by 1100 pixels at 100 dots to the inch is 8.5 by 11 inches, so a margin of 0.5
  // is 50 pixels in the print test. The vector is held by reference and must outlive the job.
  KeptPagesJob(std::vector<QImage>& out) : ImagePagesJob(QSize(850, 1100), 100), out_(out) {}
  // The print command owns its job and destroys it before the test can look, so the pages are
  // handed out here, while the base part that holds them is still alive.
  ~KeptPagesJob() override { out_ = Pages(); }

 private:
  std::vector<QImage>& out_;
};

// Dark pixels in the band of rows [top, bottom) of the page.
int InkBetween(const QImage& page, int top, int bottom, int fromX = 0) {
  int ink = 0;
  // The band is clamped to the page, so a bound outside it adds nothing and an empty band gives 0.
  // A pixel is dark when its gray value is below 128.
  for (int y = std::max(0, top); y < std::min(page.height(), bottom); ++y)
    for (int x = fromX; x < page.width(); ++x)
      if (qGray(page.pixel(x, y)) < 128) ++ink;
  return ink;
}

// The column count comes from the first row, so rows must not be empty and the rows should be
// equally long. Each column ends up 60 wide, the width the hide-column test compares with.
void Fill(StringGrid* grid, const std::vector<QStringList>& rows) {
  grid->SetRowCount(static_cast<int>(rows.size()));
  grid->SetColCount(static_cast<int>(rows[0].size()));
  for (int r = 0; r < int(rows.size()); ++r)
    for (int c = 0; c < rows[size_t(r)].size(); ++c) grid->SetCells(c, r, rows[size_t(r)][c]);
  for (int c = 0; c < grid->ColCount(); ++c) grid->SetColWidths(c, 60);
}

class OutputTest : public ::testing::Test {
 protected:
  OutputTest() {
    f.window->resize(1200, 800);
    f.Show();
    Fill(f.window->SessionResultsGrid(), {{"Pos", "Nr", "Last"}, {"1", "7", "*1:23.456"}, {"2", "12", "1:24.000"}});
    Fill(f.window->LiveSectionsGrid(), {{"Pos", "Nr", "S1", "S2"}, {"1", "7", "*28.1", "33.0"}});
  }
  QMenu* Popup(const char* name) { return f.window->Menus().Menu(QString::fromLatin1(name)); }
  // Opens the grid's popup over the cell, as a right click does, and closes it again.
  void RightClick(StringGrid* grid, int col, int row) {
    // The signal takes a position in the grid's own coordinates, and the centre of the cell keeps
    // it clear of the cell's borders.
    emit grid->customContextMenuRequested(grid->CellRect(col, row).center());
    for (const char* name : {"popResults", "ppmLiveSections", "ppmFastestSplits"})
      if (QMenu* menu = Popup(name)) menu->hide();
  }
  shelltest::MainFixture f;
};

}  // namespace

TEST_F(OutputTest, CopiesTextWithAndWithoutTheCellCodes) {
  struct Case {
    const char* item;
    StringGrid* openOn;
    // Cells are joined by a tab or a comma and rows by a single carriage return, with none after
    // the last row. The results copies drop the star of a cell, the live sections copy keeps it.
    QString text;
  } cases[] = {
      {"mnuCopyToClipboard", f.window->SessionResultsGrid(), "Pos\tNr\tLast\r1\t7\t1:23.456\r2\t12\t1:24.000"},
      {"mnuCopytoClipboardCSV", f.window->SessionResultsGrid(), "Pos,Nr,Last\r1,7,1:23.456\r2,12,1:24.000"},
      {"mnuCopyLiveSectionsToClipboard", f.window->LiveSectionsGrid(), "Pos\tNr\tS1\tS2\r1\t7\t*28.1\t33.0"},
  };
  for (const Case& c : cases) {
    // Cleared on each pass, so a command that copies nothing is not taken for a success because of
    // the text left by the pass before.
    QGuiApplication::clipboard()->clear();
    RightClick(c.openOn, 0, 1);
    f.Item(c.item)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text) << c.item;
  }
}

TEST_F(OutputTest, CopyGraphicTakesTheGridOrNamesWhatItWasOpenedOver) {
  QGuiApplication::clipboard()->clear();
  RightClick(f.window->SessionResultsGrid(), 0, 1);
  f.Item("mnuCopyGraphicToClipboard")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), f.window->SessionResultsGrid()->size());
  EXPECT_TRUE(f.ui.messages.isEmpty());

  // Opened over a control that is no grid: its name, and no picture.
  QGuiApplication::clipboard()->clear();
  // Replaces the control the popup remembers from its last opening, as if it had been opened over
  // the announcements list.
  SetPopupComponent(*Popup("popResults"), f.window->Announcements());
  f.Item("mnuCopyGraphicToClipboard")->trigger();
  EXPECT_EQ(f.ui.messages, QStringList{"lstAnnouncements"});
  EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
  // An item outside a popup menu: its menu's name.
  f.window->Output().CopyGraphicToClipboard(f.Item("mnuPrintSetup"));
  EXPECT_EQ(f.ui.messages.last(), QStringLiteral("mnuFile"));
}

TEST_F(OutputTest, HideColumnHidesTheClickedLiveSectionsColumnOnly) {
  int layouts = 0;
  // The hook counts the layout passes: hiding a live sections column must cause one, the command
  // from the results popup none.
  f.window->Grids.LayoutFastestSplits = [&layouts] { ++layouts; };
  StringGrid* live = f.window->LiveSectionsGrid();
  // From the results popup nothing of the live sections changes.
  RightClick(f.window->SessionResultsGrid(), 2, 1);
  f.Item("mnuHideColumn")->trigger();
  for (int c = 0; c < live->ColCount(); ++c) EXPECT_EQ(live->ColWidths(c), 60) << c;
  EXPECT_EQ(layouts, 0);

  RightClick(live, 2, 1);
  f.Item("mnuHideColumn")->trigger();
  // A hidden column has width 0 but stays in the grid, so its right neighbour keeps index 3.
  EXPECT_EQ(live->ColWidths(2), 0);
  EXPECT_EQ(live->ColWidths(3), 60);
  EXPECT_EQ(layouts, 1);
}

TEST_F(OutputTest, PrintHoldsHeaderTitleGridAndFooter) {
  EXPECT_EQ(PrintResultsTitle("Rolex 24", "Daytona", QDateTime(QDate(2026, 5, 30), QTime(14, 0, 5))),
            QStringLiteral("Rolex 24-Daytona (Printed at:2026-05-30 14:00:05)"));
  EXPECT_TRUE(PrintHeaderLine().startsWith(QStringLiteral("Teskaro - ")));

  std::vector<QImage> pages;
  // The command asks this hook for its job and owns the one it gets. The vector is filled when
  // that job is destroyed, so it is read after PrintResults returns.
  f.window->Output().OpenPrintJob = [&pages]() -> std::unique_ptr<PrintJob> {
    return std::make_unique<KeptPagesJob>(pages);
  };
  CurrentSettings().PrintMarginLeft = 0.5;
  CurrentSettings().PrintMarginTop = 0.5;
  // Scrolled down by a row, so that the print starts from a grid that is not at its top; the
  // position must be the same afterwards.
  f.window->SessionResultsGrid()->SetTopRow(1);
  f.window->Output().PrintResults();
  // The margins are put back before the first check that can end the test, since the settings are
  // shared with the other tests.
  CurrentSettings().PrintMarginLeft = 0;
  CurrentSettings().PrintMarginTop = 0;
  ASSERT_EQ(pages.size(), 1u);
  const QImage& page = pages[0];
  page.save(testsupport::PicturePath(QStringLiteral("output-print.png")));
  EXPECT_EQ(InkBetween(page, 0, 50), 0) << "nothing above the top margin";
  // The ink of the whole page less the ink from column 45 on leaves columns 0 to 44, which is the
  // 50 pixel margin with 5 pixels of slack.
  EXPECT_EQ(InkBetween(page, 0, page.height()) - InkBetween(page, 0, page.height(), 45), 0)
      << "nothing left of the margin";
  EXPECT_GT(InkBetween(page, 50, 70), 0) << "the header";
  EXPECT_GT(InkBetween(page, 70, 200), 0) << "the title and the grid";
  EXPECT_GT(InkBetween(page, page.height() - 25, page.height()), 0) << "the footer";
  EXPECT_EQ(InkBetween(page, 400, page.height() - 25), 0) << "nothing between grid and footer";
  EXPECT_EQ(f.window->SessionResultsGrid()->TopRow(), 1);

  // The same on a printer that writes a PDF.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = testsupport::PicturePath(QStringLiteral("output-print.pdf"));
  // A file left by an earlier run would satisfy the check below, so it is removed first.
  QFile::remove(pdf);
  printer.setOutputFileName(pdf);
  // The job works on a printer that the test owns, so the printer has to outlive the command.
  f.window->Output().OpenPrintJob = [&printer]() -> std::unique_ptr<PrintJob> {
    return std::make_unique<PrinterJob>(printer);
  };
  f.window->Output().PrintResults();
  QFile written(pdf);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll().startsWith("%PDF"));

  // A cancelled print dialog prints nothing.
  f.window->Output().OpenPrintJob = [] { return std::unique_ptr<PrintJob>(); };
  // A null job is how the hook reports the cancelled dialog, so PrintResults has to check the
  // pointer before it draws.
  f.window->Output().PrintResults();
  EXPECT_TRUE(f.ui.messages.isEmpty());
}

TEST_F(OutputTest, PrintSetupAsksTheFourMargins) {
  f.ui.inputs = {"0.5", "0.75", "1", "0.25"};
  f.Item("mnuPrintSetup")->trigger();
  EXPECT_EQ(f.ui.questions.size(), 4);
  // The four answers add up to 0.5 + 0.75 + 1 + 0.25 = 2.5. The sum shows that all were stored and
  // leaves open which side was asked first.
  EXPECT_DOUBLE_EQ(CurrentSettings().PrintMarginTop + CurrentSettings().PrintMarginLeft +
                       CurrentSettings().PrintMarginBottom + CurrentSettings().PrintMarginRight,
                   2.5);
  CurrentSettings().PrintMarginTop = CurrentSettings().PrintMarginLeft = CurrentSettings().PrintMarginBottom =
      CurrentSettings().PrintMarginRight = 0;
}
