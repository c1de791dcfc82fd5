// teskaro-headless: runs the timing core without windows. Replays a raw session log through the
// feed buffer, the decoder and the drain at full speed, and prints or saves what came out.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QLockFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <functional>
#include <memory>
#include <optional>

#include "feeds/InputDrain.h"
#include "feeds/LiveFeed.h"
#include "feeds/LogClock.h"
#include "feeds/LogReplay.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/ReplayStopPoints.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RunArguments.h"
#include "feeds/SessionFollower.h"
#include "feeds/SessionHost.h"
#include "feeds/ZidClient.h"
#include "model/DisplayOptions.h"
#include "model/Lookups.h"
#include "model/MemoryRelease.h"
#include "model/ModelSettings.h"
#include "model/TrackLayout.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/HeapTuning.h"
#include "platform/IniFile.h"
#include "platform/WriteProblems.h"
#include "store/CsvExport.h"
#include "store/CsvImport.h"
#include "store/DatabaseRetry.h"
#include "store/SessionDatabase.h"
#include "store/SessionDatabaseMemory.h"
#include "store/SessionFiles.h"
#include "store/SessionUi.h"
#include "store/SnapshotStream.h"
#include "utils/Compression.h"
#include "utils/ProgramLocation.h"
#include "utils/SingleInstance.h"

#ifdef TESKARO_HEADLESS_GRIDS
#include "grids/cells/ColourRules.h"
#include "grids/cells/FastestSplits.h"
#include "grids/cells/GridOptions.h"
#include "grids/cells/LiveSectionColumns.h"
#include "grids/cells/LiveSectionRows.h"
#include "grids/cells/ResultsGrid.h"
#include "grids/cells/TableCsv.h"
#include "model/GridSettings.h"
#include "model/Ranking.h"
#include "model/Registry.h"
#endif
#ifdef TESKARO_HEADLESS_VIEWS
#include "views/core/FieldsFiles.h"
#include "views/core/ScoreboardStyle.h"
#include "views/core/ScoreboardTable.h"
#include "widgets/CellTable.h"
#endif
#ifdef TESKARO_HEADLESS_CHARTS
#include <QSaveFile>

#include "graphs/chart/GraphAnalysis.h"
#endif
#ifdef TESKARO_HEADLESS_TRACKMAP
#include <QGuiApplication>

#include "trackmap/core/MapFit.h"
#include "trackmap/core/MapPositionCheck.h"
#endif
#ifdef TESKARO_HEADLESS_REPORTS
#include "reports/core/HeadlessReports.h"
#endif
#ifdef TESKARO_HEADLESS_ANALYSIS
#include "analysis/core/BestLapAnalysis.h"
#include "analysis/core/SplitAnalysis.h"
#include "analysis/core/TrapSpeeds.h"
#endif
#ifdef TESKARO_HEADLESS_PITS
#include "pits/core/PitCalculator.h"
#include "pits/core/PitStopAnalysis.h"
#endif
#ifdef TESKARO_HEADLESS_EXPORT
#include "export/core/HeadlessExport.h"
#endif

namespace {

struct Settings {
  QString pitCalc;         // --pit-calc pairs
  QString pitAnalysis;     // --pit-analysis FILE
  QString workbook;        // --workbook FILE
  QString exports;         // --export NAME@SHEET!CELL,...
  QString report;          // --report timecard[/CARS]|laptimes|splits|trapspeeds|bestlaps
  QString reportSettings;  // --settings FILE
  RunArguments run;        // the options the window reads alike
  bool noDatabase = false;
  QString saveBin;
  QString saveCsv;
  QString load;
  QString connect;      // HOST:PORT of a live results feed
  int32_t seconds = 0;  // with connect: stop after this long (0: when the server closes)
  int32_t relayPort = -1;
  QString results;             // column codes of a results grid to print after the run
  bool liveSections = false;   // print the live sections grid after the run
  bool fastestSplits = false;  // print the fastest splits grid after the run
  bool scoreboard = false;     // print a new wall scoreboard's rows after the run
  QString teamCar;             // the team car for both
  QString liveOptions;         // items of the two grids switched on ("name") or off ("-name")
  QString chart;               // the chart menu item of an analysis to run once (--chart)
  QString chartCars;           // its cars, comma-separated
  QString chartItems;          // further items checked ("name") or unchecked ("-name")
  QString chartCsv;            // where its Save CSV goes
  QString mapFit;              // a track shape file to fit (--map-fit FILE W H)
  int32_t mapWidth = 0;
  int32_t mapHeight = 0;
  double mapAngle = 0.0;
  bool mapCheck = false;  // --map-check: the map's placement over the --replay log

  // ZID V2 (ZidArguments, RunZid; the replay is run.ZidReplay)
  QString zidConnect;  // HOST:PORT of a ZID V2 data server
  QString zidUser = QStringLiteral("username");
  bool zidNoTls = false;
  QString zidPin;  // SHA-256 fingerprint of a server certificate to trust
  int32_t zidRelayPort = -1;
};

void PrintError(const QString& text) { std::fprintf(stderr, "teskaro-headless: %s\n", qPrintable(text)); }

// The session database's messages printed as they came: the write problems printed at the end
// leave them out, a message being told once.
QSet<QString>& DatabaseMessagesPrinted() {
  static QSet<QString> printed;
  return printed;
}

// ---- ZID V2: the options and the run ----

struct ZidArguments {
  explicit ZidArguments(QCommandLineParser& parser) { parser.addOptions({connect, user, noTls, pin, relayPort}); }
  // False (with the reason printed) on a bad value.
  bool Read(const QCommandLineParser& parser, Settings& settings) const {
    settings.zidConnect = parser.value(connect);
    if (parser.isSet(user)) settings.zidUser = parser.value(user);
    settings.zidNoTls = parser.isSet(noTls);
    settings.zidPin = parser.value(pin);
    bool ok = true;
    if (parser.isSet(relayPort)) settings.zidRelayPort = parser.value(relayPort).toInt(&ok);
    if (!ok || settings.zidRelayPort > 65535) {
      PrintError(QStringLiteral("--zid-relay-port needs a port number"));
      return false;
    }
    return true;
  }

