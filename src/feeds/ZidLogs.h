#pragma once

// The ZID client's four log files in LogPath: the raw stream per hour, and per day the errors, the
// processing output and the activity. Each opening appends (or creates) and writes a header line.
// Write failures are ignored: a missing log never stops receiving.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

#include "platform/DateTime.h"

class ZidLogFile {
 public:
  // Closes the file first; opens folder/fileName for appending and writes header + the date-time
  // "yyyy-mm-dd h:nn:ss" + CR LF, flushed. False when the file cannot be opened.
  bool Open(const QString& folder, const QString& fileName, const QString& header, TDateTime now);
  void Close();
  bool IsOpen() const { return file_.isOpen(); }
  QString FileName() const { return file_.fileName(); }
  qint64 Size() const { return written_; }

  // Bytes as they are, then flushed.
  void Write(const QByteArray& bytes);
  // With a limit (the raw log), the file stops growing before it would pass `bytes`: Full() from
  // then on, until the next Open.
  void SetLimit(qint64 bytes) { limit_ = bytes; }
  bool Full() const { return full_; }
  // The text and CR LF, flushed.
  void WriteLine(const QString& text);
  // For the error and output logs, which a stream of garbage must not inflate: a line is cut at
  // kZidMaxLogLine characters, and of a run of lines of one kind (the text before the first ":")
  // the first kZidRepeatsWritten are written and the rest counted, the count written when the run
  // ends ("... N more like it") or the file closes.
  void WriteBoundedLine(const QString& text);

 private:
  void EndRun();

  QFile file_;
  qint64 limit_ = 0;
  qint64 written_ = 0;
  bool full_ = false;
  QString runKind_;
  int64_t runLength_ = 0;
};

inline constexpr qsizetype kZidMaxLogLine = 1024;
// The most an hourly raw log holds: far more than a day of timing data, reached only by a server
// that floods; what comes after it is not logged until the next hour's log.
inline constexpr qint64 kZidMaxRawLogBytes = qint64(2) << 30;
inline constexpr int64_t kZidRepeatsWritten = 10;

// File names, each passed through CleanFileName.
QString ZidRawLogName(TDateTime now);       // "ZIDv2_yyyy-mm-dd_hh.log"
QString ZidErrorLogName(TDateTime now);     // "ZIDv2_yyyy-mm-dd_Error.log"
QString ZidOutputLogName(TDateTime now);    // "ZIDv2_yyyy-mm-dd_parsed.log"
QString ZidActivityLogName(TDateTime now);  // "ZIDv2_yyyy-mm-dd_Activity.log"

inline constexpr const char* kZidRawLogHeader = "--- ZID v2 Log --- ";
inline constexpr const char* kZidErrorLogHeader = "--- ZID v2 ErrorFile Log --- ";
inline constexpr const char* kZidOutputLogHeader = "--- ZID v2 processing output --- ";
inline constexpr const char* kZidActivityLogHeader = "--- ZID v2 Activity Log --- ";
