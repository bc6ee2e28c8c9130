// The block-contrast image used for finger presence: a small image whose
// pixels are Roberts-cross gradients of the 250 x 250 quarter-resolution
// work image, taken over the spacing of the destination's blocks.
#pragma once

#include <cstdint>

namespace tg::usb {

// The destination side for a sensor value (S0 for the width, S1 for the
// height) and a block size: (sensorValue - 24) / block + 1; 0 when the block
// is 0 or the sensor value is below 24 (no image can be made).
inline constexpr int kContrastSensorMargin = 24;
int ContrastImage_Side(int sensorValue, int block);

// Writes width x height contrast values into destination, top row first
// (destination row i comes from the source row counted from the bottom). The
// source is width x height bytes of the work image, bottom edge first.
// Returns false, writing nothing, for an empty source or destination.
bool BuildContrastImage(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination, int width,
                        int height);

}  // namespace tg::usb