  const QCommandLineOption connect{
      QStringLiteral("zid-connect"),
      QStringLiteral(
          "Follow a ZID V2 data server (password from TESKARO_ZID_PASSWORD) until it closes or --seconds pass."),
      QStringLiteral("HOST:PORT")};
  const QCommandLineOption user{QStringLiteral("zid-user"), QStringLiteral("With --zid-connect: the login user."),
                                QStringLiteral("U")};
  const QCommandLineOption noTls{QStringLiteral("no-tls"),
                                 QStringLiteral("With --zid-connect: plain TCP instead of TLS.")};
  const QCommandLineOption pin{
      QStringLiteral("zid-pin"),
      QStringLiteral("With --zid-connect: trust the server certificate with this SHA-256 fingerprint (AB:CD:...) "
                     "although the system's certificate store does not."),
      QStringLiteral("FINGERPRINT")};
  const QCommandLineOption relayPort{
      QStringLiteral("zid-relay-port"),
      QStringLiteral("With --zid-connect: pass the stream on to other stations on port P."), QStringLiteral("P")};
};

// Replays or follows a ZID V2 stream through the host's client, as the window does; counts on
// standard error.
void RunZid(const Settings& settings, SessionHost& host) {
  QElapsedTimer clock;
  clock.start();
  ZidClient& client = host.Zid();
  QEventLoop loop;
  // Race control's messages as the main window would announce them, one line each; beside a CSV
  // on standard output (the summary, a grid, a report) they go to standard error, so the output
  // stays the CSV alone.
  const bool csvOut = settings.run.Summary || !settings.results.isEmpty() || settings.liveSections ||
                      settings.fastestSplits || settings.scoreboard || !settings.report.isEmpty();
  FILE* messages = csvOut ? stderr : stdout;
  QObject::connect(&client, &ZidClient::FOnNewMessage, [messages](const TRCMessage& message) {
    QString line = QStringLiteral("race control ") + FormatDateTime(u"hh:nn:ss", message.timestamp);
    if (!message.Group.isEmpty()) line += QStringLiteral(" [") + message.Group + u']';
    line += u' ' + message.rcmessage + u'\n';
    std::fputs(line.toUtf8().constData(), messages);
    std::fflush(messages);
  });
  if (!settings.run.ZidReplay.isEmpty() && !host.ZidReplayToEnd(settings.run.ZidReplay))
    throw EInOutError(QStringLiteral("cannot read ") + settings.run.ZidReplay);
  if (!settings.zidConnect.isEmpty()) {
    const qsizetype colon = settings.zidConnect.lastIndexOf(u':');
    bool portOk = false;
    const int port = colon > 0 ? settings.zidConnect.mid(colon + 1).toInt(&portOk) : 0;
    if (!portOk || port <= 0 || port > 65535)
      throw EConvertError(QStringLiteral("--zid-connect needs HOST:PORT, not ") + settings.zidConnect);
    ZidOptions& options = client.Options();
    options.cbxZIDServer = settings.zidConnect.left(colon);
    options.edtZIDPort = QString::number(port);
    options.edtUserName = settings.zidUser;
    options.edtPassword = qEnvironmentVariable("TESKARO_ZID_PASSWORD");
    options.ckSSL = !settings.zidNoTls;
    options.CertificatePin = settings.zidPin;
    options.ckZID = true;
    QObject::connect(&client, &ZidClient::MemoLine,
                     [](const QString& line) { std::fprintf(stderr, "zid: %s\n", qPrintable(line)); });
    // Without a time limit the run ends when the server closes the connection or refuses it.
    if (settings.seconds <= 0) {
      QObject::connect(&client, &ZidClient::Disconnected, &loop, &QEventLoop::quit);
      QObject::connect(&client, &ZidClient::OptionsChanged, &loop, [&client, &loop] {
        if (!client.Options().ckZID) loop.quit();
      });
    }
    if (settings.zidRelayPort >= 0) {
      options.ckZIDRelayServer = true;
      options.edtZIDRelayServerPort = QString::number(settings.zidRelayPort);
      client.toggleZIDRelayServer();
    }
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (settings.seconds > 0) deadline.start(settings.seconds * 1000);
    client.toggleZID();
    client.EnableHealthTimer(true);
    if (client.Options().ckZID) loop.exec();
    client.tmrProcessZIDTimer();  // what arrived last
    client.FlushResult();
    if (!client.CertificateRefusal().isEmpty()) throw EInOutError(client.CertificateRefusal());
    if (!client.LoginRefusal().isEmpty()) throw EInOutError(client.LoginRefusal());
    if (!client.WasConnected())
      throw EInOutError(QStringLiteral("could not connect to the ZID server ") + settings.zidConnect);
  }
  std::fprintf(stderr,
               "zid chunks %lld, lines dispatched %lld, error-log lines %lld, dropped bytes %lld, wall time %.3f s\n",
               static_cast<long long>(client.incount), static_cast<long long>(client.proccount),
               static_cast<long long>(client.ErrorLines), static_cast<long long>(client.DroppedInputBytes),
               clock.nsecsElapsed() / 1e9);
}

// Fills settings from the command line; false (with the reason printed) on a bad command line.
// help is set when only the help was asked for.
bool ParseArguments(const QStringList& arguments, Settings& settings, bool& help) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Runs the timing core without windows."));
  parser.addHelpOption();
  // The options the window reads too, by the same reader.
  const RunArgumentsReader shared(parser);
  const QCommandLineOption noDb(QStringLiteral("no-db"), QStringLiteral("Do not write the session database."));
  const QCommandLineOption saveBin(QStringLiteral("save-bin"), QStringLiteral("Save the session snapshot file."),
                                   QStringLiteral("FILE"));
  const QCommandLineOption saveCsv(QStringLiteral("save-csv"), QStringLiteral("Save the session CSV file."),
                                   QStringLiteral("FILE"));
  const QCommandLineOption load(QStringLiteral("load"), QStringLiteral("Load a session snapshot file (.bin)."),
                                QStringLiteral("FILE"));
  const QCommandLineOption connect(QStringLiteral("connect"),
                                   QStringLiteral("Follow a live results feed until the server closes."),
                                   QStringLiteral("HOST:PORT"));
  const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("With --connect: stop after N seconds."),
                                   QStringLiteral("N"));
  const QCommandLineOption relayPort(QStringLiteral("relay-port"),
                                     QStringLiteral("With --connect: pass the feed on to other stations on port P."),
                                     QStringLiteral("P"));
  parser.addOptions({noDb, saveBin, saveCsv, load, connect, seconds, relayPort});
