#include <QCoreApplication>
#include <QDir>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "common/TestSupport.h"
#include "store/SessionUi.h"
#include "widgets/DataGrid.h"
#include "widgets/GridPrinting.h"
#include "widgets/StringGrid.h"
#include "views/TextRecorder.h"

namespace {

constexpr int kDpi = 100;
const QSize kPage(850, 1100);  // letter at 100 dots per inch

// Margins of half an inch all round for every test, put back after.
class GridPrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {CurrentSettings().PrintMarginTop, CurrentSettings().PrintMarginLeft, CurrentSettings().PrintMarginBottom,
              CurrentSettings().PrintMarginRight};
    CurrentSettings().PrintMarginTop = CurrentSettings().PrintMarginLeft = CurrentSettings().PrintMarginBottom =
        CurrentSettings().PrintMarginRight = 0.5;
  }
  void TearDown() override {
    CurrentSettings().PrintMarginTop = saved_[0];
    CurrentSettings().PrintMarginLeft = saved_[1];
    CurrentSettings().PrintMarginBottom = saved_[2];
    CurrentSettings().PrintMarginRight = saved_[3];
  }

  // Prints onto image pages, and the same onto a PDF kept in the build tree for a look.
  std::vector<QImage> Print(const QString& name, const std::function<void(PrintJob&)>& print) {
    const QString folder = testsupport::PicturePath(QStringLiteral("widgets-prints"));
    QDir().mkpath(folder);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder + "/" + name + ".pdf");
    {
      PrinterJob pdf(printer);
      print(pdf);
      pdf.End();
    }
    ImagePagesJob pages(kPage, kDpi);
    print(pages);
    pages.End();
    for (size_t i = 0; i < pages.Pages().size(); ++i)
      pages.Pages()[i].save(QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(i + 1));
    return pages.Pages();
  }

  std::array<double, 4> saved_{};
};

bool IsDark(const QColor& c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; }

// The leftmost and rightmost non-white pixel of a line of the page.
std::pair<int, int> InkSpan(const QImage& page, int y) {
  int first = -1, last = -1;
  for (int x = 0; x < page.width(); ++x)
    if (page.pixelColor(x, y) != QColor(Qt::white)) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

bool HasColour(const QImage& page, const QColor& colour, QRect area = {}) {
  if (area.isNull()) area = page.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (page.pixelColor(x, y) == colour) return true;
  return false;
}

void Fill(StringGrid& grid, int cols, int rows, int width) {
  grid.SetColCount(cols);
  grid.SetRowCount(rows);
  for (int c = 0; c < cols; ++c) {
    grid.SetColWidths(c, width);
    grid.SetCells(c, 0, QStringLiteral("Col %1").arg(c));
    for (int r = 1; r < rows; ++r) grid.SetCells(c, r, QString::number(r * 10 + c));
  }
}

}  // namespace

TEST_F(GridPrintingTest, WideGridFillsTheWidthBetweenTheMargins) {
  StringGrid grid;
  Fill(grid, 9, 6, 100);  // 900 screen pixels onto 750 printable ones: a smaller font still readable
  int returned = 0;
  const auto pages = Print("wide-grid", [&](PrintJob& job) { returned = PrintStringGrid(job, grid, "Wide", 0, 0); });
  ASSERT_EQ(pages.size(), 1u);
  // A data row's frames run from the left margin to the right one.
  const int rowY = returned - 5;
  const auto [left, right] = InkSpan(pages[0], rowY);
  EXPECT_NEAR(left, 50, 1);
  EXPECT_NEAR(right, 800, 1);
  EXPECT_LT(returned, kPage.height());
}

