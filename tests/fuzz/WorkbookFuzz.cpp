// Fuzz entry of the workbook files: the bytes are an .xlsx file. Whatever they hold, opening it,
// reading every sheet, writing into it, adding a sheet, saving and opening the result again must
// either work or be refused with EWorkbookError.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "export/core/XlsxWorkbook.h"

namespace {

QTemporaryDir* dir = nullptr;

void Exercise(const QString& path) {
  XlsxLimits limits;
  limits.maxFileBytes = 4 << 20;
  limits.maxEntryBytes = 8 << 20;
  limits.maxTotalBytes = 16 << 20;
  auto book = XlsxWorkbook::Open(path, limits);
  const int sheets = book->SheetCount();
  for (int s = 0; s < sheets && s < 8; ++s) {
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c) {
        book->CellText(s, r, c);
        book->Look(s, r, c);
      }
    book->ColumnWidth(s, 2);
  }
  if (sheets > 0) {
    book->SetCell(0, 2, 2, QStringLiteral("'007"));
    book->SetCell(0, 3, 2, QStringLiteral("=B2"));
    book->SetCell(0, 4, 2, QStringLiteral("00:01:32.345"));
    book->SetFill(0, 2, 2, 0x00FFFF);
    book->SetFont(0, 2, 3, 0x0000FF, true);
    book->SetRowFont(0, 5, 0xFF0000, false);
    book->SetColumnWidth(0, 3, 15);
    book->ClearRange(0, 1, 1, 1, 3);
    book->SelectSheet(sheets - 1);
  }
  book->AddSheet(QStringLiteral("Fuzz"));
  book->SaveChanges();
  auto again = XlsxWorkbook::Open(path, limits);
  for (int s = 0; s < again->SheetCount() && s < 8; ++s) again->CellText(s, 2, 2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::WriteSeedsIfAsked(
      [] { return fuzzsupport::ReadDataFolder(QStringLiteral("export"), QStringLiteral(".xlsx")); });
  static QCoreApplication app(*argc, *argv);
  dir = new QTemporaryDir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = dir->filePath(QStringLiteral("fuzz.xlsx"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), qsizetype(size));
  }
  try {
    Exercise(path);
  } catch (const EWorkbookError&) {
    // Refused with its cause: what a damaged file must get.
  }
  return 0;
}
