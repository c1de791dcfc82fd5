/*
 * Forms the texts of the title bar, the replay item, the session download and the announcements
 * from plain values, without touching a window. The callers gather the state and show the result,
 * so the functions keep nothing between calls. The main and the track captions share one rule for
 * naming a session, which keeps internal codes out of both.
 */
#include "shell/MainCaption.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>

#include "feeds/RmonDecoder.h"
#include "shell/ShellConstants.h"

namespace {

QString Fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Venue, run and session code as the official reads them: the decoder's own codes (the results
// feed's run code, the placeholder before the first run) and the placeholder's "Unknown" run are
// left out; so are empty parts.
QString SessionText(const QString& venue, const QString& runName, const QString& code) {
  // The placeholder code hides the run name only if that is "Unknown"; a real name still shows.
  // With an ordinary code, venue "Oval", run "Race 1" and code "R1" give "Oval Race 1 (R1)".
  const bool placeholder = code == QLatin1String(kPlaceholderSessionCode);
  const bool internal = placeholder || code == QLatin1String(kFeedSessionCode);
  QStringList parts;
  if (!venue.isEmpty()) parts << venue;
  if (!runName.isEmpty() && !(placeholder && runName == u"Unknown")) parts << runName;
  if (!code.isEmpty() && !internal) parts << u'(' + code + u')';
  return parts.join(u' ');
}

}  // namespace

QString DisplayCaption(const CaptionState& s) {
  const QString session = SessionText(s.Venue, s.RunName, s.SessionCode);
  QString c = s.Title + QStringLiteral(" (V") + s.Version + u')' +
              (session.isEmpty() ? QString() : QStringLiteral(" - ") + session) +
              (s.Metric ? QStringLiteral(" METRIC") : QString());
  // A negative percentage means no loading, so 0 still shows as 0%. Loading text is added to the
  // caption, while a restoring text replaces all that was built so far; the parts below are then
  // added to either.
  if (s.LoadingPercent >= 0)
    c += QStringLiteral("  Loading Session ") + QString::number(s.LoadingPercent) + u'%';
  else if (!s.RestoringText.isEmpty())
    c = s.RestoringText;
  if (s.FeedSocket && !s.FeedConnected && !s.ZidConnected)
    c += u'[' + s.FeedAddress + QStringLiteral(" NOT CONNECTED]");
  else if (s.FeedConnected && s.FeedAddress != QLatin1String(kDefaultFeedServer))
    c += QStringLiteral(" * Connected to: ") + s.FeedAddress;
  // Each name brings a leading space; trimming and then replacing the inner space turns " RMON
  // ZID" into "RMON+ZID", and a single name gets no plus.
  if (s.FeedConnected || s.ZidConnected) {
    QString names =
        (s.FeedConnected ? QStringLiteral(" RMON") : QString()) + (s.ZidConnected ? QStringLiteral(" ZID") : QString());
    names = names.trimmed();
    names.replace(u' ', u'+');
    c += QStringLiteral(" (") + names + u')';
  }
  if (!s.SessionFilter.isEmpty()) c = QStringLiteral("[ ") + s.SessionFilter + QStringLiteral(" ONLY ] ") + c;
  if (s.TowFilter) {
    // The threshold is in thousandths and is divided by the time scale: 1500 shows as 1.50 at
    // scale 1 and as 0.15 at scale 10. A scale of zero or less counts as 1, which avoids dividing
    // by zero.
    const double scale = s.TimeScale > 0 ? s.TimeScale : 1;
    c += QStringLiteral(" Tow Filter Enabled (") + Fixed(s.TowThreshold / 1000.0 / scale, 2) + QStringLiteral("s )");
  }
  return c;
}

QString ReplayMenuCaption(bool fileOpen, bool playing, int64_t position, int64_t size) {
  if (!fileOpen || size <= 0) return QStringLiteral("Replay");
  // The cast comes before the division, which would otherwise drop the fraction: 512 of 2048 gives
  // 25, shown while playing as "Replay [>] (512/2048 - 25%)".
  const auto percent = static_cast<int64_t>(std::llround(static_cast<double>(position) / size * 100.0));
  return (playing ? QStringLiteral("Replay [>] (") : QStringLiteral("Replay [||] (")) + QString::number(position) +
         u'/' + QString::number(size) + QStringLiteral(" - ") + QString::number(percent) + QStringLiteral("%)");
}

QString GetSessionBanner(int64_t received, int64_t expected, double seconds) {
  // Without an expected size there is no percentage to form, so the banner is empty. 1500 of 6000
  // bytes shows as 1.500/6.000 KB and 25%.
  if (expected <= 0) return {};
  return QStringLiteral("Get Session - Receiving: ") + Fixed(received / 1000.0, 3) + u'/' +
         Fixed(expected / 1000.0, 3) + QStringLiteral(" KB (") + Fixed(seconds, 3) + QStringLiteral(" s) - ") +
         Fixed(static_cast<double>(received) / expected * 100.0, 0) + u'%';
}

QString TrackCaption(const QString& title, const QString& venue, const QString& runName, const QString& sessionCode,
                     bool replay) {
  const QString c = title + QStringLiteral(" - Teskaro ") + SessionText(venue, runName, sessionCode);
  return replay ? QStringLiteral("[Replay] ") + c : c;
}

QString AnnouncementText(const QString& message, double timestamp, int32_t timeOfDayOffsetHours) {
  // Timestamps count in days; a value up to 1.0 is taken as no time given, and the message stays
  // bare.
  if (timestamp <= 1.0) return message;
  // The offset is in hours and is subtracted as a part of a day: 45000.75 with an offset of 6
  // becomes 45000.5, shown as 12:00:00.
  const double local = timestamp - timeOfDayOffsetHours / 24.0;
  double dayFraction = local - std::floor(local);
  // Rounding can reach the full 86400000 just before midnight, which is not a valid QTime; the
  // remainder turns it into 0:00:00.
  auto ms = static_cast<int64_t>(std::llround(dayFraction * 86400000.0)) % 86400000;
  const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
  return time.toString(QStringLiteral("h:mm:ss")) + QStringLiteral(" - ") + message;
}

QString ElapsedText(double seconds) { return Fixed(seconds, 3); }
