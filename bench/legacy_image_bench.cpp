// The legacy distortion correction on the frames of the largest scanners: it
// runs on every preview and captured frame inside the 80 ms grab loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tg/legacy/orient.hpp"
#include "tg/legacy/warp.hpp"

namespace {

using namespace tg::legacy;

struct Scanner {
  int elementType, width, height, family, ppi, cubic;
};

// Arguments index kScanners.
const Scanner kScanners[] = {
    {442, 3000, 1860, 442, 500, 0},  // 3000 x 1860 -> 1600 x 1500, per-pixel map
    {20, 2048, 1328, 8, 500, 0},     // 2048 x 1328 -> 500 x 500
    {20, 2048, 1328, 8, 1000, 0},    // 2048 x 1328 -> 1000 x 1000
    {11, 872, 560, 8, 500, 1},       // 872 x 560 -> 500 x 500, cubic
    {11, 872, 560, 8, 1000, 0},      // 872 x 560 -> 1000 x 1000
};

void BM_WarpCorrect(benchmark::State& state) {
  const Scanner& s = kScanners[state.range(0)];
  OpticsParams optics;
  Optics_FromModelTable(s.elementType, s.width, s.height, s.family, &optics);
  OpticsState optState;
  ScannerIdentity id;
  id.family = s.family;
  id.valid = 1;
  if (Optics_EnsureWarps(optState, optics, id) != 0) {
    state.SkipWithError("warp build failed");
    return;
  }
  std::vector<uint8_t> raw(size_t(s.width) * size_t(s.height));
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t((i * 7 + i / size_t(s.width) * 3) & 0xFF);
  int w = 0, h = 0;
  Warp_Correct(optState, nullptr, nullptr, s.width, s.height, &w, &h, s.cubic, s.ppi);
  std::vector<uint8_t> out(size_t(w) * size_t(h));
  for (auto _ : state) {
    Warp_Correct(optState, raw.data(), out.data(), s.width, s.height, &w, &h, s.cubic, s.ppi);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height) + " -> " + std::to_string(w) + "x" +
                 std::to_string(h) + (s.cubic ? " cubic" : ""));
}
BENCHMARK(BM_WarpCorrect)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Building every warp of a scanner (once per channel open).
void BM_EnsureWarps(benchmark::State& state) {
  const Scanner& s = kScanners[state.range(0)];
  OpticsParams optics;
  Optics_FromModelTable(s.elementType, s.width, s.height, s.family, &optics);
  ScannerIdentity id;
  id.family = s.family;
  id.valid = 1;
  for (auto _ : state) {
    OpticsState optState;
    benchmark::DoNotOptimize(Optics_EnsureWarps(optState, optics, id));
  }
}
BENCHMARK(BM_EnsureWarps)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

// A raw frame of the platen under a vignetted illumination, with an
// elliptic print of ridges of about 9 px period in the middle when finger is
// set; element types other than 20 deliver it as W lines of H.
std::vector<uint8_t> PlatenFrame(int elementType, int w, int h, bool finger) {
  std::vector<uint8_t> f(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
      double v = 215 * (1 - 0.22 * (dx * dx + dy * dy));
      const int cx = x - w / 2, cy = y - h / 2;  // whole pixels from the centre
      if (finger && dx * dx / 0.36 + dy * dy / 0.64 < 1)
        v *= 0.75 + 0.2 * std::sin((x * 0.6 + y * 0.4 + 0.002 * cx * cy) * 0.7);
      const size_t at = elementType == 20 ? size_t(y) * w + x : size_t(x) * h + y;
      f[at] = uint8_t(v + ((x * 7 + y * 13) % 5) - 2);
    }
  return f;
}

// The whole per-frame correction of a legacy scanner: orientation, phase
// equalisation, background compensation (the twelve-bit chain for families
// 3, 4 and 8, else subtraction and contrast table), then the distortion
// correction to the output resolution.
void BM_FrameChain(benchmark::State& state) {
  const Scanner& s = kScanners[state.range(0)];
  const bool twelveBit = state.range(1) != 0;
  ImageStepsState st;
  st.scanner = {s.elementType, twelveBit ? s.family : 2, 3, s.width, s.height, s.width / 2, s.height / 2, false};
  st.compensationOn = true;
  st.exposureTarget = 220;
  PhaseRecord phase;
  std::vector<uint8_t> out(size_t(s.width) * size_t(s.height));
  std::vector<uint8_t> raw = PlatenFrame(s.elementType, s.width, s.height, false);
  Image_Orient(st, raw.data(), raw.size(), out.data(), out.size(), kFrameFull, &phase);
  if (!st.backgroundTaken) {
    state.SkipWithError("no background");
    return;
  }
  raw = PlatenFrame(s.elementType, s.width, s.height, true);
  OpticsParams optics;
  Optics_FromModelTable(s.elementType, s.width, s.height, s.family, &optics);
  OpticsState optState;
  ScannerIdentity id;
  id.family = s.family;
  id.valid = 1;
  if (Optics_EnsureWarps(optState, optics, id) != 0) {
    state.SkipWithError("warp build failed");
    return;
  }
  int w = 0, h = 0;
  Warp_Correct(optState, nullptr, nullptr, s.width, s.height, &w, &h, s.cubic, s.ppi);
  std::vector<uint8_t> corrected(size_t(w) * size_t(h));
  for (auto _ : state) {
    Image_Orient(st, raw.data(), raw.size(), out.data(), out.size(), kFrameFull, &phase);
    Warp_Correct(optState, out.data(), corrected.data(), s.width, s.height, &w, &h, s.cubic, s.ppi);
    benchmark::DoNotOptimize(corrected.data());
  }
  state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height) + " -> " + std::to_string(w) + "x" +
                 std::to_string(h) + (twelveBit ? " twelve-bit" : " eight-bit"));
}
BENCHMARK(BM_FrameChain)->Args({1, 1})->Args({2, 1})->Args({1, 0})->Args({3, 1})->Unit(benchmark::kMillisecond);

}  // namespace
