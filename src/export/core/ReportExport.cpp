/*
 * Writes race rankings and stint tables into a workbook sheet, starting from a cell given as text.
 * Run supplies the common path: it sets the captions, finds the sheet, opens a batch, reads the
 * start cell and hands its position to a callback that writes the cells. The helpers in
 * reportframe parse that cell, build headers, fills and gap formulas, and word the failures.
 * Rankings place a car by adding its rank to the header row, so cars can be visited in stored
 * order. Captions and messages live on the ReportExport object and carry the outcome to its user.
 */
#include "export/core/ReportExport.h"

#include <utility>
#include <vector>

#include "export/core/ReportFrame.h"
#include "export/core/Workbook.h"
#include "platform/SqliteDatabase.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "utils/CellNames.h"
#include "utils/Colours.h"

namespace reportframe {

// Splits the text into leading capitals and a row number: "C5" gives one letter, then 5. "c5" has
// no capital in front, "C" has no number and "C0" has a row below 1, so each of them throws.
StartCell ReadStartCell(const QString& text) {
  // Ends up as the count of leading letters, which is also where the row number starts.
  qsizetype at = 0;
  while (at < text.size() && text[at] >= QLatin1Char('A') && text[at] <= QLatin1Char('Z')) ++at;
  bool ok = false;
  const int row = text.mid(at).toInt(&ok);
  if (at == 0 || !ok || row < 1 || row > kMaxWorkbookRows)
    throw EWorkbookError(QStringLiteral("the start cell is not a cell: ") + text);
  StartCell cell;
  cell.firstColumn = ColumnNumber(text.left(at));
  cell.headerRow = row;
  return cell;
}

// Chooses the prefix by the exception's type, so a database error raised inside an export is not
// reported as a workbook failure. Exceptions of the Exception family give their own text; others
// go through what(), read as UTF-8.
QString FailureMessage(const std::exception& error) {
  const auto* known = dynamic_cast<const Exception*>(&error);
  const QString cause = known ? known->Message() : QString::fromUtf8(error.what());
  if (dynamic_cast<const EDatabaseError*>(&error))
    return QStringLiteral("Could not read the session database: ") + cause;
  return QStringLiteral("Could not write to the workbook: ") + cause;
}

// The car's own colour wins when the option is on and it differs from the default colour;
// otherwise TeamCarBackground decides. The mask keeps the low 24 bits, dropping whatever a colour
// value holds in its top byte.
std::optional<uint32_t> RowColour(const QString& regNr, int32_t carColor, bool carColors) {
  if (carColors && carColor != CurrentSettings().DefaultCarColor) return uint32_t(carColor) & 0xFFFFFF;
  if (const std::optional<TColor> team = TeamCarBackground(regNr)) return uint32_t(*team) & 0xFFFFFF;
  return std::nullopt;
}

// Entry k lands in column first + k. An empty title writes no text but still takes up its column,
// so a pure spacer can be given a width.
void WriteHeader(Workbook& book, int sheet, int row, int first, const std::vector<std::pair<QString, int>>& columns) {
  for (size_t k = 0; k < columns.size(); ++k) {
    // Titles may carry a section's name from the track definition: text, never a formula.
    if (!columns[k].first.isEmpty()) book.SetText(sheet, row, first + int(k), columns[k].first);
    if (columns[k].second > 0) book.SetColumnWidth(sheet, first + int(k), columns[k].second);
  }
}

// Both corners are included, and a range whose end lies before its start paints nothing. The range
// is not clipped to the sheet's limits here.
void FillRange(Workbook& book, int sheet, int row1, int column1, int row2, int column2, uint32_t bgr) {
  for (int r = row1; r <= row2; ++r)
    for (int c = column1; c <= column2; ++c) book.SetFill(sheet, r, c, bgr);
}

// The fill covers first to last, while the font call takes no columns and applies to the row.
// Calling this again with a larger last extends the coloured part.
void FormatHeader(Workbook& book, int sheet, int row, int first, int last) {
  const uint32_t title = uint32_t(CurrentSettings().TitleColor) & 0xFFFFFF;
  FillRange(book, sheet, row, first, row, last, title);
  book.SetRowFont(sheet, row, uint32_t(ContrastColor(TColor(title), clBlack)) & 0xFFFFFF, true);
}

// With column 7, row 8 and header row 5 the result is "=G8-G$6". The $ pins the row of rank 1,
// headerRow + 1, so the reference stays there if the formula is copied down; on that row itself
// the gap is zero.
QString DeltaFormula(int column, int row, int headerRow) {
  return QStringLiteral("=%1%2-%1$%3").arg(ColumnLetters(column)).arg(row).arg(headerRow + 1);
}

}  // namespace reportframe

