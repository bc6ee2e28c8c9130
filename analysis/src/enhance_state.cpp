#include "tg/analysis/enhance_state.hpp"

#include <algorithm>

namespace tg::analysis {

EnhanceState::EnhanceState()
    : second(std::make_unique_for_overwrite<uint8_t[]>(kMaxImageBytes)),
      wide(std::make_unique_for_overwrite<int16_t[]>(kMaxImageBytes + 2 * kGuardBytes)),
      integral(std::make_unique_for_overwrite<uint32_t[]>(kMaxImageBytes)),
      medianColumns(std::make_unique_for_overwrite<MedianColumns>()),
      bank(std::make_unique<GaborBank>()),
      responses(std::make_unique_for_overwrite<uint8_t[]>(kMaxImageBytes * kDirections)),
      directionRow(std::make_unique_for_overwrite<DirectionRowBuffers>()),
      histogramScratch(std::make_unique_for_overwrite<int32_t[]>(kMaxBlocks * kDirections)),
      analysis(std::make_unique_for_overwrite<AnalysisScratch>()) {
  Img_BuildDirectionTables(directions, 0);
}

bool Enhance_SizeFits(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxImageWidth && height <= kMaxImageHeight;
}

const int16_t* Enhance_WideCopy(EnhanceState& state, const uint8_t* image, int width, int height) {
  int16_t* copy = state.wide.get() + kGuardBytes;
  const size_t pixels = size_t(width) * size_t(height);
  for (size_t i = 0; i < pixels; ++i) copy[i] = image[i];
  std::fill(copy - kGuardBytes, copy, int16_t(kGuardLevel));
  std::fill(copy + pixels, copy + pixels + kGuardBytes, int16_t(kGuardLevel));
  return copy;
}

}  // namespace tg::analysis
