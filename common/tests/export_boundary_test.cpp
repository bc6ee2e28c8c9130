#include "tg/common/export_boundary.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

namespace tg {
namespace {

constexpr int kOk = 0, kNoMemory = 1, kFailed = 2, kNotReady = 3;

TEST(ExportBoundary, StatusOfWhatTheBodyThrows) {
  struct Case {
    const char* name;
    void (*thrower)();
    int status;
  };
  const Case cases[] = {
      {"nothing", [] {}, kOk},
      {"bad_alloc", [] { throw std::bad_alloc(); }, kNoMemory},
      {"runtime_error", [] { throw std::runtime_error("x"); }, kFailed},
      {"not an exception", [] { throw 5; }, kFailed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Boundary_Status(kNoMemory, kFailed,
                              [&] {
                                c.thrower();
                                return kOk;
                              }),
              c.status)
        << c.name;
  }
}

TEST(ExportBoundary, GuardGivesTheBodysValueOrTheHandlersWhichMayTellExceptionsApart) {
  const auto statusOf = [] {
    try {
      throw;
    } catch (const std::system_error&) {
      return kNotReady;
    } catch (...) {
      return kFailed;
    }
  };
  EXPECT_EQ(Boundary_Guard(statusOf, [] { return 42; }), 42);
  EXPECT_EQ(
      Boundary_Guard(
          statusOf, []() -> int { throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy)); }),
      kNotReady);
  EXPECT_EQ(Boundary_Guard(statusOf, []() -> int { throw std::logic_error("x"); }), kFailed);
  EXPECT_EQ(Boundary_Guard([] { return -1.0; }, []() -> double { throw 1; }), -1.0);
}

}  // namespace
}  // namespace tg
