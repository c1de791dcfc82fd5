#pragma once

// The drain of the results feed at the level of the model: takes the packets off the shared feed
// buffer through the decoder and does what every caller must do around them (a new run clears the
// session, changed ranks rebuild the track orders and the biggest gainer, the qualifying order, the
// best runs). The main window drives it from its input timer and adds its windows as a listener.

#include <QByteArray>
#include <QByteArrayView>
#include <QMutex>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "feeds/DrainListener.h"
#include "feeds/FeedBounds.h"
#include "feeds/RmonResult.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteWriter.h"

class TRMON;
struct Session;

class InputDrain {
 public:
  explicit InputDrain(TRMON& decoder);

  // Section ranks and comparisons are worked out once per run of line crossings instead of at
  // every crossing (model/DerivedOrders.h); false works them out at every crossing.
  bool DeferDerivedOrders = true;
  // A drain that has run this long ends after the packet in hand and leaves the rest for the next
  // one, so a backlog never holds the thread that owns the model; 0: drain to the end.
  int32_t MaxDrainMs = 0;

  // The listeners, called in the order they joined (feeds/DrainListener.h). A listener leaves
  // before it goes; one may join or leave between two drains or inside one.
  void Listen(DrainListener& listener);
  void Leave(DrainListener& listener);
  bool Listens(const DrainListener& listener) const;

  // While set, each record handed to the decoder (from its "$" through its line end) is also
  // appended here, up to TapLimit bytes (past it TapOverflow is set and nothing more is kept): a
  // session received while the feed ran gets the records decoded meanwhile replayed onto it.
  QByteArray* Tap = nullptr;
  qsizetype TapLimit = qsizetype(64) << 20;
  bool TapOverflow = false;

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
  bool Busy() const { return busy_; }
  int64_t FollowUpErrors() const { return followUpErrors_; }

  // The model part of starting a new session from nothing.
  void ClearSessionModel();

  // The ZID feed's passes take the same road as the drains of the results feed: its listeners hear
  // a pass as a drain (DrainStarted, then DrainEnded), each of its messages as a packet
  // (AfterPacket with a FeedMessage record) and a new session it names as a new run (every
  // listener asked, the model cleared, NewSession); its database writes are the pass's
  // transaction, which a database switch commits as a drain's. A pass begun inside a drain (a
  // dialog's event loop) is part of that drain: its steps are the drain's.
  void BeginFeedPass();
  void FeedMessageDone(const RmonResult& record);
  // False when a listener kept the session followed.
  bool FeedNewSession();
  void EndFeedPass();

 private:
  // The session the decoder fills: the drain works on it.
  Session& TheSession() const;
  void OneDrain(QByteArray& buffer, QMutex& lock, int64_t& calls);
  void QualifyingOrder();
  void TapRecord(QByteArrayView pending);
  void BestRuns();
  void ResetDatabase();
  // Every listener asked whether a new session may clear this one; then the model cleared and the
  // listeners told. False when one kept it.
  bool StartNewSession(bool newRun);
  // Every listener hears what a packet (or a ZID message) did.
  void PacketHeard(const RmonResult& record);
  void CommitOuterTransactions();
  // Each listener in turn; one that left meanwhile is skipped.
  template <typename Step>
  void ForEachListener(const Step& step);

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
  std::vector<DrainListener*> listeners_;
  int32_t calling_ = 0;          // listener calls under way: one that leaves then only empties its slot
  bool emptiedSlots_ = false;    // a listener left during a call: its slot waits to be dropped
  bool trackOrdersDue_ = false;  // a drain cut by its slice took packets: the track orders wait
  // The feed pass under way: its writes, and whether it runs inside a drain (then it has no steps).
  std::optional<DrainWrites> feedWrites_;
  bool feedPassNested_ = false;
};

// A run number change that starts a new session: not from 0 (no run yet), not to 95.
bool IsNewRun(int32_t snapshotRunNr, int32_t runNr);

// Points the display copies at the live data (unless a replay moment is shown).
void PointDisplayAtLive(Session& session);