// 500 cars once printed as one strip of 1-pixel rows: a table too wide for a readable font prints
// in bands of columns, each band on pages of its own under the first column again, its rows as tall
// as at the readable size.
TEST_F(GridPrintingTest, ATableTooWideToReadPrintsInBandsOfColumns) {
  StringGrid grid;
  Fill(grid, 60, 150, 100);
  const auto pages = Print("banded", [&](PrintJob& job) { PrintStringGrid(job, grid, "Banded", 0, 0); });
  // 6,000 screen pixels at a readable size: several bands, each over more than one page of rows.
  ASSERT_GE(pages.size(), 8u);
  for (size_t i = 0; i < pages.size(); ++i) {
    int left = kPage.width(), right = -1;
    for (int y = 0; y < kPage.height(); ++y) {
      const auto [first, last] = InkSpan(pages[i], y);
      if (first >= 0) left = std::min(left, first), right = std::max(right, last);
    }
    EXPECT_NEAR(left, 50, 2) << "page " << i;
    EXPECT_LE(right, 801) << "page " << i;
  }
  // The first page is full of rows, not a strip of the whole table at a tiny size.
  EXPECT_GE(InkSpan(pages[0], kPage.height() - 60).first, 0);
}

TEST_F(GridPrintingTest, UnequalMarginsKeepTheirSides) {
  // Four different margins: a swap of left with right or top with bottom moves the ink.
  CurrentSettings().PrintMarginLeft = 0.3;
  CurrentSettings().PrintMarginRight = 1.2;
  CurrentSettings().PrintMarginTop = 0.8;
  CurrentSettings().PrintMarginBottom = 1.5;
  StringGrid grid;
  Fill(grid, 8, 600, 100);
  int returned = 0;
  const auto pages =
      Print("unequal-margins", [&](PrintJob& job) { returned = PrintStringGrid(job, grid, "Margins", 0, 0); });
  ASSERT_GE(pages.size(), 2u);
  const auto [left, right] = InkSpan(pages[1], returned - 5);
  EXPECT_NEAR(left, 30, 1);
  EXPECT_NEAR(right, 730, 1);
  // Nothing above the top margin of the second page, nothing in the bottom margin of the first.
  for (int y = 0; y < 78; ++y) EXPECT_EQ(InkSpan(pages[1], y).first, -1) << y;
  for (int y = kPage.height() - 148; y < kPage.height(); ++y) EXPECT_EQ(InkSpan(pages[0], y).first, -1) << y;
  EXPECT_GE(InkSpan(pages[0], kPage.height() - 160).first, 0) << "the first page runs down to its margin";
}

TEST_F(GridPrintingTest, LongTableRepeatsItsHeaderOnEveryPage) {
  StringGrid grid;
  Fill(grid, 3, 150, 80);
  const QColor titleColour(0, 255, 255);
  grid.SetOnDrawCell([](int, int row, const QRect&, GridDrawState, CellLook& look) {
    if (row == 0) look.background = clAqua;
  });
  const auto pages = Print("long-table", [&](PrintJob& job) { PrintStringGrid(job, grid, "Long", 0, 0); });
  ASSERT_GE(pages.size(), 2u);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_TRUE(HasColour(pages[i], titleColour, QRect(0, 50, kPage.width(), 120))) << "page " << i;
    // Nothing is printed into the bottom margin.
    EXPECT_EQ(InkSpan(pages[i], kPage.height() - 45).first, -1) << "page " << i;
  }
}

TEST_F(GridPrintingTest, ShortTableBelowATitleBlockStartsAnEmptyPage) {
  StringGrid grid;
  Fill(grid, 3, 10, 80);
  const int nearBottom = kPage.height() - 150;
  int returned = 0;
  const auto pages =
      Print("short-table", [&](PrintJob& job) { returned = PrintStringGrid(job, grid, "Short", nearBottom, 0); });
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].pixelColor(100, nearBottom + 10), QColor(Qt::white));
  EXPECT_FALSE(InkSpan(pages[0], nearBottom + 10).first >= 0);
  EXPECT_GE(InkSpan(pages[1], 60).first, 0);
  EXPECT_LT(returned, nearBottom);
}

