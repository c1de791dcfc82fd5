/*
 * Works out how the scoreboard's cells look and keeps the results, so that unchanged cells are not
 * worked out again. A data cell first gets the colours of its row and car, then one branch for its
 * title adjusts them and returns. ScoreboardLooks holds the kept looks: Take compares the board
 * and row keys with the last ones and drops what no longer fits, then Look returns a kept look or
 * computes it. A look is dropped only when a key or the cell's text changes, so a new input to the
 * rules has to enter a key as well.
 */
#include "views/core/ScoreboardStyle.h"

#include <cmath>

#include "grids/cells/ResultCells.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "views/core/ScoreboardTable.h"

namespace {

// An empty text gives a null character, which matches no case and so lands in the default branch
// of the switches below.
QChar First(const QString& text) { return text.isEmpty() ? QChar() : text.at(0); }

// The session code picks the test: under IQ02 position 12 with a fast time passes and 13 does not,
// while IQ04 takes positions 1 to 6 without a fast time. IQ01 limits Rank instead of the position.
// A position of 0 fails them all, as does any other code.
bool Advances(const TCompetitorInfo& c, const QString& code) {
  const int32_t q = c.QualifyingPosition;
  if (code == u"IQ01") return q >= 1 && c.Rank <= 6 && c.FastTime > 0;
  if (code == u"IQ02") return q >= 1 && q <= 12 && c.FastTime > 0;
  if (code == u"IQ03") return q >= 1 && q <= 6 && c.FastTime > 0;
  if (code == u"IQ04") return q >= 1 && q <= 6;
  return false;
}

double Seconds(Session& session, int64_t stored) { return stored / 1000.0 / TimeScaleOf(session.DisplaySessionInfo); }

}  // namespace

TColor FlagDotColour(const QString& status) {
  switch (First(status).unicode()) {
    case u'Y': return clYellow;
    case u'R': return clRed;
    case u'C':
    case u'K': return clBlack;
    case u'U': return clWhite;
    default: return clLime;
  }
}

TColor GainArrowColour(const QString& status) {
  switch (First(status).unicode()) {
    case u'C': return clBlack;
    case u'R': return clRed;
    case u'U': return clWhite;
    case u'Y': return clYellow;
    default: return clLime;
  }
}

// The font is kept when its lightness differs from the brush's by 51 or more. Brush 30 with font
// 60 is too close and gives white, as the brush is below 50; brush 120 with font 200 stays as it
// is.
TColor FixContrast(TColor brush, TColor font) {
  const double b = ColorLightness(brush);
  if (std::abs(b - ColorLightness(font)) < 51) return b < 50 ? clWhite : clBlack;
  return font;
}

// The leading star is a gain mark only in the place columns, where "*3" shows as "3"; in other
// columns a star is part of the text.
QString ScoreboardShownText(const QString& title, const QString& text) {
  const bool place = title == u"P" || title == u"POS" || title == u"OR";
  return place && text.startsWith(u'*') ? text.mid(1) : text;
}

