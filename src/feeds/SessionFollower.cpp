#include "feeds/SessionFollower.h"

#include <QFile>
#include <QFileInfo>

#include "feeds/InputDrain.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RmonResult.h"
#include "feeds/SessionEvents.h"
#include "model/DefaultLap.h"
#include "model/Lookups.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "model/TrackLayout.h"
#include "store/DatabaseRetry.h"
#include "store/SessionDatabase.h"

namespace {

// Whether a section of the layout starts or ends at the line; the in-lap and out-lap sections
// follow the lap start line, whatever it is, and do not count.
bool LayoutNamesLine(const TTrackData& track, const QString& name) {
  if (name.isEmpty()) return false;
  for (const TSectionData& section : track.Sections)
    if (section.SectionType != u"LP" && (section.StartLine == name || section.EndLine == name)) return true;
  return false;
}

}  // namespace

SessionFollower::SessionFollower(InputDrain& drain, TRMON& decoder) : drain_(drain), decoder_(decoder) {}

SessionFollower::~SessionFollower() {
  if (joined_) drain_.Leave(*this);
}

void SessionFollower::Join() {
  if (joined_) return;
  drain_.Listen(*this);
  joined_ = true;
}

Session& SessionFollower::TheSession() const { return decoder_.TheSession(); }

int32_t SessionFollower::SectionSum() const {
  const TTrackData& track = TheSession().TrackData;
  return track.TrackSectionCount + track.SpeedTrapCount;
}

void SessionFollower::Note(SessionEventKind kind, const QString& text) {
  const SessionEvent event{kind, text};
  // Nobody may take them (teskaro-headless reads the session's record): only the latest are kept.
  if (packetEvents_.size() >= ModelChanges::kMaxEvents) packetEvents_.removeFirst();
  packetEvents_.append(event);
  Changes(TheSession()).SessionEventFound(event);
}

void SessionFollower::RestoreSnapshotSessionCode() { TheSession().LiveSessionInfo.SessionCode = snapshot_.SessionCode; }

void SessionFollower::DrainStarted() {
  const Session& session = TheSession();
  snapshot_.SessionCode = session.LiveSessionInfo.SessionCode;
  snapshot_.FeedRunNr = session.LiveSessionInfo.FeedRunNr;
  snapshot_.RunType = session.LiveSessionInfo.RunType;
  snapshot_.IsOval = session.TrackData.IsOval;
  snapshot_.LastTrackRecord = session.TrackData.LastTrackRecord;
  snapshot_.FlagStatus = session.LiveSessionInfo.FlagStatus;
  snapshot_.SectionSum = SectionSum();
  snapshot_.SessionStatus = session.LiveSessionInfo.SessionStatus;
  newSessionMark_ = false;
}

bool SessionFollower::ConfirmNewSession(bool newRun) {
  if (!newRun) return true;
  newSessionMark_ = true;
  // A replay's new run is the user's question, not the end of a live session.
  const QString& status = TheSession().LiveSessionInfo.FlagStatus;
  if (!Replaying && SessionWentCold(snapshot_.FlagStatus, status) && !SessionClosed) {
    Note(SessionEventKind::WentCold, snapshot_.FlagStatus);
    snapshot_.FlagStatus = status;
    SessionClosed = true;
    ClosedSessionDatabase = SessionDatabaseFileName();
  }
  return true;
}

void SessionFollower::NewSession() {
  SessionClosed = false;
  feedTrackKnown_ = false;
  linesForSections_ = -1;
  // The new session's track definition is its own even when it repeats the last one word for word
  // (a feed sent again): it moves the session's rows from the start-up file to the session's file.
  snapshot_.LastTrackRecord.clear();
  snapshot_.SectionSum = -1;
}

bool SessionFollower::ResetDatabase() {
  if (StartupDatabaseFile.isEmpty()) return false;
  const QString ended = SessionDatabaseFileName();
  if (!ended.isEmpty() && ended != StartupDatabaseFile) endedDatabases_.insert(QFileInfo(ended).absoluteFilePath());
  // The start-up file is reopened empty in place of the drain's own emptying of the tables.
  if (CurrentSettings().DatabaseEnabled) OpenDatabase(StartupDatabaseFile, true);
  return true;
}

