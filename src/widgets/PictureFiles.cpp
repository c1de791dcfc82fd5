/*
 * Loads a picture in stages, cheapest check first: the file's existence and length, then the
 * dimensions the reader reports, and last the decoding. Each refusal returns a null image through
 * one helper that fills in the reason, and success clears it.
 */
#include "widgets/PictureFiles.h"

#include <QFileInfo>
#include <QImageReader>

QImage LoadPicture(const QString& file, QSize fitInto, QString* why) {
  const auto refuse = [why](const QString& reason) {
    if (why) *why = reason;
    return QImage();
  };
  const QFileInfo info(file);
  if (file.isEmpty() || !info.isFile()) return refuse(QStringLiteral("no such file: ") + file);
  if (info.size() > kMaxPictureFileBytes) return refuse(QStringLiteral("picture file too large: ") + file);
  QImageReader reader(file);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return refuse(QStringLiteral("not a picture: ") + file);
  if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
    return refuse(QStringLiteral("picture too large: ") + file + QStringLiteral(" (") + QString::number(size.width()) +
                  u'x' + QString::number(size.height()) + u')');
  if (!fitInto.isValid() || fitInto.isEmpty()) fitInto = QSize(kPictureFitSide, kPictureFitSide);
  // Shrinks only: 4000 x 2000 into 1024 x 1024 becomes 1024 x 512. A very flat picture such as
  // 20000 x 10 would round to a height of 0, so each side is kept at 1 or more.
  if (size.width() > fitInto.width() || size.height() > fitInto.height())
    reader.setScaledSize(size.scaled(fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  QImage image = reader.read();
  if (image.isNull())
    return refuse(QStringLiteral("not a picture: ") + file + QStringLiteral(" (") + reader.errorString() + u')');
  if (why) why->clear();
  return image;
}
