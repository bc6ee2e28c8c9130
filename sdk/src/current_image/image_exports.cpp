// The exported current-image calls.
#include "qorvi.h"
#include "tg/sdk/current_image/current_image.hpp"
#include "tg/sdk/current_image/current_image_wsq.hpp"
#include "tg/sdk/frame/boundary.hpp"

using namespace tg::sdk;

// quality receives the analysed image quality, or 0 when the analysis rejects the image.
QORVI_API QorviStatus Qorvi_Fing_LoadFromMemory(const QorviBuffer* image, float* quality) {
  return Boundary_Status([&] { return CurrentImage_LoadFromMemory(image, quality); });
}

QORVI_API QorviStatus Qorvi_Fing_LoadFromWSQ(const QorviBuffer* wsq, float* quality) {
  return Boundary_Status([&] { return CurrentImage_LoadFromWsq(wsq, quality); });
}

QORVI_API QorviStatus Qorvi_Fing_SaveToMemory(QorviBuffer* out, ImageKind kind, int* dpi) {
  return Boundary_Status([&] { return CurrentImage_SaveToMemory(out, kind, dpi); });
}

// A bit rate outside 0.1 to 5.0 becomes 1.0; on success out holds the WSQ stream with width,
// height and kind cleared.
QORVI_API QorviStatus Qorvi_Fing_SaveToWSQ(QorviBuffer* out, float bitRate, ImageKind kind, int* dpi) {
  return Boundary_Status([&] { return CurrentImage_SaveToWsq(out, bitRate, kind, dpi); });
}

// Returns the pixels at native size, converting the square capture to its 500 dpi size first.
QORVI_API QorviStatus Qorvih_Fing_SaveToMemoryNative(uint8_t* image, int* width, int* height) {
  return Boundary_Status([&] { return CurrentImage_SaveNative(image, width, height); });
}
