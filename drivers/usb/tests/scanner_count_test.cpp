// The USB tree count: classification of the maker's devices by product id,
// over the simulated bus through the same seam as the driver's session.
#include <gtest/gtest.h>

#include "tg/sim/sim_usb_backend.hpp"
#include "tg/usb/scanner_count.hpp"
#include "tg/usb/session.hpp"
#include "tg/usb/usb_identity.hpp"

namespace tg::usb {
namespace {

struct Classified {
  int vendor, newer, older, current, previous;
};

struct CountCase {
  uint16_t vendorId;
  uint16_t productId;
  Classified counts;
};

constexpr uint16_t kOtherVendor = 0x0403;

const CountCase kCountCases[] = {
    {ScannerVendorId, 0x0700, {1, 0, 0, 1, 0}}, {ScannerVendorId, 0x0600, {1, 0, 0, 0, 1}},
    {ScannerVendorId, 0x0500, {1, 0, 1, 0, 0}}, {ScannerVendorId, 0x0001, {1, 0, 1, 0, 0}},
    {ScannerVendorId, 0x05FF, {1, 0, 1, 0, 0}}, {ScannerVendorId, 0x0000, {1, 0, 0, 0, 0}},  // product id 0: no class
    {ScannerVendorId, 0x0601, {1, 0, 0, 0, 0}},  // between the generations: no class
    {ScannerVendorId, 0x0650, {1, 0, 0, 0, 0}}, {ScannerVendorId, 0x06FF, {1, 0, 0, 0, 0}},
    {ScannerVendorId, 0x0701, {1, 1, 0, 0, 0}}, {ScannerVendorId, 0x0800, {1, 1, 0, 0, 0}},
    {ScannerVendorId, 0xFFFF, {1, 1, 0, 0, 0}}, {kOtherVendor, 0x0700, {0, 0, 0, 0, 0}},
    {kOtherVendor, 0x0600, {0, 0, 0, 0, 0}},
};

Classified Of(const UsbScannerCounts& c) {
  return {c.vendorDevices, c.newerScanners, c.olderScanners, c.currentScanners, c.previousScanners};
}

void ExpectCounts(const UsbScannerCounts& got, Classified want, int hosts = 0) {
  const Classified g = Of(got);
  EXPECT_EQ(g.vendor, want.vendor);
  EXPECT_EQ(g.newer, want.newer);
  EXPECT_EQ(g.older, want.older);
  EXPECT_EQ(g.current, want.current);
  EXPECT_EQ(g.previous, want.previous);
  EXPECT_EQ(got.hostControllers, hosts);
}

sim::SimUsbIdentity Device(uint16_t vendor, uint16_t product) {
  sim::SimUsbIdentity id;
  id.vendorId = vendor;
  id.productId = product;
  return id;
}

TEST(ScannerCount, ClassificationTable) {
  for (const CountCase& c : kCountCases) {
    sim::SimUsbBackend bus;
    bus.AddDevice(Device(c.vendorId, c.productId));
    UsbScannerCounts counts;
    EXPECT_EQ(CountScannersOnUsb(&counts, bus), 0);
    SCOPED_TRACE(::testing::Message() << std::hex << c.vendorId << ":" << c.productId);
    ExpectCounts(counts, c.counts);
  }
}

// A bus like a real one: root hubs, an external hub, several scanners of
// both generations and foreign devices; nothing is opened to count them.
TEST(ScannerCount, WholeBusThroughTheSessionBackend) {
  sim::SimUsbBackend bus;
  bus.AddDevice(Device(kRootHubVendorId, 0x0002));
  bus.AddDevice(Device(kRootHubVendorId, 0x0003));
  bus.AddDevice(Device(kRootHubVendorId, 0x0104));  // a gadget, not a root hub
  bus.AddDevice(Device(0x05E3, 0x0610));            // an external hub
  sim::SimUsbDevice& first = bus.AddScanner();
  bus.AddScanner();
  bus.AddDevice(Device(ScannerVendorId, 0x0600));
  bus.AddDevice(Device(ScannerVendorId, 0x0650));
  bus.AddDevice(Device(ScannerVendorId, 0x0800));
  bus.AddDevice(Device(kOtherVendor, 0x6001));
  sim::SimUsbDevice& gone = bus.AddDevice(Device(ScannerVendorId, 0x0400));
  gone.Unplug();  // a port whose device went away is not counted

  Session_SetBackend(&bus);
  UsbScannerCounts counts;
  counts.vendorDevices = 99;  // every counter starts at 0
  EXPECT_EQ(CountScannersOnUsb(&counts), 0);
  Session_SetBackend(nullptr);
  ExpectCounts(counts, {5, 1, 0, 2, 1}, 2);
  EXPECT_EQ(first.OpenHandles(), 0);
  EXPECT_EQ(bus.LiveContexts(), 0);
}

// A count that cannot be made for lack of memory says so: the scanners are
// not absent. Any other failure of the USB library counts nothing.
TEST(ScannerCount, UsbFailuresCountNothing) {
  sim::SimUsbBackend bus;
  bus.AddScanner();
  UsbScannerCounts counts;
  bus.FailDeviceList(kUsbErrorNoMem);
  EXPECT_EQ(CountScannersOnUsb(&counts, bus), ZELKUSB_ERR_NO_MEMORY);
  ExpectCounts(counts, {0, 0, 0, 0, 0});
  EXPECT_EQ(bus.LiveContexts(), 0);
  bus.FailDeviceList(kUsbErrorIo);
  EXPECT_EQ(CountScannersOnUsb(&counts, bus), 0);
  ExpectCounts(counts, {0, 0, 0, 0, 0});
  bus.FailInit(kUsbErrorNoMem);
  EXPECT_EQ(CountScannersOnUsb(&counts, bus), ZELKUSB_ERR_NO_MEMORY);
  bus.FailDeviceList(0);
  bus.FailInit(kUsbErrorOther);
  counts.currentScanners = 3;
  EXPECT_EQ(CountScannersOnUsb(&counts, bus), 0);
  ExpectCounts(counts, {0, 0, 0, 0, 0});
  EXPECT_EQ(CountScannersOnUsb(nullptr, bus), 0);
}

}  // namespace
}  // namespace tg::usb
