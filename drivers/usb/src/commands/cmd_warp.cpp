// Warp corners: floats in pixels on the host, i32 tenths of a pixel on the wire.
#include <array>
#include <cmath>
#include <cstdint>

#include "commands/command_exchange.hpp"
#include "link/session_state.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/usb/command_ids.hpp"

namespace tg::usb {
namespace {

constexpr float kTenthsPerPixel = 10.0f;

int GetWarp(UsbLink* link, float* out) {
  if (!out) return ZELKUSB_ERR_ARGUMENT;
  std::array<uint8_t, kWarpSize> reply{};
  if (const int r = Command_Run(link, kCmdGetWarp, {}, reply); r != ZELKUSB_OK) return r;
  for (uint32_t i = 0; i < kWarpValues; ++i)
    out[i] = static_cast<float>(static_cast<int32_t>(GetU32le(reply.data() + 4 * i))) / kTenthsPerPixel;
  return ZELKUSB_OK;
}

// Rounds to the nearest tenth with halves away from zero, for negative
// values too; a value that is not a number or leaves the i32 range is refused.
bool ToTenths(float pixels, int32_t& out) {
  constexpr float kLimit = 2147483648.0f;  // 2^31, the first value beyond the i32 range
  const float tenths = std::round(pixels * kTenthsPerPixel);
  if (!(tenths >= -kLimit && tenths < kLimit)) return false;
  out = static_cast<int32_t>(tenths);
  return true;
}

int SetWarp(UsbLink* link, const float* in) {
  if (!in) return ZELKUSB_ERR_ARGUMENT;
  std::array<uint8_t, kWarpSize> request{};
  for (uint32_t i = 0; i < kWarpValues; ++i) {
    int32_t tenths = 0;
    if (!ToTenths(in[i], tenths)) return ZELKUSB_ERR_ARGUMENT;
    PutU32le(request.data() + 4 * i, static_cast<uint32_t>(tenths));
  }
  return Command_Run(link, kCmdSetWarp, request, {});
}

}  // namespace
}  // namespace tg::usb

using tg::usb::Boundary_Run;

extern "C" ZELKUSB_API int ZELKUSB_GetWarp(UsbLink* link, float* out) {
  return Boundary_Run([&] { return tg::usb::GetWarp(link, out); });
}

extern "C" ZELKUSB_API int ZELKUSB_SetWarp(UsbLink* link, const float* in) {
  return Boundary_Run([&] { return tg::usb::SetWarp(link, in); });
}
