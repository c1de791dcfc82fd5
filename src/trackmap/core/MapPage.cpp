/*
 * Composes a printed map page and the texts that go with it. ComposeMapPage wraps the caption and
 * event lines to the page width, measures them, lays out and draws the map below, and writes those
 * lines last. The caption depends on the map's display type and on which cars can be found, and
 * stays empty when there is nothing to compare. The job title is built separately and can switch
 * off the two-car comparison, so it changes the map, whereas the caption and event lines only read
 * it. Saving a map picture stands on its own.
 */
#include "trackmap/core/MapPage.h"

#include <QImage>
#include <algorithm>
#include <functional>

#include "model/Session.h"
#include "model/Lookups.h"
#include "trackmap/core/AnalysisMaps.h"
#include "trackmap/core/LabelLayout.h"
#include "trackmap/core/MapRenderer.h"
#include "utils/TimeText.h"

namespace {

// A competitor of an order entry (counted from 1), or null.
const TCompetitorInfo* Entry(const Session& session, const TArrayOfScoreboard& order, int32_t entry) {
  // The entry is checked before it is read, and so is the competitor index it holds, so a short
  // order or an index outside the list gives null instead of a bad access.
  if (!order.InRange(entry) || !session.DisplayCompetitors.InRange(order[entry].CompetitorIndex)) return nullptr;
  return &session.DisplayCompetitors[order[entry].CompetitorIndex];
}

const TCompetitorInfo* CarByNumber(const Session& session, const QString& number) {
  const int32_t k = CompareCarIndex(session, number, false);
  return session.DisplayCompetitors.InRange(k) ? &session.DisplayCompetitors[k] : nullptr;
}

QString Time(const Session& session, const TLapTimes& lap) { return CaptionLapTime(session, lap); }

// "<title> Comparison: Car #a (t) Vs. Car #b (t)" of two cars' laps.
QString Versus(const Session& session, const QString& title, const TCompetitorInfo& a, const TLapTimes& lapA,
               const TCompetitorInfo& b, const TLapTimes& lapB) {
  return title + QStringLiteral(" Comparison: Car #") + a.RegNr + QStringLiteral(" (") + Time(session, lapA) +
         QStringLiteral(") Vs. Car #") + b.RegNr + QStringLiteral(" (") + Time(session, lapB) + u')';
}

}  // namespace

