// One live tick (a car row's new lap written and the workbook saved) into a workbook that holds,
// beside the program's "Laps" sheet, what a user may keep there: a sheet of 999,000 rows, or parts
// that unpack to 508 MB. The tick's cost should not follow what the user keeps.
// Counter: the peak resident size (MB) of the open and the ticks, the workbook's making left out.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zip.h>

#include <QFile>
#include <QTemporaryDir>

#include "export/core/LiveExport.h"
#include "export/core/XlsxWorkbook.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"

namespace {

constexpr int kLaps = 50;

void BuildCar() {
  ResetModelGlobals();
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  TCompetitorInfo car;
  car.RegNr = car.Number = QStringLiteral("7");
  car.Laps = kLaps;
  car.LapTimes.SetLength(kLaps + 1);
  for (int lap = 1; lap <= kLaps; ++lap) {
    TLapTimes& record = car.LapTimes[lap];
    record.Lap = lap;
    record.LapTime = 120000 + lap * 37 % 900;
    record.ElapsedTime = int64_t(lap) * 120500;
    record.Rank = 3;
    record.TrackStatus = QStringLiteral("G");
    record.LapStatus = QStringLiteral("T");
  }
  CurrentSession().LiveCompetitors.Append(car);
  CompetitorTableChanged(CurrentSession());
}

// The peak resident size since ResetPeakRss (Linux), in MB.
double PeakRssMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// The workbook's making is not counted: what it took goes back, and the peak starts anew.
void ResetPeakRss() {
  malloc_trim(0);
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Replaces or adds entries of the package with the given bytes, as another program would.
void PutEntries(const QString& path, const std::vector<std::pair<QString, QByteArray>>& parts) {
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), 0, &code);
  for (const auto& [name, bytes] : parts) {
    zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  }
  zip_close(zip);
}

// A workbook of a foreign "Sheet1" and the program's empty "Laps".
void BaseBook(const QString& path) {
  auto book = XlsxWorkbook::Create(path);
  book->AddSheet(QStringLiteral("Laps"));
  book->SaveChanges();
}

QByteArray RowsSheet(int rows, bool oneCell = false, bool empty = false) {
  QByteArray xml = QByteArrayLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
  xml.reserve(qsizetype(rows) * 104);
  for (int r = 1; r <= rows; ++r) {
    const QByteArray n = QByteArray::number(r);
    if (empty) {
      xml += "<row r=\"" + n + "\" ht=\"15\" customHeight=\"1\"/>";
      continue;
    }
    if (oneCell) {
      xml += "<row r=\"" + n + "\"><c r=\"Z" + n + "\"><v>" + n + "</v></c></row>";
      continue;
    }
    xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\"><v>" +
           QByteArray::number(r * 0.25) + "</v></c><c r=\"C" + n + "\"><v>" + QByteArray::number(r % 977) +
           "</v></c></row>";
  }
  xml += "</sheetData></worksheet>";
  return xml;
}

void TickInto(benchmark::State& state, const QString& path) {
  BuildCar();
  ResetPeakRss();
  std::unique_ptr<XlsxWorkbook> book;
  try {
    book = XlsxWorkbook::Open(path);
  } catch (const EWorkbookError& error) {
    state.SkipWithError(error.Message().toUtf8().constData());
    return;
  }
  LiveExport live{CurrentSession()};
  LapTimeRow row;
  row.enabled = true;
  row.car = QStringLiteral("7");
  row.sheet = QStringLiteral("Laps");
  live.rows.push_back(row);
  live.Tick(book.get());  // every lap so far
  for (auto _ : state) {
    live.rows[0].lastLapUpdated = kLaps - 1;
    live.Tick(book.get());
  }
  // A sheet the program refuses is told, not a failure of the benchmark.
  if (!live.caption.isEmpty()) state.SetLabel(live.caption.left(100).toStdString());
  state.counters["peak_rss_MB"] = PeakRssMb();
  ResetModelGlobals();
}

// The workbook with one sheet's part replaced by `rows` rows of the given kind.
enum class RowKind { ThreeCells, OneCell, Empty };
void TickIntoRows(benchmark::State& state, const char* part, RowKind kind) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("rows.xlsx"));
  BaseBook(path);
  PutEntries(path, {{QString::fromLatin1(part), RowsSheet(999'000, kind == RowKind::OneCell, kind == RowKind::Empty)}});
  TickInto(state, path);
}

// Beside the program's sheet, a sheet of 999,000 rows (101 MB of XML).
void LiveTickBesideSheetOf999000Rows(benchmark::State& state) {
  TickIntoRows(state, "xl/worksheets/sheet1.xml", RowKind::ThreeCells);
}
BENCHMARK(LiveTickBesideSheetOf999000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The program's own sheet holding 999,000 rows of the user's beside the laps (one cell each).
void LiveTickIntoSheetOf999000Rows(benchmark::State& state) {
  TickIntoRows(state, "xl/worksheets/sheet2.xml", RowKind::OneCell);
}
BENCHMARK(LiveTickIntoSheetOf999000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The program's own sheet holding 999,000 rows of the user's with a height each and no cells.
void LiveTickIntoSheetOf999000EmptyRows(benchmark::State& state) {
  TickIntoRows(state, "xl/worksheets/sheet2.xml", RowKind::Empty);
}
BENCHMARK(LiveTickIntoSheetOf999000EmptyRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// Beside the program's sheet, four parts of 127 MB each (508 MB unpacked).
void LiveTickBesidePartsOf508Mb(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("parts.xlsx"));
  BaseBook(path);
  std::vector<std::pair<QString, QByteArray>> parts;
  QByteArray item = QByteArrayLiteral("<?xml version=\"1.0\"?><data>");
  const QByteArray line = QByteArrayLiteral("<v>a user's own data kept beside the laps</v>");
  while (item.size() < (127 << 20) - 64) item += line;
  item += "</data>";
  for (int i = 1; i <= 4; ++i) parts.emplace_back(QStringLiteral("customXml/item%1.xml").arg(i), item);
  PutEntries(path, parts);
  parts.clear();
  item.clear();
  item.squeeze();
  TickInto(state, path);
}
BENCHMARK(LiveTickBesidePartsOf508Mb)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