bool SessionFollower::AfterPacket(const RmonResult& record) {
  Session& session = TheSession();
  TSessionInfo& info = session.LiveSessionInfo;
  bool carsChanged = false;
  // The team car's lap, and the lap of the car a class place behind it: the spreadsheet follows both.
  if (record.What == RmonEvent::Standing && session.LiveCompetitors.InRange(record.Car)) {
    const TCompetitorInfo& car = session.LiveCompetitors[record.Car];
    const TCompetitorInfo& team = session.TeamCarInfo;
    if (!team.Number.isEmpty() &&
        (car.Number == team.Number || (car.ClassNr == team.ClassNr && car.ClassRank == team.ClassRank + 1)))
      Changes(session).CarChanged(record.Car, ModelChange::TeamCarNewLap);
  }
  // The automatic template: the run laps of an oval's series here, the template in the window.
  const bool autoTemplate = CurrentSettings().MainOptions.AutoTemplate;
  if (autoTemplate &&
      AutoTemplateChanged(info.RunType, snapshot_.RunType, session.TrackData.IsOval, snapshot_.IsOval)) {
    if (session.TrackData.IsOval) {
      if (info.Series == u"PRO") info.RunLaps = 2;
      if (info.Series == u"INDY") info.RunLaps = 4;
    }
    const QString item = AutoTemplateItem(info.RunType, session.TrackData.IsOval);
    if (!item.isEmpty()) Note(SessionEventKind::TemplateDue, item);
  }
  snapshot_.SessionCode = info.SessionCode;
  snapshot_.FeedRunNr = info.FeedRunNr;
  snapshot_.RunType = info.RunType;
  snapshot_.IsOval = session.TrackData.IsOval;
  // A new track definition
  if (session.TrackData.LastTrackRecord != snapshot_.LastTrackRecord && !info.EventName.isEmpty() &&
      (SectionSum() != snapshot_.SectionSum || !session.TrackData.SectionsComplete)) {
    carsChanged = true;
    try {
      UpdateTrackDefinition(newSessionMark_);
      snapshot_.LastTrackRecord = session.TrackData.LastTrackRecord;
      snapshot_.SectionSum = SectionSum();
    } catch (const std::exception& error) {
      const QString text = QString::fromUtf8(error.what());
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Error in UpdateTrackDefinition: ") + text);
      Note(SessionEventKind::TrackDefinitionFailed, text);
    }
    Note(SessionEventKind::TrackDefinition, info.SessionCode);
  }
  // A feed that lays its track out itself (ZID) sends no track record: the session's own database
  // takes the start-up file's place once the session's names and its track are known.
  feedTrackKnown_ = feedTrackKnown_ || record.What == RmonEvent::FeedTrack;
  if ((record.What == RmonEvent::FeedMessage || record.What == RmonEvent::FeedTrack) && feedTrackKnown_ &&
      !info.EventName.isEmpty())
    OpenSessionsOwnDatabase(newSessionMark_);
  // A caution in a race with cars on track
  const QString status = info.FlagStatus;
  if (CautionBegins(status, info.RunType, snapshot_.FlagStatus, session.TrackAndPitOrder.Length())) {
    snapshot_.FlagStatus = status;
    Note(SessionEventKind::CautionBegan);
  }
  // Checkered to green while the between-sessions log is written
  if (snapshot_.FlagStatus == u"K" && CheckeredToGreen(BetweenSessionsLog, snapshot_.FlagStatus, status)) {
    carsChanged = true;
    Note(SessionEventKind::CheckeredToGreen);
  }
  if (status.startsWith(u'G') || status.startsWith(u'Y')) SessionClosed = false;
  // The session went cold: by its flag (the results feed), or closed by the timing feed
  const bool closedNow = info.SessionStatus == u"COLD" && snapshot_.SessionStatus != u"COLD";
  snapshot_.SessionStatus = info.SessionStatus;
  if ((SessionWentCold(snapshot_.FlagStatus, status) || closedNow) && !SessionClosed) {
    Note(SessionEventKind::WentCold, snapshot_.FlagStatus);
    snapshot_.FlagStatus = status;
    SessionClosed = true;
    ClosedSessionDatabase = SessionDatabaseFileName();
    carsChanged = true;
  }
  if (!status.isEmpty() && status != snapshot_.FlagStatus && !status.startsWith(u'Y')) snapshot_.FlagStatus = status;
  // A track record in a cold session moves the lap lines to its control lines, with or without a map.
  if (record.What == RmonEvent::TrackRecord &&
      TrackRecordValidatesMap(info.FlagStatus, info.SessionStatus, CurrentSettings().MapFileName)) {
    QString controlLine, pitControlLine;
    if (TrackRecordControlLines(session.TrackData.LastTrackRecord, controlLine, pitControlLine)) {
      linesMove_ = MoveTrackControlLines(session, controlLine, pitControlLine);
      if (!linesMove_->MissingLine.isEmpty())
        CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Track Control Line (") + linesMove_->MissingLine +
                                                 QStringLiteral(") not found."));
      carsChanged = true;
    }
  }
  return carsChanged;
}

