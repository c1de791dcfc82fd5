/*
 * Turns shape file text into outline points and builds the synthetic circle track. Parsing is all
 * or nothing: each line is split at commas and checked, and one bad line leaves the list empty.
 * The circle and the Bezier padding work directly on point lists and need no file.
 */
#include "trackmap/core/TrackPoints.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <numbers>

#include "utils/TextRoutines.h"

QString MapFolder;

void ResetMapFolder() { MapFolder.clear(); }

void BuildCircleTrack(TrackOutlines& outlines, double miles) {
  TrackPointList& circle = outlines.CircleTrackPoints;
  TrackPointList& circlePit = outlines.CirclePitPoints;
  circle.clear();
  circlePit.clear();
  const double c = miles * 1609.344;
  // Written as a negated comparison so that NaN is turned away too; the lists are already empty by
  // then.
  if (!(c > 0.0) || c > kMaxCircleMetres) return;
  const auto count = static_cast<int32_t>(std::llround(c));
  const double r = c / (2.0 * std::numbers::pi);
  circle.resize(static_cast<size_t>(count));
  circlePit.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // The angle uses the exact length, so point i lies i metres along the circle, starting at the
    // far left. The rounding goes into the closing gap: 1000.4 metres give 1000 points and a last
    // step of 1.4.
    const double a = 2.0 * std::numbers::pi * i / c;
    circle[static_cast<size_t>(i)] = TTrackArray{double(i), -r * std::cos(a), r * std::sin(a), 0.0, false};
    circlePit[static_cast<size_t>(i)] =
        TTrackArray{double(i), -0.8 * r * std::cos(a), 0.8 * r * std::sin(a), 0.0, false};
  }
}

void FillToBezierCount(TrackPointList& points) {
  if (points.empty()) return;
  const size_t last = points.size() - 1;
  if (last % 3 == 0) return;
  // Five points have last = 4, so 2 are missing and the count becomes 7.
  const size_t missing = 3 - last % 3;
  const TTrackArray fill{points.back().Distance, points.front().X, points.front().Y, 0.0, false};
  points.insert(points.end(), missing, fill);
}

namespace {

// A number of a shape file: "." decimals whatever the locale, blanks around allowed.
bool ReadNumber(QStringView field, double& value) {
  const QByteArray bytes = TrimView(field).toLatin1();
  if (bytes.isEmpty()) return false;
  const char* begin = bytes.constData();
  const char* end = begin + bytes.size();
  // std::from_chars doesn't accept a leading plus sign. It also stops at the first character it
  // can't use, hence the check below that it reached the end.
  if (*begin == '+') ++begin;
  const auto result = std::from_chars(begin, end, value);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(value) &&
         std::fabs(value) <= kMaxShapeCoordinate;
}

bool ParsePoint(QStringView line, bool trackColumns, TTrackArray& point) {
  NextFieldView(u",", line);  // column 1 names nothing the map uses
  double* const required[] = {&point.Distance, &point.X, &point.Y};
  for (double* value : required) {
    if (line.isEmpty()) return false;
    if (!ReadNumber(NextFieldView(u",", line), *value)) return false;
  }
  if (!trackColumns) return true;
  // Columns 5 and 6 may be absent, but a fifth column that is present must be a number.
  if (!line.isEmpty() && !ReadNumber(NextFieldView(u",", line), point.Extra)) return false;
  if (!line.isEmpty()) point.Flagged = NextFieldView(u",", line) == u"T";
  return true;
}

}  // namespace

int32_t ParseShapeText(const QString& text, bool trackColumns, TrackPointList& points) {
  points.clear();
  QStringView rest(text);
  std::vector<QStringView> lines;
  while (!rest.isEmpty()) {
    const qsizetype lf = rest.indexOf(u'\n');
    QStringView line = lf < 0 ? rest : rest.left(lf);
    if (line.endsWith(u'\r')) line.chop(1);
    lines.push_back(line);
    rest = lf < 0 ? QStringView() : rest.mid(lf + 1);
  }
  if (!lines.empty()) lines.pop_back();  // the last line is never a point
  int32_t counted = 0;
  for (QStringView line : lines) {
    if (line.isEmpty()) continue;
    ++counted;
    TTrackArray point;
    if (points.size() >= kMaxShapePoints || !ParsePoint(line, trackColumns, point)) {
      // Drops the good points as well, so a caller never gets part of an outline.
      points.clear();
      return counted;
    }
    points.push_back(point);
  }
  return 0;
}
