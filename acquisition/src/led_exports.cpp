// The exported LED and configuration functions.
#include "export_boundary.hpp"
#include "tg/acquisition/leds.hpp"

using tg::acquisition::Export_OutsideGrab;
using tg::acquisition::Export_Run;
using tg::acquisition::LibraryState;

QORVISCAN_API int QORVISCAN_SetFingerprintLedColor(const uint8_t colours[QORVISCAN_LED_FINGERS]) {
  // Allowed inside a grab's callback: the colours wait for the grab's next
  // status change.
  return Export_Run([&](LibraryState& lib) { return tg::acquisition::SetFingerprintLedColor(lib, colours); });
}

QORVISCAN_API int QORVISCAN_EnlightIndicationLed(int mask) {
  return Export_Run([&](LibraryState& lib) { return tg::acquisition::EnlightIndicationLed(lib, mask); });
}

QORVISCAN_API int QORVISCAN_SetVANTYConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) {
  return Export_OutsideGrab(
      [&](LibraryState& lib) { return tg::acquisition::SetVantyConfig(lib, previewMode, light, switch2, switch3); });
}

QORVISCAN_API int QORVISCAN_GetVANTYConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) {
  return Export_OutsideGrab(
      [&](LibraryState& lib) { return tg::acquisition::GetVantyConfig(lib, previewMode, light, switch2, switch3); });
}
