// Random scanner replies through the driver's whole receive path: layer-0
// frame checks, layer-1 reassembly and CRC, layer-2 response checks, and the
// executor's busy retry (on a fake clock).
//
// Input: the receive capacity (u16, little-endian), then the reply frames,
// each as a u16 little-endian length followed by that many bytes (the last
// frame takes whatever is left). The request the driver answers has command
// type 0x42 and command id 0x1001.
#include <cstdint>
#include <string_view>
#include <vector>

#include "tg/common/byte_reader.hpp"
#include "tg/platform/clock.hpp"
#include "tg/platform/debug_output.hpp"
#include "tg/sim/sim_usb_backend.hpp"
#include "tg/usb/session.hpp"
#include "tg/usb/usb_link.hpp"
#include "zelkusb.h"

namespace {

constexpr uint8_t kCommandType = 0x42;
constexpr uint32_t kCommandIdBefore = 0x1000;  // the request carries this + 1

// One session and one open scanner for the whole run.
struct Harness {
  tg::sim::SimUsbBackend bus;
  tg::sim::SimUsbScanner* scanner = nullptr;
  tg::platform::FakeClock clock;
  UsbLink* link = nullptr;

  Harness() {
    scanner = bus.AddScanner().Scanner();
    tg::usb::Session_SetBackend(&bus);
    tg::usb::Session_SetClock(&clock);
    // Every log line is formatted (and thrown away), so that the messages'
    // arguments are exercised too.
    tg::platform::DebugOutput_SetSink([](std::string_view) {});
    ZELKUSB_SetLogMode(0, 1);
    ZELKUSB_SetLogLevel(ZELKUSB_LOG_TRACE, 0);
    if (ZELKUSB_Initialize() != ZELKUSB_OK || ZELKUSB_OpenDevice(&link, nullptr) != ZELKUSB_OK) __builtin_trap();
  }
  ~Harness() { ZELKUSB_Finalize(); }
};

std::vector<tg::sim::SimFrame> FramesOf(tg::ByteReader& r) {
  std::vector<tg::sim::SimFrame> frames;
  uint16_t n = 0;
  while (r.Remaining() >= 2 && r.U16le(n)) {
    const size_t take = n < r.Remaining() ? n : r.Remaining();
    const uint8_t* bytes = nullptr;
    r.View(take, &bytes);
    frames.emplace_back(bytes, bytes + take);
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  tg::ByteReader r(data, size);
  uint16_t capacity = 0;
  r.U16le(capacity);
  h.scanner->ClearPending();
  h.scanner->ScriptNextResponse(FramesOf(r));
  h.link->nextCommandId = kCommandIdBefore;
  // Exactly the capacity, so that a write past it is caught.
  std::vector<uint8_t> response(capacity);
  const uint8_t request[4] = {1, 2, 3, 4};
  uint32_t length = 0, deviceStatus = 0;
  tg::usb::ExecuteCommand(h.link, kCommandType, request, sizeof request, false, response.data(), capacity, &length,
                          &deviceStatus);
  return 0;
}
