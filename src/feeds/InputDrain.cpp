#include "feeds/InputDrain.h"

#include "model/DisplaySource.h"
#include <QElapsedTimer>
#include <QMutexLocker>
#include <algorithm>
#include <cstring>
#include <optional>

#include "feeds/RawFeedBuffer.h"
#include "feeds/RmonDecoder.h"
#include "model/DerivedOrders.h"
#include "model/ModelSettings.h"
#include "model/QualifyingRuns.h"
#include "model/Ranking.h"
#include "model/SessionReset.h"
#include "model/SortedOrders.h"
#include "model/TrackLayout.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "model/SessionChanges.h"
#include "model/TeamCar.h"
#include "store/SessionDatabase.h"

namespace {

// Packets of a drain in one batch of the database's writer at most (a few rows each).
constexpr int kPacketsPerWriteBatch = 200;

void EmptySessionTables() {
  for (SqliteTable* table : {SessionDb().CompetitorsTable, SessionDb().SessionTable, SessionDb().SessionLogTable,
                             SessionDb().SessionInfoTable, SessionDb().SectionInfoTable, SessionDb().SectionLogTable,
                             SessionDb().LineCrossingLogTable, SessionDb().StintsTable, SessionDb().FlagTimesTable})
    if (table) table->Empty();
}

// Clears `done` however the drain ends.
class BusyGuard {
 public:
  explicit BusyGuard(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyGuard() { busy_ = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  bool& busy_;
};

// The record the decoder takes next from `buffer`, framed as the decoder frames it: the last record
// beginning with "$" on the next complete line. Gives its command letter ('A', 'G', 'H', 'J' and 'L'
// only when the delimiter follows it, not for "$JQ"; 'M' for "$COMP", whose letter is that of "$C"),
// or 0 when there is no complete line.
char NextPacketLetter(const QByteArray& buffer, qsizetype offset, const QString& delimiter) {
  if (delimiter.size() != 1 || delimiter.at(0).unicode() > 127) return 0;
  const qsizetype size = buffer.size();
  if (offset < 0 || offset >= size) return 0;
  const char* data = buffer.constData();
  const void* dollar = std::memchr(data + offset, '$', static_cast<size_t>(size - offset));
  if (!dollar) return 0;
  const qsizetype first = static_cast<const char*>(dollar) - data;
  const void* lf = std::memchr(data + first, '\n', static_cast<size_t>(size - first));
  if (!lf) return 0;
  const qsizetype end = static_cast<const char*>(lf) - data;
  qsizetype start = first;
  for (qsizetype i = end; i > first; --i)
    if (data[i] == '$') {
      start = i;
      break;
    }
  if (end - start < 3) return 0;
  const char letter = data[start + 1];
  const char delim = static_cast<char>(delimiter.at(0).unicode());
  if (letter == 'C' && end - start > 5 && std::memcmp(data + start + 2, "OMP", 3) == 0 && data[start + 5] == delim)
    return 'M';
  const bool named = letter == 'A' || letter == 'G' || letter == 'H' || letter == 'J' || letter == 'L';
  if (named && data[start + 2] != delim) return 0;
  return letter;
}

// What the next packet may change of the cars prepared for the section ranks. A line crossing names
// its car (it notes it itself). A record of one car's standing, best lap or passing ($G, $H, $J)
// changes the ranked records of the car it names, which its decoder notes, and nothing else of the
// field's, but what the ranks come from: the ranks go pending. So does an entry record ($A, $COMP:
// one car's names, status and class; a car it adds changes the field's size, which every kept order
// and ranking checks). The heartbeat ($F) touches clocks,
// flag state and car statuses only, except when it drops the placeholder entries of a new run (that
// changes the field). Any other record may change any car. The ranks themselves stay pending across
// every record: no record reads them, and whoever does (a rolling best lap, a layout reload, a new
// session, a window) works them out first.
enum class FieldAfterPacket { Prepared, OneCarChanged, AnyCarChanged };

FieldAfterPacket NextPacketField(const QByteArray& buffer, qsizetype offset, const TRMON& decoder) {
  if (decoder.TheSession().TrackData.TimeLines.IsEmpty()) return FieldAfterPacket::AnyCarChanged;
  switch (NextPacketLetter(buffer, offset, decoder.delimiter)) {
    case 'L': return FieldAfterPacket::Prepared;
    case 'F': return decoder.validateCompetitors ? FieldAfterPacket::AnyCarChanged : FieldAfterPacket::Prepared;
    case 'G':
    case 'H':
    case 'J':
    case 'A':
    case 'M': return FieldAfterPacket::OneCarChanged;
    default: return FieldAfterPacket::AnyCarChanged;
  }
}

// EnsureDerivedOrders for the drain: a failure is logged and the drain goes on.
void SettleDerived(Session& session) {
  try {
    EnsureDerivedOrders(session);
  } catch (const std::exception& error) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Error in the section ranks: ") +
                                             QString::fromUtf8(error.what()));
  }
}

}  // namespace

