// The scanner list: the device record re-laid field by field, enumeration
// walks that always end (a scanner with id 0 included), the active
// scanner's record, the choice of the active scanner, the slap scanner's
// fixed record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_driver.hpp"
#include "fake_slap.hpp"
#include "tg/acquisition/scanner_channel.hpp"
#include "tg/acquisition/scanner_list.hpp"
#include "vanty.h"
#include "zelkusb.h"

namespace tg::acquisition::testing {
namespace {

// Each test gets a fresh fake driver on a fake clock that starts at 5000. It also gets one info
// record that GetNextScanner and GetActiveDeviceInfo write into, so the last record delivered can
// still be read after a walk has ended.
struct ScannerList : ::testing::Test {
  platform::FakeClock clock{5000};
  FakeDriver driver{&clock};
  LibraryState lib{driver, clock};
  QorviscanDeviceInfo info{};

  void List(std::initializer_list<int> ids) {
    // Each id gets a fake record whose model text is "scanner " followed by the id, which is how
    // AListStartingWithIdZeroEnds recognises the record left in info after the walk.
    for (int id : ids) driver.devices.push_back(Fake_DeviceRecord(id, ("scanner " + std::to_string(id)).c_str()));
  }
  // The ids GetNextScanner delivers after an enumeration, and its last status.
  std::vector<int> Walk(int& endStatus) {
    // The count starts at -1 so the check below proves that EnumerateScanners wrote it, and it
    // must match the number of fake records.
    int count = -1;
    EXPECT_EQ(EnumerateScanners(lib, &count), QORVISCAN_OK);
    EXPECT_EQ(count, int(driver.devices.size()));
    std::vector<int> ids;
    // The guard stops a walk that never ends after 1000 calls, so the test fails instead of
    // hanging. The loop stops at the first status other than OK, keeps that status in endStatus,
    // and records an id only for calls that returned OK.
    for (int guard = 0; guard < 1000; ++guard) {
      endStatus = GetNextScanner(lib, &info);
      if (endStatus != QORVISCAN_OK) break;
      ids.push_back(info.scannerId);
    }
    return ids;
  }
};

TEST(DeviceRecord, IsReLaidFieldByField) {
  uint8_t record[kDeviceRecordBytes];
  // Byte k of the record holds k + 1, so every byte copied into info names its source offset:
  // scannerId 0x04030201 means offsets 0 to 3 read little-endian, and width 0x0C0B means offsets
  // 10 and 11.
  for (size_t i = 0; i < sizeof record; ++i) record[i] = uint8_t(i + 1);
  QorviscanDeviceInfo info;
  // Filling with 0xEE first shows any byte the conversion leaves alone, both here and for the
  // short record below.
  std::memset(&info, 0xEE, sizeof info);
  ASSERT_TRUE(DeviceInfo_FromRecord(record, sizeof record, info));
  const auto* b = reinterpret_cast<const uint8_t*>(&info);
  EXPECT_EQ(info.scannerId, 0x04030201);
  EXPECT_EQ(info.width, 0x0C0B);
  EXPECT_EQ(info.height, 0x0E0D);
  EXPECT_EQ(info.resolution, 0x100F);
  EXPECT_EQ(info.status, 0x1211);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[12 + i], 19 + i) << "serial from offset 18";
  for (int i = 0; i < 15; ++i) EXPECT_EQ(b[28 + i], 35 + i) << "model from offset 34";
  // b[43] is the 16th model byte, and it is zero although the record byte it would take (offset
  // 49, holding 50) is not, so the copied text ends inside its field.
  EXPECT_EQ(b[43], 0) << "the model name ends within its field";
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b[44 + i], 63 + i) << "label from offset 62, all 12 bytes";
  // The info fields do not follow record order: in info the label comes before the type bytes,
  // while in the record the type bytes at offset 58 come before the label at 62.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b[56 + i], 59 + i) << "type bytes from offset 58";
  std::memset(&info, 0xEE, sizeof info);
  // A record one byte shorter than kDeviceRecordBytes is refused, and info keeps its 0xEE fill, as
  // checked through scannerId.
  EXPECT_FALSE(DeviceInfo_FromRecord(record, sizeof record - 1, info));
  EXPECT_EQ(info.scannerId, int32_t(0xEEEEEEEE)) << "untouched";
}

