// ImageKind codes and the resolutions they stand for.
#pragma once

#include "qorvi.h"

namespace tg::sdk {

// The resolution of a buffer image of this kind and size; 0 when unknown.
// Kind 1 (capture size) gives 500 for 500 x 500 and 260 x 492 images and
// 1000 for 1000 x 1000 images.
int Kind_Dpi(int kind, int width, int height);

// The kind of an image loaded from a file with the resolution found there:
// 568 or 569 gives 3, 1000 gives 4, 500 gives 2; any other value decides by
// size (1000 x 1000: 4; 500 x 500 and 260 x 492: 2; else 1).
int Kind_FromResolution(int resolution, int width, int height);

// The resolution a kind asks Qorvi_Fing_SaveToMemory for (from the low byte:
// 1 and 2 500 dpi, 3 569, 4 1000); 0 for any other kind.
int Kind_RequestedDpi(int kind);

// Pixels per metre of a resolution as a bitmap stores them (dpi x 10000 / 254).
int Kind_PixelsPerMetre(int dpi);

// The bitmap header and grey palette of a width x height image at dpi.
void BitmapInfo_Fill(QorviBitmapInfo& info, int width, int height, int dpi);

}  // namespace tg::sdk
