// NFIQ 1 time per 500 ppi image, image in to class out: a 416 x 560
// synthetic print and two NIST reference prints (512 x 678 and 832 x 768),
// from the shared test data.
#include <benchmark/benchmark.h>

#include <string>

#include "tg/common/grey_image.hpp"
#include "tg/nfiq1/nfiq1.hpp"

namespace {

void BM_Nfiq1(benchmark::State& state, const char* name) {
  tg::GreyImage image;
  if (!tg::Pgm_Read(std::string(TG_TESTDATA_DIR) + "/" + name, image)) {
    state.SkipWithError("no test data");
    return;
  }
  tg::nfiq1::EnginePtr engine = tg::nfiq1::Nfiq1_NewEngine();
  tg::nfiq1::Result result;
  for (auto _ : state) {
    const int status =
        tg::nfiq1::Nfiq1_Compute(*engine, image.pixels.data(), image.width, image.height, 8, 500, result);
    benchmark::DoNotOptimize(status);
  }
  state.counters["class"] = result.nfiqClass;
}

BENCHMARK_CAPTURE(BM_Nfiq1, SFinGe_Test01, "synthetic/SFinGe_Test01.pgm")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nfiq1, cmp00009, "wsq-reference/input/cmp00009.pgm")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nfiq1, cmp00003, "wsq-reference/input/cmp00003.pgm")->Unit(benchmark::kMillisecond);

}  // namespace
