#include "tg/enrollment/image_store.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tg::enrollment {
namespace {

int64_t SlotBytes(int otherSlot) {
  if (otherSlot < kFingerCount) return kFingerSlotBytes;
  if (otherSlot == kLeftPalm || otherSlot == kRightPalm) return kPalmSlotBytes;
  return kSlapSlotBytes;
}

bool Fits(int width, int height, int64_t capacity) {
  return width > 0 && height > 0 && int64_t(width) * int64_t(height) <= capacity;
}

}  // namespace

void AfisImageStore::FreeBlock::operator()(uint8_t* p) const { std::free(p); }

AfisImageStore::AfisImageStore() {
  int64_t total = kFingerCount * kFingerSlotBytes;
  for (int k = 0; k < kPlatenIndexCount; ++k) total += SlotBytes(k);
  // Zeroed pages come lazily: slots that are never written cost nothing,
  // and a slot re-evaluated before any write reads zeros.
  block_.reset(static_cast<uint8_t*>(std::calloc(size_t(total), 1)));
  if (!block_) throw std::bad_alloc();
  uint8_t* next = block_.get();
  for (Slot& s : plain_) {
    s.pixels = next;
    s.capacity = kFingerSlotBytes;
    next += s.capacity;
  }
  for (int k = 0; k < kPlatenIndexCount; ++k) {
    other_[k].pixels = next;
    other_[k].capacity = SlotBytes(k);
    next += other_[k].capacity;
  }
  StoreReset();
}

AfisImageStore::~AfisImageStore() = default;

AfisImageStore::Slot* AfisImageStore::Plain(int k) { return k >= 0 && k < kFingerCount ? &plain_[k] : nullptr; }
AfisImageStore::Slot* AfisImageStore::Other(int k) { return k >= 0 && k < kPlatenIndexCount ? &other_[k] : nullptr; }
const AfisImageStore::Slot* AfisImageStore::Plain(int k) const {
  return k >= 0 && k < kFingerCount ? &plain_[k] : nullptr;
}
const AfisImageStore::Slot* AfisImageStore::Other(int k) const {
  return k >= 0 && k < kPlatenIndexCount ? &other_[k] : nullptr;
}

void AfisImageStore::StoreReset() {
  for (Slot& s : plain_) s.state = s.quality = s.nfiq = 0;
  for (Slot& s : other_) s.state = s.quality = s.nfiq = 0;
  for (Segment& g : segments_) g.valid = false;
}

namespace {

template <typename S>
const uint8_t* Get(const S* s, int* width, int* height) {
  if (!s) return nullptr;
  if (width) *width = s->width;
  if (height) *height = s->height;
  return s->pixels;
}

template <typename S>
int Info(const S* s, int* state, int* quality, int* nfiq) {
  if (!s) return -1;
  if (state) *state = s->state;
  if (quality) *quality = s->quality;
  if (nfiq) *nfiq = s->nfiq;
  return 0;
}

template <typename S>
int Put(S* s, const uint8_t* pixels, int width, int height, int quality, int nfiq) {
  if (!s || !Fits(width, height, s->capacity)) return -1;
  if (pixels) std::memmove(s->pixels, pixels, size_t(width) * size_t(height));
  s->width = width;
  s->height = height;
  s->quality = quality;
  s->nfiq = nfiq;
  s->state = kSlotSet;
  return 0;
}

template <typename S>
int SetState(S* s, int state, int quality) {
  if (!s) return -1;
  s->state = state;
  s->quality = quality;
  if (state == kSlotEmpty) s->nfiq = 0;
  return 0;
}

}  // namespace

