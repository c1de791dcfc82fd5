#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include "widgets/PictureFiles.h"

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
