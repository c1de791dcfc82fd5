// The application: its command line, the main window and the check runs.
//
// Check options (for scripted runs): --data DIR (data folder), --feed HOST:PORT (connect without
// asking), --quit-after N (Exit after N seconds, every question at its default), --summary (print
// one CSV line per car at the end), --grab FILE.png (save the window as the run ends), --save-settings
// ("Save Settings" at the close answered Yes), --replay LOG (play a raw log from the start; the run
// ends with the log or at the stop point), --replay-speed S (default 99), --replay-until TEXT (a stop
// point as "Play Until" reads it), --zid-replay LOG (the ZID client replays a raw ZID V2 log; the run
// ends with it), --grids DIR (after a last display pass, each grid's texts as
// shown and its colours as CSV files), --export-view NAME FILE (at the end, tool window NAME shown,
// refreshed and written as its Save CSV, a picture or its Print to PDF, by FILE's ending .csv, .png
// or .pdf; may be given more than once), --import-csv FILE (File > Import: Process File and Apply on
// FILE, the session-type question at its default; the run then ends), --page TITLE (the main window
// shows that page from the start), --session-type R|Q|P|T (the import's answer to "Session Type" and
// the replayed run's type), --quit-when-shown (Exit once the main window is shown and its first
// events handled, every question at its default). The options teskaro-headless shares (--data,
// --replay, --replay-until, --zid-replay, --summary, --import-csv, --session-type) are read by one
// reader, feeds/RunArguments.h.

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "feeds/LogReplay.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RunArguments.h"
#include "feeds/SessionHost.h"
#include "feeds/ZidClient.h"
#include "model/DataFiles.h"
#include "model/DebugLog.h"
#include "model/ProgramSettings.h"
#include "platform/SessionDb.h"
#include "platform/WriteProblems.h"
#include "platform/HeapTuning.h"
#include "grids/ResultsGridController.h"
#include "shell/GridEditingWiring.h"
#include "shell/GridWiring.h"
#include "shell/ShellConstants.h"
#include "shell/ShellUi.h"
#include "export/TfrmCSVImporter.h"
#include "shell/TfrmMain.h"
#include "shell/ViewExport.h"
#include "shell/ApplicationMain.h"
#include "store/SessionFiles.h"
#include "utils/ProgramLocation.h"
#include "utils/SingleInstance.h"
#include "widgets/ToolWindow.h"
#include "widgets/PaintCounter.h"

namespace {

void PrintError(const QString& text) { std::fprintf(stderr, "teskaro: %s\n", qPrintable(text)); }

// Windows can only be placed where the display lets the program place them: with no platform
// chosen, X11 is preferred when there is one.
void ChoosePlatform() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  if (!qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
}

}  // namespace

namespace {

// The window's questions, with "Save Settings" at the close answered Yes when asked for.
class CheckRunShellUi : public WidgetShellUi {
 public:
  bool SaveSettingsAtClose = false;
  QString SessionType;  // the answer to the import's "Session Type" question, when given
  bool ConfirmDefault(const QString& question, bool defaultYes) override {
    if (SaveSettingsAtClose && question == u"Save Settings") return true;
    return WidgetShellUi::ConfirmDefault(question, defaultYes);
  }
  bool InputBox(const QString& title, const QString& prompt, QString& value) override {
    if (!SessionType.isEmpty() && title == u"Session Type") {
      value = SessionType;
      return true;
    }
    return WidgetShellUi::InputBox(title, prompt, value);
  }
};

}  // namespace

namespace {

class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override { return NotifyGuarded(*this, receiver, event); }
};

}  // namespace

bool NotifyGuarded(QApplication& app, QObject* receiver, QEvent* event) {
  try {
    return app.QApplication::notify(receiver, event);
  } catch (...) {
    // A handler failing over and over must not fill the error log.
    static int logged = 0;
    if (logged < 100) {
      ++logged;
      LogCaughtFault(QStringLiteral("an event handler (event type ") + QString::number(event ? event->type() : 0) +
                     QStringLiteral(")"));
    }
    return false;
  }
}

namespace {

QtMessageHandler passOnMessage = nullptr;

void EndOnDisplayLoss(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (passOnMessage) passOnMessage(type, context, message);
  // The xcb platform's words, just before its exit(1).
  if (!message.startsWith(QLatin1String("The X11 connection broke"))) return;
  CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** ") + message +
                                           QStringLiteral(": the program ends; the session comes back from its raw "
                                                          "log at the next start"));
  std::_Exit(1);
}

}  // namespace

void InstallDisplayLossHandler() {
  const QtMessageHandler previous = qInstallMessageHandler(&EndOnDisplayLoss);
  if (previous != &EndOnDisplayLoss) passOnMessage = previous;
}

