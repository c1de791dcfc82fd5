#include <QFontMetrics>
#include <QImage>
#include <QRegion>
#include <cmath>
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/LinearMap.h"
#include "widgets/CellTable.h"

namespace {

constexpr int32_t kScale = 10;  // every time below is ms x 10

// A race on a one-line track at time scale 10; cars are put into the track order in the order
// they are added.
class LinearMapLayout : public ::testing::Test {
 protected:
  LinearMapLayout() {
    ResetGridSettings();
    CurrentSession().LiveSessionInfo.TimeScale = kScale;
    field.ShareSession();
    CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T1"), 0),
                                            testsupport::TimeLine(QStringLiteral("P1"), 10, true)};
    CurrentSession().TrackAndPitOrder.SetLength(1);
    font.setPointSize(8);
  }
  ~LinearMapLayout() override { ResetGridSettings(); }
  // A car on track whose gap to the car ahead is `gapMs` ms (scaled) that crossed at `crossed`.
  int32_t Car(const char* number, int32_t gapMs, int64_t crossed = 5000000) {
    const int32_t k = field.Add(QString::fromLatin1(number), 3);
    CurrentSession().LiveCompetitors[k].GapOnTrack = gapMs * kScale;
    CurrentSession().LiveCompetitors[k].CrossingElapsedTime = crossed;
    CurrentSession().LiveCompetitors[k].Telemetry.LineIndex = 0;
    CurrentSession().LiveCompetitors[k].Rank = k + 2;
    CurrentSession().LiveCompetitors[k].CarColor = RGBColor(0, 0, 200);
    CurrentSession().TrackAndPitOrder.Append(TScoreboard{k, 3});
    CurrentSession().LiveCompetitors[k].TrackAndPitPosition = CurrentSession().TrackAndPitOrder.High();
    return k;
  }
  void Follow(int32_t k) { CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[k]; }
  LinearMapPicture Layout(QSize client = QSize(1120, 397)) {
    return LayoutLinearMap(CurrentSession(), views, options, client, font, zones, LinearClock{100, 0.0});
  }
  static std::vector<const LinearItem*> Glyphs(const LinearMapPicture& pic, int32_t car) {
    std::vector<const LinearItem*> found;
    for (const LinearItem& item : pic.Items)
      if (item.What == LinearItem::Kind::Glyph && item.Car == car) found.push_back(&item);
    return found;
  }
  static std::vector<const LinearItem*> Kind(const LinearMapPicture& pic, LinearItem::Kind kind) {
    std::vector<const LinearItem*> found;
    for (const LinearItem& item : pic.Items)
      if (item.What == kind) found.push_back(&item);
    return found;
  }

  testsupport::FieldBuilder field{QStringLiteral("R")};
  LinearMapOptions options;
  std::vector<THitZone> zones;
  CarMapViewList views;
  QFont font;
};

