// Helpers shared by the device commands (not part of the library's interface).
#pragma once

#include <cstdint>
#include <span>

#include "tg/usb/challenge_proof.hpp"
#include "tg/usb/usb_link.hpp"

namespace tg::usb {

// One device command through the executor. The answer must carry at least
// response.size() bytes, or none at all when response is empty; anything
// else is ZELKUSB_ERR_LAYER2. Bytes beyond response.size() are dropped.
int Command_Run(UsbLink* link, uint8_t type, std::span<const uint8_t> request, std::span<uint8_t> response,
                bool withCrc = false);

// The same for an answer of exactly response.size() bytes.
int Command_RunExact(UsbLink* link, uint8_t type, std::span<const uint8_t> request, std::span<uint8_t> response);

// The proof of the last challenge that the proof-bearing commands carry.
// Returns 0, or ZELKUSB_ERR_NOT_READY when no proof mask is configured.
int Command_LastChallengeProof(ProofBlock& out);

// The proof mask, or ZELKUSB_ERR_NOT_READY when none is configured.
int Command_ProofMask(ProofBlock& out);

}  // namespace tg::usb