// The display type picks the text. An empty result makes WrapCaption return no lines, so the event
// line then moves up to the top of the page.
QString PrintCaptionLine(const TrackMapState& map) {
  Session& session = map.BoundSession();
  const QString type = map.DisplayType();
  const bool twoCars = map.Options.Compare2Cars;
  // Either may be null when the number matches no car. The two-car branches below give an empty
  // caption unless both are found.
  const TCompetitorInfo* a = CarByNumber(session, map.CompareCar1);
  const TCompetitorInfo* b = CarByNumber(session, map.CompareCar2);
  const TCompetitorInfo& team = session.TeamCarInfo;
  // Built from the numbers and laps the map holds, not from `a` and `b`, so it works even when a
  // car is missing from the field.
  if (type == mnu::Compare2Laps) {
    return QStringLiteral("Compare 2 Laps: Car #") + map.CompareCar1 + QStringLiteral(" Lap ") +
           QString::number(map.CompareLap1.Lap) + QStringLiteral(" (") + Time(session, map.CompareLap1) +
           QStringLiteral(") vs. Car #") + map.CompareCar2 + QStringLiteral(" Lap ") +
           QString::number(map.CompareLap2.Lap) + QStringLiteral(" (") + Time(session, map.CompareLap2) + u')';
  }
  if (type == mnu::DisplayTypeVsBestLap) {
    // Orders count from 1, so a length below 2 means that no car is listed.
    if (session.DisplayOrder.Length() < 2) return {};
    if (twoCars)
      return a && b ? Versus(session, QStringLiteral("Best Lap"), *a, a->BestLap, *b, b->BestLap) : QString();
    const TCompetitorInfo* other = nullptr;
    // A race compares against the first of the best lap order. Otherwise a team ranked 1 meets the
    // second car, so it isn't set against itself, and a team ranked 5 meets the first. If the
    // wanted entry doesn't exist, the choice falls through to the first car of the display order.
    if (session.DisplaySessionInfo.RunType == u"R" && Entry(session, session.BestLapOrder, 1))
      other = Entry(session, session.BestLapOrder, 1);
    else if (team.Rank == 1 && Entry(session, session.DisplayOrder, 2))
      other = Entry(session, session.DisplayOrder, 2);
    else
      other = Entry(session, session.DisplayOrder, 1);
    return other ? Versus(session, QStringLiteral("Best Lap"), team, team.BestLap, *other, other->BestLap) : QString();
  }
  if (type == mnu::DisplayTypeVsBestSplits) {
    if (twoCars)
      return a && b ? Versus(session, QStringLiteral("Best Splits"), *a, a->BestSections, *b, b->BestSections)
                    : QString();
    // Meant for the leader of the team's own class. If the class or its leader is out of range,
    // control falls through to the optimal lap text below.
    if (map.Options.VsP1 && session.ClassLeaders.InRange(team.ClassNr)) {
      const int32_t leader = session.ClassLeaders[team.ClassNr].LeaderIndex;
      if (session.DisplayCompetitors.InRange(leader)) {
        const TCompetitorInfo& p1 = session.DisplayCompetitors[leader];
        return QStringLiteral("Best Splits: Car #") + team.RegNr + QStringLiteral(" (") +
               Time(session, team.BestSections) + QStringLiteral(") vs. P1 - #") + p1.RegNr + QStringLiteral(" (") +
               Time(session, p1.BestSections) + u')';
      }
    }
    return QStringLiteral("Best Splits Comparison: Car #") + team.RegNr + QStringLiteral(" (") +
           Time(session, team.BestSections) + QStringLiteral(") Vs. Optimal Lap (") +
           Time(session, session.SessionBestLap) + u')';
  }
  if (type == mnu::DisplayTypeVsBestRollingLap) {
    if (twoCars)
      return a && b ? Versus(session, QStringLiteral("Best Rolling Lap"), *a, a->BestLineLap, *b, b->BestLineLap)
                    : QString();
    // A length above 2 means at least two listed cars. With fewer, or with an unusable first
    // entry, the first car of DisplayCompetitors stands in.
    const TCompetitorInfo* p1 = session.DisplayOrder.Length() > 2 ? Entry(session, session.DisplayOrder, 1) : nullptr;
    if (!p1 && !session.DisplayCompetitors.IsEmpty()) p1 = &session.DisplayCompetitors[0];
    if (!p1) return {};
    return QStringLiteral("Best Rolling Lap: Car #") + team.RegNr + QStringLiteral(" (") +
           Time(session, team.BestLineLap) + QStringLiteral(") vs. P1 - Car #") + p1->RegNr + QStringLiteral(" (") +
           Time(session, p1->BestLineLap) + u')';
  }
  return {};
}

QString PrintEventLine(const Session& session) {
  const TSessionInfo& s = session.DisplaySessionInfo;
  return s.EventName + u'-' + s.TrackName + QStringLiteral(" [") + s.SessionCode + QStringLiteral("] Printed at: ") +
         s.TimeOfDayText + QStringLiteral(" SessionTime:") + SecondsToTimeText(true, 3, s.ElapsedTime);
}

QString PrintJobTitle(TrackMapState& map) {
  Session& session = map.BoundSession();
  const TCompetitorInfo* car = &session.TeamCarInfo;
  if (map.Options.Compare2Cars) {
    const TCompetitorInfo* a = CarByNumber(session, map.CompareCar1);
    const TCompetitorInfo* b = CarByNumber(session, map.CompareCar2);
    // The two checks are separate, so when both cars are missing both are reported. The hook is
    // optional; the option is cleared whether or not there is one.
    if (!a || !b) {
      if (map.Message && !a)
        map.Message(QStringLiteral("Car #1:") + map.CompareCar1 + QStringLiteral(" not valid for comparison"));
      if (map.Message && !b)
        map.Message(QStringLiteral("Car #2:") + map.CompareCar2 + QStringLiteral(" not valid for comparison"));
      map.Options.Compare2Cars = false;
      return {};
    }
    car = a;
  }
  return QStringLiteral("Car #") + car->RegNr + QStringLiteral(" - ") + car->FirstName + u' ' + car->LastName +
         QStringLiteral(" (") + session.DisplaySessionInfo.EventName + u' ' + session.DisplaySessionInfo.SessionCode +
         u')';
}