#ifdef TESKARO_HEADLESS_GRIDS
  const QCommandLineOption results(
      QStringLiteral("results"),
      QStringLiteral("Print the results grid with these column codes (comma-separated) as CSV."),
      QStringLiteral("CODES"));
  parser.addOption(results);
  const QCommandLineOption liveSections(QStringLiteral("live-sections"),
                                        QStringLiteral("Print the live sections grid as CSV (cell markers kept)."));
  const QCommandLineOption fastestSplits(QStringLiteral("fastest-splits"),
                                         QStringLiteral("Print the fastest splits grid as CSV."));
  const QCommandLineOption teamCar(
      QStringLiteral("team-car"), QStringLiteral("The team car, followed from the first record."), QStringLiteral("N"));
  const QCommandLineOption liveOptions(
      QStringLiteral("live-options"),
      QStringLiteral("Items of the main window's options, comma-separated, switched on (name) or off (-name) "
                     "before the two grids are printed, e.g. -mnuClearSectionsonNewLap,-mnuHideDeltas."),
      QStringLiteral("ITEMS"));
  parser.addOptions({liveSections, fastestSplits, teamCar, liveOptions});
#endif
#ifdef TESKARO_HEADLESS_VIEWS
  const QCommandLineOption scoreboard(
      QStringLiteral("scoreboard"),
      QStringLiteral("Print the rows of a new wall scoreboard (PopUps > Scoreboard, its start options) as CSV."));
  parser.addOption(scoreboard);
#endif
#ifdef TESKARO_HEADLESS_CHARTS
  const QCommandLineOption chart(QStringLiteral("chart"),
                                 QStringLiteral("Run one pass of a graph window's analysis, named by its menu item "
                                                "(mnuLapTimeAnalysis, mnuAverageLaptimes, mnuSectionAnalysis ...)."),
                                 QStringLiteral("ITEM"));
  const QCommandLineOption chartCars(QStringLiteral("chart-cars"), QStringLiteral("The chart's cars, comma-separated."),
                                     QStringLiteral("LIST"));
  const QCommandLineOption chartItems(QStringLiteral("chart-items"),
                                      QStringLiteral("Further chart menu items checked (name) or unchecked (-name), "
                                                     "comma-separated, e.g. mnuByDriver,mnuvsTimeOfDay."),
                                      QStringLiteral("NAMES"));
  const QCommandLineOption chartCsv(QStringLiteral("chart-csv"), QStringLiteral("Write the chart's Save CSV here."),
                                    QStringLiteral("FILE"));
  parser.addOptions({chart, chartCars, chartItems, chartCsv});
#endif
#ifdef TESKARO_HEADLESS_TRACKMAP
  const QCommandLineOption mapFit(QStringLiteral("map-fit"),
                                  QStringLiteral("Load a track shape file and fit it to W x H (--map-fit FILE W H)."),
                                  QStringLiteral("FILE"));
  const QCommandLineOption angle(QStringLiteral("angle"), QStringLiteral("With --map-fit: the map's turn in degrees."),
                                 QStringLiteral("A"));
  const QCommandLineOption mapCheck(
      QStringLiteral("map-check"),
      QStringLiteral("With --map-fit and --replay: place the field on the fitted map every 100 ms of log time and "
                     "report cars outside their sector, past the car ahead or moving faster than a car can."));
  parser.addOptions({mapFit, angle, mapCheck});
#endif
#ifdef TESKARO_HEADLESS_PITS
  const QCommandLineOption pitCalc(
      QStringLiteral("pit-calc"),
      QStringLiteral("Run the pit window calculator on KEY=VALUE,... (duration, lap, yellow-lap, yellow-laps, length, "
                     "capacity, green, yellow, pace, pit, laps, metric) and print laps, stops, green ETA, laps with "
                     "yellow, yellow ETA."),
      QStringLiteral("PAIRS"));
  parser.addOption(pitCalc);
  const QCommandLineOption pitAnalysis(
      QStringLiteral("pit-analysis"),
      QStringLiteral("After the replay or load, write the pit stop analysis of every car as CSV (as Save CSV does)."),
      QStringLiteral("FILE"));
  parser.addOption(pitAnalysis);
#endif
#if defined(TESKARO_HEADLESS_REPORTS) || defined(TESKARO_HEADLESS_ANALYSIS)
  const QCommandLineOption report(
      QStringLiteral("report"),
      QStringLiteral("Print a report's rows as CSV after the replay: timecard[/CARS], laptimes, "
                     "splits, trapspeeds, bestlaps."),
      QStringLiteral("NAME"));
  const QCommandLineOption reportSettings(QStringLiteral("settings"),
                                          QStringLiteral("With --report: the window options of this settings file."),
                                          QStringLiteral("FILE"));
  parser.addOptions({report, reportSettings});
#endif
#ifdef TESKARO_HEADLESS_EXPORT
  const QCommandLineOption workbook(
      QStringLiteral("workbook"), QStringLiteral("With --export: the .xlsx workbook (made with Sheet1 when missing)."),
      QStringLiteral("FILE"));
  const QCommandLineOption exportTo(
      QStringLiteral("export"),
      QStringLiteral("After the replay or load, write into --workbook: NAME@SHEET!CELL,... "
                     "with NAME fastlap, theoretical, tow, bestsectors, bestlapsectors, averages, "
                     "sectorlog, stints or live/CAR."),
      QStringLiteral("LIST"));
  parser.addOptions({workbook, exportTo});
