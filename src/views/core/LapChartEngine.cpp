#include "views/core/LapChartEngine.h"

#include <algorithm>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "utils/TimeText.h"
#include "views/core/ViewColumns.h"
#include "widgets/CellTable.h"

namespace {

void SetIfChanged(CellTable& grid, int col, int row, const QString& text) {
  if (grid.Cell(col, row) != text) grid.SetCell(col, row, text);
}

}  // namespace

QString LapChartEngine::FloatingCaption() {
  return QStringLiteral("Lap Chart [") + CurrentSession().LiveSessionInfo.SessionCode + QStringLiteral(" at ") +
         SecondsToTimeText(true, 3, CurrentSession().LiveSessionInfo.ElapsedTime) + u']';
}

bool LapChartEngine::Shown(const TCompetitorInfo& car) const {
  if (Checks.ExcludeOtherClasses) return car.ClassName == BoundSession().TeamCarInfo.ClassName;
  if (Checks.ClassesShown && BoundSession().ClassLeaders.Length() > 0 && !Checks.Classes.isEmpty())
    return Checks.Classes.value(car.ClassName, false);
  return true;
}

bool LapChartEngine::BuildLapChart(CellTable& grid, int32_t firstLap) {
  if (BoundSession().LiveSessionInfo.RunType != u"R") {
    if (Floating) Caption = QStringLiteral("Lap Chart only valid for Race Sessions");
    return false;
  }
  // Another grid, other filters or another team class: every column anew.
  if (builtGrid_ != &grid || !(builtChecks_ == Checks) || builtTeamClass_ != BoundSession().TeamCarInfo.ClassName) {
    built_.clear();
    builtGrid_ = &grid;
    builtChecks_ = Checks;
    builtTeamClass_ = BoundSession().TeamCarInfo.ClassName;
  }
  columnsWritten_ = 0;
  SetIfChanged(grid, 0, 0, QStringLiteral("P"));
  if (BoundSession().RankOrder.Length() > 1 &&
      BoundSession().LiveCompetitors.InRange(BoundSession().RankOrder[1].CompetitorIndex))
    BoundSession().LiveSessionInfo.LeaderLap =
        BoundSession().LiveCompetitors[BoundSession().RankOrder[1].CompetitorIndex].Laps + 1;
  // The grid holds at most its column limit: laps past it are not shown.
  const int32_t lastLap = std::min<int32_t>(BoundSession().LiveSessionInfo.LeaderLap, 9998);
  if (static_cast<int32_t>(built_.size()) > lastLap + 1) built_.resize(std::max(lastLap + 1, 0));
  int rowsUsed = 5;
  for (int32_t i = 0; i <= lastLap; ++i) {
    const int col = i + 1;
    if (grid.ColCount() <= col) grid.SetColCount(col + 1);
    const bool listed = BoundSession().LapPositionLists.InRange(i) && BoundSession().LapPositionLists[i].Length() > 1;
    const LapPositionList* source = listed ? &BoundSession().LapPositionLists[i] : nullptr;
    const bool sameList = Unchanged(grid, i, source);
    if (i < firstLap && sameList) {
      rowsUsed = std::max(rowsUsed, built_[i].Rows);
      continue;
    }
    ++columnsWritten_;
    SetIfChanged(grid, col, 0, QString::number(i));
    int row = 0;
    if (source) {
      const LapPositionList& list = *source;
      for (int32_t j = 1; j < list.Length(); ++j) {
        const int32_t index = GetCompetitorIndex(list[j].Number, -1, false);
        if (index < 0) continue;
        const TCompetitorInfo& car = BoundSession().LiveCompetitors[index];
        if (!Shown(car)) continue;
        QString text;
        if (car.LapTimes.InRange(i)) {
          const TLapTimes& lap = car.LapTimes[i];
          const QString& status = list[j].TrackStatus;
          text = car.Number;
          if (status.startsWith(u'Y'))
            text += u'Y';
          else if (status.startsWith(u'R'))
            text += u'R';
          else if (status.startsWith(u'K') || status.startsWith(u'C'))
            text += u'K';
          if (lap.LapStatus != u"T") text += u'P';
          if (lap.Lap < lap.ClassLeaderLap) text += u'-';
        }
        ++row;
        if (grid.RowCount() <= row) grid.SetRowCount(row + 1);
        SetIfChanged(grid, col, row, text);
        rowsUsed = std::max(rowsUsed, row);
      }
    }
    // Rows a car has left (a class unchecked) are emptied.
    for (int r = row + 1; r < grid.RowCount(); ++r) SetIfChanged(grid, col, r, QString());
    if (grid.RowCount() < rowsUsed + 1) grid.SetRowCount(rowsUsed + 1);
    if (static_cast<int32_t>(built_.size()) <= i) built_.resize(i + 1);
    BuiltColumn& from = built_[i];
    from.Rows = row;
    if (sameList) continue;
    from.Numbers.clear();
    from.Flags.clear();
    for (int32_t j = 1; source && j < source->Length(); ++j) {
      from.Numbers.push_back((*source)[j].Number);
      from.Flags.push_back((*source)[j].TrackStatus);
    }
  }
  for (int r = 1; r < grid.RowCount(); ++r) SetIfChanged(grid, 0, r, QString::number(r));
  return true;
}

