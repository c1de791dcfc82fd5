/*
 * Stands in for a printer by giving print code a real QPainter whose engine keeps text and
 * discards all other drawing. TextRecordingJob owns the device and the painter, the device owns
 * the engine, and each text item drawn lands in the engine's list. Tests read that list back
 * through Texts() or Drawn(), also after End().
 */
#pragma once

// A print job whose pages record the texts drawn on them, with their positions: what a print puts
// on paper, read back without a PDF reader.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <QTextItem>
#include <memory>
#include <vector>

#include "widgets/GridPrinting.h"

namespace testsupport {

struct DrawnText {
  QString text;
  QPointF at;
};

class TextRecordingEngine : public QPaintEngine {
 public:
  // Claiming every feature keeps QPainter from emulating any. Transforms are thus left to the
  // engine, and updateState() ignores them, so recorded positions are in the painter's own
  // coordinates.
  TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  // QPainter refuses to paint on a device whose engine returns false here.
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override { texts.push_back({item.text(), p}); }
  Type type() const override { return QPaintEngine::User; }
  std::vector<DrawnText> texts;
};

class TextRecordingDevice : public QPaintDevice {
 public:
  TextRecordingDevice(QSize size, int dpi) : size_(size), dpi_(dpi) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  std::vector<DrawnText>& Texts() const { return engine_.texts; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return dpi_;
      case PdmDepth: return 32;
      // Integer arithmetic with 25.4 mm to the inch, rounded down: 2480 dots at 300 dpi give 209
      // mm.
      case PdmWidthMM: return size_.width() * 254 / dpi_ / 10;
      case PdmHeightMM: return size_.height() * 254 / dpi_ / 10;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  QSize size_;
  int dpi_;
  // Mutable because paintEngine() is const yet must hand out a pointer through which the painter
  // changes the engine.
  mutable TextRecordingEngine engine_;
};

class TextRecordingJob : public PrintJob {
 public:
  // Painting begins here. The size and resolution must match the values returned by the getters
  // below.
  TextRecordingJob() : device_(QSize(2480, 3508), 300), painter_(&device_) {}
  QPainter& Painter() override { return painter_; }
  int PageWidth() const override { return 2480; }
  int PageHeight() const override { return 3508; }
  int DpiX() const override { return 300; }
  int DpiY() const override { return 300; }
  // Only the count changes: texts of all pages share one list without a page mark.
  void NewPage() override { ++pages; }
  void End() override { painter_.end(); }
  QStringList Texts() const {
    QStringList all;
    for (const DrawnText& t : device_.Texts()) all << t.text;
    return all;
  }
  const std::vector<DrawnText>& Drawn() const { return device_.Texts(); }
  int pages = 1;

 private:
  TextRecordingDevice device_;
  // Declared after device_ so that it is built after the device it paints on and destroyed before
  // it.
  QPainter painter_;
};

}  // namespace testsupport