void PointDisplayAtLive(Session& session) { SelectDisplaySource(session); }

bool IsNewRun(int32_t snapshotRunNr, int32_t runNr) {
  return snapshotRunNr > 0 && runNr != 95 && runNr != snapshotRunNr;
}

InputDrain::InputDrain(TRMON& decoder) : decoder_(decoder) {}

void InputDrain::Listen(DrainListener& listener) {
  if (!Listens(listener)) listeners_.push_back(&listener);
}

void InputDrain::Leave(DrainListener& listener) {
  const auto at = std::find(listeners_.begin(), listeners_.end(), &listener);
  if (at == listeners_.end()) return;
  // Inside a call the list is being walked: the slot is emptied and dropped once the walk is over.
  if (calling_ > 0) {
    *at = nullptr;
    emptiedSlots_ = true;
  } else {
    listeners_.erase(at);
  }
}

bool InputDrain::Listens(const DrainListener& listener) const {
  return std::find(listeners_.begin(), listeners_.end(), &listener) != listeners_.end();
}

template <typename Step>
void InputDrain::ForEachListener(const Step& step) {
  ++calling_;
  struct Done {
    InputDrain& drain;
    ~Done() {
      // Every packet calls the listeners several times: the list is walked again only when one left.
      if (--drain.calling_ == 0 && drain.emptiedSlots_) {
        std::erase(drain.listeners_, nullptr);
        drain.emptiedSlots_ = false;
      }
    }
  } done{*this};
  // By index: a listener may join while the list is walked.
  for (size_t i = 0; i < listeners_.size(); ++i)
    if (DrainListener* listener = listeners_[i]) step(*listener);
}

void InputDrain::ResetDatabase() {
  bool reset = false;
  ForEachListener([&reset](DrainListener& listener) { reset = listener.ResetDatabase() || reset; });
  if (!reset) EmptySessionTables();
}

void InputDrain::CommitOuterTransactions() {
  ForEachListener([](DrainListener& listener) { listener.CommitOuterTransaction(); });
}

DrainSubscription::DrainSubscription(InputDrain& drain, DrainListener& listener) : drain_(drain), listener_(listener) {
  drain_.Listen(listener_);
}

DrainSubscription::~DrainSubscription() { drain_.Leave(listener_); }

Session& InputDrain::TheSession() const { return decoder_.TheSession(); }

void InputDrain::ClearSessionModel() {
  decoder_.LastRunPacket.clear();
  TheSession().OnTrackOrder.SetLength(1);
  TheSession().OnTrackOrder[0] = TScoreboard{};
  TheSession().PitLaneOrder.SetLength(1);
  TheSession().PitLaneOrder[0] = TScoreboard{};
  ClearCompetitors(TheSession());
  for (TArrayOfScoreboard* order :
       {&TheSession().BestRunOrder, &TheSession().ValidLapOrder, &TheSession().TrackPositionOrder,
        &TheSession().TimeLimitOrder, &TheSession().TrackAndPitOrder}) {
    order->SetLength(1);
    (*order)[0] = TScoreboard{};
  }
  TheSession().LineCrossings.Clear();
  ResetSessionInfo(TheSession());
  TheSession().LiveSessionInfo.FlagStartTime = 0;
  TheSession().LiveSessionInfo.ManufacturerPoints.Clear();
  // The flag periods belong to the session that ended.
  TheSession().FlagPeriods.Clear();
  TheSession().LapPositionLists.Clear();
  TheSession().SessionBestLap.LapTime = 0;
  TheSession().SessionBestLap.SectionTimes.Clear();
  TheSession().DefaultLap.LapTime = 0;
  TheSession().DefaultLap.SectionTimes.Clear();
  ResetDatabase();
  ClearTrackLayout(TheSession());
  TheSession().TrackData.Field123.clear();
  TeamCarForNewSession(TheSession());
  TheSession().LapDetails.Clear();
  TheSession().BiggestGainer = -1;
  PointDisplayAtLive(TheSession());
}

