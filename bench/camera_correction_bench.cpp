// The camera scanner's per-frame work: the quarter turn of each camera frame
// (capture thread), the preview chain of each shown frame (preview thread)
// and the capture chain of the final frame, with a calibrated flat field;
// and the calibration read at the camera's open.
#include <benchmark/benchmark.h>

#include <vector>

#include "camera_test_support.hpp"
#include "tg/enrollment/camera/frame_chains.hpp"

using namespace tg::enrollment::camera;

namespace {

constexpr int kModeFirstRow[3] = {260, 1190, 1208};

struct Setup {
  Calibration calibration;
  WarpMap maps[3];
  std::vector<uint8_t> frames[3];
  Setup() {
    const std::vector<uint8_t> block = testing::CalibrationBlock();
    Calibration_Parse(block.data(), block.size(), calibration);
    for (int m = 0; m < 3; ++m) {
      const CameraMode& mode = kCameraModes[m];
      maps[m] = WarpMap_Build(CameraOptics{}, mode.width, mode.height, kModeFirstRow[m]);
      // Ridges of a few pixels with a slow shading, like a lit platen.
      frames[m].resize(size_t(mode.width) * mode.height);
      for (int y = 0; y < mode.height; ++y)
        for (int x = 0; x < mode.width; ++x)
          frames[m][size_t(y) * mode.width + x] = uint8_t(90 + (x + 2 * y) % 7 * 12 + x * 40 / mode.width);
    }
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_CameraQuarterTurn(benchmark::State& state) {
  const CameraMode& m = kCameraModes[state.range(0)];
  std::vector<uint8_t> frame(size_t(m.size1) * m.size2, 100), working(kWorkingFrameBytes);
  for (auto _ : state) {
    Frame_QuarterTurn(frame.data(), m.size1, m.size2, working.data());
    benchmark::DoNotOptimize(working.data());
  }
}
BENCHMARK(BM_CameraQuarterTurn)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_CameraPreviewChain(benchmark::State& state) {
  Setup& s = Shared();
  const int mode = int(state.range(0));
  FrameChains chains;
  std::vector<uint8_t> out(kOutputImageBytes);
  const ToneCurve curve = ToneCurve_ForPreview(s.calibration.modes[mode]);
  for (auto _ : state) {
    const PreviewValues v =
        chains.Preview(s.frames[mode].data(), s.calibration.modes[mode], s.maps[mode], curve, out.data());
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_CameraPreviewChain)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

// Arguments: camera mode, contrast mode.
void BM_CameraCaptureChain(benchmark::State& state) {
  Setup& s = Shared();
  const int mode = int(state.range(0)), contrast = int(state.range(1));
  FrameChains chains;
  std::vector<uint8_t> out(kOutputImageBytes);
  for (auto _ : state) {
    ToneCurve curve = ToneCurve_ForCapture(s.calibration.modes[mode], contrast);
    chains.Capture(s.frames[mode].data(), s.calibration.modes[mode], s.maps[mode], contrast, curve, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CameraCaptureChain)->Args({0, 0})->Args({0, 2})->Args({2, 0})->Args({2, 2})->Unit(benchmark::kMillisecond);

// The calibration read at every camera open: the stream inflated and the
// three modes' grids expanded into their flat-field maps.
void BM_CalibrationDecode(benchmark::State& state) {
  const std::vector<uint8_t> stream = testing::Compress(testing::CalibrationBlock());
  for (auto _ : state) {
    Calibration out;
    Calibration_Decode(stream.data(), stream.size(), out);
    benchmark::DoNotOptimize(out.modes[0].a.data());
  }
}
BENCHMARK(BM_CalibrationDecode)->Unit(benchmark::kMillisecond);

// The same block parsed again and again with a work calibration kept, as a
// caller that reads calibrations often keeps one: the maps' storage is
// reused.
void BM_CalibrationParseReused(benchmark::State& state) {
  const std::vector<uint8_t> block = testing::CalibrationBlock();
  Calibration out, work;
  for (auto _ : state) {
    Calibration_Parse(block.data(), block.size(), out, work);
    benchmark::DoNotOptimize(out.modes[0].a.data());
  }
}
BENCHMARK(BM_CalibrationParseReused)->Unit(benchmark::kMillisecond);

// A stream that does not inflate: what the decode costs before it fails.
void BM_CalibrationDecodeRefused(benchmark::State& state) {
  const std::vector<uint8_t> garbage = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    Calibration out;
    benchmark::DoNotOptimize(Calibration_Decode(garbage.data(), garbage.size(), out));
  }
}
BENCHMARK(BM_CalibrationDecodeRefused)->Unit(benchmark::kMillisecond);

}  // namespace
