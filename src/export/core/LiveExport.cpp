/*
 * Writes the laps of one chosen car into the cells the options name, and the lap times of further
 * cars into cells of their own rows. Tick handles new laps: it writes the averages, calls Update
 * when the lap interval is reached, and lets WriteCarRows add the other cars. Update and
 * UpdateAllLaps first copy the car through RefreshUpdateCar, then write lap by lap with WriteLap
 * inside one batch. A lap lands as many rows below a field's cell as its number. LastLapUpdated
 * and each row's lastLapUpdated hold the progress, and failures are told in caption and unwritten.
 */
#include "export/core/LiveExport.h"

#include <QElapsedTimer>
#include <algorithm>

#include "export/core/Workbook.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/CellNames.h"
#include "utils/Colours.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"

namespace {

// Colours are kept as $BBGGRR: yellow is 0x00FFFF, green plus red, and red is the lowest byte.
constexpr uint32_t kGreen = 0x00FF00, kYellow = 0x00FFFF, kWhite = 0xFFFFFF, kRed = 0x0000FF;

// Stored times become seconds by dividing by 1000 and by the session's time scale: with a scale of
// 1, 83456 is 83.456 seconds.
double Seconds(Session& session, int64_t stored) {
  return double(stored) / 1000.0 / TimeScaleOf(session.LiveSessionInfo);
}
int Digits(const Session& session) { return std::clamp(session.LiveSessionInfo.TimeDigits, 0, 9); }
QString ClockText(double seconds, int decimals) { return SecondsToTimeText(false, decimals, seconds); }
QString PlainSeconds(double seconds, int decimals) { return FormatFixed(seconds, decimals, DecimalSeparator()); }
QString TimeText(const Session& session, double seconds, bool minutes) {
  return minutes ? ClockText(seconds, Digits(session)) : PlainSeconds(seconds, Digits(session));
}

// A lap interval as typed: a whole number above 0, else 1 (0 would divide by zero).
int32_t Interval(const QString& text) {
  bool ok = false;
  const int32_t value = text.trimmed().toInt(&ok);
  return ok && value > 0 ? value : 1;
}

// Captions made here begin with "Could not", and ExportToWorkbook tells a failed live export by
// those words. The program's own exceptions give their message, others the text of what().
QString WriteFailure(const std::exception& error) {
  const auto* known = dynamic_cast<const Exception*>(&error);
  return QStringLiteral("Could not write to the workbook: ") +
         (known ? known->Message() : QString::fromUtf8(error.what()));
}

// Gives a pointer into the live list, not a copy, or null for an unknown number.
const TCompetitorInfo* Competitor(Session& session, const QString& number) {
  const int32_t index = GetCompetitorIndex(session, number, -1, false);
  return session.LiveCompetitors.InRange(index) ? &session.LiveCompetitors[index] : nullptr;
}

// The running order of one lap, or null when there is none. Within a list the index is the
// position, so entry 1 is the leader and a lap's Rank can be used as an index directly.
const LapPositionList* LapList(Session& session, int32_t lap) {
  return session.LapPositionLists.InRange(lap) ? &session.LapPositionLists[lap] : nullptr;
}

// The writing of one value into the cell of a field: its column, and `offset` rows below its row.
struct CellTarget {
  int sheet;
  int row;
  int column;
};

}  // namespace

// The entries are looked up by the number of a LiveField, so their order must follow that enum; a
// field added in only one of the two places shifts the titles and default cells after it. An empty
// title means that WriteTitles leaves the field's head cell alone.
const std::array<LiveFieldSpec, kLiveFieldCount>& LiveFieldSpecs() {
  static const std::array<LiveFieldSpec, kLiveFieldCount> specs = {{
      {"ckLap", "Lap", true, "edtLapCell", "A1", "cbxLapSheet", "LAP"},
      {"ckDriver", "Driver", true, "edtDriverCell", "B1", "cbxDriverSheet", "Driver"},
      {"ckLapTime", "Lap Time", true, "edtLapTimeCell", "C1", "cbxLapTimeSheet", "Time"},
      {"ckTrackStatus", "Track Status", true, "edtTrackStatusCell", "D1", "cbxTrackStatusSheet", "Flag"},
      {"ckTOD", "TOD", true, "edtTODCell", "F1", "cbxTODSheet", "TOD"},
      {"ckElapsedTime", "Elapsed Time", true, "edtElapsedTimeCell", "E1", "cbxElapsedTimeSheet", "Elapsed"},
      {"ckPIC", "Position", true, "edtPICCell", "G1", "cbxPICSheet", "P"},
      {"ckGapBehind", "Gap Behind", true, "edtGAPBehindCell", "I1", "cbxGAPBehindSheet", "Behind"},
      {"ckDiff", "Diff", true, "edtDiffCell", "H1", "cbxDiffSheet", "CLS Diff"},
      {"ckGapAhead", "Gap Ahead", true, "edtGAPAheadCell", "J1", "cbxGAPAheadSheet", "Ahead"},
      {"ckTopSpeed", "Top Speed", true, "edtTopSpeedCell", "K1", "cbxTopSpeedSheet", "Top Speed"},
      {"ckStatus", "S/F Status", true, "edtStatusCELL", "L1", "cbxStatusSheet", "S/F"},
      {"ckPitStatus", "Pit Lap (0/1)", false, "edtPitStatusCELL", "Q1", "cbxPitStatusSheet", "Pit"},
      {"ckPitInTime", "Pit In Time", false, "edtPitInTimeCELL", "R1", "cbxPitInTimeSheet", "Pit In"},
      {"ckPitOutTime", "Pit Out Time", false, "edtPitOutTimeCELL", "S1", "cbxPitOutTimeSheet", "Pit Out"},
      {"ckTeamLapsDown", "Laps Down", true, "edtTeamLapsDownCell", "M1", "cbxTeamLapsDownSheet", "LD"},
      {"ckTeamDiffOnTrack", "Diff On Track", true, "edtTeamGapOnTrackCell", "N1", "cbxTeamGapOnTrackSheet",
       "DiffOnTrack"},
      {"ckP2P", "P2P", false, "edtP2PCell", "O1", "cbxP2PSheet", ""},
      {"ckTire", "Tire Type", false, "edtTireCell", "P1", "cbxTireSheet", ""},
  }};
  return specs;
}

