#pragma once

// The Track Editor page: the timelines and sections of the track layout in two editable grids,
// the header lines and sections, and the commands that save, load and reshape the layout. What it
// computes lives in setup/core/TrackEditor and TrackLayoutCommands.

#include <functional>

#include "setup/core/TrackEditor.h"
#include "widgets/SetupPage.h"

class NumericField;
class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class SetupMapPort;
class StringGrid;

class TrackEditorPage : public SetupPage {
  Q_OBJECT

 public:
  TrackEditorPage(SetupFrame& frame, std::function<SetupMapPort*()> map, QWidget* parent = nullptr);

  void Refresh() override;
  void Apply() override;
  void PageShown() override;

  // The page's refresh: with a sender the header edits too, without one the grids only.
  void tabTrackEditorShow(bool withSender);
  void SaveTrackConfiguration();
  void LoadTrackConfiguration();
  void RegenerateSectionTimes();
  void setMaxTrackTime();
  void edtTowTimeLinesDblClick();
  void ckIgnoreTClick();
  void setCustomT();
  // Shift+Ctrl with the right button on the page itself shows the hidden Ignore $T box.
  void ShowIgnoreT();

  void ApplyTimelinetoSections();
  void AddSection();
  void deleteSection();
  void DisableSectionClick();
  void mnuResetTrackClick();
  void addTimeLine();
  // Enter and Delete released in the timeline grid.
  void TimelineKey(int key);
  void setActiveCell(int col, int row);
  void setActiveTimeLine(int col, int row);

  DistanceUnit Unit() const;
  void SetUnit(DistanceUnit unit);

  StringGrid* sgdTimeLines = nullptr;
  StringGrid* sgdSections = nullptr;
  QButtonGroup* rdoUnits = nullptr;
  QLineEdit *edtTrackName = nullptr, *edtTrackVenue = nullptr, *edtTrackLength = nullptr;
  QLabel* lblTrackLength = nullptr;
  QLineEdit *edtControlLine = nullptr, *edtPitControlLine = nullptr, *edtStartLine = nullptr;
  QLineEdit *edtBlendLine = nullptr, *edtBlendTrack = nullptr, *edtStintStart = nullptr, *edtStintEnd = nullptr;
  QLineEdit *edtPitInCommit = nullptr, *edtPitLane = nullptr, *edtInLap = nullptr, *edtOutLap = nullptr;
  QLineEdit* edtTowTimeLines = nullptr;
  NumericField* edtMaxTrackTime = nullptr;
  QCheckBox* ckIgnoreT = nullptr;
  QCheckBox* ckCustomT = nullptr;
  QPushButton *btnTrackSave = nullptr, *btnTrackLoad = nullptr, *btnRegenerate = nullptr, *btnAddSection = nullptr;
  QMenu* ppmTrackEditor = nullptr;

  int ActiveRow = 0, ActiveCol = 0;
  int TimelineRow = 0, TimelineCol = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  SetupMapPort* Map() const { return map_ ? map_() : nullptr; }
  // The section of the pressed row by its SEC name; -1 when no row is pressed or it names none.
  int32_t ActiveSection() const;
  // What Add and Delete Section store at once: the layout, the map's file, the session rows.
  void StoreLayout();
  void LayoutGrids();

  std::function<SetupMapPort*()> map_;
};
