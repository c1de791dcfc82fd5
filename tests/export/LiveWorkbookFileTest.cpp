// The live export into workbook files that hold what the program cannot or should not read: a
// sheet with a document type, rows past the sheet's end, a user's large sheet beside ours.

#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "export/core/LiveExport.h"
#include "export/core/XlsxWorkbook.h"
#include "feeds/RmonDecoder.h"
#include "model/FieldBuilder.h"
#include "model/Session.h"
#include "utils/CellNames.h"
#include "utils/ProgramLocation.h"

namespace {

struct StoredEntry {
  QByteArray bytes;
  zip_uint64_t compressedSize = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
};

std::map<QString, StoredEntry> Entries(const QString& path) {
  std::map<QString, StoredEntry> entries;
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  if (!zip) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, zip_uint64_t(i), 0, &st);
    StoredEntry& entry = entries[QString::fromUtf8(st.name)];
    entry.compressedSize = st.comp_size;
    entry.crc = st.crc;
    entry.method = st.comp_method;
    entry.bytes.resize(qsizetype(st.size));
    zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
    zip_fread(file, entry.bytes.data(), st.size);
    zip_fclose(file);
  }
  zip_discard(zip);
  return entries;
}

// Entries put into the package as another program writes them: deflated at its own level, or stored.
void PutEntries(const QString& path, const std::map<QString, QByteArray>& parts, const QString& storedOne = {}) {
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), 0, &code);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, bytes] : parts) {
    zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    zip_set_file_compression(zip, zip_uint64_t(index), name == storedOne ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

QByteArray RowsSheet(int rows) {
  QByteArray xml = QByteArrayLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
  for (int r = 1; r <= rows; ++r) {
    const QByteArray n = QByteArray::number(r);
    xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + QByteArray::number(r * 7 % 1013) + "</v></c><c r=\"B" + n +
           "\" t=\"inlineStr\"><is><t>note " + n + "</t></is></c></row>";
  }
  return xml + "</sheetData></worksheet>";
}

// Car 12 with three laps; the followed car's lap and time go to "Laps", car rows to "Cars".
class LiveWorkbookFile : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSession().LiveSessionInfo.TimeOfDayText = QStringLiteral("14:02:11");
    car = field.Add(QStringLiteral("12"), 0, 0);
    for (int32_t lap = 1; lap <= 3; ++lap) {
      TLapTimes& record = field.Lap(car, lap);
      record.LapTime = 1000000 + lap * 130;
      record.ElapsedTime = int64_t(lap) * 1000000;
      record.Rank = 1;
      field[car].Laps = lap;
    }
    Prepare(QStringLiteral("team.xlsx"));
  }

  // A fresh export and workbook file.
  void Prepare(const QString& name) {
    live = LiveExport(CurrentSession());
    logged.clear();
    live.liveUpdate = true;
    live.options.title = false;
    live.options.carNumber = QStringLiteral("12");
    for (LiveCell& cell : live.options.fields) cell.on = false;
    for (LiveField f : {LiveField::Lap, LiveField::LapTime}) {
      live.options.fields[size_t(f)].on = true;
      live.options.fields[size_t(f)].sheet = QStringLiteral("Laps");
    }
    live.options.lapTimeMinutes = false;
    live.errorLog = [this](const QString& line) { logged << line; };
    path = dir.filePath(name);
    auto book = XlsxWorkbook::Create(path);  // "Sheet1" is the user's
    book->AddSheet(QStringLiteral("Laps"));
    book->AddSheet(QStringLiteral("Cars"));
    book->SaveChanges();
  }

  void CarRow(const QString& lapCell) {
    LapTimeRow row;
    row.enabled = true;
    row.car = QStringLiteral("12");
    row.sheet = QStringLiteral("Cars");
    for (QString* cell : {&row.carNrCell, &row.lapTimeCell, &row.flagCell, &row.crossingCell, &row.driverCell,
                          &row.elapsedTimeCell, &row.diffCell, &row.gapCell, &row.rankCell})
      cell->clear();
    row.lapCell = lapCell;
    live.rows.push_back(row);
  }

  void Tick(Workbook* book) {
    live.updateNewLaps = true;
    live.Tick(book);
  }

  testsupport::FieldBuilder field{QStringLiteral("R")};
  int32_t car = 0;
  LiveExport live{CurrentSession()};
  QStringList logged;
  QTemporaryDir dir;
  QString path;
};