void InputDrain::TapRecord(QByteArrayView pending) {
  // The decoder takes a record from its "$" through the next line end; text before is no record.
  const qsizetype dollar = pending.indexOf('$');
  if (dollar < 0) return;
  const qsizetype lf = pending.sliced(dollar).indexOf('\n');
  if (lf < 0) return;
  const QByteArrayView record = pending.sliced(dollar, lf + 1);
  if (TapOverflow || Tap->size() + record.size() > TapLimit) {
    TapOverflow = true;
    return;
  }
  Tap->append(record);
}

int64_t InputDrain::DrainRawFeed() { return Drain(TheRawFeed().Buffer, TheRawFeed().Lock); }

void InputDrain::DrainWrites::Begin() {
  if (!CurrentSettings().DatabaseEnabled || !SessionDb().TnSDatabase || !SessionDb().TnSDatabase->IsOpen()) return;
  if (SessionDb().TnSDatabase->QueuesWrites())
    batch.emplace(*SessionDb().TnSDatabase);
  else
    transaction.emplace(*SessionDb().TnSDatabase);
}

void InputDrain::DrainWrites::Commit() {
  if (transaction && transaction->IsActive()) transaction->Commit();
  transaction.reset();
  batch.reset();
}

int64_t InputDrain::Drain(QByteArray& buffer, QMutex& lock) {
  if (busy_) return 0;
  BusyGuard busy(busy_);
  DrainWrites writes;
  writes.Begin();
  struct Current {
    DrainWrites*& slot;
    ~Current() { slot = nullptr; }
  } current{writes_};
  writes_ = &writes;
  int64_t calls = 0;
  DerivedOrdersDeferral deferral(decoder_.TheSession(), DeferDerivedOrders);
  OneDrain(buffer, lock, calls);
  writes.Commit();
  // Failures of the writer's earlier batches surface here, on the drain's thread.
  ReportSessionWriteErrors(decoder_.TheSession());
  return calls;
}

