// The progress bar of the dialogs: the filled part is painted from a colour
// gradient, the empty part from a second gradient or the button face, and the
// percentage may be written centred over it. Each setter is one of the bar's
// operations (range, position, step, colours, flags, rebuild); painting is a
// pure function into a Canvas, and the percentage text is left to the
// toolkit's font.
#pragma once

#include <string>

#include "tg/ui/canvas.hpp"

namespace tg::ui {

// The empty part of a bar that does not paint its rest.
inline constexpr Rgb kButtonFace{240, 240, 240};

// Fills columns x0 .. x1 (and the stripe that follows, which the next span
// overwrites) of every row with the gradient a -> b: one stripe per step of
// the channel that changes most, each a solid colour.
void FillGradient(Canvas& canvas, int x0, int x1, Rgb a, Rgb b);

// A canvas of width x height: the gradient c1 -> c2 up to column trunc(width
// x t), then, when t < 1, c3 -> c4 up to the right edge.
Canvas MakeGradientBitmap(int width, int height, Rgb c1, Rgb c2, Rgb c3, Rgb c4, double t);

class GradientBar {
 public:
  GradientBar(int width, int height) : width_(width), height_(height) {}

  void SetRange(int low, int high);  // position := low, gradient end := high, rebuild
  void SetPosition(int position);    // outside (low, high]: low
  void SetStep(int step) { step_ = step; }
  void StepIt();  // position += step, outside (low, high]: low
  void SetTextColour(Rgb colour) { textColour_ = colour; }
  void SetBarColours(Rgb start, Rgb end);
  void SetRestColours(Rgb start, Rgb end);
  void SetShowText(bool on) { showText_ = on; }
  void Rebuild();
  void SetPaintRest(bool on);
  void SetGradientEnd(int position);  // outside (low, high]: high
  // The client area changes size; the bitmaps keep theirs until a rebuild.
  void Resize(int width, int height);

  // Paints the client area with its top-left corner at (x, y) of target.
  void Paint(Canvas& target, int x, int y) const;
  // The filled fraction 0-1 (0 for an empty range).
  double Fraction() const;
  // "%.0f%%" of the fraction, or empty when the text is not shown.
  std::string Text() const;

  int Position() const { return position_; }
  int Low() const { return low_; }
  int High() const { return high_; }
  int GradientEnd() const { return gradientEnd_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb TextColour() const { return textColour_; }

 private:
  bool InRange(int value) const { return value > low_ && value <= high_; }

  int width_, height_;
  int low_ = 0, high_ = 100;
  int step_ = 10;
  int position_ = 0;
  int gradientEnd_ = 100;
  Rgb barStart_{255, 0, 0}, barEnd_{0, 0, 255};
  Rgb textColour_{255, 255, 255};
  Rgb restStart_{255, 0, 0}, restEnd_{0, 0, 255};
  bool showText_ = false;
  bool paintRest_ = false;
  Canvas barBitmap_, restBitmap_;
};

}  // namespace tg::ui
