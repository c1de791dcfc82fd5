/*
 * Checks the host queries against whatever machine runs them, so those expectations are about
 * form, such as a length limit or a dotted quad, rather than exact values. Exact results are
 * expected where a test builds its own input: a hand-linked address list, a file with a set
 * timestamp, an in-memory device. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <vector>

#include "platform/Errors.h"
#include "utils/SystemInfo.h"

TEST(SystemInfo, NamesAndAddresses) {
  EXPECT_LE(GetMachineName().size(), 256);
  EXPECT_FALSE(GetLoginUserName().isEmpty());
  for (const QString& address : GetIPAddressList()) {
    static const QRegularExpression dotted(R"(^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$)");
    EXPECT_TRUE(dotted.match(address).hasMatch()) << address.toStdString();
    EXPECT_NE(address, "127.0.0.1");
  }
}

// Adapter by adapter in the order they first appear, IPv4 only, loopback left out.
TEST(SystemInfo, AddressesOfTheAdapterList) {
  struct Entry {
    const char* adapter;
    const char* address;  // nullptr: an entry without an address
    int family;
    unsigned flags;
  };
  const Entry entries[] = {
      {"lo", "127.0.0.1", AF_INET, IFF_UP | IFF_LOOPBACK},
      {"eth0", "10.0.0.5", AF_INET, IFF_UP},
      {"eth0", nullptr, AF_INET6, IFF_UP},
      {"wlan0", "192.168.1.9", AF_INET, IFF_UP},
      {"tun0", nullptr, AF_INET, IFF_UP},
      {"eth0", "10.0.0.6", AF_INET, IFF_UP},
  };
  // All three vectors get their full size up front because the list holds raw pointers into them;
  // growing one later could move its elements and leave ifa_next or ifa_addr dangling.
  std::vector<ifaddrs> list(std::size(entries));
  std::vector<sockaddr_in> addresses(std::size(entries));
  std::vector<sockaddr_in6> v6(std::size(entries));
  for (size_t i = 0; i < list.size(); ++i) {
    const Entry& e = entries[i];
    list[i] = ifaddrs{};
    list[i].ifa_next = i + 1 < list.size() ? &list[i + 1] : nullptr;
    list[i].ifa_name = const_cast<char*>(e.adapter);
    list[i].ifa_flags = e.flags;
    if (e.family == AF_INET6) {
      v6[i] = sockaddr_in6{};
      v6[i].sin6_family = AF_INET6;
      list[i].ifa_addr = reinterpret_cast<sockaddr*>(&v6[i]);
    } else if (e.address) {
      addresses[i] = sockaddr_in{};
      addresses[i].sin_family = AF_INET;
      ASSERT_EQ(inet_pton(AF_INET, e.address, &addresses[i].sin_addr), 1);
      list[i].ifa_addr = reinterpret_cast<sockaddr*>(&addresses[i]);
    }
  }
  EXPECT_EQ(IPv4AddressesOf(list.data()), (QStringList{"10.0.0.5", "10.0.0.6", "192.168.1.9"}));
  EXPECT_TRUE(IPv4AddressesOf(nullptr).isEmpty());
}

TEST(SystemInfo, GetFileDate) {
  QTemporaryDir dir;
  const QString path = dir.filePath("log.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QDateTime stamp(QDate(2023, 6, 10), QTime(14, 30, 17, 450));
  // The time is set on a second opening with nothing written after it, since a later write would
  // move the modification time again.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
  file.close();
  // 17.450 s comes back as 16 s, which fits steps of two seconds rounded down, not rounding to the
  // nearest second.
  EXPECT_EQ(GetFileDate(path), QDateTime(QDate(2023, 6, 10), QTime(14, 30, 16)));

  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  EXPECT_GE(GetFileDate(dir.filePath("missing")), before);
  EXPECT_GE(GetFileDate(dir.path()), before);  // a folder is no file
}

TEST(SystemInfo, IsTextFileOpen) {
  QByteArray bytes;
  QBuffer log(&bytes);
  // One buffer goes through every state, so the answer has to follow the device as it is now.
  EXPECT_FALSE(IsTextFileOpen(log));
  for (const QIODevice::OpenMode mode : {QIODevice::WriteOnly, QIODevice::ReadOnly, QIODevice::Append}) {
    log.open(mode);
    EXPECT_TRUE(IsTextFileOpen(log)) << int(mode);
    log.close();
    EXPECT_FALSE(IsTextFileOpen(log));
  }
}

TEST(SystemInfo, KnownFoldersAndResources) {
  EXPECT_FALSE(GetKnownFolderPath(kFolderIdDownloads).isEmpty());
  EXPECT_FALSE(GetKnownFolderPath(kFolderIdInternetCache).isEmpty());
  EXPECT_TRUE(GetKnownFolderPath(QUuid::createUuid()).isEmpty());
  EXPECT_FALSE(DebugLogEnabled());
}
