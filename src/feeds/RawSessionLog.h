#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>

#include "utils/SystemInfo.h"

// What the raw log's name and marker lines quote of the live session. The thread that owns the
// model hands a copy to the input thread; the input thread never reads the model itself.
struct LogSessionFields {
  QString EventName;
  QString SessionCode;
  QString RunName;
  QString TrackName;
  QString Series;
  QString FlagStatus;

  bool operator==(const LogSessionFields&) const = default;
};

// Who writes the markers: the program's title and version text, and the feed's address.
struct LogMarkerSource {
  QString Title;
  QString VersionText;
  QString Address;
  QString Port;
};

// The raw log's file name (no folder); today as "yyyy-MM-dd". The feed's texts in it keep letters,
// digits, blanks, "-" and "_" only, and the name without ".log" is at most kMaxLogNameStem long.
inline constexpr qsizetype kMaxLogNameStem = 64;
QString RawLogFileName(const LogSessionFields& session, const QString& title, const QDate& today);

// path when no file has that name, else the first free of "name_2.ext", "name_3.ext", ... so that a
// finished log never replaces an older one.
QString FreeLogName(const QString& path);

// The date and time as the markers show it: short date and long time of the system's locale.
QString MarkerDateTimeText(const QDateTime& now);

// "$V¦N¦1¦..." connection markers; what is "Start Log", "Connected", "Closed" or
// "Reset Input Connection (idle)".
QString ConnectionMarker(const QString& what, const LogSessionFields& session, const LogMarkerSource& source,
                         const QDateTime& now);

// "*** ..." session markers; head is "*** New Session - ", "*** New Session (append failed) - ",
// "*** New Session (2nd attempt) - " or "*** Close Session from Thread.Execute - ".
QString SessionMarker(const QString& head, const LogSessionFields& session, const LogMarkerSource& source,
                      const QDateTime& now);

// The last line of the old log when the feed announces a new run number.
QString NewRunMarker(const QString& oldRun, const QString& newRun, const LogSessionFields& session,
                     const QDateTime& now);

// The last line of the log when the user asks for a new log file.
QString CloseFileMarker(const LogSessionFields& session, const LogMarkerSource& source, const QDateTime& now);

// One raw session log: the feed byte for byte plus marker lines, each write handed to the disk at
// once. A write the disk refuses (full, gone read-only) is reported (ReportWriteProblem) the moment
// it fails; the bytes it did not take wait in memory, in order, and go first with every later write
// and every RetryPending, so the log resumes whole when space comes back. Past kMaxPendingBytes
// the bytes that do not fit are lost, and that is reported too. The feed goes on being decoded and
// relayed meanwhile.
//
// A server that floods (junk lines, heartbeats at full speed) may not fill the disk: the feed bytes
// a log takes in one hour of the clock are bounded by kMaxFeedBytesPerHour, hundreds of times what a
// real feed sends in an hour (3.5 lines a second on average, bursts of some 600). What passes the
// bound is not logged until the next hour; a marker line in the log and a report tell it, and the
// next hour's first marker counts what was left out.
class RawSessionLog {
 public:
  static constexpr qsizetype kMaxPendingBytes = 64 << 20;
  static constexpr qint64 kMaxFeedBytesPerHour = qint64(256) << 20;
  ~RawSessionLog() { SetWaiting(false); }

  // Tests: another bound, another clock.
  void SetFeedBytesPerHour(qint64 bytes) { hourLimit_ = bytes; }
  std::function<QDateTime()> Clock;

  enum class Opened { Appended, Created, CreatedAfterAppendFailed, CreatedInFallback, Failed };

  // Opens logPath/fileName for appending or creates it, else creates fallbackPath/fileName;
  // writes the first marker a new file gets. usedPath tells which folder took the file.
  Opened Open(const QString& logPath, const QString& fallbackPath, const QString& fileName,
              const LogSessionFields& session, const LogMarkerSource& source, QString* usedPath);
  void Close();
  bool IsOpen() const { return IsTextFileOpen(file_); }
  QString FileName() const { return file_.fileName(); }

  // Feed bytes, whole lines: bounded per hour.
  void Write(const QByteArray& bytes);
  // The program's own line (with CR LF added), never bounded.
  void WriteMarker(const QString& line);
  // Feed bytes left out by the hourly bound since the log opened.
  qint64 UnloggedFeedBytes() const { return unloggedTotal_; }
  // Writes what waits for a disk that refused it; true when nothing waits any more.
  bool RetryPending();
  qsizetype PendingBytes() const { return pending_.size(); }
  qint64 LostBytes() const { return lost_; }

 private:
  bool OpenUnbuffered(QIODevice::OpenMode mode);
  void Refused(const QString& error);
  void SetWaiting(bool waiting);
  void WriteBytes(const QByteArray& bytes);
  // False when the bytes pass this hour's bound (they are counted as left out).
  bool WithinHourlyBound(qsizetype bytes);

  QFile file_;
  QByteArray pending_;  // refused by the disk, in feed order
  bool refused_ = false;
  QString refusalTold_;   // the failure told when the disk refused bytes
  bool waiting_ = false;  // counted in RawLogWaiting()
  qint64 hourLimit_ = kMaxFeedBytesPerHour;
  qint64 hour_ = -1;         // the clock's hour the counts are of
  qint64 hourBytes_ = 0;     // feed bytes logged in it
  qint64 hourUnlogged_ = 0;  // feed bytes left out in it
  qint64 unloggedTotal_ = 0;
  qint64 lost_ = 0;
};
