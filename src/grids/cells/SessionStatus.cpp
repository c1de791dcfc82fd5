/*
 * Turns the session record into six status cells, a flag word and a flag colour, and handles
 * clicks and typed corrections on those cells. UpdateSessionInfo is the centre: it selects the
 * display source, settles the clock, then fills the time or lap cells and the flag times, starting
 * from the caller's previous texts so that a cell without a new value keeps its old one. The order
 * matters, because the clock step sets the elapsed time and time to go that the later steps read,
 * and those steps also write lap counts back into DisplaySessionInfo. Painting works from the
 * finished texts alone, so the stars around a lap count are a signal to the colour choice as well
 * as text. SetSessionDuration and its prompts edit LiveSessionInfo instead.
 */
#include "grids/cells/SessionStatus.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <exception>

#include "model/FlagStatus.h"
#include "model/RaceClock.h"
#include "model/DisplaySource.h"
#include "model/FuelWindows.h"
#include "model/Session.h"
#include "model/RaceProjection.h"
#include "model/StandingsRounds.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"
#include "model/DebugLog.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;

// Searches for the separator of the format settings, not a fixed point. With "." in use,
// "1:02:03.4" becomes "1:02:03"; text without a separator comes back whole.
QString CutBeforeDecimal(const QString& text) {
  const qsizetype at = text.indexOf(DecimalSeparator());
  return at < 0 ? text : text.left(at);
}

// Whole seconds as compact time text without decimals; the fraction is dropped, not rounded.
QString WholeSeconds(double seconds) { return SecondsToTimeText(true, 0, std::trunc(seconds)); }

// A time rounded to whole seconds, written with milliseconds and the first ".000" removed.
QString RoundedTimeText(double seconds) {
  QString text = NormalizeTimeText(SecondsToTimeText(true, 3, std::round(seconds)));
  const qsizetype at = text.indexOf(QStringLiteral(".000"));
  if (at >= 0) text.remove(at, 4);
  return text;
}

// Empty text gives a null QChar, which equals none of the flag letters, so callers can compare the
// result without checking for an empty flag first.
QChar FirstLetter(const QString& text) { return text.isEmpty() ? QChar() : text.at(0).toUpper(); }

bool FramedInStars(const QString& text) { return text.contains(u'*'); }

// The leader: entry 1 of RankOrder in LiveCompetitors.
const TCompetitorInfo* ValidLeader(Session& shown) {
  // Ranked cars start at entry 1, so a length of 1 still means no leader. The result points into
  // LiveCompetitors and must not be kept past a change of that array.
  if (shown.RankOrder.Length() <= 1) return nullptr;
  const int32_t index = shown.RankOrder[1].CompetitorIndex;
  return shown.LiveCompetitors.InRange(index) ? &shown.LiveCompetitors[index] : nullptr;
}

// The feed gave the session clock ($F): it is the clock shown. A start worked out from the time of
// day can be off (records of an earlier day ahead of the live ones, a clock stopped under red).
bool FeedClockKnown(const TSessionInfo& s) { return s.ElapsedTime > 0 && s.RaceTimeText.contains(u':'); }

