/*
 * Draws simple flag pictures with QPainter and saves as PNG those that a data folder lacks.
 * EnsureFlagImages walks the kinds of FlagImageKinds, leaves existing files alone and has
 * DrawFlagImage paint the others at its default size. The kind string ties the steps together, as
 * it picks the cloth colour and becomes part of the file name.
 */
#include "trackmap/core/FlagImages.h"
#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

QStringList FlagImageKinds() {
  return {QStringLiteral("green"), QStringLiteral("yellow"),  QStringLiteral("red"),
          QStringLiteral("white"), QStringLiteral("checker"), QStringLiteral("unflagged")};
}

QImage DrawFlagImage(const QString& kind, int size) {
  size = std::clamp(size, 12, 512);
  const int height = size * 2 / 3;
  QImage image(size, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const int pole = std::max(2, size / 16);
  painter.fillRect(QRect(0, 0, pole, height), QColor(90, 90, 90));
  // The cloth takes what the pole leaves: at size 48 the image is 48 x 32, the pole 3 wide and the
  // cloth 44 x 24.
  const QRect cloth(pole, 1, size - pole - 1, height * 3 / 4);
  if (kind == u"checker") {
    const int cells = 6;
    // Fractional cells let six columns fill the cloth exactly: 44 / 6 is 7.33 pixels, and whole
    // pixels would leave a strip bare.
    const double w = cloth.width() / double(cells), h = cloth.height() / 4.0;
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < cells; ++col)
        painter.fillRect(QRectF(cloth.left() + col * w, cloth.top() + row * h, w, h),
                         (row + col) % 2 == 0 ? Qt::black : Qt::white);
  } else {
    QColor fill(170, 170, 170);
    if (kind == u"green")
      fill = QColor(0, 160, 0);
    else if (kind == u"yellow")
      fill = QColor(255, 215, 0);
    else if (kind == u"red")
      fill = QColor(210, 0, 0);
    else if (kind == u"white")
      fill = Qt::white;
    painter.fillRect(cloth, fill);
    // Unflagged: a plain grey cloth crossed out, no flag shown by the track.
    if (kind != u"green" && kind != u"yellow" && kind != u"red" && kind != u"white") {
      painter.setPen(QPen(QColor(110, 110, 110), std::max(1, size / 24)));
      painter.drawLine(cloth.topLeft(), cloth.bottomRight());
      painter.drawLine(cloth.bottomLeft(), cloth.topRight());
    }
  }
  painter.setPen(QPen(QColor(40, 40, 40), 1));
  painter.setBrush(Qt::NoBrush);
  // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height, hence
  // the shrink.
  painter.drawRect(cloth.adjusted(0, 0, -1, -1));
  return image;
}

int EnsureFlagImages(const QString& folder) {
  if (folder.isEmpty()) return 0;
  const QString images = QDir(folder).filePath(QStringLiteral("images"));
  int written = 0;
  for (const QString& kind : FlagImageKinds()) {
    const QString file = QDir(images).filePath(QStringLiteral("flag_") + kind + QStringLiteral(".png"));
    if (QFileInfo::exists(file)) continue;
    // All kinds share this folder, so failing to create it ends the loop.
    if (!QDir().mkpath(images)) return written;
    QSaveFile out(file);
    // The chain stops at the first failure, so a half-encoded picture is never committed; its file
    // stays missing and the next call tries again.
    if (out.open(QIODevice::WriteOnly) && DrawFlagImage(kind).save(&out, "PNG") && CommitSaveFile(out)) ++written;
  }
  return written;
}
