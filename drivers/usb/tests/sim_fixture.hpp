// A ZELKUSB_* session on a simulated USB bus with a fake clock, and a
// capture of the driver's log lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "tg/platform/clock.hpp"
#include "tg/platform/debug_output.hpp"
#include "tg/sim/sim_usb_backend.hpp"
#include "tg/usb/session.hpp"
#include "tg/usb/usb_link.hpp"
#include "zelkusb.h"

namespace tg::usb::testing {

// Test-only command types of the simulated scanner.
inline constexpr uint8_t kEchoCommand = 0x70;   // answers the request payload
inline constexpr uint8_t kSizedCommand = 0x71;  // answers u32 n bytes of pattern

// Adding i/251 shifts the sequence by one every 251 bytes, so it does not repeat with period 256.
// For example, byte 0 is 0 but byte 256 is 1.
inline uint8_t PatternByte(size_t i) { return static_cast<uint8_t>((i * 7 + i / 251) & 0xFF); }

inline std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = PatternByte(i);
  return v;
}

// The sized handler reads a little-endian u32 from up to four payload bytes, and missing bytes
// count as 0. The payload {200,0,0,0} asks for 200 bytes of pattern.
inline void AddTestHandlers(sim::SimUsbScanner& s) {
  s.SetHandler(kEchoCommand, [](const sim::SimRequest& q) { return sim::SimReply{0, q.payload}; });
  s.SetHandler(kSizedCommand, [](const sim::SimRequest& q) {
    uint32_t n = 0;
    for (size_t i = 0; i < 4 && i < q.payload.size(); ++i) n |= uint32_t(q.payload[i]) << (8 * i);
    return sim::SimReply{0, Pattern(n)};
  });
}

// Collects the log lines written to the debugger output while it lives.
class LogCapture {
 public:
  // The sink may be called from the service thread as well, so lines are appended under the lock.
  // The second argument of SetLogLevel resets the USB library level to 0.
  explicit LogCapture(int threshold = ZELKUSB_LOG_TRACE) {
    previous_ = platform::DebugOutput_SetSink([this](std::string_view t) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.emplace_back(t);
    });
    ZELKUSB_SetLogMode(0, 1);
    ZELKUSB_SetLogLevel(threshold, 0);
  }
  // Restores the previous sink, and the USB library level to 0.
  ~LogCapture() {
    ZELKUSB_SetLogLevel(0, 0);
    platform::DebugOutput_SetSink(std::move(previous_));
  }
  // Returns a copy so Contains and Count search without holding the lock.
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool Contains(const std::string& text) const {
    const auto all = Lines();
    return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  size_t Count(const std::string& text) const {
    const auto all = Lines();
    return static_cast<size_t>(
        std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  // Mutable so the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  platform::DebugOutputSink previous_;
};

class SimSessionTest : public ::testing::Test {
 protected:
  // The scanner and its handlers exist before the backend and clock are installed and the session
  // is initialised. A failed Initialize stops the test.
  void SetUp() override {
    device_ = &backend_.AddScanner();
    AddTestHandlers(Scanner());
    Session_SetBackend(&backend_);
    Session_SetClock(&clock_);
    ASSERT_EQ(ZELKUSB_Initialize(), ZELKUSB_OK);
  }
  // The session is finalised before the backend and clock are detached. The failure message is
  // built only when the check fails, so front() is read only from a non-empty list.
  void TearDown() override {
    ZELKUSB_Finalize();
    Session_SetBackend(nullptr);
    Session_SetClock(nullptr);
    EXPECT_TRUE(Scanner().Violations().empty()) << Scanner().Violations().front();
  }

  sim::SimUsbScanner& Scanner() { return *device_->Scanner(); }

  // Returns null, after a failed expectation, if the open does not succeed.
  UsbLink* Open() {
    UsbLink* link = nullptr;
    EXPECT_EQ(ZELKUSB_OpenDevice(&link, nullptr), ZELKUSB_OK);
    return link;
  }

  // Asks the scanner for n bytes of pattern.
  int Sized(UsbLink* link, uint32_t n, uint8_t* out, uint32_t capacity, uint32_t* length, uint32_t* status = nullptr) {
    // Little-endian, in the order the sized handler reads the bytes back.
    const uint8_t request[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    return ExecuteCommand(link, kSizedCommand, request, 4, false, out, capacity, length, status);
  }
  int Sized(UsbLink* link, uint32_t n, std::vector<uint8_t>& out, uint32_t* length, uint32_t* status = nullptr) {
    return Sized(link, n, out.data(), static_cast<uint32_t>(out.size()), length, status);
  }

  // Owns the simulated devices. device_ points into it, so device_ is valid only while the fixture
  // lives.
  sim::SimUsbBackend backend_;
  sim::SimUsbDevice* device_ = nullptr;
  // Records every sleep the driver asks for, so retry timing is checked without real waiting.
  platform::FakeClock clock_;
};

}  // namespace tg::usb::testing