// Fields begin with the cells of the table and an empty sheet name, which NoteMissingSheet passes
// over, so an untouched form produces no complaints.
LiveOptions::LiveOptions() {
  for (int f = 0; f < kLiveFieldCount; ++f) {
    const LiveFieldSpec& spec = LiveFieldSpecs()[size_t(f)];
    fields[size_t(f)] = LiveCell{spec.on, QString::fromLatin1(spec.cell), QString()};
  }
  for (LiveCell* cell : {&teamAverage, &teamLaps, &p1Average, &p1Laps}) cell->cell = QStringLiteral("A1");
}

// Lays the fields out to the right of the lap cell, in the same row. From "B3" the driver goes to
// C3, the lap time to D3 and the track status to E3. The column is raised before each use, so the
// lap's own column stays free. P2P and the tire are not placed.
std::vector<std::pair<LiveField, QString>> PopulatedCells(const QString& lapCell) {
  const int row = CellRow(lapCell);
  int column = ColumnNumber(lapCell);
  std::vector<std::pair<LiveField, QString>> cells;
  for (LiveField field : {LiveField::Driver, LiveField::LapTime, LiveField::TrackStatus, LiveField::ElapsedTime,
                          LiveField::TOD, LiveField::PIC, LiveField::Diff, LiveField::GapBehind, LiveField::GapAhead,
                          LiveField::TopSpeed, LiveField::Status, LiveField::TeamLapsDown, LiveField::TeamDiffOnTrack,
                          LiveField::PitStatus, LiveField::PitInTime, LiveField::PitOutTime})
    cells.emplace_back(field, ColumnLetters(++column) + QString::number(row));
  return cells;
}

QString UpdateTookCaption(double seconds, const QString& timeOfDay) {
  return QStringLiteral("Update took ") + SecondsToTimeText(true, 3, seconds) + QStringLiteral(" @ ") + timeOfDay;
}

QString LiveExport::TimeOfDay() const { return BoundSession().LiveSessionInfo.TimeOfDayText; }

// Collects each name once, however many fields point to it, until TellMissingSheets has shown the
// list.
void LiveExport::NoteMissingSheet(const QString& sheet) {
  // "Select" is a box no sheet was chosen for: that field is meant to stay unwritten.
  if (sheet.isEmpty() || sheet == QLatin1String("Select") || missingSheets_.contains(sheet)) return;
  missingSheets_ << sheet;
}

// Adds to the caption, so it belongs after the update has set its own text. The list is cleared
// afterwards, and a sheet that is still missing is told again by the next update.
void LiveExport::TellMissingSheets() {
  if (missingSheets_.isEmpty()) return;
  // A sheet renamed or deleted in the workbook: its cells are not written, and the user is told.
  caption += (caption.isEmpty() ? QString() : QStringLiteral(" - ")) +
             QStringLiteral("not in the workbook, not written: ") + missingSheets_.join(QStringLiteral(", "));
  missingSheets_.clear();
}

// Tells a lap that was not written in three places: the caption shows the latest one, unwritten
// collects up to 1000, and the error log gets each distinct line. The cause is part of the line,
// so the same lap failing for another reason is logged again.
void LiveExport::TellLap(int32_t lap, const QString& car, const QString& cause) {
  const QString line = QStringLiteral("Lap %1 of car ").arg(lap) + car + QStringLiteral(" not written: ") + cause;
  caption = line;
  if (unwritten.size() < 1000) unwritten << line;
  // A lap refused again at every tick is logged once.
  if (logged_.contains(line)) return;
  // Keeps the memory of logged lines bounded; after the clearing an old line can be logged once
  // more.
  if (logged_.size() >= 1000) logged_.clear();
  logged_ << line;
  if (errorLog)
    errorLog(line);
  else if (ProgramDecoder())
    ProgramDecoder()->WriteErrorLog(line);
}

// Adds in 64 bits, so that a large row plus the lap cannot overflow. A field at row 1 puts lap 5
// into row 6. Callers test the cells of a lap before writing the first of them, so that a lap past
// the end is not left half written.
bool LiveExport::PastLastRow(const QString& cell, int32_t lap, const QString& car) {
  const int64_t row = int64_t(CellRow(cell)) + lap;
  if (row <= kMaxWorkbookRows) return false;
  TellLap(lap, car, QStringLiteral("row %1 is past the sheet's last row %2").arg(row).arg(kMaxWorkbookRows));
  return true;
}

