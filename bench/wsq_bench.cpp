// WSQ encode and decode speed in megapixels per second on a 1600 x 1500
// fingerprint (NIST's sample_01), or on a synthetic print of that size when
// the test data are absent.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "tg/common/grey_image.hpp"
#include "tg/wsq/wsq.hpp"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1500;
constexpr float kBitRate = 0.75f;

// Ridges of about 9 pixels in an elliptic finger on a light background.
tg::GreyImage SyntheticPrint() {
  tg::GreyImage img(kWidth, kHeight, 245);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double dx = (x - kWidth / 2.0) / (kWidth * 0.3), dy = (y - kHeight / 2.0) / (kHeight * 0.4);
      if (dx * dx + dy * dy > 1.0) continue;
      const double r = std::hypot(x - kWidth * 0.5, y - kHeight * 0.45);
      img.At(x, y) = static_cast<uint8_t>(128 + 90 * std::sin(r * 2 * M_PI / 9.0));
    }
  }
  return img;
}

const tg::GreyImage& BenchImage() {
  static const tg::GreyImage image = [] {
    tg::GreyImage img;
    if (tg::Pgm_Read(std::string(TG_TESTDATA_DIR) + "/wsq-reference/input/sample_01.pgm", img) && img.width == kWidth &&
        img.height == kHeight)
      return img;
    return SyntheticPrint();
  }();
  return image;
}

void SetMegapixels(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kWidth) * kHeight * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WsqEncode(benchmark::State& state) {
  const tg::GreyImage& img = BenchImage();
  std::vector<uint8_t> stream;
  for (auto _ : state) {
    tg::wsq::Wsq_Encode(img.pixels.data(), img.width, img.height, kBitRate, nullptr, stream);
    benchmark::DoNotOptimize(stream.data());
  }
  SetMegapixels(state);
}
BENCHMARK(BM_WsqEncode)->Unit(benchmark::kMillisecond);

void BM_WsqDecode(benchmark::State& state) {
  const tg::GreyImage& img = BenchImage();
  std::vector<uint8_t> stream;
  tg::wsq::Wsq_Encode(img.pixels.data(), img.width, img.height, kBitRate, nullptr, stream);
  tg::wsq::DecodedImage decoded;
  for (auto _ : state) {
    tg::wsq::Wsq_Decode(stream, decoded);
    benchmark::DoNotOptimize(decoded.pixels.data());
  }
  SetMegapixels(state);
}
BENCHMARK(BM_WsqDecode)->Unit(benchmark::kMillisecond);

}  // namespace