// An id of 0 does not end the walk early: both scanners are delivered, then the end status, and
// info still holds the 905 record. With no scanner chosen, the first listed scanner is made
// active.
TEST_F(ScannerList, AListStartingWithIdZeroEnds) {
  List({0, 905});
  int end = 0;
  EXPECT_EQ(Walk(end), (std::vector<int>{0, 905}));
  EXPECT_EQ(end, QORVISCAN_ROLL_OR_LIST_END);
  EXPECT_STREQ(info.model, "scanner 905");
  EXPECT_EQ(lib.channel.activeScannerId, 0) << "the first scanner becomes active when none is chosen";
  EXPECT_EQ(GetNextScanner(lib, &info), QORVISCAN_ROLL_OR_LIST_END) << "stays at the end";
}

// An id equal to the one just delivered ends the walk at once, so {3, 3, 4} delivers only 3. A
// longer loop such as 1, 2, 1 is cut only by the kMaxListedScanners cap, and an empty list ends at
// the first call.
TEST_F(ScannerList, EveryWalkEnds) {
  struct Case {
    const char* name;
    std::vector<int> ids;
    std::vector<int> delivered;
  };
  std::vector<int> cycle;  // 1, 2, 1, 2, ...: the driver goes round for ever
  for (int i = 0; i < kMaxListedScanners; ++i) cycle.push_back(1 + i % 2);
  const Case cases[] = {{"the same id again", {3, 3, 4}, {3}},
                        {"a cycle", {1, 2, 1}, cycle},
                        {"one scanner", {0}, {0}},
                        {"none", {}, {}}};
  for (const Case& c : cases) {
    driver.devices.clear();
    for (int id : c.ids) driver.devices.push_back(Fake_DeviceRecord(id, "s"));
    int end = 0;
    EXPECT_EQ(Walk(end), c.delivered) << c.name;
    EXPECT_EQ(end, QORVISCAN_ROLL_OR_LIST_END) << c.name;
  }
}

// A null count is refused. A failed enumeration gives QORVISCAN_DRIVER_INCOMPLETE and zeroes the
// count (5 becomes 0). A failed first-device call reads as the end of the list. A library state
// made after the driver load is set to fail gives QORVISCAN_DRIVER_UNAVAILABLE.
TEST_F(ScannerList, EnumerationFailures) {
  int count = 5;
  EXPECT_EQ(EnumerateScanners(lib, nullptr), QORVISCAN_INVALID_ARGUMENT);
  driver.FailOn("EnumerateAll", 103, 0, 1);
  EXPECT_EQ(EnumerateScanners(lib, &count), QORVISCAN_DRIVER_INCOMPLETE);
  EXPECT_EQ(count, 0);
  driver.FailOn("GetFirstDevice", 118, 0, 1);
  EXPECT_EQ(GetNextScanner(lib, &info), QORVISCAN_ROLL_OR_LIST_END);
  EXPECT_EQ(GetNextScanner(lib, nullptr), QORVISCAN_INVALID_ARGUMENT);
  driver.loadFails = true;
  LibraryState unbound(driver, clock);
  EXPECT_EQ(EnumerateScanners(unbound, &count), QORVISCAN_DRIVER_UNAVAILABLE);
}

// A scanner the driver could not describe for lack of memory is no end of
// the list, nor absent: the call fails, and the next one goes on from the
// same place.
TEST_F(ScannerList, ADriverOutOfMemoryIsNoEndOfTheList) {
  const struct {
    const char* name;
    int status;
  } cases[] = {{"the driver's own", ZELKUSB_ERR_NO_MEMORY},
               {"the USB library's", ZELKUSB_USB_NEGATIVE_BASE + 11},
               {"a failure inside the driver", VANTY_ERR_LOW_LEVEL_3}};
  List({0, 905});
  // Each pass enumerates again, which restarts the walk at the first scanner. After each scripted
  // failure the retry delivers the record the failed call would have delivered: 0 after
  // GetFirstDevice, 905 after GetNextDevice. This shows the walk position did not move.
  for (const auto& c : cases) {
    int count = -1;
    ASSERT_EQ(EnumerateScanners(lib, &count), QORVISCAN_OK);
    driver.FailOn("GetFirstDevice", c.status, 0, 1);
    EXPECT_EQ(GetNextScanner(lib, &info), QORVISCAN_INVALID_ARGUMENT) << c.name;
    ASSERT_EQ(GetNextScanner(lib, &info), QORVISCAN_OK) << c.name;
    EXPECT_EQ(info.scannerId, 0) << c.name;
    driver.FailOn("GetNextDevice", c.status, 0, 1);
    EXPECT_EQ(GetNextScanner(lib, &info), QORVISCAN_INVALID_ARGUMENT) << c.name;
    ASSERT_EQ(GetNextScanner(lib, &info), QORVISCAN_OK) << c.name;
    EXPECT_EQ(info.scannerId, 905) << c.name;

    // GetActiveDeviceInfo reaches 905 through GetFirstDevice and then GetNextDevice, so a failure
    // at either step gives QORVISCAN_INVALID_ARGUMENT, and the retry still finds the scanner.
    lib.channel.activeScannerId = 905;
    driver.FailOn("GetFirstDevice", c.status, 0, 1);
    EXPECT_EQ(GetActiveDeviceInfo(lib, &info), QORVISCAN_INVALID_ARGUMENT) << c.name;
    driver.FailOn("GetNextDevice", c.status, 0, 1);
    EXPECT_EQ(GetActiveDeviceInfo(lib, &info), QORVISCAN_INVALID_ARGUMENT) << c.name;
    ASSERT_EQ(GetActiveDeviceInfo(lib, &info), QORVISCAN_OK) << c.name;
    EXPECT_EQ(info.scannerId, 905) << c.name;
  }
}

