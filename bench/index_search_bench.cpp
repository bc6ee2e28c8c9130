// 1:N search of the identification index through the SDK calls, on
// templates of real prints: the FVC prints of the shared test data. The
// users are the templates of the 30 fingers of three sets in their first
// four impressions, replicated to N users; the probes are prints of the
// fourth set, whose fingers nobody enrolled, so every pass compares all N
// users. Reports, per store (in memory, in a file):
//   IndexSearch      one pass over N users on one core: templates per
//                    second, searches per second, bytes of memory per user
//                    (entries and store);
//   IndexLoadFromFile  Qorvi_Index_LoadFromFile of the saved N users.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fvc_prints.hpp"
#include "qorvi.h"
#include "tg/sdk/frame/sdk_state.hpp"

namespace {

using tg::sdk::test::Bytes;
using tg::sdk::test::FvcPrint;

constexpr int kEnrolledSets = 3;
constexpr int kEnrolledImpressions = 4;
constexpr int kProbeSet = 3;
constexpr float kThreshold = 0.4f;
constexpr int kNoLimit = 1 << 30;

struct Prints {
  std::vector<Bytes> enrolled;
  std::vector<Bytes> probes;
};

const Prints& Templates() {
  static const Prints prints = [] {
    Prints p;
    Qorvi_Init();
    for (int set = 0; set < kEnrolledSets; ++set) {
      for (int finger = 0; finger < tg::sdk::test::kFvcFingers; ++finger) {
        for (int impression = 1; impression <= kEnrolledImpressions; ++impression) {
          Bytes t = tg::sdk::test::FvcTemplate({set, finger, impression});
          if (!t.empty()) p.enrolled.push_back(std::move(t));
        }
      }
    }
    for (int finger = 0; finger < tg::sdk::test::kFvcFingers; ++finger) {
      Bytes t = tg::sdk::test::FvcTemplate({kProbeSet, finger, 1});
      if (!t.empty()) p.probes.push_back(std::move(t));
    }
    return p;
  }();
  return prints;
}

std::string SavedPath(int users) {
  return (std::filesystem::temp_directory_path() /
          ("tg_index_bench_" + std::to_string(getpid()) + "_" + std::to_string(users) + ".bin"))
      .string();
}

// What the index holds now: n users in the store asked for (0: nothing
// known, e.g. after a load).
struct Built {
  int users = 0;
  bool onDisk = false;
};
Built gBuilt;

// The index of n users in the store asked for, built once per size and
// store. The first build of a size also saves it, for the load benchmark.
bool Build(int n, bool onDisk) {
  if (gBuilt.users == n && gBuilt.onDisk == onDisk) return true;
  gBuilt = {};
  const Prints& prints = Templates();
  if (prints.enrolled.empty() || prints.probes.empty()) return false;
  const std::string saved = SavedPath(n);
  for (bool save = !std::filesystem::exists(saved);; save = false) {
    Qorvi_Init();
    if (Qorvi_Index_Init(unsigned(n), 1, onDisk ? 1 : 0) != QORVI_OK) return false;
    for (int u = 0; u < n; ++u) {
      const Bytes& t = prints.enrolled[size_t(u) % prints.enrolled.size()];
      if (Qorvih_MM_LoadFromMemory(t.data(), int(t.size()), QORVI_FORMAT_RECORD) != QORVI_OK ||
          Qorvi_Index_AddMM(u + 1, 0) != QORVI_OK) {
        return false;
      }
    }
    if (!save) break;
    // The saved copy becomes the working store: the index is built again.
    if (Qorvi_Index_SaveToFile(saved.c_str()) != QORVI_OK) return false;
  }
  gBuilt = {n, onDisk};
  return true;
}

size_t MemoryBytes() {
  const tg::sdk::IndexSession& x = tg::sdk::Sdk_State().index;
  return x.entries->MemoryBytes() + x.store->MemoryBytes();
}

void IndexSearch(benchmark::State& state) {
  const int n = int(state.range(0));
  if (!Build(n, state.range(1) != 0)) {
    state.SkipWithError("no index: the FVC prints are missing or the index cannot be built");
    return;
  }
  const Prints& prints = Templates();
  size_t probe = 0;
  int found = 0;
  for (auto _ : state) {
    const Bytes& t = prints.probes[probe++ % prints.probes.size()];
    Qorvih_SM_LoadFromMemory(t.data(), int(t.size()), QORVI_FORMAT_RECORD);
    int candidates = 0;
    Qorvi_Index_StartSearchSimilarToSM(-1, kThreshold, kNoLimit, &candidates);
    float progress = 0.0f, score = 0.0f;
    int user = 0;
    while (Qorvi_Index_GetNextSimilarToSM(&progress, &user, &score) == QORVI_OK) ++found;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  state.counters["searches_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes_per_user"] = double(MemoryBytes()) / double(n);
  state.counters["found_per_pass"] = double(found) / double(state.iterations());
}
BENCHMARK(IndexSearch)
    ->ArgNames({"users", "on_disk"})
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void IndexLoadFromFile(benchmark::State& state) {
  const int n = int(state.range(0));
  if (!Build(n, false)) {
    state.SkipWithError("no index: the FVC prints are missing or the index cannot be built");
    return;
  }
  const std::string saved = SavedPath(n);
  int users = 0;
  for (auto _ : state) {
    if (Qorvi_Index_LoadFromFile(saved.c_str(), &users) != QORVI_OK) {
      state.SkipWithError("the saved index does not load");
      break;
    }
  }
  state.counters["users"] = users;
  // The loaded index works on the saved file: it is built again for a search.
  gBuilt = {};
  Qorvi_Index_Release();
  std::filesystem::remove(saved);
}
BENCHMARK(IndexLoadFromFile)->ArgName("users")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
