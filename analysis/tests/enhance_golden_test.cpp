// Golden digests of the ridge preparation and the resampling. Every output of
// Ext_Prepare (the prepared image, the scratch image it leaves, the grid,
// region and block maps, the direction histograms, the means and flags, the
// work copy's analysis and the bank parameters P[76..124)) and every
// conversion between the working resolutions is pinned byte for byte on
// generator prints, noise and the shared test prints. The fast loops of these
// stages (local median, Gabor filters, direction responses, bicubic rows) may
// be reworked freely as long as these digests stay as they are.
//
// A failing case prints its digest row as it would stand in the tables.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "enhance_test_support.hpp"
#include "tg/analysis/analyse.hpp"
#include "tg/analysis/resample.hpp"
#include "tg/analysis/resolution.hpp"
#include "tg/analysis/ridge_enhancement.hpp"
#include "tg/common/grey_image.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::analysis {
namespace {

using testing::Contexts;
using testing::DefaultParams;

const std::string kData = TG_TESTDATA_DIR;

// ---- digests ----

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

uint64_t Mix(uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}

template <class T>
uint64_t MixValue(uint64_t h, T value) {
  return Mix(h, &value, sizeof value);
}

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIx64 "ull", v);
  return text;
}

// Grid, region, means, flags and the six block maps with the row extents.
uint64_t AnalysisDigest(const FingerWorkContext& c) {
  uint64_t h = kFnvBasis;
  for (int v : {int(c.blockSize), int(c.marginX), int(c.marginY), int(c.blockCols), int(c.blockRows), int(c.firstRow),
                int(c.lastRow), int(c.regionArea), int(c.regionThreshold), int(c.meanEnergy), int(c.meanCoherence),
                int(c.meanRidge), int(c.imageQuality), int(c.energyValid), int(c.coherenceValid), int(c.ridgeValid),
                int(c.qualityValid), int(c.orientationSmoothed)})
    h = MixValue(h, v);
  for (const uint8_t* map : {c.orientationMap, c.energyMap, c.coherenceMap, c.ridgeMap, c.qualityMap, c.consistencyMap})
    h = Mix(h, map, kBlockMapBytes);
  return Mix(h, c.rowExtents, kRowExtentsBytes);
}

uint64_t HistogramDigest(const FingerWorkContext& c) {
  return Mix(kFnvBasis, c.directionHistograms, sizeof c.directionHistograms);
}

uint64_t ImageDigest(const uint8_t* image, int width, int height) {
  uint64_t h = MixValue(MixValue(kFnvBasis, width), height);
  return Mix(h, image, size_t(width) * size_t(height));
}

struct PrepareDigest {
  int status;
  uint64_t image;       // the prepared image
  uint64_t analysis;    // AnalysisDigest of the context
  uint64_t histograms;  // the context's direction histograms
  uint64_t work;        // the work copy: scratch image, analysis and histograms
  uint64_t params;      // P[76..124)
  bool operator==(const PrepareDigest&) const = default;
};

std::string Row(const PrepareDigest& d) {
  return "{" + std::to_string(d.status) + ", " + Hex(d.image) + ", " + Hex(d.analysis) + ", " + Hex(d.histograms) +
         ", " + Hex(d.work) + ", " + Hex(d.params) + "}";
}

PrepareDigest DigestOf(int status, const Contexts& c, const AnalysisParams& params) {
  const FingerWorkContext& cur = *c.current;
  const FingerWorkContext& work = *c.work;
  uint64_t w = ImageDigest(work.image, cur.width, cur.height);
  w = MixValue(w, AnalysisDigest(work));
  w = MixValue(w, HistogramDigest(work));
  const auto* p = reinterpret_cast<const uint8_t*>(&params);
  return PrepareDigest{status,
                       ImageDigest(cur.image, cur.width, cur.height),
                       AnalysisDigest(cur),
                       HistogramDigest(cur),
                       w,
                       Mix(kFnvBasis, p + offsetof(AnalysisParams, filterLowestFrequency),
                           offsetof(AnalysisParams, reserved124) - offsetof(AnalysisParams, filterLowestFrequency))};
}

// ---- images ----

// A top-row-first image stored bottom row first, as the SDK holds it.
std::vector<uint8_t> Stored(const GreyImage& image) {
  std::vector<uint8_t> out(image.pixels.size());
  for (int y = 0; y < image.height; ++y)
    std::memcpy(out.data() + size_t(image.height - 1 - y) * image.width, image.row(y), size_t(image.width));
  return out;
}

