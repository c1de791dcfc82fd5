/*
 * Answers questions about the computer, its user, its network addresses, file dates and standard
 * folders through Qt and POSIX calls, keeping no state between them. A failed lookup of a name or
 * address gives an empty result, not an error. The address query only obtains and frees the
 * system's list; the walk over it is a separate function that reads a list its caller owns.
 */
#include "utils/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/Errors.h"

namespace {
constexpr qsizetype kMaxNameLength = 256;
}  // namespace

QString GetMachineName() { return QSysInfo::machineHostName().left(kMaxNameLength); }

QString GetLoginUserName() {
  QString name = qEnvironmentVariable("USER");
  if (name.isEmpty()) name = qEnvironmentVariable("LOGNAME");
  if (name.isEmpty()) {
    passwd entry{};
    passwd* found = nullptr;
    // Holds the strings that entry points to, so the name must be copied out before this block
    // ends.
    char buffer[4096];
    // A user id without an entry also returns 0, with found left null, hence both tests.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
      name = QString::fromLocal8Bit(found->pw_name);
  }
  return name.left(kMaxNameLength);
}

QStringList GetIPAddressList() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  const QStringList addresses = IPv4AddressesOf(list);
  freeifaddrs(list);
  return addresses;
}

QStringList IPv4AddressesOf(const ifaddrs* list) {
  QStringList addresses;
  // getifaddrs lists per address; keep adapters in the order they first appear.
  QStringList adapters;
  // Runs parallel to adapters, one group per name at the same index: eth0 A, wlan0 B, eth0 C comes
  // out as A, C, B.
  QList<QStringList> perAdapter;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface may carry no address, so the null test must precede the family test.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
    const QString adapter = QString::fromLocal8Bit(a->ifa_name);
    qsizetype index = adapters.indexOf(adapter);
    if (index < 0) {
      index = adapters.size();
      adapters.append(adapter);
      perAdapter.append(QStringList());
    }
    perAdapter[index].append(QString::fromLatin1(text));
  }
  for (const QStringList& group : perAdapter) addresses += group;
  return addresses;
}

QDateTime GetFileDate(const QString& FileName) {
  const QFileInfo info(FileName);
  if (!info.exists() || info.isDir()) return QDateTime::currentDateTime();
  const QDateTime written = info.lastModified().toLocalTime();
  const QTime t = written.time();
  // Drops milliseconds too: 12:30:47.900 becomes 12:30:46.
  return QDateTime(written.date(), QTime(t.hour(), t.minute(), t.second() - t.second() % 2));
}

// ReadWrite is the read and write bits together, so either one alone passes.
bool IsTextFileOpen(const QIODevice& File) { return File.isOpen() && (File.openMode() & QIODevice::ReadWrite) != 0; }

QString GetKnownFolderPath(const QUuid& FolderID) {
  if (FolderID == kFolderIdDownloads) return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (FolderID == kFolderIdInternetCache) return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  return {};
}