// Writes nothing itself: it sets the progress back to 0 and leaves the work to the next Tick. With
// LastLapUpdated at 0, Update writes the titles again and begins at lap 1.
void LiveExport::RewriteAll() {
  LastLapUpdated = 0;
  for (LapTimeRow& row : rows) row.lastLapUpdated = 0;
  updateNewLaps = true;
}

// UpdateCar is a copy, so a whole update works on one state of the car. For an unknown number only
// RegNr is cleared; the other fields keep their old content, which is why the code tests RegNr to
// learn whether a car is chosen.
void LiveExport::RefreshUpdateCar() {
  if (const TCompetitorInfo* car = Competitor(BoundSession(), options.carNumber.trimmed()))
    UpdateCar = *car;
  else
    UpdateCar.RegNr.clear();
  if (UpdateCar.RegNr.isEmpty())
    status = QStringLiteral("Enabled (UpdateCar not selected)");
  else if (UpdateCar.Laps >= 1 && UpdateCar.Laps <= UpdateCar.LapTimes.Length())
    status = QStringLiteral("Enabled for UpdateCar #") + UpdateCar.RegNr + QStringLiteral(" Lap ") +
             QString::number(UpdateCar.Laps);
  else
    status = QStringLiteral("Enabled for UpdateCar #") + UpdateCar.RegNr + QStringLiteral(" No Lap data");
}

void LiveExport::Tick(Workbook* book) {
  if (updateNewLaps && liveUpdate) {
    // Lowered before the writing, so a failure is not tried again at each tick but waits until the
    // flag is set anew.
    updateNewLaps = false;
    if (!book) {
      caption = QStringLiteral("Could not write to the workbook: no workbook is loaded");
      return;
    }
    try {
      WorkbookBatch batch(book);
      // Finds the field's sheet and writes into the very cell it names, with no lap offset: these
      // values are overwritten in place.
      auto put = [&](const LiveCell& field, bool on, const std::function<void(int, int, int)>& write) {
        if (!on) return;
        const int sheet = book->FindSheet(field.sheet);
        if (sheet < 0) {
          NoteMissingSheet(field.sheet);
          return;
        }
        write(sheet, CellRow(field.cell), ColumnNumber(field.cell));
      };
      auto average = [&](const TCompetitorInfo& car) {
        return TimeText(BoundSession(), Seconds(BoundSession(), car.RollingAverage), options.lapTimeMinutes);
      };
      put(options.teamAverage, options.teamAverage.on,
          [&](int s, int r, int c) { book->SetCell(s, r, c, average(UpdateCar)); });
      put(options.teamLaps, options.teamLaps.on,
          [&](int s, int r, int c) { book->SetNumber(s, r, c, UpdateCar.Laps); });
      // Position 1 of the order is the leader, so the list needs at least two entries, and the
      // index stored there is checked before it is used.
      if (BoundSession().RankOrder.Length() > 1 &&
          BoundSession().LiveCompetitors.InRange(BoundSession().RankOrder[1].CompetitorIndex)) {
        const TCompetitorInfo& leader = BoundSession().LiveCompetitors[BoundSession().RankOrder[1].CompetitorIndex];
        // The leader's values are due when the laps since LastLapP1Updated divide evenly by the
        // interval: with 0 and an interval of 5, at laps 5 and 10 but not at 7.
        if ((leader.Laps - LastLapP1Updated) % Interval(options.p1UpdateInterval) == 0) {
          put(options.p1Average, options.p1Average.on,
              [&](int s, int r, int c) { book->SetCell(s, r, c, average(leader)); });
          put(options.p1Laps, options.p1Laps.on, [&](int s, int r, int c) { book->SetNumber(s, r, c, leader.Laps); });
        }
      }
      // Closes this batch before Update opens its own.
      batch.Finish();
    } catch (const std::exception& error) {
      caption = WriteFailure(error);
      return;
    }
    // The car's laps now, not those of the last copy: a lap the previous update could not write
    // yet must not shift the interval for good.
    const TCompetitorInfo* current = Competitor(BoundSession(), options.carNumber.trimmed());
    const int32_t laps = current ? current->Laps : UpdateCar.Laps;
    // With LastLapUpdated at 6 and an interval of 3, laps 7 and 8 wait; at lap 9 the remainder is
    // 0 and Update writes all three.
    if ((laps - LastLapUpdated) % Interval(options.updateInterval) == 0) Update(book);
  }
  // The other cars have their own progress and do not depend on the chosen car's interval, so they
  // are looked at in each tick that gets this far.
  if (book) WriteCarRows(*book, true, false, true);
  TellMissingSheets();
}