GreyImage Noise(int w, int h, unsigned seed) {
  GreyImage image(w, h);
  std::mt19937 rng(seed);
  for (auto& p : image.pixels) p = uint8_t(rng());
  return image;
}

struct PrintCase {
  const char* name;
  uint64_t seed;
  double ppi;
  double noise;
  double rotation;
  double offsetXMm;
  double contactScale;
  bool cut;
};

GreyImage RenderPrint(const PrintCase& p) {
  sim::ImpressionParams impression;
  impression.ppi = p.ppi;
  if (p.ppi == 1000.0) impression.width = impression.height = 1000;
  impression.noiseSigma = p.noise;
  impression.rotation = p.rotation;
  impression.offsetXMm = p.offsetXMm;
  impression.contactScale = p.contactScale;
  impression.cut = p.cut;
  impression.cutAngle = 0.7;
  impression.cutOffsetMm = 2.0;
  return sim::Print_Render(sim::Finger_Create({.seed = p.seed}), impression).image;
}

// The SDK's conversion of a capture to 569 dpi: 1000 x 1000 by the 1000 dpi
// conversion, everything else by the 500 dpi one. Returns the status.
int To569(const GreyImage& image, int resolution, std::vector<uint8_t>& out, int& w, int& h) {
  const std::vector<uint8_t> stored = Stored(image);
  out.assign(kMaxImageBytes, 0);
  return resolution == kDpi1000
             ? Img_Convert1000To569(stored.data(), image.width, image.height, out.data(), out.size(), &w, &h)
             : Img_Convert500To569(stored.data(), image.width, image.height, out.data(), out.size(), &w, &h);
}

// ---- the preparation runner ----

// Prepares images in turn with one state and one parameter block, as the
// SDK does (so the bank is rebuilt when the width changes and reused when it
// does not), each in fresh contexts so that no case depends on the ones
// before it.
struct Preparer {
  std::unique_ptr<EnhanceState> state = std::make_unique<EnhanceState>();
  AnalysisParams params = DefaultParams();

  PrepareDigest Run(const uint8_t* image569, int w, int h, int mode) {
    Contexts c;
    std::memcpy(c.pixels.data(), image569, size_t(w) * size_t(h));
    c.current->width = uint16_t(w);
    c.current->height = uint16_t(h);
    c.current->resolution = kDpi569;
    c.current->imageValid = 1;
    const int status = Ext_Prepare(*state, *c.current, *c.work, params, mode);
    return DigestOf(status, c, params);
  }
};

struct Golden {
  const char* name;
  uint64_t input;       // the image at 569 dpi, to tell a changed input from a changed result
  PrepareDigest mode1;  // default analysis mode
  PrepareDigest mode3;  // gradient mode
};

void Check(Preparer& prep, const Golden& g, const uint8_t* image569, int w, int h) {
  SCOPED_TRACE(g.name);
  const uint64_t input = ImageDigest(image569, w, h);
  EXPECT_EQ(input, g.input) << "the input image changed: the digests no longer apply";
  const PrepareDigest d1 = prep.Run(image569, w, h, kAnalysisModeIterative);
  const PrepareDigest d3 = prep.Run(image569, w, h, kAnalysisModeGradient);
  EXPECT_TRUE(input == g.input && d1 == g.mode1 && d3 == g.mode3)
      << "{\"" << g.name << "\", " << Hex(input) << ",\n " << Row(d1) << ",\n " << Row(d3) << "},";
}

// ---- generator prints ----

const PrintCase kPrints[] = {
    {"bench500", 3, 500.0, 8.0, 0.0, 0.0, 1.0, false},    {"turned500", 11, 500.0, 14.0, 0.35, 1.5, 1.0, false},
    {"cut500", 21, 500.0, 6.0, -0.2, -1.0, 1.0, true},    {"smallContact500", 34, 500.0, 10.0, 0.1, 0.0, 0.6, false},
    {"print1000", 5, 1000.0, 8.0, 0.15, 0.0, 1.0, false},
};

