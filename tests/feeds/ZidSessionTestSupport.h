#pragma once

// The session channel's tests: a clean model with its data folder (and a session database on
// request), a ZID client with its logs open, and session objects fed as whole received lines.

#include <QByteArray>

#include "RmonTestSupport.h"
#include "ZidTestSupport.h"
#include "feeds/ZidLogs.h"

namespace zidtest {

class SessionFixture {
 public:
  SessionFixture() {
    h.client.OpenLogs();
    output.Take();
    errors.Take();
  }

  // {"timing":{"session": <session>}} through the dispatcher.
  void Session(const QByteArray& session) {
    client->ProcessZIDMessage(QByteArray("JSON:1:timing.session:{\"timing\":{\"session\":") + session + "}}", false);
  }

  // The lines go to the host's client from now on, with the session host's steps around them, as
  // both programs run them; its clock and timers are the harness's.
  void Through(SessionHost& host) {
    client = &host.Zid();
    client->ManualTimers = true;
    client->SetClock([this] { return h.now; });
  }

  rmontest::DecoderFixture model;
  Harness h;
  ZidClient* client = &h.client;  // where the lines go: the harness's client, or a host's (Through)
  LogTail output{h, ZidOutputLogName(h.now)};
  LogTail errors{h, ZidErrorLogName(h.now)};
};

}  // namespace zidtest
