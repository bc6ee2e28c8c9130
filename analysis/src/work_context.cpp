#include "tg/analysis/work_context.hpp"

#include <cstdlib>
#include <cstring>

namespace tg::analysis {
namespace {

void* HeapAllocate(uint32_t size) { return std::calloc(1, size); }
void HeapRelease(void* block) { std::free(block); }

// The nine buffers, in the order the context allocates them.
constexpr int kAllocations = 9;
constexpr uint32_t kAllocationSizes[kAllocations] = {
    uint32_t(kBlockMapBytes),                           // orientation
    uint32_t(kBlockMapBytes),                           // energy
    uint32_t(kBlockMapBytes),                           // coherence
    uint32_t(kBlockMapBytes),                           // ridge
    uint32_t(kRowExtentsBytes),                         // row extents
    uint32_t(kSpareBytes),                              // spare
    uint32_t(kMaxMinutiae * sizeof(ExtractedMinutia)),  // minutiae
    uint32_t(kBlockMapBytes),                           // quality
    uint32_t(kBlockMapBytes),                           // consistency
};

void AssignAllocations(FingerWorkContext& c, void* const (&blocks)[kAllocations]) {
  c.orientationMap = static_cast<uint8_t*>(blocks[0]);
  c.energyMap = static_cast<uint8_t*>(blocks[1]);
  c.coherenceMap = static_cast<uint8_t*>(blocks[2]);
  c.ridgeMap = static_cast<uint8_t*>(blocks[3]);
  c.rowExtents = static_cast<uint8_t*>(blocks[4]);
  c.spare = static_cast<uint8_t*>(blocks[5]);
  c.minutiae = static_cast<ExtractedMinutia*>(blocks[6]);
  c.qualityMap = static_cast<uint8_t*>(blocks[7]);
  c.consistencyMap = static_cast<uint8_t*>(blocks[8]);
}

void CopyBytes(void* destination, const void* source, size_t size) {
  if (destination && source && destination != source) std::memcpy(destination, source, size);
}

}  // namespace

const Heap& Heap_Process() {
  static const Heap heap{HeapAllocate, HeapRelease};
  return heap;
}

int WorkContext_Allocate(FingerWorkContext& context, uint8_t* image, const Heap& heap) {
  context.image = image;
  void* blocks[kAllocations] = {};
  for (int i = 0; i < kAllocations; ++i) {
    blocks[i] = heap.allocate(kAllocationSizes[i]);
    if (blocks[i]) continue;
    for (int k = 0; k < i; ++k) heap.release(blocks[k]);
    return 0;
  }
  AssignAllocations(context, blocks);
  for (int k = 0; k < kMaxMinutiae; ++k) context.minutiae[k].tag = 0;
  return 1;
}

void WorkContext_Free(FingerWorkContext& context, const Heap& heap) {
  void* const blocks[kAllocations] = {context.orientationMap, context.energyMap,  context.coherenceMap,
                                      context.ridgeMap,       context.rowExtents, context.spare,
                                      context.minutiae,       context.qualityMap, context.consistencyMap};
  for (void* block : blocks) {
    if (block) heap.release(block);
  }
  void* const none[kAllocations] = {};
  AssignAllocations(context, none);
}

void WorkContextDeleter::operator()(FingerWorkContext* context) const {
  WorkContext_Free(*context);
  delete context;
}

WorkContextPtr WorkContext_New(uint8_t* image) {
  WorkContextPtr context(new FingerWorkContext{});
  if (!WorkContext_Allocate(*context, image)) return nullptr;
  return context;
}

void WorkContext_Reset(FingerWorkContext& context) {
  context.imageValid = 0;
  context.fromAcquisition = 0;
  context.fromTemplate = 0;
  context.orientationSmoothed = 0;
  context.qualityValid = 0;
  context.energyValid = 0;
  context.coherenceValid = 0;
  context.resetMark = 0;
  context.resetMark2 = 0;
  context.minutiaeValid = 0;
  context.firstRow = 0;
  context.lastRow = 0;
  if (!context.minutiae) return;
  for (int k = 0; k < kMaxMinutiae; ++k) context.minutiae[k].kind = minutia_kind::kUnclassified;
}

void WorkContext_CopyAnalysis(FingerWorkContext& destination, const FingerWorkContext& source) {
  if (&destination == &source) return;
  destination.blockSize = source.blockSize;
  destination.marginX = source.marginX;
  destination.marginY = source.marginY;
  destination.blockCols = source.blockCols;
  destination.blockRows = source.blockRows;
  destination.lastRow = source.lastRow;
  destination.firstRow = source.firstRow;
  CopyBytes(destination.rowExtents, source.rowExtents, kRowExtentsBytes);
  CopyBytes(destination.orientationMap, source.orientationMap, kBlockMapBytes);
  CopyBytes(destination.energyMap, source.energyMap, kBlockMapBytes);
  CopyBytes(destination.coherenceMap, source.coherenceMap, kBlockMapBytes);
  CopyBytes(destination.ridgeMap, source.ridgeMap, kBlockMapBytes);
  CopyBytes(destination.qualityMap, source.qualityMap, kBlockMapBytes);
  std::memcpy(destination.directionHistograms, source.directionHistograms, sizeof source.directionHistograms);
  destination.regionArea = source.regionArea;
  destination.meanEnergy = source.meanEnergy;
  destination.meanCoherence = source.meanCoherence;
  destination.meanRidge = source.meanRidge;
  destination.imageQuality = source.imageQuality;
  CopyBytes(destination.spare, source.spare, kSpareBytes);
  destination.spareWord = source.spareWord;
}

void TemplateHolder_Clear(TemplateHolder& holder) {
  holder.lead = 0;
  holder.count = 0;
}

}  // namespace tg::analysis
