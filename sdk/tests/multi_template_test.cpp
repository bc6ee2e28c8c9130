// The multi-template calls: views added by finger, found, extracted,
// deleted, counted, saved and loaded.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "template_test_support.hpp"
#include "tg/sdk/frame/sdk_state.hpp"

namespace tg::sdk::test {
namespace {

class MultiTemplate : public SdkSession {
 protected:
  // Adds a view of n minutiae for finger.
  static void AddView(int n, int finger) {
    // Loads a single template of n spread minutiae and adds it under finger. The minutiae count
    // later tells which view extraction returned.
    ASSERT_EQ(LoadSingle(IsoRecord(300, 400, {SpreadView(n)})), QORVI_OK);
    ASSERT_EQ(Qorvi_MM_Add_SM(finger), QORVI_OK);
  }
  // Slots 0..9 count views per finger, and the second output, placed in slot 10, counts the views
  // added with finger -1.
  static std::array<int, 11> Info() {
    std::array<int, 11> info{};
    EXPECT_EQ(Qorvi_MM_GetInfo(info.data(), &info[10]), QORVI_OK);
    return info;
  }
  static int CurrentCount() {
    int count = -1;
    // Gives -1 on failure, so any count check against it fails visibly.
    return Qorvi_SM_GetNumMinutiae(&count) == QORVI_OK ? count : -1;
  }
};

TEST_F(MultiTemplate, ViewsAreFoundByFingerAndOrder) {
  AddView(20, 3);
  EXPECT_EQ(Info(), (std::array<int, 11>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  // The view stores the finger plus one: 3 is kept as 4.
  EXPECT_EQ(Sdk_State().multiTemplate.views[0].fingerPosition, 4);
  EXPECT_EQ(Qorvi_MM_Extract_SM(3, 0), QORVI_OK);
  // Finger 3 has only index 0, negative indexes are not found, and finger 2 has no view.
  EXPECT_EQ(Qorvi_MM_Extract_SM(3, 1), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvi_MM_Extract_SM(3, -1), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvi_MM_Extract_SM(2, 0), QORVI_NO_TEMPLATE);

  AddView(21, -1);
  AddView(22, 3);
  AddView(23, 9);
  AddView(24, 3);
  EXPECT_EQ(Info(), (std::array<int, 11>{0, 0, 0, 3, 0, 0, 0, 0, 0, 1, 1}));
  // Views of one finger are numbered in the order they were added, so finger 3 gives 20, 22, 24.
  const std::pair<std::pair<int, int>, int> finds[] = {
      {{3, 0}, 20}, {{3, 1}, 22}, {{3, 2}, 24}, {{-1, 0}, 21}, {{9, 0}, 23}};
  for (const auto& [where, count] : finds) {
    ASSERT_EQ(Qorvi_MM_Extract_SM(where.first, where.second), QORVI_OK);
    EXPECT_EQ(CurrentCount(), count) << where.first << "/" << where.second;
  }

  int count = 0, qualities[30], minutiae[30];
  // Lists the count, qualities and minutiae counts of finger 3's views, in that same order.
  ASSERT_EQ(Qorvih_MM_GetInfoEx(3, &count, qualities, minutiae), QORVI_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::vector<int>(minutiae, minutiae + 3), (std::vector<int>{20, 22, 24}));
  EXPECT_EQ(qualities[0], 70);
  // A finger without views answers OK with a count of 0.
  ASSERT_EQ(Qorvih_MM_GetInfoEx(5, &count, qualities, minutiae), QORVI_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Qorvih_MM_GetInfoEx(3, &count, nullptr, minutiae), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_MM_GetInfo(nullptr, &count), QORVI_INVALID_PARAMETER);
}

TEST_F(MultiTemplate, FingersOutsideTheTenAreStoredAsGiven) {
  AddView(20, 44);
  // The same plus one applies outside 0..9: 44 is stored as 45.
  EXPECT_EQ(Sdk_State().multiTemplate.views[0].fingerPosition, 45);
  EXPECT_EQ(Info(), (std::array<int, 11>{})) << "counted nowhere";
  EXPECT_EQ(Qorvi_MM_Extract_SM(44, 0), QORVI_OK) << "but found again";
}

TEST_F(MultiTemplate, DeletingAViewMovesTheLaterOnesDown) {
  AddView(20, 1);
  AddView(21, 1);
  AddView(22, 2);
  const uint32_t length = Sdk_State().multiTemplate.header.recordLength;
  EXPECT_EQ(Qorvi_MM_DeleteSingleModel(1, 2), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvi_MM_DeleteSingleModel(1, -1), QORVI_NO_TEMPLATE);
  ASSERT_EQ(Qorvi_MM_DeleteSingleModel(1, 0), QORVI_OK);
  // Removing the 20-minutia view shrinks the record by 6 + 6 * 20 = 126 bytes, 6 for the view
  // header and 6 per minutia.
  EXPECT_EQ(Sdk_State().multiTemplate.header.recordLength, length - (6 + 6 * 20));
  // The later view of finger 1 has moved down to index 0.
  ASSERT_EQ(Qorvi_MM_Extract_SM(1, 0), QORVI_OK);
  EXPECT_EQ(CurrentCount(), 21);
  ASSERT_EQ(Qorvi_MM_DeleteSingleModel(1, 0), QORVI_OK);
  ASSERT_EQ(Qorvi_MM_DeleteSingleModel(2, 0), QORVI_OK);
  // Deleting the last view clears the presence flag, and saving then finds no template.
  EXPECT_EQ(Sdk_State().multiTemplatePresent, 0) << "no view left";
  NewBuffer out;
  EXPECT_EQ(Qorvi_MM_SaveToMemory(&out, 0, 1), QORVI_NO_TEMPLATE);
}

TEST_F(MultiTemplate, DeleteAllLeavesNothingToSaveOrMatch) {
  AddView(20, 0);
  ASSERT_EQ(Qorvi_MM_DeleteAll(), QORVI_OK);
  NewBuffer out;
  int len = 0;
  float score = -1;
  EXPECT_EQ(Qorvi_MM_SaveToMemory(&out, 0, 1), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvih_MM_SaveToMemory(nullptr, &len, 0, 1), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvi_Eng_Matching(0.4f, &score), QORVI_REFERENCE_MISSING);
  EXPECT_EQ(Info(), (std::array<int, 11>{}));
}

TEST_F(MultiTemplate, ThirtyViewsAtMost) {
  // Thirty views of 10..39 minutiae, three for each finger.
  for (int i = 0; i < 30; ++i) AddView(10 + i, i % 10);
  const Bytes full = SaveMulti();
  // A thirty-first view is refused, and the saved bytes do not change.
  EXPECT_EQ(Qorvi_MM_Add_SM(0), QORVI_NO_MEMORY);
  EXPECT_EQ(Sdk_State().multiTemplate.viewCount, 30);
  EXPECT_EQ(SaveMulti(), full) << "nothing added";
}

TEST_F(MultiTemplate, SaveAndLoadKeepEveryView) {
  AddView(20, 0);
  AddView(35, 6);
  const Bytes saved = SaveMulti();
  // A 24-byte record header, plus 6 + 6n bytes per view: 24 + 126 + 216 = 366.
  ASSERT_EQ(saved.size(), size_t(24 + (6 + 120) + (6 + 210)));
  ASSERT_EQ(Qorvi_MM_DeleteAll(), QORVI_OK);
  NewBuffer in;
  ASSERT_EQ(Qorvi_Mem_CopyArrayToBuffer(saved.data(), int(saved.size()), &in), QORVI_OK);
  ASSERT_EQ(Qorvi_MM_LoadFromMemory(&in, QORVI_FORMAT_RECORD), QORVI_OK);
  EXPECT_EQ(SaveMulti(), saved);
  EXPECT_EQ(Info(), (std::array<int, 11>{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
  // The card formats keep the views too.
  for (TemplateFormat format : {QORVI_FORMAT_NORMAL_CARD, QORVI_FORMAT_COMPACT_CARD}) {
    // Each card format is saved and reloaded, and finger 6's view still has 35 minutiae.
    const Bytes card = SaveMulti(format);
    ASSERT_EQ(LoadMulti(card, format), QORVI_OK) << format;
    ASSERT_EQ(Qorvi_MM_Extract_SM(6, 0), QORVI_OK);
    EXPECT_EQ(CurrentCount(), 35) << format;
  }
}

TEST_F(MultiTemplate, FailedLoadLeavesNoMultiTemplate) {
  AddView(20, 0);
  // The failed load also drops the multi-template that was present before it.
  EXPECT_EQ(LoadMulti(Bytes(100, 0x42)), QORVI_TEMPLATE_INVALID);
  EXPECT_EQ(Sdk_State().multiTemplatePresent, 0);
  EXPECT_EQ(Info(), (std::array<int, 11>{}));
  // Refused arguments change nothing.
  AddView(20, 0);
  // Refused arguments leave the view just added in place.
  EXPECT_EQ(Qorvih_MM_LoadFromMemory(nullptr, 100, 0), QORVI_INVALID_PARAMETER);
  ScopedBuffer none;
  EXPECT_EQ(Qorvi_MM_LoadFromMemory(&none, 0), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Sdk_State().multiTemplatePresent, 1);
}

TEST_F(MultiTemplate, PublishedRecordLoads) {
  const Bytes record = ReadFile(std::string(TG_TESTDATA_DIR) + "/templates/fmr.iso2005");
  // The test is skipped when the data file cannot be read.
  if (record.empty()) GTEST_SKIP() << "test data missing: templates/fmr.iso2005";
  ASSERT_EQ(LoadMulti(record), QORVI_OK);
  // Byte 22 of the record is its view count.
  EXPECT_EQ(Sdk_State().multiTemplate.viewCount, record[22]);
  int total = 0;
  for (int n : Info()) total += n;
  EXPECT_EQ(total, record[22]);
}

TEST_F(MultiTemplate, CorruptMaskBlockOfAViewGivesOne) {
  RecordView view = SpreadView(20, 1);
  view.blockType = 10002;
  view.blockData = {5, 5, 10, 4, 2, 0x88, 40, 41, 0x00};  // wrong checksum
  // The multi-template with the bad mask block loads. Extracting that view then answers
  // QORVI_NO_MEMORY, yet its 20 minutiae still become current.
  ASSERT_EQ(LoadMulti(IsoRecord(300, 400, {view})), QORVI_OK);
  EXPECT_EQ(Qorvi_MM_Extract_SM(0, 0), QORVI_NO_MEMORY);
  EXPECT_EQ(CurrentCount(), 20) << "its minutiae are there all the same";
}

}  // namespace
}  // namespace tg::sdk::test