using namespace reportframe;

namespace {

// One column of a ranking: its title and width together with the function that fills it. Its index
// in the vector is its offset from the start column, so title and value cannot drift apart when
// optional columns are added.
struct Column {
  QString header;
  int width;
  // Writes the car's cell of this column in sheet row `row`, column `column`.
  std::function<void(Workbook& book, int sheet, int row, int column, const TCompetitorInfo& car, int rank)> write;
};

}  // namespace

bool ReportExport::Run(Workbook* book, const ReportTarget& target, const QString& progress, const QString& done,
                       const std::function<void(Workbook&, int, int, int)>& body) {
  if (!progress.isEmpty()) caption = progress;
  // The reload is tried once, and the sheet is then looked up again through the same book pointer.
  if ((!book || book->FindSheet(target.sheet) < 0) && reloadWorkbook) reloadWorkbook();
  // A sheet that is still not found counts as a quiet end, not a failure: the result is true, no
  // message is added and body never runs. A caller that must know whether something was written
  // has to record it in body.
  if (!book || book->FindSheet(target.sheet) < 0) {
    if (!done.isEmpty()) caption = done;
    return true;
  }
  try {
    WorkbookBatch batch(book);
    // Read inside the try block, so a malformed start cell becomes a message like any other
    // failure.
    const StartCell frame = ReadStartCell(target.cell);
    body(*book, book->FindSheet(target.sheet), frame.headerRow, frame.firstColumn);
    // Reached only when body returned normally; an exception leaves the batch without this call.
    batch.Finish();
  } catch (const std::exception& error) {
    messages << FailureMessage(error);
    return false;
  }
  if (!done.isEmpty()) caption = done;
  return true;
}

