// Fuzz entry of the circuit's shape files: the bytes are a track file and, after the first zero byte,
// its pit file; whatever they hold, the points are read or refused and what is read fits a window
// without an exception (a file of huge coordinates once aborted every start).

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "trackmap/core/MapGeometry.h"
#include "trackmap/core/TrackPoints.h"

namespace {

std::vector<QByteArray> ShapeSeeds() {
  std::vector<QByteArray> seeds = {
      "a,0,0,0\na,1,10,0\na,2,10,10\na,3,0,10\nend\n",
      QByteArray("p,10.5,20,30,7,T\np,11,20,31,7,t\nend\n") + '\0' + "q,1,2,3\nq,2,3,4\nend\n",
      "a,0,1e9,-1e9\na,1,-1e9,1e9\na,2,0,0\nend\n",
  };
  for (const QByteArray& file : fuzzsupport::ReadDataFolder(QStringLiteral("tracks"), QStringLiteral(".csv")))
    seeds.push_back(file.left(16384));
  for (const QByteArray& seed : fuzzsupport::ReadDataFolder(QStringLiteral("seeds/shape"), QString()))
    seeds.push_back(seed);
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeedsIfAsked(ShapeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype zero = bytes.indexOf('\0');
  TrackPointList track, pit;
  ParseShapeText(QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero)), true, track);
  if (zero >= 0) ParseShapeText(QString::fromLatin1(bytes.mid(zero + 1)), false, pit);
  FillToBezierCount(track);
  FillToBezierCount(pit);
  MapGeometry geometry;
  TrackOutlines& outlines = *geometry.Outlines;
  outlines.TrackPoints = std::move(track);
  outlines.PitPoints = std::move(pit);
  for (const auto& [w, h] : {std::pair{800, 600}, std::pair{1, 1}, std::pair{3840, 2160}})
    geometry.FitTrackToWindow(w, h);
  // Turned, on a printed page, and a click taken back to the map.
  geometry.Angle = 123.4;
  geometry.CounterClockwise = true;
  geometry.FitTrackToWindow(640, 480);
  geometry.PrintTop = 300;
  geometry.FitTrackToWindow(4960, 7016, 60);
  geometry.PrintTop = 0;
  (void)geometry.ScreenToMapPoint(TPoint{320, 240});
  (void)geometry.ScreenToMapPoint(TPoint{-2147483647, 2147483647});
  geometry.Angle = 0.0;
  geometry.CircleTrack = true;
  if (!outlines.TrackPoints.empty()) BuildCircleTrack(outlines, outlines.TrackPoints.back().Distance / 1609.344);
  geometry.FitTrackToWindow(800, 600);
  return 0;
}
