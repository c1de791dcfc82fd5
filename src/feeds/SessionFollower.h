#pragma once

// Follows the session through the drain, the same for the main window and teskaro-headless: the
// snapshot each drain starts from and what the packets change against it (the automatic template's
// run laps, a new track definition with its lines and its session database, a caution, the track
// going cold or green again after the checkered flag). Each event it finds is a typed change of the
// session (SessionEvent, Changes(session)) and of the packet (PacketEvents): the window shows them
// and closes its files on them, the model never waits for a window to change.

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "feeds/DrainListener.h"
#include "model/SessionChanges.h"
#include "model/TrackLinesMove.h"

class InputDrain;
class TRMON;
struct Session;
struct RmonResult;

class SessionFollower : public DrainListener {
 public:
  // Follows the session of `decoder` (its TheSession()) through `drain`; joins with Join().
  SessionFollower(InputDrain& drain, TRMON& decoder);
  ~SessionFollower() override;
  SessionFollower(const SessionFollower&) = delete;
  SessionFollower& operator=(const SessionFollower&) = delete;

  // Joins the drain (before the listeners that read PacketEvents).
  void Join();

  // The database file opened at start-up: while it is the open one, the session's own file takes
  // its place once the track is known, and a new session opens it again empty. Empty: the follower
  // switches no database.
  QString StartupDatabaseFile;
  // A replay runs: it writes its own database file when the session's exists already. FeedReplaying:
  // the ZID feed's pass replays a log (the host sets it for each pass).
  bool Replaying = false;
  bool FeedReplaying = false;
  // The raw log written now is the one between sessions.
  bool BetweenSessionsLog = false;
  // The day in the session database's name; today by default.
  std::function<QDate()> Today;
  // The session's files were closed; a status that flickers between checkered and cold closes them once.
  bool SessionClosed = false;
  // The database the session that went cold was written to, kept for its close: a new run has
  // already switched to the start-up file when the close notes the session's finished raw log.
  QString ClosedSessionDatabase;

  void DrainStarted() override;
  bool ConfirmNewSession(bool newRun) override;
  void NewSession() override;
  bool AfterPacket(const RmonResult& record) override;
  bool ResetDatabase() override;

  // The events found since the last take (the last packet's, the new-session question's, a
  // database opened), in order; a listener after this one takes them to show them.
  QList<SessionEvent> TakePacketEvents() { return std::exchange(packetEvents_, {}); }
  // The lap lines the last packet's track record moved (a cold session's track record), for the
  // map to re-base its outline on; none when no such record came.
  std::optional<TrackLinesMove> TakeLinesMove() { return std::exchange(linesMove_, std::nullopt); }

  // A new track definition: the session code it lacked, the lap lines the layout needs, the
  // session's own database, the session's track saved. Raises on a failure of the layout.
  void UpdateTrackDefinition(bool newSession);
  // The session's own database (by its venue, event, run and day), while the start-up file is the
  // open one; the rows the session wrote to the start-up file follow it.
  void OpenSessionsOwnDatabase(bool newSession);
  // Closes the open session database and opens `file` (emptied when `empty`), between two
  // transactions of a running drain; the outcome is a DatabaseOpened or DatabaseFailed event.
  bool OpenDatabase(const QString& file, bool empty);
  // The one switch of session databases: closes the open one and opens `file` (emptied when
  // `empty`) between two transactions of a running drain, as OpenSessionDatabase does (false, or
  // raised), with no event.
  bool SwitchDatabase(const QString& file, bool empty);

  Session& TheSession() const;
  // The flag status of the snapshot (the caution, the cold and the checkered steps compare with it).
  const QString& SnapshotFlagStatus() const { return snapshot_.FlagStatus; }
  const QString& SnapshotSessionCode() const { return snapshot_.SessionCode; }
  void RestoreSnapshotSessionCode();

 private:
  struct Snapshot {
    QString SessionCode;
    int32_t FeedRunNr = 0;
    QString RunType;
    bool IsOval = false;
    QString LastTrackRecord;
    QString FlagStatus;
    QString SessionStatus;
    int32_t SectionSum = 0;
  };
  void Note(SessionEventKind kind, const QString& text = {});
  int32_t SectionSum() const;

  InputDrain& drain_;
  TRMON& decoder_;
  bool joined_ = false;
  Snapshot snapshot_;
  bool newSessionMark_ = false;
  // The ZID feed laid this session's track out (RmonEvent::FeedTrack).
  bool feedTrackKnown_ = false;
  // The section count whose lines and layout were last taken: a definition with another takes them again.
  int32_t linesForSections_ = -1;
  std::optional<TrackLinesMove> linesMove_;
  QList<SessionEvent> packetEvents_;
  // The sessions' own files new runs left: a later session never opens one of them again empty.
  QSet<QString> endedDatabases_;
};
