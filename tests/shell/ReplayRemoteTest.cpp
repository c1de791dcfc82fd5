// The replay remote window over a short generated race in the main window's model.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "shell/ShellTestSupport.h"
#include "views/TfrmReplayRemote.h"
#include "store/SnapshotStream.h"

using shelltest::MainFixture;

namespace {

QByteArray LiveSnapshotBytes() {
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(EncodeSessionSnapshot(LiveSessionSnapshot(CurrentSession()), bytes, &error)) << error.toStdString();
  return bytes;
}

class RemoteRace : public ::testing::Test {
 protected:
  void SetUp() override {
    f_.Show();
    RaceOptions options;
    options.Cars = 10;
    options.Classes = 2;
    options.Hours = 0.5;
    options.Seed = 7;
    ReplayRawLog(RaceLog(options), f_.window->Decoder(), f_.window->Drain());
    ASSERT_GT(CurrentSession().LiveSessionInfo.ElapsedTime, 1200);
    f_.Item("mnuRemoteControl")->trigger();
  }
  TfrmReplayRemote& Remote() { return *f_.window->ReplayRemote(); }
  void Tick() { Remote().SetReplayElapsedTime(&Remote().replayTimer); }
  double ReplaySeconds() const { return CurrentSession().ReplayState.SessionInfo.ElapsedTime; }

  MainFixture f_;
};

}  // namespace

TEST_F(RemoteRace, WindowAsDesigned) {
  TfrmReplayRemote& r = Remote();
  EXPECT_TRUE(r.isVisible());
  EXPECT_EQ(r.windowTitle(), QString::fromUtf8("Replay Remote (\u03B2eta)"));
  EXPECT_TRUE(r.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(r.btnLive->text(), "Live");
  EXPECT_EQ(r.btnSetTargetTime->text(), "Go To");
  EXPECT_EQ(r.btnPlay->text(), ">");
  EXPECT_EQ(r.edtSpeed->text(), "1");
  EXPECT_EQ(r.tbrSpeed->minimum(), -50);
  EXPECT_EQ(r.tbrSpeed->maximum(), 50);
  EXPECT_EQ(r.replayTimer.interval(), 100);
  EXPECT_FALSE(r.replayTimer.isActive());
  EXPECT_TRUE(r.StatusTimer.isActive());
  // One slider step per pixel of its width.
  r.resize(500, 126);
  EXPECT_EQ(r.tbrPosition->width(), 500);
  EXPECT_EQ(r.tbrPosition->maximum(), 500);
  EXPECT_EQ(r.tbrSpeed->width(), 500 - 104);
  r.btnPlay->click();
  EXPECT_EQ(r.btnPlay->text(), "||");
  EXPECT_TRUE(r.replayTimer.isActive());
  r.btnPlay->click();
  EXPECT_EQ(r.btnPlay->text(), ">");
  EXPECT_FALSE(r.replayTimer.isActive());
  // The speed edit and the slider follow each other; text that is no speed is ignored.
  r.edtSpeed->setText(QStringLiteral("-5"));
  EXPECT_EQ(r.tbrSpeed->value(), -5);
  r.edtSpeed->setText(QStringLiteral("x"));
  EXPECT_EQ(r.tbrSpeed->value(), -5);
  r.tbrSpeed->setValue(12);
  EXPECT_EQ(r.edtSpeed->text(), "12");
  // Inactive, the remote is nearly transparent over the views.
  QEvent activation(QEvent::ActivationChange);
  QApplication::sendEvent(&r, &activation);
  EXPECT_EQ(r.isActiveWindow() ? 1.0 : kReplayRemoteInactiveOpacity, r.windowOpacity());
}

TEST_F(RemoteRace, SteppingForwardsAndBackLeavesTheLiveSessionUnchanged) {
  TfrmReplayRemote& r = Remote();
  const QByteArray before = LiveSnapshotBytes();
  f_.ui.inputs = {QStringLiteral("0:10:00")};
  r.btnSetTargetTime->click();
  ASSERT_TRUE(CurrentSession().ReplayState.Active);
  EXPECT_DOUBLE_EQ(ReplaySeconds(), 600.0) << "the slider set by the program does not rebuild";
  EXPECT_EQ(r.StatusPanel0->text(), "10:00");
  r.tbrSpeed->setValue(50);
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_DOUBLE_EQ(ReplaySeconds(), 620.0);
  r.edtSpeed->setText(QStringLiteral("-50"));
  for (int i = 0; i < 8; ++i) Tick();
  EXPECT_DOUBLE_EQ(ReplaySeconds(), 580.0);
  // Backwards past time 0 the views return to live.
  for (int i = 0; i < 200 && CurrentSession().ReplayState.Active; ++i) Tick();
  EXPECT_FALSE(CurrentSession().ReplayState.Active);
  EXPECT_TRUE(LiveSnapshotBytes() == before) << "the live session is never changed by the remote";
}

TEST_F(RemoteRace, GoToSliderAndLive) {
  TfrmReplayRemote& r = Remote();
  // A time that cannot be read returns to live with a message.
  f_.ui.inputs = {QStringLiteral("abc")};
  r.btnSetTargetTime->click();
  EXPECT_FALSE(CurrentSession().ReplayState.Active);
  EXPECT_EQ(f_.ui.messages.last(), "Invalid Time:abc");
  // An empty answer reads as time 0: the session at its start.
  f_.ui.inputs = {QString()};
  r.btnSetTargetTime->click();
  EXPECT_TRUE(CurrentSession().ReplayState.Active);
  EXPECT_DOUBLE_EQ(ReplaySeconds(), 0.0);
  // The user moving the slider rebuilds at its share of the live session time.
  r.resize(400, 126);
  r.tbrPosition->setValue(200);
  EXPECT_NEAR(ReplaySeconds(), CurrentSession().LiveSessionInfo.ElapsedTime / 2, 0.01);
  // Live: the timer stops and the views show the live session again.
  r.btnPlay->click();
  r.btnLive->click();
  EXPECT_FALSE(CurrentSession().ReplayState.Active);
  EXPECT_FALSE(r.replayTimer.isActive());
  EXPECT_EQ(r.btnPlay->text(), ">");
  // A slider without width has no steps: moving it rebuilds nothing.
  r.tbrPosition->setRange(0, 0);
  emit r.tbrPosition->valueChanged(0);
  EXPECT_FALSE(CurrentSession().ReplayState.Active);
}
