// The rankings over the cars' best sections: theoretical lap, tow, best sectors, best lap sectors.

#include <QtMath>
#include <algorithm>
#include <cmath>

#include "export/core/ReportExport.h"
#include "export/core/ReportFrame.h"
#include "export/core/Workbook.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/SectionTimes.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

using namespace reportframe;

namespace {

constexpr double kKilometresPerMile = 1.609344;
// The same value in RGB and BGR byte order.
constexpr uint32_t kGreen = 0x00FF00;

// The leading apostrophe marks a cell's content as text, so a car number such as "007" keeps its
// zeros and a name starting with "=" is not taken for a formula.
QString Quoted(const QString& text) { return QLatin1Char('\'') + text; }

// Undoes the storage scale: at a scale of 10, a stored 450000 is 45 seconds. Differences of stored
// times convert the same way.
double Seconds(const Session& session, double stored) { return stored / 1000.0 / TimeScaleOf(session.LiveSessionInfo); }

// Miles (km) per hour of `length` miles in `time` (ms x TimeScale).
double Speed(const Session& session, double length, double time) {
  // An hour has 3,600,000 ms, and the scale cancels the one contained in time. For 2.5 miles in a
  // stored 450000 at scale 10 this is 2.5 * 3,600,000 * 10 / 450000 = 200 mph. Callers must rule
  // out a zero time first, as it is the divisor.
  const double speed = length * 3'600'000.0 * TimeScaleOf(session.LiveSessionInfo) / time;
  return session.LiveSessionInfo.Metric ? speed * kKilometresPerMile : speed;
}

// A car ranked without a time in the section (the model ranks it last) shows no figure.
bool HasTime(Session& session, const TSectionTimes& entry) {
  return entry.SectionTime > 0 && entry.SectionTime < NoSectionTime(session);
}

// Text takes precedence over seconds, and a value holding neither leaves the cell untouched.
void WriteValue(Workbook& book, int sheet, int row, int column, const SectionValue& value) {
  if (value.text)
    book.SetCell(sheet, row, column, *value.text);
  else if (value.seconds)
    book.SetNumber(sheet, row, column, *value.seconds);
}

}  // namespace

// The type can hold several letters and one chosen match is enough: "SL" is taken by either
// physical or logical. "SP" is refused by physical, so of those two letters it is pit that takes
// it.
bool SectionIncluded(const TSectionData& section, const SectionChoice& choice) {
  const QString& type = section.SectionType;
  auto has = [&](char letter) { return type.contains(QLatin1Char(letter)); };
  return (choice.physical && has('S') && !has('P')) || (choice.track && has('T')) || (choice.logical && has('L')) ||
         (choice.intermediates && has('I')) || (choice.pit && has('P'));
}

bool IsSpeedSection(const TSectionData& section) {
  // A name ending in its first "T" ("SFT") or an empty name counts, as the names of trap lines do.
  const qsizetype firstT = section.Name.indexOf(QLatin1Char('T'));
  // The name alone can decide: one starting with "T" counts whatever its type. "S1T2" does not, as
  // its first "T" is not the last character, and neither does "STT". The comparison is
  // case-sensitive, and a name without "T" counts only when empty.
  return section.SectionType == u"T" || section.Name.startsWith(QLatin1Char('T')) ||
         (firstT < 0 ? section.Name.isEmpty() : firstT + 1 == section.Name.size());
}

// A speed section without a length cannot yield a speed and falls through to seconds. One with a
// length but no positive time returns both fields empty.
SectionValue SectionValueOf(const Session& session, const TSectionData& section, double time) {
  SectionValue value;
  if (IsSpeedSection(section) && section.Length > 0) {
    if (time > 0) {
      // A speed taken with a decimal or two (an imported trap's 318.7, kept as a time that reads back
      // within a few ten-thousandths) keeps them rather than the report's fewer (319).
      const int least = std::clamp(CurrentSettings().ReportDigits, 0, 3);
      // Takes the fewest decimals, from the configured number up to two, that reproduce the speed
      // within 0.0003. With least at 0, 318.7001 misses 319 but matches 318.7, so one decimal is
      // used. 318.7346 matches neither 318.7 nor 318.73 and falls back to "319". With least at 3
      // the loop does not run.
      const double speed = Speed(session, section.Length, time);
      int decimals = least;
      for (int d = least; d <= 2; ++d) {
        const double step = std::pow(10.0, d);
        if (std::abs(std::round(speed * step) / step - speed) < 0.0003) {
          decimals = d;
          break;
        }
      }
      value.text = FormatFixed(speed, decimals, DecimalSeparator());
    }
  } else {
    value.seconds = Seconds(session, time);
  }
  return value;
}

