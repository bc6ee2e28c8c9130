// Network settings and the scanner's log. Texts from the scanner are read
// only within their fields: a field without a terminator ends where it ends.
#include <array>
#include <cstring>
#include <vector>

#include "commands/command_exchange.hpp"
#include "link/session_state.hpp"
#include "tg/usb/command_ids.hpp"

namespace tg::usb {
namespace {

// The three request texts follow the mode byte back to back. In the IP reply, the four address
// parts start right after the first text, where the second text starts in the request.
constexpr size_t kText1Offset = 1;
constexpr size_t kText2Offset = kText1Offset + kNetworkTextField;
constexpr size_t kText3Offset = kText2Offset + kNetworkTextField;
constexpr size_t kIpPartsOffset = 1 + kNetworkTextField;

// A caller's text fits a field when it leaves room for its terminator.
bool FitsField(const char* text) { return strnlen(text, kNetworkTextField) < kNetworkTextField; }

void PutText(std::array<uint8_t, kNetworkRequestSize>& request, size_t offset, const char* text) {
  // Copies the text without its terminator. The request starts zeroed, and FitsField has left at
  // least one byte free, so the field stays terminated.
  std::memcpy(request.data() + offset, text, strnlen(text, kNetworkTextField));
}

uint8_t NetworkMode(int enable, int secondMode) {
  // A zero enable disables the network whatever secondMode says.
  if (enable == 0) return kNetworkDisabled;
  return secondMode ? kNetworkSecondMode : kNetworkFirstMode;
}

int SetNetwork(UsbLink* link, int enable, int secondMode, const char* text1, const char* text2, const char* text3) {
  std::array<uint8_t, kNetworkRequestSize> request{};
  // text1 and text2 are written only as a pair: both non-null and both non-empty; otherwise both
  // fields stay zero. A null text skips the length check, and text3 is handled on its own.
  if (text1 && text2) {
    if (!FitsField(text1) || !FitsField(text2)) return ZELKUSB_ERR_ARGUMENT;
    if (*text1 && *text2) {
      PutText(request, kText1Offset, text1);
      PutText(request, kText2Offset, text2);
    }
  }
  if (text3) {
    if (!FitsField(text3)) return ZELKUSB_ERR_ARGUMENT;
    if (*text3) PutText(request, kText3Offset, text3);
  }
  request[0] = NetworkMode(enable, secondMode);
  return Command_Run(link, kCmdSetNetwork, request, {});
}

int GetIp(UsbLink* link, uint8_t* mode, char* text, uint8_t* part1, uint8_t* part2, uint8_t* part3, uint8_t* part4) {
  // text is optional and skipped when null; every other output is required.
  if (!mode || !part1 || !part2 || !part3 || !part4) return ZELKUSB_ERR_ARGUMENT;
  std::array<uint8_t, kIpReplySize> reply{};
  if (const int r = Command_Run(link, kCmdGetIp, {}, reply); r != ZELKUSB_OK) return r;
  *mode = reply[0];
  if (text) {
    // At most 19 characters, so that the terminator fits the caller's 20 bytes.
    const char* field = reinterpret_cast<const char*>(reply.data() + kText1Offset);
    const size_t n = strnlen(field, kNetworkTextField - 1);
    std::memcpy(text, field, n);
    text[n] = '\0';
  }
  *part1 = reply[kIpPartsOffset];
  *part2 = reply[kIpPartsOffset + 1];
  *part3 = reply[kIpPartsOffset + 2];
  *part4 = reply[kIpPartsOffset + 3];
  return ZELKUSB_OK;
}

int GetLog(UsbLink* link, char* buffer, int length) {
  if (!buffer) return ZELKUSB_ERR_ARGUMENT;
  std::vector<uint8_t> reply(kLogReplySize, 0);
  if (const int r = Command_Run(link, kCmdGetLog, {}, reply); r != ZELKUSB_OK) return r;
  // The log runs up to the first zero in the reply, or fills the whole reply if there is none.
  const size_t n = strnlen(reinterpret_cast<const char*>(reply.data()), reply.size());
  // The caller needs n + 1 bytes: a 100-character log fails with length 100 and fits with 101. A
  // refused buffer is left untouched, though the log was already fetched.
  if (length <= 0 || n + 1 > static_cast<size_t>(length)) return ZELKUSB_ERR_NO_MEMORY;
  std::memcpy(buffer, reply.data(), n);
  buffer[n] = '\0';
  return ZELKUSB_OK;
}

}  // namespace
}  // namespace tg::usb

using tg::usb::Boundary_Run;

extern "C" ZELKUSB_API int ZELKUSB_SetNetwork(UsbLink* link, int enable, int secondMode, const char* text1,
                                              const char* text2, const char* text3) {
  return Boundary_Run([&] { return tg::usb::SetNetwork(link, enable, secondMode, text1, text2, text3); });
}

extern "C" ZELKUSB_API int ZELKUSB_GetIP(UsbLink* link, uint8_t* mode, char* text, uint8_t* part1, uint8_t* part2,
                                         uint8_t* part3, uint8_t* part4) {
  return Boundary_Run([&] { return tg::usb::GetIp(link, mode, text, part1, part2, part3, part4); });
}

extern "C" ZELKUSB_API int ZELKUSB_GetLog(UsbLink* link, char* buffer, int length) {
  return Boundary_Run([&] { return tg::usb::GetLog(link, buffer, length); });
}

extern "C" ZELKUSB_API int ZELKUSB_CleanLog(UsbLink* link) {
  // Clearing the log carries no payload and expects no reply data.
  return Boundary_Run([&] { return tg::usb::Command_Run(link, tg::usb::kCmdCleanLog, {}, {}); });
}
