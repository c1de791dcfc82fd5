// Fuzz entry of the Calc helper's answers as the program reads them: the bytes are the helper's
// output lines, one answer a request (the first before any, as the helper greets). A stand-in
// helper gives them back while the export connects, opens a workbook and reads and writes it.
// Whatever the answers, each call ends with a value or an ECalcError, and what is read stays in
// range.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "export/core/CalcBridge.h"
#include "export/core/CalcWorkbook.h"

namespace {

std::vector<QByteArray> CalcSeeds() {
  const QByteArray hello = "{\"ok\":true}\n";
  const QByteArray connect = "{\"ok\":true,\"windows\":false}\n";
  const QByteArray open = "{\"ok\":true,\"doc\":1,\"found\":false,\"created\":true,\"sheets\":[\"Sheet1\",\"Laps\"]}\n";
  const QByteArray reads =
      "{\"ok\":true,\"reads\":[{\"name\":\"Laps\"}]}\n"
      "{\"ok\":true,\"reads\":[{\"type\":\"VALUE\",\"value\":83.456,\"string\":\"83.456\",\"format\":\"General\"}]}\n"
      "{\"ok\":true,\"reads\":[{\"type\":\"TEXT\",\"string\":\"=2+3\",\"fill\":16711680,\"font\":255,\"bold\":true}]}\n"
      "{\"ok\":true,\"reads\":[{\"width\":2258}]}\n"
      "{\"ok\":true}\n{\"ok\":true,\"sheets\":[\"Sheet1\"]}\n{\"ok\":true}\n";
  return {hello + connect + open + reads,
          hello + connect + open + "{\"ok\":false,\"lost\":true,\"error\":\"gone\"}\n",
          hello + "{\"ok\":false,\"missing\":true,\"error\":\"no uno\"}\n",
          hello + connect + "[1,2]\n{\"ok\":true}\n",
          hello + connect + open + "{\"ok\":true,\"reads\":[{\"name\":7},null,{}]}\n{\"ok\":true,\"reads\":{}}\n",
          "not json\n"};
}

QTemporaryDir* dir = nullptr;
QString answers;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeedsIfAsked(CalcSeeds);
  fuzzsupport::EnsureApplication();
  // A helper that stopped is told by its closed pipe; the write must not end the run.
  std::signal(SIGPIPE, SIG_IGN);
  dir = new QTemporaryDir;
  answers = dir->filePath(QStringLiteral("answers"));
  // The stand-in helper: one line of the answers as it starts, then one for each request line; it
  // ends when they run out (the rest of an unfinished last line goes out as it is).
  QFile helper(dir->filePath(QStringLiteral("helper")));
  if (!helper.open(QIODevice::WriteOnly)) std::abort();
  helper.write("#!/bin/sh\nexec 3<\"" + answers.toUtf8() +
               "\"\n"
               "IFS= read -r line <&3 || { cat <&3; exit 0; }\nprintf '%s\\n' \"$line\"\n"
               "while IFS= read -r request; do\n"
               "  IFS= read -r line <&3 || { cat <&3; exit 0; }\n  printf '%s\\n' \"$line\"\ndone\n");
  helper.close();
  helper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzsupport::WriteWholeFile(answers, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))) return 0;
  CalcLinkOptions options;
  options.python = dir->filePath(QStringLiteral("helper"));
  options.startWhenNone = false;
  options.headless = true;
  auto bridge = std::make_shared<CalcBridge>(options);
  try {
    bridge->Connect(1);
    std::unique_ptr<CalcWorkbook> book =
        CalcWorkbook::Open(bridge, dir->filePath(QStringLiteral("book.xlsx")), true, false);
    const int sheets = int(book->SheetNames().size());
    const int active = book->ActiveSheet();
    if (active < 0 || (sheets > 0 && active >= sheets)) std::abort();
    if (sheets == 0) return 0;
    (void)book->CellText(0, 1, 1);
    const CalcWorkbook::CellState cell = book->Cell(0, 2, 2);
    if (cell.look.fill && *cell.look.fill > 0xFFFFFF) std::abort();
    if (cell.look.fontColor && *cell.look.fontColor > 0xFFFFFF) std::abort();
    (void)book->ColumnWidth(0, 1);
    book->SetCell(0, 1, 1, QStringLiteral("Lap"));
    book->BeginBatch();
    book->SetNumber(0, 2, 1, 83.456);
    book->EndBatch();
  } catch (const std::exception&) {
    // A refusal, a lost helper or nonsense is told as an error, never a crash.
  }
  return 0;
}
