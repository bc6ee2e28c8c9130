// What an acquisition learns about the scanner at its start: the model rules
// read from the scanner information, the host-link check, the frame size and
// the output resolution; and the background-compensation rule.
#pragma once

#include <cstdint>

#include "tg/acquisition/library_state.hpp"

namespace tg::acquisition {

struct ModelRules {
  bool legacy = false;        // no status LEDs, output resolution applied, switch 3 toggled per frame
  bool large = false;         // preview decimation and presence scaling double
  bool needLinkCheck = true;  // the link must be enciphered and the serial verified
};

// The rules of a model code read from the scanner information.
ModelRules Model_Rules(uint8_t modelCode);

struct ScannerFrame {
  int width = 0;
  int height = 0;
  int outputDpi = -1;  // -1: the driver applies none
};

// Reads the model, checks the host link when the model needs it
// (QORVISCAN_CHANNEL_FAILED), the full-frame size (QORVISCAN_START_FAILED
// when unreadable or larger than a work context holds)
// and, on legacy models, applies and reads back the output resolution.
int ReadScannerInfo(LibraryState& lib, ScannerFrame& frame);

// The link negotiated encryption and the scanner's serial was verified.
bool CheckHostLink(LibraryState& lib);

// Switches background compensation as the model and the clean settings ask,
// and takes the empty-platen background when asked to (at every
// acquisition start, and from the grab dialog's Clean button).
void ApplyBackgroundRule(LibraryState& lib, bool fromCleanButton);

}  // namespace tg::acquisition
