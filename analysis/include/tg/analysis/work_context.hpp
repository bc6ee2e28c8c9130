// The fingerprint work context: one grey image and everything the block
// analysis, the enhancement and the extraction derive from it.
//
// The record is shared with the acquisition library, which writes the
// captured image and its analysis into it, so its layout is fixed: every
// field keeps its width and offset, reserved spans included. The layout is
// checked below at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tg/analysis/limits.hpp"

namespace tg::analysis {

// Values of ExtractedMinutia::kind.
namespace minutia_kind {
inline constexpr uint8_t kEnding = 1;
inline constexpr uint8_t kBifurcation = 2;
inline constexpr uint8_t kUnclassified = 60;  // every record after a reset
// 200 and above mark a rejected record.
inline constexpr uint8_t kRejectedFirst = 200;
inline constexpr uint8_t kOverMaximumCount = 200;
inline constexpr uint8_t kNearBorder = 201;
inline constexpr uint8_t kClosePair = 202;
inline constexpr uint8_t kLowQualityBlock = 208;
inline constexpr uint8_t kOutsideOtherArea = 210;
inline constexpr uint8_t kOtherLowQualityBlock = 211;
}  // namespace minutia_kind

// One extracted minutia (28 bytes).
struct ExtractedMinutia {
  uint8_t tag;   // 0 from allocation; not otherwise written
  uint8_t kind;  // minutia_kind
  int16_t x;     // column in pixels of the image as stored
  int16_t y;     // row in pixels of the image as stored (bottom row first)
  uint8_t reserved6[2];
  float angle;    // direction in radians, 0 to 2 pi
  float quality;  // quality of the minutia's block, 0-255
  uint8_t reserved16[12];
};

struct FingerWorkContext {
  uint8_t reserved0[16];
  uint8_t* image;  // the grey image (bottom row first); not owned, may be null
  uint8_t reserved24[4456];
  uint32_t resetMark;
  uint16_t width;
  uint16_t height;
  uint32_t imageValid;
  uint32_t fromAcquisition;
  uint64_t fromTemplate;  // 1 while the minutiae form the current single template

  uint8_t* orientationMap;  // code c stands for the ridge angle c * pi / 256 - pi / 2
  uint16_t blockCols;
  uint16_t blockRows;
  uint32_t orientationSmoothed;
  uint16_t blockSize;
  uint16_t marginX;  // x of the centre of the first block column
  uint16_t marginY;  // y of the centre of the first block row
  uint8_t reserved4526[2];

  uint8_t* energyMap;
  uint8_t meanEnergy;
  uint8_t reserved4537[3];
  uint32_t energyValid;

  uint8_t* coherenceMap;
  uint8_t meanCoherence;
  uint8_t reserved4553[3];
  uint32_t coherenceValid;

  uint8_t* ridgeMap;
  uint8_t meanRidge;
  uint8_t reserved4569[3];
  uint32_t ridgeValid;

  uint8_t* qualityMap;
  uint8_t imageQuality;  // 0-100
  uint8_t reserved4585[3];
  int32_t qualityValid;

  uint8_t* consistencyMap;
  uint8_t reserved4600[8];

  uint8_t* rowExtents;  // (first, last) finger-region block column per block row
  uint8_t lastRow;
  uint8_t firstRow;
  uint8_t reserved4618[2];
  uint32_t regionArea;  // finger-region blocks x blockSize^2
  uint8_t regionThreshold;
  uint8_t reserved4625[295];

  uint8_t* spare;  // kSpareBytes, copied with the analysis; read by the acquisition library only
  uint32_t resetMark2;
  uint16_t spareWord;
  uint8_t reserved4934[10];

  ExtractedMinutia* minutiae;  // kMaxMinutiae records
  int32_t minutiaeValid;
  uint16_t minutiaeCount;
  uint8_t reserved4958[2];