// The version this program file carries, which GetFileVersionText reads from any copy of it.
[[gnu::used]] constexpr char kProgramVersionMark[] = "TESKARO-FILE-VERSION=0.1.0.0";
static_assert(std::string_view(kProgramVersionMark).starts_with(kFileVersionPrefix));

int RunApplication(int argc, char* argv[]) {
  TuneHeapForLongRuns();
  ChoosePlatform();
  InstallDisplayLossHandler();
  GuardedApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("teskaro"));
  QApplication::setApplicationDisplayName(QLatin1String(kApplicationTitle));
  QApplication::setApplicationVersion(QLatin1String(kProgramVersionMark + std::string_view(kFileVersionPrefix).size()));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  InstallPaintCounterFromEnvironment();

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Race-control timing."));
  parser.addHelpOption();
  // The options teskaro-headless reads too, by the same reader.
  const RunArgumentsReader shared(parser);
  const QCommandLineOption feed(QStringLiteral("feed"), QStringLiteral("Results feed to follow, not asked."),
                                QStringLiteral("HOST:PORT"));
  const QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                     QStringLiteral("Exit after N seconds or when the feed server closes, answering "
                                                    "every question with its default."),
                                     QStringLiteral("N"));
  const QCommandLineOption quitWhenShown(
      QStringLiteral("quit-when-shown"),
      QStringLiteral("Exit once the main window is shown and its first events handled, answering every question "
                     "with its default."));
  const QCommandLineOption grab(QStringLiteral("grab"), QStringLiteral("Save a picture of the window as the run ends."),
                                QStringLiteral("FILE.png"));
  const QCommandLineOption offline(QStringLiteral("offline"), QStringLiteral("Start without connecting."));
  const QCommandLineOption saveSettings(QStringLiteral("save-settings"),
                                        QStringLiteral("Answer Yes to \"Save Settings\" when the program closes."));
  const QCommandLineOption replaySpeed(QStringLiteral("replay-speed"), QStringLiteral("Playback speed (default 99)."),
                                       QStringLiteral("S"));
  const QCommandLineOption grids(QStringLiteral("grids"),
                                 QStringLiteral("Write each grid's texts and colours as CSV into DIR as the run ends."),
                                 QStringLiteral("DIR"));
  const QCommandLineOption exportView(QStringLiteral("export-view"),
                                      QStringLiteral("At the end, write tool window NAME to the FILE that follows "
                                                     "(.csv, .png or .pdf)."),
                                      QStringLiteral("NAME"));
  const QCommandLineOption page(
      QStringLiteral("page"),
      QStringLiteral("Show this page of the main window (\"Live Sections\", ...) from the start."),
      QStringLiteral("TITLE"));
  parser.addOptions(
      {feed, quitAfter, quitWhenShown, grab, offline, saveSettings, replaySpeed, grids, exportView, page});
  // Unknown switches ("-OFFLINE" and the updater's) are the window's to read.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  parser.parse(QApplication::arguments());
  if (parser.isSet(QStringLiteral("help"))) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return 0;
  }
  RunArguments run;
  {
    QString error;
    if (!shared.Read(parser, run, error)) {
      PrintError(error);
      return 2;
    }
  }

  // "detach" in the first argument: every tool window gets a taskbar entry of its own.
  ToolWindow::SetDetached(ToolWindow::DetachRequested(QApplication::arguments().mid(1)));

  // --export-view takes two values: the window's name, then the file.
  QList<std::pair<QString, QString>> viewExports;
  {
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
      if (args[i] != u"--export-view" && args[i] != u"-export-view") continue;
      if (i + 2 >= args.size() || args[i + 2].startsWith(u'-')) {
        PrintError(QStringLiteral("--export-view needs NAME FILE"));
        return 2;
      }
      viewExports.append({args[i + 1], QFileInfo(args[i + 2]).absoluteFilePath()});
      i += 2;
    }
  }

  MainStart start;
  start.Arguments = QApplication::arguments();
  if (parser.isSet(offline)) start.Arguments << QStringLiteral("-OFFLINE");
  start.ProgramFile = QApplication::applicationFilePath();
  if (parser.isSet(feed)) {
    const QString value = parser.value(feed);
    const qsizetype colon = value.lastIndexOf(u':');
    bool ok = false;
    const int port = colon > 0 ? value.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || port <= 0 || port > 65535) {
      PrintError(QStringLiteral("--feed needs HOST:PORT, not ") + value);
      return 2;
    }
    start.FeedAddr = value.left(colon);
    start.FeedPort = QString::number(port);
  }
  int seconds = -1;
  if (parser.isSet(quitAfter)) {
    bool ok = false;
    seconds = parser.value(quitAfter).toInt(&ok);
    if (!ok || seconds < 0) {
      PrintError(QStringLiteral("--quit-after needs a whole number of seconds"));
      return 2;
    }
  }
  if (!run.DataFolder.isEmpty()) {
    const QString folder = QDir(run.DataFolder).absolutePath();
    if (!QDir().mkpath(folder)) {
      PrintError(QStringLiteral("cannot create the data folder ") + folder);
      return 2;
    }
    UseChosenDataFolder(folder, QLatin1String(kProgramName));
  }

  const QString replayFile = run.Replay;
  const QString zidReplayFile = run.ZidReplay;
  double speed = 99;
  if (parser.isSet(replaySpeed)) {
    bool ok = false;
    speed = parser.value(replaySpeed).toDouble(&ok);
    if (!ok) {
      PrintError(QStringLiteral("--replay-speed needs a number"));
      return 2;
    }
  }
  // A replay from the command line is a check run: it offers no log of its own to the feed.
  if (!replayFile.isEmpty() || !zidReplayFile.isEmpty()) start.Arguments << QStringLiteral("-OFFLINE");
  const QString importFile = run.ImportCsv;
  if (!importFile.isEmpty()) start.Arguments << QStringLiteral("-OFFLINE");

  const QString runType = run.SessionType;
  CheckRunShellUi ui;
  ui.SaveSettingsAtClose = parser.isSet(saveSettings);
  ui.SessionType = runType;
  const bool quitShown = parser.isSet(quitWhenShown);
  ui.SetAnswerDefaults(seconds >= 0 || quitShown || !replayFile.isEmpty() || !zidReplayFile.isEmpty() ||
                       !importFile.isEmpty());
  int status = 0;
  bool importRefused = false;
  {
    TfrmMain window(ui, start);
    ui.SetParent(&window);
    if (!window.StartupAllowed) {
      if (!window.StartupProblem.isEmpty()) PrintError(window.StartupProblem);
      return 1;
    }
    // A later start of the program hands its arguments here and brings this window forward.
    TakeSingleInstanceLock();
    const InstanceListener instance([&window](const QStringList& arguments) { window.SecondStart(arguments); });
    // The other windows, in their order: those the window libraries registered, the dialogs left
    // to their first use.
    CreateWindows(window, true);
    InstallResultsGrids(window);
    if (parser.isSet(page)) {
      auto* pages = window.findChild<QTabWidget*>(QStringLiteral("pgMain"));
      int index = -1;
      for (int i = 0; pages && i < pages->count(); ++i)
        if (pages->tabText(i).remove(u'&') == parser.value(page)) index = i;
      if (index < 0) {
        PrintError(QStringLiteral("no page ") + parser.value(page));
        return 2;
      }
      pages->setCurrentIndex(index);
    }
    const QString grabFile = parser.value(grab);
    const QString gridsFolder = parser.value(grids);
    // Set while the import or the replay's log is loaded.
    bool loading = !replayFile.isEmpty() || !zidReplayFile.isEmpty() || !importFile.isEmpty();
    // The end of a check run: a last display pass, then the grids' files and the picture.
    const auto finish = [&window, &status, &loading, grabFile, gridsFolder, viewExports] {
      if (loading) {
        // A run cut short never passes for a whole one.
        PrintError(QStringLiteral("the run ended before its session was loaded"));
        status = 1;
      }
      // What the files, the picture and the session saved at the close show is the model as it
      // stands, not the last timer's pass: a run without files makes the same pass, so it saves the
      // same session as a run with them.
      window.FinalDisplayPass();
      if (!gridsFolder.isEmpty()) {
        QString error;
        if (!WriteGridCheckFiles(MainWindowGrids(window), gridsFolder, &error) ||
            !WriteFlagCheckFile(window, gridsFolder, &error)) {
          PrintError(error);
          status = 1;
        }
      }
      for (const auto& [name, file] : viewExports) {
        QString error;
        if (!ExportView(window, name, file, &error)) {
          PrintError(error);
          status = 1;
        }
      }
      if (!grabFile.isEmpty() && !window.grab().save(grabFile)) PrintError(QStringLiteral("cannot save ") + grabFile);
      window.close();
    };
    // The run's clock starts once the import or the replay's log is loaded: a run cut short in the
    // middle of either would leave a partial session behind.
    const auto startClock = [&window, &loading, seconds, finish] {
      loading = false;
      if (seconds >= 0) QTimer::singleShot(seconds * 1000, &window, finish);
    };
    if (!loading) startClock();
    // A check run also ends when the server has sent everything.
    if (seconds >= 0) QObject::connect(&window, &TfrmMain::FeedEnded, &window, finish);
    if (!replayFile.isEmpty()) {
      // The check actions run when the log ends or the stop point fires, once the loop has returned.
      QObject::connect(&window, &TfrmMain::ReplayEnded, &window, finish, Qt::QueuedConnection);
      const QString until = run.ReplayUntil;
      QTimer::singleShot(0, &window, [&window, &status, replayFile, speed, until, startClock, runType] {
        QString why;
        if (!window.Replay().OpenReplayFile(QFileInfo(replayFile).absoluteFilePath(), &why)) {
          PrintError(QStringLiteral("cannot open ") + replayFile +
                     (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
          status = 1;
          window.close();
          return;
        }
        startClock();
        if (!runType.isEmpty() && ProgramDecoder()) ProgramDecoder()->SetSessionType(runType);
        window.Replay().PlaybackSpeed = speed;
        window.Replay().setPlaybackSpeed(nullptr);
        if (!until.isEmpty()) SetStopPointFromText(window.Replay().ReplayStop, until);
        window.Replay().replay(nullptr);
      });
    }
    if (!zidReplayFile.isEmpty()) {
      // The host's ZID client replays the log on its own timer, as the ZID window's Replay does; the
      // check actions run once its last step was followed up and the loop has returned.
      ZidClient& zid = window.Host().Zid();
      QObject::connect(
          &zid, &ZidClient::ReplayCaptionChanged, &window,
          [finish](const QString& caption) {
            if (caption == u"Replay") finish();
          },
          Qt::QueuedConnection);
      QTimer::singleShot(0, &window, [&window, &zid, &status, zidReplayFile, startClock] {
        if (!zid.StartReplay(QFileInfo(zidReplayFile).absoluteFilePath())) {
          PrintError(QStringLiteral("cannot open ") + zidReplayFile);
          status = 1;
          window.close();
          return;
        }
        startClock();
      });
    }
    if (!importFile.isEmpty()) {
      // Process File and Apply through the importer window, as a user would run them.
      window.ExchangeCommands().RunImporter = [&status, &importRefused, importFile](TfrmCSVImporter& importer) {
        QStringList messages;
        const CsvImporter& engine = importer.Importer();
        if (!importer.ProcessFile(QFileInfo(importFile).absoluteFilePath())) {
          // As the headless tool: a file that is no session CSV ends the run without a summary.
          for (const QString& problem : engine.Problems) messages << problem;
          PrintError(QStringLiteral("cannot import ") + importFile + QStringLiteral(": ") +
                     messages.join(QStringLiteral("; ")));
          importRefused = true;
          status = 1;
          return;
        }
        for (const QString& problem : engine.Problems) PrintError(importFile + QStringLiteral(": ") + problem);
        for (const QString& repeat : engine.Repeats) PrintError(importFile + QStringLiteral(": ") + repeat);
        std::fprintf(stderr, "%s: %s\n", qPrintable(importFile), qPrintable(engine.Summary()));
        if (!engine.Problems.isEmpty()) status = 1;
        if (importer.btnApply->isEnabled()) importer.ApplyImport();
      };
      QTimer::singleShot(0, &window, [&window, finish, startClock] {
        window.ExchangeCommands().Import();
        startClock();
        finish();
      });
    }
    window.show();
    // A zero timer runs once the events of the show (and the questions it posted) are handled.
    if (quitShown) QTimer::singleShot(0, &window, [&window] { window.close(); });
    const int exitCode = QApplication::exec();
    if (status == 0) status = exitCode;
    if (seconds < 0 && !grabFile.isEmpty()) window.grab().save(grabFile);
  }
  // The closed window's session save ends before the process, which holds the single-instance lock
  // until then.
  for (const QString& failure : WaitForSessionSaves()) qWarning().noquote() << failure;
  // A check run that lost a write to its files (raw log, database) never passes for a clean one.
  if (WriteFailureCount() > 0) {
    PrintError(QString::number(WriteFailureCount()) + QStringLiteral(" writes failed; the first: ") +
               FirstWriteFailure());
    if (status == 0) status = 1;
  }
  if (run.Summary && !importRefused) {
    const QByteArray csv = SessionSummaryCsv(CurrentSession());
    std::fwrite(csv.constData(), 1, static_cast<size_t>(csv.size()), stdout);
    std::fflush(stdout);
  }
  return status;
}

void EndApplication(int status) {
  if (SessionDb().TnSDatabase || SessionDb().WeatherDatabase) return;
  ForgetCachedIniFiles();
  ReleaseSingleInstanceLock();
  std::fflush(nullptr);
  std::_Exit(status);
}
