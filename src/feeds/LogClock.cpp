#include "feeds/LogClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "feeds/InputDrain.h"
#include "model/FeedClock.h"

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kCrossingLeadDays = 60000.0 / kMsPerDay;  // a crossing may run a minute ahead of the log
constexpr double kPaceLeadMs = 1000.0;

// The fields of a record line, quoted or not, separated by commas or tabs; at most `count`.
int SplitFields(QByteArrayView line, QByteArrayView* fields, int count) {
  int n = 0;
  qsizetype i = 0;
  while (i <= line.size() && n < count) {
    qsizetype start = i, stop = i;
    if (i < line.size() && line[i] == '"') {
      start = i + 1;
      stop = start;
      while (stop < line.size() && line[stop] != '"') ++stop;
      i = stop + 1;
      while (i < line.size() && line[i] != ',' && line[i] != '\t') ++i;
    } else {
      while (stop < line.size() && line[stop] != ',' && line[stop] != '\t') ++stop;
      i = stop;
    }
    fields[n++] = line.sliced(start, stop - start);
    ++i;
  }
  return n;
}

int Digits(QByteArrayView text, qsizetype from, qsizetype count) {
  if (from < 0 || from + count > text.size()) return -1;
  int value = 0;
  for (qsizetype k = from; k < from + count; ++k) {
    const char c = text[k];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "HH:MM:SS" or "HH:MM:SS.mmm" as milliseconds of the day; -1 otherwise.
int64_t TimeOfDayMs(QByteArrayView text) {
  text = text.trimmed();
  if (text.size() < 8 || text[2] != ':' || text[5] != ':') return -1;
  const int h = Digits(text, 0, 2), m = Digits(text, 3, 2), s = Digits(text, 6, 2);
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return -1;
  int ms = 0;
  if (text.size() > 8) {
    if (text[8] != '.') return -1;
    const qsizetype digits = std::min<qsizetype>(text.size() - 9, 3);
    ms = Digits(text, 9, digits);
    if (ms < 0 || digits == 0) return -1;
    for (qsizetype k = digits; k < 3; ++k) ms *= 10;
  }
  return ((h * 60 + m) * 60 + s) * 1000LL + ms;
}

// "MM/DD/YYYY" as whole days; -1 otherwise.
double SlashDate(QByteArrayView text) {
  text = text.trimmed();
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return -1;
  TDateTime day = 0;
  return TryEncodeDate(Digits(text, 6, 4), Digits(text, 0, 2), Digits(text, 3, 2), day) ? day : -1;
}

// "27 Jan 09" or "14 Jun 2025" as whole days; -1 otherwise.
double NamedDate(QByteArrayView text) {
  static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  QByteArrayView parts[3];
  text = text.trimmed();
  int n = 0;
  qsizetype i = 0;
  while (i < text.size() && n < 3) {
    while (i < text.size() && text[i] == ' ') ++i;
    const qsizetype start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) parts[n++] = text.sliced(start, i - start);
  }
  if (n != 3 || parts[1].size() != 3) return -1;
  int month = 0;
  for (int k = 0; k < 12; ++k)
    if (QByteArrayView(months[k]).compare(parts[1], Qt::CaseInsensitive) == 0) month = k + 1;
  const int day = Digits(parts[0], 0, parts[0].size());
  int year = Digits(parts[2], 0, parts[2].size());
  if (parts[2].size() == 2 && year >= 0) year += year < 70 ? 2000 : 1900;
  TDateTime value = 0;
  return month > 0 && TryEncodeDate(year, month, day, value) ? value : -1;
}

}  // namespace

