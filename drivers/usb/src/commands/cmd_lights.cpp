// Light settings (illumination, green and red) and the LED-panel word.
#include <array>

#include "commands/command_exchange.hpp"
#include "link/session_state.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/usb/command_ids.hpp"

namespace tg::usb {
namespace {

using LightBlock = std::array<uint8_t, kLightSettingsSize>;  // flags u16, illumination, green, red

int GetLightSettings(UsbLink* link, uint8_t* out) {
  if (!out) return ZELKUSB_ERR_ARGUMENT;
  LightBlock reply{};
  // out must hold three bytes (illumination, green, red); only those whose flag the reply sets are
  // written.
  if (const int r = Command_Run(link, kCmdGetLightSettings, {}, reply); r != ZELKUSB_OK) return r;
  const uint16_t flags = GetU16le(reply.data());
  if (flags & kLightIllumination) out[0] = reply[kLightValuesOffset];
  if (flags & kLightGreen) out[1] = reply[kLightValuesOffset + 1];
  if (flags & kLightRed) out[2] = reply[kLightValuesOffset + 2];
  return ZELKUSB_OK;
}

// One light: its flag, and its byte at 2 + index.
int SetLight(UsbLink* link, uint16_t flag, int index, uint8_t value) {
  LightBlock request{};
  PutU16le(request.data(), flag);
  // index is not checked: the exported setters pass 0, 1 or 2 to match their flag. SetGreen, for
  // example, writes kLightValuesOffset + 1 under kLightGreen.
  request[kLightValuesOffset + index] = value;
  return Command_Run(link, kCmdSetLightSettings, request, {});
}

int GetLedPanel(UsbLink* link, uint16_t* word) {
  if (!word) return ZELKUSB_ERR_ARGUMENT;
  std::array<uint8_t, kLedPanelSize> reply{};
  if (const int r = Command_Run(link, kCmdGetLedPanelSettings, {}, reply); r != ZELKUSB_OK) return r;
  *word = GetU16le(reply.data());
  return ZELKUSB_OK;
}

int SetLedPanel(UsbLink* link, uint16_t word) {
  std::array<uint8_t, kLedPanelSize> request{};
  PutU16le(request.data(), word);
  // There are no flags here: each call sends the whole word, so it replaces every bit of the panel
  // setting.
  return Command_Run(link, kCmdSetLedPanelSettings, request, {});
}

}  // namespace
}  // namespace tg::usb

using tg::usb::Boundary_Run;

extern "C" ZELKUSB_API int ZELKUSB_GetLightSettings(UsbLink* link, uint8_t* out) {
  return Boundary_Run([&] { return tg::usb::GetLightSettings(link, out); });
}

// Each light setter pairs its flag with the matching value index: illumination 0, green 1, red 2.
extern "C" ZELKUSB_API int ZELKUSB_SetIllumination(UsbLink* link, uint8_t value) {
  return Boundary_Run([&] { return tg::usb::SetLight(link, tg::usb::kLightIllumination, 0, value); });
}

extern "C" ZELKUSB_API int ZELKUSB_SetGreen(UsbLink* link, uint8_t value) {
  return Boundary_Run([&] { return tg::usb::SetLight(link, tg::usb::kLightGreen, 1, value); });
}

extern "C" ZELKUSB_API int ZELKUSB_SetRed(UsbLink* link, uint8_t value) {
  return Boundary_Run([&] { return tg::usb::SetLight(link, tg::usb::kLightRed, 2, value); });
}

extern "C" ZELKUSB_API int ZELKUSB_GetLedPanelSettings(UsbLink* link, uint16_t* word) {
  return Boundary_Run([&] { return tg::usb::GetLedPanel(link, word); });
}

extern "C" ZELKUSB_API int ZELKUSB_SetLedPanelSettings(UsbLink* link, uint16_t word) {
  return Boundary_Run([&] { return tg::usb::SetLedPanel(link, word); });
}
