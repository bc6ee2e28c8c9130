#include "tg/sdk/quality/quality_calls.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "qorvi.h"
#include "tg/finder/block_maps.hpp"
#include "tg/platform/module_loader.hpp"
#include "tg/sdk/frame/boundary.hpp"
#include "tg/sdk/frame/current_image_view.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/images/image_rows.hpp"
#include "tg/sdk/images/storage_block.hpp"

namespace tg::sdk {
namespace {

using analysis::FingerWorkContext;
using NistQualityFn = int (*)(unsigned char*, int, int, int, int*);
using GetVersionFn = int (*)(int*, int*);
using EvaluateFn = int (*)(unsigned char*, unsigned, unsigned, int*);
using SetFolderFn = int (*)(const char*);
using GetFolderFn = int (*)(char*, int);
using PadFn = int (*)(const unsigned char*, unsigned, unsigned, unsigned, int*);

// The binding: module-wide, never reset; the library is never unloaded.
struct Binding {
  std::mutex lock;
  bool bound = false;
  int level = 0;
  NistQualityFn nistQuality = nullptr;
  GetVersionFn getVersion = nullptr;
  EvaluateFn evaluate = nullptr;
  SetFolderFn setFolder = nullptr;
  GetFolderFn getFolder = nullptr;
  PadFn pad = nullptr;
};

Binding& State() {
  static Binding b;
  return b;
}

// The optional functions in resolution order; resolving stops at the first
// one missing.
void ResolveOptional(Binding& b, const platform::Module& m) {
  if (!(b.getVersion = reinterpret_cast<GetVersionFn>(m.Symbol("Qorvi_ImageTool_NFIQ_GetVersion")))) return;
  if (!(b.evaluate = reinterpret_cast<EvaluateFn>(m.Symbol("Qorvi_ImageTool_NFIQ_Evaluate")))) return;
  if (!(b.setFolder = reinterpret_cast<SetFolderFn>(m.Symbol("Qorvi_ImageTool_NFIQ_SetFolder")))) return;
  if (!(b.getFolder = reinterpret_cast<GetFolderFn>(m.Symbol("Qorvi_ImageTool_NFIQ_GetFolder")))) return;
  b.pad = reinterpret_cast<PadFn>(m.Symbol("Qorvi_ImageTool_EvaluatePAD"));
}

int Bind(Binding& b) {
  int version = 0, second = 0;
  if (b.bound) {
    if (!b.getVersion) return QORVI_OK;
    const int status = b.getVersion(&version, &second);
    if (status != 0) return status;
    b.level = version;
    return QORVI_OK;
  }
  b.level = 0;
  static const int anchor = 0;
  platform::Module m = platform::Module::Open(kImageToolsLibrary, &anchor);
  if (!m.Loaded()) return QORVI_IMAGE_TOOLS_UNAVAILABLE;
  b.nistQuality = reinterpret_cast<NistQualityFn>(m.Symbol("Qorvi_ImageTool_EvaluateNISTQuality"));
  if (!b.nistQuality) return QORVI_IMAGE_TOOLS_UNAVAILABLE;
  b.level = 1;
  b.bound = true;
  ResolveOptional(b, m);
  m.Release();
  if (b.pad && b.getVersion(&version, &second) == 0) b.level = version;
  return QORVI_OK;
}

constexpr double kContrastLimit = 0.17;
constexpr int kLowEnergy = 20;

// The grey levels of the blockSize square whose top-left corner is the
// centre of block (col, row), clipped to the image, passed to visit.
template <typename Visit>
void ForSquare(const FingerWorkContext& c, int col, int row, Visit visit) {
  const int bs = c.blockSize;
  const int x0 = c.marginX + col * bs, y0 = c.marginY + row * bs;
  for (int y = y0; y < std::min<int>(y0 + bs, c.height); ++y)
    for (int x = x0; x < std::min<int>(x0 + bs, c.width); ++x) visit(c.image[size_t(y) * c.width + x]);
}

}  // namespace

int Qual_BindImageTools() {
  Binding& b = State();
  std::lock_guard<std::mutex> hold(b.lock);
  return Bind(b);
}

int Qual_Level() {
  Binding& b = State();
  std::lock_guard<std::mutex> hold(b.lock);
  return b.level;
}

int Pad_ContrastMeasure(const FingerWorkContext& c, float& x) {
  const int cols = c.blockCols, rows = c.blockRows;
  if (!c.energyMap || !c.image || cols < 3 || rows < 3 || c.blockSize == 0) return 1;
  std::array<int64_t, 256> h{};
  for (int r = 1; r < rows - 1; ++r)
    for (int k = 1; k < cols - 1; ++k) ++h[c.energyMap[r * cols + k]];
  const int64_t count = int64_t(rows - 2) * (cols - 2) / 15;

  int low = 0;
  for (int64_t sum = 0; low < 255 && sum < count; ++low) sum += h[size_t(low)];
  int64_t total = 0, pixels = 0, lowBlocks = 0;
  for (int r = 1; r < rows - 1; ++r)
    for (int k = 1; k < cols - 1; ++k) {
      if (c.energyMap[r * cols + k] >= low) continue;
      ++lowBlocks;
      ForSquare(c, k, r, [&](uint8_t g) {
        total += g;
        ++pixels;
      });
    }
  if (lowBlocks == 0 || pixels == 0) return 1;
  const int64_t m = total / pixels;

  // High level: the largest l with at least count blocks above it; when
  // there is none, no block counts as high.
  int high = 256;
  int64_t above = 0;
  for (int l = 255; l >= 0; --l) {
    if (above >= count) {
      high = l;
      break;
    }
    above += h[size_t(l)];
  }
  std::array<int64_t, 256> g{};
  int64_t highBlocks = 0;
  for (int r = 1; r < rows - 1; ++r)
    for (int k = 1; k < cols - 1; ++k) {
      if (c.energyMap[r * cols + k] <= high) continue;
      ++highBlocks;
      ForSquare(c, k, r, [&](uint8_t v) { ++g[v]; });
    }
  if (highBlocks == 0) return 0;
  const int64_t fifth = int64_t(c.blockSize) * c.blockSize * highBlocks / 5;
  int a = 0;
  for (int64_t sum = 0; a < 255 && sum < fifth; ++a) sum += g[size_t(a)];
  int i = a - 1;
  while (i > 0 && g[size_t(i)] != 0) --i;
  int level = (a + i - 1) / 2;
  if (level <= 0) level = 1;
  x = float(m - level) / float(level);
  return 0;
}

int Pad_Score(const FingerWorkContext& c, int external) {
  float x = 1.0f;
  if (Pad_ContrastMeasure(c, x) != 0) x = 0.0f;
  const int energy = c.meanEnergy < kLowEnergy ? 100 - c.meanEnergy : 0;
  const int heuristic = double(x) < kContrastLimit ? int(std::min(100.0, (kContrastLimit - double(x)) * 100.0)) : 0;
  return std::max({energy, heuristic, external, 0});
}

}  // namespace tg::sdk

