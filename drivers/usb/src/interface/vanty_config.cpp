// VANTY_SensorConfiguration and the image-setting exports on current
// scanners: parameter ids, background compensation, white level, contrast
// level, clean image and exposure check, all mapped onto the scanner's image
// quality, format, integration time, lights and LED panel.
#include "interface/legacy_forward.hpp"
#include "interface/vanty_internal.hpp"
#include "tg/usb/vanty_settings.hpp"

namespace tg::usb {
namespace {

// Maps the image-setting exports onto the scanner's quality, format, integration time, lights and
// LED panel over the open channel. Each export first goes through TG_FORWARD_IN_LEGACY_MODE,
// refuses a null output pointer, then runs its worker on the module state under Vanty_Run. A
// worker checks the channel, reads the settings when needed and sends the command. It updates the
// field in s.settings only after the scanner accepts it, so reads answer from that cache.
// VANTY_SensorConfiguration dispatches by parameter id: op 2 writes, and any other op only reads.
constexpr uint8_t kOpWrite = 2;
// Reported for the auto-exposure and background parameters whatever the scanner's state.
constexpr uint16_t kReportedFull = 255;

// Parameter ids of VANTY_SensorConfiguration on current scanners.
enum : uint8_t {
  kParamExposure = 25,
  kParamImageFormat = 30,
  kParamWindowX = 31,
  kParamWindowY = 32,
  kParamHeight = 33,
  kParamWidth = 34,
  kParamLights = 50,
  kParamAutoExposure = 54,
  kParamLinkMode = 63,
  kParamBackground = 82,
  kParamLedPanel = 90,
};

// Window coordinates are reported cut to 16 bits: 0x00012345 reads as 0x2345.
uint16_t Low16(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }

// The format is written only when the value maps to a nonzero format. After a read or a successful
// write, the result is the cached format, so a write reports the format now set.
int ImageFormat(VantyState& s, bool write, uint16_t value, uint16_t& result) {
  if (write) {
    const uint8_t format = FormatParameter_Format(value);
    if (format == 0) return kVantyRefused;
    if (const int r = Settings_ChangeFormat(s, format); r != kVantyOk) return r;
  }
  result = s.settings.format;
  return kVantyOk;
}

// Calls one light setter and updates its cached on/off byte only when the scanner answered
// ZELKUSB_OK; the status is returned either way.
int SetLight(VantyState& s, int (*set)(UsbLink*, uint8_t), uint8_t value, uint8_t& cached) {
  const int r = set(s.channel, value);
  if (r == ZELKUSB_OK) cached = value;
  return r;
}

// Lights are set in the order illumination, green, red, each on or off by its bit, and a failure
// stops there with the earlier lights left set. Example: a value with the illumination and red
// bits sends 1, 0, 1.
int Lights(VantyState& s, bool write, uint16_t value, uint16_t& result) {
  if (write) {
    if (int r = SetLight(s, ZELKUSB_SetIllumination, (value & kLightBitIllumination) ? 1 : 0, s.settings.illumination))
      return r;
    if (int r = SetLight(s, ZELKUSB_SetGreen, (value & kLightBitGreen) ? 1 : 0, s.settings.green)) return r;
    if (int r = SetLight(s, ZELKUSB_SetRed, (value & kLightBitRed) ? 1 : 0, s.settings.red)) return r;
  }
  result = Lights_Parameter(s.settings.illumination, s.settings.green, s.settings.red);
  return kVantyOk;
}

int LedPanel(VantyState& s, bool write, uint16_t value, uint16_t& result) {
  if (write) {
    if (const int r = ZELKUSB_SetLedPanelSettings(s.channel, value); r != ZELKUSB_OK) return r;
    s.settings.ledPanel = value;
  }
  result = s.settings.ledPanel;
  return kVantyOk;
}

// Exposure, height and width are refused even for reads. Window X and Y and the fixed answers
// ignore write, and an unknown id returns kVantyNoChannel.
int Parameter(VantyState& s, uint8_t id, bool write, uint16_t value, uint16_t& result) {
  switch (id) {
    case kParamExposure:
    case kParamHeight:
    case kParamWidth:
      return kVantyRefused;
    case kParamImageFormat:
      return ImageFormat(s, write, value, result);
    case kParamWindowX:
      result = Low16(s.device.window[0]);
      return kVantyOk;
    case kParamWindowY:
      result = Low16(s.device.window[1]);
      return kVantyOk;
    case kParamLights:
      return Lights(s, write, value, result);
    case kParamAutoExposure:
    case kParamBackground:
      result = kReportedFull;
      return kVantyOk;
    case kParamLinkMode:
      result = 0;
      return kVantyOk;
    case kParamLedPanel:
      return LedPanel(s, write, value, result);
    default:
      return kVantyNoChannel;
  }
}

// The result is zeroed before any check, so a call that fails leaves 0 in it.
int SensorConfiguration(VantyState& s, uint8_t id, uint8_t op, uint16_t value, uint16_t* result) {
  *result = 0;
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  if (const int r = Settings_ReadIfNeeded(s); r != ZELKUSB_OK) return r;
  return Parameter(s, id, op == kOpWrite, value, *result);
}

// Compensation counts as on when the cached quality is at least kCompensationQuality; the settings
// are read first if they were not read yet.
int GetCompensation(VantyState& s, int* on) {
  *on = 0;
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  if (const int r = Settings_ReadIfNeeded(s); r != ZELKUSB_OK) return r;
  *on = s.settings.quality >= kCompensationQuality ? 1 : 0;
  return kVantyOk;
}

// Turning compensation on ensures the initial quality; turning it off sends nothing and succeeds.
int SetCompensation(VantyState& s, int on) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  return on ? Settings_EnsureQuality(s, kInitialQuality) : kVantyOk;
}

// A white below kWhiteThreshold always sets the low-white quality; otherwise the initial quality
// is set only when the cached one is below kCompensationQuality. The integration time derived from
// white is sent next and cached only on success.
int SetWhite(VantyState& s, uint8_t white) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  int r = ZELKUSB_OK;
  if (white < kWhiteThreshold)
    r = Settings_SetQuality(s, kLowWhiteQuality);
  else if (s.settings.quality < kCompensationQuality)
    r = Settings_SetQuality(s, kInitialQuality);
  if (r != ZELKUSB_OK) return r;
  const uint32_t time = White_IntegrationTime(white);
  if ((r = ZELKUSB_SetIntegrationTime(s.channel, time)) == ZELKUSB_OK) s.settings.integrationTime = time;
  return r;
}

