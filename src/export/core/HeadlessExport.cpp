/*
 * Runs a comma-separated list of exports into one workbook file, without a window. The workbook is
 * opened or made once; then each entry is split into name, sheet and cell, its sheet is added if
 * missing, and a fresh ReportExport or LiveExport writes it. A failing entry adds a line to the
 * errors and the loop goes on, while a workbook that cannot be opened ends the whole run.
 */
#include "export/core/HeadlessExport.h"

#include <QFileInfo>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "export/core/LiveExport.h"
#include "export/core/ReportExport.h"
#include "export/core/XlsxWorkbook.h"
#include "model/Session.h"
#include "model/LapPositionLists.h"
#include "platform/SessionDb.h"

namespace {

using Ranking = std::function<void(ReportExport&, Workbook*, const ReportTarget&)>;

// The exports over the live model and the session database by their names; the sector exports
// take the physical sections and the speed traps.
const std::map<QString, Ranking>& Rankings() {
  // The keys must be in lower case, because the name from the list is lowered before the lookup.
  // The map is built on the first call and kept.
  static const std::map<QString, Ranking> rankings = {
      {QStringLiteral("theoretical"), [](ReportExport& r, Workbook* b, const ReportTarget& t) { r.Theoretical(b, t); }},
      {QStringLiteral("tow"), [](ReportExport& r, Workbook* b, const ReportTarget& t) { r.TowReport(b, t); }},
      {QStringLiteral("bestsectors"), [](ReportExport& r, Workbook* b, const ReportTarget& t) { r.BestSectors(b, t); }},
      {QStringLiteral("bestlapsectors"),
       [](ReportExport& r, Workbook* b, const ReportTarget& t) { r.BestLapSectors(b, t); }},
      {QStringLiteral("averages"),
       [](ReportExport& r, Workbook* b, const ReportTarget& t) { r.SectorAverages(b, t, SessionDb().TnSDatabase); }},
      {QStringLiteral("sectorlog"),
       [](ReportExport& r, Workbook* b, const ReportTarget& t) {
         r.SectorTimesLog(b, t.cell, SessionDb().TnSDatabase);
       }},
  };
  return rankings;
}

}  // namespace

bool ExportToWorkbook(Session& session, const QString& fileName, const QString& exports, QString& error) {
  QStringList errors;
  std::unique_ptr<XlsxWorkbook> book;
  try {
    book = QFileInfo::exists(fileName) ? XlsxWorkbook::Open(fileName) : XlsxWorkbook::Create(fileName);
  } catch (const EWorkbookError& failure) {
    error = QStringLiteral("Workbook cannot be opened: ") + failure.Message();
    return false;
  }
  for (const QString& spec : exports.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    // The first "@" and the last "!" are the borders, so a sheet name may hold a "!" itself. In
    // "tow@Sheet1!B2" they stand at 3 and 10, which gives "tow", the six characters "Sheet1" and
    // "B2".
    const qsizetype at = spec.indexOf(QLatin1Char('@')), bang = spec.lastIndexOf(QLatin1Char('!'));
    // Demands at least one character for the name and one for the sheet; the cell is not checked
    // here.
    if (at < 1 || bang < at + 2) {
      errors << QStringLiteral("not NAME@SHEET!CELL: ") + spec;
      continue;
    }
    const QString name = spec.left(at).trimmed().toLower();
    const QString sheet = ValidSheetName(spec.mid(at + 1, bang - at - 1).trimmed());
    const QString cell = spec.mid(bang + 1).trimmed();
    try {
      if (book->FindSheet(sheet) < 0) {
        // The sheet gets a batch of its own, finished before the export begins, so the export
        // finds it in the workbook.
        WorkbookBatch batch(book.get());
        book->AddSheet(sheet);
        batch.Finish();
      }
    } catch (const EWorkbookError& failure) {
      errors << QStringLiteral("Could not write to the workbook: ") + failure.Message();
      continue;
    }
    if (name == QLatin1String("fastlap")) {
      ReportExport report(session);
      report.FastLap(book.get(), ReportTarget{sheet, cell});
      errors << report.messages;
    } else if (const auto ranking = Rankings().find(name); ranking != Rankings().end()) {
      ReportExport report(session);
      report.options.sections = SectionChoice{true, false, true, false, false};
      report.options.clearCells = true;
      ranking->second(report, book.get(), ReportTarget{sheet, cell});
      errors << report.messages;
    } else if (name == QLatin1String("stints")) {
      ReportExport report(session);
      report.Stints(book.get(), ReportTarget{sheet, cell});
      errors << report.messages;
    } else if (name.startsWith(QLatin1String("live/"))) {
      // The gaps read the order of every lap, which the program keeps up to date in a race.
      if (session.LiveSessionInfo.RunType == u"R") RebuildLapPositionLists(session, false);
      LiveExport live(session);
      live.liveUpdate = true;
      // Taken from the entry as typed, not from the lowered name, so letters in a car number keep
      // their case. In "live/12@S!A1" the "@" is at 7, which leaves the two characters "12".
      live.options.carNumber = spec.mid(5, at - 5).trimmed();
      for (LiveCell& field : live.options.fields) field.sheet = sheet;
      live.options.fields[size_t(LiveField::Lap)].cell = cell;
      for (const auto& [field, text] : PopulatedCells(cell)) live.options.fields[size_t(field)].cell = text;
      live.UpdateAllLaps(book.get(), true);
      if (live.UpdateCar.RegNr.isEmpty()) errors << QStringLiteral("no car ") + live.options.carNumber;
      // LiveExport reports trouble with the workbook through its caption, so the failure is
      // recognised by the first words. Rewording those captions there would hide failures here.
      if (live.caption.startsWith(QLatin1String("Could not"))) errors << live.caption;
      errors << live.unwritten;
    } else {
      errors << QStringLiteral("no export named ") + name;
    }
  }
  // Any message of an export counts as an error, so the result is true only when nothing at all
  // was reported.
  error = errors.join(QLatin1Char('\n'));
  return errors.isEmpty();
}
