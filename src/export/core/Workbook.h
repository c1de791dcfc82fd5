#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Errors.h"

// The spreadsheet operations the export needs, over a workbook file of our own reading and writing
// or a document open in LibreOffice Calc (CalcWorkbook).
// Sheets are counted from 0 among the worksheets (chart sheets are left out, as a spreadsheet's
// Worksheets list leaves them out); rows and columns from 1. Every refusal raises EWorkbookError
// with its cause.

class EWorkbookError : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr int kMaxWorkbookRows = 1'048'576;
inline constexpr int kMaxWorkbookColumns = 16'384;
inline constexpr int kMaxSheetNameLength = 31;

// What a typed entry becomes, as a spreadsheet takes what is typed into a cell: "=" a formula,
// "'" text kept as written without its quote, a number with the decimal separator of the format
// settings, a clock text as SecondsToTimeText writes it ("00:01:32.345", "1:32.345") a time shown
// as written, anything else text.
struct CellEntry {
  enum class Kind { Empty, Number, Text, Formula, Time };
  Kind kind = Kind::Empty;
  QString text;       // text, the formula without "=", a time's text as written
  double number = 0;  // a number, a time as a fraction of a day
  QString format;     // a time's number format ("hh:mm:ss.000")
  bool quotePrefix = false;
};
CellEntry ParseCellEntry(const QString& typed);
// A time number format of ours applied to a day fraction; empty when the code is not one of ours.
QString FormatTimeValue(double days, const QString& formatCode);
// A number as a cell shows it in general format, with the format settings' decimal separator.
QString GeneralNumberText(double value);

// A valid sheet name made of a wanted one: []:*?/\ become "_", at most 31 characters, never empty.
QString ValidSheetName(const QString& wanted);
// The cause a name is refused for, empty when it is valid and free (names compare ignoring case).
QString SheetNameProblem(const QString& name, const QStringList& existing);

// Colours are passed as the program keeps them: red in the low byte ($BBGGRR).
struct CellLook {
  std::optional<uint32_t> fill;
  std::optional<uint32_t> fontColor;
  bool bold = false;
};

class Workbook {
 public:
  virtual ~Workbook() = default;

  virtual QString Name() const = 0;  // the file name, as a spreadsheet's workbook list shows it
  virtual QStringList SheetNames() const = 0;
  int SheetCount() const { return int(SheetNames().size()); }
  // The sheet of that name ignoring case, or -1.
  int FindSheet(const QString& name) const;
  // A new sheet after the last one; returns its index.
  virtual int AddSheet(const QString& name) = 0;
  // Makes the sheet the active tab.
  virtual void SelectSheet(int sheet) = 0;
  virtual int ActiveSheet() const = 0;

  // A typed entry (see ParseCellEntry); an empty text empties the cell's value.
  virtual void SetCell(int sheet, int row, int column, const QString& typed) = 0;
  virtual void SetNumber(int sheet, int row, int column, double value) = 0;
  // Text from a feed, an entry list, a track file or an import: always a text cell, never a
  // formula, number or time ("=2+3" stays those four characters).
  void SetText(int sheet, int row, int column, const QString& text);
  // A value from a feed that may be a number or a time ("12.345", "1 Lap"), never a formula.
  void SetFeedValue(int sheet, int row, int column, const QString& text);
  // The cell's value as text: numbers in general format, times as written, a formula as "=" and
  // its text while it has no computed value; empty for an empty cell.
  virtual QString CellText(int sheet, int row, int column) const = 0;
  // Values and formats of the rectangle.
  virtual void ClearRange(int sheet, int row1, int column1, int row2, int column2) = 0;
  // Width in characters of the standard font's digits; 0 reads back as the sheet's default.
  virtual void SetColumnWidth(int sheet, int column, double characters) = 0;
  virtual double ColumnWidth(int sheet, int column) const = 0;
  virtual void SetFill(int sheet, int row, int column, uint32_t bgr) = 0;
  // Sets what is given and keeps the rest of the cell's font.
  virtual void SetFont(int sheet, int row, int column, std::optional<uint32_t> bgr, std::optional<bool> bold) = 0;
  // The font of the whole row: its cells and the row's own format.
  virtual void SetRowFont(int sheet, int row, std::optional<uint32_t> bgr, std::optional<bool> bold) = 0;
  virtual CellLook Look(int sheet, int row, int column) const = 0;
  // Sends the writes a book holds back within a batch; raises when they are refused. A book that
  // writes at once has nothing to send.
  virtual void Flush() {}

