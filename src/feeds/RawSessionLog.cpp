/*
 * Writes the received feed and the program's marker lines to a log file, and builds the file names
 * and marker texts for it. Feed bytes enter through Write, where an hourly bound admits or leaves
 * out each block whole; markers skip that check. Both meet in WriteBytes, which hands them to the
 * file or, once the disk has refused some, queues them in pending_ for RetryPending to write
 * oldest first. Open closes the previous file before it takes another, while the hour's counts
 * carry on from file to file.
 */
#include "feeds/RawSessionLog.h"

#include <QFileInfo>

#include "platform/Files.h"
#include "platform/RawLogClaim.h"
#include "platform/TextEncoding.h"
#include "platform/WriteProblems.h"
#include "utils/SystemInfo.h"
#include "utils/TextRoutines.h"

#include <QDir>
#include <QLocale>

namespace {

// Broken bar between the fields of a "$V" marker; WriteMarker's Windows-1252 encoding makes it one
// byte.
const QString kBar = QStringLiteral(u"\u00A6");

QString SourceText(const LogMarkerSource& source) {
  return QStringLiteral(" (") + source.Address + QLatin1Char(':') + source.Port + QStringLiteral(") : ") +
         source.Title + QLatin1Char(' ') + source.VersionText;
}

// Feed text in a file name keeps letters, digits, blanks, "-" and "_"; anything else becomes "_",
// so whatever the feed sends, the name never leaves the log folder.
QString FileNamePart(const QString& text) {
  QString part = text.trimmed();
  // The letter test is Unicode's, so accented letters stay. "A/B: 1" becomes "A_B_ 1": each
  // replaced character leaves its own underscore, and the length does not change.
  for (QChar& c : part)
    if (!c.isLetterOrNumber() && c != u' ' && c != u'-' && c != u'_') c = u'_';
  return part;
}

}  // namespace

QString RawLogFileName(const LogSessionFields& session, const QString& title, const QDate& today) {
  const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
  QString head;
  // Without an event name the title stands in; without a session code the series ends the head.
  // Event "Cup", track "Ring", run "Heat 1" and code "R1" give "Cup(Ring)-Heat 1_(R1)".
  if (session.EventName.trimmed().isEmpty())
    head = FileNamePart(title);
  else if (session.SessionCode.trimmed().isEmpty())
    head = FileNamePart(session.EventName) + QLatin1Char('(') + FileNamePart(session.TrackName) + QStringLiteral(")-") +
           FileNamePart(session.RunName) + QLatin1Char('_') + FileNamePart(session.Series);
  else
    head = FileNamePart(session.EventName) + QLatin1Char('(') + FileNamePart(session.TrackName) + QStringLiteral(")-") +
           FileNamePart(session.RunName) + QStringLiteral("_(") + FileNamePart(session.SessionCode) + QLatin1Char(')');
  // The date stays whatever the feed sent, so the days of a long event keep apart.
  head.truncate(kMaxLogNameStem - 1 - date.size());
  // The ten-character date leaves the head 64 - 1 - 10 = 53 characters. The cut can fall just
  // after a blank, so the head is trimmed again before the underscore.
  return head.trimmed() + QLatin1Char('_') + date + QStringLiteral(".log");
}

// Only the date follows the system's locale; the time is fixed to the 24-hour form with seconds.
QString MarkerDateTimeText(const QDateTime& now) {
  const QLocale locale = QLocale::system();
  return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         now.time().toString(QStringLiteral("HH:mm:ss"));
}

QString ConnectionMarker(const QString& what, const LogSessionFields& session, const LogMarkerSource& source,
                         const QDateTime& now) {
  return QStringLiteral("$V") + kBar + QLatin1Char('N') + kBar + QLatin1Char('1') + kBar + session.SessionCode + kBar +
         QLatin1Char('0') + kBar + QLatin1Char('0') + kBar + what + SourceText(source) + QLatin1Char(' ') +
         MarkerDateTimeText(now);
}

QString SessionMarker(const QString& head, const LogSessionFields& session, const LogMarkerSource& source,
                      const QDateTime& now) {
  return head + session.EventName + QStringLiteral(" (") + session.SessionCode + QLatin1Char(')') + SourceText(source) +
         QStringLiteral(" @") + MarkerDateTimeText(now);
}

QString NewRunMarker(const QString& oldRun, const QString& newRun, const LogSessionFields& session,
                     const QDateTime& now) {
  // Both times come from the same `now` in fixed formats, whatever the locale: first as
  // 9:05:07.042, at the end as 09:05:07 after the date.
  return QStringLiteral("*** New RunNr: ") + oldRun + QStringLiteral("->") + newRun +
         QStringLiteral(", CloseSession @ ") + now.time().toString(QStringLiteral("H:mm:ss.zzz")) +
         QStringLiteral(" - Session Finished - ") + session.EventName + QStringLiteral(" - ") + session.RunName +
         QStringLiteral(" (") + session.SessionCode + QStringLiteral(") @") +
         now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" ***");
}