bool ReportExport::Stints(Workbook* workbook, const ReportTarget& target) {
  // Lap times are stored as milliseconds times this scale. With a scale of 10, a stored 832500 is
  // 832500 / 1000 / 10 = 83.25 seconds.
  const double scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  return Run(workbook, target, QStringLiteral("Spreadsheet Export - Exporting Stint Report."),
             QStringLiteral("Spreadsheet Export - Stint LapTimes Report Complete."),
             [&](Workbook& b, int sheet, int header, int first) {
               Workbook* book = &b;
               // Offset of the "LapTimes" title below; a stint's further laps continue to the
               // right of it.
               const int times = first + 5;
               WriteHeader(*book, sheet, header, first,
                           {{QStringLiteral("P"), 2},
                            {QStringLiteral("Car"), 3},
                            {QStringLiteral("Driver"), 15},
                            {QStringLiteral("Tire"), 4},
                            {QStringLiteral("Lap"), 4},
                            {QStringLiteral("LapTimes"), 8}});
               FormatHeader(*book, sheet, header, first, times);
               int row = header, widest = 0;
               // Race order is read from entry 1 on; entry 0 is not used.
               for (int32_t p = 1; p < BoundSession().RankOrder.Length(); ++p) {
                 const int32_t index = BoundSession().RankOrder[p].CompetitorIndex;
                 if (!BoundSession().LiveCompetitors.InRange(index)) continue;
                 const TCompetitorInfo& car = BoundSession().LiveCompetitors[index];
                 // A car without its first lap has no stint to show yet.
                 if (!car.LapTimes.InRange(1)) continue;
                 int32_t j = 1;
                 // Writes laps j to end as one row and leaves j at end + 1, where the next stint
                 // begins. Stops at laps 12 and 30 in a 45-lap run give rows for 1-12, 13-30 and
                 // 31-45. A stop record for a lap already passed is skipped by the test against j.
                 auto stint = [&](int32_t end) {
                   if (row + 1 > kMaxWorkbookRows)
                     throw EWorkbookError(QStringLiteral("more stints than rows in the sheet"));
                   ++row;
                   book->SetCell(sheet, row, first + 1, QLatin1Char('\'') + car.RegNr);
                   const QString driver = car.LapTimes.InRange(j) ? car.LapTimes[j].Driver : QString();
                   book->SetCell(
                       sheet, row, first + 2,
                       QLatin1Char('\'') +
                           (driver.isEmpty() ? (car.FirstName + QLatin1Char(' ') + car.LastName).trimmed() : driver));
                   book->SetNumber(sheet, row, first + 4, j);
                   int written = 0;
                   for (; j <= end; ++j, ++written) {
                     // A missing lap still advances both counters, leaving a gap so that later
                     // laps keep their column. Laps beyond the last sheet column are dropped
                     // rather than raising an error.
                     if (!car.LapTimes.InRange(j) || times + written > kMaxWorkbookColumns) continue;
                     book->SetNumber(sheet, row, times + written, double(car.LapTimes[j].LapTime) / 1000.0 / scale);
                   }
                   widest = std::max(widest, written);
                 };
                 // A stint runs from the lap after the stop before it to its in-lap, both included;
                 // the last one to the car's last lap. A car that ended in the pit lane has no laps
                 // after its last stop, so no stint row for them.
                 for (int32_t s = 0; s < car.PitStopTimes.Length(); ++s)
                   if (car.PitStopTimes[s].Lap >= 2 && car.PitStopTimes[s].Lap >= j) stint(car.PitStopTimes[s].Lap);
                 // With the last stop on lap 30 and 30 laps driven, j is 31 and no further row is
                 // written.
                 if (j <= car.Laps) stint(car.Laps);
               }
               int last = first;
               // The first lap sits under "LapTimes", so a longest stint of 18 laps needs the
               // titles +1 to +17. The apostrophe keeps them text.
               for (int n = 1; n < widest && times + n <= kMaxWorkbookColumns; ++n) {
                 book->SetCell(sheet, header, times + n, QStringLiteral("'+") + QString::number(n));
                 last = times + n;
               }
               FormatHeader(*book, sheet, header, first, last);
             });
}

