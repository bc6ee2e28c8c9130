// The production backend against the machine's real libusb. Machines without
// a USB bus (containers) cannot initialise libusb; the test then skips.
#include <gtest/gtest.h>

#include "tg/usb/libusb_backend.hpp"
#include "tg/usb/session.hpp"
#include "tg/usb/usb_identity.hpp"
#include "zelkusb.h"

namespace tg::usb {
namespace {

TEST(LibusbBackend, ListsDevicesWithDescriptors) {
  UsbBackend& usb = LibusbBackend_Instance();
  UsbContext* ctx = nullptr;
  if (const int r = usb.Init(&ctx); r != 0) GTEST_SKIP() << "libusb cannot start here (" << r << ")";
  std::vector<UsbDevice*> devices;
  const int n = usb.GetDeviceList(ctx, devices);
  ASSERT_GE(n, 0);
  EXPECT_EQ(devices.size(), size_t(n));
  for (UsbDevice* d : devices) {
    UsbDeviceDescriptor descriptor;
    EXPECT_EQ(usb.GetDeviceDescriptor(d, descriptor), 0);
  }
  usb.FreeDeviceList(devices);
  usb.Exit(ctx);
}

TEST(LibusbBackend, SessionWithoutAScannerFindsNone) {
  Session_SetBackend(nullptr);
  const int r = ZELKUSB_Initialize();
  if (r != ZELKUSB_OK) GTEST_SKIP() << "libusb cannot start here (" << r << ")";
  UsbLink* link = nullptr;
  const int open = ZELKUSB_OpenDevice(&link, nullptr);
  if (open == ZELKUSB_OK) ZELKUSB_CloseDevice(link);  // a real scanner is attached
  EXPECT_TRUE(open == ZELKUSB_OK || open == ZELKUSB_ERR_NOT_FOUND) << open;
  ZELKUSB_Finalize();
}

}  // namespace
}  // namespace tg::usb
