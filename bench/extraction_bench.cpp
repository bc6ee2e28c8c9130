// Minutiae extraction time, image in to minutiae out: a 400 x 560 print at
// 500 ppi (converted to 569 dpi, 456 x 640, as the SDK converts it) and a
// 1000 x 1000 print at 1000 ppi (converted to 568 x 568), in the default
// analysis mode (iterative orientation, two enhancement passes) and the
// gradient mode; and the ridge following alone on a prepared image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tg/analysis/analyse.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/enhance_state.hpp"
#include "tg/analysis/resample.hpp"
#include "tg/analysis/resolution.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/extraction/extract_minutiae.hpp"
#include "tg/extraction/follow_ridges.hpp"
#include "tg/sim/print_render.hpp"

namespace {

using namespace tg::analysis;
using namespace tg::extraction;

using Context = WorkContextPtr;

Context NewContext(uint8_t* image) { return WorkContext_New(image); }

// The SDK's delivery of its current image at 569 dpi, in software.
int FetchAt569(void* user, uint8_t* area, size_t capacity, int& width, int& height) {
  const FingerWorkContext& c = *static_cast<const FingerWorkContext*>(user);
  const int status = c.resolution == kDpi1000
                         ? Img_Convert1000To569(c.image, c.width, c.height, area, capacity, &width, &height)
                         : Img_Convert500To569(c.image, c.width, c.height, area, capacity, &width, &height);
  return status == 0 ? 0 : kExtractConversionFailed;
}

// A print as the current image at its own resolution (bottom row first),
// the SDK's work copy, and both states.
struct Rig {
  std::vector<uint8_t> original = std::vector<uint8_t>(kMaxImageBytes);
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kMaxImageBytes);
  std::vector<uint8_t> scratch = std::vector<uint8_t>(kMaxImageBytes);
  Context current = NewContext(pixels.data());
  Context work = NewContext(scratch.data());
  std::unique_ptr<EnhanceState> enhance = std::make_unique<EnhanceState>();
  std::unique_ptr<ExtractionState> state = std::make_unique<ExtractionState>();
  AnalysisParams params{};
  int width = 0, height = 0, resolution = 0;

  explicit Rig(double ppi) {
    tg::sim::ImpressionParams impression;
    impression.ppi = ppi;
    if (ppi == 1000.0) impression.width = impression.height = 1000;  // the 1000 dpi capture size
    impression.noiseSigma = 8.0;
    const tg::sim::Print print = tg::sim::Print_Render(tg::sim::Finger_Create({.seed = 3}), impression);
    width = print.image.width;
    height = print.image.height;
    resolution = int(ppi);
    for (int y = 0; y < height; ++y)
      std::memcpy(original.data() + size_t(height - 1 - y) * width, print.image.Row(y), size_t(width));
    Params_LoadDefaults(params);
  }
  // The captured image back in the current context.
  void Restore() {
    std::memcpy(pixels.data(), original.data(), size_t(width) * size_t(height));
    current->width = uint16_t(width);
    current->height = uint16_t(height);
    current->resolution = resolution;
  }
  int Extract(int mode) {
    const ExtractionEngine engine{*enhance, *work, params, mode};
    return Ext_ExtractMinutiae(*state, *current, engine, ImageAt569{FetchAt569, current.get()});
  }
};

void Extract(benchmark::State& s, double ppi) {
  Rig rig(ppi);
  const int mode = int(s.range(0));
  for (auto _ : s) {
    s.PauseTiming();
    rig.Restore();
    s.ResumeTiming();
    benchmark::DoNotOptimize(rig.Extract(mode));
  }
  s.counters["minutiae"] = rig.current->minutiaeCount;
  s.counters["width569"] = rig.current->width;
  s.counters["height569"] = rig.current->height;
}

void BM_Extract500(benchmark::State& s) { Extract(s, 500.0); }
void BM_Extract1000(benchmark::State& s) { Extract(s, 1000.0); }

// The ridge following, filtering and sorting alone, on the prepared image.
void BM_FollowRidges(benchmark::State& s) {
  Rig rig(500.0);
  rig.Restore();
  rig.Extract(int(s.range(0)));
  for (auto _ : s) Ext_FollowRidges(*rig.state, *rig.current, rig.params);
  s.counters["minutiae"] = rig.current->minutiaeCount;
}

}  // namespace

BENCHMARK(BM_Extract500)->Arg(kAnalysisModeIterative)->Arg(kAnalysisModeGradient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extract1000)->Arg(kAnalysisModeIterative)->Arg(kAnalysisModeGradient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FollowRidges)->Arg(kAnalysisModeIterative)->Arg(kAnalysisModeGradient)->Unit(benchmark::kMillisecond);
