// The subject export over the library's image store: each position reads
// its own slot (plain fingers the plain half, all others the other half),
// and the transaction carries each stored size and its pixels.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "record_reader.hpp"
#include "tg/enrollment/subject_module.hpp"

namespace tg::enrollment {
namespace {

GreyImage Image(int width, int height, uint8_t seed) {
  GreyImage g(width, height);
  for (size_t i = 0; i < g.pixels.size(); ++i) g.pixels[i] = uint8_t(seed + i * 13);
  return g;
}

TEST(SubjectModule, ExportReadsEachPositionsSlot) {
  AfisImageStore store;
  // Position, plain half, slot, image.
  const struct {
    int position;
    bool plain;
    int slot;
    GreyImage image;
  } stored[] = {
      {0, true, kRightThumb, Image(30, 40, 1)},     // left out beside the slap
      {15, false, kLeftThumb, Image(31, 41, 2)},    // rolled left thumb
      {19, false, kLeftLittle, Image(32, 42, 3)},   // rolled left little
      {20, false, kRightFour, Image(160, 150, 4)},  // right four
      {24, false, kLeftPalm, Image(275, 275, 5)},   // left palm
  };
  for (const auto& s : stored) {
    const int put = s.plain ? store.StorePutPlain(s.slot, s.image.pixels.data(), s.image.width, s.image.height, 50, 40)
                            : store.StorePutOther(s.slot, s.image.pixels.data(), s.image.width, s.image.height, 50, 40);
    ASSERT_EQ(put, 0) << s.position;
  }
  std::vector<uint8_t> transaction;
  StoreSubjectImages images(store);
  ASSERT_TRUE(Itl2007_Build(SubjectRecord{}, images, "D", "O", -1.0f, {"20260101", "20260101"}, transaction));
  const auto read = an2k::testing::RecordReader_Transaction(transaction);
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.records.size(), 2u + 4u);
  const int fgp[] = {6, 10, 13, 27};
  for (size_t k = 0; k < 4; ++k) {
    const auto& r = read.records[2 + k];
    const GreyImage& image = stored[k + 1].image;
    EXPECT_EQ(r.fgp[0], fgp[k]) << k;
    EXPECT_EQ(r.hll, image.width) << k;
    EXPECT_EQ(r.vll, image.height) << k;
    EXPECT_EQ(r.data, image.pixels) << k;
  }

  // A cleared slot is no longer exported.
  ASSERT_EQ(store.StoreClearOther(kLeftPalm), 0);
  EXPECT_EQ(images.State(24), 0);
  GreyImage none;
  EXPECT_FALSE(images.Read(24, none));
  EXPECT_EQ(images.State(25), 0);
  EXPECT_EQ(images.State(-1), 0);
}

TEST(SubjectModule, TheRecordIsKeptBetweenCalls) {
  SubjectModule module;
  EXPECT_EQ(module.WithRecord([](SubjectRecord& r) { return r.SetHeight(175); }), kSubjectOk);
  EXPECT_EQ(module.WithRecord([](SubjectRecord& r) { return r.Flags().height ? 1 : 0; }), 1);
  AfisImageStore store;
  EXPECT_EQ(module.ExportItl2007(store, nullptr, "D", "O", -1.0f), kSubjectRefused);
}

}  // namespace
}  // namespace tg::enrollment
