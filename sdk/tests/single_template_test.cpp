// The single-template calls: their statuses, the read-outs and edits, and
// records in and out in every format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "template_test_support.hpp"
#include "tg/sdk/frame/sdk_state.hpp"

namespace tg::sdk::test {
namespace {

class SingleTemplate : public SdkSession {};

TEST(TemplateCalls, NeedASessionExceptTheDocumentedOnes) {
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  ASSERT_EQ(Qorvi_End(), QORVI_OK);
  int i = 0, pairs[100];
  float f = 0;
  uint8_t bytes[64] = {};
  QorviBuffer buf{};
  const uint8_t key[16] = {1};
  struct Case {
    const char* name;
    std::function<int()> call;
    int expected;
  };
  const std::vector<Case> cases = {
      {"SetCreationMode", [&] { return Qorvi_SM_SetCreationMode(1); }, QORVI_NOT_INITIALISED},
      {"GetNumMinutiae", [&] { return Qorvi_SM_GetNumMinutiae(&i); }, QORVI_NOT_INITIALISED},
      {"GetQuality", [&] { return Qorvi_SM_GetQuality(&f); }, QORVI_NOT_INITIALISED},
      {"GetMinutia", [&] { return Qorvi_SM_GetMinutia(0, &i, &i, &i, &i); }, QORVI_NOT_INITIALISED},
      {"DeleteMinutia", [&] { return Qorvi_SM_DeleteMinutia(0); }, QORVI_NOT_INITIALISED},
      {"GetMaxSize", [&] { return Qorvi_SM_GetMaxSize(0, &i); }, QORVI_NOT_INITIALISED},
      {"SM_Save", [&] { return Qorvi_SM_SaveToMemory(&buf, 0, 1); }, QORVI_NOT_INITIALISED},
      {"SM_Load", [&] { return Qorvi_SM_LoadFromMemory(&buf, 0); }, QORVI_NOT_INITIALISED},
      {"SM_SaveBdt", [&] { return Qorvi_SM_SaveToMemory_BDT_CC(&buf, &i); }, QORVI_NOT_INITIALISED},
      {"SM_LoadBdt", [&] { return Qorvi_SM_LoadFromMemory_BDT_CC(&buf); }, QORVI_NOT_INITIALISED},
      {"h_SM_Save", [&] { return Qorvih_SM_SaveToMemory(nullptr, &i, 0, 1); }, QORVI_NOT_INITIALISED},
      {"h_SM_Load", [&] { return Qorvih_SM_LoadFromMemory(bytes, 64, 0); }, QORVI_NOT_INITIALISED},
      {"MM_Add", [&] { return Qorvi_MM_Add_SM(0); }, QORVI_NOT_INITIALISED},
      {"MM_DeleteAll", [&] { return Qorvi_MM_DeleteAll(); }, QORVI_NOT_INITIALISED},
      {"MM_DeleteSingle", [&] { return Qorvi_MM_DeleteSingleModel(0, 0); }, QORVI_NOT_INITIALISED},
      {"MM_Extract", [&] { return Qorvi_MM_Extract_SM(0, 0); }, QORVI_NOT_INITIALISED},
      {"MM_GetInfo", [&] { return Qorvi_MM_GetInfo(pairs, &i); }, QORVI_NOT_INITIALISED},
      {"h_MM_GetInfoEx", [&] { return Qorvih_MM_GetInfoEx(0, &i, pairs, pairs); }, QORVI_NOT_INITIALISED},
      {"MM_Save", [&] { return Qorvi_MM_SaveToMemory(&buf, 0, 1); }, QORVI_NOT_INITIALISED},
      {"MM_Load", [&] { return Qorvi_MM_LoadFromMemory(&buf, 0); }, QORVI_NOT_INITIALISED},
      {"h_MM_Save", [&] { return Qorvih_MM_SaveToMemory(nullptr, &i, 0, 1); }, QORVI_NOT_INITIALISED},
      {"h_MM_Load", [&] { return Qorvih_MM_LoadFromMemory(bytes, 64, 0); }, QORVI_NOT_INITIALISED},
      {"Matching", [&] { return Qorvi_Eng_Matching(0.4f, &f); }, QORVI_NOT_INITIALISED},
      {"MatchAndMerge", [&] { return Qorvi_Eng_MatchAndMerge(0.4f, 10, &f); }, QORVI_NOT_INITIALISED},
      {"SetSessionKey", [&] { return Qorvi_Eng_SetSessionKey(1, key); }, QORVI_NOT_INITIALISED},
      // Pruning checks its argument itself and the rest through
      // Qorvi_SM_GetNumMinutiae.
      {"Prune 9", [&] { return Qorvi_SM_PruneMinutiae(9); }, QORVI_INVALID_PARAMETER},
      {"Prune 10", [&] { return Qorvi_SM_PruneMinutiae(10); }, QORVI_NOT_INITIALISED},
      // These do not check the session; without one there is nothing to read.
      {"CreateFromFing", [&] { return Qorvi_SM_CreateFromFing(); }, QORVI_NO_IMAGE},
      {"GetMinutiaeNumber", [&] { return Qorvi_H_GetMinutiaeNumber(&i); }, QORVI_NO_IMAGE},
      {"GetIdxInfo", [&] { return Qorvi_H_GetIdxInfo(bytes); }, QORVI_NO_IMAGE},
      {"GetMatchingPairs", [&] { return Qorvi_Eng_GetMatchingPairs(&i, pairs, pairs); }, QORVI_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
}

TEST_F(SingleTemplate, MaxSizeByFormat) {
  const std::pair<int, int> cases[] = {{1, 750}, {2, 550}, {0, 850}, {3, 850}, {7, 850}, {-1, 850}};
  for (const auto& [format, size] : cases) {
    int got = 0;
    EXPECT_EQ(Qorvi_SM_GetMaxSize(format, &got), QORVI_OK);
    EXPECT_EQ(got, size) << "format " << format;
  }
  EXPECT_EQ(Qorvi_SM_GetMaxSize(0, nullptr), QORVI_INVALID_PARAMETER);
}

TEST_F(SingleTemplate, CreationModes) {
  const std::pair<int, int> accepted[] = {{1, kCreationModeDefault}, {2, kCreationModeGradient}};
  for (const auto& [mode, stored] : accepted) {
    EXPECT_EQ(Qorvi_SM_SetCreationMode(mode), QORVI_OK);
    EXPECT_EQ(Sdk_State().creationMode, stored);
  }
  for (int mode : {0, 3, -1}) {
    EXPECT_EQ(Qorvi_SM_SetCreationMode(mode), QORVI_INVALID_PARAMETER);
    EXPECT_EQ(Sdk_State().creationMode, kCreationModeGradient) << "unchanged";
  }
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  EXPECT_EQ(Sdk_State().creationMode, kCreationModeDefault) << "a new session starts in mode 1";
}

TEST_F(SingleTemplate, NoTemplateAfterInit) {
  int i = 0, len = 0;
  float f = 0;
  NewBuffer out;
  EXPECT_EQ(Qorvi_SM_GetNumMinutiae(&i), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvi_SM_GetQuality(&f), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvi_SM_GetMinutia(0, &i, &i, &i, &i), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvi_SM_DeleteMinutia(0), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvi_SM_PruneMinutiae(10), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvi_SM_SaveToMemory(&out, 0, 1), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvi_SM_SaveToMemory_BDT_CC(&out, &i), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvih_SM_SaveToMemory(nullptr, &len, 0, 1), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvi_MM_Add_SM(0), QORVI_NO_TEMPLATE);
  // A loaded image is no template either, until it is extracted.
  EXPECT_EQ(LoadImage(Impress(1, 1).image), QORVI_OK);
  EXPECT_EQ(Qorvi_SM_GetNumMinutiae(&i), QORVI_NO_TEMPLATE);
}

TEST_F(SingleTemplate, LoadedRecordIsTheCurrentTemplate) {
  RecordView view = SpreadView(30);
  view.quality = 64;
  ASSERT_EQ(LoadSingle(IsoRecord(300, 400, {view})), QORVI_OK);
  int count = 0;
  float quality = 0;
  EXPECT_EQ(Qorvi_SM_GetNumMinutiae(&count), QORVI_OK);
  EXPECT_EQ(count, 30);
  EXPECT_EQ(Qorvi_SM_GetQuality(&quality), QORVI_OK);
  EXPECT_EQ(quality, 64.0f);
  const std::vector<RecordMinutia> got = CurrentMinutiae();
  ASSERT_EQ(got.size(), 30u);
  for (size_t i = 0; i < got.size(); ++i) {
    const RecordMinutia& want = view.minutiae[i];
    // 500 -> 569 truncates, 569 -> 500 rounds: a pixel of drift at most.
    EXPECT_NEAR(got[i].x, want.x, 1) << i;
    EXPECT_NEAR(got[i].y, want.y, 1) << i;
    EXPECT_EQ(got[i].angle, want.angle * 360 / 256) << i;
    // Qualities travel as 3q (at most 255) inside and come back as 100/255 of that.
    EXPECT_EQ(got[i].quality, std::lround(float(std::min(255, 3 * want.quality)) * 100.0f / 255.0f)) << i;
  }
  int x, y, angle, q;
  EXPECT_EQ(Qorvi_SM_GetMinutia(30, &x, &y, &angle, &q), QORVI_INVALID_PARAMETER) << "index = count";
  EXPECT_EQ(Qorvi_SM_GetMinutia(-1, &x, &y, &angle, &q), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_SM_GetMinutia(0, nullptr, &y, &angle, &q), QORVI_INVALID_PARAMETER);
  // A loaded template is no current image: nothing to extract again.
  EXPECT_EQ(Sdk_State().current.imageValid, 0u);
}

// Save and load again in each format: the count the format carries, the
// types, and positions and angles within the format's precision. (Reading
// truncates at 569 dpi where writing rounds at 500, so each trip may move a
// minutia by a pixel.)
TEST_F(SingleTemplate, SavingAndLoadingKeepEveryMinutia) {
  ASSERT_EQ(LoadSingle(IsoRecord(300, 400, {SpreadView(80)})), QORVI_OK);
  const Bytes clear = SaveSingle();
  struct Case {
    TemplateFormat format;
    size_t kept;
    int positionTolerance;  // pixels
    int angleTolerance;     // degrees
  } cases[] = {
      {QORVI_FORMAT_RECORD, 80, 1, 0}, {QORVI_FORMAT_NORMAL_CARD, 60, 2, 0}, {QORVI_FORMAT_COMPACT_CARD, 60, 3, 6}};
  for (const Case& c : cases) {
    ASSERT_EQ(LoadSingle(clear), QORVI_OK);
    const std::vector<RecordMinutia> before = CurrentMinutiae();
    const Bytes saved = SaveSingle(c.format);
    ASSERT_FALSE(saved.empty());
    ASSERT_EQ(LoadSingle(saved, c.format), QORVI_OK) << c.format;
    const std::vector<RecordMinutia> after = CurrentMinutiae();
    ASSERT_EQ(after.size(), c.kept) << c.format;
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_NEAR(after[i].x, before[i].x, c.positionTolerance) << c.format << " " << i;
      EXPECT_NEAR(after[i].y, before[i].y, c.positionTolerance) << c.format << " " << i;
      EXPECT_NEAR(after[i].angle, before[i].angle, c.angleTolerance) << c.format << " " << i;
    }
    // Types as a record shows them: bits 14-15 of each minutia's first word.
    const Bytes record = SaveSingle(QORVI_FORMAT_RECORD, 0);
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(record[28 + 6 * i] >> 6, clear[28 + 6 * i] >> 6) << c.format << " type of " << i;
    }
  }
}

TEST_F(SingleTemplate, ArraySaveGivesTheSizeAlone) {
  ASSERT_EQ(LoadSingle(IsoRecord(300, 400, {SpreadView(30)})), QORVI_OK);
  const std::pair<TemplateFormat, int> sizes[] = {
      {QORVI_FORMAT_RECORD, 210}, {QORVI_FORMAT_NORMAL_CARD, 180}, {QORVI_FORMAT_COMPACT_CARD, 120}};
  for (const auto& [format, size] : sizes) {
    int len = -1;
    EXPECT_EQ(Qorvih_SM_SaveToMemory(nullptr, &len, format, 0), QORVI_OK);
    EXPECT_EQ(len, size) << format;
  }
  EXPECT_EQ(Qorvih_SM_SaveToMemory(nullptr, nullptr, 0, 0), QORVI_INVALID_PARAMETER);
  const Bytes record = SaveSingle(QORVI_FORMAT_RECORD, 0);
  ASSERT_EQ(record.size(), 210u);
  EXPECT_EQ(std::string(record.begin(), record.begin() + 3), "FMR");
  EXPECT_EQ(record[22], 1) << "one view";
}

TEST_F(SingleTemplate, BufferSaveWritesTheRecordAndItsLength) {
  ASSERT_EQ(LoadSingle(IsoRecord(300, 400, {SpreadView(30)})), QORVI_OK);
  NewBuffer out;
  out->width = 7;
  out->kind = QORVI_KIND_500;
  ASSERT_EQ(Qorvi_SM_SaveToMemory(&out, QORVI_FORMAT_RECORD, 0), QORVI_OK);
  EXPECT_EQ(out->length, 210);
  EXPECT_EQ(BufferBytes(out.b), SaveSingle(QORVI_FORMAT_RECORD, 0));
  EXPECT_EQ(out->width, 7) << "the buffer's image fields are not touched";
  EXPECT_EQ(Qorvi_SM_SaveToMemory(nullptr, 0, 0), QORVI_INVALID_PARAMETER);
}

TEST_F(SingleTemplate, CompactCardTemplateHeaders) {
  for (int n : {41, 42}) {
    ASSERT_EQ(LoadSingle(IsoRecord(300, 400, {SpreadView(n)})), QORVI_OK);
    NewBuffer out;
    int header = 0;
    ASSERT_EQ(Qorvi_SM_SaveToMemory_BDT_CC(&out, &header), QORVI_OK);
    EXPECT_EQ(header, n == 41 ? 5 : 7);
    EXPECT_EQ(out->length, header + 3 * n);
    const Bytes bytes = BufferBytes(out.b);
    EXPECT_EQ(bytes[0], 0x7F);
    EXPECT_EQ(bytes[1], 0x2E);
    EXPECT_EQ(Qorvi_SM_SaveToMemory_BDT_CC(&out, nullptr), QORVI_INVALID_PARAMETER);
    ASSERT_EQ(Qorvi_SM_LoadFromMemory_BDT_CC(&out), QORVI_OK);
    int count = 0;
    float quality = 0;
    EXPECT_EQ(Qorvi_SM_GetNumMinutiae(&count), QORVI_OK);
    EXPECT_EQ(count, n);
    EXPECT_EQ(Qorvi_SM_GetQuality(&quality), QORVI_OK);
    EXPECT_EQ(quality, 100.0f) << "a compact card template reads as quality 100";
  }
}

// A minutia beyond 255 tenths of a millimetre has no compact-card byte.
TEST_F(SingleTemplate, CompactFormatsRefuseMinutiaeTheyCannotHold) {
  RecordView view = SpreadView(20);
  view.minutiae[3].x = 520;  // 26.4 mm
  ASSERT_EQ(LoadSingle(IsoRecord(600, 400, {view})), QORVI_OK);
  NewBuffer out;
  int header = 0;
  EXPECT_EQ(Qorvi_SM_SaveToMemory(&out, QORVI_FORMAT_COMPACT_CARD, 0), QORVI_MINUTIA_OUTSIDE);
  EXPECT_EQ(Qorvi_SM_SaveToMemory_BDT_CC(&out, &header), QORVI_MINUTIA_OUTSIDE);
  EXPECT_EQ(out->length, 0) << "the buffer is left as it was";
  EXPECT_EQ(Qorvi_SM_SaveToMemory(&out, QORVI_FORMAT_RECORD, 0), QORVI_OK);
}

TEST_F(SingleTemplate, DeleteMinutiaMovesTheLaterOnesDown) {
  ASSERT_EQ(LoadSingle(IsoRecord(300, 400, {SpreadView(12)})), QORVI_OK);
  const std::vector<RecordMinutia> before = CurrentMinutiae();
  EXPECT_EQ(Qorvi_SM_DeleteMinutia(12), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_SM_DeleteMinutia(-1), QORVI_INVALID_PARAMETER);
  ASSERT_EQ(Qorvi_SM_DeleteMinutia(4), QORVI_OK);
  const std::vector<RecordMinutia> after = CurrentMinutiae();
  ASSERT_EQ(after.size(), 11u);
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].x, before[i < 4 ? i : i + 1].x) << i;
}

