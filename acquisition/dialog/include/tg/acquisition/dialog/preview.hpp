// Pure renderers of the grab dialog: the grey preview image stretched into
// its frame, and the coloured status square.
#pragma once

#include <cstdint>

#include "tg/ui/canvas.hpp"

namespace tg::acquisition::dialog {

// The image area inside the preview frame's border.
inline constexpr int kPreviewInset = 2;

// Draws a grey image (width x height bytes, rows in storage order) stretched
// into control inset by kPreviewInset, nearest pixel. The first stored row is
// drawn at the bottom. Greys go through a 64-level palette (g -> 4 (g / 4)),
// and only the first width rounded down to a multiple of 4 columns are shown.
// Nothing is drawn for an image with no pixels to show.
void DrawPreview(ui::Canvas& canvas, ui::Rect control, const uint8_t* image, int width, int height);

// The grey a pixel value shows through the palette.
inline uint8_t PaletteGrey(uint8_t g) { return uint8_t(4 * (g / 4)); }

}  // namespace tg::acquisition::dialog