// Time-of-day and race clock (step 2 of a pass).
void UpdateClock(TSessionInfo& s, const SessionStatusInputs& in) {
  // Date-times count in days, so this is thirty days. An unset start of 0 lies far more than that
  // before a present-day Now, which keeps a missing start from producing an enormous elapsed time.
  const bool recent = in.Now - s.StartDateTime < 30.0;
  bool formTexts = false;
  if (in.UseSystemClock && !in.ReplayFileOpen && recent) {
    s.TimeOfDayText = FormatDateTime(u"h:nn:ss", in.Now);
    if (std::floor(s.StartDateTime) > 0) {
      s.ElapsedTime = in.Now > s.StartDateTime ? (in.Now - s.StartDateTime) * kSecondsPerDay : 0.0;
      formTexts = true;
    }
  } else if (s.StartDateTime > 0 && !in.ReplayFileOpen && !in.FeedActive && !FeedClockKnown(s)) {
    if (s.CurrentDateTime > 0)
      s.ElapsedTime = (s.CurrentDateTime - s.StartDateTime) * kSecondsPerDay + s.TimeOfDayOffset * 3600.0;
    else if (recent)
      s.ElapsedTime = (in.Now - s.StartDateTime) * kSecondsPerDay + s.TimeOfDayOffset * 3600.0;
    // Set even when neither source above gave a new elapsed time; the texts are then formed again
    // from the value already in the record.
    formTexts = true;
  }
  // Without a clock worked out here, the record's race time and time to go stay exactly as they
  // came.
  if (!formTexts) return;
  FormRaceTimeText(s);
  // Held at zero once the session runs over: a duration of 7200 s with 7300 s elapsed gives 0, not
  // -100. LapsToGoCell tests for this zero.
  s.TimeToGo = std::max(0.0, s.SessionDuration - s.ElapsedTime);
  s.TimeToGoText = SecondsToTimeText(true, s.TimeDigits, s.TimeToGo);
}

// A results reset before the run type is known titles the cell "Time To Go": a title naming time
// shows time, so the cell never reads laps under it and the first click changes what is shown.
bool ShowsTimeToGo(const QString& title) { return title == u"TimeToGo" || title == u"Time To Go"; }

// Column 2 in a race titled other than "TimeToGo"; nullopt when the cell is left alone.
std::optional<QString> LapsToGoCell(Session& shown, TSessionInfo& s, const SessionStatusInputs& in,
                                    SessionStatusPass& pass) {
  const TCompetitorInfo* leader = ValidLeader(shown);
  const QChar flag = FirstLetter(s.FlagStatus);
  // The stars mark a count that the flag or the clock decides. SessionStatusCellColour looks for
  // them and paints such a cell blue instead of silver.
  auto framed = [](int32_t toGo, int32_t total) {
    return u'*' + QString::number(toGo) + QStringLiteral(" / ") + QString::number(total) + u'*';
  };
  // Under white one lap is left, so the total follows from the leader's laps: 199 completed gives
  // "*1 / 200*". Without a valid leader the flag is ignored here and the race type decides below.
  if (flag == u'W' && leader) {
    s.LapsToGo = 1;
    s.TotalLaps = leader->Laps + 1;
    return framed(1, s.TotalLaps);
  }
  if ((flag == u'C' || flag == u'K') && leader) {
    s.LapsToGo = 0;
    s.TotalLaps = leader->Laps;
    return framed(0, s.TotalLaps);
  }
  // Needs a running clock, since an unflagged session with no elapsed time has not finished
  // anything. Without a leader the total already in the record is shown.
  if (flag == u'U' && s.ElapsedTime > 0) {
    s.LapsToGo = 0;
    if (shown.RankOrder.Length() > 1 && leader) s.TotalLaps = leader->Laps;
    return framed(0, s.TotalLaps);
  }
  if (in.TimedRace) {
    // The time is up but more than one lap is still recorded as left. The caller is asked to check
    // the race type, and nullopt leaves the cell's previous text in place.
    if (s.TimeToGo <= 0 && s.LapsToGo > 1) {
      pass.CheckTimeDistanceRace = true;
      return std::nullopt;
    }
    // With the leader on lap 50 and 12 laps estimated, the cell reads "*12 / 62*".
    return framed(s.EstimatedLapsToGo, s.LeaderLap + s.EstimatedLapsToGo);
  }
  // Both order lists need a first entry that points at a displayed car, and the reference lap time
  // must be above zero because ProjectedLapsToGo divides by it. If a condition fails, or the
  // projection is empty, the plain lap count below is used.
  if (in.TimeDistanceRace && shown.DisplayOrder.Length() > 1 &&
      shown.DisplayCompetitors.InRange(shown.DisplayOrder[1].CompetitorIndex) && shown.LeaderReferenceLapTime > 0 &&
      shown.RankOrder.Length() > 1 && shown.DisplayCompetitors.InRange(shown.RankOrder[1].CompetitorIndex)) {
    const int64_t leaderElapsed = shown.DisplayCompetitors[shown.RankOrder[1].CompetitorIndex].ElapsedTime;
    const int64_t firstElapsed = shown.DisplayCompetitors[shown.DisplayOrder[1].CompetitorIndex].ElapsedTime;
    if (leaderElapsed > 0) {
      const QString projected = ProjectedLapsToGo(s, leaderElapsed, firstElapsed, shown.LeaderReferenceLapTime);
      if (!projected.isEmpty()) return projected;
    }
  }
  // In a replay the recorded laps to go stand. Otherwise they are the total less the leader's
  // laps, held at zero: 200 laps with 188 done gives 12, and without a leader the whole total
  // remains.
  if (!shown.ReplayState.Active) s.LapsToGo = leader ? std::max(0, s.TotalLaps - leader->Laps) : s.TotalLaps;
  const QString plain = QString::number(s.LapsToGo) + QStringLiteral(" / ") + QString::number(s.TotalLaps);
  return in.TimedRace ? u'*' + plain + u'*' : plain;
}