const Golden kPrintGoldens[] = {
    {"bench500",
     0xeb2c9e710be727daull,
     {0, 0x51745b87208d77e0ull, 0x67159b28d987fc1dull, 0xfc138d84b579a593ull, 0xa85b7d91916cd544ull,
      0xd53630c6991c4f68ull},
     {0, 0xd9d543a4f8596b0full, 0x5d70d8f5b89ad386ull, 0x96d3186b95b41b25ull, 0x28666eae306e0e4aull,
      0xd53630c6991c4f68ull}},
    {"turned500",
     0x03e5c95cb3b1d519ull,
     {0, 0x81dc5b87466275abull, 0xac5376525ee576c2ull, 0x5af5705bc82c2af7ull, 0x99aebfcb7efdc4c9ull,
      0xd53630c6991c4f68ull},
     {0, 0x225021a5f62fd5b9ull, 0x65a4445dc599c3c9ull, 0x96d3186b95b41b25ull, 0x4fb0ac6b9645d706ull,
      0xd53630c6991c4f68ull}},
    {"cut500",
     0x2d5901d9664f906eull,
     {0, 0x460bd93f27d617bcull, 0xbca095c0bc212343ull, 0x34b0b27c5e5dc3c1ull, 0x771b6acc1966bba7ull,
      0xd53630c6991c4f68ull},
     {0, 0x7f03860bcf515b2cull, 0x8283a66aab5322bcull, 0x96d3186b95b41b25ull, 0xb2d8bf4e6f080f23ull,
      0xd53630c6991c4f68ull}},
    {"smallContact500",
     0x9131834fc14accd5ull,
     {0, 0x89114047d132a938ull, 0xb330388e9ac72d9aull, 0x05afc515fcda73bdull, 0x742d94c196b626b0ull,
      0xd53630c6991c4f68ull},
     {0, 0x90eb4e5ceeedac4full, 0xe7e9890e94bf0bb7ull, 0x96d3186b95b41b25ull, 0xa58ed449bc269fb8ull,
      0xd53630c6991c4f68ull}},
    {"print1000",
     0x7291ae53625f5175ull,
     {0, 0x117040c9293df886ull, 0xfab6da28646ab53full, 0x968669bd22d19250ull, 0x797e3617dfb00c3bull,
      0xd53630c6991c4f68ull},
     {0, 0xeee0e6fcbd83245bull, 0x8898b1bfdd717db6ull, 0x96d3186b95b41b25ull, 0xfa6aa29f918c8500ull,
      0xd53630c6991c4f68ull}},
};

TEST(PrepareGolden, GeneratorPrints) {
  Preparer prep;
  ASSERT_EQ(std::size(kPrints), std::size(kPrintGoldens));
  for (size_t i = 0; i < std::size(kPrints); ++i) {
    const GreyImage print = RenderPrint(kPrints[i]);
    std::vector<uint8_t> image;
    int w = 0, h = 0;
    ASSERT_EQ(To569(print, int(kPrints[i].ppi), image, w, h), 0);
    Check(prep, kPrintGoldens[i], image.data(), w, h);
  }
}

// A flat image has no region: the analysis fails after the prefilter; noise
// gives the filters and the median their worst case.
TEST(PrepareGolden, FlatAndNoise) {
  const Golden goldens[] = {
      {"flat",
       0xd85ec6dca76b1adcull,
       {16, 0xf6065481361638a4ull, 0x2fc3851dc89b4139ull, 0x96d3186b95b41b25ull, 0x6041462ad773aee5ull,
        0xa09d945a1cd8d6e5ull},
       {16, 0xd85ec6dca76b1adcull, 0xfba6fa7a472405bdull, 0x96d3186b95b41b25ull, 0xa200e403c15e9a1dull,
        0xa09d945a1cd8d6e5ull}},
      {"noise",
       0x91bfe6b13fce81bbull,
       {0, 0x546eee95a5c23e48ull, 0x02dd3b6076fcf6f7ull, 0x43db5b1e8e8ee8d1ull, 0xa7dde1b56c069286ull,
        0xd53630c6991c4f68ull},
       {0, 0x6b83def4cf9676c2ull, 0x539cf43b799ea707ull, 0x96d3186b95b41b25ull, 0xc73519889f332e7bull,
        0xd53630c6991c4f68ull}},
  };
  Preparer prep;
  const GreyImage images[] = {GreyImage(456, 640, 140), Noise(456, 640, 7)};
  ASSERT_EQ(std::size(images), std::size(goldens));
  for (size_t i = 0; i < std::size(images); ++i) {
    const std::vector<uint8_t> stored = Stored(images[i]);
    Check(prep, goldens[i], stored.data(), images[i].width, images[i].height);
  }
}

