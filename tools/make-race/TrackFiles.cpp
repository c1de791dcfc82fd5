/*
 * Builds a closed circuit and its pit lane as points one metre apart and writes them together with
 * a track definition. Outline draws a curve through fixed corners and scales it to the lap length,
 * and PitLane shifts a stretch of that curve sideways. WriteTrackFiles saves both, then the
 * sections and timing lines, with names and distances from the race's own line table. A point's
 * index in the outline is its distance from the start in metres, which is what lets a line's
 * distance pick its point.
 */
#include "TrackFiles.h"

#include <QDir>
#include <QSaveFile>
#include <cmath>
#include <vector>

#include "feeds/RaceEvents.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

namespace {

using racegen::kLapMiles;
using racegen::kLines;
using racegen::kPitExit;

constexpr double kMetresPerMile = 1609.344;
constexpr double kPitOffset = 28.0;  // metres between the pit lane and the track
constexpr double kPitRamp = 120.0;   // metres over which the pit lane leaves and rejoins the track

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// The circuit's corners; a closed Catmull-Rom curve through them, scaled to the lap length.
const Point kCorners[] = {{0, 0},      {600, 0},     {1100, 50},   {1300, 300},  {1200, 600},  {900, 700},
                          {800, 900},  {1000, 1150}, {1400, 1200}, {1500, 1500}, {1200, 1700}, {700, 1650},
                          {400, 1400}, {300, 1000},  {100, 800},   {-200, 700},  {-300, 400},  {-200, 150}};

// Gives the curve between p1 and p2: t = 0 yields p1 and t = 1 yields p2, while p0 and p3 only
// shape the bend. Neighbouring stretches therefore meet exactly at their shared corner.
Point CatmullRom(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t) {
  const double t2 = t * t, t3 = t2 * t;
  const auto f = [&](double a, double b, double c, double d) {
    return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
  };
  return Point{f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)};
}

// Points one metre apart along the closed curve, the first at the start line.
std::vector<Point> Outline(double lapMetres) {
  const int n = static_cast<int>(std::size(kCorners));
  std::vector<Point> dense;
  // t stops at 199/200 because t = 1 is the next stretch's first point; 18 corners give 3600
  // samples. Adding n - 1 instead of subtracting 1 keeps the index from going negative at the
  // first corner.
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 200; ++k)
      dense.push_back(
          CatmullRom(kCorners[(i + n - 1) % n], kCorners[i], kCorners[(i + 1) % n], kCorners[(i + 2) % n], k / 200.0));
  // The repeated first point gives the closing stretch its length, so along.back() measures the
  // whole loop.
  dense.push_back(dense.front());
  std::vector<double> along(dense.size(), 0.0);
  for (size_t i = 1; i < dense.size(); ++i)
    along[i] = along[i - 1] + std::hypot(dense[i].x - dense[i - 1].x, dense[i].y - dense[i - 1].y);
  const double scale = lapMetres / along.back();
  std::vector<Point> points;
  // A lap of 3.7 miles is 5954.57 m and gives 5955 points, numbered 0 to 5954.
  const auto count = static_cast<size_t>(std::llround(lapMetres));
  // at only grows with m, so j never has to move back and one pass over the samples is enough.
  size_t j = 0;
  for (size_t m = 0; m < count; ++m) {
    // The search runs on the unscaled curve, so the metre is divided by the scale here and the
    // point found is multiplied by it below.
    const double at = m / scale;
    while (j + 2 < along.size() && along[j + 1] < at) ++j;
    // Two samples at the same place would divide by zero; the first of them is then used as it is.
    const double f = along[j + 1] > along[j] ? (at - along[j]) / (along[j + 1] - along[j]) : 0.0;
    points.push_back(Point{(dense[j].x + f * (dense[j + 1].x - dense[j].x)) * scale,
                           (dense[j].y + f * (dense[j + 1].y - dense[j].y)) * scale});
  }
  return points;
}

