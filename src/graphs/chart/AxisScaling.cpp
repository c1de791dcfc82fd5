/*
 * Changes the value ranges of the chart's left and bottom axes, from numbers typed into prompts or
 * from turns of the mouse wheel. An answer of 0 puts an axis end back to automatic, while an
 * accepted number clears the automatic flags and is stored as that end. The current ends come from
 * ShownRange and AutomaticRange. SetMinMax finishes by calling RefreshChart; the other two methods
 * do not call it.
 */
#include <algorithm>

#include "graphs/chart/ChartLayout.h"
#include "graphs/chart/GraphAnalysis.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace chart {

namespace {

QString General(double v) { return FormatGeneral(v, 15, DecimalSeparator()); }

// The locale's separator is tried first and a plain dot second, so with a decimal comma "1.5" can
// still be read.
bool ReadNumber(const QString& text, double& out) {
  return TryTextToFloat(text.trimmed(), DecimalSeparator(), out) ||
         TryTextToFloat(text.trimmed(), QLatin1Char('.'), out);
}

}  // namespace

// Both answers are read before the axis is touched, so an unreadable one in either prompt returns
// with the chart unchanged.
void GraphAnalysis::SetMinMax(const QString& Sender) {
  const AxisRange shown = ShownRange(Chart, AxisSide::Left);
  const double Max = shown.Max, Min = shown.Min;
  const bool gap = Menu.Options().GapAnalysis;
  const bool speed = Menu.Options().LapTimeAnalysis && Menu.Options().GraphAsSpeed;
  double newMin = 0, newMax = 0;
  QString first, second;
  // The ends are crossed here: the answer for the maximum gap becomes the axis minimum and the one
  // for the minimum gap the axis maximum, so each prompt is prefilled with the opposite end.
  if (gap && Menu.Options().LeaderOnTop) {
    first = AskText(QStringLiteral("Maximum Gap to Display"),
                    QStringLiteral("Maximum Gap to Display (<") + General(Max) + QStringLiteral("), 0 to reset."),
                    General(Min));
    if (!ReadNumber(first, newMin)) return;
    second = AskText(QStringLiteral("Minimum Gap to Display"),
                     QStringLiteral("Minimum Gap to Display (>") + General(Min) + QStringLiteral("), 0 to reset."),
                     General(Max));
    if (!ReadNumber(second, newMax)) return;
  } else {
    QString what = speed ? QStringLiteral("Speed") : gap ? QStringLiteral("Gap") : QStringLiteral("LapTime");
    const QString maxPrompt =
        gap ? QStringLiteral(" to Display (<") + General(Max) : QStringLiteral(" to Display (>") + General(Min);
    const QString minPrompt =
        gap ? QStringLiteral(" to Display (>") + General(Min) : QStringLiteral(" to Display (<") + General(Max);
    first = AskText(QStringLiteral("Maximum ") + what + QStringLiteral(" to Display"),
                    QStringLiteral("Maximum ") + what + maxPrompt + QStringLiteral("), 0 to reset."), General(Max));
    if (!ReadNumber(first, newMax)) return;
    second = AskText(QStringLiteral("Minimum ") + what + QStringLiteral(" to Display"),
                     QStringLiteral("Minimum ") + what + minPrompt + QStringLiteral("), 0 to reset."), General(Min));
    if (!ReadNumber(second, newMin)) return;
  }
  ChartAxis& left = Chart.Left;
  if (newMax == 0) {
    left.AutomaticMaximum = true;
  } else {
    left.Automatic = false;
    left.AutomaticMaximum = false;
    left.Maximum = newMax;
  }
  // The maximum is settled first because the choice for the minimum below depends on it. While it
  // is automatic, left.Maximum is not the end in use, so the data must supply it.
  const double axisMax = left.MaximumIsAutomatic() ? AutomaticRange(Chart, AxisSide::Left).Max : left.Maximum;
  if (newMin == 0 || Min > axisMax) {
    left.AutomaticMinimum = true;
  } else {
    left.Automatic = false;
    left.AutomaticMinimum = false;
    left.Minimum = newMin;
  }
  RefreshChart(Sender);
}

void GraphAnalysis::BottomAxisClick() {
  ChartAxis& bottom = Chart.Bottom;
  bottom.SetAutomatic();
  const AxisRange automatic = AutomaticRange(Chart, AxisSide::Bottom);
  const bool laps = Menu.Options().VsLap;
  // Without laps the axis holds fractions of a day: 0.25 is shown as the text of 21600 seconds,
  // and read() divides by 86400 to get back.
  auto shown = [&](double v) { return laps ? General(v) : SecondsToTimeText(false, 3, v * 86400); };
  auto read = [&](const QString& text, double& out) {
    if (laps) return ReadNumber(text, out);
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    out = TimeTextToSeconds(t) / 86400.0;
    return true;
  };
  const QString what = laps ? QStringLiteral("Lap") : QStringLiteral("Time");
  double newMin = 0;
  if (!read(AskText(QStringLiteral("Minimum ") + what + QStringLiteral(" to Display"),
                    QStringLiteral("Minimum ") + what + QStringLiteral(" to Display (<") + shown(automatic.Max) +
                        QLatin1Char(')'),
                    shown(automatic.Min)),
            newMin))
    return;
  double newMax = 0;
  // The result is kept instead of returning at once, so that a minimum already given is still
  // applied when the maximum cannot be read.
  const bool maxRead = read(
      AskText(QStringLiteral("Maximum ") + what + QStringLiteral(" to Display"),
              QStringLiteral("Maximum ") + what + QStringLiteral(" to Display (>") + shown(newMin) + QLatin1Char(')'),
              shown(automatic.Max)),
      newMax);
  auto lock = [&](bool on) { Menu.Set(&GraphOptions::LockScale, on); };
  if (newMin == 0 || newMin > automatic.Max) {
    lock(false);
  } else {
    lock(true);
    bottom.Automatic = false;
    bottom.AutomaticMinimum = false;
    bottom.Minimum = newMin;
  }
  if (!maxRead) return;
  if (newMax == 0 || newMax > automatic.Max) {
    bottom.AutomaticMaximum = true;
    lock(false);
  } else {
    lock(true);
    bottom.Automatic = false;
    bottom.AutomaticMaximum = false;
    bottom.Maximum = newMax;
  }
}

// Each end moves in proportion to its distance from the pointer, which keeps the value under the
// pointer in place. With 0 .. 100 shown, length 200, fromTop 50 and a positive delta, the range
// becomes 7.5 .. 97.5, and 75 is still a quarter of the way down. An end within a tenth of the
// length from the pointer stays put.
void GraphAnalysis::WheelZoom(double fromTop, double length, int delta) {
  if (length <= 0 || delta == 0) return;
  const AxisRange r = ShownRange(Chart, AxisSide::Left);
  const double D = fromTop, U = length - fromTop, R = r.Max - r.Min;
  double min = r.Min, max = r.Max;
  const double sign = delta > 0 ? -1 : 1;
  if (D > 0.1 * length) max += sign * R * (D / length) / 10;
  if (U > 0.1 * length) min -= sign * R * (U / length) / 10;
  Chart.Left.SetMinMax(min, max);
}

}  // namespace chart
