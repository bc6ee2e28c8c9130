// Many threads at once: the command monitor lets one exchange run at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sim_fixture.hpp"
#include "tg/usb/command_monitor.hpp"

namespace tg::usb::testing {
namespace {

// 8 threads times 100 commands: the scanner must count exactly 800.
constexpr int kThreads = 8;
constexpr int kCommandsPerThread = 100;

class MonitorThreads : public SimSessionTest {};

TEST_F(MonitorThreads, EightThreadsNeverOverlapAnExchange) {
  UsbLink* link = Open();
  // 40 message bytes per response packet means each echo of at least 50 bytes comes back in
  // several packets, each a chance for another thread to cut in.
  Scanner().SetResponsePacketRoom(40);  // several packets per answer: more room to interleave
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCommandsPerThread; ++i) {
        // Size 50 + 13t + i%7 and fill byte t*31 + i differ across threads and iterations; e.g.
        // thread 2, iteration 3 sends 79 bytes of value 65. An answer handed to the wrong caller
        // therefore fails the compare.
        std::vector<uint8_t> request(50 + t * 13 + i % 7, static_cast<uint8_t>(t * 31 + i));
        std::vector<uint8_t> echo(request.size());
        uint32_t length = 0;
        const int r = ExecuteCommand(link, kEchoCommand, request.data(), static_cast<uint32_t>(request.size()), false,
                                     echo.data(), static_cast<uint32_t>(echo.size()), &length);
        // A wrong status, length or content counts as one failure; the total is checked only after
        // all threads join.
        if (r != ZELKUSB_OK || length != request.size() || echo != request) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Scanner().CommandCount(), size_t(kThreads * kCommandsPerThread));
  // Both counters must stay zero: no two transfers in flight at once and no request mixed into
  // another.
  EXPECT_EQ(Scanner().ConcurrentTransfers(), 0u);
  EXPECT_EQ(Scanner().InterleavedRequests(), 0u);
  EXPECT_EQ(ZELKUSB_CloseDevice(link), ZELKUSB_OK);
}

TEST_F(MonitorThreads, BusyRetriesHoldTheMonitorAndOpenCloseWaitTheirTurn) {
  UsbLink* link = Open();
  // The scanner answers busy, so exchanges retry; the retries must keep the monitor, and open
  // attempts must wait their turn rather than slip in between.
  Scanner().AnswerBusy(20);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        // Thread 0 swaps iterations 0, 5, 10 and 15 for an open attempt, so four opens run among
        // the other seven threads' exchanges.
        if (t == 0 && i % 5 == 0) {
          UsbLink* extra = nullptr;
          // The only scanner is already claimed by link: a second open finds
          // no free interface.
          if (ZELKUSB_OpenDevice(&extra, nullptr) != ZELKUSB_ERR_NO_INTERFACE) ++failures;
          continue;
        }
        if (ExecuteCommand(link, kEchoCommand, nullptr, 0, false, nullptr, 0) != ZELKUSB_OK) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Scanner().ConcurrentTransfers(), 0u);
  EXPECT_EQ(ZELKUSB_CloseDevice(link), ZELKUSB_OK);
}

TEST(CommandMonitor, ClosingReleasesWaitersWithFailure) {
  CommandMonitor monitor;
  // Enter fails until Open has been called.
  EXPECT_FALSE(monitor.Enter()) << "a monitor that was never opened cannot be entered";
  monitor.Open();
  ASSERT_TRUE(monitor.Enter());
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = monitor.Enter() ? 1 : 0; });
  while (monitor.Waiting() == 0 && result.load() == -1) std::this_thread::yield();
  // Still -1 means the waiter is blocked in Enter, not finished.
  EXPECT_EQ(result.load(), -1) << "the waiter must wait while the monitor is taken";
  // Close wakes the blocked waiter, whose Enter then returns false, so result becomes 0.
  monitor.Close();
  waiter.join();
  EXPECT_EQ(result.load(), 0);
  // The main thread still holds the monitor from its earlier Enter and leaves it even after Close.
  monitor.Leave();
}

TEST(CommandMonitor, HandsTheMonitorToOneWaiterAtATime) {
  CommandMonitor monitor;
  monitor.Open();
  std::atomic<int> inside{0}, overlaps{0}, entries{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(monitor.Enter());
        // fetch_add returns the old count, so anything but 0 means another thread was already
        // inside.
        if (inside.fetch_add(1) != 0) ++overlaps;
        ++entries;
        inside.fetch_sub(1);
        monitor.Leave();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(overlaps.load(), 0);
  // 8 threads times 200 rounds give 1600 entries, none lost.
  EXPECT_EQ(entries.load(), kThreads * 200);
}

}  // namespace
}  // namespace tg::usb::testing