// Writes the laps after LastLapUpdated up to the car's current one. It does nothing unless
// liveUpdate is on, and when no batch can be begun LastLapUpdated stays, so the same laps are due
// again next time.
void LiveExport::Update(Workbook* book) {
  if (!liveUpdate) return;
  QElapsedTimer timer;
  timer.start();
  RefreshUpdateCar();
  caption = QStringLiteral("Update started @ ") + TimeOfDay();
  if ((!book || book->SheetCount() < 1) && reloadWorkbook) reloadWorkbook();
  // Put together before anything is tried, so both ways of being refused show the same text; "7/9"
  // at its end means that lap 7 was the last written and the car has done 9.
  const QString refused = QStringLiteral("Could not update spreadsheet @ ") + TimeOfDay() +
                          QStringLiteral(" Last Lap Updated ") + QString::number(LastLapUpdated) + QLatin1Char('/') +
                          QString::number(UpdateCar.Laps);
  if (!book) {
    failed = true;
    caption = refused;
    return;
  }
  try {
    book->BeginBatch();
  } catch (const std::exception& error) {
    failed = true;
    caption = refused + QStringLiteral(": ") + WriteFailure(error);
    return;
  }
  failed = false;
  updateNewLaps = false;
  // Only a start from nothing writes the titles; later updates add laps below them.
  if (LastLapUpdated == 0) WriteTitles(*book);
  QString refusedLap;
  // A refused lap does not stop the ones after it. Its caption is kept aside because the closing
  // text would overwrite it. When no car is chosen WriteLap returns at once for each lap.
  for (int32_t lap = LastLapUpdated + 1; lap <= UpdateCar.Laps; ++lap)
    if (!WriteLap(*book, lap)) refusedLap = caption;
  try {
    book->EndBatch();
  } catch (const std::exception& error) {
    caption = WriteFailure(error);
    return;
  }
  caption = UpdateTookCaption(double(timer.elapsed()) / 1000.0, TimeOfDay()) + QStringLiteral(" Lap ") +
            QString::number(LastLapUpdated);
  // A lap that could not be written stays on the caption: the laps after it are no success.
  if (!refusedLap.isEmpty()) caption = refusedLap;
}

// The full rewrite, run whether liveUpdate is on or not. Unlike Update it writes the titles each
// time and goes to the end of the lap list instead of the car's lap count.
void LiveExport::UpdateAllLaps(Workbook* book, bool fromFirst) {
  QElapsedTimer timer;
  timer.start();
  caption = QStringLiteral("Update started @ ") + TimeOfDay();
  RefreshUpdateCar();
  int32_t failedLap = 0;
  if (!UpdateCar.RegNr.isEmpty()) {
    if ((!book || book->SheetCount() < 1) && reloadWorkbook) reloadWorkbook();
    try {
      // Thrown so that a missing workbook and a batch that cannot begin share the one message
      // below.
      if (!book) throw EWorkbookError(QStringLiteral("no workbook is loaded"));
      book->BeginBatch();
    } catch (const std::exception& error) {
      caption =
          QStringLiteral("Could not update spreadsheet @ ") + TimeOfDay() + QStringLiteral(": ") + WriteFailure(error);
      return;
    }
    WriteTitles(*book);
    // Without fromFirst it starts at LastLapUpdated itself, so the last written lap is written
    // once more and picks up values that came in late.
    for (int32_t lap = fromFirst ? 1 : LastLapUpdated; lap <= UpdateCar.LapTimes.High(); ++lap)
      if (!WriteLap(*book, lap)) failedLap = lap;
    try {
      book->EndBatch();
    } catch (const std::exception& error) {
      caption = WriteFailure(error);
      return;
    }
    caption = UpdateTookCaption(double(timer.elapsed()) / 1000.0, TimeOfDay());
  }
  // Outside the test for a chosen car: the rows of the other cars are written even when none is
  // selected.
  if (book) WriteCarRows(*book, false, fromFirst, false);
  caption = UpdateTookCaption(double(timer.elapsed()) / 1000.0, TimeOfDay());
  TellMissingSheets();
  // A lap the workbook refused stays on the caption: the later laps being written is no success.
  if (failedLap > 0) caption = QStringLiteral("Error updating lap ") + QString::number(failedLap);
}

// Skips cars without a new lap, but writes those that have one from lap 1 again, since guarded is
// false.
void LiveExport::RefreshLapTimes(Workbook* book) {
  if (book) WriteCarRows(*book, true, true, false);
}

// The flags choose where a car's laps start. With onlyNew, cars without a new lap are skipped;
// guarded then starts at the last written lap, otherwise at lap 1. Without onlyNew, fromFirst
// picks lap 1 and its absence the last written lap. For lastLapUpdated 7 and nine laps, the
// guarded run writes 7, 8 and 9.
void LiveExport::WriteCarRows(Workbook& book, bool onlyNew, bool fromFirst, bool guarded) {
  // A first pass without writing: when no enabled row has anything due, no batch is opened, which
  // for a book in a running office saves requests at every tick.
  bool due = false;
  for (const LapTimeRow& row : rows)
    if (const TCompetitorInfo* car = row.enabled ? Competitor(BoundSession(), row.car) : nullptr)
      due = due || !onlyNew || car->Laps > row.lastLapUpdated;
  if (!due) return;
  // A book that holds writes back gets every row's laps in one go; no row counts a lap that did
  // not arrive.
  std::vector<int32_t> before;
  for (const LapTimeRow& row : rows) before.push_back(row.lastLapUpdated);
  try {
    WorkbookBatch batch(&book);
    for (LapTimeRow& row : rows) {
      if (!row.enabled) continue;
      const int32_t index = GetCompetitorIndex(BoundSession(), row.car, -1, false);
      if (!BoundSession().LiveCompetitors.InRange(index)) continue;
      TCompetitorInfo& car = BoundSession().LiveCompetitors[index];
      if (onlyNew && car.Laps <= row.lastLapUpdated) continue;
      const int32_t first =
          onlyNew ? (guarded ? std::max(row.lastLapUpdated, 1) : 1) : (fromFirst ? 1 : row.lastLapUpdated);
      // Laps without a time are passed over, and with them the empty places of the list.
      for (int32_t j = std::max(first, 0); j <= car.LapTimes.High(); ++j) {
        TLapTimes& lap = car.LapTimes[j];
        if (lap.LapTime <= 0) continue;
        // WriteLapTimes places the row by lap.Lap, so a missing number is filled from the position
        // in the list. This changes the live model, not a copy.
        if (lap.Lap < 1) lap.Lap = j;
        WriteLapTimes(book, row, lap, false);
      }
    }
    // The errors of single cells are dealt with in WriteLapTimes. What is raised here means that
    // the batch may not have arrived, so the catch puts the progress of all rows back.
    book.Flush();
    batch.Finish();
  } catch (const std::exception& error) {
    for (size_t i = 0; i < rows.size() && i < before.size(); ++i) rows[i].lastLapUpdated = before[i];
    caption = WriteFailure(error);
  }
}

