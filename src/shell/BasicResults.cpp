/*
 * Fills the window's session status and results grids with plain texts taken from the current
 * session's display data. InstallBasicGrids puts two update callbacks into window.Grids, each only
 * where none is set yet. When called, a callback builds its texts through the row functions and
 * writes them into its grid by column position. The scoreboard callback also refills a colour list
 * it shares with the results grid's draw handler. Both callbacks keep a reference to the window,
 * so they must not run after it is gone.
 */
#include "shell/BasicResults.h"

#include <QBrush>
#include <QListWidget>
#include <memory>

#include "model/ModelSettings.h"
#include "shell/TfrmMain.h"
#include "utils/Colours.h"
#include "utils/TimeText.h"
#include "widgets/StringGrid.h"

namespace {

// Zero or less gives an empty text, so a missing time leaves its cell blank.
QString Seconds(double seconds, int decimals) {
  if (seconds <= 0) return {};
  return SecondsToTimeText(true, decimals, seconds);
}

// The value counts 1000 * timeScale units to the second: 83456 at scale 1 and 834560 at scale 10
// both mean 83.456 seconds. A scale of zero or less counts as 1, which also keeps the division
// valid.
QString LapTimeText(int64_t scaled, int32_t timeScale) {
  const double scale = timeScale > 0 ? timeScale : 1;
  return Seconds(static_cast<double>(scaled) / 1000.0 / scale, 3);
}

}  // namespace

QStringList BasicSessionStatusRow() {
  const TSessionInfo& s = CurrentSession().DisplaySessionInfo;
  return {s.TimeOfDayText,         s.RaceTimeText,           s.TimeToGoText,
          Seconds(s.GreenTime, 0), Seconds(s.YellowTime, 0), Seconds(s.RedTime, 0)};
}

// The order must match the Cells that BasicResultRows fills, and the draw handler colours column
// 2, "Class", by its number.
QStringList BasicResultTitles() {
  return {QStringLiteral("Pos"),  QStringLiteral("Nr"),    QStringLiteral("Class"), QStringLiteral("Driver"),
          QStringLiteral("Laps"), QStringLiteral("Last"),  QStringLiteral("Best"),  QStringLiteral("Gap"),
          QStringLiteral("Pits"), QStringLiteral("Status")};
}

std::vector<BasicResultRow> BasicResultRows() {
  std::vector<BasicResultRow> rows;
  const int32_t scale = CurrentSession().DisplaySessionInfo.TimeScale;
  // Between the position records of one lap a car can stand in the order twice: it is shown once.
  std::vector<bool> shown(static_cast<size_t>(std::max<int32_t>(CurrentSession().DisplayCompetitors.Length(), 0)),
                          false);
  // Entry 0 of the order is passed over; cars are read from entry 1.
  for (int32_t k = 1; k < CurrentSession().DisplayOrder.Length(); ++k) {
    const int32_t index = CurrentSession().DisplayOrder[k].CompetitorIndex;
    // The range check must come first, since the index is then used on shown without a check.
    if (!CurrentSession().DisplayCompetitors.InRange(index) || shown[static_cast<size_t>(index)]) continue;
    shown[static_cast<size_t>(index)] = true;
    const TCompetitorInfo& car = CurrentSession().DisplayCompetitors[index];
    BasicResultRow row;
    // The position counts the rows kept so far, not k: order entries 4, 7, 4, 2 give positions 1,
    // 2 and 3.
    row.Cells = {QString::number(rows.size() + 1),
                 car.Number,
                 car.ClassName,
                 car.Driver,
                 QString::number(car.Laps),
                 LapTimeText(car.LapTime, scale),
                 LapTimeText(car.FastTime, scale),
                 car.BehindLeader,
                 QString::number(car.PitStops),
                 car.Status};
    if (CurrentSession().ClassLeaders.InRange(car.ClassNr))
      row.ClassColor = CurrentSession().ClassLeaders[car.ClassNr].Color;
    rows.push_back(std::move(row));
  }
  return rows;
}

