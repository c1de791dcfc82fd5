#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// The program's files failing to take what it writes (a full disk, a folder gone read-only, a
// database locked by another program): told on any thread, taken by the thread that shows them
// (the main window's status tick puts them in its message list and caption). A failure counts for
// the whole run, so a check run that lost a write never ends as a clean one.
struct WriteReport {
  QString Text;
  bool Failure = true;  // false: writing resumed, or rows wait
};

void ReportWriteProblem(const QString& text, bool failure = true);
// A failure reported with `text` was made good later (the rows refused were written after all, the
// raw log took its bytes): it counts no more. A text reported as no failure changes nothing.
void WriteFailureMadeGood(const QString& text);
// The reports since the last call, oldest first.
std::vector<WriteReport> TakeWriteReports();
// Failures reported since the start (or the last ResetWriteReports), those made good too: the disk
// ran short, whatever came of it.
int64_t WriteRefusalCount();
// Failures reported since the start (or the last ResetWriteReports) and not made good.
int64_t WriteFailureCount();
// The first failure reported, for a check run's last word; empty when none.
QString FirstWriteFailure();
// Tests: no reports, no count.
void ResetWriteReports();