QString CloseFileMarker(const LogSessionFields& session, const LogMarkerSource& source, const QDateTime& now) {
  return QStringLiteral("*** CloseFile in NewLogFile - ") + session.EventName + QStringLiteral(" (") +
         session.SessionCode + QStringLiteral(") Track:") + session.FlagStatus + QLatin1Char(' ') + source.Title +
         QLatin1Char(' ') + source.VersionText + QStringLiteral(" @") + MarkerDateTimeText(now);
}

RawSessionLog::Opened RawSessionLog::Open(const QString& logPath, const QString& fallbackPath, const QString& fileName,
                                          const LogSessionFields& session, const LogMarkerSource& source,
                                          QString* usedPath) {
  // Must come before file_ gets its new name: bytes still waiting belong to the old file and get
  // their last try there.
  Close();
  const QDateTime now = QDateTime::currentDateTime();
  *usedPath = logPath;
  file_.setFileName(QDir(logPath).filePath(fileName));
  if (file_.exists()) {
    // An appended log gets no new marker. If appending is refused but truncating works, the file's
    // former contents are gone, which the marker's "(append failed)" records.
    if (OpenUnbuffered(QIODevice::WriteOnly | QIODevice::Append)) return Opened::Appended;
    if (OpenUnbuffered(QIODevice::WriteOnly | QIODevice::Truncate)) {
      WriteMarker(SessionMarker(QStringLiteral("*** New Session (append failed) - "), session, source, now));
      return Opened::CreatedAfterAppendFailed;
    }
  } else if (OpenUnbuffered(QIODevice::WriteOnly)) {
    WriteMarker(SessionMarker(QStringLiteral("*** New Session - "), session, source, now));
    return Opened::Created;
  }
  *usedPath = fallbackPath;
  // Reached when the log folder gave no writable file, whether the name existed there or not. The
  // file here is opened for appending, so one of the same name keeps its contents and the marker
  // follows them.
  QDir().mkpath(fallbackPath);
  file_.setFileName(QDir(fallbackPath).filePath(fileName));
  if (OpenUnbuffered(QIODevice::WriteOnly | QIODevice::Append)) {
    WriteMarker(SessionMarker(QStringLiteral("*** New Session (2nd attempt) - "), session, source, now));
    return Opened::CreatedInFallback;
  }
  return Opened::Failed;
}

// Unbuffered: a write returns only once the disk took the bytes, so a refusal is known at once
// and no byte is held in a buffer that a later flush might lose.
bool RawSessionLog::OpenUnbuffered(QIODevice::OpenMode mode) { return OpenFile(file_, mode | QIODevice::Unbuffered); }

void RawSessionLog::Close() {
  if (!IsTextFileOpen(file_)) return;
  if (hourUnlogged_ > 0) {
    WriteMarker(QStringLiteral("*** Raw log bound: ") + QString::number(hourUnlogged_) +
                QStringLiteral(" bytes of feed were not logged this hour (more than ") + QString::number(hourLimit_) +
                QStringLiteral(" bytes)"));
    // Told once: the next file of the hour starts its own count of what it leaves out.
    hourUnlogged_ = 0;
    // A full count keeps the bound shut for the rest of the hour: the next file's first feed block
    // passes it at once and puts the notice into that file too.
    hourBytes_ = hourLimit_;
  }
  // Comes after the marker above, which may itself have joined the queue. What still remains is
  // counted as lost and cleared, or it would open the next file.
  if (!RetryPending()) {
    lost_ += pending_.size();
    NoteRawLogLost(pending_.size());
    ReportWriteProblem(QStringLiteral("Raw log ") + file_.fileName() + QStringLiteral(" closed with ") +
                       QString::number(pending_.size()) +
                       QStringLiteral(" bytes the disk did not take; the session in memory keeps what they held"));
    pending_.clear();
  }
  // Lets a refusal in the next file be reported afresh.
  refused_ = false;
  SetWaiting(false);
  file_.close();
}

void RawSessionLog::SetWaiting(bool waiting) {
  // Passes on changes only, so repeated refusals during one outage count this log as waiting once.
  if (waiting_ == waiting) return;
  waiting_ = waiting;
  NoteRawLogWaiting(waiting);
}

void RawSessionLog::Write(const QByteArray& bytes) {
  if (!IsTextFileOpen(file_) || bytes.isEmpty()) return;
  if (WithinHourlyBound(bytes.size())) WriteBytes(bytes);
}