bool LapChartEngine::Unchanged(const CellTable& grid, int32_t i, const LapPositionList* list) const {
  if (i >= static_cast<int32_t>(built_.size()) || built_[i].Rows < 0 || grid.Cell(i + 1, 0) != QString::number(i))
    return false;
  const BuiltColumn& built = built_[i];
  const size_t count = list ? static_cast<size_t>(list->Length() - 1) : 0;
  if (built.Numbers.size() != count) return false;
  for (size_t j = 0; j < count; ++j) {
    const TLapInfo& entry = (*list)[static_cast<int32_t>(j) + 1];
    if (entry.Number != built.Numbers[j] || entry.TrackStatus != built.Flags[j]) return false;
  }
  return true;
}

QString LapChartEngine::CarOfCell(const QString& text) {
  QString number = text;
  for (QChar marker : {u'*', u'P', u'Y', u'K', u'R', u'-', u'A', u'W', u'O'}) {
    const qsizetype at = number.indexOf(marker);
    if (at >= 0) number.remove(at, 1);
  }
  return number.trimmed();
}

LapChartCellStyle LapChartEngine::CellStyle(const CellTable& grid, int col, int row) const {
  LapChartCellStyle style;
  const QString text = grid.Cell(col, row);
  style.Text = text;
  if (row == 0) {
    style.Brush = TitleColor;
    style.Font = ContrastColor(TitleColor, clBlack);
    return style;
  }
  const int band = (row - 1) / std::max<int32_t>(RowsToShade, 1);
  style.Brush = band % 2 == 1 ? ShadeColor : FormColor;
  style.Font = clBlack;
  const bool yellow = text.contains(u'Y');
  if (yellow) style.Brush = 0x00FFFF;
  if (text.contains(u'K')) {
    style.Brush = 0x000000;
    style.Font = 0xFFFFFF;
  }
  if (text.contains(u'R')) {
    style.Brush = 0x0000FF;
    style.Font = 0xFFFFFF;
  }
  QString number = text;
  for (QChar marker : {u'P', u'-', u'Y', u'K', u'R', u'*', u'A', u'W', u'O'}) number.remove(marker);
  style.Text = number;
  style.Bold = !number.isEmpty() && InCarList(number, TeamCars);
  const int32_t index = number.isEmpty() ? -1 : GetCompetitorIndex(number, -1, false);
  const TCompetitorInfo* car = index >= 0 ? &BoundSession().LiveCompetitors[index] : nullptr;
  if (Checks.UseClassColors && car != nullptr) style.Brush = LoadClassColors(car->ClassName);
  if (Checks.CarColors) {
    if (car != nullptr && car->CarColor != DefaultCarColor)
      style.Font = car->CarColor;
    else
      style.Font = ContrastColor(style.Brush, clBlack);
  } else {
    style.Font = clBlack;
  }
  const TColor highlight = yellow ? AddColorBrightness(HighlightColor, 25) : HighlightColor;
  if (!HighlightCar.isEmpty() && number == HighlightCar) {
    style.Brush = highlight;
  } else if (Checks.HighlightTeamCars && !number.isEmpty()) {
    if (number == BoundSession().TeamCarInfo.Number)
      style.Brush = yellow ? DarkenColor(0x00FFFF, 50) : TeamCarColor;
    else if (InCarList(number, TeamCars))
      style.Brush = highlight;
  }
  style.Font = ContrastColor(style.Brush, style.Font);
  style.TopLine = text.contains(u'-');
  style.PitFrame = text.contains(u'P');
  return style;
}
