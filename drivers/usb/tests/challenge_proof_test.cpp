// The challenge proof and the proof mask setting.
#include <gtest/gtest.h>

#include "tg/usb/challenge_proof.hpp"

namespace tg::usb {
namespace {

ProofBlock Seq(uint8_t first) {
  ProofBlock b{};
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

struct ProofCase {
  const char* name;
  ProofBlock input, mask, proof;
};

TEST(ChallengeProof, MasksThenReversesOnAnEvenFirstByteThenShufflesWords) {
  const ProofCase cases[] = {
      // b = 01 02 .. 10, odd first byte: c = b; words 2, 0, 3, 1.
      {"odd", Seq(1), ProofBlock{}, {9, 10, 11, 12, 1, 2, 3, 4, 13, 14, 15, 16, 5, 6, 7, 8}},
      // b = 02 03 .. 11, even: c = 11 10 .. 02.
      {"even", ProofBlock{}, Seq(2), {9, 8, 7, 6, 17, 16, 15, 14, 5, 4, 3, 2, 13, 12, 11, 10}},
      // Input and mask cancel to zeros: even, reversed zeros.
      {"cancelled", Seq(0x40), Seq(0x40), ProofBlock{}},
      // 0xFF ^ 0xFE = 0x01 in front: odd.
      {"masked odd",
       {0xFF, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0, 0, 0, 0, 0, 0, 0x55},
       {0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0xAA, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x55, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ComputeChallengeProof(c.input, c.mask), c.proof) << c.name;
}

TEST(ChallengeProof, MaskSettingIsExactly32HexDigits) {
  EXPECT_EQ(ProofMask_Parse("0102030405060708090a0B0c0D0e0F10"), Seq(1));
  for (const char* bad :
       {"", "0102030405060708090A0B0C0D0E0F", "0102030405060708090A0B0C0D0E0F1011", "0102030405060708090A0B0C0D0E0F1G",
        " 102030405060708090A0B0C0D0E0F10", "0x02030405060708090A0B0C0D0E0F10"})
    EXPECT_FALSE(ProofMask_Parse(bad).has_value()) << bad;
}

}  // namespace
}  // namespace tg::usb
