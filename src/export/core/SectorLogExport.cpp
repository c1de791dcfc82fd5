// The exports that read the session database: every pass through a section, and the averages of
// each car's fastest green times per section.

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "export/core/ReportExport.h"
#include "export/core/ReportFrame.h"
#include "export/core/Workbook.h"
#include "model/ModelSettings.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"

using namespace reportframe;

namespace {

// The average of a car without a green time in the section: it ranks last.
constexpr int64_t kNoAverage = 99'999'999;

// The leading apostrophe makes ParseCellEntry keep the rest as text: car "007" keeps its zeros,
// and a name that begins with "=" does not turn into a formula.
QString Quoted(const QString& text) { return QLatin1Char('\'') + text; }

// Stored times are milliseconds multiplied by the session's time scale, so both factors come out:
// at a scale of 10, a stored 834560 gives 83.456 s.
double Seconds(const Session& session, double stored) { return stored / 1000.0 / TimeScaleOf(session.LiveSessionInfo); }

// FormatFixed after rounding to `significant` digits, as a fixed-point text of limited precision shows.
QString FixedText(double value, int significant, int decimals) {
  // Zero has no logarithm and an infinite value no magnitude, so both go to FormatFixed unrounded.
  if (value != 0 && std::isfinite(value)) {
    // The power of ten that moves the last significant digit to the units place. For 123.45678 and
    // 6 digits, log10 floors to 2, the factor is 10^3 and the value becomes 123.457.
    const double magnitude = std::pow(10.0, significant - 1 - int(std::floor(std::log10(std::fabs(value)))));
    value = std::round(value * magnitude) / magnitude;
  }
  return FormatFixed(value, decimals, DecimalSeparator());
}

// Miles per hour of `length` miles in `time` (ms x TimeScale); empty without a length or a time.
QString LogSpeed(const Session& session, double length, const std::optional<int64_t>& time) {
  // The empty string returned here leaves the speed cell empty when it goes through SetCell,
  // rather than showing a zero or dividing by one.
  if (length <= 0 || !time || *time <= 0) return QString();
  // Miles over hours: 2.5 miles in 90 s is 2.5 / 0.025, shown as 100.000. The text uses the
  // current decimal separator, the one ParseCellEntry expects, so the cell still ends up holding a
  // number.
  return FixedText(length / (Seconds(session, double(*time)) / 3600.0), 6, 3);
}

// Under the default floating-point rounding mode a half goes to the even neighbour: 2.5 gives 2
// and 3.5 gives 4.
int64_t RoundHalfEven(double value) { return int64_t(std::nearbyint(value)); }

}  // namespace

// Turns the option text into a number of laps, at least 1. A plain number is a count; with a
// percent sign it is a share of the `times` a car has. The result may exceed `times` ("10" with 4
// times, or "150%"), so the caller has to cap it.
int AverageLapCount(const QString& text, int times) {
  if (!text.contains(QLatin1Char('%'))) {
    bool ok = false;
    const int laps = text.trimmed().toInt(&ok);
    // Fewer than one lap would average nothing and show every car without a time.
    return ok ? std::max(laps, 1) : 1;
  }
  QString percent = text;
  percent.remove(QLatin1Char('%'));
  percent = percent.trimmed().replace(DecimalSeparator(), QLatin1Char('.'));
  bool ok = false;
  const double p = percent.toDouble(&ok);
  if (!ok) return 1;
  // "20%" of 37 times is 7.4, so 7 laps; "50%" of 5 is 2.5, which rounds to 2. A small share of
  // few times would round to 0 and is lifted to 1.
  return int(std::max<int64_t>(RoundHalfEven(double(times) * p / 100.0), 1));
}

