#pragma once

// What follows the drain of the results feed: the shell's steps, the live feed's new-run
// hand-over, a replay's clock and stop points, a check or a test. Each listener registers itself
// with the drain and leaves it itself (DrainSubscription); the drain calls every listener in the
// order they came, so one joining or leaving never drops another.

#include <QByteArrayView>
#include <functional>

class InputDrain;
struct RmonResult;

class DrainListener {
 public:
  virtual ~DrainListener() = default;

  // Before the first packet of a drain.
  virtual void DrainStarted() {}
  // The input thread's pending new run (read and clear); every listener is asked.
  virtual bool TakeNewRunPending() { return false; }
  // Asked before a new session clears the model. newRun: the drain found a new run in the feed
  // (its run number changed, or the decoder started one); false when only a listener's pending
  // new run asks for it. Any false keeps the session: what is buffered is dropped and the drain
  // ends (a replay whose user declined the new session stays paused).
  virtual bool ConfirmNewSession(bool newRun) {
    (void)newRun;
    return true;
  }
  // After the model was cleared for a new session.
  virtual void NewSession() {}
  // The buffer from the next packet on, just before the decoder takes it (a replay's log clock).
  virtual void BeforePacket(QByteArrayView packet) { (void)packet; }
  // After the model's follow-up of each packet, with what the record did; section ranks may be
  // pending here (EnsureDerivedOrders). True when it may have changed a car (or anything the ranks
  // and orders read of the field): they then read the whole field again instead of the cars the
  // records named. Every listener hears every packet.
  virtual bool AfterPacket(const RmonResult& record) {
    (void)record;
    return false;
  }
  // After the follow-up of each line taken: true ends the drain there, as its last line (the
  // usual end-of-drain steps run) and leaves the rest of the buffer untaken.
  virtual bool StopAfterLine() { return false; }
  // The number of classes changed in this drain.
  virtual void ClassesChanged() {}
  // After the last step of a drain.
  virtual void DrainEnded() {}
  // Empties the session tables for a new session its own way (the main window reopens its
  // start-up database); true when it did. Without one that does, the drain empties them.
  virtual bool ResetDatabase() { return false; }
  // Commits a transaction the listener holds around several drains (a replay between two pumps
  // of the window messages): a switch of the database runs it first, since closing the file would
  // roll that transaction back.
  virtual void CommitOuterTransaction() {}
};

// Listens to a drain for its lifetime.
class DrainSubscription {
 public:
  DrainSubscription(InputDrain& drain, DrainListener& listener);
  ~DrainSubscription();
  DrainSubscription(const DrainSubscription&) = delete;
  DrainSubscription& operator=(const DrainSubscription&) = delete;

 private:
  InputDrain& drain_;
  DrainListener& listener_;
};

// A listener made of functions, listening for its lifetime: unset ones do nothing. For a short
// follower (a check over a log, a test) that needs a step or two.
class DrainHooks : public DrainListener {
 public:
  explicit DrainHooks(InputDrain& drain) : subscription_(drain, *this) {}

  std::function<void()> OnDrainStart;
  std::function<bool(bool newRun)> OnConfirmNewSession;
  std::function<void()> OnNewSession;
  std::function<void(QByteArrayView packet)> OnBeforePacket;
  std::function<bool(const RmonResult& record)> OnPacket;
  std::function<bool()> OnStopAfterLine;
  std::function<void()> OnClassesChanged;
  std::function<void()> OnDrainEnd;
  std::function<void()> OnCommitOuterTransaction;

  void DrainStarted() override {
    if (OnDrainStart) OnDrainStart();
  }
  bool ConfirmNewSession(bool newRun) override { return !OnConfirmNewSession || OnConfirmNewSession(newRun); }
  void NewSession() override {
    if (OnNewSession) OnNewSession();
  }
  void BeforePacket(QByteArrayView packet) override {
    if (OnBeforePacket) OnBeforePacket(packet);
  }
  bool AfterPacket(const RmonResult& record) override { return OnPacket && OnPacket(record); }
  bool StopAfterLine() override { return OnStopAfterLine && OnStopAfterLine(); }
  void ClassesChanged() override {
    if (OnClassesChanged) OnClassesChanged();
  }
  void DrainEnded() override {
    if (OnDrainEnd) OnDrainEnd();
  }
  void CommitOuterTransaction() override {
    if (OnCommitOuterTransaction) OnCommitOuterTransaction();
  }

 private:
  DrainSubscription subscription_;
};