TEST_F(SingleTemplate, PruneKeepsTheBestUpToTheLimit) {
  ASSERT_EQ(LoadSingle(IsoRecord(300, 400, {SpreadView(30)})), QORVI_OK);
  const std::vector<RecordMinutia> before = CurrentMinutiae();
  EXPECT_EQ(Qorvi_SM_PruneMinutiae(9), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_SM_PruneMinutiae(30), QORVI_OK);
  EXPECT_EQ(Qorvi_SM_PruneMinutiae(45), QORVI_OK);
  EXPECT_EQ(CurrentMinutiae().size(), 30u) << "nothing changes at or above the count";
  // Qualities 10..100 three times over: the limit 12 keeps the three 100s
  // and the three 90s, 80s and 70s, in their order.
  ASSERT_EQ(Qorvi_SM_PruneMinutiae(12), QORVI_OK);
  const std::vector<RecordMinutia> after = CurrentMinutiae();
  ASSERT_EQ(after.size(), 12u);
  std::vector<int> kept;
  for (const RecordMinutia& m : after) {
    for (size_t i = 0; i < before.size(); ++i) {
      if (before[i].x == m.x && before[i].y == m.y) kept.push_back(int(i));
    }
  }
  EXPECT_EQ(kept, (std::vector<int>{6, 7, 8, 9, 16, 17, 18, 19, 26, 27, 28, 29}));
}

