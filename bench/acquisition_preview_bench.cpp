// Time the acquisition library spends on one preview frame (capture and
// transfer from a stand-in driver that only copies, the analysis, presence,
// quality and the decision) in Full and Half mode, and on the final image's
// analysis with the latent measure. Frames come every 80 ms; a preview frame
// must take well under that.
#include <benchmark/benchmark.h>

#include "grab_rig.hpp"
#include "tg/acquisition/frame_analysis.hpp"
#include "tg/acquisition/grab_frames.hpp"
#include "tg/acquisition/grab_start.hpp"

namespace {

using namespace tg::acquisition;
using namespace tg::acquisition::testing;

void PreviewFrames(benchmark::State& state, uint8_t previewMode) {
  GrabRig rig;
  rig.Add(Frame_GoodFinger());
  rig.lib->channel.previewMode = previewMode;
  rig.lib->settings.fakeDetection = true;
  if (PrepareGrab(*rig.lib, rig.Request(QORVISCAN_MODE_SUPERVISED)) != 0 || BeginAcquisition(*rig.lib) != 0) {
    state.SkipWithError("the grab did not start");
    return;
  }
  FrameReport frame;
  for (auto _ : state) {
    AcquirePreviewFrame(*rig.lib, frame);
    benchmark::DoNotOptimize(frame.quality);
  }
  EndAcquisition(*rig.lib);
}

void BM_FullPreviewFrame(benchmark::State& state) { PreviewFrames(state, QORVISCAN_PREVIEW_FULL); }
void BM_HalfPreviewFrame(benchmark::State& state) { PreviewFrames(state, QORVISCAN_PREVIEW_HALF); }

void BM_FinalImageAnalysis(benchmark::State& state) {
  GrabRig rig;
  const tg::GreyImage& finger = Frame_GoodFinger();
  std::copy(finger.pixels.begin(), finger.pixels.end(), rig.image.begin());
  rig.context->width = uint16_t(finger.width);
  rig.context->height = uint16_t(finger.height);
  rig.context->resolution = 500;
  float measure = 0.0f;
  const auto scratch = tg::analysis::AnalysisScratch_New();
  for (auto _ : state) {
    AnalyzeImageBlocks(*rig.context, rig.params, *scratch, kEveryMap);
    ComputeLatentMeasure(*rig.context, measure);
    benchmark::DoNotOptimize(measure);
  }
}

BENCHMARK(BM_FullPreviewFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfPreviewFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinalImageAnalysis)->Unit(benchmark::kMillisecond);

}  // namespace
