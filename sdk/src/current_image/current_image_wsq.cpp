/*
 * Decodes a WSQ stream into the shared current image and hands it to CurrentImage_FinishLoad, and
 * encodes the current image as WSQ. Encoding first saves the pixels into the caller's buffer with
 * CurrentImage_SaveToMemory, encodes them from there with a comment label chosen by the image
 * size, and then overwrites the same buffer with the stream.
 */
#include "tg/sdk/current_image/current_image_wsq.hpp"

#include <span>
#include <vector>

#include "tg/analysis/limits.hpp"
#include "tg/sdk/current_image/current_image.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/images/image_rows.hpp"
#include "tg/sdk/images/storage_block.hpp"
#include "tg/wsq/wsq.hpp"

namespace tg::sdk {
namespace {

// Bit rates outside this range ask for the default.
constexpr float kMinBitRate = 0.1f;
constexpr float kMaxBitRate = 5.0f;
constexpr float kDefaultBitRate = 1.0f;

constexpr int kSquare569 = 568;
constexpr int kWideCapture = 500;

}  // namespace

// A square image whose side equals dpi, or width 568, takes the second label. Example: 400 by 500
// is not wider than 500 and 2 * 500 / 3 = 333 < 400, so the third applies; 300 by 600 keeps the
// default.
std::string CurrentImage_WsqComment(int width, int height, int dpi) {
  const char* model = "Veyra-B ";
  if ((width == height && height == dpi) || width == kSquare569) {
    model = "Ostrin ";
  } else if (width > kWideCapture) {
    model = "Veyra-Q ";
  } else if (2 * height / 3 < width) {
    model = "Veyra-D ";
  }
  return std::string("Tessarigon ") + model;
}

int CurrentImage_LoadFromWsq(const QorviBuffer* wsq, float* quality) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  const BufferData data = wsq ? Buffer_Data(*wsq) : BufferData{};
  if (!data || !quality || wsq->length <= 0 || size_t(wsq->length) > data.capacity) return QORVI_INVALID_PARAMETER;
  wsq::DecodedImage decoded;
  wsq::DecodeLimits limits;
  limits.maxPixels = analysis::kMaxImageBytes;  // a larger image is refused before it is decoded
  const wsq::Status status = wsq::Wsq_Decode(std::span(data.data, size_t(wsq->length)), decoded, limits);
  if (status == wsq::Status::TooLarge) return QORVI_SIZE_TOO_LARGE;
  if (status == wsq::Status::NoMemory) return QORVI_NO_MEMORY;
  if (status != wsq::Status::Ok || decoded.width <= 0 || decoded.height <= 0) return QORVI_IMAGE_UNUSABLE;
  // The sides are checked again after decoding, since the pixel limit does not bound each side.
  if (decoded.width > analysis::kMaxImageWidth || decoded.height > analysis::kMaxImageHeight)
    return QORVI_SIZE_TOO_LARGE;
  analysis::FingerWorkContext& c = s.current;
  Rows_CopyReversed(decoded.pixels.data(), c.image, decoded.width, decoded.height);
  c.width = uint16_t(decoded.width);
  c.height = uint16_t(decoded.height);
  constexpr bool kFromWsq = true;
  return CurrentImage_FinishLoad(quality, kFromWsq);
}

int CurrentImage_SaveToWsq(QorviBuffer* out, float bitRate, int kind, int* dpi) {
  if (!Sdk_State().initialised) return QORVI_NOT_INITIALISED;
  // Written as a negated range test so a NaN bit rate also takes the default.
  if (!(bitRate >= kMinBitRate && bitRate <= kMaxBitRate)) bitRate = kDefaultBitRate;
  int resolution = 0;
  const int status = CurrentImage_SaveToMemory(out, kind, &resolution);
  if (status != QORVI_OK) return status;
  if (dpi) *dpi = resolution;
  const std::string comment = CurrentImage_WsqComment(out->width, out->height, resolution);
  std::vector<uint8_t> stream;
  // The stream records no resolution: the codec writes none.
  const wsq::Status encoded =
      wsq::Wsq_Encode(Buffer_Data(*out).data, out->width, out->height, bitRate, comment.c_str(), stream);
  if (encoded == wsq::Status::NoMemory) return QORVI_NO_MEMORY;
  if (encoded != wsq::Status::Ok) return QORVI_PROCESSING_FAILED;
  // The stream lives in its own vector, so the pixels in out are fully read before out is resized
  // and overwritten.
  const int room = Buffer_MakeRoom(*out, stream.size());
  if (room != QORVI_OK) return room;
  std::copy(stream.begin(), stream.end(), Buffer_Data(*out).data);
  out->length = int32_t(stream.size());
  // Width, height and kind are cleared because out now holds the encoded stream, not pixels.
  out->width = out->height = 0;
  out->kind = QORVI_KIND_NONE;
  return QORVI_OK;
}

}  // namespace tg::sdk
