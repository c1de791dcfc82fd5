/*
 * Draws string grids and data grids as paged tables, onto a printer or onto white images in
 * memory; the drawing code sees only a PrintJob that supplies the painter, page size, DPI and page
 * breaks. Both table routines measure first, choosing font size and column widths for the room
 * between the margins. Then they draw title, header and rows while a running y moves down, and
 * repeat title and header after a page break. The painter is shared state: the font, pen and brush
 * one step leaves are what the next step starts with. Margins live in the current settings in
 * inches and become dots anew for each table.
 */
#include "widgets/GridPrinting.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPrinter>
#include <cmath>

#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "store/SessionUi.h"
#include "utils/Colours.h"
#include "utils/TimeText.h"
#include "widgets/DataGrid.h"
#include "widgets/StringGrid.h"

// ---------------------------------------------------------------------------------------------
// Jobs

PrinterJob::PrinterJob(QPrinter& printer) : printer_(printer) {
  // Painting starts with the job, so the page exists before anything asks for the painter. A
  // failed begin throws out of the constructor, and no job without an active painter is left
  // behind.
  if (!painter_.begin(&printer_)) throw EInOutError(QStringLiteral("The printer could not be opened."));
}

// Finishes the document if the owner did not call End; after End the painter is inactive and
// nothing happens twice.
PrinterJob::~PrinterJob() {
  if (painter_.isActive()) painter_.end();
}

int PrinterJob::PageWidth() const { return printer_.width(); }
int PrinterJob::PageHeight() const { return printer_.height(); }
int PrinterJob::DpiX() const { return printer_.logicalDpiX(); }
int PrinterJob::DpiY() const { return printer_.logicalDpiY(); }
// The left edge of the layout's paint rectangle, in dots at the printer's resolution; OffsetY
// gives its top edge.
int PrinterJob::OffsetX() const { return printer_.pageLayout().paintRectPixels(printer_.resolution()).left(); }
int PrinterJob::OffsetY() const { return printer_.pageLayout().paintRectPixels(printer_.resolution()).top(); }
void PrinterJob::NewPage() {
  if (!printer_.newPage()) throw EInOutError(QStringLiteral("The printer could not start a new page."));
}
// The document's name is the printer's, given before the job begins.
void PrinterJob::SetTitle(const QString& title) { PrintJob::SetTitle(title); }
void PrinterJob::End() {
  if (painter_.isActive()) painter_.end();
}

ImagePagesJob::ImagePagesJob(QSize pageSize, int dpi) : size_(pageSize), dpi_(dpi) { StartPage(); }

ImagePagesJob::~ImagePagesJob() { End(); }

// The painter must be inactive here: it is bound to the address of the newest image, and adding an
// image to the list may move the others.
void ImagePagesJob::StartPage() {
  QImage page(size_, QImage::Format_RGB32);
  page.fill(Qt::white);
  // Gives the image its resolution, so that fonts sized in points come out as large as on a
  // printer of that DPI: 300 dpi is 300 / 0.0254 = 11811 dots per metre. It has to be set before
  // the painter begins on the page.
  const int dotsPerMeter = qRound(dpi_ / 0.0254);
  page.setDotsPerMeterX(dotsPerMeter);
  page.setDotsPerMeterY(dotsPerMeter);
  pages_.push_back(page);
  painter_.begin(&pages_.back());
}

void ImagePagesJob::NewPage() {
  // The painter carries font, pen and brush over to the next page, as a printer's canvas does.
  const QFont font = painter_.font();
  const QPen pen = painter_.pen();
  const QBrush brush = painter_.brush();
  // End first, then add the page. Beginning on the new image resets the painter, which is why
  // font, pen and brush were copied before this and are set again after it.
  painter_.end();
  StartPage();
  painter_.setFont(font);
  painter_.setPen(pen);
  painter_.setBrush(brush);
}

// Ends the painting only; the images stay in pages_. A second call, such as the destructor's, does
// nothing.
void ImagePagesJob::End() {
  if (painter_.isActive()) painter_.end();
}

