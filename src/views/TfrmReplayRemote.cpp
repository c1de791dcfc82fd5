/*
 * Moves the session's replay state to a chosen time and reports the result in the status bar. The
 * Go To button, the position slider and the replay timer all end in SetReplayElapsedTime, which
 * derives a target time from the sender, rebuilds the state and brings the slider in line. The
 * speed slider and speed box mirror each other, and a timer tick reads the slider. sliderAttached_
 * tells the user's slider moves from the program's own. StatusTimer redraws the views separately
 * while a replay is active, and btnLiveClick ends it.
 */
#include "views/TfrmReplayRemote.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>

#include "model/Session.h"
#include "widgets/MainServices.h"
#include "widgets/WindowUi.h"

namespace {

constexpr int kClientWidth = 364;
constexpr int kClientHeight = 126;
constexpr int kSpeedLeft = 104;
constexpr int kPositionLeft = 0;

// Hands back the widget with its own type, so creating, naming and storing it fit in one
// expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

TfrmReplayRemote::TfrmReplayRemote(WindowUi& ui, ReplayService& replay, Session& session, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), ui_(ui), replay_(replay), session_(session) {
  setObjectName(QStringLiteral("frmReplayRemote"));
  setWindowTitle(QStringLiteral("Replay Remote (\u03B2eta)"));
  btnLive = Named(new QPushButton(QStringLiteral("Live"), this), "btnLive");
  btnLive->setGeometry(8, 0, 82, 25);
  btnSetTargetTime = Named(new QPushButton(QStringLiteral("Go To"), this), "btnSetTargetTime");
  btnSetTargetTime->setGeometry(96, 0, 75, 25);
  btnPlay = Named(new QToolButton(this), "btnPlay");
  btnPlay->setText(QStringLiteral(">"));
  btnPlay->setGeometry(8, 31, 23, 22);
  Label2 = Named(new QLabel(QStringLiteral("SPEED"), this), "Label2");
  Label2->move(40, 35);
  Label2->adjustSize();
  edtSpeed = Named(new QLineEdit(QStringLiteral("1"), this), "edtSpeed");
  edtSpeed->setGeometry(77, 31, 25, 22);
  tbrSpeed = Named(new QSlider(Qt::Horizontal, this), "tbrSpeed");
  tbrSpeed->setGeometry(kSpeedLeft, 31, 260, 25);
  tbrSpeed->setRange(-50, 50);
  tbrSpeed->setTickInterval(5);
  tbrSpeed->setTickPosition(QSlider::TicksBelow);
  // Matches the "1" already in edtSpeed; the two are not connected yet, so nothing else would
  // bring them in line.
  tbrSpeed->setValue(1);
  tbrPosition = Named(new QSlider(Qt::Horizontal, this), "tbrPosition");
  tbrPosition->setGeometry(kPositionLeft, 62, kClientWidth, 33);
  // A first maximum only: resizeEvent replaces it with the slider's width.
  tbrPosition->setRange(0, 100);
  tbrPosition->setSingleStep(2);
  tbrPosition->setTickInterval(10);
  tbrPosition->setTickPosition(QSlider::TicksBelow);
  StatusBar = Named(new QStatusBar(this), "StatusBar");
  StatusBar->setSizeGripEnabled(false);
  StatusPanel0 = Named(new QLabel(StatusBar), "StatusPanel0");
  StatusPanel0->setMinimumWidth(50);
  StatusPanel1 = Named(new QLabel(StatusBar), "StatusPanel1");
  StatusPanel1->setMinimumWidth(50);
  StatusBar->addWidget(StatusPanel0);
  StatusBar->addWidget(StatusPanel1, 1);

  replayTimer.setObjectName(QStringLiteral("replayTimer"));
  // Each step is computed from the nominal interval, so the drift a coarse timer is allowed would
  // make the replay run off its speed.
  replayTimer.setTimerType(Qt::PreciseTimer);
  replayTimer.setInterval(100);
  StatusTimer.setObjectName(QStringLiteral("StatusTimer"));
  StatusTimer.setInterval(1000);

  connect(btnSetTargetTime, &QPushButton::clicked, this, [this] { SetReplayElapsedTime(btnSetTargetTime); });
  connect(tbrPosition, &QSlider::valueChanged, this, [this] {
    if (sliderAttached_) SetReplayElapsedTime(tbrPosition);
  });
  connect(&replayTimer, &QTimer::timeout, this, [this] { SetReplayElapsedTime(&replayTimer); });
  connect(btnPlay, &QToolButton::clicked, this, &TfrmReplayRemote::btnPlayClick);
  connect(btnLive, &QPushButton::clicked, this, &TfrmReplayRemote::btnLiveClick);
  connect(tbrSpeed, &QSlider::valueChanged, this, &TfrmReplayRemote::tbrSpeedChange);
  connect(edtSpeed, &QLineEdit::textChanged, this, &TfrmReplayRemote::edtSpeedChange);
  connect(&StatusTimer, &QTimer::timeout, this, &TfrmReplayRemote::UpdateStatus);
  // Comes after the children are made, because resizeEvent lays out the status bar and both
  // sliders.
  resize(kClientWidth, kClientHeight);
  StatusTimer.start();
}

TfrmReplayRemote::~TfrmReplayRemote() { replayTimer.stop(); }

void TfrmReplayRemote::SetReplayElapsedTime(QObject* sender) {
  const TSessionInfo& live = session_.LiveSessionInfo;
  std::optional<int64_t> target;
  if (sender == btnSetTargetTime) {
    QString answer = GoToReplayDefaultText(session_);
    if (!ui_.InputBox(QLatin1String(kGoToCaption), QLatin1String(kGoToPrompt), answer)) return;
    target = GoToReplayTarget(answer, live);
    if (!target) {
      // Text that gives no valid time ends the replay instead of leaving it where it was, and then
      // the user is told.
      ReturnReplayToLive(session_);
      ui_.ShowMessage(InvalidReplayTimeText(answer));
      return;
    }
  } else if (sender == tbrPosition) {
    // A slider without width has no steps to divide by.
    target = SliderReplayTarget(tbrPosition->value(), tbrPosition->maximum(), live);
    if (!target) return;
  } else {
    // The step starts from the replayed time, not the live one, so successive ticks add up.
    target = TimerReplayTarget(tbrSpeed->value(), replayTimer.interval(), session_.ReplayState.SessionInfo.ElapsedTime,
                               live);
  }
  const ReplayRebuild rebuild = BuildReplayState(session_, *target, Clock);
  // The rebuild has already run for a negative target; only the slider and the status texts are
  // left alone.
  if (*target < 0) return;
  // When the slider itself asked, setting it again would work against the user's drag.
  if (sender != tbrPosition) {
    if (const std::optional<int32_t> position = SliderPositionForTarget(*target, tbrPosition->maximum(), live)) {
      // The program moving the slider is no request to move the replay.
      sliderAttached_ = false;
      tbrPosition->setValue(*position);
      sliderAttached_ = true;
    }
  }
  ShowRebuild(rebuild);
}

void TfrmReplayRemote::ShowRebuild(const ReplayRebuild& rebuild) {
  StatusPanel0->setText(rebuild.replayTimeText);
  const QString note = rebuild.Note();
  // An empty note leaves the previous one standing, while the time is replaced at each rebuild.
  if (!note.isEmpty()) StatusPanel1->setText(note);
}

void TfrmReplayRemote::btnPlayClick() {
  // The button's text is the play state: "||" means the timer runs. Text and timer must change
  // together, as btnLiveClick also does, or the next click would do the opposite.
  if (btnPlay->text() != u"||") {
    replayTimer.start();
    btnPlay->setText(QStringLiteral("||"));
  } else {
    replayTimer.stop();
    btnPlay->setText(QStringLiteral(">"));
  }
}

void TfrmReplayRemote::btnLiveClick() {
  // Stopped first, since a later tick would rebuild the replay state and undo the return to live.
  replayTimer.stop();
  btnPlay->setText(QStringLiteral(">"));
  ReturnReplayToLive(session_);
  SetLiveColour(QColor(0, 255, 0), true);
}

// Slider and box set each other, but the circle closes: moving to 7 writes "7", edtSpeedChange
// sets 7 again, and QSlider emits nothing for an unchanged value.
void TfrmReplayRemote::tbrSpeedChange() { edtSpeed->setText(QString::number(tbrSpeed->value())); }

void TfrmReplayRemote::edtSpeedChange() {
  // Text that gives no speed leaves the slider alone, so a half-typed entry is not overwritten.
  if (const std::optional<int32_t> speed = ReplaySpeedFromText(edtSpeed->text())) tbrSpeed->setValue(*speed);
}

// Only the caption colour changes here, green when live and red in replay; the views are redrawn
// only while a replay is active.
void TfrmReplayRemote::UpdateStatus() {
  if (!session_.ReplayState.Active) {
    SetLiveColour(QColor(0, 255, 0), false);
    return;
  }
  SetLiveColour(QColor(255, 0, 0), false);
  replay_.RefreshReplayViews();
}

// With brush true the colour goes to the button's background, otherwise to its caption, so the two
// can be set independently.
void TfrmReplayRemote::SetLiveColour(const QColor& colour, bool brush) {
  QPalette palette = btnLive->palette();
  palette.setColor(brush ? QPalette::Button : QPalette::ButtonText, colour);
  btnLive->setPalette(palette);
  if (brush) btnLive->setAutoFillBackground(true);
}

void TfrmReplayRemote::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width();
  const int statusHeight = StatusBar->sizeHint().height();
  StatusBar->setGeometry(0, std::max(0, height() - statusHeight), w, statusHeight);
  tbrSpeed->resize(std::max(0, w - kSpeedLeft), tbrSpeed->height());
  tbrPosition->resize(std::max(0, w - kPositionLeft), tbrPosition->height());
  // One step per pixel; a change made here is the program's, not the user's.
  sliderAttached_ = false;
  // Lowering the maximum can lower the value too and emit valueChanged: with the slider at 300,
  // shrinking from 364 to 200 sets it to 200. While detached, that does not move the replay.
  tbrPosition->setMaximum(tbrPosition->width());
  sliderAttached_ = true;
}

void TfrmReplayRemote::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange)
    setWindowOpacity(isActiveWindow() ? 1.0 : kReplayRemoteInactiveOpacity);
}