// Writes one sheet per included section, each pass on its own row with the fastest first. Failures
// are not thrown to the caller: they are added to `messages` and the result is false. The batch
// closes on that path too, through its destructor, so what was written before the failure still
// goes to the save.
bool ReportExport::SectorTimesLog(Workbook* book, const QString& cell, SqliteDatabase* session) {
  caption = QStringLiteral("Spreadsheet Export - Exporting Sector Times Log Report.");
  try {
    if (!book) throw EWorkbookError(QStringLiteral("no report workbook is loaded"));
    if (!session) throw EDatabaseError(QStringLiteral("no session database is open"));
    WorkbookBatch batch(book);
    const StartCell start = ReadStartCell(cell);
    const int first = start.firstColumn, header = start.headerRow;
    // Ten columns with the engine, nine without: starting at column 1, `last` is 10 or 9. The fit
    // test below counts ten either way, because the header list has ten entries in both cases.
    const int last = first + (options.engine ? 9 : 8);
    if (first + 9 > kMaxWorkbookColumns) throw EWorkbookError(QStringLiteral("the log does not fit beside ") + cell);
    // Each pass with the lap it belongs to and its car's entry; the joins stay inside one session.
    // CROSS JOIN keeps this order: the section's passes first, then each one's lap by car and lap.
    // "+" keeps the lap test off the join: carried over to S2.Laps it made the planner read every
    // lap of the car for each pass (17 s instead of 0.6 s at hour 24).
    SqliteStatement passes(
        *session, QStringLiteral("SELECT S1.Number, S1.Lap, S1.Driver, S2.LapTime, S2.MinGapOnStraights AS LapTow, "
                                 "S1.SectionTime, S1.GapOnTrack AS Tow, C1.Engine FROM SectionLog S1 "
                                 "CROSS JOIN SessionLog S2 ON S2.Number = S1.Number AND S2.Laps = S1.Lap AND "
                                 "S2.SessionCode = S1.SessionCode "
                                 "CROSS JOIN Competitors C1 ON C1.Number = S2.Number AND C1.Class = S2.Class "
                                 "AND C1.SessionCode = S2.SessionCode "
                                 "WHERE S1.Section = ?1 AND S1.SectionTime > 0 AND S1.Lap IS NOT NULL AND +S1.Lap > 0 "
                                 "ORDER BY S1.SectionTime ASC, S1.ElapsedTime ASC"));
    // Shared by both loops, so that a stop during one section's rows also keeps the next section
    // from starting.
    bool stopped = false;
    for (int32_t s = 0; s < BoundSession().TrackData.Sections.Length() && !stopped; ++s) {
      const TSectionData& section = BoundSession().TrackData.Sections[s];
      if (!SectionIncluded(section, options.sections)) continue;
      caption =
          QStringLiteral("Spreadsheet Export - Exporting Sector Times Log Report - ") + section.Name + QLatin1Char('.');
      // The sheet name may be shortened or have characters replaced, so it serves only to find or
      // add the sheet. The query and the headings keep the section's own name.
      const QString name = ValidSheetName(section.Name);
      int sheet = book->FindSheet(name);
      if (sheet < 0) sheet = book->AddSheet(name);
      WriteHeader(*book, sheet, header, first,
                  {{QStringLiteral("Car"), 3},
                   {QStringLiteral("Lap"), 3},
                   {QStringLiteral("Driver"), 15},
                   {QStringLiteral("Tow"), 8},
                   {QStringLiteral("LapTime"), 8},
                   {QStringLiteral("MPH"), 8},
                   {section.Name, 8},
                   {QStringLiteral("MPH"), 8},
                   {QStringLiteral("Tow"), 8},
                   {options.engine ? QStringLiteral("Engine") : QString(), 8}});
      // Formatted only up to `last`, which leaves out the untitled tenth column when the engine is
      // not wanted.
      FormatHeader(*book, sheet, header, first, last);
      struct Pass {
        QString car, driver, engine;
        // Optional because these columns can be NULL in the database, which has to stay distinct
        // from a real 0.
        std::optional<int64_t> lap, lapTime, lapTow, sectionTime, tow;
      };
      std::vector<Pass> rows;
      // The statement is prepared once and run again for each section. SQLite takes a new binding
      // only after a reset, so the reset has to come first.
      passes.Reset();
      passes.BindText(1, section.Name);
      auto value = [&](int column) -> std::optional<int64_t> {
        return passes.IsNull(column) ? std::nullopt : std::optional<int64_t>(passes.Int64(column));
      };
      // The passes are read in full before any is written: the progress text needs their total,
      // and the row limit can be tested before the first cell is set. The column numbers follow
      // the SELECT list, while the values follow the field order of Pass, texts first.
      while (passes.Step())
        rows.push_back(
            {passes.Text(0), passes.Text(2), passes.Text(7), value(1), value(3), value(4), value(5), value(6)});
      // The sum is the last row that would be written, since pass k goes to header + k + 1. It is
      // taken in 64 bits so that a large log cannot overflow it.
      if (header + int64_t(rows.size()) > kMaxWorkbookRows)
        throw EWorkbookError(QStringLiteral("more passes than rows in the sheet"));
      for (size_t k = 0; k < rows.size() && !stopped; ++k) {
        const Pass& pass = rows[k];
        const int row = header + int(k) + 1;
        caption = QStringLiteral("Spreadsheet Export - Exporting Sector Times Log Report - ") + section.Name +
                  QLatin1Char('-') + QString::number(k + 1) + QLatin1Char('/') + QString::number(rows.size()) +
                  QLatin1Char('.');
        // A missing time writes nothing to its cell, so NULL never appears as 0 seconds.
        auto seconds = [&](int column, const std::optional<int64_t>& time) {
          if (time) book->SetNumber(sheet, row, column, Seconds(BoundSession(), double(*time)));
        };
        book->SetCell(sheet, row, first, Quoted(pass.car));
        if (pass.lap) book->SetNumber(sheet, row, first + 1, double(*pass.lap));
        book->SetCell(sheet, row, first + 2, Quoted(pass.driver));
        seconds(first + 3, pass.lapTow);
        seconds(first + 4, pass.lapTime);
        // The lap speed uses the whole track's length with the lap time; the second MPH column
        // below uses the section's length with the section time.
        book->SetCell(sheet, row, first + 5,
                      LogSpeed(BoundSession(), BoundSession().TrackData.TrackLength, pass.lapTime));
        seconds(first + 6, pass.sectionTime);
        book->SetCell(sheet, row, first + 7, LogSpeed(BoundSession(), section.Length, pass.sectionTime));
        seconds(first + 8, pass.tow);
        if (options.engine) book->SetCell(sheet, row, first + 9, Quoted(pass.engine));
        if (const std::optional<uint32_t> fill = RowColour(pass.car, CurrentSettings().DefaultCarColor, false))
          FillRange(*book, sheet, row, first, row, last, *fill);
        // Asked after the row is complete, so a stop never leaves half a row. The run then goes on
        // to the normal finish, and the rows written so far are kept.
        if (keepGoing && !keepGoing()) stopped = true;
      }
    }
    // Called here and not left to the destructor, because the destructor drops a failed save while
    // an exception from this call reaches the catch below and is reported.
    batch.Finish();
  } catch (const std::exception& error) {
    messages << FailureMessage(error);
    return false;
  }
  caption = QStringLiteral("Spreadsheet Export - Sector Times Log Report Complete.");
  return true;
}