TEST_F(SingleTemplate, LoadArgumentsAreChecked) {
  ScopedBuffer none;
  EXPECT_EQ(Qorvi_SM_LoadFromMemory(nullptr, 0), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_SM_LoadFromMemory(&none, 0), QORVI_INVALID_PARAMETER) << "no storage";
  NewBuffer buf;
  const Bytes record = IsoRecord(300, 400, {SpreadView(20)});
  ASSERT_EQ(Qorvi_Mem_CopyArrayToBuffer(record.data(), int(record.size()), &buf), QORVI_OK);
  buf->length = 0;
  EXPECT_EQ(Qorvi_SM_LoadFromMemory(&buf, 0), QORVI_INVALID_PARAMETER);
  buf->length = 1023;
  EXPECT_EQ(Qorvi_SM_LoadFromMemory(&buf, 0), QORVI_INVALID_PARAMETER) << "longer than its 1 KB block";
  EXPECT_EQ(Qorvi_SM_LoadFromMemory_BDT_CC(&buf), QORVI_INVALID_PARAMETER);
  buf->length = int(record.size());
  EXPECT_EQ(Qorvi_SM_LoadFromMemory(&buf, 0), QORVI_OK);
  EXPECT_EQ(Qorvih_SM_LoadFromMemory(nullptr, 10, 0), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvih_SM_LoadFromMemory(record.data(), 0, 0), QORVI_INVALID_PARAMETER);
}

