/*
 * Feeds the status grid's own texts, the last lap total and the last flag into a window-free pass,
 * then writes back what it returns, so each pass starts from the result of the one before.
 * UpdateSessionInfo drives this and must run for the values to move. The draw hook set in the
 * constructor works apart from it, colouring a cell from the text it holds when painted. Clicks
 * and double clicks go to free functions that take the session.
 */
#include "grids/SessionStatusController.h"

#include <QLabel>
#include <QPixmap>

#include "grids/cells/GridOptions.h"
#include "model/ModelSettings.h"
#include "model/ProgramSettings.h"
#include "widgets/StringGrid.h"

SessionStatusController::SessionStatusController(Session& session, StringGrid* grid, QLabel* flagImage, QObject* parent)
    : QObject(parent), SessionBound(session), grid_(grid), flagImage_(flagImage) {
  if (!grid_) return;
  // The lambda captures this and runs at paint time, so the controller has to live as long as the
  // grid draws.
  grid_->SetOnDrawCell([this](int col, int row, const QRect& rect, GridDrawState, CellLook& look) {
    const int line = grid_->GridLineWidth();
    const StatusCellPaint paint =
        PaintSessionStatusCell(col, row, look.text, rect, grid_->ColWidths(col) + line, grid_->RowHeights(row) + line);
    if (!paint.Error.isEmpty()) {
      if (SetCaption) SetCaption(paint.Error);
      CurrentSettings().DebugLogFile.WriteLine(paint.Error);
      return;
    }
    if (!paint.Painted) return;
    look.background = paint.Background;
    look.fontColor = paint.FontColor;
    look.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  });
  connect(grid_, &StringGrid::CellClicked, this, [this](int col, int) { sgdSessionStatusClick(col); });
  connect(grid_, &StringGrid::CellDoubleClicked, this, [this](int col, int) { SetSessionDuration(col); });
}

void SessionStatusController::UpdateSessionInfo() {
  if (!grid_) return;
  SessionStatusInputs in = ReadInputs ? ReadInputs() : SessionStatusGridInputs(CurrentSettings().MainOptions);
  // The Now hook wins over the time that ReadInputs supplied.
  if (Now) in.Now = Now();
  in.Column2Title = grid_->Cells(2, 0);
  in.DisplayedTotalLaps = DisplayedTotalLaps;
  in.Cells = grid_->Rows(1);
  in.FlagWord = flagWord_;
  in.FlagColor = flagColor_;
  // The leading :: picks the free function; without it the name would mean this method.
  const SessionStatusPass pass = ::UpdateSessionInfo(BoundSession(), in);
  // The clock ticks every second: only the cells whose look changed are painted again.
  for (int col = 0; col < pass.Cells.size() && col < grid_->ColCount(); ++col)
    if (grid_->Cells(col, 1) != pass.Cells[col]) grid_->Table().SetCell(col, 1, pass.Cells[col]);
  grid_->RepaintChangedCells();
  if (pass.CheckTimeDistanceRace && CheckTimeDistanceRace) CheckTimeDistanceRace();
  DisplayedTotalLaps = pass.DisplayedTotalLaps;
  // A label whose size no longer matches its pixmap forces a redraw even when the flag is
  // unchanged.
  if (pass.FlagDrawn && (pass.FlagWord != flagWord_ || pass.FlagColor != flagColor_ || !flagImage_ ||
                         flagImage_->pixmap().size() != flagImage_->size())) {
    flagWord_ = pass.FlagWord;
    flagColor_ = pass.FlagColor;
    if (flagImage_) flagImage_->setPixmap(QPixmap::fromImage(DrawFlagImage(flagWord_, flagColor_, flagImage_->size())));
  }
}

void SessionStatusController::sgdSessionStatusClick(int col) {
  if (!grid_) return;
  const bool checked = SessionTimeChecked && SessionTimeChecked();
  const StatusClick click =
      SessionStatusClick(col, grid_->Cells(col, 0), checked, BoundSession().LiveSessionInfo.RunType);
  if (click.FlipSessionTime && FlipSessionTime) FlipSessionTime();
  if (click.Title) grid_->SetCells(col, 0, *click.Title);
}

void SessionStatusController::SetSessionDuration(int col) {
  StatusPrompts prompts = Prompts;
  // The clock is set on a copy, so the Prompts member stays as the shell filled it.
  if (Now) prompts.Now = Now();
  ::SetSessionDuration(BoundSession(), col, prompts);
}
