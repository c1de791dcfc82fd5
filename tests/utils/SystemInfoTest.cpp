#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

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

TEST(SystemInfo, GetFileDate) {
  QTemporaryDir dir;
  const QString path = dir.filePath("log.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QDateTime stamp(QDate(2023, 6, 10), QTime(14, 30, 17, 450));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
  file.close();
  EXPECT_EQ(GetFileDate(path), QDateTime(QDate(2023, 6, 10), QTime(14, 30, 16)));

  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  EXPECT_GE(GetFileDate(dir.filePath("missing")), before);
  EXPECT_GE(GetFileDate(dir.path()), before);  // a folder is no file
}

TEST(SystemInfo, IsTextFileOpen) {
  QByteArray bytes;
  QBuffer log(&bytes);
  EXPECT_FALSE(IsTextFileOpen(log));
  log.open(QIODevice::WriteOnly);
  EXPECT_TRUE(IsTextFileOpen(log));
  log.close();
  EXPECT_FALSE(IsTextFileOpen(log));
}

TEST(SystemInfo, KnownFoldersAndResources) {
  EXPECT_FALSE(GetKnownFolderPath(kFolderIdDownloads).isEmpty());
  EXPECT_FALSE(GetKnownFolderPath(kFolderIdInternetCache).isEmpty());
  EXPECT_TRUE(GetKnownFolderPath(QUuid::createUuid()).isEmpty());
  EXPECT_THROW(ExtractResourceToTemp("NoSuchResource", "x.dll"), EInOutError);
  EXPECT_FALSE(DebugLogEnabled());
}