// What one flag state contributes to the pass. A column left unset keeps the text the cell already
// had, which differs from an empty string that would blank it.
struct FlagColumns {
  QString Word;
  std::optional<TColor> Color;  // unset: unchanged
  std::optional<QString> Col3, Col4, Col5;
};

// The flag-state table (step 6).
FlagColumns FlagState(TSessionInfo& s, bool sessionTime) {
  FlagColumns f;
  const bool race = s.RunType == u"R";
  // Seconds under the present flag. The stored times hold the earlier periods, so the running
  // flag's share is added for display and not stored: 600 s of green banked, a flag start at 900
  // and 1000 elapsed show 700.
  const double current = s.ElapsedTime - s.FlagStartTime;
  const double sessionSeconds = (s.CurrentDateTime - s.StartDateTime) * kSecondsPerDay;
  auto yellowCell = [&](double yellow) {
    return race ? QString::number(s.YellowLaps) + QStringLiteral(" L") : WholeSeconds(yellow);
  };
  // With session time shown and no red time recorded, red is whatever green and yellow leave over.
  // Each part is cut to whole seconds first, so the three cells add up: 3725.9 less 3000.4 and
  // 600.7 gives 3725 - 3000 - 600 = 125.
  const bool restApplies = sessionTime && s.StartDateTime > 0 && s.RedTime == 0;
  auto redRest = [&](double green, double yellow) {
    return restApplies
               ? WholeSeconds(std::max(0.0, std::trunc(sessionSeconds) - std::trunc(green) - std::trunc(yellow)))
               : WholeSeconds(s.RedTime);
  };
  // Both cases leave the three time cells alone. An empty flag in a session that is not cold gives
  // no word either, and UpdateSessionInfo then does not draw the flag.
  if (s.SessionStatus == u"COLD" || s.FlagStatus.isEmpty()) {
    if (s.SessionStatus == u"COLD") f.Word = QStringLiteral("COLD");
    f.Color = clBlue;
    return f;
  }
  switch (FirstLetter(s.FlagStatus).unicode()) {
    case u'G':
      f = {QStringLiteral("GREEN"), clLime, WholeSeconds(s.GreenTime + current), yellowCell(s.YellowTime),
           redRest(s.GreenTime + current, s.YellowTime)};
      return f;
    case u'Y':
      f = {QStringLiteral("YELLOW"), clYellow, WholeSeconds(s.GreenTime), yellowCell(s.YellowTime + current - 1),
           redRest(s.GreenTime, s.YellowTime + current)};
      return f;
    case u'R':
      f = {QStringLiteral("RED"), clRed, WholeSeconds(s.GreenTime), yellowCell(s.YellowTime),
           restApplies ? redRest(s.GreenTime, s.YellowTime)
                       : WholeSeconds(s.RedTime + sessionSeconds - s.FlagStartTime)};
      return f;
    // White does not get a colour of its own: the flag before it stays on show and its time keeps
    // running. If no earlier flag is known, white itself is stored as the last flag, which matches
    // no case below, so word, colour and cells stay unset.
    case u'W': {
      if (s.LastFlagStatus.isEmpty()) s.LastFlagStatus = s.FlagStatus;
      switch (FirstLetter(s.LastFlagStatus).unicode()) {
        case u'G':
          return {QStringLiteral("GREEN"), clLime, WholeSeconds(s.GreenTime + current - 1), yellowCell(s.YellowTime),
                  WholeSeconds(s.RedTime)};
        case u'Y':
          return {QStringLiteral("YELLOW"), clYellow, WholeSeconds(s.GreenTime), yellowCell(s.YellowTime + current - 1),
                  WholeSeconds(s.RedTime)};
        case u'R':
          return {QStringLiteral("RED"), clRed, WholeSeconds(s.GreenTime), yellowCell(s.YellowTime),
                  WholeSeconds(s.RedTime + current)};
        case u'K': f.Word = QStringLiteral("CHECKERED"); return f;
        default: return f;
      }
    }
    default: break;
  }
  // No flag time is running here, so the stored times are shown without an added share. Column 4
  // holds a time even in a race, where green, yellow and red show yellow laps.
  f.Col3 = WholeSeconds(s.GreenTime);
  f.Col4 = RoundedTimeText(s.YellowTime);
  f.Col5 = RoundedTimeText(s.RedTime);
  switch (FirstLetter(s.FlagStatus).unicode()) {
    case u'C':
      f.Word = QStringLiteral("COLD");
      f.Color = clBlue;
      break;
    case u'K':
      f.Word = QStringLiteral("CHECKERED");
      f.Color = clBlack;
      break;
    case u'U':
      f.Word = QStringLiteral("UNFLAGGED");
      f.Color = clAqua;
      break;
    default:
      f.Word = s.FlagStatus;
      f.Color = clWhite;
      break;
  }
  return f;
}

