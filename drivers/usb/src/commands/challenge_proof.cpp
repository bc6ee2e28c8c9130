/*
 * Turns a scanner challenge into its proof and loads the mask that proof needs from the platform
 * settings. ComputeChallengeProof XORs the challenge with the mask. Depending on one bit of the
 * result, it may reverse the block. It then rearranges the block's four 4-byte words.
 * ProofMask_Load reads the mask's setting and hands the text to ProofMask_Parse, which accepts it
 * only if Hex_ParseBytes fills a whole block.
 */
#include "tg/usb/challenge_proof.hpp"

#include <algorithm>

#include "tg/common/hex.hpp"
#include "tg/platform/settings.hpp"
#include "tg/usb/logger.hpp"

namespace tg::usb {
namespace {

constexpr size_t kWord = 4;
// Source word of c for each output word.
constexpr size_t kWordOrder[4] = {2, 0, 3, 1};

}  // namespace

ProofBlock ComputeChallengeProof(const ProofBlock& input, const ProofBlock& mask) {
  ProofBlock b{};
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(input[i] ^ mask[i]);
  // The low bit of the first XORed byte picks the layout: when it is clear, the whole block is
  // reversed before its words are reordered.
  if ((b[0] & 1) == 0) std::reverse(b.begin(), b.end());
  ProofBlock out{};
  // With kWordOrder {2, 0, 3, 1}, output bytes 0..3 come from b bytes 8..11, bytes 4..7 from 0..3,
  // bytes 8..11 from 12..15 and bytes 12..15 from 4..7.
  for (size_t w = 0; w < 4; ++w)
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(kWordOrder[w] * kWord), kWord,
                out.begin() + static_cast<std::ptrdiff_t>(w * kWord));
  return out;
}

std::optional<ProofBlock> ProofMask_Parse(std::string_view text) {
  ProofBlock mask{};
  if (!Hex_ParseBytes(text, mask)) return std::nullopt;
  return mask;
}

std::optional<ProofBlock> ProofMask_Load() {
  // A missing setting and a malformed one both give nullopt, and each logs its own error line.
  const std::optional<std::string> value = platform::Settings_Get(kProofMaskSettingKey);
  if (!value) {
    ZELK_LOG(kError, "The scanner proof mask is not configured (setting %s)", kProofMaskSettingKey);
    return std::nullopt;
  }
  std::optional<ProofBlock> mask = ProofMask_Parse(*value);
  if (!mask) ZELK_LOG(kError, "The scanner proof mask (setting %s) is not 32 hexadecimal digits", kProofMaskSettingKey);
  return mask;
}

}  // namespace tg::usb