#endif
  const ZidArguments zidArguments(parser);
  if (!parser.parse(arguments)) {
    PrintError(parser.errorText());
    return false;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    help = true;
    std::fputs(qPrintable(parser.helpText()), stdout);
    return false;
  }
  QStringList positional = parser.positionalArguments();
#ifdef TESKARO_HEADLESS_TRACKMAP
  if (parser.isSet(mapFit)) {
    bool okW = false, okH = false, okA = true;
    if (positional.size() >= 2) {
      settings.mapWidth = positional[0].toInt(&okW);
      settings.mapHeight = positional[1].toInt(&okH);
      positional = positional.mid(2);
    }
    if (parser.isSet(angle)) settings.mapAngle = parser.value(angle).toDouble(&okA);
    if (!okW || !okH || !okA) {
      PrintError(QStringLiteral("--map-fit needs FILE W H (whole numbers) and --angle a number"));
      return false;
    }
    settings.mapFit = parser.value(mapFit);
  }
  settings.mapCheck = parser.isSet(mapCheck);
  if (settings.mapCheck && (settings.mapFit.isEmpty() || parser.value(QStringLiteral("replay")).isEmpty())) {
    PrintError(QStringLiteral("--map-check needs --map-fit FILE W H and --replay LOG"));
    return false;
  }
#endif
#ifdef TESKARO_HEADLESS_PITS
  settings.pitCalc = parser.value(pitCalc);
  settings.pitAnalysis = parser.value(pitAnalysis);
#endif
#ifdef TESKARO_HEADLESS_EXPORT
  settings.workbook = parser.value(workbook);
  settings.exports = parser.value(exportTo);
  if (settings.exports.isEmpty() != settings.workbook.isEmpty()) {
    PrintError(QStringLiteral("--workbook and --export go together"));
    return false;
  }
#endif
#if defined(TESKARO_HEADLESS_REPORTS) || defined(TESKARO_HEADLESS_ANALYSIS)
  settings.report = parser.value(report);
  settings.reportSettings = parser.value(reportSettings);
#endif
  if (!positional.isEmpty()) {
    PrintError(QStringLiteral("unexpected argument ") + positional.constFirst());
    return false;
  }
  QString error;
  if (!shared.Read(parser, settings.run, error)) {
    PrintError(error);
    return false;
  }
  settings.noDatabase = parser.isSet(noDb);
  settings.saveBin = parser.value(saveBin);
  settings.saveCsv = parser.value(saveCsv);
  settings.load = parser.value(load);
  settings.connect = parser.value(connect);
#ifdef TESKARO_HEADLESS_GRIDS
  settings.results = parser.value(results);
  settings.liveSections = parser.isSet(liveSections);
  settings.fastestSplits = parser.isSet(fastestSplits);
  settings.teamCar = parser.value(teamCar);
  settings.liveOptions = parser.value(liveOptions);
#endif
#ifdef TESKARO_HEADLESS_VIEWS
  settings.scoreboard = parser.isSet(scoreboard);
#endif
#ifdef TESKARO_HEADLESS_CHARTS
  settings.chart = parser.value(chart);
  settings.chartCars = parser.value(chartCars);
  settings.chartItems = parser.value(chartItems);
  settings.chartCsv = parser.value(chartCsv);
  if (!settings.chart.isEmpty() && settings.chartCsv.isEmpty()) {
    PrintError(QStringLiteral("--chart needs --chart-csv FILE"));
    return false;
  }
#endif
  bool ok = true;
  if (parser.isSet(seconds)) settings.seconds = parser.value(seconds).toInt(&ok);
  if (!ok || settings.seconds < 0) {
    PrintError(QStringLiteral("--seconds needs a whole number of seconds"));
    return false;
  }
  if (parser.isSet(relayPort)) settings.relayPort = parser.value(relayPort).toInt(&ok);
  if (!ok || settings.relayPort > 65535) {
    PrintError(QStringLiteral("--relay-port needs a port number"));
    return false;
  }
  if (!zidArguments.Read(parser, settings)) return false;
  return true;
}

#ifdef TESKARO_HEADLESS_CHARTS
// One refresh pass of a graph window's analysis over the final state, its cars a custom list, and
// the chart's Save CSV.
bool WriteChartCsv(const Settings& settings) {
  PointDisplayAtLive(CurrentSession());
  chart::GraphAnalysis graph{CurrentSession()};
  if (!graph.Menu.Find(settings.chart)) {
    PrintError(QStringLiteral("--chart: no chart menu item ") + settings.chart);
    return false;
  }
  for (const QString& raw : settings.chartItems.split(u',', Qt::SkipEmptyParts)) {
    const QString item = raw.trimmed();
    const bool off = item.startsWith(u'-');
    const QString name = off ? item.mid(1) : item;
    if (!graph.Menu.Find(name)) {
      PrintError(QStringLiteral("--chart-items: no chart menu item ") + name);
      return false;
    }
    graph.Menu.SetChecked(name, !off);
  }
  graph.Menu.SetChecked(QStringLiteral("mnuCustomCarList"), true);
  for (const QString& car : settings.chartCars.split(u',', Qt::SkipEmptyParts)) graph.CarList << car.trimmed();
  graph.Menu.SetChecked(settings.chart, true);
  graph.toggleChartMenuItem(settings.chart);
  QSaveFile file(settings.chartCsv);
  const QByteArray csv = graph.DataTableCsv().toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !CommitSaveFile(file)) {
    PrintError(QStringLiteral("cannot save ") + settings.chartCsv + QStringLiteral(": ") + file.errorString());
    return false;
  }
  std::fprintf(stderr, "%s: %s, %d series\n", qPrintable(settings.chartCsv), qPrintable(graph.Chart.Title),
               static_cast<int>(graph.Chart.Series.size()));
  return true;
}
#endif

// The last drain of a run that reached its --seconds.
constexpr int32_t kFinalDrainMs = 500;