// Series whose pit-lane state stands for the word under a race's yellow.
struct PitLaneRule {
  const char16_t* Series;
  const char16_t* RunType;
  char16_t Status;
  const char16_t* Word;
};
constexpr PitLaneRule kPitLaneRules[] = {
    {u"INDY", u"R", u'C', u"Pits CLOSED"},
    {u"INDY", u"R", u'O', u"Pits OPEN"},
    {u"INDY", u"R", u'M', u"Pits OPEN -"},
    {u"INDY", u"R", u'P', u"Pits OPEN +"},
};

}  // namespace

// Series, run type and status must all match one row of the table. An empty result means that no
// rule applies, and UpdateSessionInfo then keeps the flag's own word.
QString PitLaneWord(const QString& series, const QString& runType, char16_t pitStatus) {
  for (const PitLaneRule& rule : kPitLaneRules)
    if (series == QStringView(rule.Series) && runType == QStringView(rule.RunType) && pitStatus == rule.Status)
      return QString::fromUtf16(rule.Word);
  return {};
}

// Decides whether time or distance ends the race and words the laps to go accordingly.
// Precondition: projectedLapTime is above zero, which LapsToGoCell checks. An empty result tells
// the caller to use its own lap count.
QString ProjectedLapsToGo(const TSessionInfo& s, int64_t leaderElapsed, int64_t firstElapsed,
                          int32_t projectedLapTime) {
  // Brings the record's seconds to the unit of the cars' elapsed times, thousandths multiplied by
  // the time scale. At a scale of 10, one second becomes 10000.
  const double scale = std::max(1, s.TimeScale) * 1000.0;
  const double D = s.SessionDuration * scale;
  const double E = s.ElapsedTime * scale;
  const double T = s.TimeToGo * scale;
  const double L = static_cast<double>(leaderElapsed);
  const double L1 = static_cast<double>(firstElapsed);
  const double P = projectedLapTime;
  const int32_t N = s.LapsToGo;
  const bool usable = N != 0 && N <= 65535;
  // True when the remaining laps take less time than the leader has left, so distance ends the
  // race. With 200000 left and laps of 60000, 3 laps need 180000 and qualify; 4 laps need 240000
  // and do not.
  const bool shortOfLength = usable && N * P < D - L;
  if ((D <= L1 || shortOfLength) && (L1 <= E + 2 || (usable && N * P < T))) return {};
  const QChar flag = FirstLetter(s.FlagStatus);
  int64_t Q = N;
  int64_t R = s.TotalLaps;
  // Time ends the race here, so the estimate replaces the lap count. R counts the lap in progress
  // as one of the Q laps: leader lap 50 with 12 to go ends on lap 61.
  if ((flag == u'G' || flag == u'U' || flag == u'Y') && !shortOfLength) {
    Q = s.EstimatedLapsToGo;
    R = s.LeaderLap + Q - 1;
  } else if (flag == u'R' && L < D && !shortOfLength) {
    // Feed values may be absurd: the count stays within what a cell can show.
    Q = static_cast<int64_t>(std::clamp(std::ceil((D - E) / P), -1e9, 1e9));
    R = s.LeaderLap + Q - 1;
  }
  if (D - L > 0 || s.TimeToGo > 0) {
    // When the scheduled distance is reached no later than the projected total, the scheduled
    // count is shown without stars. The same holds before the clock has started.
    if ((s.TotalLaps != 0 && N != 0 && s.TotalLaps <= R) || E <= 0)
      return QString::number(N) + QStringLiteral(" / ") + QString::number(s.TotalLaps);
    return u'*' + QString::number(Q) + QStringLiteral(" / ") + QString::number(R) + u'*';
  }
  return QStringLiteral("*0*");
}

