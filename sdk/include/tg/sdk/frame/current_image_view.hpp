// The current image as the engine, the extraction and the quality calls see
// it: the image of the current work context (bottom row first), as it is or
// delivered at another resolution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tg/analysis/limits.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::sdk {

// What the quality calls see of the current image.
struct CurrentImageView {
  const uint8_t* pixels = nullptr;  // bottom row first
  int width = 0;
  int height = 0;
  int resolution = 0;
  analysis::FingerWorkContext* context = nullptr;
};

// Nothing without a session, without a current image or for an empty one.
std::optional<CurrentImageView> CurrentImage_Get();

// The current image at dpi (500, 569 or 1000) into area (capacity bytes,
// bottom row first): the image itself at its own resolution; a grabbed
// image delivered again by the acquisition library; else converted in
// software (569 to 500, 500 to 569, 1000 to 569, 1000 to 500).
// QORVI_OK, or QORVI_PROCESSING_FAILED for any other pair, an unknown
// resolution or a conversion that does not fit.
int CurrentImage_AtResolution(int dpi, uint8_t* area, size_t capacity, int& width, int& height);

// Whether a width x height image fits a work context.
inline bool CurrentImage_Fits(int width, int height) {
  return width <= analysis::kMaxImageWidth && height <= analysis::kMaxImageHeight;
}

// Whether a context holds pixels at all.
inline bool CurrentImage_HasPixels(const analysis::FingerWorkContext& c) {
  return c.image && c.width > 0 && c.height > 0;
}

}  // namespace tg::sdk