void SessionFollower::UpdateTrackDefinition(bool newSession) {
  Session& session = TheSession();
  TTrackData& track = session.TrackData;
  TSessionInfo& info = session.LiveSessionInfo;
  if (track.LayoutLocked) return;
  if (info.SessionCode.isEmpty() && info.Series != u"Series") info.SessionCode = info.Series + u'_' + info.RunName;
  const QString code = info.SessionCode;
  // The lap is timed from T1 to P1 of each new layout; a line the layout lacks is told, and the
  // layout is read again with the lines it has.
  if (!code.isEmpty() && code != u"new" && track.TrackSectionCount + track.SpeedTrapCount > 0 &&
      track.SectionCount != linesForSections_) {
    linesForSections_ = track.SectionCount;
    // The decoder lays a new definition out with the lap lines it had, which makes a line of the
    // old layout a line of the new one: a line is missing when no section of the layout names it.
    const QString oldStart = track.LapStartLine, oldEnd = track.LapEndLine;
    const bool startMissing = !LayoutNamesLine(track, oldStart);
    track.LapStartLine = QStringLiteral("T1");
    track.LapEndLine = QStringLiteral("P1");
    track.StartFinishLine = QStringLiteral("T1");
    track.InLapSection = QStringLiteral("IL");
    track.OutLapSection = QStringLiteral("OL");
    // Lap lines renamed without a layout laid out again would time the lap at the old lines.
    if (oldStart != track.LapStartLine || oldEnd != track.LapEndLine) {
      LoadTrackLayout(session);
      Note(SessionEventKind::TrackLinesReset, startMissing ? oldStart : QString());
    }
  }
  OpenSessionsOwnDatabase(newSession);
  if (!track.SectionsComplete) {
    try {
      SaveSessionTrackInfo(session);
    } catch (const std::exception& error) {
      // The track is saved again with the next definition; the user may fix the folder meanwhile.
      const QString text = QString::fromUtf8(error.what());
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Cannot save the session's track: ") + text);
      Note(SessionEventKind::TrackInfoNotSaved, text);
    }
  }
}

void SessionFollower::OpenSessionsOwnDatabase(bool newSession) {
  Session& session = TheSession();
  const TTrackData& track = session.TrackData;
  const TSessionInfo& info = session.LiveSessionInfo;
  // The start-up file the disk refused stands for it too: once the disk takes files, the session's
  // rows go to the session's own database, never to the start-up file.
  const bool onStartupFile =
      SessionDatabaseFileName() == StartupDatabaseFile ||
      (SessionDatabaseFileName().isEmpty() && SessionDatabaseWaitingFile() == StartupDatabaseFile);
  if (!CurrentSettings().DatabaseEnabled || StartupDatabaseFile.isEmpty() || !onStartupFile) return;
  const QDate today = Today ? Today() : QDate::currentDate();
  const QString folder = CurrentSettings().DatabaseFolder;
  QString name = folder + SessionDatabaseName(track.Venue, info.EventName, info.RunName, today);
  // A session under the names of the one that ended (a feed sent again) gets a file of its own:
  // opening the ended session's file empty would lose its rows.
  for (int n = 2; endedDatabases_.contains(QFileInfo(name).absoluteFilePath()); ++n)
    name = ReplaceExtension(folder + SessionDatabaseName(track.Venue, info.EventName, info.RunName, today),
                            QStringLiteral("_%1.abs").arg(n));
  const bool opened =
      (Replaying || FeedReplaying) && QFile::exists(name)
          ? OpenDatabase(folder + ReplayDatabaseName(track.Venue, info.EventName, info.SessionCode), true)
          : OpenDatabase(name, newSession);
  // What the session wrote before its track was known (its cars, the records the timing system
  // sent with its start) went to the start-up file: it follows the session into its own.
  if (opened) MoveSessionRowsFrom(session, StartupDatabaseFile);
}

bool SessionFollower::SwitchDatabase(const QString& file, bool empty) {
  bool opened = false;
  // A drain's writes so far belong to the file open now; the rest go to the new one.
  drain_.SwitchDatabase([&] { opened = OpenSessionDatabase(TheSession(), file, empty); });
  return opened;
}

bool SessionFollower::OpenDatabase(const QString& file, bool empty) {
  bool opened = false;
  QString problem;
  try {
    opened = SwitchDatabase(file, empty);
  } catch (const std::exception& error) {
    problem = QString::fromUtf8(error.what());
  }
  if (opened) {
    Note(SessionEventKind::DatabaseOpened, SessionDatabaseFileName());
    return true;
  }
  const bool thrown = !problem.isEmpty();
  if (!thrown) problem = QStringLiteral("no session file could be created");
  const QString text = file + QStringLiteral(": ") + problem;
  CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Cannot open the session database ") + text);
  // An open the disk refused is told once as the disk and made by its retry: no failure beside it.
  if (thrown || SessionDatabaseWaitingFile().isEmpty()) Note(SessionEventKind::DatabaseFailed, text);
  return false;
}