ScoreboardCellLook ScoreboardDataCell(Session& session, const ScoreboardStyleInput& in, const QString& title,
                                      const QString& text, int row, const TCompetitorInfo* car) {
  ScoreboardCellLook look;
  look.Text = text;
  look.Font = in.FontColor;
  // Without a number column the caller gets only the text and font, marked as not painted, and
  // none of the colour rules run.
  if (!in.HasNrColumn) {
    look.Painted = false;
    return look;
  }
  // Clamped to 1 because it is a divisor. With a band of 3, rows 1 to 3 are plain, 4 to 6 shaded
  // and 7 to 9 plain again.
  const int band = std::max(1, static_cast<int>(CurrentSettings().RowsToShade));
  look.Brush = in.ShadeRows && ((row - 1) / band) % 2 == 1 ? CurrentSettings().ShadeColor : in.GridColor;
  const TSessionInfo& s = session.DisplaySessionInfo;
  if (car) {
    // The brush still tells here whether the row is shaded, so advancing cars keep the banding in
    // two tones of lime. This must come before the brush is changed for other reasons.
    if (in.AutoDisplayMode && IndyRoadQualifying(s, session.TrackData.IsOval) && Advances(*car, s.SessionCode))
      look.Brush = look.Brush == CurrentSettings().ShadeColor ? clLime : DarkenColor(clLime, 25);
    const std::optional<TColor> team = TeamCarBackground(car->RegNr);
    if (team || car->FirstName.startsWith(u'*')) {
      look.Brush = team.value_or(CurrentSettings().HighlightColor);
      look.Font = FixContrast(look.Brush, look.Font);
    }
    // A car with its own colour overrides the team and highlight colours set just above.
    if (car->CarColor != CurrentSettings().DefaultCarColor) {
      look.Brush = car->CarColor;
      look.Font = car->PenColor;
    }
    // Last of the row rules, so yellow wins. Only the car's number is trimmed, so LastCrossingCar
    // has to arrive without padding.
    if (session.TrackData.IsOval && s.RunName == u"Qualifying" && car->RegNr.trimmed() == in.LastCrossingCar)
      look.Brush = clYellow;
  }
  // Reads the brush at the moment of the call, so each branch calls it after its last brush
  // change.
  const auto contrast = [&look] { look.Font = ContrastColor(look.Brush, look.Font); };
  if (car && (title == u"P" || title == u"POS" || title == u"OR")) {
    // The star has to be read before the next line strips it, as it later chooses between arrow
    // and dot.
    const bool gain = look.Text.startsWith(u'*');
    look.Text = ScoreboardShownText(title, look.Text);
    contrast();
    look.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    const double now = s.ElapsedTime;
    const double crossed = Seconds(session, car->ElapsedTime);
    if (s.RunType == u"R") {
      const TCompetitorInfo* leader = nullptr;
      // Row 1 of the order is the leader; the length and index checks leave the pointer null when
      // there is no such car.
      if (session.DisplayOrder.Length() > 1 &&
          session.DisplayCompetitors.InRange(session.DisplayOrder[1].CompetitorIndex))
        leader = &session.DisplayCompetitors[session.DisplayOrder[1].CompetitorIndex];
      // True once the car has crossed no earlier than the leader's latest crossing, which includes
      // the leader itself.
      if (leader && leader->ElapsedTime > 0 && car->ElapsedTime >= leader->ElapsedTime) {
        look.Marker = gain ? ScoreboardMarker::GainArrow : ScoreboardMarker::FlagDot;
        look.MarkerColour = gain ? GainArrowColour(car->TrackStatus) : FlagDotColour(car->TrackStatus);
      } else if (car->ElapsedTime > 0 && crossed + 1.5 * Seconds(session, car->LapTime) < now) {
        // The square marks an overdue car. After a crossing at 600 s with 80 s laps, it turns
        // silver past 720 s and black past 760 s.
        look.Marker = crossed + 2 * Seconds(session, car->LapTime) < now ? ScoreboardMarker::BlackSquare
                                                                         : ScoreboardMarker::SilverSquare;
        look.MarkerColour = look.Marker == ScoreboardMarker::BlackSquare ? clBlack : clSilver;
      }
    } else if (car->ElapsedTime >= 0 && crossed < now &&
               crossed + Seconds(session, static_cast<int64_t>(CurrentSettings().HoldTime)) > now) {
      // Outside races the mark lasts for HoldTime after the crossing: crossed at 100 s and held
      // for 15 s, it shows while the clock is between 100 and 115 s.
      look.Marker = gain ? ScoreboardMarker::GainArrow : ScoreboardMarker::FlagDot;
      look.MarkerColour = gain ? GainArrowColour(car->TrackStatus) : FlagDotColour(car->TrackStatus);
    }
    look.InPit = car->Status.compare(QLatin1String("IN PIT"), Qt::CaseInsensitive) == 0;
    return look;
  }
  if (title == u"Tire") {
    // An empty tire cell keeps the row's colours and skips the alignment.
    if (look.Text.isEmpty()) return look;
    switch (First(look.Text).unicode()) {
      case u'A':
        look.Brush = CurrentSettings().AlternateTireColor;
        look.Font = ContrastColor(look.Brush, clWhite);
        break;
      case u'P':
        look.Brush = clBlack;
        look.Font = clWhite;
        break;
      case u'W':
        look.Brush = clBlue;
        look.Font = clWhite;
        break;
      default:
        look.Brush = clWhite;
        look.Font = clBlack;
        break;
    }
    contrast();
    look.Alignment = Qt::AlignHCenter | Qt::AlignTop;
    return look;
  }
  if (car && (title == u"P2P" || title == u"OT")) {
    if (P2PFlagOf(*car)) {
      look.Brush = clLime;
      const QString seconds = QString::number(std::lround(P2PStateOf(*car)));
      const int32_t count = P2PCountOf(*car);
      // A count of 3 with 41.6 seconds shows as "3/42"; with no count only "42" is shown. While
      // the flag is off the cell keeps its given text.
      look.Text = count >= 1 ? QString::number(count) + u'/' + seconds : seconds;
      look.Font = FixContrast(look.Brush, look.Font);
    }
    contrast();
    look.Alignment = Qt::AlignHCenter | Qt::AlignTop;
    return look;
  }
  if (title == u"Status") {
    if (look.Text.compare(QLatin1String("Active"), Qt::CaseInsensitive) == 0) {
      look.Font = in.FontColor;
    } else if (look.Text.compare(QLatin1String("In Pit"), Qt::CaseInsensitive) == 0) {
      look.Brush = clRed;
      look.Font = clWhite;
    } else {
      look.Font = clSilver;
    }
    contrast();
    look.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    return look;
  }
  if (title == u"Name") {
    contrast();
    look.Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return look;
  }
  if (title == u"LD" || title == u"LapsDown") {
    if (!look.Text.isEmpty() && look.Text != u"0") look.Brush = clYellow;
    contrast();
    look.Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return look;
  }
  if (car && (title == u"CLASS" || title == u"PIC" || title == u"Nr")) {
    if (in.ClassColour) look.Brush = in.ClassColour(car->ClassName);
    // The class colour has just replaced the row's brush, so the team colour is put back on top of
    // it.
    if (const std::optional<TColor> team = TeamCarBackground(car->RegNr)) look.Brush = *team;
    contrast();
    look.Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return look;
  }
  // Titles whose branch needs a car also end up here when car is null.
  contrast();
  look.Alignment = Qt::AlignRight | Qt::AlignVCenter;
  return look;
}

