/*
 * Works out how one grid cell looks (text, brush, font, placement) and returns it as a CellPaint
 * without drawing. ColorizeGridCell wraps Colorize, which settles title cells and live sections
 * first, then finds the row's car and passes the cell to the rules of the results or fastest
 * splits grid. Later steps overwrite earlier ones, so the order of assignments is the priority of
 * the colours. Stars and letters inside the cell text carry state: they are read for the colour
 * and then removed, so a marker must be tested before it is stripped. ShownCellTexts takes the
 * same path to obtain the texts as displayed.
 */
#include "grids/cells/ColourRules.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "grids/cells/LiveSectionPaint.h"
#include "grids/cells/LiveSectionRows.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

namespace {
// A TColor holds blue, green and red from the high byte down, so this is red 255, green 165, blue
// 0.
constexpr TColor kOrange = 0x00A5FF;

// Derives the font colour from the brush and font set so far, so it belongs after the last change
// to either.
void Contrast(CellPaint& p) { p.FontColor = ContrastColor(ColorToRGB(p.Background), ColorToRGB(p.FontColor)); }

bool BeginsWith(const QString& text, const char* marker) { return text.startsWith(QLatin1String(marker)); }
// Takes out the first occurrence wherever it stands, not just at the start: "12.3G" without "G"
// becomes "12.3". A text without the marker is left alone.
void RemoveFirst(QString& text, const char* marker) {
  const int at = text.indexOf(QLatin1String(marker));
  if (at >= 0) text.remove(at, static_cast<int>(qstrlen(marker)));
}

// Car points into session.DisplayCompetitors and is good for the current paint only. Index is -1
// exactly when Car is null once Colorize has filled the row; code that uses it on LiveCompetitors
// checks the range again.
struct RowCar {
  QString Number;
  int32_t Index = -1;
  const TCompetitorInfo* Car = nullptr;
};

TColor ClassColour(Session& session, const TCompetitorInfo& car) { return LoadClassColors(session, car.ClassName); }

int ColumnOf(const CellTable& grid, const QString& title) { return grid.ColumnByTitle(title); }

// Brings the session clock to the unit of the cars' ElapsedTime and LapTime: with a scale of 10,
// an elapsed time of 12.5 becomes 125000.
double NowMs(Session& session) {
  return session.DisplaySessionInfo.ElapsedTime * 1000.0 * TimeScaleOf(session.DisplaySessionInfo);
}

// HoldTime has two readings. Above 1 it is a span added to the car's ElapsedTime; below 1 it is a
// fraction of a lap, taken of both the default lap and the car's own, where the longer span
// decides. With 0.1 and a longer lap of 900000 the highlight lasts 90000 units. A value of exactly
// 1 gives no highlight.
bool HoldHighlight(Session& session, const RowCar& row) {
  if (!row.Car) return false;
  const double now = NowMs(session);
  if (!(now > CurrentSettings().HoldTime)) return false;
  const double R = std::round(now);
  const double E = static_cast<double>(row.Car->ElapsedTime);
  if (CurrentSettings().HoldTime > 1) return R < E + CurrentSettings().HoldTime;
  if (CurrentSettings().HoldTime < 1)
    return R < E + session.DefaultLap.LapTime * CurrentSettings().HoldTime ||
           R < E + row.Car->LapTime * CurrentSettings().HoldTime;
  return false;
}

// A text as a number with the separator it was written with ("17.6" or "17,6"); 0 when none.
double TextNumber(const QString& text) {
  double value = 0;
  if (TryTextToFloat(text, QLatin1Char('.'), value) || TryTextToFloat(text, QLatin1Char(','), value)) return value;
  return 0;
}

const TLapTimes* HeatRecord(const TCompetitorInfo& car, bool bestLap) {
  return bestLap ? &car.BestLap : &car.BestSections;
}

// Returns 0 for a section the record does not hold; the callers take a value below 1 as no time.
int32_t SectionTimeOf(const TCompetitorInfo& car, bool bestLap, int s) {
  const TLapTimes* record = HeatRecord(car, bestLap);
  return record->SectionTimes.InRange(s) ? record->SectionTimes[s].SectionTime : 0;
}

// Colours a cell by how far the car's section time is from the leader's, in percent of the
// leader's time. With a reference of 30.0 and an own time of 30.6, d is -0.6 and pct is -2, so
// slower cars are negative. Starred texts take the best-time colours and skip the calculation.
void HeatMapCell(Session& session, CellPaint& p, const QString& title, const RowCar& row, bool bestLap) {
  if (p.Text.contains(u'<')) return;
  if (BeginsWith(p.Text, "**")) {
    p.Background = CurrentSettings().SessionBestColor;
    return;
  }
  if (BeginsWith(p.Text, "*")) {
    p.Background = CurrentSettings().PersonalBestColor;
    return;
  }
  // The column prefix goes first so that the rest can be looked up as a section: "BLD_S1" and
  // "BL_S1" both leave "S1".
  QString name = title;
  if (bestLap) {
    if (name.startsWith(QLatin1String("BLD_")))
      name.remove(0, 4);
    else
      name.remove(0, 3);
  } else {
    if (name.startsWith(QLatin1String("BSD_")))
      name.remove(0, 4);
    else
      name.remove(0, 3);
  }
  const int s = FindSection(session, name);
  // The leader is read from entry 1 of RankOrder, hence the demand for a length of at least 2.
  if (s < 0 || session.RankOrder.Length() < 2 || p.Text.trimmed().isEmpty()) return;
  const int32_t leaderIndex = session.RankOrder[1].CompetitorIndex;
  if (!session.LiveCompetitors.InRange(leaderIndex)) return;
  const int scale = TimeScaleOf(session.LiveSessionInfo);
  const int32_t leaderTime = SectionTimeOf(session.LiveCompetitors[leaderIndex], bestLap, s);
  // The lower bound also keeps the later division by reference away from zero. The LL suffix makes
  // the product 64 bits wide, so scaling the limit cannot overflow an int.
  if (leaderTime < 1 || leaderTime >= 3600000LL * scale) return;
  double reference = leaderTime / static_cast<double>(scale) / 1000.0;
  // With ExcludeOtherClasses the car is measured against its class leader, but the overall
  // leader's time stays the reference when the class leader has none for this section.
  if (CurrentSettings().MainOptions.ExcludeOtherClasses && row.Car && session.ClassLeaders.InRange(row.Car->ClassNr)) {
    const int32_t classLeader = session.ClassLeaders[row.Car->ClassNr].LeaderIndex;
    if (session.LiveCompetitors.InRange(classLeader)) {
      const int32_t t = SectionTimeOf(session.LiveCompetitors[classLeader], bestLap, s);
      if (t >= 1) reference = t / static_cast<double>(scale) / 1000.0;
    }
  }
  // Without an own time d stays 0, and the cell gets the band that 0 percent falls in.
  double d = 0;
  if (row.Car && session.LiveCompetitors.InRange(row.Index)) {
    const int32_t own = SectionTimeOf(session.LiveCompetitors[row.Index], bestLap, s);
    if (own >= 1) d = reference - own / static_cast<double>(scale) / 1000.0;
  }
  const double pct = d / reference * 100.0;
  // The empty check has to precede the scan, which ends by reading entry i. The scan expects
  // rising thresholds and moves on while pct is above the next one; entry 0 takes what is not
  // above the second threshold, and its own threshold is not read.
  if (session.HeatMap.IsEmpty()) return;
  int i = 0;
  while (i + 1 < session.HeatMap.Length() && pct > session.HeatMap[i + 1].Threshold) ++i;
  p.Background = session.HeatMap[i].Color;
}

// A Y or R in the text claims the brush, so a best time in such a cell shows through the font
// colour instead. "**" is tested before "*" because it also begins with "*". The stars stay in the
// text here; the common ending in Colorize removes them.
void SectionCell(CellPaint& p, TColor gridFont) {
  p.FontColor = gridFont;
  if (p.Text.contains(u'Y')) {
    p.Background = clYellow;
    if (BeginsWith(p.Text, "**"))
      p.FontColor = CurrentSettings().SessionBestColor;
    else if (BeginsWith(p.Text, "*"))
      p.FontColor = CurrentSettings().PersonalBestColor;
    RemoveFirst(p.Text, "Y");
  } else if (p.Text.contains(u'R')) {
    p.Background = clRed;
    if (BeginsWith(p.Text, "**"))
      p.FontColor = clYellow;
    else if (BeginsWith(p.Text, "*"))
      p.FontColor = clLime;
    RemoveFirst(p.Text, "R");
  } else if (BeginsWith(p.Text, "**")) {
    p.Background = CurrentSettings().SessionBestColor;
  } else if (BeginsWith(p.Text, "*")) {
    p.Background = CurrentSettings().PersonalBestColor;
  }
  for (const char* marker : {"G", "K", "C", "U"}) RemoveFirst(p.Text, marker);
}

// The results grid's rules; false when the rule drew the cell itself (no common ending).
bool ResultsRules(Session& session, CellPaint& p, const CellRequest& r, const QString& title, const RowCar& row) {
  const TColor gridFont = r.GridFontColor;
  // Sets only a starting brush for the row; the column rules below may replace it.
  if (!session.DisplaySessionInfo.SessionCode.isEmpty() && session.DisplaySessionInfo.Series == QLatin1String("INDY") &&
      session.TrackData.IsOval && session.DisplaySessionInfo.RunType == QLatin1String("Q")) {
    const int q = ColumnOf(*r.Grid, QStringLiteral("QStatus"));
    if (q >= 0 && r.Grid->Cell(q, r.ARow) == QLatin1String("Qualifying")) p.Background = clLime;
    if (row.Car && row.Car->Status == QLatin1String("Active")) p.Background = clLime;
  }
  QString& text = p.Text;
  if (title == QLatin1String("Tire")) {
    if (!text.isEmpty()) {
      const QChar c = text.at(0);
      if (c == u'A')
        p.Background = CurrentSettings().AlternateTireColor, p.FontColor = clWhite;
      else if (c == u'P')
        p.Background = clBlack, p.FontColor = clWhite;
      else if (c == u'W')
        p.Background = clSilver, p.FontColor = clBlack;
      else
        p.Background = clWhite, p.FontColor = clBlack;
    }
    p.Placement = CellPlacement::Centred;
    return false;
  }
  if (title == QLatin1String("P") || title == QLatin1String("PR") || title == QLatin1String("CK") ||
      title == QLatin1String("P2P") || title == QLatin1String("MKR")) {
    // The three tests run one after another on what the previous one left, so the last marker
    // found wins: "-+3" turns red, then yellow, and shows "3".
    if (BeginsWith(text, "-")) text.remove(0, 1), p.Background = clRed;
    if (BeginsWith(text, "+")) text.remove(0, 1), p.Background = clYellow;
    if (BeginsWith(text, "*")) text.remove(0, 1), p.Background = clLime;
    Contrast(p);
    p.Placement = CellPlacement::Centred;
    return false;
  }
  if (title == QLatin1String("Name")) {
    if (row.Car) p.Background = ClassColour(session, *row.Car);
    PaintTeamCar(p, row.Number);
    // Comes after the class and team colours so that the swapped grid colours cover both while the
    // highlight lasts.
    if (HoldHighlight(session, row)) {
      p.Background = gridFont;
      p.FontColor = r.GridColor;
    }
    Contrast(p);
    p.Placement = CellPlacement::Left;
    return false;
  }
  if (title == QLatin1String("Outing Laps") || title == QLatin1String("Team") || title == QLatin1String("Make")) {
    Contrast(p);
    p.Placement = CellPlacement::Left;
    return false;
  }
  if (title == QLatin1String("FuelUsed") && !text.isEmpty()) {
    // The text is in the unit the fuel columns show (litres with Metric); the tank sizes are gallons.
    double v = TextNumber(text.trimmed());
    // Converts litres to gallons, the unit of the tank sizes compared below.
    if (session.LiveSessionInfo.Metric) v /= 3.7854118;
    // A car without a tank size of its own has the default one.
    const double own =
        session.LiveCompetitors.InRange(row.Index) ? session.LiveCompetitors[row.Index].FuelCapacity : 0.0;
    const double capacity = own > 0 ? own : CurrentSettings().FuelCapacity;
    // For a capacity of 20 the cell is red above 19.5, orange above 19, yellow above 18 and white
    // otherwise. The capacity > 0 tests leave the cell white when no tank size is known.
    if (capacity > 0 && v > 0.975 * capacity) {
      p.Background = clRed;
      p.FontColor = clWhite;
    } else {
      p.FontColor = clBlack;
      p.Background = capacity > 0 && v > 0.95 * capacity   ? kOrange
                     : capacity > 0 && v > 0.90 * capacity ? clYellow
                                                           : clWhite;
    }
    p.Placement = CellPlacement::Left;
    return false;
  }
  if (title == QLatin1String("Nr")) {
    if (row.Car) p.Background = ClassColour(session, *row.Car);
    PaintTeamCar(p, row.Number);
    // A colour of the car's own beats the class and team colours set above; the leading letters
    // tested next beat it in turn.
    if (row.Car && row.Car->CarColor != CurrentSettings().DefaultCarColor) {
      p.Background = row.Car->CarColor;
      p.FontColor = row.Car->PenColor;
    }
    if (BeginsWith(text, "C")) {
      text.remove(0, 1);
      p.Background = clBlack;
      p.FontColor = clAqua;
    } else if (BeginsWith(text, "K")) {
      text.remove(0, 1);
      // The K colours are inverted on a brush that is already black, so the marked cell still
      // stands out from a black car's.
      if (p.Background == clBlack)
        p.Background = clWhite, p.FontColor = clBlack;
      else
        p.Background = clBlack, p.FontColor = clWhite;
    } else if (BeginsWith(text, "Y")) {
      text.remove(0, 1);
      p.Background = clYellow;
    } else if (BeginsWith(text, "R")) {
      text.remove(0, 1);
      p.Background = clRed;
      p.FontColor = clWhite;
    }
    return true;
  }
  if (title == QLatin1String("CLASS") || title == QLatin1String("PIC") || title == QLatin1String("PIC+")) {
    if (row.Car) p.Background = ClassColour(session, *row.Car);
    // Passing false keeps the class colour as the brush; a team car can still get the larger or
    // bold font.
    PaintTeamCar(p, row.Number, false);
    Contrast(p);
    p.Placement = CellPlacement::Centred;
    return false;
  }
  if (title == QLatin1String("Status")) {
    if (text == QLatin1String("Active"))
      p.FontColor = gridFont;
    else if (text == QLatin1String("In Pit"))
      p.Background = clRed, p.FontColor = clWhite;
    else
      p.FontColor = clSilver;
    Contrast(p);
    p.Placement = CellPlacement::Right;
    return false;
  }
  if (title == QLatin1String("ThisPit")) {
    // A number without a decimal sign is the red case: "3" is red, "24.1" is not. Both the point
    // and the local separator are checked because the text may use either.
    if (!text.isEmpty() && !text.contains(u'.') && !text.contains(DecimalSeparator()))
      p.Background = clRed, p.FontColor = clWhite;
    else
      p.FontColor = gridFont;
    return true;
  }
  if (title == QLatin1String("LST")) {
    if (!text.isEmpty()) {
      // Parentheses are dropped for the comparison alone, so "(12)" counts as 12 and is still
      // shown with them. The alert limit is tested first, so a value that meets both limits gets
      // the alert colour.
      QString digits = text;
      digits.remove(u'(').remove(u')');
      const double v = TextNumber(digits.trimmed());
      if (v >= session.LiveSessionInfo.AlertThresholdLaps)
        p.Background = CurrentSettings().PitAlertColor;
      else if (v >= session.LiveSessionInfo.WarnThresholdLaps)
        p.Background = CurrentSettings().PitWarnColor;
    }
    return true;
  }
  if (title == QLatin1String("Pace") || title == QLatin1String("Diff") || title == QLatin1String("CLSDiff")) {
    p.FontColor = gridFont;
    if (BeginsWith(text, "*")) p.Background = CurrentSettings().LappedCarColor;
    return true;
  }
  if (title == QLatin1String("LTR")) {
    p.FontColor = gridFont;
    if (BeginsWith(text, "**"))
      p.Background = clRed;
    else if (BeginsWith(text, "*"))
      p.Background = CurrentSettings().LappedCarColor;
    if (text.contains(u'P')) {
      text.remove(u'P');
      p.FontColor = CurrentSettings().PitCarColor;
      p.Italic = true;
    }
    return true;
  }
  if (title == QLatin1String("Imp")) {
    if (!text.isEmpty() && !CurrentSettings().PositionsGained.empty()) {
      int32_t v = 0;
      // The exception ends in ColorizeGridCell, which logs the cell and returns a paint that
      // carries the error.
      if (!TryTextToInt(text.trimmed(), v)) throw std::runtime_error("Imp");
      // With fewer than four entries the smallest one bounds the yellow band.
      const size_t count = CurrentSettings().PositionsGained.size();
      // The list is expected in rising order, its last entry being the lime bound. With 1, 2, 4,
      // 6, 9 the fourth from the end is 2: a gain of 9 is lime, 2 to 8 yellow, and 1 keeps the
      // row's brush.
      const int32_t yellowBound =
          count >= 4 ? CurrentSettings().PositionsGained[count - 4] : CurrentSettings().PositionsGained.front();
      if (v >= 1) {
        if (v >= CurrentSettings().PositionsGained.back())
          p.Background = clLime;
        else if (v >= yellowBound)
          p.Background = clYellow;
      }
    }
    return true;
  }
  if (title == QLatin1String("P+") || title == QLatin1String("LP+")) {
    p.FontColor = gridFont;
    // The minus is removed here because the common ending strips stars only.
    if (BeginsWith(text, "*"))
      p.Background = clLime;
    else if (BeginsWith(text, "-"))
      p.Background = clRed, text.remove(u'-');
    return true;
  }
  // With the heat map switched off these columns fall through to the rules further down.
  if (r.Options.HeatMap && (title.startsWith(QLatin1String("BL_")) || title.startsWith(QLatin1String("BLD_")))) {
    HeatMapCell(session, p, title, row, true);
    return true;
  }
  if (r.Options.HeatMap && (title.startsWith(QLatin1String("BS_")) || title.startsWith(QLatin1String("BSD_")))) {
    HeatMapCell(session, p, title, row, false);
    return true;
  }
  if (title == QLatin1String("Proj.") || title == QLatin1String("Proj.*")) {
    p.FontColor = gridFont;
    if (BeginsWith(text, "**"))
      p.Background = CurrentSettings().SessionBestColor;
    else if (BeginsWith(text, "*"))
      p.Background = CurrentSettings().PersonalBestColor;
    return true;
  }
  if (title == QLatin1String("ElapsedTime")) {
    p.FontColor = gridFont;
    if (row.Car && row.Car->Status == QLatin1String("Active") && row.Car->LapTime > 0) {
      // Measures how overdue the car is in laps of its own. With E at 1000000 and L at 900000 the
      // cell turns yellow past 1900000, orange past 2350000 and red past 2800000. The largest
      // bound is tested first, since a time beyond it exceeds the others too.
      const double E = static_cast<double>(row.Car->ElapsedTime), L = static_cast<double>(row.Car->LapTime);
      const double now = NowMs(session);
      if (now > E + 2 * L)
        p.Background = clRed;
      else if (now > E + 1.5 * L)
        p.Background = kOrange;
      else if (now > E + L)
        p.Background = clYellow;
    }
    return true;
  }
  if (FindSection(session, title) >= 0) {
    SectionCell(p, gridFont);
    return true;
  }
  return true;
}

// The deciding comparison entry of the fastest splits' loss rows.
bool DeltaColour(const TLapTimes& record, int s, TColor& colour) {
  // A time of 0 counts as no entry; false leaves colour untouched and lets the caller try another
  // record or keep its brush.
  if (!record.SectionTimes.InRange(s) || record.SectionTimes[s].SectionTime == 0) return false;
  const TSectionTimes& entry = record.SectionTimes[s];
  switch (entry.Rank) {
    case 1: colour = CurrentSettings().DeltaColorR1; break;
    case 2: colour = CurrentSettings().DeltaColorR2; break;
    case 3: colour = CurrentSettings().DeltaColorR3; break;
    // Outside ranks 1 to 3 the sign decides: above zero gives DeltaColorR, below zero DeltaColorG.
    default: colour = entry.SectionTime > 0 ? CurrentSettings().DeltaColorR : CurrentSettings().DeltaColorG; break;
  }
  return true;
}

// Each row number has a fixed role, so the cases depend on the order in which the grid's rows are
// filled. The star is cut from a copy of the title for the section lookup, because row 7 still
// needs to see it.
void FastestSplitsRows(Session& session, CellPaint& p, const CellRequest& r, const QString& title) {
  QString name = title;
  RemoveFirst(name, "*");
  const int s = FindSection(session, name);
  const auto lossRow = [&](bool optimal) {
    if (s < 0) return;
    TColor colour = 0;
    if (optimal) {
      // With VsOptimal the gap record is asked first; the delta record serves when the gap has no
      // entry for the section.
      if ((r.Options.VsOptimal && DeltaColour(session.TeamCarInfo.BestSectionsGap, s, colour)) ||
          DeltaColour(session.TeamCarInfo.BestSectionsDelta, s, colour))
        p.Background = colour;
    } else if (DeltaColour(session.TeamCarInfo.BestLapDelta, s, colour)) {
      p.FontColor = clWhite;
      p.Background = colour;
    }
  };
  switch (r.ARow) {
    case 1:
      if (r.Options.VsBS) p.Background = CurrentSettings().SessionBestColor;
      break;
    case 4:
      if (r.Options.VsBL || r.Options.VsP1) p.Background = CurrentSettings().SessionBestColor;
      break;
    // The team colour is the base, and lossRow then covers it where a comparison exists.
    case 2:
      p.Background = CurrentSettings().TeamCarColor;
      lossRow(true);
      break;
    case 3: lossRow(true); break;
    case 5:
      p.Background = CurrentSettings().TeamCarColor;
      lossRow(false);
      break;
    case 6: lossRow(false); break;
    case 7: {
      static const QStringList plain = {"Time", "Proj.", "Proj.*", "FastTime", "LapSpeed", "FastSpeed"};
      if (plain.contains(title)) break;
      // The meaning of the minus depends on the column: titles with a star or a leading T turn
      // lime when it is absent, the others when it is present.
      if (title.contains(u'*') || title.startsWith(u'T')) {
        if (!p.Text.isEmpty() && !p.Text.contains(u'-')) p.Background = clLime;
      } else if (p.Text.contains(u'-')) {
        p.Background = clLime;
      }
      break;
    }
    default: break;
  }
}

CellPaint Colorize(Session& session, const CellRequest& r) {
  CellPaint p;
  const CellTable& grid = *r.Grid;
  // A cell scrolled partly out of sight starts left of or above the grid: it is painted as any
  // other, its shown part in its colours. Only the live sections painter tells of it in the
  // caption. A cell wholly out of sight has nothing to paint.
  if (r.Rect.right() < 0 || r.Rect.bottom() < 0) return p;
  // Only notes the error and goes on painting. The text is put back at the end of the live
  // sections branch, since the painter there returns a new CellPaint.
  if (r.Kind == GridKind::LiveSections && (r.Rect.left() < 0 || r.Rect.top() < 0))
    p.Error = QStringLiteral("Invalid RECT");
  p.Painted = true;
  const QString title = grid.Cell(r.ACol, 0);
  p.FontColor = r.GridFontColor;

  if (r.ARow == 0) {
    QString text = title;
    RemoveFirst(text, "*");
    const int s = FindSection(session, text);
    if (s >= 0 && CurrentSettings().MainOptions.UseAlternateSectionNames) text = session.TrackData.Sections[s].Alias;
    p.Background = (s >= 0 && session.TrackData.Sections[s].SectionFlag.startsWith(u'Y'))
                       ? clYellow
                       : CurrentSettings().TitleColor;
    // The paint merely asks for a wider column and leaves the resizing to the caller. Results
    // columns are exempt, and a request without TextWidth asks for nothing.
    if (r.Kind != GridKind::Results && r.TextWidth) {
      const int width = r.TextWidth(text);
      if (width > grid.ColWidth(r.ACol)) p.WidenColumnTo = width;
    }
    p.Text = text;
    Contrast(p);
    p.Placement = CellPlacement::Centred;
    return p;
  }

  if (r.Kind == GridKind::LiveSections) {
    LiveCellRequest live;
    live.Title = title;
    live.ARow = r.ARow;
    live.Text = grid.Cell(r.ACol, r.ARow);
    live.GridColor = r.GridColor;
    live.GridFontColor = r.GridFontColor;
    live.Options = r.Options;
    // The pace cells show no car colours.
    if (r.LiveMarks && title != QLatin1String("Pace")) live.CarNumber = r.LiveMarks->RowCar(r.ARow);
    CellPaint paint = DrawLiveSectionCell(session, live);
    paint.BlueBar = r.LiveMarks && r.LiveMarks->BlueBar(r.ACol, r.ARow);
    paint.Error = p.Error;
    return paint;
  }

  p.Text = grid.Cell(r.ACol, r.ARow);
  // With RowsToShade at 2, rows 1 and 2 are plain, 3 and 4 shaded, 5 and 6 plain again. The max
  // keeps a setting of 0 from dividing by zero.
  p.Background = (r.Options.ShadeRows && ((r.ARow - 1) / std::max(CurrentSettings().RowsToShade, 1)) % 2 == 1)
                     ? CurrentSettings().ShadeColor
                     : r.GridColor;
  int nrCol = ColumnOf(grid, QStringLiteral("Nr"));
  if (nrCol < 0) nrCol = 2;
  RowCar row;
  row.Number = grid.Cell(nrCol, r.ARow);
  // These markers are not part of the car number and would spoil the lookups by number below.
  RemoveFirst(row.Number, "K");
  RemoveFirst(row.Number, "C");
  row.Number = row.Number.trimmed();
  PaintTeamCar(p, row.Number);
  row.Index = row.Number.isEmpty() ? -1 : GetCompetitorIndex(session, row.Number, -1, false);
  // An index outside the list is reset to -1, so that a row without a car looks the same to every
  // later rule.
  if (session.DisplayCompetitors.InRange(row.Index))
    row.Car = &session.DisplayCompetitors[row.Index];
  else
    row.Index = -1;
  // Follows PaintTeamCar, so with CarColorRows a car's own colour covers the team brush on the
  // whole row.
  if (r.Options.CarColorRows && row.Car && row.Car->CarColor != CurrentSettings().DefaultCarColor)
    p.Background = row.Car->CarColor;
  // Undoes the bold that PaintTeamCar may just have set. Only cells whose own rule calls it again
  // end up bold, while the font growth stays for the row.
  p.Bold = false;

  if (r.Kind == GridKind::Results) {
    // True asks for the common ending: stars out, contrast, right alignment. Rules that return
    // false have already set their text and placement.
    if (ResultsRules(session, p, r, title, row)) {
      p.Text.remove(u'*');
      Contrast(p);
      p.Placement = CellPlacement::RightClamped;
    }
    p.BorderLine = false;
    return p;
  }

  if (r.Kind == GridKind::FastestSplits) FastestSplitsRows(session, p, r, title);
  // Class colours replace what the row rules gave these three columns, and the team colour then
  // replaces the class colour.
  if (row.Car && (title == QLatin1String("Nr") || title == QLatin1String("Name") || title == QLatin1String("P")))
    p.Background = ClassColour(session, *row.Car);
  PaintTeamCar(p, row.Number);
  // The number cell gets one more step than the other two: a car colour that differs from the
  // default wins over class and team.
  if (title == QLatin1String("Nr") && row.Car) {
    p.Background = ClassColour(session, *row.Car);
    PaintTeamCar(p, row.Number);
    if (row.Car->CarColor != CurrentSettings().DefaultCarColor) {
      p.Background = row.Car->CarColor;
      p.FontColor = row.Car->PenColor;
    }
  }
  Contrast(p);
  p.Placement = title.contains(u'.') ? CellPlacement::Right : CellPlacement::Centred;
  p.BorderLine = r.Options.GridBorders;
  return p;
}
}  // namespace

