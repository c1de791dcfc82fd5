#pragma once

#include <QString>
#include <cstdint>

// The feed server's ZID V2 mode: a data server on 127.0.0.1 that speaks TLS (a fresh self-signed
// certificate) or plain TCP, greets, answers LOGIN with its name and ping rate, acknowledges JOIN,
// LEAVE and PING, prints every line it gets, and after the login plays a recorded ZID stream.
struct ZidServerOptions {
  quint16 port = 11001;
  bool tls = true;
  int32_t pingRate = 10;
  bool loop = false;
  QString log;
};

// Runs the event loop; returns the exit code.
int RunZidServer(const ZidServerOptions& options);
