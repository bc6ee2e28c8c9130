// The driver session: VANTY_Version, VANTY_Init, VANTY_End, the scanner
// selection and the fixed answers of the current path.
#include <cstring>

#include "interface/legacy_forward.hpp"
#include "interface/vanty_internal.hpp"
#include "tg/usb/vanty_legacy.hpp"
#include "tg/usb/vanty_records.hpp"

namespace tg::usb {

int Session_Start(VantyState& s) {
  if (s.initialised || s.channel) return kVantyOk;
  if (const int r = ZELKUSB_Initialize(); r != ZELKUSB_OK) return r;
  s.channel = nullptr;
  s.capturing = false;
  s.settings = SettingsCache{};
  s.statistics = FrameStatistics{};
  DeviceData_Clear(s.device);
  s.initialised = true;
  return kVantyOk;
}

namespace {

constexpr uint32_t kHostConfigTimeoutMs = 2000;

int End(VantyState& s) {
  if (s.channel && s.legacy.mode) {
    // A current scanner that opened while the legacy driver had the channel:
    // the legacy channel is closed whatever it answers, and the finalisation
    // below releases the scanner's link, which is forgotten with it.
    Legacy_CloseChannel(s.legacy);
    s.channel = nullptr;
    s.capturing = false;
  } else if (s.channel) {
    Channel_CloseLink(s);
  }
  ZELKUSB_Finalize();
  s.initialised = false;
  return Legacy_End(s.legacy);
}

void HostConfigDefaults(VantyHostConfig& c) {
  c.deviceKeySet = 1;
  c.negotiated = 1;
  c.protectionMode = 1;
  c.cipherMode = 1;
  c.keyDerivation = 1;
  c.portCode = 0;
  c.timeoutMs = kHostConfigTimeoutMs;
}

}  // namespace
}  // namespace tg::usb

using tg::usb::Vanty_Run;
using tg::usb::VantyState;

extern "C" VANTY_API int VANTY_Version(char* text) {
  if (text) std::strcpy(text, tg::usb::kDriverVersionText);
  return tg::usb::kVantyOk;
}

extern "C" VANTY_API int VANTY_Init(void) { return Vanty_Run(tg::usb::Session_Start); }

extern "C" VANTY_API int VANTY_End(void) { return Vanty_Run(tg::usb::End); }

extern "C" VANTY_API int VANTY_SetBlob(int code) {
  return Vanty_Run([&](VantyState& s) {
    s.legacy.selectedId = code;
    s.legacy.driverNumber = 0;
    return tg::usb::kVantyOk;
  });
}

extern "C" VANTY_API int VANTY_SetBlobEx(int codeOrSlot, int driverNumber) {
  return Vanty_Run([&](VantyState& s) {
    s.legacy.selectedId = codeOrSlot;
    s.legacy.driverNumber = driverNumber;
    return tg::usb::kVantyOk;
  });
}

extern "C" VANTY_API int VANTY_GetDriverNum(int* driverNumber) {
  // The legacy driver is asked, but callers always see this driver's number.
  if (const auto forwarded = tg::usb::Legacy_Forward<&tg::usb::LegacyApi::VANTY_GetDriverNum>(driverNumber)) {
    if (driverNumber) *driverNumber = tg::usb::kVantyDriverNumber;
    return *forwarded;
  }
  if (!driverNumber) return tg::usb::kVantyRefused;
  *driverNumber = tg::usb::kVantyDriverNumber;
  return tg::usb::kVantyOk;
}

extern "C" VANTY_API int VANTY_GetOutputDPI(int* dpi) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_GetOutputDPI, dpi);
  if (!dpi) return tg::usb::kVantyRefused;
  *dpi = tg::usb::kVantyOutputDpi;
  return tg::usb::kVantyOk;
}

// Both resolutions are served without a setting: 500 dpi by the transfers,
// 1000 dpi by VANTY_GetLastImageNormal.
extern "C" VANTY_API int VANTY_SetOutputDPI(int dpi) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SetOutputDPI, dpi);
  return dpi == tg::usb::kVantyOutputDpi || dpi == tg::usb::kVantyDoubleDpi ? tg::usb::kVantyOk
                                                                            : tg::usb::kVantyUnsupported;
}

extern "C" VANTY_API int VANTY_GetHostConfigData(VantyHostConfig* config) {
  if (!config) return tg::usb::kVantyRefused;
  decltype(tg::usb::LegacyApi::VANTY_GetHostConfigData) legacy = nullptr;
  Vanty_Run([&](VantyState& s) {
    tg::usb::HostConfigDefaults(*config);
    // Once legacy scanners were counted the legacy driver fills the record.
    if (s.legacy.deviceCount > 0) legacy = s.legacy.api.VANTY_GetHostConfigData;
    return tg::usb::kVantyOk;
  });
  return legacy ? legacy(config) : tg::usb::kVantyOk;
}

extern "C" VANTY_API int VANTY_EnableParallelism(int on) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_EnableParallelism, on);
  return Vanty_Run([](VantyState& s) { return s.channel ? tg::usb::kVantyOk : tg::usb::kVantyNoChannel; });
}
