// The simulated scanner's random challenge and the commands that must carry
// its proof, uploads, network settings and the device log.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim_request_checks.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/common/crc32.hpp"

namespace tg::sim {

using namespace wire;

namespace {

constexpr size_t kIpTextOffset = 1;
constexpr size_t kIpPartsOffset = 1 + kNetworkTextSize;

// The four numbers of a dotted address in the first network text, or zeros.
std::array<uint8_t, 4> AddressOf(const std::array<uint8_t, kNetworkSize>& network) {
  char text[kNetworkTextSize + 1] = {};
  std::memcpy(text, network.data() + kIpTextOffset, kNetworkTextSize);
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (std::sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d) != 4 || a > 255 || b > 255 || c > 255 || d > 255) return {};
  return {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
}

}  // namespace

bool SimScannerDevice::ProofMatches(const SimRequest& q) const {
  if (q.payload.size() < kProofSize) return false;
  const SimProofBlock expected = SimProof_Of(state_.lastChallenge, mask_);
  return std::equal(expected.begin(), expected.end(), q.payload.begin());
}

SimReply SimScannerDevice::OnGetRandom(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  for (uint8_t& b : state_.lastChallenge) b = static_cast<uint8_t>(random_());
  return SimReply_Ok({state_.lastChallenge.begin(), state_.lastChallenge.end()});
}

// An upload must carry the message CRC (checked when the request was put
// together) and a length that matches its data.
SimReply SimScannerDevice::OnUpload(const SimRequest& q) {
  if (!q.crcPresent) return {kSimStatusRefused, {}, "upload without CRC"};
  if (q.payload.size() < kUploadHeaderSize) return SimReply_BadSize(q, kUploadHeaderSize);
  const uint16_t kind = GetU16le(q.payload.data());
  const uint32_t length = GetU32le(q.payload.data() + kUploadLengthOffset);
  if (length != q.payload.size() - kUploadHeaderSize) return SimReply_BadSize(q, kUploadHeaderSize + size_t(length));
  if (kind == kUploadRestart) {
    ++state_.restarts;
    return SimReply_Ok();
  }
  if (kind != kUploadFirmware && kind != kUploadGui) return SimReply_Status(kSimStatusRefused);
  const uint8_t* data = q.payload.data() + kUploadHeaderSize;
  state_.uploads.push_back({kind, length, Crc32_Update(0, data, length)});
  state_.lastUploadData.assign(data, data + length);
  return SimReply_Ok();
}

SimReply SimScannerDevice::OnReboot(const SimRequest& q) {
  if (!SimRequest_HasSize(q, kProofSize)) return SimReply_BadSize(q, kProofSize);
  if (!ProofMatches(q)) return SimReply_Status(kSimStatusBadProof);
  ++state_.reboots;
  state_.capturing = false;
  state_.streamFormat = 0;
  state_.singlePending = false;
  return SimReply_Ok();
}

SimReply SimScannerDevice::OnSetNetwork(const SimRequest& q) {
  if (!SimRequest_HasSize(q, kNetworkSize)) return SimReply_BadSize(q, kNetworkSize);
  std::copy(q.payload.begin(), q.payload.end(), state_.network.begin());
  return SimReply_Ok();
}

SimReply SimScannerDevice::OnGetIp(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  std::vector<uint8_t> out(kIpSize);
  out[0] = state_.network[0];
  std::copy_n(state_.network.begin() + kIpTextOffset, kNetworkTextSize, out.begin() + kIpTextOffset);
  const std::array<uint8_t, 4> parts = AddressOf(state_.network);
  std::copy(parts.begin(), parts.end(), out.begin() + kIpPartsOffset);
  return SimReply_Ok(std::move(out));
}

// The log travels in a field of 32,000 bytes; a text that fills it has no terminator.
SimReply SimScannerDevice::OnGetLog(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  std::vector<uint8_t> out(kLogSize, 0);
  std::copy_n(state_.log.begin(), std::min<size_t>(state_.log.size(), kLogSize), out.begin());
  return SimReply_Ok(std::move(out));
}

SimReply SimScannerDevice::OnCleanLog(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  state_.log.clear();
  return SimReply_Ok();
}

SimReply SimScannerDevice::OnGetApplicationStatus(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  std::vector<uint8_t> out(kApplicationStatusSize);
  out[kProofSize] = state_.appA;
  out[kProofSize + 1] = state_.appB;
  PutU16le(out.data() + kProofSize + 2, state_.appC);
  PutU16le(out.data() + kProofSize + 4, state_.appD);
  return SimReply_Ok(std::move(out));
}

SimReply SimScannerDevice::OnSetApplicationStatus(const SimRequest& q) {
  if (!SimRequest_HasSize(q, kApplicationStatusSize)) return SimReply_BadSize(q, kApplicationStatusSize);
  if (!ProofMatches(q)) return SimReply_Status(kSimStatusBadProof);
  state_.appA = q.payload[kProofSize];
  state_.appB = q.payload[kProofSize + 1];
  state_.appC = GetU16le(q.payload.data() + kProofSize + 2);
  state_.appD = GetU16le(q.payload.data() + kProofSize + 4);
  return SimReply_Ok();
}

SimReply SimScannerDevice::OnGenericCommand(const SimRequest& q) {
  if (!SimRequest_HasSize(q, kGenericCommandSize)) return SimReply_BadSize(q, kGenericCommandSize);
  if (!ProofMatches(q)) return SimReply_Status(kSimStatusBadProof);
  state_.genericA = static_cast<int32_t>(GetU32le(q.payload.data() + kProofSize));
  state_.genericB = static_cast<int32_t>(GetU32le(q.payload.data() + kProofSize + 4));
  ++state_.genericCommands;
  return SimReply_Ok();
}

SimReply SimScannerDevice::OnGetCeLabel(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  std::vector<uint8_t> out(kCeLabelSize);
  std::memcpy(out.data() + kProofSize, state_.ceLabel.data(), kCeLabelTextSize);
  return SimReply_Ok(std::move(out));
}

SimReply SimScannerDevice::OnSetCeLabel(const SimRequest& q) {
  if (!SimRequest_HasSize(q, kCeLabelSize)) return SimReply_BadSize(q, kCeLabelSize);
  if (!ProofMatches(q)) return SimReply_Status(kSimStatusBadProof);
  std::memcpy(state_.ceLabel.data(), q.payload.data() + kProofSize, kCeLabelTextSize);
  return SimReply_Ok();
}

}  // namespace tg::sim
