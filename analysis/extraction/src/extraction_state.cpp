#include "tg/extraction/extraction_state.hpp"

namespace tg::extraction {
namespace {

void BuildDisc(ExtractionState& state, int width, int radius) {
  state.discCount = 0;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (dx * dx + dy * dy <= radius * radius) state.disc[state.discCount++] = ptrdiff_t(dy) * width + dx;
}

}  // namespace

RidgeImage Extraction_Load(ExtractionState& state, const analysis::FingerWorkContext& context, int discRadius) {
  const int width = context.width, height = context.height;
  state.grey.Load(context.image, width, height, kGreyGuardLevel);
  state.mark.Fill(width, height, 0);
  BuildDisc(state, width, discRadius);
  return RidgeImage{state.grey.Pixels(), state.mark.Pixels(), width, height};
}

bool Extraction_DiscMarked(const ExtractionState& state, const RidgeImage& image, Point p) {
  const uint8_t* centre = image.mark + image.Offset(p.x, p.y);
  for (int i = 0; i < state.discCount; ++i)
    if (centre[state.disc[i]] != 0) return true;
  return false;
}

}  // namespace tg::extraction
