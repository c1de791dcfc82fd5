#pragma once

// The command-line options the window and teskaro-headless share, parsed by one reader so that a
// run means the same in both: the data folder, the replay of a raw log (and where it stops), a ZID
// V2 log's replay, the summary, the import of a session CSV and the session type. Each program adds
// its own options to the same parser.

#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;

struct RunArguments {
  QString DataFolder;    // --data DIR; empty: the program's own choice
  QString Replay;        // --replay LOG: a raw session log, played from its start
  QString ReplayUntil;   // --replay-until TEXT: a stop point as Play Until reads it
  QString ZidReplay;     // --zid-replay LOG: a raw ZID V2 log, replayed through the host's client
  bool Summary = false;  // --summary: one CSV line per car at the end
  QString ImportCsv;     // --import-csv FILE
  QString SessionType;   // --session-type R|Q|P|T, upper case; empty when not given
};

class RunArgumentsReader {
 public:
  // Adds the shared options to `parser`.
  explicit RunArgumentsReader(QCommandLineParser& parser);
  // The shared options of a parsed command line; false with `error` on a bad value.
  bool Read(const QCommandLineParser& parser, RunArguments& arguments, QString& error) const;

 private:
  const QCommandLineOption data_;
  const QCommandLineOption replay_;
  const QCommandLineOption replayUntil_;
  const QCommandLineOption zidReplay_;
  const QCommandLineOption summary_;
  const QCommandLineOption importCsv_;
  const QCommandLineOption sessionType_;
};