// A pit lap of the lap times ("6:59.045" with its pit and yellow codes) is wider than its column on
// paper: it prints from its beginning, its end cut, and a text that fits keeps its alignment.
TEST_F(GridPrintingTest, ACellTooNarrowForItsTextPrintsItsBeginning) {
  StringGrid grid;
  Fill(grid, 3, 4, 60);
  grid.SetCells(1, 2, QStringLiteral("6:59.045PY"));
  testsupport::TextRecordingJob job;
  PrintStringGrid(job, grid, "Lap Times", 0, 0);
  const auto drawn = [&](const QString& text) {
    for (const testsupport::DrawnText& t : job.Drawn())
      if (t.text == text) return t.at;
    ADD_FAILURE() << "not printed: " << text.toStdString();
    return QPointF();
  };
  // The centred titles lie a column apart; column 1 starts one column right of the left margin
  // (half an inch at 300 dots per inch).
  const double columnWidth = drawn(QStringLiteral("Col 2")).x() - drawn(QStringLiteral("Col 1")).x();
  ASSERT_GT(columnWidth, 0);
  const QPointF wide = drawn(QStringLiteral("6:59.045PY"));
  EXPECT_GE(wide.x(), 150 + columnWidth - 1) << "the beginning of a pit lap is cut";
  // A number that fits stays right-aligned: it starts well inside its cell.
  EXPECT_GT(drawn(QStringLiteral("11")).x(), wide.x() + 10);
}

TEST_F(GridPrintingTest, HiddenColumnsAndBlackCells) {
  StringGrid grid;
  Fill(grid, 4, 12, 120);
  grid.SetColWidths(2, 0);
  // Column 1 red, column 2 (hidden) lime, column 3 black with white text as on a dark theme.
  grid.SetOnDrawCell([](int col, int row, const QRect&, GridDrawState, CellLook& look) {
    if (row == 0) return;
    if (col == 1) look.background = clRed;
    if (col == 2) look.background = clLime;
    if (col == 3) {
      look.background = clBlack;
      look.fontColor = clWhite;
    }
  });
  const auto pages = Print("hidden-and-black", [&](PrintJob& job) { PrintStringGrid(job, grid, "Colours", 0, 0); });
  ASSERT_EQ(pages.size(), 1u);
  const QImage& page = pages[0];
  EXPECT_TRUE(HasColour(page, QColor(255, 0, 0)));
  EXPECT_FALSE(HasColour(page, QColor(0, 255, 0)));  // the hidden column is absent

  // The black column prints white with black text: within its cells, little ink and all of it dark.
  const auto [left, right] = InkSpan(page, 150);
  ASSERT_GT(right, left);
  const QRect lastColumn(right - 80, 110, 70, 100);
  int ink = 0, whiteInk = 0;
  for (int y = lastColumn.top(); y <= lastColumn.bottom(); ++y)
    for (int x = lastColumn.left(); x <= lastColumn.right(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c != QColor(Qt::white)) ++ink;
      if (IsDark(c)) ++whiteInk;
    }
  EXPECT_GT(ink, 0);
  EXPECT_LT(ink, lastColumn.width() * lastColumn.height() / 3);
  EXPECT_GT(whiteInk, 0);
}

