// The finger exports: warning, segmentation, cleaning and contrast. They
// share one finger finder, one quality context and the block maps, owned by
// the module and made on first use. When memory runs out they answer
// QORVI_IT_FAILED and leave the caller's image as it was.
#include <algorithm>
#include <memory>
#include <mutex>

#include "QorviImageTools.h"
#include "tg/common/export_boundary.hpp"
#include "tg/finder/block_maps.hpp"
#include "tg/finder/finger_clean.hpp"
#include "tg/finder/finger_finder.hpp"
#include "tg/imagetools/image_warning.hpp"
#include "tg/imagetools/nfiq1.hpp"

namespace {

using namespace tg::imagetools;
using namespace tg::finder;

constexpr int kSegmentationPpi = 500;
// The resolutions the finger exports take: NFIQ 1's range, which holds the
// scanners' 500, 569 and 1000 ppi.
constexpr int kMinPpi = 250;
constexpr int kMaxPpi = 1000;
// A quality passed in is 0-100; a negative one asks for a measurement.
constexpr int kMaxQuality = 100;
// A crop of at most this many pixels is no finger worth cutting out.
constexpr int64_t kMinCropArea = 1000;

struct FingerTools {
  std::mutex lock;
  std::unique_ptr<FingerFinder> finder;
  std::unique_ptr<FingerQuality> quality;
  BlockMaps maps;
};

FingerTools& Tools() {
  static FingerTools state;
  return state;
}

// Makes the finder and the quality context on first use; false when memory
// runs out (a later call tries again).
bool Ready(FingerTools& t) {
  if (!t.finder) t.finder = FingerFinder_New();
  if (!t.quality) t.quality = FingerQuality_New();
  return t.finder && t.quality;
}

bool ImageArgsOk(const unsigned char* image, int width, int height) {
  return image && width > 0 && height > 0 && Seg_BlockGrid(width, height).Blocks() <= kMaxMapBlocks;
}

bool PpiOk(int ppi) { return ppi >= kMinPpi && ppi <= kMaxPpi; }

// Every allocation of the finger exports happens before the caller's image
// is changed, so a call that runs out of memory leaves it as it was.
template <typename Body>
int Guarded(Body body) {
  return tg::Boundary_Status(QORVI_IT_FAILED, QORVI_IT_FAILED, body);
}

// Runs body(tools) under the tools' lock, the finder and the quality context
// made; QORVI_IT_FAILED when they cannot be.
template <typename Body>
int WithFingerTools(Body body) {
  return Guarded([&]() -> int {
    FingerTools& t = Tools();
    std::lock_guard<std::mutex> hold(t.lock);
    if (!Ready(t)) return QORVI_IT_FAILED;
    return body(t);
  });
}

// The box of the image's only finger at ppi: QORVI_IT_OK, else
// QORVI_IT_NO_FINGER or QORVI_IT_TOO_MANY_FINGERS.
int FindOneFinger(FingerTools& t, const unsigned char* image, int width, int height, int ppi, FingerBox& box) {
  Seg_BuildBlockMaps(image, width, height, t.maps);
  int count = 0;
  FingerBoxes boxes{};
  Seg_FindFingers(*t.finder, t.maps.energy.data(), t.maps.mean.data(), t.maps.grid.cols, t.maps.grid.rows, ppi, count,
                  boxes);
  if (count == 0) return QORVI_IT_NO_FINGER;
  if (count > 1) return QORVI_IT_TOO_MANY_FINGERS;
  box = boxes[0];
  return QORVI_IT_OK;
}

// Whether the image holds more than one finger, asked before the cleaning,
// which keeps one finger's outline and whitens what lies beyond it. The
// fingers the search tells apart count, and so do prints side by side that
// it joins (they touch) or does not take for fingers one by one.
bool SeveralFingers(FingerTools& t, const unsigned char* image, int width, int height, int ppi) {
  FingerBox box{};
  if (FindOneFinger(t, image, width, height, ppi, box) == QORVI_IT_TOO_MANY_FINGERS) return true;
  return Seg_CountSideBySide(*t.finder, t.maps.energy.data(), t.maps.grid.cols, t.maps.grid.rows, ppi) > 1;
}

// Runs an in-place step on the module's maps.
int InPlace(unsigned char* image, int width, int height, void (*step)(uint8_t*, int, int, BlockMaps&)) {
  if (!ImageArgsOk(image, width, height)) return QORVI_IT_INVALID_PARAMETER;
  return Guarded([&]() -> int {
    FingerTools& t = Tools();
    std::lock_guard<std::mutex> hold(t.lock);
    step(image, width, height, t.maps);
    return QORVI_IT_OK;
  });
}

}  // namespace

