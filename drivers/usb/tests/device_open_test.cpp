// Opening and closing a scanner: which device matches, which interface is
// hooked, the purge of stale input, and the release at close.
#include <gtest/gtest.h>

#include "sim_fixture.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/usb/command_ids.hpp"
#include "tg/usb/usb_identity.hpp"

namespace tg::usb::testing {
namespace {

using sim::SimUsbIdentity;

// Uses the shared simulated session: device_ is the fixture's scanner and backend_ its bus.
class DeviceOpen : public SimSessionTest {};

TEST_F(DeviceOpen, ClaimsTheSourceSinkInterfaceAndSkipsTheDecoy) {
  UsbLink* link = Open();
  ASSERT_NE(link, nullptr);
  // 0x81 has the USB direction bit set, making it the IN endpoint. 0x01 is the OUT endpoint of
  // interface 1.
  EXPECT_EQ(link->interfaceNumber, 1);
  EXPECT_EQ(link->endpointIn, 0x81);
  EXPECT_EQ(link->endpointOut, 0x01);
  EXPECT_TRUE(device_->InterfaceClaimed(1));
  EXPECT_FALSE(device_->InterfaceClaimed(0)) << "the three-endpoint interface is not the protocol interface";
  EXPECT_EQ(ZELKUSB_CloseDevice(link), ZELKUSB_OK);
}

// A null link pointer is rejected as an argument error. A selector that points at a non-null value
// is refused as not found and leaves no handle open. A selector that points at null opens
// normally.
TEST_F(DeviceOpen, ArgumentsAndSelector) {
  EXPECT_EQ(ZELKUSB_OpenDevice(nullptr, nullptr), ZELKUSB_ERR_ARGUMENT);
  LogCapture log(ZELKUSB_LOG_ERROR);
  UsbLink* link = nullptr;
  int something = 0;
  void* selector = &something;
  EXPECT_EQ(ZELKUSB_OpenDevice(&link, &selector), ZELKUSB_ERR_NOT_FOUND) << "choosing a device is not supported";
  EXPECT_TRUE(log.Contains("ERR ZELK Device not found"));
  EXPECT_EQ(device_->OpenHandles(), 0);
  void* none = nullptr;
  ASSERT_EQ(ZELKUSB_OpenDevice(&link, &none), ZELKUSB_OK);
  EXPECT_EQ(ZELKUSB_CloseDevice(link), ZELKUSB_OK);
}

// The foreign vendor and the older product id are added ahead of the scanners and must both be
// skipped. Between the two scanners, only the first is opened.
TEST_F(DeviceOpen, OpensTheFirstOfTwoScannersAndSkipsForeignDevices) {
  sim::SimUsbBackend bus;
  SimUsbIdentity mouse = sim::SimScannerIdentity();
  mouse.vendorId = 0x1234;
  bus.AddDevice(mouse);
  SimUsbIdentity older = sim::SimScannerIdentity();
  older.productId = 0x0600;
  bus.AddDevice(older);
  sim::SimUsbDevice& first = bus.AddScanner();
  sim::SimUsbDevice& second = bus.AddScanner();
  // Swapping the backend needs Finalize before and Initialize after. The fixture's own backend is
  // restored the same way at the end.
  ZELKUSB_Finalize();
  Session_SetBackend(&bus);
  ASSERT_EQ(ZELKUSB_Initialize(), ZELKUSB_OK);
  UsbLink* link = Open();
  EXPECT_TRUE(first.InterfaceClaimed(1));
  EXPECT_EQ(second.OpenHandles(), 0);
  EXPECT_EQ(ZELKUSB_CloseDevice(link), ZELKUSB_OK);
  ZELKUSB_Finalize();
  Session_SetBackend(&backend_);
  ASSERT_EQ(ZELKUSB_Initialize(), ZELKUSB_OK);
}

// A device with the scanner's ids whose identity is wrong in one way.
struct IdentityCase {
  // name labels the instance, change alters one aspect of the scanner's identity, and status is
  // the result ZELKUSB_OpenDevice must return.
  const char* name;
  void (*change)(SimUsbIdentity&);
  int status;
};

// Makes gtest print the case name instead of the struct's raw bytes.
void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

// Strings are compared exactly, so a trailing blank counts as a mismatch. Endpoint entries are
// pairs. The two IN endpoints and the pair tagged 0 and 1 are refused, while the pair tagged 3
// still opens.
const IdentityCase kIdentityCases[] = {
    {"OtherManufacturer", [](SimUsbIdentity& i) { i.manufacturer = "ZELK srl"; }, ZELKUSB_ERR_NOT_FOUND},
    {"OtherProduct", [](SimUsbIdentity& i) { i.product = "ZELK Scanner "; }, ZELKUSB_ERR_NOT_FOUND},
    {"OtherProductId", [](SimUsbIdentity& i) { i.productId = 0x0701; }, ZELKUSB_ERR_NOT_FOUND},
    {"InterfaceNameWithTrailingBlank", [](SimUsbIdentity& i) { i.interfaces[1].name = "Source/Sink "; },
     ZELKUSB_ERR_NO_INTERFACE},
    {"ThreeEndpointsOnly", [](SimUsbIdentity& i) { i.interfaces.erase(i.interfaces.begin() + 1); },
     ZELKUSB_ERR_NO_INTERFACE},
    {"NotVendorClass", [](SimUsbIdentity& i) { i.interfaces[1].interfaceClass = 0x08; }, ZELKUSB_ERR_NO_INTERFACE},
    {"ControlEndpoints",
     [](SimUsbIdentity& i) {
       i.interfaces[1].endpoints = {{0x81, 0}, {0x01, 1}};
     },
     ZELKUSB_ERR_NO_INTERFACE},
    {"TwoInEndpoints",
     [](SimUsbIdentity& i) {
       i.interfaces[1].endpoints = {{0x81, 2}, {0x82, 2}};
     },
     ZELKUSB_ERR_NO_INTERFACE},
    {"InterruptEndpoints",
     [](SimUsbIdentity& i) {
       i.interfaces[1].endpoints = {{0x81, 3}, {0x01, 3}};
     },
     ZELKUSB_OK},
};

class DeviceIdentity : public ::testing::TestWithParam<IdentityCase> {};

// Each case builds its own bus. Whatever the outcome, no handle may remain open, including after a
// failed match.
TEST_P(DeviceIdentity, OnlyTheScannersIdentityOpensAndEveryOtherHandleIsClosed) {
  const IdentityCase& c = GetParam();
  sim::SimUsbBackend bus;
  SimUsbIdentity identity = sim::SimScannerIdentity();
  c.change(identity);
  sim::SimUsbDevice& device = bus.AddDevice(identity, std::make_shared<sim::SimUsbScanner>());
  Session_SetBackend(&bus);
  ASSERT_EQ(ZELKUSB_Initialize(), ZELKUSB_OK);
  UsbLink* link = nullptr;
  EXPECT_EQ(ZELKUSB_OpenDevice(&link, nullptr), c.status);
  if (c.status == ZELKUSB_OK) {
    EXPECT_EQ(ZELKUSB_CloseDevice(link), ZELKUSB_OK);
  }
  EXPECT_EQ(device.OpenHandles(), 0);
  ZELKUSB_Finalize();
  Session_SetBackend(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Identities, DeviceIdentity, ::testing::ValuesIn(kIdentityCases),
                         [](const ::testing::TestParamInfo<IdentityCase>& i) { return std::string(i.param.name); });

// Each injected failure is cleared by passing 0 before the next one. The log shows the raw code,
// for example -9 for the pipe failure.
TEST_F(DeviceOpen, UsbErrorsWhileMatchingAndHooking) {
  LogCapture log(ZELKUSB_LOG_ERROR);
  UsbLink* link = nullptr;
  // The manufacturer string of the fixture's own device fails, so matching never succeeds.
  device_->FailString(sim::kSimManufacturerIndex, kUsbErrorPipe);
  EXPECT_EQ(ZELKUSB_OpenDevice(&link, nullptr), ZELKUSB_ERR_NOT_FOUND);
  EXPECT_TRUE(log.Contains("Unable to get descriptor-string #1, err = -9"));

  sim::SimUsbBackend bus;
  sim::SimUsbDevice& d = bus.AddScanner();
  ZELKUSB_Finalize();
  Session_SetBackend(&bus);
  ASSERT_EQ(ZELKUSB_Initialize(), ZELKUSB_OK);
  d.FailOpen(kUsbErrorAccess);
  EXPECT_EQ(ZELKUSB_OpenDevice(&link, nullptr), ZELKUSB_ERR_NOT_FOUND);
  EXPECT_TRUE(log.Contains("Unable to open device, err = -3"));
  d.FailOpen(0);
  d.FailString(sim::kSimFirstInterfaceIndex + 1, kUsbErrorIo);
  EXPECT_EQ(ZELKUSB_OpenDevice(&link, nullptr), ZELKUSB_ERR_NO_INTERFACE);
  EXPECT_TRUE(log.Contains("Unable to get interface string"));
  d.FailString(sim::kSimFirstInterfaceIndex + 1, 0);
  d.FailClaim(kUsbErrorBusy);
  EXPECT_EQ(ZELKUSB_OpenDevice(&link, nullptr), ZELKUSB_ERR_NO_INTERFACE);
  EXPECT_TRUE(log.Contains("Unable to claim interface, err = -6"));
  // A failing config descriptor also ends in the summary message below. None of these failures may
  // leave a handle open.
  d.FailConfigDescriptor(kUsbErrorIo);
  EXPECT_EQ(ZELKUSB_OpenDevice(&link, nullptr), ZELKUSB_ERR_NO_INTERFACE);
  EXPECT_TRUE(log.Contains("Unable to get config description"));
  EXPECT_TRUE(log.Contains("No valid Interface found for ZELK Device"));
  EXPECT_EQ(d.OpenHandles(), 0);
  bus.FailDeviceList(kUsbErrorNoMem);
  // A failing device list returns status 211, not the not-found status.
  EXPECT_EQ(ZELKUSB_OpenDevice(&link, nullptr), 211);
  ZELKUSB_Finalize();
  Session_SetBackend(&backend_);
  ASSERT_EQ(ZELKUSB_Initialize(), ZELKUSB_OK);
}

TEST_F(DeviceOpen, StaleInputIsPurged) {
  // Three stale frames are queued before opening. The purge logs one line per frame, and nothing
  // may remain pending afterwards.
  Scanner().QueueStaleFrames(3);
  LogCapture log;
  UsbLink* link = Open();
  EXPECT_EQ(Scanner().PendingFrames(), 0u);
  EXPECT_EQ(log.Count("Layer0_ReceivePurge : "), 3u);
  EXPECT_TRUE(log.Contains("DBG Layer0_ReceivePurge : 144 bytes discarded")) << "12 + 22 + 10 + 100";
  // An echo command succeeding after the purge shows the link still works.
  EXPECT_EQ(ExecuteCommand(link, kEchoCommand, nullptr, 0, false, nullptr, 0), ZELKUSB_OK);
}

// Close sends exactly one acquisition-control command carrying the standby flag as a little-endian
// 32-bit word, with capacity equal to the payload size. It then releases interface 1 and closes
// the handle.
TEST_F(DeviceOpen, CloseSendsStandbyThenReleasesAndCloses) {
  UsbLink* link = Open();
  EXPECT_EQ(ZELKUSB_CloseDevice(link), ZELKUSB_OK);
  const auto log = Scanner().CommandLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].type, kCmdAcquisitionControl);
  ASSERT_EQ(log[0].payload.size(), kAcquisitionControlSize);
  EXPECT_EQ(GetU32le(log[0].payload.data()), kAcqFlagStandby);
  EXPECT_EQ(log[0].capacity, kAcquisitionControlSize);
  EXPECT_FALSE(device_->InterfaceClaimed(1));
  EXPECT_EQ(device_->OpenHandles(), 0);
  EXPECT_EQ(ZELKUSB_CloseDevice(link), ZELKUSB_ERR_NULL_HANDLE) << "closed handles are refused";
  EXPECT_EQ(ZELKUSB_CloseDevice(nullptr), ZELKUSB_ERR_NULL_HANDLE);
}

TEST_F(DeviceOpen, FailedReleaseIsReturnedAndTheHandleStillClosed) {
  UsbLink* link = Open();
  device_->FailRelease(kUsbErrorIo);
  LogCapture log(ZELKUSB_LOG_ERROR);
  // The release failure becomes status 201 and its code -1 is logged, but the handle is still
  // closed.
  EXPECT_EQ(ZELKUSB_CloseDevice(link), 201);
  EXPECT_TRUE(log.Contains("Unable to release interface, err = -1"));
  EXPECT_EQ(device_->OpenHandles(), 0);
}

TEST_F(DeviceOpen, StandbyFailureDoesNotStopTheClose) {
  UsbLink* link = Open();
  // The scanner never answers the standby, yet close still reports success and closes the handle.
  Scanner().InjectFault(sim::SimFault::kNoAnswer);
  EXPECT_EQ(ZELKUSB_CloseDevice(link), ZELKUSB_OK);
  EXPECT_EQ(device_->OpenHandles(), 0);
}

}  // namespace
}  // namespace tg::usb::testing