// Puts one block of columns per included section side by side on the sheet, each ranked by its own
// averages. The work is a lambda handed to Run, and problems inside it are raised as exceptions.
bool ReportExport::SectorAverages(Workbook* workbook, const ReportTarget& target, SqliteDatabase* session) {
  return Run(
      workbook, target, QStringLiteral("Spreadsheet Export - Exporting Average Sector Times Report."),
      QStringLiteral("Spreadsheet Export - Average Sector Times Report Complete."),
      [&](Workbook& book, int sheet, int header, int first) {
        if (!session) throw EDatabaseError(QStringLiteral("no session database is open"));
        // One row per car, or per car and driver; its average per section (ms x TimeScale).
        struct WorkRow {
          QString number, driver, className, engine;
          // Keyed by the section's index in TrackData. Every record is visited for each section
          // before the ranking, so each row has an entry when the sort asks for it.
          std::map<int32_t, int64_t> averages;
        };
        std::vector<WorkRow> rows;
        struct Record {
          QString number, driver, className;
        };
        // One entry per distinct number, driver and class, so a car with three drivers appears
        // three times. The order matters later: equal averages keep it, and the last record of a
        // car sets the driver and class shown.
        std::vector<Record> records;
        {
          SqliteStatement cars(*session, QStringLiteral("SELECT DISTINCT Number, Driver, Class FROM SessionLog "
                                                        "ORDER BY Number, Driver, Class"));
          while (cars.Step()) records.push_back({cars.Text(0), cars.Text(1), cars.Text(2)});
        }
        SqliteStatement engine(*session,
                               QStringLiteral("SELECT Engine FROM Competitors WHERE Class = ?1 AND Number = ?2"));
        // The times query runs again and again, by car or driver within every section, so the
        // index is asked for before that statement is prepared.
        EnsureSessionIndex(*session, SessionDb().SectionLogTable, QStringLiteral("CarSection"));
        // The times come fastest first, so the first n of them are the ones to average. IFNULL on
        // both sides lets a NULL driver match an empty one; a plain comparison with NULL would
        // find no rows.
        SqliteStatement times(
            *session, QStringLiteral("SELECT SectionTime FROM SectionLog WHERE Number = ?1 "
                                     "AND Section = ?2 AND SectionTime > 0 AND Lap IS NOT NULL "
                                     "AND TrackStatus = 'G'") +
                          (options.byDriver ? QStringLiteral(" AND IFNULL(Driver, '') = IFNULL(?3, '')") : QString()) +
                          QStringLiteral(" ORDER BY SectionTime ASC"));
        const QString laps = options.lapsToAverage.trimmed();
        // The heading tells how many laps count: "5" gives "5L " before the section's name, "20%"
        // gives "20% ".
        const QString valueTitle =
            laps.contains(QLatin1Char('%')) ? laps + QLatin1Char(' ') : laps + QStringLiteral("L ");
        // The separators and the cleared block reach the last row, also when the log holds more cars
        // than the live field.
        std::vector<QString> keys;
        for (const Record& record : records) {
          // The zero character keeps the two parts apart, so that number "1" with driver "2A" and
          // number "12" with driver "A" stay different keys.
          const QString key = options.byDriver ? record.number + QChar(0) + record.driver : record.number;
          if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
        // With the header in row 3, 40 live cars and 45 keys, the block ends in row 48. The cap
        // keeps clearing and filling inside the sheet.
        const int bottom = int(
            std::min<int64_t>(header + std::max<int64_t>(BoundSession().LiveCompetitors.Length(), int64_t(keys.size())),
                              kMaxWorkbookRows));
        // The leftmost column of the current section's block; it moves past the separator after
        // each section.
        int start = first;
        for (int32_t s = 0; s < BoundSession().TrackData.Sections.Length(); ++s) {
          const TSectionData& section = BoundSession().TrackData.Sections[s];
          if (!SectionIncluded(section, options.sections)) continue;
          std::vector<std::pair<QString, int>> headers = {
              {QStringLiteral("P"), 2}, {QStringLiteral("Car"), 3}, {QStringLiteral("Driver"), 15}};
          if (options.engine) headers.push_back({QStringLiteral("Engine"), 8});
          // The average's column, taken before its heading is added: start + 3, or start + 4 with
          // the engine. Diff always follows directly after it.
          const int value = start + int(headers.size());
          headers.push_back({valueTitle + section.Name, 8});
          headers.push_back({QStringLiteral("Diff"), 8});
          if (options.includeTOD) headers.push_back({QString(), 0});
          headers.push_back({QString(), 1});
          // The last heading is the narrow separator column. With start 1, the engine and no TOD
          // column there are 7 headings: the average in column 5, Diff in 6, the separator in 7
          // and the next block from 8.
          const int separator = start + int(headers.size()) - 1;
          if (separator > kMaxWorkbookColumns)
            throw EWorkbookError(QStringLiteral("more sections than columns in the sheet"));
          // The cleared range includes the header row, so this has to run before the headings are
          // written.
          if (options.clearCells) book.ClearRange(sheet, header, start, bottom, separator);
          WriteHeader(book, sheet, header, start, headers);
          FormatHeader(book, sheet, header, start, value + 1);

          std::vector<int64_t> carTimes;
          QString queried;
          for (const Record& record : records) {
            // Without "By Driver" every record of a car reads the same times.
            if (options.byDriver || queried != record.number || carTimes.empty()) {
              carTimes.clear();
              times.Reset();
              times.BindText(1, record.number);
              times.BindText(2, section.Name);
              if (options.byDriver) times.BindText(3, record.driver);
              while (times.Step()) carTimes.push_back(times.Int64(0));
              // Remembers whose times `carTimes` holds. Records are sorted by number, so a car's
              // entries follow one another and share one query.
              queried = record.number;
            }
            // Capped at the times there are: a car with 3 times and a setting of "5" averages 3.
            // With no times the count is 0, although AverageLapCount returns at least 1.
            const size_t n = std::min(carTimes.size(), size_t(AverageLapCount(laps, int(carTimes.size()))));
            int64_t sum = 0;
            for (size_t k = 0; k < n; ++k) sum += carTimes[k];
            // Without "By Driver" all records of a car meet in one row; with it the driver has to
            // match as well.
            auto found = std::find_if(rows.begin(), rows.end(), [&](const WorkRow& row) {
              return row.number == record.number && (!options.byDriver || row.driver == record.driver);
            });
            if (found == rows.end()) found = rows.insert(rows.end(), WorkRow{record.number, {}, {}, {}, {}});
            // Overwritten by each further record of the row, so without "By Driver" a car shows
            // the driver and class of its last record in the sorted list.
            found->className = record.className;
            found->driver = record.driver;
            engine.Reset();
            engine.BindText(1, record.className);
            engine.BindText(2, record.number);
            // When no competitor matches this class and number, the row keeps the engine found
            // earlier, or stays without one.
            if (engine.Step()) found->engine = engine.Text(0);
            // Times of 60100 and 60205 sum to 120305, and their mean of 60152.5 rounds to the even
            // 60152.
            found->averages[s] = n > 0 ? RoundHalfEven(double(sum) / double(n)) : kNoAverage;
          }

          // Pointers are sorted instead of the rows, which keep their place for the other
          // sections. They are taken only after the loop above has added its rows, as growing the
          // vector could leave them dangling.
          std::vector<const WorkRow*> order;
          for (const WorkRow& row : rows) order.push_back(&row);
          // Stable, so that cars with equal averages, and those without one, stay in the order of
          // the records.
          std::stable_sort(order.begin(), order.end(),
                           [s](const WorkRow* a, const WorkRow* b) { return a->averages.at(s) < b->averages.at(s); });
          for (size_t k = 0; k < order.size(); ++k) {
            const WorkRow& car = *order[k];
            const int row = header + int(k) + 1;
            if (row > kMaxWorkbookRows) throw EWorkbookError(QStringLiteral("more cars than rows in the sheet"));
            // The position is simply the rank in the sorted list, so equal averages still get
            // consecutive numbers.
            book.SetNumber(sheet, row, start, double(k + 1));
            book.SetCell(sheet, row, start + 1, Quoted(car.number));
            book.SetCell(sheet, row, start + 2, Quoted(car.driver));
            if (options.engine) book.SetCell(sheet, row, start + 3, Quoted(car.engine));
            const int64_t average = car.averages.at(s);
            // The sentinel exists only for sorting; the sheet gets an empty cell in its place.
            if (average == kNoAverage) {
              book.SetCell(sheet, row, value, QString());
            } else {
              const SectionValue cell = SectionValueOf(BoundSession(), section, double(average));
              if (cell.text)
                book.SetCell(sheet, row, value, *cell.text);
              else if (cell.seconds)
                book.SetNumber(sheet, row, value, *cell.seconds);
            }
            book.SetCell(sheet, row, value + 1, DeltaFormula(value, row, header));
            if (const std::optional<uint32_t> fill = RowColour(car.number, CurrentSettings().DefaultCarColor, false))
              FillRange(book, sheet, row, start, row, value + 1, *fill);
          }
          // Fills the separator with black down to `bottom`, past the last ranked car when the
          // live field is larger.
          FillRange(book, sheet, header, separator, bottom, separator, 0);
          start = separator + 1;
        }
      });
}
