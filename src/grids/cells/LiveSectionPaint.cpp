/*
 * Works out the look of one cell from its title, car and stored text. The background is built up
 * in layers, each overwriting the one before: row shading, class colour, team car, car colour.
 * Then the marker characters that LiveSectionsGrid put into the text choose further colours and
 * are taken off, so the order of the tests decides which marker wins.
 */
#include "grids/cells/LiveSectionPaint.h"

#include <algorithm>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"

namespace {
constexpr TColor kLightBlue = 0xE6E0B0;

// Starts from the font colour already in p, so background and font must both be set before the
// call.
void Contrast(CellPaint& p) { p.FontColor = ContrastColor(ColorToRGB(p.Background), ColorToRGB(p.FontColor)); }

bool MarkedTitle(const QString& title) {
  static const QStringList titles = {"Nr", "Time", "Proj.", "Proj.*", "\u00B1 FLT", "\u00B1 P1", "\u00B1 P6", "P+"};
  return titles.contains(title);
}
}  // namespace

CellPaint DrawLiveSectionCell(Session& session, const LiveCellRequest& r) {
  CellPaint p;
  p.Painted = true;
  p.FontColor = r.GridFontColor;
  const QString& title = r.Title;
  QString text = r.Text;
  // With RowsToShade 2, rows 1 and 2 give 0 and stay plain, rows 3 and 4 give 1 and are shaded.
  // The lower bound of 1 prevents a division by zero.
  p.Background = r.Options.ShadeRows && ((r.ARow - 1) / std::max(CurrentSettings().RowsToShade, 1)) % 2 == 1
                     ? CurrentSettings().ShadeColor
                     : r.GridColor;
  PaintTeamCar(p, r.CarNumber);
  const int32_t index = r.CarNumber.isEmpty() ? -1 : GetCompetitorIndex(session, r.CarNumber, -1, false);
  const TCompetitorInfo* car = session.DisplayCompetitors.InRange(index) ? &session.DisplayCompetitors[index] : nullptr;
  if (car && (title == u"P" || title == u"Nr" || title == u"Name"))
    p.Background = LoadClassColors(session, car->ClassName);
  // Repeated because the class colour above has just replaced the background.
  PaintTeamCar(p, r.CarNumber);
  if (r.Options.CarColorRows && car && (car->CarColor != CurrentSettings().DefaultCarColor || car->PenColor != 0))
    p.Background = car->CarColor;
  p.BorderLine = r.Options.GridBorders;
  p.Placement = title == u"Name" ? CellPlacement::Left : CellPlacement::Right;
  // An empty cell keeps the row's background; the marker rules below need text.
  if (text.trimmed().isEmpty()) {
    p.Text.clear();
    Contrast(p);
    return p;
  }
  const auto setBackground = [&p](TColor colour) {
    p.Background = colour;
    Contrast(p);
  };
  if (MarkedTitle(title)) {
    if (text.startsWith(u'-')) {
      setBackground(CurrentSettings().SessionBestColor);
    } else if (text.startsWith(u'+')) {
      setBackground(CurrentSettings().SessionBestColor);
      text.remove(0, 1);
    }
    if (text.startsWith(u'*')) {
      // "*+58.123" gets the session best colour, "*58.123" the personal best one. The stars are
      // removed here, so the star tests near the end leave these columns alone.
      setBackground(text.indexOf(u'+', 1) > 0 ? CurrentSettings().SessionBestColor
                                              : CurrentSettings().PersonalBestColor);
      if (text.startsWith(QLatin1String("**"))) p.FontColor = clRed;
      text.remove(u'*');
      text.remove(u'+');
    }
  }
  const bool race = session.LiveSessionInfo.RunType == u"R";
  if (title == u"Nr") {
    if (car && car->CarColor != CurrentSettings().DefaultCarColor) {
      p.Background = car->CarColor;
      p.FontColor = car->PenColor;
    }
    // True only if the first occurrence of the letter is also the last character: "24C" qualifies,
    // "C4C" does not.
    const auto lastIs = [&text](QChar letter) {
      const int at = text.indexOf(letter);
      return at >= 0 && at == text.size() - 1;
    };
    if (lastIs(u'C') || lastIs(u'K')) {
      text.chop(1);
      p.Background = clBlack;
      p.FontColor = clWhite;
    } else if (lastIs(u'Y')) {
      text.chop(1);
      setBackground(clYellow);
    } else if (lastIs(u'R')) {
      text.chop(1);
      p.Background = clRed;
      p.FontColor = clWhite;
    }
  } else if (title == u"Gap" || title == u"Lap") {
    if (title == u"Lap") p.FontColor = clBlack;
    if (race) {
      if (title == u"Gap") {
        p.FontColor = r.GridFontColor;
        p.Background = r.GridColor;
      }
      // FillRow puts "**" before the leader's text and "*" before that of a car whose BehindLeader
      // contains an L.
      if (text.startsWith(QLatin1String("**")))
        setBackground(kLightBlue);
      else if (text.startsWith(u'*'))
        setBackground(CurrentSettings().LappedCarColor);
    }
    text.remove(u'*');
    text.remove(u'+');
  } else if (title == u"Pace") {
    p.FontColor = clBlack;
    if (text.startsWith(u'*')) {
      setBackground(clYellow);
      text.remove(0, 1);
    }
  }
  // FillSection puts Y before the other markers, so "Y**31.2" shows as 31.2 on yellow. Names are
  // left out, since they may begin with a Y.
  if (title != u"Name" && text.startsWith(u'Y')) {
    p.Background = clYellow;
    if (text.size() > 1 && text.at(1) == u'*') p.FontColor = clRed;
    text.remove(u'Y');
  } else if (text.startsWith(QLatin1String("**"))) {
    p.Background = CurrentSettings().SessionBestColor;
  } else if (text.startsWith(u'*')) {
    p.Background = CurrentSettings().PersonalBestColor;
  }
  text.remove(u'*');
  Contrast(p);
  p.Text = text;
  return p;
}
