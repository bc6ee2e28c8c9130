#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <variant>
#include <vector>

#include "tg/analysis/analysis_params.hpp"

namespace tg::analysis {
namespace {

// The raw bytes of a block, read at an offset as the other libraries do.
template <typename T>
T At(const AnalysisParams& p, size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&p) + offset, sizeof value);
  return value;
}

// The offset of the first byte in which two blocks differ, or -1 when every
// byte is the same (reserved ones too).
int FirstDifference(const AnalysisParams& a, const AnalysisParams& b) {
  for (size_t offset = 0; offset < sizeof a; ++offset)
    if (At<uint8_t>(a, offset) != At<uint8_t>(b, offset)) return int(offset);
  return -1;
}

struct Default {
  size_t offset;
  std::variant<uint8_t, uint16_t, int32_t, float> value;
};

// Every non-zero default of the block, read by offset.
const std::vector<Default> kDefaults = {
    {0, uint16_t(10)},   {2, uint16_t(12)},    {4, uint16_t(8)},   {8, int32_t(1)},
    {12, uint8_t(5)},    {13, uint8_t(55)},    {14, uint8_t(20)},  {16, 0.2f},
    {20, 0.15f},         {28, int32_t(1)},     {32, int32_t(1)},   {36, int32_t(1)},
    {40, uint16_t(1)},   {44, 7000.0f},        {48, 35.0f},        {52, uint16_t(3)},
    {54, uint16_t(1)},   {56, uint16_t(600)},  {58, uint16_t(3)},  {60, uint16_t(7)},
    {62, uint16_t(3)},   {64, uint16_t(1000)}, {66, uint16_t(3)},  {68, 100.0f},
    {72, uint16_t(1)},   {124, 5.5f},          {128, uint8_t(20)}, {130, uint16_t(18)},
    {132, uint16_t(3)},  {134, uint16_t(7)},   {136, uint16_t(1)}, {138, uint16_t(2)},
    {140, uint16_t(4)},  {144, 0.823583f},     {148, 0.523583f},   {152, uint16_t(1)},
    {154, uint16_t(7)},  {156, uint16_t(3)},   {158, uint16_t(3)}, {160, uint16_t(3)},
    {162, uint16_t(60)}, {164, uint16_t(200)}, {168, 0.52f},       {172, 6.0f},
    {176, 0.436319f},    {180, uint16_t(12)},  {184, int32_t(1)},  {188, uint16_t(20)},
    {190, uint16_t(26)}, {192, uint16_t(5)},   {194, uint16_t(5)}, {196, uint16_t(3)},
    {200, 0.25f},        {204, 0.75f},         {208, uint16_t(3)}, {212, 0.1745f},
    {216, uint16_t(3)},  {218, uint16_t(2)},   {220, 0.0436f},     {224, uint16_t(4)},
    {228, 0.3f},         {232, 0.5f},          {236, 0.5f},        {240, 0.75f},
    {244, uint16_t(8)},  {248, 0.349f},        {252, 0.08726f},    {256, 1.1f},
    {260, 0.9f},         {264, 0.05f},         {268, 0.5f},        {272, 0.5f},
    {276, int32_t(15)},  {280, int32_t(25)},   {284, int32_t(15)}, {288, int32_t(10)},
    {292, 0.14f},        {296, 0.3f},          {300, 0.6f},        {304, 0.9f},
    {308, 0.05f},        {312, 0.3f},          {316, 0.6f},        {320, 0.9f},
    {324, uint16_t(16)}, {326, uint16_t(80)},  {328, uint16_t(1)}, {332, int32_t(35000)},
    {336, uint16_t(10)}, {338, uint16_t(12)},  {360, 0.7f},        {364, 0.18f},
    {368, 0.55f},        {372, 0.7f},          {376, 0.2f},        {380, 0.8f},
    {384, 0.4f},         {388, 0.3f},          {392, 0.1f},        {396, 0.6f},
    {400, 0.938f},       {404, 0.67f},         {408, 0.65f},       {412, 0.5f},
    {416, 0.76f},        {420, 1.0f},          {424, 1.0f},        {428, 1.0f},
    {432, 1.0f},         {436, 1.0f},          {440, 0.4f},
};

