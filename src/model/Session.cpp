/*
 * Owns the program's own session and the pointer to the current one, which each SessionScope
 * redirects and puts back, so nested scopes must end in reverse order.
 */
#include "model/Session.h"

#include "model/ProgramSession.h"

namespace {
Session programSession;
}  // namespace

namespace session_detail {
Session* current = &programSession;
}  // namespace session_detail

Session& ProgramSession() { return programSession; }

SessionScope::SessionScope(Session& session) : previous_(session_detail::current) {
  session_detail::current = &session;
}

SessionScope::~SessionScope() { session_detail::current = previous_; }

// Also replaces ChangeRecord and Derived, so a reference obtained earlier from Changes() must not
// be used afterwards.
void ResetSession(Session& session) { session = Session{}; }
