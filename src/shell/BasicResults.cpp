#include "shell/BasicResults.h"

#include <QBrush>
#include <QListWidget>
#include <QTableWidget>

#include "model/Globals.h"
#include "shell/TfrmMain.h"
#include "utils/Colours.h"
#include "utils/TimeText.h"

namespace {

QString Seconds(double seconds, int decimals) {
  if (seconds <= 0) return {};
  return SecondsToTimeText(true, decimals, seconds);
}

QString LapTimeText(int64_t scaled, int32_t timeScale) {
  const double scale = timeScale > 0 ? timeScale : 1;
  return Seconds(static_cast<double>(scaled) / 1000.0 / scale, 3);
}

void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
  QTableWidgetItem* item = grid->item(row, column);
  if (!item) {
    grid->setItem(row, column, new QTableWidgetItem(text));
  } else if (item->text() != text) {
    item->setText(text);
  }
}

}  // namespace

QStringList BasicSessionStatusRow() {
  const TSessionInfo& s = DisplaySessionInfo;
  return {s.TimeOfDayText, s.RaceTimeText, s.TimeToGoText, Seconds(s.GreenTime, 0), Seconds(s.YellowTime, 0),
          Seconds(s.RedTime, 0)};
}

QStringList BasicResultTitles() {
  return {QStringLiteral("Pos"),  QStringLiteral("Nr"),   QStringLiteral("Class"), QStringLiteral("Driver"),
          QStringLiteral("Laps"), QStringLiteral("Last"), QStringLiteral("Best"),  QStringLiteral("Gap"),
          QStringLiteral("Pits"), QStringLiteral("Status")};
}

std::vector<BasicResultRow> BasicResultRows() {
  std::vector<BasicResultRow> rows;
  const int32_t scale = DisplaySessionInfo.TimeScale;
  for (int32_t k = 1; k < DisplayOrder.Length(); ++k) {
    const int32_t index = DisplayOrder[k].CompetitorIndex;
    if (!DisplayCompetitors.InRange(index)) continue;
    const TCompetitorInfo& car = DisplayCompetitors[index];
    BasicResultRow row;
    row.Cells = {QString::number(k),
                 car.Number,
                 car.ClassName,
                 car.Driver,
                 QString::number(car.Laps),
                 LapTimeText(car.LapTime, scale),
                 LapTimeText(car.FastTime, scale),
                 car.BehindLeader,
                 QString::number(car.PitStops),
                 car.Status};
    if (ClassLeaders.InRange(car.ClassNr)) row.ClassColor = ClassLeaders[car.ClassNr].Color;
    rows.push_back(std::move(row));
  }
  return rows;
}

void InstallBasicGrids(TfrmMain& window) {
  if (!window.Grids.UpdateSessionInfo)
    window.Grids.UpdateSessionInfo = [&window] {
      QTableWidget* grid = window.SessionStatusGrid();
      const QStringList cells = BasicSessionStatusRow();
      for (int c = 0; c < cells.size() && c < grid->columnCount(); ++c) SetCell(grid, 1, c, cells[c]);
      // The announcement list takes its normal colour again after the highlight time.
      QListWidget* list = window.Announcements();
      if (window.LastAnnouncementTime.isValid() &&
          window.LastAnnouncementTime.msecsTo(window.Now()) > static_cast<qint64>(HoldTime) &&
          list->palette().color(QPalette::Base) != window.palette().color(QPalette::Base))
        list->setPalette(window.palette());
    };
  if (!window.Grids.UpdateScoreboard)
    window.Grids.UpdateScoreboard = [&window, widest = std::vector<qsizetype>()]() mutable {
      QTableWidget* grid = window.SessionResultsGrid();
      const QStringList titles = BasicResultTitles();
      const std::vector<BasicResultRow> rows = BasicResultRows();
      grid->setUpdatesEnabled(false);
      if (grid->columnCount() != titles.size()) grid->setColumnCount(static_cast<int>(titles.size()));
      const int wanted = static_cast<int>(std::max<size_t>(rows.size() + 1, 5));
      const bool resized = grid->rowCount() != wanted;
      if (resized) grid->setRowCount(wanted);
      for (int c = 0; c < titles.size(); ++c) {
        SetCell(grid, 0, c, titles[c]);
        grid->item(0, c)->setFont([&] {
          QFont bold = grid->font();
          bold.setBold(true);
          return bold;
        }());
      }
      bool wider = false;
      widest.resize(static_cast<size_t>(titles.size()), 0);
      for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const BasicResultRow& row = rows[static_cast<size_t>(r)];
        for (int c = 0; c < row.Cells.size(); ++c) {
          SetCell(grid, r + 1, c, row.Cells[c]);
          if (c < titles.size() && row.Cells[c].size() > widest[static_cast<size_t>(c)]) {
            widest[static_cast<size_t>(c)] = row.Cells[c].size();
            wider = true;
          }
        }
        if (row.ClassColor >= 0) {
          const QColor back(RedOf(row.ClassColor), GreenOf(row.ClassColor), BlueOf(row.ClassColor));
          QTableWidgetItem* cls = grid->item(r + 1, 2);
          cls->setBackground(back);
          const int32_t fore = ContrastColor(row.ClassColor, 0);
          cls->setForeground(QColor(RedOf(fore), GreenOf(fore), BlueOf(fore)));
        }
      }
      for (int r = static_cast<int>(rows.size()) + 1; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c) SetCell(grid, r, c, QString());
      if (resized || wider) grid->resizeColumnsToContents();
      grid->setUpdatesEnabled(true);
    };
}