SessionStatusPass UpdateSessionInfo(Session& shown, const SessionStatusInputs& in) {
  // The scale multiplies and divides times elsewhere, so a zero or negative one is raised before
  // the record is selected for display.
  if (shown.LiveSessionInfo.TimeScale < 1) shown.LiveSessionInfo.TimeScale = 1;
  auto fill = [&shown] { SelectDisplaySource(shown); };
  fill();
  TSessionInfo& s = shown.DisplaySessionInfo;
  SessionStatusPass pass;
  // Begins with the texts on show and pads them to full width, so the steps below can index each
  // column even when the caller passes an empty list.
  pass.Cells = in.Cells;
  while (pass.Cells.size() < kStatusColumns) pass.Cells << QString();
  pass.FlagWord = in.FlagWord;
  pass.FlagColor = in.FlagColor;

  UpdateClock(s, in);
  pass.Cells[0] = s.TimeOfDayText;
  if (in.SessionTime && s.CurrentDateTime > 0 && s.StartDateTime > 0)
    pass.Cells[1] = SecondsToTimeText(true, 0, (s.CurrentDateTime - s.StartDateTime) * kSecondsPerDay);
  else
    pass.Cells[1] = CutBeforeDecimal(s.RaceTimeText);
  const bool race = s.RunType == u"R";
  if (!race || ShowsTimeToGo(in.Column2Title)) {
    pass.Cells[2] = CutBeforeDecimal(s.TimeToGoText);
  } else {
    if (const std::optional<QString> cell = LapsToGoCell(shown, s, in, pass)) pass.Cells[2] = *cell;
  }
  // Compared after the lap cell, because that step may itself change the total, as the white flag
  // does. The caller must hand DisplayedTotalLaps back on the next pass, or the windows are
  // recalculated every time.
  if (race && s.TotalLaps != in.DisplayedTotalLaps) {
    CalculateAllFuelWindows(shown);
    pass.FuelWindowsRecalculated = true;
  }

  const bool cold = shown.LiveSessionInfo.SessionStatus == u"COLD";
  FlagColumns flag = FlagState(s, in.SessionTime);
  if (flag.Col3) pass.Cells[3] = *flag.Col3;
  if (flag.Col4) pass.Cells[4] = *flag.Col4;
  if (flag.Col5) pass.Cells[5] = *flag.Col5;
  const QChar letter = FirstLetter(s.FlagStatus);
  // A white flag that follows yellow counts as yellow, matching the word and colour FlagState
  // gives it, so the pit-lane word stays up on the last lap.
  const bool yellow = letter == u'Y' || (letter == u'W' && FirstLetter(s.LastFlagStatus) == u'Y');
  if (yellow && s.PitStatus != 0) {
    const QString pits = PitLaneWord(s.Series, s.RunType, s.PitStatus);
    if (!pits.isEmpty()) flag.Word = pits;
  }
  if (!s.FlagStatus.isEmpty() || cold) {
    QString word = flag.Word;
    // An empty session status says nothing: the flag's word stays.
    if (!shown.LiveSessionInfo.SessionStatus.isEmpty() && shown.LiveSessionInfo.SessionStatus != u"In Progress")
      word = shown.LiveSessionInfo.SessionStatus;
    // The word is rebuilt from the flag or session status on each drawn pass, so the prefix does
    // not pile up.
    if (shown.ReplayState.Active) word = QStringLiteral("[REPLAY] ") + word;
    pass.FlagDrawn = true;
    pass.FlagWord = word;
    // Checkered under a white flag sets a word but no colour, and the colour passed in then stays.
    if (flag.Color) pass.FlagColor = *flag.Color;
  }
  // Comes after the flag table because it overwrites those cells: oval qualifying shows
  // placeholders from column 3 on.
  if (shown.TrackData.IsOval && s.RunType == u"Q")
    for (int col = 3; col < kStatusColumns; ++col) pass.Cells[col] = QStringLiteral("--.---");

  // Read before the closing fill(), so it is the total this pass worked with.
  pass.DisplayedTotalLaps = s.TotalLaps;
  fill();
  return pass;
}