QORVI_IT_API int Qorvi_ImageTool_EvaluateWarning(int quality, unsigned char* image, int width, int height, int ppi,
                                                 int* warning) {
  if (!ImageArgsOk(image, width, height) || !PpiOk(ppi) || quality > kMaxQuality || !warning)
    return QORVI_IT_INVALID_PARAMETER;
  return WithFingerTools([&](FingerTools& t) -> int {
    FingerBox box{};
    const int found = FindOneFinger(t, image, width, height, ppi, box);
    if (found != QORVI_IT_OK) {
      *warning = found == QORVI_IT_NO_FINGER ? kWarningNoFinger : kWarningTooManyFingers;
      return QORVI_IT_OK;
    }
    int measured = quality;
    if (measured < 0) {
      int cw = 0, ch = 0;
      Seg_CropFinger(*t.finder, image, width, height, box, cw, ch);
      measured = FingerQuality_Measure(*t.quality, t.finder->crop.data(), cw, ch);
    }
    int severity = 0, finding = 0;
    Seg_EvaluateWarning(width, height, box, measured, severity, finding);
    *warning = Seg_WarningOf(severity, finding);
    return QORVI_IT_OK;
  });
}

QORVI_IT_API int Qorvi_ImageTool_Segmentation(unsigned char* image, int width, int height, int* outWidth,
                                              int* outHeight) {
  if (!ImageArgsOk(image, width, height) || !outWidth || !outHeight) return QORVI_IT_INVALID_PARAMETER;
  return WithFingerTools([&](FingerTools& t) -> int {
    // The fingers are counted before the cleaning, which would hide all but
    // one. The finder's search and crop work in the finder's own buffers and
    // on maps of the size the count made: after the cleaning nothing
    // allocates. An image of several fingers is cleaned all the same, as one
    // without a finger is: whenever no cut-out is handed back, the buffer
    // holds the cleaned image.
    const bool several = SeveralFingers(t, image, width, height, kSegmentationPpi);
    Clean_Image(image, width, height, t.maps);
    if (several) return QORVI_IT_TOO_MANY_FINGERS;
    FingerBox box{};
    if (const int status = FindOneFinger(t, image, width, height, kSegmentationPpi, box); status != QORVI_IT_OK)
      return status;
    int cw = 0, ch = 0;
    Seg_CropFinger(*t.finder, image, width, height, box, cw, ch);
    const int64_t area = int64_t(cw) * ch;
    if (area <= kMinCropArea || area >= int64_t(width) * height || cw > width || ch > height) {
      *outWidth = width;
      *outHeight = height;
      return QORVI_IT_OK;
    }
    std::copy(t.finder->crop.begin(), t.finder->crop.begin() + area, image);
    *outWidth = cw;
    *outHeight = ch;
    return QORVI_IT_OK;
  });
}

QORVI_IT_API int Qorvi_ImageTool_Clean(unsigned char* image, int width, int height) {
  return InPlace(image, width, height, Clean_Image);
}

QORVI_IT_API int Qorvi_ImageTool_EnhanceContrast(unsigned char* image, int width, int height) {
  return InPlace(image, width, height, Contrast_Enhance);
}

QORVI_IT_API int Qorvi_ImageTool_EvaluateNISTQuality(unsigned char* image, int width, int height, int ppi,
                                                     int* nfiqClass) {
  if (!ImageArgsOk(image, width, height) || !PpiOk(ppi) || !nfiqClass) return QORVI_IT_INVALID_PARAMETER;
  // NFIQ 1 takes sides up to kMaxSide: a longer image is refused, not rated.
  if (width > tg::nfiq1::kMaxSide || height > tg::nfiq1::kMaxSide) return QORVI_IT_INVALID_PARAMETER;
  *nfiqClass = 0;
  return WithFingerTools([&](FingerTools& t) -> int {
    FingerBox box{};
    const int found = FindOneFinger(t, image, width, height, ppi, box);
    if (found == QORVI_IT_TOO_MANY_FINGERS) return found;
    // The whole image is rated, as NIST's tool rates it: cutting the finger
    // out would move NIST's block grid and image edges and change the class.
    constexpr int kDepth = 8;
    tg::nfiq1::Result result;
    const int rated = Nfiq1_Compute(image, width, height, kDepth, ppi, result);
    if (rated == tg::nfiq1::kNfiq1OutOfMemory) return QORVI_IT_FAILED;
    // A print the finder misses (a light one, on a canvas of any size) is
    // rated too: the image holds no finger only when NFIQ 1 finds no
    // foreground either. NFIQ 1 refuses only images too small to hold a
    // finger.
    const bool classed = rated == tg::nfiq1::kNfiq1Ok;
    if (found == QORVI_IT_NO_FINGER && !(classed && result.features.foregroundBlocks > 0)) return QORVI_IT_NO_FINGER;
    if (!classed) return QORVI_IT_INVALID_PARAMETER;
    *nfiqClass = result.nfiqClass;
    return QORVI_IT_OK;
  });
}
