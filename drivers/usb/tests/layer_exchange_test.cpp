// Layer-2 exchanges with the simulated scanner: sizes, packet boundaries and
// multi-packet messages both ways.
#include <gtest/gtest.h>

#include "sim_fixture.hpp"
#include "tg/usb/protocol.hpp"

namespace tg::usb::testing {
namespace {

class LayerExchange : public SimSessionTest {};

TEST_F(LayerExchange, EmptyPayloadTravelsAsOnePacketIn44Bytes) {
  UsbLink* link = Open();
  uint8_t response[16] = {};
  // length starts at 99, so the check below shows the call wrote 0 into it rather than leaving it
  // alone.
  uint32_t length = 99;
  ASSERT_EQ(ExecuteCommand(link, kEchoCommand, nullptr, 0, false, response, sizeof response, &length), ZELKUSB_OK);
  EXPECT_EQ(length, 0u);
  const auto log = Scanner().CommandLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].frameSizes, std::vector<uint32_t>{44}) << "12 framing + 22 packet header + 10 command header";
  // The scanner logs the receive capacity the host announced: the full 16-byte buffer, even though
  // nothing came back.
  EXPECT_EQ(log[0].capacity, sizeof response);
}

// The request message is the payload plus its 10-byte header.
struct BoundaryCase {
  // Echo payload in bytes, without the 10-byte command header.
  uint32_t payload;
  // Expected size of each frame on the wire, in sending order.
  std::vector<uint32_t> frames;
};

TEST_F(LayerExchange, RequestPacketBoundaries) {
  // Each case sits on a packet edge: exactly filling the first packet, one byte over it, exactly
  // filling two packets, and the largest payload. The largest payload spreads kMaxTransferSize
  // message bytes over four full frames and a fifth with the rest. A spilled remainder costs a
  // frame of 12 + 10 bytes of overhead plus itself, e.g. 23 bytes for the single byte in the
  // second case.
  const BoundaryCase cases[] = {
      {kFirstPacketRoom - kCommandHeaderSize, {kFrameCapacity}},  // 2,097,630-byte message: one full packet
      {kFirstPacketRoom - kCommandHeaderSize + 1, {kFrameCapacity, 12 + 10 + 1}},
      {kFirstPacketRoom + kLaterPacketRoom - kCommandHeaderSize, {kFrameCapacity, kFrameCapacity}},
      {kMaxRequestPayload,
       {kFrameCapacity, kFrameCapacity, kFrameCapacity, kFrameCapacity,
        12 + 10 + (kMaxTransferSize - kFirstPacketRoom - 3 * kLaterPacketRoom)}},
  };
  UsbLink* link = Open();
  for (const auto& c : cases) {
    const std::vector<uint8_t> request = Pattern(c.payload);
    // The echo buffer is exactly payload-sized, so the announced capacity never cuts the echo
    // short.
    std::vector<uint8_t> echo(c.payload);
    uint32_t length = 0;
    ASSERT_EQ(ExecuteCommand(link, kEchoCommand, request.data(), c.payload, false, echo.data(), c.payload, &length),
              ZELKUSB_OK)
        << c.payload;
    EXPECT_EQ(length, c.payload);
    EXPECT_TRUE(echo == request) << "payload " << c.payload << " came back changed";
    EXPECT_EQ(Scanner().CommandLog().back().frameSizes, c.frames) << "payload " << c.payload;
    // PacketCount works on the whole message, payload plus header, and must agree with the number
    // of frames the scanner saw.
    EXPECT_EQ(PacketCount(c.payload + kCommandHeaderSize), c.frames.size());
  }
}

