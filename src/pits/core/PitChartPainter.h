#pragma once

// Paints the pit windows chart into an image the chart's size: the row bands, the lap axis with its
// yellow laps, then each element of each row's band. One thread draws; the image is the canvas.

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QStaticText>
#include <QImage>
#include <QPainter>
#include <memory>
#include <functional>
#include <vector>

#include "pits/core/PitChart.h"
#include "utils/Colours.h"

struct PitChartStyle {
  QFont font;
  int rowHeight = 16;  // the table's default row height (rh)
  TColor formColor = clBtnFace;
  int rowsToShade = 1;
  TColor shadeColor = clSilver;
};

// A table row's band: its row number and its top and bottom in the chart.
struct PitChartBand {
  int row = 0;
  int top = 0;
  int bottom = 0;
};

class PitChartPainter {
 public:
  // The car of a number in the display table, or null (never created).
  using CarLookup = std::function<const TCompetitorInfo*(const QString& number)>;

  // live: the session whose lap positions and team car the chart marks.
  PitChartPainter(const ::Session& live, QImage& image, const PitChartStyle& style, const PitChartSession& session,
                  const PitChartOptions& options, CarLookup lookup);
  ~PitChartPainter();

  // Fills the image and draws the bands, the axis band with the yellow laps and the lap grid.
  // yellowLap(lap): the leader's lap was under yellow (race axes starting at lap 0 only).
  void DrawBackground(const std::vector<PitChartBand>& bands, const std::function<bool(int32_t lap)>& yellowLap);
  // One element of a band whose top and height are given; nothing for a top below 1.
  void DrawElement(int top, int height, const PitElement& element);

  const LapAxis& BackgroundAxis() const { return background_; }
  // The session as the elements left it (a car past the scheduled laps raises them).
  const PitChartSession& Session() const { return session_; }

 private:
  const ::Session& live_;
  QImage& image_;
  PitChartStyle style_;
  PitChartSession session_;
  PitChartOptions options_;
  CarLookup lookup_;
  LapAxis background_;
  // One painter and one set of font measures for the whole pass.
  std::unique_ptr<QPainter> painter_;
  QFontMetrics metrics_;
  // Car and lap numbers repeat down the chart: each text is laid out once per pass.
  QHash<QString, QStaticText> texts_;
  void Text(int x, int y, const QString& text, TColor colour);
  // The elements' axis, worked out again when the session's laps change.
  LapAxis elements_;
  int32_t elementsTotalLaps_ = -1;
  // The last full stop circle drawn: its band's top and its right edge (with its number).
  int lastCircleTop_ = -1;
  int lastCircleRight_ = 0;
};

// The yellow-lap test of the background from the leader's lap positions.
bool LeaderLapYellow(const Session& session, int32_t lap);
