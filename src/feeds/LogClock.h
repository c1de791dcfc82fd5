#pragma once

// The time of a raw log as a replay reaches it: the heartbeat's time of day ($F), a crossing's date
// and time ($L) and the date of the initial record ($I). A replay makes it the feed clock
// (model/FeedClock.h) and lets the drain hand it each packet before the decoder takes it, so the
// crossings are stamped with the log's time however fast the log is played.

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>

#include "feeds/DrainListener.h"
#include "platform/DateTime.h"

class InputDrain;

// Listens to the drain while it is followed: each packet reaches it before the decoder.
class LogClock : public DrainListener {
 public:
  void BeforePacket(QByteArrayView packet) override { Take(packet); }
  // Takes the time of one log line; lines without a time, and times that make no sense (a
  // crossing more than a minute ahead of the log, anything before it), change nothing.
  void Take(QByteArrayView line);
  bool Known() const { return known_; }
  // The latest time taken; until the log gave one, the capture's time of the packet, else 0 (no
  // time): never the computer's clock, so that a replay stamps its records alike whenever it runs.
  TDateTime Time() const;
  // A replay paced against real time runs on between two stamps at pace times the steady clock,
  // never more than a second of log time ahead; 0 stands still (a fast or paused replay).
  void SetPace(double pace);
  // The log has ended: the clock stands still at its last time, whatever was run on past it.
  void StandAtLogEnd();
  // The time the feed reads: Time(), run on by the pace, never going back.
  TDateTime Now();
  // The time of the latest capture-time line ("##YYYY-MM-DD HH:MM:SS.fff"); 0 before one.
  TDateTime CaptureTime() const { return captured_; }
  void Reset();

 private:
  void Advance(TDateTime time, bool heartbeat);
  void TakeDate(double day);
  void TakeCaptureTime(QByteArrayView stamp);

  bool known_ = false;
  double day_ = -1;          // the log's date (whole days); -1 until a line gave one
  bool guessedDay_ = false;  // a heartbeat came before any date: today's stood in
  TDateTime time_ = 0;
  TDateTime given_ = 0;  // the latest Now() handed out
  double pace_ = 0;
  TDateTime captured_ = 0;
  TDateTime heartbeatCaptured_ = 0;  // the capture time of the last heartbeat taken
  QElapsedTimer since_;
  QByteArray lastDateText_;  // a crossing's date as the log wrote it last, and its day (-1: none)
  double lastDate_ = -1;
};

// While following, the feed clock is the log clock and the drain hands it every packet first.
void FollowLogClock(LogClock& clock, InputDrain& drain);
// The computer's clock again; the clock leaves the drain.
void StopFollowingLogClock(LogClock& clock, InputDrain& drain);