// Writes one lap of one car, each value in its own cell and on the row's single sheet. An empty
// cell name switches a value off. With send false the caller must flush, and must undo
// lastLapUpdated if that fails.
void LiveExport::WriteLapTimes(Workbook& book, LapTimeRow& row, const TLapTimes& lap, bool send) {
  const int sheet = book.FindSheet(row.sheet);
  if (sheet < 0) {
    NoteMissingSheet(row.sheet);
    return;
  }
  // The named cell is the head of the column: for "C4" lap 10 goes to row 14.
  auto cellOf = [&](const QString& ref) { return CellTarget{sheet, CellRow(ref) + lap.Lap, ColumnNumber(ref)}; };
  struct Value {
    const char* name;
    const QString* cell;
    std::function<void(const CellTarget&)> write;
  };
  // Goes through SetCell, which reads the text as if typed. The value is captured by copy because
  // the strings handed in are temporaries, gone by the time the write runs.
  auto text = [&](const QString& value) {
    return [&book, value](const CellTarget& t) { book.SetCell(t.sheet, t.row, t.column, value); };
  };
  // What the feed sent is written as text (or a plain number), never as a formula.
  auto feedText = [&](const QString& value) {
    return [&book, value](const CellTarget& t) { book.SetText(t.sheet, t.row, t.column, value); };
  };
  auto feedValue = [&](const QString& value) {
    return [&book, value](const CellTarget& t) { book.SetFeedValue(t.sheet, t.row, t.column, value); };
  };
  // The name is used only in the message of a failure, and the cells are pointers into row, valid
  // for this call. The apostrophe before the car number is the spreadsheet mark for text, meant to
  // keep a number such as 007 as it is.
  const Value values[] = {
      {"CarNr", &row.carNrCell, text(QLatin1Char('\'') + row.car)},
      {"Lap", &row.lapCell, [&](const CellTarget& t) { book.SetNumber(t.sheet, t.row, t.column, lap.Lap); }},
      {"LapTime", &row.lapTimeCell,
       text(TimeText(BoundSession(), Seconds(BoundSession(), lap.LapTime), options.lapTimeMinutes))},
      {"Flag", &row.flagCell, feedText(lap.TrackStatus)},
      {"Crossing", &row.crossingCell, feedText(lap.LapStatus)},
      {"Driver", &row.driverCell, feedText(lap.Driver)},
      {"ElapsedTime", &row.elapsedTimeCell,
       text(ClockText(Seconds(BoundSession(), lap.ElapsedTime), Digits(BoundSession())))},
      {"Rank", &row.rankCell, text(QString::number(lap.Rank))},
      {"Diff", &row.diffCell, feedValue(lap.BehindLeader)},
      {"Gap", &row.gapCell, feedValue(lap.BehindPrev)},
  };
  // All cells are tested before the first write, so a lap past the last row leaves no part of
  // itself. The lap is then not counted.
  for (const Value& value : values)
    if (!value.cell->isEmpty() && PastLastRow(*value.cell, lap.Lap, row.car)) return;
  for (const QString& cell : row.sectionCells)
    if (!cell.isEmpty() && PastLastRow(cell, lap.Lap, row.car)) return;
  // The first value that fails ends the lap with a message naming it; lastLapUpdated stays as it
  // was.
  for (const Value& value : values) {
    if (value.cell->isEmpty()) continue;
    try {
      value.write(cellOf(*value.cell));
    } catch (const std::exception& error) {
      TellLap(lap.Lap, row.car, QString::fromLatin1(value.name) + QStringLiteral(" - ") + WriteFailure(error));
      return;
    }
  }
  for (size_t i = 0; i < row.sectionCells.size(); ++i) {
    if (row.sectionCells[i].isEmpty()) continue;
    // Sections are found by name, made from the place in sectionCells: the first is "S01", the
    // twelfth "S12". The index k found in the session can differ from i, and it is k that picks
    // the time. A section that is unknown or has no time in this lap is skipped.
    const int32_t k =
        FindSection(BoundSession(), QLatin1Char('S') + PadLeft(QString::number(i + 1), 2, QStringLiteral("0")));
    if (k < 0 || !lap.SectionTimes.InRange(k)) continue;
    try {
      const CellTarget t = cellOf(row.sectionCells[i]);
      book.SetNumber(t.sheet, t.row, t.column, Seconds(BoundSession(), lap.SectionTimes[k].SectionTime));
    } catch (const std::exception& error) {
      TellLap(lap.Lap, row.car, QStringLiteral("SectionTimes (%1) - ").arg(k) + WriteFailure(error));
      return;
    }
  }
  try {
    if (send) book.Flush();
  } catch (const std::exception& error) {
    TellLap(lap.Lap, row.car, WriteFailure(error));
    return;
  }
  // Reached only when none of the writes above failed.
  row.lastLapUpdated = lap.Lap;
}