// Fills each line greedily and measures the whole line with every word added, so a line exactly as
// wide as `width` still fits. With one unit per character and width 10, "Car #12 Lap 4" gives "Car
// #12" (7, while 11 with "Lap" is too wide) and "Lap 4". Runs of blanks shrink to one.
QStringList WrapCaption(const QString& text, int32_t width, const std::function<int32_t(const QString&)>& measure) {
  QStringList lines;
  QString line;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + u' ' + word;
    // The first word of a line is taken without measuring; otherwise a word wider than the page
    // would push an empty line ahead of itself.
    if (!line.isEmpty() && measure(longer) > width) {
      lines << line;
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty()) lines << line;
  return lines;
}

bool ComposeMapPage(TrackMapState& map, MapCanvas& canvas, QRect page, int32_t screenTextHeight) {
  Session& session = map.BoundSession();
  // The head of the page: what the map compares and the event line, each wrapped to the page.
  QFont small = map.Font.Font;
  small.setPointSize(8);
  // `measure` uses whatever font the canvas has, so the small font must be set before the head is
  // wrapped and its heights are taken.
  canvas.SetFont(small, clBlack);
  const auto measure = [&canvas](const QString& text) { return canvas.TextExtent(text).width(); };
  QStringList head = WrapCaption(PrintCaptionLine(map), page.width(), measure);
  head << WrapCaption(PrintEventLine(session), page.width(), measure);
  QList<int32_t> heights;
  int32_t headHeight = 0;
  for (const QString& line : head) {
    heights << canvas.TextExtent(line).height();
    headHeight += heights.back();
  }

  // From here on sizes are in the map's own font, so `h` is the height of the map's text and not
  // that of the 8 point head.
  canvas.SetFont(map.Font.Font, clBlack);
  const int32_t h = canvas.TextExtent(QStringLiteral("X")).height();
  // Two text lines are kept for the head; a longer head pushes the map down.
  const int32_t extra = std::max(0, headHeight - 2 * h);
  // Resets PrintTop in a destructor, so an exception from the layout or the drawing can't leave
  // the print offset in the geometry that the screen map uses.
  struct PrintTopReset {
    MapGeometry& geometry;
    ~PrintTopReset() { geometry.PrintTop = 0; }
  } reset{map.Geometry};
  map.Geometry.PrintTop = page.top() + 2 * h + extra;
  const TextMeasure textSize = [&canvas](const QString& text) { return canvas.TextExtent(text); };
  // The layout gets the same width and height as the drawing below; if they differed, labels would
  // be placed for another area. With page top 0, h 20 and extra 8, the map is drawn from 28 with
  // 48 less height, which leaves one text line free at the bottom.
  LayoutTrackLabels(map, page.width(), page.height() - 2 * h - extra, textSize, h);
  const bool drawn = DrawMapOnCanvas(map, canvas, page.left(), page.top() + h + extra, page.width(),
                                     page.height() - 2 * h - extra, screenTextHeight);
  // The head is written after the map so that nothing of the map covers it, and in the small font
  // again, because `heights` was measured with it.
  canvas.SetFont(small, clBlack);
  canvas.SetBrush(clWhite, true);
  canvas.SetPen(clBlack, 1);
  int32_t top = page.top();
  for (qsizetype i = 0; i < head.size(); ++i) {
    canvas.TextOut(page.left(), top, head[i]);
    top += heights[i];
  }
  return drawn;
}

bool SaveMapImage(const QImage& image, const QString& fileName) {
  // The format is passed explicitly, so the ending of the name decides nothing beyond PNG or not:
  // "map.jpg" would hold BMP data.
  const bool png = fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
  return image.save(fileName, png ? "PNG" : "BMP");
}
