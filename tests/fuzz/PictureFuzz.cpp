// Fuzz entry of picture loading: the bytes are a picture file (a flag, a logo, a car picture) read
// through the program's bounded loader at the sizes the windows ask. A picture comes back within
// the size asked, or a null picture with a reason; never a crash.

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <zlib.h>

#include "FuzzSupport.h"
#include "utils/Pictures.h"

namespace {

QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

std::vector<QByteArray> PictureSeeds() {
  QImage flag(24, 16, QImage::Format_ARGB32);
  flag.fill(Qt::red);
  for (int x = 0; x < 24; ++x) flag.setPixel(x, 8, 0xFFFFFFFF);
  const QImage tall = flag.scaled(6, 40);
  // A header that claims a huge picture (19999 x 19999) in a few bytes, its checksum made good.
  QByteArray huge = Encoded(flag, "PNG");
  for (const int at : {16, 20}) {
    huge[at] = '\x00', huge[at + 1] = '\x00', huge[at + 2] = '\x4E', huge[at + 3] = '\x1F';
  }
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.constData() + 12), 17);
  for (int i = 0; i < 4; ++i) huge[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
  return {Encoded(flag, "PNG"),
          Encoded(tall, "PNG"),
          Encoded(flag, "BMP"),
          Encoded(flag, "JPG"),
          Encoded(flag, "PPM"),
          Encoded(flag, "XPM"),
          huge};
}

QTemporaryDir* dir = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz_picture";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  fuzzsupport::WriteSeedsIfAsked(PictureSeeds);
  dir = new QTemporaryDir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString file = dir->filePath(QStringLiteral("picture.png"));
  if (!fuzzsupport::WriteWholeFile(file, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))) return 0;
  for (const QSize fit : {QSize(), QSize(32, 20), QSize(512, 256)}) {
    QString why;
    const QImage picture = LoadPicture(file, fit, &why);
    const QSize bound = fit.isEmpty() ? QSize(kPictureFitSide, kPictureFitSide) : fit;
    if (picture.isNull() ? why.isEmpty() : !why.isEmpty()) std::abort();
    if (!picture.isNull() && (picture.width() > bound.width() || picture.height() > bound.height())) std::abort();
  }
  return 0;
}
