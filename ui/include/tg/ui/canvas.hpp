// Our own drawing surface: an RGB image that the dialogs paint into with pure
// functions and that a toolkit only copies to the screen. Colours are plain
// 8-bit channels; rectangles are half-open ([x, x + w) by [y, y + h)) and
// everything is clipped to the canvas.
#pragma once

#include <cstdint>
#include <vector>

namespace tg::ui {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

class Canvas {
 public:
  Canvas() = default;
  Canvas(int width, int height, Rgb fill = {});

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Three bytes per pixel, rows top first, no padding.
  const uint8_t* data() const { return pixels_.data(); }
  uint8_t* data() { return pixels_.data(); }

  Rgb At(int x, int y) const;
  void Set(int x, int y, Rgb colour);  // ignored outside the canvas
  void Fill(Rect r, Rgb colour);
  // Copies the part of src whose top-left corner is (srcX, srcY) and size w x h
  // to (dstX, dstY); parts outside either canvas are left out.
  void CopyFrom(const Canvas& src, int srcX, int srcY, int dstX, int dstY, int w, int h);

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace tg::ui
