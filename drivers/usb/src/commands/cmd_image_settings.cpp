// The image window and the image settings (integration time, format,
// quality, empty-platen background).
#include <array>

#include "commands/command_exchange.hpp"
#include "link/session_state.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/usb/command_ids.hpp"

namespace tg::usb {
namespace {

using WindowBlock = std::array<uint8_t, kImageWindowSize>;      // x, y, width, height u32
using SettingsBlock = std::array<uint8_t, kImageSettingsSize>;  // flags u16, time u32, format, quality

int GetImageWindow(UsbLink* link, uint32_t* out) {
  if (!out) return ZELKUSB_ERR_ARGUMENT;
  WindowBlock reply{};
  if (const int r = Command_Run(link, kCmdGetImageWindow, {}, reply); r != ZELKUSB_OK) return r;
  // out must hold four u32, filled in wire order (x, y, width, height) from offsets 0, 4, 8 and
  // 12.
  for (int i = 0; i < 4; ++i) out[i] = GetU32le(reply.data() + 4 * i);
  return ZELKUSB_OK;
}

int SetImageWindow(UsbLink* link, const uint32_t* in) {
  if (!in) return ZELKUSB_ERR_ARGUMENT;
  WindowBlock request{};
  // The exact inverse of GetImageWindow: in[0..3] go to offsets 0, 4, 8 and 12.
  for (int i = 0; i < 4; ++i) PutU32le(request.data() + 4 * i, in[i]);
  return Command_Run(link, kCmdSetImageWindow, request, {});
}

int GetImageSettings(UsbLink* link, UsbImageSettings* out) {
  if (!out) return ZELKUSB_ERR_ARGUMENT;
  SettingsBlock reply{};
  if (const int r = Command_Run(link, kCmdGetImageSettings, {}, reply); r != ZELKUSB_OK) return r;
  // flags tells which fields of the reply are valid. Each field of *out whose flag is clear keeps
  // the caller's value, so with only kSettingQuality set just out->quality changes.
  const uint16_t flags = GetU16le(reply.data());
  if (flags & kSettingIntegrationTime) out->integrationTime = GetU32le(reply.data() + kSettingsTimeOffset);
  if (flags & kSettingFormat) out->format = reply[kSettingsFormatOffset];
  if (flags & kSettingQuality) out->quality = reply[kSettingsQualityOffset];
  return ZELKUSB_OK;
}

// One setting: its flag and its value; the other fields travel as zeros.
int SetImageSetting(UsbLink* link, uint16_t flag, uint32_t time, uint8_t format, uint8_t quality) {
  SettingsBlock request{};
  // Each exported setter passes exactly one flag. The clean setter passes kSettingClean with every
  // value zero.
  PutU16le(request.data(), flag);
  PutU32le(request.data() + kSettingsTimeOffset, time);
  request[kSettingsFormatOffset] = format;
  request[kSettingsQualityOffset] = quality;
  return Command_Run(link, kCmdSetImageSettings, request, {});
}

// A format change makes the next stream transfer announce again: it must
// not be answered from the memo of a stream request in the old format.
int SetImageFormat(UsbLink* link, uint8_t format) {
  const int r = SetImageSetting(link, kSettingFormat, 0, format, 0);
  // The current format and the request memo change only after the scanner accepts the new format;
  // a failed set leaves both as they were.
  if (r == ZELKUSB_OK) {
    // This is the value TransferStream compares with its remembered stream format.
    Caches().SetCurrentImageFormat(format);
    Caches().ForgetLastRequest();
  }
  return r;
}

}  // namespace
}  // namespace tg::usb

using tg::usb::Boundary_Run;

extern "C" ZELKUSB_API int ZELKUSB_GetImageWindow(UsbLink* link, uint32_t* out) {
  return Boundary_Run([&] { return tg::usb::GetImageWindow(link, out); });
}

extern "C" ZELKUSB_API int ZELKUSB_SetImageWindow(UsbLink* link, const uint32_t* in) {
  return Boundary_Run([&] { return tg::usb::SetImageWindow(link, in); });
}

extern "C" ZELKUSB_API int ZELKUSB_GetImageSettings(UsbLink* link, UsbImageSettings* out) {
  return Boundary_Run([&] { return tg::usb::GetImageSettings(link, out); });
}

extern "C" ZELKUSB_API int ZELKUSB_SetIntegrationTime(UsbLink* link, uint32_t time) {
  // The integration time travels as u32 at kSettingsTimeOffset; format and quality are sent as
  // zero.
  return Boundary_Run([&] { return tg::usb::SetImageSetting(link, tg::usb::kSettingIntegrationTime, time, 0, 0); });
}

extern "C" ZELKUSB_API int ZELKUSB_SetImageFormat(UsbLink* link, uint8_t format) {
  return Boundary_Run([&] { return tg::usb::SetImageFormat(link, format); });
}

extern "C" ZELKUSB_API int ZELKUSB_SetImageQuality(UsbLink* link, uint8_t quality) {
  return Boundary_Run([&] { return tg::usb::SetImageSetting(link, tg::usb::kSettingQuality, 0, 0, quality); });
}

extern "C" ZELKUSB_API int ZELKUSB_SetImageClean(UsbLink* link) {
  // Clean carries no value of its own: only its flag selects the action.
  return Boundary_Run([&] { return tg::usb::SetImageSetting(link, tg::usb::kSettingClean, 0, 0, 0); });
}