// Follows the feed through the input thread and the drain until the server closes the connection
// (or the given seconds pass), with the raw session log in the data folder.
void FollowLiveFeed(const Settings& settings, const QString& folder, SessionHost& host, LogReplayStats& stats) {
  TRMON& decoder = host.Decoder();
  const qsizetype colon = settings.connect.lastIndexOf(u':');
  bool portOk = false;
  const int port = colon > 0 ? settings.connect.mid(colon + 1).toInt(&portOk) : 0;
  if (!portOk || port <= 0 || port > 65535)
    throw EConvertError(QStringLiteral("--connect needs HOST:PORT, not ") + settings.connect);

  LiveFeed::Options options;
  options.Input.PrimaryAddr = settings.connect.left(colon);
  options.Input.PrimaryPort = QString::number(port);
  options.Thread.LogPath = folder;
  options.Thread.FallbackLogPath = folder + QStringLiteral("logfiles/");
  options.Thread.Title = QStringLiteral("teskaro-headless");
  options.RelayPort = settings.relayPort;
  LiveFeed feed(decoder, host.Drain(), options);
  QString lastAnnouncement;
  QObject::connect(&feed, &LiveFeed::Announcement, [&lastAnnouncement](const QString& text) {
    lastAnnouncement = text;
    std::fprintf(stderr, "%s\n", qPrintable(text));
  });

  QEventLoop loop;
  QObject::connect(&feed, &LiveFeed::FeedClosed, &loop, &QEventLoop::quit);
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  if (settings.seconds > 0) deadline.start(settings.seconds * 1000);
  // A session database the disk refused at its making is made once the disk takes it, as the
  // window's status tick does; the track is written again into it.
  QTimer databaseRetry;
  QObject::connect(&databaseRetry, &QTimer::timeout, [&host] { host.RetryDatabase(); });
  databaseRetry.start(1000);

  QElapsedTimer clock;
  clock.start();
  QString error;
  if (!feed.Start(&error)) throw EInOutError(error);
  loop.exec();
  // On the deadline the run ends on time whatever the backlog: one more bounded drain, and what
  // it leaves is in the raw log.
  const bool late = settings.seconds > 0 && !deadline.isActive();
  feed.Stop(late ? kFinalDrainMs : -1);
  if (late && RawFeedSize() > 0)
    std::fprintf(stderr, "stopped on time with %lld bytes of the feed not decoded (they are in the raw log)\n",
                 static_cast<long long>(RawFeedSize()));
  stats.Packets += feed.DecoderCalls();
  stats.ErrorLogEntries = decoder.ErrorLogEntries;
  stats.Seconds += clock.nsecsElapsed() / 1e9;
  if (!feed.WasOnline())
    throw EInOutError(QStringLiteral("could not connect to ") + settings.connect +
                      (lastAnnouncement.isEmpty() ? QString() : QStringLiteral(": ") + lastAnnouncement));
}

#ifdef TESKARO_HEADLESS_GRIDS
// The live sections and fastest splits grids after the run, as one display pass fills them, with
// text widths of a plain 7-pixel font.
bool PrintLiveGrids(const Settings& settings) {
  // The items named are set in the options' one object by the names its table binds, as a click on
  // them would set them; the grids take their options from there as the window's do.
  for (QString name : settings.liveOptions.split(u',', Qt::SkipEmptyParts)) {
    const bool on = !name.startsWith(u'-');
    if (!on) name.remove(0, 1);
    const auto& items = DisplayOptionItems();
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&name](const DisplayOptionItem& row) { return name == QLatin1String(row.Item); });
    if (item == items.end()) {
      PrintError(QStringLiteral("--live-options: unknown item ") + name);
      return false;
    }
    CurrentSettings().MainOptions.Set(item->Member, on);
  }
  const LiveSectionsOptions options = LiveSectionsGridOptions(CurrentSettings().MainOptions);
  PointDisplayAtLive(CurrentSession());
  RankByStandings(CurrentSession());
  if (!settings.teamCar.isEmpty()) {
    // A loaded file had no drain to follow it.
    FollowTeamCar(CurrentSession(), settings.teamCar);
    if (!CurrentSession().LiveCompetitors.InRange(CurrentSession().TeamCarIndex)) {
      PrintError(QStringLiteral("--team-car: no car ") + settings.teamCar);
      return false;
    }
  }
  CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  const auto textWidth = [](const QString& text) { return 7 * static_cast<int>(text.size()); };
  CellTable live(20, 1), fastest(20, 8);
  SetupLiveSectionColumns(CurrentSession(), live, options, true);
  SizeLiveSectionColumns(CurrentSession(), live, options, ColumnSender::Application, textWidth, 16);
  LayoutFastestSplitsGrid(CurrentSession(), fastest, live, options);
  LiveSectionMarks marks;
  LiveSectionsGrid grid(CurrentSession(), live, marks);
  grid.Options = options;
  bool failed = false;
  grid.SetCaption = [&failed](const QString& text) {
    PrintError(text);
    failed = true;
  };
  grid.UpdateFastestSplits = [&] { updateFastestSplits(grid.BoundSession(), fastest, live, options); };
  grid.RefreshLiveSections();
  for (const auto& [table, kind] : {std::pair{settings.liveSections ? &live : nullptr, GridKind::LiveSections},
                                    std::pair{settings.fastestSplits ? &fastest : nullptr, GridKind::FastestSplits}}) {
    if (!table) continue;
    // Each cell as the grid shows it.
    const QByteArray csv = CellTableCsv(
        ShownCellTexts(CurrentSession(), *table, kind, GridColourOptions(CurrentSettings().MainOptions), &marks));
    std::fwrite(csv.constData(), 1, static_cast<size_t>(csv.size()), stdout);
  }
  std::fflush(stdout);
  return !failed;
}
#endif