void InputDrain::OneDrain(QByteArray& buffer, QMutex& lock, int64_t& calls) {
  ForEachListener([](DrainListener& listener) { listener.DrainStarted(); });
  const TrackOrderFollowing following(TheSession());
  int32_t snapshotRunNr = TheSession().LiveSessionInfo.FeedRunNr;
  const int32_t snapshotClasses = TheSession().ClassLeaders.Length();
  // A lap announced in this drain is what the rolling averages wait for.
  const uint64_t lapsBefore = Changes(TheSession()).LapsAnnounced();
  bool ranksChanged = false;
  // The biggest gainer is worked out once, at the end of a drain whose standings changed: nothing
  // reads it between packets.
  bool gainerDue = false;
  qsizetype offset = 0;
  qsizetype remaining = 0;
  QElapsedTimer clock;
  clock.start();
  // One drain takes what was buffered when it began: a feed arriving as fast as it is decoded
  // must not keep the owner's thread in here.
  qsizetype end = 0;
  {
    QMutexLocker locker(&lock);
    end = buffer.size();
  }
  RmonResult record;
  int64_t runsBefore = decoder_.NewRuns;
  bool newRunDecoded = false;  // the packet's run record started a new session
  bool took = false;
  bool tookAny = false;
  bool cut = false;
  int packetsInBatch = 0;
  do {
    {
      QMutexLocker locker(&lock);
      const qsizetype before = buffer.size() - offset;
      try {
        const FieldAfterPacket field = NextPacketField(buffer, offset, decoder_);
        if (field != FieldAfterPacket::Prepared) MarkDerivedOrdersStale(TheSession());
        if (field == FieldAfterPacket::AnyCarChanged) ForgetPreparedField(TheSession());
        NextDerivedOrdersPacket(TheSession());
        // A crossing, standing, passing, practice or entry record changes the car it names and no other, a
        // heartbeat none (a flag change that sets statuses says so itself); anything else may
        // change any car.
        if (field != FieldAfterPacket::AnyCarChanged)
          NextTrackOrderPacket(TheSession());
        else
          ForgetTrackOrderCars(TheSession());
        const QByteArrayView packet = QByteArrayView(buffer).sliced(offset);
        ForEachListener([packet](DrainListener& listener) { listener.BeforePacket(packet); });
        if (Tap) TapRecord(QByteArrayView(buffer).sliced(offset));
        runsBefore = decoder_.NewRuns;
        record = decoder_.ProcessInput(buffer, offset);
      } catch (const std::exception&) {
        record = RmonResult{RmonEvent::NoRecord};
        CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Error in ProcessInput"));
      }
      remaining = buffer.size() - offset;
      newRunDecoded = decoder_.NewRuns != runsBefore;
      // NoRecord also comes back for a record that was taken but was empty or short; only a call
      // that took nothing means that no complete line is left.
      took = remaining < before;
      tookAny = tookAny || took;
    }
    ++calls;
    try {
      const int32_t runNr = TheSession().LiveSessionInfo.FeedRunNr;
      // The run number tells most new sessions; the decoder also starts one for the next group's run 95.
      const bool newRun = newRunDecoded || IsNewRun(snapshotRunNr, runNr);
      // The input thread's pending run is left for later when the feed itself started one.
      bool pending = false;
      if (!newRun)
        ForEachListener([&pending](DrainListener& listener) { pending = listener.TakeNewRunPending() || pending; });
      if (newRun || pending) {
        if (!StartNewSession(newRun)) {
          QMutexLocker locker(&lock);
          buffer.clear();
          offset = 0;
          remaining = 0;
          snapshotRunNr = TheSession().LiveSessionInfo.FeedRunNr;
          continue;
        }
        gainerDue = false;
        // What the timing system sent for the new session before it was cleared.
        if (decoder_.ApplyDueRecords()) record = RmonResult{RmonEvent::Ranks};
        // A new field, and whatever the hook did to it.
        ForgetPreparedField(TheSession());
        ForgetTrackOrderCars(TheSession());
      }
      snapshotRunNr = TheSession().LiveSessionInfo.FeedRunNr;
      if (record.RanksChanged()) {
        PointDisplayAtLive(TheSession());
        ranksChanged = true;
        gainerDue = true;
        if (record.What == RmonEvent::Ranks) BuildTrackOrders(TheSession(), CurrentSettings().MainOptions.MergePitLane);
      }
      PacketHeard(record);
    } catch (const std::exception& error) {
      // One packet's follow-up must not cost the writes of the whole drain.
      ++followUpErrors_;
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Error after packet: ") +
                                               QString::fromUtf8(error.what()));
    }
    if (MaxDrainMs > 0 && clock.hasExpired(MaxDrainMs)) {
      cut = true;
      break;
    }
    // The decoder takes a whole line per call.
    if (took) {
      bool stop = false;
      ForEachListener([&stop](DrainListener& listener) { stop = listener.StopAfterLine() || stop; });
      if (stop) break;
    }
    // A long drain (a replay, a feed catching up) ends its batch of the database's writer now and
    // then: the writer commits whole batches, and one of thousands of rows would leave megabytes in
    // the write-ahead log.
    if (writes_->batch && ++packetsInBatch >= kPacketsPerWriteBatch) {
      packetsInBatch = 0;
      writes_->Commit();
      writes_->Begin();
    }
  } while (remaining >= 5 && (record.What != RmonEvent::NoRecord || took) && offset < end);
  {
    QMutexLocker locker(&lock);
    // The input thread only appends, so the consumed bytes are still the first `offset` ones.
    TRMON::CompactBuffer(buffer, offset);
  }

  SettleDerived(TheSession());
  try {
    // A car's status changes on more records than the crossings (a passing, a result, a new car, a
    // run restart): the pit lane and on-track orders follow once the drain has taken what was
    // buffered, so that they never disagree with the status the grids show. A drain cut by its
    // time slice leaves it to the next one (a backlog would pay for it at every slice).
    trackOrdersDue_ = trackOrdersDue_ || tookAny;
    if (trackOrdersDue_ && !cut) {
      trackOrdersDue_ = false;
      PointDisplayAtLive(TheSession());
      BuildTrackOrders(TheSession(), CurrentSettings().MainOptions.MergePitLane);
      Changes(TheSession()).SessionChanged(ModelChange::Order);
    }
    if (gainerDue) TheSession().BiggestGainer = FindBiggestGainer(TheSession());
    if (ranksChanged && CurrentSettings().MainOptions.SortByQRank) QualifyingOrder();
    if (TheSession().ClassLeaders.Length() != snapshotClasses)
      ForEachListener([](DrainListener& listener) { listener.ClassesChanged(); });
    if (ranksChanged) Changes(TheSession()).SessionChanged(ModelChange::Order);
    if (Changes(TheSession()).LapsAnnounced() != lapsBefore &&
        CurrentSettings().MainOptions.CalculateQRollingLapAverage)
      BestRuns();
    ForEachListener([](DrainListener& listener) { listener.DrainEnded(); });
  } catch (const std::exception& error) {
    ++followUpErrors_;
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Error at the end of a drain: ") +
                                             QString::fromUtf8(error.what()));
  }
}