  int32_t directionHistograms[kMaxBlocks][kDirections];
  int32_t resolution;  // dpi of image: 500, 569 or 1000
  uint8_t reserved3127652[4];
};

// Memory of the contexts comes from two thin wrappers of the process heap.
// A different pair can be handed in (tests use one that fails on purpose).
struct Heap {
  void* (*allocate)(uint32_t size);  // zero-filled block, or null
  void (*release)(void* block);
};

// The process heap.
const Heap& Heap_Process();

// Stores image (may be null; the context never owns it) and allocates the
// nine buffers of the context. Returns 1; 0 when an allocation fails, with
// everything allocated so far freed again. The context should be zeroed
// (value-initialised) before its first allocation.
int WorkContext_Allocate(FingerWorkContext& context, uint8_t* image, const Heap& heap = Heap_Process());

// Frees the nine buffers (not the image) and clears their pointers.
void WorkContext_Free(FingerWorkContext& context, const Heap& heap = Heap_Process());

// A context on the process heap that frees its buffers with itself, for
// tools and tests that hold one outside an SDK session.
struct WorkContextDeleter {
  void operator()(FingerWorkContext* context) const;
};
using WorkContextPtr = std::unique_ptr<FingerWorkContext, WorkContextDeleter>;

// A zeroed context with its buffers allocated as WorkContext_Allocate does;
// null when an allocation fails.
WorkContextPtr WorkContext_New(uint8_t* image);

// Forgets the image, analysis and minutiae flags; every minutia becomes
// unclassified while minutiaeCount keeps its value.
void WorkContext_Reset(FingerWorkContext& context);

// Copies the block grid, the region, the five maps other than consistency,
// the direction histograms, the means and the spare buffer. The image and
// the consistency map are not copied.
void WorkContext_CopyAnalysis(FingerWorkContext& destination, const FingerWorkContext& source);

// The head of a template holder: its leading byte and its 16-bit count. The
// template module embeds this at the start of its holders.
struct TemplateHolder {
  uint8_t lead;
  uint16_t count;
};

// Zeroes the leading byte and the count of a holder.
void TemplateHolder_Clear(TemplateHolder& holder);

// ---- layout, as the acquisition library shares it ----
static_assert(sizeof(void*) == 8, "the shared layout is that of a 64-bit process");

static_assert(sizeof(ExtractedMinutia) == 28);
static_assert(offsetof(ExtractedMinutia, tag) == 0);
static_assert(offsetof(ExtractedMinutia, kind) == 1);
static_assert(offsetof(ExtractedMinutia, x) == 2);
static_assert(offsetof(ExtractedMinutia, y) == 4);
static_assert(offsetof(ExtractedMinutia, angle) == 8);
static_assert(offsetof(ExtractedMinutia, quality) == 12);

static_assert(offsetof(FingerWorkContext, image) == 16);
static_assert(offsetof(FingerWorkContext, resetMark) == 4480);
static_assert(offsetof(FingerWorkContext, width) == 4484);
static_assert(offsetof(FingerWorkContext, height) == 4486);
static_assert(offsetof(FingerWorkContext, imageValid) == 4488);
static_assert(offsetof(FingerWorkContext, fromAcquisition) == 4492);
static_assert(offsetof(FingerWorkContext, fromTemplate) == 4496);
static_assert(offsetof(FingerWorkContext, orientationMap) == 4504);
static_assert(offsetof(FingerWorkContext, blockCols) == 4512);
static_assert(offsetof(FingerWorkContext, blockRows) == 4514);
static_assert(offsetof(FingerWorkContext, orientationSmoothed) == 4516);
static_assert(offsetof(FingerWorkContext, blockSize) == 4520);
static_assert(offsetof(FingerWorkContext, marginX) == 4522);
static_assert(offsetof(FingerWorkContext, marginY) == 4524);
static_assert(offsetof(FingerWorkContext, energyMap) == 4528);
static_assert(offsetof(FingerWorkContext, meanEnergy) == 4536);
static_assert(offsetof(FingerWorkContext, energyValid) == 4540);
static_assert(offsetof(FingerWorkContext, coherenceMap) == 4544);
static_assert(offsetof(FingerWorkContext, meanCoherence) == 4552);
static_assert(offsetof(FingerWorkContext, coherenceValid) == 4556);
static_assert(offsetof(FingerWorkContext, ridgeMap) == 4560);
static_assert(offsetof(FingerWorkContext, meanRidge) == 4568);
static_assert(offsetof(FingerWorkContext, ridgeValid) == 4572);
static_assert(offsetof(FingerWorkContext, qualityMap) == 4576);
static_assert(offsetof(FingerWorkContext, imageQuality) == 4584);
static_assert(offsetof(FingerWorkContext, qualityValid) == 4588);
static_assert(offsetof(FingerWorkContext, consistencyMap) == 4592);
static_assert(offsetof(FingerWorkContext, rowExtents) == 4608);
static_assert(offsetof(FingerWorkContext, lastRow) == 4616);
static_assert(offsetof(FingerWorkContext, firstRow) == 4617);
static_assert(offsetof(FingerWorkContext, regionArea) == 4620);
static_assert(offsetof(FingerWorkContext, regionThreshold) == 4624);
static_assert(offsetof(FingerWorkContext, spare) == 4920);
static_assert(offsetof(FingerWorkContext, resetMark2) == 4928);
static_assert(offsetof(FingerWorkContext, spareWord) == 4932);
static_assert(offsetof(FingerWorkContext, minutiae) == 4944);
static_assert(offsetof(FingerWorkContext, minutiaeValid) == 4952);
static_assert(offsetof(FingerWorkContext, minutiaeCount) == 4956);
static_assert(offsetof(FingerWorkContext, directionHistograms) == 4960);
static_assert(offsetof(FingerWorkContext, resolution) == 3127648);
static_assert(sizeof(FingerWorkContext) == 3127656);

}  // namespace tg::analysis
