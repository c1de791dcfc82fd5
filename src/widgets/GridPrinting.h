#pragma once

// Printing of the grids onto a print job the calling window opened: a string grid as it looks
// (its colours from the grid's own colour rules, whether or not a row is in sight) and the records
// behind a data grid. The job draws through a QPainter on any device: a printer (paper or PDF) or
// pages of images.

#include <QImage>
#include <QPainter>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "model/ProgramSettings.h"

class DataGrid;
class QPrinter;
class SessionUi;
class StringGrid;

// The print margins are the program settings' PrintMargin* (model/ProgramSettings.h).

// An open print job: one painter over the current page.
class PrintJob {
 public:
  virtual ~PrintJob() = default;
  virtual QPainter& Painter() = 0;
  // The printable page in device pixels.
  virtual int PageWidth() const = 0;
  virtual int PageHeight() const = 0;
  virtual int DpiX() const = 0;
  virtual int DpiY() const = 0;
  // The unprintable left and top offsets in device pixels.
  virtual int OffsetX() const { return 0; }
  virtual int OffsetY() const { return 0; }
  virtual void NewPage() = 0;
  virtual void SetTitle(const QString& title) { title_ = title; }
  const QString& Title() const { return title_; }
  // Ends the job (the document is written); further drawing is refused.
  virtual void End() = 0;

 private:
  QString title_;
};

// A job on a printer: paper, or a PDF when the printer's output file name is set.
class PrinterJob : public PrintJob {
 public:
  // Begins painting on the printer; raises EInOutError when it cannot.
  explicit PrinterJob(QPrinter& printer);
  ~PrinterJob() override;
  QPainter& Painter() override { return painter_; }
  int PageWidth() const override;
  int PageHeight() const override;
  int DpiX() const override;
  int DpiY() const override;
  int OffsetX() const override;
  int OffsetY() const override;
  void NewPage() override;
  void SetTitle(const QString& title) override;
  void End() override;

 private:
  QPrinter& printer_;
  QPainter painter_;
};

// A job on white images of one page size: the pages stay for a look (tests, previews).
class ImagePagesJob : public PrintJob {
 public:
  ImagePagesJob(QSize pageSize, int dpi);
  ~ImagePagesJob() override;
  QPainter& Painter() override { return painter_; }
  int PageWidth() const override { return size_.width(); }
  int PageHeight() const override { return size_.height(); }
  int DpiX() const override { return dpi_; }
  int DpiY() const override { return dpi_; }
  void NewPage() override;
  void End() override;
  const std::vector<QImage>& Pages() const { return pages_; }

 private:
  void StartPage();
  QSize size_;
  int dpi_;
  std::vector<QImage> pages_;
  QPainter painter_;
};

// Horizontal pixels per inch, and the unprintable offsets, of the job's device.
int GetPrinterDPI(const PrintJob& job);
int GetPrinterOffsetX(const PrintJob& job);
int GetPrinterOffsetY(const PrintJob& job);
// A margin in device pixels: round(DPI x inches), the horizontal DPI for all four.
int MarginPixels(const PrintJob& job, double inches);

// Prints the grid's visible columns under title from y (0: the top margin), scaled to the page
// width between the margins (a smaller font when the grid is wider); fontSize 0 keeps the grid's.
// Returns the y below the last row. The grid on screen is neither moved nor scrolled.
// A table that would need a font below kMinPrintPoints to fit prints in bands of columns instead,
// each band on pages of its own with the first column repeated.
int PrintStringGrid(PrintJob& job, StringGrid& grid, const QString& title, int y, int fontSize);
inline constexpr double kMinPrintPoints = 6.0;

// Prints the records behind the grid's visible columns under title. An error is reported through
// ui as "Error Printing!"; the job stays open for the caller.
// cellText, when given, makes each cell's text (the window's own, as on screen). A column is at least
// as wide as its title and its longest text, so neither is clipped; a table wider than the page
// between its margins prints in a smaller font, and below two points its columns share the width.
struct DataGridField;
class SqliteValue;
using DBGridCellText = std::function<QString(const DataGridField& field, const SqliteValue& value)>;
void PrintDBGrid(PrintJob& job, const DataGrid& grid, const QString& title, int y, int fontSize, bool timesAsText,
                 int decimals, SessionUi& ui, const DBGridCellText& cellText = {});
// A page of the table windows: header at the top margin and at the page's foot, the grid under title
// between them (PrintDBGrid, the grid's own font).
void PrintDBGridPage(PrintJob& job, const DataGrid& grid, const QString& header, const QString& title, bool timesAsText,
                     int decimals, SessionUi& ui, const DBGridCellText& cellText = {});

// The text a record's value prints as: a float of 0 empty; "ElapsedTime", "TOD" and, with
// timesAsText, every float whose name lacks "Speed" as a time; other floats with three decimals.
struct DataGridField;
class SqliteValue;
QString DBGridPrintText(const DataGridField& field, const SqliteValue& value, bool timesAsText, int decimals);

// Asks the four margins one after the other ("Set Print Margins"); each answer is stored at once, a
// cancelled box keeps its value, an answer that is no number ends the questions.
// ask(title, prompt, value): shows value, returns false when cancelled, else value holds the answer.
using InputQueryFn = std::function<bool(const QString& title, const QString& prompt, QString& value)>;
void SetPrintMargins(const InputQueryFn& ask);
