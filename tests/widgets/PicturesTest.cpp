#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include "utils/Pictures.h"

namespace {

// The signature and header chunk of a PNG that claims width x height and holds no pixels.
QByteArray PngHeader(quint32 width, quint32 height) {
  QByteArray chunk;
  QDataStream out(&chunk, QIODevice::WriteOnly);
  out.writeRawData("IHDR", 4);
  out << width << height << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
  QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
  QDataStream png(&bytes, QIODevice::Append);
  png << quint32(13);
  png.writeRawData(chunk.constData(), int(chunk.size()));
  png << quint32(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(chunk.size())));
  return bytes;
}

}  // namespace

// A large picture is decoded at the size it is drawn; one whose header claims a size no window
// draws is refused before anything is decoded, as are files that are no picture or too large.
TEST(PictureFiles, LargePicturesAreDecodedAtTheSizeDrawnOrRefused) {
  QTemporaryDir dir;
  const QString big = dir.filePath(QStringLiteral("big.png"));
  QImage picture(3000, 1500, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(big));
  EXPECT_EQ(LoadPicture(big, QSize(200, 200)).size(), QSize(200, 100));
  EXPECT_EQ(LoadPicture(big).size(), QSize(kPictureFitSide, kPictureFitSide / 2));
  const QString small = dir.filePath(QStringLiteral("small.png"));
  ASSERT_TRUE(picture.copy(0, 0, 40, 30).save(small));
  EXPECT_EQ(LoadPicture(small, QSize(200, 200)).size(), QSize(40, 30)) << "never enlarged";

  QString why;
  const QString claim = dir.filePath(QStringLiteral("claim.png"));
  QFile file(claim);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(PngHeader(20001, 10));
  file.close();
  EXPECT_TRUE(LoadPicture(claim, QSize(64, 64), &why).isNull());
  EXPECT_FALSE(why.isEmpty());
  // Sides a window might draw, but more pixels than a flag or logo needs: refused from the header,
  // as the flags of 19999 x 19999 that held the start are.
  struct Claim {
    quint32 width, height;
  };
  for (const Claim& c : {Claim{19999, 19999}, Claim{5000, 4000}, Claim{16000, 1100}}) {
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(PngHeader(c.width, c.height));
    file.close();
    const int64_t before = PictureDecodes();
    EXPECT_TRUE(LoadPicture(claim, QSize(256, 256), &why).isNull());
    EXPECT_TRUE(why.startsWith(QStringLiteral("picture too large: "))) << why.toStdString();
    EXPECT_EQ(PictureDecodes(), before) << c.width << 'x' << c.height << " was decoded";
    EXPECT_TRUE(DecodePicture(PngHeader(c.width, c.height), QSize(256, 256), &why).isNull());
    EXPECT_TRUE(why.startsWith(QStringLiteral("picture too large: "))) << why.toStdString();
  }

  const QString text = dir.filePath(QStringLiteral("text.png"));
  QFile notPicture(text);
  ASSERT_TRUE(notPicture.open(QIODevice::WriteOnly));
  notPicture.write("not a picture");
  notPicture.close();
  EXPECT_TRUE(LoadPicture(text, {}, &why).isNull());
  EXPECT_TRUE(why.startsWith(QStringLiteral("not a picture: "))) << why.toStdString();
  EXPECT_TRUE(LoadPicture(dir.filePath(QStringLiteral("none.png")), {}, &why).isNull());
  EXPECT_TRUE(why.startsWith(QStringLiteral("no such file: "))) << why.toStdString();
}

// Every scoreboard asks for the same flags: a file is decoded once for each size it is drawn at,
// and again only when it changes.
TEST(PictureFiles, EachPictureIsDecodedOnceForEachSizeUntilItChanges) {
  ForgetPictures();
  QTemporaryDir dir;
  const QString flag = dir.filePath(QStringLiteral("GreenFlag.png"));
  QImage picture(600, 400, QImage::Format_RGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(flag));
  const int64_t first = PictureDecodes();
  for (int board = 0; board < 6; ++board) EXPECT_EQ(LoadPicture(flag, QSize(256, 256)).size(), QSize(256, 170));
  EXPECT_EQ(PictureDecodes(), first + 1);
  EXPECT_EQ(LoadPicture(flag, QSize(60, 60)).size(), QSize(60, 40));
  EXPECT_EQ(PictureDecodes(), first + 2);

  // A file that is no picture is refused from its header, never decoded.
  const QString text = dir.filePath(QStringLiteral("Make.png"));
  QFile bad(text);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a picture");
  bad.close();
  QString why;
  EXPECT_TRUE(LoadPicture(text, QSize(60, 60), &why).isNull());
  EXPECT_TRUE(LoadPicture(text, QSize(60, 60), &why).isNull());
  EXPECT_TRUE(why.startsWith(QStringLiteral("not a picture: "))) << why.toStdString();
  EXPECT_EQ(PictureDecodes(), first + 2);

  // A rewritten file (another size) is read again.
  ASSERT_TRUE(picture.copy(0, 0, 100, 50).save(flag));
  EXPECT_EQ(LoadPicture(flag, QSize(256, 256)).size(), QSize(100, 50));
  EXPECT_EQ(PictureDecodes(), first + 3);
  ForgetPictures();
  EXPECT_EQ(LoadPicture(flag, QSize(256, 256)).size(), QSize(100, 50));
  EXPECT_EQ(PictureDecodes(), first + 4);
}
