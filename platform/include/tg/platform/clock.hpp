// Time as the system's components see it: a millisecond tick count and a
// sleep. Production code takes a Clock&; tests hand it a FakeClock, so
// time-outs, decays and retry schedules run without waiting.
#pragma once

#include <atomic>
#include <cstdint>

namespace tg::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; never goes backwards.
  virtual uint64_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

// steady_clock and std::this_thread::sleep_for.
class SystemClock final : public Clock {
 public:
  uint64_t NowMs() override;
  void SleepMs(uint32_t ms) override;
  static SystemClock& Instance();
};

// A clock that only moves when told to or when someone sleeps on it.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(uint64_t startMs = 0) : now_(startMs) {}
  uint64_t NowMs() override { return now_.load(); }
  void SleepMs(uint32_t ms) override {
    now_ += ms;
    slept_ += ms;
    sleeps_ += 1;
  }
  void Advance(uint64_t ms) { now_ += ms; }
  uint64_t TotalSleptMs() const { return slept_.load(); }
  uint64_t SleepCount() const { return sleeps_.load(); }

 private:
  std::atomic<uint64_t> now_;
  std::atomic<uint64_t> slept_{0};
  std::atomic<uint64_t> sleeps_{0};
};

}  // namespace tg::platform
