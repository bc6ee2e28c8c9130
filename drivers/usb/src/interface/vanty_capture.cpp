// Captures and raw transfers on current scanners: VANTY_CaptureImage,
// VANTY_TransferImage (the authenticated full frame with its gain boost, or
// the stream frame), VANTY_FingerPresence and VANTY_RandomString.
#include <sys/random.h>

#include <algorithm>
#include <cstring>

#include "interface/legacy_forward.hpp"
#include "interface/vanty_internal.hpp"
#include "link/session_state.hpp"
#include "tg/usb/image_correction.hpp"
#include "tg/usb/vanty_settings.hpp"

namespace tg::usb {
namespace {

constexpr uint8_t kFormatFull = ZELKUSB_FORMAT_FULL;
constexpr int kRandomAttempts = 10;
constexpr uint32_t kRandomRetryMs = 100;

std::vector<uint8_t>& RawBuffer(VantyState& s) {
  if (s.raw.bytes.size() != kRawFrameCapacity) s.raw.bytes.assign(kRawFrameCapacity, 0);
  return s.raw.bytes;
}

void ForgetRaw(VantyState& s) {
  s.lastTransferType = kNoTransfer;
  s.raw.width = s.raw.height = 0;
  s.raw.received = 0;
}

uint64_t NowMs() { return Session_ClockInUse().NowMs(); }

// Quality 80 for one frame; it counts only when the scanner took it.
bool BoostGain(VantyState& s) {
  if (!GainBoost_Wanted(s.statistics, s.settings.quality, NowMs())) return false;
  return ZELKUSB_SetImageQuality(s.channel, kBoostQuality) == ZELKUSB_OK;
}

int TransferSingle(VantyState& s, const uint8_t* challenge) {
  const bool boosted = BoostGain(s);
  std::vector<uint8_t>& raw = RawBuffer(s);
  uint32_t size = 0;
  const int r = ZELKUSB_TransferImageSingle(s.channel, challenge, uint32_t(raw.size()), raw.data(), &size);
  s.raw.received = std::min<size_t>(size, raw.size());
  s.raw.width = s.device.WindowWidth();
  s.raw.height = s.device.WindowHeight();
  if (boosted) ZELKUSB_SetImageQuality(s.channel, kInitialQuality);
  return r;
}

// The frame that arrived, its statistics and (when asked) a copy for the caller.
int AcceptFrame(VantyState& s, uint8_t format, uint8_t* out) {
  const int bad = CheckRawFrame(s.raw.width, s.raw.height, s.raw.received);
  if (bad != ZELKUSB_OK) return bad;
  s.raw.format = format;
  ++s.raw.serial;
  s.lastTransferType = format;
  if (Statistics_Read(s.raw.bytes.data(), s.raw.received, s.statistics)) s.statistics.stampMs = NowMs();
  if (out) std::memcpy(out, s.raw.bytes.data(), size_t(s.raw.width) * s.raw.height);
  return kVantyOk;
}

int FillRandom(uint8_t* buffer, size_t n) {
  while (n > 0) {
    const ssize_t got = getrandom(buffer, n, 0);
    if (got < 0) return kVantyInternalFailure;
    buffer += got;
    n -= size_t(got);
  }
  return kVantyOk;
}

int RandomString(VantyState& s, uint8_t* buffer, int n) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  if (n <= 0) return kVantyOk;
  // Short requests never reach the scanner; they are still random.
  if (n < int(kChallengeSize)) return FillRandom(buffer, size_t(n));
  int r = ZELKUSB_OK;
  for (int attempt = 0; attempt < kRandomAttempts; ++attempt) {
    if ((r = ZELKUSB_GetRandom(s.channel, buffer)) == ZELKUSB_OK) break;
    Session_ClockInUse().SleepMs(kRandomRetryMs);
  }
  if (r != ZELKUSB_OK) return r;
  return FillRandom(buffer + kChallengeSize, size_t(n) - kChallengeSize);
}

int Presence(VantyState& s, uint8_t* out) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  return ZELKUSB_GetPresence(s.channel, out) == ZELKUSB_OK ? kVantyOk : kVantyPresenceFailed;
}

}  // namespace

int Capture_Start(VantyState& s) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  ForgetRaw(s);
  if (s.capturing) return kVantyOk;
  if (const int r = Settings_ReadIfNeeded(s); r != ZELKUSB_OK) return r;
  const int r = ZELKUSB_CaptureImage(s.channel);
  if (r == ZELKUSB_OK) s.capturing = true;
  return r;
}

int Transfer_Stream(VantyState& s) {
  std::vector<uint8_t>& raw = RawBuffer(s);
  uint8_t format = 0;
  uint32_t width = 0, height = 0, size = 0;
  const int r =
      ZELKUSB_TransferImageStream(s.channel, uint32_t(raw.size()), &format, &width, &height, &size, raw.data());
  s.raw.received = std::min<size_t>(size, raw.size());
  s.raw.width = width;
  s.raw.height = height;
  return r;
}

int Transfer_Raw(VantyState& s, const uint8_t* challenge, uint8_t* out, uint8_t type) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  const uint8_t format = TransferType_Format(type);
  if (s.settings.format != format) return kVantyWrongState;
  int r = format == kFormatFull ? TransferSingle(s, challenge) : Transfer_Stream(s);
  if (r == ZELKUSB_OK) r = AcceptFrame(s, format, out);
  if (r != kVantyOk) {
    s.capturing = false;
    ForgetRaw(s);
  }
  return r;
}

}  // namespace tg::usb

using tg::usb::kVantyRefused;
using tg::usb::Vanty_Run;
using tg::usb::VantyState;

extern "C" VANTY_API int VANTY_CaptureImage(void) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_CaptureImage);
  return Vanty_Run(tg::usb::Capture_Start);
}

extern "C" VANTY_API int VANTY_TransferImage(const uint8_t challenge[16], uint8_t* raw, uint8_t type) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_TransferImage, challenge, raw, type);
  return Vanty_Run([&](VantyState& s) { return tg::usb::Transfer_Raw(s, challenge, raw, type); });
}

extern "C" VANTY_API int VANTY_FingerPresence(uint8_t* presence) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_FingerPresence, presence);
  if (!presence) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::Presence(s, presence); });
}

extern "C" VANTY_API int VANTY_RandomString(uint8_t* buffer, int length) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_RandomString, buffer, length);
  if (length < 0 || (!buffer && length > 0)) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::RandomString(s, buffer, length); });
}
