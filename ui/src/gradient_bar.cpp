#include "tg/ui/gradient_bar.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tg::ui {

void FillGradient(Canvas& canvas, int x0, int x1, Rgb a, Rgb b) {
  const int rows = canvas.Height() + 1;
  const int dR = int(b.r) - int(a.r), dG = int(b.g) - int(a.g), dB = int(b.b) - int(a.b);
  const int n = std::max({std::abs(dR), std::abs(dG), std::abs(dB)});
  if (n == 0) {
    canvas.Fill({x0, 0, x1 - x0 + 1, rows}, a);
    return;
  }
  const double w = double(x1 - x0 + 1) / n;
  const auto channel = [&](uint8_t start, int delta, int i) {
    return uint8_t(int(std::trunc(start + double(i) * delta / n)) & 0xFF);
  };
  for (int i = 0; i <= n; ++i) {
    const int left = x0 + int(std::trunc(i * w));
    const int right = x0 + int(std::trunc((i + 1) * w));
    canvas.Fill({left, 0, right - left, rows}, {channel(a.r, dR, i), channel(a.g, dG, i), channel(a.b, dB, i)});
  }
}

Canvas MakeGradientBitmap(int width, int height, Rgb c1, Rgb c2, Rgb c3, Rgb c4, double t) {
  Canvas bitmap(width, height);
  const int split = int(std::trunc(width * t));
  FillGradient(bitmap, 0, split, c1, c2);
  if (t < 1.0) FillGradient(bitmap, split + 1, width, c3, c4);
  return bitmap;
}

void GradientBar::SetRange(int low, int high) {
  low_ = low;
  high_ = high;
  position_ = low;
  gradientEnd_ = high;
  Rebuild();
}

void GradientBar::SetPosition(int position) { position_ = InRange(position) ? position : low_; }

void GradientBar::StepIt() {
  const int next = position_ + step_;
  position_ = InRange(next) ? next : low_;
}

void GradientBar::SetBarColours(Rgb start, Rgb end) {
  barStart_ = start;
  barEnd_ = end;
  Rebuild();
}

void GradientBar::SetRestColours(Rgb start, Rgb end) {
  restStart_ = start;
  restEnd_ = end;
  Rebuild();
}

void GradientBar::SetPaintRest(bool on) {
  paintRest_ = on;
  Rebuild();
}

void GradientBar::SetGradientEnd(int position) {
  gradientEnd_ = InRange(position) ? position : high_;
  Rebuild();
}

void GradientBar::Resize(int width, int height) {
  width_ = width;
  height_ = height;
}

void GradientBar::Rebuild() {
  // The gradient ends at gradientEnd within the range; an empty range has
  // nothing to divide, and its gradient spans the whole bar.
  double t = high_ != low_ ? double(gradientEnd_ - low_) / double(high_ - low_) : 1.0;
  t = std::clamp(t, 0.0, 1.0);
  barBitmap_ = MakeGradientBitmap(width_, height_, barStart_, barEnd_, restStart_, restEnd_, t);
  if (paintRest_) restBitmap_ = MakeGradientBitmap(width_, height_, restStart_, restEnd_, restEnd_, restEnd_, t);
}

double GradientBar::Fraction() const {
  if (high_ == low_) return 0.0;
  return double(position_ - low_) / double(high_ - low_);
}

void GradientBar::Paint(Canvas& target, int x, int y) const {
  const int filled = int(std::trunc(Fraction() * width_));
  target.CopyFrom(barBitmap_, 0, 0, x, y, std::min(filled, width_), height_);
  if (filled >= width_) return;
  const int from = std::max(filled, 0);
  if (paintRest_) {
    target.CopyFrom(restBitmap_, from, 0, x + from, y, width_ - from, height_);
  } else {
    target.Fill({x + from, y, width_ - from, height_}, kButtonFace);
  }
}

std::string GradientBar::Text() const {
  if (!showText_) return {};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f%%", 100.0 * Fraction());
  return buffer;
}

}  // namespace tg::ui
