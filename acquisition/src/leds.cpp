#include "tg/acquisition/leds.hpp"

#include "tg/acquisition/scanner_channel.hpp"

namespace tg::acquisition {
namespace {

// Writes one LED word unless the scanner holds it; false when the write
// fails. A write that failed may have reached the scanner all the same (its
// answer lost): the scanner's word is unknown then, and written again.
bool WriteLedWord(LibraryState& lib, uint16_t word, uint16_t& cache, bool& known) {
  if (known && word == cache) return true;
  uint16_t result = 0;
  if (Driver_WriteSensor(lib, kParamLeds, word, &result) != 0) {
    known = false;
    return false;
  }
  cache = result;
  known = true;
  return true;
}

int ShowOnMask(LibraryState& lib, int status) {
  LedState& leds = lib.leds;
  const int mask = leds.indicationMask;
  if (status == 0) leds.indicationMask = 0;
  if (Led_MaskBits(mask) > kMaxLitFingers) return -1;
  return WriteLedWords(lib, Led_WordsOfMask(mask, Led_CodeOfColour(uint8_t(status))));
}

bool SetBit(uint16_t& value, uint16_t bit, const uint8_t* state) {
  if (!state) return true;
  if (*state == QORVISCAN_SWITCH_ON) {
    value |= bit;
  } else if (*state == QORVISCAN_SWITCH_OFF) {
    value &= uint16_t(~bit);
  } else {
    return false;
  }
  return true;
}

uint8_t SwitchState(uint16_t value, uint16_t bit) { return (value & bit) ? QORVISCAN_SWITCH_ON : QORVISCAN_SWITCH_OFF; }

bool ValidPreviewMode(const LibraryState& lib, uint8_t mode) {
  if (lib.settings.rollMode) return mode == QORVISCAN_PREVIEW_FULL;
  return mode >= QORVISCAN_PREVIEW_FULL && mode <= QORVISCAN_PREVIEW_BLIND;
}

}  // namespace

int WriteLedWords(LibraryState& lib, LedWords words) {
  LedState& leds = lib.leds;
  const bool left = WriteLedWord(lib, words.left, leds.ledCacheLeft, leds.ledLeftKnown);
  const bool right = WriteLedWord(lib, words.right, leds.ledCacheRight, leds.ledRightKnown);
  return left && right ? QORVISCAN_OK : QORVISCAN_NOT_SUPPORTED;
}

int ShowStatusOnLeds(LibraryState& lib, int status) {
  LedState& leds = lib.leds;
  if (leds.maskActive) return ShowOnMask(lib, status);
  if (status == 0) return WriteLedWords(lib, kLedsAllOff);
  if (!leds.pendingColours) return QORVISCAN_OK;
  leds.pendingColours = false;
  return WriteLedWords(lib, {leds.pendingLeft, leds.pendingRight});
}

bool Switches_Value(uint16_t current, const uint8_t* light, const uint8_t* switch2, const uint8_t* switch3,
                    uint16_t& value) {
  value = current;
  return SetBit(value, kSwitchLight, light) && SetBit(value, kSwitch2, switch2) && SetBit(value, kSwitch3, switch3);
}

int WriteSwitches(LibraryState& lib, uint16_t value) {
  LedState& leds = lib.leds;
  if (leds.switchKnown && value == leds.switchCache) return QORVISCAN_OK;
  uint16_t result = 0;
  const int status = Driver_WriteSensor(lib, kParamSwitches, value, &result);
  if (status != 0) {
    // As for the LEDs: the switches are unknown after a write that failed.
    leds.switchKnown = false;
    RecordDriverError(lib, status);
    return QORVISCAN_START_FAILED;
  }
  leds.switchCache = result;
  leds.switchKnown = true;
  return QORVISCAN_OK;
}

int SetSwitches(LibraryState& lib, uint8_t light, uint8_t switch2, uint8_t switch3) {
  uint16_t value = 0;
  Switches_Value(lib.leds.switchCache, &light, &switch2, &switch3, value);
  return WriteSwitches(lib, value);
}

int SetLight(LibraryState& lib, uint8_t light) {
  uint16_t value = 0;
  Switches_Value(lib.leds.switchCache, &light, nullptr, nullptr, value);
  return WriteSwitches(lib, value);
}

int SetFingerprintLedColor(LibraryState& lib, const uint8_t* colours) {
  if (IsSlapScanner(lib)) return QORVISCAN_NOT_SUPPORTED;
  if (!colours || Led_LitCount(colours) > kMaxLitFingers) return QORVISCAN_INVALID_ARGUMENT;
  LedState& leds = lib.leds;
  leds.maskActive = false;
  if (!leds.grabRunning) {
    const int open = OpenScannerChannel(lib);
    if (open != QORVISCAN_OK) return QORVISCAN_CHANNEL_STATUS_BASE + open;
  }
  int status = QORVISCAN_OK;
  if (Led_LitCount(colours) == 0) {
    // Colours still waiting from an earlier request must not come back later.
    leds.pendingColours = false;
    status = ShowStatusOnLeds(lib, 0);
  } else {
    const LedWords words = Led_WordsOfColours(colours);
    leds.pendingLeft = words.left;
    leds.pendingRight = words.right;
    leds.pendingColours = true;
    if (leds.grabRunning) return QORVISCAN_OK;
    leds.pendingColours = false;
    status = WriteLedWords(lib, words);
  }
  if (status == QORVISCAN_OK) return QORVISCAN_OK;
  if (!leds.grabRunning) CloseScannerChannel(lib);
  return QORVISCAN_NOT_SUPPORTED;
}

int EnlightIndicationLed(LibraryState& lib, int mask) {
  LedState& leds = lib.leds;
  const bool preset = mask == 0 || mask == kMaskLeftFour || mask == kMaskThumbs || mask == kMaskRightFour;
  if (!preset && Led_MaskBits(mask) > kMaxLitFingers) {
    leds.indicationMask = 0;
    leds.maskActive = false;
    return QORVISCAN_INVALID_ARGUMENT;
  }
  leds.indicationMask = mask;
  leds.maskActive = true;
  return QORVISCAN_OK;
}

int SetVantyConfig(LibraryState& lib, uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) {
  if (IsSlapScanner(lib)) {
    if (switch3) lib.leds.indicationMask = Led_MaskOfLampCode(*switch3 >> 2);
    lib.channel.previewMode = QORVISCAN_PREVIEW_FULL;
    return QORVISCAN_OK;
  }
  const int open = OpenScannerChannel(lib);
  if (open != QORVISCAN_OK) return open;
  if (previewMode) {
    if (!ValidPreviewMode(lib, *previewMode)) return QORVISCAN_INVALID_ARGUMENT;
    lib.channel.previewMode = *previewMode;
  }
  if (!light && !switch2 && !switch3) return QORVISCAN_OK;
  // Light 3 means off.
  if (light && *light == 3) *light = QORVISCAN_SWITCH_OFF;
  uint16_t value = 0;
  if (!Switches_Value(lib.leds.switchCache, light, switch2, switch3, value)) return QORVISCAN_INVALID_ARGUMENT;
  return WriteSwitches(lib, value);
}

int GetVantyConfig(LibraryState& lib, uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) {
  if (IsSlapScanner(lib)) {
    if (switch3) *switch3 = uint8_t(Led_LampCodeOfMask(lib.leds.indicationMask) * 4 + 2);
    return QORVISCAN_OK;
  }
  const int open = OpenScannerChannel(lib);
  if (open != QORVISCAN_OK) return open;
  const uint16_t value = lib.leds.switchCache;
  if (previewMode) *previewMode = lib.channel.previewMode;
  if (light) *light = SwitchState(value, kSwitchLight);
  if (switch2) *switch2 = SwitchState(value, kSwitch2);
  if (switch3) *switch3 = SwitchState(value, kSwitch3);
  return QORVISCAN_OK;
}

}  // namespace tg::acquisition
