#pragma once

// The session status grid and the flag image on screen: runs the window-free pass, writes the value
// row and draws the flag, paints the cells in their column colours, and turns clicks and double
// clicks into the panel's switches and edits. The shell fills the hooks.

#include <QObject>
#include <QString>
#include <functional>

#include "grids/cells/SessionStatus.h"
#include "model/SessionBound.h"

class QLabel;
class StringGrid;

// The panel shows the session current when it is made.
class SessionStatusController : public QObject, public SessionBound {
  Q_OBJECT
 public:
  // flagImage may be null.
  SessionStatusController(Session& session, StringGrid* grid, QLabel* flagImage, QObject* parent = nullptr);

  // The option items and clock of a pass (the controller adds the cells, the title and the flag).
  std::function<SessionStatusInputs()> ReadInputs;
  std::function<void(const QString&)> SetCaption;
  std::function<void()> CheckTimeDistanceRace;
  std::function<void()> FlipSessionTime;
  std::function<bool()> SessionTimeChecked;
  StatusPrompts Prompts;
  std::function<TDateTime()> Now;

  void UpdateSessionInfo();
  void sgdSessionStatusClick(int col);
  void SetSessionDuration(int col);

  int32_t DisplayedTotalLaps = 0;
  QString FlagWord() const { return flagWord_; }
  TColor FlagColor() const { return flagColor_; }

 private:
  StringGrid* grid_;
  QLabel* flagImage_;
  QString flagWord_;
  TColor flagColor_ = clWhite;
};