void InputDrain::PacketHeard(const RmonResult& record) {
  // A hook that may have changed any car says so: the ranks and orders then read the field again.
  bool carsChanged = false;
  ForEachListener(
      [&carsChanged, &record](DrainListener& listener) { carsChanged = listener.AfterPacket(record) || carsChanged; });
  if (carsChanged) {
    ForgetPreparedField(TheSession());
    ForgetTrackOrderCars(TheSession());
  }
}

bool InputDrain::StartNewSession(bool newRun) {
  bool confirmed = true;
  ForEachListener(
      [&confirmed, newRun](DrainListener& listener) { confirmed = confirmed && listener.ConfirmNewSession(newRun); });
  if (!confirmed) return false;
  SettleDerived(TheSession());
  ClearSessionModel();
  ForgetPreparedField(TheSession());
  ForEachListener([](DrainListener& listener) { listener.NewSession(); });
  return true;
}

void InputDrain::BeginFeedPass() {
  feedPassNested_ = busy_;
  if (feedPassNested_) return;
  busy_ = true;
  feedWrites_.emplace();
  feedWrites_->Begin();
  writes_ = &*feedWrites_;
  ForEachListener([](DrainListener& listener) { listener.DrainStarted(); });
}

void InputDrain::FeedMessageDone(const RmonResult& record) {
  if (feedPassNested_ || !feedWrites_) return;
  try {
    PacketHeard(record);
  } catch (const std::exception& error) {
    ++followUpErrors_;
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Error after a ZID message: ") +
                                             QString::fromUtf8(error.what()));
  }
}

bool InputDrain::FeedNewSession() {
  if (feedPassNested_ || !feedWrites_) return false;
  return StartNewSession(true);
}

void InputDrain::EndFeedPass() {
  if (feedPassNested_ || !feedWrites_) {
    feedPassNested_ = false;
    return;
  }
  struct Done {
    InputDrain& drain;
    ~Done() {
      drain.writes_ = nullptr;
      drain.feedWrites_.reset();
      drain.busy_ = false;
    }
  } done{*this};
  try {
    ForEachListener([](DrainListener& listener) { listener.DrainEnded(); });
  } catch (const std::exception& error) {
    ++followUpErrors_;
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Error at the end of a ZID pass: ") +
                                             QString::fromUtf8(error.what()));
  }
  feedWrites_->Commit();
  ReportSessionWriteErrors(TheSession());
}

void InputDrain::SwitchDatabase(const std::function<void()>& open) {
  if (!writes_) {
    CommitOuterTransactions();
    open();
    return;
  }
  writes_->Commit();
  CommitOuterTransactions();
  open();
  writes_->Begin();
}

void InputDrain::QualifyingOrder() {
  TheSession().BestLapOrder.SetLength(1);
  TheSession().BestLapOrder[0] = TScoreboard{};
  for (int32_t k = 1; k < TheSession().RankOrder.Length(); ++k) {
    const int32_t index = TheSession().RankOrder[k].CompetitorIndex;
    if (!TheSession().LiveCompetitors.InRange(index)) continue;
    TCompetitorInfo& car = TheSession().LiveCompetitors[index];
    const int32_t position = car.QualifyingPosition;
    if (position > 0 && position <= kMaxOrderPosition) {
      car.OverallRank = position;
      if (TheSession().BestLapOrder.Length() < position + 1) TheSession().BestLapOrder.SetLength(position + 1);
      TheSession().BestLapOrder[position] = TScoreboard{index, car.Laps};
    } else {
      // Without a qualifying position the car has no place in this order.
      TheSession().BestLapOrder[0] = TScoreboard{index, car.Laps};
    }
  }
}

void InputDrain::BestRuns() {
  const QString& runType = TheSession().LiveSessionInfo.RunType;
  if (runType == u"Q" || runType == u"R" || !TheSession().TrackData.IsOval) return;
  if (TheSession().LiveSessionInfo.RunLaps < 2) TheSession().LiveSessionInfo.RunLaps = 2;
  for (TCompetitorInfo& car : TheSession().LiveCompetitors) CalculateBestLapRun(TheSession(), car, 0);
  BuildBestRunOrder(TheSession());
}