// A column outside 0 to 5 gives -1, which PaintSessionStatusCell turns into its error text. Column
// 2 is tested for "N/A" before the stars.
TColor SessionStatusCellColour(int col, const QString& text) {
  switch (col) {
    case 0: return clSilver;
    case 1: return clWhite;
    case 2:
      if (text == u"N/A") return clRed;
      return FramedInStars(text) ? clBlue : clSilver;
    case 3: return clLime;
    case 4: return clYellow;
    case 5: return clRed;
    default: return static_cast<TColor>(-1);
  }
}

TColor SessionStatusTextColour(TColor background) {
  return background == clRed || background == clBlue || background == clBlack ? clWhite : clBlack;
}

StatusCellPaint PaintSessionStatusCell(int col, int row, const QString& text, const QRect& rect, int colWidth,
                                       int rowHeight) {
  StatusCellPaint paint;
  // A rectangle larger than the cell is skipped without an error: Painted stays at its default and
  // Error is not set.
  if (rect.height() > rowHeight || rect.width() > colWidth) return paint;
  const TColor background = SessionStatusCellColour(col, text);
  if (background == static_cast<TColor>(-1)) {
    // QRect's right and bottom are the last pixels inside, so 1 is added to report the outer
    // edges: a rectangle at 0 that is 80 wide is written with 80, not 79.
    paint.Error = QStringLiteral("DrawCell error: [") + QString::number(col) + u',' + QString::number(row) +
                  QStringLiteral(" RECT(") + QString::number(rect.left()) + u',' + QString::number(rect.top()) + u',' +
                  QString::number(rect.right() + 1) + u',' + QString::number(rect.bottom() + 1) + u')';
    return paint;
  }
  paint.Painted = true;
  paint.Background = background;
  paint.FontColor = SessionStatusTextColour(background);
  return paint;
}

