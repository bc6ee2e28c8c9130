// An extraction depends on its image and parameters only: a print extracted
// into freshly allocated work memory filled with a garbage pattern gives the
// same template, byte for byte, as the same print extracted into memory the
// allocator happened to hand out, and as the same print again after another
// one. (Its own program: it replaces operator new so that every new block
// can start out as garbage.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "extraction_test_support.hpp"

namespace {
std::atomic<bool> fillWithGarbage{false};
constexpr uint8_t kGarbage = 0xA5;
}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// The array forms too: the library's own would hand out blocks of another
// allocator, and then one delete would free what the other allocated. Never
// inlined: a memory checker that stands in for the allocator by name must see
// every call, or a block it handed out is freed behind its back.
[[gnu::noinline]] void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  if (fillWithGarbage) std::memset(p, kGarbage, size);
  return p;
}
[[gnu::noinline]] void* operator new[](size_t size) { return ::operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace tg::extraction {
namespace {

using analysis::FingerWorkContext;
using testing::Rig;

const std::string kData = TG_TESTDATA_DIR;

// The template of an extraction: the status, then per counted minutia the
// bytes a template keeps (kind, position, angle and quality).
struct Template {
  int status = -1;
  std::vector<std::vector<uint8_t>> minutiae;
};

Template Extract(Rig& rig, const GreyImage& image) {
  rig.Load(image, 500);
  Template t;
  t.status = rig.Extract();
  for (const analysis::ExtractedMinutia& m : rig.Minutiae()) {
    std::vector<uint8_t> bytes(1 + sizeof m.x + sizeof m.y + sizeof m.angle + sizeof m.quality);
    uint8_t* at = bytes.data();
    *at++ = m.kind;
    for (const auto& [field, size] : {std::pair<const void*, size_t>{&m.x, sizeof m.x},
                                      {&m.y, sizeof m.y},
                                      {&m.angle, sizeof m.angle},
                                      {&m.quality, sizeof m.quality}}) {
      std::memcpy(at, field, size);
      at += size;
    }
    t.minutiae.push_back(bytes);
  }
  return t;
}

void ExpectSame(const Template& expected, const Template& got, const std::string& what) {
  EXPECT_EQ(got.status, expected.status) << what;
  ASSERT_EQ(got.minutiae.size(), expected.minutiae.size()) << what << ": minutiae count";
  for (size_t i = 0; i < expected.minutiae.size(); ++i) {
    ASSERT_EQ(got.minutiae[i], expected.minutiae[i]) << what << ": first differing minutia is number " << i;
  }
}

// Every buffer of a context the extraction works in, garbage (the minutiae
// records too: what a template keeps is written by the extraction).
void FillContext(FingerWorkContext& c) {
  for (uint8_t* map : {c.orientationMap, c.energyMap, c.coherenceMap, c.ridgeMap, c.qualityMap, c.consistencyMap}) {
    std::memset(map, kGarbage, analysis::kBlockMapBytes);
  }
  std::memset(c.rowExtents, kGarbage, analysis::kRowExtentsBytes);
  std::memset(c.minutiae, kGarbage, sizeof c.minutiae[0] * analysis::kMaxMinutiae);
  std::memset(c.directionHistograms, kGarbage, sizeof c.directionHistograms);
}

GreyImage Load(const std::string& name) {
  GreyImage image;
  if (!Pgm_Read(kData + "/" + name, image)) ADD_FAILURE() << "cannot read " << name;
  return image;
}

struct Case {
  const char* name;
  int mode;
};
// Named by its name: the default printer would read the padding bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FreshMemory : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kData + "/synthetic")) GTEST_SKIP() << "no test data in " << kData;
  }
};

TEST_P(FreshMemory, SameTemplateInGarbageFilledMemoryAndAfterAnotherPrint) {
  const GreyImage print = Load("synthetic/SFinGe_Test01.pgm");
  const GreyImage other = Load("wsq-reference/input/cmp00009.pgm");

  auto first = std::make_unique<Rig>();
  first->mode = GetParam().mode;
  const Template expected = Extract(*first, print);
  ASSERT_EQ(expected.status, kExtractOk);
  ASSERT_GT(expected.minutiae.size(), 10u);

  fillWithGarbage = true;
  auto fresh = std::make_unique<Rig>();
  fillWithGarbage = false;
  fresh->mode = GetParam().mode;
  FillContext(*fresh->current);
  FillContext(*fresh->work);
  std::memset(fresh->workPixels.data(), kGarbage, fresh->workPixels.size());
  ExpectSame(expected, Extract(*fresh, print), "garbage-filled memory");

  Extract(*first, other);
  ExpectSame(expected, Extract(*first, print), "after another print");
}

INSTANTIATE_TEST_SUITE_P(Modes, FreshMemory,
                         ::testing::Values(Case{"iterative", analysis::kAnalysisModeIterative},
                                           Case{"gradient", analysis::kAnalysisModeGradient}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tg::extraction
