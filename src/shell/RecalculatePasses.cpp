/*
 * Wraps the model's pass recount with a clock and a throttled progress caption, then returns the
 * iteration count, elapsed seconds and a summary line.
 */
#include "shell/RecalculatePasses.h"

#include "model/Session.h"
#include "model/Passes.h"
#include "utils/TimeText.h"

RecalculatePassesReport RecalculatePassesWithProgress(Session& session, const RecalculatePassesHooks& hooks) {
  // A caller may clear nowMs, and calling an empty std::function throws.
  const auto now = hooks.nowMs ? hooks.nowMs : std::function<int64_t()>(SteadyClockMs);
  const int64_t start = now();
  int64_t shownAt = 0;
  bool shown = false;
  RecalculatePassesReport report;
  report.iterations = RecalculatePasses(session, [&](int32_t place, int32_t count, int32_t lap) {
    if (!hooks.caption) return;
    const int64_t t = now();
    // The first call shows whatever the clock reads; after a caption at 1000 ms, one at 1099 is
    // dropped and one at 1100 shows.
    if (shown && t - shownAt < kPassesCaptionIntervalMs) return;
    shown = true;
    shownAt = t;
    // Places count from 1, the list from 0; a place outside it leaves the number blank.
    const QString number =
        session.LiveCompetitors.InRange(place - 1) ? session.LiveCompetitors[place - 1].Number : QString();
    hooks.caption(QStringLiteral("Calculating Passes: #") + number + QStringLiteral(" (") + QString::number(place) +
                  u'/' + QString::number(count) + QStringLiteral(") Lap ") + QString::number(lap));
  });
  report.seconds = static_cast<double>(now() - start) / 1000.0;
  report.message = QStringLiteral("Recalculate Passes (") + QString::number(report.iterations) +
                   QStringLiteral(" iterations) took ") + SecondsToTimeText(true, 3, report.seconds) +
                   QStringLiteral(" s.");
  return report;
}