// Reserved spans whose default is zero: never written by the loader.
const std::vector<std::pair<size_t, size_t>> kUnwrittenZeroSpans = {
    {6, 2},   {15, 1},  {24, 4},  {42, 2},  {74, 2},  {129, 1}, {142, 2},
    {166, 2}, {182, 2}, {198, 2}, {210, 2}, {226, 2}, {246, 2}, {330, 2},
};

void ExpectDefaults(const AnalysisParams& p) {
  for (const auto& d : kDefaults) {
    std::visit(
        [&](auto expected) { EXPECT_EQ(At<decltype(expected)>(p, d.offset), expected) << "offset " << d.offset; },
        d.value);
  }
}

TEST(AnalysisParams, DefaultsSitAtTheirOffsets) {
  AnalysisParams p{};
  Params_LoadDefaults(p);
  ExpectDefaults(p);
  for (size_t offset = 340; offset < 360; ++offset) EXPECT_EQ(At<uint8_t>(p, offset), 0) << offset;
  for (size_t offset = 76; offset < 124; ++offset) EXPECT_EQ(At<uint8_t>(p, offset), 0) << offset;
  // The threshold the matcher and the block analysis derive from these.
  EXPECT_EQ(std::lround(p.goodBlockFraction * 255.0f), 133);
}

TEST(AnalysisParams, LoaderWritesOnlyWhatItOwns) {
  AnalysisParams p;
  std::memset(&p, 0xAA, sizeof p);
  Params_LoadDefaults(p);
  ExpectDefaults(p);
  for (size_t offset = 76; offset < 124; ++offset)
    EXPECT_EQ(At<uint8_t>(p, offset), 0xAA) << "filter-bank offset " << offset << " written";
  for (size_t offset = 340; offset < 360; ++offset) EXPECT_EQ(At<uint8_t>(p, offset), 0) << offset;
  for (auto [offset, size] : kUnwrittenZeroSpans)
    for (size_t k = 0; k < size; ++k) EXPECT_EQ(At<uint8_t>(p, offset + k), 0xAA) << offset + k;
}

TEST(AnalysisParams, ReloadKeepsTheBuiltFilterBankValues) {
  AnalysisParams p{};
  Params_LoadDefaults(p);
  const AnalysisParams once = p;
  Params_LoadDefaults(p);
  EXPECT_EQ(FirstDifference(once, p), -1);

  // What the filter bank writes when it is first built.
  p.filterLowestFrequency = 0.08f;
  p.filterFrequencyStep = 0.03f;
  p.reserved84 = 1.0f;
  p.filterWeightScale = 1500.0f;
  p.poorBlockDivisor = 0.75f;
  p.goodBlockDivisorAdd = 0.6f;
  p.gaussianWidthNumerator = 3.4f;
  p.reserved112 = 1.0f;
  p.zeroMeanEvenKernels = 1;
  p.filterSign = -1;
  p.matchThreshold = 0.6f;  // as a matching call leaves it
  Params_LoadDefaults(p);
  EXPECT_EQ(At<float>(p, 76), 0.08f);
  EXPECT_EQ(At<float>(p, 80), 0.03f);
  EXPECT_EQ(At<float>(p, 96), 1500.0f);
  EXPECT_EQ(At<float>(p, 108), 3.4f);
  EXPECT_EQ(At<int32_t>(p, 116), 1);
  EXPECT_EQ(At<int32_t>(p, 120), -1);
  EXPECT_EQ(At<float>(p, 440), 0.4f) << "the threshold returns to its default";
}

}  // namespace
}  // namespace tg::analysis
