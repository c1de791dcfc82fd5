#pragma once

// The running order without its window: the live rows built from the track-and-pit order, the
// frozen orders (a caution, a crossing, the start grid, the last restart) and their edits at the
// pit-in and blend lines, and the coded texts written into the grid's cell table. The window binds
// a StringGrid to the table, mirrors its menu checks into Checks and shows Caption.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "model/SessionBound.h"
#include "model/SessionRecords.h"
#include "views/core/RunningOrderStyle.h"
#include "views/core/RunningOrderTypes.h"
#include "views/core/ViewColumns.h"

class CellTable;

class RunningOrderEngine : public SessionBound {
 public:
  RunningOrderEngine(Session& session, CellTable& grid);

  static constexpr int kColumnCount = 22;
  static const QStringList& DefaultTitles();

  // The window's state that the Parts' rules read and write.
  RunningOrderChecks Checks;
  TRunningOrderArray FrozenOrder;
  TRunningOrderArray UndoOrder;
  TRunningOrderArray WorkingOrder;
  TRunningOrderArray LiveOrder;
  QStringList HiddenCars;
  int32_t CrossingLap = -1;
  int32_t CrossingLine = -1;
  int32_t LiveLap = -1;
  int32_t LiveLine = -1;
  int32_t GapThreshold = 0;         // ms x time scale, 0 = off
  int32_t CautionGapThreshold = 0;  // ms x time scale, 0 = off
  int32_t DisplayPrecision = 3;
  bool Filling = false;
  bool Visible = true;   // the window is shown
  bool Floating = true;  // the window has no parent (its caption is seen)
  QString Caption = QStringLiteral("Running Order");
  TColor FormColor = clBtnFace;
  int32_t TimerInterval = 0;  // ms; 0 = refreshed on the shell's events
  QString FieldsFile;         // "RunningOrder.fields" in the data folder; empty: none kept
  TextWidthFn TextWidth = EstimatedTextWidth;
  int GridLineWidth = 1;

  CellTable& Grid() { return grid_; }
  // The column of a title, -1 when none.
  int Col(const QString& title) const;

  // Column titles and widths; defaults: the 22 default titles ("Reset Columns").
  void UpdateTitles(bool defaults = false);
  // Sum of the column widths and grid lines: the grid's width for the form.
  int ContentWidth() const;
  // Rebuilds LiveOrder and fills the grid.
  void RefreshRunningOrder();
  // The same rebuild for a window nobody sees: LiveOrder and what it writes into the cars as
  // RefreshRunningOrder leaves them, the column widths as its fill would set them, the rows' texts
  // left to the next fill (FillDue).
  void RebuildLiveRows();
  bool FillDue = false;  // rows rebuilt since the grid was last filled
  // The next fill writes every row (the rows' texts were changed from outside).
  void ForgetFilledRows() { filledRows_.clear(); }
  // Rows the last fill wrote (a benchmark's and a test's check).
  int RowsWritten() const { return rowsWritten_; }
  void FillRunningOrderGrid();
  void FillBlendedGrid();
  // The grid's fixed colour: silver for a crossing freeze, aqua/yellow for a frozen order.
  TColor FixedColor() const;

  // Freeze orders.
  void FreezeField();
  void FreezeAtCrossing(const TLineCrossings& crossing, int32_t lapIndex, int32_t lineIndex, int64_t time);
  void FreezeStartPositions();
  void TakeStartGridOrder();
  void FindRaceRestart();
  void PitInFreeze(const TCompetitorInfo& car);
  void BlendedFreeze(const TCompetitorInfo& car);
  void ClearFreeze();
  void Undo();
  // The update timer's tick and the "Refresh" command: a crossing freeze is taken again.
  void TimerTick();
  void RefreshCommand();
  // The freeze and caption steps after a menu item's check changed (item: the component name).
  void ToggleMenuItem(const QString& item);
  // Set Leader: the default answer for the clicked cell, and the rotation of the working order.
  QString SetLeaderDefault(int selCol, int selRow) const;
  void SetLeader(const QString& number);
  // Hide Car: the car of a double-clicked "Nr"/"Nr-" cell (empty: nothing to hide), and the hiding.
  QString HideCarCandidate(int selCol, int selRow) const;
  void HideCar(const QString& number);

  // The look of one cell (col, row of the grid); fontColor: the grid's font colour. After
  // BeginStylePass a cell's look is kept and given again while its inputs stay as they were.
  ViewCellStyle CellStyle(int col, int row, TColor fontColor) const;
  // Starts a pass of looks: each row's inputs are looked at again once, and every row is worked
  // out again when what all rows read changed (options, colours, the session's flag, the titles).
  void BeginStylePass(TColor fontColor);
  // Every look is worked out again at the next pass (settings the looks read, like class colours).
  void ForgetStyles();
  // Data cells' looks worked out since the last BeginStylePass (a test's and a benchmark's check).
  int StylesComputed() const { return stylesComputed_; }

