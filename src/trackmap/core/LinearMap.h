#pragma once

// The linear gap map: the field on one straight strip, each car placed by its time gap on track to
// a followed car. The layout is computed here into a list of drawing items (lines, bands, texts and
// car glyphs) that tests read and the window paints; the gaps walk the track order once.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

#include "model/SessionRecords.h"
#include "utils/Colours.h"

class QFontMetrics;
class QImage;
class QPainter;
class QRegion;
struct TCompetitorInfo;
struct Session;
class CarMapViewList;

// A custom band of gaps: times in ms x time scale, positive = behind the followed car.
struct TTimeRange {
  int32_t StartTime = 0;
  int32_t EndTime = 0;
  QString Description;
  TColor Color = clBlack;
};

// A rectangle with both edges inside (a click on an edge hits).
struct ZoneRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool Contains(int32_t x, int32_t y) const { return x >= Left && x <= Right && y >= Top && y <= Bottom; }
  bool IsEmpty() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
  bool operator==(const ZoneRect&) const = default;
};

// Where a car of DisplayCompetitors was drawn (index = competitor index).
struct THitZone {
  QString Nr;
  int32_t CompID = 0;
  ZoneRect Zone;
  double Gap2Us = 0.0;  // behind the followed car, ms x time scale, 0 .. about one lap
};

enum class LinearScale { OneLap, HalfLap, Custom };

// The window's settings and menu checks the picture reads.
struct LinearMapOptions {
  bool Horizontal = true;
  bool DistanceGap = false;
  LinearScale Scale = LinearScale::HalfLap;
  double CustomScale = 0.0;  // seconds either side
  bool Ticks = true;
  bool LeaderOnTop = false;
  bool Reverse = false;
  bool PostPitForMyClass = false;
  bool PostPitForSelected = false;
  bool HighlightSlowCars = false;
  bool IgnoreClass = false;
  bool HighlightSlowCarsInSection = false;
  bool HighlightTeamCars = false;
  bool FlashLeaderUnderCaution = false;
  bool PassAround = false;
  bool TireType = false;
  TColor Background = clBlack;
  TColor Foreground = clWhite;
  TColor Leader = clLime;
  TColor SlowCar = clYellow;
  int32_t EdgeWidth = 2;
  int32_t CarAlpha = 200;
  double SlowThreshold = 1.5;
  int32_t FlashRate = 300;
  std::vector<TTimeRange> Ranges;
};

// One car glyph as decided for one placement.
struct LinearGlyph {
  enum class Shape { None, Circle, Diamond, Square };
  Shape Kind = Shape::None;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Half = 0;  // radius or half side
  TColor Fill = clBlack;
  TColor Edge = clBlack;
  int32_t Alpha = 200;
  bool PhaseOutline = false;
  bool ExtraOutline = false;
  bool Blink = false;
  QString Label;  // empty: none
  TColor LabelColour = clBlack;
  QPoint LabelAt;  // top left
  bool operator==(const LinearGlyph&) const = default;
};

// One thing drawn, in drawing order.
struct LinearItem {
  enum class Kind { Line, Band, Text, Glyph };
  Kind What = Kind::Line;
  QRect Box;  // line: from top-left to bottom-right; band: its area; text: its box
  TColor Color = clBlack;
  int32_t Alpha = 255;
  QString Text;
  int32_t Car = -1;  // glyphs and ghosts: the competitor index
  LinearGlyph Glyph;
  bool operator==(const LinearItem&) const = default;
};

// What one pass computed.
struct LinearMapPicture {
  QSize Size;
  TColor Background = clBlack;
  QFont Font;
  bool Drawn = false;  // false: nothing at all (hidden, no cars, no time scale)
  bool HasFollowed = false;
  QString Followed;  // the followed car's number
  QString Caption;
  int32_t A1 = 0, A2 = 0, Z = 0, B = 0, P = 0, Q = 0, W = 0;
  double H = 0.0;        // the half range, ms x time scale
  double E = 0.0;        // pixels per time unit
  int32_t TickStep = 1;  // seconds
  QString RangeText;
  int32_t EdgeWidth = 2;
  int32_t Millisecond = 0;
  std::vector<LinearItem> Items;
};

// The clock a pass reads: the milliseconds of the wall-clock second (blinking) and the wall clock
// as TDateTime (age of telemetry samples).
struct LinearClock {
  int32_t Millisecond = 0;
  double Now = 0.0;
};

// The followed car: the race leader with "Leader On Top" in a race, else the team car, else the
// leader; null when there is none.
const TCompetitorInfo* ChooseFollowedCar(Session& session, bool leaderOnTop);

// Walks the gaps on track around the followed car: writes Gap2Us of the zones and TrackGap of the
// cars of DisplayCompetitors, and widens h (ms x time scale).
void ComputeTimeGaps(Session& session, const TCompetitorInfo& followed, const TArrayOfScoreboard& order,
                     LinearScale scale, std::vector<THitZone>& zones, double& h);

// One pass over the session: the layout of the whole picture of a client of that size in that font.
// zones keeps its entries between passes (resized to DisplayCompetitors); views are the map's own.
LinearMapPicture LayoutLinearMap(Session& session, const CarMapViewList& views, const LinearMapOptions& options,
                                 QSize client, const QFont& font, std::vector<THitZone>& zones,
                                 const LinearClock& clock);

// Paints a computed picture into image (resized to the picture).
void PaintLinearMap(QImage& image, const LinearMapPicture& picture);
// Paints the part of a picture inside region into an image that holds the picture before it
// (the whole picture when the image has another size).
void PaintLinearMap(QImage& image, const LinearMapPicture& picture, const QRegion& region);
// What two pictures draw differently: where the items one has and the other has not stand (a car
// that moved: where it was and where it is now), and the glyphs that blink; the whole strip when the
// size, background, font or outline width changed or either picture drew nothing. Empty: the same.
QRegion LinearMapChanges(const LinearMapPicture& before, const LinearMapPicture& after);
// A glyph of the picture blinks: its look follows the wall clock's millisecond.
bool LinearMapAnimated(const LinearMapPicture& picture);

// The car under a click: the first zone holding the point, else one more probe half a client away;
// -1 when none.
int32_t HitCarAt(const std::vector<THitZone>& zones, int32_t x, int32_t y, QSize client, bool horizontal);

// ---- Glyphs ----

// What drawing one car needs from the pass.
struct LinearGlyphPass {
  const LinearMapOptions* Options = nullptr;
  QFont Font;
  const QFontMetrics* Metrics = nullptr;  // of Font; null: made per car
  QSize Size;
  bool Horizontal = true;
  int32_t W = 0, P = 0, Q = 0;
  int32_t PitCounter = 0;
  TColor Fill = clBlack;  // left by the last car drawn (its ghost uses it)
  TColor Edge = clBlack;
  LinearClock Clock;
  std::vector<LinearItem>* Items = nullptr;
  Session* TheSession = nullptr;             // the session drawn
  const CarMapViewList* CarViews = nullptr;  // the map's own views
};

// Draws one car at (x, y) (a pit car moves into the pit row): appends its glyph and sets rect;
// rect is left alone for a car that is not drawn.
void CheckSlowCarInSection(const TCompetitorInfo& car, int32_t index, int32_t x, int32_t y, ZoneRect& rect,
                           LinearGlyphPass& pass);

// Paints one glyph with the window's outline width.
void PaintLinearGlyph(QPainter& painter, const LinearGlyph& glyph, int32_t edgeWidth, int32_t millisecond);