#ifdef TESKARO_HEADLESS_VIEWS
// The rows of a new wall scoreboard after one display pass over the final state, as the window's
// board shows them at its start options: the session's column file, else the built-in layout.
bool PrintScoreboard() {
  Session& session = CurrentSession();
  bool failed = false;
  {
    // The main window's pass ranks the field before the boards read it.
    CellTable order(1, 1);
    order.SetCell(0, 0, QStringLiteral("P"));
    ResultsGrid grid(session, order);
    grid.SetCaption = [&failed](const QString& text) {
      PrintError(text);
      failed = true;
    };
    grid.UpdateScoreboard();
  }
  QStringList titles =
      FieldsFileLayout(ReadFieldsFile(ScoreboardFieldsFile(DataFolder, session.LiveSessionInfo.SessionCode)));
  if (titles.size() < 3) titles = BuiltInLayout(session.LiveSessionInfo, session.TrackData.IsOval);
  CellTable board(static_cast<int>(std::max<qsizetype>(1, titles.size())), 2);
  for (int col = 0; col < titles.size(); ++col) board.SetCell(col, 0, titles[col]);
  ScoreboardTable table(session, 0);
  ScoreboardOptions options;
  try {
    table.Build(options, true);
    table.FillGrids(options, board, nullptr, -1);
  } catch (const std::exception& error) {
    PrintError(QStringLiteral("scoreboard: ") + QString::fromUtf8(error.what()));
    return false;
  }
  // Each cell as the board shows it: the rows that hold a car.
  for (int row = 1; row < board.RowCount(); ++row)
    for (int col = 0; col < board.ColCount(); ++col)
      if (!board.Cell(col, row).isEmpty())
        board.SetCell(col, row, ScoreboardShownText(board.Cell(col, 0), board.Cell(col, row)));
  const QByteArray csv = CellTableCsv(board);
  std::fwrite(csv.constData(), 1, static_cast<size_t>(csv.size()), stdout);
  std::fflush(stdout);
  return !failed;
}
#endif

