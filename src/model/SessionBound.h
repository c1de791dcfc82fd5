#pragma once

// What a calculation class of a window derives from: the session it works on. It is the one current
// when the object was made until its window binds its own (BindSession), so code without a window
// (teskaro-headless, tests) keeps working on the current session.

#include "model/Session.h"

class SessionBound {
 public:
  explicit SessionBound(Session& session = CurrentSession()) : session_(&session) {}

  Session& BoundSession() const { return *session_; }
  void BindSession(Session& session) { session_ = &session; }

 private:
  Session* session_;
};