// Writes the heading into each field's own cell, coloured, with the laps to follow below it. A
// failure is shown in the caption and does not keep the laps from being written.
void LiveExport::WriteTitles(Workbook& book) {
  if (!options.title || UpdateCar.RegNr.isEmpty()) return;
  if (book.SheetCount() < 1 && reloadWorkbook) reloadWorkbook();
  // The mask keeps the three colour bytes and drops the highest one, as SetFont takes a plain
  // $BBGGRR value.
  const uint32_t font = uint32_t(ContrastColor(TColor(options.titleColor), clBlack)) & 0xFFFFFF;
  try {
    for (int f = 0; f < kLiveFieldCount; ++f) {
      const LiveFieldSpec& spec = LiveFieldSpecs()[size_t(f)];
      const LiveCell& field = options.fields[size_t(f)];
      if (!field.on || !*spec.title) continue;
      const int sheet = book.FindSheet(field.sheet);
      if (sheet < 0) {
        NoteMissingSheet(field.sheet);
        continue;
      }
      const int row = CellRow(field.cell), column = ColumnNumber(field.cell);
      // The table holds the title for the gap within the class; when all cars are compared it is
      // plain "Diff".
      const QString title = LiveField(f) == LiveField::Diff && !options.byClass ? QStringLiteral("Diff")
                                                                                : QString::fromLatin1(spec.title);
      book.SetCell(sheet, row, column, title);
      book.SetFill(sheet, row, column, options.titleColor);
      book.SetFont(sheet, row, column, font, std::nullopt);
    }
    book.Flush();
  } catch (const std::exception& error) {
    caption = WriteFailure(error);
  }
}

