#pragma once

// The drain of the results feed at the level of the model: takes the packets off the shared feed
// buffer through the decoder and does what every caller must do around them (a new run clears the
// session, changed ranks rebuild the track orders and the biggest gainer, the qualifying order, the
// best runs). The main window drives it from its input timer and adds its windows through the hooks.

#include <QByteArray>
#include <QByteArrayView>
#include <QMutex>
#include <cstdint>
#include <functional>
#include <optional>

#include "feeds/FeedBounds.h"
#include "feeds/RmonResult.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteWriter.h"

class TRMON;
struct Session;

class InputDrain {
 public:
  explicit InputDrain(TRMON& decoder);

  // Options the main window copies from its menus.
  bool MergePitLane = false;                 // "Merge Pit Lane"
  bool SortByQRank = false;                  // "Sort by QRank"
  bool CalculateQRollingLapAverage = false;  // "Calculate Q Rolling Lap Average"
  // Section ranks and comparisons are worked out once per run of line crossings instead of at
  // every crossing (model/DerivedOrders.h); false works them out at every crossing.
  bool DeferDerivedOrders = true;
  // A drain that has run this long ends after the packet in hand and leaves the rest for the next
  // one, so a backlog never holds the thread that owns the model; 0: drain to the end.
  int32_t MaxDrainMs = 0;

  // Hooks of the shell; unset ones do nothing.
  std::function<void()> OnDrainStart;       // before the first packet of a drain
  std::function<bool()> TakeNewRunPending;  // the input thread's pending new run (read and clear)
  // Asked before a new session clears the model; false keeps the session: what is buffered is
  // dropped and the drain ends (a replay whose user declined the new session stays paused).
  std::function<bool()> ConfirmNewSession;
  std::function<void()> OnNewSession;  // after the model was cleared for a new session
  // the buffer from the next packet on, just before the decoder takes it (a replay's log clock)
  std::function<void(QByteArrayView packet)> BeforePacket;
  // after the model's follow-up of each packet, with what the record did; section ranks may be
  // pending here (EnsureDerivedOrders). Returns true when it may have changed a car (or anything the
  // ranks and orders read of the field): they then read the whole field again instead of the cars
  // the records named.
  std::function<bool(const RmonResult& record)> OnPacket;
  // After the follow-up of each line taken: true ends the drain there, as its last line
  // (the usual end-of-drain steps run) and leaves the rest of the buffer untaken. A replay with a
  // stop point armed drains whole bursts and still pauses after the very line that reached it.
  std::function<bool()> StopAfterLine;
  std::function<void()> OnClassesChanged;  // the number of classes changed in this drain
  std::function<void()> OnDrainEnd;        // after the last step

  // While set, each record handed to the decoder (from its "$" through its line end) is also
  // appended here, up to TapLimit bytes (past it TapOverflow is set and nothing more is kept): a
  // session received while the feed ran gets the records decoded meanwhile replayed onto it.
  QByteArray* Tap = nullptr;
  qsizetype TapLimit = qsizetype(64) << 20;
  bool TapOverflow = false;

  // Empties the session tables of the open database for a new session (default); the main window
  // replaces it with its reopening of the start-up database.
  std::function<void()> ResetDatabase;

  // One drain over buffer, taking lock around each packet. Database writes of the drain run in one
  // transaction committed at its end (one batch of the session file's writer, which commits it on
  // its own thread). Returns the number of decoder calls.
  int64_t Drain(QByteArray& buffer, QMutex& lock);
  // The shared feed buffer under InputLock.
  int64_t DrainRawFeed();

  // Runs open, which closes the session database and opens another, between two transactions of a
  // running drain: what the drain wrote so far is committed to the old file and the rest goes to
  // the new one. Outside a drain it just runs open.
  void SwitchDatabase(const std::function<void()>& open);
  // Commits a transaction its owner holds around several drains (a replay between two pumps of
  // the window messages); a switch of the database runs it first, since closing the file would
  // roll that transaction back.
  std::function<void()> CommitOuterTransaction;

  bool Busy() const { return busy_; }
  int64_t FollowUpErrors() const { return followUpErrors_; }

  // The model part of starting a new session from nothing.
  void ClearSessionModel();

 private:
  // The session the decoder fills: the drain works on it.
  Session& TheSession() const;
  void OneDrain(QByteArray& buffer, QMutex& lock, int64_t& calls);
  void QualifyingOrder();
  void TapRecord(QByteArrayView pending);
  void BestRuns();

  // The running drain's writes: one transaction here, or one batch of the database's writer.
  struct DrainWrites {
    std::optional<SqliteTransaction> transaction;
    std::optional<SqliteWriteBatch> batch;
    void Begin();
    void Commit();
  };

  TRMON& decoder_;
  DrainWrites* writes_ = nullptr;  // the running drain's
  bool busy_ = false;
  int64_t followUpErrors_ = 0;
  bool trackOrdersDue_ = false;  // a drain cut by its slice took packets: the track orders wait
};

// Points the display copies at the live data (unless a replay moment is shown).
void PointDisplayAtLive(Session& session);
