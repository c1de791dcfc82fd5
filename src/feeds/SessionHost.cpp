#include "feeds/SessionHost.h"

#include "feeds/MainOptions.h"
#include "feeds/RmonDecoder.h"
#include "model/DisplayOptions.h"
#include "model/Lookups.h"
#include "model/SessionReset.h"
#include "store/CsvImport.h"

SessionHost::SessionHost(Session& session)
    : decoder_(std::make_unique<TRMON>(session)), drain_(*decoder_), follower_(drain_, *decoder_) {
  // Both programs start from the record a new session starts from: no flag yet, waiting to begin.
  ResetSessionInfo(session);
  steps_.OnDrainStart = [this] {
    if (!options_) return;
    ApplyOptions();
    FollowTeamCar(TheSession(), options_->TeamCars);
  };
}

SessionHost::~SessionHost() { StopReplayClock(); }

Session& SessionHost::TheSession() const { return decoder_->TheSession(); }

void SessionHost::UseOptions(const DisplayOptions& options) {
  options_ = &options;
  follower_.Options = &options;
}

void SessionHost::ApplyOptions() {
  if (options_) ApplyMainOptions(*options_, TheSession(), decoder_.get(), &drain_);
}

void SessionHost::FollowReplayClock() {
  StopReplayClock();
  replayClock_.Reset();
  FollowLogClock(replayClock_, drain_);
  followingClock_ = true;
}

void SessionHost::StopReplayClock() {
  if (!followingClock_) return;
  followingClock_ = false;
  StopFollowingLogClock(replayClock_, drain_);
}

LogReplayStats SessionHost::ReplayToEnd(const QString& fileName) {
  FollowReplayClock();
  return ReplayRawLogFile(fileName, *decoder_, drain_);
}

CsvImporter& SessionHost::StartCsvImport() {
  csvImport_ = std::make_unique<CsvImporter>(TheSession());
  if (options_) csvImport_->TeamCars = options_->TeamCars;
  return *csvImport_;
}
