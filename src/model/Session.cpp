#include "model/Session.h"

#include "model/DerivedOrders.h"
#include "model/ProgramSession.h"
#include "model/Registry.h"

namespace {
Session programSession;
}  // namespace

namespace session_detail {
Session* current = &programSession;
}  // namespace session_detail

Session& ProgramSession() { return programSession; }

namespace {
void ForgetDerivedCaches() {
  CompetitorTableChanged();
  ResetDerivedOrders();
}
}  // namespace

SessionScope::SessionScope(Session& session) : previous_(session_detail::current) {
  session_detail::current = &session;
  ForgetDerivedCaches();
}

SessionScope::~SessionScope() {
  session_detail::current = previous_;
  ForgetDerivedCaches();
}

void ResetSession(Session& session) { session = Session{}; }
