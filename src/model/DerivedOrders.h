#pragma once

// Section ranks and section comparisons of the whole field are derived results: nothing in the
// processing of the next crossing reads them. A drain therefore lets the crossings only mark them
// stale and works them out once, when somebody reads them. The crossing still brings every ranked
// record to the layout's length and fills its "no time" placeholders at once, since the next
// crossing reads those.
//
// Whoever reads section Ranks, BestSectionsGap or the section deltas (BestLapDelta,
// BestSectionsDelta, BestLineLapDelta) while a drain may be running calls EnsureDerivedOrders()
// first. Outside a drain nothing is ever pending.

// Works out the pending section ranks and comparisons (UpdateAllSectionRanks); nothing when none
// are pending.
void EnsureDerivedOrders();

// True while a crossing left the section ranks and comparisons to be worked out.
bool DerivedOrdersPending();

// While one of these lives, UpdateAllSectionRanks leaves ranks and comparisons pending; when the
// last one ends they are worked out. `defer` false keeps the work at every crossing (the old
// behaviour, for comparisons).
class DerivedOrdersDeferral {
 public:
  explicit DerivedOrdersDeferral(bool defer = true);
  ~DerivedOrdersDeferral();
  DerivedOrdersDeferral(const DerivedOrdersDeferral&) = delete;
  DerivedOrdersDeferral& operator=(const DerivedOrdersDeferral&) = delete;

 private:
  bool previous_;
};