QImage DrawFlagImage(const QString& word, TColor color, const QSize& size) {
  // At least one pixel each way, since QPainter cannot draw on the null image that an empty size
  // would give.
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
  // A TColor keeps red in its lowest byte and blue in the third, the reverse of the usual RGB
  // order: 0x0000FF is pure red.
  const QColor fill(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  image.fill(fill);
  QPainter painter(&image);
  QFont font = painter.font();
  font.setBold(true);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const TColor textColor = SessionStatusTextColour(color);
  painter.setPen(textColor == clWhite ? Qt::white : Qt::black);
  const int x = std::max(0, (image.width() - metrics.horizontalAdvance(word)) / 2);
  // The height comes from a fixed sample, not from the word, so all words sit on the same
  // baseline. A word wider than the image starts at the left edge.
  const int height = metrics.boundingRect(QStringLiteral("Not Available")).height();
  const int y = std::max(0, (image.height() - height) / 2);
  // drawText takes the baseline as its y, hence the added ascent.
  painter.drawText(x, y + metrics.ascent(), word);
  return image;
}

// Works out what a click changes and leaves applying it to the caller. The column 2 title is more
// than a label: UpdateSessionInfo reads it to choose between time and laps in a race, so it must
// be stored and passed back.
StatusClick SessionStatusClick(int col, const QString& title, bool sessionTimeChecked, const QString& runType) {
  StatusClick click;
  if (col == 1) {
    click.FlipSessionTime = true;
    // The flag passed in is the state before the flip, so the title names the clock shown
    // afterwards: checked becomes "Elapsed".
    click.Title = sessionTimeChecked ? QStringLiteral("Elapsed") : QStringLiteral("Session");
  } else if (col == 2) {
    if (runType != u"R")
      click.Title = QStringLiteral("TimeToGo");
    else
      click.Title = ShowsTimeToGo(title) ? QStringLiteral("LapsToGo") : QStringLiteral("TimeToGo");
  }
  return click;
}

// Rebuilds both counts from the lap position lists, starting at zero so a repeat does not add up.
// Laps under green, green, yellow and red give 2 green and 1 yellow; the red lap counts in
// neither.
void RecountFlagLaps(Session& shown, TSessionInfo& session) {
  session.GreenLaps = 0;
  session.YellowLaps = 0;
  // List k holds lap k's order once the leader completed it; list 0 is the grid, no lap.
  QChar before;
  for (int32_t lap = 1; lap < shown.LapPositionLists.Length(); ++lap) {
    const LapPositionList& list = shown.LapPositionLists[lap];
    // Entry 1 is the lap's leader, so a shorter list has nobody to take the flag from.
    if (list.Length() < 2) continue;
    const char16_t flag = LeaderLapFlagOfEntry(shown, list[1], before);
    if (flag == u'G')
      ++session.GreenLaps;
    else if (flag == u'Y')
      ++session.YellowLaps;
  }
}

void SetSessionDuration(Session& shown, int col, const StatusPrompts& prompts) {
  TSessionInfo& s = shown.LiveSessionInfo;
  const QString prefix = u'[' + QString::number(col) + QStringLiteral("] ");
  // A missing InputBox acts like a cancelled one: the answer is false and the callers below do not
  // use the value.
  auto ask = [&](const QString& title, const QString& prompt, QString& value) {
    return prompts.InputBox && prompts.InputBox(prefix + title, prompt, value);
  };
  auto confirm = [&](const QString& question) { return prompts.Confirm && prompts.Confirm(question); };
  const double scale = std::max(1, s.TimeScale);
  switch (col) {
    case 0:
      if (prompts.SetTimeOfDayOffset) prompts.SetTimeOfDayOffset();
      return;
    case 1: {
      QString value = SecondsToTimeText(true, 3, s.StartTime / 1000.0 / scale);
      if (!ask(QStringLiteral("Session Start Time"), QStringLiteral("Enter Session Start Time (h:mm:ss)"), value))
        return;
      const int64_t ms = TimeTextToMSecs(value);
      // The start time is stored in milliseconds times the time scale: 10:00:00 at a scale of 10
      // is 360000000. High scales can pass the 32-bit range, so the result is clamped.
      // StartDateTime gets the same time on the date of Now.
      s.StartTime = ClampToInt32(static_cast<int64_t>(std::llround(static_cast<double>(ms) * scale)));
      s.StartDateTime = std::floor(prompts.Now) + MSecsOfDayToDateTime(ms);
      return;
    }
    case 2: {
      QString value = SecondsToTimeText(true, 3, s.SessionDuration);
      // Cancelling here does not end the case: a race still asks for its total laps, and text that
      // is not a number leaves that total unchanged.
      if (ask(QStringLiteral("Session Duration"), QStringLiteral("Enter Session Duration (h:mm:ss)"), value))
        s.SessionDuration = TimeTextToSeconds(value);
      if (s.RunType == u"R") {
        QString laps = QString::number(s.TotalLaps);
        bool ok = false;
        if (ask(QStringLiteral("Session Duration"), QStringLiteral("Enter Total Laps (Laps)"), laps)) {
          const int32_t total = laps.trimmed().toInt(&ok);
          if (ok) s.TotalLaps = total;
        }
      }
      // Runs even after cancelled prompts. Each car has its own try, so one failure does not keep
      // the later cars from being projected.
      for (int32_t i = 0; i < shown.LiveCompetitors.Length(); ++i) {
        try {
          UpdateRaceProjection(shown, shown.LiveCompetitors[i]);
        } catch (const std::exception&) {
          // a car whose projection fails keeps its old one
          LogCaughtFault(QStringLiteral("a car's race projection after a new session length"));
        }
      }
      return;
    }
    case 3:
      // The two questions are independent. FlagStartTime is left alone, so the running flag still
      // counts from its start: 100 s into a green, that cell shows 100 after the reset, not 0.
      if (confirm(QStringLiteral("Reset Flag Times?"))) {
        s.GreenTime = 0;
        s.YellowTime = 0;
        s.RedTime = 0;
      }
      if (confirm(QStringLiteral("Reset Lap Counts?"))) RecountFlagLaps(shown, s);
      return;
    case 4: {
      QString value = QString::number(s.YellowLaps);
      if (!ask(QStringLiteral("Set Yellow Laps"), QStringLiteral("Enter Number of Yellow Laps in race."), value))
        return;
      bool ok = false;
      const int32_t laps = value.trimmed().toInt(&ok);
      if (!ok) return;
      s.YellowLaps = laps;
      // The lap in progress is not counted: leader lap 51 with 10 yellow laps leaves 40 green. The
      // sum is done in 64 bits because the typed number may be near the 32-bit limit.
      s.GreenLaps = ClampToInt32(int64_t{s.LeaderLap} - laps - 1);
      return;
    }
    case 5: {
      const int digits = s.TimeDigits;
      QString green = SecondsToTimeText(true, digits, s.GreenTime);
      if (!ask(QStringLiteral("Set Green Time"), QStringLiteral("Enter Green Time in h:mm:ss.zzz format"), green))
        return;
      s.GreenTime = TimeTextToSeconds(green);
      // Each prompt suggests what the earlier answers leave of the elapsed time: 3600 elapsed and
      // 3000 green suggests 600. Answers are stored at once, so cancelling here keeps the new
      // green time.
      QString yellow = SecondsToTimeText(true, digits, s.ElapsedTime - s.GreenTime);
      if (!ask(QStringLiteral("Set Yellow Time"), QStringLiteral("Enter Yellow Time in h:mm:ss.zzz format"), yellow))
        return;
      s.YellowTime = TimeTextToSeconds(yellow);
      QString red = SecondsToTimeText(true, digits, s.ElapsedTime - s.GreenTime - s.YellowTime);
      if (!ask(QStringLiteral("Set Red Time"), QStringLiteral("Enter Red Time in h:mm:ss.zzz format"), red)) return;
      s.RedTime = TimeTextToSeconds(red);
      if (s.FlagStartTime == 0) {
        s.FlagStartTime = std::max(0.0, s.ElapsedTime - 1);
        s.GreenTime = s.ElapsedTime - s.YellowTime - s.RedTime;
      } else {
        // Green is worked out again so that the three stored times add up to the start of the
        // running flag, replacing the typed value. With a flag start of 3300, yellow 500 and red
        // 100 it becomes 2700; at 3600 elapsed under green, FlagState adds the running 300 and
        // shows 3000.
        s.GreenTime = s.FlagStartTime - s.YellowTime - s.RedTime;
      }
      return;
    }
    default: return;
  }
}
