#pragma once

// The decisions taken around each drained packet and at a session's end, and the
// names and lines it writes then. Window-free so tests and tools reach them.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

// The control lines a track record carries: the start and end lines of its "LAP" section. False
// when it has none or the record is cut short.
bool TrackRecordControlLines(const QString& record, QString& controlLine, QString& pitControlLine);
// Whether a new track record re-bases the map: the session is cold (no flag yet, unflagged, "C",
// "COLD", or the status "COLD") and the map file is not a "_PQ" one.
bool TrackRecordValidatesMap(const QString& flagStatus, const QString& sessionStatus, const QString& mapFileName);

// The track went cold: "COLD" after another status, or "C" after another status.
bool SessionWentCold(const QString& before, const QString& now);

// Checkered to green, red or yellow while the between-sessions log is written.
bool CheckeredToGreen(bool betweenSessionsLog, const QString& before, const QString& now);

// A new yellow in a race with more than one car on track freezes the running order.
bool CautionBegins(const QString& status, const QString& runType, const QString& before, int32_t trackAndPitEntries);

// The text after the first "->" (empty without one).
QString TextAfterArrow(const QString& feedErrorText);

// The template item the automatic choice loads for a run type and track kind; empty: none.
QString AutoTemplateItem(const QString& runType, bool isOval);
// Whether the automatic choice looks at this packet at all.
bool AutoTemplateChanged(const QString& runType, const QString& snapshotRunType, bool isOval, bool snapshotIsOval);

QString ClearDataAnnouncement(const QTime& now);
QString SessionFinishedMarker(const QString& event, const QString& runName, const QString& sessionCode,
                              const QString& oldStatus, const QDateTime& now);
QString CloseSessionMarker(const QString& event, const QString& sessionCode, const QString& title,
                           const QString& version, const QDateTime& now);
QString IntersessionMarker(const QString& event, const QString& runName, const QString& sessionCode,
                           const QDateTime& now, const QString& threadId);
QString CommentMarker(const QString& text, const QDateTime& now);

// "(yyyy-mm-dd_hnnss)" appended to the run name by the Logfile command.
QString StampedRunName(const QString& runName, double currentDateTime);

// File names (no folder), cleaned for the file system.
QString FinishedSessionLogName(const QString& event, const QString& trackName, const QString& runName,
                               const QString& series, const QString& sessionCode, const QString& title,
                               const QDate& today);
QString BetweenSessionsLogName(const QString& title, const QDate& today);
QString SessionDatabaseName(const QString& venue, const QString& event, const QString& runName, const QDate& today);
QString ReplayDatabaseName(const QString& venue, const QString& event, const QString& sessionCode);

// "<base>_logging.config" when that exists, else "<dataFolder>logging.config".
QString LoggingConfigFile(const QString& dataFileBase, const QString& dataFolder);

enum class UploadOutcome { Sent, SentOnRetry, Failed, NoConnection };
QString UploadAnnouncement(UploadOutcome outcome, const QString& localFile, const QString& host,
                           const QString& remoteFile, const QDateTime& now);
