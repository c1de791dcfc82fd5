#pragma once

#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "feeds/SessionHost.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "platform/FormatSettings.h"

// A generated race (two classes, a quarter hour) fed whole to `session` as both programs follow a
// feed, by a session host of that session (its drain steps too); the display tables then hold the
// live ones, as the display pass would leave them.
inline void FeedGeneratedRace(Session& session, int32_t cars, int32_t seed) {
  RaceOptions options;
  options.Cars = cars;
  options.Classes = 2;
  options.Hours = 0.25;
  options.Seed = seed;
  SessionHost host(session);
  host.StartDecoder();
  ReplayRawLog(RaceLog(options), host.Decoder(), host.Drain());
  host.Decoder().ReleaseFilters();
  session.DisplayCompetitors = session.LiveCompetitors;
  session.DisplayOrder = session.RankOrder;
  session.DisplaySessionInfo = session.LiveSessionInfo;
}

// A raw log fed whole to the current session after a fresh start of the model, with a dot as the
// decimal separator as the feed writes it. Returns the packets read.
inline int64_t ReplayIntoCurrentSession(const QByteArray& log) {
  ResetModelGlobals();
  ScopedDecimalSeparator dot{u'.'};
  TRMON decoder{CurrentSession()};
  decoder.CreateFilters();
  InputDrain drain(decoder);
  const LogReplayStats stats = ReplayRawLog(log, decoder, drain);
  decoder.ReleaseFilters();
  return stats.Packets;
}

// A generated race of three classes with pit visits under red, which count as no stop but end a
// stint (car 13 makes one on lap 32 and stops on lap 33).
inline RaceOptions RedFlagRace() {
  RaceOptions options;
  options.Cars = 30;
  options.Classes = 3;
  options.Hours = 1.5;
  options.Seed = 3;
  return options;
}
inline QByteArray RedFlagRaceLog() { return RaceLog(RedFlagRace()); }