// Order X, F, A, B: the walk goes A, B (behind), X (ahead), then F completes the lap.
TEST_F(LinearMapLayout, GapsAreSummedRoundTheLapFromTheFollowedCar) {
  const int32_t x = Car("X", 80000), f = Car("F", 10000), a = Car("A", 2000), b = Car("B", 3000);
  Follow(f);
  const LinearMapPicture pic = Layout();
  EXPECT_EQ(pic.Caption, QStringLiteral("Linear Map - Car F"));
  EXPECT_DOUBLE_EQ(zones[size_t(a)].Gap2Us, 2000.0 * kScale);
  EXPECT_DOUBLE_EQ(zones[size_t(b)].Gap2Us, 5000.0 * kScale);
  EXPECT_DOUBLE_EQ(zones[size_t(x)].Gap2Us, 85000.0 * kScale);
  EXPECT_DOUBLE_EQ(zones[size_t(f)].Gap2Us, 0.0);
  EXPECT_EQ(CurrentSession().LiveCompetitors[b].TrackGap, 5000 * kScale);
  EXPECT_EQ(CurrentSession().LiveCompetitors[x].TrackGap, 85000 * kScale);
  EXPECT_DOUBLE_EQ(pic.H, 47500.0 * kScale);  // half of the lap of 95 s
  // X, 85 s behind on a 95 s lap, is drawn 10 s ahead, right of the zero mark; A and B left of it.
  const double e = 1100.0 / 2 / pic.H;
  // A missing glyph fails here, not as a crash that loses every later test.
  for (const int32_t car : {x, a, f}) ASSERT_EQ(Glyphs(pic, car).size(), 1u) << car;
  EXPECT_EQ(Glyphs(pic, x)[0]->Glyph.X, 560 + qRound(10000.0 * kScale * e));
  EXPECT_EQ(Glyphs(pic, a)[0]->Glyph.X, 560 - qRound(2000.0 * kScale * e));
  EXPECT_EQ(Glyphs(pic, f)[0]->Glyph.X, 560);
  EXPECT_EQ(zones[size_t(x)].Nr, QStringLiteral("X"));
  EXPECT_TRUE(zones[size_t(x)].Zone.Contains(Glyphs(pic, x)[0]->Glyph.X, Glyphs(pic, x)[0]->Glyph.Y));

  // Under one lap each way the range is the whole lap and the followed car is drawn twice.
  options.Scale = LinearScale::OneLap;
  const LinearMapPicture lap = Layout();
  EXPECT_DOUBLE_EQ(lap.H, 95000.0 * kScale);
  EXPECT_EQ(Glyphs(lap, f).size(), 2u);
  EXPECT_EQ(Glyphs(lap, a).size(), 1u);
}

TEST_F(LinearMapLayout, StaleAndPitCarsAddNothingButStillTakeTheSum) {
  const int32_t f = Car("F", 10000, 5000000);
  // Behind: last crossed more than 60 s (the lap time is shorter) before F did.
  const int32_t stale = Car("S", 4000, 5000000 - 61000 * kScale);
  const int32_t pit = Car("P", 7000);
  CurrentSession().LiveCompetitors[pit].Telemetry.LineIndex = 1;  // a pit line
  const int32_t lost = Car("L", 7000);
  CurrentSession().LiveCompetitors[lost].Telemetry.LineIndex = 9;  // no such line
  const int32_t after = Car("A", 3000);
  CurrentSession().LiveCompetitors[f].LapTime = 50000 * kScale;
  Follow(f);
  Layout();
  EXPECT_DOUBLE_EQ(zones[size_t(stale)].Gap2Us, 0.0);
  EXPECT_DOUBLE_EQ(zones[size_t(pit)].Gap2Us, 0.0);
  EXPECT_DOUBLE_EQ(zones[size_t(lost)].Gap2Us, 0.0);
  EXPECT_DOUBLE_EQ(zones[size_t(after)].Gap2Us, 3000.0 * kScale);
  // The followed car's own lap time is the window when it is longer than a minute.
  CurrentSession().LiveCompetitors[f].LapTime = 70000 * kScale;
  Follow(f);
  Layout();
  EXPECT_DOUBLE_EQ(zones[size_t(stale)].Gap2Us, 4000.0 * kScale);
  EXPECT_DOUBLE_EQ(zones[size_t(after)].Gap2Us, 7000.0 * kScale);
}

TEST_F(LinearMapLayout, NothingIsDrawnWithoutCarsOrTimeScaleAndNoFollowedCarKeepsTheStrip) {
  EXPECT_FALSE(Layout().Drawn);
  Car("A", 1000);
  CurrentSession().LiveSessionInfo.TimeScale = 0;
  EXPECT_FALSE(Layout().Drawn);
  CurrentSession().LiveSessionInfo.TimeScale = kScale;
  // No team car and no order: no followed car, the strip is still drawn.
  CurrentSession().DisplayOrder.SetLength(1);
  const LinearMapPicture pic = Layout();
  EXPECT_TRUE(pic.Drawn);
  EXPECT_FALSE(pic.HasFollowed);
  EXPECT_EQ(pic.Caption, QStringLiteral("Linear Map - Car "));
  EXPECT_DOUBLE_EQ(pic.H, 1000.0 * kScale);
  // A strip with no length draws only the background.
  const LinearMapPicture narrow = Layout(QSize(15, 397));
  EXPECT_TRUE(narrow.Items.empty());
}

