/*
 * Keeps the SDK's single state record and three fixed image areas for the whole process, reached
 * only through the accessors below. The current and reference areas each sit between guard bands,
 * which are set to 255 on the area's first request. The conversion area has no guard bands.
 * Sdk_Heap returns the heap last given to Sdk_SetHeap, or the process heap while none is set.
 */
#include "tg/sdk/frame/sdk_state.hpp"

#include <cstring>

namespace tg::sdk {
namespace {

constexpr uint8_t kGuardGrey = 255;

SdkState gState;
const analysis::Heap* gHeap = nullptr;

// An image area with its guard bands, whitened once when first used.
struct GuardedArea {
  uint8_t bytes[kImageGuardBytes + analysis::kMaxImageBytes + kImageGuardBytes];
  bool ready = false;

  uint8_t* Image() {
    if (!ready) {
      std::memset(bytes, kGuardGrey, kImageGuardBytes);
      std::memset(bytes + kImageGuardBytes + analysis::kMaxImageBytes, kGuardGrey, kImageGuardBytes);
      ready = true;
    }
    return bytes + kImageGuardBytes;
  }
};

GuardedArea gCurrentArea;
GuardedArea gReferenceArea;
uint8_t gConversionArea[analysis::kMaxImageBytes];

}  // namespace

SdkState& Sdk_State() { return gState; }
uint8_t* Sdk_CurrentImageArea() { return gCurrentArea.Image(); }
uint8_t* Sdk_ReferenceImageArea() { return gReferenceArea.Image(); }
uint8_t* Sdk_ConversionArea() { return gConversionArea; }

void Sdk_SetHeap(const analysis::Heap* heap) { gHeap = heap; }
const analysis::Heap& Sdk_Heap() { return gHeap ? *gHeap : analysis::Heap_Process(); }

}  // namespace tg::sdk
