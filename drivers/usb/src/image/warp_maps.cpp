#include "tg/usb/warp_maps.hpp"

#include <array>

namespace tg::usb {

namespace {

// The profile dips to m / wTop at a third of the height counted from the top.
constexpr int kProfileKneeDivisor = 3;
// m: the top width moved a third of the way to the bottom width, less 1 %.
constexpr float kKneeShare = 3.0f;
constexpr float kKneeShrink = 100.0f;
constexpr int kMaxMapHeight = 4096;

}  // namespace

void FillRamp(float* values, int start, int end, float a, float x) {
  if (start == 0) values[0] = 1.0f;
  if (end <= start) return;
  const float base = values[start];
  for (int i = start; i <= end; ++i) values[i] = base + float(i - start) * (a / x - 1.0f) / float(end - start);
}

void WarpProfile(float* values, int height, float wTop, float wBottom) {
  float m = wTop - (wTop - wBottom) / kKneeShare;
  m = m - m / kKneeShrink;
  const int k = height / kProfileKneeDivisor;
  FillRamp(values, 0, k, m, wTop);
  FillRamp(values, k, height - 1, wBottom, m);
}

bool BuildWarpMap(WarpPoint P, WarpPoint Q, WarpPoint R, WarpPoint S, WarpMap& map) {
  const float dyL = P.y - Q.y;
  const float dyR = R.y - S.y;
  const int width = map.width, height = map.height;
  if (dyL == 0.0f || dyR == 0.0f || width < 2 || height < 2 || height > kMaxMapHeight) return false;
  std::array<float, kMaxMapHeight> r;
  WarpProfile(r.data(), height, R.x - P.x, S.x - Q.x);

  for (int n = 0; n < height; ++n) {
    const float f = float(n) * r[size_t(height - 1 - n)] / float(height - 1);
    const float yL = Q.y + f * dyL, xL = Q.x + f * (P.x - Q.x);
    const float yR = S.y + f * dyR, xR = S.x + f * (R.x - S.x);
    const float s = (yR - yL) / (xR - xL);
    WarpPoint* row = map.points.data() + size_t(n) * size_t(width);
    for (int j = 0; j < width; ++j) {
      const float u = float(j) / float(width - 1) * (xR - xL);
      row[j] = {xL + u, yL + u * s};
    }
  }
  return true;
}

}  // namespace tg::usb
