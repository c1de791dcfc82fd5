#pragma once

// The thin canvas the printed map is drawn on: pens, brushes, Bezier paths, polylines and text.
// A QPainter back end draws on a printer, a PDF or an image; a recording back end keeps every call
// for tests.

#include <QFont>
#include <QSize>
#include <QString>
#include <vector>

#include "utils/Colours.h"
#include "widgets/CellTable.h"  // ToQColor
#include "utils/Geometry.h"

class QPainter;

class MapCanvas {
 public:
  virtual ~MapCanvas() = default;
  virtual void SetPen(TColor color, int32_t width) = 0;
  // A clear brush draws texts without a box.
  virtual void SetBrush(TColor color, bool clear = false) = 0;
  virtual void SetFont(const QFont& font, TColor color) = 0;
  virtual void SetFontColor(TColor color) = 0;
  virtual const QFont& Font() const = 0;
  virtual TColor FontColor() const = 0;
  virtual TColor BrushColor() const = 0;
  // Cubic segments through a start point and 3k further points, with the pen.
  virtual void PolyBezier(const std::vector<TPoint>& points) = 0;
  virtual void Polyline(const std::vector<TPoint>& points) = 0;
  // A filled rectangle in the brush.
  virtual void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  // Text with its top left at (x, y); an opaque box in the brush behind it unless the brush is clear.
  virtual void TextOut(int32_t x, int32_t y, const QString& text) = 0;
  virtual QSize TextExtent(const QString& text) const = 0;
};

// Holds the pen, brush and font state both back ends share.
class MapCanvasState : public MapCanvas {
 public:
  void SetPen(TColor color, int32_t width) override {
    penColor_ = color;
    penWidth_ = width;
  }
  void SetBrush(TColor color, bool clear) override {
    brushColor_ = color;
    brushClear_ = clear;
  }
  void SetFont(const QFont& font, TColor color) override {
    font_ = font;
    fontColor_ = color;
  }
  void SetFontColor(TColor color) override { fontColor_ = color; }
  const QFont& Font() const override { return font_; }
  TColor FontColor() const override { return fontColor_; }
  TColor BrushColor() const override { return brushColor_; }
  TColor PenColor() const { return penColor_; }
  int32_t PenWidth() const { return penWidth_; }
  bool BrushClear() const { return brushClear_; }

 protected:
  TColor penColor_ = clBlack;
  int32_t penWidth_ = 1;
  TColor brushColor_ = clWhite;
  bool brushClear_ = false;
  QFont font_;
  TColor fontColor_ = clBlack;
};

// Every drawing call with the state it was drawn in. Texts measure charWidth per character and
// textHeight high, so tests know the layout exactly.
class RecordingCanvas : public MapCanvasState {
 public:
  enum class Op { PolyBezier, Polyline, FillRect, Text };
  struct Call {
    Op Kind;
    std::vector<TPoint> Points;  // the path, or the rectangle's two corners, or the text's top left
    QString Text;
    TColor PenColor;
    int32_t PenWidth;
    TColor BrushColor;
    bool BrushClear;
    TColor FontColor;
  };

  explicit RecordingCanvas(int32_t charWidth = 7, int32_t textHeight = 13)
      : charWidth_(charWidth), textHeight_(textHeight) {}
  void PolyBezier(const std::vector<TPoint>& points) override { Record(Op::PolyBezier, points, {}); }
  void Polyline(const std::vector<TPoint>& points) override { Record(Op::Polyline, points, {}); }
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    Record(Op::FillRect, {TPoint{left, top}, TPoint{right, bottom}}, {});
  }
  void TextOut(int32_t x, int32_t y, const QString& text) override { Record(Op::Text, {TPoint{x, y}}, text); }
  QSize TextExtent(const QString& text) const override {
    return QSize(charWidth_ * static_cast<int32_t>(text.size()), textHeight_);
  }

  std::vector<Call> Calls;
  // The calls of one kind, in order.
  std::vector<Call> Of(Op kind) const;
  // The first text call showing exactly this text, or null.
  const Call* FindText(const QString& text) const;

 private:
  void Record(Op kind, std::vector<TPoint> points, QString text) {
    Calls.push_back(
        Call{kind, std::move(points), std::move(text), penColor_, penWidth_, brushColor_, brushClear_, fontColor_});
  }
  int32_t charWidth_;
  int32_t textHeight_;
};

// Draws on a QPainter (an image, a PDF writer or a printer). Lines are solid with round ends, as the
// screen map draws them; the painter's own transform and antialiasing are left as the caller set them.
class PainterCanvas : public MapCanvasState {
 public:
  explicit PainterCanvas(QPainter& painter);
  void PolyBezier(const std::vector<TPoint>& points) override;
  void Polyline(const std::vector<TPoint>& points) override;
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void TextOut(int32_t x, int32_t y, const QString& text) override;
  QSize TextExtent(const QString& text) const override;

 private:
  void ApplyPen();
  // The width of a text in the font, kept for the text last measured: a label is measured, then
  // written, and each measure of a long caption in a fallback font looks its font up per character.
  int32_t Advance(const QString& text) const;
  QPainter& painter_;
  mutable QString measured_;
  mutable QFont measuredFont_;
  mutable int32_t measuredWidth_ = -1;
};
