// Device information: the fixed record with the serial, and the extended
// (tagged) information.
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "commands/command_exchange.hpp"
#include "link/session_state.hpp"
#include "tg/usb/command_ids.hpp"
#include "tg/usb/device_info_codec.hpp"
#include "tg/usb/logger.hpp"
#include "tg/usb/protocol.hpp"

namespace tg::usb {
namespace {

using InfoReply = std::array<uint8_t, kDeviceInfoReplySize>;

// One reply carries both the fixed record (its first kDeviceInfoSize bytes) and the serial right
// after it. GetDeviceInfo and GetSerialNumber each fetch it anew.
int ReadInfo(UsbLink* link, InfoReply& reply) { return Command_Run(link, kCmdGetDeviceInfo, {}, reply); }

int GetDeviceInfo(UsbLink* link, UsbDeviceInfo* out) {
  if (!out) return ZELKUSB_ERR_ARGUMENT;
  InfoReply reply{};
  if (const int r = ReadInfo(link, reply); r != ZELKUSB_OK) return r;
  // The reader is bounded to kDeviceInfoSize, so the serial bytes that follow are not decoded into
  // the record.
  ByteReader reader(reply.data(), kDeviceInfoSize);
  DeviceInfo_Read(reader, *out);
  return ZELKUSB_OK;
}

int GetSerialNumber(UsbLink* link, uint8_t* out) {
  if (!out) return ZELKUSB_ERR_ARGUMENT;
  InfoReply reply{};
  if (const int r = ReadInfo(link, reply); r != ZELKUSB_OK) return r;
  // The serial is copied raw, kSerialSize bytes with no terminator added; out must hold them all.
  std::memcpy(out, reply.data() + kDeviceInfoSize, kSerialSize);
  return ZELKUSB_OK;
}

int SetDeviceInfo(UsbLink* link, const UsbDeviceInfo* info) {
  if (!info) return ZELKUSB_ERR_ARGUMENT;
  InfoReply request{};  // the serial field travels as zeros
  // Only the record part of the buffer is filled; the request has the same size as the info reply.
  DeviceInfo_Write(*info, request.data());
  return Command_Run(link, kCmdSetDeviceInfo, request, {});
}

// The type and length that head the extended information.
struct ExHeader {
  uint8_t type = 0;
  uint16_t length = 0;
};

// Header layout: type byte at 0, then the length as u16le at 1..2.
ExHeader ReadExHeader(const uint8_t* p) { return {p[0], GetU16le(p + 1)}; }

// Two exchanges: the first fetches only the header to learn the data length, and the second
// fetches the header and data together into a buffer of exactly that size.
int GetDeviceInfoEx(UsbLink* link, uint32_t maxLength, UsbDeviceInfoEx* record) {
  if (!record) return ZELKUSB_ERR_ARGUMENT;
  std::array<uint8_t, kDeviceInfoExHeaderSize> head{};
  if (const int r = Command_Run(link, kCmdGetDeviceInfoEx, {}, head); r != ZELKUSB_OK) return r;
  const ExHeader first = ReadExHeader(head.data());
  // maxLength is the capacity of record->data. For example, a length of 300 against maxLength 256
  // returns ZELKUSB_ERR_NO_MEMORY before the second exchange.
  if (first.length > maxLength) return ZELKUSB_ERR_NO_MEMORY;
  // record->data may be null only when there is no data to receive.
  if (first.length > 0 && !record->data) return ZELKUSB_ERR_ARGUMENT;
  std::vector<uint8_t> whole;
  try {
    whole.resize(kDeviceInfoExHeaderSize + first.length);
  } catch (const std::bad_alloc&) {
    return ZELKUSB_ERR_NO_MEMORY;
  }
  if (const int r = Command_Run(link, kCmdGetDeviceInfoEx, {}, whole); r != ZELKUSB_OK) return r;
  // The caller's buffer was checked against the first length: a second
  // answer that claims another length cannot be trusted with it.
  const ExHeader second = ReadExHeader(whole.data());
  if (second.length != first.length) {
    ZELK_LOG(kError, "Received extended device information of changing length, first = %u, second = %u", first.length,
             second.length);
    return ZELKUSB_ERR_LAYER2;
  }
  record->type = second.type;
  record->length = second.length;
  // With a zero length, record->data is not touched; only type and length are written.
  if (second.length > 0) std::memcpy(record->data, whole.data() + kDeviceInfoExHeaderSize, second.length);
  return ZELKUSB_OK;
}

}  // namespace
}  // namespace tg::usb

using tg::usb::Boundary_Run;

// Returns the constant directly, without a link or Boundary_Run.
extern "C" ZELKUSB_API int ZELKUSB_GetMaxTransferSize(void) { return static_cast<int>(tg::usb::kMaxTransferSize); }

extern "C" ZELKUSB_API int ZELKUSB_GetDeviceInfo(UsbLink* link, UsbDeviceInfo* out) {
  return Boundary_Run([&] { return tg::usb::GetDeviceInfo(link, out); });
}

extern "C" ZELKUSB_API int ZELKUSB_GetSerialNumber(UsbLink* link, uint8_t* out) {
  return Boundary_Run([&] { return tg::usb::GetSerialNumber(link, out); });
}

extern "C" ZELKUSB_API int ZELKUSB_SetDeviceInfo(UsbLink* link, const UsbDeviceInfo* info) {
  return Boundary_Run([&] { return tg::usb::SetDeviceInfo(link, info); });
}

extern "C" ZELKUSB_API int ZELKUSB_GetDeviceInfoEx(UsbLink* link, uint32_t maxLength, UsbDeviceInfoEx* record) {
  return Boundary_Run([&] { return tg::usb::GetDeviceInfoEx(link, maxLength, record); });
}

extern "C" ZELKUSB_API int ZELKUSB_NewDeviceInfoEx(UsbLink* link) {
  // This command carries no payload and expects no reply data.
  return Boundary_Run([&] { return tg::usb::Command_Run(link, tg::usb::kCmdNewDeviceInfoEx, {}, {}); });
}
