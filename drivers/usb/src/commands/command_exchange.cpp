#include "commands/command_exchange.hpp"

#include "tg/usb/logger.hpp"
#include "tg/usb/session.hpp"

namespace tg::usb {
namespace {

int LengthMismatch(uint8_t type, size_t expected, uint32_t received) {
  ZELK_LOG(kError, "Received response of unexpected length, cmd_type = %d, expected-length = %zu, received-length = %u",
           type, expected, received);
  return ZELKUSB_ERR_LAYER2;
}

int Exchange(UsbLink* link, uint8_t type, std::span<const uint8_t> request, std::span<uint8_t> response, bool withCrc,
             uint32_t& length) {
  return ExecuteCommand(link, type, request.data(), static_cast<uint32_t>(request.size()), withCrc, response.data(),
                        static_cast<uint32_t>(response.size()), &length);
}

}  // namespace

int Command_Run(UsbLink* link, uint8_t type, std::span<const uint8_t> request, std::span<uint8_t> response,
                bool withCrc) {
  uint32_t length = 0;
  if (const int r = Exchange(link, type, request, response, withCrc, length); r != ZELKUSB_OK) return r;
  const bool wrong = response.empty() ? length != 0 : length < response.size();
  return wrong ? LengthMismatch(type, response.size(), length) : ZELKUSB_OK;
}

int Command_RunExact(UsbLink* link, uint8_t type, std::span<const uint8_t> request, std::span<uint8_t> response) {
  uint32_t length = 0;
  if (const int r = Exchange(link, type, request, response, false, length); r != ZELKUSB_OK) return r;
  return length != response.size() ? LengthMismatch(type, response.size(), length) : ZELKUSB_OK;
}

int Command_ProofMask(ProofBlock& out) {
  const std::optional<ProofBlock> mask = ProofMask_Load();
  if (!mask) return ZELKUSB_ERR_NOT_READY;
  out = *mask;
  return ZELKUSB_OK;
}

int Command_LastChallengeProof(ProofBlock& out) {
  ProofBlock mask{};
  if (const int r = Command_ProofMask(mask); r != ZELKUSB_OK) return r;
  out = ComputeChallengeProof(Caches().LastChallenge(), mask);
  return ZELKUSB_OK;
}

}  // namespace tg::usb