// Writes the fields of one lap of UpdateCar. False means that the workbook refused the lap; a lap
// that does not exist or has no time is no failure and gives true, but does not move
// LastLapUpdated.
bool LiveExport::WriteLap(Workbook& book, int32_t lap) {
  QElapsedTimer timer;
  timer.start();
  if (UpdateCar.RegNr.isEmpty() || !UpdateCar.LapTimes.InRange(lap) || UpdateCar.LapTimes[lap].LapTime <= 0)
    return true;
  if (book.SheetCount() < 1 && reloadWorkbook) reloadWorkbook();
  const TLapTimes& L = UpdateCar.LapTimes[lap];
  // Used where a value cannot be worked out: it only refreshes the caption and touches no cell.
  auto progress = [&] { caption = UpdateTookCaption(double(timer.elapsed()) / 1000.0, TimeOfDay()); };
  // Tells whether an entry of a lap's order is a car of UpdateCar's class. The class comes from
  // the live list through the car number; an empty or unknown number does not count.
  auto classCar = [&](const TLapInfo& entry) {
    if (entry.Number.isEmpty()) return false;
    const TCompetitorInfo* car = Competitor(BoundSession(), entry.Number);
    return car && car->ClassName == UpdateCar.ClassName;
  };
  // The difference of two elapsed times in seconds, taken in 64 bits: with a scale of 1, 5412300
  // against 5410800 gives 1.5.
  auto gap = [&](const TLapInfo& later, const TLapInfo& earlier) {
    return double(int64_t(later.ElapsedTime) - int64_t(earlier.ElapsedTime)) / 1000.0 /
           TimeScaleOf(BoundSession().LiveSessionInfo);
  };
  // Finds the lap's crossing of a pit line. The line at the stored index must still bear the name
  // from the settings, which rules out an index that no longer fits the track's lines. A crossing
  // counts only with a time above 0 and the status "P".
  auto pitCrossing = [&](int32_t index, const QString& name) -> const TCrossingInfo* {
    if (index <= -1 || !BoundSession().TrackData.TimeLines.InRange(index) ||
        BoundSession().TrackData.TimeLines[index].Name != name)
      return nullptr;
    if (!L.Crossings.InRange(index)) return nullptr;
    const TCrossingInfo& crossing = L.Crossings[index];
    return crossing.ElapsedTime > 0 && crossing.CrossingStatus == QLatin1String("P") ? &crossing : nullptr;
  };
  // Tests the rows of all fields before the first write, so that a lap past the last row is
  // refused whole. Fields whose sheet is missing are left out, as they would not be written
  // anyway. The loops end before P2P: that field and those after it have no value here.
  for (int f = 0; f < int(LiveField::P2P); ++f) {
    const LiveCell& field = options.fields[size_t(f)];
    if (field.on && book.FindSheet(field.sheet) >= 0 && PastLastRow(field.cell, lap, UpdateCar.RegNr)) return false;
  }
  try {
    for (int f = 0; f < int(LiveField::P2P); ++f) {
      const LiveCell& field = options.fields[size_t(f)];
      if (!field.on) continue;
      const int sheet = book.FindSheet(field.sheet);
      if (sheet < 0) {
        NoteMissingSheet(field.sheet);
        continue;
      }
      // For a field at A1 lap 12 goes to row 13, leaving row 1 to the title.
      const int column = ColumnNumber(field.cell), base = CellRow(field.cell), row = base + lap;
      auto setText = [&](const QString& text) { book.SetCell(sheet, row, column, text); };
      auto setFeedText = [&](const QString& text) { book.SetText(sheet, row, column, text); };
      auto setNumber = [&](double value) { book.SetNumber(sheet, row, column, value); };
      auto fill = [&](uint32_t colour) { book.SetFill(sheet, row, column, colour); };
      switch (LiveField(f)) {
        case LiveField::Lap: setNumber(lap); break;
        // Initials join the first letter of the first word and the first letter of what follows; a
        // name of a single word stays whole. When the lap has no driver the car's own first and
        // last name are used, in full even with initials chosen.
        case LiveField::Driver: {
          QString name = L.Driver;
          if (options.driverInitials && !name.isEmpty()) {
            QString rest = name, first;
            NextField(QStringLiteral(" "), rest, first);
            if (!first.isEmpty() && !rest.isEmpty()) name = QString(first[0]) + rest[0];
          }
          if (L.Driver.isEmpty()) name = (UpdateCar.FirstName + QLatin1Char(' ') + UpdateCar.LastName).trimmed();
          setFeedText(name);
          break;
        }
        case LiveField::LapTime:
          setText(TimeText(BoundSession(), Seconds(BoundSession(), L.LapTime), options.lapTimeMinutes));
          break;
        case LiveField::TrackStatus:
          setFeedText(L.TrackStatus);
          // White is written too, so that a colour left in the cell by an earlier export does not
          // stay.
          if (options.colorCells)
            fill(L.TrackStatus.startsWith(QLatin1Char('G'))   ? kGreen
                 : L.TrackStatus.startsWith(QLatin1Char('Y')) ? kYellow
                                                              : kWhite);
          break;
        case LiveField::TOD: setText(ClockText(Seconds(BoundSession(), L.TOD), 0)); break;
        // Takes the highest speed over the sections whose type holds a "T" and whose time is above
        // 0 and below an hour. Length over milliseconds times 3,600,000 is distance per hour: 0.02
        // miles in 400 ms are 180, or 289.68 after the factor from miles to kilometres. The time
        // scale multiplies here because it divides times elsewhere. Without such a section the
        // result is 0.
        case LiveField::TopSpeed: {
          double top = 0;
          for (int32_t i = 0; i < L.SectionTimes.Length(); ++i) {
            if (!BoundSession().TrackData.Sections.InRange(i)) break;
            const TSectionData& section = BoundSession().TrackData.Sections[i];
            const int32_t t = L.SectionTimes[i].SectionTime;
            if (section.Length > 0 && section.SectionType.contains(QLatin1Char('T')) && t > 0 && t < 3'600'000)
              top = std::max(top, section.Length / t * 3'600'000.0 * TimeScaleOf(BoundSession().LiveSessionInfo));
          }
          if (BoundSession().LiveSessionInfo.Metric) top *= 1.609344;
          setText(PlainSeconds(top, Digits(BoundSession())));
          break;
        }
        case LiveField::ElapsedTime:
          setText(TimeText(BoundSession(), Seconds(BoundSession(), L.ElapsedTime), options.elapsedTimeMinutes));
          break;
        // A rank of 0 or less means that no position is known; the cell then keeps what it had.
        case LiveField::PIC:
          if (options.byClass) {
            if (L.ClassRank > 0)
              setNumber(L.ClassRank);
            else
              progress();
          } else if (L.Rank > 0) {
            setNumber(L.Rank);
          }
          break;
        case LiveField::Status:
          setFeedText(L.LapStatus);
          if (options.colorCells) fill(L.LapStatus == QLatin1String("P") ? kRed : kWhite);
          break;
        // Either the lap's own status or a crossing of the pit-in line makes it a pit lap. Only
        // the 1 is written; for other laps the cell is left untouched.
        case LiveField::PitStatus:
          if (L.LapStatus == QLatin1String("P") ||
              pitCrossing(BoundSession().PitInLineIndex, CurrentSettings().PitInLine)) {
            setText(QStringLiteral("1"));
            if (options.colorCells) fill(kRed);
          }
          break;
        case LiveField::PitInTime:
          if (const TCrossingInfo* crossing = pitCrossing(BoundSession().PitInLineIndex, CurrentSettings().PitInLine))
            setText(ClockText(Seconds(BoundSession(), crossing->ElapsedTime), Digits(BoundSession())));
          break;
        case LiveField::PitOutTime:
          if (const TCrossingInfo* crossing = pitCrossing(BoundSession().PitOutLineIndex, CurrentSettings().PitOutLine))
            setText(ClockText(Seconds(BoundSession(), crossing->ElapsedTime), Digits(BoundSession())));
          break;
        // The lap the class leader was on, less this one: 50 against 48 gives 2.
        case LiveField::TeamLapsDown: setText(QString::number(L.ClassLeaderLap - lap)); break;
        // Compares this car's elapsed time with the class leader's at the leader's own lap, so
        // whole laps of distance do not count. The first car of the class in that lap's order is
        // taken as the leader: 3605000 against 3590000 gives 15 seconds at a scale of 1. Pit laps
        // and the leaders overall or in class get no value.
        case LiveField::TeamDiffOnTrack: {
          if (L.LapStatus == QLatin1String("P") || L.Rank <= 1 || L.ClassRank <= 1) break;
          const LapPositionList* list = LapList(BoundSession(), L.ClassLeaderLap);
          if (!list) break;
          for (int32_t p = 1; p < list->Length(); ++p) {
            if (!classCar((*list)[p])) continue;
            // A class leader without a record of that lap: nothing to compare with.
            const TCompetitorInfo* leader = Competitor(BoundSession(), (*list)[p].Number);
            if (leader && leader->LapTimes.InRange(L.ClassLeaderLap))
              setText(
                  PlainSeconds(Seconds(BoundSession(), L.ElapsedTime - leader->LapTimes[L.ClassLeaderLap].ElapsedTime),
                               Digits(BoundSession())));
            // Only the first car of the class is looked at, whether or not it has a record of the
            // lap.
            break;
          }
          break;
        }
        // The distance to the car in front. By class the search runs from the position before ours
        // towards the leader: at rank 5, with other classes at 4 and 3, the car at 2 is used. A
        // class leader's cell is left alone, while without classes the leader's cell is emptied.
        case LiveField::GapBehind: {
          const LapPositionList* list = LapList(BoundSession(), lap);
          if (options.byClass) {
            if (L.ClassRank <= 1 || !list || L.Rank >= list->Length() || L.Rank < 1) break;
            int32_t found = -1;
            // Stops at the first match, which is the nearest car of the class ahead.
            for (int32_t p = L.Rank - 1; p >= 1 && found < 0; --p)
              if (classCar((*list)[p])) found = p;
            if (found > 0) {
              setNumber(gap((*list)[L.Rank], (*list)[found]));
            } else {
              setText(QString());
              progress();
            }
          } else if (L.Rank > 1 && list && L.Rank < list->Length() && (*list)[L.Rank].ElapsedTime > 0) {
            setNumber(gap((*list)[L.Rank], (*list)[L.Rank - 1]));
          } else {
            setText(QString());
            if (L.Rank != 1) progress();
          }
          break;
        }
        // The distance to the leader of the same lap, or to the first car of the class in it. The
        // class leader finds itself and gets 0. Without classes a value that cannot be worked out
        // is shown as "-", by class as an empty cell.
        case LiveField::Diff: {
          const LapPositionList* list = LapList(BoundSession(), lap);
          if (options.byClass) {
            if (L.ClassRank <= 0 || !list) {
              progress();
              break;
            }
            int32_t found = -1;
            for (int32_t p = 1; p < list->Length() && found < 0; ++p)
              if (classCar((*list)[p])) found = p;
            if (found > 0 && list->InRange(L.Rank)) {
              setNumber(gap((*list)[L.Rank], (*list)[found]));
            } else {
              setText(QString());
              progress();
            }
          } else if (L.Rank > 0 && list && list->Length() > 1 && list->InRange(L.Rank) && (*list)[1].ElapsedTime > 0) {
            setNumber(gap((*list)[L.Rank], (*list)[1]));
          } else {
            setText(QStringLiteral("-"));
            progress();
          }
          break;
        }
        case LiveField::GapAhead: {
          // The car behind finishes its lap after ours: the previous row's value is completed now.
          auto write = [&](int32_t m, int targetRow) {
            // Both the order and the car's record are taken for lap m, not for the lap being
            // written, since this runs for the previous lap as well.
            const LapPositionList* list = LapList(BoundSession(), m);
            const TLapTimes* M = UpdateCar.LapTimes.InRange(m) ? &UpdateCar.LapTimes[m] : nullptr;
            if (options.byClass) {
              // The car behind sits at Rank + 1, so that place has to exist in the list; otherwise
              // the cell stays as it is.
              if (!M || M->ClassRank <= 0 || !list || M->Rank < 1 || M->Rank + 1 >= list->Length()) {
                progress();
                return;
              }
              int32_t found = -1;
              for (int32_t p = M->Rank + 1; p < list->Length() && found < 0; ++p)
                if (classCar((*list)[p])) found = p;
              if (found > 0) {
                book.SetNumber(sheet, targetRow, column, gap((*list)[found], (*list)[M->Rank]));
              } else {
                book.SetCell(sheet, targetRow, column, QString());
                progress();
              }
            } else if (M && M->Rank > 0 && list && M->Rank + 1 < list->Length() &&
                       (*list)[M->Rank + 1].ElapsedTime > 0) {
              book.SetNumber(sheet, targetRow, column, gap((*list)[M->Rank + 1], (*list)[M->Rank]));
            } else {
              book.SetCell(sheet, targetRow, column, QStringLiteral("-"));
              progress();
            }
          };
          // An empty cell or "-" means that the follower had not finished that lap when it was
          // written. Lap 10 may show "-" at first and is worked out again when lap 11 comes; a
          // value already there is kept. In a running Calc this reading sends the held writes
          // first.
          if (lap > 1) {
            const QString previous = book.CellText(sheet, row - 1, column);
            if (previous.isEmpty() || previous == QLatin1String("-")) write(lap - 1, row - 1);
          }
          write(lap, row);
          break;
        }
        default: break;
      }
    }
    // A book that holds writes back sends the row now: the lap counts only once it is there.
    book.Flush();
    LastLapUpdated = lap;
  } catch (const std::exception& error) {
    // Cells written before the failure may remain in the sheet, but LastLapUpdated has not been
    // moved to this lap.
    TellLap(lap, UpdateCar.RegNr, WriteFailure(error));
    return false;
  }
  return true;
}