TEST_F(GridPrintingTest, DataGridFieldRules) {
  DataGridField floatField{"LapTime", SqliteFieldType::Float};
  DataGridField speed{"AverageSpeed", SqliteFieldType::Float};
  DataGridField tod{"TOD", SqliteFieldType::Float};
  DataGridField elapsed{"ElapsedTime", SqliteFieldType::Float};
  DataGridField name{
      "Name",
      SqliteFieldType::String,
  };
  DataGridField laps{"Laps", SqliteFieldType::Int32};
  struct Case {
    const DataGridField* field;
    SqliteValue value;
    bool timesAsText;
    const char* want;
  };
  const Case cases[] = {
      {&floatField, 0.0, true, ""},
      {&floatField, 83.456, true, "1:23.456"},
      {&floatField, 83.456, false, "83.456"},
      {&speed, 123.4567, true, "123.457"},
      {&tod, 45296.5, false, "12:34:56.500"},
      {&elapsed, 61.0, false, "1:01.000"},
      {&name, "A", false, "A"},
      {&laps, int32_t(12), true, "12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DBGridPrintText(*c.field, c.value, c.timesAsText, 3), c.want) << c.field->name.toStdString();
}

TEST_F(GridPrintingTest, DataGridPrintsItsVisibleColumns) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SqliteDatabase db(dir.filePath("print.abs"));
  SqliteTable table(db, "FlagTimes");
  table.Create({{"IDX", SqliteFieldType::AutoInc},
                {"Status", SqliteFieldType::String, 10},
                {"GreenTime", SqliteFieldType::Float}});
  for (int i = 0; i < 120; ++i) table.Insert({{"Status", i % 2 ? "G" : "Yellow"}, {"GreenTime", i * 1.5}});
  DataGrid grid;
  grid.SetTable(&table);
  grid.SetColumns({{"IDX", "", 0}, {"Status", "", 100}, {"GreenTime", "Green", 120}});
  SessionUi ui;
  const auto pages =
      Print("data-grid", [&](PrintJob& job) { PrintDBGrid(job, grid, "Flag Times", 0, 10, true, 3, ui); });
  ASSERT_GE(pages.size(), 2u);
  for (const QImage& page : pages) EXPECT_TRUE(HasColour(page, QColor(255, 255, 0))) << "a yellow header on every page";
}

// A word of a printed PDF as pdftotext places it, in points.
struct PdfWord {
  QString text;
  double xMin, yMin, xMax, yMax;
};

// Prints one data grid onto an A4 PDF in the build tree and reads back its first page's words and
// width; empty when pdftotext is missing.
std::vector<PdfWord> PrintA4Words(const QString& name, const DataGrid& grid, int fontSize, double& pageWidth) {
  const QString folder = testsupport::PicturePath(QStringLiteral("widgets-prints"));
  QDir().mkpath(folder);
  const QString pdf = folder + "/" + name + ".pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setOutputFileName(pdf);
  {
    PrinterJob job(printer);
    SessionUi ui;
    PrintDBGrid(job, grid, "Pit Stop Analysis", 0, fontSize, false, 3, ui);
    job.End();
  }
  QProcess reader;
  reader.start("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
  if (!reader.waitForFinished(30000) || reader.exitCode() != 0) return {};
  const QString html = QString::fromUtf8(reader.readAllStandardOutput());
  const QRegularExpression page(R"re(<page width="([\d.]+)")re");
  pageWidth = page.match(html).captured(1).toDouble();
  const QRegularExpression word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<PdfWord> words;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                     m.captured(4).toDouble()});
  }
  return words;
}