int GetPrinterDPI(const PrintJob& job) { return job.DpiX(); }
int GetPrinterOffsetX(const PrintJob& job) { return job.OffsetX(); }
int GetPrinterOffsetY(const PrintJob& job) { return job.OffsetY(); }
// Inches to dots, rounded to the nearest: 0.5 inch at 600 dpi is 300. The horizontal DPI serves
// for all four margins.
int MarginPixels(const PrintJob& job, double inches) { return int(std::lround(GetPrinterDPI(job) * inches)); }

// ---------------------------------------------------------------------------------------------

namespace {

struct Margins {
  int left, top, right, bottom;
};

// Reads the settings at each call, so margins changed by SetPrintMargins apply from the next table
// on.
Margins PageMargins(const PrintJob& job) {
  return {MarginPixels(job, CurrentSettings().PrintMarginLeft), MarginPixels(job, CurrentSettings().PrintMarginTop),
          MarginPixels(job, CurrentSettings().PrintMarginRight),
          MarginPixels(job, CurrentSettings().PrintMarginBottom)};
}

// Black (and a colour that cannot be shown) prints as white.
TColor PrintableFill(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return rgb == clBlack || rgb < 0 ? clWhite : rgb;
}

// Leaves the frame's pen and an empty brush set on the painter, so later drawing has to choose its
// own. The pen is at least 1 wide. The outline runs along the rectangle's edges, so neighbouring
// cells share one line instead of showing two.
void FillAndFrame(QPainter& p, const QRect& rect, TColor fill, TColor frame, int penWidth) {
  p.fillRect(rect, ToQColor(fill));
  QPen pen(ToQColor(frame));
  pen.setWidth(std::max(1, penWidth));
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect);
}

