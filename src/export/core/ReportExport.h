#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class Workbook;

// The one-shot ranking exports of the Reports tab, without the window: a header row at a start
// cell, then one row per ranked car at the row its rank gives, with the gap to the first row as a
// formula and the rows coloured for the followed cars.

struct ReportOptions {
  bool clearCells = false;
  bool carColors = false;
  bool speed = false;
  bool engine = false;
};

// Where an export goes: the sheet's name and the start cell ("C5").
struct ReportTarget {
  QString sheet;
  QString cell;
};

class ReportExport {
 public:
  ReportOptions options;
  QString caption;        // the window's caption: progress and completion
  QStringList messages;   // what the window shows as messages, in order
  // Loads the report workbook again (the tab's "Load") when the sheet is not found; may be empty.
  std::function<void()> reloadWorkbook;

  // The fast lap ranking; false when it failed (its message is in `messages`).
  bool FastLap(Workbook* book, const ReportTarget& target);
  // Every car's stints in race order, one row each with its lap times side by side.
  bool Stints(Workbook* book, const ReportTarget& target);
  // The ranking exports one after the other, each with its own failure message, then the
  // completion message.
  void ExportAll(Workbook* book, const ReportTarget& fastLap);

 private:
  // The frame every export shares: progress caption, the sheet found (the workbook loaded again
  // once when not), one batch, the start cell read; body(book, sheet, header row, first column)
  // writes. A failure becomes a message and ends the export without the completion caption.
  bool Run(Workbook* book, const ReportTarget& target, const QString& progress, const QString& done,
           const std::function<void(Workbook&, int, int, int)>& body);
};
