// The two correction chains of the camera scanner: the final frame of a
// stream (flat field, contrast-dependent tone curve, local contrast and
// detail boost, cubic warp) and the live preview (flat field, tone curve,
// bilinear warp, presence and quality).
#pragma once

#include <cstdint>
#include <vector>

#include "tg/enrollment/camera/frame_correction.hpp"
#include "tg/enrollment/camera/warp_map.hpp"

namespace tg::enrollment::camera {

struct PreviewValues {
  int presence = 0;
  int quality = 0;
};

class FrameChains {
 public:
  FrameChains();

  // Corrects a working frame of the map's working size into out (the map's
  // output size). With contrast modes 1 and 2 and a calibrated flat field,
  // curve is rebuilt from the corrected frame's statistics.
  void Capture(const uint8_t* working, const FlatField& field, const WarpMap& map, int contrastMode, ToneCurve& curve,
               uint8_t* out);

  // The preview of a working frame into out, with its presence and its
  // histogram quality.
  PreviewValues Preview(const uint8_t* working, const FlatField& field, const WarpMap& map, const ToneCurve& curve,
                        uint8_t* out);

 private:
  std::vector<uint8_t> work_;
  std::vector<uint8_t> second_;
  std::vector<int32_t> scratch_;
};

}  // namespace tg::enrollment::camera
