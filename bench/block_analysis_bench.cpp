// Block analysis time for the images of a capture: a 400 x 560 print and a
// 1600 x 1500 four-finger slap at 500 ppi, both synthetic. The gradient mode
// is the path of every preview frame; the region finding and the maps after
// it are included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "tg/analysis/analyse.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/analysis_scratch.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/sim/print_render.hpp"
#include "tg/sim/slap.hpp"

namespace {

using namespace tg::analysis;

// A context holding one image bottom row first, as the SDK keeps it.
struct Analysed {
  std::vector<uint8_t> pixels;
  WorkContextPtr context;
  AnalysisParams params{};
  std::unique_ptr<AnalysisScratch> scratch = AnalysisScratch_New();

  Analysed(const tg::GreyImage& image, int resolution) : pixels(image.pixels.size()) {
    for (int y = 0; y < image.height; ++y) {
      std::copy(image.Row(y), image.Row(y) + image.width, pixels.data() + size_t(image.height - 1 - y) * image.width);
    }
    context = WorkContext_New(pixels.data());
    context->width = uint16_t(image.width);
    context->height = uint16_t(image.height);
    context->resolution = resolution;
    Params_LoadDefaults(params);
  }
};

void Run(benchmark::State& state, Analysed& a) {
  for (auto _ : state) {
    const int status = Img_Analyse(*a.context, a.params, kAnalysisModeGradient, MapSwitches{}, *a.scratch);
    benchmark::DoNotOptimize(status);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(a.pixels.size()));
  state.counters["blocks"] = double(a.context->blockCols) * a.context->blockRows;
  state.counters["quality"] = a.context->imageQuality;
}

void BM_AnalysePrint400x560(benchmark::State& state) {
  tg::sim::ImpressionParams impression;  // the default frame: 400 x 560 at 500 ppi
  impression.noiseSigma = 6.0;
  const tg::sim::Print print = tg::sim::Print_Render(tg::sim::Finger_Create({.seed = 3}), impression);
  Analysed a(print.image, 500);
  Run(state, a);
}

void BM_AnalyseSlap1600x1500(benchmark::State& state) {
  const tg::sim::Slap slap = tg::sim::Slap_Render(tg::sim::SlapParams{});
  Analysed a(slap.image, 500);
  Run(state, a);
}

BENCHMARK(BM_AnalysePrint400x560)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseSlap1600x1500)->Unit(benchmark::kMillisecond);

}  // namespace