TEST_F(ScannerList, TheActiveScannersRecord) {
  List({0, 901, 905});
  lib.channel.activeScannerId = 905;
  ASSERT_EQ(GetActiveDeviceInfo(lib, &info), QORVISCAN_OK);
  EXPECT_EQ(info.scannerId, 905);
  // Finding 905 walks from the first device, with each GetNextDevice keyed by the id before it (0,
  // then 901). The walk position is left at 905, so the next GetNextScanner reports the end.
  EXPECT_EQ(driver.CallsFrom(driver.calls.size() - 3), "GetFirstDevice GetNextDevice(0) GetNextDevice(901)");
  EXPECT_EQ(GetNextScanner(lib, &info), QORVISCAN_ROLL_OR_LIST_END) << "the list continues after it";

  lib.channel.activeScannerId = kNoScanner;
  // With no scanner chosen, the first record is delivered and made active, and the walk continues
  // from it to 901.
  ASSERT_EQ(GetActiveDeviceInfo(lib, &info), QORVISCAN_OK);
  EXPECT_EQ(info.scannerId, 0);
  EXPECT_EQ(lib.channel.activeScannerId, 0) << "the first scanner becomes active";
  ASSERT_EQ(GetNextScanner(lib, &info), QORVISCAN_OK);
  EXPECT_EQ(info.scannerId, 901);

  lib.channel.activeScannerId = 7;
  // An id that is not in the list gives the list-end status, while a failed GetFirstDevice gives
  // QORVISCAN_TIMEOUT instead.
  EXPECT_EQ(GetActiveDeviceInfo(lib, &info), QORVISCAN_ROLL_OR_LIST_END) << "not in the list";
  driver.FailOn("GetFirstDevice", 118, 0, 1);
  EXPECT_EQ(GetActiveDeviceInfo(lib, &info), QORVISCAN_TIMEOUT) << "no first scanner";
  EXPECT_EQ(GetActiveDeviceInfo(lib, nullptr), QORVISCAN_INVALID_ARGUMENT);
}

TEST_F(ScannerList, ChoosingTheActiveScanner) {
  // A negative id is stored as kNoScanner, the value a new LibraryState already has, so nothing is
  // sent to the driver.
  ASSERT_EQ(SetActiveScanner(lib, -5), QORVISCAN_OK);
  EXPECT_EQ(lib.channel.activeScannerId, kNoScanner);
  EXPECT_TRUE(driver.calls.empty()) << "the same choice binds nothing";
  ASSERT_EQ(SetActiveScanner(lib, 905), QORVISCAN_OK);
  EXPECT_EQ(lib.channel.activeScannerId, 905);
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  const size_t mark = driver.calls.size();
  // Choosing another scanner while a channel is open closes the channel but keeps the driver
  // session: only CloseStandbyChannel is called, and End is not.
  ASSERT_EQ(SetActiveScanner(lib, 0), QORVISCAN_OK);
  EXPECT_EQ(driver.CallsFrom(mark), "CloseStandbyChannel") << "another scanner: the channel closes";
  EXPECT_FALSE(lib.channel.channelOpen);

  // These two settings are changed so the switch to the slap scanner can be seen clearing fake
  // detection and putting the preview mode back to QORVISCAN_PREVIEW_FULL.
  lib.settings.fakeDetection = true;
  lib.channel.previewMode = QORVISCAN_PREVIEW_BLIND;
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  const size_t beforeSlap = driver.calls.size();
  ASSERT_EQ(SetActiveScanner(lib, kSlapScannerId), QORVISCAN_OK);
  EXPECT_EQ(driver.CallsFrom(beforeSlap), "CloseStandbyChannel End") << "the driver session ends";
  EXPECT_FALSE(lib.channel.bound);
  EXPECT_FALSE(lib.settings.fakeDetection);
  EXPECT_EQ(lib.channel.previewMode, QORVISCAN_PREVIEW_FULL);

  FakeDriver::Current().loadFails = true;
  LibraryState unbound(driver, clock);
  // When the driver cannot be loaded, the choice is refused and the active id stays kNoScanner.
  EXPECT_EQ(SetActiveScanner(unbound, 3), QORVISCAN_DRIVER_UNAVAILABLE);
  EXPECT_EQ(unbound.channel.activeScannerId, kNoScanner);
}

