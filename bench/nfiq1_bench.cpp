// NFIQ 1 time per 500 ppi print, image in to class out: the computation on
// the whole image and the export (finger found, cut out, rated), on a
// 416 x 560 synthetic print, a 640 x 480 optical print and an 832 x 768
// NIST reference print, from the shared test data.
#include <benchmark/benchmark.h>

#include <string>

#include "QorviImageTools.h"
#include "print_files.hpp"
#include "tg/imagetools/nfiq1.hpp"

namespace {

constexpr int kPpi = 500;

bool Load(benchmark::State& state, const char* name, tg::GreyImage& image) {
  if (tg::imagetools::test::ReadPrint(std::string(TG_TESTDATA_DIR) + "/" + name, image)) return true;
  state.SkipWithError("no test data");
  return false;
}

void BM_Nfiq1(benchmark::State& state, const char* name) {
  tg::GreyImage image;
  if (!Load(state, name, image)) return;
  tg::nfiq1::Result result;
  for (auto _ : state) {
    const int status = tg::imagetools::Nfiq1_Compute(image.pixels.data(), image.width, image.height, 8, kPpi, result);
    benchmark::DoNotOptimize(status);
  }
  state.counters["class"] = result.nfiqClass;
}

void BM_EvaluateNISTQuality(benchmark::State& state, const char* name) {
  tg::GreyImage image;
  if (!Load(state, name, image)) return;
  int nfiqClass = 0;
  for (auto _ : state) {
    const int status =
        Qorvi_ImageTool_EvaluateNISTQuality(image.pixels.data(), image.width, image.height, kPpi, &nfiqClass);
    benchmark::DoNotOptimize(status);
  }
  state.counters["class"] = nfiqClass;
}

#define TG_NFIQ1_BENCH(name, file)                                        \
  BENCHMARK_CAPTURE(BM_Nfiq1, name, file)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_EvaluateNISTQuality, name, file)->Unit(benchmark::kMillisecond)

TG_NFIQ1_BENCH(SFinGe_Test01_416x560, "synthetic/SFinGe_Test01.pgm");
TG_NFIQ1_BENCH(fvc2004_DB1_101_1_640x480, "fvc-nfiq1/fvc2004-DB1_B/101_1.png");
TG_NFIQ1_BENCH(cmp00003_832x768, "wsq-reference/input/cmp00003.pgm");

}  // namespace
