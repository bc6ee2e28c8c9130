// Corrected images on current scanners: VANTY_TransferImageNormal (500 x 500
// or 250 x 250), VANTY_GetLastImageNormal (the last full frame at 500 or 1000
// dpi) and VANTY_ContrastImage (the block-contrast image of a quarter frame).
#include "interface/legacy_forward.hpp"
#include "interface/vanty_internal.hpp"
#include "tg/usb/block_contrast.hpp"
#include "tg/usb/image_correction.hpp"
#include "tg/usb/vanty_settings.hpp"

namespace tg::usb {
namespace {

// Turns the raw frame in the raw buffer into corrected images through the shared correction
// module. TransferNormal changes the format and transfers only when needed, then picks the request
// and side with OutputOf, corrects, and copies the work image out bottom-up. LastImageNormal
// corrects the full frame of the last transfer again, and ContrastImage streams a quarter frame
// into the raw buffer. s.work500Of and s.raw.serial together record whether the work image still
// holds the 500 dpi correction of the current raw frame.
constexpr uint8_t kFormatFull = ZELKUSB_FORMAT_FULL;
constexpr uint8_t kFormatStream = ZELKUSB_FORMAT_HALF;
constexpr uint8_t kFormatQuarter = ZELKUSB_FORMAT_QUARTER;
// Stream types up to this one are corrected to 500 x 500, the others to 250 x 250.
constexpr uint8_t kLastFullSizeStreamType = 2;

// The correction to ask for and the square side, in pixels, of the image it yields.
struct Output {
  CorrectionRequest request;
  int side;
};

int Correct(VantyState& s, CorrectionRequest request) {
  const int r =
      CorrectRawFrame(Correction_Module(), request, s.raw.bytes.data(), s.raw.received, s.raw.width, s.raw.height);
  // The work image now holds this correction; only the 500 dpi image of a
  // full frame can be asked for again.
  s.work500Of = r == ZELKUSB_OK && request == CorrectionRequest::kFull500 ? s.raw.serial : 0;
  return r;
}

// Copies a side x side image from the module's work image into out, rows bottom-up; a failed copy
// gives kVantyRefused.
int CopyOut(int side, uint8_t* out) {
  return CopyRowsBottomUp(Correction_Module(), side, side, out) ? kVantyOk : kVantyRefused;
}

// Example: a stream frame with type 3 gives kHalfTo250 at kHalfSide, and type 2 gives kHalfTo500
// at kCorrectedSide. A quarter-format frame is refused.
int OutputOf(uint8_t lastType, uint8_t type, Output& out) {
  if (lastType == kFormatFull) {
    out = {CorrectionRequest::kFull500, kCorrectedSide};
  } else if (lastType == kFormatStream) {
    out = type <= kLastFullSizeStreamType ? Output{CorrectionRequest::kHalfTo500, kCorrectedSide}
                                          : Output{CorrectionRequest::kHalfTo250, kHalfSide};
  } else {
    return kVantyRefused;
  }
  return kVantyOk;
}

// width and height are preset to kCorrectedSide, so a null out is a size query that sends no
// command. A raw transfer is made only when the last transfer's type differs from the wanted
// format; otherwise the frame already in the raw buffer is corrected again.
int TransferNormal(VantyState& s, const uint8_t* challenge, uint8_t* out, int* width, int* height, uint8_t type) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  *width = *height = kCorrectedSide;
  if (!out) return kVantyOk;
  const uint8_t format = TransferType_Format(type);
  if (s.settings.format != format) {
    if (const int r = Settings_ChangeFormat(s, format); r != kVantyOk) return r;
  }
  if (s.lastTransferType != format) {
    if (const int r = Transfer_Raw(s, challenge, nullptr, type); r != kVantyOk) return r;
  }
  Output o{};
  // The side can shrink to kHalfSide here, and width and height are rewritten before the
  // correction runs.
  if (const int r = OutputOf(uint8_t(s.lastTransferType), type, o); r != kVantyOk) return r;
  *width = *height = o.side;
  if (const int r = Correct(s, o.request); r != ZELKUSB_OK) return r;
  return CopyOut(o.side, out);
}

int LastImageNormal(VantyState& s, uint8_t* out, int* width, int* height, int dpi) {
  // Only a full frame from the last transfer, still in the raw buffer, can be corrected again.
  if (!Channel_IsOpen(s) || s.lastTransferType != kFormatFull || s.raw.format != kFormatFull) return kVantyWrongState;
  int side = 0;
  if (dpi == kVantyOutputDpi) {
    side = kCorrectedSide;
    // The work image may have been used since (a 1000 dpi image, or a frame
    // transferred without correction): correct the full frame again.
    if (s.work500Of != s.raw.serial) {
      if (const int r = Correct(s, CorrectionRequest::kFull500); r != ZELKUSB_OK) return r;
    }
  } else if (dpi == kVantyDoubleDpi) {
    side = kDoubleSide;
    // This correction sets s.work500Of to 0, so the next 500 dpi request corrects the frame anew.
    if (const int r = Correct(s, CorrectionRequest::kFull1000); r != ZELKUSB_OK) return r;
  } else {
    return kVantyRefused;
  }
  *width = *height = side;
  return CopyOut(side, out);
}

int ContrastImage(VantyState& s, uint8_t block, uint8_t* out) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  const int w = ContrastImage_Side(s.device.info.sensorValues[0], block);
  const int h = ContrastImage_Side(s.device.info.sensorValues[1], block);
  // A zero side in either direction is refused before any command is sent.
  if (w == 0 || h == 0) return kVantyRefused;
  if (s.settings.format != kFormatQuarter) {
    if (const int r = Settings_ChangeFormat(s, kFormatQuarter); r != kVantyOk) return r;
    // Capture is restarted only after a format change, since the change ends capturing.
    if (const int r = Capture_Start(s); r != kVantyOk) return r;
  }
  if (const int r = Transfer_Stream(s); r != ZELKUSB_OK) {
    s.capturing = false;
    return r;
  }
  // The buffer no longer holds the frame of the last transfer.
  s.lastTransferType = kNoTransfer;
  s.raw.format = kFormatQuarter;
  // A new serial makes s.work500Of stale, so a later 500 dpi request cannot reuse this work image.
  ++s.raw.serial;
  if (const int r = Correct(s, CorrectionRequest::kQuarterContrast); r != ZELKUSB_OK) return r;
  const CorrectionContext& ctx = Correction_Module();
  return BuildContrastImage(ctx.work.data(), ctx.workWidth, ctx.workHeight, out, w, h) ? kVantyOk : kVantyRefused;
}

}  // namespace
}  // namespace tg::usb

using tg::usb::kVantyRefused;
using tg::usb::Vanty_Run;
using tg::usb::VantyState;

extern "C" VANTY_API int VANTY_TransferImageNormal(const uint8_t challenge[16], uint8_t* out, int* width, int* height,
                                                   uint8_t type) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_TransferImageNormal, challenge, out, width, height, type);
  // out may be null here, for the size query.
  if (!width || !height) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::TransferNormal(s, challenge, out, width, height, type); });
}

extern "C" VANTY_API int VANTY_GetLastImageNormal(uint8_t* out, int* width, int* height, int dpi) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_GetLastImageNormal, out, width, height, dpi);
  if (!out || !width || !height) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::LastImageNormal(s, out, width, height, dpi); });
}

extern "C" VANTY_API int VANTY_ContrastImage(uint8_t block, uint8_t* map) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_ContrastImage, block, map);
  if (!map) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::ContrastImage(s, block, map); });
}