TEST_F(LinearMapLayout, GeometryFollowsOrientationAndLeaderOnTop) {
  const int32_t f = Car("F", 60000);
  Follow(f);
  LinearMapPicture pic = Layout(QSize(1120, 397));
  const int32_t w = pic.W;
  EXPECT_GT(w, 0);
  EXPECT_EQ(std::vector<int32_t>({pic.A1, pic.A2, pic.Z, pic.B, pic.P, pic.Q}),
            std::vector<int32_t>({10, 1110, 560, 397 - 2 * w, 10, 397 - w}));
  options.Horizontal = false;
  pic = Layout(QSize(397, 1120));
  EXPECT_EQ(std::vector<int32_t>({pic.A1, pic.A2, pic.Z, pic.B, pic.P, pic.Q}),
            std::vector<int32_t>({1110, 10, 560, 2 * w, w, 397 - w}));
  EXPECT_LT(pic.E, 0);  // cars behind lie below the zero mark
  // Leader On Top outside a race follows the team car from the strip's end, over the whole range.
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  options.Horizontal = true;
  options.LeaderOnTop = true;
  pic = Layout(QSize(1120, 397));
  EXPECT_EQ(pic.Followed, QStringLiteral("F"));
  EXPECT_EQ(pic.Z, 1110);
  EXPECT_DOUBLE_EQ(pic.E, 1100.0 / pic.H);
  options.Reverse = true;
  EXPECT_DOUBLE_EQ(Layout(QSize(1120, 397)).E, -1100.0 / pic.H);
}

TEST_F(LinearMapLayout, TickStepAndEndLabelsFollowTheScale) {
  const int32_t f = Car("F", 60000);
  Follow(f);
  options.Scale = LinearScale::Custom;
  // 550 px for 54 s (scaled) is just above 0.01 px per time unit at scale 1; here the scale is 10.
  options.CustomScale = 5.4;
  LinearMapPicture pic = Layout();
  EXPECT_GT(pic.E, 0.01);
  EXPECT_EQ(pic.TickStep, 1);
  EXPECT_EQ(pic.RangeText, QStringLiteral("5s"));
  options.CustomScale = 5.6;
  pic = Layout();
  EXPECT_LT(pic.E, 0.01);
  EXPECT_EQ(pic.TickStep, 5);
  // H is 30 s, but of the ticks of 5 s only the first lands on a strip of 5.6 s either side; at 12 s
  // either side two do, and every second one (10 s) is long.
  const auto tickLengths = [](const LinearMapPicture& p) {
    std::vector<int32_t> lengths;
    for (const LinearItem* line : Kind(p, LinearItem::Kind::Line))
      if (line->Box.left() == line->Box.right() && line->Box.left() < p.Z - 1 && line->Box.top() > p.P)
        lengths.push_back(line->Box.height() - 1);
    return lengths;
  };
  const int32_t w = pic.W, half = qRound(w / 2.0);
  EXPECT_EQ(tickLengths(pic), std::vector<int32_t>({2 * half}));
  options.CustomScale = 12;
  EXPECT_EQ(tickLengths(Layout()), std::vector<int32_t>({2 * half, 2 * w}));
  options.CustomScale = 5.6;
  pic = Layout();
  std::vector<QString> texts;
  for (const LinearItem* text : Kind(pic, LinearItem::Kind::Text)) texts.push_back(text->Text);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], QStringLiteral("-6s"));
  EXPECT_EQ(texts[1], QStringLiteral("+6s"));
  // Reversed: the labels change ends.
  options.Reverse = true;
  pic = Layout();
  EXPECT_EQ(Kind(pic, LinearItem::Kind::Text)[0]->Text, QStringLiteral("+6s"));
}

