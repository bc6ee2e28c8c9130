// Finger LEDs and configuration switches: the caller's colours, the mask of
// LEDs that mirror the grab status, the LED words of sensor parameter 90, the
// switch bits of parameter 50 with the preview mode, and the caches that
// avoid rewriting values the scanner already holds.
#pragma once

#include <cstdint>

#include "tg/acquisition/led_words.hpp"
#include "tg/acquisition/library_state.hpp"

namespace tg::acquisition {

// Writes the words that differ from what the scanner holds: QORVISCAN_OK,
// or QORVISCAN_NOT_SUPPORTED when a write fails (both are attempted).
int WriteLedWords(LibraryState& lib, LedWords words);

// Shows a status (0 off, 1 red, 2 orange, 3 green, 4 fourth colour) on the
// LEDs of the active mask; without one, a nonzero status writes the pending
// colours and 0 switches every LED off. -1 when the mask has more than 3
// LEDs (nothing written), else the write's result.
int ShowStatusOnLeds(LibraryState& lib, int status);

// The switches (1 on, 2 off; null: unchanged) as the value of parameter 50;
// false for any other value.
bool Switches_Value(uint16_t current, const uint8_t* light, const uint8_t* switch2, const uint8_t* switch3,
                    uint16_t& value);

// Writes parameter 50 unless the scanner already holds value: QORVISCAN_OK,
// or QORVISCAN_START_FAILED when the write fails (the driver status is
// recorded).
int WriteSwitches(LibraryState& lib, uint16_t value);

// Sets the given switches (1 on, 2 off; null: unchanged) through WriteSwitches.
int SetSwitches(LibraryState& lib, uint8_t light, uint8_t switch2, uint8_t switch3);
int SetLight(LibraryState& lib, uint8_t light);

// The four exports' bodies.
int SetFingerprintLedColor(LibraryState& lib, const uint8_t* colours);
int EnlightIndicationLed(LibraryState& lib, int mask);
int SetVantyConfig(LibraryState& lib, uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3);
int GetVantyConfig(LibraryState& lib, uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3);

}  // namespace tg::acquisition
