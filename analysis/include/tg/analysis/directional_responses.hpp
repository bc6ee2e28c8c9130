// Per-pixel responses of the iterative orientation: how steady the grey
// levels are along each of 16 directions k pi / 16 through a pixel, measured
// on 9 samples j = -4..4 and set against the perpendicular direction.
#pragma once

#include <cstdint>

#include "tg/analysis/enhance_constants.hpp"
#include "tg/analysis/limits.hpp"

namespace tg::analysis {

struct DirectionTables {
  int width = 0;  // image width the offsets are for
  // Direction k has the angle k pi / 16 from +x towards increasing stored row.
  float cos[kDirections];
  float sin[kDirections];
  float cos2[kDirections];  // of twice the angle: the block orientation vector
  float sin2[kDirections];
  // Image offset of sample j (index j + 4): round(j cos) + width x round(j sin),
  // halves away from zero.
  int32_t offset[kDirections][kDirectionSamples];
};

void Img_BuildDirectionTables(DirectionTables& tables, int width);

// Working values of the responses of up to Capacity pixels of one row: per
// direction one value per pixel, so every step runs along the row.
template <int Capacity>
struct DirectionRowScratch {
  uint16_t deviation[kDirections][Capacity];  // at most 9 x 255
  float response[kDirections][Capacity];
  float least[Capacity];
  float total[Capacity];
  uint8_t bytes[kDirections][Capacity];
};
using DirectionRowBuffers = DirectionRowScratch<kMaxImageWidth>;

// The 16 response bytes of the pixel at p: with D_k the absolute deviation of
// the 9 samples of direction k from their integer mean, g_k = 1 / D_k (1 when
// D_k is 0) and d_k = g_k - g_(k+8); the d_k less their minimum, over their
// sum T, times 100, rounded. When T is 0, out is left as it was. The image
// must extend 4 rows and columns around p.
void Img_PixelDirections(const uint8_t* p, uint8_t out[kDirections], const DirectionTables& tables);

// Img_PixelDirections for count (at most kMaxImageWidth) pixels in a row from
// first, into out (16 bytes per pixel), by the same computation; the image
// may also be given in 16-bit pixels (0..255).
void Img_PixelDirectionsRow(const uint8_t* first, int count, uint8_t* out, const DirectionTables& tables,
                            DirectionRowBuffers& scratch);
void Img_PixelDirectionsRow(const int16_t* first, int count, uint8_t* out, const DirectionTables& tables,
                            DirectionRowBuffers& scratch);

}  // namespace tg::analysis
