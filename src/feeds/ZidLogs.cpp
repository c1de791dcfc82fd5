/*
 * Appends lines to a log file and keeps its growth in bounds. Both line writers pass through
 * Write, which applies the limit, counts the bytes and flushes, so headers and repeat counts are
 * measured too. WriteBoundedLine carries the current run from call to call, and EndRun settles it
 * when the kind changes or the file closes.
 */
#include "feeds/ZidLogs.h"

#include <QDir>
#include <algorithm>

#include "utils/TextRoutines.h"

bool ZidLogFile::Open(const QString& folder, const QString& fileName, const QString& header, TDateTime now) {
  Close();
  QString path = folder;
  if (!path.isEmpty() && !path.endsWith(u'/') && !path.endsWith(u'\\')) path += u'/';
  file_.setFileName(path + fileName);
  full_ = false;
  if (!file_.open(QIODevice::Append)) return false;
  // Starts from the size already on disk, so the limit covers the whole file across reopenings.
  written_ = file_.size();
  WriteLine(header + FormatDateTime(u"yyyy-mm-dd h:nn:ss", now));
  return true;
}

void ZidLogFile::Close() {
  // Must come before the close, because the pending repeat count is written to this file.
  EndRun();
  if (file_.isOpen()) file_.close();
}

void ZidLogFile::Write(const QByteArray& bytes) {
  if (!file_.isOpen() || full_) return;
  // With a limit of 100 and 90 written, 10 bytes still fit; 11 set full_, and later writes are
  // dropped however short.
  if (limit_ > 0 && written_ + bytes.size() > limit_) {
    full_ = true;
    return;
  }
  written_ += bytes.size();
  file_.write(bytes);
  file_.flush();
}

void ZidLogFile::WriteLine(const QString& text) { Write(text.toUtf8() + "\r\n"); }

void ZidLogFile::WriteBoundedLine(const QString& text) {
  const qsizetype colon = text.indexOf(u':');
  const QString kind = text.left(colon < 0 ? 40 : std::min<qsizetype>(colon, 40));
  if (kind != runKind_) {
    EndRun();
    runKind_ = kind;
  }
  // Counting goes on past the limit for EndRun: of 13 like lines, 10 are written and 3 reported.
  if (++runLength_ > kZidRepeatsWritten) return;
  if (text.size() <= kZidMaxLogLine) {
    WriteLine(text);
    return;
  }
  WriteLine(text.left(kZidMaxLogLine) + QStringLiteral(" ... (%1 characters in all)").arg(text.size()));
}

void ZidLogFile::EndRun() {
  if (runLength_ > kZidRepeatsWritten)
    WriteLine(runKind_ + QStringLiteral(": ... %1 more like it").arg(runLength_ - kZidRepeatsWritten));
  runKind_.clear();
  runLength_ = 0;
}

QString ZidRawLogName(TDateTime now) {
  return CleanFileName(QStringLiteral("ZIDv2_") + FormatDateTime(u"yyyy-mm-dd_hh", now) + QStringLiteral(".log"));
}

QString ZidErrorLogName(TDateTime now) {
  return CleanFileName(QStringLiteral("ZIDv2_") + FormatDateTime(u"yyyy-mm-dd", now) + QStringLiteral("_Error.log"));
}

QString ZidOutputLogName(TDateTime now) {
  return CleanFileName(QStringLiteral("ZIDv2_") + FormatDateTime(u"yyyy-mm-dd", now) + QStringLiteral("_parsed.log"));
}

QString ZidActivityLogName(TDateTime now) {
  return CleanFileName(QStringLiteral("ZIDv2_") + FormatDateTime(u"yyyy-mm-dd", now) + QStringLiteral("_Activity.log"));
}
