/*
 * Moves a finger image between caller buffers and the shared current work context. Loading copies
 * the pixels in with Rows_CopyReversed, and CurrentImage_FinishLoad then detects the resolution,
 * applies the SDK rotation and runs the analysis that sets the quality. Saving copies the pixels
 * back out the same way, first converting them in the shared conversion area when the requested
 * resolution differs from the detected one or, for the native save, when the image is the square
 * capture.
 */
#include "tg/sdk/current_image/current_image.hpp"

#include <cstring>

#include "tg/analysis/limits.hpp"
#include "tg/analysis/resample.hpp"
#include "tg/analysis/resolution.hpp"
#include "tg/sdk/frame/current_image_view.hpp"
#include "tg/sdk/frame/engine_steps.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/images/image_kind.hpp"
#include "tg/sdk/images/image_rows.hpp"
#include "tg/sdk/images/storage_block.hpp"

namespace tg::sdk {
namespace {

using analysis::FingerWorkContext;
using analysis::kMaxImageBytes;

constexpr int kNativeSide500 = 500;

}  // namespace

int CurrentImage_FinishLoad(float* quality, bool fromWsq) {
  SdkState& s = Sdk_State();
  FingerWorkContext& c = s.current;
  // The maps still describe the image before this one until an analysis
  // of this one has run.
  c.energyValid = 0;
  int found = 0, dpi = 0;
  analysis::Img_DetectResolution(c.image, c.width, c.height, &found, &dpi);
  // An unrecognised image keeps no stale resolution: converting it fails.
  c.resolution = found ? dpi : 0;
  if (!found) {
    if (fromWsq) c.imageValid = 0;
    return QORVI_IMAGE_UNUSABLE;
  }
  if (fromWsq) c.fromAcquisition = 0;
  analysis::Img_ApplyRotation(c.image, c.width, c.height, s.rotation);
  c.imageValid = 1;
  c.minutiaeValid = 0;
  // A rejected analysis still leaves the image loaded and marked valid; only the quality reads 0.
  if (Engine_AnalyseCurrent(s) != kEngineAccepted) {
    *quality = 0.0f;
    return QORVI_IMAGE_REJECTED;
  }
  *quality = float(c.imageQuality);
  return QORVI_OK;
}

int CurrentImage_LoadFromMemory(const QorviBuffer* image, float* quality) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  FingerWorkContext& c = s.current;
  // The context is reset before any argument is checked, so a call rejected below still leaves it
  // reset.
  analysis::WorkContext_Reset(c);
  const BufferData data = image ? Buffer_Data(*image) : BufferData{};
  if (!data || !quality || image->length <= 0 || image->width <= 0 || image->height <= 0)
    return QORVI_INVALID_PARAMETER;
  if (!CurrentImage_Fits(image->width, image->height)) return QORVI_SIZE_TOO_LARGE;
  // The buffer must really hold the image it claims.
  const size_t bytes = size_t(image->width) * size_t(image->height);
  if (bytes > size_t(image->length) || bytes > data.capacity) return QORVI_INVALID_PARAMETER;
  Rows_CopyReversed(data.data, c.image, image->width, image->height);
  c.width = uint16_t(image->width);
  c.height = uint16_t(image->height);
  c.imageValid = 1;
  constexpr bool kFromWsq = false;
  return CurrentImage_FinishLoad(quality, kFromWsq);
}

int CurrentImage_SaveToMemory(QorviBuffer* out, int kind, int* dpi) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  const FingerWorkContext& c = s.current;
  if (!c.imageValid) return QORVI_NO_IMAGE;
  if (!out || !CurrentImage_HasPixels(c)) return QORVI_IMAGE_UNUSABLE;
  // A kind whose requested resolution is 0 is refused.
  const int wanted = Kind_RequestedDpi(kind);
  if (!wanted) return QORVI_INVALID_PARAMETER;
  const uint8_t* pixels = c.image;
  int width = c.width, height = c.height;
  if (c.resolution != wanted) {
    const int status = CurrentImage_AtResolution(wanted, Sdk_ConversionArea(), kMaxImageBytes, width, height);
    if (status != QORVI_OK) return status;
    pixels = Sdk_ConversionArea();
  }
  // dpi is written before the output buffer is sized, so it is set even if that fails.
  if (dpi) *dpi = wanted;
  const int room = Buffer_MakeRoom(*out, size_t(width) * size_t(height));
  if (room != QORVI_OK) return room;
  Rows_CopyReversed(pixels, Buffer_Data(*out).data, width, height);
  out->width = width;
  out->height = height;
  out->length = width * height;
  // Only the low byte of kind is stored.
  out->kind = uint8_t(kind & 0xFF);
  return QORVI_OK;
}

int CurrentImage_SaveNative(uint8_t* image, int* width, int* height) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  const FingerWorkContext& c = s.current;
  if (!c.imageValid) return QORVI_NO_IMAGE;
  if (!image || !width || !height || !CurrentImage_HasPixels(c)) return QORVI_IMAGE_UNUSABLE;
  int w500 = 0, h500 = 0;
  analysis::Img_SizeTo500(c.width, c.height, &w500, &h500);
  const uint8_t* pixels = c.image;
  int w = c.width, h = c.height;
  // The 569 dpi square capture goes out at its 500 dpi size.
  if (w500 == kNativeSide500 && h500 == kNativeSide500) {
    uint8_t* area = Sdk_ConversionArea();
    if (analysis::Img_Convert569To500(c.image, c.width, c.height, area, kMaxImageBytes, &w, &h) != 0)
      return QORVI_PROCESSING_FAILED;
    pixels = area;
  }
  // The caller's buffer receives w * h bytes with no size passed in, so it must already hold the
  // largest image produced.
  Rows_CopyReversed(pixels, image, w, h);
  *width = w;
  *height = h;
  return QORVI_OK;
}

}  // namespace tg::sdk
