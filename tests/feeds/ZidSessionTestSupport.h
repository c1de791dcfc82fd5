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
    h.client.ProcessZIDMessage(QByteArray("JSON:1:timing.session:{\"timing\":{\"session\":") + session + "}}", false);
  }

  rmontest::DecoderFixture model;
  Harness h;
  LogTail output{h, ZidOutputLogName(h.now)};
  LogTail errors{h, ZidErrorLogName(h.now)};
};

}  // namespace zidtest