using namespace tg::sdk;

namespace {

// The level of the image tools without the NFIQ 2 module: they rate with
// NFIQ 1, on the finger finder's block maps of the image.
constexpr int kLevelToolsAlone = 1;

// What the image tools answer when memory runs out.
constexpr int kToolsNoMemory = 1;

// Whether the tools can rate a width x height image at that level: at
// level 1 they refuse an image whose block maps exceed the finder's grid;
// the module takes any image.
bool ToolsCanRate(int level, int width, int height) {
  return level != kLevelToolsAlone || tg::finder::Seg_BlockGrid(width, height).Blocks() <= tg::finder::kMaxMapBlocks;
}

}  // namespace

QORVI_API QorviStatus Qorvi_Fing_GetNFIQ(int* score, int* version) {
  return Boundary_Status([&] {
    if (version) *version = 0;
    if (score) *score = 0;
    if (!Sdk_State().initialised) return int(QORVI_NOT_INITIALISED);
    if (!score) return int(QORVI_INVALID_PARAMETER);
    if (const int status = Qual_BindImageTools(); status != 0) return status;
    Binding& b = State();
    {
      // The level tells what is available, whatever happens to the image.
      std::lock_guard<std::mutex> hold(b.lock);
      if (version) *version = b.level;
    }
    if (!CurrentImage_Get()) return int(QORVI_NO_IMAGE);
    // The image tools take a 500 dpi image top row first: the image as a
    // buffer at 500 dpi, also when the current image (held bottom row
    // first) is at 500 dpi already.
    QorviBuffer image{};  // the conversion gives it its block
    int dpi = 0;
    if (const int status = Qorvi_Fing_SaveToMemory(&image, QORVI_KIND_500, &dpi); status != QORVI_OK) {
      Qorvi_Mem_DeleteBuffer(&image);
      return status;
    }
    uint8_t* const pixels = Buffer_Data(image).data;
    const int width = image.width, height = image.height;
    std::unique_lock<std::mutex> hold(b.lock);
    int status = QORVI_OK;
    if (b.level > 0 && b.evaluate) {
      // A failed or refused evaluation has no score: 0 would read as a rating.
      if (!ToolsCanRate(b.level, width, height) || b.evaluate(pixels, unsigned(width), unsigned(height), score) != 0) {
        *score = 0;
        status = QORVI_PROCESSING_FAILED;
      }
    } else {
      status = QORVI_IMAGE_TOOLS_UNAVAILABLE;  // nothing to evaluate with
    }
    hold.unlock();
    Qorvi_Mem_DeleteBuffer(&image);
    return status;
  });
}

QORVI_API QorviStatus Qorvi_Fing_GetPAD(int* score) {
  return Boundary_Status([&] {
    if (score) *score = 0;
    if (!Sdk_State().initialised) return int(QORVI_NOT_INITIALISED);
    if (!score) return int(QORVI_INVALID_PARAMETER);
    if (const int status = Qual_BindImageTools(); status != 0) return status;
    const auto view = CurrentImage_Get();
    if (!view) return int(QORVI_NO_IMAGE);
    // An image the SDK never analysed (one whose resolution it did not
    // recognise, or the blank image of a new session) has no score: the
    // context's maps may be an earlier image's.
    if (!view->context->energyValid) return int(QORVI_IMAGE_UNUSABLE);
    int external = 0;
    Binding& b = State();
    {
      std::lock_guard<std::mutex> hold(b.lock);
      int value = 0;
      if (b.level >= 2 && b.pad) {
        // The scorer takes the image at its own resolution, top row first.
        std::vector<uint8_t> image(size_t(view->width) * size_t(view->height));
        Rows_CopyReversed(view->pixels, image.data(), view->width, view->height);
        // A scorer that fails gives no score: the SDK's own measures alone
        // would pass a suspect print as live.
        const int status =
            b.pad(image.data(), unsigned(view->width), unsigned(view->height), unsigned(view->resolution), &value);
        if (status == kToolsNoMemory) return int(QORVI_NO_MEMORY);
        if (status != 0) return int(QORVI_PROCESSING_FAILED);
        external = value;
      }
    }
    *score = Pad_Score(*view->context, external);
    return int(QORVI_OK);
  });
}