void InstallBasicGrids(TfrmMain& window) {
  if (!window.Grids.UpdateSessionInfo)
    window.Grids.UpdateSessionInfo = [&window] {
      StringGrid* grid = window.SessionStatusGrid();
      const QStringList cells = BasicSessionStatusRow();
      grid->BeginUpdate();
      for (int c = 0; c < cells.size() && c < grid->ColCount(); ++c) grid->SetCells(c, 1, cells[c]);
      grid->EndUpdate();
      // The announcement list takes its normal colour again after the highlight time.
      QListWidget* list = window.Announcements();
      // HoldTime is compared as milliseconds. Once the base colour matches the window's again,
      // later updates leave the palette alone.
      if (window.LastAnnouncementTime.isValid() &&
          window.LastAnnouncementTime.msecsTo(window.Now()) > static_cast<qint64>(CurrentSettings().HoldTime) &&
          list->palette().color(QPalette::Base) != window.palette().color(QPalette::Base))
        list->setPalette(window.palette());
    };
  // Leaving here also keeps the results grid's present draw handler.
  if (window.Grids.UpdateScoreboard) return;
  // Class colours of the shown rows, read by the grid's painting.
  auto colors = std::make_shared<std::vector<int32_t>>();
  window.SessionResultsGrid()->SetOnDrawCell(
      [colors](int col, int row, const QRect&, GridDrawState state, CellLook& look) {
        // Grid row 1 is colour entry 0 because of the title row; blank filler rows have no entry
        // and keep their look.
        if (state.fixed || col != 2 || row < 1 || row > static_cast<int>(colors->size())) return;
        const int32_t color = (*colors)[static_cast<size_t>(row - 1)];
        if (color < 0) return;
        look.background = color;
        look.fontColor = ContrastColor(color, clBlack);
      });
  window.Grids.UpdateScoreboard = [&window, colors, widest = std::vector<qsizetype>()]() mutable {
    StringGrid* grid = window.SessionResultsGrid();
    const QStringList titles = BasicResultTitles();
    const std::vector<BasicResultRow> rows = BasicResultRows();
    grid->BeginUpdate();
    if (grid->ColCount() != titles.size()) grid->SetColCount(static_cast<int>(titles.size()));
    // One title row plus the cars, at least 5 rows: two cars leave rows 3 and 4 to be blanked
    // below.
    const int wanted = static_cast<int>(std::max<size_t>(rows.size() + 1, 5));
    if (grid->RowCount() != wanted) grid->SetRowCount(wanted);
    // The character counts in widest persist between calls and never shrink, so columns are
    // measured in pixels only on the first call or when a longer text appears.
    bool wider = widest.empty();
    widest.resize(static_cast<size_t>(titles.size()), 0);
    auto measure = [&](int c, const QString& text) {
      if (text.size() > widest[static_cast<size_t>(c)]) {
        widest[static_cast<size_t>(c)] = text.size();
        wider = true;
      }
    };
    for (int c = 0; c < titles.size(); ++c) {
      grid->SetCells(c, 0, titles[c]);
      measure(c, titles[c]);
    }
    colors->assign(rows.size(), -1);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const BasicResultRow& row = rows[static_cast<size_t>(r)];
      (*colors)[static_cast<size_t>(r)] = row.ClassColor;
      for (int c = 0; c < row.Cells.size() && c < titles.size(); ++c) {
        grid->SetCells(c, r + 1, row.Cells[c]);
        measure(c, row.Cells[c]);
      }
    }
    for (int r = static_cast<int>(rows.size()) + 1; r < grid->RowCount(); ++r)
      for (int c = 0; c < grid->ColCount(); ++c) grid->SetCells(c, r, QString());
    // This must follow the cell writes, because it measures the texts now in the grid.
    if (wider) {
      const QFontMetrics metrics(grid->Font());
      for (int c = 0; c < grid->ColCount(); ++c) {
        int width = 0;
        for (int r = 0; r < grid->RowCount(); ++r)
          width = std::max(width, metrics.horizontalAdvance(grid->Cells(c, r)));
        grid->SetColWidths(c, width + 10);
      }
    }
    grid->EndUpdate();
  };
}
