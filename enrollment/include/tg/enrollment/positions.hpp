// Position numbers, flags and device types of the enrolment library.
//
// The exports number positions as AfisPosition (0-24); inside the library,
// the image store, the capture sequence, the flags and the finger LEDs
// number them as PlatenIndex (0-14).
#pragma once

namespace tg::enrollment {

// AfisPosition: 0-4 right thumb to right little, 5-9 left thumb to left
// little (plain); 10-19 the same ten fingers rolled; 20 right four, 21 left
// four, 22 both thumbs, 23 right palm, 24 left palm.
constexpr int kAfisPositionCount = 25;
constexpr int kFirstRolledPosition = 10;

// PlatenIndex: 0-4 left little to left thumb, 5-9 right thumb to right
// little, 10 left palm, 11 right palm, 12 both thumbs, 13 left four, 14
// right four.
enum PlatenIndex : int {
  kLeftLittle = 0,
  kLeftRing = 1,
  kLeftMiddle = 2,
  kLeftIndex = 3,
  kLeftThumb = 4,
  kRightThumb = 5,
  kRightIndex = 6,
  kRightMiddle = 7,
  kRightRing = 8,
  kRightLittle = 9,
  kLeftPalm = 10,
  kRightPalm = 11,
  kBothThumbs = 12,
  kLeftFour = 13,
  kRightFour = 14,
};
constexpr int kFingerCount = 10;
constexpr int kPlatenIndexCount = 15;

// The PlatenIndex of an AfisPosition; -1 for a position outside 0-24.
int AfisPositionToPlatenIndex(int position);

// True for the positions that address the plain half of the store (0-9).
constexpr bool IsPlainPosition(int position) { return position >= 0 && position < kFirstRolledPosition; }

// EnrollmentFlags: bits 0-9 the fingers of PlatenIndex 0-9, and these.
constexpr int kFlagPalms = 0x400;
constexpr int kFlagSlaps = 0x4000;
constexpr int kFlagRolled = 0x8000;
constexpr int kFlagsDefault = 0xC7FF;

// AfisDeviceType.
enum AfisDeviceType : int {
  kDeviceNone = 0,      // no scanner: images set by the caller
  kDeviceSdk = 1,       // a scanner of the recognition SDK
  kDeviceSlap = 2,      // the SDK's slap scanner, else the camera scanner
  kDeviceOtherSdk = 3,  // another maker's scanner SDK (never opens)
};

// FingerVerdict of the live feedback.
enum FingerVerdict : int { kVerdictNone = -1, kVerdictGood = 0, kVerdictAcceptable = 1, kVerdictBad = 2 };

}  // namespace tg::enrollment
