#include "tg/imagetools/wsq_search.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "QorviImageTools.h"
#include "tg/wsq/wsq.hpp"

namespace tg::imagetools {
namespace {

constexpr float kMinRatio = 2.0f;
constexpr float kMaxRatio = 20.0f;
constexpr float kRisingLimit = 5.0f;   // the rising searches stop at this bit rate
constexpr float kFallingLimit = 0.5f;  // and the falling ones at this
constexpr int kMinBudget = 1000;
constexpr float kMinFixedRate = 0.7f;
constexpr float kMaxFixedRate = 3.0f;

// One encoding of a search; a failure ends the search at once.
struct Attempt {
  const WsqEncodeFn& encode;
  const uint8_t* image;
  int width, height;
  const char* comment;
  std::vector<uint8_t> stream;

  bool Run(float bitRate) {
    stream.clear();
    if (encode(image, width, height, bitRate, comment, stream) && !stream.empty()) return true;
    stream.clear();
    return false;
  }
  long long Length() const { return static_cast<long long>(stream.size()); }
};

int Failed(int* outLength) {
  *outLength = 0;
  return QORVI_IT_FAILED;
}

int Deliver(const std::vector<uint8_t>& stream, uint8_t* out, int outSize, int* outLength) {
  if (stream.size() > static_cast<size_t>(outSize)) return QORVI_IT_INVALID_PARAMETER;
  std::memcpy(out, stream.data(), stream.size());
  *outLength = static_cast<int>(stream.size());
  return QORVI_IT_OK;
}

long long PixelCount(int width, int height) { return static_cast<long long>(width) * height; }

// The falling steps: larger while the stream is far above the target.
float FallingStep(long long length, long long target, long long unit10, long long unit5, long long unit2) {
  if (length > target + unit10) return 0.1f;
  if (length > target + unit5) return 0.05f;
  if (length > target + unit2) return 0.02f;
  return 0.01f;
}

}  // namespace

WsqEncodeFn WsqSearch_Encoder() {
  return [](const uint8_t* image, int width, int height, float bitRate, const char* comment,
            std::vector<uint8_t>& stream) {
    return wsq::Wsq_Encode(image, width, height, bitRate, comment, stream) == wsq::Status::Ok;
  };
}

float WsqSearch_InitialBitRate(float ratio) {
  const float r = ratio > 8.0f ? 16.0f / ratio : 8.0f / ratio + 1.0f;
  return static_cast<float>(static_cast<int>(r * 100.0f)) / 100.0f;
}

int WsqSearch_Ratio(const WsqEncodeFn& encode, const uint8_t* image, int width, int height, float ratio, uint8_t* out,
                    int outSize, int* outLength) {
  *outLength = 0;
  const float c = std::clamp(ratio, kMinRatio, kMaxRatio);
  const long long t = static_cast<long long>(static_cast<float>(PixelCount(width, height)) / c);
  const long long f = t / 100;
  if (outSize < t + f / 2) return QORVI_IT_INVALID_PARAMETER;
  char comment[32];
  std::snprintf(comment, sizeof comment, "RATIO %d:1", static_cast<int>(c));
  Attempt a{encode, image, width, height, comment, {}};
  float r = WsqSearch_InitialBitRate(c);
  do {
    if (!a.Run(r)) return Failed(outLength);
    const bool tiny = a.Length() < t / 10;
    if (tiny) r += 1.0f;
    if (a.Length() >= t - f) break;
    if (!tiny) r += 0.1f;
  } while (r < kRisingLimit);
  while (a.Length() > t + f / 2 && r > kFallingLimit) {
    r -= FallingStep(a.Length(), t, 10 * f, 5 * f, 2 * f);
    if (!a.Run(r)) return Failed(outLength);
  }
  return Deliver(a.stream, out, outSize, outLength);
}

int WsqSearch_MaxSize(const WsqEncodeFn& encode, const uint8_t* image, int width, int height, const char* comment,
                      uint8_t* out, int maxSize, int* outLength) {
  *outLength = 0;
  if (maxSize < kMinBudget) return QORVI_IT_INVALID_PARAMETER;
  const long long m = std::min<long long>(PixelCount(width, height) / 2, maxSize);
  if (m <= 0) return QORVI_IT_INVALID_PARAMETER;
  Attempt a{encode, image, width, height, comment, {}};
  float r = WsqSearch_InitialBitRate(static_cast<float>(PixelCount(width, height)) / static_cast<float>(m));
  do {
    if (!a.Run(r)) return Failed(outLength);
    if (a.Length() < m / 10) {
      r += 1.0f;
    } else if (a.Length() < m - m / 50) {
      r += 0.1f;
    } else {
      break;
    }
  } while (a.Length() < m && r < kRisingLimit);
  while (a.Length() > m && r > kFallingLimit) {
    r -= FallingStep(a.Length(), m, m / 10, m / 20, m / 50);
    if (!a.Run(r)) return Failed(outLength);
  }
  if (a.Length() > m) return QORVI_IT_INVALID_PARAMETER;
  return Deliver(a.stream, out, maxSize, outLength);
}

int WsqSearch_BitRate(const WsqEncodeFn& encode, const uint8_t* image, int width, int height, const char* comment,
                      float bitRate, uint8_t* out, int outSize, int* outLength) {
  *outLength = 0;
  if (!(bitRate >= kMinFixedRate && bitRate <= kMaxFixedRate)) return QORVI_IT_INVALID_PARAMETER;
  Attempt a{encode, image, width, height, comment, {}};
  if (!a.Run(bitRate)) return Failed(outLength);
  return Deliver(a.stream, out, outSize, outLength);
}

}  // namespace tg::imagetools
