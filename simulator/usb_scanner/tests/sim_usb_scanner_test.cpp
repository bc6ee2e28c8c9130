// The simulated scanner on its own: it must refuse every host frame that
// breaks the protocol, split its answers as asked, and show the scanner's
// USB identity.
#include <gtest/gtest.h>

#include <functional>

#include "sim_host_frames.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/sim/sim_usb_backend.hpp"
#include "tg/sim/sim_wire.hpp"
#include "tg/usb/usb_identity.hpp"

namespace tg::sim {
namespace {

using namespace tg::usb;

constexpr uint16_t kEcho = 0x70;

class SimScanner : public ::testing::Test {
 protected:
  SimScanner() {
    scanner.SetHandler(kEcho, [](const SimRequest& q) { return SimReply{0, q.payload}; });
  }
  void Write(const std::vector<SimFrame>& frames) {
    for (const auto& f : frames) scanner.HostWrite(f.data(), static_cast<int>(f.size()));
  }
  SimUsbScanner scanner;
};

TEST_F(SimScanner, AnswersAWellFormedRequest) {
  Write(RequestFrames(kEcho, 41, 100, {1, 2, 3}, true));
  EXPECT_TRUE(scanner.Violations().empty());
  ASSERT_EQ(scanner.PendingFrames(), 1u);
  uint8_t buf[256];
  int got = 0;
  ASSERT_EQ(scanner.HostRead(buf, sizeof buf, &got), kUsbSuccess);
  ASSERT_EQ(got, 12 + 22 + 10 + 3);
  EXPECT_EQ(GetU16le(buf + 2), kFrameTypeFirst);
  EXPECT_EQ(GetU16le(buf + 8 + 16), kMessageKindResponse);
  EXPECT_EQ(GetU32le(buf + 8 + 22 + 2), 41u) << "the command id is echoed";
  EXPECT_EQ(GetU32le(buf + 8 + 22 + 6), 0u) << "device status";
  EXPECT_EQ(buf[8 + 22 + 10 + 2], 3);
  EXPECT_EQ(scanner.HostRead(buf, sizeof buf, &got), kUsbErrorTimeout) << "nothing more to read";
  EXPECT_TRUE(scanner.CommandLog().front().crcPresent);
}

struct BrokenRequest {
  const char* name;
  std::function<void(std::vector<SimFrame>&)> breakIt;
  size_t payload;  // request payload bytes (large ones make two packets)
};

void PrintTo(const BrokenRequest& c, std::ostream* os) { *os << c.name; }

const BrokenRequest kBroken[] = {
    {"ShortFrame", [](auto& f) { f[0].resize(11); }, 3},
    {"Marker", [](auto& f) { f[0][0] = 0x11; }, 3},
    {"LengthField", [](auto& f) { PutU32le(&f[0][4], GetU32le(&f[0][4]) - 1); }, 3},
    {"TrailingByte", [](auto& f) { f[0].push_back(0); }, 3},
    {"Fcs", [](auto& f) { f[0][f[0].size() - 1] = 1; }, 3},
    {"FrameType", [](auto& f) { PutU16le(&f[0][2], 3); }, 3},
    {"LaterPacketFirst", [](auto& f) { PutU16le(&f[0][2], kFrameTypeLater); }, 3},
    {"FirstSequence", [](auto& f) { PutU16le(&f[0][8 + 4], 1); }, 3},
    {"ResponseKind", [](auto& f) { PutU16le(&f[0][8 + 16], kMessageKindResponse); }, 3},
    {"PacketCount", [](auto& f) { PutU16le(&f[0][8 + 14], 2); }, 3},
    {"Crc", [](auto& f) { PutU32le(&f[0][8 + 18], 0x1234); }, 3},
    {"ShortRequest",
     [](auto& f) {
       f = FramesOf({1, 2, 3, 4}, false);
     },
     0},
    {"Capacity", [](auto& f) { PutU32le(&f[0][8 + 22 + 6], kMaxMessageSize + 1); }, 3},
    {"LaterPacketId", [](auto& f) { PutU32le(&f[1][8], 0x78); }, kFirstPacketRoom},
    {"LaterSequence", [](auto& f) { PutU16le(&f[1][8 + 4], 2); }, kFirstPacketRoom},
    {"FirstChunkNotFull",
     [](auto& f) { f = FramesOf(RequestMessage(kEcho, 5, 100, std::vector<uint8_t>(90, 1)), false, 60); }, 0},
};

class SimScannerRefuses : public SimScanner, public ::testing::WithParamInterface<BrokenRequest> {};

TEST_P(SimScannerRefuses, BrokenHostFramesAndAnswersNothing) {
  auto frames = RequestFrames(kEcho, 5, 100, std::vector<uint8_t>(GetParam().payload, 0x33), false);
  GetParam().breakIt(frames);
  Write(frames);
  EXPECT_FALSE(scanner.Violations().empty());
  EXPECT_EQ(scanner.PendingFrames(), 0u);
  EXPECT_EQ(scanner.CommandCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimScannerRefuses, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<BrokenRequest>& i) { return std::string(i.param.name); });

TEST_F(SimScanner, SplitsAnswersIntoPacketsOfTheChosenRoomAndHonoursTheCapacity) {
  scanner.SetResponsePacketRoom(30);
  Write(RequestFrames(kEcho, 9, 95, std::vector<uint8_t>(100, 0x44), false));
  // 95 accepted payload bytes + 10 header = 105 message bytes: 30, 30, 30, 15.
  std::vector<int> sizes;
  uint8_t buf[256];
  int got = 0;
  while (scanner.HostRead(buf, sizeof buf, &got) == kUsbSuccess) sizes.push_back(got);
  EXPECT_EQ(sizes, (std::vector<int>{12 + 22 + 30, 12 + 10 + 30, 12 + 10 + 30, 12 + 10 + 15}));
}

TEST_F(SimScanner, ReadShorterThanTheFrameOverflows) {
  Write(RequestFrames(kEcho, 9, 100, std::vector<uint8_t>(50, 1), false));
  uint8_t buf[256];
  int got = 0;
  EXPECT_EQ(scanner.HostRead(buf, 60, &got), kUsbErrorOverflow);
  EXPECT_EQ(got, 0);
}

TEST_F(SimScanner, UnknownCommandsAndBusyAnswersCarryTheirStatus) {
  scanner.AnswerBusy(1);
  Write(RequestFrames(kEcho, 1, 0, {}, false));
  Write(RequestFrames(0x55, 2, 0, {}, false));
  uint8_t buf[64];
  int got = 0;
  ASSERT_EQ(scanner.HostRead(buf, sizeof buf, &got), kUsbSuccess);
  EXPECT_EQ(GetU32le(buf + 8 + 22 + 6), kSimStatusBusy);
  ASSERT_EQ(scanner.HostRead(buf, sizeof buf, &got), kUsbSuccess);
  EXPECT_EQ(GetU32le(buf + 8 + 22 + 6), kSimStatusUnknownCommand);
}

TEST(SimBackend, ShowsTheScannersIdentity) {
  SimUsbBackend bus;
  bus.AddScanner();
  usb::UsbContext* ctx = nullptr;
  ASSERT_EQ(bus.Init(&ctx), 0);
  std::vector<usb::UsbDevice*> list;
  ASSERT_EQ(bus.GetDeviceList(ctx, list), 1);
  usb::UsbDeviceDescriptor d;
  ASSERT_EQ(bus.GetDeviceDescriptor(list[0], d), 0);
  EXPECT_EQ(d.idVendor, ScannerVendorId);
  EXPECT_EQ(d.idProduct, kCurrentScannerProductId);
  usb::UsbConfigDescriptor config;
  ASSERT_EQ(bus.GetConfigDescriptor(list[0], 0, config), 0);
  ASSERT_EQ(config.interfaces.size(), 2u);
  EXPECT_EQ(config.interfaces[0].altsettings[0].endpoints.size(), 3u);
  EXPECT_EQ(config.interfaces[1].altsettings[0].endpoints.size(), 2u);
  usb::UsbDeviceHandle* h = nullptr;
  ASSERT_EQ(bus.Open(list[0], &h), 0);
  uint8_t text[64];
  ASSERT_EQ(bus.GetStringDescriptorAscii(h, d.iManufacturer, text, sizeof text), 11);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "ZELK s.r.l.");
  ASSERT_GT(bus.GetStringDescriptorAscii(h, config.interfaces[1].altsettings[0].iInterface, text, sizeof text), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "Source/Sink");
  int got = 0;
  EXPECT_EQ(bus.BulkTransfer(h, kSimEndpointIn, text, sizeof text, &got, 0), kUsbErrorNotFound)
      << "transfers need the interface claimed";
  EXPECT_EQ(bus.ClaimInterface(h, 1), 0);
  EXPECT_EQ(bus.BulkTransfer(h, kSimEndpointIn, text, sizeof text, &got, 200), kUsbErrorTimeout);
  bus.Close(h);
  bus.FreeDeviceList(list);
  bus.Exit(ctx);
  EXPECT_EQ(bus.LiveContexts(), 0);
}

}  // namespace
}  // namespace tg::sim