// A lap the sheet's rows cannot hold, or a sheet the program refuses to read, is told on the
// caption and in the error log (once, though every tick tries again); what can be written is.
TEST_F(LiveWorkbookFile, ALapThatCannotBeWrittenIsToldAndTheRestIsWritten) {
  struct Case {
    const char* name;
    QString lapCell;    // of the followed car, on "Laps"
    bool dtd;           // "Laps" carries a document type
    int32_t lastLap;    // the followed car's last lap written
    QStringList lines;  // told, in order
  };
  const QString dtdCause = QStringLiteral(
      "Could not write to the workbook: xl/worksheets/sheet2.xml: a document type "
      "declaration is not accepted");
  const Case cases[] = {
      {"past the last row",
       QStringLiteral("A1048574"),
       false,
       2,
       {QStringLiteral("Lap 3 of car 12 not written: row 1048577 is past the sheet's last row 1048576")}},
      {"document type",
       QStringLiteral("A1"),
       true,
       0,
       {QStringLiteral("Lap 1 of car 12 not written: ") + dtdCause,
        QStringLiteral("Lap 2 of car 12 not written: ") + dtdCause,
        QStringLiteral("Lap 3 of car 12 not written: ") + dtdCause}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(QString::fromLatin1(c.name) + QStringLiteral(".xlsx"));
    live.options.fields[size_t(LiveField::Lap)].cell = c.lapCell;
    live.options.fields[size_t(LiveField::LapTime)].cell = QStringLiteral("C") + QString::number(CellRow(c.lapCell));
    CarRow(QStringLiteral("B2"));
    if (c.dtd)
      PutEntries(
          path,
          {{QStringLiteral("xl/worksheets/sheet2.xml"),
            "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"lap\">]><worksheet><sheetData/></worksheet>"}});
    auto book = XlsxWorkbook::Open(path);
    Tick(book.get());
    EXPECT_EQ(live.caption, c.lines.last());
    EXPECT_EQ(logged, c.lines);
    EXPECT_EQ(live.LastLapUpdated, c.lastLap);
    Tick(book.get());
    EXPECT_EQ(live.caption, c.lines.last()) << "told at every tick";
    EXPECT_EQ(logged, c.lines) << "logged once";
    // The car row on the other sheet is written all the same.
    auto written = XlsxWorkbook::Open(path);
    EXPECT_EQ(written->CellText(2, 5, 2), "3");
    EXPECT_EQ(live.rows[0].lastLapUpdated, 3);
    if (!c.dtd) {
      EXPECT_EQ(written->CellText(1, 1048576, 1), "2");
      EXPECT_EQ(written->CellText(1, 1048576, 3), "100.026");
    }
  }
}

// A car row past the sheet's end: the laps that fit are written, the others told, into the
// program's error log when nothing else is asked.
TEST_F(LiveWorkbookFile, ACarRowPastTheLastRowIsToldInTheErrorLog) {
  const QString savedBase = DataFileBase;
  DataFileBase = dir.filePath(QStringLiteral("teskaro"));
  TRMON decoder{CurrentSession()};
  decoder.CreateFilters(dir.filePath(QStringLiteral("none.ini")));
  SetProgramDecoder(&decoder);
  live.errorLog = nullptr;
  for (LiveCell& cell : live.options.fields) cell.on = false;
  CarRow(QStringLiteral("B1048574"));
  auto book = XlsxWorkbook::Open(path);
  Tick(book.get());
  Tick(book.get());
  SetProgramDecoder(nullptr);
  DataFileBase = savedBase;
  EXPECT_EQ(live.caption, "Lap 3 of car 12 not written: row 1048577 is past the sheet's last row 1048576");
  QFile log(decoder.ErrorLogFileName());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll(), live.caption.toLatin1() + "\r\n");
  EXPECT_EQ(live.rows[0].lastLapUpdated, 2);
  EXPECT_EQ(XlsxWorkbook::Open(path)->CellText(2, 1048576, 2), "2");
}

// The user's sheet and parts beside ours go through a save as they were stored, compressed bytes
// and all, and are never unpacked: bounds on what is read do not reach them.
TEST_F(LiveWorkbookFile, ALargeForeignSheetSurvivesAnExportCycleByteIdentical) {
  const QByteArray big = RowsSheet(60'000);
  PutEntries(path,
             {{QStringLiteral("xl/worksheets/sheet1.xml"), big},
              {QStringLiteral("customXml/item1.xml"),
               QByteArray("<?xml version=\"1.0\"?><kept>") + QByteArray(300'000, 'k') + "</kept>"},
              {QStringLiteral("xl/media/logo.bin"), QByteArray(5000, '\x7f')}},
             QStringLiteral("xl/media/logo.bin"));
  const std::map<QString, StoredEntry> before = Entries(path);
  XlsxLimits limits;
  limits.maxEntryBytes = 1 << 20;  // the user's sheet is past it
  limits.maxTotalBytes = 2 << 20;
  auto book = XlsxWorkbook::Open(path, limits);
  CarRow(QStringLiteral("B1"));
  for (int tick = 0; tick < 2; ++tick) {
    field[car].Laps = 3;
    live.rows[0].lastLapUpdated = 2;
    Tick(book.get());
    EXPECT_TRUE(logged.isEmpty()) << logged.join(u'\n').toStdString();
  }
  const std::map<QString, StoredEntry> after = Entries(path);
  for (const char* name : {"xl/worksheets/sheet1.xml", "customXml/item1.xml", "xl/media/logo.bin"}) {
    SCOPED_TRACE(name);
    const StoredEntry& was = before.at(QString::fromLatin1(name));
    ASSERT_EQ(after.count(QString::fromLatin1(name)), 1u);
    const StoredEntry& is = after.at(QString::fromLatin1(name));
    EXPECT_TRUE(is.bytes == was.bytes);
    EXPECT_EQ(is.compressedSize, was.compressedSize);
    EXPECT_EQ(is.crc, was.crc);
    EXPECT_EQ(is.method, was.method);
  }
  EXPECT_EQ(XlsxWorkbook::Open(path)->CellText(2, 4, 2), "3");
  // The user's sheet is refused only when it is itself to be read, and says why.
  try {
    book->CellText(0, 1, 1);
    ADD_FAILURE() << "read past the bound";
  } catch (const EWorkbookError& error) {
    EXPECT_TRUE(error.Message().startsWith("a part is too large to be read: xl/worksheets/sheet1.xml"))
        << error.Message().toStdString();
  }
}

}  // namespace
