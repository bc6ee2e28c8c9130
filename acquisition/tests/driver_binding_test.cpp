// Binding the driver: the statuses of drivers with names missing, the retry
// after a failed binding, and the session started at every binding.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fake_driver.hpp"
#include "tg/acquisition/library_state.hpp"
#include "tg/acquisition/scanner_channel.hpp"

namespace tg::acquisition::testing {
namespace {

// One parameter case: the names removed from the fake driver before binding, and the status
// BindScanner must then return.
struct BindingCase {
  std::vector<std::string> missing;
  int status;
};

// GoogleTest names every case by printing its parameter; without this it
// would print the struct's bytes, padding included.
void PrintTo(const BindingCase& c, std::ostream* os) {
  *os << "without";
  for (const std::string& name : c.missing) *os << " " << name;
  *os << ": " << c.status;
}

// Parameterised over BindingCase; each case builds its own clock, fake driver and library state,
// so no state is shared between cases.
class DriverBinding : public ::testing::TestWithParam<BindingCase> {};

TEST_P(DriverBinding, MissingNamesGiveTheirGroupsStatus) {
  platform::FakeClock clock;
  FakeDriver driver(&clock);
  for (const std::string& name : GetParam().missing) driver.Remove(name);
  LibraryState lib(driver, clock);
  // Only an OK binding leaves both bound and driverResolved set; any failing status leaves them
  // false.
  EXPECT_EQ(BindScanner(lib), GetParam().status);
  EXPECT_EQ(lib.channel.bound, GetParam().status == QORVISCAN_OK);
  EXPECT_EQ(lib.channel.driverResolved, GetParam().status == QORVISCAN_OK);
  // A session is started only by a binding that succeeds.
  EXPECT_EQ(driver.Count("Init"), GetParam().status == QORVISCAN_OK ? 1 : 0);
}

// A group can be absent whole and still bind: GetScannerInfo alone, the DPI/version/normal-image
// names, or all three rolled names. Removing only part of the rolled group, e.g. just
// TransferImageRolled, gives QORVISCAN_DRIVER_INCOMPLETE.
INSTANTIATE_TEST_SUITE_P(
    Groups, DriverBinding,
    ::testing::Values(BindingCase{{}, QORVISCAN_OK}, BindingCase{{"GetScannerInfo"}, QORVISCAN_OK},
                      BindingCase{{"SetOutputDPI", "GetOutputDPI", "Version", "GetLastImageNormal"}, QORVISCAN_OK},
                      BindingCase{{"StartCaptureImageRolled", "StopCaptureImageRolled", "TransferImageRolled"},
                                  QORVISCAN_OK},
                      BindingCase{{"TransferImageRolled"}, QORVISCAN_DRIVER_INCOMPLETE},
                      BindingCase{{"StartCaptureImageRolled", "TransferImageRolled"}, QORVISCAN_DRIVER_INCOMPLETE},
                      BindingCase{{"HostConfig"}, QORVISCAN_DRIVER_INCOMPLETE},
                      BindingCase{{"RandomString"}, QORVISCAN_DRIVER_INCOMPLETE},
                      BindingCase{{"GetSensingElementType"}, QORVISCAN_DRIVER_INCOMPLETE},
                      BindingCase{{"GetBackgroundCompensation"}, QORVISCAN_DRIVER_INCOMPLETE},
                      BindingCase{{"SetCleanImage"}, QORVISCAN_CHANNEL_FAILED},
                      // Never called, yet required.
                      BindingCase{{"SetActiveScanner"}, QORVISCAN_CHANNEL_FAILED},
                      // The first missing name in table order decides.
                      BindingCase{{"SetActiveScanner", "SharedSecret"}, QORVISCAN_DRIVER_INCOMPLETE},
                      BindingCase{{"SetActiveScanner", "TransferImageRolled"}, QORVISCAN_CHANNEL_FAILED}));

// A driver that cannot be loaded is reported before any name is looked up, and the channel stays
// closed.
TEST(DriverBindingLoad, UnloadableDriverGives10) {
  platform::FakeClock clock;
  FakeDriver driver(&clock);
  driver.loadFails = true;
  LibraryState lib(driver, clock);
  EXPECT_EQ(OpenScannerChannel(lib), QORVISCAN_DRIVER_UNAVAILABLE);
  EXPECT_FALSE(lib.channel.channelOpen);
}

// With SetActiveScanner absent, each BindScanner call loads the driver again rather than reusing
// the earlier attempt, so two calls give two loads.
TEST(DriverBindingLoad, FailedBindingIsRetriedWhole) {
  platform::FakeClock clock;
  FakeDriver driver(&clock);
  driver.Remove("SetActiveScanner");
  LibraryState lib(driver, clock);
  EXPECT_EQ(BindScanner(lib), QORVISCAN_CHANNEL_FAILED);
  EXPECT_EQ(BindScanner(lib), QORVISCAN_CHANNEL_FAILED);
  EXPECT_EQ(driver.loads, 2);
  // Init is cleared too, though it resolved before the failing name.
  EXPECT_EQ(lib.driver.Init, nullptr);  // nothing of a failed resolution is kept
}

// The driver is loaded and resolved once; later bindings after an unbind reuse the resolved names
// and only start a new session with Init.
TEST(DriverBindingLoad, ResolvedOnceThenEachBindingStartsASession) {
  platform::FakeClock clock;
  FakeDriver driver(&clock);
  driver.Remove("GetScannerInfo");
  LibraryState lib(driver, clock);
  ASSERT_EQ(BindScanner(lib), QORVISCAN_OK);
  // The second call finds the scanner bound, so Init is not called again; that is why Init counts
  // 2 and End 1 below.
  EXPECT_EQ(BindScanner(lib), QORVISCAN_OK);  // already bound: nothing
  EXPECT_EQ(UnbindScanner(lib), QORVISCAN_OK);
  ASSERT_EQ(BindScanner(lib), QORVISCAN_OK);
  EXPECT_EQ(driver.loads, 1);
  EXPECT_EQ(driver.Count("Init"), 2);
  EXPECT_EQ(driver.Count("End"), 1);
  // An optional name missing from the driver stays null after binding while the rest resolve.
  EXPECT_EQ(lib.driver.GetScannerInfo, nullptr);
  EXPECT_NE(lib.driver.GetLastImageNormal, nullptr);
}

// Duplicate names would collapse in the set and make its size smaller than kDriverEntryCount. Two
// entries are pinned to their indexes, since table order decides which missing name sets the
// status.
TEST(DriverBindingLoad, EveryNameIsInTheTableOnce) {
  std::set<std::string> names;
  for (int i = 0; i < kDriverEntryCount; ++i) names.insert(DriverTable_Names()[i].name);
  EXPECT_EQ(names.size(), size_t(kDriverEntryCount));
  EXPECT_STREQ(DriverTable_Names()[22].name, "VANTY_GetScannerInfo");
  EXPECT_STREQ(DriverTable_Names()[43].name, "VANTY_GetLastImageNormal");
}

}  // namespace
}  // namespace tg::acquisition::testing