// Gaps of days (a clock that jumped a day at midnight) make a half range of weeks: the items stay
// bounded by the strip, ticks only where they land on it, whatever the scale.
TEST_F(LinearMapLayout, AHostileHalfRangeDrawsABoundedPicture) {
  const int32_t f = Car("F", 200000000);
  Car("A", 200000000);
  Car("B", 150000000);
  Follow(f);
  struct Case {
    LinearScale scale;
    double custom;
  };
  for (const Case c : {Case{LinearScale::HalfLap, 0}, Case{LinearScale::OneLap, 0}, Case{LinearScale::Custom, 5.6}}) {
    options.Scale = c.scale;
    options.CustomScale = c.custom;
    const LinearMapPicture pic = Layout();
    EXPECT_GE(pic.H, 275000000.0 * kScale) << int(c.scale);
    // Two ticks a pixel pair at most, each side of the zero mark, and a handful of items per car.
    EXPECT_LE(pic.Items.size(), 1120u / 2 + 40u) << int(c.scale);
    for (const LinearItem* line : Kind(pic, LinearItem::Kind::Line))
      EXPECT_TRUE(line->Box.left() >= 0 && line->Box.left() <= 1120) << int(c.scale) << ' ' << line->Box.left();
  }
  // On the custom scale of 5.6 s only the 5 s tick lands on the strip, once each side.
  options.Scale = LinearScale::Custom;
  options.CustomScale = 5.6;
  const LinearMapPicture pic = Layout();
  int32_t ticks = 0;
  for (const LinearItem* line : Kind(pic, LinearItem::Kind::Line))
    if (line->Box.left() == line->Box.right() && line->Box.top() > pic.P && std::abs(line->Box.left() - pic.Z) > 1)
      ++ticks;
  EXPECT_EQ(ticks, 2);
}

TEST_F(LinearMapLayout, TimeRangesAreDrawnAsBandsAcrossTheCarArea) {
  const int32_t f = Car("F", 40000);  // the lap: 40 s, H = 20 s (scaled)
  Follow(f);
  const auto bands = [&](int32_t start, int32_t end) {
    options.Ranges = {TTimeRange{start * kScale, end * kScale, QStringLiteral("R"), clRed}};
    const LinearMapPicture pic = Layout();
    std::vector<std::tuple<int32_t, int32_t, int32_t>> found;
    for (const LinearItem* band : Kind(pic, LinearItem::Kind::Band))
      found.emplace_back(band->Box.left(), band->Box.right(), band->Alpha);
    return found;
  };
  const double e = 550.0 / (20000.0 * kScale);
  const auto at = [&](int32_t ms) { return 560 - int32_t(std::lrint(ms * kScale * e)); };
  using Bands = std::vector<std::tuple<int32_t, int32_t, int32_t>>;
  // 2 s to 5 s behind: one band left of the zero mark.
  EXPECT_EQ(bands(2000, 5000), (Bands{{at(5000), at(2000), 64}}));
  // 15 s to 25 s behind: 25 s wraps to 15 s ahead, so the range runs over both ends.
  EXPECT_EQ(bands(15000, 25000), (Bands{{0, at(15000), 64}, {at(-15000), 1120, 64}}));
  // Start and end at one place: no band.
  EXPECT_TRUE(bands(3000, 3000).empty());
  // Start inside, end beyond the left edge (custom scale of 10 s): up to the edge, half opaque, and
  // the rest from the other end.
  options.Scale = LinearScale::Custom;
  options.CustomScale = 10;
  EXPECT_EQ(bands(5000, 15000), (Bands{{0, 285, 128}, {1120 - 265, 1120, 128}}));
  // The description is drawn even without a band.
  options.Scale = LinearScale::HalfLap;
  options.Ranges = {TTimeRange{3000 * kScale, 3000 * kScale, QStringLiteral("Window"), clRed}};
  bool described = false;
  const LinearMapPicture picture = Layout();
  for (const LinearItem* text : Kind(picture, LinearItem::Kind::Text)) described |= text->Text == u"Window";
  EXPECT_TRUE(described);
}

