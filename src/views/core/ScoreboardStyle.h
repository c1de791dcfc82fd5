#pragma once

// The colour rules of the scoreboard grids without the window: each cell's background, font colour,
// alignment and shown text from the car in its row and the column's title, and the marker a position
// cell carries (a flag dot, a gain arrow, an overdue square, the in-pit "P").

#include <QString>
#include <Qt>
#include <QStringList>
#include <functional>
#include <vector>

#include "model/CompetitorRecords.h"
#include "utils/Colours.h"

struct Session;

struct ScoreboardStyleInput {
  TColor GridColor = clWhite;
  TColor FontColor = clBlack;  // the form's font colour
  bool ShadeRows = true;
  bool AutoDisplayMode = true;
  bool HasNrColumn = true;
  bool ShowAsSpeed = false;
  QString LastCrossingCar;  // trimmed number
  // The class colour of a class name (the class colour list).
  std::function<TColor(const QString& className)> ClassColour;
};

enum class ScoreboardMarker { None, FlagDot, GainArrow, SilverSquare, BlackSquare };

struct ScoreboardCellLook {
  bool Painted = true;  // false: the cell is not drawn at all
  TColor Brush = clWhite;
  TColor Font = clBlack;
  Qt::Alignment Alignment = Qt::AlignRight | Qt::AlignVCenter;
  QString Text;
  ScoreboardMarker Marker = ScoreboardMarker::None;
  TColor MarkerColour = clLime;
  bool InPit = false;  // a blue disc with a white "P" after the marker
};

// The flag dot's colour by the first letter of a track status, and the gain arrow's.
TColor FlagDotColour(const QString& trackStatus);
TColor GainArrowColour(const QString& trackStatus);
// The contrast fix: a font too close in lightness to its brush becomes white or black.
TColor FixContrast(TColor brush, TColor font);

// The text a car's data cell shows: a place's leading "*" (the car stands better than at the end of
// its last lap) is drawn as the gain arrow, not written.
QString ScoreboardShownText(const QString& title, const QString& text);
// A data cell (row 1 on) of the column titled `title` holding `text`; car: the row's car (null when
// its number is unknown).
ScoreboardCellLook ScoreboardDataCell(Session& session, const ScoreboardStyleInput& in, const QString& title,
                                      const QString& text, int row, const TCompetitorInfo* car);
// A title cell: the shown title and its sort mark (+1 ascending, -1 descending, 0 none).
ScoreboardCellLook ScoreboardTitleCell(const QString& title, const QString& sortField, bool showAsSpeed, int* sortMark);

// What a row's data cells read of its car besides the cell's text (the markers' clock aside).
struct ScoreboardCarKey {
  int32_t Car = -1;
  QString RegNr, ClassName, Status;
  bool Starred = false, HasFastTime = false, P2P = false;
  TColor CarColor = 0, PenColor = 0;
  int32_t QualifyingPosition = 0, Rank = 0, P2PCount = 0;
  long P2PSeconds = 0;
  bool operator==(const ScoreboardCarKey&) const = default;
};
ScoreboardCarKey ScoreboardCarKeyOf(int32_t index, const TCompetitorInfo* car);

// What every data cell of a board reads: the board's options, the colour settings, the session's
// kind and the column titles.
struct ScoreboardBoardKey {
  TColor GridColor = 0, FontColor = 0, ShadeColor = 0, TeamCarColor = 0, HighlightColor = 0, AlternateTireColor = 0;
  TColor DefaultCarColor = 0;
  bool ShadeRows = false, AutoDisplayMode = false, HasNrColumn = false, ShowAsSpeed = false, IsOval = false;
  int32_t RowsToShade = 0;
  QString LastCrossingCar, TeamCars, SessionCode, Series, RunName, RunType;
  QStringList Titles;
  bool operator==(const ScoreboardBoardKey&) const = default;
};
ScoreboardBoardKey ScoreboardBoardKeyOf(Session& session, const ScoreboardStyleInput& in, const QStringList& titles);

// The data cells' looks of one grid kept between fills: a row is worked out again when its car's
// key changed, a cell when its text did, and every row when the board's key changed or Clear was
// called (settings such as the class colours were applied).
class ScoreboardLooks {
 public:
  // Returns whether every row is worked out anew; otherwise the rows whose car's key changed are
  // added to changedRows (when given).
  bool Take(const ScoreboardBoardKey& board, const std::vector<ScoreboardCarKey>& rows,
            std::vector<int>* changedRows = nullptr);
  void Clear();
  ScoreboardCellLook Look(Session& session, const ScoreboardStyleInput& in, int col, const QString& title,
                          const QString& text, int row, const TCompetitorInfo* car);
  // Looks worked out since the last Take (a test's and a benchmark's check).
  int Computed() const { return computed_; }

 private:
  struct Cell {
    bool Valid = false;
    QString Text;
    ScoreboardCellLook Look;
  };
  struct Row {
    ScoreboardCarKey Key;
    std::vector<Cell> Cells;
  };
  bool taken_ = false;
  ScoreboardBoardKey board_;
  std::vector<Row> rows_;
  int computed_ = 0;
};
