#pragma once

#include "model/SessionBound.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class SqliteDatabase;
class Workbook;
struct TSectionData;

// The one-shot ranking exports of the Reports tab, without the window: a header row at a start
// cell, then one row per ranked car at the row its rank gives, with the gap to the first row as a
// formula and the rows coloured for the followed cars.

// Which track sections the sector exports take, by the letters of their type.
struct SectionChoice {
  bool physical = false;       // "S" without "P"
  bool pit = false;            // "P"
  bool track = false;          // "T"
  bool logical = false;        // "L"
  bool intermediates = false;  // "I"
};

struct ReportOptions {
  bool clearCells = false;
  bool carColors = false;
  bool speed = false;
  bool engine = false;
  bool includeTOD = false;
  bool byDriver = false;
  SectionChoice sections;
  QString lapsToAverage = QStringLiteral("10");  // a whole number of laps, or a percentage ("50%")
};

bool SectionIncluded(const TSectionData& section, const SectionChoice& choice);
// A section whose figure is a trap speed rather than a time.
bool IsSpeedSection(const TSectionData& section);
// What a section's cell holds for a time (ms x TimeScale): a speed section of some length its speed
// as text (mph, km/h in metric units) with min(ReportDigits, 3) decimals, any other its seconds as a
// number. Nothing for a speed section without a time.
struct SectionValue {
  std::optional<QString> text;
  std::optional<double> seconds;
};
SectionValue SectionValueOf(const Session& session, const TSectionData& section, double time);
// How many of a car's green times the averages take: a whole number of laps, or a percentage of the
// times it has (a half to the even one); never fewer than one.
int AverageLapCount(const QString& text, int times);

// Where an export goes: the sheet's name and the start cell ("C5").
struct ReportTarget {
  QString sheet;
  QString cell;
};

class ReportExport : public SessionBound {
 public:
  explicit ReportExport(Session& session) : SessionBound(session) {}
  ReportOptions options;
  QString caption;       // the window's caption: progress and completion
  QStringList messages;  // what the window shows as messages, in order
  // Loads the report workbook again (the tab's "Load") when the sheet is not found; may be empty.
  std::function<void()> reloadWorkbook;
  // Asked before every record of the sector times log, after its caption is set: false stops the
  // log. The window lets pending events run here, its Abort click among them.
  std::function<bool()> keepGoing;

  // The fast lap ranking; false when it failed (its message is in `messages`).
  bool FastLap(Workbook* book, const ReportTarget& target);
  // Every car's stints in race order, one row each with its lap times side by side.
  bool Stints(Workbook* book, const ReportTarget& target);
  // Every car by the sum of its best sections, with the gap of its best lap to that sum.
  bool Theoretical(Workbook* book, const ReportTarget& target);
  // Every car by its best lap without a tow.
  bool TowReport(Workbook* book, const ReportTarget& target);
  // A block of columns per chosen section, every car by its best time there, side by side.
  bool BestSectors(Workbook* book, const ReportTarget& target);
  // Every car's best lap with the chosen sections' times inside it; the fastest in green.
  bool BestLapSectors(Workbook* book, const ReportTarget& target);
  // Every pass through each chosen section, fastest first, on a sheet named after the section.
  bool SectorTimesLog(Workbook* book, const QString& cell, SqliteDatabase* session);
  // Per chosen section each car's (or driver's) average of its fastest green times, ranked.
  bool SectorAverages(Workbook* book, const ReportTarget& target, SqliteDatabase* session);

  // The track map's title in its cell, its sheet made the selected one; true when written (the
  // window then puts the map's picture on the clipboard for the user to paste there).
  bool TrackMapTitle(Workbook* book, const ReportTarget& target);

  struct AllTargets {
    ReportTarget fastLap, theoretical, bestLapSectors, bestSectors;
  };
  // The ranking exports one after the other, each with its own failure message, then the
  // completion message.
  void ExportAll(Workbook* book, const AllTargets& targets);

 private:
  // The frame every export shares: progress caption, the sheet found (the workbook loaded again
  // once when not), one batch, the start cell read; body(book, sheet, header row, first column)
  // writes. A failure becomes a message and ends the export without the completion caption.
  // An empty progress or completion text leaves the caption as it is.
  bool Run(Workbook* book, const ReportTarget& target, const QString& progress, const QString& done,
           const std::function<void(Workbook&, int, int, int)>& body);
  // The theoretical and tow rankings: the same frame over another record.
  bool RankingOf(Workbook* book, const ReportTarget& target, bool theoretical);
};
