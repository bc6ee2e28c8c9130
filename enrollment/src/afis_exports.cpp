// The Qorvi_AFIS_* exports over the process's image store. Nothing thrown
// inside one crosses the boundary: memory that cannot be had (the module's
// objects made at the first call, the slap tools, the image tools' work) is
// QORVI_NO_MEMORY, with the slot as it was; so is a rating the image tools
// could not finish, whose status is passed on.
#include "QORVI_AFIS.h"
#include "tg/common/export_boundary.hpp"
#include "tg/enrollment/afis_module.hpp"
#include "tg/enrollment/positions.hpp"

namespace tg::enrollment {
namespace {

// A stored quality is 0-100; a caller's value below 0 asks for a measurement.
constexpr int kMaxQuality = 100;

// The slot of a position: plain (0-9) or the other half, and its number.
struct SlotRef {
  bool plain = false;
  int k = -1;
};

bool Resolve(int position, SlotRef* slot) {
  slot->k = AfisPositionToPlatenIndex(position);
  slot->plain = IsPlainPosition(position);
  return slot->k >= 0;
}

const uint8_t* Pixels(const SlotRef& s, int* width, int* height) {
  const AfisImageStore& store = Afis_Store();
  return s.plain ? store.StoreGetPlain(s.k, width, height) : store.StoreGetOther(s.k, width, height);
}

void Info(const SlotRef& s, int* state, int* quality, int* nfiq) {
  const AfisImageStore& store = Afis_Store();
  if (s.plain) {
    store.StoreInfoPlain(s.k, state, quality, nfiq);
  } else {
    store.StoreInfoOther(s.k, state, quality, nfiq);
  }
}

int64_t Capacity(const SlotRef& s) {
  return s.plain ? AfisImageStore::PlainCapacity(s.k) : AfisImageStore::OtherCapacity(s.k);
}

bool Fits(const SlotRef& s, int width, int height) {
  return width > 0 && height > 0 && int64_t(width) * int64_t(height) <= Capacity(s);
}

// Quality and NFIQ score of an image; quality is measured when measure is
// set. 0, or the status of the rating that failed (nothing written then).
int Evaluate(const uint8_t* pixels, int width, int height, bool measure, int* quality, int* nfiq) {
  return Afis_WithTools([&](SlapTools& tools) {
    const int measured = measure ? tools.MeasureContrast(pixels, width, height) : *quality;
    const int status = tools.EvaluateNfiq(pixels, width, height, nfiq);
    if (status == 0) *quality = measured;
    return status;
  });
}

template <typename F>
int Guarded(F&& f) {
  return tg::Boundary_Guard([] { return int(QORVI_NO_MEMORY); }, f);
}

}  // namespace
}  // namespace tg::enrollment

using namespace tg::enrollment;

QORVI_API int Qorvi_AFIS_GetFingerprintImage(int position, int* state, int* quality, QorviBuffer* buffer) {
  return Guarded([&]() -> int {
    SlotRef s;
    if (!state || !quality || !Resolve(position, &s)) return QORVI_INVALID_PARAMETER;
    Info(s, state, quality, nullptr);
    if (!buffer || *state == kSlotEmpty) return QORVI_OK;
    int width = 0, height = 0;
    const uint8_t* pixels = Pixels(s, &width, &height);
    return Qorvi_Mem_CopyImageArrayToBuffer(pixels, width, height, buffer);
  });
}

QORVI_API int Qorvi_AFIS_GetFingerprintQualityNIST(int position, int* nfiq) {
  return Guarded([&]() -> int {
    SlotRef s;
    if (!nfiq || !Resolve(position, &s)) return QORVI_INVALID_PARAMETER;
    int state = 0;
    Info(s, &state, nullptr, nfiq);
    return state <= kSlotEmpty ? QORVI_NO_IMAGE : QORVI_OK;
  });
}

QORVI_API int Qorvi_AFIS_ResetImageBuffers(void) {
  return Guarded([&]() -> int {
    Afis_Store().StoreReset();
    return QORVI_OK;
  });
}

QORVI_API int Qorvi_AFIS_SetFingerprintImage(int position, const QorviBuffer* buffer, int quality) {
  return Guarded([&]() -> int {
    SlotRef s;
    if (!buffer || quality > kMaxQuality || !Resolve(position, &s)) return QORVI_INVALID_PARAMETER;
    const uint8_t* pixels = Qorvi_Mem_GetImage(buffer, nullptr);
    const int width = buffer->width, height = buffer->height;
    if (!pixels || !Fits(s, width, height) || int64_t(buffer->length) < int64_t(width) * int64_t(height)) {
      return QORVI_INVALID_PARAMETER;
    }
    int nfiq = 0;
    if (const int rated = Evaluate(pixels, width, height, quality <= 0, &quality, &nfiq)) return rated;
    AfisImageStore& store = Afis_Store();
    const int put = s.plain ? store.StorePutPlain(s.k, pixels, width, height, quality, nfiq)
                            : store.StorePutOther(s.k, pixels, width, height, quality, nfiq);
    return put == 0 ? QORVI_OK : QORVI_INVALID_PARAMETER;
  });
}

QORVI_API int Qorvi_AFIS_UpdateFingerprintImage(int position, int width, int height, int quality) {
  return Guarded([&]() -> int {
    SlotRef s;
    if (quality > kMaxQuality || !Resolve(position, &s) || !Fits(s, width, height)) return QORVI_INVALID_PARAMETER;
    const uint8_t* pixels = Pixels(s, nullptr, nullptr);
    int nfiq = 0;
    if (const int rated = Evaluate(pixels, width, height, quality < 0, &quality, &nfiq)) return rated;
    AfisImageStore& store = Afis_Store();
    const int update = s.plain ? store.StoreUpdatePlain(s.k, width, height, quality, nfiq)
                               : store.StoreUpdateOther(s.k, width, height, quality, nfiq);
    return update == 0 ? QORVI_OK : QORVI_INVALID_PARAMETER;
  });
}