// Other bank parameters (set before the first build, so the bank keeps
// them): other frequencies, weight scale and variants, kernels without the
// mean taken out.
TEST(PrepareGolden, OtherBankParameters) {
  const Golden golden = {"otherBank",
                         0x03e5c95cb3b1d519ull,
                         {0, 0xa14b1f2f271040f8ull, 0xac5376525ee576c2ull, 0x5af5705bc82c2af7ull, 0x92fcd38256fe9b4eull,
                          0x37e70f2ec69d7300ull},
                         {0, 0x38a44983d4d7fcb2ull, 0x65a4445dc599c3c9ull, 0x96d3186b95b41b25ull, 0x7eb9c9539ab76ce9ull,
                          0x37e70f2ec69d7300ull}};
  Preparer prep;
  prep.params.filterLowestFrequency = 0.1f;
  prep.params.filterFrequencyStep = 0.02f;
  prep.params.filterWeightScale = 1000.0f;
  prep.params.poorBlockDivisor = 0.9f;
  prep.params.goodBlockDivisorAdd = 0.3f;
  prep.params.gaussianWidthNumerator = 3.0f;
  prep.params.zeroMeanEvenKernels = 0;
  prep.params.filterSign = -1;
  const GreyImage print = RenderPrint(kPrints[1]);
  std::vector<uint8_t> image;
  int w = 0, h = 0;
  ASSERT_EQ(To569(print, 500, image, w, h), 0);
  Check(prep, golden, image.data(), w, h);
}

// ---- shared test prints ----

struct Reference {
  const char* path;
  int resolution;
};

// The 1000 ppi prints are not of the 1000 x 1000 capture size: they are
// brought to 569 dpi by the general resampling.
bool Load569(const Reference& r, std::vector<uint8_t>& out, int& w, int& h) {
  GreyImage image;
  const std::string path = kData + "/" + r.path;
  const bool read = std::string(r.path).ends_with(".bmp") ? testing::ReadBmp8(path, image) : Pgm_Read(path, image);
  if (!read) return false;
  if (r.resolution == kDpi500) return To569(image, kDpi500, out, w, h) == 0;
  w = image.width * kDpi569 / kDpi1000;
  h = image.height * kDpi569 / kDpi1000;
  const std::vector<uint8_t> stored = Stored(image);
  out.assign(kMaxImageBytes, 0);
  return Img_ResampleBicubic(stored.data(), image.width, image.height, out.data(), out.size(), w, h) == 0;
}

const Reference kReferences[] = {
    {"synthetic/SFinGe_Test01.pgm", 500},      {"synthetic/SFinGe_Test04.pgm", 500},
    {"wsq-reference/input/cmp00009.pgm", 500}, {"wsq-reference/input/sample_01.pgm", 500},
    {"prints-1000ppi/card0003_05.bmp", 1000},
};

const Golden kReferenceGoldens[] = {
    {"SFinGe_Test01",
     0x55f07ca79e6a22b4ull,
     {0, 0xe3a92e424de83c8dull, 0x6d4c49c635e25cf5ull, 0x23d8240eaf6ee62dull, 0x281f763a6d049a8aull,
      0xd53630c6991c4f68ull},
     {0, 0x4f7a4d666c8f0665ull, 0x3b2d63e66a7d3c10ull, 0x96d3186b95b41b25ull, 0xc18bb4e253d298b0ull,
      0xd53630c6991c4f68ull}},
    {"SFinGe_Test04",
     0x1e4eed68a6800bf1ull,
     {0, 0x3d43d8b4ce4c11c4ull, 0x19550a66b464bbf1ull, 0x6c89a579b3e79303ull, 0x4c3789711647c9beull,
      0xd53630c6991c4f68ull},
     {0, 0x94652c7157bdc3c5ull, 0xafba482f72b11548ull, 0x96d3186b95b41b25ull, 0xa9847d48ad03d6e8ull,
      0xd53630c6991c4f68ull}},
    {"cmp00009",
     0x337e28e28162f967ull,
     {0, 0xd4f74c1eb32c5f61ull, 0x673b6a83d5bdb2e5ull, 0x069e52c21b0d0739ull, 0x33dc15af1dae3d15ull,
      0xd53630c6991c4f68ull},
     {0, 0x277917cb52c3cf6bull, 0xa21d7bacd7e0e577ull, 0x96d3186b95b41b25ull, 0x8e0950cfb71639deull,
      0xd53630c6991c4f68ull}},
    {"sample_01",
     0x4730a4bfe4ed693dull,
     {0, 0x50da3427245def54ull, 0x010a53d282fb2634ull, 0x1944dad65c0d84eaull, 0xb0a0df19494c05a2ull,
      0xd53630c6991c4f68ull},
     {0, 0xf4bfce72a8b753eeull, 0xea7ed09fc4ab3680ull, 0x96d3186b95b41b25ull, 0xa578cfe81ccf9449ull,
      0xd53630c6991c4f68ull}},
    {"card0003_05",
     0x177a1abe208b6468ull,
     {0, 0xb6cbbfb1fffecd7cull, 0x470f7433502f51a2ull, 0x5215a28b449d6999ull, 0xf3acec3adc40c92full,
      0xd53630c6991c4f68ull},
     {0, 0x7fe838495e2ccc6bull, 0x821a356f445d652cull, 0x96d3186b95b41b25ull, 0xe8a540a89a54e942ull,
      0xd53630c6991c4f68ull}},
};

