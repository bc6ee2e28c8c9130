#include "tg/platform/clock.hpp"

#include <chrono>
#include <new>
#include <thread>

namespace tg::platform {

uint64_t SystemClock::NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

SystemClock& SystemClock::Instance() {
  // Never destroyed: a library's threads may still ask it the time while
  // the process ends and its objects are torn down. It holds nothing.
  alignas(SystemClock) static unsigned char storage[sizeof(SystemClock)];
  static SystemClock* const clock = new (storage) SystemClock;
  return *clock;
}

}  // namespace tg::platform
