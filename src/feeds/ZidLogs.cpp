#include "feeds/ZidLogs.h"

#include <QDir>

#include "utils/TextRoutines.h"

bool ZidLogFile::Open(const QString& folder, const QString& fileName, const QString& header, TDateTime now) {
  Close();
  QString path = folder;
  if (!path.isEmpty() && !path.endsWith(u'/') && !path.endsWith(u'\\')) path += u'/';
  file_.setFileName(path + fileName);
  if (!file_.open(QIODevice::Append)) return false;
  WriteLine(header + FormatDateTime(u"yyyy-mm-dd h:nn:ss", now));
  return true;
}

void ZidLogFile::Close() {
  if (file_.isOpen()) file_.close();
}

void ZidLogFile::Write(const QByteArray& bytes) {
  if (!file_.isOpen()) return;
  file_.write(bytes);
  file_.flush();
}

void ZidLogFile::WriteLine(const QString& text) { Write(text.toUtf8() + "\r\n"); }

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
  return CleanFileName(QStringLiteral("ZIDv2_") + FormatDateTime(u"yyyy-mm-dd", now) +
                       QStringLiteral("_Activity.log"));
}
