// The compression exports: argument checks, then the searches and the
// JPEG 2000 encoder; nothing escapes as an exception.
#include <cmath>
#include <new>

#include "QorviImageTools.h"
#include "tg/common/export_boundary.hpp"
#include "tg/imagetools/jp2_encoder.hpp"
#include "tg/imagetools/wsq_search.hpp"
#include "tg/wsq/wsq.hpp"

namespace {

using namespace tg::imagetools;

// Past this, ratio * 1000 no longer fits the rounding's integer.
constexpr float kMaxJp2Ratio = 1.0e6f;

bool ValidImage(const unsigned char* image, int width, int height) { return image && width > 0 && height > 0; }
bool ValidOutput(const unsigned char* out, int size, const int* length) { return out && size > 0 && length; }

// WSQ's decomposition is not defined below this many pixels each way.
bool WsqSize(int width, int height) { return width >= tg::wsq::kMinDimension && height >= tg::wsq::kMinDimension; }

int Refused(int* outLength) {
  *outLength = 0;
  return QORVI_IT_INVALID_PARAMETER;
}

// Only allocation can throw here: report an encoder failure.
template <typename Body>
int Guarded(int* outLength, Body body) {
  return tg::Boundary_Guard(
      [&] {
        if (outLength) *outLength = 0;
        return QORVI_IT_FAILED;
      },
      body);
}

}  // namespace

QORVI_IT_API int Qorvi_ImageTool_CompressWSQ(const unsigned char* image, int width, int height, float ratio,
                                             unsigned char* out, int outSize, int* outLength) {
  if (!ValidImage(image, width, height) || !ValidOutput(out, outSize, outLength) || std::isnan(ratio))
    return QORVI_IT_INVALID_PARAMETER;
  if (!WsqSize(width, height)) return Refused(outLength);
  return Guarded(outLength, [&] {
    return WsqSearch_Ratio(WsqSearch_Encoder(), image, width, height, ratio, out, outSize, outLength);
  });
}

QORVI_IT_API int Qorvi_ImageTool_CompressWSQ_maxSize(const unsigned char* image, int width, int height,
                                                     const char* comment, unsigned char* out, int maxSize,
                                                     int* outLength) {
  if (!ValidImage(image, width, height) || !ValidOutput(out, maxSize, outLength)) return QORVI_IT_INVALID_PARAMETER;
  if (!WsqSize(width, height)) return Refused(outLength);
  return Guarded(outLength, [&] {
    return WsqSearch_MaxSize(WsqSearch_Encoder(), image, width, height, comment, out, maxSize, outLength);
  });
}

QORVI_IT_API int Qorvi_ImageTool_CompressWSQ_bitPerPixel(const unsigned char* image, int width, int height,
                                                         const char* comment, float bitRate, unsigned char* out,
                                                         int outSize, int* outLength) {
  if (!ValidImage(image, width, height) || !ValidOutput(out, outSize, outLength)) return QORVI_IT_INVALID_PARAMETER;
  if (!WsqSize(width, height)) return Refused(outLength);
  return Guarded(outLength, [&] {
    return WsqSearch_BitRate(WsqSearch_Encoder(), image, width, height, comment, bitRate, out, outSize, outLength);
  });
}

QORVI_IT_API int Qorvi_ImageTool_CompressJPEG2000(const unsigned char* image, int width, int height, float ratio,
                                                  unsigned char* out, int outSize, int* outLength) {
  if (!ValidImage(image, width, height) || !ValidOutput(out, outSize, outLength) || !(std::fabs(ratio) < kMaxJp2Ratio))
    return QORVI_IT_INVALID_PARAMETER;
  return Guarded(outLength, [&] {
    const bool encoded = Jp2_EncodeToMemory(image, width, height, Jp2_RoundRatio(ratio), out, outSize, outLength);
    return encoded ? QORVI_IT_OK : QORVI_IT_INVALID_PARAMETER;
  });
}
