#pragma once

// The linear gap map window: the strip of the field around the followed car. A crossing or a drain
// wakes its 200 ms timer, which redraws the cars whose places or looks changed and rests once
// nothing changes. It docks like any view window and also into the main
// window's right-side panel; its options live in its popup menu.

#include <QImage>
#include <QTimer>
#include <map>
#include <vector>

#include "trackmap/core/CarPositions.h"
#include "trackmap/core/LinearMap.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowPeers.h"
#include "widgets/WindowRegistry.h"

class QAction;
class QMenu;

// The check items of the strip's popup, one member each (the picture's options are copied from them).
struct LinearMapChecks {
  bool Horizontal = false;
  bool DistanceGap = false;
  bool OneLap = false;
  bool CustomScale = false;
  bool Ticks = false;
  bool LeaderOnTop = false;
  bool ReverseScale = false;
  bool PostPitForMyClass = false;
  bool PostPitForSelected = false;
  bool HighlightSlowCars = false;
  bool SlowCarIgnoreClass = false;
  bool HighlightSlowCarsInSection = false;
  bool HighlightTeamCars = false;
  bool FlashLeader = false;
  bool PassAround = false;
  bool TireType = false;
  bool StayOnTop = false;
  bool HideBorders = false;
};

class TfrmLinearMap : public ToolWindow, public RefreshPeer, public DockMenuPeer {
  Q_OBJECT

 public:
  explicit TfrmLinearMap(WindowContext& context);
  ~TfrmLinearMap() override;

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  void FormShow() override;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

  // RefreshPeer
  bool Visible() const override { return isVisible(); }
  void Refresh() override { RefreshDisplay(); }

  // DockMenuPeer
  void ShowUndockItem() override;

  // Draws one whole picture (nothing while hidden).
  void RefreshDisplay();
  // Lays the picture out again and paints only where it changed; true when something changed.
  bool RefreshChanges();
  // One tick of the timer: the changes drawn; it rests once nothing changed for a while.
  void TimerTick();
  // A crossing or a drain was told: the timer runs again until the picture rests.
  void Wake();
  // The display pass's look while the timer rests: a change wakes it.
  void CheckResting();
  // The options as the menu and the fields hold them now.
  LinearMapOptions& Options() { return options_; }
  const LinearMapPicture& Picture() const { return picture_; }
  const QImage& Image() const { return image_; }
  const std::vector<THitZone>& HitZones() const { return zones_; }
  // A new session: no car has a place on the strip any more.
  void ClearZones() { zones_.clear(); }
  QMenu* Popup() const { return menu_; }
  QAction* Item(const QString& name) const;
  // The check items its table names that the popup lacks (empty when the table binds whole).
  const QStringList& UnboundOptionItems() const { return unbound_; }
  QTimer& Timer() { return timer_; }

  // The handler of the orientation, border, scale and highlight items: turns the window to suit
  // the orientation, keeps it on the desktop, sets border and stay-on-top, redraws.
  void toggleMenuItem();
  void setCustomScale();
  void mnuPassAroundClick();
  void AddTimeRange();
  void mnuSetCarTransparencyClick();
  void SetFontCommand();
  // A left click at (x, y) of the picture.
  void imgGapMapMouseDown(int32_t x, int32_t y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QAction* AddItem(const QString& name, const QString& caption, bool checkable, bool checked,
                   std::function<void()> handler);
  void BuildMenu();
  // The picture's options from the check items' members.
  void SyncOptions();
  // The picture laid out now; whole: painted all over, else only where it changed.
  bool Draw(bool whole);
  void CopyMapColours();
  void ChooseColour(TColor& colour);

  WindowContext& context_;
  QMenu* menu_ = nullptr;
  std::map<QString, QAction*> items_;
  QTimer timer_;
  QImage image_;
  LinearMapOptions options_;
  LinearMapChecks checks_;
  CheckItemBinder<LinearMapChecks> binder_;
  QStringList unbound_;
  LinearMapPicture picture_;
  std::vector<THitZone> zones_;
  CarMapViewList carViews_;  // what it keeps per car, its own
  bool loading_ = false;
  int32_t stillTicks_ = 0;  // ticks in a row that changed nothing
};

// Whether the program's arguments ask for the linear map as a window of its own: at least two
// arguments, the first containing "detach".
bool LinearMapStartsDetached(const QStringList& arguments);
