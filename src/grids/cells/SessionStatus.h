#pragma once

// The session status panel without its window: the six cells of the status grid's value row, the
// flag state word and colour, the clicks and double-click edits of the grid, and the colours of
// its cells. Reads the session it is given; the clock, the option items and the prompts come in
// from the window.

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/DateTime.h"
#include "utils/Colours.h"

struct Session;

struct TSessionInfo;

constexpr int kStatusColumns = 6;

struct DisplayOptions;

// What one pass reads besides the session record: the options, made from the main options by
// SessionStatusGridInputs (GridOptions.h), which sets every member, and the window's state.
struct SessionStatusInputs {
  bool UseSystemClock = false;    // "Use System Clock"
  bool SessionTime = false;       // "Session Time"
  bool TimedRace = false;         // "Timed Race"
  bool TimeDistanceRace = false;  // "Time/Distance Race"
  bool ReplayFileOpen = false;    // "Close File" enabled
  bool FeedActive = false;        // the feed thread exists and is active
  QString Column2Title;           // the title of column 2 ("LapsToGo", "TimeToGo", ...)
  int32_t DisplayedTotalLaps = 0;
  TDateTime Now = 0;  // the computer clock
  QStringList Cells;  // the value row as it stands (cells a pass leaves alone keep it)
  QString FlagWord;   // the flag image as it stands
  TColor FlagColor = clWhite;

  bool operator==(const SessionStatusInputs&) const = default;

 private:
  SessionStatusInputs() = default;
  friend SessionStatusInputs SessionStatusGridInputs(const DisplayOptions& options);
};

struct SessionStatusPass {
  QStringList Cells;       // the six values of row 1
  bool FlagDrawn = false;  // false: the flag image stays as it is
  QString FlagWord;
  TColor FlagColor = clWhite;
  bool CheckTimeDistanceRace = false;  // the timed race ran out: "Time/Distance Race" is checked
  bool FuelWindowsRecalculated = false;
  int32_t DisplayedTotalLaps = 0;
};

// One pass over the display copy of the session (filled from the replay state or the live record at
// the start and again at the end). Recomputes every car's fuel windows when the total laps changed.
SessionStatusPass UpdateSessionInfo(Session& shown, const SessionStatusInputs& in);

// The laps-to-go projection of a timed race; empty when it falls back to the plain count.
QString ProjectedLapsToGo(const TSessionInfo& session, int64_t leaderElapsed, int64_t firstElapsed,
                          int32_t projectedLapTime);

// The pit-lane words that stand for the flag word under yellow ("" when the series has none).
QString PitLaneWord(const QString& series, const QString& runType, char16_t pitStatus);

// The colour of a status cell (its column's colour, red or blue in column 2 by its text) and the
// text colour on it; clNone-like -1 when the column has none.
TColor SessionStatusCellColour(int col, const QString& text);
TColor SessionStatusTextColour(TColor background);

struct StatusCellPaint {
  bool Painted = false;
  TColor Background = clWhite;
  TColor FontColor = clBlack;
  QString Error;  // "DrawCell error: [..." when the cell could not be painted
};
// A cell is painted only when its rectangle fits its row and column.
StatusCellPaint PaintSessionStatusCell(int col, int row, const QString& text, const QRect& rect, int colWidth,
                                       int rowHeight);

// The flag image: filled with the colour, the word centred (vertically by the height of "Not
// Available"), white on blue, red and black.
QImage DrawFlagImage(const QString& word, TColor color, const QSize& size);

// A click on the status grid: the new title of the column, and whether "Session Time" flips.
struct StatusClick {
  std::optional<QString> Title;
  bool FlipSessionTime = false;
};
StatusClick SessionStatusClick(int col, const QString& title, bool sessionTimeChecked, const QString& runType);

// The prompts of the double-click edits; the window fills them from its dialogs.
struct StatusPrompts {
  std::function<bool(const QString& title, const QString& prompt, QString& value)> InputBox;
  std::function<bool(const QString& question)> Confirm;
  std::function<void()> SetTimeOfDayOffset;
  TDateTime Now = 0;
};
// The double click on column col: edits LiveSessionInfo.
void SetSessionDuration(Session& shown, int col, const StatusPrompts& prompts);

// GreenLaps and YellowLaps counted from the first car of every finished lap's position list.
void RecountFlagLaps(Session& shown, TSessionInfo& session);
