// The scanner's image, light and LED settings as the interface caches them.
#include "tg/usb/vanty_settings.hpp"

#include "interface/vanty_internal.hpp"

namespace tg::usb {
namespace {

int ReadImageSettings(VantyState& s) {
  UsbImageSettings read{s.settings.integrationTime, s.settings.format, s.settings.quality};
  if (const int r = ZELKUSB_GetImageSettings(s.channel, &read); r != ZELKUSB_OK) return r;
  s.settings.integrationTime = read.integrationTime;
  s.settings.format = read.format;
  s.settings.quality = read.quality;
  return ZELKUSB_OK;
}

int ReadLightSettings(VantyState& s) {
  uint8_t lights[3] = {s.settings.illumination, s.settings.green, s.settings.red};
  if (const int r = ZELKUSB_GetLightSettings(s.channel, lights); r != ZELKUSB_OK) return r;
  s.settings.illumination = lights[0];
  s.settings.green = lights[1];
  s.settings.red = lights[2];
  return ZELKUSB_OK;
}

}  // namespace

int Settings_ReadIfNeeded(VantyState& s) {
  if (s.settings.format != kNoImageFormat) return ZELKUSB_OK;
  if (const int r = ReadImageSettings(s); r != ZELKUSB_OK) return r;
  if (const int r = ReadLightSettings(s); r != ZELKUSB_OK) return r;
  uint16_t word = 0;
  s.settings.ledPanel = ZELKUSB_GetLedPanelSettings(s.channel, &word) == ZELKUSB_OK ? word : 0;
  return ZELKUSB_OK;
}

int Settings_SetQuality(VantyState& s, uint8_t quality) {
  const int r = ZELKUSB_SetImageQuality(s.channel, quality);
  if (r == ZELKUSB_OK) s.settings.quality = quality;
  return r;
}

int Settings_EnsureQuality(VantyState& s, uint8_t quality) {
  return s.settings.quality == quality ? ZELKUSB_OK : Settings_SetQuality(s, quality);
}

int Settings_ChangeFormat(VantyState& s, uint8_t format) {
  s.capturing = false;
  if (ZELKUSB_SetImageFormat(s.channel, format) != ZELKUSB_OK) return kVantyRefused;
  s.settings.format = format;
  return kVantyOk;
}

int Settings_CleanUnlessCapturing(VantyState& s) { return s.capturing ? ZELKUSB_OK : ZELKUSB_SetImageClean(s.channel); }

}  // namespace tg::usb
