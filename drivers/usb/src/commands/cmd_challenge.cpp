// The random challenge and the commands that carry its proof: reboot,
// application status, the generic command and the CE label.
#include <algorithm>
#include <array>
#include <cstring>

#include "commands/command_exchange.hpp"
#include "link/session_state.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/usb/command_ids.hpp"

namespace tg::usb {
namespace {

// Bytes of the application-status and CE-label answers before their fields
// (the request's proof field, not read by the host).
constexpr size_t kUnreadPrefix = kChallengeSize;
// A CE label byte that starts no label.
constexpr uint8_t kLabelEndByte = 0x80;

int GetRandom(UsbLink* link, uint8_t* out) {
  // out must have room for the whole challenge; the reply is copied in full.
  if (!out) return ZELKUSB_ERR_ARGUMENT;
  Challenge reply{};
  if (const int r = Command_Run(link, kCmdGetRandom, {}, reply); r != ZELKUSB_OK) return r;
  // The reply is kept in Caches as the last challenge before the caller gets its copy, and only if
  // the exchange succeeded.
  Caches().SetLastChallenge(reply);
  std::copy(reply.begin(), reply.end(), out);
  return ZELKUSB_OK;
}

// Sends request whose first 16 bytes receive the proof of the last challenge.
template <size_t N>
int SendWithProof(UsbLink* link, uint8_t type, std::array<uint8_t, N>& request) {
  ProofBlock proof{};
  // If the proof cannot be produced, the command is not sent and that error is returned.
  if (const int r = Command_LastChallengeProof(proof); r != ZELKUSB_OK) return r;
  // The proof overwrites the head of the request, so callers place their fields after
  // kChallengeSize and leave those first bytes to this step; N must be at least the proof's size.
  std::copy(proof.begin(), proof.end(), request.begin());
  return Command_Run(link, type, request, {});
}

int Reboot(UsbLink* link) {
  // The reboot request is nothing but the proof field.
  std::array<uint8_t, kChallengeSize> request{};
  return SendWithProof(link, kCmdReboot, request);
}

int GetApplicationStatus(UsbLink* link, int* a, uint8_t* b, uint16_t* c, uint16_t* d) {
  if (!a || !b || !c || !d) return ZELKUSB_ERR_ARGUMENT;
  // Reply layout after the prefix: a byte, b byte, c u16le at +2, d u16le at +4; *a comes from a
  // single byte, so it is 0..255.
  std::array<uint8_t, kApplicationStatusSize> reply{};
  if (const int r = Command_Run(link, kCmdGetApplicationStatus, {}, reply); r != ZELKUSB_OK) return r;
  *a = reply[kUnreadPrefix];
  *b = reply[kUnreadPrefix + 1];
  *c = GetU16le(reply.data() + kUnreadPrefix + 2);
  *d = GetU16le(reply.data() + kUnreadPrefix + 4);
  return ZELKUSB_OK;
}

int SetApplicationStatus(UsbLink* link, uint8_t a, uint8_t b, uint16_t c, uint16_t d) {
  // Same layout as the reply read by GetApplicationStatus; the zero prefix is filled with the
  // proof by SendWithProof.
  std::array<uint8_t, kApplicationStatusSize> request{};
  request[kUnreadPrefix] = a;
  request[kUnreadPrefix + 1] = b;
  PutU16le(request.data() + kUnreadPrefix + 2, c);
  PutU16le(request.data() + kUnreadPrefix + 4, d);
  return SendWithProof(link, kCmdSetApplicationStatus, request);
}

int SendGenericCommand(UsbLink* link, int a, int b) {
  std::array<uint8_t, kGenericCommandSize> request{};
  // a and b go as u32le after the proof field; a negative int travels as its two's-complement bit
  // pattern, e.g. -1 as FF FF FF FF.
  PutU32le(request.data() + kChallengeSize, static_cast<uint32_t>(a));
  PutU32le(request.data() + kChallengeSize + 4, static_cast<uint32_t>(b));
  return SendWithProof(link, kCmdGenericCommand, request);
}

// The label field need not hold a terminator: it ends at its 20th byte.
int GetCeLabel(UsbLink* link, char* buffer, int length) {
  // length must leave room for at least one character and the terminator.
  if (!buffer || length < 2) return ZELKUSB_ERR_ARGUMENT;
  std::array<uint8_t, kCeLabelSize> reply{};
  if (const int r = Command_Run(link, kCmdGetCeLabel, {}, reply); r != ZELKUSB_OK) return r;
  const char* label = reinterpret_cast<const char*>(reply.data() + kUnreadPrefix);
  const uint8_t first = reply[kUnreadPrefix];
  size_t n = 0;
  // A first byte of 0 or of kLabelEndByte and above gives an empty label. Otherwise the label is
  // cut to the buffer: with length 8 and a 10-character label, n = 7 and the caller gets 7
  // characters plus '\0'.
  if (first != 0 && first < kLabelEndByte) n = std::min(strnlen(label, kCeLabelField), size_t(length - 1));
  std::memcpy(buffer, label, n);
  buffer[n] = '\0';
  return ZELKUSB_OK;
}

int SetCeLabel(UsbLink* link, const char* text) {
  if (!text) return ZELKUSB_ERR_ARGUMENT;
  // Texts of kCeLabelField characters or more are refused. Because request starts zeroed, every
  // accepted label is followed by at least one zero inside the field.
  const size_t n = strnlen(text, kCeLabelField);
  if (n >= kCeLabelField) return ZELKUSB_ERR_ARGUMENT;
  std::array<uint8_t, kCeLabelSize> request{};
  std::memcpy(request.data() + kUnreadPrefix, text, n);
  return SendWithProof(link, kCmdSetCeLabel, request);
}

}  // namespace
}  // namespace tg::usb

using tg::usb::Boundary_Run;

// Each exported entry point only forwards to its namespace function through Boundary_Run; the
// Etichetta names map to the CE-label functions.
extern "C" ZELKUSB_API int ZELKUSB_GetRandom(UsbLink* link, uint8_t* out) {
  return Boundary_Run([&] { return tg::usb::GetRandom(link, out); });
}

extern "C" ZELKUSB_API int ZELKUSB_Reboot(UsbLink* link) {
  return Boundary_Run([&] { return tg::usb::Reboot(link); });
}

extern "C" ZELKUSB_API int ZELKUSB_GetApplicationStatus(UsbLink* link, int* a, uint8_t* b, uint16_t* c, uint16_t* d) {
  return Boundary_Run([&] { return tg::usb::GetApplicationStatus(link, a, b, c, d); });
}

extern "C" ZELKUSB_API int ZELKUSB_SetApplicationStatus(UsbLink* link, uint8_t a, uint8_t b, uint16_t c, uint16_t d) {
  return Boundary_Run([&] { return tg::usb::SetApplicationStatus(link, a, b, c, d); });
}

extern "C" ZELKUSB_API int ZELKUSB_SendGenericCommand(UsbLink* link, int a, int b) {
  return Boundary_Run([&] { return tg::usb::SendGenericCommand(link, a, b); });
}

extern "C" ZELKUSB_API int ZELKUSB_GetEtichettaCE(UsbLink* link, char* buffer, int length) {
  return Boundary_Run([&] { return tg::usb::GetCeLabel(link, buffer, length); });
}

extern "C" ZELKUSB_API int ZELKUSB_SetEtichettaCE(UsbLink* link, const char* text) {
  return Boundary_Run([&] { return tg::usb::SetCeLabel(link, text); });
}