TEST_F(LinearMapLayout, CloseCarsAreStaggeredAndPostPitGhostsFollowTheCar) {
  const int32_t f = Car("F", 100000);
  const int32_t a = Car("A", 100), b = Car("B", 100), c = Car("C", 100);
  CurrentSession().LiveCompetitors[c].TrackClassPosition = 1;
  Follow(f);
  LinearMapPicture pic = Layout();
  const int32_t w = pic.W;
  for (const int32_t car : {f, a, b, c}) ASSERT_FALSE(Glyphs(pic, car).empty()) << car;
  EXPECT_EQ(Glyphs(pic, f)[0]->Glyph.Y, pic.B);
  EXPECT_EQ(Glyphs(pic, a)[0]->Glyph.Y, pic.B - w);
  EXPECT_EQ(Glyphs(pic, b)[0]->Glyph.Y, pic.B - 2 * w);
  EXPECT_EQ(Glyphs(pic, c)[0]->Glyph.Y, pic.B);  // class leader on track stays on the baseline
  // The team car's rejoin point stands a pit stop behind the zero mark.
  CurrentSettings().PitStopTime = 30000 * kScale;
  CurrentSession().TeamCarInfo.ClassName = QString();
  options.PostPitForSelected = true;
  CurrentSession().LiveCompetitors[a].Selected = true;
  pic = Layout();
  std::vector<QString> ghosts;
  int32_t teamLine = -1, carLine = -1;
  for (const LinearItem& item : pic.Items) {
    if (item.What == LinearItem::Kind::Text && item.Text.startsWith(u"PostPit")) ghosts.push_back(item.Text);
    if (item.What == LinearItem::Kind::Text && item.Text == u"(#A)") ghosts.push_back(item.Text);
    if (item.What == LinearItem::Kind::Line && item.Color == CurrentSettings().TeamCarColor && item.Box.top() == 0 &&
        item.Box.left() < 500)
      teamLine = item.Box.left();
    if (item.What == LinearItem::Kind::Line && item.Car == a) carLine = item.Box.left();
  }
  EXPECT_EQ(ghosts, (std::vector<QString>{QStringLiteral("(#A)"), QStringLiteral("PostPit (#F)")}));
  const double e = pic.E;
  EXPECT_EQ(teamLine, 560 - int32_t(30000.0 * kScale * e));
  EXPECT_EQ(carLine, 560 - int32_t((30000.0 + 100) * kScale * e));
}

// Two pictures differ where a car's glyph was and is; the rest of the strip is left alone, and a
// part painted over the old picture shows the car at its new place only.
TEST_F(LinearMapLayout, ChangesCoverTheCarsThatMovedAndTheirPartPaintsOverTheOldPicture) {
  const int32_t x = Car("X", 80000), f = Car("F", 10000), a = Car("A", 2000);
  Car("B", 3000);
  Follow(f);
  options.Ticks = false;
  const LinearMapPicture before = Layout();
  EXPECT_TRUE(LinearMapChanges(before, Layout()).isEmpty());
  const ZoneRect wasA = zones[size_t(a)].Zone, wasX = zones[size_t(x)].Zone;
  // A loses a second to F; its gap to B shrinks by as much: only A moves.
  CurrentSession().LiveCompetitors[a].GapOnTrack = 3000 * kScale;
  CurrentSession().LiveCompetitors[a + 1].GapOnTrack = 2000 * kScale;
  const LinearMapPicture after = Layout();
  const ZoneRect nowA = zones[size_t(a)].Zone;
  ASSERT_NE(nowA, wasA);
  EXPECT_EQ(zones[size_t(x)].Zone, wasX);
  const QRegion changed = LinearMapChanges(before, after);
  const auto centre = [](const ZoneRect& z) { return QPoint((z.Left + z.Right) / 2, (z.Top + z.Bottom) / 2); };
  EXPECT_TRUE(changed.contains(centre(wasA)));
  EXPECT_TRUE(changed.contains(centre(nowA)));
  EXPECT_FALSE(changed.contains(centre(wasX)));
  EXPECT_LT(changed.boundingRect().width(), 200);

  QImage image;
  PaintLinearMap(image, before);
  PaintLinearMap(image, after, changed);
  QImage whole;
  PaintLinearMap(whole, after);
  for (const ZoneRect& z : {wasA, nowA, wasX}) EXPECT_EQ(image.pixel(centre(z)), whole.pixel(centre(z))) << z.Left;
  // Above the baseline the glyphs sit on, A's old place is background again.
  EXPECT_EQ(image.pixel(centre(wasA) - QPoint(0, 3)), ToQColor(options.Background).rgb());
  EXPECT_NE(image.pixel(centre(nowA) - QPoint(0, 3)), ToQColor(options.Background).rgb());

  // Another size, background or font: the whole strip.
  const QRect all(0, 0, 1120, 397);
  EXPECT_EQ(LinearMapChanges(before, Layout(QSize(1000, 397))).boundingRect(), QRect(0, 0, 1000, 397));
  options.Background = clNavy;
  EXPECT_EQ(LinearMapChanges(after, Layout()), QRegion(all));
  // A blinking glyph changes at every tick, moved or not.
  LinearMapPicture blinking = after;
  for (LinearItem& item : blinking.Items)
    if (item.What == LinearItem::Kind::Glyph && item.Car == x) item.Glyph.Blink = true;
  EXPECT_TRUE(LinearMapChanges(blinking, blinking).contains(centre(wasX)));
  EXPECT_TRUE(LinearMapAnimated(blinking));
  EXPECT_FALSE(LinearMapAnimated(after));
}

