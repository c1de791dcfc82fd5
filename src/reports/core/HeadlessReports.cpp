/*
 * Makes one report as CSV bytes without a window. The part of the request before the first slash
 * picks the branch; each branch gathers its options, fills a table or grid bound to the session
 * and returns it as CSV. Reports on the displayed state call SelectDisplaySource before they read
 * it. An unknown kind, or a report lacking the session database it needs, sets the error and
 * returns nothing; success leaves the error untouched, so the caller passes it in empty.
 */
#include "reports/core/HeadlessReports.h"

#include <QTime>
#include <cmath>

#include "analysis/core/LapTimesTable.h"
#include "grids/cells/TableCsv.h"
#include "model/DisplaySource.h"
#include "model/Session.h"
#include "model/Ranking.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "platform/TextEncoding.h"
#include "utils/FormerItemNames.h"
#include "reports/core/DriveTimes.h"
#include "reports/core/DriverPerformance.h"
#include "reports/core/StintReport.h"
#include "reports/core/TimeCardTable.h"

namespace {

// A file of an earlier version holds some items under their former names.
bool Read(const IniFile* ini, const QString& section, const QString& item, bool value) {
  // The given value is the default twice over: without a settings file, and for an item the file
  // lacks.
  return ini ? ini->ReadBool(section, MenuStateKey(*ini, section, item), value) : value;
}

}  // namespace

namespace {

// Estimated stints say so above their table, as the windows say it in their captions.
QByteArray WithEstimateNote(const Session& session, const QString& title, QByteArray table) {
  // The note only decides whether a heading is needed; the line written above the table is the
  // title.
  if (PitTimesEstimateNote(session).isEmpty()) return table;
  return title.toUtf8() + "\r\n" + table;
}

}  // namespace