bool ReportExport::FastLap(Workbook* workbook, const ReportTarget& target) {
  const double scale = TimeScaleOf(BoundSession().LiveSessionInfo);
  std::vector<Column> columns = {
      {QStringLiteral("P"), 2,
       [](Workbook& b, int s, int r, int c, const TCompetitorInfo&, int rank) { b.SetNumber(s, r, c, rank); }},
      {QStringLiteral("Car"), 3,
       [](Workbook& b, int s, int r, int c, const TCompetitorInfo& car, int) {
         b.SetCell(s, r, c, QLatin1Char('\'') + car.RegNr);
       }},
      {QStringLiteral("Driver"), 15,
       [](Workbook& b, int s, int r, int c, const TCompetitorInfo& car, int) {
         // A name is text whatever it looks like.
         b.SetCell(s, r, c, QLatin1Char('\'') + car.LastName);
       }},
      {QStringLiteral("FLap"), 3,
       [](Workbook& b, int s, int r, int c, const TCompetitorInfo& car, int) {
         b.SetNumber(s, r, c, car.BestLap.Lap);
       }},
      {QStringLiteral("Time"), 8,
       [scale](Workbook& b, int s, int r, int c, const TCompetitorInfo& car, int) {
         b.SetNumber(s, r, c, double(car.BestLap.LapTime) / 1000.0 / scale);
       }},
  };
  // Taken while "Time" is the last entry, so it must stay ahead of the optional columns; "Delta"
  // has to follow directly, since its writer is later assigned at timeColumn + 1.
  const int timeColumn = int(columns.size()) - 1;
  int headerRow = 0;
  columns.push_back({QStringLiteral("Delta"), 8, {}});  // its formula needs the start cell
  if (options.speed)
    columns.push_back(
        {QStringLiteral("Speed"), 8, [this](Workbook& b, int s, int r, int c, const TCompetitorInfo& car, int) {
           // BestSpeed is converted by the kilometres in a mile for metric sessions: 200 becomes
           // 321.8688.
           b.SetNumber(s, r, c, BoundSession().LiveSessionInfo.Metric ? car.BestSpeed * 1.609344 : car.BestSpeed);
         }});
  if (options.engine)
    columns.push_back(
        {QStringLiteral("Engine"), 8, [](Workbook& b, int s, int r, int c, const TCompetitorInfo& car, int) {
           b.SetCell(s, r, c, QLatin1Char('\'') + car.Engine);
         }});
  return Run(workbook, target, QStringLiteral("Spreadsheet Export - Exporting Fast Lap Report."),
             QStringLiteral("Spreadsheet Export - Fast Lap Report complete."),
             [&](Workbook& b, int sheet, int header, int first) {
               Workbook* book = &b;
               headerRow = header;
               const int last = first + int(columns.size()) - 1;
               // Fills in the writer left empty above, which must happen before the rows are
               // written because calling an empty std::function throws. It refers to locals of
               // this callback, so it is valid only while the callback runs.
               columns[size_t(timeColumn + 1)].write = [&](Workbook& b, int s, int r, int c, const TCompetitorInfo&,
                                                           int) {
                 b.SetCell(s, r, c, DeltaFormula(first + timeColumn, r, headerRow));
               };
               const int n = BoundSession().LiveCompetitors.Length();
               // Clearing comes before the header is written, or it would wipe the new titles.
               // With n cars the ranks need at most n rows below the header, cut off at the
               // sheet's end.
               if (options.clearCells)
                 book->ClearRange(sheet, headerRow, first, std::min(headerRow + n, kMaxWorkbookRows), last);
               std::vector<std::pair<QString, int>> headers;
               for (const Column& column : columns) headers.emplace_back(column.header, column.width);
               WriteHeader(*book, sheet, headerRow, first, headers);
               FormatHeader(*book, sheet, headerRow, first, last);
               for (int32_t j = 0; j < n; ++j) {
                 const TCompetitorInfo& car = BoundSession().LiveCompetitors[j];
                 const int rank = car.BestLap.Rank;
                 // A rank below 1 means no place in the table; rank 0 would otherwise land on the
                 // header row.
                 if (rank < 1) continue;
                 const int row = headerRow + rank;
                 for (size_t k = 0; k < columns.size(); ++k) {
                   columns[k].write(*book, sheet, row, first + int(k), car, rank);
                   if (k == 1)
                     if (const std::optional<uint32_t> fill = RowColour(car.RegNr, car.CarColor, options.carColors))
                       FillRange(*book, sheet, row, first, row, last, *fill);
                 }
               }
             });
}

bool ReportExport::TrackMapTitle(Workbook* workbook, const ReportTarget& target) {
  // Needed because Run also returns true when the sheet was not found and the callback never ran.
  bool written = false;
  const bool ok = Run(workbook, target, QString(), QString(), [&](Workbook& book, int sheet, int header, int first) {
    book.SetCell(sheet, header, first, QStringLiteral("Track Map"));
    book.SelectSheet(sheet);
    written = true;
  });
  return ok && written;
}

// The results are not checked, so one failed ranking does not keep the next from running, and the
// closing message is added in either case.
void ReportExport::ExportAll(Workbook* book, const AllTargets& targets) {
  FastLap(book, targets.fastLap);
  Theoretical(book, targets.theoretical);
  BestLapSectors(book, targets.bestLapSectors);
  BestSectors(book, targets.bestSectors);
  messages << QStringLiteral("Export Complete. Continue.");
}
