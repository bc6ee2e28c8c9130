// Ridge preparation time for a 400 x 560 print at 500 ppi, converted to the
// 569 dpi of the extraction (456 x 640): the prefilter and its local median,
// the iterative 16-direction orientation of the default analysis mode (first
// field and refinements), the enhancement passes, and the whole preparation
// in both analysis modes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tg/analysis/analyse.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/directional_orientation.hpp"
#include "tg/analysis/enhance_prepare.hpp"
#include "tg/analysis/enhance_ridges.hpp"
#include "tg/analysis/enhance_state.hpp"
#include "tg/analysis/prefilter.hpp"
#include "tg/analysis/resample.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/sim/print_render.hpp"

namespace {

using namespace tg::analysis;

using Context = WorkContextPtr;

Context NewContext(uint8_t* image) { return WorkContext_New(image); }

// The print at 569 dpi, bottom row first, in the SDK's three buffers: the
// current image, the work copy's image and the original to start again from.
struct Prepared {
  std::vector<uint8_t> original = std::vector<uint8_t>(kMaxImageBytes);
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kMaxImageBytes);
  std::vector<uint8_t> scratch = std::vector<uint8_t>(kMaxImageBytes);
  Context current = NewContext(pixels.data());
  Context work = NewContext(scratch.data());
  std::unique_ptr<EnhanceState> state = std::make_unique<EnhanceState>();
  AnalysisParams params{};
  size_t bytes = 0;

  Prepared() {
    tg::sim::ImpressionParams impression;  // the default frame: 400 x 560 at 500 ppi
    impression.noiseSigma = 8.0;
    const tg::sim::Print print = tg::sim::Print_Render(tg::sim::Finger_Create({.seed = 3}), impression);
    std::vector<uint8_t> stored(print.image.pixels.size());
    for (int y = 0; y < print.image.height; ++y) {
      std::memcpy(stored.data() + size_t(print.image.height - 1 - y) * print.image.width, print.image.Row(y),
                  size_t(print.image.width));
    }
    int w = 0, h = 0;
    Img_Convert500To569(stored.data(), print.image.width, print.image.height, original.data(), original.size(), &w, &h);
    current->width = uint16_t(w);
    current->height = uint16_t(h);
    current->resolution = 569;
    bytes = size_t(w) * size_t(h);
    Params_LoadDefaults(params);
    Restore();
  }
  void Restore() { std::memcpy(pixels.data(), original.data(), bytes); }
  void Count(benchmark::State& s) const {
    s.SetItemsProcessed(s.iterations() * int64_t(bytes));
    s.counters["width"] = current->width;
    s.counters["height"] = current->height;
  }
};

void BM_LocalMedian(benchmark::State& s) {
  Prepared p;
  uint8_t* background = Enhance_SecondImage(*p.state);
  for (auto _ : s) {
    Img_LocalMedian(p.pixels.data(), p.current->width, p.current->height, kMedianRadius, kMedianShare, background,
                    *p.state->medianColumns);
    benchmark::DoNotOptimize(background);
  }
  p.Count(s);
}

void BM_Prefilter(benchmark::State& s) {
  Prepared p;
  for (auto _ : s) {
    p.Restore();
    Img_Prefilter(*p.state, *p.current, p.scratch.data(), kAnalysisModeIterative);
  }
  p.Count(s);
}

// The first field and up to four refinements, on the prefiltered print
// after the block analysis has found its region.
void BM_IterativeOrientation(benchmark::State& s) {
  Prepared p;
  Img_Prefilter(*p.state, *p.current, p.scratch.data(), kAnalysisModeIterative);
  BlockVectors& vectors = p.state->analysis->vectors;
  Img_Analyse(*p.current, p.params, kAnalysisModeIterative, MapSwitches{}, *p.state->analysis, p.work.get());
  int runs = 0;
  for (auto _ : s) runs = Img_IterativeOrientation(*p.state, vectors, *p.current, p.params, p.work.get());
  p.Count(s);
  s.counters["refinements"] = runs;
  s.counters["regionBlocks"] = double(p.current->regionArea) / (p.current->blockSize * p.current->blockSize);
}

// Two filter-bank passes (the default mode) over the analysed print.
void BM_EnhancePasses(benchmark::State& s) {
  Prepared p;
  Img_Prefilter(*p.state, *p.current, p.scratch.data(), kAnalysisModeIterative);
  Img_Analyse(*p.current, p.params, kAnalysisModeIterative, MapSwitches{}, *p.state->analysis, p.work.get());
  Img_IterativeOrientation(*p.state, p.state->analysis->vectors, *p.current, p.params, p.work.get());
  std::vector<uint8_t> prefiltered(p.pixels.begin(), p.pixels.begin() + long(p.bytes));
  Img_EnhancePasses(*p.state, *p.current, p.scratch.data(), p.params, kAnalysisModeIterative);  // builds the bank
  for (auto _ : s) {
    std::memcpy(p.pixels.data(), prefiltered.data(), p.bytes);
    Img_EnhancePasses(*p.state, *p.current, p.scratch.data(), p.params, kAnalysisModeIterative);
  }
  p.Count(s);
}

void BM_ExtPrepare(benchmark::State& s) {
  Prepared p;
  const int mode = int(s.range(0));
  for (auto _ : s) {
    p.Restore();
    benchmark::DoNotOptimize(Ext_Prepare(*p.state, *p.current, *p.work, p.params, mode));
  }
  p.Count(s);
}

BENCHMARK(BM_LocalMedian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prefilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterativeOrientation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnhancePasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtPrepare)->Arg(kAnalysisModeIterative)->Arg(kAnalysisModeGradient)->Unit(benchmark::kMillisecond);

}  // namespace
