// Geometry data as a scanner may report it, through the whole correction:
// the corner tags of the extended device information, the image window the
// corners belong to, a frame size and the frame bytes.
//
// Input: window width and height (u16 little-endian each), frame width and
// height (u16 each), the correction request (u8, taken modulo 5), the tag
// data length (u16) and the tag data, then the frame bytes (whatever is
// left).
#include <cstdint>
#include <memory>
#include <string_view>

#include "tg/common/byte_reader.hpp"
#include "tg/platform/debug_output.hpp"
#include "tg/usb/block_contrast.hpp"
#include "tg/usb/image_correction.hpp"

namespace {

constexpr int kRequests = 5;
constexpr int kContrastSide = 63;

tg::usb::CorrectionContext& Context() {
  static auto* ctx = [] {
    tg::platform::DebugOutput_SetSink([](std::string_view) {});
    return new tg::usb::CorrectionContext();
  }();
  return *ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tg::usb;
  tg::ByteReader r(data, size);
  uint16_t windowW = 0, windowH = 0, frameW = 0, frameH = 0, tagLength = 0;
  uint8_t request = 0;
  const uint8_t* tags = nullptr;
  if (!r.U16le(windowW) || !r.U16le(windowH) || !r.U16le(frameW) || !r.U16le(frameH) || !r.U8(request) ||
      !r.U16le(tagLength))
    return 0;
  const size_t tagBytes = tagLength < r.Remaining() ? tagLength : r.Remaining();
  r.View(tagBytes, &tags);
  CorrectionContext& ctx = Context();
  Correction_SetCorners(ctx, WarpCorners_FromTags(tags, tagBytes), windowW, windowH);
  const auto kind = static_cast<CorrectionRequest>(request % kRequests);
  if (CorrectRawFrame(ctx, kind, r.Current(), r.Remaining(), frameW, frameH) != 0) return 0;
  static uint8_t out[kDoubleSide * kDoubleSide];
  CopyRowsBottomUp(ctx, ctx.workWidth, ctx.workHeight, out);
  if (kind == CorrectionRequest::kQuarterContrast)
    BuildContrastImage(ctx.work.data(), ctx.workWidth, ctx.workHeight, out, kContrastSide, kContrastSide);
  return 0;
}