// The first team car gets brush, font growth and bold, the other listed cars a brush alone. Bold
// is only ever switched on here, so a caller that wants it off must reset it.
void PaintTeamCar(CellPaint& p, const QString& number, bool brush) {
  switch (CurrentSettings().MainOptions.PlaceOf(number)) {
    case TeamCarPlace::First:
      if (brush) p.Background = CurrentSettings().TeamCarColor;
      p.FontGrow = CurrentSettings().TeamGrowFont;
      if (CurrentSettings().TeamBoldFont) p.Bold = true;
      break;
    case TeamCarPlace::Other:
      if (brush) p.Background = CurrentSettings().HighlightColor;
      break;
    case TeamCarPlace::None: break;
  }
}

// An exception must not travel on into Qt's event handling, which does not support it. A failing
// cell therefore becomes a log line and a paint holding just the error.
CellPaint ColorizeGridCell(Session& session, const CellRequest& request) {
  if (!request.Grid) return {};
  try {
    return Colorize(session, request);
  } catch (const std::exception&) {
    CellPaint failed;
    const QRect& rc = request.Rect;
    // QRect's right and bottom name the last pixel inside, so 1 is added to log the outer edges: a
    // 60 by 20 cell at the origin reads 0,0,60,20.
    failed.Error = QStringLiteral("DrawCell error: ") + request.GridName + QStringLiteral(" [") +
                   QString::number(request.ACol) + QLatin1Char(',') + QString::number(request.ARow) +
                   QStringLiteral(" RECT(") + QString::number(rc.left()) + QLatin1Char(',') +
                   QString::number(rc.top()) + QLatin1Char(',') + QString::number(rc.right() + 1) + QLatin1Char(',') +
                   QString::number(rc.bottom() + 1) + QLatin1Char(')');
    CurrentSettings().DebugLogFile.WriteLine(failed.Error);
    return failed;
  }
}

CellTable ShownCellTexts(Session& session, const CellTable& table, GridKind kind, const ColourOptions& options,
                         const LiveSectionMarks* liveMarks) {
  CellTable shown(table.ColCount(), table.RowCount());
  for (int row = 0; row < table.RowCount(); ++row) {
    for (int col = 0; col < table.ColCount(); ++col) {
      CellRequest request;
      request.Kind = kind;
      request.Grid = &table;
      request.ACol = col;
      request.ARow = row;
      // Each cell is placed at the origin, so scrolling plays no part. A column of width 0 has a
      // right edge of -1, counts as out of sight and yields its raw text.
      request.Rect = QRect(0, 0, table.ColWidth(col), table.RowHeight(row));
      request.Options = options;
      request.LiveMarks = liveMarks;
      const CellPaint paint = ColorizeGridCell(session, request);
      // A cell that failed or was not painted falls back to the table's text, markers included, so
      // the result has no gaps.
      shown.SetCell(col, row, paint.Painted && paint.Error.isEmpty() ? paint.Text : table.Cell(col, row));
    }
  }
  return shown;
}