// Save and restore keep the clip and the text colour from reaching the next cell. When the text is
// too wide only the horizontal alignment changes; the vertical flag the caller gave stays.
void DrawClippedText(QPainter& p, const QRect& rect, int flags, const QString& text, TColor color) {
  p.save();
  p.setClipRect(rect);
  p.setPen(ToQColor(color));
  // A text wider than its cell loses its end, never its beginning: ":59.045" reads as another time.
  if (QFontMetrics(p.font(), p.device()).horizontalAdvance(text) > rect.width())
    flags = (flags & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
  p.drawText(rect, flags | Qt::TextSingleLine, text);
  p.restore();
}

// The title line at (x, y), in black on white; returns its height.
int PrintTitleLine(QPainter& p, int x, int y, const QString& title) {
  // Measured for the painter's device, since screen metrics would give far too small a height on a
  // printer. An empty title still takes up one line.
  const QFontMetrics metrics(p.font(), p.device());
  p.save();
  p.setPen(Qt::black);
  p.drawText(QRect(x, y, p.device()->width() - x, metrics.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
             title);
  p.restore();
  return metrics.height();
}

// Measured in both the screen font and the print font; a long run of digits makes the ratio of the
// two widths less sensitive to the rounding of single characters.
const QString kScaleText =
    QStringLiteral("12345678901234567890123456789012345678901234567890123456789012345678901234567890");

}  // namespace

// Returns the y just below the last row, on the page where the table ended, so the caller can go
// on printing there. A y of 0 or less starts at the top margin, and a fontSize below 1 keeps the
// grid's own size.
int PrintStringGrid(PrintJob& job, StringGrid& grid, const QString& title, int y, int fontSize) {
  QPainter& p = job.Painter();
  job.SetTitle(title);
  p.setBrush(Qt::white);
  p.setPen(ToQColor(ContrastColor(clWhite, clBlack)));
  QFont font = grid.Font();
  if (fontSize >= 1) font.setPointSize(fontSize);
  p.setFont(font);

  // Screen pixels to printer pixels.
  const QFontMetricsF screen(grid.Font(), &grid);
  // The ratio covers both the resolution and a changed font size. With the same font on a 96 dpi
  // screen and a 600 dpi printer it is about 6.25, and a column of 80 pixels becomes 500 dots.
  double scale = QFontMetricsF(font, p.device()).horizontalAdvance(kScaleText) / screen.horizontalAdvance(kScaleText);

  const Margins margins = PageMargins(job);
  std::vector<int> columns;
  int contentWidth = 0;
  // Columns of zero width are hidden and take no part in the table; contentWidth stays in screen
  // pixels.
  for (int c = 0; c < grid.ColCount(); ++c)
    if (grid.ColWidths(c) > 0) {
      columns.push_back(c);
      contentWidth += grid.ColWidths(c);
    }
  const int avail = job.PageWidth() - margins.left - margins.right;
  // The table in bands of columns, each band on pages of its own with the first column repeated:
  // one band unless fitting the page would shrink the text below a readable size.
  std::vector<std::vector<int>> bands{columns};
  if (contentWidth > 0 && avail < contentWidth * scale) {
    // A font sized in pixels reports -1 points, so 9 stands in for it.
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    // The point size at which the table just fits. With 9 points, 1000 pixels of columns, scale
    // 6.25 and 4500 dots available: 9 * 4500 / 1000 / 6.25 = 6.48.
    const double fitted = size * avail / contentWidth / scale;
    // A single column cannot be split into bands, so it is shrunk however small the text gets.
    if (fitted >= kMinPrintPoints || columns.size() < 2) {
      // Wider than the page: a smaller font, and the columns fill the width between the margins.
      font.setPointSizeF(std::max(1.0, fitted));
      scale = double(avail) / contentWidth;
    } else {
      font.setPointSizeF(kMinPrintPoints);
      // Column widths shrink in step with the font, so texts keep their proportion to their cells.
      scale *= kMinPrintPoints / size;
      bands.clear();
      const int key = columns.front();
      std::vector<int> band{key};
      double width = grid.ColWidths(key) * scale;
      for (size_t k = 1; k < columns.size(); ++k) {
        const double w = grid.ColWidths(columns[k]) * scale;
        // A band takes columns until the next would pass the margin. With 1000 dots, a first
        // column of 200 and others of 400, 500 and 300, the bands are 200+400 and 200+500+300. The
        // size test gives each band at least one column besides the repeated one, even if that
        // column alone is too wide.
        if (band.size() > 1 && width + w > avail) {
          bands.push_back(band);
          band = {key};
          width = grid.ColWidths(key) * scale;
        }
        band.push_back(columns[k]);
        width += w;
      }
      bands.push_back(band);
    }
    p.setFont(font);
  }
  const int rowHeight = std::max(1, int(std::lround(screen.height() * scale)));
  const int pageBottom = job.PageHeight() - margins.bottom;
  if (y <= 0) y = margins.top;
  // Row 0 is the header row, so it is part of this height.
  const int tableHeight = grid.RowCount() * rowHeight;
  // A short table below a title block goes whole onto the next page when it fits there.
  if (y > margins.top && y + tableHeight > pageBottom && margins.top + tableHeight <= pageBottom) {
    job.NewPage();
    y = margins.top;
  }

  // One screen pixel of frame and two of text gap, scaled to the page; the frame never drops below
  // one dot.
  const int framePen = std::max(1, int(std::lround(scale)));
  const int textGap = int(std::lround(2 * scale));
  const int driverColumn = grid.ColumnByTitle(QStringLiteral("Driver"));
  for (size_t b = 0; b < bands.size(); ++b) {
    const std::vector<int>& band = bands[b];
    if (b > 0) {
      job.NewPage();
      y = margins.top;
    }
    // Column edges from the running total, so the rounding of one column never adds up to a gap.
    std::vector<int> edges{0};
    {
      int running = 0;
      for (int c : band) {
        // For widths 33, 33, 33 at scale 1.5 the edges are 50, 99 and 149, giving cells of 50, 49
        // and 50; rounding each cell alone would give 150 in total.
        running += grid.ColWidths(c);
        edges.push_back(int(std::lround(running * scale)));
      }
    }
    // Moves y past the title line and the header row, so the caller can draw the next data row at
    // once.
    auto printHeader = [&] {
      y += PrintTitleLine(p, margins.left, y, title);
      for (size_t k = 0; k < band.size(); ++k) {
        const QRect rect(margins.left + edges[k], y, edges[k + 1] - edges[k], rowHeight);
        const TColor fill = PrintableFill(grid.LookOf(band[k], 0).background);
        FillAndFrame(p, rect, fill, ContrastColor(fill, clBlack), 5);
        DrawClippedText(p, rect, Qt::AlignCenter, grid.Cells(band[k], 0),
                        ColorLightness(fill) < 51 ? clWhite : clBlack);
      }
      y += rowHeight;
    };
    printHeader();
    for (int r = 1; r < grid.RowCount(); ++r) {
      for (size_t k = 0; k < band.size(); ++k) {
        const int c = band[k];
        const QRect rect(margins.left + edges[k], y, edges[k + 1] - edges[k], rowHeight);
        // The colours the grid's own rules give the cell, in sight or not.
        const CellLook look = grid.LookOf(c, r);
        const TColor fill = PrintableFill(look.background);
        FillAndFrame(p, rect, fill, clBlack, framePen);
        // Chosen against the fill as printed, not the grid's background, because PrintableFill may
        // have turned black into white.
        const TColor text = ContrastColor(fill, ColorToRGB(look.fontColor));
        // The first column of the band is centred even when it is the Driver column; the position
        // is tested before the title.
        if (k == 0)
          DrawClippedText(p, rect, Qt::AlignCenter, grid.Cells(c, r), text);
        else if (c == driverColumn)
          DrawClippedText(p, rect, Qt::AlignLeft | Qt::AlignVCenter, grid.Cells(c, r), text);
        else
          DrawClippedText(p, rect.adjusted(0, 0, -textGap, 0), Qt::AlignRight | Qt::AlignVCenter, grid.Cells(c, r),
                          text);
      }
      y += rowHeight;
      // Looks ahead to the next row: with rows of 50 and a bottom at 3000, y = 2960 breaks the
      // page. The row count test avoids a last page holding only a header.
      if (y + rowHeight > pageBottom && r + 1 < grid.RowCount()) {
        job.NewPage();
        y = margins.top;
        printHeader();
      }
    }
  }
  // The last frame left its own pen on the painter; whatever the caller prints next starts in
  // black.
  p.setPen(Qt::black);
  return y;
}

// Fields that are not floats take the grid's default text. ElapsedTime and TOD print as times
// whatever timesAsText says; other fields do so only when it is set and their name lacks "Speed".
// The decimals count for times only.
QString DBGridPrintText(const DataGridField& field, const SqliteValue& value, bool timesAsText, int decimals) {
  if (!field.IsFloat()) return DataGridDefaultText(field, value);
  const double number = ValueAsDouble(value);
  // Zero prints as an empty cell, before any choice of format.
  if (number == 0) return {};
  if (field.name == QLatin1String("ElapsedTime") || field.name == QLatin1String("TOD") ||
      (timesAsText && !field.name.contains(QLatin1String("Speed"))))
    return SecondsToTimeText(true, decimals, number);
  // Other numbers get three decimals and the user's separator: 12.5 becomes "12.500" or "12,500".
  QString text = QString::number(number, 'f', 3);
  return text.replace(QLatin1Char('.'), DecimalSeparator());
}

void PrintDBGrid(PrintJob& job, const DataGrid& grid, const QString& title, int y, int fontSize, bool timesAsText,
                 int decimals, SessionUi& ui, const DBGridCellText& cellText) {
  const DataGridRecords& all = grid.Records();
  // Measuring and drawing both go through this, so the widths belong to the texts that are
  // printed. A given cellText replaces DBGridPrintText entirely.
  const auto textOf = [&](const DataGridField& field, const SqliteValue& value) {
    return cellText ? cellText(field, value) : DBGridPrintText(field, value, timesAsText, decimals);
  };
  QPainter& p = job.Painter();
  job.SetTitle(title);
  p.setBrush(Qt::white);
  p.setPen(ToQColor(ContrastColor(clWhite, clBlack)));
  QFont font = grid.font();
  if (fontSize > 0) font.setPointSize(fontSize);
  double size = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
  font.setPointSizeF(size);
  p.setFont(font);

  // Each visible column is as wide as its title and its longest text need on the page (hidden
  // columns print nothing); a table wider than the page between its margins gets a smaller font.
  std::vector<QString> longest(size_t(grid.ColumnCount()));
  for (int c = 0; c < grid.ColumnCount(); ++c) {
    if (grid.ColumnWidth(c) < 1) continue;
    QString& wide = longest[size_t(c)];
    wide = grid.ColumnTitle(c);
    if (const DataGridField* field = grid.FieldOf(c)) {
      const int column = all.FieldIndex(field->name);
      // A field the records do not have gives a negative index; the loop is then skipped and the
      // title alone sets the width.
      for (int record = 0; column >= 0 && record < grid.RecordCount(); ++record) {
        const QString text = textOf(*field, all.Value(record, column));
        // Compared by number of characters, so measure() has just one string per column to measure
        // in each round.
        if (text.size() > wide.size()) wide = text;
      }
    }
  }
  std::vector<int> widths(size_t(grid.ColumnCount()), 0);
  int charWidth = 1;
  // Works with the font now set on the painter, so setFont must come first. It refreshes widths
  // and charWidth as well as returning the total. The padding is three half-widths of an X: an X
  // of 60 dots adds 90.
  const auto measure = [&] {
    const QFontMetrics metrics = p.fontMetrics();
    charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('X')) / 2);
    int total = 0;
    for (int c = 0; c < grid.ColumnCount(); ++c) {
      widths[size_t(c)] = grid.ColumnWidth(c) < 1 ? 0 : metrics.horizontalAdvance(longest[size_t(c)]) + 3 * charWidth;
      total += widths[size_t(c)];
    }
    return total;
  };
  const Margins pageMargins = PageMargins(job);
  // At least 1, so margins wider than the page cannot make the sizes below zero or negative.
  const int room = std::max(1, job.PageWidth() - pageMargins.left - pageMargins.right);
  int total = measure();
  // Text does not shrink exactly with its point size (hinting, the fixed padding): shrink again
  // until the table fits or the smallest legible size is reached.
  constexpr double kSmallestPoint = 2.0;
  for (int round = 0; round < 6 && total > room && size > kSmallestPoint; ++round) {
    // The extra 2 percent leaves slack for rounding: 10 points, a room of 4000 and a total of 5000
    // give 10 * 0.8 * 0.98 = 7.84.
    size = std::max(kSmallestPoint, size * room / total * 0.98);
    font.setPointSizeF(size);
    p.setFont(font);
    total = measure();
  }
  if (total > room) {
    // Still too wide at the smallest size: the columns share the width, their texts clipped.
    long long running = 0;
    int placed = 0;
    for (int& width : widths) {
      running += width;
      // Widths 100, 200, 300 in a room of 400 get edges 66, 200 and 400, so cells of 66, 134 and
      // 200 that fill the room exactly. Hidden columns stay at 0, and the 64-bit total keeps the
      // product from overflowing.
      const int edge = int(running * room / total);
      width = edge - placed;
      placed = edge;
    }
  }
  const int rowHeight = std::max(1, p.fontMetrics().height() * 13 / 10);
  const Margins margins = PageMargins(job);
  const int pageBottom = job.PageHeight() - margins.bottom;
  if (y <= 0) y = margins.top;

  // Reads y by reference, so the same lambda serves the header and every row as y moves down.
  auto cellRect = [&](int x, int c) { return QRect(x, y, widths[size_t(c)], rowHeight); };
  auto printHeader = [&] {
    y += PrintTitleLine(p, margins.left, y, title);
    int x = margins.left;
    for (int c = 0; c < grid.ColumnCount(); ++c) {
      if (grid.ColumnWidth(c) < 1) continue;
      const QRect rect = cellRect(x, c);
      FillAndFrame(p, rect, clYellow, ContrastColor(clYellow, clBlack), 5);
      // The title is aligned like the texts below it: left for strings, right for the rest. A
      // column bound to no field counts as text.
      const DataGridField* field = grid.FieldOf(c);
      if (!field || field->IsString())
        DrawClippedText(p, rect.adjusted(charWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, grid.ColumnTitle(c),
                        clBlack);
      else
        DrawClippedText(p, rect.adjusted(0, 0, -charWidth, 0), Qt::AlignRight | Qt::AlignVCenter, grid.ColumnTitle(c),
                        clBlack);
      x += rect.width();
    }
    y += rowHeight;
  };
  printHeader();
  // A standard exception while the rows print ends the table with a message, and the function
  // returns normally, so the caller carries on with its page. Errors from measuring or from the
  // first header lie outside and reach the caller.
  try {
    const DataGridRecords& records = grid.Records();
    for (int record = 0; record < grid.RecordCount(); ++record) {
      int x = margins.left;
      for (int c = 0; c < grid.ColumnCount(); ++c) {
        if (grid.ColumnWidth(c) < 1) continue;
        const QRect rect = cellRect(x, c);
        FillAndFrame(p, rect, clWhite, clBlack, 5);
        const DataGridField* field = grid.FieldOf(c);
        if (field) {
          const SqliteValue& value = records.Value(record, records.FieldIndex(field->name));
          const QString text = textOf(*field, value);
          // Strings of one character, such as flags, stand in the middle of the cell.
          if (field->IsString() && text.size() == 1)
            DrawClippedText(p, rect, Qt::AlignCenter, text, clBlack);
          else if (field->IsString())
            DrawClippedText(p, rect.adjusted(charWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text, clBlack);
          else
            DrawClippedText(p, rect.adjusted(0, 0, -charWidth, 0), Qt::AlignRight | Qt::AlignVCenter, text, clBlack);
        }
        x += rect.width();
      }
      y += rowHeight;
      if (y + rowHeight > pageBottom && record + 1 < grid.RecordCount()) {
        job.NewPage();
        y = margins.top;
        printHeader();
      }
    }
  } catch (const std::exception&) {
    ui.ShowMessage(QStringLiteral("Error Printing!"));
  }
}

void SetPrintMargins(const InputQueryFn& ask) {
  struct Question {
    const char* prompt;
    double* margin;
  };
  // The pointers lead straight into the current settings, so each accepted answer takes effect at
  // once.
  const Question questions[] = {{"Top Margin (inches)", &CurrentSettings().PrintMarginTop},
                                {"Left Margin (inches)", &CurrentSettings().PrintMarginLeft},
                                {"Bottom Margin (inches)", &CurrentSettings().PrintMarginBottom},
                                {"Right Margin (inches)", &CurrentSettings().PrintMarginRight}};
  for (const Question& q : questions) {
    QString value = QString::number(*q.margin);
    // A declined question leaves its margin as it was and goes on to the next.
    if (!ask(QStringLiteral("Set Print Margins"), QString::fromLatin1(q.prompt), value)) continue;
    QString normal = value.trimmed();
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double margin = normal.toDouble(&ok);
    if (!ok) return;  // the margins asked so far stay, the later ones are not asked
    *q.margin = margin;
  }
}

// Prints the header text twice: above the table on its first page, and at the foot of the page
// where the table ends. Pages in between carry only the table's own title.
void PrintDBGridPage(PrintJob& job, const DataGrid& grid, const QString& header, const QString& title, bool timesAsText,
                     int decimals, SessionUi& ui, const DBGridCellText& cellText) {
  QPainter& painter = job.Painter();
  const int left = MarginPixels(job, CurrentSettings().PrintMarginLeft);
  const int top = MarginPixels(job, CurrentSettings().PrintMarginTop);
  QFont font = painter.font();
  font.setPointSize(10);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  const int lineHeight = painter.fontMetrics().height();
  const auto line = [&](int y) {
    // Set again for each line, because PrintDBGrid leaves its own font and pen on the painter.
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(left, y, job.PageWidth() - left, lineHeight), Qt::AlignLeft | Qt::AlignTop, header);
  };
  line(top);
  // The table starts one line below the header on this page; on later pages it starts at the top
  // margin. A font size of 0 keeps the grid's own.
  PrintDBGrid(job, grid, title, top + lineHeight, 0, timesAsText, decimals, ui, cellText);
  line(job.PageHeight() - job.OffsetY() - lineHeight);
}
