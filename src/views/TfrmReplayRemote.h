#pragma once

// The replay remote: looks back into the session in memory. For a chosen session time it builds
// the replay state (ReplayStateBuilder) and the views show it while the live session goes on
// underneath; stepping forwards or backwards, a typed time or the position slider move it.

#include <QTimer>
#include <QWidget>

#include "views/core/ReplayStateBuilder.h"
#include "widgets/WindowRegistry.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStatusBar;
class QToolButton;
class ReplayService;
struct Session;
class WindowUi;

class TfrmReplayRemote : public QWidget, public RefreshPeer {
  Q_OBJECT

 public:
  // replay: redraws the views at each step; parent: the main window it floats over.
  TfrmReplayRemote(WindowUi& ui, ReplayService& replay, Session& session, QWidget* parent);
  ~TfrmReplayRemote() override;

  // The rebuild for the control that asked: btnSetTargetTime (asks for a time), tbrPosition (only
  // when the user moves it) or anything else (one step of the timer).
  void SetReplayElapsedTime(QObject* sender);
  void btnPlayClick();
  void btnLiveClick();
  void tbrSpeedChange();
  void edtSpeedChange();
  void UpdateStatus();

  QPushButton* btnLive = nullptr;
  QPushButton* btnSetTargetTime = nullptr;
  QToolButton* btnPlay = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* edtSpeed = nullptr;
  QSlider* tbrSpeed = nullptr;
  QSlider* tbrPosition = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  QTimer replayTimer;
  QTimer StatusTimer;
  // The clock of the rebuild's notes (tests give a fake one).
  ReplayClock Clock;

  // RefreshPeer
  bool Visible() const override { return isVisible(); }
  void Refresh() override {}

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ShowRebuild(const ReplayRebuild& rebuild);
  void SetLiveColour(const QColor& colour, bool brush);

  WindowUi& ui_;
  ReplayService& replay_;
  Session& session_;  // the session it looks back into
  bool sliderAttached_ = true;
};

// The remote's inactive opacity: nearly transparent over the views.
inline constexpr double kReplayRemoteInactiveOpacity = 64.0 / 255.0;
