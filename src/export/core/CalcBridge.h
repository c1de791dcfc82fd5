#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <memory>

#include "export/core/Workbook.h"

class QProcess;

// How the export reaches a running LibreOffice Calc: the office listens with an accept string
// ("soffice --accept=socket,host=127.0.0.1,port=2002;urp;"), and when none answers the program
// may start one itself with that string.
struct CalcLinkOptions {
  QString accept = QStringLiteral("socket,host=127.0.0.1,port=2002;urp;");
  QString program = QStringLiteral("soffice");
  // The profile folder of an office started here (a file URL); empty: the user's own.
  QString profile;
  bool startWhenNone = true;
  // Without a display an office started here runs headless.
  bool headless = false;
  // The Python that carries LibreOffice's bridge; empty: the system's own.
  QString python;

  // The defaults with the environment's say: TESKARO_CALC_ACCEPT, TESKARO_SOFFICE,
  // TESKARO_CALC_PROFILE, TESKARO_CALC_PYTHON; headless without DISPLAY and WAYLAND_DISPLAY.
  static CalcLinkOptions FromEnvironment();
  bool operator==(const CalcLinkOptions&) const = default;
};

// A refusal of the office or of the link to it.
class ECalcError : public EWorkbookError {
 public:
  enum class Kind { Refused, Lost, Closed, Missing };
  ECalcError(const QString& message, Kind kind) : EWorkbookError(message), kind_(kind) {}
  Kind What() const { return kind_; }
  // A refused connection: whether it started an office, and whether one this link started runs.
  bool Launched() const { return launched_; }
  bool OfficeRuns() const { return officeRuns_; }
  void NoteOffice(bool launched, bool runs) {
    launched_ = launched;
    officeRuns_ = runs;
  }

 private:
  Kind kind_;
  bool launched_ = false;
  bool officeRuns_ = false;
};

// The link to Calc: a helper process (the system's Python with python3-uno) that the program
// talks to in JSON lines; every call waits for its answer, as the export's calls always did.
class CalcBridge {
 public:
  explicit CalcBridge(CalcLinkOptions options);
  ~CalcBridge();
  CalcBridge(const CalcBridge&) = delete;
  CalcBridge& operator=(const CalcBridge&) = delete;

  // The one link of these options this program holds (made on first use).
  static std::shared_ptr<CalcBridge> Shared(const CalcLinkOptions& options);

  const CalcLinkOptions& Options() const { return options_; }
  // Reaches the office, starting it when none answers (and the options allow), waiting up to
  // waitSeconds for it; raises ECalcError (Lost while it is still starting, Missing when the office
  // or the Python bridge is not installed). Each attempt to reach it ends within attemptSeconds: a
  // program holding the accept port without answering is told as Lost, not waited for.
  // mayStart false: no office is started whatever the options say.
  void Connect(double waitSeconds, double attemptSeconds = kCalcAttemptSeconds, bool mayStart = true);
  static constexpr double kCalcAttemptSeconds = 5;
  // Whether the office answered the last call (nothing is asked).
  bool Connected() const { return connected_; }
  // Whether the helper process runs (nothing is asked).
  bool HelperRuns() const;
  // Whether the office shows documents in windows (false for a headless one).
  bool ShowsWindows() const { return windows_; }
  // The offices this link has started so far, and whether the last one still runs (as its last
  // attempt to connect found them).
  int OfficeStarts() const { return officeStarts_; }
  bool StartedOfficeRuns() const { return startedRuns_; }
  // Ends an office this link started, with all its processes.
  void StopStartedOffice();
  // One request and its answer; raises ECalcError for a refusal, a lost office or a helper that
  // stopped answering (it is ended and made again on the next call).
  // The window waits for the answer: an ordinary request that takes longer than this means a Calc
  // that hangs (a dialog open in it), which is told as lost rather than freezing the race's window.
  QJsonObject Request(QJsonObject request, int timeoutMs = 15'000);

 private:
  void StartHelper();
  void EndHelper();

  CalcLinkOptions options_;
  std::unique_ptr<QProcess> helper_;
  QByteArray buffer_;
  bool connected_ = false;
  bool windows_ = true;
  int officeStarts_ = 0;
  bool startedRuns_ = false;
};