TEST(PrepareGolden, SharedTestPrints) {
  if (!std::filesystem::exists(kData + "/synthetic")) GTEST_SKIP() << "no test data in " << kData;
  Preparer prep;
  ASSERT_EQ(std::size(kReferences), std::size(kReferenceGoldens));
  for (size_t i = 0; i < std::size(kReferences); ++i) {
    std::vector<uint8_t> image;
    int w = 0, h = 0;
    ASSERT_TRUE(Load569(kReferences[i], image, w, h)) << kReferences[i].path;
    Check(prep, kReferenceGoldens[i], image.data(), w, h);
  }
}

// ---- resampling ----

struct ResampleCase {
  const char* name;
  int sw, sh, dw, dh;
  unsigned seed;  // noise image; 0: a generator print of the source size at 500 ppi
  uint64_t digest;
};

uint64_t ResampleDigest(const ResampleCase& c) {
  GreyImage source;
  if (c.seed != 0) {
    source = Noise(c.sw, c.sh, c.seed);
  } else {
    sim::ImpressionParams impression;
    impression.width = c.sw;
    impression.height = c.sh;
    impression.noiseSigma = 8.0;
    source = sim::Print_Render(sim::Finger_Create({.seed = 9}), impression).image;
  }
  std::vector<uint8_t> out(size_t(c.dw) * size_t(c.dh) + 1, 0xA5);
  const int status = Img_ResampleBicubic(source.pixels.data(), c.sw, c.sh, out.data(), out.size() - 1, c.dw, c.dh);
  return MixValue(ImageDigest(out.data(), c.dw, c.dh), status) ^ (out.back() == 0xA5 ? 0 : 1);
}

// Sizes of the four conversions, sizes where every pixel is a border pixel,
// and odd ratios both ways.
const ResampleCase kResampleCases[] = {
    {"print500To569", 400, 560, 456, 640, 0, 0x03d3b53f1d00d166ull},
    {"print569To500", 456, 640, 400, 560, 0, 0x073b6b62bbb2dd0dull},
    {"noise500To569", 400, 560, 456, 640, 1, 0xe9e5271766f1558full},
    {"square500To568", 500, 500, 568, 568, 2, 0x18bed3ff8e43a870ull},
    {"noise1000To569", 1000, 1000, 568, 568, 3, 0x6d4d90205c25de86ull},
    {"noise1000To500", 1000, 1000, 500, 500, 4, 0x4d79657a9a612f20ull},
    {"largest500To569", 1600, 1500, 1824, 1708, 5, 0xce6208ef1f628586ull},
    {"double", 160, 150, 320, 300, 6, 0x1ea428ff5ad3b03full},
    {"oddRatios", 97, 61, 45, 130, 7, 0xe1bc670c762f32c6ull},
    {"onePixel", 1, 1, 2, 2, 8, 0xf26436340f7373c9ull},
    {"thinSource", 3, 5, 7, 4, 9, 0xea31794f2b564210ull},
    {"fourSquare", 4, 4, 4, 4, 10, 0x3b429942fc3e2063ull},
    {"flatOut", 5, 3, 2, 9, 11, 0x9b31403d5d0002d0ull},
    {"wideToNarrow", 300, 7, 13, 20, 12, 0x259919b0917ad608ull},
};

TEST(ResampleGolden, EveryCase) {
  for (const ResampleCase& c : kResampleCases) {
    const uint64_t d = ResampleDigest(c);
    EXPECT_EQ(d, c.digest) << "{\"" << c.name << "\", " << c.sw << ", " << c.sh << ", " << c.dw << ", " << c.dh << ", "
                           << c.seed << ", " << Hex(d) << "},";
  }
}

}  // namespace
}  // namespace tg::analysis
