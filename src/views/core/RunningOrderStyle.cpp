/*
 * Turns one grid cell's coded text, column title and row data into brush, font, shown text and pit
 * frame. The numbered rules run as one chain in which a later rule paints over an earlier one, so
 * their order is the priority: pit lane blue beats the safety car, which beats class and team
 * colours. The code letters are stripped from a working copy of the text along the way, and the
 * font is settled last, against the final brush.
 */
#include "views/core/RunningOrderStyle.h"

#include "model/DisplayOptions.h"

ViewCellStyle RunningOrderCellStyle(const RunningOrderCellInput& in) {
  ViewCellStyle s;
  s.Painted = true;
  s.Text = in.Text;
  s.Font = in.FontColor;
  // The title row returns before Checks is dereferenced, so Checks may be null for row 0 but must
  // be set for every data row.
  if (in.Row == 0) {
    s.Brush = in.TitleColor;
    s.Font = ContrastColor(s.Brush, s.Font);
    s.Alignment = Qt::AlignCenter;
    return s;
  }
  const RunningOrderChecks& checks = *in.Checks;
  const QString& title = in.Title;
  const bool frozenColumn = title.endsWith(u'-');
  // 1. Base colour.
  if (frozenColumn) {
    s.Brush = clAqua;
    s.Font = clBlack;
  } else if (in.Live && in.Live->LineFlag == u"Y") {
    s.Brush = clYellow;
    s.Font = clBlack;
  } else {
    s.Brush = in.FormColor;
  }
  // 2. Team cars.
  const bool teamRow = !in.CarKey.isEmpty() && in.CarKey == in.TeamCarNumber;
  // An empty car key never counts as the team car, even when TeamCarNumber is empty too. The
  // result is used again below to keep the team's rows out of the shading.
  if (teamRow)
    s.Brush = in.TeamCarColor;
  else if (checks.HighlightTeamCars && InCarList(in.CarKey, in.TeamCarList))
    s.Brush = in.HighlightColor;
  // 3. The frozen number and lap carry a trailing pit mark.
  bool pit = false;
  if ((title == u"Nr-" || title == u"Lap-") && s.Text.endsWith(u'P')) {
    s.Text.chop(1);
    pit = true;
  }
  // 4. Coded columns.
  if (title == u"Nr" || title == u"Line" || title == u"Elapsed" || title == u"Gap" || title == u"P") {
    // Codes are peeled off the front one at a time in this fixed order, so they can stack: "R*P12"
    // under "Nr" loses the R, then the star, then the P, and shows "12" with the pit mark set.
    if (s.Text.startsWith(u'R')) {
      s.Brush = clRed;
      s.Font = clWhite;
      RemoveFirst(s.Text, u"R");
    }
    if (s.Text.startsWith(u"*P")) {
      s.Brush = clRed;
      s.Font = clWhite;
      // Only the star goes here; the P has to stay, as the pit test further down reads it.
      RemoveFirst(s.Text, u"*");
    }
    if (s.Text.startsWith(u'Y')) {
      s.Brush = clYellow;
      RemoveFirst(s.Text, u"Y");
    }
    if (s.Text.startsWith(u'U')) {
      s.Brush = clAqua;
      RemoveFirst(s.Text, u"U");
    }
    if (s.Text.startsWith(u'G')) {
      s.Brush = clLime;
      RemoveFirst(s.Text, u"G");
    }
    if (s.Text.startsWith(u'*')) {
      s.Font = clRed;
      RemoveFirst(s.Text, u"*");
    }
    if (s.Text.startsWith(u'O')) {
      s.Brush = clFuchsia;
      RemoveFirst(s.Text, u"O");
    }
    // "Line" drops a trailing P but keeps a leading one; the other coded columns do the reverse.
    // Either position marks the car as in the pits.
    if (s.Text.endsWith(u'P')) {
      if (title == u"Line") s.Text.chop(1);
      pit = true;
    } else if (s.Text.startsWith(u'P')) {
      if (title != u"Line") RemoveFirst(s.Text, u"P");
      pit = true;
    }
    RemoveFirst(s.Text, u"K");
    RemoveFirst(s.Text, u"*");
  }
  // 5. Lead lap.
  if (checks.HighlightLeadLap && in.Race && (title == u"LSP" || title == u"LD") &&
      (!checks.HighlightLDCautionOnly || in.DisplayFlag == u"Y") && in.CarFound && in.CarClassLapsDown == 0 &&
      !(checks.HighlightLDTeamClassOnly && in.CarClass != in.TeamClass))
    s.Brush = clLime;
  // 6. Shaded rows.
  if (checks.ShadedRows && in.RowsToShade > 0 && ((in.Row - 1) / in.RowsToShade) % 2 == 1 && !teamRow)
    s.Brush = DarkenColor(s.Brush, 25);
  // 7. Class leaders.
  const auto classColor = [&]() { return in.ClassColor ? in.ClassColor(in.ClassCell->trimmed()) : clAqua; };
  // This runs after the shading, so a leader's colour is not darkened. The class colour lambda
  // dereferences ClassCell, so each use has to check it first.
  if (in.Live && in.Live->ClassPosition == 1 &&
      (!checks.HighlightTeamClassLeaderOnly || in.Live->Position == 1 || in.Live->ClassName == in.TeamClass))
    s.Brush = in.ClassCell ? classColor() : clAqua;
  // 8. Class columns.
  if (in.ClassCell && (title == u"PIC" || title == u"CLS" || title == u"Nr")) s.Brush = classColor();
  // 9. "LMP2" shows as "P2".
  if (title == u"CLS") RemoveFirst(s.Text, u"LM");
  // 10. Laps since pit.
  if (checks.HighlightLSP && in.Race && title == u"LSP" && in.ClassValid && in.Live) {
    // With a threshold of 20, 20 laps are still lime and 21 turn red.
    if (in.LSPThreshold == 0)
      s.Brush = clWhite;
    else if (in.LSPThreshold < in.Live->LapsSincePit)
      s.Brush = clRed;
    else
      s.Brush = clLime;
  }
  // 11. Safety car.
  if (LooksLikeSafetyCar(in.CarKey)) {
    s.Brush = clRed;
    s.Font = clYellow;
  }
  // 12. Rejoin markers.
  if (title == u"Gap2Us" || title == u"BehindUs") {
    if (s.Text.startsWith(u"--")) {
      s.Brush = clRed;
      s.Text.remove(0, 2);
    } else if (s.Text.startsWith(u'+')) {
      s.Brush = clLime;
      s.Text.remove(0, 1);
    }
  }
  // 13. Pass-around.
  if ((title == u"P" || title == u"LD") && checks.HighlightPassAround && in.Live && in.Live->PassAround)
    s.Brush = in.PassAroundColor;
  // 14.-16. Pit lane.
  if (pit) s.Brush = clBlue;
  s.PitFrame = pit;
  // Many rules set only the brush, so the font chosen so far is just a preference until it is
  // checked here.
  s.Font = ContrastColor(s.Brush, s.Font);
  return s;
}