  // A batch is one tick, command or export. Its start takes up what changed outside since (a file
  // rewritten on disk, the sheets of a document open in Calc); its end saves or sends what the
  // batch wrote. Batches nest; the outermost one counts.
  void BeginBatch();
  // Saves when this ends the outermost batch; raises when the save fails (the batch is over).
  void EndBatch();
  bool InBatch() const { return batchDepth_ > 0; }

 protected:
  virtual void Reread() {}
  virtual void Save() {}
  void CheckCell(int sheet, int row, int column) const;
  void CheckSheet(int sheet) const;

 private:
  int batchDepth_ = 0;
};

// A batch for a scope: ends (and saves) when the scope is left, also by an exception. Finish()
// ends it early and raises a failed save; the destructor swallows one.
class WorkbookBatch {
 public:
  explicit WorkbookBatch(Workbook* book);
  ~WorkbookBatch();
  void Finish();
  WorkbookBatch(const WorkbookBatch&) = delete;
  WorkbookBatch& operator=(const WorkbookBatch&) = delete;

 private:
  Workbook* book_;
};

// A workbook in memory for tests and the headless tool. RefuseAfter(n) makes the call after the
// next n calls, and every later one, raise, as a spreadsheet refuses while a cell is edited.
class MemoryWorkbook : public Workbook {
 public:
  explicit MemoryWorkbook(const QString& name = QStringLiteral("Book1.xlsx"),
                          const QStringList& sheets = {QStringLiteral("Sheet1")});

  QString Name() const override { return name_; }
  QStringList SheetNames() const override;
  int AddSheet(const QString& name) override;
  void SelectSheet(int sheet) override;
  int ActiveSheet() const override { return active_; }
  void SetCell(int sheet, int row, int column, const QString& typed) override;
  void SetNumber(int sheet, int row, int column, double value) override;
  QString CellText(int sheet, int row, int column) const override;
  void ClearRange(int sheet, int row1, int column1, int row2, int column2) override;
  void SetColumnWidth(int sheet, int column, double characters) override;
  double ColumnWidth(int sheet, int column) const override;
  void SetFill(int sheet, int row, int column, uint32_t bgr) override;
  void SetFont(int sheet, int row, int column, std::optional<uint32_t> bgr, std::optional<bool> bold) override;
  void SetRowFont(int sheet, int row, std::optional<uint32_t> bgr, std::optional<bool> bold) override;
  CellLook Look(int sheet, int row, int column) const override;

  void RefuseAfter(int calls) { refuseAfter_ = calls; }
  void Accept() { refuseAfter_ = -1; }
  int Saves() const { return saves_; }
  // The cells of a sheet holding a value, for tests: "C8" -> entry.
  std::map<QString, CellEntry> Values(int sheet) const;

 protected:
  void Save() override { ++saves_; }

 private:
  struct Cell {
    CellEntry entry;
    CellLook look;
  };
  struct Sheet {
    QString name;
    std::map<std::pair<int, int>, Cell> cells;  // (row, column)
    std::map<int, double> widths;
  };
  void Refuse() const;
  Cell& At(int sheet, int row, int column);

  QString name_;
  std::vector<Sheet> sheets_;
  int active_ = 0;
  int saves_ = 0;
  mutable int refuseAfter_ = -1;
};

// The workbooks this program has open, by path: what a spreadsheet's list of open workbooks was.
// Open() takes up the file (an .xlsx or .xlsm) or, with create, makes a new one holding "Sheet1".
// Tests put memory books under a path.
class OpenWorkbooks {
 public:
  std::shared_ptr<Workbook> Find(const QString& path) const;
  std::shared_ptr<Workbook> Open(const QString& path, bool create);
  void Put(const QString& path, std::shared_ptr<Workbook> book);
  void Close(const QString& path);
  int Count() const { return int(books_.size()); }

 private:
  static QString Key(const QString& path);
  std::map<QString, std::shared_ptr<Workbook>> books_;
};
OpenWorkbooks& TheOpenWorkbooks();
