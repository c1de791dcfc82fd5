#pragma once

#include <memory>

#include <QString>

class QFile;

// A text file of diagnostic lines (timings, caught errors). Writing while it is closed, or a write
// that fails, does nothing: a diagnostic must never fail the routine that reports it.
class DiagnosticLog {
 public:
  DiagnosticLog();
  ~DiagnosticLog();
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;

  // Opens (creating or appending to) the file; false when it cannot be opened.
  bool Open(const QString& fileName);
  void Close();
  bool IsOpen() const;
  QString FileName() const;

  // Writes one line and flushes it.
  void WriteLine(const QString& line) noexcept;

 private:
  std::unique_ptr<QFile> file_;
};

// Writes "*** Error in <where>: <what was caught>" to the program's diagnostic log. Only inside a
// catch block: a handler that goes on after a fault leaves its trace here.
void LogCaughtFault(const QString& where) noexcept;