int GetContrastLevel(VantyState& s, int* level) {
  // Without a channel the settings read fails (unknown handle) unless they were read before.
  if (const int r = Settings_ReadIfNeeded(s); r != ZELKUSB_OK) return r;
  *level = Quality_ContrastLevel(s.settings.quality);
  return kVantyOk;
}

int SetContrastLevel(VantyState& s, int level) {
  if (const int r = Settings_ReadIfNeeded(s); r != ZELKUSB_OK) return r;
  return Settings_EnsureQuality(s, ContrastLevel_Quality(level));
}

// The quality is ensured before the clean request, which is skipped while the scanner captures.
int SetCleanImage(VantyState& s) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  if (const int r = Settings_EnsureQuality(s, kInitialQuality); r != ZELKUSB_OK) return r;
  return Settings_CleanUnlessCapturing(s);
}

// The scanner keeps its own exposure: the check only makes sure the quality
// and the background are the standard ones, and reports the exposure right.
int CheckExposure(VantyState& s, int* ok) {
  *ok = 0;
  // The statuses of the quality and clean calls are not checked, so with an open channel the check
  // reports ok = 1.
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  Settings_EnsureQuality(s, kInitialQuality);
  Settings_CleanUnlessCapturing(s);
  *ok = 1;
  return kVantyOk;
}

}  // namespace
}  // namespace tg::usb

using tg::usb::kVantyRefused;
using tg::usb::Vanty_Run;
using tg::usb::VantyState;

extern "C" VANTY_API int VANTY_SensorConfiguration(uint8_t id, uint8_t op, uint16_t value, uint16_t* result) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SensorConfiguration, id, op, value, result);
  if (!result) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::SensorConfiguration(s, id, op, value, result); });
}

extern "C" VANTY_API int VANTY_GetBackgroundCompensation(int* on) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_GetBackgroundCompensation, on);
  if (!on) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::GetCompensation(s, on); });
}

extern "C" VANTY_API int VANTY_SetBackgroundCompensation(int on) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SetBackgroundCompensation, on);
  return Vanty_Run([&](VantyState& s) { return tg::usb::SetCompensation(s, on); });
}

extern "C" VANTY_API int VANTY_GetBackgroundCompensationWhite(uint8_t* white) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_GetBackgroundCompensationWhite, white);
  // The white is a constant, and no channel or state is needed to report it.
  if (!white) return kVantyRefused;
  *white = tg::usb::kReportedWhite;
  return tg::usb::kVantyOk;
}

extern "C" VANTY_API int VANTY_SetBackgroundCompensationWhite(uint8_t white) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SetBackgroundCompensationWhite, white);
  return Vanty_Run([&](VantyState& s) { return tg::usb::SetWhite(s, white); });
}

extern "C" VANTY_API int VANTY_GetContrastLevel(int* level) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_GetContrastLevel, level);
  if (!level) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::GetContrastLevel(s, level); });
}

extern "C" VANTY_API int VANTY_SetContrastLevel(int level) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SetContrastLevel, level);
  return Vanty_Run([&](VantyState& s) { return tg::usb::SetContrastLevel(s, level); });
}

extern "C" VANTY_API int VANTY_SetCleanImage(void) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SetCleanImage);
  return Vanty_Run(tg::usb::SetCleanImage);
}

extern "C" VANTY_API int VANTY_CheckExposure(int* ok) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_CheckExposure, ok);
  if (!ok) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::CheckExposure(s, ok); });
}
