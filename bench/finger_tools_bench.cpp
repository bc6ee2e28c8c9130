// Segmentation and warning time: the warning (with the quality measured)
// and the segmentation of a 400 x 560 plain print at 500 ppi, and the
// warning on a 1600 x 1500 four-finger slap frame, as the enrolment
// preview asks for on every frame. Synthetic images.
#include <benchmark/benchmark.h>

#include <vector>

#include "QorviImageTools.h"
#include "tg/sim/print_render.hpp"
#include "tg/sim/slap.hpp"

namespace {

tg::GreyImage PlainPrint() {
  tg::sim::ImpressionParams impression;  // the default frame: 400 x 560 at 500 ppi
  impression.noiseSigma = 6.0;
  return tg::sim::Print_Render(tg::sim::Finger_Create({.seed = 3}), impression).image;
}

void WarningLoop(benchmark::State& state, tg::GreyImage img, int quality) {
  int warning = 0;
  for (auto _ : state) {
    Qorvi_ImageTool_EvaluateWarning(quality, img.pixels.data(), img.width, img.height, 500, &warning);
    benchmark::DoNotOptimize(warning);
  }
  state.counters["warning"] = warning;
  state.SetItemsProcessed(state.iterations() * int64_t(img.pixels.size()));
}

void SegmentationLoop(benchmark::State& state, const tg::GreyImage& img) {
  std::vector<uint8_t> work(img.pixels.size());
  int w = 0, h = 0, status = 0;
  for (auto _ : state) {
    work = img.pixels;
    status = Qorvi_ImageTool_Segmentation(work.data(), img.width, img.height, &w, &h);
    benchmark::DoNotOptimize(work.data());
  }
  state.counters["status"] = status;
  state.SetItemsProcessed(state.iterations() * int64_t(img.pixels.size()));
}

void BM_WarningPrint400x560(benchmark::State& state) { WarningLoop(state, PlainPrint(), -1); }
void BM_WarningGivenQualityPrint400x560(benchmark::State& state) { WarningLoop(state, PlainPrint(), 60); }
void BM_SegmentationPrint400x560(benchmark::State& state) { SegmentationLoop(state, PlainPrint()); }
void BM_WarningSlap1600x1500(benchmark::State& state) {
  WarningLoop(state, tg::sim::Slap_Render({.seed = 7}).image, -1);
}
void BM_SegmentationSlap1600x1500(benchmark::State& state) {
  SegmentationLoop(state, tg::sim::Slap_Render({.seed = 7}).image);
}

BENCHMARK(BM_WarningPrint400x560)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarningGivenQualityPrint400x560)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SegmentationPrint400x560)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarningSlap1600x1500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SegmentationSlap1600x1500)->Unit(benchmark::kMicrosecond);

}  // namespace