void LogClock::Take(QByteArrayView line) {
  // Every line of the log comes here: its bytes are looked at directly, not through searches that
  // each cost a setup per line.
  // A capture written as UTF-8 text may begin with its byte order mark.
  if (line.size() >= 3 && line[0] == '\xEF' && line[1] == '\xBB' && line[2] == '\xBF') line = line.sliced(3);
  if (line.size() >= 2 && line[0] == '#' && line[1] == '#') TakeCaptureTime(line.sliced(2));
  // The record the decoder takes: text before the first "$" (a capture's "##" time line, say) is
  // none, and of a line that runs on into another record only the last counts.
  const char* const data = line.data();
  const char* const end = data + line.size();
  const void* first = line.isEmpty() ? nullptr : std::memchr(data, '$', size_t(line.size()));
  if (!first) return;
  const char* startAt = static_cast<const char*>(first);
  // The line ends at its first CR or LF; each is looked for in one search.
  const char* stopAt = end;
  if (const void* lf = std::memchr(startAt, '\n', size_t(end - startAt))) stopAt = static_cast<const char*>(lf);
  if (const void* cr = std::memchr(startAt, '\r', size_t(stopAt - startAt))) stopAt = static_cast<const char*>(cr);
  while (const void* next = std::memchr(startAt + 1, '$', size_t(stopAt - startAt - 1)))
    startAt = static_cast<const char*>(next);
  const QByteArrayView record(startAt, stopAt - startAt);
  if (record.size() < 4 || (record[2] != ',' && record[2] != '\t')) return;
  QByteArrayView fields[6];
  const char kind = record[1];
  if (kind == 'I') {
    if (SplitFields(record, fields, 3) == 3) {
      const double day = NamedDate(fields[2]);
      if (day >= 0 && (day_ < 0 || guessedDay_)) TakeDate(day);
    }
  } else if (kind == 'F') {
    if (SplitFields(record, fields, 4) == 4) {
      const int64_t ms = TimeOfDayMs(fields[3]);
      if (ms < 0) return;
      if (day_ < 0) {
        day_ = std::trunc(captured_ > 0 ? captured_ : ::Now());
        guessedDay_ = true;
      }
      TDateTime time = day_ + static_cast<double>(ms) / kMsPerDay;
      if (known_ && heartbeatCaptured_ > 0 && captured_ > heartbeatCaptured_) {
        // The capture's time lines say how long passed since the last heartbeat: this one lies on
        // the day nearest that (a capture joined from two evenings, whose time of day went back).
        const double days = std::round(time_ + (captured_ - heartbeatCaptured_) - time);
        day_ += days;
        time += days;
      } else if (known_ && time < time_ - 0.5) {
        // A heartbeat far behind the log's time went past midnight.
        day_ += 1;
        time += 1;
      }
      heartbeatCaptured_ = captured_;
      Advance(time, true);
    }
  } else if (kind == 'L') {
    if (SplitFields(record, fields, 6) == 6) {
      // A log's crossings carry one date for hours: the last one read is read once.
      const QByteArrayView dateText = fields[4].trimmed();
      if (dateText != QByteArrayView(lastDateText_)) {
        lastDateText_ = dateText.toByteArray();
        lastDate_ = SlashDate(dateText);
      }
      const double day = lastDate_;
      const int64_t ms = TimeOfDayMs(fields[5]);
      if (day < 0 || ms < 0) return;
      if (day_ < 0 || guessedDay_ || day > day_) TakeDate(day);
      Advance(day + static_cast<double>(ms) / kMsPerDay, false);
    }
  }
}

void LogClock::TakeCaptureTime(QByteArrayView stamp) {
  // "YYYY-MM-DD HH:MM:SS.fff", written by the recording relay when each packet came.
  if (stamp.size() < 19 || stamp[4] != '-' || stamp[7] != '-' || stamp[10] != ' ') return;
  const int year = Digits(stamp, 0, 4), month = Digits(stamp, 5, 2), day = Digits(stamp, 8, 2);
  qsizetype end = 11;
  while (end < stamp.size() && stamp[end] != '\r' && stamp[end] != '\n') ++end;
  const int64_t ms = TimeOfDayMs(stamp.sliced(11, end - 11));
  TDateTime date = 0;
  if (ms < 0 || year < 0 || month < 0 || day < 0 || !TryEncodeDate(year, month, day, date)) return;
  captured_ = date + static_cast<double>(ms) / kMsPerDay;
}

void LogClock::TakeDate(double day) {
  // Times read before the log named its day move to that day.
  if (guessedDay_ && known_) {
    time_ += day - day_;
    given_ += day - day_;
  }
  day_ = day;
  guessedDay_ = false;
}

void LogClock::Advance(TDateTime time, bool heartbeat) {
  if (known_ && (time <= time_ || (!heartbeat && time > time_ + kCrossingLeadDays))) return;
  known_ = true;
  time_ = time;
  since_.start();
}

TDateTime LogClock::Time() const { return known_ ? time_ : captured_; }

void LogClock::SetPace(double pace) {
  pace_ = std::isfinite(pace) && pace > 0 ? pace : 0.0;
  if (known_) {
    time_ = std::max(time_, given_);
    since_.start();
  }
}

void LogClock::StandAtLogEnd() {
  pace_ = 0;
  given_ = time_;
}

TDateTime LogClock::Now() {
  if (!known_) return captured_;
  TDateTime now = time_;
  if (pace_ > 0 && since_.isValid())
    now += std::min(static_cast<double>(since_.elapsed()) * pace_, kPaceLeadMs) / kMsPerDay;
  given_ = std::max(given_, now);
  return given_;
}

void LogClock::Reset() { *this = LogClock(); }

void FollowLogClock(LogClock& clock, InputDrain& drain) {
  drain.Listen(clock);
  SetFeedClock([&clock] { return clock.Now(); }, [&clock] { return clock.Known(); });
  SetFeedCaptureClock([&clock] { return clock.CaptureTime(); });
}

void StopFollowingLogClock(LogClock& clock, InputDrain& drain) {
  drain.Leave(clock);
  SetFeedClock({});
  SetFeedCaptureClock({});
}