TEST_F(LinearMapLayout, ClicksHitZonesAndTheSecondProbe) {
  std::vector<THitZone> hit(3);
  hit[1].Zone = {100, 50, 110, 60};
  hit[2].Zone = {700, 50, 710, 60};
  const QSize client(1120, 397);
  EXPECT_EQ(HitCarAt(hit, 110, 60, client, true), 1);  // edges hit
  EXPECT_EQ(HitCarAt(hit, 0, 0, client, true), -1);    // the empty zone of car 0 is never hit
  // Half a window left of car 2: the second probe finds it.
  EXPECT_EQ(HitCarAt(hit, 705 - 560 + 10, 55, client, true), 2);
  EXPECT_EQ(HitCarAt(hit, 105 + 560 - 10, 55, client, true), 1);
  EXPECT_EQ(HitCarAt(hit, 900, 300, client, true), -1);
}

// ---- Glyphs ----

class LinearGlyphs : public LinearMapLayout {
 protected:
  LinearGlyph Draw(int32_t k, ZoneRect& rect, int32_t x = 300, int32_t y = 200) {
    pass.Options = &options;
    pass.Font = font;
    pass.Size = QSize(1120, 397);
    pass.Items = &items;
    pass.TheSession = &CurrentSession();
    pass.CarViews = &views;
    items.clear();
    CheckSlowCarInSection(CurrentSession().LiveCompetitors[k], k, x, y, rect, pass);
    return items.empty() ? LinearGlyph{} : items.back().Glyph;
  }
  LinearGlyph Draw(int32_t k) {
    ZoneRect rect;
    return Draw(k, rect);
  }
  LinearGlyphPass pass;
  std::vector<LinearItem> items;
};

TEST_F(LinearGlyphs, PaceCarsAndExcludedNumbers) {
  const int32_t sc = Car("SC1", 0), excluded = Car("E7", 0);
  ZoneRect rect{1, 2, 3, 4};
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
  EXPECT_EQ(Draw(sc, rect).Kind, LinearGlyph::Shape::None);
  EXPECT_EQ(rect, (ZoneRect{1, 2, 3, 4}));
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("Y");
  const LinearGlyph pace = Draw(sc, rect);
  EXPECT_EQ(pace.Kind, LinearGlyph::Shape::Circle);
  EXPECT_EQ(pace.Fill, clRed);
  EXPECT_TRUE(pace.Label.isEmpty());
  const int32_t size = qRound(0.75 * QFontMetrics(font).height());
  EXPECT_EQ(pace.Half, size / 2);
  EXPECT_EQ(rect, (ZoneRect{300 - size / 2, 200 - size / 2, 300 + size / 2, 200 + size / 2}));
  EXPECT_EQ(Draw(excluded).Kind, LinearGlyph::Shape::None);
}

