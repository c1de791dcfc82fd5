#pragma once

#include <cstdint>
#include "model/Session.h"

// Section ranks and section comparisons of the whole field are derived results: nothing in the
// processing of the next crossing reads them. A drain therefore lets the crossings only mark them
// stale and works them out once, when somebody reads them. The crossing still brings every ranked
// record to the layout's length and fills its "no time" placeholders at once, since the next
// crossing reads those.
//
// Whoever reads section Ranks, BestSectionsGap or the section deltas (BestLapDelta,
// BestSectionsDelta, BestLineLapDelta) while a drain may be running calls EnsureDerivedOrders()
// first. Outside a drain nothing is ever pending. Each session keeps its own (Session::Derived).

// A deferred crossing still prepares the ranked records (layout length, "no time" placeholders), but
// only of the cars that changed since the field was last prepared, while it knows them: the
// crossings name their car (NoteCrossingCar, before they change it and again after their ranking),
// and whoever lets anything else run inside a deferral (another record, a hook) calls
// ForgetPreparedField first, so that the next crossing prepares the whole field.
void NoteCrossingCar(Session& session, int32_t index);
void ForgetPreparedField(Session& session);
// Before each record of a drain: the cars the last record named may be ranked and left behind.
void NextDerivedOrdersPacket(Session& session);

// Works out the pending section ranks and comparisons (UpdateAllSectionRanks); nothing when none
// are pending.
void EnsureDerivedOrders(Session& session);

// True while a crossing left the section ranks and comparisons to be worked out.
bool DerivedOrdersPending(Session& session);

// A record other than a line crossing is about to run and may change what the ranks are worked out
// from: they are left to be worked out when somebody next reads them, or at the end of the drain,
// whether or not the crossings defer theirs. Nothing before the session's first ranking.
void MarkDerivedOrdersStale(Session& session);

// True while a DerivedOrdersDeferral of the session lives (a drain runs).
bool InsideDerivedOrdersDeferral(Session& session);

// While one of these lives, UpdateAllSectionRanks leaves ranks and comparisons pending; when the
// last one ends they are worked out. `defer` false keeps the work at every crossing (the old
// behaviour, for comparisons).
class DerivedOrdersDeferral {
 public:
  explicit DerivedOrdersDeferral(Session& session, bool defer = true);
  ~DerivedOrdersDeferral();
  DerivedOrdersDeferral(const DerivedOrdersDeferral&) = delete;
  DerivedOrdersDeferral& operator=(const DerivedOrdersDeferral&) = delete;

 private:
  Session& session_;
  bool previous_;
};