TEST_F(LayerExchange, RequestTooLongForOneMessageIsRefusedBeforeSending) {
  UsbLink* link = Open();
  LogCapture log(ZELKUSB_LOG_ERROR);
  // One byte over the limit: the log shows 10485751 against a maximum of 10485750, which is
  // kMaxTransferSize (10485760) less the 10-byte command header.
  const std::vector<uint8_t> request(kMaxRequestPayload + 1, 0x5A);
  EXPECT_EQ(ExecuteCommand(link, kEchoCommand, request.data(), static_cast<uint32_t>(request.size()), true, nullptr, 0),
            ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(Scanner().CommandCount(), 0u) << "nothing may reach the scanner cut short";
  EXPECT_TRUE(log.Contains("Parameter send_buff_size = 10485751 exceeds maximum value 10485750"));
}

struct ResponseCase {
  uint32_t size;
  uint32_t packetRoom;  // message bytes per response packet
};

TEST_F(LayerExchange, MultiPacketResponsesAreReassembled) {
  // Cases cover an empty answer, one byte spilling into a second packet, large and maximal
  // answers, and small packet rooms that force many packets, down to one message byte each.
  const ResponseCase cases[] = {
      {0, kLaterPacketRoom},
      {kFirstPacketRoom - kCommandHeaderSize + 1, kLaterPacketRoom},  // second packet carries one byte
      {5000000, kLaterPacketRoom},
      {kMaxTransferSize, kLaterPacketRoom},
      {100000, 1000},
      {300, 1},  // one message byte per packet
  };
  UsbLink* link = Open();
  for (const auto& c : cases) {
    Scanner().SetResponsePacketRoom(c.packetRoom);
    // Seven guard bytes of 0xCD follow the expected response; the first is checked below to catch
    // a write past the answer's end.
    std::vector<uint8_t> out(c.size + 7, 0xCD);
    uint32_t length = 0;
    ASSERT_EQ(Sized(link, c.size, out, &length), ZELKUSB_OK) << c.size << " in packets of " << c.packetRoom;
    EXPECT_EQ(length, c.size);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.size, Pattern(c.size).begin())) << c.size;
    EXPECT_EQ(out[c.size], 0xCD) << "nothing written past the response";
  }
  // Every answer must be drained completely; no frame may be left waiting once the loop ends.
  EXPECT_EQ(Scanner().PendingFrames(), 0u);
}

TEST_F(LayerExchange, RequestWithCrcIsVerifiedByTheScanner) {
  UsbLink* link = Open();
  const std::vector<uint8_t> request = Pattern(3000000);
  uint32_t length = 0;
  // With a null buffer the host accepts nothing, so the 3,000,000-byte echo comes back empty,
  // while the request, sent with the CRC flag set, still reaches the scanner.
  ASSERT_EQ(ExecuteCommand(link, kEchoCommand, request.data(), 3000000, true, nullptr, 0, &length), ZELKUSB_OK);
  EXPECT_EQ(length, 0u) << "the scanner sends no more than the host accepts";
  EXPECT_TRUE(Scanner().CommandLog().back().crcPresent);
}

TEST_F(LayerExchange, ResponseIsCutToTheCapacityTheHostAnnounces) {
  UsbLink* link = Open();
  std::vector<uint8_t> out(100);
  uint32_t length = 0;
  // The scanner is asked for 5000 bytes but the host announces only out's 100, so length is 100
  // and out holds the first 100 pattern bytes.
  ASSERT_EQ(Sized(link, 5000, out, &length), ZELKUSB_OK);
  EXPECT_EQ(Scanner().CommandLog().back().capacity, 100u);
  EXPECT_EQ(length, 100u);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), Pattern(100).begin()));
}

TEST_F(LayerExchange, ReceiveCapacityAboveTheMaximumIsCutWithAWarning) {
  UsbLink* link = Open();
  LogCapture log(ZELKUSB_LOG_WARNING);
  // out is 100 bytes over kMaxTransferSize; the announced capacity is capped at 10485760, the call
  // still succeeds, and only a warning names the requested 10485860.
  std::vector<uint8_t> out(kMaxTransferSize + 100);
  uint32_t length = 0;
  ASSERT_EQ(Sized(link, 10, out, &length), ZELKUSB_OK);
  EXPECT_EQ(Scanner().CommandLog().back().capacity, kMaxTransferSize);
  EXPECT_TRUE(log.Contains("Parameter recv_buff_size = 10485860 exceeds maximum value 10485760"));
}

TEST_F(LayerExchange, CommandAndPacketIdsAdvanceByOne) {
  UsbLink* link = Open();
  const uint32_t packetId = link->nextPacketId.load();
  const uint32_t commandId = link->nextCommandId.load();
  // An empty echo is one frame, as the first test shows; each of the three calls must move both
  // counters by exactly one.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ExecuteCommand(link, kEchoCommand, nullptr, 0, false, nullptr, 0), ZELKUSB_OK);
  EXPECT_EQ(link->nextPacketId.load(), packetId + 3);
  EXPECT_EQ(link->nextCommandId.load(), commandId + 3);
}

}  // namespace
}  // namespace tg::usb::testing
