/*
 * Runs the two chains from a working frame to an output image in the member buffers work_ and
 * second_. Capture corrects the flat field, may derive a curve from the frame, and raises local
 * and, in mode 2, fine contrast before the curve, the cubic warp and a half turn. Preview uses a
 * lighter correction and the bilinear warp, then measures the result.
 */
#include "tg/enrollment/camera/frame_chains.hpp"

#include <algorithm>
#include <cstring>

namespace tg::enrollment::camera {

FrameChains::FrameChains() : work_(kWorkingFrameBytes), second_(kWorkingFrameBytes) {}

// curve is written back, so in contrast modes 1 and 2 the caller's curve becomes this frame's.
void FrameChains::Capture(const uint8_t* working, const FlatField& field, const WarpMap& map, int contrastMode,
                          ToneCurve& curve, uint8_t* out) {
  if (!map.Usable()) return;
  const int w = map.workWidth, h = map.workHeight;
  const size_t n = size_t(w) * size_t(h);
  std::memcpy(work_.data(), working, n);
  if (field.levelA != 0) {
    FlatField_CorrectCapture(work_.data(), w, h, field);
    if (contrastMode == 1 || contrastMode == 2) {
      const FrameStats s = Frame_Statistics(work_.data(), w, h);
      // For example, second peak 120, mean 130 and spread 40 give v 150 and hi 160. With low 30,
      // 160 - 30 < 140, so lo is 1 and mode 1 builds (1, 150, 4).
      const int v = s.secondPeak > s.mean ? s.secondPeak : int(s.mean + 0.5 * s.spread);
      const int hi = std::max(v, 160);
      const int lo = hi - s.low < 140 ? 1 : s.low;
      if (contrastMode == 1) {
        curve = ToneCurve_Build(lo, hi - 10, 4);
      } else {
        const int top = hi <= field.levelA ? hi : field.levelA - 10;
        curve = ToneCurve_Build(std::max(lo, field.levelB) + 5, top - 20, 2);
      }
    }
  }
  Frame_LocalContrast(work_.data(), second_.data(), w, h);
  if (contrastMode == 2) {
    Frame_DetailBoost(second_.data(), work_.data(), w, h, scratch_);
  } else {
    std::memcpy(work_.data(), second_.data(), n);
  }
  ToneCurve_Apply(curve, work_.data(), n);
  WarpMap_ApplyCubic(map, work_.data(), out);
  Frame_HalfTurn(out, size_t(map.outWidth) * size_t(map.outHeight));
}

PreviewValues FrameChains::Preview(const uint8_t* working, const FlatField& field, const WarpMap& map,
                                   const ToneCurve& curve, uint8_t* out) {
  if (!map.Usable()) return {};
  const int w = map.workWidth, h = map.workHeight;
  const size_t n = size_t(w) * size_t(h);
  std::memcpy(work_.data(), working, n);
  if (field.levelA != 0) FlatField_CorrectPreview(work_.data(), w, h, field);
  ToneCurve_Apply(curve, work_.data(), n);
  WarpMap_ApplyBilinear(map, work_.data(), out);
  Frame_HalfTurn(out, size_t(map.outWidth) * size_t(map.outHeight));
  const FrameStats s = Frame_Statistics(out, map.outWidth, map.outHeight);
  // The second value is the low bin to second peak gap over 255, as a percentage: 200 and 47 give
  // 60.
  return {int(s.spread), (s.secondPeak - s.low) * 100 / 255};
}

}  // namespace tg::enrollment::camera