// Outside records are checked before anything of them is used.
TEST_F(SingleTemplate, MalformedRecordsAreRefused) {
  const Bytes good = IsoRecord(300, 400, {SpreadView(20)});
  auto with = [&](size_t at, uint8_t value, size_t at2 = 0, uint8_t value2 = 0) {
    Bytes b = good;
    b[at] = value;
    if (at2) b[at2] = value2;
    return b;
  };
  RecordView badType = SpreadView(20);
  badType.minutiae[5].type = 3;
  RecordView badQuality = SpreadView(20);
  badQuality.minutiae[5].quality = 101;
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"truncated", Bytes(good.begin(), good.begin() + 100)},
      {"header only", Bytes(good.begin(), good.begin() + 24)},
      {"too short", Bytes(good.begin(), good.begin() + 10)},
      {"magic", with(0, 'X')},
      {"length beyond the data", with(11, uint8_t(good.size() + 1))},
      {"zero width", with(14, 0, 15, 0)},
      {"no view", IsoRecord(300, 400, {})},
      {"minutia type 3", IsoRecord(300, 400, {badType})},
      {"quality above 100", IsoRecord(300, 400, {badQuality})},
      {"noise", Bytes(300, 0xA5)},
  };
  ASSERT_EQ(LoadSingle(IsoRecord(300, 400, {SpreadView(25)})), QORVI_OK);
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(LoadSingle(bytes), QORVI_TEMPLATE_INVALID) << name;
    int count = 0;
    EXPECT_EQ(Qorvi_SM_GetNumMinutiae(&count), QORVI_OK) << name << ": the earlier template stays";
    EXPECT_EQ(count, 25) << name;
  }
}

