// The legacy distortion correction on the frames of the largest scanners: it
// runs on every preview and captured frame inside the 80 ms grab loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "tg/legacy/optics.hpp"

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

}  // namespace