bool RawSessionLog::WithinHourlyBound(qsizetype bytes) {
  const QDateTime now = Clock ? Clock() : QDateTime::currentDateTime();
  // Whole hours since the epoch: second 7199 is in hour 1, second 7200 in hour 2. Comparing with
  // != also starts a new count when the clock is set back. The turn is noticed at the next feed
  // block, so the closing marker stands just before that block.
  const qint64 hour = now.toSecsSinceEpoch() / 3600;
  if (hour != hour_) {
    if (hourUnlogged_ > 0)
      WriteMarker(QStringLiteral("*** Raw log bound: ") + QString::number(hourUnlogged_) +
                  QStringLiteral(" bytes of feed were not logged in the last hour (more than ") +
                  QString::number(hourLimit_) + QStringLiteral(" bytes) @") + MarkerDateTimeText(now));
    hour_ = hour;
    hourBytes_ = 0;
    hourUnlogged_ = 0;
  }
  // The first block left out shuts the bound for the hour, so the log has one gap and not
  // scattered holes. With a limit of 100 and 90 logged, a block of 20 is left out, and so is a
  // following block of 5 that would still fit.
  if (hourUnlogged_ == 0 && hourBytes_ + bytes <= hourLimit_) {
    hourBytes_ += bytes;
    return true;
  }
  // Still zero only at the first block left out, so marker and report come once per file and hour.
  if (hourUnlogged_ == 0) {
    const QString text = QStringLiteral("Raw log ") + file_.fileName() + QStringLiteral(": the feed sent more than ") +
                         QString::number(hourLimit_) +
                         QStringLiteral(
                             " bytes within the hour; its lines are followed but not logged until the "
                             "next hour");
    WriteMarker(QStringLiteral("*** ") + text + QStringLiteral(" @") + MarkerDateTimeText(now));
    ReportWriteProblem(text);
  }
  hourUnlogged_ += bytes;
  unloggedTotal_ += bytes;
  NoteRawLogLost(bytes);
  return false;
}

void RawSessionLog::WriteBytes(const QByteArray& bytes) {
  if (!IsTextFileOpen(file_) || bytes.isEmpty()) return;
  if (pending_.isEmpty()) {
    QString error;
    const qint64 written = WriteFileBytes(file_, bytes.constData(), bytes.size(), &error);
    if (written == bytes.size()) return;
    // Keeps just the part not taken: if 10 of 25 bytes were written, 15 wait. A negative result
    // counts as nothing written, so the whole block waits.
    pending_ = bytes.mid(qMax<qint64>(written, 0));
    Refused(error);
    return;
  }
  // While older bytes wait, new ones queue behind them, never straight to the file, which keeps
  // the feed's order. A block that does not fit is dropped whole, even if the retry below then
  // makes room.
  if (pending_.size() + bytes.size() <= kMaxPendingBytes) {
    pending_ += bytes;
  } else {
    if (lost_ == 0)
      ReportWriteProblem(
          QStringLiteral("Raw log ") + file_.fileName() + QStringLiteral(": more than ") +
          QString::number(kMaxPendingBytes >> 20) +
          QStringLiteral(" MB wait for the disk; further feed lines are not logged until it takes them"));
    lost_ += bytes.size();
    NoteRawLogLost(bytes.size());
  }
  RetryPending();
}

bool RawSessionLog::RetryPending() {
  if (pending_.isEmpty()) return true;
  if (!IsTextFileOpen(file_)) return false;
  QString error;
  const qint64 written = WriteFileBytes(file_, pending_.constData(), pending_.size(), &error);
  // A partial write shortens the queue from the front, so the next try resumes at the first byte
  // not yet taken.
  if (written > 0) pending_.remove(0, written);
  if (!pending_.isEmpty()) {
    Refused(error);
    return false;
  }
  SetWaiting(false);
  if (refused_) {
    refused_ = false;
    QString text = QStringLiteral("Raw log ") + file_.fileName() + QStringLiteral(" written again");
    if (lost_ > 0) text += QStringLiteral("; ") + QString::number(lost_) + QStringLiteral(" bytes could not be kept");
    // Every byte refused is written now: the refusal lost nothing.
    if (lost_ == 0) WriteFailureMadeGood(refusalTold_);
    ReportWriteProblem(text, false);
  }
  return true;
}

void RawSessionLog::Refused(const QString& error) {
  SetWaiting(true);
  // One report per outage: the flag stays set until RetryPending empties the queue or the file is
  // closed.
  if (refused_) return;
  refused_ = true;
  refusalTold_ = QStringLiteral("Cannot write the raw log ") + file_.fileName() + QStringLiteral(": ") + error +
                 QStringLiteral(
                     ". The feed is followed and kept in memory; the log is written when the disk takes "
                     "it again");
  ReportWriteProblem(refusalTold_);
}

void RawSessionLog::WriteMarker(const QString& line) { WriteBytes(EncodeWindows1252(line) + "\r\n"); }

QString FreeLogName(const QString& path) {
  if (!QFile::exists(path)) return path;
  const QFileInfo info(path);
  const QString suffix = info.suffix();
  // The suffix is what follows the file name's last dot, so "a.b.log" is tried as "a.b_2.log",
  // then "a.b_3.log". Nothing is created here: the name is free only at the moment of the check.
  const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
  for (int n = 2;; ++n) {
    const QString candidate = stem + u'_' + QString::number(n) + (suffix.isEmpty() ? QString() : u'.' + suffix);
    if (!QFile::exists(candidate)) return candidate;
  }
}
