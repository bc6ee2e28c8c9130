// 1:N search of the identification index through the SDK calls: N users of
// one view each, made from the synthetic generator's ground truth (a pool of
// fingers, several impressions of each, so N distinct templates), searched
// with a probe of a finger nobody enrolled, so every pass compares all N
// users. Reports templates searched per second on one core and the bytes of
// memory the index holds per entry.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "qorvi.h"
#include "template_test_support.hpp"
#include "tg/sdk/sdk_state.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/print_render.hpp"

namespace {

using tg::sdk::test::Bytes;
using tg::sdk::test::RecordView;

constexpr int kFingers = 1000;
constexpr int kMaxMinutiae = 80;

RecordView Truth(const tg::sim::Finger& finger, uint64_t impressionSeed) {
  tg::sim::ImpressionParams imp = tg::sim::Impression_Draw(impressionSeed);
  imp.ppi = 500.0;
  imp = tg::sim::Impression_Resolve(imp);
  const tg::sim::Print print = tg::sim::Print_Truth(finger, imp);
  RecordView view;
  for (const tg::sim::TruthMinutia& m : print.minutiae) {
    if (int(view.minutiae.size()) == kMaxMinutiae) break;
    const long units = std::lround(m.angle * 128.0 / M_PI);
    view.minutiae.push_back({m.type == tg::sim::MinutiaType::Bifurcation ? 2 : 1, int(std::lround(m.x)),
                             int(std::lround(m.y)), int(((units % 256) + 256) % 256), 60});
  }
  return view;
}

// The index of n users, built once per size.
void Build(int n) {
  static int built = 0;
  if (built == n) return;
  Qorvi_Init();
  Qorvi_Index_Init(unsigned(n), 1, 0);
  std::vector<tg::sim::Finger> fingers;
  for (int f = 0; f < kFingers; ++f) {
    tg::sim::FingerParams params;
    params.seed = uint64_t(f + 1);
    fingers.push_back(tg::sim::Finger_Create(params));
  }
  for (int u = 0; u < n; ++u) {
    const Bytes record =
        tg::sdk::test::IsoRecord(400, 560, {Truth(fingers[size_t(u % kFingers)], uint64_t(u / kFingers + 1))});
    tg::sdk::test::LoadMulti(record);
    Qorvi_Index_AddMM(u + 1, 0);
  }
  tg::sim::FingerParams params;
  params.seed = kFingers + 12345;
  tg::sdk::test::LoadSingle(tg::sdk::test::IsoRecord(400, 560, {Truth(tg::sim::Finger_Create(params), 1)}));
  built = n;
}

void IndexSearch(benchmark::State& state) {
  const int n = int(state.range(0));
  Build(n);
  int found = 0;
  for (auto _ : state) {
    int candidates = 0;
    Qorvi_Index_StartSearchSimilarToSM(-1, 0.6f, 1 << 30, &candidates);
    float progress = 0.0f, score = 0.0f;
    int user = 0;
    while (Qorvi_Index_GetNextSimilarToSM(&progress, &user, &score) == QORVI_OK) ++found;
  }
  const auto& entries = tg::sdk::Sdk_State().index.entries;
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  state.counters["bytes_per_entry"] = double(entries->memoryBytes()) / double(entries->entryCount());
  state.counters["false_matches_per_pass"] = double(found) / double(state.iterations());
}
BENCHMARK(IndexSearch)->ArgName("users")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