// A view whose mask block does not check out leaves no template behind.
TEST_F(SingleTemplate, CorruptMaskBlockLeavesNoTemplate) {
  RecordView view = SpreadView(20);
  view.blockType = 10002;
  // Grid of 4 x 2 blocks of 10 pixels, one marked run of 8, quality bytes
  // 40 and 41, and a checksum that does not add up.
  view.blockData = {5, 5, 10, 4, 2, 0x88, 40, 41, 0x00};
  ASSERT_EQ(LoadSingle(IsoRecord(300, 400, {SpreadView(25)})), QORVI_OK);
  EXPECT_EQ(LoadSingle(IsoRecord(300, 400, {view})), QORVI_TEMPLATE_INVALID);
  int count = 0;
  EXPECT_EQ(Qorvi_SM_GetNumMinutiae(&count), QORVI_NO_TEMPLATE);
  // With the right checksum the same block is taken.
  view.blockData.back() = uint8_t(0x88 + 40 + 41);
  EXPECT_EQ(LoadSingle(IsoRecord(300, 400, {view})), QORVI_OK);
  EXPECT_EQ(Sdk_State().current.qualityValid, 1);
}

TEST_F(SingleTemplate, PublishedRecordLoads) {
  const Bytes record = ReadFile(std::string(TG_TESTDATA_DIR) + "/templates/fmr.iso2005");
  if (record.empty()) GTEST_SKIP() << "test data missing: templates/fmr.iso2005";
  ASSERT_EQ(LoadSingle(record), QORVI_OK);
  int count = 0;
  EXPECT_EQ(Qorvi_SM_GetNumMinutiae(&count), QORVI_OK);
  EXPECT_EQ(count, record[27]) << "view 0's count";
  // What the SDK writes back reads again.
  EXPECT_EQ(LoadSingle(SaveSingle()), QORVI_OK);
}

}  // namespace
}  // namespace tg::sdk::test
