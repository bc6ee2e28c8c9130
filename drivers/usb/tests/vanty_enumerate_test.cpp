// The scanners on the machine through the VANTY_* interface: enumeration,
// device records of the current scanner, and the legacy fallbacks, which end
// as on a system without a legacy driver.
#include <cstring>

#include "tg/usb/usb_identity.hpp"
#include "vanty_fixture.hpp"

namespace tg::usb::testing {
namespace {

sim::SimUsbIdentity LegacyScanner(uint16_t productId) {
  sim::SimUsbIdentity id;
  id.vendorId = ScannerVendorId;
  id.productId = productId;
  return id;
}

class VantyEnumerate : public VantyTest {};

TEST_F(VantyEnumerate, TheCurrentScannerIsCountedByATrialOpen) {
  Open();
  int count = -1;
  ASSERT_EQ(VANTY_EnumerateAll(&count), VANTY_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(device_->OpenHandles(), 0) << "the open channel is closed first, the trial open closed again";
  EXPECT_EQ(VANTY_CloseChannel(), VANTY_ERR_STATE);
  // Without a session the enumeration starts one.
  ASSERT_EQ(VANTY_End(), VANTY_OK);
  ASSERT_EQ(VANTY_EnumerateAll(&count), VANTY_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Session_State(), kStateReady);
}

TEST_F(VantyEnumerate, WithoutAnOpenableCurrentScannerTheCountIsZero) {
  struct Case {
    const char* name;
    bool plugged, inUse, legacy;
  };
  const Case cases[] = {{"nothing attached", false, false, false},
                        {"scanner in use", true, true, false},
                        {"legacy scanner, no legacy driver", false, false, true}};
  for (const Case& c : cases) {
    c.plugged ? device_->Plug() : device_->Unplug();
    if (c.legacy) backend_.AddDevice(LegacyScanner(0x0600));
    UsbLink* other = nullptr;
    if (c.inUse) {
      ASSERT_EQ(ZELKUSB_OpenDevice(&other, nullptr), ZELKUSB_OK);
    }
    int count = -1;
    EXPECT_EQ(VANTY_EnumerateAll(&count), VANTY_OK) << c.name;
    EXPECT_EQ(count, 0) << c.name;
    if (other) ZELKUSB_CloseDevice(other);
  }
}

TEST_F(VantyEnumerate, FirstDeviceRecordOfTheCurrentScanner) {
  Device().Edit([](sim::SimDeviceState& s) { std::memcpy(s.ceLabel.data(), "SN-12345", 9); });
  VantyDeviceRecord record;
  std::memset(&record, 0xEE, sizeof(record));
  ASSERT_EQ(VANTY_GetFirstDevice(&record), VANTY_OK);
  EXPECT_EQ(device_->OpenHandles(), 0) << "the channel opened for the query is closed";
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&record);
  EXPECT_EQ(record.deviceId, 0);
  EXPECT_EQ(record.driverNumber, 5);
  EXPECT_EQ(record.width, 500);
  EXPECT_EQ(record.resolution, 500);
  EXPECT_EQ(record.status, 0);
  const uint8_t serial[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x07, 0xF6, 0xE5, 0xD4, 0xC3, 0xB2, 0xA1, 0x00};
  EXPECT_EQ(std::memcmp(b + 18, serial, 16), 0);
  EXPECT_STREQ(record.modelName, "Palvo");
  EXPECT_EQ(record.family, 12);
  EXPECT_EQ(b[58] | b[59] << 8 | b[60] << 16 | b[61] << 24, 32) << "version word";
  EXPECT_STREQ(record.serialText, "SN-12345") << "model 12 carries the serial text";
  EXPECT_EQ(b[57], 0);
  EXPECT_EQ(b[74] | b[75], 0) << "the record is zeroed first";
}

TEST_F(VantyEnumerate, SerialTextOnlyForShortPrintableSerialsOfNewerModels) {
  struct Case {
    const char* label;
    uint8_t model;
    const char* text;
  };
  const Case cases[] = {
      {"ABCDEFGHIJK", 12, "ABCDEFGHIJK"}, {"ABCDEFGHIJKL", 12, ""}, {"SN-1", 9, ""}, {"SN-1", 10, "SN-1"}};
  for (const Case& c : cases) {
    Device().Edit([&](sim::SimDeviceState& s) {
      s.ceLabel.fill(0);
      std::memcpy(s.ceLabel.data(), c.label, std::strlen(c.label));
      s.info.modelCode = c.model;
      s.serial[0] = char('A' + c.model);  // another scanner: its device data is read again
    });
    VantyDeviceRecord record;
    ASSERT_EQ(VANTY_GetFirstDevice(&record), VANTY_OK) << c.label;
    EXPECT_STREQ(record.serialText, c.text) << c.label << " model " << int(c.model);
    EXPECT_EQ(record.serialText[11], 0);
  }
}

TEST_F(VantyEnumerate, AnOpenChannelStaysOpenAfterTheQuery) {
  Open();
  VantyDeviceRecord record;
  ASSERT_EQ(VANTY_GetFirstDevice(&record), VANTY_OK);
  EXPECT_EQ(device_->OpenHandles(), 1);
  EXPECT_EQ(VANTY_EnableParallelism(0), VANTY_OK);
}

TEST_F(VantyEnumerate, DeviceRecordsWithoutACurrentScanner) {
  VantyDeviceRecord record;
  device_->Unplug();
  EXPECT_EQ(VANTY_GetFirstDevice(&record), VANTY_ERR_NO_SCANNER) << "nothing attached";
  std::memset(&record, 0xEE, sizeof(record));
  record.deviceId = 903;
  EXPECT_EQ(VANTY_GetNextDevice(&record), VANTY_ERR_NO_SCANNER) << "no legacy scanner counted";
  EXPECT_EQ(record.deviceId, 903);
  EXPECT_EQ(record.status, 0) << "cleared except the device id";
  backend_.AddDevice(LegacyScanner(0x0500));
  EXPECT_EQ(VANTY_GetFirstDevice(&record), VANTY_ERR_UNSUPPORTED) << "legacy scanner, no legacy driver";
  EXPECT_EQ(VANTY_GetNextDevice(&record), VANTY_ERR_UNSUPPORTED);
  device_->Plug();
  EXPECT_EQ(VANTY_GetNextDevice(&record), VANTY_ERR_NO_SCANNER) << "a current scanner has no next device";
  EXPECT_EQ(VANTY_GetNextDevice(nullptr), VANTY_ERR_ARGUMENT);
}

TEST_F(VantyEnumerate, OpenFailsWithoutALegacyDriverWhenOnlyLegacyScannersAreAttached) {
  device_->Unplug();
  backend_.AddDevice(LegacyScanner(0x0600));
  VANTY_SetBlobEx(905, 5);
  EXPECT_EQ(VANTY_OpenChannel(), VANTY_ERR_NO_SCANNER);
  int count = -1;
  EXPECT_EQ(VANTY_EnumerateAll(&count), VANTY_OK);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace tg::usb::testing
