#pragma once

// The track map window: the main map, the three analysis maps and any number of extra maps, one
// class. It binds its popup menu and image to the window-free map state (engine/MapState.h); the
// geometry, the drawing and the settings' rules live in the engine.

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "trackmap/core/CarMarkers.h"
#include "trackmap/core/MapRefresh.h"
#include "trackmap/core/MapState.h"
#include "trackmap/core/StaticMap.h"
#include "trackmap/core/TrackDefinition.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/SetupPorts.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowPeers.h"
#include "widgets/WindowRegistry.h"

class QMenu;
class QAction;
class QKeyEvent;
class QMouseEvent;
class WindowUi;

class TfrmCarTracker : public ToolWindow, public TrackMapPeer, public SetupMapPort, public DockMenuPeer {
  Q_OBJECT

 public:
  // name: "frmCarTracker", "BestLap", "BestSplits", "BestRollingLap" or "Map_<n>".
  TfrmCarTracker(WindowContext& context, const QString& name, MapKind kind);
  ~TfrmCarTracker() override;

  TrackMapState& State() { return state_; }
  const TrackMapState& State() const { return state_; }
  QLabel* OwnImage() const override { return imgWTrack_; }
  QLabel* DrawImage() const { return drawImage_; }
  // Marks a label that its picture covers whole as opaque, so that its repaints stop at it.
  static void CoverLabel(QLabel& label);
  QMenu* Popup() const { return popup_; }
  // The popup of a custom label ("Edit", "Font", "Delete", "GPS Location"), opened over a label.
  QMenu* CustomLabelPopup() const { return labelPopup_; }
  // An item of the popup menu or of the custom label's popup by object name; null when none.
  QAction* Item(const QString& name) const;
  // The option items its table names that the popup lacks (empty when the table binds whole).
  const QStringList& UnboundOptionItems() const { return unbound_; }
  // The picture last drawn.
  const QImage& MapImage() const { return image_; }
  QTimer& Timer() { return displayTimer_; }

  // Settings of its own section, or of another one (a template's "TrackMap", "Map_<n>").
  void LoadSettings(IniFile& ini) override;
  void LoadSettingsFrom(IniFile& ini, const QString& section);
  void SaveSettings(IniFile& ini) override;
  void WriteSettings(IniFile& ini);
  // "Save" > "Settings": the track definition, the window and the default car colour.
  void SaveSettingsCommand();
  bool PrintTo(PrintJob& job) override;
  int ComposeMapPrintPage(PrintJob& job, int left, int top, int width, int height) override;
  bool PrintMapPage(PrintJob& job) override { return PrintTo(job); }
  // The car markers of the last frame: number, place, shape, colours and label.
  bool SaveCsvTo(const QString& fileName) override;
  const std::vector<CarMarker>& Markers() const { return markers_; }
  void FormShow() override;

  // Loads a shape file (main map) or refits to the shared outline (other maps).
  bool LoadTrackFile(const QString& fileName) override;
  // Fits, lays out the labels and draws (FormResize's work).
  void FormResize();
  // Draws the map into the image it draws into: the cached static layer and the cars.
  void DrawMap();
  // Draws only when a car moved by a pixel or more, a marker blinks or the picture's layer or size
  // changed; true when it drew.
  bool DrawMapWhenMoved();
  // One tick of the display timer: it draws what moved and rests once nothing moved for a while.
  void DisplayTimerTimer();
  // A change was told (a crossing, a drain, a new session): the timer runs again until the cars rest.
  void WakeDisplayTimer();
  // The display pass's look while the timer rests: a car that moved wakes it.
  void CheckResting();
  // The cars-in-pit strip.
  void UpdateCarsInPit();
  QLabel* CarsInPitStrip() const { return txtCarsInPit_; }
  QLabel* LappedCarsStrip() const { return txtLappedCars_; }
  QLabel* AnnouncementStrip() const { return txtAnnouncements_; }
  QLabel* FlagPicture() const { return imgFlag_; }
  // The flag picture of the display flag, when "Track Status" > "Enable" is checked.
  void LoadFlagImage();
  StaticMapCache& Cache() { return cache_; }
  void setCircleTrack();
  void ClearCustomLabels();

