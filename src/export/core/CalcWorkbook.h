#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "export/core/CalcBridge.h"
#include "export/core/Workbook.h"

// A workbook open in a running LibreOffice Calc. Within a batch the writes are held and go to the
// office together (one request per Flush, per read and at the batch's end), recalculation off
// from the batch's start to its end; outside a batch every write goes at once. Saving stays the
// user's: nothing here stores the document, except Store() for a workbook this program made.
class CalcWorkbook : public Workbook {
 public:
  // Finds the workbook among those the office has open, else opens it (with create, a missing file
  // becomes a new workbook stored at path). show brings its window up where the office has windows.
  // Raises ECalcError.
  static std::unique_ptr<CalcWorkbook> Open(std::shared_ptr<CalcBridge> bridge, const QString& path, bool create,
                                            bool show);
  ~CalcWorkbook() override;

  QString Path() const { return path_; }
  // It was open in the office before; false when it was opened (or made) now.
  bool WasOpen() const { return wasOpen_; }
  bool Created() const { return created_; }
  bool ReadOnly() const { return readOnly_; }
  // The link failed (office gone or document closed): the writing needs a new attach.
  bool Broken() const { return broken_; }
  // Why it broke.
  QString Failure() const { return failure_; }
  // Asks the office whether it and the document still answer, writing nothing (within
  // timeoutMs); false, and Broken(), when either is gone. Held writes wait for their batch.
  bool StillAnswers(int timeoutMs = 5'000);
  CalcBridge& Bridge() const { return *bridge_; }

  QString Name() const override;
  QStringList SheetNames() const override { return sheets_; }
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
  void Flush() override;

  // What the office holds in a cell, for tests and checks: its kind ("VALUE", "TEXT", "FORMULA",
  // "EMPTY"), value, shown text, number format code and, with look, its formula and look.
  struct CellState {
    QString type;
    double value = 0;
    QString text;
    QString formula;
    QString format;
    CellLook look;
  };
  CellState Cell(int sheet, int row, int column, bool look = true) const;
  // Stores the document in its file; for a workbook this program made.
  void Store();
  // Closes the document in the office without storing it (tests).
  void CloseDocument();

 protected:
  // The batch's start: the sheet list anew and recalculation off; its end: the held writes and
  // recalculation on.
  void Reread() override;
  void Save() override;

 private:
  CalcWorkbook(std::shared_ptr<CalcBridge> bridge, const QString& path);
  void Queue(QJsonArray op);
  // Sends the held operations with the extra fields of the request; the office's answer ("reads":
  // the answers of the reads among them).
  QJsonObject Send(QJsonObject request) const;
  QJsonObject ReadCell(int sheet, int row, int column, bool look) const;

  std::shared_ptr<CalcBridge> bridge_;
  QString path_;
  int doc_ = 0;
  QStringList sheets_;
  bool wasOpen_ = false;
  bool created_ = false;
  bool readOnly_ = false;
  mutable bool broken_ = false;
  mutable QString failure_;
  mutable QJsonArray pending_;
};