ScoreboardCellLook ScoreboardTitleCell(const QString& title, const QString& sortField, bool showAsSpeed,
                                       int* sortMark) {
  ScoreboardCellLook look;
  look.Text = ShownTitle(title, showAsSpeed);
  look.Brush = CurrentSettings().TitleColor;
  look.Font = ContrastColor(look.Brush, clBlack);
  look.Alignment = Qt::AlignCenter;
  int mark = 0;
  // P and POS count as the same sort field, so sorting by "P DESC" marks a POS column with -1. The
  // mark is 1 for ascending and 0 for a column that is not sorted by.
  if (title == sortField || (title == u"POS" && sortField == u"P"))
    mark = 1;
  else if (title + QStringLiteral(" DESC") == sortField || (title == u"POS" && sortField == u"P DESC"))
    mark = -1;
  if (sortMark) *sortMark = mark;
  return look;
}

ScoreboardCarKey ScoreboardCarKeyOf(int32_t index, const TCompetitorInfo* car) {
  ScoreboardCarKey key;
  if (!car) return key;
  key.Car = index;
  key.RegNr = car->RegNr;
  key.ClassName = car->ClassName;
  key.Status = car->Status;
  key.Starred = car->FirstName.startsWith(u'*');
  // Only whether a fast time exists matters to the looks, so an improved time does not drop the
  // row's kept cells.
  key.HasFastTime = car->FastTime > 0;
  key.CarColor = car->CarColor;
  key.PenColor = car->PenColor;
  key.QualifyingPosition = car->QualifyingPosition;
  key.Rank = car->Rank;
  key.P2P = P2PFlagOf(*car);
  // Count and seconds are copied only while the flag is on, since the cell shows them only then.
  // The seconds are rounded as in the cell, so changes too small to see leave the key equal.
  if (key.P2P) {
    key.P2PCount = P2PCountOf(*car);
    key.P2PSeconds = std::lround(P2PStateOf(*car));
  }
  return key;
}