QByteArray ReportCsv(Session& session, const QString& report, const QString& settingsFile, QString& error) {
  std::unique_ptr<IniFile> ini;
  // Without a path ini stays null, and every read below falls back to its default.
  if (!settingsFile.isEmpty()) ini = std::make_unique<IniFile>(settingsFile);
  // The kind ignores case, while the car list after the slash keeps its own: "TimeCard/12" gives
  // "timecard" and "12".
  const QString kind = report.section(u'/', 0, 0).toLower();
  if (kind == u"timecard") {
    TimeCardOptions options;
    const QString section = QStringLiteral("frmTimeCard");
    options.ShowAsSpeed = Read(ini.get(), section, QStringLiteral("mnuShowSpeed"), false);
    options.IncludeInvalidatedLaps = Read(ini.get(), section, QStringLiteral("mnuIncludeInvalid"), false);
    options.IncludeSessionSummary = Read(ini.get(), section, QStringLiteral("mnuIncludeSessionSummary"), false);
    const QString cars = report.section(u'/', 1);
    // "timecard" and "timecard/" both mean all cars.
    options.ShowAllCars = cars.trimmed().isEmpty();
    TimeCardTable card(session);
    card.Ensure(1);
    card.Refresh(cars, options, SessionDb().TnSDatabase);
    return WorkTableCsv(card.Work().Table());
  }
  if (kind == u"laptimes") {
    // One display pass over the final state, ranked by the standings as the window's grid ranks them.
    SelectDisplaySource(session);
    // Ranking is skipped when the session has no cars.
    if (!session.LiveCompetitors.IsEmpty()) RankByStandings(session);
    LapTimesOptions options;
    const QString section = QStringLiteral("F3");
    // Each option passes its own initial value as the default, so an item missing from the file
    // leaves LapTimesOptions as constructed.
    options.ShowAll = Read(ini.get(), section, QStringLiteral("mnuShowAll"), options.ShowAll);
    options.SortByLapTimes = Read(ini.get(), section, QStringLiteral("mnuSortByLapTimes"), options.SortByLapTimes);
    options.VsLaps = Read(ini.get(), section, QStringLiteral("mnuVsLaps"), options.VsLaps);
    options.TimeOfDay = Read(ini.get(), section, QStringLiteral("mnuTOD"), options.TimeOfDay);
    options.ShowAsSpeed = Read(ini.get(), section, QStringLiteral("mnuShowSpeed"), options.ShowAsSpeed);
    options.ShowAverages = Read(ini.get(), section, QStringLiteral("mnuShowAverages"), options.ShowAverages);
    options.TowFilter = Read(ini.get(), section, QStringLiteral("mnuTowFilter"), options.TowFilter);
    options.HighlightTow = Read(ini.get(), section, QStringLiteral("mnuHighlightTow"), options.HighlightTow);
    options.StintAverages = Read(ini.get(), section, QStringLiteral("mnuStintAverages"), options.StintAverages);
    options.Hundredths = Read(ini.get(), section, QStringLiteral("mnusnn"), options.Hundredths);
    LapTimesTable table(session);
    CellTable grid(1, 1);
    table.Build(grid, options);
    return CellTableCsv(grid);
  }
  // The reports over the stints read the session database of the run.
  QStringList cars;
  // Entries without a number are left out. This list serves the three reports below, unless a
  // stints request names its own cars.
  for (int32_t i = 0; i < session.LiveCompetitors.Length(); ++i)
    if (!session.LiveCompetitors[i].RegNr.isEmpty()) cars << session.LiveCompetitors[i].RegNr;
  const int32_t scale = TimeScaleOf(session.LiveSessionInfo);
  // Times here are milliseconds times scale: 21600000 at scale 1. Starting from int64_t keeps the
  // product from overflowing at large scales.
  const int64_t window = int64_t(6) * 3600000 * scale;  // the drive times report's defaults: 6 h, 4 h
  if (kind == u"stints") {
    const QString list = report.section(u'/', 1);
    StintReportTable table(session, 0);
    table.Refresh(list.isEmpty() ? cars : StintReportCars(session, list, false, false), window);
    return WithEstimateNote(session, StintTimesTitle(session), WorkTableCsv(table.Work().Table()));
  }
  // Must stay ahead of both branches, since they dereference the database pointer.
  if ((kind == u"drivetimes" || kind == u"driverperformance") && !SessionDb().TnSDatabase) {
    error = QStringLiteral("--report ") + kind + QStringLiteral(": needs the session database (no --no-db)");
    return {};
  }
  if (kind == u"drivetimes") {
    SelectDisplaySource(session);
    DriveTimeParams params;
    params.scale = scale;
    // The session's seconds are brought to the unit of W and M: 3600 seconds at scale 10 become
    // 36000000.
    params.E = session.DisplaySessionInfo.ElapsedTime * 1000.0 * scale;
    params.D = session.DisplaySessionInfo.SessionDuration * 1000.0 * scale;
    params.W =
        ini ? ini->ReadInt64(QStringLiteral("frmDriveTimesReport"), QStringLiteral("DriveTimeWindow"), window) : window;
    // Multiplied before dividing, as 2 / 3 alone would be 0 in integers: 21600000 gives 14400000,
    // four hours. The default follows the built-in window, not a DriveTimeWindow read from the
    // file. A value from the file is used as it stands, with no scale applied.
    params.M =
        ini ? ini->ReadInt64(QStringLiteral("frmDriveTimesReport"), QStringLiteral("DriveTimeMax"), window * 2 / 3)
            : window * 2 / 3;
    params.project = Read(ini.get(), QStringLiteral("frmDriveTimesReport"), QStringLiteral("mnuWindowFuture"), true);
    DriveTimesTable table(session, 0);
    table.Refresh(cars, {}, params, *SessionDb().TnSDatabase);
    return WithEstimateNote(session, DriveTimesTitle(session), WorkTableCsv(table.Work().Table()));
  }
  if (kind == u"driverperformance") {
    SelectDisplaySource(session);
    const QString section = QStringLiteral("frmDriverPerformance");
    DriverPerformanceTable table(session, 0);
    // Counts above 1 are numbers of laps, others a share: 3.0 takes the three best laps, 0.5 would
    // take 10 of 20. With no rating filter passed, drivers of every rating are listed.
    table.Refresh(cars, ini ? ini->ReadFloat(section, QStringLiteral("CountA"), 3.0) : 3.0,
                  ini ? ini->ReadFloat(section, QStringLiteral("CountB"), 10.0) : 10.0, *SessionDb().TnSDatabase);
    return WorkTableCsv(table.Work().Table());
  }
  // An empty request ends here too; the message repeats the report as typed, not the lowered kind.
  error = QStringLiteral("--report: no report ") + report +
          QStringLiteral(" (timecard[/CARS], laptimes, stints[/CARS], drivetimes, driverperformance)");
  return {};
}
