#include "tg/sdk/frame/current_image_view.hpp"

#include <cstring>

#include "qorvi.h"
#include "tg/analysis/resample.hpp"
#include "tg/analysis/resolution.hpp"
#include "tg/sdk/frame/acquisition_port.hpp"
#include "tg/sdk/frame/sdk_state.hpp"

namespace tg::sdk {
namespace {

using analysis::FingerWorkContext;
using analysis::kDpi1000;
using analysis::kDpi500;
using analysis::kDpi569;
using analysis::kMaxImageBytes;

// The conversions the SDK offers, by source and target resolution.
using Conversion = int (*)(const uint8_t*, int, int, uint8_t*, size_t, int*, int*);
Conversion ConversionFor(int from, int to) {
  if (from == kDpi569 && to == kDpi500) return analysis::Img_Convert569To500;
  if (from == kDpi500 && to == kDpi569) return analysis::Img_Convert500To569;
  if (from == kDpi1000 && to == kDpi569) return analysis::Img_Convert1000To569;
  if (from == kDpi1000 && to == kDpi500) return analysis::Img_Convert1000To500;
  return nullptr;
}

// A grabbed image delivered again by the acquisition library at dpi.
bool DeliveredAgain(const SdkState& s, int dpi, uint8_t* area, size_t capacity, int& width, int& height) {
  if (!s.current.fromAcquisition || capacity < kMaxImageBytes) return false;
  int w = 0, h = 0;
  if (Acquisition_Port().getLastImageNormal(area, &w, &h, dpi) != 0) return false;
  if (w <= 0 || h <= 0 || !CurrentImage_Fits(w, h)) return false;
  analysis::Img_ApplyRotation(area, w, h, s.rotation);
  width = w;
  height = h;
  return true;
}

}  // namespace

std::optional<CurrentImageView> CurrentImage_Get() {
  SdkState& s = Sdk_State();
  FingerWorkContext& c = s.current;
  if (!s.initialised || !c.imageValid || !CurrentImage_HasPixels(c)) return std::nullopt;
  return CurrentImageView{c.image, c.width, c.height, c.resolution, &c};
}

int CurrentImage_AtResolution(int dpi, uint8_t* area, size_t capacity, int& width, int& height) {
  const SdkState& s = Sdk_State();
  const FingerWorkContext& c = s.current;
  if (c.resolution == dpi) {
    const size_t bytes = size_t(c.width) * c.height;
    if (bytes > capacity) return QORVI_PROCESSING_FAILED;
    std::memcpy(area, c.image, bytes);
    width = c.width;
    height = c.height;
    return QORVI_OK;
  }
  if (DeliveredAgain(s, dpi, area, capacity, width, height)) return QORVI_OK;
  const Conversion convert = ConversionFor(c.resolution, dpi);
  if (!convert || convert(c.image, c.width, c.height, area, capacity, &width, &height) != 0)
    return QORVI_PROCESSING_FAILED;
  return QORVI_OK;
}

}  // namespace tg::sdk