// Holds what applies to the whole board; any difference makes Take drop every row. The titles
// belong to it because kept cells are found by column index.
ScoreboardBoardKey ScoreboardBoardKeyOf(Session& session, const ScoreboardStyleInput& in, const QStringList& titles) {
  ScoreboardBoardKey key;
  key.GridColor = in.GridColor;
  key.FontColor = in.FontColor;
  key.ShadeColor = CurrentSettings().ShadeColor;
  key.TeamCarColor = CurrentSettings().TeamCarColor;
  key.HighlightColor = CurrentSettings().HighlightColor;
  key.AlternateTireColor = CurrentSettings().AlternateTireColor;
  key.DefaultCarColor = CurrentSettings().DefaultCarColor;
  key.ShadeRows = in.ShadeRows;
  key.AutoDisplayMode = in.AutoDisplayMode;
  key.HasNrColumn = in.HasNrColumn;
  key.ShowAsSpeed = in.ShowAsSpeed;
  key.IsOval = session.TrackData.IsOval;
  key.RowsToShade = CurrentSettings().RowsToShade;
  // The crossing car is marked on an oval's qualifying only: elsewhere a crossing keeps the looks.
  if (key.IsOval && session.DisplaySessionInfo.RunName == u"Qualifying") key.LastCrossingCar = in.LastCrossingCar;
  key.TeamCars = CurrentSettings().MainOptions.TeamCars;
  const TSessionInfo& s = session.DisplaySessionInfo;
  key.SessionCode = s.SessionCode;
  key.Series = s.Series;
  key.RunName = s.RunName;
  key.RunType = s.RunType;
  key.Titles = titles;
  return key;
}

// Returns true when everything was dropped; changedRows is then left untouched and the caller has
// to treat all rows as changed. Otherwise the changed indexes are appended to it without clearing
// it first. Look uses the same indexes for its row argument.
bool ScoreboardLooks::Take(const ScoreboardBoardKey& board, const std::vector<ScoreboardCarKey>& rows,
                           std::vector<int>* changedRows) {
  computed_ = 0;
  const bool all = !taken_ || !(board == board_);
  if (all) {
    board_ = board;
    rows_.clear();
  }
  taken_ = true;
  rows_.resize(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    // A row just added by the resize has no cells yet, so it is set up even if its key equals the
    // default one.
    if (rows_[r].Key == rows[r] && !rows_[r].Cells.empty()) continue;
    rows_[r].Key = rows[r];
    rows_[r].Cells.assign(static_cast<size_t>(board_.Titles.size()), Cell{});
    if (changedRows && !all) changedRows->push_back(static_cast<int>(r));
  }
  return all;
}

// The next Take starts afresh and returns true; until then Look computes each cell without keeping
// it.
void ScoreboardLooks::Clear() {
  taken_ = false;
  rows_.clear();
}

ScoreboardCellLook ScoreboardLooks::Look(Session& session, const ScoreboardStyleInput& in, int col,
                                         const QString& title, const QString& text, int row,
                                         const TCompetitorInfo* car) {
  Cell* cell = nullptr;
  if (taken_ && row >= 0 && static_cast<size_t>(row) < rows_.size() && col >= 0 &&
      static_cast<size_t>(col) < rows_[static_cast<size_t>(row)].Cells.size())
    cell = &rows_[static_cast<size_t>(row)].Cells[static_cast<size_t>(col)];
  // The keys do not hold the cell's text, so it is compared here. A cell outside the taken rows or
  // columns is computed each time and not stored.
  if (cell && cell->Valid && cell->Text == text) return cell->Look;
  ++computed_;
  ScoreboardCellLook look = ScoreboardDataCell(session, in, title, text, row, car);
  if (cell) *cell = Cell{true, text, look};
  return look;
}
