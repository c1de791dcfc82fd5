#include "grids/cells/ResultPictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <functional>
#include <map>

#include "grids/cells/ResultCells.h"
#include "utils/Pictures.h"
#include "utils/ProgramLocation.h"
#include "utils/TextRoutines.h"

namespace {
// Rectangles given as left, top, right, bottom with right and bottom outside them.
void Fill(QPainter& painter, int l, int t, int r, int b, QRgb colour) {
  if (r > l && b > t) painter.fillRect(QRect(l, t, r - l, b - t), QColor::fromRgba(colour));
}
void Frame(QPainter& painter, int l, int t, int r, int b, QRgb colour) {
  if (r <= l || b <= t) return;
  painter.setPen(QColor::fromRgba(colour));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(l, t, r - l - 1, b - t - 1));
}

bool BlackGrid(TColor gridColor) { return ColorToRGB(gridColor) == 0; }

QImage Blank(QSize size, TColor gridColor) {
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
  image.fill(BlackGrid(gridColor) ? QColor(Qt::black) : QColor(Qt::white));
  return image;
}
}  // namespace

QImage EntryPicture(const QString& value) {
  const QString name = CleanFileName(value);
  if (name.isEmpty()) return QImage();
  // Bounded and kept by the picture loader: a picture that cannot be read is remembered as null
  // too, so it is not read again at each pass.
  return LoadPicture(DataFolder + QStringLiteral("images/") + name + QStringLiteral(".png"), kEntryPictureFit);
}

QImage DrawHybridGauge(QSize size, double level, bool plus, bool star, TColor gridColor) {
  QImage image = Blank(size, gridColor);
  const int v = static_cast<int>(std::lround(level));
  const int w = (image.width() - 5) / 10;
  const int g = w > 2 ? 1 : 0;
  const int bottom = image.height() - 2;
  static const QRgb pairs[5] = {0xFFFF0000, 0xFFFFFF00, 0xFFFFA500, 0xFF00FF00, 0xFF00FFFF};
  QPainter painter(&image);
  for (int k = 1; k <= 10; ++k) {
    if (v <= 10 * (k - 1)) continue;
    const QRgb colour = plus ? 0xFFF5F5F5 : star ? 0xFF0000FF : pairs[(k - 1) / 2];
    Fill(painter, 1 + (k - 1) * w + g, 1, 1 + k * w, bottom, colour);
  }
  // The frame of the bar and the knob at its end, like a battery.
  const int barRight = 10 * w, quarter = (bottom - 1) / 4;
  Frame(painter, 1, 1, barRight, bottom, 0xFFC0C0C0);
  Frame(painter, barRight, 1 + quarter, barRight + 3, bottom - quarter, 0xFFC0C0C0);
  return image;
}

QImage DrawFireBottle(QSize size, double level, bool armed, TColor gridColor, const QFont& font) {
  QImage image = Blank(size, gridColor);
  QColor textColour = BlackGrid(gridColor) ? QColor(Qt::white) : QColor(Qt::black);
  QPainter painter(&image);
  if (level >= 220) {
    Fill(painter, 0, 0, image.width(), image.height(), 0xFF00FF00);
    textColour = Qt::black;
  }
  if (!armed) Frame(painter, 0, 0, image.width(), image.height(), 0xFFFF0000);
  // Text needs the font machinery of a GUI application; a tool without one gets the picture alone.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QString text = FormatResultNumber(level, 0, 6);
    painter.setFont(font);
    painter.setPen(textColour);
    const int width = painter.fontMetrics().horizontalAdvance(text);
    painter.drawText(QPoint(image.width() - width - 5, 1 + painter.fontMetrics().ascent()), text);
  }
  return image;
}

namespace {
// Bounded: cleared when full, as the values on show change slowly.
QImage Remembered(const QString& key, const std::function<QImage()>& draw) {
  static std::map<QString, QImage> pictures;
  auto found = pictures.find(key);
  if (found != pictures.end()) return found->second;
  if (pictures.size() >= 512) pictures.clear();
  return pictures.emplace(key, draw()).first->second;
}

QString SizeKey(QSize size, TColor gridColor) {
  return QString::number(size.width()) + u'x' + QString::number(size.height()) + u'/' +
         QString::number(BlackGrid(gridColor));
}
}  // namespace

QImage HybridGaugeCell(QSize size, double level, bool plus, bool star, TColor gridColor) {
  const QString key = QStringLiteral("H") + SizeKey(size, gridColor) + u'/' + QString::number(std::lround(level)) +
                      u'/' + QString::number(plus) + QString::number(star);
  return Remembered(key, [&] { return DrawHybridGauge(size, level, plus, star, gridColor); });
}

QImage FireBottleCell(QSize size, double level, bool armed, TColor gridColor, const QFont& font) {
  const QString key = QStringLiteral("F") + SizeKey(size, gridColor) + u'/' + FormatResultNumber(level, 0, 6) + u'/' +
                      QString::number(level >= 220) + QString::number(armed) + u'/' + font.key();
  return Remembered(key, [&] { return DrawFireBottle(size, level, armed, gridColor, font); });
}
