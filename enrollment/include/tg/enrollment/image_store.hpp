// AfisImageStore: every image of one enrolment. Ten plain fingers in the
// plain half; ten rolled fingers, both palms, both thumbs and the two
// four-finger slaps in the other half (slot k = PlatenIndex k). Each slot
// keeps its own size, state (0 empty, 1 set by the caller, 2 captured),
// quality and NFIQ score; plain fingers cut out of a slap also keep the
// corners and angle of their cut.
//
// Each slot holds as many bytes as its largest producer leaves (fingers
// 900 x 900, slaps and the thumbs 1600 x 1500, palms 2750 x 2750); every
// put or update whose size is not positive or exceeds the slot is refused
// and leaves the store as it was. Slot numbers outside the half are refused
// too. The store has no lock: its writers and readers take turns on the
// dialog's sequence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "tg/enrollment/positions.hpp"

namespace tg::enrollment {

constexpr int64_t kFingerSlotBytes = 810'000;
constexpr int64_t kSlapSlotBytes = 2'400'000;
constexpr int64_t kPalmSlotBytes = 7'562'500;

enum SlotState : int { kSlotEmpty = 0, kSlotSet = 1, kSlotCaptured = 2 };

// The corners of a finger's cut in the slap, as four (x, y) pairs.
struct SegmentCorners {
  std::array<int32_t, 4> x{};
  std::array<int32_t, 4> y{};
  bool operator==(const SegmentCorners&) const = default;
};

struct StoreCounts {
  int plain = 0;   // non-empty plain slots
  int rolled = 0;  // non-empty rolled slots
  int palms = 0;   // non-empty palm slots
  int fourFingers = 0;
  int thumbs = 0;    // 1 when the thumbs slot is not empty
  int captured = 0;  // captured slots of the other half
};

class AfisImageStore {
 public:
  AfisImageStore();
  ~AfisImageStore();
  AfisImageStore(const AfisImageStore&) = delete;
  AfisImageStore& operator=(const AfisImageStore&) = delete;

  // Every state, quality, score and segment flag to 0; sizes and pixels stay.
  void StoreReset();

  // The slot's pixels with its size; null for a slot outside the half.
  const uint8_t* StoreGetPlain(int k, int* width, int* height) const;
  const uint8_t* StoreGetOther(int k, int* width, int* height) const;
  // State, quality and score; -1 (nothing written) outside the half.
  int StoreInfoPlain(int k, int* state, int* quality, int* nfiq) const;
  int StoreInfoOther(int k, int* state, int* quality, int* nfiq) const;

  // Copies width x height bytes into the slot and records size, quality and
  // score with state 1. 0; -1 (store unchanged) for a bad slot or size.
  int StorePutPlain(int k, const uint8_t* pixels, int width, int height, int quality, int nfiq);
  int StorePutOther(int k, const uint8_t* pixels, int width, int height, int quality, int nfiq);
  // As the puts over the pixels already in the slot.
  int StoreUpdatePlain(int k, int width, int height, int quality, int nfiq);
  int StoreUpdateOther(int k, int width, int height, int quality, int nfiq);

  // State and quality; state 0 also clears the score (and the segment).
  int StoreSetPlainState(int k, int state, int quality);
  int StoreSetOtherState(int k, int state, int quality);
  int StoreMarkPlainCaptured(int k, int quality);
  int StoreMarkOtherCaptured(int k, int quality);
  int StoreClearPlain(int k);
  int StoreClearOther(int k);

  int StoreSetSegment(int k, const SegmentCorners& corners, float angle);
  // -1 when k is not a finger or the finger was not cut out of a slap.
  int StoreGetSegment(int k, SegmentCorners* corners, float* angle) const;

  StoreCounts StoreCount() const;

  // Recorded sizes; -1 outside the half.
  int GetPlainSize(int k, int* width, int* height) const;
  int GetOtherSize(int k, int* width, int* height) const;

  // Bytes a slot holds; 0 outside the half.
  static int64_t PlainCapacity(int k);
  static int64_t OtherCapacity(int k);

 private:
  struct Slot {
    uint8_t* pixels = nullptr;
    int64_t capacity = 0;
    int width = 0, height = 0;
    int state = 0, quality = 0, nfiq = 0;
  };
  struct Segment {
    bool valid = false;
    SegmentCorners corners;
    float angle = 0.0f;
  };
  Slot* Plain(int k);
  Slot* Other(int k);
  const Slot* Plain(int k) const;
  const Slot* Other(int k) const;

  struct FreeBlock {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, FreeBlock> block_;
  std::array<Slot, kFingerCount> plain_{};
  std::array<Slot, kPlatenIndexCount> other_{};
  std::array<Segment, kFingerCount> segments_{};
};

}  // namespace tg::enrollment