int Run(const Settings& settings) {
  std::optional<QTemporaryDir> temporary;
  QString folder = settings.run.DataFolder;
  if (folder.isEmpty()) {
    temporary.emplace();
    if (!temporary->isValid()) throw EInOutError(QStringLiteral("Cannot create a temporary data folder"));
    folder = temporary->path();
  }
  if (!QDir().mkpath(folder)) throw EInOutError(QStringLiteral("Cannot create the data folder ") + folder);
  folder = QDir(folder).absolutePath() + u'/';
  DataFolder = folder;
  DataFileBase = folder + QStringLiteral("teskaro-headless");
  // The folder stays held until the databases are closed.
  std::shared_ptr<QLockFile> folderLock;
  // Closes the databases before the temporary folder goes, however the run ends.
  struct DatabaseCloser {
    ~DatabaseCloser() {
      CloseSessionDatabase(CurrentSession());
      SetSessionDatabaseMessageHandler({});
      SetProgramDecoder(nullptr);
    }
  } closer;
  SetSessionDatabaseMessageHandler([](const QString& text) {
    PrintError(text);
    DatabaseMessagesPrinted().insert(text);
  });
  // The session is followed as the window follows it, by the same host, started the same way: its
  // decoder and drain, its track definitions, its database, its end, a replay on the log's own clock.
  SessionHost host(CurrentSession());
  TRMON& decoder = host.Decoder();
  InputDrain& drain = host.Drain();
  SessionFollower& follower = host.Follower();
  ProgramStart start;
  start.Folder = folder;
  start.DatabaseEnabled = !settings.noDatabase;
  start.TeamCars = settings.teamCar;
  const ProgramStarted started = host.StartProgram(start);
  folderLock = started.FolderLock;
  // The window or another teskaro-headless holds the folder: refused. A lock file the disk does not
  // take (full) leaves the folder unlocked: told, and the run goes on.
  if (started.Refused) throw EInOutError(started.FolderProblem);
  if (!started.FolderProblem.isEmpty()) PrintError(started.FolderProblem);
  if (!started.SettingsProblem.isEmpty()) throw EInOutError(started.SettingsProblem);
  if (!started.DecoderProblem.isEmpty()) throw EInOutError(started.DecoderProblem);
  // A file the disk refused is told and made again once the disk takes it (a followed feed).
  if (!started.DatabaseOpened && !settings.noDatabase && !SessionDatabaseWaitsForDisk())
    throw EInOutError(QStringLiteral("Cannot open the session database in ") + folder);
  // The store told what came of it as it happened.
  follower.TakePacketEvents();

  int status = 0;
  if (!settings.load.isEmpty()) {
    QFile file(settings.load);
    if (!file.open(QIODevice::ReadOnly))
      throw EInOutError(QStringLiteral("cannot read ") + settings.load + QStringLiteral(": ") + file.errorString());
    QString error;
    if (!LoadCompressedSessionSnapshot(CurrentSession(), file, HeadlessSessionUi(), &error))
      throw EInOutError(QStringLiteral("cannot load ") + settings.load + QStringLiteral(": ") + error);
  }
  if (!settings.run.ImportCsv.isEmpty()) {
    CsvImporter& importer = host.StartCsvImport();
    QStringList messages;
    importer.Host.ShowMessage = [&messages](const QString& text) { messages << text; };
    if (!settings.run.SessionType.isEmpty())
      importer.Host.AskSessionType = [&settings](const QString&) { return settings.run.SessionType; };
    if (!importer.ProcessUnicode(settings.run.ImportCsv)) {
      for (const QString& problem : importer.Problems)
        if (!messages.contains(problem)) messages << problem;
      throw EInOutError(QStringLiteral("cannot import ") + settings.run.ImportCsv + QStringLiteral(": ") +
                        messages.join(QStringLiteral("; ")));
    }
    // Rows that could not be imported are errors of the file; the sound rows still make the session.
    for (const QString& problem : importer.Problems)
      PrintError(settings.run.ImportCsv + QStringLiteral(": ") + problem);
    for (const QString& repeat : importer.Repeats) PrintError(settings.run.ImportCsv + QStringLiteral(": ") + repeat);
    std::fprintf(stderr, "%s: %s\n", qPrintable(settings.run.ImportCsv), qPrintable(importer.Summary()));
    if (!importer.Problems.isEmpty()) status = 1;
    importer.ApplyImport();
  }

  if (!settings.run.SessionType.isEmpty() && (!settings.run.Replay.isEmpty() || !settings.connect.isEmpty()))
    decoder.SetSessionType(settings.run.SessionType);
  follower.Replaying = !settings.run.Replay.isEmpty();
  follower.Join();
  DrainHooks told(drain);
  told.OnPacket = [&follower, &status](const RmonResult&) {
    for (const SessionEvent& event : follower.TakePacketEvents()) {
      if (event.Kind == SessionEventKind::DatabaseFailed) {
        PrintError(QStringLiteral("cannot open the session database ") + event.Text);
        status = 1;
      } else if (event.Kind == SessionEventKind::TrackInfoNotSaved) {
        PrintError(QStringLiteral("cannot save the session's track: ") + event.Text);
      }
    }
    return false;
  };
  // A replay runs on the log's own clock, as the window's does, up to the end of the run: what the
  // session does after some time without a record (the chequered flag's end of session) happens at
  // the same record in both.
  LogReplayStats stats;
  if (!settings.run.Replay.isEmpty()) {
    if (!settings.run.ReplayUntil.isEmpty()) SetStopPointFromText(host.ReplayStops(), settings.run.ReplayUntil);
    QStringList stopped;
    stats = host.ReplayToEnd(settings.run.Replay, &stopped);
    for (const QString& message : stopped) std::fprintf(stderr, "%s\n", qPrintable(message));
    // As the program's window does when a replay ends.
    ReleaseSessionDatabaseMemory(CurrentSession());
    ReleaseUnusedMemory();
  }
  if (!settings.connect.isEmpty()) {
    // A live feed runs on the computer's clock.
    host.StopReplayClock();
    FollowLiveFeed(settings, folder, host, stats);
  }
  if (!settings.run.ZidReplay.isEmpty() || !settings.zidConnect.isEmpty()) RunZid(settings, host);

  if (settings.run.Summary) {
    const QByteArray csv = SessionSummaryCsv(CurrentSession());
    std::fwrite(csv.constData(), 1, static_cast<size_t>(csv.size()), stdout);
    std::fflush(stdout);
  }
#ifdef TESKARO_HEADLESS_GRIDS
  if (!settings.results.isEmpty()) {
    // One display pass over the final state, as the main window's grid would show it.
    const QStringList codes = settings.results.split(u',');
    CellTable table(static_cast<int>(codes.size()), 1);
    for (int col = 0; col < codes.size(); ++col) table.SetCell(col, 0, codes[col]);
    // The grid's pass ranks the field by the standings, as the window's does, with the options the
    // window's grid reads.
    ResultsGrid grid(CurrentSession(), table);
    grid.Options = ResultsGridOptions(CurrentSettings().MainOptions);
    grid.SetCaption = [&status](const QString& text) {
      PrintError(text);
      status = 1;
    };
    grid.UpdateScoreboard();
    // Each cell as the grid shows it; the blank rows that fill a small field's grid to its least
    // height show no car and are left out.
    CellTable shown =
        ShownCellTexts(CurrentSession(), table, GridKind::Results, GridColourOptions(CurrentSettings().MainOptions));
    int rows = shown.RowCount();
    const auto blank = [&shown](int row) {
      for (int col = 0; col < shown.ColCount(); ++col)
        if (!shown.Cell(col, row).trimmed().isEmpty()) return false;
      return true;
    };
    while (rows > 1 && blank(rows - 1)) --rows;
    shown.SetRowCount(rows);
    const QByteArray csv = CellTableCsv(shown);
    std::fwrite(csv.constData(), 1, static_cast<size_t>(csv.size()), stdout);
    std::fflush(stdout);
  }
  if (settings.liveSections || settings.fastestSplits) {
    if (!PrintLiveGrids(settings)) status = 1;
  }
#endif
#ifdef TESKARO_HEADLESS_VIEWS
  if (settings.scoreboard && !PrintScoreboard()) status = 1;
#endif
#ifdef TESKARO_HEADLESS_CHARTS
  if (!settings.chart.isEmpty() && !WriteChartCsv(settings)) status = 1;
#endif
  // The analysis tables' reports; the others are the session reports'.
  [[maybe_unused]] const bool analysisReport =
      QStringList{"splits", "trapspeeds", "bestlaps"}.contains(settings.report);
#ifdef TESKARO_HEADLESS_ANALYSIS
  if (analysisReport) {
    // One refresh of the analysis window over the final state, all cars, with the program's
    // report digits.
    PointDisplayAtLive(CurrentSession());
    if (!CurrentSession().LiveCompetitors.IsEmpty()) RankByStandings(CurrentSession());
    CellTable table;
    auto width = [](const QString& text) { return static_cast<int>(text.size()) * 7; };
    if (settings.report == u"splits") {
      SplitAnalysis analysis{CurrentSession()};
      analysis.options.showAll = true;
      analysis.Refresh(true, table, width);
    } else if (settings.report == u"trapspeeds") {
      TrapSpeedAnalysis analysis{CurrentSession()};
      analysis.options.showAll = true;
      analysis.Refresh(true, table, width);
    } else {
      BestLapAnalysis analysis{CurrentSession()};
      analysis.options.showAll = true;
      analysis.Refresh(true, table, width);
    }
    const QByteArray csv = CellTableCsv(table);
    std::fwrite(csv.constData(), 1, static_cast<size_t>(csv.size()), stdout);
    std::fflush(stdout);
  }
#endif
#ifdef TESKARO_HEADLESS_PITS
  if (!settings.pitAnalysis.isEmpty()) {
    QStringList failedCars;
    const QByteArray csv = PitStopAnalysisOfEveryCar(CurrentSession(), failedCars);
    for (const QString& failed : failedCars) PrintError(QStringLiteral("pit analysis: ") + failed);
    QString error;
    if (!WriteFileAtomically(
            settings.pitAnalysis,
            [&csv](QIODevice& device) {
              if (device.write(csv) != csv.size()) throw EInOutError(device.errorString());
            },
            &error)) {
      PrintError(QStringLiteral("cannot save ") + settings.pitAnalysis + QStringLiteral(": ") + error);
      status = 1;
    }
  }
#endif
#ifdef TESKARO_HEADLESS_EXPORT
  if (!settings.exports.isEmpty()) {
    QString error;
    if (!ExportToWorkbook(CurrentSession(), settings.workbook, settings.exports, error)) {
      PrintError(error);
      status = 1;
    }
  }
#endif
#ifdef TESKARO_HEADLESS_REPORTS
  if (!settings.report.isEmpty() && !analysisReport) {
    QString error;
    const QByteArray csv = ReportCsv(CurrentSession(), settings.report, settings.reportSettings, error);
    if (!error.isEmpty()) {
      PrintError(error);
      status = 1;
    }
    std::fwrite(csv.constData(), 1, static_cast<size_t>(csv.size()), stdout);
    std::fflush(stdout);
  }
#endif
  if (!settings.saveBin.isEmpty()) {
    QString error;
    const bool saved = WriteFileAtomically(
        settings.saveBin,
        [](QIODevice& device) {
          QString reason;
          if (!WriteCompressedSessionSnapshot(LiveSessionSnapshot(CurrentSession()), device, kSnapshotDeflateLevel,
                                              &reason))
            throw EInOutError(reason);
        },
        &error);
    if (!saved) {
      PrintError(QStringLiteral("cannot save ") + settings.saveBin + QStringLiteral(": ") + error);
      status = 1;
    }
  }
  if (!settings.saveCsv.isEmpty()) {
    try {
      WriteSessionCsv(CurrentSession(), settings.saveCsv);
    } catch (const Exception& error) {
      PrintError(QStringLiteral("cannot save ") + settings.saveCsv + QStringLiteral(": ") + error.Message());
      status = 1;
    }
  }

  std::fprintf(stderr, "lines %lld, packets %lld, error-log entries %lld, wall time %.3f s\n",
               static_cast<long long>(stats.Lines), static_cast<long long>(stats.Packets),
               static_cast<long long>(stats.ErrorLogEntries), stats.Seconds);
  return status;
}

