#include "tg/acquisition/led_words.hpp"

#include <bit>

#include "tg/acquisition/parameters.hpp"

namespace tg::acquisition {
namespace {

constexpr int kRightHandFingers = 5;
constexpr int kCodeBits = 3;

// Codes of the FingerLedColors values 0-4.
constexpr uint8_t kCodeOfColour[] = {0, 1, 3, 2, 4};
// FingerLedColors values of the grab status colours 0-3 (red, green, orange).
constexpr uint8_t kColourOfStatus[] = {0, 1, 3, 2};

void PutFinger(LedWords& words, int finger, uint8_t code) {
  if (finger < kRightHandFingers) {
    words.right |= uint16_t(code << (kCodeBits * (kRightHandFingers - 1 - finger)));
  } else {
    words.left |= uint16_t(code << (kCodeBits * (finger - kRightHandFingers)));
  }
}

}  // namespace

uint8_t Led_CodeOfColour(uint8_t colour) { return colour < sizeof(kCodeOfColour) ? kCodeOfColour[colour] : 0; }

uint8_t Led_ColourOfStatus(int statusColour) {
  return statusColour >= 0 && statusColour < int(sizeof(kColourOfStatus)) ? kColourOfStatus[statusColour] : 0;
}

int Led_LitCount(const uint8_t colours[10]) {
  int lit = 0;
  for (int i = 0; i < kFingerCount; ++i) lit += Led_CodeOfColour(colours[i]) != 0;
  return lit;
}

LedWords Led_WordsOfColours(const uint8_t colours[10]) {
  LedWords words{0, kLedRightWordFlag};
  for (int finger = 0; finger < kFingerCount; ++finger) PutFinger(words, finger, Led_CodeOfColour(colours[finger]));
  return words;
}

int Led_MaskBits(int mask) { return std::popcount(unsigned(mask) & ((1u << kMaskBits) - 1)); }

LedWords Led_WordsOfMask(int mask, uint8_t code) {
  LedWords words{0, kLedRightWordFlag};
  for (int bit = 0; bit < kMaskBits; ++bit) {
    if (!(mask & (1 << bit))) continue;
    // The mask runs in platen order, left little finger first.
    const int finger = bit < kRightHandFingers ? kFingerCount - 1 - bit : bit - kRightHandFingers;
    PutFinger(words, finger, code);
  }
  return words;
}

int Led_LampCodeOfMask(int mask) {
  switch (mask) {
    case kMaskLeftFour:
      return 1;
    case kMaskThumbs:
      return 2;
    case kMaskRightFour:
      return 4;
    default:
      return 0;
  }
}

int Led_MaskOfLampCode(int code) {
  switch (code) {
    case 1:
      return kMaskLeftFour;
    case 2:
      return kMaskThumbs;
    case 4:
      return kMaskRightFour;
    default:
      return 0;
  }
}

}  // namespace tg::acquisition
