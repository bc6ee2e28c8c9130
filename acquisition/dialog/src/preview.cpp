/*
 * Scales an 8-bit image by nearest neighbour into the control shrunk by kPreviewInset on every
 * side, last image row at the top, each byte greyed through PaletteGrey.
 */
#include "tg/acquisition/dialog/preview.hpp"

#include <cstddef>

namespace tg::acquisition::dialog {

void DrawPreview(ui::Canvas& canvas, ui::Rect control, const uint8_t* image, int width, int height) {
  const ui::Rect area{control.x + kPreviewInset, control.y + kPreviewInset, control.w - 2 * kPreviewInset,
                      control.h - 2 * kPreviewInset};
  // Columns are sampled from width rounded down to a multiple of 4 (503 gives 500), while rows
  // still step by the full width.
  const int shownWidth = width & ~3;
  if (!image || shownWidth <= 0 || height <= 0 || area.w <= 0 || area.h <= 0) return;
  for (int dy = 0; dy < area.h; ++dy) {
    // dy 0 reads the last row; the 64-bit product cannot overflow.
    const int row = height - 1 - int(int64_t(dy) * height / area.h);
    const uint8_t* source = image + size_t(row) * size_t(width);
    for (int dx = 0; dx < area.w; ++dx) {
      const uint8_t g = PaletteGrey(source[int64_t(dx) * shownWidth / area.w]);
      canvas.Set(area.x + dx, area.y + dy, {g, g, g});
    }
  }
}

}  // namespace tg::acquisition::dialog
