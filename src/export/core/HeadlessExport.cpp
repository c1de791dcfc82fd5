#include "export/core/HeadlessExport.h"

#include <QFileInfo>
#include <QStringList>
#include <memory>

#include "export/core/LiveExport.h"
#include "export/core/ReportExport.h"
#include "export/core/XlsxWorkbook.h"
#include "model/Globals.h"
#include "model/LapPositionLists.h"

bool ExportToWorkbook(const QString& fileName, const QString& exports, QString& error) {
  QStringList errors;
  std::unique_ptr<XlsxWorkbook> book;
  try {
    book = QFileInfo::exists(fileName) ? XlsxWorkbook::Open(fileName) : XlsxWorkbook::Create(fileName);
  } catch (const EWorkbookError& failure) {
    error = QStringLiteral("Workbook cannot be opened: ") + failure.Message();
    return false;
  }
  for (const QString& spec : exports.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const qsizetype at = spec.indexOf(QLatin1Char('@')), bang = spec.lastIndexOf(QLatin1Char('!'));
    if (at < 1 || bang < at + 2) {
      errors << QStringLiteral("not NAME@SHEET!CELL: ") + spec;
      continue;
    }
    const QString name = spec.left(at).trimmed().toLower();
    const QString sheet = ValidSheetName(spec.mid(at + 1, bang - at - 1).trimmed());
    const QString cell = spec.mid(bang + 1).trimmed();
    try {
      if (book->FindSheet(sheet) < 0) {
        WorkbookBatch batch(book.get());
        book->AddSheet(sheet);
        batch.Finish();
      }
    } catch (const EWorkbookError& failure) {
      errors << QStringLiteral("Could not write to the workbook: ") + failure.Message();
      continue;
    }
    if (name == QLatin1String("fastlap")) {
      ReportExport report;
      report.FastLap(book.get(), ReportTarget{sheet, cell});
      errors << report.messages;
    } else if (name == QLatin1String("stints")) {
      ReportExport report;
      report.Stints(book.get(), ReportTarget{sheet, cell});
      errors << report.messages;
    } else if (name.startsWith(QLatin1String("live/"))) {
      // The gaps read the order of every lap, which the program keeps up to date in a race.
      if (LiveSessionInfo.RunType == u"R") RebuildLapPositionLists(false);
      LiveExport live;
      live.liveUpdate = true;
      live.options.carNumber = spec.mid(5, at - 5).trimmed();
      for (LiveCell& field : live.options.fields) field.sheet = sheet;
      live.options.fields[size_t(LiveField::Lap)].cell = cell;
      for (const auto& [field, text] : PopulatedCells(cell)) live.options.fields[size_t(field)].cell = text;
      live.UpdateAllLaps(book.get(), true);
      if (live.UpdateCar.RegNr.isEmpty()) errors << QStringLiteral("no car ") + live.options.carNumber;
      if (live.caption.startsWith(QLatin1String("Could not"))) errors << live.caption;
    } else {
      errors << QStringLiteral("no export named ") + name;
    }
  }
  error = errors.join(QLatin1Char('\n'));
  return errors.isEmpty();
}
