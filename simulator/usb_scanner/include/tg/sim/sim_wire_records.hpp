// The simulated scanner's own codecs for the two fixed records it shares
// with the host: the 56-byte device record and the 16-byte challenge proof.
// They are written from the record layout and the proof rule, apart from the
// driver's, so that the two sides check each other.
#pragma once

#include <array>
#include <cstdint>

#include "tg/sim/sim_wire.hpp"
#include "zelkusb.h"

namespace tg::sim {

using SimProofBlock = std::array<uint8_t, wire::kProofSize>;
using SimDeviceRecord = std::array<uint8_t, wire::kDeviceRecordSize>;

// The device record as the scanner sends it: fields in their order without
// gaps, numbers little-endian, the hardware version as its two bytes stand
// (big-endian), the reserved bytes 4-5 and the version bytes as they are.
SimDeviceRecord SimDeviceRecord_Encode(const UsbDeviceInfo& info);
UsbDeviceInfo SimDeviceRecord_Decode(const SimDeviceRecord& bytes);

// The proof of a 16-byte block: each byte XOR the mask; when bit 0 of the
// first masked byte is clear the 16 bytes are reversed; then the four 4-byte
// words are put in the order 2, 0, 3, 1. The host proves itself with the
// proof of the challenge and the scanner answers with the proof of that.
SimProofBlock SimProof_Of(const SimProofBlock& block, const SimProofBlock& mask);

}  // namespace tg::sim