  // Whether an order has rows (entry 0 never holds one).
  static bool HasRows(const TRunningOrderArray& order) { return order.size() > 1; }

 private:
  int32_t Scale() const;
  QString TimeText(int64_t value) const;
  QString GapText(int64_t value) const;
  QString LastLapText(double value) const;
  void SetWidth(const QString& title, const QString& sample);
  void WidenToFit(const QString& title);
  void WidenToFitLiveClasses();
  void RefreshRows(bool fill);
  void KeepFilledWidths();
  int TeamRow() const;
  void ShowTeamGapColumns();
  void Hide(const QString& title);
  void SetCellAt(const QString& title, int row, const QString& text, bool onlyVisible = true);
  bool Shown(int col) const;
  void FillRows(const TRunningOrderArray& frozen, bool blended);
  void WalkGap2Us(int col, bool behind, int teamRow, int rowCount, int64_t postPitTime);
  int64_t PostPitTime();
  void BuildLiveOrder();
  bool AdmitCrossing(const TCrossingInfo& c, bool skipSpecial) const;
  void LiveFromCrossings(const TLineCrossings& line, bool gapFromFirst);
  QString LineName(const TLineCrossings& line, int32_t lineIndex) const;
  TRunningOrderDetail FromCar(const TCompetitorInfo& car) const;
  TRunningOrderDetail FromCrossing(const TCrossingInfo& c, int32_t order, int64_t gap) const;
  void SetCaptionFloating(const QString& text);

  // What the grid's rows were last filled from. A row whose inputs are all unchanged keeps its
  // texts, so a crossing rewrites the rows of the cars it moved and no others; a change of layout
  // or of the settings the texts read fills every row again.
  struct FillLayout {
    int32_t Scale = 0, Precision = 0, ResultsDigits = 0, GapThreshold = 0, CautionGapThreshold = 0;
    bool ShowMinutes = false, ShowSpeed = false, Caution = false, Blended = false, CrossingMode = false;
    bool Frozen = false;
    int Offset = 0, Rows = 0;
    QStringList Titles;
    std::vector<bool> ShownCols;
    bool operator==(const FillLayout&) const = default;
  };
  struct FilledRow {
    bool Valid = false, HasLive = false, HasFrozen = false;
    TRunningOrderDetail Live, Frozen;
    QString NrCode, FrozenMark, PlaceHint;
    bool operator==(const FilledRow&) const = default;
  };
  // What every row's looks read.
  struct StyleBoard {
    RunningOrderChecks Checks;
    TColor FormColor = 0, FontColor = 0, TitleColor = 0, TeamCarColor = 0, HighlightColor = 0, PassAroundColor = 0;
    QString TeamCarNumber, TeamClass, TeamCarList, DisplayFlag;
    bool Race = false;
    int RowsToShade = 0;
    QStringList Titles;
    bool operator==(const StyleBoard&) const = default;
  };
  // What one row's looks read besides each cell's own text.
  struct StyleRowKey {
    bool HasLive = false, CarFound = false, ClassValid = false;
    TRunningOrderDetail Live;
    QString Nr, FrozenNr, ClassCell;
    int32_t CarIndex = -1, CarClassLapsDown = 0, LSPThreshold = 0;
    QString CarClass;
    bool operator==(const StyleRowKey&) const = default;
  };
  struct StyleRow {
    int Pass = 0;
    StyleRowKey Key;
    std::vector<std::pair<QString, ViewCellStyle>> Cells;  // the text each look was worked out for
    std::vector<bool> Valid;
  };
  RunningOrderCellInput StyleInput(int col, int row, const StyleBoard& board) const;
  StyleRowKey StyleKeyOf(int row) const;
  // What every row reads now, the titles aside.
  StyleBoard StyleBoardNow(TColor fontColor) const;
  int stylePass_ = 0;
  StyleBoard styleBoard_;
  mutable std::vector<StyleRow> styleRows_;
  mutable int stylesComputed_ = 0;

  FillLayout filledLayout_;
  int rowsWritten_ = 0;
  std::vector<FilledRow> filledRows_;

  CellTable& grid_;
};

// The seconds of a time in ms x scale.
inline double ScaledSeconds(int64_t value, int32_t scale) { return static_cast<double>(value) / 1000.0 / scale; }