  // Popup handlers with a question.
  void ChooseColourOf(TColor& colour);
  void mnuPassAroundClick();
  void SetEdgeWidth();
  void setPostPitSize();
  void mnuSetCustomCarColorClick();
  void mnuValidateTrackmapClick();
  void CopytoClipboard();
  // "Hide Car" (asks for the numbers) and "Compare 2 Laps" (asks for both cars and laps).
  void HideCarCommand();
  // "UnDock" / "Dock": the main map out of the main window's map panel into its own window, and back.
  void DockMap();
  // The custom label the label commands act on: the one under that point of the map, or none.
  void SelectCustomLabelAt(QPoint at);
  int32_t SelectedCustomLabel() const { return selectedCustomLabel_; }
  void mnuGPSLocationClick();
  // "Load Map" (returns the map file loaded, empty when none) and "Background" > "Image".
  QString LoadMap();
  void SetBackgroundImage();
  void Compare2Laps();
  // Pointer and keys over the map image.
  void imgTrackMouseDown(const QMouseEvent& event);
  void imgTrackMouseMove(const QMouseEvent& event);
  void imgTrackMouseUp(const QMouseEvent& event);
  void imgTrackDblClick();
  bool imgWTrackKeyDown(const QKeyEvent& event);
  // "Save" > "Image": the picture as BMP, or PNG by the name.
  void mnuSaveBitmapClick();
  // The label popup's "Font": the font of that custom label alone.
  void SetIndividualCustomFont(int32_t label);
  // Reads the track definition into this map; "Set S/F" then names the lines it holds.
  void LoadDefinition(bool mainMap);
  // "Refresh Interval": a positive whole number of milliseconds, else the interval stays.
  void mnuRefreshIntervalClick();
  // "Unstick Cars": every car's and line's last crossing time forgotten, the timer running again.
  void UnstickCars();

  // TrackMapPeer
  bool Visible() const override { return isVisible() || drawImage_ != imgWTrack_; }
  bool HasTrackPoints() const override;
  void LoadTrackPoints() override;
  void Relayout() override;
  void RecomputeSize() override { FormResize(); }
  void LayoutTrackLabels() override;
  void SuspendDrawing(bool suspend) override { suspended_ = suspend; }
  void SetAnnouncement(const QString& text) override { announcement_ = text; }
  QString Announcement() const override { return announcement_; }
  QString DisplayType() const override;
  void SaveTrackDefinition() override;
  void StopTimers() override { displayTimer_.stop(); }
  void SetReplaySpeedFactor(double factor) override { timeFactor_ = factor; }
  void ValidateTrack(const QString& controlLine, const QString& pitControlLine);
  void RebaseOutlines(const TrackLinesMove& move) override;
  QTimer* DisplayTimer() override { return &displayTimer_; }
  void DrawInto(QLabel* image) override;
  bool DrawsIntoMainImage() const override { return drawImage_ != imgWTrack_; }
  QImage MapPicture() override;
  void SetDisplayType(const QString& type) override;
  void SetHideAllCars(bool hide) override;
  void HideMenuItems(const QStringList& captions) override;
  void ApplyOptions() override { UpdateMenuItems(); }
  void SetHideInactive(bool hide) override;
  void HideTexts(bool announcement, bool carsInPit, bool lappedCars) override;
  void SetVsP1Optimal(bool vsP1) override;

  // The track definition reader's question (5 s, then No) and its way into the feed decoder.
  TrackDefinitionHooks DefinitionHooks();
  // SetupMapPort: what the settings dialog's Track map and GPS Map pages read and drive.
  QAction* MapItem(const QString& name) const override { return Item(name); }

  // DockMenuPeer
  void CheckHideBorders() override;
  void ShowHideBordersItem(bool shown) override;
  void MapCommand(const QString& name) override;
  double MapNumber(const QString& name) const override;
  void SetMapNumber(const QString& name, double value) override;
  void SetMapOpacity(int alpha, bool blend) override;
  TColor MapColour(const QString& name) const override;
  QFont MapFont(const QString& name) const override;
  QString MapFileName() const override;

