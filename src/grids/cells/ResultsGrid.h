#pragma once

// The session results grid without its window: one row per car through the column codes in row 0,
// the sort modes and class filter, the leftover rows, the pit-lane line and the feed state texts.
// The widget part shows `Table`; teskaro-headless fills and prints it the same way.

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "grids/cells/ResultCodes.h"
#include "grids/cells/ResultColumns.h"
#include "model/CompetitorRecords.h"
#include "model/SessionBound.h"
#include "utils/Colours.h"
#include "widgets/CellTable.h"

class IniFile;

// What decides the feed's connection texts; the main window fills it from its input thread.
struct FeedConnection {
  bool PlayEnabled = false;         // the "Play" item is enabled (a replay is loaded)
  bool RemoteAbsentOrShown = true;  // the replay remote window does not exist or is visible
  bool SocketExists = false;        // the feed input thread and its socket exist
  bool SocketConnected = false;
  int32_t IdleCount = 0;
  bool ZidConnected = false;
  QString Address;
  int32_t Port = 0;
};

// A status text of the main window with its colours (clBtnFace when quiet).
struct StatusText {
  QString Text;
  TColor Background = clBtnFace;
  TColor FontColor = clBtnText;
};

class ResultsGrid : public SessionBound {
 public:
  // Its options start as the program's main options stand (ResultsGridOptions).
  ResultsGrid(Session& session, CellTable& table);

  CellTable& Table;
  ResultsOptions Options;
  // The session status grid, whose column 2 title follows the run type; may be null.
  CellTable* StatusGrid = nullptr;
  // The main window's caption (its status line) and the clock that makes the feed state blink.
  std::function<void(const QString&)> SetCaption;
  std::function<int64_t()> NowSeconds;
  std::function<FeedConnection()> Connection;
  // Scoreboard windows that follow the results pass; each returns false when it is not shown.
  std::vector<std::function<void()>> TimingWindows;

  StatusText CarsInPit{QStringLiteral("CARS IN PIT:")};
  StatusText AnnouncementsText;
  int32_t ActiveCars = 0;  // counted by the last pass

  void UpdateResultLine(const TCompetitorInfo& Competitor, int Row);
  void UpdateScoreboard();
  // fromApplication: the columns go back to the run type's 14 defaults; in every case a repaint.
  void RefreshResultsGrid(bool fromApplication);
  // Row height and column widths from sample texts in the grid's font. withSender also sets the
  // default column width and sizes hidden columns.
  void SizeResultColumns(bool withSender, const std::function<int(const QString&)>& textWidth, int textHeight);
  void ClearLine(int Row);
  void SaveResultColumns(IniFile& ini, const QString& formName) const;
  // Asks the view to repaint; set by the widget part.
  std::function<void()> Repaint;

  int32_t RowSpace = -2;

 private:
  // How a column's title is matched. Titles cannot change during a pass, so a pass matches each
  // title once; the next pass matches afresh, so a renamed column shows its new code then.
  struct ColumnPlan {
    bool Matched = false;
    QString Title;
    int Code = -1;  // index of an exact code, -1 for a prefix or section title
    ResultTitleMatch Match;
    bool PerCar = false;  // TOP_ with "%": the number depends on the car's laps
  };
  const ColumnPlan& Plan(int col, const QString& title, int32_t laps);
  std::vector<ColumnPlan> plans_;
  ColumnPlan scratch_;
  ResultPassMemo passMemo_;
  bool inPass_ = false;
  // The titles whose cells failed, each told once in the debug log (a pass repeats a failure).
  QSet<QString> failedTitles_;

  void Caption(const QString& text);
  void ShowConnectionState();
  void FillDefaultOrder();
  void FillByNonTowRank(int& rows);
  void FillByQRank(int& rows);
  void FillTail(int rows);
  bool ClassHidden(const TCompetitorInfo& car) const;
  void CountActive(const TCompetitorInfo& car);
};

// The 14 default columns of a run type ("R" race, anything else).
QStringList DefaultResultColumns(const QString& runType);
// The caption of a failing column: "Error UpdateResultLine for each column - 7:3 - Gap column".
QString ResultColumnErrorCaption(int col, int row, const QString& title);
// Sample text of a column title for its width; empty when the title has none.
QString ResultColumnSample(const QString& title);