const PdfWord* FindWord(const std::vector<PdfWord>& words, const QString& text) {
  for (const PdfWord& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

TEST_F(GridPrintingTest, WideDataGridFitsTheA4WidthAndANarrowOneKeepsItsFont) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SqliteDatabase db(dir.filePath("wide.abs"));
  SqliteTable table(db, "PitStops");
  // 38 columns of unequal widths and titles, as the pit stop analysis has; the last one is named apart.
  std::vector<SqliteFieldDef> fields{{"Car", SqliteFieldType::String, 8}};
  std::vector<DataGridColumn> columns{{"Car", "Car", 40}};
  for (int c = 1; c < 38; ++c) {
    const QString field = QStringLiteral("F%1").arg(c);
    fields.push_back({field, SqliteFieldType::Float});
    const QString title = c == 37 ? QStringLiteral("Lastcolumn") : QStringLiteral("Stop%1 Lap").arg(c);
    columns.push_back({field, title, 30 + (c * 7) % 90});
  }
  table.Create(fields);
  for (int r = 0; r < 5; ++r) {
    SqliteRow row{{"Car", QStringLiteral("%1").arg(100 - r * 17)}};
    for (int c = 1; c < 38; ++c) row.push_back({QStringLiteral("F%1").arg(c), 1000.0 / (c + r) + c});
    table.Insert(row);
  }
  DataGrid wide;
  wide.SetTable(&table);
  wide.SetColumns(columns);
  double pageWidth = 0;
  const auto wideWords = PrintA4Words("data-grid-wide-a4", wide, 10, pageWidth);
  ASSERT_FALSE(wideWords.empty());
  ASSERT_GT(pageWidth, 500);
  const double rightMargin = pageWidth - 0.5 * 72;
  const PdfWord* last = FindWord(wideWords, "Lastcolumn");
  ASSERT_NE(last, nullptr) << "the last column's title is on the page";
  EXPECT_LE(last->xMax, rightMargin + 1);
  for (const PdfWord& w : wideWords) EXPECT_LE(w.xMax, rightMargin + 1) << w.text.toStdString();

  DataGrid narrow;
  narrow.SetTable(&table);
  narrow.SetColumns({columns[0], columns[1], columns[37]});
  const auto narrowWords = PrintA4Words("data-grid-narrow-a4", narrow, 10, pageWidth);
  const PdfWord* narrowLast = FindWord(narrowWords, "Lastcolumn");
  ASSERT_NE(narrowLast, nullptr);
  const double narrowHeight = narrowLast->yMax - narrowLast->yMin;
  // Ten points stay ten points; the wide table's text is smaller.
  EXPECT_GE(narrowHeight, 9.5);
  EXPECT_LE(narrowHeight, 14.0);
  EXPECT_LT(last->yMax - last->yMin, narrowHeight * 0.6);
}

TEST_F(GridPrintingTest, SetPrintMarginsAsksFourTimes) {
  struct Case {
    QStringList answers;
    std::array<double, 4> want;
  };
  const Case cases[] = {
      {{"1", "0.75", "0,25", "2"}, {1, 0.75, 0.25, 2}},
      {{"1", "x", "3", "3"}, {1, 0.5, 0.5, 0.5}},  // no number: the questions end there
      {{"", "", "", ""}, {0.5, 0.5, 0.5, 0.5}},    // empty: cancelled, the value stays
  };
  for (const Case& c : cases) {
    CurrentSettings().PrintMarginTop = CurrentSettings().PrintMarginLeft = CurrentSettings().PrintMarginBottom =
        CurrentSettings().PrintMarginRight = 0.5;
    int asked = 0;
    QStringList prompts;
    SetPrintMargins([&](const QString& title, const QString& prompt, QString& value) {
      EXPECT_EQ(title, "Set Print Margins");
      EXPECT_EQ(value, "0.5");
      prompts << prompt;
      const QString answer = c.answers[asked++];
      if (answer.isEmpty()) return false;
      value = answer;
      return true;
    });
    EXPECT_EQ(CurrentSettings().PrintMarginTop, c.want[0]);
    EXPECT_EQ(CurrentSettings().PrintMarginLeft, c.want[1]);
    EXPECT_EQ(CurrentSettings().PrintMarginBottom, c.want[2]);
    EXPECT_EQ(CurrentSettings().PrintMarginRight, c.want[3]);
    if (asked == 4) {
      EXPECT_EQ(prompts.last(), "Right Margin (inches)");
    }
  }
}

// Margins are inches at the job's horizontal resolution, rounded, for all four sides.
TEST(PrinterResolution, MarginsAreInchesAtTheHorizontalDpi) {
  struct Case {
    int dpi;
    double inches;
    int pixels;
  };
  const Case cases[] = {{600, 0.5, 300}, {300, 0.25, 75}, {96, 0.75, 72}, {150, 0.3, 45}, {72, 0, 0}};
  for (const Case& c : cases) {
    ImagePagesJob job(QSize(100, 100), c.dpi);
    EXPECT_EQ(GetPrinterDPI(job), c.dpi);
    EXPECT_EQ(MarginPixels(job, c.inches), c.pixels) << c.dpi << " dpi, " << c.inches << " in";
    job.End();
  }
}