  // Its "Legend" and "Post Pit Settings" show those windows.
  std::function<void()> ShowLegend;
  std::function<void()> ShowPostPitSettings;
  // Re-bases the outline on other control lines (the track definition's ValidateTrack).
  std::function<void(const QString& controlLine, const QString& pitControlLine)> ValidateTrackHook;
  // Re-bases the outline on the lap lines the session moved to (a cold session's track record).
  std::function<void(const TrackLinesMove& move)> RebaseOutlinesHook;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The frame drawn (always, or only when it differs from the last one); true when it drew.
  bool DrawFrame(bool onlyWhenMoved);
  // Fits, lays out and draws the map for a changed track now.
  void RelayoutNow();
  void BuildMenu();
  void BuildCommandMenu();
  void BuildCustomLabelPopup();
  // The custom label's popup over a custom label, the map's popup elsewhere (image coordinates).
  void OpenPopup(QPoint imageAt, QPoint global);
  // A map that stays on top keeps the clocks over it.
  void BringPopupsToFront();
  void AddOptionItems();
  void ArrangeMenu();
  void BindOptions();
  QAction* AddItem(QMenu* menu, const QString& name, const QString& caption, bool checkable,
                   std::function<void()> handler = {});
  QMenu* AddMenu(QMenu* parent, const QString& name, const QString& caption);
  // The options from the marks, and the geometry's flags from them; the marks from the options.
  void SyncChecks();
  void ShowChecks();
  void UpdateMenuItems();
  QSize LayoutSize() const;
  // The strips over the map (pit, lapped cars at the top, announcements at the bottom) and the flag.
  void PlaceStrips();
  // The circle track of the feed's track length, fitted to the picture.
  bool CircleOfAnotherLength() const;
  void FitCircleTrack();
  void PlaceFlag();
  // A map other than the main one draws the main map's outlines (its window set's one shape file).
  void ShareMainOutlines();
  int32_t ScreenTextHeight() const;

  WindowContext& context_;
  WindowUi& ui_;
  TrackMapState state_;
  CheckItemBinder<TrackMapOptions> binder_;
  QStringList unbound_;
  QLabel* imgWTrack_ = nullptr;
  QPointer<QLabel> drawImage_;
  QMetaObject::Connection imageMenu_;
  QMenu* popup_ = nullptr;
  QMenu* labelPopup_ = nullptr;
  QImage image_;
  // Two frames painted in turn: the one painted is never the one still shown, so the painter
  // restores only where the cars were instead of copying the whole picture.
  KeptMapFrame frames_[2];
  int nextFrame_ = 0;
  StaticMapCache cache_;
  QImage background_;
  QLabel* txtCarsInPit_ = nullptr;
  QLabel* txtLappedCars_ = nullptr;
  QLabel* txtAnnouncements_ = nullptr;
  QLabel* imgFlag_ = nullptr;
  bool textsHidden_[3] = {false, false, false};  // announcement, cars in pit, lapped cars
  QPoint flagPress_{-1, -1};                     // the pointer inside the flag picture at a press; -1: none
  bool flagDragged_ = false;                     // the user put the flag picture somewhere: no corner any more
  QTimer displayTimer_;
  QTimer tmrUpdateCarsInPit_;
  bool refreshBusy_ = false;
  QString lastFlagStatus_ = QStringLiteral("X");
  uint16_t lastPitStatus_ = u'X';
  QString announcement_;
  double timeFactor_ = 1.0;
  bool suspended_ = false;
  bool loading_ = false;
  QPoint lastPointer_{-1, -1};
  int32_t selectedCustomLabel_ = -1;
  bool changingFlags_ = false;
  std::vector<CarMarker> markers_;  // of the last frame
  MapFramePlan plan_;               // of the last frame
  QLabel* paintedInto_ = nullptr;   // the image the last frame went to
  int32_t stillTicks_ = 0;          // ticks in a row that drew nothing
  QElapsedTimer lastRelayout_;      // since the last layout for a changed track
  bool relayoutDue_ = false;        // a layout waits for the gap to pass
  int32_t dragLabel_ = -1;          // the custom label being dragged; -1: none
  int32_t dragLine_ = -1;           // the timing line whose temperature label is dragged; -1: none
  int32_t dragSection_ = -1;        // the section label (index in SectionLabels) being dragged; -1: none
  QPoint dragGrab_;                 // where the pointer holds that label, from its top left
  QPointer<QLabel> mainImage_;      // the main window's map image, once the map drew there  // the press being dragged;
                                    // (-1, -1) when none
};
