#include "platform/WriteProblems.h"

#include "platform/RawLogClaim.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// Reports waiting to be shown beyond this are counted, not kept: a disk that stays full must not
// grow memory by its messages.
constexpr size_t kMaxWaitingReports = 1000;

struct Reports {
  QMutex mutex;
  std::vector<WriteReport> waiting;
  int64_t failures = 0;
  int64_t refusals = 0;  // failures ever reported, those made good too
  int64_t dropped = 0;
  QString first;
  // The failures that a later write may make good, oldest first, each with its count; past
  // kMaxWaitingReports texts a failure stays one for good.
  std::vector<std::pair<QString, int64_t>> open;
};

Reports& TheReports() {
  static Reports reports;
  return reports;
}

std::atomic<int> waitingRawLogs{0};
std::atomic<int64_t> lostRawLogBytes{0};

}  // namespace

void NoteRawLogWaiting(bool waiting) { waitingRawLogs.fetch_add(waiting ? 1 : -1, std::memory_order_relaxed); }

bool RawLogWaiting() { return waitingRawLogs.load(std::memory_order_relaxed) > 0; }

void NoteRawLogLost(int64_t bytes) {
  if (bytes > 0) lostRawLogBytes.fetch_add(bytes, std::memory_order_relaxed);
}

int64_t RawLogLostBytes() { return lostRawLogBytes.load(std::memory_order_relaxed); }

QString RawLogShortfall() {
  if (RawLogWaiting()) return QStringLiteral("the raw log waits for the disk too");
  const int64_t lost = RawLogLostBytes();
  if (lost > 0)
    return QStringLiteral("the raw log could not keep ") + QString::number(lost) + QStringLiteral(" bytes of the feed");
  return {};
}

void ReportWriteProblem(const QString& text, bool failure) {
  Reports& r = TheReports();
  QMutexLocker lock(&r.mutex);
  if (failure) {
    ++r.failures;
    ++r.refusals;
    if (r.first.isEmpty()) r.first = text;
    auto same = std::find_if(r.open.begin(), r.open.end(), [&](const auto& open) { return open.first == text; });
    if (same != r.open.end())
      ++same->second;
    else if (r.open.size() < kMaxWaitingReports)
      r.open.emplace_back(text, 1);
  }
  if (r.waiting.size() < kMaxWaitingReports)
    r.waiting.push_back({text, failure});
  else
    ++r.dropped;
}

std::vector<WriteReport> TakeWriteReports() {
  Reports& r = TheReports();
  QMutexLocker lock(&r.mutex);
  std::vector<WriteReport> taken;
  taken.swap(r.waiting);
  if (r.dropped > 0) {
    taken.push_back({QString::number(r.dropped) + QStringLiteral(" more write problems (see the error log)"), true});
    r.dropped = 0;
  }
  return taken;
}

int64_t WriteFailureCount() {
  Reports& r = TheReports();
  QMutexLocker lock(&r.mutex);
  return r.failures;
}

int64_t WriteRefusalCount() {
  Reports& r = TheReports();
  QMutexLocker lock(&r.mutex);
  return r.refusals;
}

void WriteFailureMadeGood(const QString& text) {
  Reports& r = TheReports();
  QMutexLocker lock(&r.mutex);
  auto same = std::find_if(r.open.begin(), r.open.end(), [&](const auto& open) { return open.first == text; });
  if (same == r.open.end()) return;
  --r.failures;
  if (--same->second > 0) return;
  r.open.erase(same);
  // The first failure told now is the oldest one that stands.
  if (r.first == text && r.failures == 0) r.first.clear();
  if (r.first == text && !r.open.empty()) r.first = r.open.front().first;
}

QString FirstWriteFailure() {
  Reports& r = TheReports();
  QMutexLocker lock(&r.mutex);
  return r.first;
}

void ResetWriteReports() {
  Reports& r = TheReports();
  QMutexLocker lock(&r.mutex);
  r.waiting.clear();
  r.failures = 0;
  r.refusals = 0;
  r.dropped = 0;
  r.first.clear();
  r.open.clear();
  lostRawLogBytes.store(0, std::memory_order_relaxed);
}
