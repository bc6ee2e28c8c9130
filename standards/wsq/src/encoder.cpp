// The encoder: normalise, transform, allocate bits, quantize, code, write.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "tg/wsq/stream_writer.hpp"
#include "tg/wsq/transform.hpp"
#include "tg/wsq/wsq.hpp"
#include "tg/wsq/wsq_error.hpp"

namespace tg::wsq {
namespace {

constexpr const char* kRoutine = "Wsq_Encode";
// No 8-bit image needs more bits per pixel than its own raw form.
constexpr float kMaxBitRate = 8.0f;

[[noreturn]] void Fail(Status status, const char* reason) { throw WsqError(status, kRoutine, reason); }

DecimalField Decimal16(double v) {
  const std::optional<DecimalField> f = Decimal_FromDouble(v, kMax16);
  if (!f) Fail(Status::Unencodable, "a header value does not fit its 16-bit field");
  return *f;
}

// Mean and scale of the image. The stream carries them rounded to their
// fields; the image is normalised with the exact values, as the reference
// encoder does (its decodes are matched more closely so).
struct Normalisation {
  double shift = 0.0, scale = 1.0;
  DecimalField shiftField, scaleField;
};

Normalisation NormalisationOf(const uint8_t* pixels, size_t count) {
  uint64_t sum = 0;
  uint8_t lo = 255, hi = 0;
  for (size_t i = 0; i < count; ++i) {
    sum += pixels[i];
    lo = std::min(lo, pixels[i]);
    hi = std::max(hi, pixels[i]);
  }
  Normalisation n;
  n.shift = static_cast<double>(sum) / static_cast<double>(count);
  n.scale = std::max(n.shift - lo, hi - n.shift) / kNormalisationRange;
  if (n.scale <= 0.0) n.scale = 1.0;  // a flat image: every coefficient is 0 anyway
  n.shiftField = Decimal16(n.shift);
  n.scaleField = Decimal16(n.scale);
  return n;
}

std::vector<float> NormalisedPlane(const uint8_t* pixels, size_t count, const Normalisation& n) {
  std::vector<float> plane(count);
  for (size_t i = 0; i < count; ++i) plane[i] = static_cast<float>((pixels[i] - n.shift) / n.scale);
  return plane;
}

QuantFields QuantFieldsOf(const BinWidths& w) {
  QuantFields q;
  q.center = Decimal16(kBinCenter);
  for (int k = 0; k < kSubbands; ++k) {
    q.bin[k] = Decimal16(w.bin[k]);
    q.zero[k] = Decimal16(w.zero[k]);
  }
  return q;
}

void CheckArguments(const uint8_t* pixels, int width, int height, float bitRate, const char* comment) {
  if (!pixels) Fail(Status::InvalidArgument, "no image");
  if (width < kMinDimension || height < kMinDimension || width > kMaxDimension || height > kMaxDimension)
    Fail(Status::InvalidArgument, "image width or height outside 65 .. 65535");
  if (!(bitRate > 0.0f && bitRate <= kMaxBitRate)) Fail(Status::InvalidArgument, "bit rate outside 0 .. 8");
  if (comment && std::strlen(comment) > kMaxCommentLength) Fail(Status::InvalidArgument, "comment too long");
}

void Encode(const uint8_t* pixels, int width, int height, float bitRate, const char* comment,
            std::vector<uint8_t>& out) {
  CheckArguments(pixels, width, height, bitRate, comment);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const Normalisation norm = NormalisationOf(pixels, count);
  std::vector<float> plane = NormalisedPlane(pixels, count, norm);
  const SubbandLayout layout = Subbands_Layout(width, height);
  Transform_Forward(plane, width, layout, Filters_Standard());
  BinWidths bins = Quant_BinWidths(Quant_Variances(plane, width, layout), bitRate);
  if (!bins.usable) Fail(Status::Unencodable, "no bin widths for this bit rate and image");
  Quant_FitIndices(bins, Quant_Peaks(plane, width, layout));
  const QuantFields q = QuantFieldsOf(bins);
  std::array<TokenSink, kBlocks> blocks;
  for (int b = 0; b < kBlocks; ++b) blocks[b] = Writer_BlockTokens(plane, width, layout, bins, b);
  FrameHeader frame;
  frame.width = static_cast<uint16_t>(width);
  frame.height = static_cast<uint16_t>(height);
  frame.shift = norm.shiftField;
  frame.scale = norm.scaleField;
  Writer_Stream(out, comment, bitRate, frame, q, blocks);
}

}  // namespace

Status Wsq_Encode(const uint8_t* pixels, int width, int height, float bitRate, const char* comment,
                  std::vector<uint8_t>& stream) {
  stream.clear();
  try {
    Encode(pixels, width, height, bitRate, comment, stream);
    return Status::Ok;
  } catch (const WsqError& e) {
    Wsq_PrintError(e.Routine(), e.what());
    stream.clear();
    return e.Status();
  } catch (const std::bad_alloc&) {
    Wsq_PrintError(kRoutine, "out of memory");
    stream.clear();
    return Status::NoMemory;
  }
}

}  // namespace tg::wsq