TEST_F(LinearGlyphs, PitCarsLineUpInThePitRow) {
  const int32_t team = Car("9", 0), other = Car("4", 0), third = Car("5", 0);
  for (int32_t k : {team, other, third}) CurrentSession().LiveCompetitors[k].Status = QStringLiteral("In Pit");
  Follow(team);
  pass.Horizontal = true;
  pass.W = 20;
  pass.Q = 370;
  pass.PitCounter = 560;
  const LinearGlyph a = Draw(team), b = Draw(other), c = Draw(third);
  EXPECT_EQ(std::vector<int32_t>({a.X, b.X, c.X}), std::vector<int32_t>({560, 540, 520}));
  EXPECT_EQ(b.Y, 370);
  EXPECT_EQ(a.Fill, CurrentSettings().TeamCarColor);
  EXPECT_EQ(b.Fill, CurrentSettings().PitCarColor);
  // Vertically they stand in column P, downwards from the zero mark.
  pass.Horizontal = false;
  pass.P = 20;
  pass.PitCounter = 560;
  const LinearGlyph d = Draw(other), e = Draw(third);
  EXPECT_EQ(std::vector<int32_t>({d.X, d.Y, e.Y}), std::vector<int32_t>({20, 560, 580}));
}

TEST_F(LinearGlyphs, ShapesBySlownessAndLeadership) {
  options.HighlightSlowCars = true;
  const int32_t practice = Car("21", 0);
  CurrentSession().LiveCompetitors[practice].Laps = 0;
  CurrentSession().LiveCompetitors[practice].CarColor = CurrentSettings().DefaultCarColor;
  CurrentSession().LiveSessionInfo.RunType = CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("P");
  LinearGlyph g = Draw(practice);
  EXPECT_EQ(g.Kind, LinearGlyph::Shape::Square);
  EXPECT_EQ(g.Fill, options.SlowCar);
  EXPECT_EQ(g.Edge, clBlack);
  // In a race the class leader on track who is a lap down stays a diamond.
  CurrentSession().LiveSessionInfo.RunType = CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("R");
  const int32_t lapped = Car("3", 10);
  CurrentSession().LiveCompetitors[lapped].LapsBehindLeader = 1;
  CurrentSession().LiveCompetitors[lapped].ClassLapsBehindLeader = 1;
  EXPECT_EQ(Draw(lapped).Kind, LinearGlyph::Shape::Square);
  CurrentSession().LiveCompetitors[lapped].TrackClassPosition = 1;
  ZoneRect rect;
  g = Draw(lapped, rect);
  EXPECT_EQ(g.Kind, LinearGlyph::Shape::Diamond);
  EXPECT_EQ(rect.Right - rect.Left, 2 * g.Half);
  // An ordinary car is a circle, the overall leader a circle in the leader colour.
  const int32_t plain = Car("8", 10);
  EXPECT_EQ(Draw(plain).Kind, LinearGlyph::Shape::Circle);
  CurrentSession().LiveCompetitors[plain].Rank = 1;
  g = Draw(plain);
  EXPECT_EQ(g.Fill, options.Leader);
  EXPECT_EQ(g.Label, QStringLiteral("8"));
}

TEST_F(LinearGlyphs, OpacityIsClampedAndLeadersFlashUnderCaution) {
  const int32_t k = Car("5", 2);
  options.CarAlpha = 300;
  EXPECT_EQ(Draw(k).Alpha, 255);
  options.CarAlpha = -5;
  EXPECT_EQ(Draw(k).Alpha, 0);
  CurrentSession().LiveCompetitors[k].TrackPosition = 1;
  options.FlashLeaderUnderCaution = true;
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("Y");
  pass.Clock.Millisecond = 100;  // phase 0 of 300 ms steps
  LinearGlyph g = Draw(k);
  EXPECT_EQ(g.Fill, clRed);
  EXPECT_TRUE(g.Blink);
  pass.Clock.Millisecond = 700;
  g = Draw(k);
  EXPECT_FALSE(g.Blink);
  EXPECT_NE(g.Fill, clRed);
  // The picture paints without trouble.
  QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
  LinearMapPicture pic;
  pic.Size = QSize(200, 200);
  pic.Font = font;
  LinearItem item;
  item.What = LinearItem::Kind::Glyph;
  item.Glyph = g;
  item.Glyph.X = 100;
  item.Glyph.Y = 100;
  item.Glyph.Alpha = 255;
  pic.Items.push_back(item);
  PaintLinearMap(image, pic);
  EXPECT_NE(image.pixel(100, 100), image.pixel(2, 2));
}

}  // namespace

