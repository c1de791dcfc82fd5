/*
 * Declares the shared command-line options on a parser and turns the parsed result into a plain
 * struct of values. The order matters: construct the reader first, let the program parse its
 * command line, then call Read. The option objects kept as members are the keys by which Read asks
 * the parser for each value. Only the stop point and the session type are checked here; the other
 * values pass through as typed.
 */
#include "feeds/RunArguments.h"

#include <QCommandLineParser>
#include <QStringList>

#include "feeds/ReplayStopPoints.h"

RunArgumentsReader::RunArgumentsReader(QCommandLineParser& parser)
    : data_(QStringLiteral("data"),
            QStringLiteral("Data folder (teskaro-headless without it: a new temporary folder)."),
            QStringLiteral("DIR")),
      replay_(QStringLiteral("replay"),
              QStringLiteral("Replay a raw session log from its start; the run ends with the log."),
              QStringLiteral("LOG")),
      replayUntil_(QStringLiteral("replay-until"),
                   QStringLiteral("With --replay: stop at a lap, h:mm:ss, TOD=h:mm:ss or a flag letter, as Play "
                                  "Until does."),
                   QStringLiteral("TEXT")),
      zidReplay_(QStringLiteral("zid-replay"),
                 QStringLiteral("Replay a recorded ZID V2 stream (a ZIDv2_ raw log) through the ZID client; the run "
                                "ends with the log."),
                 QStringLiteral("LOG")),
      summary_(QStringLiteral("summary"), QStringLiteral("Print one CSV line per car in rank order at the end.")),
      importCsv_(QStringLiteral("import-csv"),
                 QStringLiteral("Import a session CSV file and apply it, the session-type question at its default "
                                "(File > Import in the window); the run then ends."),
                 QStringLiteral("FILE")),
      sessionType_(QStringLiteral("session-type"),
                   QStringLiteral("The session type, R race, Q qualifying, P practice or T test: the answer of the "
                                  "import's question, and the replayed or followed run's type whatever its name and "
                                  "feed say."),
                   QStringLiteral("R|Q|P|T")) {
  parser.addOptions({data_, replay_, replayUntil_, zidReplay_, summary_, importCsv_, sessionType_});
}

// The fields are filled before the checks, so after a false return they hold the refused values
// too. An option not given leaves its text empty, and error is written only on failure.
bool RunArgumentsReader::Read(const QCommandLineParser& parser, RunArguments& arguments, QString& error) const {
  arguments.DataFolder = parser.value(data_);
  arguments.Replay = parser.value(replay_);
  arguments.ReplayUntil = parser.value(replayUntil_);
  arguments.ZidReplay = parser.value(zidReplay_);
  arguments.Summary = parser.isSet(summary_);
  arguments.ImportCsv = parser.value(importCsv_);
  arguments.SessionType = parser.value(sessionType_).trimmed().toUpper();
  if (parser.isSet(replayUntil_)) {
    // The probe is thrown away: it only shows whether the text arms a stop point, and the text
    // itself is what the caller receives.
    ReplayStopPoints probe;
    SetStopPointFromText(probe, arguments.ReplayUntil);
    if (!probe.AnyArmed()) {
      error =
          QStringLiteral("--replay-until: a lap, h:mm:ss, TOD=h:mm:ss or a flag letter, not ") + arguments.ReplayUntil;
      return false;
    }
  }
  // Testing isSet lets an omitted option pass with an empty type while an explicitly empty one is
  // refused. " q " becomes "Q" and passes; "race" becomes "RACE" and fails.
  if (parser.isSet(sessionType_) && !QStringList{"R", "Q", "P", "T"}.contains(arguments.SessionType)) {
    error = QStringLiteral("--session-type: R, Q, P or T, not ") + parser.value(sessionType_);
    return false;
  }
  return true;
}