#ifdef TESKARO_HEADLESS_TRACKMAP
// --map-check: the replayed log places the field on the fitted map; a clean run exits with 0.
int RunMapCheck(const Settings& settings) {
  QTemporaryDir folder;
  DataFolder = folder.path() + u'/';
  DataFileBase = DataFolder + QStringLiteral("teskaro-headless");
  // The log is followed by the host, started and read as every run of both programs; the check
  // keeps no database.
  SessionHost host(CurrentSession());
  ProgramStart start;
  start.Folder = DataFolder;
  start.DatabaseEnabled = false;
  const ProgramStarted started = host.StartProgram(start);
  if (!started.DecoderProblem.isEmpty()) throw EInOutError(started.DecoderProblem);
  TrackMapState map{CurrentSession()};
  SetDefaultChecks(map);
  map.Geometry.Angle = settings.mapAngle;
  const auto fit = [&map, &settings] {
    const MapFitResult result = LoadAndFitMap(map, settings.mapFit, settings.mapWidth, settings.mapHeight);
    for (const QString& message : result.Messages) PrintError(message);
    return result.Loaded;
  };
  if (!fit()) return 1;
  MapPositionCheckOptions options;
  options.OnNewSession = fit;
  const MapPositionFindings found = CheckMapPositions(host, settings.run.Replay, map, options);
  host.Decoder().ReleaseFilters();
  std::printf("%s\n", qPrintable(MapPositionSummary(found)));
  for (const QString& line : found.First) std::printf("%s\n", qPrintable(line));
  return found.Clean() ? 0 : 1;
}
#endif

}  // namespace

int main(int argc, char* argv[]) {
  TuneHeapForLongRuns();
#ifdef TESKARO_HEADLESS_TRACKMAP
  // The map check measures car labels: that needs fonts, which an offscreen GUI application gives.
  bool mapCheck = false;
  for (int i = 1; i < argc; ++i) mapCheck = mapCheck || qstrcmp(argv[i], "--map-check") == 0;
  if (mapCheck && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::unique_ptr<QCoreApplication> application =
      mapCheck ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  Settings settings;
  bool help = false;
  if (!ParseArguments(QCoreApplication::arguments(), settings, help)) return help ? 0 : 2;
  try {
#ifdef TESKARO_HEADLESS_TRACKMAP
    if (settings.mapCheck) return RunMapCheck(settings);
    if (!settings.mapFit.isEmpty()) {
      TrackMapState map{CurrentSession()};
      SetDefaultChecks(map);
      map.Geometry.Angle = settings.mapAngle;
      const MapFitResult result = LoadAndFitMap(map, settings.mapFit, settings.mapWidth, settings.mapHeight);
      for (const QString& message : result.Messages) PrintError(message);
      std::printf("%s\n", qPrintable(MapFitLine(map, result)));
      return result.Loaded ? 0 : 1;
    }
#endif
#ifdef TESKARO_HEADLESS_PITS
    if (!settings.pitCalc.isEmpty()) {
      QString line, error;
      if (!PitCalcLine(settings.pitCalc, line, error)) {
        PrintError(error);
        return 1;
      }
      std::printf("%s\n", qPrintable(line));
      return 0;
    }
#endif
    const int status = Run(settings);
    // A run that lost a write to its files never passes for a clean one.
    for (const WriteReport& report : TakeWriteReports())
      if (!DatabaseMessagesPrinted().contains(report.Text)) PrintError(report.Text);
    if (WriteFailureCount() > 0) {
      PrintError(QString::number(WriteFailureCount()) + QStringLiteral(" writes failed; the first: ") +
                 FirstWriteFailure());
      return status == 0 ? 1 : status;
    }
    return status;
  } catch (const Exception& error) {
    PrintError(error.Message());
  } catch (const std::exception& error) {
    PrintError(QString::fromUtf8(error.what()));
  }
  return 1;
}
