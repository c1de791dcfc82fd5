/*
 * Decodes pictures from memory or from a file, within bounds, and keeps the results for files.
 * DecodePicture and LoadPicture both end in Decode, which checks the claimed size before reading
 * pixels and scales large pictures down as it reads. LoadPicture first looks in one shared
 * PictureCache, guarded by its lock, where a refused picture is kept like a decoded one. The lock
 * is free while a file is decoded, so a slow picture does not hold up callers whose picture is
 * already cached.
 */
#include "utils/Pictures.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <climits>
#include <list>
#include <map>
#include <mutex>
#include <tuple>

namespace {

std::atomic<int64_t> decodes{0};

QString SizeText(QSize size) { return QString::number(size.width()) + u'x' + QString::number(size.height()); }

// The size a PNG's header chunk claims, read from its first bytes: the PNG reader reads further
// before it tells the size, and refuses a header alone as no picture.
QSize PngHeaderSize(QIODevice& device) {
  // peek leaves the position alone, so the image reader still starts at the first byte. The 24
  // bytes are the 8-byte signature, the length and name of the first chunk, then width and height.
  const QByteArray head = device.peek(24);
  if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR") return {};
  const auto word = [&head](int at) {
    return (quint32(quint8(head[at])) << 24) | (quint32(quint8(head[at + 1])) << 16) |
           (quint32(quint8(head[at + 2])) << 8) | quint32(quint8(head[at + 3]));
  };
  const quint32 width = word(16), height = word(20);
  if (width == 0 || height == 0) return {};
  // A side above INT_MAX would turn negative and slip past the limits; clamped, it is still far
  // above kMaxPictureSide and refused.
  return QSize(int(std::min<quint32>(width, INT_MAX)), int(std::min<quint32>(height, INT_MAX)));
}

QImage Decode(QIODevice& device, const QString& name, QSize fitInto, QString* why) {
  const auto refuse = [why](const QString& reason) {
    if (why) *why = reason;
    return QImage();
  };
  // The product is taken in 64 bits. 5000 x 4000 gives 20,000,000 pixels, above the 16,777,216
  // allowed, so it passes only as a JPEG.
  const auto tooLarge = [](QSize size, bool scaledDecode) {
    return size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
           (!scaledDecode && int64_t(size.width()) * size.height() > kMaxPicturePixels);
  };
  if (const QSize claimed = PngHeaderSize(device); claimed.isValid() && tooLarge(claimed, false))
    return refuse(QStringLiteral("picture too large: ") + name + QStringLiteral(" (") + SizeText(claimed) + u')');
  QImageReader reader(&device);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return refuse(QStringLiteral("not a picture: ") + name);
  if (tooLarge(size, reader.format() == "jpeg"))
    return refuse(QStringLiteral("picture too large: ") + name + QStringLiteral(" (") + SizeText(size) + u')');
  if (!fitInto.isValid() || fitInto.isEmpty()) fitInto = QSize(kPictureFitSide, kPictureFitSide);
  // Only shrinks. 5000 x 10 into 100 x 100 would come out as 100 x 0, so each side is raised to at
  // least 1.
  if (size.width() > fitInto.width() || size.height() > fitInto.height())
    reader.setScaledSize(size.scaled(fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  ++decodes;
  QImage image = reader.read();
  if (image.isNull())
    return refuse(QStringLiteral("not a picture: ") + name + QStringLiteral(" (") + reader.errorString() + u')');
  if (why) why->clear();
  return image;
}

// The decoded pictures by file and size, the oldest forgotten first past a few screens' worth.
class PictureCache {
 public:
  struct Key {
    QString path;
    int width, height;
    bool operator<(const Key& other) const {
      return std::tie(path, width, height) < std::tie(other.path, other.width, other.height);
    }
  };
  struct Entry {
    QDateTime changed;
    qint64 size;
    QImage image;
    QString why;
    std::list<Key>::iterator age;
  };

  std::mutex lock;
  std::map<Key, Entry> entries;
  std::list<Key> ages;  // the newest first
  qint64 bytes = 0;

  // The caller holds lock. The old entry goes first, or its bytes would stay counted and emplace
  // would keep it. The newest entry survives even when it alone exceeds the limit.
  void Put(const Key& key, Entry entry) {
    Drop(key);
    ages.push_front(key);
    entry.age = ages.begin();
    bytes += entry.image.sizeInBytes();
    entries.emplace(key, std::move(entry));
    while ((bytes > kMaxBytes || entries.size() > kMaxEntries) && ages.size() > 1) Drop(ages.back());
  }
  void Drop(const Key& key) {
    const auto found = entries.find(key);
    if (found == entries.end()) return;
    bytes -= found->second.image.sizeInBytes();
    // key may refer into ages itself, as when Put drops ages.back(), so it must not be read after
    // this line.
    ages.erase(found->second.age);
    entries.erase(found);
  }
  void Clear() {
    entries.clear();
    ages.clear();
    bytes = 0;
  }

 private:
  static constexpr qint64 kMaxBytes = 128 * 1024 * 1024;
  static constexpr size_t kMaxEntries = 1024;
};

PictureCache& Cache() {
  static PictureCache cache;
  return cache;
}

}  // namespace

QImage DecodePicture(const QByteArray& bytes, QSize fitInto, QString* why) {
  if (bytes.size() > kMaxPictureFileBytes) {
    if (why) *why = QStringLiteral("picture file too large");
    return QImage();
  }
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  return Decode(buffer, QStringLiteral("(memory)"), fitInto, why);
}

QImage LoadPicture(const QString& file, QSize fitInto, QString* why) {
  const auto refuse = [why](const QString& reason) {
    if (why) *why = reason;
    return QImage();
  };
  const QFileInfo info(file);
  if (file.isEmpty() || !info.isFile()) return refuse(QStringLiteral("no such file: ") + file);
  if (info.size() > kMaxPictureFileBytes) return refuse(QStringLiteral("picture file too large: ") + file);
  // Done before the key is made, so no size and an explicit 1024 x 1024 share one entry.
  if (!fitInto.isValid() || fitInto.isEmpty()) fitInto = QSize(kPictureFitSide, kPictureFitSide);
  const PictureCache::Key key{info.absoluteFilePath(), fitInto.width(), fitInto.height()};
  // Read before decoding: a file changed meanwhile is stored with its old time, and the next load
  // sees the difference.
  const QDateTime changed = info.lastModified();
  PictureCache& cache = Cache();
  {
    const std::lock_guard<std::mutex> hold(cache.lock);
    if (const auto found = cache.entries.find(key); found != cache.entries.end()) {
      if (found->second.changed == changed && found->second.size == info.size()) {
        // A refused file is remembered too, so a grid that asks at every refresh does not read it again.
        if (why) *why = found->second.why;
        return found->second.image;
      }
    }
  }
  QFile device(file);
  QImage image;
  // Local, so that the reason is cached even when the caller passes no why.
  QString reason;
  if (!device.open(QIODevice::ReadOnly))
    reason = QStringLiteral("no such file: ") + file;
  else
    image = Decode(device, file, fitInto, &reason);
  {
    const std::lock_guard<std::mutex> hold(cache.lock);
    cache.Put(key, PictureCache::Entry{changed, info.size(), image, reason, {}});
  }
  if (why) *why = reason;
  return image;
}

int64_t PictureDecodes() { return decodes.load(); }

void ForgetPictures() {
  PictureCache& cache = Cache();
  const std::lock_guard<std::mutex> hold(cache.lock);
  cache.Clear();
}