const uint8_t* AfisImageStore::StoreGetPlain(int k, int* width, int* height) const {
  return Get(Plain(k), width, height);
}
const uint8_t* AfisImageStore::StoreGetOther(int k, int* width, int* height) const {
  return Get(Other(k), width, height);
}
int AfisImageStore::StoreInfoPlain(int k, int* state, int* quality, int* nfiq) const {
  // A slot outside the plain half reads as quality 0, state and score untouched.
  if (!Plain(k) && quality) *quality = 0;
  return Info(Plain(k), state, quality, nfiq);
}
int AfisImageStore::StoreInfoOther(int k, int* state, int* quality, int* nfiq) const {
  return Info(Other(k), state, quality, nfiq);
}

int AfisImageStore::StorePutPlain(int k, const uint8_t* pixels, int width, int height, int quality, int nfiq) {
  if (!pixels) return -1;
  return Put(Plain(k), pixels, width, height, quality, nfiq);
}
int AfisImageStore::StorePutOther(int k, const uint8_t* pixels, int width, int height, int quality, int nfiq) {
  if (!pixels) return -1;
  return Put(Other(k), pixels, width, height, quality, nfiq);
}
int AfisImageStore::StoreUpdatePlain(int k, int width, int height, int quality, int nfiq) {
  return Put(Plain(k), nullptr, width, height, quality, nfiq);
}
int AfisImageStore::StoreUpdateOther(int k, int width, int height, int quality, int nfiq) {
  return Put(Other(k), nullptr, width, height, quality, nfiq);
}

int AfisImageStore::StoreSetPlainState(int k, int state, int quality) {
  if (SetState(Plain(k), state, quality) != 0) return -1;
  if (state == kSlotEmpty) segments_[k].valid = false;
  return 0;
}
int AfisImageStore::StoreSetOtherState(int k, int state, int quality) { return SetState(Other(k), state, quality); }
int AfisImageStore::StoreMarkPlainCaptured(int k, int quality) { return SetState(Plain(k), kSlotCaptured, quality); }
int AfisImageStore::StoreMarkOtherCaptured(int k, int quality) { return SetState(Other(k), kSlotCaptured, quality); }
int AfisImageStore::StoreClearPlain(int k) { return StoreSetPlainState(k, kSlotEmpty, 0); }
int AfisImageStore::StoreClearOther(int k) { return StoreSetOtherState(k, kSlotEmpty, 0); }

int AfisImageStore::StoreSetSegment(int k, const SegmentCorners& corners, float angle) {
  if (!Plain(k)) return -1;
  segments_[k] = Segment{true, corners, angle};
  return 0;
}

int AfisImageStore::StoreGetSegment(int k, SegmentCorners* corners, float* angle) const {
  if (!Plain(k) || !segments_[k].valid) return -1;
  if (corners) *corners = segments_[k].corners;
  if (angle) *angle = segments_[k].angle;
  return 0;
}

StoreCounts AfisImageStore::StoreCount() const {
  StoreCounts c;
  for (const Slot& s : plain_) c.plain += s.state != kSlotEmpty;
  for (int k = 0; k < kPlatenIndexCount; ++k) {
    const bool used = other_[k].state != kSlotEmpty;
    if (k < kFingerCount) c.rolled += used;
    if (k == kLeftPalm || k == kRightPalm) c.palms += used;
    if (k == kLeftFour || k == kRightFour) c.fourFingers += used;
    if (k == kBothThumbs) c.thumbs = used;
    c.captured += other_[k].state == kSlotCaptured;
  }
  return c;
}

int AfisImageStore::GetPlainSize(int k, int* width, int* height) const { return Get(Plain(k), width, height) ? 0 : -1; }
int AfisImageStore::GetOtherSize(int k, int* width, int* height) const { return Get(Other(k), width, height) ? 0 : -1; }

int64_t AfisImageStore::PlainCapacity(int k) { return k >= 0 && k < kFingerCount ? kFingerSlotBytes : 0; }
int64_t AfisImageStore::OtherCapacity(int k) { return k >= 0 && k < kPlatenIndexCount ? SlotBytes(k) : 0; }

}  // namespace tg::enrollment
