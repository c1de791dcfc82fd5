#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "export/core/Workbook.h"

// The lock file LibreOffice keeps beside a workbook it has open (".~lock.NAME#"); the file layer
// never replaces a workbook while it exists.
QString OfficeLockFile(const QString& workbook);

// Bounds on what a workbook file may make us read. The parts the program does not read are never
// unpacked, whatever their size.
struct XlsxLimits {
  qint64 maxFileBytes = 256LL << 20;
  int maxEntries = 10'000;
  qint64 maxEntryBytes = 128LL << 20;  // one part read, unpacked
  qint64 maxTotalBytes = 512LL << 20;  // all parts read, unpacked
  int maxSheets = 1'000;
};

// An .xlsx or .xlsm file, read and written as its package of XML parts. Only the parts this
// program changes are written anew (the sheets written to, styles, the workbook part when a sheet
// is added or selected); every other entry (other sheets, charts, drawings, names, macros) is copied
// compressed as it is stored, and the rows of a sheet written to that are not touched keep theirs. New strings go
// inline; formulas go without values and the workbook asks for a full calculation when it is next opened. A save writes
// a temporary file beside the workbook and renames it over.
class XlsxWorkbook : public Workbook {
 public:
  static std::unique_ptr<XlsxWorkbook> Open(const QString& path, const XlsxLimits& limits = {});
  // A new workbook holding an empty "Sheet1", saved at path (replacing a file there).
  static std::unique_ptr<XlsxWorkbook> Create(const QString& path);
  ~XlsxWorkbook() override;

  QString Path() const;
  QString Name() const override;
  QStringList SheetNames() const override;
  int AddSheet(const QString& name) override;
  void SelectSheet(int sheet) override;
  int ActiveSheet() const override;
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

  // Writes what changed now (also outside a batch); nothing when nothing changed.
  void SaveChanges();

 protected:
  void Reread() override;
  void Save() override { SaveChanges(); }

 private:
  struct Package;
  explicit XlsxWorkbook(std::unique_ptr<Package> package);
  std::unique_ptr<Package> p_;
};
