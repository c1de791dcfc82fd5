#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

#include "export/core/CalcBridge.h"

class Workbook;

// Where an export window's workbook is written: into the document open in a running LibreOffice
// Calc, or into the workbook file itself when Calc is not wanted or does not answer. The choice is
// made at each attach and kept up during the live cycle: a lost Calc is reached again (started
// anew when none answers), the file standing in meanwhile where the file can be written.
class WorkbookLink {
 public:
  bool useCalc = true;  // false: the file, always
  CalcLinkOptions calc = CalcLinkOptions::FromEnvironment();
  // How long an attach the user asked for waits for an office it started.
  double startWaitSeconds = 90;
  // A tick gives a try to reach Calc tickAttemptSeconds. After a try that had to wait (a program
  // holding the office's port without answering) the next comes only retrySeconds later, doubled
  // while it stays so, up to ten times: the race's window does not wait on Calc at every tick.
  double retrySeconds = 30;
  double tickAttemptSeconds = 1;
  // Between laps nothing is written: a tick asks Calc every checkSeconds whether it and the
  // document still answer (writing nothing), so that a Calc gone is noticed within seconds.
  double checkSeconds = 2;
  // Once Calc is lost the link starts it again, at most restartTries times (a start that ended
  // without answering is a try) and for at most restartSeconds; then it only waits for a Calc
  // started by someone else, and says so. The starts count from the first loss, also across a
  // started Calc that attached and was lost again within restartSeconds.
  int restartTries = 3;
  double restartSeconds = 180;

  // Attaches the workbook at path; create makes a missing one (the file's books for .xlsx and
  // .xlsm, Calc for any ending it stores). `captions` gets the steps as they pass, `problem`
  // what went wrong for the user to read. False: nothing attached (the book before is let go).
  bool Attach(const QString& path, bool create);
  // A tick of the live cycle: a broken Calc link, or the file standing in for Calc, tries Calc
  // again without waiting for it; a Calc still away leaves the file to stand in. True when the
  // writing goes somewhere new, which may lack what was written before: everything is written again.
  bool Keep();

  std::shared_ptr<Workbook> Book() const { return book_; }
  // After Keep() returned true: the writing goes on in the document that was written before, which
  // still holds what was written (only the helper was lost, Calc kept it open); only the laps
  // missed meanwhile need writing.
  bool KeptWhatWasWritten() const { return kept_; }
  bool ThroughCalc() const;
  // What the window's status line says: which of the two is written, and why.
  QString Status() const { return status_; }
  // A Calc this link reaches, for tests and checks (null before the first attempt).
  std::shared_ptr<CalcBridge> Bridge() const { return bridge_; }
  void Release();

  QStringList captions;
  QString problem;

 private:
  bool AttachCalc(const QString& path, bool create, double waitSeconds, QString& why,
                  double attemptSeconds = CalcBridge::kCalcAttemptSeconds, bool mayStart = true);
  // Counts the starts of Calc since it was lost and gives up past their bound; what the status
  // says of them.
  QString RestartNote(std::chrono::steady_clock::time_point now);
  void ForgetLoss();
  bool AttachFile(const QString& path, bool create, QString& why);
  void NoteTry(bool attached, std::chrono::steady_clock::time_point start, double attemptSeconds);

  QString path_;
  std::shared_ptr<Workbook> book_;
  std::shared_ptr<CalcBridge> bridge_;
  bool standingIn_ = false;  // the file (or nothing) stands in for an unreachable Calc
  QString status_;
  QString lostWhy_;  // why Calc was lost, told once it is attached again
  std::chrono::steady_clock::time_point nextTry_{};
  double waitBeforeTry_ = 0;
  std::chrono::steady_clock::time_point nextCheck_{};
  std::optional<std::chrono::steady_clock::time_point> lostAt_;
  // The loss the starts counted now began with, and the office's starts before it.
  std::optional<std::chrono::steady_clock::time_point> firstLossAt_;
  int startsAtLoss_ = 0;
  bool gaveUp_ = false;
  bool kept_ = false;
};