// The slap scanner needs no driver: choosing it binds none, and leaving it
// binds the driver at the next operation.
TEST_F(ScannerList, TheSlapScannerIsChosenWithoutTheDriver) {
  FakeSlap slap;
  LibraryState fresh(driver, clock);
  fresh.slap = &slap;
  FakeDriver::Current().loadFails = true;
  // The driver load is set to fail, so success here, together with the empty call log below, shows
  // that neither choosing nor opening the slap scanner needs the driver.
  ASSERT_EQ(SetActiveScanner(fresh, kSlapScannerId), QORVISCAN_OK);
  EXPECT_EQ(fresh.channel.activeScannerId, kSlapScannerId);
  ASSERT_EQ(OpenScannerChannel(fresh), QORVISCAN_OK);
  EXPECT_TRUE(slap.loaded);
  EXPECT_TRUE(driver.calls.empty());
  FakeDriver::Current().loadFails = false;
  ASSERT_EQ(SetActiveScanner(fresh, 3), QORVISCAN_OK);
  EXPECT_FALSE(slap.loaded) << "the slap scanner's libraries go with its channel";
  ASSERT_EQ(OpenScannerChannel(fresh), QORVISCAN_OK);
  // The first Init is the binding's own session start. The open then selects scanner 3 with
  // SetBlob and starts the session again before opening the channel.
  EXPECT_EQ(driver.CallsFrom(0), "Init SetBlob(3) Init OpenChannel");
  EXPECT_TRUE(fresh.channel.channelOpen);
}

TEST_F(ScannerList, TheSlapScannersFixedRecord) {
  FakeSlap slap;
  lib.slap = &slap;
  lib.channel.activeScannerId = kSlapScannerId;
  std::memset(&info, 0xEE, sizeof info);
  // The slap record comes from fixed values and from the slap's memory: the first 16 bytes of
  // slap.memory become the serial, and the model text is zero-padded to 16 bytes. Status and label
  // keep the caller's 0xEE.
  ASSERT_EQ(GetActiveDeviceInfo(lib, &info), QORVISCAN_OK);
  EXPECT_EQ(info.scannerId, 442);
  EXPECT_EQ(info.width, 1600);
  EXPECT_EQ(info.height, 1500);
  EXPECT_EQ(info.resolution, 500);
  EXPECT_EQ(std::memcmp(info.serial, slap.memory, 16), 0);
  EXPECT_EQ(std::string(info.model, 16), std::string("Tessarigon 442\0\0", 16));
  EXPECT_EQ(info.status, 0xEEEE) << "the other fields keep what the caller had";
  EXPECT_EQ(uint8_t(info.label[0]), 0xEE);
  slap.memoryFails = true;
  // A failed read of the slap's memory gives QORVISCAN_CHANNEL_FAILED. While the slap scanner is
  // active, enumeration and the walk give QORVISCAN_NOT_SUPPORTED, the count is zeroed, and the
  // driver is never called.
  EXPECT_EQ(GetActiveDeviceInfo(lib, &info), QORVISCAN_CHANNEL_FAILED);
  int count = 3;
  EXPECT_EQ(EnumerateScanners(lib, &count), QORVISCAN_NOT_SUPPORTED);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(GetNextScanner(lib, &info), QORVISCAN_NOT_SUPPORTED);
  EXPECT_TRUE(driver.calls.empty());
}

}  // namespace
}  // namespace tg::acquisition::testing
