#include "trackmap/core/MapPage.h"

#include "trackmap/core/LabelLayout.h"
#include "trackmap/core/MapRenderer.h"

bool ComposeMapPage(TrackMapState& map, MapCanvas& canvas, QRect page, int32_t screenTextHeight) {
  canvas.SetFont(map.Font.Font, clBlack);
  const int32_t h = canvas.TextExtent(QStringLiteral("X")).height();
  struct PrintTopReset {
    MapGeometry& geometry;
    ~PrintTopReset() { geometry.PrintTop = 0; }
  } reset{map.Geometry};
  map.Geometry.PrintTop = page.top() + 2 * h;
  const TextMeasure measure = [&canvas](const QString& text) { return canvas.TextExtent(text); };
  LayoutTrackLabels(map, page.width(), page.height() - 2 * h, measure, h);
  const bool drawn = DrawMapOnCanvas(map, canvas, page.left(), page.top() + h, page.width(), page.height() - 2 * h,
                                     screenTextHeight);
  canvas.SetFont(map.Font.Font, clBlack);
  canvas.SetBrush(clWhite, true);
  canvas.TextOut(page.left(), page.top(), map.Caption);
  return drawn;
}