// ---- The Sebring capture ----

#include "common/TestSupport.h"
#include "feeds/DrainListener.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonDecoder.h"
#include "model/Ranking.h"

namespace {

// Every car's gap to the followed car, summed afresh from the car behind it in track order.
std::map<int32_t, int64_t> WalkGaps(const TCompetitorInfo& followed) {
  std::map<int32_t, int64_t> gaps;
  const int32_t l = followed.TrackAndPitPosition;
  const int32_t n = CurrentSession().TrackAndPitOrder.Length();
  const double t = CurrentSession().LiveSessionInfo.TimeScale;
  double sum = 0;
  for (int32_t step = 1; step < n - 1; ++step) {
    // Round the order from the car behind the followed one, skipping entry 0.
    const int32_t entry = (l - 1 + step) % (n - 1) + 1;
    const TCompetitorInfo& car =
        CurrentSession().DisplayCompetitors[CurrentSession().TrackAndPitOrder[entry].CompetitorIndex];
    const int32_t line = car.Telemetry.LineIndex;
    if (!CurrentSession().TrackData.TimeLines.InRange(line) || CurrentSession().TrackData.TimeLines[line].IsPitLine) {
      gaps[CurrentSession().TrackAndPitOrder[entry].CompetitorIndex] = 0;
      continue;
    }
    const double window =
        entry > l ? std::max<double>(followed.LapTime, 60000 * t) : std::max<double>(followed.LapTime, 10);
    if (car.CrossingElapsedTime > followed.CrossingElapsedTime - window) sum += car.GapOnTrack;
    gaps[CurrentSession().TrackAndPitOrder[entry].CompetitorIndex] = std::llround(sum);
  }
  return gaps;
}

TEST(LinearMapCapture, TrackGapsOfTheSebringCaptureMatchAFreshWalk) {
  testsupport::FieldBuilder reset;
  CompetitorTableChanged(CurrentSession());
  TRMON decoder{CurrentSession()};
  decoder.CreateFilters();
  InputDrain drain(decoder);
  DrainHooks hooks(drain);
  LinearMapOptions options;
  std::vector<THitZone> zones;
  CarMapViewList views;
  QFont font;
  int checked = 0, packets = 0, mismatches = 0;
  // Looked at every 100 packets: the capture comes in a few large drains.
  hooks.OnPacket = [&](const RmonResult&) {
    if (++packets % 100 != 0 || CurrentSession().LiveCompetitors.IsEmpty() ||
        CurrentSession().LiveSessionInfo.TimeScale == 0)
      return false;
    // Ranks the field: the track orders and section ranks read it again.
    ComputeDisplayRanks(CurrentSession());
    const TCompetitorInfo* followed = ChooseFollowedCar(CurrentSession(), false);
    if (!followed || followed->TrackAndPitPosition < 1) return true;
    const TCompetitorInfo copy = *followed;
    LayoutLinearMap(CurrentSession(), views, options, QSize(1120, 397), font, zones, LinearClock{});
    for (const auto& [car, gap] : WalkGaps(copy)) {
      if (CurrentSession().DisplayCompetitors[car].TrackGap != gap) ++mismatches;
      ++checked;
    }
    return true;
  };
  const LogReplayStats stats =
      ReplayRawLog(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4.txt"))),
                   decoder, drain);
  decoder.ReleaseFilters();
  ASSERT_GT(stats.Packets, 0);
  EXPECT_GT(checked, 100);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
