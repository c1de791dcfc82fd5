#pragma once

// What a calculation class of a window derives from: the session it works on. It is the one it was
// made with (its maker hands the session in reach) until its window binds its own (BindSession).

#include "model/Session.h"

class SessionBound {
 public:
  explicit SessionBound(Session& session) : session_(&session) {}

  Session& BoundSession() const { return *session_; }
  void BindSession(Session& session) { session_ = &session; }

 private:
  Session* session_;
};
