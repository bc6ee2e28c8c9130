// A simulated bus whose scanner answers the device commands 1-30 from a
// script taken from the fuzz input: each answer a device status (u8, 0 for
// success), a length (u16 little-endian) and that many bytes (the last answer
// takes what is left). Requests beyond the script are answered with success
// and no data. The driver's session runs on this bus with a fake clock and
// its log swallowed.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>
#include <vector>

#include "tg/common/byte_reader.hpp"
#include "tg/platform/clock.hpp"
#include "tg/platform/debug_output.hpp"
#include "tg/sim/sim_usb_backend.hpp"
#include "tg/usb/session.hpp"
#include "zelkusb.h"

class ScriptedScanner {
 public:
  static constexpr uint16_t kLastCommandType = 30;

  ScriptedScanner() {
    scanner_ = bus_.AddScanner().Scanner();
    for (uint16_t type = 1; type <= kLastCommandType; ++type)
      scanner_->SetHandler(type, [this](const tg::sim::SimRequest&) { return Next(); });
    tg::usb::Session_SetBackend(&bus_);
    tg::usb::Session_SetClock(&clock_);
    tg::platform::DebugOutput_SetSink([](std::string_view) {});
    ZELKUSB_SetLogMode(0, 1);
    ZELKUSB_SetLogLevel(ZELKUSB_LOG_TRACE, 0);
  }

  // The answers to come: the rest of r.
  void Script(tg::ByteReader& r) {
    std::deque<tg::sim::SimReply> out;
    uint8_t status = 0;
    uint16_t n = 0;
    while (r.U8(status) && r.U16le(n)) {
      const size_t take = n < r.Remaining() ? n : r.Remaining();
      const uint8_t* bytes = nullptr;
      r.View(take, &bytes);
      out.emplace_back(status, std::vector<uint8_t>(bytes, bytes + take));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    answers_ = std::move(out);
  }

  // Drops the answers left over, the responses and the request the scanner
  // still holds, and its command log.
  void Clear() {
    scanner_->ClearPending();
    scanner_->ClearCommandLog();
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.clear();
    answers_.shrink_to_fit();
  }

  tg::sim::SimUsbScanner& Scanner() { return *scanner_; }

 private:
  tg::sim::SimReply Next() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (answers_.empty()) return tg::sim::SimReply{0};
    tg::sim::SimReply r = std::move(answers_.front());
    answers_.pop_front();
    return r;
  }

  tg::sim::SimUsbBackend bus_;
  tg::sim::SimUsbScanner* scanner_ = nullptr;
  tg::platform::FakeClock clock_;
  std::mutex mutex_;
  std::deque<tg::sim::SimReply> answers_;
};