bool ReportExport::Theoretical(Workbook* book, const ReportTarget& target) { return RankingOf(book, target, true); }

bool ReportExport::TowReport(Workbook* book, const ReportTarget& target) { return RankingOf(book, target, false); }

// Both rankings share their first five columns. The flag selects which rank and time are read from
// the car, and adds the "± FL" column to the theoretical one.
bool ReportExport::RankingOf(Workbook* workbook, const ReportTarget& target, bool theoretical) {
  const QString progress = theoretical ? QStringLiteral("Spreadsheet Export - Exporting Theoretical Lap Report.")
                                       : QStringLiteral("Spreadsheet Export - Exporting Tow Report.");
  const QString done = theoretical ? QStringLiteral("Spreadsheet Export - Theoretical Lap Report Complete.")
                                   : QStringLiteral("Spreadsheet Export - Tow Report Complete.");
  return Run(workbook, target, progress, done, [&](Workbook& book, int sheet, int header, int first) {
    // The list order fixes the offsets used when the rows are written: 0 rank, 1 car, 2 driver, 3
    // time, 4 delta. A column inserted here must be matched by those offsets.
    std::vector<std::pair<QString, int>> headers = {{QStringLiteral("P"), 2},
                                                    {QStringLiteral("Car"), 3},
                                                    {QStringLiteral("Driver"), 15},
                                                    {QStringLiteral("Time"), 8},
                                                    {QStringLiteral("Delta"), 8}};
    if (theoretical) headers.push_back({QStringLiteral("\u00B1 FL"), 8});
    // The list's size before the push is the new column's offset: 6 for the theoretical ranking, 5
    // for the tow one. -1 marks a column that was not asked for, and the engine offset works the
    // same way, so it moves along with the speed option.
    const int speedColumn = options.speed ? int(headers.size()) : -1;
    if (options.speed) headers.push_back({QStringLiteral("Speed"), 8});
    const int engineColumn = options.engine ? int(headers.size()) : -1;
    if (options.engine) headers.push_back({QStringLiteral("Engine"), 8});
    const int last = first + int(headers.size()) - 1;
    const int n = BoundSession().LiveCompetitors.Length();
    // The theoretical ranking clears up to "± FL" whatever follows it.
    const int cleared = theoretical ? first + 5 : last;
    // Has to precede WriteHeader, which fills the same header row.
    if (options.clearCells) book.ClearRange(sheet, header, first, std::min(header + n, kMaxWorkbookRows), cleared);
    WriteHeader(book, sheet, header, first, headers);
    FormatHeader(book, sheet, header, first, last);
    for (int32_t j = 0; j < n; ++j) {
      const TCompetitorInfo& car = BoundSession().LiveCompetitors[j];
      // Cars are visited in stored order and the rank alone picks the row; without a rank of at
      // least 1 the car is left out.
      const int rank = theoretical ? car.BestSections.Rank : car.NTR;
      if (rank < 1) continue;
      const int row = header + rank;
      const double time = theoretical ? double(car.BestSections.LapTime) : double(car.NTFTime);
      book.SetNumber(sheet, row, first, rank);
      book.SetCell(sheet, row, first + 1, Quoted(car.RegNr));
      const std::optional<uint32_t> fill = RowColour(car.RegNr, car.CarColor, options.carColors);
      if (!theoretical && fill) FillRange(book, sheet, row, first, row, last, *fill);
      book.SetCell(sheet, row, first + 2, Quoted(car.LastName));
      book.SetNumber(sheet, row, first + 3, Seconds(BoundSession(), time));
      book.SetCell(sheet, row, first + 4, DeltaFormula(first + 3, row, header));
      // The best lap minus the sum of the best sections: 84.1 s against 83.6 s shows 0.5. The
      // subtraction is done on stored values and converted once.
      if (theoretical)
        book.SetNumber(sheet, row, first + 5, Seconds(BoundSession(), double(car.BestLap.LapTime) - time));
      // No speed without a track length or a time to divide by.
      if (speedColumn >= 0 && BoundSession().LiveSessionInfo.TrackLength > 0 && time >= 1)
        book.SetNumber(sheet, row, first + speedColumn,
                       Speed(BoundSession(), BoundSession().LiveSessionInfo.TrackLength, time));
      if (engineColumn >= 0) book.SetCell(sheet, row, first + engineColumn, Quoted(car.Engine));
      if (theoretical && fill) FillRange(book, sheet, row, first, row, last, *fill);
    }
  });
}