// The pit lane beside the track from the pit entry on, a point per metre of pit lane, on the inside.
std::vector<Point> PitLane(const std::vector<Point>& track, double entryMetres, double pitMetres) {
  // Sums up twice the signed area of the outline; only its sign is used, to tell the direction of
  // travel.
  double area = 0.0;
  for (size_t i = 0; i < track.size(); ++i) {
    const Point& a = track[i];
    const Point& b = track[(i + 1) % track.size()];
    area += a.x * b.y - b.x * a.y;
  }
  const double inside = area > 0 ? 1.0 : -1.0;  // left of the direction of travel when anticlockwise
  const auto n = static_cast<int64_t>(track.size());
  std::vector<Point> pit;
  // 3k + 1 points: a shorter outline would be closed back to the pit entry by the loader's fill.
  int64_t count = static_cast<int64_t>(std::llround(pitMetres));
  // 102 points have a remainder of 101 % 3 = 2 and are cut to 100, which is 3 * 33 + 1.
  count -= (count - 1) % 3;
  for (int64_t p = 0; p < count; ++p) {
    // The index wraps, so a pit lane that runs past the end of the lap goes on beside its first
    // metres.
    const int64_t k = (static_cast<int64_t>(std::llround(entryMetres)) + p) % n;
    const Point& a = track[size_t((k + n - 1) % n)];
    const Point& b = track[size_t((k + 1) % n)];
    // The direction at k is taken from the points on both sides of it. (-dy, dx) is that direction
    // turned left, and dividing by its length makes the offset come out in metres.
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // 0 at both ends and 1 in between: point 60 gets 60 / 120 = 0.5 and lies 14 m from the track.
    const double ramp = std::min({1.0, p / kPitRamp, (count - 1 - p) / kPitRamp});
    const double off = kPitOffset * ramp * inside / (len > 0 ? len : 1.0);
    pit.push_back(Point{track[size_t(k)].x - dy * off, track[size_t(k)].y + dx * off});
  }
  return pit;
}

void WritePoints(const QString& fileName, const std::vector<Point>& points) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) throw EInOutError(QStringLiteral("Cannot create ") + fileName);
  QByteArray text;
  // number(double) keeps six significant digits, so an index prints in plain digits up to 999999.
  for (size_t i = 0; i < points.size(); ++i)
    text += "p," + QByteArray::number(double(i)) + ',' + QByteArray::number(points[i].x, 'f', 2) + ',' +
            QByteArray::number(points[i].y, 'f', 2) + "\r\n";
  text += "\r\n";  // the last line of a shape file is never a point
  file.write(text);
  if (!CommitSaveFile(file)) throw EInOutError(QStringLiteral("Cannot write ") + fileName);
}

const char* LineName(racegen::Line line) { return kLines[line].name; }

}  // namespace

