/*
 * Answers the TrackMapPeer calls with empty bodies or fixed values: visible, track points present,
 * file loads successful and texts empty, so shell code that talks to a track map can run on
 * without drawing or reading anything.
 */
#pragma once

// A track map peer that does nothing; tests override what they watch.

#include "shell/MainHooks.h"

class NullTrackMap : public TrackMapPeer {
 public:
  bool Visible() const override { return true; }
  bool HasTrackPoints() const override { return true; }
  void LoadTrackPoints() override {}
  bool LoadTrackFile(const QString&) override { return true; }
  void Relayout() override {}
  void RecomputeSize() override {}
  void LayoutTrackLabels() override {}
  void SuspendDrawing(bool) override {}
  void SetAnnouncement(const QString&) override {}
  QString Announcement() const override { return {}; }
  QString DisplayType() const override { return {}; }
  void SaveTrackDefinition() override {}
  void StopTimers() override {}
};
