#pragma once

// A results grid over a small field: titles in row 0, cars ranked in the order they were added.

#include <QStringList>
#include <gtest/gtest.h>
#include <initializer_list>

#include "grids/cells/ResultsGrid.h"
#include "model/FieldBuilder.h"
#include "model/Session.h"
#include "model/Registry.h"

namespace testsupport {

class ResultsFixture {
 public:
  explicit ResultsFixture(const QString& runType = QStringLiteral("R"), const QStringList& titles = {})
      : field(runType), table(1, 1), grid(CurrentSession(), table) {
    grid.SetCaption = [this](const QString& text) { caption = text; };
    SetTitles(titles);
  }

  void SetTitles(const QStringList& titles) {
    table.SetColCount(std::max<int>(1, titles.size()));
    for (int col = 0; col < titles.size(); ++col) table.SetCell(col, 0, titles[col]);
  }

  // Ranks 1.. in the order the cars were added; RankOrder and DisplayOrder follow.
  void RankInOrder() {
    CurrentSession().RankOrder.SetLength(CurrentSession().LiveCompetitors.Length() + 1);
    for (int i = 0; i < CurrentSession().LiveCompetitors.Length(); ++i) {
      CurrentSession().LiveCompetitors[i].Rank = i + 1;
      CurrentSession().RankOrder[i + 1].CompetitorIndex = i;
    }
    CurrentSession().DisplayOrder = CurrentSession().RankOrder;
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CompetitorTableChanged(CurrentSession());
    field.ShareSession();
  }

  // The text of the column titled `title` in `row`.
  QString Cell(const QString& title, int row) const { return table.Cell(table.ColumnByTitle(title), row); }
  // One cell rendered for car `car` in a one-column grid titled `title`, on row 1.
  QString Render(const QString& title, int car) {
    SetTitles({QStringLiteral("Nr"), title});
    grid.UpdateResultLine(CurrentSession().LiveCompetitors.at(car), 1);
    return table.Cell(1, 1);
  }

  FieldBuilder field;
  CellTable table;
  ResultsGrid grid;
  QString caption;
};

// One title and the text its cell should show.
struct TitleCase {
  const char* title;
  const char* want;
};

// Renders each title for one car and checks its text; `what` names the situation in a failure.
inline void ExpectCells(ResultsFixture& f, int car, std::initializer_list<TitleCase> cases, const char* what) {
  for (const TitleCase& c : cases)
    EXPECT_EQ(f.Render(QString::fromUtf8(c.title), car), QString::fromUtf8(c.want)) << what << ": " << c.title;
}

}  // namespace testsupport
