#pragma once

// Figures of this process a benchmark reports beside its times.

#include <QByteArray>
#include <QFile>
#include <ctime>

// CPU time of the calling thread, in seconds.
inline double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A figure of /proc/self/status in MB: "VmRSS" (resident now) or "VmHWM" (the peak).
inline double StatusMb(const QByteArray& key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key + ':')) return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// Resident memory of this process now, in MB (VmRSS).
inline double ResidentMb() { return StatusMb("VmRSS"); }

// The peak resident memory since the last ResetPeakResident, in MB (VmHWM).
inline double PeakResidentMb() { return StatusMb("VmHWM"); }
// Starts the peak again from what is resident now (Linux: "5" to clear_refs).
inline bool ResetPeakResident() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}