void WriteTrackFiles(const QString& folder) {
  if (!QDir().mkpath(folder)) throw EInOutError(QStringLiteral("Cannot create ") + folder);
  const QDir dir(folder);
  const double lap = kLapMiles * kMetresPerMile;
  const std::vector<Point> track = Outline(lap);
  const racegen::LineInfo& entry = kLines[racegen::T7];
  const std::vector<Point> pit = PitLane(track, entry.distance * kMetresPerMile, kPitExit * kMetresPerMile);
  WritePoints(dir.filePath(QStringLiteral("tir.csv")), track);
  WritePoints(dir.filePath(QStringLiteral("tir_Pit.csv")), pit);

  const QString iniName = dir.filePath(QStringLiteral("tir.ini"));
  // Removed first so that nothing of an earlier definition is carried over. It comes after the two
  // outlines, so a failure in those leaves the earlier definition in place.
  QFile::remove(iniName);
  IniFile ini(iniName);
  const QString t = QStringLiteral("Track");
  ini.WriteString(t, QStringLiteral("Venue"), QStringLiteral("TIR"));
  ini.WriteString(t, QStringLiteral("Name"), QStringLiteral("Teskaro International Raceway"));
  ini.WriteBool(t, QStringLiteral("CustomDefined"), true);
  ini.WriteString(t, QStringLiteral("ControlLine"), QStringLiteral("T1"));
  ini.WriteString(t, QStringLiteral("PitControlLine"), QStringLiteral("P1"));
  ini.WriteString(t, QStringLiteral("StartLine"), QStringLiteral("T1"));
  ini.WriteString(t, QStringLiteral("PitLane"), QStringLiteral("PIT"));
  ini.WriteFloat(t, QStringLiteral("Length"), kLapMiles);
  struct Section {
    const char* name;
    racegen::Line start;
    racegen::Line end;
    double miles;
    const char* type;
  };
  using racegen::P1, racegen::P2, racegen::P7, racegen::T1, racegen::T2, racegen::T3, racegen::T4, racegen::T5,
      racegen::T6, racegen::T7;
  // S01, S02 and S03 follow one another round the lap, and their miles add up to it: 1.25 + 1.45 +
  // 1.00 = 3.70. The other rows overlap them.
  const Section sections[] = {{"S01", T1, T3, 1.25, "S"},    {"S02", T3, T6, 1.45, "S"}, {"S03", T6, T1, 1.00, "S"},
                              {"SP1", T4, T5, 0.05, "T"},    {"I01", T1, T2, 0.30, "I"}, {"I02", T7, T1, 0.20, "I"},
                              {"PIT", P7, P2, kPitExit, "P"}};
  // Entries are numbered from 0, so a count of 7 goes with Section_0 to Section_6.
  ini.WriteInteger(t, QStringLiteral("Sections"), std::size(sections));
  ini.WriteInteger(t, QStringLiteral("SPSections"), 1);
  for (size_t i = 0; i < std::size(sections); ++i) {
    const Section& s = sections[i];
    const QString name = QString::fromLatin1(s.name);
    ini.WriteString(QStringLiteral("Sections"), QStringLiteral("Section_") + QString::number(i), name);
    const bool pitLane = s.type[0] == 'P';
    // 0 stands for no LapDistance, and the key is then left out: for the pit lane, and for a
    // section that ends at T1, where the lap starts over.
    const double end = pitLane ? 0.0 : (s.end == T1 ? 0.0 : kLines[s.end].distance * kMetresPerMile);
    if (end > 0) ini.WriteFloat(name, QStringLiteral("LapDistance"), std::round(end));
    ini.WriteFloat(name, QStringLiteral("Length"), s.miles);
    ini.WriteString(name, QStringLiteral("Start"), QString::fromLatin1(LineName(s.start)));
    ini.WriteString(name, QStringLiteral("End"), QString::fromLatin1(LineName(s.end)));
    ini.WriteString(name, QStringLiteral("Type"), QString::fromLatin1(s.type));
  }
  ini.WriteInteger(QStringLiteral("Timelines"), QStringLiteral("number"), racegen::kLineCount);
  for (int i = 0; i < racegen::kLineCount; ++i) {
    const racegen::LineInfo& line = kLines[i];
    const QString name = QString::fromLatin1(line.name);
    // The first letter of the name alone decides this, so a new line in the table has to follow
    // it. "P2" is a pit line and gets the TrackLine "T2".
    const bool pitLine = line.name[0] == 'P';
    ini.WriteString(QStringLiteral("Timelines"), QStringLiteral("Line_") + QString::number(i), name);
    // A pit line's distance is along the pit lane, its point in the pit-lane outline.
    ini.WriteString(name, QStringLiteral("TrackLine"), pitLine ? QStringLiteral("T") + name.mid(1) : name);
    ini.WriteFloat(name, QStringLiteral("LapDistance"), std::round(line.distance * kMetresPerMile));
    ini.WriteBool(name, QStringLiteral("Pit"), pitLine);
  }
  ini.UpdateFile();
}
