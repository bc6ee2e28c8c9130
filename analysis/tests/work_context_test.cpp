#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tg/analysis/work_context.hpp"

namespace tg::analysis {
namespace {

// A context lives on the heap (3 MB), zeroed as the SDK creates it.
std::unique_ptr<FingerWorkContext> NewContext() { return std::make_unique<FingerWorkContext>(); }

// A heap that fails its n-th allocation (counting from 0) and tracks live blocks.
struct FailingHeap {
  static inline int failAt = -1;
  static inline int calls = 0;
  static inline int live = 0;
  static void* Allocate(uint32_t size) {
    if (calls++ == failAt) return nullptr;
    ++live;
    return std::calloc(1, size);
  }
  static void Release(void* block) {
    --live;
    std::free(block);
  }
  static Heap Make(int n) {
    failAt = n;
    calls = 0;
    live = 0;
    return Heap{Allocate, Release};
  }
};

TEST(WorkContext, AllocateStoresTheImageAndClearsEveryTag) {
  auto c = NewContext();
  std::vector<uint8_t> image(16);
  ASSERT_EQ(WorkContext_Allocate(*c, image.data()), 1);
  EXPECT_EQ(c->image, image.data());
  for (uint8_t* map :
       {c->orientationMap, c->energyMap, c->coherenceMap, c->ridgeMap, c->qualityMap, c->consistencyMap}) {
    ASSERT_NE(map, nullptr);
    map[kBlockMapBytes - 1] = 1;  // the whole map is usable (ASan checks the bound)
  }
  c->rowExtents[kRowExtentsBytes - 1] = 1;
  c->spare[kSpareBytes - 1] = 1;
  for (int k = 0; k < kMaxMinutiae; ++k) EXPECT_EQ(c->minutiae[k].tag, 0);
  WorkContext_Free(*c);
  EXPECT_EQ(c->orientationMap, nullptr);
  EXPECT_EQ(c->minutiae, nullptr);
  EXPECT_EQ(c->image, image.data()) << "the image is not the context's";
  WorkContext_Free(*c);  // a second free finds nothing to free
}

TEST(WorkContext, ProbeContextHasNoImageOfItsOwn) {
  auto c = NewContext();
  ASSERT_EQ(WorkContext_Allocate(*c, nullptr), 1);
  EXPECT_EQ(c->image, nullptr);
  EXPECT_NE(c->minutiae, nullptr);
  WorkContext_Free(*c);
}

TEST(WorkContext, FailedAllocationLeavesNothingAllocated) {
  for (int failAt = 0; failAt < 9; ++failAt) {
    auto c = NewContext();
    const Heap heap = FailingHeap::Make(failAt);
    EXPECT_EQ(WorkContext_Allocate(*c, nullptr, heap), 0) << "failing allocation " << failAt;
    EXPECT_EQ(FailingHeap::live, 0) << "failing allocation " << failAt;
    EXPECT_EQ(c->orientationMap, nullptr);
    EXPECT_EQ(c->consistencyMap, nullptr);
  }
  auto c = NewContext();
  const Heap heap = FailingHeap::Make(9);
  ASSERT_EQ(WorkContext_Allocate(*c, nullptr, heap), 1);
  EXPECT_EQ(FailingHeap::live, 9);
  WorkContext_Free(*c, heap);
  EXPECT_EQ(FailingHeap::live, 0);
}

TEST(WorkContext, ResetClearsTheFlagsAndUnclassifiesEveryMinutia) {
  auto c = NewContext();
  ASSERT_EQ(WorkContext_Allocate(*c, nullptr), 1);
  c->imageValid = c->fromAcquisition = c->orientationSmoothed = 1;
  c->fromTemplate = 1;
  c->qualityValid = 1;
  c->energyValid = c->coherenceValid = c->ridgeValid = 1;
  c->resetMark = c->resetMark2 = 7;
  c->minutiaeValid = 1;
  c->minutiaeCount = 42;
  c->firstRow = 3;
  c->lastRow = 9;
  c->imageQuality = 77;
  c->minutiae[0].kind = minutia_kind::kEnding;
  c->minutiae[kMaxMinutiae - 1].kind = minutia_kind::kClosePair;

  WorkContext_Reset(*c);
  EXPECT_EQ(c->imageValid, 0u);
  EXPECT_EQ(c->fromAcquisition, 0u);
  EXPECT_EQ(c->fromTemplate, 0u);
  EXPECT_EQ(c->orientationSmoothed, 0u);
  EXPECT_EQ(c->qualityValid, 0);
  EXPECT_EQ(c->energyValid, 0u);
  EXPECT_EQ(c->coherenceValid, 0u);
  EXPECT_EQ(c->resetMark, 0u);
  EXPECT_EQ(c->resetMark2, 0u);
  EXPECT_EQ(c->minutiaeValid, 0);
  EXPECT_EQ(c->firstRow, 0);
  EXPECT_EQ(c->lastRow, 0);
  for (int k = 0; k < kMaxMinutiae; ++k) ASSERT_EQ(c->minutiae[k].kind, minutia_kind::kUnclassified) << k;
  EXPECT_EQ(c->minutiaeCount, 42) << "the count survives a reset";
  EXPECT_EQ(c->ridgeValid, 1u) << "not in the reset list";
  EXPECT_EQ(c->imageQuality, 77);
  WorkContext_Free(*c);
}

TEST(WorkContext, CopyAnalysisLeavesImageAndConsistencyAlone) {
  auto source = NewContext();
  auto destination = NewContext();
  std::vector<uint8_t> sourceImage(64, 11), destinationImage(64, 22);
  ASSERT_EQ(WorkContext_Allocate(*source, sourceImage.data()), 1);
  ASSERT_EQ(WorkContext_Allocate(*destination, destinationImage.data()), 1);

  source->blockSize = 10;
  source->marginX = source->marginY = 12;
  source->blockCols = 40;
  source->blockRows = 55;
  source->firstRow = 2;
  source->lastRow = 50;
  source->regionArea = 123400;
  source->meanEnergy = 31;
  source->meanCoherence = 32;
  source->meanRidge = 33;
  source->imageQuality = 64;
  source->spareWord = 0xBEEF;
  std::memset(source->rowExtents, 5, kRowExtentsBytes);
  for (uint8_t* map :
       {source->orientationMap, source->energyMap, source->coherenceMap, source->ridgeMap, source->qualityMap})
    std::memset(map, 0x5A, kBlockMapBytes);
  std::memset(source->consistencyMap, 0x77, kBlockMapBytes);
  std::memset(source->spare, 0x3C, kSpareBytes);
  source->directionHistograms[0][0] = -5;
  source->directionHistograms[kMaxBlocks - 1][kDirections - 1] = 99;
  source->width = 8;
  source->height = 8;

  WorkContext_CopyAnalysis(*destination, *source);
  EXPECT_EQ(destination->blockSize, 10);
  EXPECT_EQ(destination->marginX, 12);
  EXPECT_EQ(destination->marginY, 12);
  EXPECT_EQ(destination->blockCols, 40);
  EXPECT_EQ(destination->blockRows, 55);
  EXPECT_EQ(destination->firstRow, 2);
  EXPECT_EQ(destination->lastRow, 50);
  EXPECT_EQ(destination->regionArea, 123400u);
  EXPECT_EQ(destination->meanEnergy, 31);
  EXPECT_EQ(destination->meanCoherence, 32);
  EXPECT_EQ(destination->meanRidge, 33);
  EXPECT_EQ(destination->imageQuality, 64);
  EXPECT_EQ(destination->spareWord, 0xBEEF);
  EXPECT_EQ(std::memcmp(destination->rowExtents, source->rowExtents, kRowExtentsBytes), 0);
  EXPECT_EQ(std::memcmp(destination->orientationMap, source->orientationMap, kBlockMapBytes), 0);
  EXPECT_EQ(std::memcmp(destination->qualityMap, source->qualityMap, kBlockMapBytes), 0);
  EXPECT_EQ(std::memcmp(destination->spare, source->spare, kSpareBytes), 0);
  EXPECT_EQ(destination->directionHistograms[0][0], -5);
  EXPECT_EQ(destination->directionHistograms[kMaxBlocks - 1][kDirections - 1], 99);

  EXPECT_EQ(destination->consistencyMap[0], 0) << "consistency is not copied";
  EXPECT_EQ(destination->image, destinationImage.data());
  EXPECT_EQ(destinationImage[0], 22) << "the image is not copied";
  EXPECT_EQ(destination->width, 0) << "the image size is not part of the analysis";
  WorkContext_Free(*source);
  WorkContext_Free(*destination);
}

TEST(TemplateHolder, ClearZeroesLeadAndCount) {
  TemplateHolder holder{3, 1234};
  TemplateHolder_Clear(holder);
  EXPECT_EQ(holder.lead, 0);
  EXPECT_EQ(holder.count, 0);
}

}  // namespace
}  // namespace tg::analysis
