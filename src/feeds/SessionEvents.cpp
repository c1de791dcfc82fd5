/*
 * Answers yes-or-no questions about a feed's flag, run type and track record, and builds the log
 * lines, file names and messages that go with them. The functions keep no state: the caller passes
 * in the earlier status and the current time, so the same input gives the same answer, except that
 * the logging configuration lookup also asks the disk. SessionFollower compares its snapshot with
 * the session after a packet and must ask before it overwrites the snapshot, or the change goes
 * unseen.
 */
#include "feeds/SessionEvents.h"

#include <QFile>
#include <algorithm>

#include "utils/TextRoutines.h"

namespace {

// For log lines; the file names use Day, as this stamp holds colons, which Windows does not allow
// in a file name.
QString Stamp(const QDateTime& now) { return now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }
QString Day(const QDate& today) { return today.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace

// Both outputs stay untouched when there is no "LAP" section, but one of them may be filled when
// the result is false, so use them only after true.
bool TrackRecordControlLines(const QString& record, QString& controlLine, QString& pitControlLine) {
  const QString delimiter = record.startsWith(QStringLiteral("$T\t")) ? QStringLiteral("\t") : QStringLiteral(",");
  // Works on a copy, because NextField takes the fields off the front of the text it is given.
  QString line = record, field;
  // "$T", name, venue, length, section count; then four fields a section.
  for (int i = 0; i < 5; ++i) NextField(delimiter, line, field);
  // The section count in the record is not used: the loop runs until the text is used up, and the
  // bound of 1000 ends it whatever the record holds.
  for (int section = 0; section < 1000 && !line.isEmpty(); ++section) {
    QString name, start, end, length;
    NextField(delimiter, line, name);
    NextField(delimiter, line, start);
    NextField(delimiter, line, end);
    NextField(delimiter, line, length);
    if (name.trimmed() == u"LAP") {
      controlLine = start.trimmed();
      pitControlLine = end.trimmed();
      return !controlLine.isEmpty() && !pitControlLine.isEmpty();
    }
  }
  return false;
}

bool TrackRecordValidatesMap(const QString& flagStatus, const QString& sessionStatus, const QString& mapFileName) {
  // Before the start ("U", "UNFLAGGED") counts as cold too: no car is on its way round yet.
  const bool cold = flagStatus.isEmpty() || flagStatus == u"C" || flagStatus == u"COLD" || flagStatus == u"U" ||
                    flagStatus == u"UNFLAGGED" || sessionStatus == u"COLD";
  // An empty map file name passes this test, so without a map the cold state alone decides.
  return cold && !mapFileName.contains(QStringLiteral("_PQ"));
}

bool SessionWentCold(const QString& before, const QString& now) {
  // Asked after every packet: a flag of another length is no "COLD" nor "C", told without comparing.
  if (before.isEmpty() || (now.size() != 4 && now.size() != 1)) return false;
  // Each spelling is compared with itself, so "COLD" followed by "C" also counts as a change.
  // SessionFollower's SessionClosed flag keeps that from closing a session twice.
  return (before != u"COLD" && now == u"COLD") || (before != u"C" && now == u"C");
}

// The earlier status must be exactly "K", while the new one is judged by its first letter, so "G"
// and "GREEN" both count.
bool CheckeredToGreen(bool betweenSessionsLog, const QString& before, const QString& now) {
  return betweenSessionsLog && !now.isEmpty() && before == u"K" &&
         (now.startsWith(u'G') || now.startsWith(u'R') || now.startsWith(u'Y'));
}

// A repeated yellow is no new caution. SessionFollower leaves a yellow that fails these tests out
// of its snapshot, so a yellow shown with one car listed can still begin a caution at a later
// packet, once a second car is there.
bool CautionBegins(const QString& status, const QString& runType, const QString& before, int32_t trackAndPitEntries) {
  return !status.isEmpty() && runType.startsWith(u'R') && status != before && status.startsWith(u'Y') &&
         trackAndPitEntries > 1;
}

QString TextAfterArrow(const QString& feedErrorText) {
  const qsizetype arrow = feedErrorText.indexOf(QStringLiteral("->"));
  if (arrow < 0) return {};
  return feedErrorText.mid(arrow + 2);
}

QString AutoTemplateItem(const QString& runType, bool isOval) {
  // Reading the first character below needs a text that is not empty.
  if (runType.isEmpty()) return {};
  switch (runType.at(0).unicode()) {
    case u'P': return isOval ? QStringLiteral("mnuPracticeOval") : QStringLiteral("mnuPracticeRoad");
    case u'Q': return isOval ? QStringLiteral("mnuQualifyingOval") : QStringLiteral("mnuQualifyingRoad");
    case u'R': return isOval ? QStringLiteral("mnuRaceOval") : QStringLiteral("mnuRaceRoad");
    // A test run, a lower-case letter or an unknown type has no template, and the caller then
    // announces none.
    default: return {};
  }
}

bool AutoTemplateChanged(const QString& runType, const QString& snapshotRunType, bool isOval, bool snapshotIsOval) {
  // A run type that turns empty is no change, but a switch between oval and road is one even
  // without a run type; AutoTemplateItem then returns nothing.
  return (!runType.isEmpty() && runType != snapshotRunType) || isOval != snapshotIsOval;
}

QString ClearDataAnnouncement(const QTime& now) {
  return QStringLiteral("Clear Data - New Session found. ") + now.toString(QStringLiteral("h:mm:ss.zzz"));
}

QString SessionFinishedMarker(const QString& event, const QString& runName, const QString& sessionCode,
                              const QString& oldStatus, const QDateTime& now) {
  return QStringLiteral("*** Session Finished - ") + event + QStringLiteral(" - ") + runName + QStringLiteral(" (") +
         sessionCode + QStringLiteral(") @") + Stamp(now) + u' ' + oldStatus + QStringLiteral(" to COLD ***");
}

QString CloseSessionMarker(const QString& event, const QString& sessionCode, const QString& title,
                           const QString& version, const QDateTime& now) {
  return QStringLiteral("*** Close Session - ") + event + QStringLiteral(" (") + sessionCode + QStringLiteral(") ") +
         title + u' ' + version + QStringLiteral(" @") + Stamp(now);
}

QString IntersessionMarker(const QString& event, const QString& runName, const QString& sessionCode,
                           const QDateTime& now, const QString& threadId) {
  return QStringLiteral("*** Log Intersession - ") + event + QStringLiteral(" - ") + runName + QStringLiteral(" (") +
         sessionCode + QStringLiteral(") @") + Stamp(now) + QStringLiteral(" Thread:") + threadId +
         QStringLiteral(" ***");
}

QString CommentMarker(const QString& text, const QDateTime& now) {
  return QStringLiteral("*** Comment - ") + text + QStringLiteral(" @") + Stamp(now) + QStringLiteral(" ***");
}

QString StampedRunName(const QString& runName, double currentDateTime) {
  // Days since 30 December 1899, as the session clock keeps them.
  const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
  // The whole part counts days and the fraction the time of day: 0.25 is 21,600,000 ms, or six
  // hours. Part milliseconds are cut off.
  const QDateTime when = base.addMSecs(static_cast<qint64>(currentDateTime * 86400000.0));
  // The hour has no leading zero: 9:05:07 is written as 90507.
  return runName + u'(' + when.toString(QStringLiteral("yyyy-MM-dd_Hmmss")) + u')';
}

QString FinishedSessionLogName(const QString& event, const QString& trackName, const QString& runName,
                               const QString& series, const QString& sessionCode, const QString& title,
                               const QDate& today) {
  if (event.isEmpty()) return BetweenSessionsLogName(title, today);
  QString name = event + u'(' + trackName + QStringLiteral(")-") + runName;
  // Without a real session code the series tells the runs apart. Before cleaning, code "A1" gives
  // "Event(Track)-Race_(A1)_2024-05-04.log", and code "new" with series "INDY" gives
  // "Event(Track)-Race_INDY_2024-05-04.log".
  if (sessionCode.isEmpty() || sessionCode == u"new")
    name += u'_' + series;
  else
    name += QStringLiteral("_(") + sessionCode + u')';
  return CleanFileName(name + u'_' + Day(today) + QStringLiteral(".log"));
}

QString BetweenSessionsLogName(const QString& title, const QDate& today) {
  return CleanFileName(title + u'_' + Day(today) + QStringLiteral(".log"));
}

// The date is the only part that tells two runs of the same names apart, so they share a name
// within a day. SessionFollower then adds "_2", "_3" and so on when the name belongs to a session
// that has ended.
QString SessionDatabaseName(const QString& venue, const QString& event, const QString& runName, const QDate& today) {
  const QString head = venue.isEmpty() ? QString() : venue + u'_';
  return CleanFileName(head + event + u'_' + runName + u'_' + Day(today) + QStringLiteral(".abs"));
}

// The name carries no date, so replaying the same session again leads to the same file, which
// SessionFollower opens empty.
QString ReplayDatabaseName(const QString& venue, const QString& event, const QString& sessionCode) {
  // The event and the session code come from the feed: cleaned as the session's own name is, so that
  // neither makes a path ("/", "../") nor a name longer than a file system takes.
  const QString place = CleanFileName(venue);
  const QString name = CleanFileName(place + u' ' + event + u'_' + sessionCode + QStringLiteral("_replay.abs"));
  return place.isEmpty() ? u' ' + name : name;
}

QString LoggingConfigFile(const QString& dataFileBase, const QString& dataFolder) {
  const qsizetype slash = std::max(dataFileBase.lastIndexOf(u'/'), dataFileBase.lastIndexOf(u'\\'));
  const qsizetype dot = dataFileBase.lastIndexOf(u'.');
  // Only a dot after the last separator starts an extension: "runs.v2/day" stays whole, while
  // "runs/day.abs" becomes "runs/day". With neither dot nor separator both positions are -1 and
  // the text also stays whole.
  const QString stem = dot > slash ? dataFileBase.left(dot) : dataFileBase;
  const QString own = stem + QStringLiteral("_logging.config");
  if (QFile::exists(own)) return own;
  // The folder must end with its separator, since none is added, and this file is not checked for
  // existence.
  return dataFolder + QStringLiteral("logging.config");
}

QString UploadAnnouncement(UploadOutcome outcome, const QString& localFile, const QString& host,
                           const QString& remoteFile, const QDateTime& now) {
  const QString at = QStringLiteral(" @ ") + now.toString(QStringLiteral("yyyy-MM-dd H:mm:ss"));
  switch (outcome) {
    case UploadOutcome::Sent:
      return QStringLiteral("File ") + localFile + QStringLiteral(" Sent to ") + host + u':' + remoteFile + at;
    case UploadOutcome::SentOnRetry:
      return QStringLiteral("File ") + localFile + QStringLiteral(" Sent to ") + host + u'/' + remoteFile +
             QStringLiteral(" on 2nd attempt.") + at;
    case UploadOutcome::Failed: return QStringLiteral("File ") + localFile + QStringLiteral(" NOT Sent.");
    case UploadOutcome::NoConnection:
      return QStringLiteral("File ") + localFile + QStringLiteral(" NOT Sent. Could not connect to server: ") + host;
  }
  // Reached only by a value outside the enumeration. With no default case above, a compiler can
  // warn when a new outcome is not handled.
  return {};
}