// Each chosen section gets its own block with its own ranking, so one sheet row usually shows
// different cars from block to block. Blocks are laid out left to right, each starting just after
// the separator of the one before.
bool ReportExport::BestSectors(Workbook* workbook, const ReportTarget& target) {
  return Run(workbook, target, QStringLiteral("Spreadsheet Export - Exporting Best Sectors Report."),
             QStringLiteral("Spreadsheet Export - Best Sectors Report Complete."),
             [&](Workbook& book, int sheet, int header, int first) {
               // Must run before the rows are placed, because every block reads the cars' section
               // ranks.
               UpdateAllSectionRanks(BoundSession());
               const int n = BoundSession().LiveCompetitors.Length();
               const int bottom = std::min(header + n, kMaxWorkbookRows);
               // First column of the current block. Starting at column 1, a block has its
               // separator in column 7 and the next block begins at 8; with the "TIME OUT" column
               // these become 8 and 9.
               int start = first;
               for (int32_t s = 0; s < BoundSession().TrackData.Sections.Length(); ++s) {
                 const TSectionData& section = BoundSession().TrackData.Sections[s];
                 if (!SectionIncluded(section, options.sections)) continue;
                 std::vector<std::pair<QString, int>> headers = {
                     {QStringLiteral("P"), 2},   {QStringLiteral("Car"), 3}, {QStringLiteral("Driver"), 15},
                     {QStringLiteral("Lap"), 3}, {section.Name, 8},          {QStringLiteral("Diff"), 8}};
                 if (options.includeTOD) headers.push_back({QStringLiteral("TIME OUT"), 10});
                 // The empty title makes WriteHeader set the width and leave the cell's text
                 // alone.
                 headers.push_back({QString(), 1});  // the separator
                 const int separator = start + int(headers.size()) - 1;
                 // Tested per block, before the block that does not fit writes anything; blocks to
                 // its left have already been written by then.
                 if (separator > kMaxWorkbookColumns)
                   throw EWorkbookError(QStringLiteral("more sections than columns in the sheet"));
                 if (options.clearCells) book.ClearRange(sheet, header, start, bottom, separator);
                 WriteHeader(book, sheet, header, start, headers);
                 // Ends at the last titled column, leaving the separator out of the title colour.
                 FormatHeader(book, sheet, header, start, start + (options.includeTOD ? 6 : 5));
                 for (int32_t j = 0; j < n; ++j) {
                   const TCompetitorInfo& car = BoundSession().LiveCompetitors[j];
                   // A car may hold fewer section entries than the track has sections, so the
                   // index is checked before use.
                   if (!car.BestSections.SectionTimes.InRange(s)) continue;
                   const TSectionTimes& best = car.BestSections.SectionTimes[s];
                   if (best.Rank < 1) continue;
                   const int row = header + best.Rank;
                   book.SetNumber(sheet, row, start, best.Rank);
                   book.SetCell(sheet, row, start + 1, Quoted(car.RegNr));
                   // The driver of the lap the time was set in, when that lap has one.
                   QString driver = car.LapTimes.InRange(best.Lap) ? car.LapTimes[best.Lap].Driver : QString();
                   // The lap's driver matters when drivers share a car; the car's LastName stands
                   // in when the lap is unknown or names nobody.
                   if (driver.isEmpty()) driver = car.LastName;
                   book.SetCell(sheet, row, start + 2, Quoted(driver));
                   // A ranked car without a usable time keeps its rank, number and driver, while
                   // the lap and value cells are not written.
                   if (HasTime(BoundSession(), best)) {
                     book.SetNumber(sheet, row, start + 3, best.Lap);
                     WriteValue(book, sheet, row, start + 4,
                                SectionValueOf(BoundSession(), section, double(best.SectionTime)));
                   }
                   book.SetCell(sheet, row, start + 5, DeltaFormula(start + 4, row, header));
                   if (options.includeTOD && HasTime(BoundSession(), best)) {
                     // Uses the time of day when it is set and the elapsed time when it is 0. Both
                     // go through the same scale conversion.
                     const double at =
                         Seconds(BoundSession(), best.TOD != 0 ? double(best.TOD) : double(best.ElapsedTime));
                     book.SetCell(sheet, row, start + 6, SecondsToTimeText(true, 0, at));
                   }
                   if (const std::optional<uint32_t> fill = RowColour(car.RegNr, car.CarColor, options.carColors))
                     FillRange(book, sheet, row, start, row, start + 5, *fill);
                 }
                 // Draws the black separator from the header down to the last row a rank can
                 // reach, even where cars are unranked.
                 FillRange(book, sheet, header, separator, bottom, separator, 0);
                 start = separator + 1;
               }
             });
}

