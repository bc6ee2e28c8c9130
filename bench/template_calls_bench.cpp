// The SDK's template calls as an application or the 1:N index runs them:
// one comparison of the current template with a multi-template of 1, 10 and
// 30 views (impostor views, so every view is compared), and the load of a
// template record in clear and under a session key. Templates come from the synthetic
// generator's ground truth.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "qorvi.h"
#include "template_test_support.hpp"

namespace {

using namespace tg::sdk::test;

constexpr float kThreshold = 0.4f;
constexpr uint8_t kKey[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};

void MatchViews(benchmark::State& state) {
  Qorvi_Init();
  std::vector<RecordView> views;
  for (int v = 0; v < state.range(0); ++v) views.push_back(Impress(uint64_t(100 + v), 1).view);
  const Bytes multi = IsoRecord(400, 560, views);
  const Bytes probe = IsoRecord(400, 560, {Impress(1, 2).view});
  Qorvih_MM_LoadFromMemory(multi.data(), int(multi.size()), 0);
  Qorvih_SM_LoadFromMemory(probe.data(), int(probe.size()), 0);
  float score = 0;
  for (auto _ : state) {
    if (Qorvi_Eng_Matching(kThreshold, &score) != QORVI_OK) state.SkipWithError("matching failed");
    benchmark::DoNotOptimize(score);
  }
  state.counters["views/s"] =
      benchmark::Counter(double(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
  Qorvi_End();
}
BENCHMARK(MatchViews)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);

void LoadRecord(benchmark::State& state) {
  const bool enciphered = state.range(0) != 0;
  Qorvi_Init();
  const Bytes record = IsoRecord(400, 560, {Impress(1, 2).view});
  Qorvih_SM_LoadFromMemory(record.data(), int(record.size()), 0);
  Qorvi_Eng_SetSessionKey(enciphered ? 1 : 0, kKey);
  QorviBuffer saved{}, work{};
  Qorvi_Mem_NewBuffer(&saved);
  Qorvi_Mem_NewBuffer(&work);
  Qorvi_SM_SaveToMemory(&saved, 0, 1);
  std::vector<uint8_t> bytes(size_t(saved.length));
  Qorvi_Mem_CopyBufferToArray(&saved, bytes.data(), saved.length);
  for (auto _ : state) {
    // Loading deciphers in place: every round starts from the saved bytes.
    Qorvi_Mem_CopyArrayToBuffer(bytes.data(), int(bytes.size()), &work);
    if (Qorvi_SM_LoadFromMemory(&work, 0) != QORVI_OK) state.SkipWithError("load failed");
  }
  Qorvi_Mem_DeleteBuffer(&saved);
  Qorvi_Mem_DeleteBuffer(&work);
  Qorvi_End();
}
BENCHMARK(LoadRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
