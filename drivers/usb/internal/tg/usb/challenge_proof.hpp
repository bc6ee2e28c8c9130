// The challenge proof that host and scanner show each other, and the proof
// mask they share.
//
// The mask is a secret of the scanner firmware. It is never built into the
// library: it is read from the settings file under kProofMaskSettingKey, as
// 32 hexadecimal digits (16 bytes, first byte first). The proof is an XOR
// with the mask followed by a fixed byte permutation: it keeps out callers
// that do not know the mask, but one observed challenge and its answer give
// the mask away, so it is no protection against someone who can watch the
// USB traffic.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tg/usb/command_caches.hpp"

namespace tg::usb {

using ProofBlock = Challenge;

inline constexpr const char* kProofMaskSettingKey = "ScannerProofMask";

// b = input XOR mask; c = b when bit 0 of b[0] is set, else b reversed;
// the proof is c[8..11], c[0..3], c[12..15], c[4..7].
ProofBlock ComputeChallengeProof(const ProofBlock& input, const ProofBlock& mask);

// 32 hexadecimal digits, either case, nothing else; nothing for anything else.
std::optional<ProofBlock> ProofMask_Parse(std::string_view text);

// The mask from the settings file, read afresh; nothing (with an error in
// the log, never the value) when it is missing or malformed.
std::optional<ProofBlock> ProofMask_Load();

}  // namespace tg::usb