// Ranks whole best laps, so a row belongs to one car throughout and the section columns show what
// that lap contained, not the car's best in each section. Both captions are passed empty and so
// remain as they were.
bool ReportExport::BestLapSectors(Workbook* workbook, const ReportTarget& target) {
  return Run(workbook, target, QString(), QString(), [&](Workbook& book, int sheet, int header, int first) {
    // Indices of the chosen sections, collected first because the total width must be known before
    // anything is written. The position k in this list sets the columns, the stored index finds
    // the section's data.
    std::vector<int32_t> sections;
    for (int32_t s = 0; s < BoundSession().TrackData.Sections.Length(); ++s)
      if (SectionIncluded(BoundSession().TrackData.Sections[s], options.sections)) sections.push_back(s);
    // Six fixed columns, then three per section, then the tire column. From column 1 with two
    // sections, the sections start at 7 and 10 and this is 13. Checking it against the limit
    // covers every column to its left.
    const int tire = first + 6 + 3 * int(sections.size());
    if (tire > kMaxWorkbookColumns) throw EWorkbookError(QStringLiteral("more sections than columns in the sheet"));
    const int n = BoundSession().LiveCompetitors.Length();
    const int bottom = std::min(header + n, kMaxWorkbookRows);
    if (options.clearCells) book.ClearRange(sheet, header, first, bottom, first + 5);
    WriteHeader(book, sheet, header, first,
                {{QStringLiteral("P"), 2},
                 {QStringLiteral("Car"), 3},
                 {QStringLiteral("Driver"), 15},
                 {QStringLiteral("FastTime"), 8},
                 {QStringLiteral("Delta"), 8},
                 {QStringLiteral("FastLap"), 8}});
    for (size_t k = 0; k < sections.size(); ++k) {
      const int at = first + 6 + 3 * int(k);
      const QString& name = BoundSession().TrackData.Sections[sections[k]].Name;
      if (options.clearCells) book.ClearRange(sheet, header, at, bottom, at + 2);
      // Section time, gap and rank; for a section named "S1" the titles are "S1", "Delta" and
      // "RS1".
      WriteHeader(book, sheet, header, at, {{name, 8}, {QStringLiteral("Delta"), 8}, {QStringLiteral("R") + name, 3}});
    }
    if (options.clearCells) book.ClearRange(sheet, header, tire, bottom, tire);
    WriteHeader(book, sheet, header, tire, {{QStringLiteral("Tire"), 3}});
    // Comes after all the titles are set and covers them in one pass, sections included.
    FormatHeader(book, sheet, header, first, tire);
    for (int32_t j = 0; j < n; ++j) {
      const TCompetitorInfo& car = BoundSession().LiveCompetitors[j];
      const TLapTimes& lap = car.BestLap;
      if (lap.Rank < 1) continue;
      const int row = header + lap.Rank;
      book.SetNumber(sheet, row, first, lap.Rank);
      book.SetCell(sheet, row, first + 1, Quoted(car.RegNr));
      if (const std::optional<uint32_t> fill = RowColour(car.RegNr, car.CarColor, options.carColors))
        FillRange(book, sheet, row, first, row, tire, *fill);
      // Painted after the row colour so that green replaces it on the time, delta and lap cells of
      // the fastest car.
      if (lap.Rank == 1) FillRange(book, sheet, row, first + 3, row, first + 5, kGreen);
      book.SetCell(sheet, row, first + 2, Quoted(car.LastName));
      book.SetNumber(sheet, row, first + 3, Seconds(BoundSession(), double(lap.LapTime)));
      book.SetCell(sheet, row, first + 4, DeltaFormula(first + 3, row, header));
      book.SetNumber(sheet, row, first + 5, lap.Lap);
      for (size_t k = 0; k < sections.size(); ++k) {
        // A best lap without this section's time leaves its three cells empty; the row goes on.
        if (!lap.SectionTimes.InRange(sections[k])) continue;
        // The entry of the best lap itself, with the rank stored there; the car's BestSections are
        // not consulted.
        const TSectionTimes& entry = lap.SectionTimes[sections[k]];
        const int at = first + 6 + 3 * int(k);
        // Green goes over the row colour here as well, on this section's three cells, so a car far
        // down the table can still show a fastest section.
        if (entry.Rank == 1) FillRange(book, sheet, row, at, row, at + 2, kGreen);
        if (HasTime(BoundSession(), entry))
          WriteValue(book, sheet, row, at,
                     SectionValueOf(BoundSession(), BoundSession().TrackData.Sections[sections[k]],
                                    double(entry.SectionTime)));
        // Points at the section's own time column and compares with the row of the fastest lap,
        // which need not hold the fastest time in this section; the gap can therefore be negative.
        book.SetCell(sheet, row, at + 1, DeltaFormula(at, row, header));
        book.SetNumber(sheet, row, at + 2, entry.Rank);
      }
    }
  });
}
