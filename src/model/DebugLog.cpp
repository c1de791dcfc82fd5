/*
 * Appends diagnostic lines to a text file held by an owned QFile, where a null pointer means
 * closed and writes then do nothing.
 */
#include "model/DebugLog.h"

#include <QFile>

#include "model/ProgramSettings.h"
#include "platform/CaughtFault.h"

// Constructor and destructor are defined where QFile is complete, because unique_ptr needs the
// full type to delete it.
DiagnosticLog::DiagnosticLog() = default;
DiagnosticLog::~DiagnosticLog() = default;

bool DiagnosticLog::Open(const QString& fileName) {
  // Closing first means a failed open leaves the log closed, not still writing to the previous
  // file.
  Close();
  auto file = std::make_unique<QFile>(fileName);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return false;
  file_ = std::move(file);
  return true;
}

void DiagnosticLog::Close() { file_.reset(); }

bool DiagnosticLog::IsOpen() const { return file_ && file_->isOpen(); }

QString DiagnosticLog::FileName() const { return file_ ? file_->fileName() : QString(); }

void DiagnosticLog::WriteLine(const QString& line) noexcept {
  if (!IsOpen()) return;
  try {
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    file_->write(bytes);
    // Hands the line to the system at once, so it is not lost in QFile's buffer if the program
    // dies.
    file_->flush();
  } catch (...) {
    // Out of memory while formatting a diagnostic: drop the line.
  }
}

void LogCaughtFault(const QString& where) noexcept {
  try {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Error in ") + where + QStringLiteral(": ") +
                                             CaughtFaultText());
  } catch (...) {
    // Out of memory while formatting a diagnostic: drop the line.
  }
}
